#pragma once
// How a use's members are recorded and linked once its component's objects are copied: where
// each was written (the use, the definition, an argument or a parameter's default), and the
// indexes and parents the definition wrote, which count its own objects, turned into the
// places its members take in the scene. Private to the component expansion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/component_params.h"
#include "compiler/frontend/use_names.h"

namespace kav::frontend {

/// What one pass of the expansion keeps while it expands the uses of a scene.
struct PassState {
  std::size_t count = 0;              // array length when the pass began
  std::vector<nlohmann::json> queue;  // produced objects other than roots
  std::size_t added = 0;              // objects this call has added so far
  bool first_pass = true;
  std::uint32_t depth = 0;  // passes before this one: how deep the uses it expands are nested
  bool single = false;
  bool changed = false;
  bool over_limit = false;
  std::set<std::size_t> refused;  // uses reported once already, left in place by later passes
  std::set<std::string> refused_indexes;  // a definition's indexes past its objects, reported once
  // Every name the scene gives, gathered when the first use with links needs it and kept up to
  // date through the rest of the pass.
  std::optional<NameSets> taken;
  // The names members bore before named uses named them, through every pass (use_names.h).
  std::optional<NameSets> formers;
};

/// "<path>: <text>", placed at the path.
void report_components(std::vector<Diagnostic>& diagnostics, const std::string& path, std::string_view text);

/// Records where each produced object and member was written: the root stands where the use
/// is written and keeps the use's own members there; every other member was written in the
/// definition, its value in the use's argument or the parameter's default when it names one.
/// Where each lands on the screen the use decides (the scene's use, for a use a definition
/// writes).
void record_use_origins(std::vector<nlohmann::json>& produced, const nlohmann::json& authored,
                        const nlohmann::json& use, std::size_t position, const std::string& component,
                        const std::vector<ComponentParam>& params, std::span<const std::string_view> use_members);

/// Whether `object`, a member the definition left without a parent, makes its rows or cells
/// of the template `root` is: a list or grid is never part of the template it recycles.
bool recycles_root(nlohmann::json& object, const nlohmann::json& root);

/// Where the pass appends the members of the use it expands next, less one: member j > 0
/// lands at this base + j.
std::uint64_t members_base(const PassState& state);

/// An object index an event names (an action's `target` or `target_idx`) that the definition
/// wrote counts the definition's own objects, as its `parent` does: it becomes the index of that
/// member of this use. One past the definition's objects names none of them and is refused at
/// the index, once; events a parameter gives were written at the use and count the scene's.
void link_event_indexes(std::vector<nlohmann::json>& produced, const nlohmann::json& authored, std::size_t position,
                        std::uint64_t base, const std::string& name, PassState& state,
                        std::vector<Diagnostic>& diagnostics);

/// Links the members `produced` of the use at `position` of component `name`: where they came
/// from and where their root stands, and each member's parent, which counts the definition's own
/// objects, made the place that member takes in the scene (a list or grid that recycles the
/// root's template stands beside it).
void link_produced(std::vector<nlohmann::json>& produced, const nlohmann::json& use, std::size_t position,
                   const std::string& name, PassState& state, std::vector<Diagnostic>& diagnostics);

}  // namespace kav::frontend
