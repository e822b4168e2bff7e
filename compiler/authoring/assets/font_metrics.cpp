// How large a text renders in a font, measured exactly as a scene build measures it: the
// glyph pack of the font at that size, rendered by the scene font rasterizer, and each line
// shaped against it without wrapping. Characters the font lacks are listed, not refused.

#include "compiler/authoring/authoring.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/font/font.h"
#include "compiler/scene/lower/text_lines.h"
#include "compiler/support/text.h"

namespace kav {

namespace {
using json = nlohmann::json;
}  // namespace

AuthoringResult authoring_font_text_metrics(const FileReads& reads, const std::filesystem::path& font,
                                            std::string_view text, std::uint16_t font_size) {
  if (font_size < 1 || font_size > 255) return std::unexpected("fontSize must be in 1..255");
  const std::u32string scalars = decode_scalars(text);
  const std::set<char32_t> used(scalars.begin(), scalars.end());

  FontPackSet packs;
  // The question mark is the replacement glyph of characters the font lacks.
  auto key = register_font_pack_text(packs, font, font_size, text, "?", std::nullopt, false);
  if (!key) return std::unexpected(fmt_font_error(key.error()));
  // The font named by the question, read through the asker's reads; nothing is kept afterwards.
  if (auto rendered = rasterize_font_packs(packs, 1, reads, nullptr); !rendered)
    return std::unexpected(fmt_font_error(rendered.error()));
  const RasterizedFontPack& pack = font_for_pack(packs, *key);

  const std::string lines_text = normalize_newlines(text);
  json lines = json::array();
  std::int32_t width = 0;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = lines_text.find('\n', start);
    const std::string_view line = std::string_view(lines_text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    const ShapedRun run = shape_text_run(pack, line);
    json ink = nullptr;
    if (run.ink_bounds)
      ink = json{{"h", run.ink_bounds->max_y - run.ink_bounds->min_y},
                 {"w", run.ink_bounds->max_x - run.ink_bounds->min_x},
                 {"x", run.ink_bounds->min_x},
                 {"y", run.ink_bounds->min_y}};
    lines.push_back(json{{"advance_width", run.advance}, {"ink_bounds", std::move(ink)}});
    width = std::max(width, run.advance);
    ++count;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  json missing = json::array();
  if (pack.missing_code_points)
    for (std::uint32_t code : *pack.missing_code_points)
      if (used.contains(static_cast<char32_t>(code))) missing.push_back(code);
  const std::uint64_t line_height = pack.line_height;
  return json{{"kind", "font"},
              {"measurement",
               {{"ascent", pack.ascent},
                {"descent", pack.descent},
                {"font_size", font_size},
                {"height", line_height * count},
                {"layout", "unwrapped_lines"},
                {"line_height", pack.line_height},
                {"lines", std::move(lines)},
                {"missing_codepoints", std::move(missing)},
                {"schema_version", 1},
                {"width", width}}}};
}

}  // namespace kav
