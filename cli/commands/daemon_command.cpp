// `kavc daemon`: the JSON-lines server for editors on standard input and output.
// Standard output carries reply and notification lines only; anything else the
// process reports goes to standard error. An editor that closes its end of the
// output pipe ends the daemon with the write error, not with SIGPIPE.

#include "cli/commands/handlers.h"

#include <csignal>
#include <string>
#include <unistd.h>

#include "cli/version_stamp.h"
#include "compiler/daemon/daemon.h"
#include "compiler/daemon/daemon_loop.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline.h"

namespace kav::cli {

CommandResult run_daemon_command(Daemon /*args*/, const ProductionImages& images, unsigned jobs) {
  std::signal(SIGPIPE, SIG_IGN);
  // The daemon's compiles memoise in its state's cache, which starts with the budget that
  // start-up gave the run's (still empty) cache.
  DaemonState state(std::string(build_commit()), payload_cache_stats(images.payload_cache()).max_payload_bytes);
  state.compile_jobs = jobs;
  if (Result<void> done = run_daemon_loop(state, STDIN_FILENO, STDOUT_FILENO); !done) return command_error(done.error());
  return {};
}

}  // namespace kav::cli
