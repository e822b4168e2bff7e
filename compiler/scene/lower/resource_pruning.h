#pragma once
// Resource-reference pruning and draw-item slot fix-ups. Once the templates are built, the
// image references nothing can reach (no command, state slot, template state or addressable
// resource) are dropped and every index into the reference table is rewritten through one
// IndexMap; fonts, baked tiles and animations always stay. After the context has put its
// state slots in final order, the scene's own draw items get their slot numbers rewritten.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/index_map.h"
#include "compiler/scene/lower/scene_ir.h"

namespace kav {

/// The catalog codes pruning needs: the procedural kinds that draw images (carousel, its
/// tilted and perspective forms, flip card) and the render effect that carries their bank
/// count.
struct ProceduralCodes {
  std::array<std::uint8_t, 4> image_kinds{};
  std::uint32_t procedural_parameter = 0;
};

/// The codes from the scene member's catalog; typed handles, so they cannot be missing.
[[nodiscard]] ProceduralCodes resolve_render_effect_kinds();

/// A carousel or flip-card item keeps its image set in the 32-bit `color` word of its
/// procedural record: the low 16 bits are its first resource reference, the high 16 bits the
/// images per bank.
[[nodiscard]] constexpr std::uint32_t procedural_image_set(std::uint16_t first_ref, std::uint16_t per_bank) {
  return (static_cast<std::uint32_t>(per_bank) << 16) | first_ref;
}

/// The resource references an item uses: (first, count); a count of 0 means none. A
/// carousel's count is images per bank x banks, 65535 when the product overflows.
[[nodiscard]] std::pair<std::uint16_t, std::uint16_t> draw_item_res_ref_range(
    const ProceduralCodes& codes, const std::map<std::uint32_t, std::vector<PropertyBinding>>& effects,
    std::uint32_t command, const DrawItem& item);

/// The tables whose rows are or point into the scene's resource references.
struct ResRefTables {
  std::vector<SceneResourceRef>& refs;       ///< rewritten: only the used ones, in old order
  std::vector<DrawItem>& items;              ///< `res_ref`, warp masks, carousel image sets
  std::vector<StateSlot>& slots;             ///< resource-kind slots of the context
  std::vector<std::vector<TemplateSlot>*> template_states;  ///< each template's slots (kind 4: `value`)
  const std::map<std::uint32_t, std::vector<PropertyBinding>>& effects;  ///< per command
  std::uint8_t image_kind = 0;               ///< catalog `resource_kind` image
  std::uint8_t font_kind = 0;                ///< catalog `resource_kind` font
  const std::set<std::uint32_t>& addressable;  ///< resource ids that must stay addressable
  /// The glyph-run pool: each run's header names the font reference its glyphs come from.
  std::vector<std::uint8_t>* glyph_runs = nullptr;
};

/// What pruning did: old reference -> new, and the resource ids whose records stay (those of
/// the remaining references that are not fonts).
struct ResRefPruning {
  IndexMap refs;
  std::set<std::uint32_t> kept_resources;
};

/// Drops every image reference nothing uses and renumbers every index that points into the
/// table; 0xFFFF stays 0xFFFF.
[[nodiscard]] ResRefPruning prune_res_refs(const ProceduralCodes& codes, ResRefTables tables);

/// Rewrites the state slots of one item through old -> new; slots outside the table stay.
void remap_draw_item_state_slots(DrawItem& item, std::span<const std::uint16_t> renumber);

}  // namespace kav
