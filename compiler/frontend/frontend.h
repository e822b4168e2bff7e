#pragma once
// The scene front end: rewrites one scene document (a JSON object) in place into the plain
// object tree that lowering reads. Composite widgets, component uses, styles, parent names,
// themes, scroll shorthands, actions declared apart and bounded declarations are expanded
// into ordinary objects and members; findings are appended to the caller's diagnostics and
// never stop the pass.
//
// This header holds the pass and the object-index helpers its users share. Its other parts
// have headers of their own beside it:
//  * object_sources.h: where each object of the rewritten array comes from, and findings
//    pointed at what its author wrote;
//  * frontend_services.h: what a run needs from other areas (FrontEndServices: the rig
//    scan, the editor's inspection record and the maker of those records);
//  * composite_expansion.h: composite widgets, their expanders and the table of kinds;
//  * components.h: component uses, their expansion and checks;
//  * member_expansion.h: styles, themes and bounded declarations;
//  * recycled_templates.h: what a recycled template may hold.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/frontend/written_names.h"

namespace kav {

struct FrontEndServices;  // compiler/frontend/frontend_services.h: what one run needs from other areas

/// What the pass returns besides the rewritten document.
struct FrontEndResult {
  std::vector<ObjectSource> source_map;     ///< one per object of the final array
  /// Every object once, back to front: generated ones after their owner, a component use's
  /// members after its root, in the use's place.
  std::vector<std::uint32_t> object_order;
  /// (object index, position in its "events") -> index in the root "actions".
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> action_events;
  /// The names in reach, for the findings of names that name nothing.
  frontend::WrittenNames written_names;
  /// Where each object the author wrote in "objects" stands in the final array, in the order
  /// written, a use by its root: the objects an index written in the scene names.
  std::vector<std::uint32_t> written_places;
};

/// What the steps after the front end offer for a name that names nothing written on an
/// object of the rewritten array: the names that reference reaches (WrittenNames), found from
/// where the author wrote the object (FrontEndResult::source_map). Borrows the result, which
/// must outlive it.
class NameReach {
 public:
  explicit NameReach(const FrontEndResult& front_end) : front_end_(front_end) {}
  /// The names a reference in member `member` of object `object` may mean.
  [[nodiscard]] NamesInReach of_member(std::uint64_t object, std::string_view member) const;
  /// Those of them that name one of the `accepted` objects of the rewritten array `objects`:
  /// what a rule lets the reference name (a glass's backdrop, a page flow's page).
  [[nodiscard]] NamesInReach of_member_among(std::uint64_t object, std::string_view member,
                                             std::span<const std::uint64_t> accepted,
                                             std::span<const nlohmann::json> objects) const;
  /// The names a reference in entry `event` of the "events" of object `object` may mean; an
  /// entry copied from the scene's "actions" reaches the scene's names.
  [[nodiscard]] NamesInReach of_event(std::uint64_t object, std::uint64_t event) const;
  /// Those of them that name one of the `accepted` objects of `objects`, as of_member_among
  /// (the containers a navigation action moves, the objects that hold the bind it drives).
  [[nodiscard]] NamesInReach of_event_among(std::uint64_t object, std::uint64_t event,
                                            std::span<const std::uint64_t> accepted,
                                            std::span<const nlohmann::json> objects) const;
  /// The names a reference written at `written_at`, a path into the scene as written
  /// ("$.timelines.fade.tracks[0].target"), may mean.
  [[nodiscard]] NamesInReach of_path(std::string_view written_at) const;
  /// Those of them that name one of the `accepted` objects of `objects`, by the name the
  /// reference would write for each: in a definition, the name that definition gives the member
  /// the object was made from; anywhere else its own. When every name an object of `objects`
  /// bears is accepted, all of them.
  [[nodiscard]] NamesInReach of_path_among(std::string_view written_at, std::span<const std::uint64_t> accepted,
                                           std::span<const nlohmann::json> objects) const;
  /// Whether `index`, an object index in entry `event` of the "events" of object `object`,
  /// names one of the `all` objects of the rewritten array: one written in the scene (the
  /// object's own events, the scene's "actions") names only an object the author wrote; one a
  /// definition wrote was made the index of its use's member by the expansion, and may name any.
  [[nodiscard]] bool index_names_an_object(std::uint64_t object, std::uint64_t event, std::uint64_t index,
                                           std::uint64_t all) const;
  /// Where object `object` was written, for what lowering names an object by (the label of a
  /// picture it renders): a use's member where its definition wrote it
  /// ("$.components.busy.objects[1]"), any other object at its own path.
  [[nodiscard]] std::string written_object(std::uint64_t object) const;

 private:
  /// Where entry `event` of the "events" of object `object` was written.
  [[nodiscard]] std::string event_written_at(std::uint64_t object, std::uint64_t event) const;

  const FrontEndResult& front_end_;
};

/// Runs the whole front end over `document`, appending to `diagnostics`.
FrontEndResult expand_scene_document(nlohmann::json& document, std::vector<Diagnostic>& diagnostics,
                                     const FrontEndServices& services);

/// name -> index of every object with a string "name"; the last of a shared name wins.
[[nodiscard]] std::map<std::string, std::uint32_t, std::less<>> index_objects_by_name(
    const nlohmann::json& objects);
/// composite owner -> index of the object carrying "__kav_tabview"; the last one wins.
[[nodiscard]] std::map<std::uint64_t, std::uint32_t> index_tabviews_by_owner(
    const nlohmann::json& objects);
/// Calls `visit` with every member of `scene` (a scene document) that names an object by its
/// index in "objects": each object's "parent", and the "target" and "target_idx" of each root
/// action and of each object's events, whatever they hold. Whatever renumbers the objects
/// renumbers these.
void for_each_object_reference(nlohmann::json& scene, const std::function<void(nlohmann::json&)>& visit);
/// The same over one actions or events array (anything else has none).
void for_each_action_reference(nlohmann::json& actions, const std::function<void(nlohmann::json&)>& visit);
/// Gives `reference`, when it is an object index below the size of `to`, its new place
/// `to[index]`; anything else stays as it is.
void move_object_index(nlohmann::json& reference, std::span<const std::uint64_t> to);
/// The value itself when a string, else its string "name" member, else none.
[[nodiscard]] std::optional<std::string> json_object_name(const nlohmann::json& value);

}  // namespace kav
