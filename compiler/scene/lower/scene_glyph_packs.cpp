// The fonts of a real compile: every visible text of a scene adds its characters to the glyph
// pack of its font and size, the packs are rendered, and texts whose font lacks a character
// are warned about. Lowering builds the scene's resource registry around the packs.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/font/font.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/lower.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

/// A font file that cannot be rendered is reported where it is named: the "font" of the first
/// shown text that uses it, or the scene's "font" when that text takes the scene's.
Diagnostic place_font_failure(Diagnostic failed, const FontError& error, const nlohmann::json& root,
                              std::span<const nlohmann::json> objects, const std::vector<bool>& hidden,
                              const LabelFontResolver& resolve) {
  const std::optional<std::filesystem::path> file = failed_font_file(error);
  if (!file) return failed;
  // A glyph too large for its size is the text's that asks for the character at that size: its
  // font_size when it writes one, else its text.
  if (const auto* large = std::get_if<FontError::GlyphTooLarge>(&error.detail)) {
    std::string character;
    append_utf8(character, static_cast<char32_t>(large->code_point));
    // The scene's own texts first; then the objects another screen of the project shares,
    // whose finding the project moves to that screen.
    for (const bool shared : {false, true})
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i].is_object() || json_field_is_true(objects[i], "__kav_registry") != shared) continue;
        if (!shared && i < hidden.size() && hidden[i]) continue;
        std::vector<Diagnostic> unused;
        const std::optional<FontKey> key = resolve(objects[i], i, unused);
        if (!key || key->font_path != *file || key->pixel_size != large->pixel_size) continue;
        // Its text, its items or the characters it declares for run time ask for it.
        const auto asks = [&](std::string_view member) {
          const nlohmann::json* value = json_member(objects[i], member);
          if (value == nullptr) return false;
          if (value->is_string()) return value->get_ref<const std::string&>().find(character) != std::string::npos;
          return value->is_array() && std::any_of(value->begin(), value->end(), [&](const nlohmann::json& item) {
                   return item.is_string() && item.get_ref<const std::string&>().find(character) != std::string::npos;
                 });
        };
        const std::string_view members[] = {"text", "items", "font_charset"};
        const auto asked = std::find_if(std::begin(members), std::end(members), asks);
        if (asked == std::end(members)) continue;
        const std::string member = json_has_member(objects[i], "font_size") ? "font_size" : std::string(*asked);
        return diagnostic_at_path(std::move(failed), "$.objects[" + std::to_string(i) + "]." + member);
      }
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if ((i < hidden.size() && hidden[i]) || !objects[i].is_object()) continue;
    std::vector<Diagnostic> unused;
    const std::optional<FontKey> key = resolve(objects[i], i, unused);
    if (!key || key->font_path != *file) continue;
    return at_named_font(std::move(failed), root, objects[i], i, std::nullopt);
  }
  return failed;
}

class GlyphPackSceneFonts final : public SceneFonts {
 public:
  bool prepare_fonts(const nlohmann::json& root, std::span<const nlohmann::json> objects,
                     const std::vector<bool>& hidden, std::vector<Diagnostic>& diagnostics, const OptionalPath& file,
                     std::uint64_t pack_limit, const FontSources& sources,
                     std::unique_ptr<FontPackSet>& packs) const override {
    const LabelFontResolver resolve = [&](const nlohmann::json& object, std::uint64_t index,
                                          std::vector<Diagnostic>& found) -> std::optional<FontKey> {
      std::optional<FontChoice> choice = resolve_label_font(root, object, index, file, sources.reads, found);
      if (!choice) return std::nullopt;
      return FontKey{std::move(choice->path), choice->pixel_size};
    };
    auto set = std::make_unique<FontPackSet>();
    collect_font_charsets(sources.reads, root, objects, hidden, file, *set, diagnostics, resolve);
    // The pack is linked by the winning policy whatever the texts asked: the author hears of it.
    for (const FontLinkConflict& conflict : set->link_conflicts)
      diagnostics.push_back(diagnostic_with_file(
          make_diagnostic(kFontLinkCode,
                          font_link_conflict_text(conflict, named_path(sources.reads, conflict.key.font_path, file))),
          file));
    if (has_error(diagnostics)) return false;
    if (FontResult<void> rendered = rasterize_font_packs(*set, pack_limit, sources.reads, sources.cache, sources.shared); !rendered) {
      Diagnostic failed = place_font_failure(
          make_diagnostic(kResourceFontCode, fmt_font_error(rendered.error(), sources.reads, file)), rendered.error(),
          root, objects, hidden, resolve);
      diagnostics.push_back(diagnostic_with_file(std::move(failed), file));
      return false;
    }
    check_text_glyphs(sources.reads, objects, file, *set, diagnostics, resolve);
    check_runtime_glyph_places(sources.reads, objects, file, *set, diagnostics);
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
