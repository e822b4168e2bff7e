// Lists and wheels. Items that fit the viewport are drawn at compile time: one text per row,
// a highlight per row that shows while the selection bind holds the row's index, and a tap
// per row that writes its index. Items that do not fit, a dynamic or cyclic wheel, and an
// explicit row template are left to the runtime, which recycles a few row instances while
// scrolling; scene lowering checks the template against the viewport afterwards. Rows without
// an "fg_color" of their own draw, highlights included, as if the registry's default (the one
// `kavc cards` prints) were written.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/font/font.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/data_widget_codes.h"
#include "compiler/widgets/repeater_support.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"

namespace kav {

namespace {

using nlohmann::json;

/// `item_height`, else `h` / `visible_rows` when that is positive; a negative height stays.
std::int64_t list_row_height(const json& object, std::int64_t h) {
  std::int64_t row = json_field_i64_or(object, "item_height", 0);
  const std::int64_t visible = json_field_i64_or(object, "visible_rows", 0);
  if (row == 0 && visible > 0) row = h / visible;
  return row;
}

std::int32_t list_initial(std::int64_t selected) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(selected, INT32_MIN, INT32_MAX));
}

struct ListLowering {
  const WidgetLoweringInput& in;
  const json& object;
  std::string type;
  ObjectOrigin origin;
  std::int64_t w = 0;
  std::int64_t h = 0;

  void report(const DiagnosticCode& code, std::string message, std::string_view key) const {
    in.diagnostics.push_back(
        object_diagnostic(code, std::move(message), in.index, object_json_path(in.index, key), key, in.file));
  }

  /// The rows' colour: "fg_color" when it parses (a value that does not counts as left out),
  /// else the registry's default for the widget. None only if the registry lost its default.
  std::optional<ParsedColor> row_color() const {
    return color_or_registry_default(object, type, "fg_color", in.pixel_format);
  }

  void row_template_form(const std::string& name) {
    if (list_row_height(object, h) < 1) {
      report(data_widget_codes::kRowTemplateHeight,
             object_json_path(in.index) + ".item_height is required with row_template", "item_height");
      return;
    }
    RepeaterFields fields = repeater_fields(object, origin, w, h);
    fields.row_height = list_row_height(object, h);
    fields.item_count = repeater_i32(repeater_non_negative(object, "item_count", 0));
    fields.scroll_snapshot = json_field_bool_or(object, "scroll_snapshot", false);
    fields.cyclic = type == "wheel" && json_field_bool_or(object, "cyclic", false);
    in.context.lists.push_back(ListRecord{in.index, name, std::move(fields)});
  }

  void items_form() {
    if (!check_positive_size(type, w, h, in.index, in.diagnostics, in.file)) return;
    std::vector<std::string> items;
    if (const json* list = json_member(object, "items"); list && list->is_array())
      for (const json& item : *list)
        if (item.is_string()) items.push_back(item.get<std::string>());
    const bool wheel = type == "wheel";
    const bool dynamic_wheel = wheel && json_field_bool_or(object, "dynamic_items", false);
    if (items.empty() && !dynamic_wheel) {
      report(data_widget_codes::kListItems, object_json_path(in.index) + " " + type + " requires non-empty items",
             "items");
      return;
    }
    const std::int64_t row = list_row_height(object, h);
    if (row < 1) {
      report(data_widget_codes::kListItemHeight,
             object_json_path(in.index) + " " + type + " requires item_height (or visible_rows)", "item_height");
      return;
    }
    const std::int64_t visible = h / row;
    const std::optional<ParsedColor> fg = row_color();
    if (!fg) {
      scene_table_diagnostic(context_internal_error(type + " fg_color has a registry default"), in.index,
                             in.diagnostics, in.file);
      return;
    }
    const std::uint8_t text_alpha = mul255(fg->alpha, object_opacity(object));
    const std::int64_t selected = json_field_i64_or(object, "selected", 0);
    const auto count = static_cast<std::int64_t>(items.size());
    const bool cyclic = wheel && json_field_bool_or(object, "cyclic", false);
    if (count > visible || dynamic_wheel || cyclic) {
      RepeaterFields fields = repeater_fields(object, origin, w, h);
      fields.items = items;
      fields.row_height = row;
      fields.row_text_color = fg->value;
      fields.item_count = repeater_i32(count);
      fields.scroll_snapshot = json_field_bool_or(object, "scroll_snapshot", false);
      fields.cyclic = cyclic;
      fields.text_opacity = text_alpha;
      recycled(std::move(fields), count, selected);
      return;
    }
    static_rows(items, row, visible, *fg, text_alpha, selected);
  }

  /// The empty text the runtime fills in each generated row: the row font, an empty glyph run
  /// in it and the empty text. Without the font's glyph pack the rows get no text slot.
  void list_text_slot(RepeaterFields& fields) {
    const std::optional<FontChoice> choice =
        resolve_label_font(in.document, object, in.index, in.file, in.reads, in.diagnostics);
    if (!choice || in.resources == nullptr) return;
    const FontPackKey key{choice->path, choice->pixel_size};
    if (!in.resources->font_packs.packs.contains(key)) return;
    const std::uint16_t font_ref = resource_register_font(*in.resources, key);
    if (font_ref == kNoResourceRef) return;
    const std::optional<std::uint32_t> run = resource_register_glyph_run(*in.resources, font_ref, {});
    if (!run) return;
    fields.has_text_slot = true;
    fields.text_glyph_run = *run;
    fields.text_ref = resource_intern_text(*in.resources, "").value_or(kNone16);
  }

  void recycled(RepeaterFields fields, std::int64_t count, std::int64_t selected) {
    // A named list is reached through its generated objects-header API; one without a name
    // cannot be, which is what the finding says and what naming it mends.
    const std::string* name = json_field_str_ptr(object, "name");
    if (name == nullptr || name->empty())
      in.diagnostics.push_back(diagnostic_with_file(
          diagnostic_at_path(make_diagnostic(data_widget_codes::kRowTemplate,
                                             object_json_path(in.index) + ": " + type +
                                                 " lowered to a row template (" + std::to_string(count) +
                                                 " items) that the application cannot reach; give it a \"name\" "
                                                 "to bind it through its generated objects-header API (rows are "
                                                 "clipped to the viewport by the runtime)."),
                             object_json_path(in.index)),
          in.file));
    list_text_slot(fields);
    in.context.lists.push_back(ListRecord{in.index, std::nullopt, std::move(fields)});
    SceneContext& context = in.context;
    if (Result<std::uint16_t> slot =
            context_add_state_bind(context, object_value_bind_name(object, in.index), list_initial(selected),
                                   kSlotValue, context.codes.bind_type.i32, context.codes.state_kind.value, kUnbounded,
                                   {});
        !slot)
      scene_table_diagnostic(slot.error(), in.index, in.diagnostics, in.file);
  }

  /// The row box of item `i`, none when it is empty or leaves the 16-bit range.
  std::optional<DrawBox> row_box(std::int64_t i, std::int64_t row) const {
    const __int128 top = origin.y + static_cast<__int128>(i) * row;
    const __int128 bottom = std::min<__int128>(top + row, static_cast<__int128>(origin.y) + h);
    if (bottom <= top || top < -32768 || bottom > 32767) return std::nullopt;
    const __int128 right = static_cast<__int128>(origin.x) + w;
    if (origin.x < -32768 || right > 32767) return std::nullopt;
    return DrawBox{static_cast<std::int16_t>(origin.x), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
                   static_cast<std::int16_t>(bottom)};
  }

  void static_rows(const std::vector<std::string>& items, std::int64_t row, std::int64_t visible,
                   const ParsedColor& fg, std::uint8_t text_alpha, std::int64_t selected) {
    const std::optional<FontChoice> choice =
        resolve_label_font(in.document, object, in.index, in.file, in.reads, in.diagnostics);
    // Without the font (its finding stands) the rows have nothing to draw.
    if (!choice || in.fonts_refused) return;
    if (in.resources == nullptr) {
      feature_unavailable_diagnostic("text and fonts", object_json_path(in.index, "items"), in.index, in.diagnostics,
                                     in.file);
      return;
    }
    Result<const MeasuringFont*> font = in.text.measuring_font(*choice);
    const FontPackKey key{choice->path, choice->pixel_size};
    if (!font || !in.resources->font_packs.packs.contains(key)) {
      feature_unavailable_diagnostic(font ? "the glyph pack of this text" : font.error().message,
                                     object_json_path(in.index, "items"), in.index, in.diagnostics, in.file);
      return;
    }
    SceneContext& context = in.context;
    const std::string bind = object_value_bind_name(object, in.index);
    Result<std::uint16_t> slot = context_bind_value_plain(context, bind, list_initial(selected));
    if (!slot) {
      scene_table_diagnostic(slot.error(), in.index, in.diagnostics, in.file);
      return;
    }
    const std::uint8_t align = object_text_align(object);
    std::vector<ListEffectSpec> highlights;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::optional<DrawBox> box = row_box(static_cast<std::int64_t>(i), row);
      if (!box) continue;
      // The row's highlight: a quarter of the rows' colour, shown while the row is selected.
      highlights.push_back(
          ListEffectSpec{rect16_of(*box), static_cast<std::uint32_t>(in.items.size()), static_cast<std::uint32_t>(i)});
      push_repeater_fill(in, *box, fg.value, mul255(fg.alpha, 64));
      bool overflow = false;
      const std::optional<PlacedText> placed =
          place_text_in_box(**font, items[i], box->x1, box->y1, box->x2, box->y2, align, overflow);
      if (!placed) continue;
      std::vector<PositionedGlyph> glyphs;
      glyphs.reserve(placed->glyphs.size());
      for (const MeasuredGlyph& g : placed->glyphs) glyphs.push_back({g.glyph, g.x, g.y});
      const std::uint16_t font_ref = resource_register_font(*in.resources, key);
      std::optional<std::uint32_t> run;
      if (font_ref != kNoResourceRef) run = resource_register_glyph_run(*in.resources, font_ref, glyphs);
      if (!run) {
        scene_table_diagnostic(Error{ErrorKind::OutOfRange, "the font or glyph-run table of the scene is full", 0},
                               in.index, in.diagnostics, in.file);
        return;
      }
      in.items.push_back(DrawItem{placed->bounds, DrawGlyphRun{*run, fg.value, font_ref, text_alpha, std::nullopt}});
    }
    if (Result<void> done = context_bind_effect_list(context, *slot, bind, highlights); !done) {
      scene_table_diagnostic(done.error(), in.index, in.diagnostics, in.file);
      return;
    }
    if (type == "wheel")
      if (const std::optional<ParsedColor> band = parse_color_or_none(json_member(object, "bg_color"), in.pixel_format)) {
        const std::int64_t band_h = std::max<std::int64_t>(h / 3, row);
        const std::uint8_t band_opacity = mul255(band->alpha, 150);
        if (auto top = repeater_box(origin.x, origin.y, origin.x + w, origin.y + band_h))
          push_repeater_fill(in, *top, band->value, band_opacity);
        if (auto bottom = repeater_box(origin.x, origin.y + h - band_h, origin.x + w, origin.y + h))
          push_repeater_fill(in, *bottom, band->value, band_opacity);
      }
    const std::int64_t taps = std::min<std::int64_t>(static_cast<std::int64_t>(items.size()), visible);
    for (std::int64_t i = 0; i < taps; ++i) {
      const std::optional<DrawBox> box = row_box(i, row);
      if (!box) continue;
      if (Result<void> done = context_add_behavior(context, in.index, bind, *slot, rect16_of(*box),
                                                   context.codes.event.click, context.codes.action.set_value,
                                                   static_cast<std::uint32_t>(i), context.codes.behavior_route.hit, {});
          !done) {
        scene_table_diagnostic(done.error(), in.index, in.diagnostics, in.file);
        return;
      }
    }
  }
};

}  // namespace

void lower_list_widget(const WidgetLoweringInput& input) {
  lower_box_visual(input);
  if (const std::optional<ObjectOrigin> origin = repeater_origin(input)) {
    ListLowering lowering{input, input.object, std::string(input.type), *origin,
                          json_field_i64_or(input.object, "w", 0), json_field_i64_or(input.object, "h", 0)};
    // Its own events answer to its whole box; registered before the rows' taps, which
    // each keep a target of their own.
    if (const std::optional<DrawBox> box = box_in_i16(origin->x, origin->y, lowering.w, lowering.h))
      register_widget_events(input, *box);
    if (const std::string* row_template = json_field_str_ptr(input.object, "row_template"))
      lowering.row_template_form(*row_template);
    else
      lowering.items_form();
  }
  lower_image_object(input);
}

}  // namespace kav
