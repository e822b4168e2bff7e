// "compile/pack" and "compile/build": a whole project built through the one build
// of every road (compiler/output_plan) into one bundle, handed back as base64 (pack) or
// written with its API document and, on request, every screen's headers and the
// application header (build); and pack of member files that already exist. Every
// file is written where the request says, inside the open project as the screens are, its
// folders made as the command line makes them, through the command line's one writer: none
// replaces a file the request read.

#include "compiler/daemon/daemon_internal.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/daemon/api_error.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/reports/reports.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using json = nlohmann::json;

ApiError pack_io_error(Error error) { return ApiError{ApiError::Io{std::move(error)}}; }

/// A member pack that stopped: its members that form no bundle (a file that holds no member,
/// or one that could not be read), or an output that is one of the request's inputs (or two
/// outputs that are one file), an error on the "output" parameter.
ApiError member_pack_error(PlanFailure failure) {
  if (failure.stop == PlanStop::OutputOverInput) return api_invalid_parameter("output", std::move(failure.message));
  if (!failure.unpacked) return pack_io_error(Error{ErrorKind::Io, std::move(failure.message), 0});
  if (auto* binary = std::get_if<BinaryError>(&failure.unpacked->cause)) return ApiError{ApiError::Binary{std::move(*binary)}};
  return pack_io_error(std::get<Error>(std::move(failure.unpacked->cause)));
}

/// "output" when it is text (any other value counts as absent), inside the open project.
ApiResult<std::optional<std::filesystem::path>> output_param(const DaemonState& state, const json& params) {
  const std::optional<std::string> text = optional_string_param(params, "output");
  if (!text) return std::optional<std::filesystem::path>();
  auto confined = confine_request_path(state, *text, "$.params.output");
  if (!confined) return std::unexpected(std::move(confined.error()));
  return std::optional<std::filesystem::path>(std::move(*confined));
}

/// The screens an editor holds open in the daemon's projects, compiled in this request or not:
/// an output over one would replace the file the editor saves its text to.
std::vector<std::filesystem::path> open_screen_files(const DaemonState& state) {
  std::vector<std::filesystem::path> files;
  for (const auto& [root, project] : state.projects)
    for (const auto& [screen, text] : project.screens) files.push_back(screen);
  return files;
}

ApiResult<json> pack_members(const DaemonState& state, const json& params) {
  auto inspect = parse_inspect_selector(params.contains("inspect") ? &params.at("inspect") : nullptr);
  if (!inspect) return std::unexpected(api_invalid_parameter("inspect", std::move(inspect.error())));
  if (*inspect) return std::unexpected(api_invalid_parameter("inspect", "inspect requires authored scenes or a context"));
  auto given_output = output_param(state, params);
  if (!given_output) return std::unexpected(std::move(given_output.error()));
  const std::optional<std::filesystem::path>& output = *given_output;
  const auto given = params.find("members");
  if (given == params.end()) return std::unexpected(ApiError{ApiError::MissingField{"members"}});
  if (!given->is_array()) return std::unexpected(api_invalid_parameter("members", "members must be an array of paths"));

  std::vector<std::filesystem::path> paths;
  for (std::size_t i = 0; i < given->size(); ++i) {
    const std::string where = "$.params.members[" + std::to_string(i) + "]";
    if (!(*given)[i].is_string())
      return std::unexpected(ApiError{ApiError::InvalidParameter{where, "member must be a path string"}});
    paths.emplace_back((*given)[i].get<std::string>());
  }
  // Packed through the one build as `kavc bundle` packs them, wherever they lie: the scenes'
  // needs from their requirements sidecars, the deployable version when a component member is
  // among them; no scene compiles, so the profile is never read. No output replaces an open
  // screen either.
  const std::size_t member_count = paths.size();
  const TargetProfile profile{};
  BuildOutcome built =
      plan_project(plan_inputs({}, profile, BuildOptions{.read_files = open_screen_files(state)}, daemon_runner(state),
                               MemberPackLayout{.members = std::move(paths), .output = output}));
  if (!built.plan) return std::unexpected(member_pack_error(std::move(built.plan.error())));
  if (auto committed = daemon_commit_plan(state, *built.plan); !committed)
    return std::unexpected(std::move(committed.error()));
  return json{{"bundleBase64", daemon_base64(built.plan->project.bundle)}, {"memberCount", member_count}};
}

/// A project build's reply, pack's and build's alike. A build that went through has its plan
/// committed and answers its API document, its findings, its screen count and the inspection
/// asked for, with the members `built_members` makes of its plan; one that stopped answers the
/// findings that stopped it, the screens asked for and a null inspection, with `stopped_members`.
ApiResult<json> project_reply(const DaemonState& state, const DaemonCompileOptions& options,
                              std::size_t requested_scenes, DaemonPlanOutcome built, const json& stopped_members,
                              const std::function<json(const ProjectPlan&)>& built_members) {
  json reply = json::object();
  if (!built) {
    reply["diagnostics"] = diagnostics_to_json_value(built.error());
    reply["sceneCount"] = requested_scenes;
    daemon_set_inspection_member(options, reply, nullptr);
    reply.update(stopped_members);
    return reply;
  }
  if (auto committed = daemon_commit_plan(state, *built->plan); !committed)
    return std::unexpected(std::move(committed.error()));
  reply.update(built_members(*built->plan));
  const DaemonCompiled compiled = daemon_compiled_project(std::move(*built));
  std::optional<json> inspection;
  if (options.inspect) inspection = daemon_inspection(options, compiled);
  reply["apiJson"] = daemon_api_json(compiled.project);
  reply["diagnostics"] = diagnostics_to_json_value(compiled.project.diagnostics);
  reply["sceneCount"] = compiled.project.scenes.size();
  daemon_set_inspection_member(options, reply, inspection ? &*inspection : nullptr);
  return reply;
}

/// The application header's symbol, when "applicationHeader" is given: a string, which the
/// build's layout judges.
ApiResult<std::optional<std::string>> application_header_param(const json& params, bool has_output) {
  const auto header = params.find("applicationHeader");
  if (header == params.end()) return std::optional<std::string>();
  if (!has_output)
    return std::unexpected(api_invalid_parameter("applicationHeader", "applicationHeader requires an output directory"));
  if (!header->is_object() || header->size() != 1 || !header->contains("symbol"))
    return std::unexpected(api_invalid_parameter("applicationHeader", "expected an object containing only symbol"));
  const json& symbol = header->at("symbol");
  if (!symbol.is_string()) return std::unexpected(layout_setting_error(LayoutSetting::Symbol, "expected a C identifier"));
  return std::optional<std::string>(symbol.get<std::string>());
}

}  // namespace

ApiResult<json> daemon_compile_pack(DaemonState& state, const json& params) {
  if (!params.contains("scenes") && !params.contains("context")) return pack_members(state, params);
  auto options = daemon_compile_options(state.reads, params);
  if (!options) return std::unexpected(std::move(options.error()));
  auto scenes = daemon_scene_params(state, *options, params);
  if (!scenes) return std::unexpected(std::move(scenes.error()));
  auto given_output = output_param(state, params);
  if (!given_output) return std::unexpected(std::move(given_output.error()));
  const std::optional<std::filesystem::path>& output = *given_output;

  // "streamBinary" and "streamBinaryFd" change nothing: no descriptor a request names is written.
  PlanLayout layout = NoFilesLayout{};
  if (output) layout = BundleFileLayout{*output};
  auto built = daemon_plan_project(state, *options, *scenes, std::move(layout), open_screen_files(state));
  if (!built) return std::unexpected(std::move(built.error()));
  return project_reply(state, *options, scenes->size(), std::move(*built),
                       json{{"binary", nullptr}, {"binaryLength", nullptr}, {"bundleBase64", nullptr}},
                       [](const ProjectPlan& plan) {
                         return json{{"binary", nullptr},
                                     {"binaryLength", nullptr},
                                     {"bundleBase64", daemon_base64(plan.project.bundle)}};
                       });
}

ApiResult<json> daemon_compile_build(DaemonState& state, const json& params) {
  auto options = daemon_compile_options(state.reads, params);
  if (!options) return std::unexpected(std::move(options.error()));
  auto scenes = daemon_scene_params(state, *options, params);
  if (!scenes) return std::unexpected(std::move(scenes.error()));
  const bool has_output = optional_string_param(params, "output").has_value();
  auto symbol = application_header_param(params, has_output);
  if (!symbol) return std::unexpected(std::move(symbol.error()));
  // The build's layout judges its own settings (the symbol) before any scene compiles.
  BundleFolderLayout folder{.symbol = *symbol};
  auto given_output = output_param(state, params);
  if (!given_output) return std::unexpected(std::move(given_output.error()));
  const std::optional<std::filesystem::path>& output = *given_output;

  PlanLayout layout = NoFilesLayout{};
  if (output) {
    folder.directory = *output;
    layout = std::move(folder);
  }
  auto built = daemon_plan_project(state, *options, *scenes, std::move(layout), open_screen_files(state));
  if (!built) return std::unexpected(std::move(built.error()));
  return project_reply(state, *options, scenes->size(), std::move(*built),
                       json{{"files", json::array()}, {"success", false}}, [](const ProjectPlan& plan) {
                         json files = json::array();
                         for (const PlannedFile& file : plan.files) files.push_back(display_path(file.path));
                         return json{{"files", std::move(files)}, {"success", true}};
                       });
}

}  // namespace kav
