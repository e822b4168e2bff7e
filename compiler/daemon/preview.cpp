// "compile/preview" and "compile/previewProject": one screen compiled into a
// one-screen bundle sent back as base64, with the identity of its source and
// options. The last good preview is remembered so that a failing edit of the
// same screen still shows its picture, flagged stale; and a screen whose text,
// options or dependencies have not changed since its last good compile is left
// alone by the project preview.

#include "compiler/daemon/daemon_internal.h"

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "compiler/daemon/daemon_codes.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// Where a preview's source text came from.
enum class PreviewSource { Text, OpenProject, Disk, None };

/// The reply members every preview answer has, in the no-source form.
json preview_reply_base() {
  json reply = json::object();
  reply["apiJson"] = nullptr;
  reply["artifactIdentity"] = nullptr;
  reply["binary"] = nullptr;
  reply["binaryLength"] = nullptr;
  reply["bundleBase64"] = nullptr;
  reply["changed"] = json::array();
  reply["stale"] = false;
  return reply;
}

/// "artifactIdentity": the input identity, its source CRC replaced by the content id of the
/// compiled screen (and its byte count dropped) when the two differ, as after localisation.
json preview_artifact_identity(const json& input_identity, const json& api_json) {
  json identity = input_identity;
  json content_id = nullptr;
  if (const auto scenes = api_json.find("scenes");
      scenes != api_json.end() && scenes->is_array() && !scenes->empty() && (*scenes)[0].is_object())
    if (const auto id = (*scenes)[0].find("content_id"); id != (*scenes)[0].end()) content_id = *id;
  const auto source = identity.find("sourceCrc32");
  if (source == identity.end() || !json_equal(*source, content_id)) {
    identity["sourceCrc32"] = content_id;
    identity["sourceBytes"] = nullptr;
  }
  return identity;
}

bool same_optional_path(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  if (!a || !b) return !a && !b;
  return paths_equal(*a, *b);
}

/// The remembered preview when it is of this screen with these very options.
const LastPreview* stale_preview(const DaemonState& state, const IdentityInputs& inputs, bool streamed) {
  if (streamed || !inputs.path || !state.last_preview) return nullptr;
  const LastPreview& last = *state.last_preview;
  if (last.options_crc != inputs.options_crc || !same_optional_path(last.root, inputs.root) ||
      !paths_equal(last.path, *inputs.path) || !json_equal(last.options, inputs.options))
    return nullptr;
  return &last;
}

/// What the project's checks read of a compiled screen, without its members' bytes: kept for
/// the next project preview, which judges the screens it compiles together with the others.
CompiledScene named_screen(CompiledScene scene) {
  std::vector<std::uint8_t>().swap(scene.ksb);
  std::vector<SceneFontMember>().swap(scene.lowered.font_members);
  scene.lowered.image_member.reset();
  scene.inspection.reset();
  return scene;
}

/// Clears the screen's changed mark and stores its summary, and what the project's checks read
/// of the compiled screen, when the open project holds exactly the text that was compiled.
void keep_project_in_step(DaemonState& state, const json& params, const std::string& source,
                          ProjectSummary summary, const CompiledScene& compiled) {
  const std::optional<std::string> root = optional_string_param(params, "root");
  const std::optional<std::string> path = optional_string_param(params, "path");
  if (!root || !path) return;
  const auto project = state.projects.find(canonicalize_or_keep(state.reads, *root));
  if (project == state.projects.end()) return;
  const std::filesystem::path screen = canonicalize_or_keep(state.reads, *path);
  const auto held = project->second.screens.find(screen);
  if (held == project->second.screens.end() || held->second != source) return;
  project->second.changed.erase(screen);
  project->second.summaries.insert_or_assign(screen, std::move(summary));
  project->second.named_screens.insert_or_assign(screen, named_screen(compiled));
}

/// The members of a compiled screen's answer shared by both previews.
void fill_compiled_members(json& reply, const DaemonCompileOptions& options,
                           const DaemonCompiled& compiled, const json& input_identity) {
  reply["apiJson"] = daemon_cost_report(compiled.project);
  reply["artifactIdentity"] = preview_artifact_identity(input_identity, reply["apiJson"]);
  reply["bundleBase64"] = daemon_base64(compiled.project.bundle);
  reply["diagnostics"] = diagnostics_to_json_value(compiled.project.diagnostics);
  if (options.inspect) {
    const json inspection = daemon_inspection(options, compiled);
    daemon_set_inspection_member(options, reply, &inspection);
  }
}

}  // namespace

ApiResult<json> daemon_compile_preview(DaemonState& state, const json& params) {
  auto options = daemon_compile_options(params);
  if (!options) return std::unexpected(std::move(options.error()));
  auto inputs = daemon_identity_inputs(params, *options);
  if (!inputs) return std::unexpected(std::move(inputs.error()));

  const std::optional<std::string> path_text = optional_string_param(params, "path");
  const std::optional<std::filesystem::path> path =
      path_text ? std::optional<std::filesystem::path>(*path_text) : std::nullopt;
  PreviewSource from = PreviewSource::None;
  std::optional<std::string> source = optional_string_param(params, "text");
  if (source) {
    from = PreviewSource::Text;
  } else if ((source = daemon_open_screen_text(state, params))) {
    from = PreviewSource::OpenProject;
  } else if (path) {
    if (auto confined = confine_request_path(state, *path, "$.params.path"); !confined)
      return std::unexpected(std::move(confined.error()));
    if (Result<std::string> read = fs_read_to_string(state.reads, *path)) {
      source = std::move(*read);
      from = PreviewSource::Disk;
    }
  }

  const json input_identity = daemon_artifact_identity(*inputs, source ? &*source : nullptr);

  json reply = preview_reply_base();
  if (!source && !path) {
    reply["diagnostics"] = diagnostics_to_json_value(DiagnosticList{
        make_diagnostic(kPreviewInputCode, "preview requires scene text or a scene path")});
    reply["inputIdentity"] = nullptr;
    reply["success"] = false;
    return reply;
  }

  const auto geometry_flag = params.find("authoringGeometry");
  const bool geometry = geometry_flag != params.end() && geometry_flag->is_boolean() && geometry_flag->get<bool>();
  const auto stream_flag = params.find("streamBinary");
  const bool streamed = stream_flag != params.end() && stream_flag->is_boolean() && stream_flag->get<bool>();
  // A path whose file cannot be read is compiled from the file, which reports it.
  DaemonCompileOutcome compiled;
  if (source) {
    auto previewed = daemon_preview_screen(state, *options, *source, path,
                                           daemon_preview_layout(state, *options, path, geometry));
    if (!previewed) return std::unexpected(std::move(previewed.error()));
    compiled = std::move(*previewed);
  } else {
    const std::filesystem::path scenes[] = {*path};
    auto built = daemon_plan_project(state, *options, scenes, daemon_preview_layout(state, *options, path, geometry));
    if (!built) return std::unexpected(std::move(built.error()));
    if (*built) compiled = daemon_compiled_project(std::move(**built));
    else compiled = std::unexpected(std::move(built->error()));
  }

  reply["inputIdentity"] = input_identity;
  if (!compiled) {
    reply["diagnostics"] = diagnostics_to_json_value(compiled.error());
    reply["staleReason"] = nullptr;
    if (const LastPreview* last = stale_preview(state, *inputs, streamed)) {
      reply["apiJson"] = last->api_json;
      reply["artifactIdentity"] = last->artifact_identity;
      reply["bundleBase64"] = last->bundle_base64;
      reply["stale"] = true;
      reply["staleReason"] = "compile_failed";
    }
    reply["success"] = false;
    daemon_set_inspection_member(*options, reply, nullptr);
    return reply;
  }

  fill_compiled_members(reply, *options, *compiled, input_identity);
  reply["changed"] = json::array({"bundle"});
  if (geometry) {
    json entries = json::array();
    if (!compiled->project.scenes.empty())
      for (const json& entry : compiled->project.scenes.front().lowered.inspection_nodes) entries.push_back(entry);
    reply["authoringGeometry"] = std::move(entries);
  }
  if ((from == PreviewSource::Text || from == PreviewSource::OpenProject ||
       json_equal(reply["artifactIdentity"], input_identity)) &&
      !compiled->project.scenes.empty() && source) {
    // What the screen depends on is what its build read.
    auto summary = daemon_project_summary(state, *options, compiled->read_files);
    if (!summary) return std::unexpected(std::move(summary.error()));
    keep_project_in_step(state, params, *source, std::move(*summary), compiled->project.scenes.front());
  }
  if (inputs->path && !streamed) {
    state.last_preview = LastPreview{reply["bundleBase64"].get<std::string>(), inputs->root,   *inputs->path,
                                     inputs->options,                          inputs->options_crc,
                                     reply["artifactIdentity"],                reply["apiJson"]};
  } else {
    state.last_preview.reset();
  }
  reply["success"] = true;
  return reply;
}

ApiResult<json> daemon_compile_preview_project(DaemonState& state, const json& params) {
  auto options = daemon_compile_options(params);
  if (!options) return std::unexpected(std::move(options.error()));
  auto root_text = required_string_param(params, "root");
  if (!root_text) return std::unexpected(std::move(root_text.error()));
  const std::filesystem::path root = canonicalize_or_keep(state.reads, *root_text);
  const auto found = state.projects.find(root);
  if (found == state.projects.end())
    return std::unexpected(
        ApiError{ApiError::InvalidRequest{"project is not open; call project/open or project/updateScreen first"}});

  struct WorkItem {
    std::filesystem::path path;
    std::string text;
  };
  std::vector<WorkItem> work;
  // Marks first: a screen whose options, or a file its last compile read, changed is compiled
  // again even when its text did not.
  for (const auto& [path, text] : found->second.screens) {
    DaemonProject& project = state.projects.at(root);
    const auto stored = project.summaries.find(path);
    if (stored == project.summaries.end()) {
      project.changed.insert(path);
    } else {
      auto summary = daemon_restamped_summary(state, *options, stored->second);
      if (!summary) return std::unexpected(std::move(summary.error()));
      if (!(stored->second == *summary)) project.changed.insert(path);
    }
    if (project.changed.contains(path)) work.push_back(WorkItem{path, text});
  }

  json screens = json::array();
  json changed = json::array();
  if (work.empty()) {
    json reply{{"changed", std::move(changed)}, {"screens", std::move(screens)}, {"success", true}};
    // A project holds only the screens an editor sent it: none compiles before one is sent.
    if (found->second.screens.empty())
      reply["note"] = "the project holds no screen yet: send each screen's text with project/updateScreen";
    return reply;
  }

  // The whole open project through the one build, checked as pack checks it: the changed
  // screens compiled now from the editor's texts, the others as their last good preview left them.
  // The build names each screen as the editor named it, so its findings do as a preview's do.
  std::vector<std::filesystem::path> paths;
  std::vector<std::filesystem::path> named;
  ProjectPreviewLayout layout;
  {
    const DaemonProject& project = state.projects.at(root);
    auto item = work.begin();
    for (const auto& [path, text] : project.screens) {
      ProjectPreviewLayout::Screen screen;
      if (item != work.end() && paths_equal(item->path, path)) {
        screen.text = item->text;
        ++item;
      } else if (const auto kept = project.named_screens.find(path); kept != project.named_screens.end()) {
        screen.kept = &kept->second;
      }
      paths.push_back(path);
      const auto given = project.named_as.find(path);
      named.push_back(given != project.named_as.end() ? given->second : path);
      layout.screens.push_back(std::move(screen));
    }
  }
  auto previews = daemon_preview_project_screens(state, *options, named, std::move(layout));
  if (!previews) return std::unexpected(std::move(previews.error()));

  bool success = true;
  std::vector<std::tuple<std::filesystem::path, ProjectSummary, CompiledScene>> done;
  for (PreviewedScreen& preview : *previews) {
    const std::filesystem::path& path = paths[preview.scene];
    const auto item =
        std::find_if(work.begin(), work.end(), [&](const WorkItem& w) { return paths_equal(w.path, path); });
    // A screen the project's checks refused that did not change is judged again next time.
    const std::string& text = item != work.end() ? item->text : state.projects.at(root).screens.at(path);
    const json identity_params{{"root", root.native()}, {"path", path.native()}};
    auto inputs = daemon_identity_inputs(identity_params, *options);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    const json input_identity = daemon_artifact_identity(*inputs, &text);
    json result = json::object();
    result["binary"] = nullptr;
    result["binaryLength"] = nullptr;
    result["inputIdentity"] = input_identity;
    result["path"] = display_path(path);
    if (!preview.outcome || item == work.end()) {
      result["artifactIdentity"] = nullptr;
      result["bundleBase64"] = nullptr;
      result["diagnostics"] =
          diagnostics_to_json_value(preview.outcome ? preview.outcome->diagnostics : preview.outcome.error());
      result["name"] = nullptr;
      result["success"] = false;
      daemon_set_inspection_member(*options, result, nullptr);
      success = false;
      if (item == work.end()) {
        DaemonProject& project = state.projects.at(root);
        project.changed.insert(path);
        project.named_screens.erase(path);
      }
    } else {
      const DaemonCompiled compiled{std::move(*preview.outcome)};
      fill_compiled_members(result, *options, compiled, input_identity);
      const ScreenValues& screen = compiled.project.scenes.front().screen;
      result["name"] = screen.screen;
      result["success"] = true;
      changed.push_back(screen.screen);
      auto summary = daemon_project_summary(state, *options, preview.read_files);
      if (!summary) return std::unexpected(std::move(summary.error()));
      done.emplace_back(path, std::move(*summary), named_screen(compiled.project.scenes.front()));
    }
    screens.push_back(std::move(result));
  }
  DaemonProject& project = state.projects.at(root);
  for (auto& [path, summary, named] : done) {
    project.changed.erase(path);
    project.summaries.insert_or_assign(path, std::move(summary));
    project.named_screens.insert_or_assign(path, std::move(named));
  }
  return json{{"changed", std::move(changed)}, {"screens", std::move(screens)}, {"success", success}};
}

}  // namespace kav
