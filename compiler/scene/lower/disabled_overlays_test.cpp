/*
 * Lowers small JSON scenes through the test harness and checks which controls are covered while
 * disabled, by what rectangle, and at which place in the command list. The expected lists hold the
 * controls' own fills as well as the overlays, so a wrong drawing order fails too. The visibility
 * groups are checked for the commands they switch and the enabled slot they follow. The last test
 * checks the subtree ends, which decide when a pending overlay is emitted.
 */
#include <gtest/gtest.h>

#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lower_test_support.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

// Expected fill of a control itself, marked opaque at opacity 255.
DrawItem overlay_fill(DrawBox box, std::uint32_t color, std::uint8_t opacity = 255) {
  return DrawItem{box, FillRect{color, 0, opacity == 255, opacity, 0, 0, std::nullopt}};
}

// Expected overlay with square corners. It is not marked opaque even at alpha 255, which is why
// `overlay_fill` cannot stand in for it.
DrawItem overlay(DrawBox box, std::uint32_t color, std::uint8_t alpha) {
  return DrawItem{box, FillRect{color, 0, false, alpha, 0, 0, std::nullopt}};
}

// Lowers the scene with a new harness. A failure is recorded with its findings and an empty scene
// is returned, so callers need an ASSERT on the size before they index into the result.
SceneIr lowered(std::string_view objects) {
  Harness harness;
  auto result = harness.lower(scene_of(objects));
  EXPECT_TRUE(result.has_value()) << (result ? "" : ::testing::PrintToString(findings(result.error())));
  return result ? std::move(*result) : SceneIr{};
}

TEST(DisabledOverlays, AControlIsCoveredAfterItsWholeSubtreeWhileItsOwnerIsDisabled) {
  const SceneIr ir = lowered(R"([
      {"type":"container","x":10,"y":10,"w":100,"h":50,"enabled":false,"bg_color":"#112233",
       "disabled_color":"#00000080","disabled_opacity":255,"callback":"tap"},
      {"type":"rect","parent":0,"x":5,"y":5,"w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","x":200,"w":10,"h":10,"bg_color":"#00FF00"}])");
  // The subtree of object 0 ends at object 1, so its overlay is emitted before object 2 is drawn.
  // It covers the child, whose origin is 10 + 5 = 15, and leaves the unrelated rectangle on top.
  // The colour's alpha of 128 stays 128 under a `disabled_opacity` of 255.
  EXPECT_EQ(ir.commands, (std::vector<DrawItem>{overlay_fill({10, 10, 110, 60}, 0x112233), overlay_fill({15, 15, 25, 25}, 0xFF0000),
                                                overlay({10, 10, 110, 60}, 0x000000, 128),
                                                overlay_fill({200, 0, 210, 10}, 0x00FF00)}));
  ASSERT_EQ(ir.vis_groups.size(), 1u);
  const RenderEffect& group = ir.vis_groups[0];
  EXPECT_EQ(group.match_value, 0u);
  EXPECT_EQ(group.first_command, 2u);
  EXPECT_EQ(group.command_count, 1u);
  EXPECT_EQ(group.bounds, (Rect16{10, 10, 110, 60}));
  EXPECT_EQ(group.matched, 1u);
  EXPECT_EQ(group.object, kNoObject);
  ASSERT_TRUE(ir.bind_ids.contains("__obj0_enabled"));
  // The group matches the value 0, and the slot starts at 0 because the container is its own owner
  // and has `enabled` false.
  EXPECT_EQ(ir.state_defaults.at(group.slot).value, 0);  // disabled: the overlay shows
}

TEST(DisabledOverlays, WhichControlsGetAnOverlay) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<DrawItem> overlays;  ///< the items after the controls' own
    // Number of leading commands that belong to the controls. The text-only case sets 0, so there
    // the whole command list must be empty.
    std::size_t own_items = 1;
  };
  // The registry's disabled_opacity of 112 makes the colour's alpha of 128 into 56.
  const std::string owner = R"("enabled":false,"callback":"tap","disabled_color":"#00000080")";
  // The size limit is a strict comparison: 320 x 120 x 2 = 76800 equals the screen area and
  // passes, while a height of 121 gives 77440 and is refused. An opacity of 300 is cut to 255
  // before it multiplies the alpha. A radius of 40 on a 30 by 100 box becomes min(40, 15, 50) =
  // 15.
  const Case cases[] = {
      {"a control that is not interactive",
       R"([{"type":"container","enabled":false,"w":10,"h":10,"bg_color":"#FFFFFF"}])", {}},
      {"an owner with disabled_opacity 0",
       R"([{"type":"container",)" + owner + R"(,"disabled_opacity":0,"w":10,"h":10,"bg_color":"#FFFFFF"}])", {}},
      {"disabled_opacity 300 counts as 255",
       R"([{"type":"container",)" + owner + R"(,"disabled_opacity":300,"w":10,"h":10,"bg_color":"#FFFFFF"}])",
       {overlay({0, 0, 10, 10}, 0, 128)}},
      {"disabled_opacity 128 halves the colour's alpha",
       R"([{"type":"container",)" + owner + R"(,"disabled_opacity":128,"w":10,"h":10,"bg_color":"#FFFFFF"}])",
       {overlay({0, 0, 10, 10}, 0, 64)}},
      {"the registry's default colour and opacity",
       R"([{"type":"container","enabled":false,"callback":"tap","w":10,"h":10,"bg_color":"#FFFFFF"}])",
       {overlay({0, 0, 10, 10}, 0x808080, 112)}},
      {"a text-only container", R"([{"type":"container",)" + owner + R"(,"w":10,"h":10,"text":"hi"}])", {}, 0},
      {"more than half of the screen",
       R"([{"type":"container",)" + owner + R"(,"w":320,"h":121,"bg_color":"#FFFFFF"}])", {}},
      {"exactly half of the screen",
       R"([{"type":"container",)" + owner + R"(,"w":320,"h":120,"bg_color":"#FFFFFF"}])",
       {overlay({0, 0, 320, 120}, 0, 56)}},
      {"a radius limited to half the shorter side",
       R"([{"type":"container",)" + owner + R"(,"w":30,"h":100,"radius":40,"bg_color":"#FFFFFF"}])",
       {DrawItem{{0, 0, 30, 100}, FillRoundRect{0, 15, 0, 56, 0, 0, std::nullopt}}}},
      {"an unreadable disabled colour",
       R"([{"type":"container","enabled":false,"callback":"tap","disabled_color":"grey","w":10,"h":10,"bg_color":"#FFFFFF"}])",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneIr ir = lowered(c.objects);
    // Stops before the iterator below could be moved past the end of a list that is too short.
    ASSERT_GE(ir.commands.size(), c.own_items);
    EXPECT_EQ(std::vector<DrawItem>(ir.commands.begin() + static_cast<std::ptrdiff_t>(c.own_items), ir.commands.end()),
              c.overlays);
    EXPECT_TRUE(ir.diagnostics.empty()) << ::testing::PrintToString(findings(ir.diagnostics));
  }
}

TEST(DisabledOverlays, AControlInsideItsPanelsOverlayWithTheSameOwnerAddsNone) {
  const std::string panel =
      R"({"type":"container","enabled":false,"callback":"p","disabled_color":"#00000080","disabled_opacity":255,"w":100,"h":100,"bg_color":"#FFFFFF"})";
  // The button-like rectangle takes the panel as its owner and spans 10..30 inside 0..100, so the
  // panel's overlay already covers it.
  const SceneIr inside = lowered(
      "[" + panel + R"(,{"type":"rect","parent":0,"x":10,"y":10,"w":20,"h":20,"bg_color":"#FF0000","callback":"b"}])");
  EXPECT_EQ(inside.commands, (std::vector<DrawItem>{overlay_fill({0, 0, 100, 100}, 0xFFFFFF), overlay_fill({10, 10, 30, 30}, 0xFF0000),
                                                    overlay({0, 0, 100, 100}, 0, 128)}));
  // Here the child reaches x = 110, past the panel's edge at 100, and keeps its own overlay. Both
  // overlays wait under object 1, the last of either subtree, and come out in the order they were
  // recorded, the panel first.
  const SceneIr outside = lowered(
      "[" + panel + R"(,{"type":"rect","parent":0,"x":90,"y":10,"w":20,"h":20,"bg_color":"#FF0000","callback":"b"}])");
  EXPECT_EQ(outside.commands, (std::vector<DrawItem>{overlay_fill({0, 0, 100, 100}, 0xFFFFFF), overlay_fill({90, 10, 110, 30}, 0xFF0000),
                                                     overlay({0, 0, 100, 100}, 0, 128),
                                                     overlay({90, 10, 110, 30}, 0, 128)}));
  // Both overlays follow the panel's enabled state, so their groups join into one.
  ASSERT_EQ(outside.vis_groups.size(), 1u);
  EXPECT_EQ(outside.vis_groups[0].first_command, 2u);
  EXPECT_EQ(outside.vis_groups[0].command_count, 2u);
}

TEST(DisabledOverlays, SubtreeEndsFollowParentsOnly) {
  const auto objects = nlohmann::json::parse(
      R"([{"type":"container"},{"parent":0},{"parent":1},{"parent":-1},{"parent":0},{"parent":99},{"parent":"0"}])");
  const std::vector<nlohmann::json> list(objects.begin(), objects.end());
  // Going backwards, object 4 raises the end of object 0 to 4, and object 2 raises that of object
  // 1 to 2. The parents -1, 99 and "0" count as none, so those objects end at themselves. Object 3
  // lies within the range 0..4 without being a descendant of object 0.
  EXPECT_EQ(object_subtree_last_indices(list), (std::vector<std::uint64_t>{4, 2, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace kav
