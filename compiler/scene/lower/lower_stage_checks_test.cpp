// The checks scene lowering makes around its stages: the scene size it reads from the root,
// the pre-checks of template members and decorations, the walk's refusals of canvases and
// effects inside templates, the arc input warning, the animation limits of the target, and a
// scene whose fonts cannot be had, which the walk still judges before it stops.

#include <gtest/gtest.h>

#include "compiler/project/profile.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/scene/lower/widget_lowering.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;

// The width goes into the scene as raw JSON text, so one table can cover integers, a fraction and
// a string. Lowering succeeds for every case; a bad width shows up only in the viewport of the one
// group the moving box opens.
TEST(LowerStageChecks, TheRootSizeIsClampedToSixteenBits) {
  // A box that moves sideways opens a transform group whose viewport is the whole screen.
  const struct {
    // JSON source pasted in unquoted, which is why the string case carries its own escaped quotes.
    std::string w;
    // Expected right edge. 40000 stops at 32767, the largest signed 16-bit value, and -5 stops at
    // 0. A fraction or a string counts as no width at all: 320.5 gives 0, not 320.
    std::int16_t viewport_x2;
  } cases[] = {{"320", 320}, {"40000", 32767}, {"-5", 0}, {"320.5", 0}, {"\"wide\"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    Harness harness;
    auto result = harness.lower(R"({"screen":"main","w":)" + c.w + R"(,"h":240,"objects":[
        {"type":"rect","x":10,"y":20,"w":30,"h":40,"bg_color":"#FF0000",
         "__kav_dynamic":{"x":{"min":0,"max":100,"default":10}}}]})");
    // The message after << is built only when the assertion fails, so error() is never called on a
    // result that holds a value. A failure also ends the test before result is dereferenced below.
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
    ASSERT_EQ(result->transform_groups.size(), 1u);
    // The far edge equals the size itself, 320 and not 319. The height stays 240 in each case, so
    // clamping the width must leave the other side alone.
    EXPECT_EQ(result->transform_groups[0].viewport, (Rect16{0, 0, c.viewport_x2, 240}));
  }
}

TEST(LowerStageChecks, TemplateMembersAndDecorationsRefuseWhatTheirInstancesCannotCarry) {
  const struct {
    std::string name;
    std::string objects;
    // Each string is a code, a message and, after the @, the JSON path. The whole list is
    // compared, so an extra finding or a changed order fails too: the outline colour must be
    // reported before the shadow colour.
    std::vector<std::string> findings;
  } cases[] = {
      {"a moving template member with a partial border",
       R"([{"type":"container","template":"row","w":100,"h":20},
           {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000","border_side":"left","border_width":1,
            "border_color":"#00FF00","__kav_dynamic":{"x":{"min":0,"max":50,"default":5}}}])",
       {"KAVC-RS-BORDER-SIDE partial borders require literal x; move the scene group or whole template instance "
        "instead @$.objects[1].x"}},
      {"a template partial border in a runtime theme colour",
       R"([{"type":"container","template":"row","w":100,"h":20},
           {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000","border_side":"left","border_width":1,
            "border_color":"#00FF00","__kav_theme_border_color":"accent"}])",
       {"KAVC-RS-TEMPLATE-THEME template partial borders require a literal color or static theme token "
        "@$.objects[1].border_color"}},
      {"template decorations in runtime theme colours",
       R"([{"type":"container","template":"row","w":100,"h":20},
           {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000","outline_width":1,"outline_color":"#00FF00",
            "__kav_theme_outline_color":"edge","shadow_offset_y":2,"shadow_color":"#000000",
            "__kav_theme_shadow_color":"dark"}])",
       {"KAVC-RS-TEMPLATE-THEME template decorations require a static color or static theme token "
        "@$.objects[1].outline_color",
        "KAVC-RS-TEMPLATE-THEME template decorations require a static color or static theme token "
        "@$.objects[1].shadow_color"}},
      {"a canvas in a template",
       R"([{"type":"container","template":"row","w":100,"h":20},
           {"type":"image","parent":0,"w":10,"h":10,"canvas":true,"bind":"pic"}])",
       {"KAVC-RS-CANVAS Canvas declarations require a named scene Image; list/template instances are unsupported "
        "@$.objects[1].canvas"}},
      {"a canvas without a resource bind",
       R"([{"type":"image","name":"pic","w":10,"h":10,"canvas":true,"bind":"pic","bind_target":"visible"}])",
       {"KAVC-RS-CANVAS Canvas requires bind with bind_target resource (or omitted bind_target) @$.objects[0].bind"}},
      {"an effect in a template",
       R"([{"type":"container","template":"row","w":100,"h":20},
           {"type":"glass","parent":0,"w":10,"h":10}])",
       {"KAVC-EFFECT-TEMPLATE $.objects[1].type: a glass cannot be drawn in the recycled template \"row\"; a "
        "template member is a container, rect, label, button, image, progress or table @$.objects[1].type"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    auto result = harness.lower(lower_test::scene_of(c.objects));
    // Has to be an ASSERT: error() below may only be read when there is no value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(findings(result.error()), c.findings);
  }
  // Outside a template a box may move under its partial border: the group moves it whole.
  Harness harness;
  // The same rect as in the first case, minus its template parent. It must lower, which ties that
  // refusal to the template and not to the mix of a partial border and a moving x.
  auto moving = harness.lower(lower_test::scene_of(
      R"([{"type":"rect","w":10,"h":10,"bg_color":"#FF0000","border_side":"left","border_width":1,
           "border_color":"#00FF00","__kav_dynamic":{"x":{"min":0,"max":50,"default":5}}}])"));
  EXPECT_TRUE(moving.has_value()) << ::testing::PrintToString(findings(moving.error()));
}

// Both limits are inclusive: 3 players of 3 and 1000 bytes of 1000 pass, while one more of each is
// refused.
TEST(LowerStageChecks, AnimationLimitsAdmitExactlyTheTargetsCapacity) {
  // The two limits are set here so that the numbers in the expected messages don't depend on the
  // profile's defaults.
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  profile.animation_max_players = 3;
  profile.animation_frame_budget_bytes = 1000;
  const OptionalPath file = std::filesystem::path("main.json");
  EXPECT_TRUE(check_animation_limits(3, 1000, profile, file).empty());

  // Both limits are exceeded in one call, to show that the player finding doesn't hide the budget
  // finding that follows it.
  const std::vector<Diagnostic> over = check_animation_limits(4, 1001, profile, file);
  ASSERT_EQ(over.size(), 2u);
  EXPECT_EQ(findings(over), (std::vector<std::string>{
                                "KAVC-RS-ANIMATION-PLAYERS compiled animations require 4 players, profile limit is 3 @-",
                                "KAVC-RS-ANIMATION-BUDGET compiled animation canvases and workspaces require 1001 "
                                "bytes, profile budget is 1000 @-"}));
  ASSERT_EQ(over[0].suggestions.size(), 1u);
  EXPECT_EQ(over[0].suggestions[0].title,
            "Adjust animation_max_players in the selected YAML profile and select it with --profile or "
            "kav_add_backend PROFILE. CONFIG_MUB_KAV_MAX_ASSET_ANIMS=0 derives runtime capacity from the bundle; "
            "explicit project/runtime capacities must also cover the compiled animation resources.");
  // The suggestion is advice in words only; it offers no replacement text to apply.
  EXPECT_FALSE(over[0].suggestions[0].replacement.has_value());
  // The strings above end in @- although a file was passed in, so they can't show whether the
  // finding kept it. It is compared separately here.
  EXPECT_EQ(over[0].file, file);
  EXPECT_EQ(over[0].severity, Severity::Error);
}

/// Takes labels and draws nothing: what a label makes of a refused font is the widgets' to
/// test. Rects are lowered by the scene itself.
class QuietLabels final : public WidgetLowering {
 public:
  // Claims a label after looking at nothing but its type, so no finding about the label can come
  // from here and upset the exact list the font test expects.
  bool lower_widget_object(const WidgetLoweringInput& input) const override { return input.type == "label"; }
  void lower_box_content(const WidgetLoweringInput&, bool) const override {}
  void lower_registry_object(const WidgetLoweringInput&) const override {}
};

// The label that needs a font is the last object and the faulty action sits on the one before it.
// Both must be reported by a single call, whichever way the font is refused.
TEST(LowerStageChecks, FontsThatCannotBeHadStopTheSceneOnlyOnceTheWalkHasJudgedTheRest) {
  // The event names "r", which exists but is a rect, so the target is found and refused for its
  // type.
  const std::string objects = R"([
      {"type":"rect","name":"r","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
      {"type":"rect","x":0,"y":20,"w":10,"h":10,"bg_color":"#00FF00",
       "events":[{"action":"set_page","target_name":"r","arg":1}]},
      {"type":"label","x":0,"y":40,"w":40,"h":20,"text":"Hi","fg_color":"#FFFFFF"}])";
  const std::string aimed_at_a_rect =
      "KAVC-RS-ACTION-TARGET navigation target must be a page_flow @$.objects[1].events[0].target_name";
  const struct {
    std::string name;
    // Starts with a comma because it is appended to the members of the root; empty leaves the root
    // without a font.
    std::string font;  ///< the root's "font" member, if any
    // The path differs with the cause: a missing font is reported at the label that needs it, an
    // unreadable one at the root member that names it.
    std::string font_finding;
  } cases[] = {
      {"no font configured", "",
       "KAVC-RS-LABEL-FONT label uses text but no font is configured (set scene-level \"font\" or object \"font\") "
       "@$.objects[2].font"},
      {"a font that cannot be read", R"(,"font":"gone.ttf")",
       "KAVC-RS-FONT cannot read font gone.ttf: No such file or directory (os error 2) @$.font"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the harness, which is given a pointer to it, so it is destroyed after the
    // harness.
    const QuietLabels quiet;
    Harness harness;
    harness.real_fonts = true;
    harness.widgets = &quiet;
    auto result = harness.lower(lower_test::scene_of(objects, c.font));
    ASSERT_FALSE(result.has_value());
    // The font finding comes first even when it points at object 2 and the action finding at
    // object 1, so the list isn't sorted by object. If lowering stopped as soon as the font was
    // refused, the second string would be absent.
    EXPECT_EQ(findings(result.error()), (std::vector<std::string>{c.font_finding, aimed_at_a_rect}));
  }
}

}  // namespace
}  // namespace kav
