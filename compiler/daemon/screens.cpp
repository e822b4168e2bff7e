// Screens an editor keeps open: the screen a request names in an open project, the changed
// screens of a project, the findings of one scene on demand, and watched scenes whose new
// findings are sent as "diagnostics/notify" after the reply that pushed the changing text.

#include "compiler/daemon/daemon_internal.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/daemon/api_error.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// The root checks of the text an open project holds for `path` (the project whose root
/// sorts first wins), else of the file, through the one build.
DiagnosticList watched_scene_diagnostics(const DaemonState& state, const std::filesystem::path& path) {
  std::optional<std::string> text;
  for (const auto& [root, project] : state.projects) {
    const auto screen = project.screens.find(path);
    if (screen != project.screens.end()) {
      text = screen->second;
      break;
    }
  }
  return daemon_schema_findings(state, DaemonCompileOptions{}, text, path);
}

/// Lists equal for a watcher: code, message, severity, JSON path and range agree in order.
bool same_findings(const DiagnosticList& a, const DiagnosticList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Diagnostic& x, const Diagnostic& y) {
    return x.code == y.code && x.message == y.message && x.severity == y.severity && x.path == y.path &&
           x.range == y.range;
  });
}

json watched_result(const std::filesystem::path& path, const DiagnosticList& diagnostics) {
  return json{{"diagnostics", diagnostics_to_json_value(diagnostics)}, {"path", display_path(path)}};
}

}  // namespace

std::optional<OpenScreen> daemon_open_screen(const DaemonState& state, const json& params) {
  const std::optional<std::string> root = optional_string_param(params, "root");
  const std::optional<std::string> path = optional_string_param(params, "path");
  if (!root || !path) return std::nullopt;
  const auto project = state.projects.find(canonicalize_or_keep(state.reads, *root));
  if (project == state.projects.end()) return std::nullopt;
  const auto screen = project->second.screens.find(canonicalize_or_keep(state.reads, *path));
  if (screen == project->second.screens.end()) return std::nullopt;
  return OpenScreen{project->first, screen->first, screen->second};
}

void daemon_refresh_watched_screen(DaemonState& state, const std::filesystem::path& path) {
  const auto watched = state.watched.find(path);
  if (watched == state.watched.end()) return;
  DiagnosticList found = watched_scene_diagnostics(state, path);
  if (same_findings(found, watched->second)) return;
  watched->second = found;
  DaemonResponse notification;
  notification.method = "diagnostics/notify";
  notification.ok = true;
  notification.result.emplace(watched_result(watched->first, found));
  state.notifications.push_back(std::move(notification));
}

json daemon_dirty_screens(const DaemonProject& project) {
  json screens = json::array();
  for (const std::filesystem::path& path : project.changed) screens.push_back(display_path(path));
  return screens;
}

ApiResult<json> daemon_diagnostics_watch(DaemonState& state, const json& params) {
  auto given = required_string_param(params, "path");
  if (!given) return std::unexpected(std::move(given.error()));
  const std::filesystem::path path = canonicalize_or_keep(state.reads, *given);
  if (auto confined = confine_request_path(state, path, "$.params.path"); !confined)
    return std::unexpected(std::move(confined.error()));
  DiagnosticList found = watched_scene_diagnostics(state, path);
  json result = watched_result(path, found);
  state.watched[path] = std::move(found);
  return result;
}

ApiResult<DiagnosticList> daemon_diagnostics_pull(DaemonState& state, const json& params) {
  bool compile_level = false;
  if (const auto level = params.find("level"); level != params.end()) {
    if (!level->is_string() || (*level != "schema" && *level != "compile"))
      return std::unexpected(api_invalid_parameter("level", "level must be `schema` or `compile`"));
    compile_level = *level == "compile";
  }
  std::optional<DaemonCompileOptions> options;
  if (compile_level || params.contains("context")) {
    auto read = daemon_compile_options(state.reads, params);
    if (!read) return std::unexpected(std::move(read.error()));
    options = std::move(*read);
  }
  std::optional<std::filesystem::path> path;
  if (std::optional<std::string> text = optional_string_param(params, "path")) path = std::filesystem::path(*text);
  std::optional<std::string> text = optional_string_param(params, "text");
  if (!text)
    if (std::optional<OpenScreen> held = daemon_open_screen(state, params)) text = std::move(held->text);
  // Without a text, the build reads the file, which must lie inside the project.
  if (!text) {
    if (!path) return std::unexpected(ApiError{ApiError::InvalidRequest{"path or text is required"}});
    if (auto confined = confine_request_path(state, *path, "$.params.path"); !confined)
      return std::unexpected(std::move(confined.error()));
  }
  if (compile_level) {
    // The findings of the screen's preview: what a build of it would refuse, the editor hears.
    auto compiled = daemon_preview_screen(state, *options, text, path, daemon_preview_layout(state, *options, path));
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    if (!*compiled) return std::move(compiled->error());
    return std::move((*compiled)->project.diagnostics);
  }
  // The build places the findings: in the components' files too, with a components folder.
  return daemon_schema_findings(state, options ? *options : DaemonCompileOptions{}, text, path);
}

}  // namespace kav
