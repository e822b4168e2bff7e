// The compiles of the daemon's methods. A project, a screen an editor previews or pulls the
// findings of, and a screen a question is asked about (its runtime properties) go through the
// one build that `pack` and `build` go through, with the same checks. A compile that fails is
// no request error: its findings come back as the list that stopped it.

#include "compiler/daemon/daemon_internal.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/context/scene_membership.h"
#include "compiler/daemon/api_error.h"
#include "compiler/output_plan/api_document.h"
#include "compiler/pipeline/project_c_names.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// The build's failure as the daemon answers it: findings are a failed compile's reply, a
/// planned file over an input is a fault of "output", a layout's setting refused a fault of the
/// member that gave it, anything else a request error.
ApiResult<DaemonPlanOutcome> daemon_plan_failure(BuildOutcome built) {
  PlanFailure& failure = built.plan.error();
  switch (failure.stop) {
    case PlanStop::Findings:
    case PlanStop::Refused:
      return DaemonPlanOutcome(std::unexpected(std::move(built.findings)));
    case PlanStop::OutputOverInput:
      return std::unexpected(api_invalid_parameter("output", std::move(failure.message)));
    case PlanStop::Invalid:
      if (failure.refused_setting)
        return std::unexpected(layout_setting_error(*failure.refused_setting, std::move(failure.message)));
      return std::unexpected(ApiError{ApiError::InvalidRequest{std::move(failure.message)}});
    case PlanStop::Failed:
    case PlanStop::Unpacked:
      break;
  }
  return std::unexpected(ApiError{ApiError::Io{Error{ErrorKind::Io, std::move(failure.message), 0}}});
}

}  // namespace

ApiError layout_setting_error(LayoutSetting setting, std::string message) {
  if (setting == LayoutSetting::Symbol)
    return ApiError{ApiError::InvalidParameter{"$.params.applicationHeader.symbol", std::move(message)}};
  return api_invalid_parameter("output", std::move(message));
}

ApiResult<std::vector<std::filesystem::path>> daemon_scene_params(const DaemonState& state,
                                                                  const DaemonCompileOptions& options,
                                                                  const json& params) {
  std::vector<std::filesystem::path> scenes;
  if (const auto given = params.find("scenes"); given != params.end()) {
    if (!given->is_array())
      return std::unexpected(api_invalid_parameter("scenes", "scenes must be an array of paths"));
    for (std::size_t i = 0; i < given->size(); ++i) {
      if (!(*given)[i].is_string())
        return std::unexpected(ApiError{ApiError::InvalidParameter{"$.params.scenes[" + std::to_string(i) + "]",
                                                                   "scene must be a path string"}});
      scenes.emplace_back((*given)[i].get<std::string>());
    }
    for (std::size_t i = 0; i < scenes.size(); ++i)
      if (auto confined = confine_request_path(state, scenes[i], "$.params.scenes[" + std::to_string(i) + "]");
          !confined)
        return std::unexpected(std::move(confined.error()));
  } else if (options.scenes) {
    for (const std::filesystem::path& scene : *options.scenes) {
      auto confined = confine_request_path(state, scene, "$.params.context");
      if (!confined) return std::unexpected(std::move(confined.error()));
      scenes.push_back(std::move(*confined));
    }
  } else {
    return std::unexpected(ApiError{ApiError::InvalidRequest{"scenes or context is required"}});
  }
  if (scenes.empty()) return std::unexpected(api_invalid_parameter("scenes", "at least one scene is required"));
  return scenes;
}

BuildRunner daemon_runner(const DaemonState& state) {
  return BuildRunner{
      .images = *state.images, .reads = state.reads, .jobs = state.compile_jobs, .build_commit = state.build_commit()};
}

ApiResult<DaemonPlanOutcome> daemon_plan_project(const DaemonState& state, const DaemonCompileOptions& options,
                                                 std::span<const std::filesystem::path> scenes, PlanLayout layout,
                                                 std::span<const std::filesystem::path> read_files) {
  BuildOptions build = options.build;
  build.read_files.insert(build.read_files.end(), read_files.begin(), read_files.end());
  // The build localises the scenes and tells their warnings first with the rest.
  BuildOutcome built =
      plan_project(plan_inputs(scenes, options.profile, std::move(build), daemon_runner(state), std::move(layout)));
  if (!built.plan) return daemon_plan_failure(std::move(built));
  return DaemonPlanOutcome(std::move(built));
}

InMemoryBundleLayout daemon_preview_layout(const DaemonState& state, const DaemonCompileOptions& options,
                                           const std::optional<std::filesystem::path>& path, bool geometry) {
  InMemoryBundleLayout layout{.authoring_geometry = geometry};
  if (!path || !options.scenes) return layout;
  const std::optional<std::size_t> place = context_scene_place(*options.scenes, *path, state.reads);
  if (!place) return layout;
  layout.project_scenes = *options.scenes;
  layout.place = *place;
  return layout;
}

ApiResult<DaemonCompileOutcome> daemon_preview_screen(const DaemonState& state, const DaemonCompileOptions& options,
                                                      const std::optional<std::string>& text,
                                                      const std::optional<std::filesystem::path>& path,
                                                      InMemoryBundleLayout layout) {
  std::vector<std::filesystem::path> scenes;
  if (path) scenes.push_back(*path);
  BuildOutcome built =
      text ? plan_project(plan_inputs(scenes, *text, options.profile, options.build, daemon_runner(state), layout))
           : plan_project(plan_inputs(scenes, options.profile, options.build, daemon_runner(state), layout));
  if (!built.plan) {
    auto failed = daemon_plan_failure(std::move(built));
    if (!failed) return std::unexpected(std::move(failed.error()));
    return DaemonCompileOutcome(std::unexpected(std::move(failed->error())));
  }
  return DaemonCompileOutcome(daemon_compiled_project(std::move(built)));
}

ApiResult<std::vector<PreviewedScreen>> daemon_preview_project_screens(const DaemonState& state,
                                                                        const DaemonCompileOptions& options,
                                                                        std::span<const std::filesystem::path> scenes,
                                                                        ProjectPreviewLayout layout) {
  BuildOutcome built =
      plan_project(plan_inputs(scenes, options.profile, options.build, daemon_runner(state), std::move(layout)));
  if (built.plan || (built.plan.error().stop == PlanStop::Findings && !built.previews.empty()))
    return std::move(built.previews);
  auto failed = daemon_plan_failure(std::move(built));
  if (!failed) return std::unexpected(std::move(failed.error()));
  // Findings the build could place on no screen: the project as a whole stopped.
  return std::unexpected(ApiError{ApiError::InvalidRequest{"the project preview stopped without a screen's finding"}});
}

DiagnosticList daemon_schema_findings(const DaemonState& state, const DaemonCompileOptions& options,
                                      const std::optional<std::string>& text,
                                      const std::optional<std::filesystem::path>& path) {
  std::vector<std::filesystem::path> scenes;
  if (path) scenes.push_back(*path);
  // The schema checks take no localisation: the build applies none of the options'.
  BuildOutcome built =
      text ? plan_project(plan_inputs(scenes, *text, options.profile, options.build, daemon_runner(state),
                                      SchemaChecksLayout{}))
           : plan_project(plan_inputs(scenes, options.profile, options.build, daemon_runner(state), SchemaChecksLayout{}));
  ProjectCompileResult checked = compile_result_of(std::move(built));
  return checked ? std::move(checked->diagnostics) : std::move(checked.error());
}

DaemonCompiled daemon_compiled_project(BuildOutcome built) {
  built.plan->project.diagnostics = std::move(built.findings);
  return DaemonCompiled{std::move(built.plan->project), std::move(built.read_files)};
}

ApiResult<void> daemon_commit_plan(const DaemonState& state, const ProjectPlan& plan) {
  // Each file where it really goes, inside the project: a folder of the output may be a link.
  for (const PlannedFile& file : plan.files)
    if (auto confined = confine_request_path(state, file.path, "$.params.output"); !confined)
      return std::unexpected(std::move(confined.error()));
  auto committed = commit_plan(plan);
  if (committed) return {};
  // The reply names the file and the step, as the command line does, with the cause after them.
  PlanFailure described = plan_commit_failure(committed.error());
  for (const std::string& cause : described.causes) described.message += ": " + cause;
  Error error = std::move(committed.error().error);
  error.message = std::move(described.message);
  return std::unexpected(ApiError{ApiError::Io{std::move(error)}});
}

std::expected<CompiledScene, DiagnosticList> daemon_compile_screen(const DaemonState& state,
                                                                   const DaemonCompileOptions& options,
                                                                   std::string_view text,
                                                                   const std::filesystem::path& path) {
  const std::filesystem::path scenes[] = {path};
  return plan_one_screen(plan_inputs(scenes, std::string(text), options.profile, options.build,
                                     daemon_runner(state), OneScreenLayout{}));
}

json daemon_inspection(const DaemonCompileOptions& options, const DaemonCompiled& compiled) {
  return agent_compile_result(compiled.project.scenes, compiled.project.bundle,
                              options.inspect.value_or(InspectSelector{}));
}

void daemon_set_inspection_member(const DaemonCompileOptions& options, json& reply, const json* inspection) {
  if (!options.inspect) return;
  reply["inspection"] = inspection ? *inspection : json(nullptr);
}

json daemon_api_json(const LinkedBundle& project) {
  // The reply is the cost report whatever the request asks: its inspection rides in
  // "inspection", while the sidecar a build writes holds the inspection report.
  return api_document(project, false);
}

std::string daemon_base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace kav
