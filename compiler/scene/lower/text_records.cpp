/*
 * Builds the empty starting state for a font's bound texts, and rewrites the strings of set_text
 * behaviors in place so that they match the layout of the slot they write to.
 */
#include "compiler/scene/lower/text_records.h"

#include <variant>

#include "compiler/bidi/bidi.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/text_lines.h"

namespace kav {

EmptyGlyphRun register_empty_glyph_run(ResourceRegistry& registry, std::uint16_t font_ref) {
  EmptyGlyphRun out;
  out.run = resource_register_glyph_run(registry, font_ref, {});
  if (const std::optional<std::uint16_t> text = resource_intern_text(registry, "")) out.text = *text;
  return out;
}

void lay_out_set_texts(SceneContext& context, const ResourceRegistry* registry) {
  for (Behavior& behavior : context.behaviors) {
    auto* params = std::get_if<TextParams>(&behavior.params);
    if (behavior.action != context.codes.action.set_text || params == nullptr) continue;
    // Without a registry, a bind name or a recorded layout for that name, the text skips line
    // layout and goes straight to visual_text.
    std::string lines = params->text;
    if (registry != nullptr && behavior.bind_name) {
      const auto layout = registry->slot_text_layouts.find(*behavior.bind_name);
      if (layout != registry->slot_text_layouts.end()) {
        const SlotTextLayout& slot = layout->second;
        lines = slot_text_lines(font_for_pack(registry->font_packs, slot.font), lines, slot.width, slot.height,
                                slot.align, slot.ellipsis, slot.wrap);
      }
    }
    // Reordering comes last because lines are broken on the text as written; the result replaces
    // the source, so a second run would start from reordered text.
    params->text = visual_text(lines);
  }
}

}  // namespace kav
