/*
 * Pins the scene root checks to exact findings: codes, messages, `$` paths, ranges and the order
 * in which they come. Table tests hand scene texts with their expected findings to one runner,
 * which checks the text and then its parsed document and wants the same answer from both. The
 * other tests look at single findings where a file name, an absent source text, a file on disk or
 * a bare list of objects changes the result. Ranges count lines and columns from zero and leave
 * out the end column, while the syntax messages count columns from one.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/scene_test_support.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using scene_test::Expect;
using scene_test::make_all;
using scene_test::on_line;

// One scene text and the findings it must give. `want` is compared as a whole list, so an extra
// finding or a changed order fails the case just as a wrong message does; an empty list means the
// scene must pass.
struct RootCase {
  std::string name;
  std::string text;
  std::vector<Expect> want;
};

// A text that fails to parse ends after the first comparison, since there is no document for the
// rest. `SCOPED_TRACE` puts the case's name on a failure inside the loop.
void run_cases(const std::vector<RootCase>& cases) {
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_scene_root(c.text, std::nullopt), make_all(c.want))
        << diagnostics_to_pretty_json(parse_scene_root(c.text, std::nullopt));
    // A road that parsed the text already checks its document, placed against the same text:
    // the findings are the same.
    if (auto document = parse_json(c.text)) {
      EXPECT_EQ(check_scene_root(*document, c.text, std::nullopt), make_all(c.want));
      // `parse_scene_root` stores the document before checking it, so a caller gets it back even
      // when there are findings: `{}` yields four errors and still fills `kept`.
      std::optional<nlohmann::json> kept;
      (void)parse_scene_root(c.text, std::nullopt, kept);
      // A failed assertion leaves the function, so the cases after this one do not run; going on
      // would dereference an empty optional.
      ASSERT_TRUE(kept.has_value());
      EXPECT_TRUE(json_equal(*kept, *document));
    }
  }
}

// The required root members without the outer braces, so a test can append optional members before
// closing the object. It must end in `[]`: `SizeBoundsAreCheckedOnTheSceneAsWritten` cuts those
// two characters off to put its own array after the `objects` key.
const std::string kHead = R"("screen": "s", "w": 320, "h": 240, "objects": [])";

// In `{}x` the stray letter is column 3 in the message and 2 up to 3 in the range. Empty text has
// no character to mark, yet its range is still one column wide. A valid document with the wrong
// root type gets one finding and none for missing keys, because the check returns before looking
// for them.
TEST(ParseSceneRoot, SyntaxAndRootType) {
  run_cases({
      {"empty text", "",
       {{"KAVC-RS-JSON-SYNTAX", "JSON syntax error: EOF while parsing a value at line 1 column 0",
         std::nullopt, std::nullopt, std::nullopt, on_line(0, 0, 1)}}},
      {"trailing letter", "{}x",
       {{"KAVC-RS-JSON-SYNTAX", "JSON syntax error: trailing characters at line 1 column 3",
         std::nullopt, std::nullopt, std::nullopt, on_line(0, 2, 3)}}},
      {"second line", "{\n  \"w\": 1,,\n}",
       {{"KAVC-RS-JSON-SYNTAX", "JSON syntax error: key must be a string at line 2 column 10",
         std::nullopt, std::nullopt, std::nullopt, on_line(1, 9, 10)}}},
      {"array root", "[1, 2]", {{"KAVC-RS-SCENE-TYPE", "scene root must be a JSON object"}}},
      {"string root", "\"scene\"", {{"KAVC-RS-SCENE-TYPE", "scene root must be a JSON object"}}},
  });
}

// The order follows the checks: `screen`, the two sizes, `objects`. An absent key has no place in
// the text, so these findings carry a path but no range. `default_font_size`, the swipe flags and
// `timelines` are optional and draw no finding when absent.
TEST(ParseSceneRoot, EmptyObjectMissesEveryRequiredKey) {
  run_cases({
      {"empty object", "{}",
       {{"KAVC-RS-MISSING-SCREEN", "scene is missing $.screen", "$.screen"},
        {"KAVC-RS-MISSING-W", "scene is missing $.w", "$.w"},
        {"KAVC-RS-MISSING-H", "scene is missing $.h", "$.h"},
        {"KAVC-RS-MISSING-OBJECTS", "scene is missing $.objects", "$.objects"}}},
      {"well formed", "{" + kHead + "}", {}},
  });
}

// A bad value is marked at its key, without the quotes: in `{"screen": 5` the letters of `screen`
// fill columns 2 to 7, hence 2 and 8. 65535 is the largest size let through, and `320.0` is
// refused although it is whole, as a size must be written as an integer. Zero is judged in a
// second loop after both ranges, which is why a bad `h` is listed before a zero `w`.
TEST(ParseSceneRoot, RootKeyTypesAndRanges) {
  run_cases({
      {"screen number", R"({"screen": 5, "w": 1, "h": 1, "objects": []})",
       {{"KAVC-RS-SCREEN-TYPE", "$.screen must be a string", "$.screen", std::nullopt,
         std::nullopt, on_line(0, 2, 8)}}},
      {"empty screen", R"({"screen": "", "w": 1, "h": 1, "objects": []})", {}},
      {"w zero", R"({"screen": "", "w": 0, "h": 65535, "objects": []})",
       {{"KAVC-RS-SCREEN-SIZE", "$.w must be greater than zero", "$.w", std::nullopt,
         std::nullopt, on_line(0, 16, 17)}}},
      {"w too large", R"({"screen": "", "w": 65536, "h": 1, "objects": []})",
       {{"KAVC-RS-W-RANGE", "$.w must fit in an unsigned 16-bit integer, got 65536", "$.w", std::nullopt,
         std::nullopt, on_line(0, 16, 17)}}},
      {"w negative", R"({"screen": "", "w": -1, "h": 1, "objects": []})",
       {{"KAVC-RS-W-RANGE", "$.w must fit in an unsigned 16-bit integer, got -1", "$.w", std::nullopt,
         std::nullopt, on_line(0, 16, 17)}}},
      {"w fraction", R"({"screen": "", "w": 320.0, "h": 1, "objects": []})",
       {{"KAVC-RS-W-RANGE", "$.w must fit in an unsigned 16-bit integer, got 320.0", "$.w", std::nullopt,
         std::nullopt, on_line(0, 16, 17)}}},
      {"h string and zero w", R"({"screen": "", "w": 0, "h": "320", "objects": []})",
       {{"KAVC-RS-H-RANGE", "$.h must fit in an unsigned 16-bit integer, got \"320\"", "$.h", std::nullopt,
         std::nullopt, on_line(0, 24, 25)},
        {"KAVC-RS-SCREEN-SIZE", "$.w must be greater than zero", "$.w", std::nullopt,
         std::nullopt, on_line(0, 16, 17)}}},
      {"font size bounds", R"({"screen": "", "w": 1, "h": 1, "objects": [], "default_font_size": 255})",
       {}},
      {"font size zero", R"({"screen": "", "w": 1, "h": 1, "objects": [], "default_font_size": 0})",
       {{"KAVC-RS-SCHEMA-FIELD", "$.default_font_size must be an integer in 1..255, got 0",
         "$.default_font_size", std::nullopt, std::nullopt, on_line(0, 47, 64)}}},
      {"font size text", R"({"screen": "", "w": 1, "h": 1, "objects": [], "default_font_size": "12"})",
       {{"KAVC-RS-SCHEMA-FIELD", "$.default_font_size must be an integer in 1..255, got \"12\"",
         "$.default_font_size", std::nullopt, std::nullopt, on_line(0, 47, 64)}}},
      {"swipe flags", R"({"screen": "", "w": 1, "h": 1, "objects": [], "swipe": false, "swipe_target": "yes"})",
       {{"KAVC-RS-SWIPE-TARGET-TYPE", "$.swipe_target must be a boolean", "$.swipe_target",
         std::nullopt, std::nullopt, on_line(0, 63, 75)}}},
      {"swipe number", R"({"screen": "", "w": 1, "h": 1, "objects": [], "swipe": 1})",
       {{"KAVC-RS-SWIPE-TYPE", "$.swipe must be a boolean", "$.swipe", std::nullopt,
         std::nullopt, on_line(0, 47, 52)}}},
      {"objects object", R"({"screen": "", "w": 1, "h": 1, "objects": {}})",
       {{"KAVC-RS-OBJECTS-TYPE", "$.objects must be an array", "$.objects", std::nullopt,
         std::nullopt, on_line(0, 32, 39)}}},
  });
}

// The key is searched for as text, so the range lands on the element's valid `w` at column 51 of
// the first line, though the refused value -1 stands on the second.
TEST(ParseSceneRoot, KeyRangeIsTheFirstQuotedOccurrence) {
  // "w" appears first inside an element, later as the root member.
  const std::string text =
      "{\"screen\": \"s\", \"objects\": [{\"type\": \"container\", \"w\": 10}],\n \"w\": -1, \"h\": 1}";
  std::vector<Diagnostic> got = parse_scene_root(text, std::nullopt);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, "KAVC-RS-W-RANGE");
  EXPECT_EQ(got[0].range, on_line(0, 51, 52));
}

// Timeline names are walked in the JSON library's sorted key order, not as written: the empty
// name, then `a.b`, then the run of `a`s, since `.` sorts before `a`. Name findings go out without
// a range, unlike the one for a `timelines` value of the wrong type.
TEST(ParseSceneRoot, Timelines) {
  // One letter over the limit of 63.
  const std::string long_name(64, 'a');
  run_cases({
      {"not an object", "{" + kHead + R"(, "timelines": [])" + "}",
       {{"KAVC-RS-TIMELINE", "invalid type: sequence, expected a map", "$.timelines", std::nullopt,
         std::nullopt, on_line(0, 52, 61)}}},
      // Only the names are judged here: what an entry holds is the timeline reader's to refuse.
      {"entries", "{" + kHead + R"(, "timelines": {")" + long_name + R"(": 5, "": {}, "a.b": {},
          "ok-1": {"tracks": [1]}, "p": "clip", "q": {"tracks": []}, "r": {},
          "s": [1000], "t": [0, false, false, false, false, 0, null, []], "u": [0, 0, 0, 0, 0, 0, 0, [1]]})" + "}",
       {{"KAVC-RS-TIMELINE",
         "timeline names must contain 1–63 ASCII letters, digits, underscores or hyphens",
         "$.timelines."},
        {"KAVC-RS-TIMELINE",
         "timeline names must contain 1–63 ASCII letters, digits, underscores or hyphens",
         "$.timelines.a.b"},
        {"KAVC-RS-TIMELINE",
         "timeline names must contain 1–63 ASCII letters, digits, underscores or hyphens",
         "$.timelines." + long_name}}},
  });
}

TEST(ParseSceneRoot, SizeBoundsAreCheckedOnTheSceneAsWritten) {
  // The bounds pass runs after style field support and before the parent references; its
  // findings carry the scene's file like the others and get their range from the closing
  // range pass.
  const std::string text = "{" + kHead.substr(0, kHead.size() - 2) +
                           R"([{"type": "container", "min_width": 200, "max_width": 100, "parent": 5}]})";
  std::vector<Diagnostic> got = parse_scene_root(text, std::filesystem::path("main.json"));
  // A count of two also shows that the extra pass over the objects, which runs once an error is
  // present, adds nothing for this container.
  ASSERT_EQ(got.size(), 2u) << diagnostics_to_pretty_json(got);
  EXPECT_EQ(got[0].code, "KAVC-RS-LAYOUT-BOUNDS");
  EXPECT_EQ(got[0].message, "$.objects[0].min_width: min_width (200) must be <= max_width (100)");
  EXPECT_EQ(got[0].path, "$.objects[0].min_width");
  EXPECT_EQ(got[0].object_index, 0u);
  EXPECT_EQ(got[0].property, "min_width");
  EXPECT_EQ(got[0].file, "main.json");
  EXPECT_TRUE(got[0].range.has_value());
  EXPECT_EQ(got[1].code, "KAVC-RS-PARENT-RANGE");
  EXPECT_EQ(got[1].file, "main.json");
}

TEST(ParseSceneRoot, FileIsAttachedOnlyWithAPath) {
  std::vector<Diagnostic> with = parse_scene_root("{}", std::filesystem::path("scenes/main.json"));
  ASSERT_EQ(with.size(), 4u);
  for (const Diagnostic& d : with) EXPECT_EQ(d.file, "scenes/main.json");
  // A syntax error returns before the root checker is built, so the file is attached on a separate
  // road that needs its own case.
  std::vector<Diagnostic> syntax = parse_scene_root("", std::filesystem::path("a.json"));
  ASSERT_EQ(syntax.size(), 1u);
  EXPECT_EQ(syntax[0].file, "a.json");
  for (const Diagnostic& d : parse_scene_root("{}", std::nullopt)) EXPECT_EQ(d.file, std::nullopt);
}

TEST(CheckSceneRoot, PlacesNothingWithoutItsText) {
  // The findings are the same as the text's; only their places need the text.
  const std::string text = "{" + kHead + R"(, "swipe": 1})";
  const auto document = parse_json(text);
  ASSERT_TRUE(document.has_value());
  std::vector<Diagnostic> placed = check_scene_root(*document, text, std::filesystem::path("a.json"));
  // A default `SceneText` holds no text to find `swipe` in, so the finding stays without a range.
  std::vector<Diagnostic> unplaced = check_scene_root(*document, SceneText(), std::filesystem::path("a.json"));
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_EQ(unplaced.size(), 1u);
  EXPECT_TRUE(placed.front().range.has_value());
  EXPECT_FALSE(unplaced.front().range.has_value());
  // Evens out the one expected difference, so that the comparison below covers the rest of the
  // finding.
  unplaced.front().range = placed.front().range;
  EXPECT_EQ(unplaced, placed);
}

TEST(ReadAndParseSceneFile, ChecksWhatItReadsAndReportsWhatItCannot) {
  const testing::TempDir dir;
  dir.write("scene.json", "{}");
  std::vector<Diagnostic> got = read_and_parse_scene_file(FileReads(), dir / "scene.json");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].code, "KAVC-RS-MISSING-SCREEN");
  EXPECT_EQ(got[0].file, (dir / "scene.json").string());

  std::vector<Diagnostic> missing = read_and_parse_scene_file(FileReads(), dir / "none.json");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].code, "KAVC-RS-IO");
  // What follows the colon comes from the failed read, so the test fixes the prefix alone.
  EXPECT_TRUE(missing[0].message.starts_with("cannot read " + (dir / "none.json").string() + ": "));
  EXPECT_EQ(missing[0].file, (dir / "none.json").string());
}

TEST(ComponentSceneDiagnostics, ChecksObjectsWithoutRootOrRanges) {
  const nlohmann::json objects = nlohmann::json::array({
      {{"type", "label"}, {"hidden", "yes"}},
      7,
  });
  const auto& elements = objects.get_ref<const nlohmann::json::array_t&>();
  std::vector<Diagnostic> got = component_scene_diagnostics(elements);
  ASSERT_EQ(got.size(), 2u);
  // Ranges point into the compact text {"objects":[...]} built for the check.
  EXPECT_EQ(got[0].code, "KAVC-RS-SCHEMA-FIELD");
  // The library sorts members, so the text starts `{"objects":[{"hidden":"yes",` and the value
  // with its quotes fills columns 22 to 26. Here the range marks the value, not the key.
  EXPECT_EQ(got[0].range, on_line(0, 22, 27));
  EXPECT_EQ(got[0].suggestions, (std::vector<Suggestion>{{"Use true", "true"}}));
  EXPECT_EQ(got[1].code, "KAVC-RS-OBJECT-TYPE");
  // The first element closes at column 42 and the comma is at 43, which puts the bare 7 at 44.
  EXPECT_EQ(got[1].range, on_line(0, 44, 45));
  EXPECT_EQ(got[1].file, std::nullopt);
}

}  // namespace
}  // namespace kav
