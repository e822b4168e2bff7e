#pragma once
// The front-end pass's own steps over the objects array, in the order the pass calls
// them (scene_pass.cpp). Each appends its findings and changes only what it names.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/frontend/written_names.h"

namespace kav::frontend {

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
