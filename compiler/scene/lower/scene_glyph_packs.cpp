// The fonts of a real compile: every visible text of a scene adds its characters to the glyph
// pack of its font and size, the packs are rendered, and texts whose font lacks a character
// are warned about. Lowering builds the scene's resource registry around the packs.

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/font/font.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/lower.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/text_placement.h"

namespace kav {

namespace {

class GlyphPackSceneFonts final : public SceneFonts {
 public:
  bool prepare_fonts(const nlohmann::json& root, std::span<const nlohmann::json> objects,
                     const std::vector<bool>& hidden, std::vector<Diagnostic>& diagnostics, const OptionalPath& file,
                     std::uint64_t pack_limit, std::unique_ptr<FontPackSet>& packs) const override {
    const LabelFontResolver resolve = [&](const nlohmann::json& object, std::uint64_t index,
                                          std::vector<Diagnostic>& found) -> std::optional<FontKey> {
      std::optional<FontChoice> choice = resolve_label_font(root, object, index, file, found);
      if (!choice) return std::nullopt;
      return FontKey{std::move(choice->path), choice->pixel_size};
    };
    auto set = std::make_unique<FontPackSet>();
    collect_font_charsets(root, objects, hidden, file, *set, diagnostics, resolve);
    // The pack is linked by the winning policy whatever the texts asked: the author hears of it.
    for (const std::string& conflict : set->warnings)
      diagnostics.push_back(diagnostic_with_file(make_diagnostic(kFontLinkCode, conflict), file));
    if (has_error(diagnostics)) return false;
    if (FontResult<void> rendered = rasterize_font_packs(*set, pack_limit); !rendered) {
      Diagnostic failed = make_diagnostic(kResourceFontCode, fmt_font_error(rendered.error()));
      diagnostics.push_back(diagnostic_with_file(std::move(failed), file));
      return false;
    }
    check_text_glyphs(objects, file, *set, diagnostics, resolve);
    packs = std::move(set);
    return true;
  }
};

}  // namespace

const SceneFonts& glyph_pack_scene_fonts() {
  static const GlyphPackSceneFonts fonts;
  return fonts;
}

}  // namespace kav
