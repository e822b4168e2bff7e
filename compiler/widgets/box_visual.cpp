// The box of a widget with a rectangular body (labels, buttons, images, lists): shadow, fill,
// border and outline, in that order. The fill is flat or a two-colour gradient when square,
// rounded otherwise, and is emitted even when fully transparent; a themed fill follows its
// theme token at run time like the border beside it.

#include "compiler/widgets/widgets.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

DrawItem box_fill_item(const nlohmann::json& object, DrawBox rect, std::int64_t radius, const ParsedColor& color,
                       std::uint8_t opacity, std::uint8_t pixel_format) {
  const std::uint8_t alpha = mul255(color.alpha, mul255(object_bg_opacity(object), opacity));
  if (radius == 0) {
    const Gradient gradient = parse_gradient(object, pixel_format);
    return DrawItem{rect, FillRect{color.value, gradient.color, alpha == 255, alpha, 0, gradient.dir, std::nullopt}};
  }
  const auto radius16 = static_cast<std::uint16_t>(std::clamp<std::int64_t>(radius, 0, 0xFFFF));
  return DrawItem{rect, FillRoundRect{color.value, radius16, 0, alpha, 0, 0, std::nullopt}};
}

void lower_box_visual(const WidgetLoweringInput& input) {
  const nlohmann::json& object = input.object;
  const std::string type(input.type);
  std::vector<std::uint64_t> walk;
  const std::optional<ObjectOrigin> origin =
      validate_object_parent(input.objects, input.index, input.origins, input.diagnostics, input.file, walk);
  if (!origin) return;
  const std::int64_t w = widget_prop_int(object, type, "w");
  const std::int64_t h = widget_prop_int(object, type, "h");
  if (w < 1 || h < 1) {
    (void)check_positive_size(type, w, h, input.index, input.diagnostics, input.file);
    return;
  }
  const std::optional<DrawBox> rect = box_in_i16(origin->x, origin->y, w, h);
  if (!rect) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  const std::uint8_t opacity = object_opacity(object);
  // A negative radius lies outside the property's range; it draws square corners.
  const std::int64_t radius = std::max<std::int64_t>(0, widget_prop_int(object, type, "radius"));
  const auto radius16 = static_cast<std::uint16_t>(std::min<std::int64_t>(radius, 0xFFFF));
  BoxTarget target{input.context, input.items, input.diagnostics, input.file, input.pixel_format};
  const BoxObject box{object, type, input.index, *rect, radius16, opacity};
  lower_shadow(box, target);

  if (const nlohmann::json* fill = json_member(object, "bg_color")) {
    auto color = parse_color(*fill, input.pixel_format);
    if (!color) {
      Diagnostic diagnostic = diagnostic_with_path(std::move(color.error()), object_json_path(input.index, "bg_color"));
      diagnostic = diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(input.index), "bg_color");
      input.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), input.file));
      return;
    }
    const auto command = static_cast<std::uint32_t>(input.items.size());
    input.items.push_back(box_fill_item(object, *rect, radius, *color, opacity, input.pixel_format));
    if (!bind_fill_theme(object, color->value, command, input.index, target)) return;
  }
  lower_border(box, target);
  lower_outline(box, target);
}

}  // namespace kav
