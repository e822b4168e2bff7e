#include "cli/target_profile.h"

#include <utility>

#include "cli/output.h"

namespace kav::cli {

CommandResult profile_failure(TargetProfileFailure failure) {
  if (failure.has_diagnostics())
    return exit_with_diagnostics(std::get<std::vector<Diagnostic>>(std::move(failure.detail)));
  return command_error(std::get<std::string>(std::move(failure.detail)));
}

}  // namespace kav::cli
