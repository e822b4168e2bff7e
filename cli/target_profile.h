#pragma once
// A compiling subcommand's end for a build request or a target profile that did not resolve;
// the resolution itself (resolve_build_request, resolve_target_profile) is the compiler's, one
// for every road.

#include "cli/command_error.h"
#include "compiler/output_plan/build_request.h"
#include "compiler/project/target_profile.h"

namespace kav::cli {

/// The message as a failure (status 1), or the diagnostics printed as a JSON array with
/// status 2.
[[nodiscard]] CommandResult profile_failure(TargetProfileFailure failure);

/// A profile's failure as profile_failure ends it; a context or a rule's failure with its
/// message and causes (status 1).
[[nodiscard]] CommandResult request_failure(BuildRequestError failure);

}  // namespace kav::cli
