#pragma once
// The front-end pass's own steps over the objects array, in the order the pass calls
// them (scene_pass.cpp). Each appends its findings and changes only what it names.

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/frontend/written_names.h"

namespace kav::frontend {

/// What else holds indexes of the objects when the uses' members take their places.
struct UseMemberCarriers {
  std::span<nlohmann::json> overlays;        ///< the composites' overlays, outside the array meanwhile
  nlohmann::json* actions = nullptr;         ///< the scene's root "actions", when it has them
  ExpandedComposites* composites = nullptr;  ///< what each composite was expanded from, by its index
  std::span<Diagnostic> findings;            ///< what the pass found so far
};

/// Moves the members a use added to stand right after its root, in the order the definition
/// writes them, a nested use's members right after its own root; so a use's objects are
/// numbered where the use is written, as the same objects written out there would be. Every
/// index the objects and the carriers hold follows its object, and each of the first
/// `authored_count` objects (those the author wrote) that moves records where it was written
/// (kWrittenIndexKey). A finding about a member is told where its definition wrote it. Returns
/// where each of the objects the author wrote now stands, in ascending order.
[[nodiscard]] std::vector<std::uint32_t> place_use_members(nlohmann::json& objects, std::size_t authored_count,
                                                           const UseMemberCarriers& carriers);
/// Objects that show a disabled look get "disabled_opacity" 0 and "enabled" true as needed.
void apply_disabled_defaults(nlohmann::json& objects);
/// "parent_name" becomes the "parent" index of the named object; a name that names none is
/// refused with the names the author wrote that it may mean.
void resolve_parent_names(nlohmann::json& objects, const WrittenNames& written,
                          std::vector<Diagnostic>& diagnostics);
/// A drawer must come before all of its descendants.
void check_drawer_order(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);
/// "scroll" on layers and containers becomes scrollable, clip_children and layout.
void expand_scroll_shorthand(nlohmann::json& objects);
/// Root "actions" are appended to the events of their "src_name" objects; a source that names
/// none is refused as an unknown parent name is.
void attach_action_sources(nlohmann::json& objects, const nlohmann::json* actions, const WrittenNames& written,
                           std::vector<Diagnostic>& diagnostics, FrontEndResult& result);
/// "set_page" events that name a tab view composite point to its page flow.
void retarget_tabview_events(nlohmann::json& objects);
/// Every object once, each followed depth first by the objects generated for it: a composite's
/// parts, then the other members of the component instance it is the root of.
[[nodiscard]] std::vector<std::uint32_t> build_object_order(const nlohmann::json& objects);
/// Where each object comes from, given the authored object count.
[[nodiscard]] std::vector<ObjectSource> build_source_map(const nlohmann::json& objects,
                                                         std::size_t authored_count);
/// Drops the bookkeeping members that exist only during the pass.
void remove_bookkeeping_members(nlohmann::json& objects);

}  // namespace kav::frontend
