#pragma once
// A compiling subcommand's end for a target profile that did not resolve; the resolution
// itself (resolve_target_profile) is the compiler's, one for every road.

#include "cli/command_error.h"
#include "compiler/project/target_profile.h"

namespace kav::cli {

/// The message as a failure (status 1), or the diagnostics printed as a JSON array with
/// status 2.
[[nodiscard]] CommandResult profile_failure(TargetProfileFailure failure);

}  // namespace kav::cli
