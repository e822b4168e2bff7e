// The assets command: an external asset package compiled from its manifest and written as
// the KAVB bundle, the C header that opens it and the list of files it was made from. The
// compiler plans its files as a build plans its own; they are committed by the build's one
// writer, so a failed run leaves nothing half-written and an older package as it was, and
// tells what it could not write as every build tells it.

#include "cli/commands/handlers.h"

#include "cli/compile_driver.h"
#include "cli/output.h"
#include "cli/target_profile.h"
#include "compiler/assets/assets.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/support/path.h"

namespace kav::cli {

CommandResult run_assets_command(Assets args, const ProductionImages& images) {
  const AssetPackageRequest request{.manifest = args.manifest,
                                    .profile_file = args.target.profile,
                                    .bundle = args.output,
                                    .depfile = args.depfile};
  if (auto refused = check_asset_package_output(request.bundle); !refused)
    return std::unexpected(plan_stop_error(std::move(refused.error())));
  // Every file the profile and the package are read from is recorded: no output replaces one.
  const FileReads reads = FileReads().recorded();
  auto profile = resolve_target_profile(args.target, ResourceOverrideArgs{}, reads);
  if (!profile) return profile_failure(std::move(profile.error()));
  auto package = compile_external_assets(reads, args.manifest, *profile, args.symbol, images.compilers());
  if (!package) return std::unexpected(CommandError{package.error().message, package.error().causes});
  auto files = plan_asset_package_files(reads, request, std::move(*package));
  if (!files) return std::unexpected(plan_stop_error(std::move(files.error())));
  if (auto committed = commit_files(*files); !committed) return std::unexpected(output_failure(committed.error()));
  return write_output(std::nullopt, "kavc: external assets: " + std::to_string(files->back().bytes.size()) +
                                        " bytes; copy " + display_path(args.output) + " to the mounted filesystem\n");
}

}  // namespace kav::cli
