// The front-end pass: one scene document rewritten in place, step by step, into the plain
// object tree that lowering reads. The order of the steps is fixed; the comments at the
// calls say why where it matters. The pass appends findings and never stops on them; only
// the second composite pass, layout with the shape rules and bounded geometry, and layout
// provenance wait for an error-free list.

#include "compiler/frontend/components.h"
#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/frontend/member_expansion.h"
#include "compiler/frontend/object_sources.h"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/frontend/dynamic_lists/dynamic_lists.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/frontend/flow_layout/flow_layout.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/scene_steps.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

bool any_unexpanded_composite(const nlohmann::json& objects) {
  const std::span<const CompositeKind> kinds = composite_kinds();
  return std::any_of(objects.begin(), objects.end(), [&](const nlohmann::json& o) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const CompositeKind& kind) {
      return frontend::is_unexpanded_composite(o, kind.type);
    });
  });
}

std::span<const nlohmann::json> elements_of(const nlohmann::json& objects) {
  const auto& array = objects.get_ref<const nlohmann::json::array_t&>();
  return std::span<const nlohmann::json>(array.data(), array.size());
}

// Moves overlay objects out of the array, keeping the order of both parts.
void take_overlays(nlohmann::json& objects, std::vector<nlohmann::json>& overlays) {
  nlohmann::json kept = nlohmann::json::array();
  for (nlohmann::json& object : objects) {
    if (json_field_is_true(object, "__kav_overlay"))
      overlays.push_back(std::move(object));
    else
      kept.push_back(std::move(object));
  }
  objects = std::move(kept);
}

// Theme references and bounded declarations as the author wrote them, for the editor.
void record_declared_values(InspectionSink& record, const nlohmann::json& objects) {
  const std::size_t nodes = std::min(objects.size(), record.node_count());
  for (std::size_t i = 0; i < nodes; ++i) {
    nlohmann::json declared = nlohmann::json::object();
    if (objects[i].is_object()) {
      for (const auto& [key, value] : objects[i].items()) {
        if (json_is_theme_color(value) || json_is_bounded_expression(value)) declared[key] = value;
      }
    }
    record.set_declared_values(i, std::move(declared));
  }
}

void record_authored_geometry(InspectionSink& record, const nlohmann::json& objects) {
  nlohmann::json geometry = nlohmann::json::array();
  for (const nlohmann::json& object : objects) {
    nlohmann::json entry = nlohmann::json::object();
    for (const char* key : {"x", "y", "w", "h"})
      if (const nlohmann::json* value = json_member(object, key)) entry[key] = *value;
    geometry.push_back(std::move(entry));
  }
  record.set_authored_geometry(std::move(geometry));
}

}  // namespace

FrontEndResult expand_scene_document(nlohmann::json& document, std::vector<Diagnostic>& diagnostics,
                                     const FrontEndServices& services) {
  FrontEndResult result;
  if (!document.is_object()) return result;
  const std::size_t found_before = diagnostics.size();
  InspectionSink* const inspection = services.inspection;

  // 1. The array is held by the pass; the document has no "objects" until the end.
  auto taken = document.find("objects");
  if (taken == document.end()) return result;
  nlohmann::json objects = std::move(*taken);
  document.erase(taken);
  if (!objects.is_array()) return result;
  const std::size_t authored_count = objects.size();
  // What a name that names nothing may have meant: the names as the author wrote them, and
  // (below) those the uses made.
  const std::vector<std::string> authored_names = frontend::authored_object_names(objects);

  // 2.
  const std::int64_t screen_w = json_field_i64_or(document, "w", 0);
  const std::int64_t screen_h = json_field_i64_or(document, "h", 0);

  // 3-4. Overlays wait outside the array so that objects appended by component expansion
  // still come before them. A composite takes its own style and theme colours as it expands:
  // its object is gone before the style and theme steps run. What each was expanded from is
  // kept for layout, which may give it another box.
  ExpandedComposites expanded;
  const CompositeScene composite_scene{json_member(document, "styles"), json_member(document, "themes"), &expanded};
  expand_composites(objects, screen_w, screen_h, diagnostics, composite_scene);
  std::vector<nlohmann::json> overlays;
  take_overlays(objects, overlays);

  // 5.
  const bool had_uses = frontend::any_component_use(objects);
  expand_components(objects, json_member(document, "components"), json_member(document, "styles"), diagnostics);
  // Expansion appends a use's members; they take their places after its root, where the use
  // is written, so that they are numbered there.
  const auto actions = document.find("actions");
  result.written_places = frontend::place_use_members(
      objects, authored_count,
      {overlays, actions != document.end() ? &*actions : nullptr, &expanded,
       std::span<Diagnostic>(diagnostics).subspan(found_before)});
  // The names the uses made, before their composites are expanded into parts.
  frontend::UseMadeNames made_names = frontend::use_made_names(objects);
  // The steps below see the component's objects in the array; their findings are pointed back
  // at what the author wrote at the end, from the origins the objects carry.
  std::size_t after_components = diagnostics.size();

  // 6. Components may have produced composites; expand those too, as the scene's own are
  // expanded whatever else the scene gets wrong. A definition's composite the uses' expansion
  // already refused is refused once.
  if (had_uses && any_unexpanded_composite(objects)) {
    std::vector<Diagnostic> found;
    expand_composites(objects, screen_w, screen_h, found, composite_scene);
    point_findings_at_origins(found, frontend::build_source_map(objects, authored_count), {},
                              FindingsInHand::EveryOfTheScene);
    for (Diagnostic& d : found) {
      const bool known = std::any_of(diagnostics.begin(), diagnostics.end(), [&](const Diagnostic& seen) {
        return seen.code == d.code && seen.path == d.path && seen.message == d.message;
      });
      if (!known) diagnostics.push_back(std::move(d));
    }
    // These name what the author wrote already; pointed again, a use's argument they name
    // would be read as a member of the object at that index.
    after_components = diagnostics.size();
    take_overlays(objects, overlays);
  }

  // 7.
  for (nlohmann::json& object : overlays) objects.push_back(std::move(object));
  overlays.clear();

  // 8.
  if (inspection != nullptr) inspection->inspect_styles_components(objects, document);

  // 9. After components and composites, so their objects are styled too.
  expand_styles(objects, json_member(document, "styles"), diagnostics);

  // 10. Before themes and dynamic declarations replace them.
  if (inspection != nullptr) record_declared_values(*inspection, objects);

  // 11-14.
  frontend::apply_disabled_defaults(objects);
  for (Diagnostic& d : resolve_object_parents(elements_of(objects))) diagnostics.push_back(std::move(d));
  result.written_names =
      frontend::WrittenNames(authored_names, std::move(made_names), objects, json_member(document, "components"));
  const frontend::WrittenNames& written_names = result.written_names;
  frontend::resolve_parent_names(objects, written_names, diagnostics);
  frontend::check_drawer_order(objects, diagnostics);

  // 15-16.
  expand_themes(objects, json_member(document, "themes"), diagnostics);
  frontend::expand_scroll_shorthand(objects);

  // 17. Rig joints write bounded declarations that step 19 then normalises.
  services.rigs.scan_rig_targets(objects, json_member(document, "rigs"), screen_w, screen_h);

  // 18-21.
  expand_dynamic_lists(objects, diagnostics);
  expand_dynamic_declarations(objects, diagnostics);
  frontend::attach_action_sources(objects, json_member(document, "actions"), written_names, diagnostics, result);
  // Styles, themes and components may have added members the widget types do not have.
  check_unsupported_fields(elements_of(objects), diagnostics);

  // 22-24. Layout reads plain integers and trusts the checks above.
  if (!has_error(diagnostics)) {
    if (inspection != nullptr) record_authored_geometry(*inspection, objects);
    apply_scene_layout(objects, diagnostics, inspection);
    // Every part of a composite follows the box layout gave it, before bounds are read from it.
    if (!has_error(diagnostics)) fit_composites_to_layout(objects, expanded, diagnostics, inspection);
    // A shape, and a widget whose rules read its size, is judged as it is drawn: with what its
    // style gave it and in the box layout gave it. Before bounded geometry replaces the sizes
    // the rules read.
    if (!has_error(diagnostics)) {
      check_drawn_objects(elements_of(objects), diagnostics);
      check_laid_out_composites(objects, expanded, diagnostics);
    }
    // Bounds come from the laid-out geometry, so they wait for layout.
    if (bound_dynamic_geometry(objects, screen_w, screen_h, diagnostics))
      expand_dynamic_declarations(objects, diagnostics);
  }

  // 25-28. These read the bookkeeping members, so they run before step 29 drops them.
  frontend::retarget_tabview_events(objects);
  result.object_order = frontend::build_object_order(objects);
  if (inspection != nullptr && !has_error(diagnostics)) inspection->inspect_layout_provenance(objects, document);
  result.source_map = frontend::build_source_map(objects, authored_count);

  // What the steps after component expansion found about the objects is pointed at where the
  // author wrote it; what expansion and the uses' composites found names that place already.
  point_findings_at_origins(std::span<Diagnostic>(diagnostics).subspan(after_components), result.source_map, {},
                            FindingsInHand::EveryOfTheScene);

  // 29-30.
  frontend::remove_bookkeeping_members(objects);
  document["objects"] = std::move(objects);
  return result;
}

std::map<std::string, std::uint32_t, std::less<>> index_objects_by_name(const nlohmann::json& objects) {
  std::map<std::string, std::uint32_t, std::less<>> index;
  if (!objects.is_array()) return index;
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (auto name = json_field_str(objects[i], "name"))
      index[*name] = static_cast<std::uint32_t>(i);
  return index;
}

std::map<std::uint64_t, std::uint32_t> index_tabviews_by_owner(const nlohmann::json& objects) {
  std::map<std::uint64_t, std::uint32_t> index;
  if (!objects.is_array()) return index;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!json_field_is_true(object, "__kav_tabview")) continue;
    const nlohmann::json* owner = json_member(object, "__kav_composite_owner");
    if (owner == nullptr || !owner->is_number_unsigned()) continue;
    index[owner->get<std::uint64_t>()] = static_cast<std::uint32_t>(i);
  }
  return index;
}

void remove_expansion_marks(nlohmann::json& objects) {
  if (objects.is_array()) frontend::remove_bookkeeping_members(objects);
}

void for_each_action_reference(nlohmann::json& actions, const std::function<void(nlohmann::json&)>& visit) {
  if (!actions.is_array()) return;
  for (nlohmann::json& action : actions) {
    if (!action.is_object()) continue;
    for (const char* key : {"target", "target_idx"})
      if (const auto member = action.find(key); member != action.end()) visit(*member);
  }
}

void move_object_index(nlohmann::json& reference, std::span<const std::uint64_t> to) {
  if (!reference.is_number_integer()) return;
  const std::optional<std::uint64_t> index = json_uint64(reference);
  if (index && *index < to.size()) reference = frontend::index_value(to[*index]);
}

void for_each_object_reference(nlohmann::json& scene, const std::function<void(nlohmann::json&)>& visit) {
  if (!scene.is_object()) return;
  if (const auto actions = scene.find("actions"); actions != scene.end()) for_each_action_reference(*actions, visit);
  const auto objects = scene.find("objects");
  if (objects == scene.end() || !objects->is_array()) return;
  for (nlohmann::json& object : *objects) {
    if (!object.is_object()) continue;
    if (const auto parent = object.find("parent"); parent != object.end()) visit(*parent);
    if (const auto events = object.find("events"); events != object.end()) for_each_action_reference(*events, visit);
  }
}

std::optional<std::string> json_object_name(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return json_field_str(value, "name");
}

}  // namespace kav
