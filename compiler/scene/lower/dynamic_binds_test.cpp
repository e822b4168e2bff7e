/*
 * Exercises the dynamic-property functions at two levels. The plain tests feed numbers and parsed
 * JSON to the percentage, declaration and counting helpers and compare return values. The fixture
 * tests run the binding functions against a small context and then read its tables: slots for
 * initial values, command properties for render effects, the bind index and target references for
 * what a bind drives. Expected values are worked out by hand, so a change to rounding, bind names
 * or effect order shows up here.
 */
#include "compiler/scene/lower/dynamic_binds.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json.h"
#include "format/ksb.h"

namespace kav {
namespace {

using nlohmann::json;
using testing_context::ok;

// Accepts any JSON value despite the name; arrays and plain strings are passed too. A text that
// does not parse fails the test but yields an empty object, so the test carries on.
json object_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(json::object());
}

TEST(DynamicBinds, ValueToPercentLimitsAndRoundsHalvesToEven) {
  struct Case {
    std::int64_t value, minimum, maximum, percent;
  };
  // 1 and 3 in 0..8 are the exact halves 12.5 and 37.5; both go to the even neighbour, 12 and 38.
  // The value 7 in 5..5 covers the empty range.
  const Case cases[] = {
      {42, 0, 100, 42}, {50, 0, 200, 25}, {1, 0, 8, 12},  {3, 0, 8, 38},   {-5, 0, 10, 0},   {7, 5, 5, 0},
      {150, 0, 100, 100}, {5, 0, 10, 50}, {7, 9, 2, 0},   // a reversed range never stops lowering
      {INT64_MAX, INT64_MIN, INT64_MAX, 100},             // no overflow in the product
      {0, INT64_MIN, INT64_MAX, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " in " << c.minimum << ".." << c.maximum);
    EXPECT_EQ(value_to_percent(c.value, c.minimum, c.maximum), c.percent);
  }
}

// The braces hold minimum, maximum, value, in that order. 1 in 0..8 is (100 + 4) / 8 = 13, where
// value_to_percent gives 12; 3 in 0..8 gives 38 in both.
TEST(DynamicBinds, DeclarationPercentRoundsHalvesUp) {
  EXPECT_EQ(declaration_percent({0, 200, 50}), 25);
  EXPECT_EQ(declaration_percent({0, 8, 1}), 13);
  EXPECT_EQ(declaration_percent({0, 8, 3}), 38);
  // The next two defaults lie outside their range and are limited after the division, from 200 and
  // -199.
  EXPECT_EQ(declaration_percent({0, 10, 20}), 100);
  EXPECT_EQ(declaration_percent({0, 10, -20}), 0);
  // An empty and a reversed range both give 0 before any division.
  EXPECT_EQ(declaration_percent({5, 5, 5}), 0);
  EXPECT_EQ(declaration_percent({10, 0, 5}), 0);
}

TEST(DynamicDeclarations, DeclarationDefaultIsAnIntegerOrZero) {
  EXPECT_EQ(dynamic_declaration_default(object_of(R"({"default":-3})")), -3);
  EXPECT_EQ(dynamic_declaration_default(object_of(R"({"default":"3"})")), 0);
  // A whole number written as a fraction is still not an integer here.
  EXPECT_EQ(dynamic_declaration_default(object_of(R"({"default":3.0})")), 0);
  // The largest unsigned 64-bit value lies beyond the signed range, so it counts as no default.
  EXPECT_EQ(dynamic_declaration_default(object_of(R"({"default":18446744073709551615})")), 0);
  EXPECT_EQ(dynamic_declaration_default(object_of(R"({"min":1})")), 0);
  EXPECT_EQ(dynamic_declaration_default(object_of(R"("text")")), 0);
}

TEST(DynamicDeclarations, DefaultValueAndThemeReferences) {
  // Each entry breaks a different rule or none: `w` has a fractional default, `radius` a maximum
  // beyond signed 64 bits, while `h` shows that a negative minimum is accepted.
  const json object = object_of(R"({"__kav_dynamic":{"opacity":{"min":0,"max":255,"default":128},
      "w":{"min":0,"max":10,"default":1.0},"h":{"min":-10,"max":255,"default":128},
      "radius":{"min":0,"max":18446744073709551615,"default":1}},
      "__kav_theme_bg_color":"accent","__kav_theme_border_color":5})");
  EXPECT_EQ(dynamic_default_value(object, "opacity"), (DynamicDefault{0, 255, 128}));
  EXPECT_EQ(dynamic_default_value(object, "w"), std::nullopt);
  EXPECT_EQ(dynamic_default_value(object, "h"), (DynamicDefault{-10, 255, 128}));
  EXPECT_EQ(dynamic_default_value(object, "radius"), std::nullopt);
  EXPECT_EQ(dynamic_default_value(object, "x"), std::nullopt);
  EXPECT_EQ(theme_property_ref(object, "bg_color"), "accent");
  // A theme reference has to be a text; the number 5 reads as no reference.
  EXPECT_EQ(theme_property_ref(object, "border_color"), std::nullopt);
  EXPECT_EQ(theme_property_ref(object, "shadow_color"), std::nullopt);
}

TEST(DynamicDeclarations, ImageTargetsCountOnlyBindsTheApplicationNames) {
  const auto objects = object_of(R"([{"type":"image","image":"a.png","bind":"photo","bind_target":"resource"},
      {"type":"image","image":"b.png","__kav_dyn_bind_resource":"__obj1_resource"},
      {"type":"image","image":"c.png"},{"type":"rect","bind":"photo","bind_target":"resource"},
      {"type":"image","image":"d.png","__kav_dyn_bind_resource":"p"}])")
                           .get<std::vector<json>>();
  // "photo" and "p" count. The others fall out for a generated name, for having no bind, and for
  // having no `image` member.
  EXPECT_EQ(count_dynamic_image_targets(objects), 2u);
}

// GoogleTest builds a new fixture for each test, so slots and binds never carry over from one test
// to the next.
class DynamicFields : public ::testing::Test {
 protected:
  SceneContext context = testing_context::make_context(1);
  // Refers into `context` and therefore has to stay declared after it.
  const ContextCodes::RenderEffectKinds& effect = context.codes.render_effect;

  // A command without effects gives an empty list, so a missing effect shows as a failed
  // comparison.
  std::vector<PropertyBinding> effects(std::uint32_t command) const {
    auto found = context.command_properties.find(command);
    return found == context.command_properties.end() ? std::vector<PropertyBinding>{} : found->second;
  }
  // `at` throws for an unknown name, so a bind that was never created fails the test instead of
  // reading slot 0.
  std::uint16_t slot(std::string_view name) const { return context.bind_slots.at(std::string(name)); }
};

TEST_F(DynamicFields, SizeOpacityAndRadiusBindThroughTheirRenderEffects) {
  const json object = object_of(R"({"__kav_dynamic":{"w":{"min":0,"max":200,"default":50},
      "h":{"min":0,"max":8,"default":1},"opacity":{"min":0,"max":255,"default":255},
      "radius":{"min":-10,"max":30,"default":10}}})");
  ok(dynamic_geometry_fields(context, object, 4, 7, false));
  EXPECT_FALSE(context.bind_ids.contains("__obj4_radius"));  // not without the flag
  // The list order matters: width, height, opacity, whatever order the JSON uses.
  EXPECT_EQ(effects(7), (std::vector<PropertyBinding>{{slot("__obj4_w"), 0, 200, effect.width},
                                                      {slot("__obj4_h"), 0, 8, effect.height},
                                                      {slot("__obj4_opacity"), 0, 255, effect.opacity}}));
  // Slots hold percentages: 50 of 200 is 25, 1 of 8 is 12.5 rounded up to 13, and 255 of 255 is
  // 100.
  EXPECT_EQ(context.slots[slot("__obj4_w")].value, 25);
  EXPECT_EQ(context.slots[slot("__obj4_h")].value, 13);
  EXPECT_EQ(context.slots[slot("__obj4_opacity")].value, 100);

  ok(dynamic_geometry_fields(context, object, 5, 8, true));
  // The range is stored as the low 16 bits of each end.
  EXPECT_EQ(effects(8).back(), (PropertyBinding{slot("__obj5_radius"), 0xFFF6, 30, effect.radius}));
  // 10 in -10..30 is 20 of 40 steps, so 50.
  EXPECT_EQ(context.slots[slot("__obj5_radius")].value, 50);
}

TEST_F(DynamicFields, WithoutDeclarationsNothingIsBound) {
  ok(dynamic_geometry_fields(context, object_of(R"({"w":10})"), 0, 0, true));
  // An array under `__kav_dynamic` is treated like no declarations at all.
  ok(dynamic_geometry_fields(context, object_of(R"({"__kav_dynamic":[1]})"), 0, 0, true));
  EXPECT_TRUE(context.bind_ids.empty());
  EXPECT_TRUE(context.slots.empty());
}

TEST_F(DynamicFields, StartAngleCollapsesRepeatedCommands) {
  const json object = object_of(R"({"__kav_dynamic":{"start_angle":{"min":0,"max":360,"default":90}}})");
  // The last 4 is not next to the first pair, so it survives the collapsing.
  const std::vector<std::uint32_t> commands{4, 4, 5, 5, 4};
  ok(object_start_angle(context, object, 2, commands));
  const std::uint16_t s = slot("__obj2_start_angle");
  // 90 of 360 is (9000 + 180) / 360, which truncates to 25.
  EXPECT_EQ(context.slots[s].value, 25);
  EXPECT_EQ(effects(4), (std::vector<PropertyBinding>{{s, 0, 360, effect.arc_start}, {s, 0, 360, effect.arc_start}}));
  EXPECT_EQ(effects(5), (std::vector<PropertyBinding>{{s, 0, 360, effect.arc_start}}));
  ASSERT_EQ(context.bind_index.size(), 1u);
  // One bind covers the three commands left after collapsing: 4, 5, 4.
  EXPECT_EQ(context.bind_index[0].ref_count, 3u);

  SceneContext empty = testing_context::make_context(1);
  ok(object_start_angle(empty, object, 2, {}));
  EXPECT_TRUE(empty.bind_ids.empty());
}

TEST_F(DynamicFields, RotationIsADeclaredValueOrAnImageScalar) {
  ok(object_rotation(context, object_of(R"({"__kav_dynamic":{"rotation":{"min":0,"max":3600,"default":900}}})"), 1,
                     3, kSlotValue));
  EXPECT_EQ(effects(3), (std::vector<PropertyBinding>{{slot("__obj1_rotation"), 0, 3600, effect.image_rotation}}));
  // Declared, the slot holds a percentage, 900 of 3600; undeclared, as below, it holds the raw 45
  // and the effect's range is 0, 0.
  EXPECT_EQ(context.slots[slot("__obj1_rotation")].value, 25);

  ok(object_rotation(context, object_of(R"({"rotation":45})"), 2, 6, kSlotValue));
  EXPECT_EQ(effects(6), (std::vector<PropertyBinding>{{slot("__obj2_rotation"), 0, 0, effect.image_rotation}}));
  EXPECT_EQ(context.slots[slot("__obj2_rotation")].value, 45);
  EXPECT_TRUE(context.bind_ids.contains("__obj2_rotation"));
}

TEST_F(DynamicFields, PositionDeclarationsMakeAStaticTransformGroup) {
  // Only `y` is a position key; `w` is there to show that it adds nothing to the group.
  const json object = object_of(R"({"__kav_dynamic":{"y":{"min":-20,"max":20,"default":-5},"w":{"min":0,"max":9,"default":1}}})");
  ok(dynamic_position_group(context, object, 6, DrawBox{10, 20, 60, 40}, 320, 240, 10, 20));
  ASSERT_EQ(context.transform_groups.size(), 1u);
  const std::uint16_t y = slot("__obj6_y");
  // The x slot stays kNone16 because only `y` is declared, and the final 1 is the static flag.
  EXPECT_EQ(context.transform_groups[0], (TransformGroup{Rect16{0, 0, 320, 240}, Rect16{10, 20, 60, 40}, 10, 20,
                                                         kNone16, kNone16, y, 1}));
  EXPECT_EQ(context.slots[y].value, -5);
  EXPECT_FALSE(context.bind_slots.contains("__obj6_x"));
  ASSERT_EQ(context.bind_index.size(), 1u);
  EXPECT_EQ(context.bind_index[0].slot, y);
  EXPECT_EQ(context.bind_index[0].bind_id, context.bind_ids.at("__obj6_y"));
  EXPECT_EQ(context.bind_index[0].ref_count, 1u);
  EXPECT_EQ(context_target_ref_list(context).back(),
            (TargetRef{0, static_cast<std::uint8_t>(ksb::effect_kind::transform_group)}));
  // Object 6 is paired with group 0, the first group of the context.
  EXPECT_EQ(context.dynamic_positions, (std::vector<DynamicPosition>{{6, 0}}));

  // Size declarations alone do not make an object movable, so no group appears.
  SceneContext none = testing_context::make_context(1);
  ok(dynamic_position_group(none, object_of(R"({"__kav_dynamic":{"w":{"min":0,"max":9,"default":1}}})"), 6,
                            DrawBox{}, 320, 240, 0, 0));
  EXPECT_TRUE(none.transform_groups.empty());
}

}  // namespace
}  // namespace kav
