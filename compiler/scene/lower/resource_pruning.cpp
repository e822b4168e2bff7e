// Resource-reference pruning and the state-slot fix-up of the scene's own draw items. Runs
// after the templates are built (they use references too) and before the scene member is
// written; every table that stores a reference index is rewritten in the same step.

#include "compiler/scene/lower/resource_pruning.h"

#include <algorithm>

#include "format/ksb.h"

namespace kav {

namespace {

// Tells whether the item's `color` word holds an image set. For the other procedural kinds it must
// not be read or rewritten as a reference.
bool draws_image_set(const ProceduralCodes& codes, const DrawProcedural& procedural) {
  return std::find(codes.image_kinds.begin(), codes.image_kinds.end(), procedural.kind) != codes.image_kinds.end();
}

/// Banks of a carousel: the first procedural-parameter effect of its command whose minimum
/// field is 9 carries the largest bank number in its maximum field.
std::uint32_t carousel_banks(const ProceduralCodes& codes,
                             const std::map<std::uint32_t, std::vector<PropertyBinding>>& effects,
                             std::uint32_t command) {
  // A command with no effects, or with none that matches, has one bank, so its range is just the
  // images per bank.
  const auto found = effects.find(command);
  if (found == effects.end()) return 1;
  // The search stops at the first match: with maximums 2 and 6 on two matching effects the result
  // is 3 banks, not 7.
  for (const PropertyBinding& effect : found->second)
    if (effect.effect == codes.procedural_parameter && effect.from == 9) return static_cast<std::uint32_t>(effect.to) + 1;
  return 1;
}

// An index past the table is ignored, so callers can pass stored values without checking them
// against the table size first.
void mark_index(std::vector<bool>& used, std::uint64_t index) {
  if (index < used.size()) used[index] = true;
}

void mark_resource_slots(std::vector<bool>& used, std::span<const StateSlot> slots) {
  for (const StateSlot& slot : slots)
    if (slot.kind == kSlotResource && slot.resource != kNone16) mark_index(used, slot.resource);
}

// Unset slots need no test here, since the map leaves the none value as it is.
void remap_resource_slots(const IndexMap& map, std::span<StateSlot> slots) {
  for (StateSlot& slot : slots)
    if (slot.kind == kSlotResource) map.apply16(slot.resource);
}

// A template's resource slot keeps its default reference in the low 16 bits of its value,
// which is what the runtime reads as the instance's reference.
constexpr std::uint16_t kTemplateResourceSlot = 4;

// The cast to unsigned makes the mask work on the bit pattern even when the value is negative;
// 0x00070013 gives reference 19.
std::uint16_t template_slot_ref(const TemplateSlot& slot) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(slot.value) & 0xFFFFu);
}

void mark_template_resource_slots(std::vector<bool>& used, std::span<const TemplateSlot> slots) {
  for (const TemplateSlot& slot : slots)
    if (slot.kind == kTemplateResourceSlot && template_slot_ref(slot) != kNone16)
      mark_index(used, template_slot_ref(slot));
}

void remap_template_resource_slots(const IndexMap& map, std::span<TemplateSlot> slots) {
  for (TemplateSlot& slot : slots) {
    if (slot.kind != kTemplateResourceSlot) continue;
    std::uint16_t ref = template_slot_ref(slot);
    map.apply16(ref);
    // Only the low half changes: if reference 19 becomes 12, 0x00070013 turns into 0x0007000C.
    slot.value = static_cast<std::int32_t>((static_cast<std::uint32_t>(slot.value) & 0xFFFF0000u) | ref);
  }
}

/// Rewrites the font reference in the header of the glyph run at `offset`; a run the pool
/// does not hold whole is left alone.
void set_glyph_run_font(std::vector<std::uint8_t>& pool, std::uint32_t offset, std::uint16_t font_ref) {
  const FieldSpec& field = ksb::glyph_run_header::font_ref;
  static_assert(ksb::glyph_run_header::font_ref.width == 2, "a glyph run names its font in 16 bits");
  // The sum is taken in 64 bits so that an offset near the 32-bit limit cannot wrap round and pass
  // the bounds check.
  const std::uint64_t at = std::uint64_t{offset} + field.offset;
  if (at + 2 > pool.size()) return;
  // The low byte goes first: reference 0x0102 is stored as 02 01.
  pool[at] = static_cast<std::uint8_t>(font_ref & 0xFF);
  pool[at + 1] = static_cast<std::uint8_t>(font_ref >> 8);
}

}  // namespace

// A procedural kind that draws images has to be in this list. Otherwise its references are not
// marked, its images can be dropped, and its `color` word keeps the old index.
ProceduralCodes resolve_render_effect_kinds() {
  namespace pk = ksb::procedural_kind;
  return ProceduralCodes{{static_cast<std::uint8_t>(pk::carousel), static_cast<std::uint8_t>(pk::carousel_tilt),
                          static_cast<std::uint8_t>(pk::carousel_perspective), static_cast<std::uint8_t>(pk::flip_card)},
                         ksb::render_effect_kind::procedural_parameter};
}

std::pair<std::uint16_t, std::uint16_t> draw_item_res_ref_range(
    const ProceduralCodes& codes, const std::map<std::uint32_t, std::vector<PropertyBinding>>& effects,
    std::uint32_t command, const DrawItem& item) {
  return std::visit(
      [&](const auto& p) -> std::pair<std::uint16_t, std::uint16_t> {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, BlitOpaque> || std::is_same_v<T, BlitAlpha> ||
                      std::is_same_v<T, BlitImageFit> || std::is_same_v<T, DrawStaticTile>) {
          // The mask of a warped image is not part of this range; prune_res_refs marks and
          // rewrites it separately.
          return {p.res_ref, 1};
        } else if constexpr (std::is_same_v<T, DrawProcedural>) {
          if (!draws_image_set(codes, p)) return {0, 0};
          const std::uint32_t per_bank = p.color >> 16;
          // The product is formed in 64 bits and capped afterwards: 3 images in each of 65536
          // banks make 196608, which is returned as 65535 instead of being cut to its low 16 bits.
          const std::uint64_t count = static_cast<std::uint64_t>(per_bank) * carousel_banks(codes, effects, command);
          return {static_cast<std::uint16_t>(p.color & 0xFFFF),
                  static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF))};
        } else {
          return {0, 0};
        }
      },
      item.params);
}

// Works in two passes: first everything that reaches a reference marks it, then one map built from
// the marks rewrites all the tables. No mark may be added once the map exists. The members of
// `tables` refer to the caller's containers, so the changes land there. A new table that stores
// reference indices needs a step in both passes.
ResRefPruning prune_res_refs(const ProceduralCodes& codes, ResRefTables tables) {
  const std::size_t count = tables.refs.size();
  std::vector<bool> used(count);
  // Whatever is not an image starts out as used, so only images can be dropped.
  for (std::size_t i = 0; i < count; ++i) used[i] = tables.refs[i].kind != tables.image_kind;

  // The counts are kept for the second pass, which needs them to know whether an item's `color`
  // word holds references.
  std::vector<std::uint16_t> counts(tables.items.size(), 0);
  for (std::size_t c = 0; c < tables.items.size(); ++c) {
    const DrawItem& item = tables.items[c];
    const auto [first, n] = draw_item_res_ref_range(codes, tables.effects, static_cast<std::uint32_t>(c), item);
    counts[c] = n;
    // The sum is 32 bits wide, so a range running past 65535 does not wrap to low indices and mark
    // unrelated images.
    for (std::uint32_t k = 0; k < n; ++k) mark_index(used, std::min<std::uint32_t>(first + k, 0xFFFF));
    if (const auto* fit = std::get_if<BlitImageFit>(&item.params); fit && fit->warp && fit->warp->mask_ref)
      mark_index(used, *fit->warp->mask_ref);
  }
  mark_resource_slots(used, tables.slots);
  for (const std::vector<TemplateSlot>* slots : tables.template_states)
    if (slots != nullptr) mark_template_resource_slots(used, *slots);
  // Has to follow the other marks, because it adds a reference only for a resource none of them
  // reached. If id 7 stands at indices 0 and 2 and neither is used, index 2 is kept and 0 may go.
  // An id with no row adds nothing.
  for (std::uint32_t id : tables.addressable) {
    bool reached = false;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < count; ++i) {
      if (tables.refs[i].resource_id != id) continue;
      reached = reached || used[i];
      last = i;
    }
    if (!reached && last) used[*last] = true;
  }

  // New indices count the kept rows in order: if 0 and 2 of three rows stay, 2 becomes 1 and 1 has
  // no new index.
  ResRefPruning result{IndexMap::from_kept(used), {}};
  const IndexMap& map = result.refs;
  // Fonts always stay, but a dropped picture before one moves it down: the text items and
  // the run headers they draw follow it. Runs are shared by identical texts, so each once.
  std::set<std::uint32_t> runs_rewritten;
  for (std::size_t c = 0; c < tables.items.size(); ++c) {
    std::visit(
        [&](auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, DrawGlyphRun>) {
            // The item is rewritten first, so the run header below receives the new font
            // reference.
            map.apply16(p.font_ref);
            if (tables.glyph_runs != nullptr && runs_rewritten.insert(p.run_off).second)
              set_glyph_run_font(*tables.glyph_runs, p.run_off, p.font_ref);
          } else if constexpr (std::is_same_v<T, DrawProcedural>) {
            // With a count of 0 the word is not an image set, or is an empty one, and rewriting
            // its low half could change a plain colour.
            if (counts[c] == 0) return;
            auto first = static_cast<std::uint16_t>(p.color & 0xFFFF);
            map.apply16(first);
            p.color = (p.color & 0xFFFF0000u) | first;
          } else if constexpr (requires { p.res_ref; }) {
            // Any remaining kind with a `res_ref` is rewritten just for having the field, whereas
            // draw_item_res_ref_range marks kinds by name. A new image kind must be added there
            // too, or its image can be dropped.
            map.apply16(p.res_ref);
          }
          if constexpr (std::is_same_v<T, BlitImageFit>)
            if (p.warp && p.warp->mask_ref) map.apply16(*p.warp->mask_ref);
        },
        tables.items[c].params);
  }
  remap_resource_slots(map, tables.slots);
  for (std::vector<TemplateSlot>* slots : tables.template_states)
    if (slots != nullptr) remap_template_resource_slots(map, *slots);

  // Copying in old order gives each row the index the map assigned to it. The table is replaced
  // only after the marking loops, which read it by old index.
  std::vector<SceneResourceRef> kept;
  for (std::size_t i = 0; i < count; ++i)
    if (used[i]) kept.push_back(tables.refs[i]);
  tables.refs = std::move(kept);
  for (const SceneResourceRef& ref : tables.refs)
    if (ref.kind != tables.font_kind) result.kept_resources.insert(ref.resource_id);
  return result;
}

// Apply this once per item: a new number is usually a valid old one too, so a second call would
// move it again. With {5, 4, 3, 2, 1, 0}, slot 1 becomes 4 and would then go back to 1.
void remap_draw_item_state_slots(DrawItem& item, std::span<const std::uint16_t> renumber) {
  auto map = [&](std::uint16_t& slot) {
    if (slot < renumber.size()) slot = renumber[slot];
  };
  std::visit(
      [&](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, DrawInstances> || std::is_same_v<T, DrawNeedle> ||
                      std::is_same_v<T, DrawStaticTile>) {
          return;
        } else if constexpr (std::is_same_v<T, DrawProcedural>) {
          // These three are plain numbers, not optionals; an unset one holds kNone16 and stays
          // because it lies past the end of `renumber`.
          map(p.phase_slot);
          map(p.playing_slot);
          map(p.state_slot);
        } else {
          if (p.state_slot) map(*p.state_slot);
          if constexpr (std::is_same_v<T, BlitImageFit>)
            if (p.scale_slot) map(*p.scale_slot);
        }
      },
      item.params);
}

}  // namespace kav
