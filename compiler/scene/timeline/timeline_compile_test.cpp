/*
 * Compiles small JSON timelines against a fixed, hand-built scene and compares the three binary
 * sections, the clip summaries and the faults with exact expected values. Most tests go through
 * compile(), which runs the name pass first and hands its table to compile_timelines; a few call
 * compile_timelines or lower_scene_timelines directly to control the table or to see diagnostics.
 * Records are compared as hex text, so a change of field order, width or rounding shows up here as
 * a changed byte. The refusal tests also pin which check answers first when a timeline breaks
 * several rules. No state is shared between tests: each one builds its objects and JSON anew.
 */
#include "compiler/scene/timeline/timeline_compile.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using testing::json_of;

// Each byte takes three characters (two digits and a space), so byte n of a section starts at
// character 3n. The substr offsets in the tests rest on this: 12 skips the four hash bytes of a
// clip, and 24 is its byte 8.
std::string hex(const ByteBuffer& bytes) {
  return testing::spaced_hex(bytes);
}

// The strings come in the order name, codec, declared type, storage. They are all std::string, so
// two swapped arguments would still compile and quietly change which rules apply to the property.
AddressableProperty prop(std::string name, std::string codec, std::string type, std::string storage,
                         std::int64_t min, std::int64_t max, std::uint16_t slot) {
  return AddressableProperty{std::move(name), std::nullopt, std::move(codec), std::move(type), std::move(storage),
                             min, max, slot};
}

/// A small lowered scene: a panel with opacity and position, a toggle, a label with colour.
std::vector<AddressableObject> scene_objects() {
  // The slots are deliberately not in listing order (x is 7, y is 3, opacity is 5), so a compile
  // that kept the written order would fail the slot order test. The bounds matter too: morph
  // reaches below zero, opacity ends at 255, and color has 0 and 0 because its value is parsed as
  // a colour rather than checked against a range. The flag set on "secret" makes it an object that
  // exists but that no timeline may write.
  return {
      AddressableObject{"panel", "box", false,
                        {prop("x", "direct", "i32", "i32", -320, 640, 7), prop("y", "direct", "i32", "i32", -256, 496, 3),
                         prop("opacity", "direct", "u32", "u32", 0, 255, 5), prop("visible", "direct", "bool", "visible", 0, 1, 8),
                         prop("rotation", "direct", "i32", "i32", -3600, 3600, 9),
                         prop("morph", "direct", "i32", "i32", -50, 50, 10)}},
      AddressableObject{"switch", "toggle", false, {prop("checked", "bool_0_1", "bool", "u32", 0, 1, 11)}},
      AddressableObject{"secret", "box", true, {prop("x", "direct", "i32", "i32", 0, 10, 12)}},
      AddressableObject{"title", "label", false, {prop("color", "direct", "color", "color", 0, 0, 13)}},
  };
}

/// The scene compile's order: the name pass makes the table (its failure is the compile's),
/// then the clips are compiled in the table's order.
std::expected<CompiledTimelines, std::vector<TimelineError>> compile(std::string_view text,
                                                                     const std::set<std::uint16_t>& rig_slots = {}) {
  // compile_timelines takes the objects as a span, which owns nothing, so the vector is held in a
  // local that lives through the call.
  const auto objects = scene_objects();
  const nlohmann::json timelines = json_of(text);
  const auto names = collect_timeline_names(&timelines);
  // A name pass failure is reshaped into a one-element fault list so that the tests can treat both
  // stages alike. A fault without a path gets an empty one here. Dereferencing the table further
  // down is valid only because of this early return.
  if (!names)
    return std::unexpected(std::vector<TimelineError>{TimelineError{names.error().path.value_or(""), names.error().message}});
  // Pixel format 0 is RGB565, so colour values in these tests are encoded for that format.
  return compile_timelines(timelines, *names, objects, rig_slots, 0);
}

/// The faults of a refused compile, one "path: message" line each, for a failure message.
std::string faults(const std::vector<TimelineError>& errors) {
  // One line per fault in the order given; an empty list yields an empty string. The assertions
  // stream it only when they fail, so error() is not read on a successful compile.
  std::string text;
  for (const TimelineError& error : errors) text += error.path + ": " + error.message + "\n";
  return text;
}

// Pins the plain layout of all three records with one clip, one track and two keys. A clip takes
// 20 bytes, a track 12 and a key 16, all little-endian: the duration 500 is 0x1F4 and appears as
// F4 01 00 00.
TEST(TimelineCompile, OneTrackFadeRecords) {
  const auto compiled = compile(R"({"fade": {"duration_ms": 500, "tracks": [
      {"target": "panel", "property": "opacity", "keyframes": [{"time_ms": 0, "value": 0}, {"time_ms": 500, "value": 255}]}]}})");
  ASSERT_TRUE(compiled) << faults(compiled.error());
  ASSERT_EQ(compiled->sections.size(), 3u);
  const ContainerSection& clips = compiled->sections[0];
  EXPECT_EQ(clips.section_type, 27);
  EXPECT_EQ(clips.count, 1u);
  EXPECT_EQ(clips.alignment, 4u);
  EXPECT_TRUE(clips.required);
  // id = FNV-1a("fade") 0xF16D8413, 500 ms, first track 0, one track, no flags, no blend or delay.
  EXPECT_EQ(hex(clips.data), "13 84 6D F1 F4 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(compiled->sections[1].section_type, 28);
  // Slot 5, unsigned, linear, first key 0, two keys, no spring.
  EXPECT_EQ(hex(compiled->sections[1].data), "05 00 01 01 00 00 02 00 00 00 00 00");
  EXPECT_EQ(compiled->sections[2].section_type, 29);
  EXPECT_EQ(compiled->sections[2].count, 2u);
  // Each key is a 32-bit time, a 32-bit value, one interpolation byte (1 is linear, the default
  // for this track), four control point bytes and three zero bytes. The second key reads 500 ms
  // (F4 01) and value 255 (FF).
  EXPECT_EQ(hex(compiled->sections[2].data),
            "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 "
            "F4 01 00 00 FF 00 00 00 01 00 00 00 00 00 00 00");
  EXPECT_EQ(compiled->track_records, 1u);
  EXPECT_EQ(compiled->key_records, 2u);
  ASSERT_EQ(compiled->clip_summaries.size(), 1u);
  // The summary repeats the name, hash and timing in readable form. Comparing the whole struct
  // means that a new field in ClipSummary takes part in this check through its defaulted operator.
  EXPECT_EQ(compiled->clip_summaries[0],
            (ClipSummary{"fade", {TrackSummary{"panel", "opacity", 2, false}}, 0xF16D8413u, 500, 0, false, false, false, false}));
}

// Covers the optional fields together: the flag bits, blend time, loop delay range, a spring, and
// per-key easing with and without explicit control points.
TEST(TimelineCompile, KeyWithEasingSpringAndLoopingFlags) {
  const auto compiled = compile(R"({"swing": {"duration_ms": 1000, "auto_play": true, "loop": true, "alternate": true,
      "blend_ms": 120, "loop_delay_ms": [100, 400], "tracks": [
      {"target": "panel", "property": "x", "spring": {"freq_hz": 2, "damping_ratio": 0.5}, "keyframes": [
        {"time_ms": 0, "value": -5, "interpolation": "cubic_bezier", "bezier": [0.25, 0.1, 0.25, 1.0]},
        {"time_ms": 600, "value": 40, "interpolation": "ease_out_back"},
        {"time_ms": 1000, "value": 0}]}]}})");
  ASSERT_TRUE(compiled) << faults(compiled.error());
  // FNV-1a("swing") little-endian, flags auto_play|loop|alternate = 7, blend 120, delays 100..400.
  const std::string clip = hex(compiled->sections[0].data);
  // Character 12 is byte 4, just past the name hash. From there: duration 1000 (E8 03), first
  // track 0, one track, flags 7, blend 120 (78), then the delays 100 (64) and 400 (90 01).
  EXPECT_EQ(clip.substr(12), "E8 03 00 00 00 00 01 00 07 00 78 00 64 00 90 01");
  // Slot 7, signed, linear track, three keys, spring 158 / 13.
  EXPECT_EQ(hex(compiled->sections[1].data), "07 00 00 01 00 00 03 00 9E 00 0D 00");
  // Control points are stored in 1/64 steps: 0.25 gives 16 (10), 0.1 gives 6.4 and rounds to 6,
  // and 1.0 gives 64 (40). The second key was written as ease_out_back but carries the same
  // interpolation byte 05 as the cubic curve, with the preset's fixed points 22, 100, 41, 64. The
  // first key's -5 is stored in two's complement as FB FF FF FF.
  EXPECT_EQ(hex(compiled->sections[2].data),
            "00 00 00 00 FB FF FF FF 05 10 06 10 40 00 00 00 "
            "58 02 00 00 28 00 00 00 05 16 64 29 40 00 00 00 "
            "E8 03 00 00 00 00 00 00 01 00 00 00 00 00 00 00");
  EXPECT_TRUE(compiled->clip_summaries[0].tracks[0].has_spring);
}

// Written order is fade then pulse, and x, y, opacity within pulse, so both sorts must reorder
// something for this to pass. The array form of a keyframe is time, value, interpolation, bezier,
// with null where the default applies.
TEST(TimelineCompile, OrdersClipsByHashAndTracksBySlot) {
  const auto compiled = compile(R"({
      "fade": {"duration_ms": 100, "tracks": [{"target": "panel", "property": "opacity", "value": 1}]},
      "pulse": {"duration_ms": 100, "tracks": [
        {"target": "panel", "property": "x", "value": 1},
        {"target": "panel", "property": "y", "keyframes": [[0, 1, null, null], [50, 2, null, null]]},
        {"target": "panel", "property": "opacity", "value": 3}]}})");
  ASSERT_TRUE(compiled) << faults(compiled.error());
  ASSERT_EQ(compiled->clip_summaries.size(), 2u);
  EXPECT_EQ(compiled->clip_summaries[0].name, "pulse");
  EXPECT_EQ(compiled->clip_summaries[1].name, "fade");
  // pulse: first track 0, three tracks; fade: first track 3, one track.
  EXPECT_EQ(hex(compiled->sections[0].data).substr(24, 11), "00 00 03 00");
  // Clip 1 starts at byte 20, so its first track field is at byte 28, which is character 84. Its
  // first track must be 3 because pulse's three tracks precede it in the shared track section.
  EXPECT_EQ(hex(compiled->sections[0].data).substr(84, 11), "03 00 01 00");
  // Tracks by slot 3, 5, 7 with their keys following that order.
  EXPECT_EQ(hex(compiled->sections[1].data),
            "03 00 00 01 00 00 02 00 00 00 00 00 05 00 01 01 02 00 01 00 00 00 00 00 "
            "07 00 00 01 03 00 01 00 00 00 00 00 05 00 01 01 04 00 01 00 00 00 00 00");
  // Two keys for y and one for each constant value: 2 + 1 + 1 in pulse and 1 in fade. The
  // first-key fields above run 0, 2, 3, 4 accordingly, since the keys of all clips share one
  // section and are indexed across the scene.
  EXPECT_EQ(compiled->key_records, 5u);
}

// The clip records follow the name table the name pass made; a table that does not list the
// member's timelines is a fault of the caller and compiles nothing.
TEST(TimelineCompile, ClipsFollowTheNameTable) {
  const auto objects = scene_objects();
  const nlohmann::json timelines = json_of(R"({"fade": {"duration_ms": 5, "tracks": [
      {"target": "panel", "property": "x", "value": 1}]}, "pulse": {"duration_ms": 7, "tracks": [
      {"target": "panel", "property": "y", "value": 1}]}})");
  const auto names = collect_timeline_names(&timelines);
  ASSERT_TRUE(names);
  const auto compiled = compile_timelines(timelines, *names, objects, {}, 0);
  ASSERT_TRUE(compiled) << faults(compiled.error());
  ASSERT_EQ(compiled->clip_summaries.size(), 2u);
  // The table maps a name to its clip index, and other stages may refer to a clip by that index. A
  // clip stored at another position would therefore make a reference play the wrong timeline.
  for (const auto& [name, clip] : *names) EXPECT_EQ(compiled->clip_summaries.at(clip).name, name);
  // Lists fade but not pulse. The mismatch is reported once for the whole member, before any
  // single timeline is judged, so neither valid clip yields a result.
  const TimelineNameTable partial{{"fade", 0}};
  const auto refused = compile_timelines(timelines, partial, objects, {}, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (std::vector<TimelineError>{
                                {"$.timelines", "the timeline name table does not match the timelines member"}}));
}

// A null pointer (no member at all) and an empty object must both succeed with no sections, rather
// than with three sections of zero records.
TEST(TimelineCompile, NothingWithoutTimelines) {
  const auto objects = scene_objects();
  const auto absent = lower_scene_timelines(nullptr, {}, objects, {}, 0);
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->sections.empty());
  const nlohmann::json empty = nlohmann::json::object();
  const auto none = lower_scene_timelines(&empty, {}, objects, {}, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->sections.empty());
  EXPECT_TRUE(none->clip_summaries.empty());
}

// Covers poses, which are timelines of zero duration: "rest" names no duration and becomes one.
// Its loop delay of [0, 0] is accepted, while the refusal test shows that a delay of 5 on a pose
// is not. The spin clip needs slot 9 in the rig set, as only then is 12.5 read as degrees and
// encoded as 125 tenths.
TEST(TimelineCompile, PosesStepBooleansAndMorphSlots) {
  const auto compiled = compile(R"({
      "rest": {"auto_play": true, "loop_delay_ms": [0, 0], "tracks": [
        {"target": "panel", "property": "x", "value": 4},
        {"target": "panel", "property": "visible", "value": false}]},
      "bend": {"duration_ms": 100, "tracks": [{"target": "panel", "property": "morph", "keyframes": [[0, 0, null, null], [100, -20, null, null]]}]},
      "spin": {"duration_ms": 100, "tracks": [{"target": "panel", "property": "rotation", "value": 12.5}]}})",
                                {9});
  ASSERT_TRUE(compiled) << faults(compiled.error());
  // Only slot 10 is marked: the morph track reaches -20 in a clip that is not additive. Other
  // tracks in the scene do not count, whatever their range allows.
  EXPECT_EQ(compiled->negative_morph_slots, (std::set<std::uint16_t>{10}));
  const auto& summaries = compiled->clip_summaries;
  ASSERT_EQ(summaries.size(), 3u);
  const std::string tracks = hex(compiled->sections[1].data);
  // The pose's tracks (slots 7 and 8) are step; the visibility track is type 2.
  EXPECT_NE(tracks.find("07 00 00 00"), std::string::npos);
  // The bytes are slot 8, type 2, interpolation 0 (step). The search covers the whole section as
  // text because the position of these records depends on how the three clip names hash.
  EXPECT_NE(tracks.find("08 00 02 00"), std::string::npos);
}

// Each case must yield exactly one fault with this path and message. Many inputs break more than
// one rule, so the table also fixes the order of the checks; moving a check in the compiler can
// change the answer here even though the timeline is still refused.
TEST(TimelineCompile, RefusesBrokenTimelinesWithPaths) {
  std::string many = "{";
  // All 65 timelines also have empty tracks, which is a fault of its own. The expected single
  // fault on the whole member shows that the count is checked before any timeline is looked at.
  for (int i = 0; i < 65; ++i) many += (i ? "," : "") + std::string("\"t") + std::to_string(i) + "\": {\"tracks\": []}";
  many += "}";
  std::string tracks129 = R"({"big": {"duration_ms": 10, "tracks": [)";
  // All 129 tracks write the same slot, so the expected message also shows that the track limit is
  // tested ahead of the duplicate slot rule.
  for (int i = 0; i < 129; ++i) tracks129 += std::string(i ? "," : "") + R"({"target": "panel", "property": "x", "value": 1})";
  tracks129 += "]}}";
  const std::string name64(64, 'a');
  struct Case {
    std::string timelines;
    std::string path;
    std::string message;
  };
  // Paths point as deep as the fault allows: an unknown object is blamed on ".target", but a
  // missing property or a private object on the track. A constant value is treated as a key at 0
  // ms, so 256 for opacity is reported at keyframes[0].value though no keyframes were written. In
  // the auto_play case fade is the one refused, since pulse has the lower hash and claims the slot
  // first.
  const std::vector<Case> cases{
      {"[]", "$.timelines", "invalid type: sequence, expected a map"},
      {many, "$.timelines", "a scene may contain at most 64 timelines"},
      {"{\"" + name64 + "\": {\"tracks\": []}}", "$.timelines." + name64,
       "timeline names must contain 1\u201363 ASCII letters, digits, underscores or hyphens"},
      {R"({"a.b": {"tracks": []}})", "$.timelines.a.b",
       "timeline names must contain 1\u201363 ASCII letters, digits, underscores or hyphens"},
      {R"({"t": {"tracks": []}})", "$.timelines.t", "tracks must be nonempty"},
      {R"({"t": {"tracks": [{"target": "panel", "property": "x", "keyframes": [{"time_ms": 0, "value": 1, "interpolation": "ease"}]}]}})",
       "$.timelines.t",
       "unknown variant `ease`, expected one of `step`, `linear`, `ease_in`, `ease_out`, `ease_in_out`, `cubic_bezier`, "
       "`ease_out_back`, `ease_in_out_back`"},
      {R"({"t": {"duration_ms": 1.5, "tracks": []}})", "$.timelines.t",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"t": {"duration_ms": 4294967296, "tracks": []}})", "$.timelines.t",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"t": {"loop": true, "tracks": [{"target": "panel", "property": "x", "value": 1}]}})", "$.timelines.t",
       "zero-duration pose timelines cannot enable loop, alternate, additive or loop_delay_ms"},
      {R"({"t": {"loop_delay_ms": 5, "tracks": [{"target": "panel", "property": "x", "value": 1}]}})", "$.timelines.t",
       "zero-duration pose timelines cannot enable loop, alternate, additive or loop_delay_ms"},
      {R"({"t": {"duration_ms": 9, "loop_delay_ms": [400, 100], "tracks": [{"target": "panel", "property": "x", "value": 1}]}})",
       "$.timelines.t.loop_delay_ms", "loop_delay_ms minimum must be <= maximum"},
      {tracks129, "$.timelines.big", "a timeline may contain at most 128 tracks"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "ghost", "property": "x", "value": 1}]}})",
       "$.timelines.t.tracks[0].target", "ghost.x is not a writable named property"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "secret", "property": "x", "value": 1}]}})",
       "$.timelines.t.tracks[0]", "secret.x is not a writable named property"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "w", "value": 1}]}})",
       "$.timelines.t.tracks[0]", "panel.w is not a writable named property"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "switch", "property": "checked", "value": true}]}})",
       "$.timelines.t.tracks[0]", "this property is owned by a component driver"},
      {R"({"t": {"duration_ms": 9, "additive": true, "tracks": [{"target": "title", "property": "color", "value": "#FFFFFF"}]}})",
       "$.timelines.t.tracks[0]", "additive timelines only support numeric tracks"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "spring": {"freq_hz": 25.01, "damping_ratio": 1}, "value": 1}]}})",
       "$.timelines.t.tracks[0].spring", "spring freq_hz must be in 0.2..=25.0 and damping_ratio in 0.05..=4.0"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "spring": {"stiffness": 0, "damping": 5}, "value": 1}]}})",
       "$.timelines.t.tracks[0].spring", "spring stiffness and damping must both be positive"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "title", "property": "color", "spring": {"stiffness": 3, "damping": 5}, "value": "#FFFFFF"}]}})",
       "$.timelines.t.tracks[0].spring", "spring filtering requires a non-pose numeric track"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "value": 1, "keyframes": []}]}})",
       "$.timelines.t.tracks[0]", "specify either value or keyframes on a track, not both"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x"}]}})", "$.timelines.t.tracks[0]",
       "a track requires either keyframes or a constant value"},
      {R"({"t": {"tracks": [{"target": "panel", "property": "x", "keyframes": [[0, 1, null, null], [5, 2, null, null]]}]}})",
       "$.timelines.t.tracks[0]", "a zero-duration pose track must contain exactly one value at 0 ms"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "value": 1}, {"target": "panel", "property": "x", "value": 2}]}})",
       "$.timelines.t.tracks[1]", "multiple tracks write the same property slot"},
      {R"({"fade": {"duration_ms": 9, "auto_play": true, "tracks": [{"target": "panel", "property": "x", "value": 1}]},
          "pulse": {"duration_ms": 9, "auto_play": true, "tracks": [{"target": "panel", "property": "x", "value": 1}]}})",
       "$.timelines.fade", "auto_play timeline fade shares a property slot with auto_play timeline pulse"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "keyframes": []}]}})",
       "$.timelines.t.tracks[0]", "a track needs a key at 0 ms and the scene may contain at most 65535 keys"},
      {R"({"t": {"duration_ms": 90, "tracks": [{"target": "panel", "property": "x", "keyframes": [[10, 1, null, null]]}]}})",
       "$.timelines.t.tracks[0]", "a track needs a key at 0 ms and the scene may contain at most 65535 keys"},
      {R"({"t": {"duration_ms": 900, "tracks": [{"target": "panel", "property": "x", "keyframes": [[0, 1, null, null], [500, 2, null, null], [500, 3, null, null]]}]}})",
       "$.timelines.t.tracks[0].keyframes[2]", "key times must increase strictly and stay within the clip"},
      {R"({"t": {"duration_ms": 900, "tracks": [{"target": "panel", "property": "x", "keyframes": [[0, 1, null, null], [901, 2, null, null]]}]}})",
       "$.timelines.t.tracks[0].keyframes[1]", "key times must increase strictly and stay within the clip"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "visible", "interpolation": "linear", "value": true}]}})",
       "$.timelines.t.tracks[0]", "boolean properties require step interpolation"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "visible", "keyframes": [[0, true, "linear", null]]}]}})",
       "$.timelines.t.tracks[0].keyframes[0].interpolation", "boolean properties require step interpolation"},
      {R"({"t": {"tracks": [{"target": "panel", "property": "x", "interpolation": "ease_in", "value": 1}]}})",
       "$.timelines.t.tracks[0]", "pose tracks require step interpolation"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "interpolation": "cubic_bezier", "value": 1}]}})",
       "$.timelines.t.tracks[0].bezier", "cubic_bezier interpolation requires bezier: [x1, y1, x2, y2]"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "keyframes": [{"time_ms": 0, "value": 1, "bezier": [0, 0, 1, 1]}]}]}})",
       "$.timelines.t.tracks[0].keyframes[0].bezier", "bezier control points are only valid with cubic_bezier interpolation"},
      {R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "opacity", "value": 256}]}})",
       "$.timelines.t.tracks[0].keyframes[0].value", "value 256 is outside 0..=255"},
  };
  for (const Case& c : cases) {
    // The trace names the failing case; the cut at 160 characters keeps the generated inputs with
    // 65 timelines or 129 tracks from flooding the output.
    SCOPED_TRACE(c.timelines.substr(0, 160));
    const auto compiled = compile(c.timelines);
    ASSERT_FALSE(compiled);
    // Guards the element access below. An ASSERT leaves the whole test, so after one such failure
    // the remaining cases are not run.
    ASSERT_EQ(compiled.error().size(), 1u);
    EXPECT_EQ(compiled.error()[0].path, c.path);
    EXPECT_EQ(compiled.error()[0].message, c.message);
  }
  // A target that names no object is the one the author is offered other names for; a private
  // object is named all the same.
  const auto ghost = compile(R"({"t": {"duration_ms": 9, "tracks": [{"target": "ghost", "property": "x", "value": 1}]}})");
  ASSERT_FALSE(ghost);
  ASSERT_EQ(ghost.error().size(), 1u);
  EXPECT_EQ(ghost.error()[0].unknown_target, "ghost");
  const auto secret = compile(R"({"t": {"duration_ms": 9, "tracks": [{"target": "secret", "property": "x", "value": 1}]}})");
  ASSERT_FALSE(secret);
  ASSERT_EQ(secret.error().size(), 1u);
  EXPECT_EQ(secret.error()[0].unknown_target, std::nullopt);
}

// A target that names nothing carries the objects the track could take in its place, as the
// checks after the lookup judge them: those with the property, one a timeline drives, with
// values the clip adds (numbers) and a spring filters (numbers, not in a pose).
TEST(TimelineCompile, ATargetThatNamesNothingCarriesWhatTheTrackCanDrive) {
  using Names = std::set<std::string, std::less<>>;
  // Each track text is spliced in after a target that does not exist, so the lookup fails and the
  // list of alternatives is filled. "secret" also has an x, yet only panel is expected for it,
  // because a private object cannot be driven.
  const struct {
    std::string track;
    bool additive;
    Names drivable;
  } cases[] = {
      {R"("property": "x", "value": 1)", false, Names{"panel"}},
      {R"("property": "opacity", "value": 1)", false, Names{"panel"}},
      // A toggle's checked state is its driver's: no timeline drives it.
      {R"("property": "checked", "value": 1)", false, Names{}},
      {R"("property": "color", "value": "#FF0000")", false, Names{"title"}},
      {R"("property": "color", "value": "#FF0000")", true, Names{}},
      {R"("property": "visible", "value": true)", true, Names{}},
      {R"("property": "x", "value": 1, "spring": {"stiffness": 9, "damping": 3})", false, Names{"panel"}},
      {R"("property": "visible", "value": true, "spring": {"stiffness": 9, "damping": 3})", false, Names{}},
      {R"("property": "w", "value": 1)", false, Names{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    const std::string additive = c.additive ? R"("additive": true, )" : "";
    // The additive flag belongs to the timeline and the rest to the track, so they are inserted at
    // different places. The duration of 9 keeps the clip from being a pose, which would rule out
    // every spring case for another reason.
    const auto compiled =
        compile(R"({"t": {"duration_ms": 9, )" + additive + R"("tracks": [{"target": "ghost", )" + c.track + "}]}}");
    ASSERT_FALSE(compiled);
    ASSERT_EQ(compiled.error().size(), 1u);
    EXPECT_EQ(compiled.error()[0].unknown_target, "ghost");
    EXPECT_EQ(compiled.error()[0].drivable_targets, c.drivable);
  }
}

// Checks the accepted side of the limit whose refusal is tested with 65 timelines. All 64 write
// panel.x, which is allowed because none of them has auto_play: only clips that start by
// themselves compete for a slot.
TEST(TimelineCompile, LimitsAndAdditiveMorphs) {
  std::string many = "{";
  for (int i = 0; i < 64; ++i) {
    many += std::string(i ? "," : "") + "\"t" + std::to_string(i) +
            "\": {\"duration_ms\": 9, \"tracks\": [{\"target\": \"panel\", \"property\": \"x\", \"value\": 1}]}";
  }
  many += "}";
  const auto all = compile(many);
  ASSERT_TRUE(all) << faults(all.error());
  EXPECT_EQ(all->sections[0].count, 64u);
  // An additive clip moves the morph relative to the pose: no slot is marked negative.
  const auto additive = compile(R"({"bend": {"duration_ms": 100, "additive": true, "tracks": [
      {"target": "panel", "property": "morph", "keyframes": [[0, 0, null, null], [100, -20, null, null]]}]}})");
  ASSERT_TRUE(additive) << faults(additive.error());
  EXPECT_TRUE(additive->negative_morph_slots.empty());
  // Byte 12 of a clip holds the flags. The additive bit is 8, next to the 7 that auto_play, loop
  // and alternate make up together.
  EXPECT_EQ(additive->sections[0].data[12], 8);  // the additive flag
}

// Frequency and damping ratio become stiffness (2 pi f) squared and damping 2 * ratio * 2 pi f. At
// 25 Hz and ratio 4 that is 157.08 squared, or 24674, and 8 * 157.08, or 1257. At 0.2 Hz the
// stiffness 1.58 rounds to 2, while the damping would round to 0 without the lower limit of 1.
// Both ends of each permitted range are inclusive.
TEST(TimelineCompile, SpringCoefficientsAtTheBounds) {
  const auto compiled = compile(R"({"t": {"duration_ms": 9, "tracks": [
      {"target": "panel", "property": "x", "spring": {"freq_hz": 25, "damping_ratio": 4}, "value": 1},
      {"target": "panel", "property": "y", "spring": {"freq_hz": 0.2, "damping_ratio": 0.05}, "value": 1}]}})");
  ASSERT_TRUE(compiled) << faults(compiled.error());
  // Slot 3 (y): 2 and 1 (0.126 is raised to 1); slot 7 (x): 24674 and 1257.
  EXPECT_EQ(hex(compiled->sections[1].data),
            "03 00 00 01 00 00 01 00 02 00 01 00 07 00 00 01 01 00 01 00 62 60 E9 04");
}

TEST(TimelineCompile, DiagnosticCarriesCodeAndPathOnly) {
  const auto objects = scene_objects();
  const nlohmann::json timelines = json_of(R"({"t": {"tracks": []}})");
  // The table is written by hand, so the fault comes from the clip compile and not from the name
  // pass. No name reach is passed, and the fault is not about an unknown target, so the message
  // must arrive without any suggestion added.
  const auto lowered = lower_scene_timelines(&timelines, TimelineNameTable{{"t", 0}}, objects, {}, 0);
  ASSERT_FALSE(lowered);
  ASSERT_EQ(lowered.error().size(), 1u);
  const Diagnostic& found = lowered.error().front();
  EXPECT_EQ(found.code, "KAVC-RS-TIMELINE");
  EXPECT_EQ(found.message, "tracks must be nonempty");
  EXPECT_EQ(found.path, "$.timelines.t");
  EXPECT_EQ(found.severity, Severity::Error);
  EXPECT_FALSE(found.object_index.has_value());
}

// Every refused timeline reports its own first fault, in the order of the names; a refused
// clip claims nothing (auto_play slots, records) that the clips after it are judged against,
// and the clips that compile still do.
TEST(TimelineCompile, EachRefusedTimelineHasItsOwnFault) {
  // The faults are expected in name order (a, t1, t2, t3, t4), although "a" is written after the
  // others. Its second key at 50 ms lies beyond the 9 ms clip, which is found only after its slot
  // was claimed. If that claim survived the refusal, "b" would add a sixth fault about sharing
  // panel.x. Array input is read as a struct by position, hence the message about length for t2.
  const auto compiled = compile(R"({
      "t1": {"tracks": []},
      "t2": [1],
      "t3": {},
      "t4": 5,
      "a": {"duration_ms": 9, "auto_play": true, "tracks": [
        {"target": "panel", "property": "x", "keyframes": [[0, 1, null, null], [50, 2, null, null]]}]},
      "b": {"duration_ms": 9, "auto_play": true, "tracks": [{"target": "panel", "property": "x", "value": 1}]}})");
  ASSERT_FALSE(compiled);
  // "a" comes before "b" by hash and fails once it has claimed panel.x for auto_play: "b" may
  // still claim it.
  EXPECT_EQ(compiled.error(),
            (std::vector<TimelineError>{
                {"$.timelines.a.tracks[0].keyframes[1]", "key times must increase strictly and stay within the clip"},
                {"$.timelines.t1", "tracks must be nonempty"},
                {"$.timelines.t2", "invalid length 7, expected struct Clip with 8 elements"},
                {"$.timelines.t3", "missing field `tracks`"},
                {"$.timelines.t4", "invalid type: integer `5`, expected struct Clip"},
            }));
}

}  // namespace
}  // namespace kav
