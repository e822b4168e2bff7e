#pragma once
// The text side of a scene's resources: which characters each glyph pack must
// hold (authored texts, list items, declared run-time character sets and
// corpus files), the warnings for texts whose font lacks a glyph, and the
// compile-time layout of the default text of a bound label.
//
// Order, as scene lowering drives it: collect_font_charsets, then the packs
// are rasterised (rasterize_font_packs), then check_text_glyphs and
// check_runtime_glyph_places; the registry is built around the packs, and
// check_text_layout runs per bound label.
//
// Font resolution and the label layout belong to scene lowering and widget
// lowering, which sit above this folder; they are passed in as callables.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/context/resource_registry.h"

namespace kav {

/// The font of a text object (scene lowering's resolve_label_font): the key or
/// none, appending its own findings to the list.
using LabelFontResolver = std::function<std::optional<FontKey>(
    const nlohmann::json& object, std::uint64_t object_index, std::vector<Diagnostic>& diagnostics)>;

/// The layout of a default text in its box (widget lowering's wrap_label_text):
/// pack, text, box width and height, alignment code (0 left, 1 center, 2 right),
/// ellipsis, wrap.
using LabelTextWrapper = std::function<std::vector<PositionedGlyph>(
    const RasterizedFontPack& pack, std::string_view text, std::int16_t width, std::int16_t height,
    std::uint8_t alignment, bool ellipsis, bool wrap)>;

/// One object's character options.
struct TextCharsetOptions {
  std::optional<std::string> charset;   ///< declared run-time characters, corpus appended
  std::string link_policy = "embedded";  ///< the object's or the scene's `font_link`
  bool runtime_bound = false;           ///< the text can change at run time
  /// The object or the scene declares run-time characters, read or not: a declaration that
  /// cannot be read is told by its own error, never as a missing one.
  bool declared = false;
  friend bool operator==(const TextCharsetOptions&, const TextCharsetOptions&) = default;
};

/// Resolved corpus path -> its sorted, de-duplicated characters, for one walk.
using CorpusCache = std::map<std::string, std::string>;

/// The character options of object `object_index`; corpus errors are appended.
[[nodiscard]] TextCharsetOptions resolve_text_charset(const FileReads& reads, const nlohmann::json& scene,
                                                      const nlohmann::json& object,
                                                      const std::optional<std::filesystem::path>& scene_path,
                                                      std::uint64_t object_index, CorpusCache& corpus_cache,
                                                      std::vector<Diagnostic>& diagnostics);

/// The font file a font failure is about, when it is about one file.
[[nodiscard]] std::optional<std::filesystem::path> failed_font_file(const FontError& error);

/// A font refused for object `object_index` is reported where the author named it: the
/// object's own "font", or the scene's "font" when the object takes the scene's.
[[nodiscard]] Diagnostic at_named_font(Diagnostic diagnostic, const nlohmann::json& scene, const nlohmann::json& object,
                                       std::uint64_t object_index,
                                       const std::optional<std::filesystem::path>& scene_path);

/// Adds to `packs` every character the scene's visible texts and list items
/// need in their fonts; `hidden` (one flag per object) skips objects.
void collect_font_charsets(const FileReads& reads, const nlohmann::json& scene, std::span<const nlohmann::json> objects,
                           const std::vector<bool>& hidden,
                           const std::optional<std::filesystem::path>& scene_path, FontPackSet& packs,
                           std::vector<Diagnostic>& diagnostics, const LabelFontResolver& resolve_font);

/// The characters of the texts, in order, that `wanted` holds; line feeds and carriage
/// returns are never taken.
[[nodiscard]] std::u32string text_char_filter(std::span<const std::string> texts, const std::set<char32_t>& wanted);

/// After rasterisation: a warning for every text, item list or charset that uses characters
/// its font lacks, and who asked each such pack for them (`missing_askers`). The objects a
/// project's shared registry puts in front of the scene's own are another screen's: they are
/// that screen's to report.
void check_text_glyphs(const FileReads& reads, std::span<const nlohmann::json> objects,
                       const std::optional<std::filesystem::path>& scene_path, FontPackSet& packs,
                       std::vector<Diagnostic>& diagnostics, const LabelFontResolver& resolve_font);

/// After rasterisation: an error for every text the device lays out again at run time (a
/// bound text, a template's, dynamic items) that may show a character whose glyph stands
/// beyond what its glyph record places (a top or left offset outside a signed byte, an
/// advance past an unsigned one). Glyph runs carry such offsets and advances; the device's
/// own layout cannot, so the glyph is refused there.
void check_runtime_glyph_places(const FileReads& reads, std::span<const nlohmann::json> objects,
                                const std::optional<std::filesystem::path>& scene_path, const FontPackSet& packs,
                                std::vector<Diagnostic>& diagnostics);

/// A bound text's default text as a glyph run, with its font and the caller's values.
struct TextGlyphRun {
  std::uint16_t kind = 0;
  std::uint16_t tag = 0;
  std::uint32_t glyph_run = 0;  ///< offset in the registry's glyph-run buffer
  std::uint32_t colour = 0;
  std::uint16_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint16_t font = kNoResourceRef;  ///< the font's resource reference
  std::uint8_t alpha = 0;
  friend bool operator==(const TextGlyphRun&, const TextGlyphRun&) = default;
};

/// What check_text_layout receives beside the registry and the object.
struct TextLayoutInput {
  std::uint16_t left = 0, top = 0, right = 0, bottom = 0;  ///< the object's box
  std::uint32_t colour = 0;
  std::uint8_t alpha = 0;
  std::uint16_t record_kind = 0;
  std::uint16_t record_tag = 0;
  std::uint32_t object_index = 0;
};

/// Lays a bound object's default text out and registers its font and glyph
/// run; none (after a "KAVC-RS-TEXT-MULTILINE-BIND" error where the multi-line
/// rule fails) when the object has no text or font.
[[nodiscard]] std::optional<TextGlyphRun> check_text_layout(
    ResourceRegistry& registry, const nlohmann::json& object,
    const std::optional<std::filesystem::path>& scene_path, const TextLayoutInput& input,
    std::vector<Diagnostic>& diagnostics, const LabelFontResolver& resolve_font,
    const LabelTextWrapper& wrap_text);

/// "KAVC-RS-TEXT-DEFAULTS-RANGE" for an object whose text the full pool refused
/// (resource_intern_text gave none), at "$.objects[<index>].text".
[[nodiscard]] Diagnostic text_defaults_range_diagnostic(std::uint32_t object_index,
                                                        const std::optional<std::filesystem::path>& scene_path);

/// "U+0041, U+1F600": code points as written in messages.
[[nodiscard]] std::string code_point_list(std::span<const std::uint32_t> code_points);

}  // namespace kav
