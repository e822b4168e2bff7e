/*
 * Turns a failed build request or target profile into a command's result, with profile failures
 * ending the same way on both paths.
 */
#include "cli/target_profile.h"

#include <utility>

#include "cli/output.h"

namespace kav::cli {

CommandResult profile_failure(TargetProfileFailure failure) {
  if (failure.has_diagnostics())
    return exit_with_diagnostics(std::get<std::vector<Diagnostic>>(std::move(failure.detail)));
  return command_error(std::get<std::string>(std::move(failure.detail)));
}

CommandResult request_failure(BuildRequestError failure) {
  // get_if points into `failure`, a by-value parameter, so moving out is allowed.
  if (auto* profile = std::get_if<TargetProfileFailure>(&failure.detail)) return profile_failure(std::move(*profile));
  return std::unexpected(CommandError{failure.message(), failure.causes()});
}

}  // namespace kav::cli
