// The commands of bundles: bundle, which packs member files compiled earlier into one, and the
// commands that read finished bundles: bundle-info, features, runtime-link, font-link, verify
// and bundle-diff. Each hands its bundles to the bundle area, which reads and judges them (for
// bundle-info the whole verdict and its report, for runtime-link the files it writes), and
// prints what comes back; bundle and runtime-link write through the one commit.

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/commands/handlers.h"
#include "cli/compile_driver.h"
#include "cli/output.h"
#include "cli/verify_command.h"
#include "compiler/authoring/authoring.h"
#include "compiler/bundle/bundle.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav::cli {
namespace {

using nlohmann::json;

/// A bundle file read whole through `reads`, or the file layer's failure.
std::expected<ByteBuffer, std::string> read_bundle_file(const FileReads& reads, const std::filesystem::path& path) {
  // FileKind::Bundle tells the file layer what sort of file it reads. The bytes are copied into a
  // buffer the caller owns, and a failure comes back as bare text, so a caller that wants to say
  // which bundle it was adds that itself, as bundle-diff does for its old and new sides.
  auto bytes = fs_read(reads, path, FileKind::Bundle);
  if (!bytes) return std::unexpected(bytes.error().message);
  return ByteBuffer(bytes->begin(), bytes->end());
}

// A strict order for the set in run_features_command: two paths that compare equal are neither
// before the other, which is how the set recognises a duplicate.
bool path_before(const std::filesystem::path& a, const std::filesystem::path& b) { return compare_paths(a, b) < 0; }

}  // namespace

CommandResult run_bundle_command(Bundle args, const ProductionImages& images) {
  // The members packed through the one build as the daemon packs them, and written through
  // its one commit; no scene compiles, so the profile is never read.
  const TargetProfile profile{};
  BuildOutcome built = plan_project(
      plan_inputs({}, profile, BuildOptions{}, command_runner(images, FileReads(), 1),
                  MemberPackLayout{.members = std::move(args.members), .output = std::move(args.output)}));
  // A plan that failed ends the command here, before the commit is reached.
  if (!built.plan) return std::unexpected(plan_stop_error(std::move(built.plan.error())));
  return commit_planned(*built.plan);
}

// The format matters only as the as_json flag: "json" sets it, and every other value leaves it
// false.
CommandResult run_bundle_info_command(BundleInfoArgs args) {
  const BundleValidation validation = validate_bundles(
      format_catalog(), FileReads(),
      BundleValidationRequest{.bundles = std::move(args.bundles), .declaration = std::move(args.expect),
                              .as_json = args.format == "json"});
  // The report is printed before the verdict is looked at, so a bundle that fails validation still
  // gets its full report and the failure follows as the command's error. If printing fails, that
  // error is returned instead of the verdict.
  if (auto printed = write_output(std::nullopt, validation.report); !printed) return printed;
  if (validation.failure) return command_error(*validation.failure);
  return {};
}

// Specialises the runtime twice over the same bundles, once with the declared runtime and the
// switches of the configuration and once with neither, and reports the two results together.
CommandResult run_features_command(FeaturesArgs args) {
  const std::string config_name = display_path(args.tekopts);
  const FileReads reads;
  auto config_bytes = fs_read(reads, args.tekopts);
  if (!config_bytes) return std::unexpected(CommandError{"cannot read configuration " + config_name, {config_bytes.error().message}});
  // Parsed through a view of the bytes just read, so config_bytes has to stay alive during the
  // call.
  auto config = parse_json(std::string_view(reinterpret_cast<const char*>(config_bytes->data()), config_bytes->size()));
  if (!config) return command_error(config.error().message());
  auto switches = read_feature_switches(*config, config_name);
  if (!switches) return command_error(switches.error());

  // The same file named twice, by any path, is read once.
  std::vector<ByteBuffer> contents;
  std::vector<std::string> labels;
  std::set<std::filesystem::path, decltype(&path_before)> seen(&path_before);
  for (const std::filesystem::path& bundle : args.bundles) {
    auto canonical = fs_canonicalize(reads, bundle);
    if (!canonical) return std::unexpected(CommandError{"cannot read bundle " + display_path(bundle), {canonical.error().message}});
    // insert reports false in .second for a canonical path already held, and the bundle is
    // skipped. The label kept is the first spelling given: for `a.kavb ./a.kavb` one buffer and
    // one label remain, made from `a.kavb`.
    if (!seen.insert(*canonical).second) continue;
    auto bytes = read_bundle_file(reads, *canonical);
    if (!bytes) return command_error(std::move(bytes.error()));
    contents.push_back(std::move(*bytes));
    labels.push_back(display_path(bundle));
  }
  // Built only once contents and labels have stopped growing: a push_back may move their elements,
  // which would break an input that refers to them. The two vectors are filled in step, so index i
  // names the same bundle in both.
  std::vector<RuntimeBundleInput> inputs;
  for (std::size_t i = 0; i < contents.size(); ++i) inputs.push_back(RuntimeBundleInput{labels[i], contents[i]});

  // Joins the names of the features switched off with commas. With features x and y off, the first
  // pass adds "x" and the second ",y", giving "x,y"; with nothing off the text becomes "none".
  std::string disabled;
  for (const RuntimeFeatureName& feature : runtime_feature_names())
    if (!switches->at(std::string(feature.name))) disabled += (disabled.empty() ? "" : ",") + std::string(feature.name);
  if (disabled.empty()) disabled = "none";
  const FormatCatalog& catalog = format_catalog();
  auto declared = specialize_runtime(catalog, inputs, args.runtime, disabled);
  if (!declared) return command_error(declared.error());
  // With --check the successful specialisation is itself the answer: nothing is printed and the
  // status tells the result.
  if (args.check) return {};
  // The baseline: the same bundles with no runtime declared and nothing disabled, so the report
  // can tell what the bundles ask for by themselves.
  auto bundles_only = specialize_runtime(catalog, inputs, "none", "none");
  if (!bundles_only) return command_error(bundles_only.error());
  // Only "auto" counts as undeclared; an explicit "none" is still a declaration.
  const bool runtime_declared = args.runtime != "auto";
  const json report = link_feature_report(*declared, *bundles_only, *switches, runtime_declared);
  if (args.format == "json") return write_output(std::nullopt, write_json(report, JsonStyle::Pretty) + "\n");
  return write_output(std::nullopt, render_link_feature_text(report, runtime_declared));
}

CommandResult run_runtime_link_command(RuntimeLink args) {
  auto planned = plan_runtime_link(format_catalog(), FileReads(),
                                   RuntimeLinkRequest{.bundles = std::move(args.bundles),
                                                      .output = std::move(args.output),
                                                      .report = std::move(args.report),
                                                      .dynamic_features = std::move(args.dynamic_features),
                                                      .disabled_features = std::move(args.disabled_features)});
  if (!planned) return std::unexpected(CommandError{std::move(planned.error().message), std::move(planned.error().causes)});
  // Written through the one commit, as a build's files are: every output judged before the
  // first byte, and a failure names its file.
  ProjectPlan written;
  // The text is copied byte for byte, so line ends reach the file as the planner wrote them.
  for (const BundleToolFile& file : planned->files)
    written.files.push_back(PlannedFile{file.path, ByteBuffer(file.text.begin(), file.text.end())});
  // The summary is printed only after the commit succeeds, so it never tells of files that were
  // not written.
  if (auto committed = commit_planned(written); !committed) return committed;
  return write_output(std::nullopt, planned->summary);
}

CommandResult run_font_link_command(FontLink args) {
  // The two has_value() results are equal when both options are given and when neither is, so this
  // one comparison refuses both cases.
  if (args.apps.empty() || args.catalog.has_value() == args.materialize.has_value())
    return command_error("font-link requires one or more apps and exactly one of --catalog/--materialize");
  // After the check above, a missing catalog means materialize is present, so the dereference
  // chosen below is always of a filled optional. The report path is passed on only when
  // externalizing.
  const bool externalize = args.catalog.has_value();
  const FontLinkRequest request{std::move(args.apps), std::move(args.output_dir),
                                externalize ? FontLinkRequest::Direction::Externalize
                                            : FontLinkRequest::Direction::Materialize,
                                externalize ? std::move(*args.catalog) : std::move(*args.materialize),
                                externalize ? std::move(args.report) : std::nullopt};
  auto linked = link_fonts(FileReads(), request);
  if (!linked) return command_error(linked.error());
  // The warnings only once every output is in place.
  for (const std::string& warning : linked->warnings) {
    // Warnings go to stderr, leaving standard output with the summary line alone. fwrite takes the
    // text as plain bytes, so a percent sign in a warning is not read as a format.
    const std::string line = "warning: " + warning + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  if (!externalize) return write_output(std::nullopt, "font-link: restored=" + std::to_string(linked->restored) + "\n");
  return write_output(std::nullopt, "font-link: catalog_fonts=" + std::to_string(linked->catalog_fonts) +
                                        " externalized=" + std::to_string(linked->externalized) + "\n");
}

CommandResult run_verify_command(VerifyArgs args, const ProductionImages& images, unsigned jobs) {
  return run_verify(args, images, jobs);
}

CommandResult run_bundle_diff_command(BundleDiffArgs args) {
  const std::vector<std::filesystem::path> bundles{args.old_bundle, args.new_bundle};
  const FileReads reads;
  // Checked before either bundle is loaded, so that the report cannot replace one of the bundles
  // it compares.
  if (auto apart = check_output_apart(reads, args.output, bundles); !apart) return apart;
  const FormatCatalog& catalog = format_catalog();
  const std::string old_name = display_path(args.old_bundle);
  const std::string new_name = display_path(args.new_bundle);
  // At each stage the old bundle goes first: when neither can be read, the error names the old
  // one. Both are read before either is inspected, so an unreadable new bundle is reported ahead
  // of a malformed old one.
  auto old_bytes = read_bundle_file(reads, args.old_bundle);
  if (!old_bytes) return std::unexpected(CommandError{"failed to read old bundle " + old_name, {old_bytes.error()}});
  auto new_bytes = read_bundle_file(reads, args.new_bundle);
  if (!new_bytes) return std::unexpected(CommandError{"failed to read new bundle " + new_name, {new_bytes.error()}});
  auto old_doc = bundle_info_inspect(catalog, *old_bytes);
  if (!old_doc) return std::unexpected(CommandError{"failed to inspect " + old_name, {old_doc.error().message()}});
  auto new_doc = bundle_info_inspect(catalog, *new_bytes);
  if (!new_doc) return std::unexpected(CommandError{"failed to inspect " + new_name, {new_doc.error().message()}});
  // Actions are collected from the same bytes the document was made from, so both parts of a side
  // describe one reading of the file.
  auto old_actions = collect_bundle_actions(catalog, *old_bytes);
  if (!old_actions)
    return std::unexpected(CommandError{"failed to inspect actions in " + old_name, {old_actions.error().message()}});
  auto new_actions = collect_bundle_actions(catalog, *new_bytes);
  if (!new_actions)
    return std::unexpected(CommandError{"failed to inspect actions in " + new_name, {new_actions.error().message()}});
  const json report = diff_bundles(BundleDiffSide{old_name, *old_bytes, *old_doc, *old_actions},
                                   BundleDiffSide{new_name, *new_bytes, *new_doc, *new_actions});
  // The choice below treats everything but "json" as text, so this check is what keeps an unknown
  // format from being written as text.
  if (args.format != "json" && args.format != "text")
    return command_error("unsupported bundle-diff format " + args.format + "; expected json or text");
  // Only the JSON form has a line feed added here; the text form is written just as
  // bundle_diff_text returns it.
  return write_output(args.output, args.format == "json" ? write_json(report, JsonStyle::Pretty) + "\n"
                                                         : bundle_diff_text(report));
}

}  // namespace kav::cli
