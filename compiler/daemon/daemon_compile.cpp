// The compiles of the daemon's methods. Every compile runs the same pipeline as
// `pack`, with the services of the request's options (built once and kept while
// the options stay the same), and compares what the compiled screens need of the
// runtime with the project limits of the options. A compile that fails is no
// request error: its findings come back as the list that stopped it.

#include "compiler/daemon/daemon_internal.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/checks/checks.h"
#include "compiler/frontend/frontend.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/support_routines.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/hash.h"
#include "format/catalog.h"

namespace kav {
namespace {

using json = nlohmann::json;

bool daemon_has_error(const DiagnosticList& diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::Error; });
}

void daemon_append(DiagnosticList& to, DiagnosticList from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

/// Appends the capacity finding when a need exceeds its non-zero limit; true when it did.
bool daemon_over_capacity(const ProjectRequirements& needs, const ProjectRequirementLimits& limits,
                          DiagnosticList& diagnostics) {
  std::optional<std::string> over = requirement_config_rows(needs, limits);
  if (!over) return false;
  diagnostics.push_back(make_diagnostic(kProjectCapacityCode, std::move(*over)));
  return true;
}

DaemonCompileOutcome compile_daemon_project(const DaemonCompileOptions& options,
                                            std::span<const std::filesystem::path> scenes) {
  // One thread answers the daemon's requests, so the scenes compile one after another; an
  // inspect selector keeps each screen's inspection in its compiled scene.
  const ProjectCompileInputs inputs{scenes,        options.components_dir, options.profile,    options.passes,
                                    options.slots, false,                  options.deployable, 1,
                                    options.inspect ? &inspection_record_maker() : nullptr};
  ProjectCompileResult linked = compile_project_scenes(inputs);
  if (!linked) return std::unexpected(std::move(linked.error()));
  return DaemonCompiled{std::move(*linked)};
}

}  // namespace

struct DaemonCompileCache::Held {
  Held(const TargetProfile& profile_in, const PassOptions& passes_in, const SlotLimits& slots_in)
      : profile(profile_in),
        passes(passes_in),
        slots(slots_in),
        services(production_scene_services(format_catalog(), profile, passes, slots)) {}
  TargetProfile profile;
  PassOptions passes;
  SlotLimits slots;
  SceneServices services;  ///< refers to the three members above
};

const SceneServices& DaemonCompileCache::services(const DaemonCompileOptions& options) {
  if (!held_ || !(held_->profile == options.profile) || !(held_->passes == options.passes) ||
      !(held_->slots == options.slots))
    held_ = std::make_shared<Held>(options.profile, options.passes, options.slots);
  return held_->services;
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

DaemonCompileOutcome localize_and_check_project_scenes(DaemonState& /*state*/, const DaemonCompileOptions& options,
                                                       std::span<const std::filesystem::path> scenes) {
  DaemonCompileOutcome outcome;
  if (options.localization) {
    auto localized = localize_scene_sources(*options.localization, scenes);
    if (!localized) return std::unexpected(std::move(localized.error()));
    outcome = with_source_overrides(localized->sources, [&] { return compile_daemon_project(options, scenes); });
    if (!outcome) {
      DiagnosticList failed = std::move(localized->warnings);
      daemon_append(failed, std::move(outcome.error()));
      return std::unexpected(std::move(failed));
    }
    daemon_append(outcome->project.diagnostics, std::move(localized->warnings));
  } else {
    outcome = compile_daemon_project(options, scenes);
    if (!outcome) return outcome;
  }
  DiagnosticList& found = outcome->project.diagnostics;
  if (DiagnosticList conflicts = check_screen_name_conflicts(outcome->project.scenes, scenes); !conflicts.empty()) {
    daemon_append(found, std::move(conflicts));
    return std::unexpected(std::move(found));
  }
  if (daemon_over_capacity(outcome->project.requirements, options.project, found))
    return std::unexpected(std::move(found));
  return outcome;
}

std::expected<DaemonSceneCompile, DiagnosticList> daemon_project_capacity(
    DaemonState& state, const DaemonCompileOptions& options, std::string_view received,
    const std::optional<std::filesystem::path>& path, bool geometry) {
  std::string text(received);
  DiagnosticList localization;
  if (options.localization) {
    LocalizeOutcome localized = localize_scene_source(*options.localization, received, path);
    if (!localized) return std::unexpected(std::move(localized.error()));
    text = std::move(localized->text);
    localization = std::move(localized->warnings);
  }
  std::unique_ptr<InspectionSink> record =
      options.inspect ? inspection_record_maker().make_record(text, path) : nullptr;
  if (options.components_dir) {
    auto loaded = load_scene_document(text, path, *options.components_dir, record.get());
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    text = std::move(*loaded);
  }
  // The content identifier is the CRC-32 of the very text compiled.
  const std::uint32_t content_id = crc32(text);
  SceneServices services = state.compile_cache->services(options);
  services.inspection = record.get();
  DiagnosticList diagnostics;
  std::optional<CompiledScene> scene =
      compile_scene(SceneSource{std::move(text), path, std::nullopt}, SceneCompileSettings{0, content_id, false, geometry},
                    services, diagnostics);
  if (!scene || daemon_has_error(diagnostics)) {
    check_component_schema_fields(received, path, options.components_dir, diagnostics);
    return std::unexpected(std::move(diagnostics));
  }
  link_text_clip_advice_objects(received, diagnostics);
  daemon_append(diagnostics, std::move(localization));
  if (daemon_over_capacity(scene->requirements, options.project, diagnostics))
    return std::unexpected(std::move(diagnostics));
  if (record) scene->inspection = record->finish(scene->content_id_seed);
  return DaemonSceneCompile{std::move(*scene), std::move(diagnostics)};
}

DaemonCompileOutcome daemon_link_project(DaemonState& state, const DaemonCompileOptions& options,
                                         std::string_view text, const std::optional<std::filesystem::path>& path,
                                         bool geometry) {
  auto compiled = daemon_project_capacity(state, options, text, path, geometry);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  std::vector<CompiledScene> scenes;
  scenes.push_back(std::move(compiled->scene));
  auto linked = link_bundle_members(std::move(scenes), compiled->diagnostics, options.profile, false, options.deployable);
  if (!linked) return std::unexpected(std::move(linked.error()));
  return DaemonCompiled{std::move(*linked)};
}

json daemon_inspection(const DaemonCompileOptions& options, const DaemonCompiled& compiled) {
  return agent_compile_result(compiled.project.scenes, compiled.project.bundle,
                              options.inspect.value_or(InspectSelector{}));
}

void daemon_set_inspection_member(const DaemonCompileOptions& options, json& reply, const json* inspection) {
  if (!options.inspect) return;
  reply["inspection"] = inspection ? *inspection : json(nullptr);
}

json daemon_cost_report(const LinkedBundle& project) {
  std::vector<SceneApiRecord> records;
  records.reserve(project.scenes.size());
  for (std::size_t i = 0; i < project.scenes.size(); ++i)
    records.push_back(scene_api_record(project.scenes[i], static_cast<std::uint16_t>(i)));
  return agent_artifact_cost_report(records, project.bundle);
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
