// Labels: one UTF-8 text in one font and colour inside the object's box. A static text is
// laid out completely here (one glyph run per line, or one run for a wrapped block); a text
// bound at run time gets only its default text laid out, the way the runtime will lay out
// its updates, and a text state that the runtime rewrites.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/checks/color.h"
#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/project/project_codes.h"
#include "compiler/scene/context/context_records.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/context/scene_events.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"
#include "compiler/scene/lower/text_lines.h"
#include "compiler/widgets/control_codes.h"
#include "compiler/widgets/control_support.h"
#include "compiler/widgets/widget_codes.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"

namespace kav {

namespace {

using nlohmann::json;

const std::string* label_string(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

bool label_flag(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

/// The label's binds, as the front end and the author name them.
struct LabelBinds {
  std::optional<std::string> text;
  std::optional<std::string> color;
  bool visible = false;
};

LabelBinds label_binds(const json& object) {
  LabelBinds binds;
  const std::string* bind = label_string(object, "bind");
  const std::string* target = label_string(object, "bind_target");
  binds.text = object_text_bind(object);
  if (const std::string* color = label_string(object, "__kav_dyn_bind_color"))
    binds.color = *color;
  else if (bind && target && *target == "color")
    binds.color = *bind;
  binds.visible = dyn_bind_visible_target(object).has_value();
  return binds;
}

Diagnostic label_finding(const DiagnosticCode& code, std::string message, std::uint64_t index,
                         std::string_view property, const OptionalPath& file) {
  return object_diagnostic(code, std::move(message), index, object_json_path(index, property), property, file);
}

/// Advice that a static text does not fit: the author may have meant it.
Diagnostic text_clip_advice(std::uint64_t index, const json& object, std::int64_t w, std::int64_t h,
                            std::int64_t line_height, std::uint64_t dropped, const OptionalPath& file) {
  const std::string* name = label_string(object, "name");
  // An unnamed label is named by its place, which the build turns into the one its author wrote.
  const std::string who = name ? quote_name(*name) : object_json_path(index);
  const std::string omitted = dropped > 0 ? ", " + std::to_string(dropped) + " nonempty line(s) omitted" : "";
  Diagnostic advice = make_diagnostic(kTextClippedCode, Severity::Warning,
                                      "Initial static text in " + who + " is clipped within its " + std::to_string(w) +
                                          "x" + std::to_string(h) + " px box (line_height " +
                                          std::to_string(line_height) + " px" + omitted +
                                          "). Review the intended text, font and layout; intentional clipping "
                                          "remains valid.");
  advice = diagnostic_at_property(std::move(advice), static_cast<std::uint32_t>(index), "text");
  advice = diagnostic_with_suggestion(
      std::move(advice), Suggestion{"Inspect the screenshot and source/layout owner. Review w/h, font_size and text "
                                    "alignment, then recompile to check readability; preserve intentional clipping "
                                    "or ellipsis.",
                                    std::nullopt});
  advice.severity = Severity::Information;
  return diagnostic_with_file(std::move(advice), file);
}

/// One glyph run to draw: its box and glyphs relative to the box's top-left corner.
struct TextRecord {
  DrawBox box;
  std::vector<PositionedGlyph> glyphs;
};

class LabelLowering {
 public:
  LabelLowering(const WidgetLoweringInput& input, const json& object, bool checks_reported, std::int64_t lead_x)
      : in_(input), object_(object), checks_reported_(checks_reported), lead_x_(lead_x) {}

  void run() {
    const LabelBinds binds = label_binds(object_);
    const bool wrap = label_flag(object_, "text_wrap");
    if (!parse_text_layout(object_, in_.index, in_.file, binds.text.has_value(), in_.diagnostics)) return;
    if (json_member(object_, "bind") && !binds.text && !binds.color && !binds.visible &&
        !json_member(object_, "events") && !json_member(object_, "callback")) {
      in_.diagnostics.push_back(object_diagnostic(
          widget_codes::kUnsupportedLabelDynamic,
          object_json_path(in_.index) + " label bindings support text, color and visibility", in_.index,
          object_json_path(in_.index), "type", in_.file));
      return;
    }
    const std::string* text = label_string(object_, "text");
    if (text == nullptr) {
      in_.diagnostics.push_back(label_finding(widget_codes::kLabelText, "label requires text", in_.index, "text",
                                              in_.file));
      return;
    }
    const std::optional<FontChoice> choice =
        resolve_label_font(in_.document, object_, in_.index, in_.file, in_.reads, in_.diagnostics);
    // Where the scene's fonts were refused, the rest of the text is still judged below.
    if (!choice && !in_.fonts_refused) return;
    // After the box the parent chain and size were reported once already.
    std::vector<Diagnostic>& checks = box_checks();
    std::vector<std::uint64_t> walk;
    const std::optional<ObjectOrigin> origin =
        validate_object_parent(in_.objects, in_.index, in_.origins, checks, in_.file, walk);
    if (!origin) return;
    w_ = widget_prop_int(object_, "label", "w");
    h_ = widget_prop_int(object_, "label", "h");
    if (!binds.text && !wrap && choice) message_box_room(*choice);
    // A message text its box leaves no height at all is not shown: the box's finding says so.
    if (room_reported_ && json_member(object_, kMsgboxTextKey) != nullptr && h_ < 1) return;
    if (!check_positive_size("label", w_, h_, in_.index, checks, in_.file)) return;
    const std::optional<ParsedColor> color = text_color(binds);
    if (!color) return;
    color_ = *color;
    alpha_ = mul255(color->alpha, object_opacity(object_));
    if (in_.resources == nullptr) {
      feature_unavailable_diagnostic("text and fonts", object_json_path(in_.index, "text"), in_.index,
                                     in_.diagnostics, in_.file);
      return;
    }
    x0_ = origin->x + lead_x_;
    y0_ = origin->y;
    if (in_.fonts_refused) {
      // The font's finding stands for the text; the events it answers to, static or bound,
      // are still judged.
      register_events();
      return;
    }
    Result<const MeasuringFont*> font = in_.text.measuring_font(*choice);
    const FontPackKey key{choice->path, choice->pixel_size};
    if (!font || !in_.resources->font_packs.packs.contains(key)) {
      feature_unavailable_diagnostic(font ? "the glyph pack of this text" : font.error().message,
                                     object_json_path(in_.index, "text"), in_.index, in_.diagnostics, in_.file);
      return;
    }
    font_ = *font;
    key_ = key;
    pack_ = &font_for_pack(in_.resources->font_packs, key);
    align_ = object_text_align_code();
    const std::string* overflow = label_string(object_, "overflow");
    ellipsis_ = overflow && *overflow == "ellipsis";
    if (binds.text)
      bound_text(*text, *binds.text, binds.color, wrap);
    else
      static_text(*text, binds.color, wrap);
  }

 private:
  /// The text's colour: its own "fg_color", else the registry default of the widget that
  /// owns the text (a label's is white), as `kavc cards` prints it. None after a finding.
  std::optional<ParsedColor> text_color(const LabelBinds& binds) {
    if (json_member(object_, "fg_color") != nullptr)
      return optional_color_property(object_, "fg_color", in_.pixel_format, static_cast<std::uint32_t>(in_.index),
                                     in_.diagnostics, in_.file);
    if (const std::optional<std::string> fallback = widget_prop_str(object_, in_.type, "fg_color"))
      if (auto parsed = parse_color(json(*fallback), in_.pixel_format)) return *parsed;
    missing_text_color(binds);
    return std::nullopt;
  }

  /// A text without a colour draws nothing. Named after the object that owns the text (a
  /// button's caption is the button's). A bind that only this text would carry (its text, or
  /// a label's colour) would reach the application's headers while driving nothing, so such
  /// a text is refused.
  void missing_text_color(const LabelBinds& binds) {
    const std::optional<std::string>& bind = binds.text || in_.type != "label" ? binds.text : binds.color;
    if (!bind) {
      // A widget that draws in its own fg_color has already said it has none.
      const std::string path = object_json_path(in_.index, "fg_color");
      if (std::none_of(in_.diagnostics.begin(), in_.diagnostics.end(),
                       [&](const Diagnostic& found) { return found.path == path; }))
        check_visual_color_present(in_.type, "fg_color", in_.index, in_.diagnostics, in_.file);
      return;
    }
    Diagnostic refused = label_finding(lower_codes::kMissingVisualColor,
                                       std::string(in_.type) + " has no fg_color; its text is bound at run time to " +
                                           quote_name(*bind) + " and would never be drawn",
                                       in_.index, "fg_color", in_.file);
    refused.severity = Severity::Error;
    in_.diagnostics.push_back(std::move(refused));
  }

  std::uint8_t object_text_align_code() const {
    const json* align = json_member(object_, "text_align");
    if (align == nullptr) return kTextAlignLeft;
    if (align->is_string()) {
      const auto& name = align->get_ref<const std::string&>();
      return name == "center" ? kTextAlignCenter : name == "right" ? kTextAlignRight : kTextAlignLeft;
    }
    if (align->is_number_integer()) {
      const auto code = align->get<std::int64_t>();
      return code == 2 ? kTextAlignCenter : code == 3 ? kTextAlignRight : kTextAlignLeft;
    }
    return kTextAlignLeft;
  }

  std::int64_t line_height() const { return std::max<std::int64_t>(pack_->ascent - pack_->descent, 1); }

  /// A message box's title and text, and its button captions, share what its width leaves
  /// them, and its text what its height leaves it. When the box does not hold them, one
  /// finding names every size to change: the least width that holds every part (wider still
  /// when the text would otherwise need more height than the screen has) and the least
  /// height that holds the text at that width, measured in the texts' own font, so that at
  /// those sizes nothing is clipped. Every part of the box names the same, and the clipped
  /// text is not advised on as well.
  void message_box_room(const FontChoice& choice) {
    const json* room = json_member(object_, kMsgboxWidthKey);
    if (room == nullptr || in_.resources == nullptr) return;
    const std::optional<std::int64_t> box_w = json_field_i64(*room, "w");
    const std::optional<std::int64_t> box_h = json_field_i64(*room, "h");
    const std::optional<std::int64_t> beside_text = json_field_i64(*room, "beside_text");
    const json* groups = json_member(*room, "groups");
    Result<const MeasuringFont*> font = in_.text.measuring_font(choice);
    // Without its font or its box the steps below report what is missing.
    if (!box_w || !box_h || !beside_text || groups == nullptr || !groups->is_array() || !font ||
        !in_.resources->font_packs.packs.contains(FontPackKey{choice.path, choice.pixel_size}))
      return;
    std::int64_t wide = *box_w;
    std::vector<std::string> short_of;
    // The message text, whose height follows the width its group is given.
    const std::string* text = nullptr;
    std::int64_t text_count = 1, text_beside = 0;
    for (const json& group : *groups) {
      const std::optional<std::int64_t> count = json_field_i64(group, "count");
      const std::optional<std::int64_t> beside = json_field_i64(group, "beside");
      const std::string* part = json_field_str_ptr(group, "part");
      const json* texts = json_member(group, "texts");
      if (!count || *count < 1 || !beside || part == nullptr || texts == nullptr || !texts->is_array()) return;
      std::int64_t widest = 0;
      for (const json& held : *texts) {
        const std::string* one = json_field_str_ptr(held, "text");
        if (one == nullptr) continue;
        const std::optional<std::int64_t> height = json_field_i64(held, "h");
        // As the part that draws it lays it out: clipped, centred or left-aligned.
        const std::uint8_t align = json_field_str_or(held, "align", "") == "center" ? kTextAlignCenter : kTextAlignLeft;
        const std::optional<std::int64_t> least = static_text_width(**font, *one, height, false, align);
        // A text no width holds (taller than its part) is the clipped text's advice.
        if (!least) return;
        widest = std::max(widest, *least);
        if (!height) {
          text = one;
          text_count = *count;
          text_beside = *beside;
        }
      }
      const std::int64_t holds = *count * widest + *beside;
      if (holds > *box_w) short_of.push_back("its " + *part);
      wide = std::max(wide, holds);
    }
    // The text as laid out in its part, left-aligned and clipped, at a box `width` wide.
    const auto text_height = [&](std::int64_t width) -> std::optional<std::int64_t> {
      if (text == nullptr) return std::int64_t{0};
      const std::int64_t part_w = std::max<std::int64_t>((width - text_beside) / text_count, 1);
      const std::optional<std::int64_t> needed = static_text_height(**font, *text, part_w, false, kTextAlignLeft);
      if (!needed) return std::nullopt;
      return *beside_text + *needed;
    };
    // A text taller than the screen is cut by it: a wider box that the screen still holds
    // may keep it shorter.
    const std::optional<std::int64_t> screen_w = json_field_i64(*room, "screen_w");
    const std::optional<std::int64_t> screen_h = json_field_i64(*room, "screen_h");
    if (text != nullptr && screen_w && screen_h && *screen_h > *beside_text) {
      const std::optional<std::int64_t> at_width = text_height(wide);
      if (at_width && *at_width > *screen_h) {
        const std::optional<std::int64_t> on_screen =
            static_text_width(**font, *text, *screen_h - *beside_text, false, kTextAlignLeft);
        if (on_screen && text_count * *on_screen + text_beside <= *screen_w)
          wide = std::max(wide, text_count * *on_screen + text_beside);
      }
    }
    const std::optional<std::int64_t> tall = text_height(wide);
    // No height holds a word wider than the text's part: the clipped text's advice says so.
    if (!tall) return;
    const bool too_narrow = wide > *box_w;
    const bool too_short = text != nullptr && *tall > *box_h;
    if (!too_narrow && !too_short) return;
    room_reported_ = true;
    const bool text_hidden = text != nullptr && *box_h - *beside_text < 1;
    // Whether a part besides the text is clipped: a group the width leaves short that is not
    // the text alone.
    const bool rest_clipped =
        std::any_of(short_of.begin(), short_of.end(), [](const std::string& p) { return p != "its text"; });
    // The text the box as written clips is named once, with its width's group when that is
    // short as well.
    const std::optional<std::int64_t> tall_as_written = text_height(*box_w);
    const bool text_clipped = text != nullptr && (!tall_as_written || *tall_as_written > *box_h);
    if (text_clipped &&
        std::none_of(short_of.begin(), short_of.end(), [](const std::string& p) { return p.ends_with(" text"); }))
      short_of.push_back("its text");
    std::string what;
    for (const std::string& part : short_of) what += (what.empty() ? "" : ", and ") + part;
    const std::string field = too_narrow ? "w" : "h";
    const std::string path = object_json_path(in_.index, field);
    std::string size = too_narrow && too_short ? std::to_string(*box_w) + " x " + std::to_string(*box_h) + " px"
                       : too_narrow            ? std::to_string(*box_w) + " px wide"
                                               : std::to_string(*box_h) + " px tall";
    std::string fate = !text_hidden ? "it is clipped"
                       : rest_clipped ? "its text will not be shown and the rest is clipped"
                                      : "it will not be shown";
    std::string sizes;
    if (too_narrow) sizes = "w to at least " + std::to_string(wide);
    if (too_narrow && too_short) sizes += " and ";
    if (too_short) sizes += "h to at least " + std::to_string(*tall);
    Diagnostic advice = object_diagnostic(
        kMsgboxCode, path + ": a msgbox " + size + " has no room for " + what + "; " + fate + " (set " + sizes + ")",
        in_.index, path, field, in_.file);
    advice.severity = Severity::Warning;  // the rest of the box is drawn
    in_.diagnostics.push_back(std::move(advice));
  }

  std::optional<DrawBox> object_box() {
    std::optional<DrawBox> box = box_in_i16(x0_, y0_, w_, h_);
    if (!box) check_rect_coordinate_range(in_.index, box_checks(), in_.file);
    return box;
  }

  /// Where findings about the object's placement go: nowhere when the box reported them.
  std::vector<Diagnostic>& box_checks() { return checks_reported_ ? repeated_ : in_.diagnostics; }

  /// The font and glyph run of a record; none (reported) when a table is full.
  std::optional<std::pair<std::uint16_t, std::uint32_t>> register_run(std::span<const PositionedGlyph> glyphs) {
    const std::uint16_t font = resource_register_font(*in_.resources, key_);
    std::optional<std::uint32_t> run;
    if (font != kNoResourceRef) run = resource_register_glyph_run(*in_.resources, font, glyphs);
    if (!run) {
      const std::string why = glyphs.size() > 0xFFFF ? "the text has more than 65535 glyphs"
                                                     : "the font or glyph-run table of the scene is full";
      scene_table_diagnostic(Error{ErrorKind::OutOfRange, why, 0}, in_.index, in_.diagnostics, in_.file);
      return std::nullopt;
    }
    return std::pair{font, *run};
  }

  void static_text(const std::string& text, const std::optional<std::string>& color_bind, bool wrap) {
    bool clipped = false;
    std::uint64_t dropped = 0;
    std::vector<TextRecord> records;
    if (!wrap) {
      const json* space = json_member(object_, "text_line_space");
      const std::int64_t line_space =
          space && space->is_number_integer() ? std::clamp<std::int64_t>(space->get<std::int64_t>(), 0, 4096) : 0;
      const std::string* valign = label_string(object_, "text_vertical_align");
      const StaticLines lines = layout_static_lines(*font_, text, w_, h_, ellipsis_, line_space, clipped);
      dropped = lines.dropped;
      // The line boxes may leave 16 bits where the ink does not; placement drops such lines.
      const DrawBox whole{static_cast<std::int16_t>(std::clamp<std::int64_t>(x0_, INT16_MIN, INT16_MAX)),
                          static_cast<std::int16_t>(std::clamp<std::int64_t>(y0_, INT16_MIN, INT16_MAX)),
                          static_cast<std::int16_t>(std::clamp<std::int64_t>(x0_ + w_, INT16_MIN, INT16_MAX)),
                          static_cast<std::int16_t>(std::clamp<std::int64_t>(y0_ + h_, INT16_MIN, INT16_MAX))};
      for (PlacedText& placed : place_static_lines(*font_, lines.lines, whole, align_, valign ? *valign : "auto",
                                                   line_space, clipped)) {
        TextRecord record{placed.bounds, {}};
        record.glyphs.reserve(placed.glyphs.size());
        for (const MeasuredGlyph& g : placed.glyphs) record.glyphs.push_back({g.glyph, g.x, g.y});
        records.push_back(std::move(record));
      }
    } else {
      const std::optional<DrawBox> box = object_box();
      if (!box) return;
      WrappedGlyphs wrapped = layout_wrapped_glyphs(*pack_, normalize_newlines(text), w_, h_, align_, ellipsis_, true);
      dropped = wrapped.dropped;
      if (wrapped.dropped > 0 || wrapped.overflow) clipped = true;
      records.push_back({*box, std::move(wrapped.glyphs)});
    }
    if (clipped && !room_reported_) in_.diagnostics.push_back(text_clip_advice(in_.index, object_, w_, h_, line_height(), dropped, in_.file));
    std::vector<std::uint32_t> drawn;
    for (const TextRecord& record : records) {
      const auto run = register_run(record.glyphs);
      if (!run) return;
      drawn.push_back(static_cast<std::uint32_t>(in_.items.size()));
      in_.items.push_back(DrawItem{record.box, DrawGlyphRun{run->second, color_.value, run->first, alpha_, std::nullopt}});
    }
    if (const std::optional<std::string> token = theme_property_ref(object_, "fg_color"))
      for (std::uint32_t item : drawn)
        if (Result<std::uint16_t> slot = context_theme_color_prop(in_.context, *token, color_.value, item); !slot) {
          scene_table_diagnostic(slot.error(), in_.index, in_.diagnostics, in_.file);
          return;
        }
    if (color_bind && !drawn.empty()) {
      const auto& c = in_.context.codes;
      Result<std::uint16_t> slot =
          context_add_state_bind(in_.context, *color_bind, static_cast<std::int32_t>(color_.value), kSlotColor,
                                 c.bind_type.color, c.state_kind.color, kUnbounded, drawn);
      if (!slot) {
        scene_table_diagnostic(slot.error(), in_.index, in_.diagnostics, in_.file);
        return;
      }
      for (std::uint32_t item : drawn) draw_item_set_state_slot(in_.items, item, *slot);
    }
    register_events();
  }

  /// The text's events and callback, answering to its box.
  void register_events() {
    if (const std::optional<DrawBox> box = box_in_i16(x0_, y0_, w_, h_)) register_widget_events(in_, object_, *box);
  }

  void bound_text(const std::string& raw, const std::string& text_bind, const std::optional<std::string>& color_bind,
                  bool wrap) {
    const std::string text = normalize_newlines(raw);
    const auto width = static_cast<std::int16_t>(std::min<std::int64_t>(w_, INT16_MAX));
    const auto height = static_cast<std::int16_t>(std::min<std::int64_t>(h_, INT16_MAX));
    // The slot holds the first text as the device lays it out again; what actions write into
    // it later is given the same lines (lay_out_set_texts).
    in_.resources->slot_text_layouts.try_emplace(text_bind, SlotTextLayout{key_, width, height, align_, ellipsis_, wrap});
    const std::optional<std::uint16_t> pooled =
        resource_intern_text(*in_.resources, slot_text_lines(*pack_, text, width, height, align_, ellipsis_, wrap));
    if (!pooled) {
      in_.diagnostics.push_back(text_defaults_range_diagnostic(static_cast<std::uint32_t>(in_.index), in_.file));
      return;
    }
    const std::int64_t lh = line_height();
    if (!wrap && text.find('\n') != std::string::npos) {
      std::optional<std::pair<std::string_view, std::string>> refused;
      if (align_ == kTextAlignLeft && ellipsis_)
        refused = {"overflow", "default multiline text requires overflow: clip"};
      else if (align_ != kTextAlignLeft)
        refused = {"text_align", "default multiline text requires text_align: left"};
      else if (h_ < 2 * lh)
        refused = {"h", "default multiline text needs h >= " + std::to_string(2 * lh) +
                            " px for this font (line height " + std::to_string(lh) + " px); current h is " +
                            std::to_string(h_) + " px"};
      if (refused) {
        std::string message = refused->second;
        if (object_type(object_) == "label" && !label_flag(object_, "input"))
          message += ". For per-line alignment or ellipsis, set text_wrap: true and allow at least one full font line";
        in_.diagnostics.push_back(label_finding(kTextMultilineBindCode, message, in_.index, refused->first, in_.file));
        return;
      }
    }
    const std::optional<DrawBox> box = object_box();
    if (!box) return;
    const std::vector<PositionedGlyph> glyphs = wrap_label_text(*pack_, text, width, height, align_, ellipsis_, wrap);
    const auto run = register_run(glyphs);
    if (!run) return;
    const auto item = static_cast<std::uint32_t>(in_.items.size());
    Result<std::uint16_t> slot = context_bind_text(in_.context, text_bind, *pooled, item, align_, ellipsis_, wrap,
                                                   label_flag(object_, "input"));
    if (!slot) {
      scene_table_diagnostic(slot.error(), in_.index, in_.diagnostics, in_.file);
      return;
    }
    in_.items.push_back(DrawItem{*box, DrawGlyphRun{run->second, color_.value, run->first, alpha_, *slot}});
    if (const std::optional<std::string> token = theme_property_ref(object_, "fg_color"))
      if (Result<std::uint16_t> theme = context_theme_color_prop(in_.context, *token, color_.value, item); !theme)
        scene_table_diagnostic(theme.error(), in_.index, in_.diagnostics, in_.file);
    if (color_bind)
      if (Result<std::uint16_t> bound = context_bind_color_prop(in_.context, *color_bind, color_.value, item); !bound)
        scene_table_diagnostic(bound.error(), in_.index, in_.diagnostics, in_.file);
    register_events();
  }

  const WidgetLoweringInput& in_;
  const json& object_;
  bool checks_reported_ = false;
  std::int64_t lead_x_ = 0;  ///< the text's box starts this far right of the object's origin
  bool room_reported_ = false;  ///< a message box named the sizes its parts need
  std::vector<Diagnostic> repeated_;
  std::int64_t x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
  ParsedColor color_;
  std::uint8_t alpha_ = 255;
  std::uint8_t align_ = kTextAlignLeft;
  bool ellipsis_ = false;
  const MeasuringFont* font_ = nullptr;
  const RasterizedFontPack* pack_ = nullptr;
  FontPackKey key_;
};

}  // namespace

void lower_label_object(const WidgetLoweringInput& input, const json& object, bool checks_reported,
                        std::int64_t lead_x) {
  LabelLowering(input, object, checks_reported, lead_x).run();
}

void lower_label_widget(const WidgetLoweringInput& input) {
  // A message box's text that its box leaves no room for has no box of its own to draw: its
  // text lowering names the height the box needs instead of an empty size.
  const bool roomless_message_text =
      json_member(input.object, kMsgboxTextKey) != nullptr && widget_prop_int(input.object, "label", "h") < 1;
  if (!roomless_message_text) {
    lower_box_visual(input);
    lower_image_object(input);
  }
  lower_label_object(input, input.object, true);
}

void lower_object_text(const WidgetLoweringInput& input, bool owner_bound) {
  const json* text = json_member(input.object, "text");
  if (text == nullptr || !text->is_string()) {
    controls::report_bound_part_missing(input, "text", "text");
    return;
  }
  json copy = input.object;
  copy["type"] = "label";
  copy.erase("events");
  copy.erase("callback");
  const json* dynamic = json_member(copy, "dynamic");
  const std::string* target = label_string(copy, "bind_target");
  if (owner_bound && dynamic && dynamic->is_array() && !dynamic->empty()) {
    copy.erase("__kav_dyn_bind_color");
    if (target && *target == "color") {
      copy.erase("bind");
      copy.erase("bind_target");
    }
  }
  target = label_string(copy, "bind_target");
  if (!(target && (*target == "visible" || *target == "color" || *target == "text"))) {
    copy.erase("bind");
    copy.erase("bind_target");
  }
  // A checkbox's or radio's caption stands beside its mark, in the rest of the box.
  const std::string type(input.type);
  const std::int64_t w = widget_prop_int(input.object, type, "w");
  const std::int64_t lead = check_caption_lead(input.object, type, w, widget_prop_int(input.object, type, "h"));
  if (lead > 0) {
    if (w - lead < 1) {
      input.diagnostics.push_back(object_diagnostic(
          control_codes::kCheckCaption,
          type + " caption has no room beside its mark: w " + std::to_string(w) + " leaves nothing after the " +
              std::to_string(lead) + " px its mark and gap take; make w at least " + std::to_string(lead + 1) +
              " for a caption, or write the text as a label beside it",
          input.index, object_json_path(input.index, "w"), "w", input.file));
      return;
    }
    copy["w"] = w - lead;
  }
  lower_label_object(input, copy, true, lead);
}

}  // namespace kav
