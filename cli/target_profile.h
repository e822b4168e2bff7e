#pragma once
// The target profile of a compiling subcommand, from its target flags and
// resource overrides: a base profile (profile file, chip synthesis or the
// host profile), the overrides on top, and JPEG stripped when asked.

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "cli/command_error.h"
#include "cli/options/shared_args.h"
#include "cli/options/target_flags.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/profile.h"

namespace kav::cli {

/// Why no profile came out: a one-line message (the command fails with
/// status 1), or diagnostics to print as a JSON array (status 2, through
/// exit_with_diagnostics) for a pixel format the host profile does not know.
struct TargetProfileFailure {
  std::variant<std::string, std::vector<Diagnostic>> detail;

  [[nodiscard]] bool has_diagnostics() const { return detail.index() == 1; }
  friend bool operator==(const TargetProfileFailure&, const TargetProfileFailure&) = default;
};

/// A handler's end for a profile that did not resolve: the message as a failure (status 1),
/// or the diagnostics printed as a JSON array with status 2.
[[nodiscard]] CommandResult profile_failure(TargetProfileFailure failure);

/// Resolves the profile; nothing is written anywhere. The files a profile file names are
/// recorded in `reads`.
[[nodiscard]] std::expected<TargetProfile, TargetProfileFailure> resolve_target_profile(
    const TargetFlags& flags, const ResourceOverrideArgs& overrides, const FileReads& reads = FileReads());

}  // namespace kav::cli
