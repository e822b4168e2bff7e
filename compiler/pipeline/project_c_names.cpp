// The names a project's generated C keeps apart. The headers' own register of C names makes
// the refusal; this pass runs it over the compiled screens without writing a file, so that a
// check, an editor and a pack refuse the same project with the same finding, and places the
// finding on the screen and the object whose name meets another.

#include "compiler/pipeline/project_c_names.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/codegen/scene_headers.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/frontend/frontend.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// Who claimed the name that collided: the register's message reads "generated C name <name>
/// of <owner> collides with ..." or, across screens, "... of <owner> in scene ...". C names
/// hold no space, so the owner starts after the first " of ".
std::string_view claimant_owner(std::string_view message) {
  const std::size_t of = message.find(" of ");
  if (of == std::string_view::npos) return {};
  std::string_view rest = message.substr(of + 4);
  std::size_t end = rest.find(" in scene ");
  const std::size_t collides = rest.find(" collides with ");
  if (end == std::string_view::npos || (collides != std::string_view::npos && collides < end)) end = collides;
  return end == std::string_view::npos ? std::string_view{} : rest.substr(0, end);
}

/// The owner names `label` itself, or something of it ("property "value" of component ...").
bool owned_by(std::string_view owner, const std::string& label) {
  return owner == label || owner.ends_with(" of " + label);
}

/// The expanded object that brought the owner's names, with the key that names it: a
/// component by its "name" (the last object of a shared name, the one that repeats it), or a
/// template by the "template" of its root.
struct OwnerObject {
  std::uint64_t index = 0;
  const char* key = "name";
};

std::optional<OwnerObject> owner_object(const CompiledScene& scene, std::string_view owner) {
  const json* objects = json_member(scene.document, "objects");
  if (objects == nullptr || !objects->is_array() || owner.empty()) return std::nullopt;
  for (const RetainedComponent& component : scene.components) {
    const std::string label = (component.theme ? "theme component " : "component ") + quote_name(component.name);
    if (!owned_by(owner, label)) continue;
    const auto by_name = index_objects_by_name(*objects);
    if (const auto at = by_name.find(component.name); at != by_name.end()) return OwnerObject{at->second, "name"};
    return std::nullopt;
  }
  for (const TemplateRecord& entry : scene.lowered.templates)
    if (owned_by(owner, "template \"" + entry.name + "\"")) return OwnerObject{entry.root, "template"};
  return std::nullopt;
}

/// An expanded object's place among the objects the author wrote: the project's shared
/// objects stand in front of them, and expansion adds objects after their owner.
std::optional<std::uint32_t> authored_index(const CompiledScene& scene, std::uint64_t expanded) {
  const json* objects = json_member(scene.document, "objects");
  const std::vector<ObjectSource>& sources = scene.front_end.source_map;
  if (objects == nullptr || expanded >= sources.size()) return std::nullopt;
  std::uint64_t shared = 0;
  for (const json& object : *objects)
    if (object.is_object() && json_field_is_true(object, "__kav_registry")) ++shared;
  const std::uint64_t source = sources[expanded].source_index;
  if (source < shared) return std::nullopt;
  return static_cast<std::uint32_t>(source - shared);
}

/// The register says "... of <owner> collides with the one of the same name again" when one
/// authored name is given twice; the author needs both places, so the text names the later
/// object (the owner's) and the earlier one of that name.
void name_both_objects(const CompiledScene& scene, const OwnerObject& later, std::string& message) {
  constexpr std::string_view again = " collides with the one of the same name again";
  const std::size_t at = message.find(again);
  const json* objects = json_member(scene.document, "objects");
  if (at == std::string::npos || objects == nullptr || later.index >= objects->size()) return;
  const std::string* value = json_field_str_ptr((*objects)[later.index], later.key);
  if (value == nullptr) return;
  std::uint64_t earlier = 0;
  while (earlier < later.index && !json_field_str_is((*objects)[earlier], later.key, *value)) ++earlier;
  const std::optional<std::uint32_t> first = authored_index(scene, earlier);
  const std::optional<std::uint32_t> last = authored_index(scene, later.index);
  if (!first || !last || earlier == later.index) return;
  message.replace(at, again.size(),
                  " at $.objects[" + std::to_string(*last) + "] collides with the one of the same name at $.objects[" +
                      std::to_string(*first) + "]");
}

Diagnostic collision_diagnostic(const CompiledScene& scene, const std::filesystem::path* path, std::string message) {
  const std::optional<OwnerObject> object = owner_object(scene, claimant_owner(message));
  if (object) name_both_objects(scene, *object, message);
  Diagnostic d = make_diagnostic(kCNameCollisionCode, std::move(message));
  d.screen = scene.screen.screen;
  if (path != nullptr) d.file = path->string();
  if (const std::optional<std::uint32_t> index = object ? authored_index(scene, object->index) : std::nullopt) {
    d.object_index = *index;
    d.property = object->key;
    d.path = "$.objects[" + std::to_string(*index) + "]." + object->key;
  }
  d.suggestions.push_back(
      Suggestion{"Rename one of the two so that their generated C names differ, then regenerate the headers", {}});
  return d;
}

}  // namespace

ProjectNamesCheck check_project_names(std::span<const CompiledScene> scenes,
                                      std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& application_symbol) {
  const auto refused = [](std::vector<Diagnostic> found) { return ProjectNamesCheck{std::move(found), {}}; };
  // Two screens of one member name would also meet in every C name: that is said once.
  std::vector<Diagnostic> found = check_screen_name_conflicts(scenes, paths);
  if (!found.empty()) return refused(std::move(found));
  const auto path_of = [&](std::size_t i) { return i < paths.size() ? &paths[i] : nullptr; };
  std::vector<PlannedSceneHeaders> planned(scenes.size());
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    Result<PlannedSceneHeaders> one =
        plan_scene_header_set(scene_header_input(scenes[i]), "scene" + std::to_string(i));
    if (one) planned[i] = std::move(*one);
    else found.push_back(collision_diagnostic(scenes[i], path_of(i), std::move(one.error().message)));
  }
  if (!found.empty()) return refused(std::move(found));

  std::vector<SceneCNames> names;
  std::vector<std::string> stems;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    names.push_back({scenes[i].screen.screen_identifier, planned[i].names});
    stems.push_back(scenes[i].screen.screen_identifier);
  }
  // Across screens the register blames the later screen of a pair; the first prefix of the
  // project that is refused ends with that screen.
  for (std::size_t k = 1; k < names.size(); ++k) {
    Result<void> checked = check_project_header_names(std::span(names).first(k + 1));
    if (!checked) return refused({collision_diagnostic(scenes[k], path_of(k), std::move(checked.error().message))});
  }
  if (application_symbol) {
    const std::vector<GeneratedCName> application =
        application_header_c_names(*application_symbol, stems, std::nullopt);
    for (std::size_t i = 0; i < names.size(); ++i) {
      Result<void> checked = check_project_header_names(std::span(names).subspan(i, 1), application);
      if (!checked) return refused({collision_diagnostic(scenes[i], path_of(i), std::move(checked.error().message))});
    }
  }
  return ProjectNamesCheck{{}, std::move(planned)};
}

}  // namespace kav
