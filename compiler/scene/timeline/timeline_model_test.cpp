/*
 * Checks that scene JSON becomes the expected Clip, and that bad input gives the exact message a
 * user will see. Three entry points are used: read_clip for clips and message text, read_json_as
 * where the error's position and category matter, and read_json_text_as for reading straight from
 * text. The last reports a line and column and words some failures differently from a parsed
 * value, so the two paths have separate tables. Object and array forms are both covered for clips,
 * tracks and keys.
 */
#include "compiler/scene/timeline/timeline_model.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_record.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using testing::json_of;

// Returns a marker when the clip reads, so a row that expected a failure shows up as a mismatch
// instead of calling error() on a result that holds a clip.
std::string failure_of(std::string_view text) {
  auto clip = read_clip(json_of(text));
  return clip ? std::string("(read)") : clip.error();
}

// Lists the keys in the order the Clip record declares them, not in byte order; a field added to
// or moved in that record has to be changed here as well.
const std::string kClipKeys =
    "one of `duration_ms`, `auto_play`, `loop`, `alternate`, `additive`, `blend_ms`, `loop_delay_ms`, `tracks`";
// Follows the order of kInterpolationNames and changes with it.
const std::string kInterpolations =
    "one of `step`, `linear`, `ease_in`, `ease_out`, `ease_in_out`, `cubic_bezier`, `ease_out_back`, "
    "`ease_in_out_back`";

// One clip mixes the accepted forms: an easing written as a single-key object, springs with extra
// keys, and keys in object and array form side by side. The clip's own flags are left out so that
// their defaults show.
TEST(TimelineModel, ReadsDefaultsAndEveryForm) {
  const auto clip = read_clip(json_of(R"({"tracks": [
      {"target": "a", "property": "x", "value": null},
      {"target": "b", "property": "y", "interpolation": {"linear": null}, "bezier": [0.25, 0, 1, 1],
       "spring": {"freq_hz": 4, "damping_ratio": 0.7, "stiffness": 1, "damping": 1},
       "keyframes": [{"time_ms": 0, "value": null}, [10, 5, null, null], [20, 6, "ease_in", null]]},
      {"target": "c", "property": "z", "spring": {"stiffness": 300, "damping": 20, "note": 1}, "value": 3}],
      "loop_delay_ms": [400, 100]})"));
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ(clip->duration_ms, 0u);
  EXPECT_FALSE(clip->auto_play || clip->loop || clip->alternate || clip->additive);
  EXPECT_EQ(clip->blend_ms, 0);
  // The pair stays as written, although the first delay is the larger.
  EXPECT_EQ(clip->loop_delay_ms, (LoopDelayDef{400, 100}));
  ASSERT_EQ(clip->tracks.size(), 3u);
  // A track's "value": null is cleared to absent, so this track has neither a value nor keyframes
  // and still reads.
  EXPECT_FALSE(clip->tracks[0].value.has_value());
  EXPECT_FALSE(clip->tracks[0].keyframes.has_value());
  const Track& eased = clip->tracks[1];
  EXPECT_EQ(eased.interpolation, Interpolation::Linear);
  EXPECT_EQ(eased.bezier, (BezierPoints{0.25, 0.0, 1.0, 1.0}));
  // This spring has the keys of both forms; the physical one is tried first and wins.
  EXPECT_EQ(eased.spring, (SpringSpec{PhysicalSpring{4.0, 0.7}}));
  ASSERT_EQ(eased.keyframes->size(), 3u);
  // Unlike a track's constant, a key's null is kept as its value, so later code can tell it from a
  // number.
  EXPECT_TRUE((*eased.keyframes)[0].value.is_null());
  EXPECT_EQ((*eased.keyframes)[1].time_ms, 10u);
  EXPECT_EQ((*eased.keyframes)[1].value, 5);
  // In an array key, null at the easing's position means that the key has no easing of its own.
  EXPECT_FALSE((*eased.keyframes)[1].interpolation.has_value());
  EXPECT_EQ((*eased.keyframes)[2].interpolation, Interpolation::EaseIn);
  // The unlisted "note" key beside the coefficients does not stop the raw form from matching.
  EXPECT_EQ(clip->tracks[2].spring, (SpringSpec{RawSpring{300, 20}}));
  EXPECT_EQ(clip->tracks[2].value, 3);

  // A bare number fills `first` and leaves `second` empty, which is how later code can tell one
  // delay from a pair. A null gives no delay at all, the same as leaving the key out.
  const auto single = read_clip(json_of(R"({"loop_delay_ms": 250, "tracks": []})"));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->loop_delay_ms, (LoopDelayDef{250, std::nullopt}));
  const auto none = read_clip(json_of(R"({"loop_delay_ms": null, "tracks": []})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->loop_delay_ms.has_value());
}

TEST(TimelineModel, FailsWithTheReadersTexts) {
  // Keys of a parsed object are visited in byte order, which decides the message when two are
  // wrong. With "auto_play": 1 and "zzz" the bad boolean comes first, but with "Speed" the unknown
  // key does, because "S" sorts before "a". An unknown key is also reported ahead of a missing
  // `tracks`, which shows up once the keys are done. Integer fields refuse 1000.0 and 1e3 although
  // they are whole, and 4294967296 is one more than a u32 holds. Numbers in messages are written
  // out without an exponent, so 1e300 prints as 1 and 300 zeros.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({})", "missing field `tracks`"},
      {R"({"tracks": [], "duration_ms": 1000.0})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"tracks": [], "duration_ms": 1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"tracks": [], "duration_ms": -5})", "invalid value: integer `-5`, expected u32"},
      {R"({"tracks": [], "blend_ms": 70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"tracks": [], "auto_play": null})", "invalid type: unit value, expected a boolean"},
      {R"({"tracks": [], "loop": null})", "invalid type: unit value, expected a boolean"},
      {R"({"tracks": [], "speed": 1})", "unknown field `speed`, expected " + kClipKeys},
      {R"({"aaa": 1})", "unknown field `aaa`, expected " + kClipKeys},
      {R"({"tracks": [], "auto_play": 1, "zzz": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"tracks": [], "auto_play": 1, "Speed": 1})", "unknown field `Speed`, expected " + kClipKeys},
      {R"({"tracks": {}})", "invalid type: map, expected a sequence"},
      {R"({"tracks": null})", "invalid type: unit value, expected a sequence"},
      {R"({"tracks": "x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"auto_play": true})", "missing field `tracks`"},
      {R"({"tracks": [], "duration_ms": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"null", "invalid type: unit value, expected struct Clip"},
      {R"("clip")", "invalid type: string \"clip\", expected struct Clip"},
      {R"("a\"b\n")", "invalid type: string \"a\\\"b\\n\", expected struct Clip"},
      {"5", "invalid type: integer `5`, expected struct Clip"},
      {"true", "invalid type: boolean `true`, expected struct Clip"},
      {"-2.5e-7", "invalid type: floating point `-0.00000025`, expected struct Clip"},
      {"1e300", "invalid type: floating point `1" + std::string(300, '0') + ".0`, expected struct Clip"},
      {R"({"tracks": [], "loop_delay_ms": [100]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"tracks": [], "loop_delay_ms": [1, 2, 3]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"tracks": [], "loop_delay_ms": 70000})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"tracks": [], "loop_delay_ms": "250"})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"tracks": [], "loop_delay_ms": 2.5})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"tracks": [{"target": "a"}]})", "missing field `property`"},
      {R"({"tracks": [{}]})", "missing field `target`"},
      {R"({"tracks": [{"property": "x"}]})", "missing field `target`"},
      {R"({"tracks": [5]})", "invalid type: integer `5`, expected struct Track"},
      {R"({"tracks": [{"target": 5, "property": "x"}]})", "invalid type: integer `5`, expected a string"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": "ease"}]})",
       "unknown variant `ease`, expected " + kInterpolations},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": 3}]})",
       "invalid type: integer `3`, expected string or map"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": {"linear": null, "step": null}}]})",
       "invalid value: map, expected map with a single key"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": {"linear": 1}}]})",
       "invalid type: integer `1`, expected unit"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [0.2, 0, 0.8]}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [0.2, 0, 0.8, 1, 1]}]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [0, "a", 1, 1]}]})",
       "invalid type: string \"a\", expected f64"},
      {R"({"tracks": [{"target": "a", "property": "x", "spring": {"freq_hz": 4}}]})",
       "data did not match any variant of untagged enum SpringSpec"},
      {R"({"tracks": [{"target": "a", "property": "x", "spring": {"stiffness": 200.5, "damping": 10}}]})",
       "data did not match any variant of untagged enum SpringSpec"},
      {R"({"tracks": [{"target": "a", "property": "x", "spring": [3, 0.5]}]})",
       "data did not match any variant of untagged enum SpringSpec"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [{"time_ms": 0}]}]})", "missing field `value`"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [{"value": 10}]}]})", "missing field `time_ms`"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0]]}]})",
       "invalid length 1, expected struct Keyframe with 4 elements"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0, 10]]}]})",
       "invalid length 2, expected struct Keyframe with 4 elements"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0, 10, "linear"]]}]})",
       "invalid length 3, expected struct Keyframe with 4 elements"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0, 5, "linear", null, 1]]}]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"tracks": ["a"]})", "invalid type: string \"a\", expected struct Track"},
      {R"({"tracks": [["a", "x"]]})", "invalid length 2, expected struct Track with 7 elements"},
      {R"({"tracks": [["a", "x", null, null, null, 5, null, 1]]})", "invalid length 8, expected fewer elements in array"},
      // A failure deep inside reads like one at the top: the message names no track or key.
      {R"({"tracks": [{"target": "a", "property": "x", "value": 1}, {"target": "b", "property": "y", "value": 1},
          {"target": "c", "property": "z", "keyframes": [{"time_ms": 0, "value": 0, "interpolation": "ease"}]}]})",
       "unknown variant `ease`, expected " + kInterpolations},
      {R"({"tracks": [{"target": "a", "property": "x"}, {"target": "b", "property": "y"},
          {"target": "c", "property": "z", "keyframes": [{"time_ms": 0, "value": 1}, {"time_ms": 1.5, "value": 2}]}]})",
       "invalid type: floating point `1.5`, expected u32"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the trace names the JSON of the failing
  // row, which matters because many rows share a message.
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
}

// Read from a value tree, a failure has no place to name and is a fault of the data.
TEST(TimelineModel, AValueFailureIsDataWithoutAPlace) {
  // The four inputs fail at different points: an unknown key, a bad track inside the list, a short
  // array, and a value of the wrong type at the top.
  for (const std::string_view text : {R"({"aaa": 1})", R"({"tracks": [5]})", "[]", "null"}) {
    SCOPED_TRACE(text);
    // Calls read_json_as directly, because read_clip passes on the text alone and the position
    // flag and category would be lost.
    const auto clip = read_json_as<Clip>(json_of(text));
    // Has to stop the test on success, since error() may not be called on a result that holds a
    // clip.
    ASSERT_FALSE(clip.has_value());
    EXPECT_FALSE(clip.error().has_position);
    EXPECT_EQ(clip.error().category, JsonErrorCategory::Data);
  }
}

// The positional clip: every field before `tracks` has a default and may be left off only
// together with `tracks`, the last and only required position, so a short array of any length
// is refused at that position, the eighth; a long one is named by its length.
TEST(TimelineModel, ShortAndLongArrayClipsAreRefusedWithTheirLength) {
  // The 7 is the zero-based index of the `tracks` position, not the number of elements given: []
  // and an array of seven elements both report it. An array key differs, because its positions
  // have no defaults: [0] reports length 1, where the second element should have been.
  const std::string short_clip = "invalid length 7, expected struct Clip with 8 elements";
  // The last three rows are not short. Nine elements are one too many and are counted in full; the
  // other two have the right length and fail at a position, a null for `auto_play` and a
  // one-element array for the loop delay.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[]", short_clip},
      {"[1000]", short_clip},
      {"[1000, true]", short_clip},
      {"[1000, true, false]", short_clip},
      {"[1000, true, false, false]", short_clip},
      {"[1000, true, false, false, false]", short_clip},
      {"[1000, true, false, false, false, 0]", short_clip},
      {"[1000, true, false, false, false, 0, null]", short_clip},
      {R"([1000, true, false, false, false, 0, null, [], 1])", "invalid length 9, expected fewer elements in array"},
      {R"([1000, null, false, false, false, 0, null, []])", "invalid type: unit value, expected a boolean"},
      {R"([1000, true, false, false, false, 0, [100], []])",
       "data did not match any variant of untagged enum LoopDelayDef"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
}

// Positions carry the meaning here: 1000 is the duration, the first true is `auto_play`, and the
// seventh element is the loop delay. Array tracks spell out seven positions, so the constant 5 of
// the first track is its sixth element, and the second track has null there with its keys in the
// seventh.
TEST(TimelineModel, ReadsTheArrayFormOfAClip) {
  const auto clip = read_clip(json_of(R"([1000, true, false, false, false, 0, [100, 400],
      [["a", "x", null, null, null, 5, null],
       ["b", "y", "ease_out", null, null, null, [[0, 10, null, null], [1000, 20, "step", null]]]]])"));
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ(clip->duration_ms, 1000u);
  EXPECT_TRUE(clip->auto_play);
  EXPECT_EQ(clip->loop_delay_ms, (LoopDelayDef{100, 400}));
  ASSERT_EQ(clip->tracks.size(), 2u);
  EXPECT_EQ(clip->tracks[0].value, 5);
  const Track& keyed = clip->tracks[1];
  EXPECT_EQ(keyed.interpolation, Interpolation::EaseOut);
  ASSERT_EQ(keyed.keyframes->size(), 2u);
  // The first key writes null for its easing and stays without one; the reader does not copy the
  // track's EaseOut into it.
  EXPECT_EQ((*keyed.keyframes)[0].value, 10);
  EXPECT_FALSE((*keyed.keyframes)[0].interpolation.has_value());
  EXPECT_EQ((*keyed.keyframes)[1].time_ms, 1000u);
  EXPECT_EQ((*keyed.keyframes)[1].interpolation, Interpolation::Step);
}

// The form is chosen for each track separately, so one list may hold both. The duration is
// 4294967295, the largest u32, and must survive unchanged; one more is refused in the failure
// table.
TEST(TimelineModel, ReadsObjectAndArrayTracksSideBySide) {
  const auto clip = read_clip(json_of(R"({"duration_ms": 4294967295, "loop": true, "tracks": [
      {"target": "a", "property": "x", "keyframes": [{"time_ms": 10, "value": null, "bezier": [0.2, 0, 0.8, 1]}]},
      ["b", "y", "ease_in", null, {"stiffness": 300, "damping": 20}, [1, 2], null]]})"));
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ(clip->duration_ms, 4294967295u);
  EXPECT_TRUE(clip->loop);
  ASSERT_EQ(clip->tracks.size(), 2u);
  ASSERT_EQ(clip->tracks[0].keyframes->size(), 1u);
  // The key gives control points without an easing name. The reader accepts that, since whether
  // the two belong together is a matter for the compile.
  EXPECT_EQ((*clip->tracks[0].keyframes)[0].bezier, (BezierPoints{0.2, 0.0, 0.8, 1.0}));
  const Track& b = clip->tracks[1];
  EXPECT_EQ(b.target, "b");
  EXPECT_EQ(b.interpolation, Interpolation::EaseIn);
  EXPECT_EQ(b.spring, (SpringSpec{RawSpring{300, 20}}));
  // A constant is kept as unparsed JSON, so even an array passes through; its type is checked
  // later against the property.
  EXPECT_EQ(b.value, json_of("[1, 2]"));
  EXPECT_FALSE(b.keyframes.has_value());
}

// Read from text, as a streaming reader would: a failure deep in a track or a key is placed
// where the reader stopped, and its category follows from its text.
TEST(TimelineModel, PlacesTextFailuresWhereTheReaderStops) {
  // The column is where reading stopped, counted from 1, often the last character of the bad
  // value: in {"duration_ms": 1.5} the number takes columns 17 to 19, and 19 is reported. That row
  // also lacks `tracks`, but the number is met first. A missing field is placed at the closing
  // brace of its object. Some texts differ from those for a parsed value: a fifth control point is
  // "trailing characters" here and "invalid length 5" there. In the last row the brackets start at
  // column 55, so column 179 is the 125th, and with three containers around them the 128th level.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"tracks": [], "duration_ms": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
      {R"({"duration_ms": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 19"},
      {R"({"duration_ms": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {R"({"loop_delay_ms": "250", "tracks": []})",
       "data did not match any variant of untagged enum LoopDelayDef at line 1 column 23"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": "ease"}]})",
       "unknown variant `ease`, expected " + kInterpolations + " at line 1 column 68"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": 5}]})", "expected value at line 1 column 63"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": {"linear": null, "step": null}}]})",
       "expected value at line 1 column 77"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [1, 2, 3, 4, 5]}]})",
       "trailing characters at line 1 column 69"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [1, 2, 3]}]})",
       "invalid length 3, expected an array of length 4 at line 1 column 64"},
      {R"({"tracks": [{"target": "a", "property": "x"}, {"target": "b"}]})",
       "missing field `property` at line 1 column 61"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0]]}]})",
       "invalid length 1, expected struct Keyframe with 4 elements at line 1 column 62"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0, 5, null, null, 1]]}]})",
       "trailing characters at line 1 column 79"},
      {R"({"tracks": [{"target": "a", "property": "x", "value": )" + std::string(130, '[') + "]}",
       "recursion limit exceeded at line 1 column 179"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // Reads the text directly instead of going through json_of, which would build a value first
    // and lose the positions.
    const auto got = read_json_text_as<Clip>(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), message);
    // The expected category is worked out from the message by the test helper, so the rows need no
    // third column, and a changed message can change the category expected with it.
    EXPECT_EQ(got.error().category, testing::json_error_category_of(message));
  }
}

// Both spellings of an easing must also work when read from text, including a space before the
// colon in the object form. The two raw strings are joined into one JSON document by the compiler.
TEST(TimelineModel, ReadsEasingsInBothFormsFromText) {
  const auto got = read_json_text_as<Clip>(
      R"({"tracks": [{"target": "a", "property": "x", "interpolation": {"step" : null}},)"
      R"( {"target": "b", "property": "y", "interpolation": "ease_in_out_back", "value": {"k": [1.5]}}]})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->tracks[0].interpolation, Interpolation::Step);
  EXPECT_EQ(got->tracks[1].interpolation, Interpolation::EaseInOutBack);
  // An object given as a constant keeps its nested content when read from text, just as it does
  // from a parsed value.
  EXPECT_EQ(got->tracks[1].value, json_of(R"({"k": [1.5]})"));
}

}  // namespace
}  // namespace kav
