#pragma once
// Authored easing and values into the bytes of a timeline key: the four control-point bytes
// of a curve (x in 0..=64, y in -128..=127, in 1/64) and the 32-bit value of a key for the
// property it animates. Both are pure and fail with the message the compile reports at the
// key's (or track's) "bezier" or "value" path.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/scene/addressable.h"
#include "compiler/scene/timeline/timeline_model.h"
#include "compiler/support/result.h"

namespace kav {

/// x1, y1, x2, y2 times 64; all zero for every easing but cubic Béziers and the back presets.
using ControlPointBytes = std::array<std::int8_t, 4>;

/// The control-point bytes of an easing with its optional explicit points.
[[nodiscard]] std::expected<ControlPointBytes, std::string> check_timeline_bezier(
    Interpolation interpolation, const std::optional<BezierPoints>& bezier);

/// The key value for `property`: an offset in an additive clip, else an absolute value.
/// Slots in `rig_rotation_slots` hold tenths of a degree and take degrees. The key record
/// keeps the low 32 bits of the result.
[[nodiscard]] std::expected<std::int64_t, std::string> encode_timeline_value(
    const nlohmann::json& value, const AddressableProperty& property, bool additive,
    const std::set<std::uint16_t>& rig_rotation_slots, std::uint8_t pixel_format);

/// A spring stiffness or damping as stored: rounded half away from zero into 1..65535.
[[nodiscard]] std::uint16_t motion_spring_coefficient(double value);
/// One required timeline or rig section of fixed-size records, 4-byte aligned.
[[nodiscard]] ContainerSection motion_section(ByteBuffer data, SectionSpec spec, std::uint32_t record_size);

}  // namespace kav
