// A looping timeline that swings a rig joint, from the scene file to a scene member read back:
// rig lowering makes the joint addressable, the timeline compile animates it in degrees, and
// the member container carries the five sections.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/motion.h"
#include "compiler/scene/rig/rig_lower.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/scene/timeline/timeline_compile.h"
#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "format/catalog.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Answers no for whatever object it is asked about. The rigs in these tests target a box, and
// their joint angles are still stored in tenths of a degree.
class NoSubdegreeImages final : public RigImageRules {
 public:
  bool rotation_uses_deci_degrees(const nlohmann::json&) const override { return false; }
};

TEST(TimelineScene, LoopingTimelineOnARigCompilesIntoTheSceneMember) {
  // The swing starts and ends at -30, with its last key at the full 800 ms, so the loop closes
  // without a jump. The middle key is 22.5 because a fraction shows whether tenths of a degree
  // survive the lowering.
  nlohmann::json document = *parse_json(R"({"w": 320, "h": 240,
      "objects": [{"type": "box", "name": "panel", "w": 100, "h": 60, "x": 10, "y": 20}],
      "rigs": {"body": {"joints": [{"name": "arm", "target": "panel", "rotation": {"min": -30, "max": 30}}]}},
      "timelines": {"swing": {"duration_ms": 800, "auto_play": true, "loop": true, "loop_delay_ms": 200, "tracks": [
        {"target": "arm", "property": "rotation", "interpolation": "ease_in_out",
         "keyframes": [[0, -30, null, null], [400, 22.5, null, null], [800, -30, null, null]]}]}}})");

  // Front end: the rig target becomes movable.
  scan_rig_targets(document["objects"], json_member(document, "rigs"), 320, 240);
  // The scan rewrites the document in place: the plain 10 stays as the default and gains a range,
  // here from -320 to 640 in a scene 320 wide. The lowering below reads this changed document.
  ASSERT_EQ(document["objects"][0]["x"], *parse_json(R"({"default": 10, "min": -320, "max": 640})"));

  // Lowering: the box's movable x and y and their slots, as scene lowering leaves them.
  SceneContext context = scene_context_new(0);
  std::vector<AddressableObject> compiled{AddressableObject{
      "panel", "box", false,
      {AddressableProperty{"x", std::nullopt, "direct", "i32", "i32", -320, 640, 0},
       AddressableProperty{"y", std::nullopt, "direct", "i32", "i32", -256, 496, 1}}}};
  // Must agree with the slots 0 and 1 given to x and y above: with two slots present, the next one
  // handed out is 2, which the joint's angle is expected to get.
  context.slots.resize(2);
  context.slot_order_classes.resize(2);
  const auto names = collect_timeline_names(json_member(document, "timelines"));
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (TimelineNameTable{{"swing", 0}}));
  const NoSubdegreeImages images;
  // Works on `compiled` in place, adding the joint as a second object after the panel and marking
  // the panel's x as driven by it. The timeline calls below depend on both changes, so this has to
  // run first.
  const auto rigs = lower_rigs(RigLowerInput{document, document["objects"], compiled, context, {}, images});
  ASSERT_TRUE(rigs) << rigs.error().message;
  EXPECT_EQ(compiled[1].properties[0].slot, 2);  // the joint's angle slot

  // A timeline may not move the panel directly any more, only through its joint.
  const nlohmann::json direct = *parse_json(R"({"t": {"duration_ms": 9, "tracks": [{"target": "panel", "property": "x", "value": 1}]}})");
  // The name table is written by hand, as "t" is not part of the scene document. Errors come back
  // as a list, and the single entry carries the text that check_timeline_target_property builds
  // for a property with a rig joint.
  const auto refused = lower_scene_timelines(&direct, TimelineNameTable{{"t", 0}}, compiled, rigs->deci_degree_slots, 0);
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().size(), 1u);
  EXPECT_EQ(refused.error().front().message, "panel.x is driven by rig joint arm. Animate the joint instead");

  // The same `compiled` list as in the refused call, now with the scene's own timeline, whose
  // target is the joint.
  const auto timelines =
      lower_scene_timelines(json_member(document, "timelines"), *names, compiled, rigs->deci_degree_slots, 0);
  ASSERT_TRUE(timelines) << timelines.error().front().message;

  // The sections every scene member carries, empty here: the rest of the member is the
  // scene writer's.
  std::vector<ContainerSection> sections;
  // The list is taken from the catalog, so a section newly marked as required is added here
  // without touching the test.
  for (const auto& [name, spec] : format_catalog().ksb.sections) {
    if (spec.required) sections.push_back(ContainerSection{{}, 4, 0, spec.type_code, true});
  }
  for (const ContainerSection& section : rigs->sections) sections.push_back(section);
  for (const ContainerSection& section : timelines->sections) sections.push_back(section);
  const auto member = write_member_container(ksb::magic_code, ksb::version.major, ksb::version.minor, 0, 0, sections, false);
  ASSERT_TRUE(member);
  // The checks below look at the bytes parsed out of the written container, not at the vectors the
  // lowering returned, so they cover the writing and the reading too.
  const auto read = parse_section_directory(format_catalog().ksb, *member);
  ASSERT_TRUE(read) << with_input_context("scene member", read.error());
  // A section that is absent gives an empty vector, so the size checks fail with a clear count
  // instead of reading past the end of the directory.
  const auto bytes_of = [&](SectionSpec spec) {
    const auto found = read->find(spec.type_code);
    return found == read->end() ? std::vector<std::uint8_t>{}
                                : std::vector<std::uint8_t>(found->second.bytes.begin(), found->second.bytes.end());
  };
  EXPECT_EQ(bytes_of(ksb::section::rig_joints).size(), 44u);
  // swing: 800 ms, one track, auto_play | loop, the delay 200 both ways.
  const std::vector<std::uint8_t> clip = bytes_of(ksb::section::timeline_clips);
  ASSERT_EQ(clip.size(), 20u);
  // Numbers are little-endian: 0x20, 0x03 is 0x0320, or 800, and each 0xC8, 0 is 200. The record's
  // first four bytes are left out of the comparison.
  EXPECT_EQ(std::vector<std::uint8_t>(clip.begin() + 4, clip.end()),
            (std::vector<std::uint8_t>{0x20, 0x03, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0xC8, 0, 0xC8, 0}));
  // The joint's angle slot, signed, ease_in_out, three keys.
  EXPECT_EQ(bytes_of(ksb::section::timeline_tracks),
            (std::vector<std::uint8_t>{2, 0, 0, 4, 0, 0, 3, 0, 0, 0, 0, 0}));
  // Angles in tenths of a degree: -300, 225, -300.
  const std::vector<std::uint8_t> keys = bytes_of(ksb::section::timeline_keys);
  // Three keys in 48 bytes make 16 bytes a key, so the second starts at byte 16. In each, the
  // value sits four bytes in, hence the offsets 4 and 20 below.
  ASSERT_EQ(keys.size(), 48u);
  // Minus 30 degrees is -300 tenths, which as a 32-bit two's complement number is 0xFFFFFED4,
  // stored lowest byte first.
  EXPECT_EQ(std::vector<std::uint8_t>(keys.begin() + 4, keys.begin() + 9), (std::vector<std::uint8_t>{0xD4, 0xFE, 0xFF, 0xFF, 4}));
  // 22.5 degrees becomes 225 tenths, or 0xE1. Rounding to whole degrees before scaling would give
  // a different byte.
  EXPECT_EQ(std::vector<std::uint8_t>(keys.begin() + 20, keys.begin() + 25), (std::vector<std::uint8_t>{0xE1, 0, 0, 0, 4}));
}

// The timeline targets "hand", which is a joint and not one of the compiled objects, so the single
// call succeeds only if the rigs are lowered before the timelines are resolved.
TEST(TimelineScene, MotionHookRunsRigsBeforeTimelines) {
  const nlohmann::json document = *parse_json(R"({
      "objects": [{"type": "box", "name": "panel", "w": 10, "h": 10}],
      "rigs": {"body": {"joints": [{"name": "arm", "target": "panel"}, {"name": "hand", "parent": "arm", "offset": [4, 0]}],
                        "constraints": [{"kind": "couple", "target": "hand", "source": "arm", "weight": 0.5}]}},
      "timelines": {"wave": {"duration_ms": 300, "loop": true, "tracks": [{"target": "hand", "property": "rotation",
                    "keyframes": [[0, 0, null, null], [300, 45, null, null]]}]}}})");
  SceneContext context = scene_context_new(0);
  std::vector<AddressableObject> compiled{AddressableObject{
      "panel", "box", false,
      {AddressableProperty{"x", std::nullopt, "direct", "i32", "i32", -256, 512, 0},
       AddressableProperty{"y", std::nullopt, "direct", "i32", "i32", -256, 512, 1}}}};
  // Two slots for the panel's x and y, matching the slot numbers 0 and 1 in the entry above.
  context.slots.resize(2);
  context.slot_order_classes.resize(2);
  const NoSubdegreeImages images;
  const RigPivotTable pivots;
  const auto names = collect_timeline_names(json_member(document, "timelines"));
  ASSERT_TRUE(names);
  const auto motion =
      lower_scene_motion(RigLowerInput{document, document["objects"], compiled, context, pivots, images}, *names, 0);
  ASSERT_TRUE(motion) << motion.error().front().message;
  std::vector<std::uint16_t> types;
  for (const ContainerSection& section : motion->sections) types.push_back(section.section_type);
  // The whole list is compared in order, so a missing, extra or moved section fails. The
  // constraint section appears because this rig has a couple constraint, and it pushes the
  // timeline keys to index 4, which the last checks rely on.
  EXPECT_EQ(types, (std::vector<std::uint16_t>{ksb::section::rig_joints.type_code, ksb::section::rig_constraints.type_code,
                                               ksb::section::timeline_clips.type_code, ksb::section::timeline_tracks.type_code,
                                               ksb::section::timeline_keys.type_code}));
  // One rig, though it has two joints: the count follows the entries under "rigs".
  ASSERT_EQ(motion->rigs.size(), 1u);
  ASSERT_EQ(motion->clips.size(), 1u);
  EXPECT_TRUE(motion->clips[0].loop);
  // 45 degrees in tenths on the joint's angle slot.
  EXPECT_EQ(motion->sections[4].data[20], 0xC2);
  // Bytes 20 and 21 lie four bytes into the second 16-byte key. Together they read 0x01C2, which
  // is 450, the 45 degrees in tenths.
  EXPECT_EQ(motion->sections[4].data[21], 0x01);
}

}  // namespace
}  // namespace kav
