// Bounded dynamic properties: the declarations under `__kav_dynamic` become binds of the
// lowering context. The LoweringState entry points at the end are what the object walk and
// the box lowering call; they report a full context table at the object.

#include "compiler/scene/lower/dynamic_binds.h"

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;

// The name is "__obj", the object index in decimal, an underscore and the property, so index 4
// with "rotation" gives "__obj4_rotation". dynamic_position_group looks its binds up again under
// this name, so the format has to match the one the context uses when it registers an axis.
std::string dyn_bind_name(std::uint64_t index, std::string_view property) {
  return "__obj" + std::to_string(index) + "_" + std::string(property);
}

/// The render effect stores a declaration's range as 16-bit fields: the low 16 bits.
std::uint16_t low16(std::int64_t value) { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value)); }

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would turn
// negative.
std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

/// One value bind of a declared property over `commands`.
Result<void> bind_declared(SceneContext& context, std::uint64_t index, std::string_view property,
                           const DynamicDefault& declaration, std::uint8_t effect,
                           std::span<const std::uint32_t> commands) {
  // The slot starts at the default's percentage, which lies in 0..100, so the narrowing cast loses
  // nothing. The range ends travel separately as 16-bit patterns: a minimum of -10 goes in as
  // 0xFFF6.
  Result<std::uint16_t> slot = context_object_value_bind(
      context, index, property, static_cast<std::int32_t>(declaration_percent(declaration)), effect,
      low16(declaration.minimum), low16(declaration.maximum), commands);
  if (!slot) return std::unexpected(slot.error());
  return {};
}

// Only the presence of a key counts here. An `x` or `y` whose declaration turns out incomplete
// still gives the object a transform group, with that axis left unbound.
bool declares_dynamic_position(const json& object) {
  const json* declarations = json_member(object, "__kav_dynamic");
  return declarations != nullptr && declarations->is_object() &&
         (json_member(*declarations, "x") != nullptr || json_member(*declarations, "y") != nullptr);
}

}  // namespace

std::int64_t value_to_percent(std::int64_t value, std::int64_t minimum, std::int64_t maximum) {
  if (minimum > maximum) return 0;
  // Limiting first keeps the numerator below from going negative, so quotient and remainder are
  // both non-negative and the rounding test needs no sign handling.
  const std::int64_t limited = std::clamp(value, minimum, maximum);
  if (minimum == 0 && maximum == 100) return limited;
  // 128 bits are needed because INT64_MAX - INT64_MIN does not fit a signed 64-bit integer, and
  // the product with 100 is larger still.
  const __int128 range = static_cast<__int128>(maximum) - minimum;
  // Catches minimum == maximum, which passed the first check and would divide by zero below.
  if (range <= 0) return 0;
  const __int128 q = (static_cast<__int128>(limited) - minimum) * 100;
  __int128 p = q / range;
  const __int128 twice_remainder = (q % range) * 2;
  // An exact half moves up only from an odd quotient. In 0..8, value 1 gives 100 / 8 = 12
  // remainder 4, a half on an even 12, so 12 stays; value 3 gives 37 remainder 4 and becomes 38.
  if (twice_remainder > range || (twice_remainder == range && p % 2 == 1)) ++p;
  return static_cast<std::int64_t>(std::clamp<__int128>(p, 0, 100));
}

std::int64_t declaration_percent(const DynamicDefault& declaration) {
  const __int128 range = static_cast<__int128>(declaration.maximum) - declaration.minimum;
  if (range < 1) return 0;
  // Division truncates towards zero, as the device's own computation does.
  const __int128 p = ((static_cast<__int128>(declaration.value) - declaration.minimum) * 100 + range / 2) / range;
  // The default is not limited before the division, so one outside its range is caught here: 20 in
  // 0..10 computes 200 and comes back as 100.
  return static_cast<std::int64_t>(std::clamp<__int128>(p, 0, 100));
}

std::int64_t dynamic_declaration_default(const json& entry) {
  if (!entry.is_object()) return 0;
  const json* value = json_member(entry, "default");
  if (value == nullptr) return 0;
  return json_int64(*value).value_or(0);
}

std::uint64_t count_dynamic_image_targets(std::span<const json> objects) {
  return static_cast<std::uint64_t>(std::count_if(objects.begin(), objects.end(), [](const json& object) {
    if (!object.is_object() || !object.contains("image")) return false;
    const std::optional<std::string> bind = dyn_bind_resource_target(object);
    // Names beginning with "__", such as "__obj1_resource", are left out; "photo" is counted.
    return bind && (bind->size() < 2 || !bind->starts_with("__"));
  }));
}

Result<void> dynamic_geometry_fields(SceneContext& context, const json& object, std::uint64_t index,
                                     std::uint32_t command, bool with_radius) {
  const json* declarations = json_member(object, "__kav_dynamic");
  if (declarations == nullptr || !declarations->is_object()) return {};
  const auto& e = context.codes.render_effect;
  // `radius` stays last so that the loop can leave it out by stopping one entry early. The order
  // also fixes the order in which the effects land on the command.
  const std::array<std::pair<std::string_view, std::uint8_t>, 4> fields{
      {{"w", e.width}, {"h", e.height}, {"opacity", e.opacity}, {"radius", e.radius}}};
  const std::array<std::uint32_t, 1> commands{command};
  for (std::size_t k = 0; k < (with_radius ? 4u : 3u); ++k) {
    const std::optional<DynamicDefault> declaration = dynamic_default_value(object, fields[k].first);
    if (!declaration) continue;
    // The first failure ends the loop. Properties bound before it stay in the context; nothing
    // here takes them back.
    if (Result<void> bound = bind_declared(context, index, fields[k].first, *declaration, fields[k].second, commands);
        !bound)
      return bound;
  }
  return {};
}

Result<void> object_start_angle(SceneContext& context, const json& object, std::uint64_t index,
                                std::span<const std::uint32_t> commands) {
  const std::optional<DynamicDefault> declaration = dynamic_default_value(object, "start_angle");
  // With no commands there is nothing to drive, so no bind is created at all.
  if (!declaration || commands.empty()) return {};
  std::vector<std::uint32_t> collapsed;
  // Only neighbouring repeats collapse: 4, 4, 5, 5, 4 becomes 4, 5, 4, and command 4 then receives
  // the effect twice.
  for (std::uint32_t command : commands)
    if (collapsed.empty() || collapsed.back() != command) collapsed.push_back(command);
  return bind_declared(context, index, "start_angle", *declaration, context.codes.render_effect.arc_start, collapsed);
}

Result<void> object_rotation(SceneContext& context, const json& object, std::uint64_t index, std::uint32_t command,
                             std::uint8_t scalar_kind) {
  const std::uint8_t effect = context.codes.render_effect.image_rotation;
  if (const std::optional<DynamicDefault> declaration = dynamic_default_value(object, "rotation")) {
    const std::array<std::uint32_t, 1> commands{command};
    return bind_declared(context, index, "rotation", *declaration, effect, commands);
  }
  // Without a declaration the slot holds the rotation itself, not a percentage: 45 is stored as
  // 45.
  const std::int64_t initial = json_field_i64_or(object, "rotation", 0);
  Result<std::uint16_t> slot =
      context_bind_image_scalar(context, dyn_bind_name(index, "rotation"), saturate_i32(initial), scalar_kind, command);
  if (!slot) return std::unexpected(slot.error());
  // The effect is attached here because this path does not go through bind_declared. Its range is
  // 0, 0 since no declaration supplies one.
  context.command_properties[command].push_back(PropertyBinding{*slot, 0, 0, effect});
  return {};
}

Result<void> dynamic_position_group(SceneContext& context, const json& object, std::uint64_t index, DrawBox box,
                                    std::uint16_t width, std::uint16_t height, std::int16_t origin_x,
                                    std::int16_t origin_y) {
  if (!declares_dynamic_position(object)) return {};
  // kNone16 marks an axis without a bind, both in the group record and in the loop that writes the
  // bind entries.
  std::array<std::uint16_t, 2> slots{kNone16, kNone16};
  const std::array<std::string_view, 2> axes{"x", "y"};
  for (std::size_t a = 0; a < axes.size(); ++a) {
    // A key without a complete declaration is never written by the front end; the axis is
    // left unbound rather than guessed.
    const std::optional<DynamicDefault> declaration = dynamic_default_value(object, axes[a]);
    if (!declaration) continue;
    // The slot holds the default offset itself, limited to 32 bits, not a percentage of the range:
    // a default of -5 is stored as -5.
    Result<std::uint16_t> slot = context_intern_i32_bind(context, index, axes[a], saturate_i32(declaration->value));
    if (!slot) return std::unexpected(slot.error());
    slots[a] = *slot;
  }
  // Group indices are 16-bit and kNone16 is reserved for "no group", so the new index has to stay
  // below it. Slots interned above remain in the context when this fails.
  if (context.transform_groups.size() >= kNone16)
    return std::unexpected(Error{ErrorKind::OutOfRange, "the scene has more than 65534 transform groups", 0});
  // Taken before the push, the size is the index the new group will have.
  const auto group = static_cast<std::uint16_t>(context.transform_groups.size());
  // Viewport coordinates are signed 16-bit; the screen is at most 32767 wide, so wider
  // values only come from a broken profile and are held at the edge.
  auto edge = [](std::uint16_t v) { return static_cast<std::int16_t>(std::min<std::uint16_t>(v, INT16_MAX)); };
  context.transform_groups.push_back(TransformGroup{Rect16{0, 0, edge(width), edge(height)},
                                                    Rect16{box.x1, box.y1, box.x2, box.y2}, origin_x, origin_y,
                                                    kNone16, slots[0], slots[1],
                                                    static_cast<std::uint16_t>(ksb::transform_group_flag::static_)});
  // Runs after both slots are known and the group exists, because each target reference names the
  // group by its index.
  for (std::size_t a = 0; a < axes.size(); ++a) {
    if (slots[a] == kNone16) continue;
    const auto id = context.bind_ids.find(dyn_bind_name(index, axes[a]));
    const std::uint16_t bind_id = id == context.bind_ids.end() ? kNone16 : id->second;
    // Must be read before the push below: it is the position of the reference about to be added,
    // and the bind entry covers one reference from there.
    const std::uint32_t first = context_target_ref_count(context);
    context_push_target_ref(context, group, context.codes.effect_kind.transform_group);
    context_push_bind_entry(context, slots[a], bind_id, context.codes.state_kind.value, first, 1, 0, kUnbounded);
  }
  // finish_scene reads this list to treat the object as one with a configuration of its own.
  context.dynamic_positions.push_back(DynamicPosition{index, group});
  return {};
}

// The stages' entry points.

void dynamic_position_group(LoweringState& state, std::uint64_t index, const json& object, DrawBox box,
                            ObjectOrigin local) {
  // Asked before the range check, so an object that does not move gets no coordinate finding from
  // here.
  if (!declares_dynamic_position(object)) return;
  // The origin is narrowed to 16 bits below, where 40000 would wrap to -25536. Outside the range
  // no group is made.
  if (local.x < INT16_MIN || local.x > INT16_MAX || local.y < INT16_MIN || local.y > INT16_MAX) {
    check_rect_coordinate_range(index, state.diagnostics, state.in.path);
    return;
  }
  Result<void> done = dynamic_position_group(
      state.context, object, index, box, static_cast<std::uint16_t>(state.scene_w),
      static_cast<std::uint16_t>(state.scene_h), static_cast<std::int16_t>(local.x), static_cast<std::int16_t>(local.y));
  // The error becomes a diagnostic at this object and the caller gets no result, so a failure
  // shows only in `state.diagnostics`.
  if (!done) scene_table_diagnostic(done.error(), index, state.diagnostics, state.in.path);
}

void dynamic_geometry_fields(LoweringState& state, std::uint64_t index, const json& object, std::uint32_t command,
                             bool with_radius) {
  if (Result<void> done = dynamic_geometry_fields(state.context, object, index, command, with_radius); !done)
    scene_table_diagnostic(done.error(), index, state.diagnostics, state.in.path);
}

}  // namespace kav
