// Message lists: a conversation viewport of incoming and outgoing bubbles. With a row
// template the runtime recycles the rows and the list gets its value bind; without one a
// compile-time preview draws alternating bubbles.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/repeater_support.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"

namespace kav {

namespace {

/// A colour of the message list: as written, else the registry's default (which holds one
/// for each of its colours).
std::uint32_t message_list_color(const WidgetLoweringInput& input, std::string_view key) {
  // Only the value is returned, so a parsed alpha goes no further; the preview draws its bubbles
  // at a fixed opacity of 255.
  return color_or_registry_default(input.object, "message_list", key, input.pixel_format).value_or(ParsedColor{}).value;
}

/// Stops at the first bubble that starts below the list or below a 16-bit box, so a huge
/// `item_count` never runs the loop unbounded.
void draw_message_preview(const WidgetLoweringInput& input, ObjectOrigin origin, std::int64_t w, std::int64_t h) {
  const nlohmann::json& object = input.object;
  const std::int64_t margin = repeater_non_negative(object, "side_margin", 12);
  const std::int64_t gap = repeater_non_negative(object, "message_gap", 8);
  // A row of at least 1 makes each top lie below the one before, as long as the gap is not
  // negative. The early return in the loop depends on that to end a huge count.
  const std::int64_t row = std::max<std::int64_t>(json_field_i64_or(object, "item_height", 48), 1);
  const std::int64_t count = json_field_i64_or(object, "item_count", 4);
  // Widened to 128 bits because w * 76 could overflow 64 bits for an extreme width. A width of 240
  // gives 182, rounded down.
  const std::int64_t default_width = std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<__int128>(w) * 76 / 100), 1);
  std::int64_t max_width = json_field_i64_or(object, "max_bubble_width", 0);
  // A zero or negative "max_bubble_width" counts as left out.
  if (max_width <= 0) max_width = default_width;
  const std::uint32_t incoming = message_list_color(input, "incoming_color");
  const std::uint32_t outgoing = message_list_color(input, "outgoing_color");
  if (count < 1) return;
  // The span goes negative when the two margins are wider than the list; the bubble then falls
  // back to one pixel. With w 240, margin 12 and the default width, the span is 216 and the bubble
  // 182, so incoming bubbles start at origin + 12 and outgoing ones at origin + 240 - 12 - 182 =
  // origin + 46.
  const __int128 span = static_cast<__int128>(w) - 2 * static_cast<__int128>(margin);
  const std::int64_t bubble = static_cast<std::int64_t>(std::max<__int128>(std::min<__int128>(span, max_width), 1));
  const __int128 incoming_x = static_cast<__int128>(origin.x) + margin;
  const __int128 outgoing_x = static_cast<__int128>(origin.x) + w - margin - bubble;
  const __int128 end_y = static_cast<__int128>(origin.y) + h;
  // Even indices are incoming, odd ones outgoing. In a list 100 high with rows of 48 and a gap of
  // 8, the tops are 0, 56 and 112: two bubbles are drawn, the second cut from 104 to 100, and the
  // third ends the loop.
  for (std::int64_t j = 0; j < count; ++j) {
    const __int128 top = origin.y + static_cast<__int128>(j) * (static_cast<__int128>(row) + gap);
    if (top >= end_y || top > 32767) return;
    const __int128 left = j % 2 == 0 ? incoming_x : outgoing_x;
    const __int128 right = left + bubble;
    const __int128 bottom = std::min<__int128>(top + row, end_y);
    // Skips rather than returns: a bubble above the 16-bit range may be followed by one inside it,
    // and the other side may fit where this one does not. The narrowing casts below rely on this
    // check.
    if (left < -32768 || right > 32767 || top < -32768 || bottom > 32767) continue;
    push_repeater_fill(input,
                       DrawBox{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                               static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)},
                       j % 2 == 0 ? incoming : outgoing, 255);
  }
}

}  // namespace

void lower_message_list_widget(const WidgetLoweringInput& input) {
  lower_box_visual(input);
  const std::optional<ObjectOrigin> origin = repeater_origin(input);
  if (!origin) return;
  const std::int64_t w = json_field_i64_or(input.object, "w", 0);
  const std::int64_t h = json_field_i64_or(input.object, "h", 0);
  const std::string* row_template = json_field_str_ptr(input.object, "row_template");
  // The preview returns before a bind is made, so a "bind" on a list without a template registers
  // nothing here.
  if (row_template == nullptr) {
    draw_message_preview(input, *origin, w, h);
    return;
  }
  SceneContext& context = input.context;
  const std::string* bind = json_field_str_ptr(input.object, "bind");
  // Without a written bind the name comes from the object's index, for example "__obj3_value" for
  // object 3.
  const std::string name = bind ? *bind : "__obj" + std::to_string(input.index) + "_value";
  // The bind starts at 0 and is added before the list record, so a failure here leaves a finding
  // and no record.
  if (Result<std::uint16_t> slot = context_add_state_bind(context, name, 0, kSlotValue, context.codes.bind_type.i32,
                                                          context.codes.state_kind.value, kUnbounded, {});
      !slot) {
    scene_table_diagnostic(slot.error(), input.index, input.diagnostics, input.file);
    return;
  }
  // Scene lowering finds the template's bubble and text slots.
  const nlohmann::json& object = input.object;
  RepeaterFields fields = repeater_fields(object, *origin, w, h);
  fields.is_message_list = true;
  // A missing height becomes 1 here, not the 48 the preview assumes, and a zero or negative one is
  // raised to 1 as well.
  fields.row_height = std::max<std::int64_t>(json_field_i64_or(object, "item_height", 1), 1);
  fields.item_count = repeater_i32(repeater_non_negative(object, "item_count", 0));
  fields.scroll_snapshot = json_field_bool_or(object, "scroll_snapshot", true);
  const std::int64_t default_width = static_cast<std::int64_t>(static_cast<__int128>(w) * 76 / 100);
  // These initialisers are positional: padding x, padding y, gap, side margin, bubble width,
  // message height. Keep them in the order of the struct's members, since a swap of two would
  // still compile.
  fields.message_metrics = {repeater_u16(repeater_non_negative(object, "bubble_padding_x", 14)),
                            repeater_u16(repeater_non_negative(object, "bubble_padding_y", 10)),
                            repeater_u16(repeater_non_negative(object, "message_gap", 8)),
                            repeater_u16(repeater_non_negative(object, "side_margin", 12)),
                            repeater_u16(repeater_non_negative(object, "max_bubble_width", default_width)),
                            repeater_u16(repeater_non_negative(object, "max_message_height", 320))};
  fields.incoming_color = message_list_color(input, "incoming_color");
  fields.outgoing_color = message_list_color(input, "outgoing_color");
  // Incoming text reads "message_text_color"; only outgoing text has a key named after its side.
  fields.incoming_text_color = message_list_color(input, "message_text_color");
  fields.outgoing_text_color = message_list_color(input, "outgoing_text_color");
  input.context.lists.push_back(ListRecord{input.index, *row_template, std::move(fields)});
}

}  // namespace kav
