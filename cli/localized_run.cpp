#include "cli/localized_run.h"

#include <utility>

namespace kav::cli {

std::expected<std::optional<Localization>, CommandError> resolve_localization_args(const I18nBuildArgs& args) {
  auto localization = resolve_localization(args.i18n, args.locale, args.fallback_locale, args.i18n_strict);
  if (!localization) return std::unexpected(CommandError{std::move(localization.error().message), {}});
  return std::move(*localization);
}

std::expected<void, CommandError> localize_resolved(const I18nBuildArgs& args, ResolvedBuild& resolved,
                                                    std::optional<Localization>& held) {
  if (resolved.context) return {};
  auto asked = resolve_localization_args(args);
  if (!asked) return std::unexpected(std::move(asked.error()));
  held = std::move(*asked);
  resolved.options.localization = held ? &*held : nullptr;
  return {};
}

void print_localization_warnings(std::span<const Diagnostic> warnings) {
  const std::string text = format_localization_warnings(warnings);
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kav::cli
