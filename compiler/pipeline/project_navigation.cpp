// Checks that look across the scenes of one compile: goto actions must name a scene id of
// this compile, and no two scenes may produce one screen identifier (the stem of their
// generated C names and of their member names).

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using json = nlohmann::json;

bool goto_scene_valid(const json& scene, std::size_t scene_count) {
  if (scene.is_number_unsigned()) return scene.get<std::uint64_t>() < scene_count;
  if (scene.is_number_integer()) {
    const auto value = scene.get<std::int64_t>();
    return value >= 0 && static_cast<std::uint64_t>(value) < scene_count;
  }
  return false;
}

void examine_goto(const json& action, std::size_t scene_count, const std::optional<std::filesystem::path>& path,
                  std::string json_path, std::optional<std::uint32_t> object_index,
                  std::vector<Diagnostic>& warnings) {
  if (!action.is_object()) return;
  const std::string* kind = json_field_str_ptr(action, "action");
  if (kind == nullptr || *kind != "goto") return;
  const json* scene = json_member(action, "scene");
  if (scene == nullptr || goto_scene_valid(*scene, scene_count)) return;
  const std::size_t last = scene_count == 0 ? 0 : scene_count - 1;
  Diagnostic d = make_diagnostic(kGotoSceneUnknownCode, "goto target " + write_json(*scene, JsonStyle::Compact) +
                                                            " does not exist in this compile (valid scene ids: 0.." +
                                                            std::to_string(last) + ")");
  if (path) d.file = path->string();
  d.path = std::move(json_path);
  if (object_index) {
    d.object_index = object_index;
    d.property = "events";
  }
  warnings.push_back(std::move(d));
}

}  // namespace

void check_goto_targets(const json& scene, std::size_t scene_count, const std::optional<std::filesystem::path>& path,
                        std::vector<Diagnostic>& warnings) {
  if (!scene.is_object()) return;
  if (const json* actions = json_member(scene, "actions"); actions && actions->is_array())
    for (std::size_t i = 0; i < actions->size(); ++i)
      examine_goto((*actions)[i], scene_count, path, "$.actions[" + std::to_string(i) + "].scene", std::nullopt,
                   warnings);
  const json* objects = json_member(scene, "objects");
  if (objects == nullptr || !objects->is_array()) return;
  for (std::size_t o = 0; o < objects->size(); ++o) {
    const json& object = (*objects)[o];
    if (!object.is_object()) continue;
    const json* events = json_member(object, "events");
    if (events == nullptr || !events->is_array()) continue;
    for (std::size_t e = 0; e < events->size(); ++e)
      examine_goto((*events)[e], scene_count, path,
                   "$.objects[" + std::to_string(o) + "].events[" + std::to_string(e) + "].scene",
                   static_cast<std::uint32_t>(o), warnings);
  }
}

std::vector<Diagnostic> check_screen_name_conflicts(std::span<const CompiledScene> scenes,
                                                    std::span<const std::filesystem::path> paths) {
  std::vector<ScreenValues> screens;
  screens.reserve(scenes.size());
  for (const CompiledScene& scene : scenes) screens.push_back(scene.screen);
  return check_screen_name_conflicts(std::span<const ScreenValues>(screens), paths);
}

std::vector<Diagnostic> check_screen_name_conflicts(std::span<const ScreenValues> screens,
                                                    std::span<const std::filesystem::path> paths) {
  std::vector<Diagnostic> found;
  std::map<std::string, std::size_t> owners;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const auto [owner, inserted] = owners.emplace(screens[i].screen_identifier, i);
    if (inserted) continue;
    const ScreenValues& first = screens[owner->second];
    const std::string owner_file =
        owner->second < paths.size() ? paths[owner->second].string() : "scene " + std::to_string(owner->second);
    Diagnostic d = make_diagnostic(kSceneNameConflictCode,
                                   "scene " + screens[i].screen + " and " + first.screen + " (" +
                                       owner_file + ") produce the same C identifier " + owner->first);
    d.path = "$.screen";
    d.screen = screens[i].screen;
    d.suggestions.push_back(Suggestion{
        "Choose a distinct screen name after lowercase and punctuation normalization, then regenerate application "
        "headers and update their callers",
        {}});
    if (i < paths.size()) d.file = paths[i].string();
    found.push_back(std::move(d));
  }
  return found;
}

}  // namespace kav
