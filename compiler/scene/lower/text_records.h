#pragma once
// Small text records of lowering that go through the scene's resource registry.

#include <cstdint>
#include <optional>

namespace kav {

struct ResourceRegistry;
struct SceneContext;

/// A glyph run with no glyph and the empty text: what a bound text starts from when its
/// default is empty.
struct EmptyGlyphRun {
  std::optional<std::uint32_t> run;  ///< offset in the glyph-run buffer; none when it is full
  std::int32_t text = -1;            ///< index in the text-defaults pool; -1 when the pool is full
  friend bool operator==(const EmptyGlyphRun&, const EmptyGlyphRun&) = default;
};

/// Registers the empty run of font `font_ref` and interns the empty text; both are shared
/// with every earlier registration of the same value.
[[nodiscard]] EmptyGlyphRun register_empty_glyph_run(ResourceRegistry& registry, std::uint16_t font_ref);

/// Gives the text of every "set_text" action the form its target slot holds a text in: its
/// lines as that slot's object lays them out (slot_text_lines), each in visual order. A target
/// that is no laid-out text, or a scene without fonts, takes the text's lines as written.
/// Runs once every object, template members included, has been lowered.
void lay_out_set_texts(SceneContext& context, const ResourceRegistry* registry);

}  // namespace kav
