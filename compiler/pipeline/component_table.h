#pragma once
// The scene's component table: one component for every object an application can reach at run
// time (named objects, objects actions or navigation address, lists), plus the theme tokens,
// each with the writable properties whose binds widget lowering created. Read by the component
// member and the generated headers; built once per scene after lowering.

#include <expected>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codegen/component_records.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/lower/scene_ir.h"

namespace kav {

/// The components of a lowered scene in table order (the theme component first when the scene
/// has theme tokens), or the one error that refuses the table. `objects` is the expanded
/// "objects" array lowering saw.
[[nodiscard]] std::expected<std::vector<RetainedComponent>, Diagnostic> lower_object_properties(
    const nlohmann::json& objects, const SceneIr& scene);

/// Component links: fills of a component's object still waiting on the placeholder slot
/// (0xFFFF) become instance markers keyed by the FNV-1a of the component's name, where the
/// runtime paints that component's instances. Runs before the scene member is written; the
/// theme component owns no commands.
void link_component_commands(const nlohmann::json& objects, std::span<const RetainedComponent> components,
                             SceneIr& scene);

}  // namespace kav
