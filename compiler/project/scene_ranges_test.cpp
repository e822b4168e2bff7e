/*
 * Pins down the ranges that the scene scanner reports for short JSON texts, with expected offsets
 * counted by hand from the literals. The first tests cover plain positions, path walking, root
 * keys, array elements and object members; the next ones feed those lookups through diagnostics
 * and check where each one lands. The last three hold one SceneText over a text and put many
 * questions to it, since its remembered answers must equal those of a fresh scan. TextSpan
 * expectations are byte offsets, while SourceRange expectations are lines and code points, so the
 * two differ once a text holds a multi-byte character.
 */
#include "compiler/project/scene_ranges.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/project/scene_test_support.h"

namespace kav {
namespace {

using scene_test::on_line;

// Takes the segments as a vector so that cases can be written as brace lists. The SceneText made
// from `text` lives only for the call, which is enough because the returned range holds positions
// and borrows nothing.
std::optional<SourceRange> path_range(std::string_view text, std::vector<std::string> segments,
                                      bool prefer_value) {
  return json_path_text_range(text, segments, prefer_value);
}

TEST(TextPosition, CountsLineFeedsAndCodePoints) {
  const std::string text = "ab\n\xC3\xA9x\r\ny";
  EXPECT_EQ(text_position(text, 0), (SourcePosition{0, 0}));
  EXPECT_EQ(text_position(text, 3), (SourcePosition{1, 0}));
  EXPECT_EQ(text_position(text, 5), (SourcePosition{1, 1}));  // é is one character
  EXPECT_EQ(text_position(text, 7), (SourcePosition{1, 3}));  // the carriage return counts
  EXPECT_EQ(text_position(text, 8), (SourcePosition{2, 0}));
}

// An array element has no key, so a path ending in an index yields the element's value even when
// `prefer_value` is false. In this text the "[" is at 12 and 20 fills 17 to 19, while the key b
// without its quotes is 8 to 9.
TEST(JsonPathTextRange, FollowsMembersAndIndexes) {
  const std::string text = R"({"a": {"b": [10, 20]}})";
  struct Case {
    std::vector<std::string> segments;
    bool prefer_value;
    std::optional<SourceRange> want;
  };
  // An index may carry a plus sign or leading zeros, so "01" and "+1" both mean element 1; a minus
  // sign, a fraction, an empty segment or a lone sign matches nothing. Going one step below the
  // number 20 also fails, and an empty path gives the whole root.
  const Case cases[] = {
      {{"a", "b", "1"}, false, on_line(0, 17, 19)},
      {{"a", "b"}, false, on_line(0, 8, 9)},
      {{"a", "b"}, true, on_line(0, 12, 20)},
      {{"a", "b", "01"}, true, on_line(0, 17, 19)},
      {{"a", "b", "+1"}, true, on_line(0, 17, 19)},
      {{"a", "b", "-1"}, true, std::nullopt},
      {{"a", "b", "1.0"}, true, std::nullopt},
      {{"a", "b", ""}, true, std::nullopt},
      {{"a", "b", "+"}, true, std::nullopt},
      {{"a", "b", "2"}, true, std::nullopt},
      {{"a", "b", "1", "x"}, true, std::nullopt},
      {{"a", "c"}, true, std::nullopt},
      {{}, false, on_line(0, 0, 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.segments));
    EXPECT_EQ(path_range(text, c.segments, c.prefer_value), c.want);
  }
}

TEST(JsonPathTextRange, EdgesOfTheScanner) {
  EXPECT_EQ(path_range("", {}, true), std::nullopt);
  EXPECT_EQ(path_range(" \n ", {}, true), std::nullopt);
  // Leading white space is skipped, trailing white space stays in the range.
  EXPECT_EQ(path_range("  [1] \n", {}, true), (SourceRange{{0, 2}, {1, 0}}));
  // An escaped key is found by its decoded name; the range covers it as written.
  EXPECT_EQ(path_range(R"({"\u0061": 1})", {"a"}, false), on_line(0, 2, 8));
  // A duplicated member has no single place.
  EXPECT_EQ(path_range(R"({"a": 1, "a": 2})", {"a"}, true), std::nullopt);
  // Positions count code points.
  EXPECT_EQ(path_range("{\"\xC3\xA9\": 1, \"k\": 2}", {"k"}, false), on_line(0, 10, 11));
  // Brackets inside strings do not count.
  EXPECT_EQ(path_range(R"({"a": ["]", {"x": "}"}], "b": 3})", {"b"}, true), on_line(0, 30, 31));
}

TEST(PlaceOnRootKey, UsesTheFirstQuotedOccurrence) {
  const std::string text = "{\"objects\": [{\"w\": 1}],\n\"w\": -1}";
  Diagnostic placed = place_on_root_key(text, "w", diagnostic_error("X", "m"));
  EXPECT_EQ(placed.range, on_line(0, 15, 16));
  Diagnostic missing = place_on_root_key(text, "h", diagnostic_error("X", "m"));
  EXPECT_EQ(missing.range, std::nullopt);
}

// Elements of any type count towards the index, and their spans leave out the surrounding white
// space, so 5 is 14 to 15. A missing comma, a repeated `objects` member or an `objects` value that
// is not an array gives no span.
TEST(ObjectSourceSpan, WalksTheObjectsArray) {
  const std::string text = R"({"objects": [ 5 , {"a": [1, {"b": 2}]}, "x" ]})";
  EXPECT_EQ(object_source_span(text, 0), (TextSpan{14, 15}));
  EXPECT_EQ(object_source_span(text, 1), (TextSpan{18, 38}));
  EXPECT_EQ(object_source_span(text, 2), (TextSpan{40, 43}));
  EXPECT_EQ(object_source_span(text, 3), std::nullopt);
  EXPECT_EQ(object_source_span(R"({"objects": [1 2]})", 1), std::nullopt);
  EXPECT_EQ(object_source_span(R"({"objects": [], "objects": [1]})", 0), std::nullopt);
  EXPECT_EQ(object_source_span(R"({"objects": {}})", 0), std::nullopt);
  EXPECT_EQ(object_source_span("", 0), std::nullopt);
}

// The value of k holds an escaped quote and then a brace, neither of which may end the string or
// the object; only then is n found at 14 to 17. The refused texts lack a colon or the closing
// brace, and in the second of them even the complete member a is not reported.
TEST(MemberSpans, ToleratesButRefusesBrokenObjects) {
  const std::string text = R"({"k": "v\"}", "n": {"x": 1}, "z": 9})";
  std::optional<MemberLocation> n = member_spans(text, "n", TextSpan{0, text.size()});
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->key, (TextSpan{14, 17}));
  EXPECT_EQ(n->value, (TextSpan{19, 27}));
  EXPECT_EQ(member_spans(text, "missing", TextSpan{0, text.size()}), std::nullopt);
  EXPECT_EQ(member_spans("{\"a\" 1}", "a", TextSpan{0, 7}), std::nullopt);
  EXPECT_EQ(member_spans("{\"a\": 1", "a", TextSpan{0, 7}), std::nullopt);
  EXPECT_EQ(member_spans("{", "a", TextSpan{0, 1}), std::nullopt);
}

// The unsupported-type code is placed on the value, quotes included (22 to 25), whereas another
// code on the same property is placed on the key (15 to 19). For event paths the named field is
// looked up inside the indexed entry, falling back to the `events` key when the index is
// unreadable or the entry lacks the field.
TEST(AttachObjectDiagnosticRanges, PlacesKeysValuesAndEventEntries) {
  const std::string text =
      "{\"objects\": [{\"type\": \"x\", \"events\": [{\"action\": \"a\"}, 1, "
      "{\"s\": \"arg\", \"arg\": 2}]}]}";
  auto at = [](std::string code, std::string path, std::string property) {
    Diagnostic d = diagnostic_error(code, "m");
    d.path = path;
    d.object_index = 0;
    d.property = property;
    d.range = on_line(9, 9, 9);
    return d;
  };
  std::vector<Diagnostic> list = {
      at("KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type", "type"),
      at("KAVC-RS-OTHER", "$.objects[0].type", "type"),
      at("KAVC-RS-OTHER", "$.objects[0].events[2].arg", "events"),
      at("KAVC-RS-OTHER", "$.objects[0].events[0].arg", "events"),
      at("KAVC-RS-OTHER", "$.objects[0].events[x].arg", "events"),
      at("KAVC-RS-OTHER", "$.objects[0].gone", "gone"),
      diagnostic_error("KAVC-RS-NOWHERE", "m"),
  };
  attach_object_diagnostic_ranges(text, list);
  EXPECT_EQ(list[0].range, on_line(0, 22, 25));
  EXPECT_EQ(list[1].range, on_line(0, 15, 19));
  // The first quoted "arg" in entry 2 is the string value before the key.
  EXPECT_EQ(list[2].range, on_line(0, 65, 68));
  EXPECT_EQ(list[3].range, on_line(0, 28, 34));  // entry 0 has no arg: the events key
  EXPECT_EQ(list[4].range, on_line(0, 28, 34));
  EXPECT_EQ(list[5].range, std::nullopt);
  EXPECT_EQ(list[6].range, std::nullopt);
}

// Indexes in the path after the property are followed one by one: `rows[1]` is the inner array at
// 30 to 40, and `rows[1][0]` the "b" at 31 to 34. When a step cannot be taken, the range falls
// back to the property's key, not to the last element reached.
TEST(AttachObjectDiagnosticRanges, PlacesAnElementOfAMemberAtTheElement) {
  const std::string text = "{\"objects\": [{\"rows\": [[\"a\"], [\"b\", \"c\"]], \"w\": 1}]}";
  auto at = [](std::string path, std::string property) {
    Diagnostic d = diagnostic_error("KAVC-RS-OTHER", "m");
    d.path = path;
    d.object_index = 0;
    d.property = property;
    return d;
  };
  std::vector<Diagnostic> list = {
      at("$.objects[0].rows[1]", "rows"),     // the element
      at("$.objects[0].rows[1][0]", "rows"),  // an element of an element
      at("$.objects[0].rows[7]", "rows"),     // none so far: the key
      at("$.objects[0].w[0]", "w"),           // not an array: the key
      at("$.objects[0].rows", "rows"),
  };
  attach_object_diagnostic_ranges(text, list);
  EXPECT_EQ(list[0].range, on_line(0, 30, 40));
  EXPECT_EQ(list[1].range, on_line(0, 31, 34));
  EXPECT_EQ(list[2].range, on_line(0, 15, 19));
  EXPECT_EQ(list[3].range, on_line(0, 44, 45));
  EXPECT_EQ(list[4].range, on_line(0, 15, 19));
}

// A name that starts with a digit, contains a dash or is empty needs the bracket form. The
// property keeps the bare name, and only the path carries the brackets and quotes.
TEST(PlaceOnObjectField, QuotesNamesThatAreNotIdentifiers) {
  EXPECT_EQ(object_field_path(3, "bg_color"), "$.objects[3].bg_color");
  EXPECT_EQ(object_field_path(3, "1st"), "$.objects[3][\"1st\"]");
  EXPECT_EQ(object_field_path(3, "a-b"), "$.objects[3][\"a-b\"]");
  EXPECT_EQ(object_field_path(3, ""), "$.objects[3][\"\"]");
  const std::string text = "{\"objects\": [\n{\"a-b\": 1}]}";
  Diagnostic placed = place_on_object_field(text, 0, "a-b", diagnostic_error("X", "m"));
  EXPECT_EQ(placed.path, "$.objects[0][\"a-b\"]");
  EXPECT_EQ(placed.object_index, 0u);
  EXPECT_EQ(placed.property, "a-b");
  EXPECT_EQ(placed.range, on_line(1, 2, 5));
}

TEST(SceneText, PositionsAgreeWithAFreshCountAtEveryOffset) {
  // Long lines cross several column samples; the bytes mix one- to four-byte
  // characters, a truncated sequence, a stray byte and both line ends.
  std::string long_line;
  // The test for 7 comes first, so 0 and 77, which both numbers divide, give the two-byte
  // character. Each long line comes to 258 bytes.
  for (int i = 0; i < 120; ++i) long_line += i % 7 == 0 ? "\xC3\xA9" : i % 11 == 0 ? "\xF0\x9F\x98\x80" : "ab";
  std::string spaced(600, ' ');
  spaced += "\xE2\x82\xAC";
  spaced.append(300, 'x');
  const std::string texts[] = {
      "",
      "ab\n\xC3\xA9x\r\ny",
      long_line + "\n" + long_line + "\xE2\x82" + long_line + "\xFF\n\n" + long_line,
      spaced,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const SceneText scene(text);
    // Also asks for offsets inside a multi-byte character and up to two past the end, where the
    // index must still agree with the plain count.
    for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) {
      ASSERT_EQ(scene.position(offset), text_position(text, offset)) << "offset " << offset;
    }
  }
}

// Key a occurs twice in the first object, d only in a nested object and `objects` only outside it,
// so these have no member location; b and c have one.
TEST(SceneText, RemembersMembersAndElementsWithTheAnswersOfAFreshScan) {
  const std::string text = R"({"objects": [{"a": 1, "b": [2, 3], "a": 4, "c": {"d": 5}}, 6 ]})";
  const SceneText scene(text);
  const std::optional<TextSpan> first = scene.object(0);
  ASSERT_EQ(first, (TextSpan{13, 57}));
  EXPECT_EQ(scene.object(1), (TextSpan{59, 60}));
  EXPECT_EQ(scene.object(2), std::nullopt);
  for (int round = 0; round < 2; ++round) {  // the second round is answered from memory
    SCOPED_TRACE(round);
    for (std::string_view key : {"a", "b", "c", "d", "", "objects"}) {
      SCOPED_TRACE(key);
      const auto want = member_spans(text, key, *first);
      const auto got = scene.member(key, *first);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (got) {
        EXPECT_EQ(got->key, want->key);
        EXPECT_EQ(got->value, want->value);
      }
    }
    // The "[" of b's array is at byte 27, so its elements start at 28 and 31.
    EXPECT_EQ(scene.element(27, 0), (TextSpan{28, 29}));
    EXPECT_EQ(scene.element(27, 1), (TextSpan{31, 32}));
    EXPECT_EQ(scene.element(27, 2), std::nullopt);
  }
  // The same start with an end that cuts the object short is its own question.
  EXPECT_EQ(scene.member("a", TextSpan{13, 30}), std::nullopt);
  // The question about the shortened span must not replace what is remembered for the whole
  // object.
  EXPECT_TRUE(scene.member("b", *first).has_value());
}

// The search stays within one object: object 1 has no "events" and yields none, although object 2
// after it does. Object 0 is asked again at the end to show that questions about other objects
// leave its answer unchanged.
TEST(SceneText, FindsTheEventsArrayOfEachObject) {
  const std::string text =
      R"({"objects": [{"kind": "events", "list": [0], "events": [1]}, {"type": "x"}, {"events": 5, "k": [7]}]})";
  const SceneText scene(text);
  EXPECT_EQ(scene.events_open(0), text.find("[0]"));  // after the first quoted "events", even a value
  EXPECT_EQ(scene.events_open(1), std::nullopt);
  EXPECT_EQ(scene.events_open(2), text.find("[7]"));  // the next "[" whatever it belongs to
  EXPECT_EQ(scene.events_open(3), std::nullopt);
  EXPECT_EQ(scene.events_open(0), text.find("[0]"));
}

}  // namespace
}  // namespace kav
