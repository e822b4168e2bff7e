/*
 * Checks rig lowering from outside, by running it on small scenes and comparing the exact bytes,
 * slots, summaries or error that come back. scene_with turns a "rigs" JSON text into a scene whose
 * objects, pivots, compiled list and context stay open, so a test changes them before it calls
 * lower() and reads the side effects from the same scene afterwards. Records are compared as hex
 * text at three characters per byte: byte n starts at character 3n, and a 44-byte record spans 132
 * characters. Refusals are pinned by path and message text, so rewording a diagnostic breaks these
 * tests.
 */
#include "compiler/scene/rig/rig_lower.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/scene/rig/rig_test_support.h"

namespace kav {
namespace {

using rig_test::hex;
using rig_test::scene_with;

// Covers one full pass: record bytes, the state slots and bind entries added to the context, the
// pseudo-objects added to the compiled list, and the summary. The child is declared first, so a
// lowering that kept the declared order would fail here.
TEST(RigLower, JointRecordsBoundsAndSlots) {
  // Declared child first: the records come out parents first.
  auto scene = scene_with(R"({"body": {"joints": [
      {"name": "hand", "parent": "arm", "target": "img"},
      {"name": "arm", "rotation": {"default": 10, "min": -45, "max": 45}, "offset": [3, -4],
       "x": {"default": 5, "min": 0, "max": 50}, "spring": {"freq_hz": 2, "damping_ratio": 0.5}}]}})");
  const auto out = scene.lower();
  ASSERT_TRUE(out) << out.error().path.value_or("") << ": " << out.error().message;
  // The scene has joints but no constraints, so an empty constraint section must not appear beside
  // the joint section.
  ASSERT_EQ(out->sections.size(), 1u);
  const ContainerSection& joints = out->sections[0];
  EXPECT_EQ(joints.section_type, 30);
  EXPECT_EQ(joints.count, 2u);
  EXPECT_EQ(joints.alignment, 4u);
  EXPECT_TRUE(joints.required);
  // Multi-byte fields are little-endian, and FF FF marks an absent parent or slot. The spring
  // numbers agree with rounded (2 * pi * f)^2 and 4 * pi * ratio * f: for 2 Hz and ratio 0.5,
  // 157.9 gives 158 and 12.57 gives 13.
  EXPECT_EQ(hex(joints.data),
            // arm: no parent, no target, angle slot 0, x slot 1, offset (3, -4), -45..45, spring 158 / 13.
            "B5 27 6F 38 FF FF 00 00 00 00 01 00 FF FF FF FF FF FF FF FF 03 00 FC FF 00 00 00 00 00 00 00 00 "
            "3E FE C2 01 9E 00 0D 00 00 00 00 00 "
            // hand: parent 0, has_target, angle slot 2, target slots 20..22, centre (100, 60), -180..180.
            "20 2F BA C4 00 00 02 00 02 00 FF FF FF FF 14 00 15 00 16 00 00 00 00 00 00 00 00 00 64 00 3C 00 "
            "F8 F8 08 07 00 00 00 00 00 00 00 00");
  // Slots are taken in record order: arm's angle, arm's x, then hand's angle. Neither joint
  // declares y, so no slot is spent on it.
  ASSERT_EQ(scene.context.slots.size(), 3u);
  // Angle slots hold tenths of a degree, so the default of 10 degrees is stored as 100, while the
  // x default of 5 below is stored unscaled.
  EXPECT_EQ(scene.context.slots[0].value, 100);
  EXPECT_EQ(scene.context.slots[1].value, 5);
  EXPECT_EQ(scene.context.slots[2].value, 0);
  const auto& entries = context_bind_entries(scene.context);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].bind_id, 0xFFFF);
  EXPECT_EQ(entries[0].maximum, 0xFFFFFFFFu);  // a negative minimum leaves the range open
  EXPECT_EQ(entries[1].minimum, 0u);
  EXPECT_EQ(entries[1].maximum, 50u);
  // Slots 0 and 2 are the joint angles. Slot 1 is missing because it holds an x offset, and 32
  // belongs to an image object of the prepared scene, not to a joint.
  EXPECT_EQ(out->deci_degree_slots, (std::set<std::uint16_t>{0, 2, 32}));

  // Joint pseudo-objects and the properties they drive.
  ASSERT_EQ(scene.compiled.size(), 6u);
  // The scene starts with four compiled objects, and the joints are appended after them in record
  // order. The rotation range here is in tenths of a degree, like the slot.
  EXPECT_EQ(scene.compiled[4],
            (AddressableObject{"arm", "joint", false,
                               {rig_test::slot_property("rotation", 0, -450, 450), rig_test::slot_property("x", 1, 0, 50)}}));
  EXPECT_EQ(scene.compiled[5].name, "hand");
  // All properties of the targeted object carry the name of the joint that drives it; the object
  // checked after it has no joint and must stay unmarked.
  for (const AddressableProperty& property : scene.compiled[0].properties) EXPECT_EQ(property.rig_joint, "hand");
  EXPECT_FALSE(scene.compiled[1].properties[0].rig_joint.has_value());

  ASSERT_EQ(out->summaries.size(), 1u);
  // Summary angles are back in degrees, and the ids equal the first four bytes of each record read
  // as little-endian.
  EXPECT_EQ(out->summaries[0],
            (RigSummary{"body",
                        {RigJointInfo{"arm", std::nullopt, std::nullopt, -45.0, 45.0, 0x386F27B5u},
                         RigJointInfo{"hand", "arm", "img", -180.0, 180.0, 0xC4BA2F20u}},
                        {},
                        false}));
}

// Centres and pivots are compared in doubled units, which keeps half-pixel centres whole. The
// stored vector is the doubled centre minus twice the pivot.
TEST(RigLower, TargetFlagsPivotsAndTrimmedPictures) {
  auto scene = scene_with(R"({"r": {"joints": [
      {"name": "j1", "target": "img", "pivot": [10, 30]},
      {"name": "j2", "target": "pic"},
      {"name": "j3", "target": "label"}]}})");
  scene.objects[1]["__kav_trim"] = rig_test::json_of("[4, 6, 30, 20]");
  scene.objects[1]["__kav_trim_src"] = rig_test::json_of("[50, 40]");
  // The key is the object's index, here the object that j3 targets. The pair is already doubled,
  // so it must reach the record without further scaling.
  scene.pivots.emplace(2, std::pair<std::int64_t, std::int64_t>{8, 12});
  const auto out = scene.lower();
  ASSERT_TRUE(out) << out.error().message;
  const std::string bytes = hex(out->sections[0].data);
  // Cuts out one record as text; 131 rather than 132 drops the space that separates it from the
  // next record.
  const auto record = [&](int index) { return bytes.substr(static_cast<std::size_t>(index) * 132, 131); };
  // j1: flags 2, pivot vector (100 - 20, 60 - 60) = (80, 0), centre (100, 60).
  EXPECT_EQ(record(0).substr(18, 6), "02 00 ");
  EXPECT_EQ(record(0).substr(72, 23), "50 00 00 00 64 00 3C 00");
  // j2: a deci-degree image slot gives flags 3; pivot (25, 20) moves into the trimmed frame:
  // (25 - 4 + (40 - 30) / 2, 20 - 6 + (40 - 20) / 2) = (26, 24); centre (40, 40); vector (-12, -8).
  EXPECT_EQ(record(1).substr(18, 6), "03 00 ");
  // The pivot (26, 24) doubles to (52, 48), and (40 - 52, 40 - 48) gives (-12, -8).
  EXPECT_EQ(record(1).substr(72, 23), "F4 FF F8 FF 28 00 28 00");
  // j3: no rotation property, the pivot table gives the centre (8, 12) and the box pivot (5, 5).
  EXPECT_EQ(record(2).substr(18, 6), "02 00 ");
  // Bytes 18 and 19 hold the target's rotation slot, which stays at the absent mark when the
  // target has no rotation property.
  EXPECT_EQ(record(2).substr(54, 5), "FF FF");
  // The pivot (5, 5) doubles to (10, 10), so the vector is (8 - 10, 12 - 10) = (-2, 2).
  EXPECT_EQ(record(2).substr(72, 23), "FE FF 02 00 08 00 0C 00");
}

// A missing "rigs" member and an empty map both succeed, unlike an explicit null, which is
// refused. Image slots in tenths of a degree must still be reported, since they do not depend on
// joints.
TEST(RigLower, NothingWithoutRigsButDeciDegreeImageSlots) {
  auto scene = scene_with("{}");
  scene.document.erase("rigs");
  const auto out = scene.lower();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->sections.empty());
  EXPECT_TRUE(out->summaries.empty());
  EXPECT_EQ(out->deci_degree_slots, (std::set<std::uint16_t>{32}));
  auto empty = scene_with("{}");
  ASSERT_TRUE(empty.lower());
  EXPECT_TRUE(empty.lower()->sections.empty());
}

// Rig b comes first in the text and its joint hangs from a joint of rig a, so parent lookup has to
// span the whole scene.
TEST(RigLower, ParentsMayCrossRigsAndChainsAreOrdered) {
  auto scene = scene_with(R"({"b": {"joints": [{"name": "knee", "parent": "hip"}]}, "a": {"joints": [{"name": "hip"}]}})");
  const auto out = scene.lower();
  ASSERT_TRUE(out) << out.error().message;
  const std::string bytes = hex(out->sections[0].data);
  EXPECT_EQ(bytes.substr(0, 17), "5E B2 D2 FE FF FF");
  // knee is the second record, and its parent field 00 00 is the position of hip, not an id.
  EXPECT_EQ(bytes.substr(132, 17), "2A BA 5A 38 00 00");
  ASSERT_EQ(out->summaries.size(), 2u);
  EXPECT_EQ(out->summaries[0].name, "a");
  EXPECT_EQ(out->summaries[1].name, "b");
}

// Uses the largest accepted values: 3276.7 degrees is 32767 tenths, the top of i16, and 25 Hz with
// ratio 4 is the upper corner of the spring limits.
TEST(RigLower, SpringsAndAnglesAtTheirBounds) {
  auto scene = scene_with(R"({"r": {"joints": [
      {"name": "root", "rotation": 200},
      {"name": "tip", "parent": "root", "rotation": 3276.7, "spring": {"freq_hz": 25, "damping_ratio": 4, "follow_parent": 0.5}},
      {"name": "free", "spring": {"stiffness": 5, "damping": 6, "follow_parent": 0}}]}})");
  const auto out = scene.lower();
  ASSERT_TRUE(out) << out.error().message;
  const std::string bytes = hex(out->sections[0].data);
  // root: 200 widens the bounds to -180..200 with the default 200.
  EXPECT_EQ(bytes.substr(96, 11), "F8 F8 D0 07");
  EXPECT_EQ(scene.context.slots[0].value, 2000);
  // tip: 3276.7 fits; spring 24674 / 1257, follow_parent 0.5 -> 128.
  EXPECT_EQ(bytes.substr(132 + 96, 35), "F8 F8 FF 7F 62 60 E9 04 80 00 00 00");
  // A stiffness and damping pair is stored as given, here 5 and 6. follow_parent 0 is accepted on
  // a joint without a parent, while a nonzero value there is refused.
  EXPECT_EQ(bytes.substr(264 + 96 + 12, 23), "05 00 06 00 00 00 00 00");
}

TEST(RigLower, RefusesBrokenRigsWithPaths) {
  // Builds 65 rigs of one joint each. Each rig is valid alone, so only a limit counted over the
  // whole scene can refuse them.
  std::string many = "{";
  for (int i = 0; i < 65; ++i) {
    many += std::string(i ? "," : "") + "\"r" + std::to_string(i % 5) + std::to_string(i) + "\": {\"joints\": [{\"name\": \"j" +
            std::to_string(i) + "\"}]}";
  }
  many += "}";
  // One character over the 63 allowed.
  const std::string name64(64, 'n');
  struct Case {
    std::string rigs;
    std::string path;
    std::string message;
  };
  // Indexes in the paths are positions in the declared joints array, not record positions. Several
  // values sit just past a limit: 3276.75 degrees rounds to 32768 tenths, and 2147483648 is one
  // above the i32 maximum. An explicit range is not widened to take in its default, so 90 in 0..45
  // fails although a fixed angle of 200 passes.
  const std::vector<Case> cases{
      {"[]", "$.rigs", "invalid type: sequence, expected a map"},
      {"null", "$.rigs", "invalid type: unit value, expected a map"},
      {R"({"r": {}})", "$.rigs.r", "missing field `joints`"},
      {R"({"r": {"joints": []}})", "$.rigs.r", "rig joints must be nonempty"},
      {R"({"r": {"joints": [{"name": "__arm"}]}})", "$.rigs.r.joints[0]",
       "joint names must contain 1\u201363 ASCII letters, digits or underscores and not start with __"},
      {"{\"r\": {\"joints\": [{\"name\": \"" + name64 + "\"}]}}", "$.rigs.r.joints[0]",
       "joint names must contain 1\u201363 ASCII letters, digits or underscores and not start with __"},
      {R"({"r": {"joints": [{"name": "bare"}]}})", "$.rigs.r.joints[0]",
       "joint bare collides with an existing scene object name or key"},
      {R"({"a": {"joints": [{"name": "hip"}]}, "b": {"joints": [{"name": "x1"}, {"name": "hip"}]}})", "$.rigs.b.joints[1]",
       "duplicate joint name or hash: hip"},
      {R"({"r": {"joints": [{"name": "a", "target": "img"}, {"name": "b", "target": "img"}]}})", "$.rigs.r.joints[1]",
       "multiple rig joints target the same object img"},
      {many, "$.rigs", "a scene may contain at most 64 rig joints"},
      {R"({"r": {"joints": [{"name": "a", "parent": "ghost"}]}})", "$.rigs.r.joints[0].parent", "unknown parent joint ghost (defined: [\"a\"])"},
      {R"({"r": {"joints": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]}})", "$.rigs.r.joints[0]",
       "cyclic joint hierarchy involving a"},
      {R"({"r": {"joints": [{"name": "a", "parent": "a"}]}})", "$.rigs.r.joints[0]", "cyclic joint hierarchy involving a"},
      {R"({"r": {"joints": [{"name": "a", "rotation": {"default": 90, "min": 0, "max": 45}}]}})",
       "$.rigs.r.joints[0].rotation", "joint rotation default 90 must stay within 0..=45"},
      {R"({"r": {"joints": [{"name": "a", "rotation": 3276.75}]}})", "$.rigs.r.joints[0].rotation",
       "joint rotation 3276.75 exceeds -3276.8..=3276.7 degrees"},
      {R"({"r": {"joints": [{"name": "a", "rotation": -5000}]}})", "$.rigs.r.joints[0].rotation",
       "joint rotation -5000 exceeds -3276.8..=3276.7 degrees"},
      {R"({"r": {"joints": [{"name": "a", "offset": [40000, 0]}]}})", "$.rigs.r.joints[0]", "joint offset_x exceeds i16 range"},
      {R"({"r": {"joints": [{"name": "a", "offset": [0, -40000]}]}})", "$.rigs.r.joints[0]", "joint offset_y exceeds i16 range"},
      {R"({"r": {"joints": [{"name": "a", "x": {"default": 5, "min": 10, "max": 20}}]}})", "$.rigs.r.joints[0].x",
       "joint x needs signed 32-bit values with min <= default <= max"},
      {R"({"r": {"joints": [{"name": "a", "y": {"default": 0, "min": 0, "max": 2147483648}}]}})", "$.rigs.r.joints[0].y",
       "joint y needs signed 32-bit values with min <= default <= max"},
      {R"({"r": {"joints": [{"name": "a", "target": "ghost"}]}})", "$.rigs.r.joints[0].target",
       "unknown rig target object ghost"},
      {R"({"r": {"joints": [{"name": "a", "target": "loose"}]}})", "$.rigs.r.joints[0].target",
       "rig target loose has no compiled properties"},
      {R"({"r": {"joints": [{"name": "a", "target": "bare"}]}})", "$.rigs.r.joints[0].target",
       "rig target bare must have a writable x property"},
      {R"({"r": {"joints": [{"name": "a", "spring": {"freq_hz": 0.1, "damping_ratio": 1}}]}})", "$.rigs.r.joints[0].spring",
       "joint spring freq_hz must be in 0.2..=25.0 and damping_ratio in 0.05..=4.0"},
      {R"({"r": {"joints": [{"name": "a", "spring": {"stiffness": 0, "damping": 5}}]}})", "$.rigs.r.joints[0].spring",
       "joint spring stiffness and damping must both be positive"},
      {R"({"r": {"joints": [{"name": "a", "spring": {"stiffness": 1, "damping": 5, "follow_parent": 4.5}}]}})",
       "$.rigs.r.joints[0].spring.follow_parent", "joint spring follow_parent must be in -4.0..=4.0"},
      {R"({"r": {"joints": [{"name": "a", "spring": {"stiffness": 1, "damping": 5, "follow_parent": 1}}]}})",
       "$.rigs.r.joints[0].spring.follow_parent", "joint spring follow_parent requires a parent joint"},
  };
  for (const Case& c : cases) {
    // Shortens the text so that a failure in the 65-joint case does not flood the log.
    SCOPED_TRACE(c.rigs.substr(0, 120));
    // A fresh scene for each case is needed because lowering adds slots and objects to the scene
    // it is given.
    auto scene = scene_with(c.rigs);
    const auto out = scene.lower();
    // Must be an ASSERT: reading error() from a result that holds a value is undefined behaviour.
    // A failure here also ends the test before the remaining cases run.
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().code, "KAVC-RS-RIG");
    EXPECT_EQ(out.error().path, c.path);
    EXPECT_EQ(out.error().message, c.message);
  }
}

TEST(RigLower, RefusesTargetsThatShareSlotsAndCentresBeyondI16) {
  auto shared = scene_with(R"({"r": {"joints": [{"name": "a", "target": "img"}, {"name": "b", "target": "twin"}]}})");
  // The new target must be in both the objects and the compiled list, or an earlier check refuses
  // it as unknown or without properties.
  shared.objects.push_back(rig_test::json_of(R"({"type": "image", "name": "twin"})"));
  // Only y collides: slot 21 already belongs to img, while slot 50 is unused. One shared slot is
  // enough for a refusal.
  shared.compiled.push_back(AddressableObject{"twin", "image", false,
                                              {rig_test::slot_property("x", 50), rig_test::slot_property("y", 21)}});
  auto out = shared.lower();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().path, "$.rigs.r.joints[1].target");
  EXPECT_EQ(out.error().message, "target transform shares a property slot already driven by joint a");

  auto wide = scene_with(R"({"r": {"joints": [{"name": "a", "target": "img"}]}})");
  // The doubled centre contains the full width, so 40000 takes it past the i16 limit of 32767.
  wide.objects[0]["w"] = 40000;
  out = wide.lower();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().path, "$.rigs.r.joints[0]");
  EXPECT_EQ(out.error().message, "target center x exceeds rig bounds");

  // The pivot itself fits i16 and the centre is unchanged, but the vector 100 - 2 * -20000 = 40100
  // does not fit.
  auto far = scene_with(R"({"r": {"joints": [{"name": "a", "target": "img", "pivot": [-20000, 0]}]}})");
  out = far.lower();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "joint pivot x offset exceeds i16");
}

// The accepted side of the 64-joint limit. The joints form a single chain, each hanging from the
// one before, so it also shows that a hierarchy 64 levels deep is accepted.
TEST(RigLower, SixtyFourJointsPass) {
  std::string rigs = "{\"r\": {\"joints\": [";
  for (int i = 0; i < 64; ++i) {
    rigs += std::string(i ? "," : "") + "{\"name\": \"j" + std::to_string(i) + "\"" +
            (i ? ", \"parent\": \"j" + std::to_string(i - 1) + "\"" : "") + "}";
  }
  rigs += "]}}";
  auto scene = scene_with(rigs);
  const auto out = scene.lower();
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->sections[0].count, 64u);
}

}  // namespace
}  // namespace kav
