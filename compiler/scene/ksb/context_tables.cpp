/*
 * Turns the lowering context's typed tables into the byte runs of their sections. Tables with a
 * catalog record go through one shared loop that fills a record per element and stops at the first
 * refusal, so a caller gets a complete run or an error. Command references and action parameters
 * have no such record; they are appended as raw little-endian integers and cannot be refused.
 */
#include "compiler/scene/ksb/context_tables.h"

#include <utility>
#include <variant>

#include "format/ksb.h"

namespace kav {
namespace {

/// Appends `value` as `width` little-endian bytes (for the runs no catalog record describes).
void append_le(KsbBytes& out, std::uint64_t value, std::size_t width) {
  // The lowest byte goes first: 0x01020304 with width 4 gives 4, 3, 2, 1. The width must not
  // exceed 8, since a shift by 64 or more is undefined for a 64-bit value.
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// Encodes every element with `encode`, which fills one record; the first refusal ends it.
template <typename Element, typename Encode>
FieldResult<KsbBytes> encode_all(std::span<const Element> elements, std::uint32_t record_size,
                                 Encode encode) {
  KsbBytes out;
  out.reserve(elements.size() * record_size);
  // A value that does not fit surfaces at `append_to`, not at the `set` calls, which is why the
  // encoders chain them unchecked. On an error the bytes gathered so far are dropped with `out`.
  for (const Element& element : elements) {
    if (auto added = encode(element).append_to(out); !added)
      return std::unexpected(std::move(added.error()));
  }
  return out;
}

}  // namespace

FieldResult<KsbBytes> ksb_encode_property_descriptors(std::span<const BindIndexEntry> entries) {
  namespace pd = ksb::property_descriptor;
  return encode_all(entries, pd::structure.size, [](const BindIndexEntry& entry) {
    // Fields not set here, such as the flags, come out as zero. A minimum of -100 arrives as
    // 0xFFFFFF9C and is stored as 9C FF FF FF, so it needs the unsigned setter.
    Record record(pd::structure);
    // The minimum is a signed value kept as its 32-bit pattern.
    record.set(pd::state_slot, entry.slot)
        .set(pd::legacy_bind, entry.bind_id)
        .set(pd::kind, entry.state_kind)
        .set(pd::effect_first, entry.first_ref)
        .set(pd::effect_count, entry.ref_count)
        .set(pd::min_value, entry.minimum)
        .set(pd::max_value, entry.maximum);
    return record;
  });
}

FieldResult<KsbBytes> ksb_encode_effect_descriptors(std::span<const TargetRef> refs) {
  namespace ed = ksb::effect_descriptor;
  return encode_all(refs, ed::structure.size, [](const TargetRef& ref) {
    Record record(ed::structure);
    record.set(ed::target, ref.target).set(ed::kind, ref.kind);
    return record;
  });
}

FieldResult<KsbPropertyTable> ksb_encode_property_table(const PropertyTable& table) {
  namespace ces = ksb::command_effect_span;
  namespace re = ksb::render_effect;
  // Spans are encoded first, so a refused span returns before any binding is looked at. The spans
  // are not checked against the number of records.
  auto spans = encode_all(std::span(table.spans), ces::structure.size,
                          [](const PropertySpan& run) {
                            // The count field holds 16 bits: 65535 passes and 65536 is refused.
                            Record record(ces::structure);
                            // A command with more bindings than the count holds is refused.
                            record.set(ces::effect_first, run.first)
                                .set(ces::effect_count, run.count);
                            return record;
                          });
  if (!spans) return std::unexpected(std::move(spans.error()));
  auto effects = encode_all(std::span(table.records), re::structure.size,
                            [](const PropertyBinding& binding) {
                              Record record(re::structure);
                              // `from` and `to` keep the low 16 bits of the
                              // property values, stored as they are.
                              record.set(re::property, binding.slot)
                                  .set(re::kind, binding.effect)
                                  .set(re::min_value, binding.from)
                                  .set(re::max_value, binding.to);
                              return record;
                            });
  if (!effects) return std::unexpected(std::move(effects.error()));
  return KsbPropertyTable{std::move(*spans), std::move(*effects)};
}

FieldResult<KsbBytes> ksb_encode_transform_groups(std::span<const TransformGroup> groups) {
  namespace tg = ksb::transform_group;
  return encode_all(groups, tg::structure.size, [](const TransformGroup& group) {
    Record record(tg::structure);
    // Mind the shifted names: the group's boxes run from x0, y0 to x1, y1, while the record calls
    // the same corners x1, y1 and x2, y2. Coordinates and origin use the signed setter because
    // they may be negative; -1 is stored as FF FF.
    record.set(tg::parent_group, group.parent)
        .set(tg::state_x, group.state_x)
        .set(tg::state_y, group.state_y)
        .set(tg::flags, group.flags)
        .set_signed(tg::viewport_x1, group.viewport.x0)
        .set_signed(tg::viewport_y1, group.viewport.y0)
        .set_signed(tg::viewport_x2, group.viewport.x1)
        .set_signed(tg::viewport_y2, group.viewport.y1)
        .set_signed(tg::x1, group.box.x0)
        .set_signed(tg::y1, group.box.y0)
        .set_signed(tg::x2, group.box.x1)
        .set_signed(tg::y2, group.box.y1)
        .set_signed(tg::origin_x, group.origin_x)
        .set_signed(tg::origin_y, group.origin_y);
    return record;
  });
}

KsbBytes ksb_encode_command_refs(std::span<const std::uint32_t> pool) {
  KsbBytes out;
  out.reserve(pool.size() * sizeof(std::uint32_t));
  // Each entry takes four bytes, so entry n starts at byte 4n.
  for (std::uint32_t command : pool) append_le(out, command, sizeof command);
  return out;
}

KsbBytes ksb_encode_action_params(const ActionParams& params) {
  KsbBytes out;
  if (const auto* text = std::get_if<TextParams>(&params)) {
    out.assign(text->text.begin(), text->text.end());
    // The NUL is added for an empty text too, which gives one byte, unlike an action without
    // parameters, which gives none.
    out.push_back(0);
  } else if (const auto* seek = std::get_if<SeekParams>(&params)) {
    append_le(out, seek->timeline, sizeof seek->timeline);
  } else if (const auto* toggle = std::get_if<ToggleParams>(&params)) {
    // The fields are packed without padding, at bytes 0, 2, 6 and 10, for 12 bytes in total. Each
    // width follows the member's type, so changing a type in ToggleParams moves everything after
    // it.
    append_le(out, toggle->track_bind, sizeof toggle->track_bind);
    append_le(out, toggle->off_color, sizeof toggle->off_color);
    append_le(out, toggle->on_color, sizeof toggle->on_color);
    append_le(out, toggle->track_slot, sizeof toggle->track_slot);
  }
  // An action that matches no branch leaves the run empty.
  return out;
}

}  // namespace kav
