/*
 * Pins the exact text, indices and pixel values that the lowering helpers produce. Each test
 * builds its own small input and compares whole results where it can, so a change in wording,
 * rounding or path form shows up here. The cases lean on the edges: bytes outside ASCII, empty
 * input, a count too large for its field and integer division that loses a fraction.
 */
#include "compiler/scene/lower/helpers.h"

#include <gtest/gtest.h>

#include "compiler/scene/lower/lower_codes.h"

namespace kav {
namespace {

TEST(LowerCodes, AreUniqueAndPrefixed) {
  // Only entries listed in kLowerCodes are walked, so a code that is declared but not listed there
  // escapes this check. An empty result means no bad code was found.
  EXPECT_EQ(first_bad_code(lower_codes::kLowerCodes), "");
}

TEST(Helpers, RangeFindingNamesTheUpperCasedProperty) {
  std::vector<Diagnostic> diagnostics;
  object_property_range_diagnostic(3, "radius", diagnostics, std::filesystem::path("a.json"));
  object_property_range_diagnostic(4, "font_size", diagnostics, std::nullopt);
  // "x" is raised, while "-" and the two bytes of "ü" must come through unchanged.
  object_property_range_diagnostic(5, "x-ü", diagnostics, std::nullopt);
  ASSERT_EQ(diagnostics.size(), 3u);
  Diagnostic want = diagnostic_error("KAVC-RS-OBJECT-RADIUS-RANGE", "$.objects[3].radius is out of range");
  want.path = "$.objects[3].radius";
  want.object_index = 3;
  want.property = "radius";
  want.file = "a.json";
  // Comparing the whole finding also catches a field that was set without being expected, which
  // separate field checks would miss.
  EXPECT_EQ(diagnostics[0], want);
  EXPECT_EQ(diagnostics[1].code, "KAVC-RS-OBJECT-FONT_SIZE-RANGE");
  EXPECT_EQ(diagnostics[2].code, "KAVC-RS-OBJECT-X-ü-RANGE");
}

TEST(Helpers, UnsupportedDynamicFinding) {
  std::vector<Diagnostic> diagnostics;
  unsupported_dynamic_diagnostic(2, diagnostics, std::nullopt);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-UNSUPPORTED-DYNAMIC");
  EXPECT_EQ(diagnostics[0].message,
            "$.objects[2] has no matching dynamic property; check this widget's supported bindings and properties");
  EXPECT_EQ(diagnostics[0].path, "$.objects[2]");
  EXPECT_EQ(diagnostics[0].property, "type");
  EXPECT_EQ(diagnostics[0].object_index, 2u);
}

// "__Setup--Screen__" exercises both rules at once: the written underscores are kept and then
// trimmed at the ends, and "--" collapses to one.
TEST(Helpers, NormalizeScreenIdentifier) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Main Menu", "main_menu"}, {"__Setup--Screen__", "setup_screen"}, {"a_ b", "a_b"},
      {"a__b", "a__b"},           {"Ünïcode", "n_code"},                 {"!!!", "scene"},
      {"", "scene"},              {"Level 10", "level_10"},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(normalize_screen_identifier(name), want);
  }
}

TEST(Helpers, IndexRunsJoinRepeatsAndNeighbours) {
  const std::vector<std::uint64_t> indices{1, 2, 3, 3, 5};
  // The repeated 3 joins the first run without lengthening it, and the gap before 5 starts a
  // second run that holds one value.
  EXPECT_EQ(index_runs(indices), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 3}, {5, 5}}));
  EXPECT_TRUE(index_runs({}).empty());
}

TEST(Helpers, RecordObjectCommandsKeepsOwnersParallel) {
  std::vector<ObjectCommandRange> ranges(3);
  std::vector<std::uint64_t> owners;
  // A count of 0 is a success that returns before either table is touched, hence the empty owner
  // list.
  EXPECT_TRUE(record_object_commands(ranges, owners, 1, 0, 0));
  EXPECT_TRUE(owners.empty());
  EXPECT_TRUE(record_object_commands(ranges, owners, 1, 4, 2));
  EXPECT_EQ(ranges[1], (ObjectCommandRange{1, 4, 2}));
  EXPECT_EQ(owners, (std::vector<std::uint64_t>{1, 1}));
  // A count past 16 bits is refused for the range, never wrapped; the owners still follow.
  EXPECT_FALSE(record_object_commands(ranges, owners, 2, 6, 70000));
  // The refused call leaves the default range, so its flag still says that the object has no
  // recorded command.
  EXPECT_EQ(ranges[2], ObjectCommandRange{});
  // The 2 owners from the accepted call plus 70000 from the refused one.
  EXPECT_EQ(owners.size(), 70002u);
}

TEST(Helpers, DownscaleSpinnerFramesAveragesBlocks) {
  // A 2 x 2 frame to 1 x 1: each channel the integer mean of the four pixels.
  const std::vector<std::vector<std::uint8_t>> frames{{0, 10, 20, 255, 1, 11, 21, 255, 2, 12, 22, 255, 3, 13, 23, 0}};
  const auto out = downscale_spinner_frames(frames, 2, 1, 100, 3);
  ASSERT_EQ(out.size(), 1u);
  // The sums are 6, 46, 86 and 765; divided by 4 with the fraction dropped they give 1, 11, 21 and
  // 191.
  EXPECT_EQ(out[0].rgba, (std::vector<std::uint8_t>{1, 11, 21, 191}));
  EXPECT_EQ(out[0].duration_ms, 33u);
  EXPECT_EQ(downscale_spinner_frames(frames, 2, 1, 1, 3)[0].duration_ms, 1u);
  // Upscaling 2 -> 3 repeats source pixels through blocks that overlap.
  const auto up = downscale_spinner_frames(frames, 2, 3, 10, 1);
  EXPECT_EQ(up[0].rgba.size(), 36u);
  // The first block is [0, 1) in both directions, so the corner is the source's first pixel
  // unmixed.
  EXPECT_EQ(std::vector<std::uint8_t>(up[0].rgba.begin(), up[0].rgba.begin() + 4), (std::vector<std::uint8_t>{0, 10, 20, 255}));
}

}  // namespace
}  // namespace kav
