// The assets command: an external asset package compiled from its manifest and written as
// the KAVB bundle, the C header that opens it and the list of files it was made from. Every
// file is judged before the first is written and replaced whole through the atomic writer, the
// bundle last, so a failed run leaves nothing half-written and an older package as it was.

#include "cli/commands/handlers.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "cli/target_profile.h"
#include "compiler/assets/assets.h"
#include "compiler/codegen/codegen.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/support/atomic_write.h"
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
  auto profile = resolve_target_profile(args.target, ResourceOverrideArgs{}, FileReads());
  if (!profile) return profile_failure(std::move(profile.error()));
  auto package = compile_external_assets(FileReads(), args.manifest, *profile, args.symbol, images.compilers());
  if (!package) return std::unexpected(CommandError{package.error().message, package.error().causes});

  std::vector<fs::path> targets{sibling(args.output, "h"), sibling(args.output, "deps.json"), args.output};
  if (args.depfile) targets.push_back(*args.depfile);
  std::vector<fs::path> inputs{args.manifest};
  if (args.target.profile) inputs.push_back(*args.target.profile);
  inputs.insert(inputs.end(), package->dependencies.begin(), package->dependencies.end());
  if (auto apart = check_targets_apart(FileReads(), targets, inputs); !apart) return apart;

  const std::string deps_json = nlohmann::json(package->dependencies).dump(2) + "\n";
  std::string depfile;
  if (args.depfile) {
    std::vector<std::string> dependencies{display_path(args.manifest)};
    dependencies.insert(dependencies.end(), package->dependencies.begin(), package->dependencies.end());
    auto text = depfile_text(args.output, dependencies);
    if (!text) return command_error("failed to write " + display_path(*args.depfile), text.error());
    depfile = std::move(*text);
  }
  // The header, the list of sources, the dependency file, the bundle last.
  std::vector<AtomicFile> files{AtomicFile{targets[0], text_bytes(package->header)},
                                AtomicFile{targets[1], text_bytes(deps_json)}};
  if (args.depfile) files.push_back(AtomicFile{*args.depfile, text_bytes(depfile)});
  files.push_back(AtomicFile{args.output, package->bundle});
  if (auto committed = commit_files_atomic(files, 1); !committed) {
    const fs::path& failed = files[committed.error().index].target;
    const Error& error = committed.error().error;
    if (args.depfile && committed.error().index == 2)
      return command_error("failed to write " + display_path(failed), error);
    if (committed.error().step == AtomicCommitFailure::Step::Directory)
      return command_error("cannot create " + display_path(failed.parent_path()), error);
    return command_error("cannot write " + display_path(failed), error);
  }
  return write_output(std::nullopt, "kavc: external assets: " + std::to_string(package->bundle.size()) +
                                        " bytes; copy " + display_path(args.output) + " to the mounted filesystem\n");
}

}  // namespace kav::cli
