// "compile/preview" and "compile/previewProject": one screen compiled into a
// one-screen bundle sent back as base64, with the identity of its source and
// options. The last good preview is remembered so that a failing edit of the
// same screen still shows its picture, flagged stale; and a screen whose text,
// options or dependencies have not changed since its last good compile is left
// alone by the project preview. Each method reads its request whole first, then compiles
// through the one build, then answers, and only then brings the state in step.

#include "compiler/daemon/daemon_internal.h"

#include <algorithm>
#include <span>
#include <tuple>

#include <nlohmann/json.hpp>

#include "compiler/daemon/api_error.h"
#include "compiler/daemon/daemon_codes.h"
#include "compiler/filesystem/resolve_path.h"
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

/// A screen of the open project compiled from exactly the text it holds: its changed mark
/// cleared, its summary stored and what the project's checks read of it (`named`) kept.
void keep_screen_in_step(DaemonProject& project, const std::filesystem::path& screen, ProjectSummary summary,
                         CompiledScene named) {
  project.changed.erase(screen);
  project.summaries.insert_or_assign(screen, std::move(summary));
  project.named_screens.insert_or_assign(screen, std::move(named));
}

/// The members of a compiled screen's answer shared by both previews.
void fill_compiled_members(json& reply, const DaemonCompileOptions& options,
                           const DaemonCompiled& compiled, const json& input_identity) {
  reply["apiJson"] = daemon_api_json(compiled.project);
  reply["artifactIdentity"] = preview_artifact_identity(input_identity, reply["apiJson"]);
  reply["bundleBase64"] = daemon_base64(compiled.project.bundle);
  reply["diagnostics"] = diagnostics_to_json_value(compiled.project.diagnostics);
  if (options.inspect) {
    const json inspection = daemon_inspection(options, compiled);
    daemon_set_inspection_member(options, reply, &inspection);
  }
}

/// A member that is JSON true; any other value, or none, counts as false.
bool flag_param(const json& params, std::string_view name) {
  const auto flag = params.find(std::string(name));
  return flag != params.end() && flag->is_boolean() && flag->get<bool>();
}

// ---- compile/preview ----------------------------------------------------------------

/// A "compile/preview" request as read: its options and identity, the screen's path as named,
/// and its source text with where it came from.
struct PreviewRequest {
  DaemonCompileOptions options;
  IdentityInputs inputs;
  std::optional<std::filesystem::path> path{};
  std::optional<std::string> source{};
  PreviewSource from = PreviewSource::None;
  std::optional<OpenScreen> held{};  ///< the screen the open project holds at "root" and "path"
  bool geometry = false;           ///< "authoringGeometry"
  bool streamed = false;           ///< "streamBinary"
};

/// The source is the request's text, else the open project's, else the file at "path" (confined
/// to the project) when it can be read; a path whose file cannot be read is compiled from the
/// file, which reports it.
ApiResult<PreviewRequest> read_preview_request(const DaemonState& state, const json& params) {
  auto options = daemon_compile_options(state.reads, params);
  if (!options) return std::unexpected(std::move(options.error()));
  auto inputs = daemon_identity_inputs(state.reads, params, *options);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  PreviewRequest request{.options = std::move(*options), .inputs = std::move(*inputs)};
  if (const std::optional<std::string> path = optional_string_param(params, "path")) request.path = *path;
  request.held = daemon_open_screen(state, params);
  if ((request.source = optional_string_param(params, "text"))) {
    request.from = PreviewSource::Text;
  } else if (request.held) {
    request.source = request.held->text;
    request.from = PreviewSource::OpenProject;
  } else if (request.path) {
    if (auto confined = confine_request_path(state, *request.path, "$.params.path"); !confined)
      return std::unexpected(std::move(confined.error()));
    if (Result<std::string> read = fs_read_to_string(state.reads, *request.path)) {
      request.source = std::move(*read);
      request.from = PreviewSource::Disk;
    }
  }
  request.geometry = flag_param(params, "authoringGeometry");
  request.streamed = flag_param(params, "streamBinary");
  return request;
}

/// The screen through the one build: from its source text, else from its file.
ApiResult<DaemonCompileOutcome> compile_previewed_screen(const DaemonState& state, const PreviewRequest& request) {
  InMemoryBundleLayout layout = daemon_preview_layout(state, request.options, request.path, request.geometry);
  return daemon_preview_screen(state, request.options, request.source, request.path, std::move(layout));
}

/// The answer to a preview with neither text nor path.
json sourceless_preview_reply() {
  json reply = preview_reply_base();
  reply["diagnostics"] = diagnostics_to_json_value(
      DiagnosticList{make_diagnostic(kPreviewInputCode, "preview requires scene text or a scene path")});
  reply["inputIdentity"] = nullptr;
  reply["success"] = false;
  return reply;
}

/// A failed compile's answer: its findings, and the last good preview of the same screen and
/// options, flagged stale, when one is kept.
json failed_preview_reply(const DaemonState& state, const PreviewRequest& request, const DiagnosticList& found,
                          const json& input_identity) {
  json reply = preview_reply_base();
  reply["inputIdentity"] = input_identity;
  reply["diagnostics"] = diagnostics_to_json_value(found);
  reply["staleReason"] = nullptr;
  if (const LastPreview* last = stale_preview(state, request.inputs, request.streamed)) {
    reply["apiJson"] = last->api_json;
    reply["artifactIdentity"] = last->artifact_identity;
    reply["bundleBase64"] = last->bundle_base64;
    reply["stale"] = true;
    reply["staleReason"] = "compile_failed";
  }
  reply["success"] = false;
  daemon_set_inspection_member(request.options, reply, nullptr);
  return reply;
}

json compiled_preview_reply(const PreviewRequest& request, const DaemonCompiled& compiled,
                            const json& input_identity) {
  json reply = preview_reply_base();
  reply["inputIdentity"] = input_identity;
  fill_compiled_members(reply, request.options, compiled, input_identity);
  reply["changed"] = json::array({"bundle"});
  if (request.geometry) {
    json entries = json::array();
    if (!compiled.project.scenes.empty())
      for (const json& entry : compiled.project.scenes.front().lowered.inspection_nodes) entries.push_back(entry);
    reply["authoringGeometry"] = std::move(entries);
  }
  reply["success"] = true;
  return reply;
}

/// After a good preview: the open project brought in step when it holds exactly the text that
/// was compiled (what the screen depends on is what its build read), and the preview kept for
/// the next one of the same screen to fall back on.
ApiResult<void> remember_preview(DaemonState& state, const PreviewRequest& request, const json& reply,
                                 const DaemonCompiled& compiled) {
  const bool compiled_as_held = request.from == PreviewSource::Text || request.from == PreviewSource::OpenProject ||
                                json_equal(reply["artifactIdentity"], reply["inputIdentity"]);
  if (compiled_as_held && request.held && request.held->text == *request.source && !compiled.project.scenes.empty()) {
    auto summary = daemon_project_summary(state, request.options, compiled.read_files);
    if (!summary) return std::unexpected(std::move(summary.error()));
    keep_screen_in_step(state.projects.at(request.held->root), request.held->path, std::move(*summary),
                        named_screen(compiled.project.scenes.front()));
  }
  const IdentityInputs& inputs = request.inputs;
  if (inputs.path && !request.streamed) {
    state.last_preview = LastPreview{reply["bundleBase64"].get<std::string>(), inputs.root,   *inputs.path,
                                     inputs.options,                          inputs.options_crc,
                                     reply["artifactIdentity"],                reply["apiJson"]};
  } else {
    state.last_preview.reset();
  }
  return {};
}

// ---- compile/previewProject -------------------------------------------------------------

/// A "compile/previewProject" request as read: its options and the open project it names.
struct ProjectPreviewRequest {
  DaemonCompileOptions options;
  std::filesystem::path root;  ///< canonical, the key of an open project
};

ApiResult<ProjectPreviewRequest> read_project_preview_request(const DaemonState& state, const json& params) {
  auto options = daemon_compile_options(state.reads, params);
  if (!options) return std::unexpected(std::move(options.error()));
  auto root_text = required_string_param(params, "root");
  if (!root_text) return std::unexpected(std::move(root_text.error()));
  std::filesystem::path root = canonicalize_or_keep(state.reads, *root_text);
  if (!state.projects.contains(root))
    return std::unexpected(
        ApiError{ApiError::InvalidRequest{"project is not open; call project/open or project/updateScreen first"}});
  return ProjectPreviewRequest{std::move(*options), std::move(root)};
}

/// Marks first: a screen whose options, or a file its last compile read, changed is compiled
/// again even when its text did not. The screens to compile now, in path order.
ApiResult<std::vector<std::filesystem::path>> mark_changed_screens(const DaemonState& state,
                                                                    const DaemonCompileOptions& options,
                                                                    DaemonProject& project) {
  std::vector<std::filesystem::path> work;
  for (const auto& [path, text] : project.screens) {
    const auto stored = project.summaries.find(path);
    if (stored == project.summaries.end()) {
      project.changed.insert(path);
    } else {
      auto summary = daemon_restamped_summary(state, options, stored->second);
      if (!summary) return std::unexpected(std::move(summary.error()));
      if (!(stored->second == *summary)) project.changed.insert(path);
    }
    if (project.changed.contains(path)) work.push_back(path);
  }
  return work;
}

/// A screen of the open project as the editor last named it: its findings and its entry in a
/// project preview name it so, whether or not its file is on the disk.
const std::filesystem::path& screen_as_named(const DaemonProject& project, const std::filesystem::path& screen) {
  const auto given = project.named_as.find(screen);
  return given != project.named_as.end() ? given->second : screen;
}

/// The whole open project through the one build, checked as pack checks it: the changed
/// screens (`work`) compiled now from the editor's texts, the others as their last good preview
/// left them. The build names each screen as the editor named it, so its findings do as a
/// preview's do.
ApiResult<std::vector<PreviewedScreen>> preview_open_project(const DaemonState& state,
                                                             const DaemonCompileOptions& options,
                                                             const DaemonProject& project,
                                                             std::span<const std::filesystem::path> work) {
  std::vector<std::filesystem::path> named;
  ProjectPreviewLayout layout;
  auto item = work.begin();
  for (const auto& [path, text] : project.screens) {
    // Every screen is judged by the text the editor holds, those compiled now and the others.
    ProjectPreviewLayout::Screen screen{.text = text};
    if (item != work.end() && paths_equal(*item, path)) {
      ++item;
    } else {
      screen.now = false;
      if (const auto kept = project.named_screens.find(path); kept != project.named_screens.end())
        screen.kept = &kept->second;
    }
    named.push_back(screen_as_named(project, path));
    layout.screens.push_back(std::move(screen));
  }
  return daemon_preview_project_screens(state, options, named, std::move(layout));
}

/// The members of a screen's result object that it has whether it compiled or not; `path` is
/// the screen as the editor named it.
json project_screen_result(const std::filesystem::path& path, const json& input_identity) {
  json result = json::object();
  result["binary"] = nullptr;
  result["binaryLength"] = nullptr;
  result["inputIdentity"] = input_identity;
  result["path"] = display_path(path);
  return result;
}

json refused_screen_result(const DaemonCompileOptions& options, const std::filesystem::path& path,
                           const json& input_identity, const DiagnosticList& found) {
  json result = project_screen_result(path, input_identity);
  result["artifactIdentity"] = nullptr;
  result["bundleBase64"] = nullptr;
  result["diagnostics"] = diagnostics_to_json_value(found);
  result["name"] = nullptr;
  result["success"] = false;
  daemon_set_inspection_member(options, result, nullptr);
  return result;
}

json compiled_screen_result(const DaemonCompileOptions& options, const std::filesystem::path& path,
                            const json& input_identity, const DaemonCompiled& compiled) {
  json result = project_screen_result(path, input_identity);
  fill_compiled_members(result, options, compiled, input_identity);
  result["name"] = compiled.project.scenes.front().screen.screen;
  result["success"] = true;
  return result;
}

/// The reply when no screen changed: nothing compiles.
json idle_project_reply(const DaemonProject& project) {
  json reply{{"changed", json::array()}, {"screens", json::array()}, {"success", true}};
  // A project holds only the screens an editor sent it: none compiles before one is sent.
  if (project.screens.empty())
    reply["note"] = "the project holds no screen yet: send each screen's text with project/updateScreen";
  return reply;
}

/// Each screen's answer to a project preview, and what the project is to learn of the screens
/// once every answer is made.
struct ProjectPreviewAnswers {
  json screens = json::array();
  json changed = json::array();
  bool success = true;
  std::vector<std::tuple<std::filesystem::path, ProjectSummary, CompiledScene>> done;
  std::vector<std::filesystem::path> refused_unchanged;
};

/// The answers of the previewed screens, in path order; the changed screens (`work`) that
/// compiled are answered with their result, every other screen as refused.
ApiResult<ProjectPreviewAnswers> answer_previewed_screens(const DaemonState& state,
                                                         const ProjectPreviewRequest& request,
                                                         const DaemonProject& project,
                                                         std::span<const std::filesystem::path> work,
                                                         std::span<PreviewedScreen> previews) {
  std::vector<std::filesystem::path> paths;
  for (const auto& [path, text] : project.screens) paths.push_back(path);
  ProjectPreviewAnswers answers;
  for (PreviewedScreen& preview : previews) {
    const std::filesystem::path& path = paths[preview.scene];
    const bool now = std::ranges::any_of(work, [&](const std::filesystem::path& w) { return paths_equal(w, path); });
    const json identity_params{{"root", request.root.native()}, {"path", path.native()}};
    auto inputs = daemon_identity_inputs(state.reads, identity_params, request.options);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    const json input_identity = daemon_artifact_identity(*inputs, &project.screens.at(path));
    if (!preview.outcome || !now) {
      const DiagnosticList& found = preview.outcome ? preview.outcome->diagnostics : preview.outcome.error();
      answers.screens.push_back(
          refused_screen_result(request.options, screen_as_named(project, path), input_identity, found));
      answers.success = false;
      // A screen the project's checks refused that did not change is judged again next time.
      if (!now) answers.refused_unchanged.push_back(path);
      continue;
    }
    const DaemonCompiled compiled{std::move(*preview.outcome), std::move(preview.read_files)};
    answers.screens.push_back(
        compiled_screen_result(request.options, screen_as_named(project, path), input_identity, compiled));
    answers.changed.push_back(answers.screens.back()["name"]);
    auto summary = daemon_project_summary(state, request.options, compiled.read_files);
    if (!summary) return std::unexpected(std::move(summary.error()));
    answers.done.emplace_back(path, std::move(*summary), named_screen(compiled.project.scenes.front()));
  }
  return answers;
}

/// The project learns what the answers found, and the reply carries them.
json learn_previewed_screens(DaemonProject& project, ProjectPreviewAnswers answers) {
  for (const std::filesystem::path& path : answers.refused_unchanged) {
    project.changed.insert(path);
    project.named_screens.erase(path);
  }
  for (auto& [path, summary, named] : answers.done)
    keep_screen_in_step(project, path, std::move(summary), std::move(named));
  return json{{"changed", std::move(answers.changed)}, {"screens", std::move(answers.screens)},
              {"success", answers.success}};
}

}  // namespace

ApiResult<json> daemon_compile_preview(DaemonState& state, const json& params) {
  auto request = read_preview_request(state, params);
  if (!request) return std::unexpected(std::move(request.error()));
  if (!request->source && !request->path) return sourceless_preview_reply();
  const json input_identity =
      daemon_artifact_identity(request->inputs, request->source ? &*request->source : nullptr);
  auto compiled = compile_previewed_screen(state, *request);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  if (!*compiled) return failed_preview_reply(state, *request, compiled->error(), input_identity);
  json reply = compiled_preview_reply(*request, **compiled, input_identity);
  if (auto remembered = remember_preview(state, *request, reply, **compiled); !remembered)
    return std::unexpected(std::move(remembered.error()));
  return reply;
}

ApiResult<json> daemon_compile_preview_project(DaemonState& state, const json& params) {
  auto request = read_project_preview_request(state, params);
  if (!request) return std::unexpected(std::move(request.error()));
  DaemonProject& project = state.projects.at(request->root);
  auto work = mark_changed_screens(state, request->options, project);
  if (!work) return std::unexpected(std::move(work.error()));
  if (work->empty()) return idle_project_reply(project);
  auto previews = preview_open_project(state, request->options, project, *work);
  if (!previews) return std::unexpected(std::move(previews.error()));
  auto answers = answer_previewed_screens(state, *request, project, *work, *previews);
  if (!answers) return std::unexpected(std::move(answers.error()));
  return learn_previewed_screens(project, std::move(*answers));
}

}  // namespace kav
