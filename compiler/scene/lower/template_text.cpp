// Texts in templates: every instance of a template shows its own text, so the template keeps
// only the default one, pooled and laid out as a glyph run the way the runtime lays out each
// instance's text, and the slot the instance writes it through.

#include "compiler/scene/lower/template_text.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/scene/lower/text_lines.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/widget/widget.h"

namespace kav {

namespace {

using nlohmann::json;

/// The position of a font the registry handed out in the scene's reference table. The table
/// was taken from the registry after the object walk and may have grown since (a baked tile),
/// so a font first used by a template is appended rather than assumed at its registry index.
std::optional<std::uint16_t> template_font_scene_ref(LoweringState& state, std::uint16_t registry_ref) {
  // Callers check state.resources for null first, and registry_ref must be an index the registry
  // returned, since neither is tested here.
  const ResourceRef& ref = state.resources->resource_refs[registry_ref];
  // Both the id and the kind must match, because the two tables can hold the same resource at
  // different positions. A font at registry index 5 may sit at 7 here if two other entries were
  // added in between.
  for (std::size_t k = 0; k < state.res_refs.size(); ++k)
    if (state.res_refs[k].resource_id == ref.resource_id && state.res_refs[k].kind == ref.kind)
      return static_cast<std::uint16_t>(k);
  // The index kNoResourceRef means "no resource", so the table stops growing before an entry could
  // receive it.
  if (state.res_refs.size() >= kNoResourceRef) return std::nullopt;
  state.res_refs.push_back(scene_resource_ref(ref));
  return static_cast<std::uint16_t>(state.res_refs.size() - 1);
}

/// The member's text colour, else its type's registry default as for a text in the scene;
/// none after a reported error or a warning that a text without any colour draws nothing.
std::optional<ParsedColor> template_text_color(LoweringState& state, const json& member, std::uint64_t index) {
  if (json_member(member, "fg_color") == nullptr) {
    // The default comes as a plain string and is wrapped in JSON so that it passes through the
    // same parser as a written colour. A default that doesn't parse is treated like a missing one.
    if (const std::optional<std::string> fallback = widget_prop_str(member, object_type(member), "fg_color"))
      if (auto parsed = parse_color(json(*fallback), state.pixel_format)) return *parsed;
    check_visual_color_present(object_type(member), "fg_color", index, state.diagnostics, state.in.path);
    return std::nullopt;
  }
  return optional_color_property(member, "fg_color", state.pixel_format, static_cast<std::uint32_t>(index),
                                 state.diagnostics, state.in.path);
}

/// The font findings of an object were reported when the scene's characters were collected;
/// only those not reported then are added.
void keep_new_template_findings(LoweringState& state, std::vector<Diagnostic> found) {
  // A finding counts as already reported only if the whole diagnostic compares equal, so the same
  // problem on another object is still added.
  for (Diagnostic& diagnostic : found)
    if (std::find(state.diagnostics.begin(), state.diagnostics.end(), diagnostic) == state.diagnostics.end())
      state.diagnostics.push_back(std::move(diagnostic));
}

// The returned function holds a reference to state and must not outlive it. Its findings go to the
// list passed at call time, not to state.diagnostics.
LabelFontResolver template_font_resolver(const LoweringState& state) {
  return [&state](const json& object, std::uint64_t object_index,
                  std::vector<Diagnostic>& found) -> std::optional<FontKey> {
    std::optional<FontChoice> choice =
        resolve_label_font(state.in.root, object, object_index, state.in.path, state.in.reads, found);
    if (!choice) return std::nullopt;
    return FontKey{std::move(choice->path), choice->pixel_size};
  };
}

// The wrapper is static because a reference to it is handed out, which has to stay valid after the
// call returns.
const LabelTextWrapper& template_text_wrapper() {
  static const LabelTextWrapper wrapper = wrap_label_text;
  return wrapper;
}

// Extents are clamped before narrowing so that they can't wrap: -3 becomes 0 and 40000 becomes
// 32767.
std::int16_t template_box_extent(std::int64_t extent) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(extent, 0, INT16_MAX));
}

}  // namespace

// The stem is the prefix of the member's slot names. A member named "title" yields "title_TEXT",
// and an unnamed one at index 7 yields "__obj7_TEXT". An empty name counts as no name.
std::string template_slot_stem(const json& member, std::uint64_t index) {
  if (const std::string* name = json_field_str_ptr(member, "name"); name && !name->empty()) return *name;
  return "__obj" + std::to_string(index);
}

// The origin is taken relative to the parent of the template's root, not to the root, so the
// root's own offset stays in the result. With the parent at (100, 50), a member at (130, 70) gets
// (30, 20). If the root has no parent, or the parent has no origin, the member's origin is
// returned unchanged.
std::optional<ObjectOrigin> template_member_origin(const LoweringState& state, const TemplateRecord& record,
                                                  std::uint64_t index) {
  if (index >= state.origins.size() || !state.origins[index]) return std::nullopt;
  ObjectOrigin at = *state.origins[index];
  if (const std::optional<std::uint64_t> holder = object_parent(state.objects, record.root);
      holder && *holder < state.origins.size() && state.origins[*holder]) {
    at.x = sat_sub(at.x, state.origins[*holder]->x);
    at.y = sat_sub(at.y, state.origins[*holder]->y);
  }
  return at;
}

// Returns the position of the new slot in record.slots. Slots are only appended, so a position
// stays good while later ones are added, but a reference to a slot may not survive the next
// append.
std::optional<std::uint16_t> append_template_slot(LoweringState& state, TemplateRecord& record, TemplateSlot slot,
                                                  std::uint64_t index) {
  // Stopping at kNone16 entries means that value is never returned as a slot index.
  if (record.slots.size() >= kNone16) {
    scene_table_diagnostic(Error{ErrorKind::OutOfRange, "template " + record.name + " needs more than 65535 slots", 0},
                           index, state.diagnostics, state.in.path);
    return std::nullopt;
  }
  record.slots.push_back(std::move(slot));
  return static_cast<std::uint16_t>(record.slots.size() - 1);
}

void lower_template_text(LoweringState& state, TemplateRecord& record, const json& member, std::uint64_t index,
                         DrawBox box, const std::string& stem) {
  // A member without a string text is skipped without a finding.
  const json* text_member = json_member(member, "text");
  if (text_member == nullptr || !text_member->is_string()) return;
  // Every instance sets its own text, so the layout is checked as for a bound text.
  if (!parse_text_layout(member, index, state.in.path, true, state.diagnostics)) return;
  if (state.resources == nullptr) {
    feature_unavailable_diagnostic("template text", object_json_path(index, "text"), index, state.diagnostics,
                                   state.in.path);
    return;
  }
  const std::string type = object_type(member);
  const std::optional<ParsedColor> color = template_text_color(state, member, index);
  if (!color) return;

  // Font findings are gathered apart from state.diagnostics, because some may repeat what was
  // already reported; they are filtered only when no font results.
  std::vector<Diagnostic> font_findings;
  const std::optional<FontChoice> choice =
      resolve_label_font(state.in.root, member, index, state.in.path, state.in.reads, font_findings);
  if (!choice) {
    keep_new_template_findings(state, std::move(font_findings));
    return;
  }
  const FontKey key{choice->path, choice->pixel_size};
  if (!state.resources->font_packs.packs.contains(key)) {
    feature_unavailable_diagnostic("the glyph pack of this text", object_json_path(index, "text"), index,
                                   state.diagnostics, state.in.path);
    return;
  }
  ResourceRegistry& registry = *state.resources;

  // Newlines are normalized before pooling, so the pooled default and the second layout below work
  // on the same characters.
  const std::string text = normalize_newlines(text_member->get_ref<const std::string&>());
  const std::optional<std::uint16_t> pooled = resource_intern_text(registry, text);
  if (!pooled) {
    state.diagnostics.push_back(diagnostic_with_file(
        make_diagnostic(lower_codes::kTextDefaultCapacity, "template text default for " + stem +
                                                                " exceeds the KSB text-default pool"),
        state.in.path));
    return;
  }

  // Opacity is folded into the colour's alpha once; the same value then serves the layout input
  // and the draw item.
  const std::uint8_t alpha = mul255(color->alpha, object_opacity(member));
  TextLayoutInput layout;
  layout.left = static_cast<std::uint16_t>(box.x1);
  layout.top = static_cast<std::uint16_t>(box.y1);
  layout.right = static_cast<std::uint16_t>(box.x2);
  layout.bottom = static_cast<std::uint16_t>(box.y2);
  layout.colour = color->value;
  layout.alpha = alpha;
  layout.object_index = static_cast<std::uint32_t>(index);
  // The count taken here shows afterwards whether the layout reported its own failure. If it
  // returns no run and added nothing, the generic "table is full" error is reported, so a failure
  // is never silent or reported twice.
  const std::size_t findings_before = state.diagnostics.size();
  std::optional<TextGlyphRun> run = check_text_layout(registry, member, state.in.path, layout, state.diagnostics,
                                                      template_font_resolver(state), template_text_wrapper());
  if (!run) {
    if (state.diagnostics.size() == findings_before)
      scene_table_diagnostic(Error{ErrorKind::OutOfRange, "the font or glyph-run table of the scene is full", 0},
                             index, state.diagnostics, state.in.path);
    return;
  }
  const std::optional<std::uint16_t> font = template_font_scene_ref(state, run->font);
  if (!font) {
    scene_table_diagnostic(Error{ErrorKind::OutOfRange, "the resource table of the scene is full", 0}, index,
                           state.diagnostics, state.in.path);
    return;
  }
  const std::uint8_t align = object_text_align(member);
  const std::string* overflow = json_field_str_ptr(member, "overflow");
  const bool ellipsis = overflow != nullptr && *overflow == "ellipsis";
  const bool wrap = json_field_is_true(member, "text_wrap");
  // run->font is an index into the registry's table, while the draw item needs one into the
  // scene's. When they agree, the run is used as it is.
  if (*font != run->font) {
    // The run names its font by reference: lay it out again under the scene's reference.
    const std::vector<PositionedGlyph> glyphs =
        wrap_label_text(font_for_pack(registry.font_packs, key), text, template_box_extent(box.x2 - box.x1),
                        template_box_extent(box.y2 - box.y1), align, ellipsis, wrap);
    // Only the run's offset is replaced afterwards; run->font keeps the registry index, so the
    // draw item must take *font.
    const std::optional<std::uint32_t> offset = resource_register_glyph_run(registry, *font, glyphs);
    if (!offset) {
      scene_table_diagnostic(Error{ErrorKind::OutOfRange, "the glyph-run table of the scene is full", 0}, index,
                             state.diagnostics, state.in.path);
      return;
    }
    run->glyph_run = *offset;
  }

  // This is the index the draw item will get when it is pushed at the end. Nothing may be added to
  // state.items in between, or the slots would point at another command.
  const auto command = static_cast<std::uint32_t>(state.items.size());
  const auto& effect = state.context.codes.render_effect;
  // Labels and buttons also get a slot for their text colour, with the resolved colour as its
  // default. Other types keep the colour fixed in the draw item.
  if (type == "label" || type == "button")
    if (!append_template_slot(state, record,
                              TemplateSlot{stem + "_FG_COLOR", kTemplateSlotColor, command, effect.color,
                                           static_cast<std::int32_t>(color->value)},
                              index))
      return;
  // The link runs both ways: the slot stores the command's index, and the draw item stores the
  // slot's index.
  TemplateSlot text_slot{stem + "_TEXT", kTemplateSlotText, command, 0};
  text_slot.text = *pooled;
  text_slot.text_align = align;
  text_slot.ellipsis = ellipsis;
  text_slot.wrap = wrap;
  const std::optional<std::uint16_t> slot = append_template_slot(state, record, std::move(text_slot), index);
  if (!slot) return;
  // The item is pushed last, so each early return above leaves state.items untouched. Neither
  // state.owners nor the record's command range is updated here, whereas lower_implicit_row_text
  // does both for its item.
  state.items.push_back(DrawItem{box, DrawGlyphRun{run->glyph_run, color->value, *font, alpha, *slot}});
}

void lower_implicit_row_text(LoweringState& state, TemplateRecord& record, const ListRecord& list) {
  // The slot is appended before the other checks, so the template has its TEXT slot even when no
  // default text can be drawn. In that case it keeps command 0 and the record's command range is
  // left alone.
  std::optional<std::uint16_t> text_slot =
      append_template_slot(state, record, TemplateSlot{"TEXT", kTemplateSlotText, 0, 0}, list.object);
  if (!text_slot || state.resources == nullptr || list.object >= state.objects.size()) return;
  const json& object = state.objects[list.object];
  std::vector<Diagnostic> font_findings;
  const std::optional<FontChoice> choice =
      resolve_label_font(state.in.root, object, list.object, state.in.path, state.in.reads, font_findings);
  if (!choice) {
    keep_new_template_findings(state, std::move(font_findings));
    return;
  }
  const FontKey key{choice->path, choice->pixel_size};
  // A list whose rows never had a character to draw has no glyph pack: nothing to reference.
  if (!state.resources->font_packs.packs.contains(key)) return;
  // A full registry and a full scene table both end up as an empty font and share one error.
  const std::uint16_t registered = resource_register_font(*state.resources, key);
  const std::optional<std::uint16_t> font =
      registered == kNoResourceRef ? std::nullopt : template_font_scene_ref(state, registered);
  if (!font) {
    scene_table_diagnostic(Error{ErrorKind::OutOfRange, "the resource table of the scene is full", 0}, list.object,
                           state.diagnostics, state.in.path);
    return;
  }
  const RepeaterFields& rows = list.repeater;
  if (!rows.has_text_slot) return;
  // Each row starts as the empty text widget lowering laid out, in the list's text colour.
  const std::optional<DrawBox> box = box_in_i16(rows.x, rows.y, rows.width, rows.row_height);
  // A row box that box_in_i16 rejects yields no draw item, and nothing is reported at this point.
  if (!box) return;
  if (state.items.size() >= 0xFFFFFFFFu) return;
  const auto command = static_cast<std::uint32_t>(state.items.size());
  // The template consists of this single command, so the range is set outright instead of being
  // extended.
  record.cmd_first = command;
  record.cmd_count = 1;
  // The slot was created before its command was known and is completed here. It is looked up again
  // by index, and no slot is appended while the reference is in use.
  TemplateSlot& slot = record.slots[*text_slot];
  slot.command = command;
  slot.text = rows.text_ref;
  state.items.push_back(
      DrawItem{*box, DrawGlyphRun{rows.text_glyph_run, rows.row_text_color, *font, rows.text_opacity, *text_slot}});
  // The owner is pushed together with the item, which ties the row's command to the list object.
  state.owners.push_back(list.object);
}

}  // namespace kav
