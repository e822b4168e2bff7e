/*
 * Builds small scenes with the test helpers, serializes them and compares what the inspection
 * answers, either the exact refusal text or parts of its JSON report. The table-driven tests go
 * through scene_error, which turns success into a text as well, so one string comparison covers
 * both outcomes. Motion counts taken from an inspected scene are then passed on to the capacity
 * computation. Two tests split a built container into its sections and assemble it again with one
 * section removed or added. The last test calls the table splitter and the code name lookup
 * directly.
 */
#include "compiler/bundle/review_internal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/bundle_test_support.h"

namespace kav::bundle_detail {
namespace {

using nlohmann::json;
using testing::TestClip;
using testing::TestJoint;
using testing::TestScene;

std::string scene_error(const TestScene& scene, std::uint32_t member_id = 0) {
  auto inspected = inspect_scene_member(format_catalog(), member_id, scene.build());
  return inspected ? "(inspected)" : inspected.error().message();
}

TEST(SceneInspection, ChecksMetadataCommandsAndBinds) {
  // The first minor version that accepts morph constraints; the case that needs an older scene
  // uses this number less one.
  const std::uint16_t motion_minor = ksb::feature::motion_extensions.minor;
  struct Case {
    std::string name;
    TestScene scene;
    std::string error;
  };
  // Each scene starts from a default TestScene, which the first case shows to pass, and changes
  // only what its case is about. A refusal can therefore be traced to that change.
  std::vector<Case> cases;
  cases.push_back({"plain scene", TestScene{}, "(inspected)"});
  TestScene opcode;
  opcode.commands = {ksb::opcode::fill_rect, 200};
  cases.push_back({"unknown opcode", opcode, "unknown command opcode: 200"});
  TestScene no_index;
  cases.push_back({"no binds, no index", no_index, "(inspected)"});
  TestScene repeated;
  // The entries differ only in their slots, 0 and 1; what repeats is the leading identity 1.
  repeated.binds = {{1, ksb::bind_type::i32, 0}, {1, ksb::bind_type::i32, 1}};
  cases.push_back({"repeated bind", repeated, "invalid scene bind identity or state slot"});
  TestScene slot;
  // Two slots are numbered 0 and 1, so 2 is the first number out of range.
  slot.state_slots = 2;
  slot.binds = {{1, ksb::bind_type::i32, 2}};
  cases.push_back({"slot past the last", slot, "invalid scene bind identity or state slot"});
  TestScene bind_type;
  bind_type.binds = {{1, 40, 0}};
  cases.push_back({"unknown bind type", bind_type, "unknown bind type: 40"});
  TestScene ref;
  ref.refs = {testing::TestRef{1, 9}};
  cases.push_back({"unknown reference kind", ref, "unknown resource reference kind: 9"});
  TestScene pixels;
  pixels.color_profile = 99;
  cases.push_back({"unknown pixel format", pixels, "unknown scene pixel format: 99"});
  TestScene old_morph;
  old_morph.version_minor = static_cast<std::uint16_t>(motion_minor - 1);
  old_morph.constraints = {static_cast<std::uint8_t>(ksb::rig_constraint_target::morph)};
  cases.push_back({"morph before its format", old_morph, "morph constraints require a newer scene format"});
  TestScene parent;
  // The second number is a position in the joint list, not an id. The joint with id 2 stands at
  // position 1 and names position 1 as its parent, which is itself.
  parent.joints = {TestJoint{1}, TestJoint{2, 1}};
  cases.push_back({"parent is itself", parent, "invalid rig joint parent index"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scene_error(c.scene), c.error);
  }
}

TEST(SceneInspection, TimelineClipsClaimEveryTrackInOrder) {
  const std::uint16_t motion_minor = ksb::feature::motion_extensions.minor;
  // Writes one spring entry per track, so the length of track_springs sets how many tracks the
  // scene has. The value 0 gives a track no spring.
  const auto with_clips = [](std::vector<TestClip> clips, std::size_t tracks) {
    TestScene scene;
    scene.clips = std::move(clips);
    scene.track_springs.assign(tracks, 0);
    return scene;
  };
  struct Case {
    std::string name;
    TestScene scene;
    std::string error;
  };
  // Clips must cover the tracks in order, without gap or overrun. With 5 tracks, start 0 count 3
  // and then start 3 count 2 end exactly at 5; start 4 leaves track 3 out, and start 3 count 3
  // would end at 6. The last two numbers bound the loop delay: 100 to 50 is reversed, and 0 to 200
  // passes for a clip of duration 100 but not for a pose, whose duration is 0.
  std::vector<Case> cases{
      {"3 then 2 of 5", with_clips({TestClip{1, 100, 0, 3}, TestClip{2, 100, 3, 2}}, 5), "(inspected)"},
      {"gap", with_clips({TestClip{1, 100, 0, 3}, TestClip{2, 100, 4, 1}}, 5), "invalid timeline clip track range"},
      {"too many", with_clips({TestClip{1, 100, 0, 3}, TestClip{2, 100, 3, 3}}, 5), "invalid timeline clip track range"},
      {"unclaimed", with_clips({TestClip{1, 100, 0, 4}}, 5), "unclaimed timeline tracks"},
      {"no clips", with_clips({}, 2), "unclaimed timeline tracks"},
      {"empty clip", with_clips({TestClip{1, 100, 0, 0}}, 0), "invalid timeline clip track range"},
      {"flag", with_clips({TestClip{1, 100, 0, 1, 0x80}}, 1), "invalid timeline clip flags or loop delay range"},
      {"delays reversed", with_clips({TestClip{1, 100, 0, 1, 0, 100, 50}}, 1),
       "invalid timeline clip flags or loop delay range"},
      {"delay on a pose", with_clips({TestClip{1, 0, 0, 1, 0, 0, 200}}, 1),
       "invalid timeline clip flags or loop delay range"},
      {"delay", with_clips({TestClip{1, 100, 0, 1, 0, 0, 200}}, 1), "(inspected)"},
  };
  // The same clip passes in the "delay" case above, so only the lower minor version can cause this
  // refusal.
  TestScene old_delay = with_clips({TestClip{1, 100, 0, 1, 0, 0, 200}}, 1);
  old_delay.version_minor = static_cast<std::uint16_t>(motion_minor - 1);
  cases.push_back({"delay before its format", old_delay, "invalid timeline clip flags or loop delay range"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scene_error(c.scene), c.error);
  }
}

TEST(SceneInspection, ReportsMotionCountsAndTheCapacityTheyNeed) {
  TestScene scene;
  // The first clip is additive and owns tracks 0 and 1, which gives timeline_additive_tracks 2:
  // tracks are counted, not clips. The second owns track 2 and has duration 0, which makes it a
  // pose.
  scene.clips = std::vector<TestClip>{TestClip{0xA1, 500, 0, 2, static_cast<std::uint16_t>(ksb::timeline_clip_flag::additive)},
                                      TestClip{0xA2, 0, 2, 1}};
  // Three entries make three tracks, and the single nonzero one gives timeline_spring_tracks 1.
  scene.track_springs = {0, 300, 0};
  scene.keys = 6;
  TestJoint root{0x11};
  // The root names no parent and is reported with parent_index 65535. The arm names position 0 and
  // the hand position 1, so the order of scene.joints below must stay root, arm, hand.
  TestJoint arm{0x12, 0, static_cast<std::uint16_t>(ksb::rig_joint_flag::has_target), {4, 0xFFFF, 5}, 80};
  TestJoint hand{0x13, 1};
  scene.joints = {root, arm, hand};
  scene.constraints = {static_cast<std::uint8_t>(ksb::rig_constraint_target::morph),
                       static_cast<std::uint8_t>(ksb::rig_constraint_target::x)};
  auto inspected = inspect_scene_member(format_catalog(), 4, scene.build());
  ASSERT_TRUE(inspected.has_value()) << inspected.error().message();
  // The whole object is compared, so a counter added to or dropped from the report fails here too.
  EXPECT_EQ(inspected->report["motion"],
            json::parse(R"({"rig_constraints":2,"rig_ik_pairs":2,"rig_joints":3,"rig_spring_joints":1,
                            "rig_target_properties":3,"timeline_additive_tracks":2,"timeline_clips":2,
                            "timeline_keys":6,"timeline_spring_tracks":1,"timeline_tracks":3})"));
  EXPECT_EQ(inspected->report["timelines"][0],
            json::parse(R"({"additive":true,"alternate":false,"auto_play":false,"blend_ms":0,"duration_ms":500,
                            "id":"0x000000a1","is_pose":false,"loop":false,"loop_delay_ms":[0,0],"track_count":2})"));
  EXPECT_EQ(inspected->report["timelines"][1]["is_pose"], true);
  EXPECT_EQ(inspected->report["rig_joints"][0], json::parse(R"({"id":"0x00000011","parent_index":65535})"));
  // This is the member id passed to inspect_scene_member above.
  EXPECT_EQ(inspected->report["id"], 4u);

  const std::vector<SceneMotionCounts> scenes{inspected->motion};
  const json capacity = compute_motion_capacity(scenes, ksb::rig_limit::active_ik);
  EXPECT_EQ(capacity, json::parse(R"({"rig_embedded_spring_states":9,"rig_ik_slots":2,"rig_joint_states":3,
                                      "rig_look_at_slots":1,"rig_updates":3,"timeline_additive_slots":2,
                                      "timeline_blend_values":3,"timeline_players":2,"timeline_spring_map_entries":3,
                                      "timeline_spring_states":1,"timeline_updates":3})"));
  SceneMotionCounts many_pairs;
  many_pairs.rig_joints = 20;
  many_pairs.rig_ik_pairs = 19;
  // The second argument caps the slots: 19 pairs with a limit of 8 need 8 slots, not 19.
  EXPECT_EQ(compute_motion_capacity(std::vector{many_pairs}, 8)["rig_ik_slots"], 8u);
}

TEST(SceneInspection, IncompleteTimelineSectionSetIsRefused) {
  TestScene scene;
  scene.clips = std::vector<TestClip>{TestClip{}};
  scene.track_springs = {0};
  // The parsed sections point into these bytes, so the buffer has to outlive the loop that copies
  // them.
  ByteBuffer bytes = scene.build();
  // Drop the key section from the directory: the two others stay.
  auto sections = parse_section_directory(format_catalog().ksb, bytes);
  ASSERT_TRUE(sections.has_value());
  std::vector<ContainerSection> kept;
  for (const auto& [type, data] : *sections) {
    if (type == ksb::section::timeline_keys.type_code) continue;
    ContainerSection section;
    // Each kept section gets its own copy of the data and keeps its record count, so the missing
    // key section is the only difference in content.
    section.data.assign(data.bytes.begin(), data.bytes.end());
    section.count = data.count;
    section.section_type = type;
    kept.push_back(std::move(section));
  }
  // Building a new container gives it a directory that lists just the kept sections. The scene's
  // own minor version is reused so that no version rule comes into play.
  const ByteBuffer without_keys = testing::container(ksb::magic_code, FormatVersion{2, scene.version_minor}, 1, kept);
  auto inspected = inspect_scene_member(format_catalog(), 0, without_keys);
  ASSERT_FALSE(inspected.has_value());
  EXPECT_EQ(inspected.error().message(), "incomplete KSB timeline section set");
}

TEST(SceneInspection, CollectsCallActionsAndComponentKeys) {
  TestScene scene;
  ByteBuffer actions;
  // Two call records and one show record, with the ids out of order. Only the call ids 4 and 2 may
  // reach callback_ids; the show id 5 must not.
  for (const auto& [id, action] : {std::pair{4u, ksb::action::call}, std::pair{5u, ksb::action::show}, std::pair{2u, ksb::action::call}})
    testing::append_record(actions, Record(ksb::action_entry::structure).set(ksb::action_entry::action_id, id).set(ksb::action_entry::action, action));
  const ByteBuffer built = scene.build();  // the sections are views into it
  auto sections = parse_section_directory(format_catalog().ksb, built);
  ASSERT_TRUE(sections.has_value());
  std::vector<ContainerSection> with_actions;
  for (const auto& [type, data] : *sections)
    with_actions.push_back(testing::section_of(SectionSpec{type, false}, ByteBuffer(data.bytes.begin(), data.bytes.end()), data.count));
  // The count has to equal the three records appended above.
  with_actions.push_back(testing::section_of(ksb::section::action_table, actions, 3));
  const ByteBuffer member = testing::container(ksb::magic_code, FormatVersion{2, scene.version_minor}, 5, with_actions);
  // The 3 here is the member id under which the summary is looked up below.
  const ByteBuffer bundle = testing::build_bundle({testing::member(kavb::member_kind::ksb, 3, member)});
  auto summaries = collect_bundle_actions(format_catalog(), bundle);
  ASSERT_TRUE(summaries.has_value()) << summaries.error().message();
  ASSERT_TRUE(summaries->contains(3));
  EXPECT_EQ(summaries->at(3).callback_ids, (std::set<std::uint32_t>{2, 4}));
  // Three action records were added and the count is still 1, so action records are not counted as
  // commands.
  EXPECT_EQ(summaries->at(3).command_count, 1u);
  EXPECT_FALSE(summaries->at(3).has_kmd);
}

TEST(TableRecords, SplitNeedsExactByteSizesAndNamesCodes) {
  const ByteBuffer bytes(24, 0);
  // 3 records of 8 bytes fill the 24 bytes exactly; 4 would need 32.
  EXPECT_TRUE(split_table_records(bytes, 3, 8).has_value());
  auto short_table = split_table_records(bytes, 4, 8);
  ASSERT_FALSE(short_table.has_value());
  EXPECT_EQ(short_table.error().message(), "table byte size does not match its count");
  // A count whose product with the record size passes 32 bits is still compared exactly.
  EXPECT_FALSE(split_table_records(bytes, 0x80000003u, 0x20).has_value());
  // Two names of one code: the first in byte order answers.
  const catalog_tables::EnumRow rows[] = {{"g", "gamma", 2}, {"g", "beta", 1}, {"g", "alpha", 1}};
  const catalog_detail::EnumGroupRows shared{rows};
  // "beta" comes before "alpha" in the rows, so a lookup that stopped at the first matching row
  // would answer "beta".
  EXPECT_EQ(*enum_value_name(shared, 1, "thing"), "alpha");
  // No row has code 3; the last argument only supplies the noun for the message.
  EXPECT_EQ(enum_value_name(shared, 3, "thing").error().message(), "unknown thing: 3");
}

}  // namespace
}  // namespace kav::bundle_detail
