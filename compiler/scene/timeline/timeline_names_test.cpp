/*
 * Pins the order of the name table, the exact text and path of each name refusal, and the outcome
 * of the property check for one object at a time. The refusal tests are tables of cases: the input
 * goes through the real function and the message is compared word for word, so rewording a message
 * means changing it here too. Several inputs break two rules at once, which fixes the order of the
 * checks as well as their result.
 */
#include "compiler/scene/timeline/timeline_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/rig/rig_codes.h"
#include "compiler/scene/timeline/timeline_codes.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using testing::json_of;

TEST(TimelineNames, TableFollowsTheNameHashes) {
  // Hashes are pinned at compile time so the expected order can be read off: blink 0x07617589,
  // spin 0x0914D819, pulse 0x550BFE9E, fade 0xF16D8413. That is neither the order written in the
  // JSON nor the alphabetical one, so a table sorted in either way would fail.
  static_assert(fnv1a32("fade") == 0xF16D8413u && fnv1a32("pulse") == 0x550BFE9Eu);
  static_assert(fnv1a32("blink") == 0x07617589u && fnv1a32("spin") == 0x0914D819u);
  const nlohmann::json timelines = json_of(R"({"fade": 1, "pulse": 2, "spin": 3, "blink": 4})");
  const auto table = collect_timeline_names(&timelines);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, (TimelineNameTable{{"blink", 0}, {"spin", 1}, {"pulse", 2}, {"fade", 3}}));
  EXPECT_TRUE(collect_timeline_names(nullptr)->empty());
  // Made with object() because a default-constructed json is null, which the map reader refuses.
  const nlohmann::json empty = nlohmann::json::object();
  EXPECT_TRUE(collect_timeline_names(&empty)->empty());
}

TEST(TimelineNames, RefusesCountNamesAndCollisions) {
  std::string many = "{";
  // Makes 65 names, one over the limit, each with a dot that the character rule refuses too.
  // Expecting the count message shows that the count is checked before any name.
  for (int i = 0; i < 65; ++i) many += (i ? "," : "") + std::string("\"bad.") + std::to_string(i) + "\": 0";
  many += "}";
  const std::string kCharacters = "timeline names must contain 1\u201363 ASCII letters, digits, underscores or hyphens";
  struct Case {
    std::string timelines;
    std::string path;
    std::string message;
  };
  // Object keys are visited in byte order, which decides the path that is reported: "Intro" comes
  // before "intro" and "a-b" before "a_b", so the second of each pair is blamed. "a.b" also sorts
  // before "a_b" and fails on its dot before the two could be compared as C names.
  const std::vector<Case> cases{
      {"null", "$.timelines", "invalid type: unit value, expected a map"},
      {many, "$.timelines", "a scene may contain at most 64 timelines"},
      {R"({"": 0})", "$.timelines.", kCharacters},
      {R"({"caf\u00e9": 0})", "$.timelines.caf\u00e9", kCharacters},
      {R"({"a.b": 0, "a_b": 0})", "$.timelines.a.b", kCharacters},
      {R"({"Intro": 0, "intro": 0})", "$.timelines.intro", "timeline names intro and Intro collide in generated C headers"},
      {R"({"a-b": 0, "a_b": 0})", "$.timelines.a_b", "timeline names a_b and a-b collide in generated C headers"},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters, since the 65-name case would flood the trace.
    SCOPED_TRACE(c.timelines.substr(0, 60));
    const nlohmann::json timelines = json_of(c.timelines);
    const auto table = collect_timeline_names(&timelines);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().code, "KAVC-RS-TIMELINE");
    EXPECT_EQ(table.error().path, c.path);
    EXPECT_EQ(table.error().message, c.message);
  }
  // The accepted extremes: a leading hyphen, and a name of exactly 63 bytes.
  const nlohmann::json good = json_of("{\"-x_1\": 0, \"" + std::string(63, 'q') + "\": 0}");
  EXPECT_TRUE(collect_timeline_names(&good));
}

// The four strings run name, codec, type, storage, with the codec ahead of the type; swapping two
// of them still compiles. The default slot matters only to cases that compare slots.
AddressableProperty prop(std::string name, std::string codec, std::string type, std::string storage,
                         std::uint16_t slot = 1) {
  return AddressableProperty{std::move(name), std::nullopt, std::move(codec), std::move(type), std::move(storage), 0, 100, slot};
}

TEST(TimelineNames, DecidesWhichPropertiesTimelinesMayDrive) {
  // `property` is an index into the object's own list, so the check receives a reference into that
  // list, and `expected` holds either the value type or the refusal text.
  struct Case {
    AddressableObject object;
    std::size_t property;
    std::string expected;
  };
  // The same x that is accepted as "signed" further down, so the joint alone causes the refusal.
  AddressableProperty driven = prop("x", "direct", "i32", "i32");
  driven.rig_joint = "arm";
  // Private objects and properties come first, then the other refusals, then the type table. The
  // two "value" sliders differ in that only the first has an x on the same slot 4. The two "color"
  // labels differ only in codec, and that alone turns acceptance into refusal.
  const std::vector<Case> cases{
      {{"panel", "box", true, {prop("x", "direct", "i32", "i32")}}, 0, "this property is private"},
      {{"__panel", "box", false, {prop("x", "direct", "i32", "i32")}}, 0, "this property is private"},
      {{"panel", "box", false, {prop("__kav_trim", "direct", "i32", "i32")}}, 0, "this property is private"},
      {{"hand", "image", false, {driven}}, 0, "hand.x is driven by rig joint arm. Animate the joint instead"},
      {{"sw", "toggle", false, {prop("checked", "bool_0_1", "bool", "u32")}}, 0,
       "this property is owned by a component driver"},
      {{"knob", "slider", false, {prop("x", "direct", "i32", "i32", 4), prop("value", "direct", "i32", "i32", 4)}}, 1,
       "use x or y instead of the synthetic value alias on positioned objects"},
      {{"knob", "slider", false, {prop("value", "range_0_100", "i32", "i32", 4)}}, 0, "unsigned"},
      {{"t", "label", false, {prop("color", "direct", "color", "color")}}, 0, "color"},
      {{"t", "label", false, {prop("color", "range_0_100", "color", "color")}}, 0,
       "this property does not support timeline updates"},
      {{"b", "box", false, {prop("on", "bool_0_100", "bool", "u32")}}, 0, "boolean"},
      {{"b", "box", false, {prop("visible", "direct", "bool", "visible")}}, 0, "visible"},
      {{"b", "box", false, {prop("x", "direct", "i32", "i32")}}, 0, "signed"},
      {{"b", "box", false, {prop("w", "direct", "u32", "i32")}}, 0, "unsigned"},
      {{"b", "box", false, {prop("text", "direct", "text", "text")}}, 0, "this property does not support timeline updates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto type = check_timeline_target_property(c.object, c.object.properties[c.property]);
    // Either side of the result is compared as text; no value type reads like a refusal, so the
    // two cannot be confused.
    EXPECT_EQ(type ? *type : type.error(), c.expected);
  }
}

TEST(TimelineNames, NameHashesOncePerName) {
  // "a" appears twice among three objects, so two hashes are expected.
  const std::vector<AddressableObject> objects{{"a", "box", false, {}}, {"b", "box", false, {}}, {"a", "box", false, {}}};
  EXPECT_EQ(collect_name_hashes(objects), (std::set<std::uint32_t>{fnv1a32("a"), fnv1a32("b")}));
}

TEST(TimelineNames, TimelinesReportUnderTheSceneChecksTimelineCode) {
  EXPECT_EQ(kTimelineInvalid.code, "KAVC-RS-TIMELINE");
  // Compares addresses: both names must refer to one code object, not to two that happen to hold
  // equal text.
  EXPECT_EQ(&kTimelineInvalid, &kTimelineCode);
}

}  // namespace
}  // namespace kav
