// The commands of bundles: bundle, which packs member files compiled earlier into one, and the
// commands that read finished bundles: bundle-info, features, runtime-link, font-link, verify
// and bundle-diff. Each reads its bundles whole from the file system, hands them to the bundle
// area, and writes nothing but its report (and, for bundle, runtime-link and font-link, the
// files it exists to write).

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
#include "compiler/bundle/bundle_codes.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/path.h"

namespace kav::cli {
namespace {

using nlohmann::json;

/// A bundle file read whole, or the operating system's failure.
std::expected<ByteBuffer, std::string> read_bundle_file(const std::filesystem::path& path) {
  auto bytes = os_read_file(path, FileKind::Bundle);
  if (!bytes) return std::unexpected(bytes.error().message);
  return ByteBuffer(bytes->begin(), bytes->end());
}

bool path_before(const std::filesystem::path& a, const std::filesystem::path& b) { return compare_paths(a, b) < 0; }

CommandResult print_report(const json& report, std::string_view format, std::string (*text)(const json&)) {
  return write_output(std::nullopt, format == "json" ? write_json(report, JsonStyle::Pretty) + "\n" : text(report));
}

// ---- bundle-info --------------------------------------------------------------

json bundle_report_head(std::string status) {
  json report = json::object();
  report["kavc_version"] = kKavcVersion;
  report["kind"] = "kav_bundle_report";
  report["schema_version"] = 1;
  report["status"] = std::move(status);
  return report;
}

/// The report of a run that cannot start, and the failure that ends the command after it.
CommandResult bundle_info_not_started(const BundleInfoArgs& args, const DiagnosticCode& code,
                                      const std::optional<std::filesystem::path>& source, const CommandError& failure) {
  std::string message = failure.message;
  for (const std::string& cause : failure.causes) message += ": " + cause;
  json report = bundle_report_head("fail");
  report["bundles"] = json::array();
  report["diagnostics"] = json::array({json{{"bundle", nullptr},
                                            {"code", code.code},
                                            {"message", message},
                                            {"path", ""},
                                            {"source", source ? json(display_path(*source)) : json(nullptr)}}});
  report["validation"] = json{{"codec_decode", "not_run"},
                              {"device", "not_run"},
                              {"references", "not_run"},
                              {"release_expectations", args.expect ? "not_run" : "not_requested"},
                              {"structure", "not_run"}};
  if (auto printed = print_report(report, args.format, bundle_report_text); !printed) return printed;
  return command_error("final bundle validation could not start: " + message);
}

std::expected<Release, CommandError> read_declaration(const std::filesystem::path& path) {
  auto bytes = os_read_file(path);
  if (!bytes) return std::unexpected(CommandError{bytes.error().message, {}});
  auto parsed = parse_release_declaration(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed)
    return std::unexpected(CommandError{"invalid release declaration " + display_path(path), {parsed.error().message()}});
  auto valid = validate_release_declaration(std::move(*parsed), path);
  if (!valid) return std::unexpected(CommandError{valid.error().message, {}});
  return std::move(*valid);
}

void push_finding(json& findings, const DiagnosticCode& code, const std::filesystem::path& bundle, std::string path,
                  std::string message) {
  findings.push_back(
      json{{"bundle", display_path(bundle)}, {"code", code.code}, {"message", std::move(message)}, {"path", std::move(path)}});
}

// ---- runtime-link ---------------------------------------------------------------

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

CommandResult run_bundle_command(Bundle args, const ProductionImages& images) {
  // The members packed through the one build as the daemon packs them, and written through
  // its one commit; no scene compiles, so the profile is never read.
  const TargetProfile profile{};
  std::expected<ProjectPlan, PlanFailure> built = plan_project(
      plan_inputs({}, profile, BuildOptions{}, command_runner(images, FileReads(), 1),
                  MemberPackLayout{.members = std::move(args.members), .output = std::move(args.output)}));
  if (!built) return std::unexpected(CommandError{std::move(built.error().message), std::move(built.error().causes)});
  if (auto committed = commit_plan(*built); !committed) {
    PlanFailure failed = plan_commit_failure(committed.error());
    return std::unexpected(CommandError{std::move(failed.message), std::move(failed.causes)});
  }
  return {};
}

CommandResult run_bundle_info_command(BundleInfoArgs args) {
  std::optional<Release> declaration;
  if (args.expect) {
    auto read = read_declaration(*args.expect);
    if (!read) return bundle_info_not_started(args, kBundleDeclaration, args.expect, read.error());
    declaration = std::move(*read);
  }
  std::vector<std::filesystem::path> inputs;
  if (!args.bundles.empty()) {
    for (const std::filesystem::path& bundle : args.bundles) {
      auto resolved = resolve_bundle_path(bundle);
      if (!resolved) return bundle_info_not_started(args, kBundleInput, std::nullopt, CommandError{resolved.error().message, {}});
      inputs.push_back(std::move(*resolved));
    }
  } else if (declaration) {
    for (const ExpectedBundle& bundle : declaration->bundles) inputs.push_back(bundle.path);
  }
  std::sort(inputs.begin(), inputs.end(), path_before);
  if (std::adjacent_find(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return paths_equal(a, b); }) !=
      inputs.end())
    return bundle_info_not_started(args, kBundleInput, std::nullopt, CommandError{"duplicate input bundle path", {}});

  json findings = json::array();
  if (declaration) {
    std::set<std::filesystem::path, decltype(&path_before)> declared(&path_before), supplied(&path_before);
    for (const ExpectedBundle& bundle : declaration->bundles) declared.insert(bundle.path);
    supplied.insert(inputs.begin(), inputs.end());
    std::set<std::filesystem::path, decltype(&path_before)> either(&path_before);
    either.insert(declared.begin(), declared.end());
    either.insert(supplied.begin(), supplied.end());
    for (const std::filesystem::path& path : either) {
      if (declared.contains(path) && !supplied.contains(path))
        push_finding(findings, kBundleInput, path, "/bundles", "declared bundle was not supplied");
      else if (!declared.contains(path))
        push_finding(findings, kBundleInput, path, "/bundles", "supplied bundle is not declared");
    }
  }

  const FormatCatalog& catalog = format_catalog();
  json entries = json::array();
  bool invalid = false;
  for (const std::filesystem::path& input : inputs) {
    // A bundle that cannot be read or inspected is a finding; the run goes on with the next.
    auto bytes = read_bundle_file(input);
    auto inspection = bytes ? bundle_info_inspect(catalog, *bytes)
                            : ReadResult<json>(std::unexpected(BundleReadError{BundleReadError::Invalid{bytes.error()}}));
    if (!inspection) {
      push_finding(findings, kBundleInvalid, input, "", inspection.error().message());
      entries.push_back(json{{"path", display_path(input)}, {"status", "fail"}});
      invalid = true;
      continue;
    }
    json entry = std::move(*inspection);
    entry["path"] = display_path(input);
    entry["status"] = "pass";
    const std::size_t before = findings.size();
    if (declaration) {
      const auto declared = std::find_if(declaration->bundles.begin(), declaration->bundles.end(),
                                         [&](const ExpectedBundle& b) { return paths_equal(b.path, input); });
      if (declared != declaration->bundles.end()) compare_with_declared_bundle(findings, entry, *declared);
      if (findings.size() > before) entry["status"] = "fail";
    }
    entries.push_back(std::move(entry));
  }
  const bool partial = resolve_font_references(entries);

  const std::string status = findings.empty() ? "pass" : "fail";
  json report = bundle_report_head(status);
  report["bundles"] = std::move(entries);
  const std::size_t finding_count = findings.size();
  report["diagnostics"] = std::move(findings);
  report["validation"] = json{{"codec_decode", "not_run"},
                              {"device", "not_run"},
                              {"references", invalid ? "not_run" : partial ? "partial" : "pass"},
                              {"release_expectations", declaration ? status : std::string("not_requested")},
                              {"structure", invalid ? "fail" : "pass"}};
  if (auto printed = print_report(report, args.format, bundle_report_text); !printed) return printed;
  if (finding_count != 0)
    return command_error("final bundle validation failed (" + std::to_string(finding_count) + " diagnostics)");
  return {};
}

CommandResult run_features_command(FeaturesArgs args) {
  const std::string config_name = display_path(args.tekopts);
  auto config_bytes = os_read_file(args.tekopts);
  if (!config_bytes) return std::unexpected(CommandError{"cannot read configuration " + config_name, {config_bytes.error().message}});
  auto config = parse_json(std::string_view(reinterpret_cast<const char*>(config_bytes->data()), config_bytes->size()));
  if (!config) return command_error(config.error().message());
  auto switches = read_feature_switches(*config, config_name);
  if (!switches) return command_error(switches.error());

  // The same file named twice, by any path, is read once.
  std::vector<ByteBuffer> contents;
  std::vector<std::string> labels;
  std::set<std::filesystem::path, decltype(&path_before)> seen(&path_before);
  for (const std::filesystem::path& bundle : args.bundles) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(bundle, ec);
    if (ec) return std::unexpected(CommandError{"cannot read bundle " + display_path(bundle), {os_error_text(ec.value())}});
    if (!seen.insert(canonical).second) continue;
    auto bytes = read_bundle_file(canonical);
    if (!bytes) return command_error(std::move(bytes.error()));
    contents.push_back(std::move(*bytes));
    labels.push_back(display_path(bundle));
  }
  std::vector<RuntimeBundleInput> inputs;
  for (std::size_t i = 0; i < contents.size(); ++i) inputs.push_back(RuntimeBundleInput{labels[i], contents[i]});

  std::string disabled;
  for (const RuntimeFeatureName& feature : runtime_feature_names())
    if (!switches->at(std::string(feature.name))) disabled += (disabled.empty() ? "" : ",") + std::string(feature.name);
  if (disabled.empty()) disabled = "none";
  const FormatCatalog& catalog = format_catalog();
  auto declared = specialize_runtime(catalog, inputs, args.runtime, disabled);
  if (!declared) return command_error(declared.error());
  if (args.check) return {};
  auto bundles_only = specialize_runtime(catalog, inputs, "none", "none");
  if (!bundles_only) return command_error(bundles_only.error());
  const bool runtime_declared = args.runtime != "auto";
  const json report = link_feature_report(*declared, *bundles_only, *switches, runtime_declared);
  if (args.format == "json") return write_output(std::nullopt, write_json(report, JsonStyle::Pretty) + "\n");
  return write_output(std::nullopt, render_link_feature_text(report, runtime_declared));
}

CommandResult run_runtime_link_command(RuntimeLink args) {
  std::vector<ByteBuffer> contents;
  for (const std::filesystem::path& bundle : args.bundles) {
    auto bytes = read_bundle_file(bundle);
    if (!bytes) return command_error(std::move(bytes.error()));
    contents.push_back(std::move(*bytes));
  }
  std::vector<RuntimeBundleInput> inputs;
  for (std::size_t i = 0; i < contents.size(); ++i) inputs.push_back(RuntimeBundleInput{display_path(args.bundles[i]), contents[i]});
  auto specialization = specialize_runtime(format_catalog(), inputs, args.dynamic_features, args.disabled_features);
  if (!specialization) return command_error(specialization.error());
  const std::string assembly = write_runtime_link_asm(*specialization);
  json report = runtime_link_report_json(*specialization);
  report["kavc_version"] = kKavcVersion;

  // One text for every clash, whichever two of the three meet: the contract, its report and
  // the bundles they are made from are three different things in an application's build.
  const std::vector<std::filesystem::path> targets{args.output, args.report};
  if (!check_outputs_apart(FileReads(), targets, args.bundles))
    return command_error("runtime-link output and report must be distinct from each other and from input bundles");
  // Both judged before either is written: a contract without its report, or the other way
  // round, is never left.
  const std::string report_text = write_json(report, JsonStyle::Pretty);
  const AtomicFile files[] = {AtomicFile{args.report, text_bytes(report_text)},
                              AtomicFile{args.output, text_bytes(assembly)}};
  if (auto committed = commit_files_atomic(files, 1); !committed) return command_error(committed.error().error);
  std::vector<std::string> retained;
  for (const auto& [feature, reasons] : specialization->retained_features) retained.push_back(feature);
  const std::string line = "kavc: runtime features [" + joined(retained) + "]; removed [" +
                           joined(specialization->removed_features) + "]; reasons: " + display_path(args.report) + "\n";
  return write_output(std::nullopt, line);
}

CommandResult run_font_link_command(FontLink args) {
  if (args.apps.empty() || args.catalog.has_value() == args.materialize.has_value())
    return command_error("font-link requires one or more apps and exactly one of --catalog/--materialize");
  const bool externalize = args.catalog.has_value();
  const FontLinkRequest request{std::move(args.apps), std::move(args.output_dir),
                                externalize ? FontLinkRequest::Direction::Externalize
                                            : FontLinkRequest::Direction::Materialize,
                                externalize ? std::move(*args.catalog) : std::move(*args.materialize),
                                externalize ? std::move(args.report) : std::nullopt};
  auto linked = link_fonts(request);
  if (!linked) return command_error(linked.error());
  // The warnings only once every output is in place.
  for (const std::string& warning : linked->warnings) {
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
  if (auto apart = check_output_apart(FileReads(), args.output, bundles); !apart) return apart;
  const FormatCatalog& catalog = format_catalog();
  const std::string old_name = display_path(args.old_bundle);
  const std::string new_name = display_path(args.new_bundle);
  auto old_bytes = read_bundle_file(args.old_bundle);
  if (!old_bytes) return std::unexpected(CommandError{"failed to read old bundle " + old_name, {old_bytes.error()}});
  auto new_bytes = read_bundle_file(args.new_bundle);
  if (!new_bytes) return std::unexpected(CommandError{"failed to read new bundle " + new_name, {new_bytes.error()}});
  auto old_doc = bundle_info_inspect(catalog, *old_bytes);
  if (!old_doc) return std::unexpected(CommandError{"failed to inspect " + old_name, {old_doc.error().message()}});
  auto new_doc = bundle_info_inspect(catalog, *new_bytes);
  if (!new_doc) return std::unexpected(CommandError{"failed to inspect " + new_name, {new_doc.error().message()}});
  auto old_actions = collect_bundle_actions(catalog, *old_bytes);
  if (!old_actions)
    return std::unexpected(CommandError{"failed to inspect actions in " + old_name, {old_actions.error().message()}});
  auto new_actions = collect_bundle_actions(catalog, *new_bytes);
  if (!new_actions)
    return std::unexpected(CommandError{"failed to inspect actions in " + new_name, {new_actions.error().message()}});
  const json report = diff_bundles(BundleDiffSide{old_name, *old_bytes, *old_doc, *old_actions},
                                   BundleDiffSide{new_name, *new_bytes, *new_doc, *new_actions});
  if (args.format != "json" && args.format != "text")
    return command_error("unsupported bundle-diff format " + args.format + "; expected json or text");
  return write_output(args.output, args.format == "json" ? write_json(report, JsonStyle::Pretty) + "\n"
                                                         : bundle_diff_text(report));
}

}  // namespace kav::cli
