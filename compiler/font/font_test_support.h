#pragma once
// Test fixtures of the font area: the system's DejaVu fonts, and tiny
// TrueType fonts built in memory whose glyphs are rectangles on the pixel
// grid, so that their rendering is known exactly.

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kav::testing {

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuSansMono =
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/// One glyph: a filled rectangle in design units (none when x_min == x_max).
struct TestGlyph {
  std::int16_t x_min = 0;
  std::int16_t y_min = 0;
  std::int16_t x_max = 0;
  std::int16_t y_max = 0;
  std::uint16_t advance = 0;
};

struct TestFontSpec {
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::vector<TestGlyph> glyphs;                       ///< glyph 0 first
  std::vector<std::pair<std::uint16_t, std::uint16_t>> cmap;  ///< code -> glyph, ascending codes
  bool symbol = false;  ///< a Microsoft symbol map (3, 0) instead of Unicode (3, 1)
  /// When not empty, the character map instead maps each range of code
  /// points to one glyph (a full-Unicode map of format 13).
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t>> many_to_one;
};

namespace font_bytes {

inline void u16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
inline void u32(std::string& out, std::uint32_t v) {
  u16(out, v >> 16);
  u16(out, v & 0xFFFF);
}
inline void pad4(std::string& out) {
  while (out.size() % 4 != 0) out.push_back('\0');
}
inline std::uint32_t checksum(const std::string& table) {
  std::string padded = table;
  pad4(padded);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    sum += static_cast<std::uint32_t>(static_cast<std::uint8_t>(padded[i])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(padded[i + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(padded[i + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(padded[i + 3]));
  }
  return sum;
}

}  // namespace font_bytes

/// The bytes of a TrueType font with the tables a renderer and a shaper
/// need (cmap format 4, glyf/loca, head, hhea, hmtx, maxp, name, post).
inline std::string build_test_font(const TestFontSpec& spec) {
  using namespace font_bytes;
  const std::uint32_t count = static_cast<std::uint32_t>(spec.glyphs.size());

  std::string glyf;
  std::string loca;
  for (const TestGlyph& g : spec.glyphs) {
    u32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (g.x_min == g.x_max) continue;
    u16(glyf, 1);  // one contour
    u16(glyf, static_cast<std::uint16_t>(g.x_min));
    u16(glyf, static_cast<std::uint16_t>(g.y_min));
    u16(glyf, static_cast<std::uint16_t>(g.x_max));
    u16(glyf, static_cast<std::uint16_t>(g.y_max));
    u16(glyf, 3);  // last point of the contour
    u16(glyf, 0);  // no instructions
    for (int i = 0; i < 4; ++i) glyf.push_back('\x01');  // on-curve, 16-bit deltas
    // Clockwise: bottom left, top left, top right, bottom right.
    const int xs[4] = {g.x_min, g.x_min, g.x_max, g.x_max};
    const int ys[4] = {g.y_min, g.y_max, g.y_max, g.y_min};
    for (int i = 0; i < 4; ++i) u16(glyf, static_cast<std::uint16_t>(xs[i] - (i == 0 ? 0 : xs[i - 1])));
    for (int i = 0; i < 4; ++i) u16(glyf, static_cast<std::uint16_t>(ys[i] - (i == 0 ? 0 : ys[i - 1])));
    pad4(glyf);
  }
  u32(loca, static_cast<std::uint32_t>(glyf.size()));

  std::string head;
  u32(head, 0x00010000);
  u32(head, 0x00010000);
  u32(head, 0);  // checksum adjustment, unchecked
  u32(head, 0x5F0F3CF5);
  u16(head, 0x000B);
  u16(head, spec.units_per_em);
  for (int i = 0; i < 4; ++i) u32(head, 0);  // created, modified
  u16(head, 0);
  u16(head, static_cast<std::uint16_t>(spec.descender));
  u16(head, spec.units_per_em);
  u16(head, static_cast<std::uint16_t>(spec.ascender));
  u16(head, 0);  // mac style
  u16(head, 8);  // lowest readable size
  u16(head, 2);
  u16(head, 1);  // long loca offsets
  u16(head, 0);

  std::string hhea;
  u32(hhea, 0x00010000);
  u16(hhea, static_cast<std::uint16_t>(spec.ascender));
  u16(hhea, static_cast<std::uint16_t>(spec.descender));
  u16(hhea, 0);  // line gap
  u16(hhea, spec.units_per_em);
  for (int i = 0; i < 3; ++i) u16(hhea, 0);
  u16(hhea, 1);  // caret slope rise
  for (int i = 0; i < 6; ++i) u16(hhea, 0);
  u16(hhea, 0);  // metric data format
  u16(hhea, count);

  std::string hmtx;
  for (const TestGlyph& g : spec.glyphs) {
    u16(hmtx, g.advance);
    u16(hmtx, static_cast<std::uint16_t>(g.x_min));
  }

  std::string maxp;
  u32(maxp, 0x00010000);
  u16(maxp, count);
  u16(maxp, 4);  // points
  u16(maxp, 1);  // contours
  u16(maxp, 0);
  u16(maxp, 0);
  u16(maxp, 2);  // zones
  for (int i = 0; i < 5; ++i) u16(maxp, 0);
  // A non-zero instruction size keeps the renderer on the font's own (empty)
  // hinting instead of the auto-hinter, so rectangles stay exactly as drawn.
  u16(maxp, 1);
  u16(maxp, 0);
  u16(maxp, 0);

  std::string cmap;
  u16(cmap, 0);
  u16(cmap, 1);
  u16(cmap, 3);
  u16(cmap, !spec.many_to_one.empty() ? 10 : spec.symbol ? 0 : 1);
  u32(cmap, 12);
  if (!spec.many_to_one.empty()) {
    u16(cmap, 13);
    u16(cmap, 0);
    u32(cmap, static_cast<std::uint32_t>(16 + 12 * spec.many_to_one.size()));
    u32(cmap, 0);
    u32(cmap, static_cast<std::uint32_t>(spec.many_to_one.size()));
    for (const auto& [first, last, glyph] : spec.many_to_one) {
      u32(cmap, first);
      u32(cmap, last);
      u32(cmap, glyph);
    }
  } else {
    const std::size_t segments = spec.cmap.size() + 1;
    u16(cmap, 4);
    u16(cmap, static_cast<std::uint16_t>(16 + 8 * segments));
    u16(cmap, 0);
    u16(cmap, static_cast<std::uint16_t>(2 * segments));
    std::uint32_t range = 1;
    std::uint32_t selector = 0;
    while (range * 2 <= segments) range *= 2, ++selector;
    u16(cmap, 2 * range);
    u16(cmap, selector);
    u16(cmap, static_cast<std::uint16_t>(2 * segments - 2 * range));
    for (const auto& [code, glyph] : spec.cmap) u16(cmap, code);
    u16(cmap, 0xFFFF);
    u16(cmap, 0);
    for (const auto& [code, glyph] : spec.cmap) u16(cmap, code);
    u16(cmap, 0xFFFF);
    for (const auto& [code, glyph] : spec.cmap) u16(cmap, static_cast<std::uint16_t>(glyph - code));
    u16(cmap, 1);
    for (std::size_t i = 0; i < segments; ++i) u16(cmap, 0);
  }

  std::string name;
  u16(name, 0);
  u16(name, 0);
  u16(name, 6);

  std::string post;
  u32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) u32(post, 0);

  const std::pair<const char*, const std::string*> tables[] = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post},
  };
  const std::uint32_t table_count = std::size(tables);
  std::string font;
  u32(font, 0x00010000);
  u16(font, table_count);
  u16(font, 128);  // search range for 9 tables
  u16(font, 3);
  u16(font, table_count * 16 - 128);
  std::uint32_t offset = 12 + 16 * table_count;
  std::string body;
  for (const auto& [tag, table] : tables) {
    font.append(tag, 4);
    u32(font, checksum(*table));
    u32(font, offset + static_cast<std::uint32_t>(body.size()));
    u32(font, static_cast<std::uint32_t>(table->size()));
    body += *table;
    pad4(body);
  }
  return font + body;
}

}  // namespace kav::testing
