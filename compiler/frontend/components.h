#pragma once
// Components: the uses written in a scene's objects replaced by their definitions' objects,
// with the arguments and defaults their parameters take, and the checks of what the uses and
// the definitions they use wrote, each at the place its author wrote it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/project/scene_load.h"

namespace kav {

/// Most objects that component expansion may add to one scene; uses beyond it are refused.
inline constexpr std::size_t kComponentObjectLimit = 100000;
/// Passes of nested component expansion.
inline constexpr std::uint32_t kComponentNestingLimit = 8;

/// Replaces component uses by the component's objects. `components` and `styles` may be
/// null (absent). With `single`, only the use at `index` is expanded, one level deep.
void expand_components(nlohmann::json& objects, const nlohmann::json* components,
                       const nlohmann::json* styles, std::vector<Diagnostic>& diagnostics,
                       bool single = false, std::size_t index = 0);
/// What expanding the component uses of `document` (a scene as loaded, its definitions under
/// "components") finds in the uses and in the definitions they use, each at the place it was
/// written, in the scene's `file`: for a scene whose own checks stop its compile, so that one
/// run reports both. Changes nothing.
void check_component_uses(const nlohmann::json& document, const OptionalPath& file,
                          std::vector<Diagnostic>& diagnostics);
/// An object a component use brings into a scene, as expansion writes it, with where its
/// author wrote it and the index of the use in the scene's "objects" that brought it (the
/// outermost one, for a use inside a definition).
struct UseMember {
  nlohmann::json object;
  AuthoredOrigin origin;
  std::uint32_t use = 0;
};
/// The objects the component uses of `document` (a scene as loaded, its definitions under
/// "components") bring, in the order expansion writes them; a use that does not expand
/// brings nothing (its findings are expansion's own). Changes nothing.
[[nodiscard]] std::vector<UseMember> component_use_members(const nlohmann::json& document);
/// Drops from each object of `objects` (an array) the bookkeeping members expansion writes
/// (where a use's members come from, where their author wrote them), as the pass does at its end.
void remove_expansion_marks(nlohmann::json& objects);
/// A copy of `value` with "$name" / "${name}" references replaced from `arguments` (an object).
[[nodiscard]] nlohmann::json component_param_substitute(const nlohmann::json& value,
                                                        const nlohmann::json& arguments);
/// None when `value` fits the parameter declaration `param` (a name string or an object).
[[nodiscard]] std::optional<std::string> check_component_argument(const nlohmann::json& param,
                                                                  const nlohmann::json& value);

/// Checks the objects one component use produced (`produced`, an array, carrying the origins
/// the expansion recorded) as scene objects and points each finding at where its value was
/// written: the use, an argument, a parameter default, a style or the definition. Appends to
/// `diagnostics`; changes nothing.
void check_component_fields(const nlohmann::json& produced, const nlohmann::json* styles,
                            std::vector<Diagnostic>& diagnostics);

}  // namespace kav
