/*
 * Checks how registered text becomes rendered font packs, covering line metrics, glyph tables,
 * atlas pixels, identities, pack order, cache reuse and errors. A test registers text in a
 * FontPackSet, passes the set to rasterize_font_packs with a pack limit, and then reads the packs,
 * indexes and identities stored in that set. Registration has to come first, because the
 * registered text decides which glyphs are rendered. The fixture holds the file reads and the
 * glyph cache, so several renders within one test can see each other's cached results. Expected
 * values come from DejaVu Sans or from small fonts built in place, whose pixel sizes follow by
 * hand from font units.
 */
#include "compiler/font/font.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/font/font_test_support.h"
#include "compiler/support/hash.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using testing::build_test_font;
using testing::kDejaVuSans;
using testing::TempDir;
using testing::TestFontSpec;

// Returns the file's bytes unchanged: binary mode prevents newline translation and the
// stream-buffer iterator does not skip whitespace. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Registers `text` as static text of (font, size).
FontPackKey add(FontPackSet& set, const std::filesystem::path& font, std::uint16_t size,
                std::string_view text) {
  // The fifth argument can carry a second text, which RendersTheGlyphsOfJoinedLines uses to
  // register characters without joining them into one line.
  auto key = register_font_pack_text(set, font, size, text, std::nullopt, std::nullopt, false);
  EXPECT_TRUE(key.has_value());
  // The function returns a value, so the fatal ASSERT macros cannot be used here. A failed
  // registration is recorded by the EXPECT above and the test goes on with a default key.
  return key.value_or(FontPackKey{});
}

class RasterizeFontPacks : public ::testing::Test {
 protected:
  // Renders a set with one pack and returns that pack.
  FontResult<RasterizedFontPack> render_one(const std::filesystem::path& font, std::uint16_t size,
                                            std::string_view text) {
    // The set lives only for this call, so the pack is cloned out of it. What carries over from
    // one call to the next is the state in reads_ and cache_.
    FontPackSet set;
    const FontPackKey key = add(set, font, size, text);
    if (auto done = rasterize_font_packs(set, 64, reads_, &cache_); !done) return std::unexpected(done.error());
    return clone_loaded_font(font_for_pack(set, key));
  }

  // GoogleTest builds a new fixture for each test, so the cache starts empty every time. The exact
  // cache_.size() checks below rely on that.
  TempDir dir_;
  FileReads reads_;
  FontRasterCache cache_;  ///< the glyph cache this test's compiles share, as a run's compiles share theirs
};

// A pack is one font at one size, so the same letter at three sizes needs three packs.
TEST_F(RasterizeFontPacks, RefusesMorePacksThanTheLimit) {
  FontPackSet set;
  add(set, kDejaVuSans, 12, "a");
  add(set, kDejaVuSans, 14, "a");
  add(set, kDejaVuSans, 16, "a");
  const auto done = rasterize_font_packs(set, 2, reads_, &cache_);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message(), "scene requires 3 font packs; runtime limit is 2");
  // The refusal covers the whole set: the two packs that would have fitted are not rendered
  // either. The registrations survive, so the same set succeeds as soon as the limit is 3.
  EXPECT_TRUE(set.packs.empty());
  EXPECT_TRUE(rasterize_font_packs(set, 3, reads_, &cache_).has_value());
}

TEST_F(RasterizeFontPacks, ReportsFilesThatAreNoFonts) {
  const std::string dejavu = read_file(kDejaVuSans);
  struct Case {
    std::string name;
    std::string content;
  };
  // The last two cases cut a real font at different depths. An sfnt file starts with a 12-byte
  // header followed by 16-byte table records, so 12 bytes leave no record at all, and 100 bytes
  // leave five whole records (12 + 5 * 16 = 92) and half of a sixth.
  const Case cases[] = {
      {"empty", ""},
      {"text", "not a font at all\n"},
      {"header only", dejavu.substr(0, 12)},
      {"cut in the table directory", dejavu.substr(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir_.write(c.name + ".ttf", c.content);
    const auto pack = render_one(path, 16, "Hi");
    ASSERT_FALSE(pack.has_value());
    EXPECT_EQ(pack.error(), (FontError{FontError::ParseFont{path}}));
  }
}

TEST_F(RasterizeFontPacks, SurvivesTruncatedFonts) {
  // Whatever survives of a cut font either opens or is refused; never a crash.
  const std::string dejavu = read_file(kDejaVuSans);
  for (std::size_t length : {1000u, 20000u, 100000u, 300000u, 600000u}) {
    SCOPED_TRACE(length);
    const std::filesystem::path path = dir_.write("cut.ttf", dejavu.substr(0, length));
    // Each pass writes different bytes to the same path, so the cache is emptied to make every
    // length start from the same state.
    cache_.clear();
    // Latin letters are mixed with the Arabic letters beh, lam and alef, so that joining and
    // right-to-left order are exercised on the damaged font as well as plain character lookup.
    const auto pack = render_one(path, 16, "Hi \u0628\u0644\u0627");
    if (!pack) {
      // Being refused is an accepted outcome, but only as a parse error that names this file.
      EXPECT_EQ(pack.error(), (FontError{FontError::ParseFont{path}}));
      continue;
    }
    EXPECT_FALSE(pack->glyphs->empty());
    EXPECT_EQ(pack->atlas->size(), std::size_t{pack->atlas_width} * pack->atlas_height);
    // The run itself does not matter, only that shaping returns: shape_text_run aborts the process
    // when a glyph index lies outside the pack's glyph list.
    static_cast<void>(shape_text_run(*pack, "Hi \u0628\u0644\u0627"));
  }
}

TEST_F(RasterizeFontPacks, ReportsFilesThatCannotBeRead) {
  const std::filesystem::path missing = dir_ / "missing.ttf";
  auto pack = render_one(missing, 16, "a");
  ASSERT_FALSE(pack.has_value());
  // The error detail is a variant, and get_if gives null when it holds another kind of error. The
  // ASSERT below must therefore come before the fields are read.
  const auto* read = std::get_if<FontError::ReadFont>(&pack.error().detail);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->path, missing);
  EXPECT_EQ(read->error.kind, ErrorKind::NotFound);

  // A device would never end: it is refused before it is read.
  pack = render_one("/dev/zero", 16, "a");
  ASSERT_FALSE(pack.has_value());
  EXPECT_EQ(pack.error().message(), "cannot read font /dev/zero: /dev/zero is not a regular file");

  pack = render_one(dir_.root(), 16, "a");
  ASSERT_FALSE(pack.has_value());
  EXPECT_EQ(pack.error().message(),
            "cannot read font " + dir_.root().string() + ": " + dir_.root().string() + " is not a regular file");
}

TEST_F(RasterizeFontPacks, ReadsFontsThroughTheWorkspace) {
  // Both '?' and 'A' map to font glyph 1, yet the pack holds two entries, because entries are made
  // per character and not per font glyph.
  const std::string font = build_test_font(
      TestFontSpec{1000, 800, -200, {{}, {0, 0, 500, 500, 600}}, {{'?', 1}, {'A', 1}}, false, {}});
  auto workspace = testing::make_workspace({{"/project/fonts/t.ttf", font}});
  // The reads must be replaced before the first render, since render_one passes reads_ on and the
  // lookup below asks the same object what was read.
  reads_ = FileReads(workspace).recorded();
  const auto pack = render_one("fonts/t.ttf", 20, "A");
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  EXPECT_EQ(pack->glyphs->size(), 2u);
  // The dependency is filed under the path as it was requested, not under the resolved /project
  // path, and its fingerprint is the size and CRC-32 of the font's bytes.
  EXPECT_EQ(dependency_lookup(reads_, "fonts/t.ttf"),
            (FileFingerprint{font.size(), crc32(std::string_view(font))}));
  const auto missing = render_one("fonts/other.ttf", 20, "A");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "cannot read font fonts/other.ttf: project file not found: /project/fonts/other.ttf");
}

TEST_F(RasterizeFontPacks, TakesLineMetricsFromTheFont) {
  // DejaVu Sans: 2048 units per em, ascent 1901, descent 483.
  struct Case {
    std::uint16_t size;
    std::int16_t ascent;
    std::int16_t descent;
    std::uint16_t line_height;
  };
  // Ascent and descent are each rounded away from the baseline, while the line height rounds their
  // unrounded sum. At 24 px that is 22.28 + 5.66 = 27.94, so 28 and not 23 + 6 = 29. At 200 px it
  // is 185.64 + 47.17 = 232.81, so 233 and not 234.
  const Case cases[] = {
      {24, 23, -6, 28},   // 22.28 up, 5.66 down
      {16, 15, -4, 19},   // 14.85 up, 3.77 down
      {1, 1, -1, 1},      // 0.93 + 0.24 rounds to 1
      {200, 186, -48, 233},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const auto pack = render_one(kDejaVuSans, c.size, "x");
    ASSERT_TRUE(pack.has_value()) << pack.error().message();
    EXPECT_EQ(pack->ascent, c.ascent);
    EXPECT_EQ(pack->descent, c.descent);
    EXPECT_EQ(pack->line_height, c.line_height);
  }
}

TEST_F(RasterizeFontPacks, HandlesSizesAtBothEnds) {
  // Size 0 draws nothing: every glyph is empty, the atlas is one empty row.
  const auto zero = render_one(kDejaVuSans, 0, "Hi");
  ASSERT_TRUE(zero.has_value()) << zero.error().message();
  // The three entries are 'H', 'i' and the '?' that is added to every pack here.
  EXPECT_EQ(zero->glyphs->size(), 3u);
  for (const RasterGlyph& g : *zero->glyphs) {
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.advance, 0);
  }
  EXPECT_EQ(zero->ascent, 0);
  EXPECT_EQ(zero->descent, 0);
  // The line height does not drop below 1, even though ascent and descent are both 0.
  EXPECT_EQ(zero->line_height, 1);
  EXPECT_EQ(zero->atlas_width, 64);
  EXPECT_EQ(zero->atlas_height, 1);
  EXPECT_EQ(shape_text_run(*zero, "Hi").advance, 0);
  // The largest size is refused at its first glyph, which is never rendered.
  const auto huge = render_one(kDejaVuSans, 65535, "Hi");
  ASSERT_FALSE(huge.has_value());
  // Glyphs are taken in ascending code point order, so the error names '?' (0x3F), which comes
  // before 'H' (0x48) although the text does not contain it.
  EXPECT_EQ(huge.error(), (FontError{FontError::GlyphTooLarge{kDejaVuSans, 65535, '?'}}));
}

TEST_F(RasterizeFontPacks, RendersEveryCharacterIntoTheAtlas) {
  const auto pack = render_one(kDejaVuSans, 24, "Hello, W\u00F6rld! \u4E00");
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  const std::vector<RasterGlyph>& glyphs = *pack->glyphs;
  // The characters and "?", ascending; the CJK character is missing.
  std::vector<std::uint32_t> code_points;
  for (const RasterGlyph& g : glyphs) code_points.push_back(g.code_point);
  EXPECT_EQ(code_points, (std::vector<std::uint32_t>{' ', '!', ',', '?', 'H', 'W', 'd', 'e', 'l',
                                                     'o', 'r', 0xF6}));
  EXPECT_EQ(*pack->missing_code_points, std::vector<std::uint32_t>{0x4E00});
  // The fallback is an index into the glyph list, not a code point: '?' stands fourth in the
  // ascending list above.
  EXPECT_EQ(pack->fallback_glyph, 3);
  EXPECT_EQ(pack->pixel_size, 24);
  EXPECT_EQ(pack->font_path, kDejaVuSans);
  for (std::uint16_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(pack->cmap->at(glyphs[i].code_point), i);
  EXPECT_EQ(pack->cmap->size(), glyphs.size());
  // The sizes agree only because no two of these characters share a font glyph. Where they do,
  // glyph_ids is the shorter one, as in the font without a question mark below.
  EXPECT_EQ(pack->glyph_ids->size(), glyphs.size());

  // The space is an empty glyph with its advance (651 units: 7.6 px).
  EXPECT_EQ(glyphs[0].width, 0);
  EXPECT_TRUE(glyphs[0].bitmap.empty());
  EXPECT_EQ(glyphs[0].advance, 8);
  // Each bitmap sits in the atlas at its place, inside it, with gaps kept.
  const std::vector<std::uint8_t>& atlas = *pack->atlas;
  ASSERT_EQ(atlas.size(), std::size_t{pack->atlas_width} * pack->atlas_height);
  // The atlas is rebuilt from the glyph records and compared whole. Starting from zeros means that
  // a stray pixel in a gap fails the test just as a misplaced bitmap does.
  std::vector<std::uint8_t> expected(atlas.size(), 0);
  for (const RasterGlyph& g : glyphs) {
    if (g.width == 0) continue;
    // The comparison is strict, so at least one free column stays to the right of each glyph, and
    // the next line asks the same for a row below it.
    EXPECT_LT(g.atlas_x + g.width, pack->atlas_width);
    EXPECT_LT(g.atlas_y + g.height, pack->atlas_height);
    EXPECT_LE(g.advance, 24);
    for (std::size_t y = 0; y < g.height; ++y)
      for (std::size_t x = 0; x < g.width; ++x)
        expected[(g.atlas_y + y) * pack->atlas_width + g.atlas_x + x] = g.bitmap[y * g.width + x];
  }
  EXPECT_EQ(atlas, expected);
}

TEST_F(RasterizeFontPacks, UsesTheBoxWhereTheFontHasNoQuestionMark) {
  TestFontSpec spec;
  spec.glyphs = {{}, {50, 0, 550, 700, 600}, {100, 0, 200, 100, 300}};
  // Covers three situations at once: B has a cmap entry that leads to glyph 0, E has no entry at
  // all, and C and D lead to the same glyph. The font also has no '?', which forces the drawn box.
  spec.cmap = {{'A', 1}, {'B', 0}, {'C', 2}, {'D', 2}};  // B maps to glyph 0: missing
  const std::filesystem::path path = dir_.write("nq.ttf", build_test_font(spec));
  const auto pack = render_one(path, 16, "ABCDE");
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  const std::vector<RasterGlyph>& glyphs = *pack->glyphs;
  ASSERT_EQ(glyphs.size(), 4u);  // "?" (the box), A, C, D
  // The box of a 16 px pack: 8 x 16, on the baseline, advance 9.
  EXPECT_EQ(glyphs[0].code_point, 0x3Fu);
  EXPECT_EQ(glyphs[0].width, 8);
  EXPECT_EQ(glyphs[0].height, 16);
  EXPECT_EQ(glyphs[0].bearing_y, 16);
  EXPECT_EQ(glyphs[0].advance, 9);
  // A: 50..550 by 0..700 units at 16 px per 1000 covers 9 x 12 pixels.
  EXPECT_EQ(glyphs[1].width, 9);
  EXPECT_EQ(glyphs[1].height, 12);
  EXPECT_EQ(*pack->missing_code_points, (std::vector<std::uint32_t>{'?', 'B', 'E'}));
  EXPECT_EQ(pack->fallback_glyph, 0);
  // C and D share font glyph 2: the later character owns its entry.
  EXPECT_EQ(*pack->glyph_ids, (std::map<std::uint16_t, std::uint16_t>{{1, 1}, {2, 3}}));
  EXPECT_EQ(*pack->cmap, (std::map<std::uint32_t, std::uint16_t>{{'?', 0}, {'A', 1}, {'C', 2}, {'D', 3}}));
}

TEST_F(RasterizeFontPacks, FindsSymbolFontCharactersAboveF000) {
  TestFontSpec spec;
  spec.glyphs = {{}, {0, 0, 500, 500, 600}, {0, 0, 250, 500, 300}};
  // A symbol font keeps its characters at 0xF000 plus the code, so '?' (0x3F) is found at 0xF03F
  // and 'A' (0x41) at 0xF041. The pack records the plain codes.
  spec.cmap = {{0xF03F, 2}, {0xF041, 1}};
  spec.symbol = true;
  const std::filesystem::path path = dir_.write("symbol.ttf", build_test_font(spec));
  // U+0141 has the low byte 0x41, so a lookup that kept only eight bits would wrongly give it the
  // glyph of 'A'.
  const auto pack = render_one(path, 20, "A\u0141");
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  std::vector<std::uint32_t> code_points;
  for (const RasterGlyph& g : *pack->glyphs) code_points.push_back(g.code_point);
  EXPECT_EQ(code_points, (std::vector<std::uint32_t>{'?', 'A'}));
  EXPECT_EQ((*pack->glyphs)[1].width, 10);
  EXPECT_EQ((*pack->glyphs)[0].width, 5);  // the font's own "?", not the box
  EXPECT_EQ(*pack->missing_code_points, std::vector<std::uint32_t>{0x141});  // only up to U+00FF
}

TEST_F(RasterizeFontPacks, RendersGlyphsThatOnlyShapingProduces) {
  // DejaVu Sans has no U+06C0; the shaper writes it as U+06D5 and the mark U+0654.
  const auto pack = render_one(kDejaVuSans, 20, "\u06C0");
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  EXPECT_EQ(*pack->missing_code_points, std::vector<std::uint32_t>{0x06C0});
  std::vector<std::uint32_t> code_points;
  for (const RasterGlyph& g : *pack->glyphs) code_points.push_back(g.code_point);
  ASSERT_EQ(code_points.size(), 3u);
  EXPECT_EQ(code_points[0], 0x3Fu);
  // Glyphs without a character of their own are filed under 0x110000 plus their font glyph id.
  // Unicode ends at 0x10FFFF, so these values cannot collide with a real character, and they sort
  // after all of them.
  EXPECT_GT(code_points[1], 0x110000u);
  EXPECT_GT(code_points[2], code_points[1]);
  EXPECT_EQ(pack->glyph_ids->size(), 3u);
  for (std::uint16_t i = 1; i < 3; ++i)
    EXPECT_EQ(pack->glyph_ids->at(static_cast<std::uint16_t>(code_points[i] - 0x110000)), i);
  // Shaping the text finds them.
  const ShapedRun run = shape_text_run(*pack, "\u06C0");
  ASSERT_EQ(run.glyphs.size(), 2u);
  // collect_shaped_glyphs substitutes the fallback for a glyph id that glyph_ids lacks, so an
  // index other than the fallback proves that the glyph was found.
  EXPECT_NE(run.glyphs[0].glyph_index, pack->fallback_glyph);
  EXPECT_NE(run.glyphs[1].glyph_index, pack->fallback_glyph);
}

TEST_F(RasterizeFontPacks, RefusesMoreGlyphsThanAPackHoldsBeforeRendering) {
  TestFontSpec spec;
  spec.glyphs = {{}, {0, 0, 500, 500, 600}};
  // Maps the whole range to glyph 1. Both ends are included, which gives 0x21000 - 0x10000 + 1 =
  // 69633 characters; the limit therefore counts pack entries and not distinct font glyphs.
  spec.many_to_one = {{0x10000, 0x21000, 1}};
  const std::filesystem::path path = dir_.write("many.ttf", build_test_font(spec));
  FontPackSet set;
  std::string text;
  for (char32_t c = 0x10000; c <= 0x21000; ++c) append_utf8(text, c);
  add(set, path, 12, text);
  const auto done = rasterize_font_packs(set, 1, reads_, &cache_);
  ASSERT_FALSE(done.has_value());
  // 69633 characters share one glyph, plus the box for "?".
  EXPECT_EQ(done.error().message(), display_path(path) + " @12px: 69634 glyphs exceed the KFB limit of 65535");
}

// Recomputes a pack identity independently: a CRC-32 over a fixed tag, the size as two bytes, the
// font file, and each character as four bytes, low byte first. Size 300 (0x012C) contributes 2C
// 01. The charset must be passed in ascending order with '?' included, since the bytes are hashed
// in the order given.
std::uint32_t expected_identity(std::uint16_t size, const std::string& font,
                                const std::u32string& charset) {
  std::string bytes = "kav-kfb-a8-v1";
  bytes.push_back(static_cast<char>(size & 0xFF));
  bytes.push_back(static_cast<char>(size >> 8));
  bytes += font;
  for (char32_t c : charset)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(c >> shift));
  return crc32(std::string_view(bytes));
}

TEST_F(RasterizeFontPacks, IdentityCoversFileSizeAndCharacters) {
  const std::string dejavu = read_file(kDejaVuSans);
  const std::filesystem::path path = dir_.write("a.ttf", dejavu);
  FontPackSet set;
  // Size 300 needs both size bytes, so dropping the high one would show. The text is registered as
  // "ba" while the identity is expected over the sorted "?ab".
  const FontPackKey key = add(set, path, 300, "ba");
  ASSERT_TRUE(rasterize_font_packs(set, 1, reads_, &cache_).has_value());
  const std::uint32_t identity = set.pack_identities.at(key);
  EXPECT_EQ(identity, expected_identity(300, dejavu, U"?ab"));
  EXPECT_EQ(font_for_pack(set, key).identity, identity);
  EXPECT_EQ(set.pack_indexes.at(key), 0u);

  // Registration order does not matter; size, characters and file bytes do.
  EXPECT_EQ(render_one(path, 300, "ab")->identity, identity);
  EXPECT_NE(render_one(path, 301, "ab")->identity, identity);
  EXPECT_NE(render_one(path, 300, "abc")->identity, identity);
  // One byte is appended under the same path, which leaves the font usable but changes its
  // content. A cached pack found by path, size and characters alone would still carry the old
  // identity.
  dir_.write("a.ttf", dejavu + '\0');
  EXPECT_EQ(render_one(path, 300, "ab")->identity, expected_identity(300, dejavu + '\0', U"?ab"));
}

TEST_F(RasterizeFontPacks, RendersTheGlyphsOfJoinedLines) {
  // Shaped whole, "e" and a combining acute become the font's own "é", which neither
  // character gives alone; the pack renders it and the line's run finds it.
  const std::string dejavu = read_file(kDejaVuSans);
  const std::filesystem::path path = dir_.write("j.ttf", dejavu);
  FontPackSet set;
  const FontPackKey key = add(set, path, 16, "e\u0301");
  ASSERT_TRUE(rasterize_font_packs(set, 1, reads_, &cache_).has_value());
  const RasterizedFontPack& pack = font_for_pack(set, key);
  ASSERT_EQ(pack.glyphs->size(), 4u);  // "?", "e", the acute and the composed glyph
  // The composed glyph is last because its code lies above the Unicode range.
  EXPECT_GT((*pack.glyphs)[3].code_point, 0x110000u);
  const ShapedRun run = shape_text_run(pack, "e\u0301");
  ASSERT_FALSE(run.glyphs.empty());
  for (const PositionedGlyph& glyph : run.glyphs) EXPECT_NE(glyph.glyph_index, pack.fallback_glyph);
  // The identity covers the joined line: the same characters without it differ.
  FontPackSet characters;
  // The same two characters are registered as separate texts, so no line joins them. The composed
  // glyph is then not rendered, which is why this pack has three glyphs and not four.
  const auto plain = register_font_pack_text(characters, path, 16, "e", "\u0301", std::nullopt, false);
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(rasterize_font_packs(characters, 1, reads_, &cache_).has_value());
  EXPECT_EQ(characters.pack_identities.at(*plain), expected_identity(16, dejavu, U"?e\u0301"));
  EXPECT_NE(set.pack_identities.at(key), characters.pack_identities.at(*plain));
  EXPECT_EQ(font_for_pack(characters, *plain).glyphs->size(), 3u);
}

TEST_F(RasterizeFontPacks, NumbersPacksInKeyOrder) {
  // Keys sort by font path first and size second. Sorting by size first would put the 9 px mono
  // pack ahead of the 16 px sans pack, and registration order would give a third result.
  const std::filesystem::path mono = testing::kDejaVuSansMono;
  FontPackSet set;
  const FontPackKey sans16 = add(set, kDejaVuSans, 16, "a");
  const FontPackKey mono9 = add(set, mono, 9, "a");
  const FontPackKey sans9 = add(set, kDejaVuSans, 9, "a");
  ASSERT_TRUE(rasterize_font_packs(set, 3, reads_, &cache_).has_value());
  EXPECT_EQ(set.pack_indexes.at(sans9), 0u);
  EXPECT_EQ(set.pack_indexes.at(sans16), 1u);
  EXPECT_EQ(set.pack_indexes.at(mono9), 2u);
  EXPECT_EQ(set.packs.size(), 3u);
  EXPECT_EQ(font_for_pack(set, sans16).pixel_size, 16);
}

TEST_F(RasterizeFontPacks, ASecondCompileTakesEveryPackFromTheCache) {
  // Each call builds a new set, so whatever two results have in common can only have come through
  // cache_.
  const auto compile = [&] {
    FontPackSet set;
    add(set, kDejaVuSans, 16, "Hello");
    add(set, kDejaVuSans, 20, "Hello");
    EXPECT_TRUE(rasterize_font_packs(set, 8, reads_, &cache_).has_value());
    return set;
  };
  const FontPackSet first = compile();
  EXPECT_EQ(cache_.size(), 2u);
  const FontPackSet second = compile();
  EXPECT_EQ(cache_.size(), 2u);
  for (const auto& [key, pack] : first.packs) {
    SCOPED_TRACE(key.pixel_size);
    const RasterizedFontPack& again = second.packs.at(key);
    EXPECT_EQ(again.atlas.get(), pack.atlas.get());  // shared, not rendered again
    EXPECT_EQ(again.glyphs.get(), pack.glyphs.get());
    EXPECT_EQ(again.font.data.get(), pack.font.data.get());
    // shape_text_run marks a pack's font as in use while it shapes and aborts on re-entry, so
    // packs from different sets are given separate contexts even though their font data is shared.
    EXPECT_NE(again.font.shaper.get(), pack.font.shaper.get());  // its own shaping context
    EXPECT_EQ(again.identity, pack.identity);
  }
  // New characters for a known file share its font data.
  FontPackSet third;
  add(third, kDejaVuSans, 16, "World");
  ASSERT_TRUE(rasterize_font_packs(third, 8, reads_, &cache_).has_value());
  // Comparing the first entries is enough: all these packs use the same file, and the third set
  // holds only one.
  EXPECT_EQ(third.packs.begin()->second.font.data.get(), first.packs.begin()->second.font.data.get());
  EXPECT_EQ(cache_.size(), 3u);
}

TEST_F(RasterizeFontPacks, EmptiesTheCacheAtThe33rdPack) {
  // Sizes 8 to 39 make 32 different packs, all of which stay in the cache.
  for (std::uint16_t size = 8; size < 8 + 32; ++size) {
    ASSERT_TRUE(render_one(kDejaVuSans, size, "a").has_value());
  }
  EXPECT_EQ(cache_.size(), 32u);
  // Size 100 was not rendered before, so it has to be added. The full cache is dropped as a whole,
  // not one entry at a time, which leaves only the new pack.
  ASSERT_TRUE(render_one(kDejaVuSans, 100, "a").has_value());
  EXPECT_EQ(cache_.size(), 1u);
}

TEST_F(RasterizeFontPacks, AFailingPackKeepsThePacksBeforeIt) {
  // The directory names fix the order: packs are rendered in key order, so "a/good.ttf" is
  // finished before "z/bad.ttf" fails.
  const std::filesystem::path bad = dir_.write("z/bad.ttf", "nope");
  const std::filesystem::path fine = dir_.write("a/good.ttf", read_file(kDejaVuSans));
  FontPackSet set;
  const FontPackKey good = add(set, fine, 10, "a");
  add(set, bad, 10, "a");
  const auto done = rasterize_font_packs(set, 4, reads_, &cache_);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), (FontError{FontError::ParseFont{bad}}));
  // Unlike a set over the pack limit, which is refused before any rendering, a failure midway
  // leaves the finished packs in both the set and the cache.
  EXPECT_EQ(set.packs.size(), 1u);
  EXPECT_TRUE(set.packs.contains(good));
  EXPECT_EQ(cache_.size(), 1u);
}

}  // namespace
}  // namespace kav
