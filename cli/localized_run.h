#pragma once
// The localisation options of the compiling commands: they become a Localization that the
// command hands to the build, which localises the scenes itself; the files on disk never
// change.

#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "cli/command_error.h"
#include "cli/options/commands.h"
#include "compiler/i18n/localization.h"
#include "compiler/output_plan/build_request.h"

namespace kav::cli {

/// None without --i18n; "--i18n requires --locale" without a locale; the
/// catalog path made absolute (canonical when it exists).
[[nodiscard]] std::expected<std::optional<Localization>, CommandError> resolve_localization_args(
    const I18nBuildArgs& args);

/// The command's own localisation applied to a resolved build: none beside a compile context,
/// whose build localises with the context's. `held` keeps it for as long as the build runs.
[[nodiscard]] std::expected<void, CommandError> localize_resolved(const I18nBuildArgs& args, ResolvedBuild& resolved,
                                                                  std::optional<Localization>& held);

/// Writes each warning as "warning [<code>]: <message>" on standard error.
void print_localization_warnings(std::span<const Diagnostic> warnings);

}  // namespace kav::cli
