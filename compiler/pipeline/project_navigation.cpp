// Checks that look across the scenes of one compile: goto actions must name a scene id of
// this compile, and no two scenes may produce one screen identifier (the stem of their
// generated C names and of their member names). A goto's "scene" that is no scene id at all
// (a screen's name, a negative or fractional number) is the action check's error where it
// was written; only an id the action takes is judged against the compile's scenes.

#include <map>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/frontend/components.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// An id the goto action takes that names no scene of the compile. A value the action refuses
/// is told by the action check alone: a screen's name is no id, yet to say that it "does not
/// exist" would be false.
bool goto_scene_unknown(const json& scene, std::size_t scene_count) {
  const std::expected<std::uint32_t, Diagnostic> id = check_action_arg("goto", scene);
  return id && *id >= scene_count;
}

/// Where a goto's "scene" was written: its path, and for one of the scene's own objects the
/// object's index and the member that holds it.
struct GotoPlace {
  std::string path;
  std::optional<std::uint32_t> object_index = std::nullopt;
  std::optional<std::string> property = std::nullopt;
};

void examine_goto(const json& action, std::size_t scene_count, const std::optional<std::filesystem::path>& path,
                  GotoPlace place, std::vector<Diagnostic>& warnings) {
  if (!action.is_object()) return;
  const std::string* kind = json_field_str_ptr(action, "action");
  if (kind == nullptr || *kind != "goto") return;
  const json* scene = json_member(action, "scene");
  if (scene == nullptr || !goto_scene_unknown(*scene, scene_count)) return;
  const std::size_t last = scene_count == 0 ? 0 : scene_count - 1;
  Diagnostic d = make_diagnostic(kGotoSceneUnknownCode, "goto target " + write_json(*scene, JsonStyle::Compact) +
                                                            " does not exist in this compile (valid scene ids: 0.." +
                                                            std::to_string(last) + ")");
  if (path) d.file = path->string();
  d.path = std::move(place.path);
  d.object_index = place.object_index;
  d.property = std::move(place.property);
  warnings.push_back(std::move(d));
}

/// The value `path` (a JSON path) names in `document`, if it names one.
const json* value_at(const json& document, std::string_view path) {
  const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(path);
  if (!segments) return nullptr;
  const json* at = &document;
  for (const JsonPathSegment& segment : *segments) {
    if (const auto* name = std::get_if<std::string>(&segment))
      at = json_member(*at, *name);
    else if (const auto index = std::get<std::uint64_t>(segment); at->is_array() && index < at->size())
      at = &(*at)[index];
    else
      at = nullptr;
    if (at == nullptr) return nullptr;
  }
  return at;
}

/// The parameter a whole value names ("$dest", "${dest}"), if any.
std::optional<std::string> named_parameter(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& written = value->get_ref<const std::string&>();
  if (written.size() > 3 && written.starts_with("${") && written.ends_with('}')) return written.substr(2, written.size() - 3);
  if (written.size() > 1 && written[0] == '$') return written.substr(1);
  return std::nullopt;
}

/// Where the "scene" of event `e` of an object a use brings was written: the use's own
/// argument when the definition names a parameter there and the use gives it, the parameter's
/// default when the use does not, else the definition (or the argument that gave the whole
/// events list).
GotoPlace use_goto_place(const json& scene, const UseMember& member, std::size_t e) {
  const std::string written = member.origin.value("events") + "[" + std::to_string(e) + "].scene";
  const json* objects = json_member(scene, "objects");
  if (const std::optional<std::string> parameter = named_parameter(value_at(scene, written));
      parameter && objects != nullptr && objects->is_array() && member.use < objects->size() &&
      json_member((*objects)[member.use], *parameter) != nullptr)
    return {object_field_path(member.use, *parameter), member.use, *parameter};
  if (const auto given = member.origin.values.find(".events[" + std::to_string(e) + "].scene");
      given != member.origin.values.end())
    return {given->second};
  return {written};
}

}  // namespace

void check_goto_targets(const json& scene, std::size_t scene_count, const std::optional<std::filesystem::path>& path,
                        std::vector<Diagnostic>& warnings) {
  if (!scene.is_object()) return;
  if (const json* actions = json_member(scene, "actions"); actions && actions->is_array())
    for (std::size_t i = 0; i < actions->size(); ++i)
      examine_goto((*actions)[i], scene_count, path, {"$.actions[" + std::to_string(i) + "].scene"}, warnings);
  const json* objects = json_member(scene, "objects");
  if (objects == nullptr || !objects->is_array()) return;
  for (std::size_t o = 0; o < objects->size(); ++o) {
    const json& object = (*objects)[o];
    if (!object.is_object()) continue;
    const json* events = json_member(object, "events");
    if (events == nullptr || !events->is_array()) continue;
    for (std::size_t e = 0; e < events->size(); ++e)
      examine_goto((*events)[e], scene_count, path,
                   {"$.objects[" + std::to_string(o) + "].events[" + std::to_string(e) + "].scene",
                    static_cast<std::uint32_t>(o), "events"},
                   warnings);
  }
  // The gotos a component use brings are judged as the use writes them, and placed where their
  // author wrote them: a fault of the definition is one finding there, however many uses
  // reach it.
  for (const UseMember& member : component_use_members(scene)) {
    const json* events = json_member(member.object, "events");
    if (events == nullptr || !events->is_array()) continue;
    for (std::size_t e = 0; e < events->size(); ++e)
      examine_goto((*events)[e], scene_count, path, use_goto_place(scene, member, e), warnings);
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
