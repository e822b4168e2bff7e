#include "compiler/scene/lower/text_records.h"

#include "compiler/scene/context/resource_registry.h"

namespace kav {

EmptyGlyphRun register_empty_glyph_run(ResourceRegistry& registry, std::uint16_t font_ref) {
  EmptyGlyphRun out;
  out.run = resource_register_glyph_run(registry, font_ref, {});
  if (const std::optional<std::uint16_t> text = resource_intern_text(registry, "")) out.text = *text;
  return out;
}

}  // namespace kav
