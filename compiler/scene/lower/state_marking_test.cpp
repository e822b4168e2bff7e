// State-bound marking, seen through lowering: the records the draw-list passes receive and
// what lowering does with their answer.

#include <gtest/gtest.h>

#include "compiler/scene/lower/lower.h"
#include "compiler/scene/lower/lower_test_support.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

TEST(StateMarking, RecordsCarryWhatRuntimeStateReaches) {
  Harness harness;
  harness.passes = PassOptions{true, true, true, false};
  auto result = harness.lower(scene_of(R"([
      {"type":"rect","w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","w":10,"h":10,"bg_color":"#00FF00","bind":"tint"},
      {"type":"layer","w":50,"h":50},
      {"type":"rect","parent":2,"w":10,"h":10,"bg_color":"#0000FF","callback":"tap","__kav_overlay":true}])",
                                       R"(,"screen_bg":"#FF0000")"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(harness.scripted.calls, 1);
  const std::vector<OptCommand>& seen = harness.scripted.seen;
  ASSERT_EQ(seen.size(), 3u);
  // A plain opaque fill in the background colour.
  EXPECT_TRUE(seen[0].opaque);
  EXPECT_FALSE(seen[0].dynamic);
  EXPECT_TRUE(seen[0].background_fill);
  EXPECT_TRUE(seen[0].mergeable);
  EXPECT_EQ(seen[0].merge_key, std::uint64_t{0xFF0000} << 32 | 255);
  EXPECT_TRUE(seen[0].runtime_ancestors.empty());
  // A bound fill is a bind's target: dynamic and not opaque.
  EXPECT_TRUE(seen[1].dynamic);
  EXPECT_FALSE(seen[1].opaque);
  // Inside the layer's visibility group: not opaque; the first command of a hit: dynamic.
  EXPECT_FALSE(seen[2].opaque);
  EXPECT_TRUE(seen[2].dynamic);
  EXPECT_EQ(seen[2].overlay, 1);
  EXPECT_EQ(seen[2].runtime_ancestors, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(seen[2].source_index, 2u);
  EXPECT_TRUE(result->command_map.empty());  // every command kept in place
}

TEST(StateMarking, DroppedAndMergedCommandsRewriteTheLists) {
  Harness harness;
  harness.passes = PassOptions{true, false, true, false};
  // The runner drops command 1 and grows command 2 over both boxes.
  harness.scripted.run = [](std::vector<OptCommand>& records) {
    PassRun run;
    run.index_map = {CommandMapEntry{true, 0}, CommandMapEntry{false, 0}, CommandMapEntry{true, 1}};
    records.erase(records.begin() + 1);
    records[1].x1 = 0;
    return run;
  };
  auto result = harness.lower(scene_of(R"([
      {"type":"rect","w":10,"h":10,"bg_color":"#FF0000","bind":"first"},
      {"type":"rect","x":20,"w":10,"h":10,"bg_color":"#00FF00"},
      {"type":"container","name":"box","bind":"shown","x":30,"w":10,"h":10},
      {"type":"rect","parent":2,"w":10,"h":10,"bg_color":"#0000FF"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const SceneIr& ir = *result;
  ASSERT_EQ(ir.commands.size(), 2u);
  EXPECT_EQ(ir.commands[1].box, (DrawBox{0, 0, 40, 10}));
  EXPECT_EQ(std::get<FillRect>(ir.commands[1].params).color, 0x0000FFu);
  EXPECT_EQ(ir.command_map, (std::vector<CommandMapEntry>{{true, 0}, {false, 0}, {true, 1}}));
  ASSERT_EQ(ir.vis_groups.size(), 1u);
  EXPECT_EQ(ir.vis_groups[0].first_command, 1u);
  EXPECT_EQ(ir.vis_groups[0].command_count, 1u);
  EXPECT_EQ(ir.command_groups.size(), 2u);
  const auto first = draw_item_state_slot(ir.commands[0]);
  ASSERT_TRUE(first.has_value());
}

TEST(StateMarking, PassesRunOnlyWhenSwitchedOnAndAvailable) {
  Harness off;
  ASSERT_TRUE(off.lower(scene_of(R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000"}])")).has_value());
  EXPECT_EQ(off.scripted.calls, 0);

  // Only the background-fill pass, in a scene with a moving container kind: nothing runs
  // (the drawer is reported as not available, which stops the scene later).
  Harness navigation;
  navigation.passes = PassOptions{false, true, false, false};
  (void)navigation.lower(scene_of(R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000"},{"type":"drawer","w":10,"h":10}])"));
  EXPECT_EQ(navigation.scripted.calls, 0);

  Harness unavailable;
  unavailable.passes = PassOptions{true, true, true, false};
  const LowerInputs inputs{unavailable.document,
                           unavailable.path,
                           unavailable.reads,
                           unavailable.catalog,
                           unavailable.profile,
                           unavailable.passes,
                           unavailable.limits,
                           0,
                           1,
                           {},
                           false};
  auto root = parse_json(scene_of(R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000"}])"));
  unavailable.document = *root;
  auto result = lower_scene(inputs, LowerServices{unavailable.no_widgets, unavailable.fonts,
                                                  unavailable_draw_list_passes(), unavailable.animation});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(findings(result.error()),
            (std::vector<std::string>{
                "KAVC-RS-FEATURE-UNAVAILABLE $: the draw-list passes (occlusion_cull, redundant_fill_cull, rect_merge; "
                "switch them off to compile without them) is not available in this build @$"}));
}

TEST(StateMarking, ABackgroundThatChangesAtRunTimeIsNeverBareBackground) {
  const std::string scene = scene_of(R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000"}])",
                                     R"(,"screen_bg":"#FF0000","__kav_theme_screen_bg":"surface")");
  // Only the background-fill pass was asked for: it is switched off, so nothing runs.
  Harness only_background;
  only_background.passes = PassOptions{false, true, false, false};
  ASSERT_TRUE(only_background.lower(scene).has_value());
  EXPECT_EQ(only_background.scripted.calls, 0);
  // With the other passes the fill in the authored colour is not a background fill.
  Harness every;
  every.passes = PassOptions{true, true, true, false};
  ASSERT_TRUE(every.lower(scene).has_value());
  ASSERT_EQ(every.scripted.seen.size(), 1u);
  EXPECT_FALSE(every.scripted.seen[0].background_fill);
}

TEST(StateMarking, ListsPastThePassLimitAreLeftAlone) {
  std::string objects = "[";
  for (int i = 0; i < 8193; ++i) objects += std::string(i ? "," : "") + R"({"type":"rect","w":1,"h":1,"bg_color":"#FF0000"})";
  objects += "]";
  Harness harness;
  harness.passes = PassOptions{true, true, true, false};
  auto result = harness.lower(scene_of(objects));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(harness.scripted.calls, 0);
  EXPECT_EQ(result->commands.size(), 8193u);
}

}  // namespace
}  // namespace kav
