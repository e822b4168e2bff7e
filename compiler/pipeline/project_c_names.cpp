// The names a project's generated C keeps apart. The headers' own register of C names makes
// the refusal; this pass runs it over the compiled screens without writing a file, so that a
// check, an editor and a pack refuse the same project with the same finding, and places the
// finding on the screen and the object whose name meets another.

#include "compiler/pipeline/project_c_names.h"

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

using json = nlohmann::json;

/// The expanded object that brought the owner's names, with the key that names it: an object
/// by its "name" (the last object of a shared name, the one that repeats it), or a template by
/// the "template" of its root.
struct OwnerObject {
  std::uint64_t index = 0;
  const char* key = "name";
};

std::optional<OwnerObject> owner_object(const CompiledScene& scene, const std::optional<CNameSource>& source) {
  const json* objects = json_member(scene.document, "objects");
  if (objects == nullptr || !objects->is_array() || !source) return std::nullopt;
  if (source->kind == CNameSource::Kind::Template) {
    for (const TemplateRecord& entry : scene.lowered.templates)
      if (entry.name == source->name) return OwnerObject{entry.root, "template"};
    return std::nullopt;
  }
  const auto by_name = index_objects_by_name(*objects);
  if (const auto at = by_name.find(source->name); at != by_name.end()) return OwnerObject{at->second, "name"};
  return std::nullopt;
}

/// Where the author wrote an expanded object and the value of its member `key`: the object, a
/// component's definition, the use that named it, or an argument. Paths count the scene's
/// objects as compiled, the project's shared objects in front; the finding is rebased last.
struct WrittenName {
  std::string object;
  std::string member;
};

std::optional<WrittenName> written_name(const CompiledScene& scene, std::uint64_t expanded, std::string_view key) {
  const std::vector<ObjectSource>& sources = scene.front_end.source_map;
  if (expanded >= sources.size() || sources[expanded].origin.at.empty()) return std::nullopt;
  return WrittenName{sources[expanded].origin.at, sources[expanded].origin.value(key)};
}

/// How a finding names the object that claims a name: the headers' `component "t"` becomes
/// its type and name (`label "t"`), in the owner's text (`property "value" of label "t"`).
std::optional<std::string> object_label(const CompiledScene& scene, std::uint64_t expanded, const std::string& owner) {
  const json* objects = json_member(scene.document, "objects");
  if (objects == nullptr || expanded >= objects->size()) return std::nullopt;
  const std::string* type = json_field_str_ptr((*objects)[expanded], "type");
  const std::string* name = json_field_str_ptr((*objects)[expanded], "name");
  if (name == nullptr) return std::nullopt;
  const std::string runtime = "component " + quote_name(*name);
  const std::size_t at = owner.find(runtime);
  if (at == std::string::npos) return std::nullopt;
  return owner.substr(0, at) + (type != nullptr ? *type : std::string("object")) + " " + quote_name(*name) +
         owner.substr(at + runtime.size());
}

/// One authored name that gave a C name twice: the object that repeats it and the earlier one.
struct RepeatedName {
  std::uint64_t earlier = 0;
  std::uint64_t later = 0;
};

/// When one owner claimed a name twice, the two objects of its name, earlier first.
std::optional<RepeatedName> repeated_name(const CompiledScene& scene, const CNameCollision& collision,
                                          const OwnerObject& later) {
  const CNameClaim& a = collision.earlier;
  const CNameClaim& b = collision.later;
  if (a.owner != b.owner || a.scene != b.scene) return std::nullopt;
  const json* objects = json_member(scene.document, "objects");
  if (objects == nullptr || later.index >= objects->size()) return std::nullopt;
  const std::string* value = json_field_str_ptr((*objects)[later.index], later.key);
  if (value == nullptr) return std::nullopt;
  std::uint64_t earlier = 0;
  while (earlier < later.index && !json_field_str_is((*objects)[earlier], later.key, *value)) ++earlier;
  if (earlier == later.index) return std::nullopt;
  return RepeatedName{earlier, later.index};
}

Diagnostic placed_collision(const CompiledScene& scene, const std::filesystem::path* path, std::string message) {
  Diagnostic d = make_diagnostic(kCNameCollisionCode, std::move(message));
  d.screen = scene.screen.screen;
  if (path != nullptr) d.file = path->string();
  d.suggestions.push_back(
      Suggestion{"Rename one of the two so that their generated C names differ, then regenerate the headers", {}});
  return d;
}

/// One name written once, in a component's definition or a parameter's default, that a
/// screen's uses of the component all give: the finding is where it was written, and the uses
/// are named in the message.
Diagnostic written_once_collision(const CompiledScene& scene, const std::filesystem::path* path,
                                  const CNameCollision& collision, const WrittenName& earlier,
                                  const WrittenName& later, const std::string& label) {
  Diagnostic d = placed_collision(
      scene, path,
      "generated C name " + collision.name + " of " + label + " is made again by each use of the component (" +
          earlier.object + " and " + later.object +
          "); name the object from a parameter of the component, or leave it unnamed");
  d.suggestions.front().title =
      "Give the object a name made from a parameter of the component, so that each use names its own, then "
      "regenerate the headers";
  d.path = later.member;
  return d;
}

Diagnostic collision_diagnostic(const CompiledScene& scene, const std::filesystem::path* path,
                                CNameCollision collision) {
  const std::optional<OwnerObject> object = owner_object(scene, collision.later.source);
  // An object is named as the author knows it: its type and name.
  if (object && collision.later.source && collision.later.source->kind == CNameSource::Kind::Object)
    if (std::optional<std::string> label = object_label(scene, object->index, collision.later.owner)) {
      if (collision.earlier.owner == collision.later.owner && collision.earlier.scene == collision.later.scene)
        collision.earlier.owner = *label;
      collision.later.owner = *label;
    }
  // One authored name given twice: the author needs both places.
  const std::optional<RepeatedName> repeated = object ? repeated_name(scene, collision, *object) : std::nullopt;
  std::optional<WrittenName> later = object ? written_name(scene, object->index, object->key) : std::nullopt;
  std::optional<WrittenName> first;
  if (repeated) {
    first = written_name(scene, repeated->earlier, object->key);
    later = written_name(scene, repeated->later, object->key);
    if (first && later) {
      collision.later.place = later->object;
      collision.earlier.place = first->object;
      // Both objects name themselves from one place: each use of one component.
      if (first->member == later->member && first->object != later->object) {
        Diagnostic d = written_once_collision(scene, path, collision, *first, *later, collision.later.owner);
        rebase_diagnostic_object_indexes(std::span<Diagnostic>(&d, 1), registry_object_count(scene.document));
        return d;
      }
    }
  }
  Diagnostic d = placed_collision(scene, path, c_name_collision_message(collision));
  if (later) d = diagnostic_at_path(std::move(d), later->member);
  // The finding stands where the name is given again; where it was given first is shown beside.
  if (first && later) d.related.push_back(RelatedPlace{"the same name, given first here", std::nullopt, first->member, {}});
  rebase_diagnostic_object_indexes(std::span<Diagnostic>(&d, 1), registry_object_count(scene.document));
  return d;
}

/// A refusal of a screen's headers: a collision placed as above, any other refusal as it came.
Diagnostic refusal_diagnostic(const CompiledScene& scene, const std::filesystem::path* path, HeaderRefusal refusal) {
  if (refusal.collision) return collision_diagnostic(scene, path, std::move(*refusal.collision));
  return placed_collision(scene, path, std::move(refusal.error.message));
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
    std::expected<PlannedSceneHeaders, HeaderRefusal> one =
        plan_scene_header_set(scene_header_input(scenes[i]), "scene" + std::to_string(i));
    if (one) planned[i] = std::move(*one);
    else found.push_back(refusal_diagnostic(scenes[i], path_of(i), std::move(one.error())));
  }
  if (!found.empty()) return refused(std::move(found));

  std::vector<SceneCNames> names;
  std::vector<std::string> stems;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    names.push_back({scenes[i].screen.screen_identifier, planned[i].names});
    stems.push_back(scenes[i].screen.screen_identifier);
  }
  // Across screens the later screen of the first pair that meets is blamed.
  if (std::optional<CNameCollision> across = find_project_c_name_collision(names)) {
    const std::size_t k = across->later.scene.value_or(0);
    // The earlier screen's object is named as its author knows it too.
    if (const std::size_t j = across->earlier.scene.value_or(scenes.size()); j < scenes.size())
      if (const std::optional<OwnerObject> earlier = owner_object(scenes[j], across->earlier.source);
          earlier && across->earlier.source->kind == CNameSource::Kind::Object)
        if (std::optional<std::string> label = object_label(scenes[j], earlier->index, across->earlier.owner))
          across->earlier.owner = std::move(*label);
    return refused({collision_diagnostic(scenes[k], path_of(k), std::move(*across))});
  }
  if (application_symbol) {
    const std::vector<GeneratedCName> application =
        application_header_c_names(*application_symbol, stems, std::nullopt);
    // The first screen, in project order, that defines a name of the application header.
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::optional<CNameCollision> met = find_project_c_name_collision(std::span(names).subspan(i, 1), application);
      if (!met) continue;
      met->later.scene = i;
      return refused({collision_diagnostic(scenes[i], path_of(i), std::move(*met))});
    }
  }
  return ProjectNamesCheck{{}, std::move(planned)};
}

}  // namespace kav
