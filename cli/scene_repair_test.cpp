/*
 * Checks the stages by which a diagnostic turns into repaired scene text. A line and character are
 * mapped to a byte offset, a diagnostic with a replacement becomes an edit, and a list of
 * diagnostics becomes new text with descriptions. All cases work on strings in memory.
 */
#include "cli/scene_repair.h"

#include <gtest/gtest.h>

namespace kav::cli {
namespace {

// Gives the diagnostic exactly one suggestion. Its title "Use ..." joined to the path forms the
// description expected later, such as "$.x: Use true".
Diagnostic repairable(std::string code, SourceRange range, std::string replacement, std::string path = "$.x") {
  Diagnostic d;
  d.code = std::move(code);
  d.file = "s.json";
  d.path = std::move(path);
  d.range = range;
  d.suggestions.push_back(Suggestion{"Use " + replacement, replacement});
  return d;
}

TEST(SceneRepair, TextPositionOffsets) {
  struct Case {
    std::uint32_t line;
    std::uint32_t character;
    std::optional<std::size_t> offset;
  };
  // "é" is two bytes and one character; "\r" counts as a character of its line.
  const std::string text = "ab\n\xC3\xA9x\r\nlast";
  const Case cases[] = {{0, 0, 0},  {0, 2, 2},  {0, 3, std::nullopt}, {1, 1, 5}, {1, 3, 7},
                        {1, 4, std::nullopt}, {2, 4, 12}, {3, 0, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    EXPECT_EQ(text_position_offset(text, c.line, c.character), c.offset);
  }
}

TEST(SceneRepair, OneReplacementOverAKnownRangeMakesAnEdit) {
  const std::string text = R"({"x":"yes"})";
  // The range ends before character 10 and covers the quotes, so the string "yes" is replaced
  // whole by a bare true.
  EXPECT_EQ(fix_edit_from_diagnostic(text, repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "true")),
            (FixEdit{"true", 5, 10, "$.x: Use true"}));
  // With two suggestions there is no single replacement to apply, so no edit is made.
  Diagnostic two = repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "true");
  two.suggestions.push_back(Suggestion{"Use false", "false"});
  EXPECT_EQ(fix_edit_from_diagnostic(text, two), std::nullopt);
  Diagnostic backwards = repairable("KAVC-RS-SCHEMA-FIELD", {{0, 9}, {0, 5}}, "true");
  EXPECT_EQ(fix_edit_from_diagnostic(text, backwards), std::nullopt);
}

TEST(SceneRepair, OverlappingEditsKeepTheFirstAndBrokenJsonIsNotApplied) {
  const std::string text = R"({"x":"yes","y":"no"})";
  // The y repair is listed before the x repair, yet the descriptions come out in text order. The
  // range 6 to 9 lies inside 5 to 10 and is dropped. The last entry overlaps nothing, but has a
  // different code and is left out too.
  const std::vector<Diagnostic> found{
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 15}, {0, 19}}, "false", "$.y"),
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "true", "$.x"),
      repairable("KAVC-RS-SCHEMA-FIELD", {{0, 6}, {0, 9}}, "1", "$.x"),
      repairable("KAVC-RS-OTHER", {{0, 1}, {0, 4}}, "\"z\"")};
  const PlannedFixes fixes = plan_scene_fixes(text, "s.json", found);
  EXPECT_EQ(fixes.text, R"({"x":true,"y":false})");
  EXPECT_EQ(fixes.descriptions, (std::vector<std::string>{"$.x: Use true", "$.y: Use false"}));
  EXPECT_TRUE(plan_scene_fixes(text, "other.json", found).descriptions.empty());

  // "tru" would leave text that is not JSON, so the input comes back unchanged with no
  // descriptions.
  const std::vector<Diagnostic> breaking{repairable("KAVC-RS-SCHEMA-FIELD", {{0, 5}, {0, 10}}, "tru", "$.x")};
  const PlannedFixes refused = plan_scene_fixes(text, "s.json", breaking);
  EXPECT_EQ(refused.text, text);
  EXPECT_TRUE(refused.descriptions.empty());
}

}  // namespace
}  // namespace kav::cli
