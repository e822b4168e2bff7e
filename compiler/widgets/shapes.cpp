// Shape widgets: plain vector geometry without an image asset. A rectangle (rounded or with
// a two-stop gradient), a circle, an ellipse with an optional stroke, or a straight line. A
// shape creates no state of its own; a colour that comes from a runtime theme token is bound
// to the items it produced.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/widget_codes.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

// Draws one shape by appending items to the shared item list. build_shape_widget first settles
// that there is something to draw and that the box fits 16 bits, gathers the box, opacity and
// border width here, and then calls one of filled_box, ellipse or line. These read their colours
// through color_of, push an item and only then call theme_bind, because a theme colour is tied to
// an item by its position in the list. The object and the input are held by reference, so a
// lowering must not outlive the call that made it.
struct ShapeLowering {
  const json& object;
  const WidgetLoweringInput& input;
  BoxTarget target;
  DrawBox box;
  std::uint8_t opacity;
  std::uint64_t border_width;

  /// Binds the theme token of `key`, when there is one, to the items from `first` on.
  void theme_bind(std::string_view key, const ParsedColor& color, std::size_t first) {
    const std::optional<std::string> token = theme_property_ref(object, key);
    if (!token) return;
    // The range runs to the current end of the list, so this must be called before items of
    // another colour are pushed; otherwise they would take this token too.
    for (std::size_t item = first; item < input.items.size(); ++item)
      if (Result<std::uint16_t> slot = context_theme_color_prop(input.context, *token, color.value,
                                                                static_cast<std::uint32_t>(item));
          !slot) {
        // Stops at the first failure, so one call adds at most one such finding.
        scene_table_diagnostic(slot.error(), input.index, input.diagnostics, input.file);
        return;
      }
  }

  std::optional<ParsedColor> color_of(std::string_view key) {
    return optional_color_property(object, key, input.pixel_format, static_cast<std::uint32_t>(input.index),
                                   input.diagnostics, input.file);
  }

  std::uint8_t stroke_opacity(const ParsedColor& color) const {
    // The three factors multiply on a 0 to 255 scale: a border opacity of 128, an object opacity
    // of 255 and a colour alpha of 128 give 64.
    return mul255(mul255(object_border_opacity(object), opacity), color.alpha);
  }

  /// "rect", "round_rect" and "circle": a plain fill and the border ring around it. Only a
  /// square-cornered rectangle draws a gradient; a circle one pixel wide is a plain fill.
  void filled_box(std::int64_t radius, bool gradient_when_square) {
    // Taken before the push, so that theme_bind covers exactly what the fill added, which may be
    // nothing if the radius is refused.
    const std::size_t first = input.items.size();
    if (const std::optional<ParsedColor> fill = color_of("bg_color")) {
      if (radius != 0 || !gradient_when_square) {
        push_fill_item(box, fill->value, static_cast<std::uint64_t>(radius), fill->alpha, opacity, std::nullopt, 0,
                       input.index, input.items, input.diagnostics, input.file);
      } else {
        const Gradient gradient = parse_gradient(object, input.pixel_format);
        input.items.push_back(DrawItem{
            box, FillRect{fill->value, gradient.color, false, mul255(opacity, fill->alpha), 0, gradient.dir,
                          std::nullopt}});
      }
      theme_bind("bg_color", *fill, first);
    }
    // A radius outside 0..65535 was refused above; the ring keeps the nearest radius it can carry.
    const auto ring_radius = static_cast<std::uint16_t>(std::clamp<std::int64_t>(radius, 0, 0xFFFF));
    // Called without a fill too, so a shape with only a border or an outline is still drawn. It
    // follows theme_bind, which keeps the ring out of the fill's token.
    lower_border(BoxObject{object, "shape", input.index, box, ring_radius, opacity}, target);
  }

  void ellipse() {
    if (const std::optional<ParsedColor> fill = color_of("bg_color")) {
      // The stroke width of 0 makes this the filled form; the stroke below is a second item,
      // pushed after the fill.
      input.items.push_back(DrawItem{box, FillEllipse{fill->value, 0, mul255(opacity, fill->alpha), std::nullopt}});
      theme_bind("bg_color", *fill, input.items.size() - 1);
    }
    // A border colour without a width has had its check in build_shape_widget, so nothing is
    // reported here.
    if (border_width == 0 || !json_member(object, "border_color")) return;
    // Must come before the cast to 16 bits, where 65536 would become 0 and turn the stroke into a
    // fill. A fill already pushed stays.
    if (border_width > 0xFFFF) {
      object_property_range_diagnostic(input.index, "border_width", input.diagnostics, input.file);
      return;
    }
    const std::optional<ParsedColor> stroke = color_of("border_color");
    if (!stroke) return;
    input.items.push_back(DrawItem{box, FillEllipse{stroke->value, static_cast<std::uint16_t>(border_width),
                                                    stroke_opacity(*stroke), std::nullopt}});
    theme_bind("border_color", *stroke, input.items.size() - 1);
  }

  void line() {
    const std::optional<ParsedColor> stroke = color_of("border_color");
    if (!stroke) return;
    if (border_width > 0xFFFF) {
      object_property_range_diagnostic(input.index, "border_width", input.diagnostics, input.file);
      return;
    }
    const std::string direction = json_field_str_or(object, "line_direction", "tl_br");
    // The runtime draws straight lines in a band two pixels wider than the even part of the width.
    const std::int32_t band = static_cast<std::int32_t>(border_width & ~std::uint64_t{1}) + 2;
    DrawBox line_box = box;
    std::uint8_t diagonal = 0;
    auto centred = [&](std::int16_t low, std::int16_t high) {
      // The band is centred between the two edges: a width of 3 gives a band of 4, and edges 10
      // and 30 give (40 - 4) / 2 = 18 to 22. The limits matter for wide lines: a width of 65535
      // gives a band of 65536, which from -32768 would end at 32768, one past the range.
      const std::int32_t start = std::max<std::int32_t>(-32768, (low + high - band) / 2);
      const std::int32_t end = std::clamp<std::int32_t>(start + band, -32768, 32767);
      return std::pair{static_cast<std::int16_t>(start), static_cast<std::int16_t>(end)};
    };
    // Both diagonal names have five characters. Any other word of that length draws as "tl_br",
    // and an unknown word of another length, such as "sideways", also keeps the whole box and
    // diagonal 0.
    if (direction.size() == 5) {
      diagonal = direction == "bl_tr" ? 1 : 0;
    } else if (direction == "vertical") {
      std::tie(line_box.x1, line_box.x2) = centred(box.x1, box.x2);
    } else if (direction == "horizontal") {
      std::tie(line_box.y1, line_box.y2) = centred(box.y1, box.y2);
    }
    // The item keeps the authored width, not the band: a width of 3 lies in a box 4 pixels across.
    input.items.push_back(DrawItem{line_box, DrawLine{stroke->value, static_cast<std::uint16_t>(border_width), diagonal,
                                                      stroke_opacity(*stroke), std::nullopt}});
    theme_bind("border_color", *stroke, input.items.size() - 1);
  }
};

}  // namespace

void build_shape_widget(const json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input) {
  const json* width_value = json_member(object, "border_width");
  // A width that cannot be read as an unsigned integer counts as 0, the same as none.
  const std::uint64_t border_width = width_value ? json_uint64(*width_value).value_or(0) : 0;
  const bool has_fill = json_member(object, "bg_color") != nullptr;
  const bool has_stroke_color = json_member(object, "border_color") != nullptr;
  const bool stroke = has_stroke_color && border_width != 0;
  // Does not return, because a fill, outline or shadow may still be drawn.
  if (has_stroke_color && border_width == 0) check_border_width("shape", input.index, input.diagnostics, input.file);
  const json* shape_value = json_member(object, "shape");
  // A missing shape and one that is not a string both draw a rectangle; only an unknown string is
  // refused below.
  const std::string shape = shape_value && shape_value->is_string() ? shape_value->get<std::string>() : "rect";

  if (shape == "line") {
    if (!stroke) {
      // A line with a colour but no width was checked above, so only the missing colour is
      // reported here.
      if (!has_stroke_color) report_missing_visual_color(input.object, "shape", "border_color", input.index, input.diagnostics, input.file);
      return;
    }
  } else if (!has_fill && !stroke && !object_has_outline(object) && !object_has_shadow(object)) {
    // What counts is that bg_color is present, not that it is valid: a bad colour passes this test
    // and is reported when it is parsed. As the kind is looked at later, an unknown kind with
    // nothing to draw ends here.
    check_shape_visual(input.index, input.diagnostics, input.file);
    return;
  }
  const std::uint8_t opacity = object_opacity(object);
  // An x of 32760 with a width of 10 would end at 32770, past 32767, so the shape is refused
  // before any item is pushed.
  const std::optional<DrawBox> box = box_in_i16(x, y, w, h);
  if (!box) {
    check_rect_coordinate_range(input.index, input.diagnostics, input.file);
    return;
  }
  ShapeLowering lowering{object,
                         input,
                         BoxTarget{input.context, input.items, input.diagnostics, input.file, input.pixel_format},
                         *box,
                         opacity,
                         border_width};
  if (shape == "rect" || shape == "round_rect") {
    lowering.filled_box(widget_prop_int(object, "shape", "radius"), true);
  } else if (shape == "circle") {
    // Half the width, rounded down; the height plays no part. A 40 x 20 box gets radius 20 and a
    // one-pixel box radius 0, where the false keeps it from taking the gradient path.
    lowering.filled_box((static_cast<std::int64_t>(box->x2) - box->x1) / 2, false);
  } else if (shape == "ellipse") {
    lowering.ellipse();
  } else if (shape == "line") {
    lowering.line();
  } else {
    input.diagnostics.push_back(object_diagnostic(
        widget_codes::kUnsupportedShape,
        object_json_path(input.index) + ".shape " + quote_name(shape) +
            " is unsupported; use line, circle, ellipse, rect or round_rect",
        input.index, object_json_path(input.index, "shape"), "shape", input.file));
  }
}

}  // namespace kav
