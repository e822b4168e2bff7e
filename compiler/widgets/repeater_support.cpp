// The helpers of the recycled widgets.

#include "compiler/widgets/repeater_support.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/geometry.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

// Narrows loose JSON values and 64-bit geometry to the forms that draw items and repeater records
// hold. Input that does not fit ends in one of three ways: it is saturated, replaced by a
// fallback, or answered with nothing. Colours go through one parser whether authored or taken from
// the registry. The origin's parent check writes its findings to a local vector that ends with the
// call, and the result also goes into the shared origin table.
std::optional<ObjectOrigin> repeater_origin(const WidgetLoweringInput& input) {
  std::vector<Diagnostic> reported;
  std::vector<std::uint64_t> walk;
  std::optional<ObjectOrigin> origin =
      validate_object_parent(input.objects, input.index, input.origins, reported, input.file, walk);
  if (origin && input.index < input.origins.size()) input.origins[input.index] = *origin;
  return origin;
}

std::optional<DrawBox> repeater_box(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const auto fits = [](std::int64_t v) { return v >= -32768 && v <= 32767; };
  // One coordinate out of range drops the whole box, so no edge is silently moved: 32767 passes,
  // 32768 gives none. The test must come before the casts, which would turn 32768 into -32768.
  if (!fits(x0) || !fits(y0) || !fits(x1) || !fits(y1)) return std::nullopt;
  return DrawBox{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                 static_cast<std::int16_t>(y1)};
}

void push_repeater_fill(const WidgetLoweringInput& input, DrawBox box, std::uint32_t color, std::uint8_t opacity) {
  input.items.push_back(DrawItem{box, FillRect{color, 0, false, opacity, 0, 0, std::nullopt}});
}

std::optional<ParsedColor> parse_color_or_none(const nlohmann::json* value, std::uint8_t pixel_format) {
  if (value == nullptr) return std::nullopt;
  auto parsed = parse_color(*value, pixel_format);
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::optional<ParsedColor> color_or_registry_default(const nlohmann::json& object, std::string_view type,
                                                     std::string_view key, std::uint8_t pixel_format) {
  if (std::optional<ParsedColor> written = parse_color_or_none(json_member(object, key), pixel_format)) return written;
  const std::optional<std::string_view> fallback = widget_default_str(type, key);
  if (!fallback) return std::nullopt;
  // The default is wrapped as a JSON string so that it takes the same parser as an authored
  // colour; the pointer to this local is needed only during the call.
  const nlohmann::json value = std::string(*fallback);
  return parse_color_or_none(&value, pixel_format);
}

std::int64_t repeater_non_negative(const nlohmann::json& object, std::string_view key, std::int64_t fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr) return fallback;
  const std::optional<std::int64_t> number = json_int64(*value);
  // An unsigned number that does not come back as a signed 64-bit one gives 0, while a string, for
  // example, gives the fallback.
  if (!number) return value->is_number_unsigned() ? 0 : fallback;
  return std::max<std::int64_t>(*number, 0);
}

std::optional<std::string> repeater_callback(const nlohmann::json& object) {
  // The string is copied, so the record does not depend on the JSON document staying alive.
  if (const std::string* callback = json_field_str_ptr(object, "callback")) return *callback;
  return std::nullopt;
}

RepeaterFields repeater_fields(const nlohmann::json& object, ObjectOrigin origin, std::int64_t w, std::int64_t h) {
  RepeaterFields fields;
  fields.callback = repeater_callback(object);
  fields.x = origin.x;
  fields.y = origin.y;
  fields.width = w;
  fields.height = h;
  return fields;
}

std::int32_t repeater_i32(std::int64_t value) {
  // Clamped before the cast, so 3000000000 becomes 2147483647 and does not wrap to a negative
  // number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::uint16_t repeater_u16(std::int64_t value) {
  // A gap of -3 becomes 0 and one of 70000 becomes 65535.
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

}  // namespace kav
