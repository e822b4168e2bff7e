/*
 * Checks font choice, box placement and ellipsis shortening, mostly against a fake font whose
 * widths can be worked out by hand. BlockFont stands in for a real font through the MeasuringFont
 * interface, so the expected boxes and glyph offsets are plain arithmetic on 10-pixel cells. The
 * font choice cases run on small JSON snippets and compare both the result and the diagnostics.
 * The last test goes through real glyph packs, which have to be registered and rasterized before
 * they can measure, and takes its expected values from the pack itself.
 */
#include "compiler/scene/lower/text_placement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/font/font_test_support.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using nlohmann::json;

/// Every character 10 pixels wide with ink from 1 to 9 across and 8 above to 2 below the
/// baseline; spaces draw nothing; ascent 8, descent -2.
class BlockFont final : public MeasuringFont {
 public:
  std::int32_t width = 10;
  std::int32_t overhang = 0;  ///< how far each glyph's ink reaches past its cell on either side
  MeasuredRun shape(std::string_view line) const override {
    MeasuredRun run;
    std::int32_t pen = 0;
    for (std::size_t k = 0; k < line.size();) {
      // Gives the ellipsis glyph index 1 and other drawn characters 2, so that the two differ in a
      // run.
      const bool ellipsis = line.substr(k).starts_with("\u2026");
      const bool space = line[k] == ' ';
      if (!space) {
        // The glyph's x is the left edge of its ink, which is why the first glyph of an unclipped
        // line ends up at 0 relative to the placed bounds.
        run.glyphs.push_back(
            {static_cast<std::uint16_t>(ellipsis ? 1 : 2), static_cast<std::int16_t>(pen + 1 - overhang), -8});
        const MeasuredInk ink{pen + 1 - overhang, -8, pen + width - 1 + overhang, 2};
        // Pens only move right, so the union keeps the first left edge and takes the newest right
        // edge. Spaces widen the advance but never the ink.
        run.ink = run.ink ? MeasuredInk{run.ink->x1, -8, ink.x2, 2} : ink;
      }
      pen += width;
      // Steps by whole characters: a two-byte "é" takes one 10-pixel cell, not two.
      k += decode_utf8(line, k).length;
    }
    run.advance = pen;
    return run;
  }
  std::int32_t ascent() const override { return 8; }
  std::int32_t descent() const override { return -2; }
};

// A literal that fails to parse is recorded as a test failure and replaced by an empty object, so
// the caller can go on without touching a missing value.
json parsed(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json::object());
}

// Each case either yields a choice with no diagnostics or yields none with exactly one diagnostic,
// whose code, message and path are compared as one string.
TEST(ResolveLabelFont, ObjectValuesWinOverTheScenesAndBadOnesAreReported) {
  testing::TempDir dir;
  const std::filesystem::path scene = dir.root() / "scene.json";
  const json root = parsed(R"({"font":"fonts/a.ttf","default_font_size":20})");
  struct Case {
    std::string_view object;
    std::optional<FontChoice> choice;
    std::string finding;  // "code message @path", empty for none
  };
  // The relative font path is expected next to scene.json, while the absolute one in the table
  // comes back unchanged.
  const std::filesystem::path joined = dir.root() / "fonts/a.ttf";
  const Case cases[] = {
      {R"({})", FontChoice{joined, 20}, ""},
      {R"({"font_size":14})", FontChoice{joined, 14}, ""},
      {R"({"font_size":0})", FontChoice{joined, 1}, ""},
      {R"({"font_size":"large"})", FontChoice{joined, 16}, ""},
      {R"({"font_size":70000})", std::nullopt, "KAVC-RS-OBJECT-FONT_SIZE-RANGE $.objects[2].font_size is out of range @$.objects[2].font_size"},
      {R"({"font":"/abs/b.ttf"})", FontChoice{"/abs/b.ttf", 20}, ""},
      {R"({"font":3})", std::nullopt,
       "KAVC-RS-LABEL-FONT label uses text but no font is configured (set scene-level \"font\" or object \"font\") "
       "@$.objects[2].font"},
      {R"({"font":null})", std::nullopt,
       "KAVC-RS-LABEL-FONT label uses text but no font is configured (set scene-level \"font\" or object \"font\") "
       "@$.objects[2].font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    std::vector<Diagnostic> diagnostics;
    // The index 2 passed here is the one that shows up in the expected "$.objects[2]" paths and in
    // object_index.
    EXPECT_EQ(resolve_label_font(root, parsed(c.object), 2, scene, FileReads(), diagnostics), c.choice);
    if (c.finding.empty()) {
      EXPECT_TRUE(diagnostics.empty());
      continue;
    }
    ASSERT_EQ(diagnostics.size(), 1u);
    const Diagnostic& d = diagnostics[0];
    EXPECT_EQ(d.code + " " + d.message + " @" + d.path.value_or("-"), c.finding);
    EXPECT_EQ(d.object_index, 2u);
    EXPECT_EQ(d.file, scene.string());
  }
  std::vector<Diagnostic> diagnostics;
  // With no font on either the object or the scene, the finding still names the object's "font"
  // property.
  EXPECT_EQ(resolve_label_font(parsed("{}"), parsed("{}"), 0, scene, FileReads(), diagnostics), std::nullopt);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].property, "font");
}

// The box starts at 0, so the expected ink edge is dx plus the 1 pixel by which the first glyph's
// ink is set in from its pen.
TEST(PlaceTextInBox, AlignmentOffsetsRoundDown) {
  const BlockFont font;
  struct Case {
    std::string_view text;
    std::uint8_t align;
    std::int16_t ink_x1;
  };
  // Box 0..100: "abcd" (advance 40) centred is dx 30, right-aligned dx 60; any code but 0
  // and 1 aligns right.
  const Case cases[] = {{"abcd", 0, 1}, {"abcd", 1, 31}, {"abcd", 2, 61}, {"abcd", 7, 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.align});
    bool overflow = false;
    // The height of 20 puts the ink at 5 to 15, well inside the box, so overflow could only come
    // from the horizontal placement under test.
    const std::optional<PlacedText> placed = place_text_in_box(font, c.text, 0, 0, 100, 20, c.align, overflow);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->bounds.x1, c.ink_x1);
    EXPECT_FALSE(overflow);
  }
  bool overflow = false;
  // (99 - 40) halved rounding down is 29.
  const std::optional<PlacedText> odd = place_text_in_box(font, "abcd", 0, 0, 99, 20, 1, overflow);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->bounds.x1, 30);
}

TEST(PlaceTextInBox, TheLineIsCentredAndGlyphsAreRelativeToTheInkBox) {
  const BlockFont font;
  bool overflow = false;
  // dy = (20 + 8 - 2) / 2 = 13: ink from 13 - 8 = 5 to 15 below the box top at 10.
  const std::optional<PlacedText> placed = place_text_in_box(font, "ab", 10, 10, 110, 30, 0, overflow);
  ASSERT_TRUE(placed.has_value());
  // Across, the ink of 1 to 19 moves by the box's 10 to 11 to 29. The first glyph is at (10 - 11)
  // + 0 + 1 = 0 and (10 - 15) + 13 - 8 = 0, the second one cell further right.
  EXPECT_EQ(*placed, (PlacedText{DrawBox{11, 15, 29, 25}, {{2, 0, 0}, {2, 10, 0}}}));
  EXPECT_FALSE(overflow);
}

TEST(PlaceTextInBox, OverflowClipsOrDropsTheText) {
  const BlockFont font;
  bool overflow = false;
  // Ink 10 pixels taller than the box: clipped to it, all glyphs kept from the clipped corner.
  const std::optional<PlacedText> tall = place_text_in_box(font, "ab", 0, 0, 100, 0, 0, overflow);
  EXPECT_FALSE(tall.has_value());  // nothing is left of an empty box
  EXPECT_TRUE(overflow);
  // The function only ever sets the flag, so it has to be reset by hand between calls.
  overflow = false;
  // Here dy = (4 + 8 - 2) / 2 = 5 puts the ink at -3 to 7. Clipping leaves 0 to 4, and the glyphs
  // keep y = -3 so that the visible part does not shift.
  const std::optional<PlacedText> clipped = place_text_in_box(font, "ab", 0, 0, 100, 4, 0, overflow);
  ASSERT_TRUE(clipped.has_value());
  EXPECT_TRUE(overflow);
  EXPECT_EQ(*clipped, (PlacedText{DrawBox{1, 0, 19, 4}, {{2, 0, -3}, {2, 10, -3}}}));
  // Entirely right of a one-pixel box: nothing, and the flag set.
  overflow = false;
  // The ink starts at 1, exactly where the box ends, and the far side is exclusive, so no column
  // is left.
  EXPECT_FALSE(place_text_in_box(font, "ab", 0, 0, 1, 20, 0, overflow).has_value());
  EXPECT_TRUE(overflow);
  // A run without ink leaves the flag as it was.
  overflow = false;
  // The three spaces advance 30 pixels in a box 5 wide, yet without ink there is nothing to cut
  // off.
  EXPECT_FALSE(place_text_in_box(font, "   ", 0, 0, 5, 20, 0, overflow).has_value());
  EXPECT_FALSE(overflow);
  // Corners outside the 16-bit range give nothing.
  EXPECT_FALSE(place_text_in_box(font, "ab", 40000, 0, 40100, 20, 0, overflow).has_value());
}

// The rule depends on the advance, not on the ink: the same overhang is kept when the advance fits
// and cut when it does not.
TEST(PlaceTextInBox, AFittingLineKeepsTheInkItsSideBearingsPutPastTheBox) {
  BlockFont font;
  font.overhang = 2;  // ink from 1 left of each cell to 1 right of it
  struct Case {
    std::string_view text;
    std::uint8_t align;
    std::int64_t x1, x2;  // the box
    DrawBox bounds;
    std::int16_t first_x;  // the first glyph, relative to the bounds
    bool overflow;
  };
  // In the first case the ink runs from -1 to 21, moved by 10 to 9 to 31. In the third, an advance
  // of 30 exceeds 20, so the ink of -1 to 31 is cut to 0 to 20 and the first glyph stays at -1.
  const Case cases[] = {
      {"ab", 0, 10, 110, {9, 15, 31, 25}, 0, false},  // left: the first glyph reaches 1 left of the box
      {"ab", 2, 0, 20, {-1, 15, 21, 25}, 0, false},   // right, advance exactly the box: both sides kept
      {"abc", 0, 0, 20, {0, 15, 20, 25}, -1, true},   // the advance does not fit: cut at the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " align " << int{c.align});
    bool overflow = false;
    const std::optional<PlacedText> placed = place_text_in_box(font, c.text, c.x1, 10, c.x2, 30, c.align, overflow);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->bounds, c.bounds);
    EXPECT_EQ(placed->glyphs.front().x, c.first_x);
    EXPECT_EQ(overflow, c.overflow);
  }
}

TEST(EllipsizedTextRun, TheLongestFittingPrefixWithoutTrailingSpace) {
  const BlockFont font;
  EXPECT_EQ(ellipsized_text_run(font, "Hello world", 60), "Hello\u2026");  // "Hello …" would be 70 wide
  EXPECT_EQ(ellipsized_text_run(font, "Hello world", 9), "Hello world");  // not even the ellipsis fits
  // One letter and the ellipsis need 20 pixels, so at 15 only the ellipsis, 10 wide, remains.
  EXPECT_EQ(ellipsized_text_run(font, "Hello world", 15), "\u2026");
  EXPECT_EQ(ellipsized_text_run(font, "", 40), "\u2026");
  // "Hi" would fit in 40 by itself but still gets the ellipsis: the function does not check
  // whether shortening is needed, which is left to the caller.
  EXPECT_EQ(ellipsized_text_run(font, "Hi", 40), "Hi\u2026");
  EXPECT_EQ(ellipsized_text_run(font, "\u00e9t\u00e9!", 30), "\u00e9t\u2026");  // whole characters only
}

TEST(TextMeasuring, TheUnavailableServiceNamesWhatIsMissing) {
  const Result<const MeasuringFont*> font = unavailable_text_measuring().measuring_font(FontChoice{"a.ttf", 16});
  ASSERT_FALSE(font.has_value());
  EXPECT_EQ(font.error().message, "text measurement is not available in this build (font a.ttf at 16px)");
}

TEST(TextMeasuring, GlyphPacksMeasureThroughTheFontSubsystem) {
  FontPackSet packs;
  // The ellipsis is registered along with the word because the shortened line further down is
  // shaped with it.
  ASSERT_TRUE(register_font_pack_text(packs, testing::kDejaVuSans, 16, "Hello\u2026", std::nullopt, std::nullopt,
                                      false)
                  .has_value());
  ASSERT_TRUE(rasterize_font_packs(packs, 8, FileReads(), nullptr).has_value());
  const std::unique_ptr<TextMeasuring> measuring = font_pack_measuring(packs);
  // The pack was made at 16 pixels, so the same file at 17 must be refused rather than served by
  // the nearest size.
  const Result<const MeasuringFont*> missing = measuring->measuring_font(FontChoice{testing::kDejaVuSans, 17});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "no glyph pack was rendered for " + testing::kDejaVuSans.generic_string() + " at 17px");
  const Result<const MeasuringFont*> font = measuring->measuring_font(FontChoice{testing::kDejaVuSans, 16});
  ASSERT_TRUE(font.has_value());
  const RasterizedFontPack& pack = font_for_pack(packs, FontPackKey{testing::kDejaVuSans, 16});
  EXPECT_EQ((*font)->ascent(), pack.ascent);
  EXPECT_EQ((*font)->descent(), pack.descent);
  const ShapedRun shaped = shape_text_run(pack, "Hello");
  const MeasuredRun run = (*font)->shape("Hello");
  EXPECT_EQ(run.advance, shaped.advance);
  ASSERT_EQ(run.glyphs.size(), 5u);
  bool overflow = false;
  const std::optional<PlacedText> placed = place_text_in_box(**font, "Hello", 0, 0, 200, 30, 1, overflow);
  ASSERT_TRUE(placed.has_value());
  EXPECT_FALSE(overflow);
  // Centring rounds down, which equals this plain division as long as the advance is no more than
  // 200; the ink then starts at its own offset from the pen.
  EXPECT_EQ(placed->bounds.x1, (200 - shaped.advance) / 2 + shaped.ink_bounds->min_x);
  // One pixel less than the word's own advance forces shortening. The limit must still hold the
  // ellipsis alone, otherwise the text would come back unchanged.
  const std::string shortened = ellipsized_text_run(**font, "Hello", shaped.advance - 1);
  EXPECT_TRUE(shortened.ends_with("\u2026")) << shortened;
  EXPECT_LE((*font)->shape(shortened).advance, shaped.advance - 1);
}

}  // namespace
}  // namespace kav
