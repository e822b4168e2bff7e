/*
 * Checks which objects and properties are listed for small hand-written scenes. No real lowering
 * runs: each test parses JSON objects, creates a chosen few binds in a fresh context and then asks
 * for the list. Since a property appears only if its bind exists, the binds made beforehand decide
 * what is expected, and they must be in place before the call. The first test compares whole
 * records, including slots and ids; the second compares short text forms of name, codec and range.
 */
#include "compiler/scene/lower/addressable_objects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;
using testing_context::ok;

TEST(AddressableObjects, NamedAndHitObjectsWithTheirBoundProperties) {
  auto parsed = parse_json(R"([
      {"type":"slider","name":"vol","bind":"level","min":0,"max":200},
      {"type":"rect","bg_color":"#FFFFFF","bind":"tint"},
      {"type":"label","text":"x"},
      {"type":"container","name":"row","template":"t","__kav_dynamic":{"w":{"min":0,"max":10,"default":1}}},
      {"type":"toggle","name":"wifi"},
      {"type":"container","name":"empty","template":"t"},
      {"type":"label","name":"caption","text":"hi","bind":"__obj6_text","__kav_dyn_bind_text":"title"}])");
  ASSERT_TRUE(parsed.has_value());
  const auto objects = parsed->get<std::vector<json>>();
  SceneContext context = testing_context::make_context(1);
  // The helpers return the slot, which the expected records use directly; ids are read from the
  // context later.
  const std::uint16_t level = ok(context_bind_value_plain(context, "level", 0));
  const std::uint16_t tint = ok(context_bind_color(context, "tint", 0, 0));
  // Interning "w" for object 3 creates the bind "__obj3_w", the name rule A rebuilds from the
  // declaration's key.
  const std::uint16_t width = ok(context_intern_i32_bind(context, 3, "w", 0));
  const std::uint16_t wifi = ok(context_bind_value_plain(context, "__obj4_value", 0));
  const std::uint16_t enabled = ok(context_enabled_bind(context, 4, true));
  const std::uint16_t title = ok(context_bind_value_plain(context, "title", 0));
  BehaviorTarget hit;
  // Object 1 has no name and is listed as "__hit_1" because of this target. The label at index 2
  // has neither a name nor a target, so it must not appear.
  hit.object = 1;
  context.behavior_targets.push_back(hit);

  // Objects 3 and 5 are in a template. "row" is still listed because it has a bound property,
  // while "empty" has none and is dropped.
  const std::vector<bool> in_template{false, false, false, true, false, true, false};
  const std::vector<AddressableObject> found = lowered_addressable_objects(objects, in_template, context, {});
  // Using at makes a bind that was never created fail loudly instead of comparing against a
  // default id.
  const auto id = [&](const char* bind) { return context.bind_ids.at(bind); };
  // Both orders matter: objects by index, properties by rule, so the toggle gives value, checked,
  // enabled. Its value and checked entries share one slot and id. The caption's text points at
  // "title" because the reserved key overrides its bind.
  const std::vector<AddressableObject> expected{
      {"vol", "slider", false, {{"value", std::nullopt, "range_0_100", "i32", "i32", 0, 200, level, id("level")}}, 0,
       std::nullopt},
      {"__hit_1", "rect", false, {{"color", std::nullopt, "direct", "color", "color", 0, 4294967295, tint, id("tint")}},
       1, std::nullopt},
      {"row", "container", true, {{"w", std::nullopt, "range_0_100", "i32", "i32", 0, 10, width, id("__obj3_w")}}, 3,
       std::nullopt},
      {"wifi", "toggle", false,
       {{"value", std::nullopt, "direct", "i32", "i32", 0, 100, wifi, id("__obj4_value")},
        {"checked", std::nullopt, "bool_0_100", "bool", "i32", 0, 1, wifi, id("__obj4_value")},
        {"enabled", std::nullopt, "bool_0_100", "bool", "i32", 0, 1, enabled, id("__obj4_enabled")}},
       4, std::nullopt},
      {"caption", "label", false, {{"text", std::nullopt, "direct", "text", "text", 0, 4294967295, title, id("title")}},
       6, std::nullopt},
  };
  EXPECT_EQ(found, expected);
}

// Images, needles and clocks offer the properties their widget lowering binds: an image its
// picture opacity, morph, tint and rotation (also when only a rotation precision or filter
// asks for turning), a needle its angle; a declared dynamic rotation is listed once, as
// declared.
TEST(AddressableObjects, ImageAndNeedleProperties) {
  auto parsed = parse_json(R"([
      {"type":"image","name":"pic","rotation":0,"tint":"#FF0000","warp_grid":[[0,0],[1,0],[0,1],[1,1]]},
      {"type":"image","name":"fine","smooth_rotation":true},
      {"type":"needle","name":"gauge"},
      {"type":"image","name":"spun","__kav_dynamic":{"rotation":{"min":0,"max":90,"default":0}}},
      {"type":"clock","name":"clock"}])");
  ASSERT_TRUE(parsed.has_value());
  const auto objects = parsed->get<std::vector<json>>();
  SceneContext context = testing_context::make_context(1);
  // Plain value binds are enough even for the tint, as the codec and range come from the rules and
  // not from the bind. Only the clock's minute hand is bound, so the other two hands must be
  // absent, as must "visible" and "enabled" throughout.
  for (const char* bind : {"__obj0_image_opacity", "__obj0_morph", "__obj0_tint", "__obj0_rotation", "__obj1_rotation",
                           "__obj2_angle", "__obj3_rotation", "__obj4_minute_angle"})
    (void)ok(context_bind_value_plain(context, bind, 0));
  const std::vector<AddressableObject> found =
      lowered_addressable_objects(objects, std::vector<bool>(objects.size(), false), context, {});
  std::vector<std::vector<std::string>> names;
  for (const AddressableObject& object : found) {
    // Each row starts with the object's name, followed by one "name:codec:min..max" string per
    // property in list order.
    names.push_back({object.name});
    for (const AddressableProperty& property : object.properties)
      names.back().push_back(property.name + ":" + property.codec + ":" + std::to_string(property.min) + ".." +
                             std::to_string(property.max));
  }
  // "fine" has no rotation member and turns because of smooth_rotation alone. "spun" shows its
  // declared 0 to 90 once, without the general rotation range beside it.
  const std::vector<std::vector<std::string>> expected{
      {"pic", "image_opacity:direct:0..255", "morph:direct:-100..100", "tint:direct:0..4294967295",
       "rotation:direct:-32768..32767"},
      {"fine", "rotation:direct:-32768..32767"},
      {"gauge", "angle:direct:0..359"},
      {"spun", "rotation:range_0_100:0..90"},
      {"clock", "minute_angle:direct:0..359"},
  };
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kav
