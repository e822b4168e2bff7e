// Commands that hand their whole record to a runner of another area: features,
// bundle-info, verify, bundle-diff, image-audit, oxa-convert, oxa4-export,
// migrate-scan, and the daemon loop.
// Each handler reports that its subsystem is missing until that subsystem lands.
#include "cli/commands/handlers.h"

namespace kav::cli {

CommandResult run_features_command(FeaturesArgs /*args*/) { return not_available("features"); }

CommandResult run_bundle_info_command(BundleInfoArgs /*args*/) { return not_available("bundle-info"); }

CommandResult run_verify_command(VerifyArgs /*args*/) { return not_available("verify"); }

CommandResult run_bundle_diff_command(BundleDiffArgs /*args*/) { return not_available("bundle-diff"); }

CommandResult run_daemon_command(Daemon /*args*/) { return not_available("daemon"); }

}  // namespace kav::cli
