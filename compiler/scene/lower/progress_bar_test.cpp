/*
 * Lowers small JSON progress objects and compares the fills, binds, slots and diagnostics that
 * result. Each case builds a fixture whose constructor does the whole lowering, so the test body
 * only inspects finished state. The cases cover plain and themed colours, named and generated
 * binds, rounding of the percentage, and the early exits that must leave no bind behind.
 */
#include "compiler/scene/lower/progress_bar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"
#include "format/ksb.h"

namespace kav {
namespace {

constexpr std::uint8_t kRgb888 = 1;

// The object is always lowered as index 3, which is where the generated bind name __obj3_value and
// the $.objects[3] paths in the expectations come from.
struct Bar {
  SceneContext context = testing_context::make_context(kRgb888);
  std::vector<DrawItem> items;
  std::vector<Diagnostic> diagnostics;
  OptionalPath file = std::filesystem::path("scene.json");

  explicit Bar(std::string_view object_text, std::int64_t x = 5, std::int64_t y = 6, std::int64_t w = 100,
               std::int64_t h = 10) {
    // Text that fails to parse marks the test as failed and is then lowered as an empty object, so
    // the constructor still completes.
    auto object = parse_json(object_text);
    EXPECT_TRUE(object.has_value()) << object_text;
    lower_progress_widget(object.value_or(nlohmann::json::object()), 3, x, y, w, h, items, context, diagnostics, file,
                          kRgb888);
  }
  // Uses at(), so asking for a bind that was never made throws and fails the test instead of
  // creating an entry.
  std::uint16_t slot(std::string_view bind) const { return context.bind_slots.at(std::string(bind)); }
  std::int32_t value(std::string_view bind) const { return context.slots.at(slot(bind)).value; }
};

// An expected fill at full opacity. Without a slot and mode it matches a background, or a themed
// foreground that is sized by a render effect.
DrawItem rect(DrawBox box, std::uint32_t color, bool opaque, std::optional<std::uint16_t> slot = std::nullopt,
              std::uint8_t mode = 0) {
  return DrawItem{box, FillRect{color, 0, opaque, 255, mode, 0, slot}};
}

// The fixture's default placement as corners: 5 + 100 = 105 and 6 + 10 = 16.
constexpr DrawBox kBox{5, 6, 105, 16};

TEST(ProgressBar, BackgroundAndForegroundBoundToTheValue) {
  Bar bar(R"({"type":"progress","bg_color":"#000000","fg_color":"#00FF00","value":50})");
  EXPECT_TRUE(bar.diagnostics.empty());
  const std::uint16_t slot = bar.slot("__obj3_value");
  EXPECT_EQ(bar.items, (std::vector<DrawItem>{rect(kBox, 0x000000, true),
                                              rect(kBox, 0x00FF00, false, slot, bar.context.codes.value_mode.width)}));
  EXPECT_EQ(bar.value("__obj3_value"), 50);
  ASSERT_EQ(bar.context.binds.size(), 1u);
  // The background is command 0, so the bind has to target command 1, the foreground.
  EXPECT_EQ(bar.context.binds[0].targets, std::vector<std::uint32_t>{1});
}

TEST(ProgressBar, VerticalBarsFollowTheHeightAndNamedBindsCarryTheSlot) {
  Bar bar(R"({"type":"progress","fg_color":"#00FF00","vertical":true,"bind":"level","value":20})");
  ASSERT_EQ(bar.items.size(), 1u);
  EXPECT_EQ(bar.items[0], rect(kBox, 0x00FF00, false, bar.slot("level"), bar.context.codes.value_mode.height));
  EXPECT_EQ(bar.value("level"), 20);
  // The author's name replaces the generated one; no second slot is made beside it.
  EXPECT_FALSE(bar.context.bind_slots.contains("__obj3_value"));
}

TEST(ProgressBar, InitialPercentageOfTheValueWithinItsRange) {
  struct Case {
    std::string_view members;
    std::int32_t percent;
  };
  // Without min and max the range is 0..100. With -5 in -10..10 the bar has covered 5 of 20, hence
  // 25; 3 of 8 is 37.5 and goes to the even 38, as 12.5 goes to 12.
  const Case cases[] = {
      {R"("value":50)", 50},           {R"("value":150)", 100},        {"", 0},
      {R"("value":5,"max":10)", 50},   {R"("value":1,"max":8)", 12},   // 12.5: halves to even
      {R"("value":3,"max":8)", 38},    {R"("value":"7")", 0},          {R"("value":-5,"min":-10,"max":10)", 25},
      {R"("value":7,"min":5,"max":5)", 0},                              // an empty range, no division
      {R"("value":7,"min":9,"max":2)", 0},                              // reversed: the checks' error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    std::string text = R"({"type":"progress","fg_color":"#00FF00")";
    if (!c.members.empty()) text += "," + std::string(c.members);
    Bar bar(text + "}");
    // Only the percentage is compared, because some cases, such as 150 or 7 in 5..5, also raise
    // the out-of-range warning.
    EXPECT_EQ(bar.value("__obj3_value"), c.percent);
  }
}

TEST(ProgressBar, AValueOutsideItsRangeIsReportedAndShownAtTheEnd) {
  Bar bar(R"({"type":"progress","fg_color":"#00FF00","value":150})");
  ASSERT_EQ(bar.diagnostics.size(), 1u);
  const Diagnostic& d = bar.diagnostics[0];
  EXPECT_EQ(d.code, "KAVC-RS-PROGRESS-VALUE");
  EXPECT_EQ(d.severity, Severity::Warning);
  EXPECT_EQ(d.message, "$.objects[3].value 150 lies outside min..max 0..100; the bar starts at 100%");
  EXPECT_EQ(d.path, "$.objects[3].value");
  EXPECT_EQ(d.object_index, 3u);
  EXPECT_EQ(d.file, "scene.json");
}

TEST(ProgressBar, RoundedOrTranslucentBackgroundsAreNotOpaque) {
  Bar rounded(R"({"type":"progress","bg_color":"#000000","fg_color":"#00FF00","radius":6})");
  ASSERT_EQ(rounded.items.size(), 2u);
  // One radius serves both fills, so the foreground is rounded along with the background.
  EXPECT_EQ(draw_item_kind(rounded.items[0]), DrawKind::FillRoundRect);
  EXPECT_EQ(draw_item_kind(rounded.items[1]), DrawKind::FillRoundRect);
  Bar faded(R"({"type":"progress","bg_color":"#000000","fg_color":"#00FF00","opacity":128})");
  ASSERT_EQ(faded.items.size(), 2u);
  EXPECT_FALSE(std::get<FillRect>(faded.items[0].params).opaque);
}

TEST(ProgressBar, AThemedForegroundWithoutANamedBindDrivesTheFillThroughARenderEffect) {
  Bar bar(R"({"type":"progress","fg_color":"#00FF00","__kav_theme_fg_color":"accent","value":25})");
  EXPECT_TRUE(bar.diagnostics.empty());
  ASSERT_EQ(bar.items.size(), 1u);
  // The fill holds neither slot nor value mode; its length comes from the property bindings
  // checked below.
  EXPECT_EQ(bar.items[0], rect(kBox, 0x00FF00, false));
  const std::uint16_t value_slot = bar.slot("__obj3_value");
  EXPECT_EQ(bar.value("__obj3_value"), 25);
  const std::uint16_t theme_slot = bar.context.theme_slots.at("accent");
  const auto& c = bar.context.codes.render_effect;
  // Both bindings sit on command 0, the only fill. The colour entry comes first although lowering
  // links the theme last. The value entry runs from 0 to 100 because the bar is 100 wide.
  EXPECT_EQ(bar.context.command_properties.at(0),
            (std::vector<PropertyBinding>{{theme_slot, 0, 0, c.color}, {value_slot, 0, 100, c.width}}));
  // Turned vertical, the same binding ends at 10, the bar's height, and uses the height effect.
  Bar vertical(R"({"type":"progress","fg_color":"#00FF00","__kav_theme_fg_color":"accent","vertical":true})");
  EXPECT_EQ(vertical.context.command_properties.at(0).back(),
            (PropertyBinding{vertical.slot("__obj3_value"), 0, 10, c.height}));
}

// The application sets a bar by the bind it named, whatever its colour: the theme only adds
// its colour binding to the same fill.
TEST(ProgressBar, ANamedBindOfAThemedBarKeepsItsSlotBesideTheThemeColour) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    Bar bar(std::string(R"({"type":"progress","fg_color":"#00FF00","__kav_theme_fg_color":"accent","value":25,)") +
            R"("bind":"level","bind_target":"value","vertical":)" + (vertical ? "true" : "false") + "}");
    EXPECT_TRUE(bar.diagnostics.empty());
    const auto& codes = bar.context.codes;
    ASSERT_EQ(bar.items.size(), 1u);
    // Unlike the themed bar without a named bind, this fill reads the slot itself through its
    // value mode.
    EXPECT_EQ(bar.items[0], rect(kBox, 0x00FF00, false, bar.slot("level"),
                                 vertical ? codes.value_mode.height : codes.value_mode.width));
    EXPECT_EQ(bar.value("level"), 25);
    EXPECT_FALSE(bar.context.bind_slots.contains("__obj3_value"));
    ASSERT_EQ(bar.context.binds.size(), 2u);  // the theme's and the bar's
    // Only the colour is bound as a property: a width or height entry here would size the fill a
    // second time.
    EXPECT_EQ(bar.context.command_properties.at(0),
              (std::vector<PropertyBinding>{{bar.context.theme_slots.at("accent"), 0, 0, codes.render_effect.color}}));
  }
}

TEST(ProgressBar, WithoutAForegroundColourOnlyTheBackgroundIsDrawn) {
  Bar bar(R"({"type":"progress","bg_color":"#000000"})");
  EXPECT_EQ(bar.items, std::vector<DrawItem>{rect(kBox, 0x000000, true)});
  ASSERT_EQ(bar.diagnostics.size(), 1u);
  EXPECT_EQ(bar.diagnostics[0].code, "KAVC-RS-MISSING-VISUAL-COLOR");
  EXPECT_EQ(bar.diagnostics[0].message, "progress has no fg_color; its visual will not be rendered");
  EXPECT_EQ(bar.diagnostics[0].path, "$.objects[3].fg_color");
  // Lowering stops before the bind when there is no foreground, so no state slot is left without a
  // fill.
  EXPECT_TRUE(bar.context.binds.empty());

  // A malformed colour yields its format finding alone, not the missing-colour one on top.
  Bar bad(R"({"type":"progress","fg_color":"green"})");
  EXPECT_TRUE(bad.items.empty());
  ASSERT_EQ(bad.diagnostics.size(), 1u);
  EXPECT_EQ(bad.diagnostics[0].code, "KAVC-RS-COLOR-FORMAT");
}

TEST(ProgressBar, ABoxOutsideTheCoordinateRangeDrawsAndBindsNothing) {
  // An x of 40000 is past 32767, the largest signed 16-bit coordinate. Both colours are valid, yet
  // the bounds are reported once.
  Bar bar(R"({"type":"progress","bg_color":"#000000","fg_color":"#00FF00"})", 40000, 0);
  EXPECT_TRUE(bar.items.empty());
  ASSERT_EQ(bar.diagnostics.size(), 1u);
  EXPECT_EQ(bar.diagnostics[0].code, "KAVC-RS-OBJECT-BOUNDS");
  EXPECT_TRUE(bar.context.binds.empty());
}

TEST(ProgressBar, ARadiusOutOfRangeIsReportedPerFillAndLeavesNoBind) {
  // 70000 exceeds 65535, the largest radius. Background and foreground each report it, and the
  // return ahead of the bind keeps the context empty.
  Bar bar(R"({"type":"progress","bg_color":"#000000","fg_color":"#00FF00","radius":70000})");
  EXPECT_TRUE(bar.items.empty());
  ASSERT_EQ(bar.diagnostics.size(), 2u);
  EXPECT_EQ(bar.diagnostics[0].code, "KAVC-RS-OBJECT-RADIUS-RANGE");
  EXPECT_EQ(bar.diagnostics[1].code, "KAVC-RS-OBJECT-RADIUS-RANGE");
  EXPECT_TRUE(bar.context.binds.empty());
}

}  // namespace
}  // namespace kav
