/*
 * Turns a lowered scene into the bytes of one ksb member. Control enters at write_scene_ksb, which
 * checks counts, encodes the property table, scans the scene for the capabilities it uses and
 * derives the format version from them. The tables are then encoded into one SceneTables value,
 * with draw commands going through a visitor that yields one fixed-size record each. Finally the
 * tables become sections, sorted by type, and are handed to the container writer. The first error
 * met stops the work and is returned. Tables refer to each other by index or byte offset, so the
 * order in which they are filled matters.
 */
#include "compiler/scene/ksb/scene_member.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "compiler/scene/ksb/context_tables.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Reports a value that does not fit its place in the format; bits is the width it had to fit, so a
// limit of 0xFFFF is reported as 16.
BinaryError range_error(std::string_view what, std::uint8_t bits) {
  return BinaryError{BinaryError::IntegerRange{what, bits}};
}

// Adds one record to a table and turns a field-level failure into the BinaryError the encoders
// here return. Table encoders go through this, so a record's error surfaces when it is appended.
template <typename S>
BinaryResult<void> append(const Record<S>& record, ByteBuffer& out) {
  if (auto added = record.append_to(out); !added)
    return std::unexpected(binary_field_error(std::move(added.error())));
  return {};
}

// Does the same error translation as append for helpers that return a value: the result is moved
// out on success, and a field error is rewrapped on failure.
template <typename T>
BinaryResult<T> from_field(FieldResult<T> result) {
  if (!result) return std::unexpected(binary_field_error(std::move(result.error())));
  return std::move(*result);
}

// Absent slots are written as kNone16, so a reader can tell "no slot" from slot 0.
std::uint16_t slot_or_none(const std::optional<std::uint16_t>& slot) { return slot.value_or(kNone16); }

// ---- Commands ------------------------------------------------------------------------------

/// The flags a command earns by where it lies and how it is bound.
struct CommandPlace {
  // Set for commands at or past the screen's command count, since template commands lie after the
  // screen's in the one command list.
  bool template_local = false;
  bool no_opaque = false;  ///< inside a visibility group or a moving transform group
};

// Combines two independent conditions: a slot earns state_bound, and a template's command earns
// template_local where the kind allows it. The caller passes template_local_allowed per kind;
// ellipses, lines and arcs pass false, so inside a template they carry no such flag.
std::uint8_t bound_flags(const std::optional<std::uint16_t>& slot, bool template_local_allowed,
                         const CommandPlace& place) {
  std::uint32_t flags = 0;
  if (slot) flags |= ksb::command_flag::state_bound;
  if (template_local_allowed && place.template_local) flags |= ksb::command_flag::template_local;
  return static_cast<std::uint8_t>(flags);
}

/// The command record's common header; the kind's encoder adds its parameters and flags.
Record<ksb::command::Tag> command_header(std::uint32_t opcode, const DrawBox& box, std::uint16_t slot) {
  namespace c = ksb::command;
  // The clip id and layer get the same fixed values for each command here, while flags and params
  // are left for finish to fill in. Box edges go through set_signed because a box may begin left
  // of or above the origin.
  Record record(c::structure);
  record.set(c::opcode, opcode)
      .set(c::state_slot, slot)
      .set_signed(c::x1, box.x1)
      .set_signed(c::y1, box.y1)
      .set_signed(c::x2, box.x2)
      .set_signed(c::y2, box.y2)
      .set(c::clip_id, kNone16)
      .set(c::layer, 0);
  return record;
}

// Visitor over the draw item variants, built afresh for each command. It holds references to the
// item's box, its place and the shared warp buffer, so it must not outlive the loop pass that made
// it. It is filled by position, so reordering the members means changing the place that builds it.
// A new draw kind needs an overload here, or std::visit will not compile.
struct CommandEncoder {
  const DrawBox& box;
  const CommandPlace& place;
  // Comes from the capability scan and is the same for each command of a member, so glyph runs
  // agree with the version chosen for the file.
  bool write_glyph_opacity;
  // Shared by all commands of the member and appended to by append_warp, even though the call
  // operators are const: constness does not reach through the reference.
  ByteBuffer& warps;

  using Out = BinaryResult<Record<ksb::command::Tag>>;

  Out operator()(const FillRect& item) const {
    namespace p = ksb::fill_rect_params;
    Record params(p::structure);
    params.set(p::color, item.color)
        .set(p::opacity, item.opacity)
        .set(p::value_mode, item.value_mode)
        .set(p::grad_color, item.grad_color)
        .set(p::grad_dir, item.grad_dir);
    // The opaque flag needs both the item's own claim and a place that permits it. A rectangle
    // with opaque set but with no_opaque in its place is written without the flag.
    std::uint32_t flags = bound_flags(item.state_slot, true, place);
    if (item.opaque && !place.no_opaque) flags |= ksb::command_flag::opaque;
    return finish(ksb::opcode::fill_rect, slot_or_none(item.state_slot), flags, params);
  }
  Out operator()(const FillRoundRect& item) const {
    namespace p = ksb::fill_round_rect_params;
    Record params(p::structure);
    params.set(p::color, item.color)
        .set(p::radius, item.radius)
        .set(p::stroke_width, item.stroke_width)
        .set(p::opacity, item.opacity)
        .set(p::stroke_mode, item.stroke_mode)
        .set(p::value_mode, item.value_mode);
    // Unlike the plain rectangle, this kind is given no opaque flag whatever its opacity; its
    // flags come from bound_flags alone.
    return finish(ksb::opcode::fill_round_rect, slot_or_none(item.state_slot),
                  bound_flags(item.state_slot, true, place), params);
  }
  Out operator()(const FillEllipse& item) const {
    namespace p = ksb::fill_ellipse_params;
    Record params(p::structure);
    params.set(p::color, item.color).set(p::stroke_width, item.stroke_width).set(p::opacity, item.opacity);
    return finish(ksb::opcode::fill_ellipse, slot_or_none(item.state_slot),
                  bound_flags(item.state_slot, false, place), params);
  }
  Out operator()(const DrawLine& item) const {
    namespace p = ksb::draw_line_params;
    Record params(p::structure);
    params.set(p::color, item.color)
        .set(p::thickness, item.thickness)
        .set(p::opacity, item.opacity)
        .set(p::diagonal, item.diagonal);
    return finish(ksb::opcode::draw_line, slot_or_none(item.state_slot),
                  bound_flags(item.state_slot, false, place), params);
  }
  Out operator()(const DrawArc& item) const {
    namespace p = ksb::draw_arc_params;
    Record params(p::structure);
    params.set(p::color, item.color)
        .set(p::start_deg, item.start_deg)
        .set(p::sweep_deg, item.sweep_deg)
        .set(p::thickness, item.thickness)
        .set(p::opacity, item.opacity)
        .set(p::value_mode, item.value_mode);
    return finish(ksb::opcode::draw_arc, slot_or_none(item.state_slot),
                  bound_flags(item.state_slot, false, place), params);
  }
  Out operator()(const DrawNeedle& item) const {
    namespace p = ksb::draw_needle_params;
    Record params(p::structure);
    params.set(p::color, item.color)
        .set(p::angle_deg, item.angle_deg)
        .set(p::tail_length, item.tail_length)
        .set(p::thickness, item.thickness)
        .set(p::opacity, item.opacity);
    // A needle has no state slot in its header and no flags, even inside a template.
    return finish(ksb::opcode::draw_needle, kNone16, 0, params);
  }
  Out operator()(const DrawProcedural& item) const {
    namespace p = ksb::draw_procedural_params;
    Record params(p::structure);
    params.set(p::color, item.color)
        .set(p::phase_slot, item.phase_slot)
        .set(p::playing_slot, item.playing_slot)
        .set(p::period_ms, item.period_ms)
        .set(p::kind, item.kind)
        .set(p::opacity, item.opacity);
    // The state slot is passed on directly and state_bound is set unconditionally, because this
    // kind has no unbound form here. The phase and playing slots travel in the parameters instead.
    auto record = finish(ksb::opcode::draw_procedural, item.state_slot, ksb::command_flag::state_bound, params);
    // A failed record holds no value, so it has to be returned before the options are written
    // through record below.
    if (!record) return record;
    // The options ride in the command's last word, one byte each, in field order.
    namespace o = ksb::procedural_options;
    Record options(o::structure);
    options.set(o::strength, item.procedural_options.strength)
        .set(o::depth, item.procedural_options.depth)
        .set(o::spacing, item.procedural_options.spacing)
        .set(o::bubbles, item.procedural_options.bubbles);
    record->set_record(ksb::command::reserved, options);
    return record;
  }
  Out operator()(const DrawGlyphRun& item) const {
    namespace p = ksb::draw_glyph_run_params;
    Record params(p::structure);
    params.set(p::run_off, item.run_off).set(p::font_ref, item.font_ref).set(p::color, item.color);
    // Without the capability the opacity field is left unset. The scan raises glyph_opacity as
    // soon as one run's opacity differs from 255, so leaving the field out happens only when each
    // glyph run is at 255.
    if (write_glyph_opacity) params.set(p::opacity, item.opacity);
    return finish(ksb::opcode::draw_glyph_run, slot_or_none(item.state_slot),
                  bound_flags(item.state_slot, true, place), params);
  }
  Out operator()(const BlitOpaque& item) const {
    namespace p = ksb::blit_opaque_params;
    Record params(p::structure);
    params.set(p::res_ref, item.res_ref);
    std::uint32_t flags = bound_flags(item.state_slot, true, place);
    // Opaque here depends on the binding, not on a field of the item: a blit bound to a state slot
    // loses the flag, as does one whose place forbids it.
    if (!item.state_slot && !place.no_opaque) flags |= ksb::command_flag::opaque;
    return finish(ksb::opcode::blit_opaque, slot_or_none(item.state_slot), flags, params);
  }
  Out operator()(const BlitAlpha& item) const {
    namespace p = ksb::blit_alpha_params;
    Record params(p::structure);
    params.set(p::res_ref, item.res_ref).set(p::opacity, item.opacity).set(p::alpha_mode, item.alpha_mode);
    return finish(ksb::opcode::blit_alpha, slot_or_none(item.state_slot),
                  bound_flags(item.state_slot, true, place), params);
  }
  Out operator()(const BlitImageFit& item) const {
    namespace p = ksb::blit_image_fit_params;
    namespace f = ksb::image_fit_flag;
    // Each option becomes one bit. The warp bit is set here before the warp itself is stored; the
    // index that goes with it is written further down.
    std::uint32_t fit_flags = 0;
    if (item.vector) fit_flags |= f::vector;
    if (item.tint) fit_flags |= f::tint;
    if (item.vector_opacity) fit_flags |= f::vector_opacity;
    if (item.rotation_subdegree) fit_flags |= f::rotation_subdegree;
    if (item.rotation_smooth) fit_flags |= f::rotation_smooth;
    if (item.warp) fit_flags |= f::warp;
    if (item.rotation_edge_aa) fit_flags |= f::rotation_edge_aa;
    Record params(p::structure);
    params.set(p::res_ref, item.res_ref)
        .set(p::scale_slot, slot_or_none(item.scale_slot))
        .set(p::min_scale_q8, item.min_scale_q8)
        .set(p::max_scale_q8, item.max_scale_q8)
        .set(p::fit_mode, item.fit_mode)
        .set(p::position_x, item.position_x)
        .set(p::position_y, item.position_y)
        .set(p::flags, fit_flags);
    auto record = finish(ksb::opcode::blit_image_fit, slot_or_none(item.state_slot),
                         bound_flags(item.state_slot, true, place), params);
    // The warp is appended after the command record has been built without error, so a command
    // that fails in finish adds nothing to the warp table.
    if (!record || !item.warp) return record;
    auto index = append_warp(*item.warp);
    if (!index) return std::unexpected(std::move(index.error()));
    // The warp index takes the same reserved field that procedural commands use for their options.
    // The two cannot clash, as a command is of one kind; a reader tells them apart by the opcode
    // and the warp bit.
    record->set(ksb::command::reserved, *index);
    return record;
  }
  Out operator()(const DrawStaticTile& item) const {
    namespace p = ksb::draw_static_tile_params;
    Record params(p::structure);
    params.set(p::res_ref, item.res_ref).set_signed(p::src_x, item.src_x).set_signed(p::src_y, item.src_y);
    // Static tiles are marked opaque without consulting the place, and they carry no state slot.
    return finish(ksb::opcode::draw_static_tile, kNone16, ksb::command_flag::opaque, params);
  }
  Out operator()(const DrawInstances& item) const {
    namespace p = ksb::draw_instances_params;
    Record params(p::structure);
    params.set(p::paint_after, item.paint_after).set(p::component_key, item.component_key);
    return finish(ksb::opcode::draw_instances, kNone16, 0, params);
  }

  // Last step shared by the encoders: it lays the kind's flags and parameter record over the
  // common header, then looks at the record's error once, after these fields have been set. Fields
  // written later, such as the reserved word, are set by the caller on the returned record.
  template <typename P>
  Out finish(std::uint32_t opcode, std::uint16_t slot, std::uint32_t flags, const P& params) const {
    Record record = command_header(opcode, box, slot);
    record.set(ksb::command::flags, flags).set_record(ksb::command::params, params);
    if (record.error()) return std::unexpected(binary_field_error(*record.error()));
    return record;
  }

  /// Appends the warp's record and returns its index among the screen's warps.
  BinaryResult<std::uint32_t> append_warp(const ImageWarp& warp) const {
    namespace w = ksb::image_warp;
    // A grid has at most 3 by 3 points, and the limit also protects the loop below: 9 points with
    // two bytes each fill the 18-byte array exactly.
    if (warp.offsets.size() > 9) return std::unexpected(range_error("image warp point count", 4));
    // Starts zeroed, so a 2 by 2 warp uses the first 8 bytes and the remaining 10 stay 0.
    std::array<std::uint8_t, 18> offsets{};
    for (std::size_t i = 0; i < warp.offsets.size(); ++i) {
      // Points are interleaved, first coordinate then second: point 3 lands in bytes 6 and 7. The
      // cast keeps the low byte, so an offset of -3 is stored as 253.
      offsets[2 * i] = static_cast<std::uint8_t>(warp.offsets[i].first);
      offsets[2 * i + 1] = static_cast<std::uint8_t>(warp.offsets[i].second);
    }
    // The grid size is the side length: 4 points give 2 and 9 points give 3. Another count, such
    // as 6, is not rejected but written with grid size 0.
    const std::uint8_t grid = warp.offsets.size() == 4 ? 2 : warp.offsets.size() == 9 ? 3 : 0;
    // Must be computed before the append: with two warps already in the buffer the size divided by
    // the record size is 2, which is the index the new one takes. This holds because nothing but
    // whole warp records goes into the buffer.
    const auto index = static_cast<std::uint32_t>(warps.size() / w::structure.size);
    Record record(w::structure);
    record.set(w::mask_ref, slot_or_none(warp.mask_ref)).set(w::grid_size, grid).set_bytes(w::offsets, offsets);
    if (auto added = append(record, warps); !added) return std::unexpected(std::move(added.error()));
    return index;
  }
};

// ---- Tables --------------------------------------------------------------------------------

std::uint32_t state_kind_code(std::uint8_t kind) {
  // Kinds without a case of their own are encoded as plain values, so a new slot kind has to be
  // added here to get its own code.
  switch (kind) {
    case kSlotColor: return ksb::state_kind::color;
    case kSlotText: return ksb::state_kind::text;
    case kSlotVisible: return ksb::state_kind::visible;
    case kSlotResource: return ksb::state_kind::resource;
    default: return ksb::state_kind::value;
  }
}

// Packs one state slot. The kind and text alignment are shifted into the flags word beside the
// single-bit flags. Screen slots and template slots both pass through here, so the two share one
// layout.
BinaryResult<void> encode_state_default(const StateSlot& slot, ByteBuffer& out) {
  namespace s = ksb::state_default;
  // The slot keeps its number in one field, but the record has separate value and color fields. A
  // color slot fills color and leaves value 0; other kinds do the reverse.
  const bool color = slot.kind == kSlotColor;
  std::uint32_t flags = state_kind_code(slot.kind) << ksb::state::kind_shift;
  if (slot.visible != 0) flags |= ksb::state_flag::visible;
  // The alignment is shifted in without a mask, so it has to stay within its own bits or it would
  // disturb neighbouring flags.
  flags |= static_cast<std::uint32_t>(slot.text_align) << ksb::state::text_align_shift;
  // Ellipsis counts only when it is exactly 1, whereas visible and wrap accept any nonzero value.
  if (slot.ellipsis == 1) flags |= ksb::state_flag::text_ellipsis;
  if (slot.wrap != 0) flags |= ksb::state_flag::text_wrap;
  const auto value = static_cast<std::uint32_t>(slot.value);
  Record record(s::structure);
  record.set(s::value, color ? 0 : value)
      .set(s::color, color ? value : 0)
      .set(s::res_ref, slot.resource)
      .set(s::text_off, slot.text)
      .set(s::glyph_run, kNone16)
      .set(s::flags, flags);
  return append(record, out);
}

/// A template's named state as a screen state record: visible, with the kind its slot drives.
StateSlot template_state(const TemplateSlot& slot) {
  // Starts from a default StateSlot and overrides just the fields the kind uses. Kinds 0, 1 and 4
  // are text, color and resource; others fall through to a plain value, so an unfamiliar kind does
  // not fail.
  StateSlot state;
  switch (slot.kind) {
    case 0:
      state.kind = kSlotText;
      state.text = slot.text;
      state.text_align = slot.text_align;
      state.ellipsis = slot.ellipsis ? 1 : 0;
      state.wrap = slot.wrap ? 1 : 0;
      break;
    case 1:
      state.kind = kSlotColor;
      state.value = slot.value;
      break;
    case 4:
      state.kind = kSlotResource;
      state.value = slot.value;
      // The resource field takes the low 16 bits of the value, so 0x00012345 gives 0x2345. The
      // full number stays in value and is written too, since this is not a color slot.
      state.resource = static_cast<std::uint16_t>(static_cast<std::uint32_t>(slot.value) & 0xFFFFu);
      break;
    default:
      state.kind = kSlotValue;
      state.value = slot.value;
      break;
  }
  return state;
}

/// One descriptor per screen slot: the lowered descriptor naming the slot (the later one when
/// two do), or a default one that drives nothing.
BinaryResult<std::vector<Record<ksb::property_descriptor::Tag>>> property_descriptors(
    const KsbSceneInputs& inputs) {
  namespace pd = ksb::property_descriptor;
  const SceneIr& scene = inputs.scene;
  const std::size_t slots = scene.state_defaults.size();
  // Indexed by slot, so entries may arrive in any order and the output still has exactly one
  // descriptor per slot, in slot order.
  std::vector<std::optional<Record<pd::Tag>>> taken(slots);
  for (const BindIndexEntry& entry : scene.bind_entries) {
    // This check protects the indexing of taken below: with 10 slots, an entry naming slot 10
    // stops the encoding instead of writing past the end.
    if (entry.slot >= slots) return std::unexpected(range_error("property state_slot", 16));
    std::uint16_t legacy = entry.bind_id;
    // An id missing from the remap table is kept as it is, and kNone16 is not looked up, so an
    // entry without a bind stays without one.
    if (legacy != kNone16) {
      if (auto mapped = inputs.bind_remap.find(legacy); mapped != inputs.bind_remap.end()) legacy = mapped->second;
    }
    Record record(pd::structure);
    record.set(pd::state_slot, entry.slot)
        .set(pd::legacy_bind, legacy)
        .set(pd::kind, entry.state_kind)
        .set(pd::effect_first, entry.first_ref)
        .set(pd::effect_count, entry.ref_count)
        .set(pd::min_value, entry.minimum)
        .set(pd::max_value, entry.maximum);
    taken[entry.slot] = record;
  }
  std::vector<Record<pd::Tag>> out;
  out.reserve(slots);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (taken[slot]) {
      out.push_back(*taken[slot]);
      continue;
    }
    // Slots that no entry names get an empty effect range placed at the end of the effect table:
    // with 12 effects, first is 12 and count 0. The first index therefore points at no effect, but
    // is no larger than the table's size.
    Record record(pd::structure);
    record.set(pd::state_slot, slot)
        .set(pd::legacy_bind, kNone16)
        .set(pd::kind, state_kind_code(scene.state_defaults[slot].kind))
        .set(pd::effect_first, scene.effect_table.size())
        .set(pd::effect_count, 0)
        .set(pd::min_value, 0)
        .set(pd::max_value, kUnbounded);
    out.push_back(record);
  }
  return out;
}

/// Narrows the ranges of descriptors that screen render effects drive: a percentage-driven
/// property never runs past 100, a morph runs from -100.
void apply_render_effect_ranges(std::vector<Record<ksb::property_descriptor::Tag>>& descriptors,
                                const PropertyTable& table, std::size_t screen_command_count) {
  namespace pd = ksb::property_descriptor;
  namespace k = ksb::render_effect_kind;
  // Spans are indexed by command and screen commands come first, so the span at index
  // screen_command_count marks where template effects begin. With 70 screen commands and
  // spans[70].first at 40, records 0 to 39 belong to the screen. If there is no such span, all
  // records do. Template effects are left out because their slots do not index the screen's
  // descriptors.
  const std::size_t first_template_effect = screen_command_count < table.spans.size()
                                                ? table.spans[screen_command_count].first
                                                : table.records.size();
  // Lowers the bound but does not raise it: 250 becomes 100 while 40 stays 40. Several effects may
  // drive the same slot, and repeating the clamp changes nothing.
  const auto clamp_max = [](Record<pd::Tag>& d) {
    d.set(pd::max_value, std::min<std::uint64_t>(d.get(pd::max_value), 100));
  };
  for (std::size_t i = 0; i < std::min(first_template_effect, table.records.size()); ++i) {
    const PropertyBinding& effect = table.records[i];
    // An effect whose slot has no descriptor is passed over rather than treated as an error.
    if (effect.slot >= descriptors.size()) continue;
    Record<pd::Tag>& d = descriptors[effect.slot];
    // The endpoints are read as signed 16-bit numbers, which lets the tests below compare them
    // with negative values such as -100.
    const auto min = static_cast<std::int16_t>(effect.from);
    const auto max = static_cast<std::int16_t>(effect.to);
    // The first matching branch wins. The full-range morph must come before the general one, which
    // would clamp the upper bound but leave the lower bound alone. The span from translate_x to
    // opacity relies on those kind codes being contiguous. An image rotation whose endpoints are
    // both 0 is left unclamped.
    if (effect.effect == k::procedural_parameter && min == 6) {
      d.set(pd::min_value, 100);
    } else if (effect.effect == k::vector_morph && min == -100 && max == 100) {
      // The field takes unsigned bits, so -100 is written in two's complement as 0xFFFFFF9C.
      d.set(pd::min_value, static_cast<std::uint32_t>(-100));
      clamp_max(d);
    } else if ((effect.effect >= k::translate_x && effect.effect <= k::opacity) || effect.effect == k::vector_morph ||
               (effect.effect == k::image_rotation && (min != 0 || max != 0))) {
      clamp_max(d);
    }
  }
}

// The entries point into params by byte offset, so the two buffers must come from the same
// encoding run and be written to the same member.
struct ActionTables {
  ByteBuffer entries;
  ByteBuffer params;
};

// Works in two passes. All parameters are encoded first, because whether the pool needs its 4
// leading bytes depends on whether any action has parameters. The second pass writes the entries
// and copies the parameters into the pool in action order.
BinaryResult<ActionTables> encode_actions(std::span<const Behavior> actions) {
  namespace a = ksb::action_entry;
  ActionTables out;
  std::vector<KsbBytes> params;
  params.reserve(actions.size());
  for (const Behavior& action : actions) params.push_back(ksb_encode_action_params(action.params));
  const bool any = std::any_of(params.begin(), params.end(), [](const KsbBytes& p) { return !p.empty(); });
  if (any) out.params.assign(4, 0);  // offset 0 stays free to mean "no parameters"
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const KsbBytes& bytes = params[i];
    if (bytes.size() > 0xFFFF) return std::unexpected(range_error("action parameter length", 16));
    // Traced for three actions with 0, 6 and 3 parameter bytes: the first gets offset 0, the
    // second 4, right after the reserved bytes, and the third 10. Nothing is padded between them.
    std::uint64_t offset = 0;
    if (!bytes.empty()) {
      offset = out.params.size();
      if (offset > 0xFFFFFFFFu) return std::unexpected(range_error("action parameter offset", 32));
      // The end of the block is checked as well as its start, so that offset plus length still
      // fits 32 bits for a reader. The sum is made in 64 bits and cannot wrap here.
      if (offset + bytes.size() > 0xFFFFFFFFu) return std::unexpected(range_error("action parameter pool size", 32));
      out.params.insert(out.params.end(), bytes.begin(), bytes.end());
    }
    Record record(a::structure);
    record.set(a::action_id, actions[i].link)
        .set(a::event, actions[i].event)
        .set(a::action, actions[i].action)
        .set(a::target_bind, actions[i].bind_id)
        .set(a::param_len, bytes.size())
        .set(a::arg, actions[i].mode)
        .set(a::param_off, offset);
    if (auto added = append(record, out.entries); !added) return std::unexpected(std::move(added.error()));
  }
  return out;
}

BinaryResult<void> encode_hit_entry(const BehaviorTarget& hit, ByteBuffer& out) {
  namespace h = ksb::hit_index_entry;
  std::uint32_t flags = hit.flags;
  // A hit with a slot carries both the gate flag and the slot number in the same word. They are
  // added, not ORed, which gives the same result only while hit.flags leaves those bits clear.
  if (hit.slot) flags += ksb::hit_flag::vis_gated + (static_cast<std::uint32_t>(*hit.slot) << ksb::hit_flags_slot::shift);
  Record record(h::structure);
  record.set_signed(h::x1, hit.hit_box.x0)
      .set_signed(h::y1, hit.hit_box.y0)
      .set_signed(h::x2, hit.hit_box.x1)
      .set_signed(h::y2, hit.hit_box.y1)
      .set(h::z, hit.sort_key)
      .set(h::action_first, hit.first_behavior)
      .set(h::action_count, hit.behavior_count)
      .set(h::flags, flags);
  return append(record, out);
}

BinaryResult<void> encode_vis_group(const RenderEffect& group, ByteBuffer& out) {
  namespace v = ksb::vis_group;
  Record record(v::structure);
  record.set(v::group_id, group.group)
      .set(v::state_slot, group.slot)
      .set(v::cmd_first, group.first_command)
      .set(v::cmd_count, group.command_count)
      .set(v::flags, group.match_value ? ksb::vis_group_flag::match_value : 0)
      .set_signed(v::x1, group.bounds.x0)
      .set_signed(v::y1, group.bounds.y0)
      .set_signed(v::x2, group.bounds.x1)
      .set_signed(v::y2, group.bounds.y1)
      .set(v::match_value, group.match_value.value_or(0));
  return append(record, out);
}

BinaryResult<void> encode_template(const TemplateRecord& entry, std::size_t id, std::uint64_t cmd_first,
                                   std::uint32_t state_count, std::uint64_t states_off, ByteBuffer& out) {
  namespace t = ksb::template_entry;
  // The box covers the template's own size and reaches out to whatever its content spans.
  Record record(t::structure);
  // The id is the template's position in the scene. The top left corner is pulled to at most 0:
  // content starting at -8 keeps -8, while content starting at 5 gives 0, so the origin stays
  // inside the box. The offset of the states is in bytes, the first command and first hit are
  // indices.
  record.set(t::template_id, id)
      .set(t::cmd_first, cmd_first)
      .set(t::cmd_count, entry.cmd_count)
      .set(t::state_count, state_count)
      .set(t::state_defaults_off, states_off)
      .set(t::hit_first, entry.hit_first)
      .set(t::hit_count, entry.hit_count)
      .set(t::max_instances, entry.max_instances)
      .set_signed(t::x1, std::min<std::int16_t>(0, entry.size.x1))
      .set_signed(t::y1, std::min<std::int16_t>(0, entry.size.y1))
      .set_signed(t::x2, entry.size.x2)
      .set_signed(t::y2, entry.size.y2);
  return append(record, out);
}

// Writes each number low byte first, independent of the host's byte order: 0x1234 becomes 0x34,
// 0x12.
void append_u16_list(std::span<const std::uint16_t> values, ByteBuffer& out) {
  for (std::uint16_t v : values) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}

// Takes the buffer by value, so a caller may move it in or pass a copy. The count is the number of
// records; callers pass 0 for pools and for the meta section, which are not counted lists. It is
// narrowed to 32 bits.
ContainerSection section(const SectionSpec& spec, ByteBuffer data, std::uint64_t count, bool required = false) {
  ContainerSection out;
  out.data = std::move(data);
  out.count = static_cast<std::uint32_t>(count);
  out.section_type = spec.type_code;
  out.required = required;
  return out;
}

std::size_t template_command_total(const SceneIr& scene) {
  std::size_t total = 0;
  for (const TemplateRecord& entry : scene.templates) total += entry.cmd_count;
  return total;
}

}  // namespace

// ---- Capabilities ----------------------------------------------------------------------------

bool KsbCapabilities::writes_background_alpha() const {
  return background_alpha || swipe_target_excluded || timeline || text_wrap || vector_opacity || hierarchy ||
         instance_order || input_cancel;
}

// Includes everything that writes the background alpha, so a member with that byte has glyph
// opacity written as well, even where each run is at 255.
bool KsbCapabilities::writes_glyph_opacity() const { return glyph_opacity || writes_background_alpha(); }

// Looks through already encoded sections of one type for a record whose second byte equals key.
// With records of 12 bytes it reads bytes 1, 13, 25 and so on; a trailing piece shorter than a
// record is ignored.
bool ksb_find_record_with_key(std::span<const ContainerSection> sections, std::uint16_t section_type,
                              std::size_t record_size, std::uint8_t key) {
  // Keeps the read of the second byte within the record, and rules out a size of 0, with which the
  // loop would not advance.
  if (record_size < 2) return false;
  for (const ContainerSection& s : sections) {
    if (s.section_type != section_type) continue;
    for (std::size_t at = 0; at + record_size <= s.data.size(); at += record_size)
      if (s.data[at + 1] == key) return true;
  }
  return false;
}

// Reports whether a record of the given type has a nonzero four-byte field at offset 16. Testing
// the bytes one by one avoids alignment and byte order questions, and the size check keeps offset
// 19 within the record.
bool ksb_sections_have_loop_delay(std::span<const ContainerSection> sections, std::uint16_t section_type,
                                  std::size_t record_size) {
  if (record_size < 20) return false;
  for (const ContainerSection& s : sections) {
    if (s.section_type != section_type) continue;
    for (std::size_t at = 0; at + record_size <= s.data.size(); at += record_size)
      if (s.data[at + 16] != 0 || s.data[at + 17] != 0 || s.data[at + 18] != 0 || s.data[at + 19] != 0) return true;
  }
  return false;
}

// Expects encoded render effects of 8 bytes each with the kind in byte 2, so two records are
// checked at bytes 2 and 10. It must be kept in step with the property table encoder.
bool render_effects_have_kind(std::span<const std::uint8_t> render_effects, std::span<const std::uint8_t> kinds) {
  for (std::size_t at = 0; at + 8 <= render_effects.size(); at += 8)
    if (std::find(kinds.begin(), kinds.end(), render_effects[at + 2]) != kinds.end()) return true;
  return false;
}

// Collects what the scene uses from the draw items, the encoded render effects, the extra
// sections, actions, binds, templates, hits and behavior links. Flags are only raised on the way,
// so most sources may add to one with |=. The result steers both the version and which late bytes
// are written, so a new feature that needs a newer version has to be detected here.
KsbCapabilities scan_ksb_capabilities(const KsbSceneInputs& inputs, std::span<const std::uint8_t> render_effects) {
  namespace k = ksb::render_effect_kind;
  const SceneIr& scene = inputs.scene;
  KsbCapabilities c;
  c.swipe_target_excluded = !inputs.swipe_target;
  c.background_alpha = inputs.background_alpha.has_value();
  for (const DrawItem& item : scene.commands) {
    if (const auto* fit = std::get_if<BlitImageFit>(&item.params)) {
      c.image_warp |= fit->warp.has_value();
      c.motion_extensions |= fit->rotation_edge_aa;
      // One image option can raise several flags: edge smoothing on rotation sets
      // motion_extensions and timeline, a warp sets image_warp and timeline.
      c.timeline |= fit->warp.has_value() || fit->rotation_subdegree || fit->rotation_smooth ||
                    fit->rotation_edge_aa || fit->fit_mode == ksb::image_fit::native;
      c.vector_opacity |= fit->vector_opacity;
      c.vector |= fit->vector;
    } else if (const auto* run = std::get_if<DrawGlyphRun>(&item.params)) {
      c.glyph_opacity |= run->opacity != 255;
    } else if (const auto* procedural = std::get_if<DrawProcedural>(&item.params)) {
      c.procedural = true;
      c.procedural_extended |= procedural->kind > ksb::procedural_kind::carousel_perspective;
    } else if (std::holds_alternative<DrawInstances>(item.params)) {
      c.instance_order = true;
    }
  }
  for (std::size_t at = 0; at + 8 <= render_effects.size(); at += 8) {
    // Bytes are joined low byte first and then read as signed: 0x9C, 0xFF gives 0xFF9C, which is
    // -100. The same test on the range appears in apply_render_effect_ranges, and the two should
    // stay in agreement.
    const auto min = static_cast<std::int16_t>(render_effects[at + 4] | render_effects[at + 5] << 8);
    const auto max = static_cast<std::int16_t>(render_effects[at + 6] | render_effects[at + 7] << 8);
    if (render_effects[at + 2] == k::vector_morph && min == -100 && max == 100) c.motion_extensions = true;
  }
  constexpr std::array<std::uint8_t, 2> endpoints{k::position_y1, k::position_y2};
  constexpr std::array<std::uint8_t, 1> opacity_u8{k::opacity_u8};
  constexpr std::array<std::uint8_t, 1> procedural_parameter{k::procedural_parameter};
  c.line_endpoints = render_effects_have_kind(render_effects, endpoints);
  c.opacity_u8 = render_effects_have_kind(render_effects, opacity_u8);
  c.procedural_controls = render_effects_have_kind(render_effects, procedural_parameter);
  // Joined with |= because an image's edge smoothing or a full-range morph may already have raised
  // the flag; a plain assignment would lose that.
  c.motion_extensions |=
      ksb_find_record_with_key(inputs.extra_sections, ksb::section::rig_constraints.type_code,
                               ksb::rig_constraint::structure.size, ksb::rig_constraint_target::morph) ||
      ksb_sections_have_loop_delay(inputs.extra_sections, ksb::section::timeline_clips.type_code,
                                   ksb::timeline_clip::structure.size);
  // Any extra section counts as timeline use, whatever its type.
  c.timeline |= !inputs.extra_sections.empty();
  for (const Behavior& action : scene.action_table) {
    // Compares action codes by order, so this depends on the later actions being numbered above
    // play_glow. The code play_glow itself raises procedural_controls instead.
    c.timeline |= action.action > ksb::action::play_glow;
    c.procedural_controls |= action.action == ksb::action::play_glow;
    c.input_cancel |= action.event == ksb::event::cancel;
  }
  for (const BindRecord& bind : scene.bind_index) c.text_wrap |= (bind.flags & ksb::bind_flag::text_wrap) != 0;
  // Template texts end in "…" or wrap through their state records' flags.
  for (const TemplateRecord& record : scene.templates)
    for (const TemplateSlot& slot : record.slots)
      if (slot.kind == 0) {
        c.template_text_overflow |= slot.ellipsis;
        c.text_wrap |= slot.wrap;
      }
  // Uses the same condition that makes encode_hit_tables ask for the geometry section, so a member
  // with that section has hierarchy raised as well.
  for (const BehaviorTarget& hit : scene.hit_index) c.hierarchy |= hit.command.has_value();
  for (const BehaviorLink& link : scene.behavior_targets)
    c.cancel_reset |= (link.route & ksb::behavior_flag::cancel_reset) != 0;
  return c;
}

// Returns the version of the first capability in use, and the base version if there are none.
// Order decides: a scene with both text_wrap and vector gets the version of text_wrap. A row must
// therefore stand above those whose features its version already covers.
FormatVersion select_ksb_version(const KsbCapabilities& c) {
  namespace f = ksb::feature;
  const std::array<std::pair<bool, FormatVersion>, 19> rows{{
      {c.swipe_target_excluded, f::swipe_target},
      {c.motion_extensions, f::motion_extensions},
      {c.image_warp, f::image_warp},
      {c.timeline, f::timeline},
      {c.text_wrap, f::text_wrap},
      {c.vector_opacity, f::vector_opacity},
      {c.hierarchy, f::hierarchy},
      {c.instance_order, f::instance_order},
      {c.input_cancel, f::input_cancel},
      {c.background_alpha, f::background_alpha},
      {c.glyph_opacity, f::glyph_opacity},
      {c.template_text_overflow, f::template_text_overflow},
      {c.cancel_reset, f::cancel_reset},
      {c.line_endpoints, f::line_endpoints},
      {c.opacity_u8, f::opacity_u8},
      {c.procedural_controls, f::procedural_controls},
      {c.procedural_extended, f::procedural_extended},
      {c.procedural, f::procedural},
      {c.vector, f::vector},
  }};
  for (const auto& [used, version] : rows)
    if (used) return version;
  return ksb::version;
}

// ---- Commands --------------------------------------------------------------------------------

BinaryResult<ByteBuffer> ksb_encode_commands(const KsbCommandInputs& inputs, ByteBuffer& warps) {
  ByteBuffer out;
  out.reserve(inputs.items.size() * ksb::command::structure.size);
  for (std::size_t p = 0; p < inputs.items.size(); ++p) {
    CommandPlace place;
    // With 70 screen commands, item 69 is the last of the screen and item 70 the first of a
    // template.
    place.template_local = p >= inputs.screen_command_count;
    // The marks may be fewer than the items; a command past their end counts as uncovered.
    place.no_opaque = p < inputs.vis_covered.size() && inputs.vis_covered[p] != 0;
    if (!place.no_opaque && p < inputs.command_groups.size()) {
      const std::uint16_t g = inputs.command_groups[p];
      place.no_opaque = g != kNone16 && g < inputs.transform_groups.size() &&
                        (inputs.transform_groups[g].flags & ksb::transform_group_flag::static_) != 0;
    }
    const DrawItem& item = inputs.items[p];
    const CommandEncoder encoder{item.box, place, inputs.write_glyph_opacity, warps};
    auto record = std::visit(encoder, item.params);
    if (!record) return std::unexpected(std::move(record.error()));
    if (auto added = append(*record, out); !added) return std::unexpected(std::move(added.error()));
  }
  return out;
}

// ---- The member ------------------------------------------------------------------------------

namespace {

// Runs before anything is encoded, so a scene that is too large is rejected early with an error
// that names the count instead of a field.
BinaryResult<void> check_scene_counts(const SceneIr& scene) {
  if (scene.commands.size() > 0xFFFFFFFFu) return std::unexpected(range_error("scene command count", 32));
  if (scene.state_defaults.size() > 0xFFFF) return std::unexpected(range_error("scene state count", 16));
  if (scene.bind_index.size() > 0xFFFF) return std::unexpected(range_error("scene bind count", 16));
  return {};
}

BinaryResult<ByteBuffer> encode_scene_meta(const KsbSceneInputs& inputs, const KsbCapabilities& capabilities) {
  const SceneIr& scene = inputs.scene;
  namespace m = ksb::scene_meta;
  std::uint32_t scene_flags = 0;
  // The presence of tile bins sets this flag, fills the tile fields below and causes the tile
  // index section to be written; the three must change together.
  if (inputs.tile_bins != nullptr) scene_flags |= ksb::scene_flag::tile_index;
  if (!scene.templates.empty()) scene_flags |= ksb::scene_flag::templates;
  if (!inputs.swipe_enabled) scene_flags |= ksb::scene_flag::swipe_disabled;
  if (!inputs.swipe_target) scene_flags |= ksb::scene_flag::swipe_target_excluded;
  // Format 0 maps to rgb565 and 1 to rgb888; any other number is treated as argb8888 rather than
  // rejected.
  const std::uint32_t color_profile = inputs.pixel_format == 0   ? common::pixel_format::rgb565
                                      : inputs.pixel_format == 1 ? common::pixel_format::rgb888
                                                                 : common::pixel_format::argb8888;
  Record meta(m::structure);
  meta.set(m::scene_id, inputs.scene_id)
      .set(m::screen_w, inputs.screen_w)
      .set(m::screen_h, inputs.screen_h)
      .set(m::color_profile, color_profile)
      .set(m::flags, scene_flags)
      .set(m::bg_color, inputs.bg_color)
      .set(m::cmd_count, scene.commands.size())
      .set(m::state_slot_count, scene.state_defaults.size())
      .set(m::bind_count, scene.bind_index.size());
  if (inputs.tile_bins != nullptr)
    meta.set(m::tile_w, inputs.tile_bins->tile_width)
        .set(m::tile_h, inputs.tile_bins->tile_height)
        .set(m::tiles_x, inputs.tile_bins->columns)
        .set(m::tiles_y, inputs.tile_bins->rows);
  // The field may be needed because of another capability, such as a timeline, while the scene has
  // no alpha of its own; it is then written as fully opaque, 255.
  if (capabilities.writes_background_alpha()) meta.set(m::background_alpha, inputs.background_alpha.value_or(255));
  ByteBuffer meta_bytes;
  if (auto added = append(meta, meta_bytes); !added) return std::unexpected(std::move(added.error()));
  return meta_bytes;
}

/// One mark per command: 1 where a visibility group covers it.
std::vector<std::uint8_t> commands_in_vis_groups(const SceneIr& scene) {
  std::vector<std::uint8_t> covered(scene.commands.size(), 0);
  for (const RenderEffect& group : scene.vis_groups) {
    // The end is cut to the number of commands. For 10 commands, a group starting at 8 with 5
    // commands marks 8 and 9; a group that starts past the end marks nothing. Overlapping groups
    // just set the same mark again.
    const std::size_t end = std::min<std::size_t>(std::uint64_t{group.first_command} + group.command_count,
                                                  scene.commands.size());
    for (std::size_t i = group.first_command; i < end; ++i) covered[i] = 1;
  }
  return covered;
}

/// The screen's state records, then each template's after them, with where each template's begin
/// (0 for a template with none).
struct StateTables {
  ByteBuffer bytes;
  // Byte offsets into the buffer above, one per template in scene order, which lets
  // encode_templates look them up by the template's index.
  std::vector<std::uint64_t> template_offsets;
};

/// The hit index and, beside it, each hit's command; the geometry section is written only when
/// some hit has a command.
struct HitTables {
  ByteBuffer hits;
  ByteBuffer geometry;
  bool any_geometry = false;
};

/// Every table of the member, encoded; the sections are made from them once all are.
struct SceneTables {
  KsbPropertyTable property_table;
  ByteBuffer meta;
  ByteBuffer cmd_refs;
  ByteBuffer tile_index;
  std::vector<Record<ksb::property_descriptor::Tag>> descriptors;
  // Number of commands before the first template's. It is set by encode_commands and read when the
  // templates are written.
  std::size_t screen_commands = 0;
  ByteBuffer warps;
  ByteBuffer commands;
  ByteBuffer res_refs;
  StateTables states;
  ByteBuffer binds;
  ActionTables actions;
  HitTables hits;
  ByteBuffer behavior_targets;
  ByteBuffer vis_groups;
};

/// The descriptors, with the ranges the screen's render effects narrow, and the draw commands
/// (with their image warps beside them).
BinaryResult<void> encode_commands(const KsbSceneInputs& inputs, const KsbCapabilities& capabilities,
                                   SceneTables& t) {
  const SceneIr& scene = inputs.scene;
  auto descriptors = property_descriptors(inputs);
  if (!descriptors) return std::unexpected(std::move(descriptors.error()));
  t.descriptors = std::move(*descriptors);
  const std::size_t template_commands = template_command_total(scene);
  // The list holds the screen's commands followed by the templates', so 100 commands with 30 in
  // templates leave 70. The comparison avoids unsigned wraparound when the templates claim as many
  // commands as there are, or more.
  t.screen_commands = scene.commands.size() > template_commands ? scene.commands.size() - template_commands : 0;
  // Comes after the descriptors exist and the screen's command count is known, as it needs both.
  apply_render_effect_ranges(t.descriptors, scene.property_table, t.screen_commands);

  const std::vector<std::uint8_t> covered = commands_in_vis_groups(scene);
  auto commands = ksb_encode_commands(KsbCommandInputs{scene.commands, t.screen_commands, covered,
                                                       scene.command_groups, scene.transform_groups,
                                                       capabilities.writes_glyph_opacity()},
                                      t.warps);
  if (!commands) return std::unexpected(std::move(commands.error()));
  t.commands = std::move(*commands);
  return {};
}

BinaryResult<void> encode_res_refs(const SceneIr& scene, SceneTables& t) {
  namespace r = ksb::res_ref;
  for (const SceneResourceRef& ref : scene.res_refs) {
    Record record(r::structure);
    record.set(r::resource_id, ref.resource_id).set(r::kind, ref.kind).set(r::flags, ref.flags);
    if (auto added = append(record, t.res_refs); !added) return added;
  }
  return {};
}

// Screen states go first, so slot i of the screen is record i of the table. Template states follow
// and are reached through the byte offsets noted here.
BinaryResult<void> encode_state_tables(const SceneIr& scene, SceneTables& t) {
  StateTables& out = t.states;
  for (const StateSlot& slot : scene.state_defaults)
    if (auto added = encode_state_default(slot, out.bytes); !added) return added;
  for (const TemplateRecord& entry : scene.templates) {
    // Taken before the template's own states are added, so it marks where they start. After 10
    // screen states the first template with slots begins at 10 record sizes. An offset of 0 can
    // also be a real start if the screen has no states; the state count in the template entry
    // tells the cases apart.
    out.template_offsets.push_back(entry.slots.empty() ? 0 : out.bytes.size());
    for (const TemplateSlot& slot : entry.slots)
      if (auto added = encode_state_default(template_state(slot), out.bytes); !added) return added;
  }
  return {};
}

// The list offset is passed on unchanged, so it holds only as long as the binds' lists stay at the
// start of the command reference pool.
BinaryResult<void> encode_bind_index(const SceneIr& scene, SceneTables& t) {
  namespace b = ksb::bind_index_entry;
  for (const BindRecord& bind : scene.bind_index) {
    if (bind.targets.size() > 0xFFFF) return std::unexpected(range_error("bind command reference count", 16));
    Record record(b::structure);
    record.set(b::bind_id, bind.bind_id)
        .set(b::type, bind.bind_type)
        .set(b::flags, bind.flags)
        .set(b::state_slot, bind.slot)
        .set(b::cmd_count, bind.targets.size())
        .set(b::cmd_list_off, bind.pool_offset);
    if (auto added = append(record, t.binds); !added) return added;
  }
  return {};
}

BinaryResult<void> encode_action_tables(const SceneIr& scene, SceneTables& t) {
  auto actions = encode_actions(scene.action_table);
  if (!actions) return std::unexpected(std::move(actions.error()));
  t.actions = std::move(*actions);
  return {};
}

BinaryResult<void> encode_hit_tables(const SceneIr& scene, SceneTables& t) {
  namespace h = ksb::hit_geometry;
  HitTables& out = t.hits;
  for (const BehaviorTarget& hit : scene.hit_index) {
    if (auto added = encode_hit_entry(hit, out.hits); !added) return added;
    Record record(h::structure);
    // A hit without a command still gets a record, filled with 0xFFFFFFFF, because leaving it out
    // would shift the records of later hits.
    record.set(h::command_index, hit.command.value_or(0xFFFFFFFFu));
    out.any_geometry |= hit.command.has_value();
    if (auto added = append(record, out.geometry); !added) return added;
  }
  return {};
}

BinaryResult<void> encode_behavior_targets(const SceneIr& scene, SceneTables& t) {
  namespace bt = ksb::behavior_target;
  for (const BehaviorLink& link : scene.behavior_targets) {
    Record record(bt::structure);
    record.set(bt::property, link.slot).set(bt::flags, link.route);
    if (auto added = append(record, t.behavior_targets); !added) return added;
  }
  return {};
}

BinaryResult<void> encode_vis_groups(const SceneIr& scene, SceneTables& t) {
  for (const RenderEffect& group : scene.vis_groups)
    if (auto added = encode_vis_group(group, t.vis_groups); !added) return added;
  return {};
}

/// The templates, whose commands follow the screen's in template order.
BinaryResult<ByteBuffer> encode_templates(const SceneIr& scene, std::size_t screen_commands,
                                          std::span<const std::uint64_t> state_offsets) {
  // The first command is a running sum: with 70 screen commands and templates of 10 and 20
  // commands, the templates start at 70 and 80. Hence state_offsets must hold one entry per
  // template and the templates must be in the order of their commands.
  ByteBuffer templates;
  std::uint64_t cmd_first = screen_commands;
  for (std::size_t i = 0; i < scene.templates.size(); ++i) {
    const TemplateRecord& entry = scene.templates[i];
    if (auto added = encode_template(entry, i, cmd_first, static_cast<std::uint32_t>(entry.slots.size()),
                                     state_offsets[i], templates);
        !added)
      return std::unexpected(std::move(added.error()));
    cmd_first += entry.cmd_count;
  }
  return templates;
}

// Runs late, when the sections are made, because the descriptors stay as editable records until
// their ranges have been narrowed.
BinaryResult<ByteBuffer> encode_descriptors(std::span<const Record<ksb::property_descriptor::Tag>> descriptors) {
  ByteBuffer bytes;
  for (const auto& d : descriptors)
    if (auto added = append(d, bytes); !added) return std::unexpected(std::move(added.error()));
  return bytes;
}

BinaryResult<SceneTables> encode_scene_tables(const KsbSceneInputs& inputs, KsbPropertyTable property_table,
                                              const KsbCapabilities& capabilities) {
  const SceneIr& scene = inputs.scene;
  SceneTables t;
  t.property_table = std::move(property_table);
  auto meta = encode_scene_meta(inputs, capabilities);
  if (!meta) return std::unexpected(std::move(meta.error()));
  t.meta = std::move(*meta);
  // The tile lists share the command-reference pool with the binds' lists, after them.
  t.cmd_refs = ksb_encode_command_refs(scene.cmd_ref_lists);
  if (inputs.tile_bins != nullptr) t.tile_index = pack_tile_index(*inputs.tile_bins, t.cmd_refs);
  if (auto encoded = encode_commands(inputs, capabilities, t); !encoded)
    return std::unexpected(std::move(encoded.error()));
  // The first table that fails names the failure, so the order is the member's.
  using Encoder = BinaryResult<void> (*)(const SceneIr&, SceneTables&);
  // Each of these fills its own part of the tables and reads only the scene, so their order
  // affects which error is reported but not the bytes.
  for (const Encoder encode : {encode_res_refs, encode_state_tables, encode_bind_index, encode_action_tables,
                               encode_hit_tables, encode_behavior_targets, encode_vis_groups})
    if (auto encoded = encode(scene, t); !encoded) return std::unexpected(std::move(encoded.error()));
  return t;
}

/// The transform groups with each command's and each hit's group; nothing without groups.
BinaryResult<void> add_transform_sections(const SceneIr& scene, std::vector<ContainerSection>& sections) {
  namespace sec = ksb::section;
  // The two group lists run parallel to the commands and hits and mean nothing without the groups
  // themselves, so all three sections are skipped together.
  if (scene.transform_groups.empty()) return {};
  auto bytes = from_field(ksb_encode_transform_groups(scene.transform_groups));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  sections.push_back(section(sec::transform_groups, std::move(*bytes), scene.transform_groups.size()));
  ByteBuffer command_groups;
  append_u16_list(scene.command_groups, command_groups);
  sections.push_back(section(sec::command_groups, std::move(command_groups), scene.command_groups.size()));
  if (!scene.hit_groups.empty()) {
    ByteBuffer hit_groups;
    append_u16_list(scene.hit_groups, hit_groups);
    sections.push_back(section(sec::hit_groups, std::move(hit_groups), scene.hit_groups.size()));
  }
  return {};
}

/// The member's sections, empty tables left out, the timeline and rig sections beside them, in
/// section type order.
BinaryResult<std::vector<ContainerSection>> scene_sections(const KsbSceneInputs& inputs, SceneTables t) {
  const SceneIr& scene = inputs.scene;
  namespace sec = ksb::section;
  std::vector<ContainerSection> sections;
  sections.push_back(section(sec::scene_meta, std::move(t.meta), 0, true));
  sections.push_back(section(sec::commands, std::move(t.commands), scene.commands.size(), true));
  // The section's count covers the screen's states alone, although the bytes also hold the
  // templates' states behind them. A screen without states but with template states thus yields a
  // section with count 0.
  if (!t.states.bytes.empty())
    sections.push_back(section(sec::state_defaults, std::move(t.states.bytes), scene.state_defaults.size()));
  if (!t.binds.empty()) sections.push_back(section(sec::bind_index, std::move(t.binds), scene.bind_index.size()));
  if (!t.cmd_refs.empty()) sections.push_back(section(sec::cmd_ref_lists, t.cmd_refs, 0));
  if (!t.actions.entries.empty())
    sections.push_back(section(sec::action_table, std::move(t.actions.entries), scene.action_table.size()));
  if (!t.hits.hits.empty()) sections.push_back(section(sec::hit_index, std::move(t.hits.hits), scene.hit_index.size()));
  if (!t.res_refs.empty()) sections.push_back(section(sec::res_refs, std::move(t.res_refs), scene.res_refs.size()));
  // Encoded here and not with the other tables, since it needs both the screen's command count and
  // the template state offsets, which are complete by now.
  if (!scene.templates.empty()) {
    auto templates = encode_templates(scene, t.screen_commands, t.states.template_offsets);
    if (!templates) return std::unexpected(std::move(templates.error()));
    sections.push_back(section(sec::templates, std::move(*templates), scene.templates.size()));
  }
  if (!scene.glyph_runs.empty()) sections.push_back(section(sec::glyph_runs, scene.glyph_runs, 0));
  if (!scene.text_defaults.empty()) sections.push_back(section(sec::text_defaults, scene.text_defaults, 0));
  if (!t.actions.params.empty()) sections.push_back(section(sec::action_params, std::move(t.actions.params), 0));
  if (!t.vis_groups.empty())
    sections.push_back(section(sec::vis_groups, std::move(t.vis_groups), scene.vis_groups.size()));
  // The descriptors have one record per screen slot, so testing the state defaults is the same as
  // testing for an empty descriptor table.
  if (!scene.state_defaults.empty()) {
    auto bytes = encode_descriptors(t.descriptors);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    sections.push_back(section(sec::property_table, std::move(*bytes), t.descriptors.size()));
  }
  if (!scene.effect_table.empty()) {
    auto bytes = from_field(ksb_encode_effect_descriptors(scene.effect_table));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    sections.push_back(section(sec::effect_table, std::move(*bytes), scene.effect_table.size()));
  }
  if (!t.behavior_targets.empty())
    sections.push_back(section(sec::behavior_targets, std::move(t.behavior_targets), scene.behavior_targets.size()));
  if (!t.property_table.spans.empty())
    sections.push_back(section(sec::command_effect_spans, std::move(t.property_table.spans),
                               scene.property_table.spans.size()));
  if (!t.property_table.render_effects.empty())
    sections.push_back(section(sec::render_effects, std::move(t.property_table.render_effects),
                               scene.property_table.records.size()));
  if (auto added = add_transform_sections(scene, sections); !added) return std::unexpected(std::move(added.error()));
  if (inputs.tile_bins != nullptr)
    sections.push_back(section(sec::tile_index, std::move(t.tile_index), inputs.tile_bins->lists.size()));
  // Geometry records exist for each hit even when none has a command, so the decision rests on
  // any_geometry and not on the buffer being empty.
  if (t.hits.any_geometry)
    sections.push_back(section(sec::hit_geometry, std::move(t.hits.geometry), scene.hit_index.size(), true));
  if (!t.warps.empty()) {
    // Worked out before the buffer is moved. Inside the call the order in which arguments are
    // evaluated is not fixed, and the size could be read after the move.
    const std::size_t count = t.warps.size() / ksb::image_warp::structure.size;
    sections.push_back(section(sec::image_warps, std::move(t.warps), count, true));
  }
  sections.insert(sections.end(), inputs.extra_sections.begin(), inputs.extra_sections.end());
  // Stable, so sections with the same type keep the order in which they were added, and the same
  // input gives the same bytes.
  std::stable_sort(sections.begin(), sections.end(), [](const ContainerSection& a, const ContainerSection& b) {
    return a.section_type < b.section_type;
  });
  return sections;
}

}  // namespace

// Entry point of the encoder. It returns the finished member, or the first error met, with no
// partial output. The steps depend on each other: the property table has to be encoded before the
// scan that reads its bytes, and the capabilities must be known before the tables, since they
// decide which optional fields are written.
BinaryResult<ByteBuffer> write_scene_ksb(const KsbSceneInputs& inputs) {
  if (auto counted = check_scene_counts(inputs.scene); !counted) return std::unexpected(std::move(counted.error()));
  auto property_table = from_field(ksb_encode_property_table(inputs.scene.property_table));
  if (!property_table) return std::unexpected(std::move(property_table.error()));
  // The capabilities read the encoded render effects, and decide the version and the late bytes.
  const KsbCapabilities capabilities = scan_ksb_capabilities(inputs, property_table->render_effects);
  const FormatVersion version = select_ksb_version(capabilities);
  // The property table is moved away here, after the scan; the capabilities are plain flags and
  // keep no view into its bytes.
  auto tables = encode_scene_tables(inputs, std::move(*property_table), capabilities);
  if (!tables) return std::unexpected(std::move(tables.error()));
  auto sections = scene_sections(inputs, std::move(*tables));
  if (!sections) return std::unexpected(std::move(sections.error()));
  return write_member_container(ksb::magic_code, version.major, version.minor, inputs.target_profile_id,
                                inputs.content_id, *sections, inputs.debug);
}

}  // namespace kav
