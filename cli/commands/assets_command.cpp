// The assets command: an external asset package compiled from its manifest and written as
// the KAVB bundle, the C header that opens it and the list of files it was made from. Its files
// are planned as a build plans its own (the dependency file by the same rule) and committed by
// the build's one writer, the bundle last, so a failed run leaves nothing half-written and an
// older package as it was, and tells what it could not write as every build tells it.

#include "cli/commands/handlers.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "cli/target_profile.h"
#include "compiler/assets/assets.h"
#include "compiler/codegen/codegen.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/support/path.h"

namespace kav::cli {
namespace {

namespace fs = std::filesystem;

/// Compared byte for byte, as pack compares it: "p.KAVB" is another extension, as "p.bin" is.
bool has_kavb_extension(const fs::path& path) { return path_extension(path) == "kavb"; }

fs::path sibling(const fs::path& output, std::string_view extension) {
  fs::path path = output;
  path.replace_extension(extension);
  return path;
}

}  // namespace

CommandResult run_assets_command(Assets args, const ProductionImages& images) {
  if (!has_kavb_extension(args.output)) return command_error("external asset output must end in .kavb");
  // Every file the profile and the package are read from is recorded: no output replaces one.
  const FileReads reads = FileReads().recorded();
  auto profile = resolve_target_profile(args.target, ResourceOverrideArgs{}, reads);
  if (!profile) return profile_failure(std::move(profile.error()));
  auto package = compile_external_assets(reads, args.manifest, *profile, args.symbol, images.compilers());
  if (!package) return std::unexpected(CommandError{package.error().message, package.error().causes});

  std::vector<fs::path> targets{sibling(args.output, "h"), sibling(args.output, "deps.json"), args.output};
  if (args.depfile) targets.push_back(*args.depfile);
  // The files named, those the package lists as its sources (a tool it ran among them), and
  // every file read.
  std::vector<fs::path> named{args.manifest};
  if (args.target.profile) named.push_back(*args.target.profile);
  named.insert(named.end(), package->dependencies.begin(), package->dependencies.end());
  if (auto apart = check_targets_apart(reads, targets, named); !apart) return apart;

  // The header, the list of sources, the dependency file, the bundle last.
  const std::string deps_json = nlohmann::json(package->dependencies).dump(2) + "\n";
  std::vector<PlannedFile> files{PlannedFile{targets[0], ByteBuffer(package->header.begin(), package->header.end())},
                                 PlannedFile{targets[1], ByteBuffer(deps_json.begin(), deps_json.end())}};
  if (args.depfile) {
    std::vector<std::string> dependencies{display_path(args.manifest)};
    dependencies.insert(dependencies.end(), package->dependencies.begin(), package->dependencies.end());
    auto rule = plan_dependency_file(DependencyFile{*args.depfile, args.output, std::move(dependencies)});
    if (!rule) return std::unexpected(CommandError{std::move(rule.error().message), std::move(rule.error().causes)});
    files.push_back(std::move(*rule));
  }
  files.push_back(PlannedFile{args.output, std::move(package->bundle)});
  if (auto committed = commit_files(files); !committed) return std::unexpected(output_failure(committed.error()));
  return write_output(std::nullopt, "kavc: external assets: " + std::to_string(files.back().bytes.size()) +
                                        " bytes; copy " + display_path(args.output) + " to the mounted filesystem\n");
}

}  // namespace kav::cli
