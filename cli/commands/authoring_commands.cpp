// Authoring and inspection commands: schema, cards, doctor, api, analyze and inventory, and
// the source queries of authoring and asset-info. Each hands its work to the authoring areas
// of the compiler and does only the command line's part: choosing, checking the format,
// narrowing the result and writing it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/build_policies.h"
#include "cli/commands/handlers.h"
#include "cli/compile_driver.h"
#include "cli/output.h"
#include "cli/target_profile.h"
#include "cli/version_stamp.h"
#include "compiler/authoring/authoring.h"
#include "compiler/binary/compatibility.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/context/context.h"
#include "compiler/daemon/daemon.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/i18n/localization.h"
#include "compiler/image/image.h"
#include "compiler/pipeline/asset_scan.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav::cli {
namespace {

CommandResult write_json_output(const std::optional<std::filesystem::path>& output, const nlohmann::json& value,
                                JsonStyle style) {
  return write_output(output, write_json(value, style) + "\n");
}

// The runtime-property question about the user's own files, named on the command line: no
// editor's project bounds them. The daemon's "authoring/runtimeProperty" asks the same.
CommandResult run_runtime_property_query(const Authoring& args, const ProductionImages& images) {
  // Paths that are not UTF-8 are refused as the daemon's request would refuse them.
  for (const OptionalPath& path : {OptionalPath(args.scene), args.context, args.components_dir})
    if (path)
      if (auto text = path_to_json_text(path->string()); !text) return std::unexpected(std::move(text.error()));
  const std::string object = args.object.value_or("");
  if (auto names = check_runtime_property_names(object, *args.runtime_property); !names)
    return command_error(names.error().message());
  auto scene = absolute_path_from_cwd(args.scene);
  if (!scene) return command_error(scene.error());
  // The run starts here, reading the disk as it is; the screen is built on its own through the
  // one build, as a project of that one screen: for its context's profile and options, as the
  // daemon's "authoring/runtimeProperty" reads them, else for the host profile.
  const FileReads reads;
  auto options = resolve_build_request(
      BuildAsk{.context = args.context, .options = BuildOptions{.components_dir = args.components_dir}},
      kRuntimePropertyBuild, reads);
  if (!options) return request_failure(std::move(options.error()));
  const RuntimePropertyQuestion question{
      std::move(*scene),       std::nullopt, object, *args.runtime_property, options->options.components_dir,
      options->context ? std::optional(options->context->context.scenes) : std::nullopt};
  const std::filesystem::path scenes[] = {question.scene};
  auto answer = answer_runtime_property(question, [&](std::string_view text) {
    return plan_one_screen(plan_inputs(scenes, std::string(text), options->profile, options->options,
                                       command_runner(images, reads, 1), OneScreenLayout{}));
  }, reads);
  if (!answer) return command_error(answer.error().message());
  if (auto written = write_json_output(std::nullopt, answer->reply, JsonStyle::Pretty); !written) return written;
  if (answer->status == RuntimePropertyStatus::CompileError) return command_error("could not compile the source scene");
  return {};
}

}  // namespace

CommandResult run_authoring_command(Authoring args, const ProductionImages& images) {
  if (args.runtime_property) return run_runtime_property_query(args, images);
  // The components folder the questions read: the context's when one is given, opened as
  // every command opens it, else the one named.
  auto resolved = resolve_build_request(
      BuildAsk{.context = args.context, .options = BuildOptions{.components_dir = args.components_dir}},
      kAuthoringBuild, FileReads());
  if (!resolved && args.context)
    return command_error("cannot load compile context " + args.context->string(),
                         CommandError{resolved.error().message(), resolved.error().causes()});
  if (!resolved) return request_failure(std::move(resolved.error()));
  const OptionalPath components_dir = resolved->options.components_dir;
  // The scene and the files around it are read from the disk, as a compile of it reads them.
  const FileReads reads;
  auto text = fs_read_to_string(reads, args.scene);
  if (!text) return command_error(text.error());
  AuthoringResult result;
  if (args.verify_candidate) {
    auto candidate = fs_read_to_string(reads, *args.verify_candidate);
    if (!candidate) return command_error(candidate.error());
    if (!args.source_version) return command_error("--source-version is required for --verify-candidate");
    result = authoring_verify_candidate(reads, *text, *candidate, *args.source_version, args.scene, components_dir);
  } else if (args.detach) {
    if (!args.source_version) return command_error("--source-version is required for --detach");
    result = authoring_detach_component(reads, *text, *args.source_version, *args.detach, args.scene, components_dir);
  } else {
    result = authoring_source_semantics(reads, *text, args.scene, components_dir);
  }
  if (!result) return command_error(std::move(result.error()));
  if (args.object && args.property) *result = authoring_object_query(*result, *args.object, *args.property);
  return write_json_output(std::nullopt, *result, JsonStyle::Pretty);
}

CommandResult run_asset_info_command(AssetInfo args) {
  AuthoringResult result;
  if (args.text && args.font_size) {
    // The run starts here: the font it names is read from the disk as it is.
    result = authoring_font_text_metrics(FileReads(), args.source, *args.text, *args.font_size);
  } else {
    // ffprobe runs only on the files of the project the command runs in.
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return command_error(os_error_text(ec.value()));
    result = probe_asset_info(args.source, args.validate, asset_probe_services(std::move(here)));
  }
  if (!result) return command_error(std::move(result.error()));
  return write_json_output(std::nullopt, *result, JsonStyle::Pretty);
}

CommandResult run_schema_command(Schema args) {
  if (args.format != "json") return command_error("only json schema output is supported");
  return write_json_output(args.output, args.authoring ? build_authoring_schema() : schema_widget_list(),
                           JsonStyle::Pretty);
}

CommandResult run_cards_command(Cards args) {
  if (args.widget.empty() && args.guide) return write_output(args.output, authoring_guide_text());
  if (args.format != "json") return command_error("only json card output is supported");
  nlohmann::json document;
  if (args.list) {
    document = agent_widget_card_list();
  } else {
    auto cards = agent_widget_cards(args.widget, args.brief, args.resolve_aliases);
    if (!cards) return command_error(std::move(cards.error()));
    document = std::move(*cards);
  }
  if (args.guide) document["guide"] = std::string(authoring_guide_text());
  return write_json_output(args.output, document, args.brief ? JsonStyle::Compact : JsonStyle::Pretty);
}

CommandResult run_doctor_command(Doctor args) {
  auto compatibility = build_compatibility_report(build_commit());
  if (!compatibility) return command_error(compatibility.error().message());
  nlohmann::json report = agent_doctor_report(args.project, args.build, *compatibility, daemon_method_names());
  if (args.scene) {
    auto absolute = absolute_path_from_cwd(*args.scene);
    if (!absolute) return command_error(absolute.error());
    const std::string scene = absolute->string();
    // The run starts here, looking at the disk as it is.
    keep_doctor_contexts_of_scene(report, *absolute, FileReads());
    auto text = path_to_json_text(scene);
    if (!text) return std::unexpected(std::move(text.error()));
    report["requested_scene"] = std::move(*text);
  }
  report["compatibility"] = std::move(*compatibility);
  return write_json_output(std::nullopt, report, JsonStyle::Pretty);
}

CommandResult run_analyze_command(Analyze args) {
  if (args.format != "json") return command_error("only json analysis output is supported");
  // The analysis is about the scene and what it refers to, so its report replaces neither the
  // scene nor a file the scene names, as the depfile of a pack would list them.
  // A refusal names such a file as the scene names it, from where the scene was named.
  const FileReads reads = FileReads().recorded();
  std::vector<std::filesystem::path> inputs{args.scene};
  for (const std::string& asset : scene_file_asset_references(reads, args.scene, nullptr,
                                                              production_rig_target_scan()))
    inputs.push_back(named_from_folder(reads, asset));
  if (auto apart = check_output_apart(reads, args.output, inputs); !apart) return apart;
  auto text = fs_read_to_string(reads, args.scene);
  if (!text) return command_error(text.error());
  auto document = parse_json(*text);
  if (!document) return command_error(document.error().message());
  return write_json_output(args.output, analyze_authoring_constructs(*document), JsonStyle::Pretty);
}

CommandResult run_inventory_command(Inventory args) {
  const std::string text = args.format == "json" ? component_inventory_json() : component_inventory_markdown();
  if (!args.check) return write_output(args.output, text);
  if (!args.output) return {};
  Result<std::string> existing = fs_read_to_string(FileReads(), *args.output);
  if (existing && *existing == text) return {};
  return command_error("inventory is out of date; re-run `kavc inventory -o " + args.output->string() + "`");
}

CommandResult run_api_command(Api args, const ProductionImages& images, unsigned jobs) {
  if (!args.compilation_context && args.scenes.empty())
    return command_error("provide at least one scene file or --context <bundle.context.json>");
  // The run starts here, reading the disk as it is: it writes no file to keep apart from them.
  const FileReads reads;
  // The scenes as the user named them: every finding names its file so, as pack's do. With a
  // context, its own scenes build, and each named one must be among them.
  auto resolved = resolve_build_request(BuildAsk{.context = args.compilation_context,
                                                 .options = build_options_of(args),
                                                 .scenes = args.scenes},
                                        kApiBuild, reads);
  if (!resolved) return request_failure(std::move(resolved.error()));
  const CompileContext* context = resolved->context ? &resolved->context->context : nullptr;
  ProjectCompileResult compiled = compile_result_of(plan_project(plan_inputs(
      resolved->scenes, resolved->profile, resolved->options, command_runner(images, reads, jobs), NoFilesLayout{})));
  if (!compiled) {
    // Every finding of the failed compile, its warnings beside its errors, as every road reports them.
    const nlohmann::json failure{{"diagnostics", diagnostics_to_json_value(compiled.error())},
                                 {"status", "compile_error"}};
    if (auto written = write_json_output(std::nullopt, failure, JsonStyle::Pretty); !written) return written;
    return command_error("could not compile scene(s) for API lookup");
  }
  const bool several = compiled->scenes.size() >= 2;
  std::vector<CompiledScene> kept;
  for (std::size_t i = 0; i < compiled->scenes.size(); ++i)
    if (resolved->asks_about(i)) kept.push_back(std::move(compiled->scenes[i]));
  auto cards = agent_scene_api_cards(kept, args.names, several, context);
  if (!cards) return command_error(std::move(cards.error()));
  if (!compiled->diagnostics.empty()) (*cards)["diagnostics"] = diagnostics_to_json_value(compiled->diagnostics);
  return write_json_output(std::nullopt, *cards, JsonStyle::Pretty);
}

}  // namespace kav::cli
