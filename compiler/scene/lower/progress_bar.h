#pragma once
// Progress bars: an optional background fill over the whole box and a foreground fill whose
// length follows the bar's value at run time, either through a state slot the fill reads in
// width or height mode or, with a themed foreground colour, through a value bind that drives
// the fill's width or height.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/helpers.h"

namespace kav {

struct SceneContext;

/// The bar's `value` when it is an integer of the signed 64-bit range, else `minimum`.
[[nodiscard]] std::int64_t progress_value(const nlohmann::json& object, std::int64_t minimum);

/// Lowers the `progress` object `index` at the absolute position (x, y) with size (w, h):
/// appends up to two fills, the binding of the value and its findings.
void lower_progress_widget(const nlohmann::json& object, std::uint64_t index, std::int64_t x, std::int64_t y,
                           std::int64_t w, std::int64_t h, std::vector<DrawItem>& items, SceneContext& context,
                           std::vector<Diagnostic>& diagnostics, const OptionalPath& file, std::uint8_t pixel_format);

}  // namespace kav
