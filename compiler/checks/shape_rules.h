#pragma once
// The type rules of "shape" objects (private to the scene checks).

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/checks/checks.h"

namespace kav {

void check_shape_rules(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                       std::uint32_t index, std::vector<Diagnostic>& diagnostics);

}  // namespace kav
