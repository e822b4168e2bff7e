#pragma once
// Bounded dynamic properties: the front end leaves, under `__kav_dynamic`, the range and the
// default of every property the application moves at run time. These functions read those
// declarations and turn the geometric and visual ones (size, opacity, radius, start angle,
// rotation, position) into binds of the lowering context whose values the runtime maps onto
// the property through a render effect or a transform group. Shared by scene lowering and
// the widget builders; none reports a finding, a full context table comes back as an error.

#include <cstdint>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/context/object_rules.h"
#include "compiler/scene/draw_item.h"
#include "compiler/support/result.h"

namespace kav {

struct SceneContext;

/// A value as a percentage of min..max (0..100): the value is limited to the range first and
/// halves round to even. min 0 and max 100 give the limited value itself; an empty range
/// gives 0, and so does a reversed one (min above max), which never stops lowering.
[[nodiscard]] std::int64_t value_to_percent(std::int64_t value, std::int64_t minimum, std::int64_t maximum);

/// The default of a declaration as a percentage of its range, halves rounded up, limited to
/// 0..100; 0 when the maximum is not above the minimum. (Differs from value_to_percent on
/// halves: a default of 1 in 0..8 is 13 here and 12 there.)
[[nodiscard]] std::int64_t declaration_percent(const DynamicDefault& declaration);

/// The `default` of one `__kav_dynamic` entry when it is an integer of the signed 64-bit
/// range; 0 for anything else (not an object, no default, a fraction, a text).
[[nodiscard]] std::int64_t dynamic_declaration_default(const nlohmann::json& entry);

/// Objects that show an image through a bind the application names (an `image` member and a
/// resource bind that does not begin with "__"): the scene's `image_object_count`.
[[nodiscard]] std::uint64_t count_dynamic_image_targets(std::span<const nlohmann::json> objects);

/// Binds the declared ones of `w`, `h`, `opacity` and, with `with_radius`, `radius` (in that
/// order) as "__obj<N>_<property>" driving `command` through the matching render effect.
[[nodiscard]] Result<void> dynamic_geometry_fields(SceneContext& context, const nlohmann::json& object,
                                                   std::uint64_t index, std::uint32_t command, bool with_radius);

/// Binds a declared `start_angle` over the arc's commands (consecutive repeats collapsed).
[[nodiscard]] Result<void> object_start_angle(SceneContext& context, const nlohmann::json& object,
                                              std::uint64_t index, std::span<const std::uint32_t> commands);

/// Binds an image's rotation: a declared `rotation` as a value bind, else the image-scalar
/// bind "__obj<N>_rotation" of `scalar_kind` (its initial value the object's integer
/// `rotation`, else 0) with one image-rotation effect on `command`.
[[nodiscard]] Result<void> object_rotation(SceneContext& context, const nlohmann::json& object, std::uint64_t index,
                                           std::uint32_t command, std::uint8_t scalar_kind);

/// The transform group of an object whose `x` or `y` is declared dynamic: integer binds
/// "__obj<N>_x" / "__obj<N>_y" holding the offsets, a static group over the viewport
/// (0, 0, width, height) with the object's box and origin, one bind-index entry per axis
/// and the object's entry in the context's dynamic positions. Nothing without such a key.
[[nodiscard]] Result<void> dynamic_position_group(SceneContext& context, const nlohmann::json& object,
                                                  std::uint64_t index, DrawBox box, std::uint16_t width,
                                                  std::uint16_t height, std::int16_t origin_x, std::int16_t origin_y);

}  // namespace kav
