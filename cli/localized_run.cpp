#include "cli/localized_run.h"

#include "compiler/support/path.h"

namespace kav::cli {

std::expected<std::optional<Localization>, CommandError> resolve_localization_args(const I18nBuildArgs& args) {
  auto localization = resolve_localization(args.i18n, args.locale, args.fallback_locale, args.i18n_strict);
  if (!localization) return std::unexpected(CommandError{std::move(localization.error().message), {}});
  return std::move(*localization);
}

bool takes_single_scene_road(const PackOptions& options) {
  if (options.scenes.size() != 1 || options.gen_dir || options.depfile || options.api_header ||
      options.dynamic_font_symbol || options.default_disable_image_cache)
    return false;
  // Compared byte for byte: "KAVB" is another extension.
  return !options.output || path_extension(*options.output) != "kavb";
}

void print_localization_warnings(std::span<const Diagnostic> warnings) {
  const std::string text = format_localization_warnings(warnings);
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kav::cli
