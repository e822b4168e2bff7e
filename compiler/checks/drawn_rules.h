#pragma once
// The rules of one "shape" object, which drawn_objects.cpp runs on each shape as it is drawn.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/checks/checks.h"

namespace kav {

/// The rules of one shape object, element `index` of the objects.
void check_shape_rules(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                       std::uint32_t index, std::vector<Diagnostic>& diagnostics);

}  // namespace kav
