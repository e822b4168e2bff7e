#pragma once
// The authoring and inspection services the daemon answers editors with: widget cards, the
// doctor report, the authoring schema, the source queries, asset information and the
// inspection of compiles. Each is the very function the matching command calls, so a daemon
// method and its command give the same answer.
//
//   const auto authoring = make_daemon_authoring(std::string(build_commit()));
//   DaemonState state(*authoring, std::string(build_commit()));

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "compiler/authoring/authoring.h"
#include "compiler/daemon/daemon.h"

namespace kav::cli {

/// The daemon's services; `build_id` is the compiler's build identifier, against which the
/// doctor report checks the compile contexts it finds.
[[nodiscard]] std::unique_ptr<DaemonAuthoring> make_daemon_authoring(std::string build_id);

}  // namespace kav::cli
