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
  const std::uint16_t level = ok(context_bind_value_plain(context, "level", 0));
  const std::uint16_t tint = ok(context_bind_color(context, "tint", 0, 0));
  const std::uint16_t width = ok(context_intern_i32_bind(context, 3, "w", 0));
  const std::uint16_t wifi = ok(context_bind_value_plain(context, "__obj4_value", 0));
  const std::uint16_t enabled = ok(context_enabled_bind(context, 4, true));
  const std::uint16_t title = ok(context_bind_value_plain(context, "title", 0));
  BehaviorTarget hit;
  hit.object = 1;
  context.behavior_targets.push_back(hit);

  const std::vector<bool> in_template{false, false, false, true, false, true, false};
  const std::vector<AddressableObject> found = lowered_addressable_objects(objects, in_template, context);
  const std::vector<AddressableObject> expected{
      {"vol", "slider", false, {{"value", std::nullopt, "range_0_100", "i32", "i32", 0, 200, level}}},
      {"__hit_1", "rect", false, {{"color", std::nullopt, "direct", "color", "color", 0, 4294967295, tint}}},
      {"row", "container", true, {{"w", std::nullopt, "range_0_100", "i32", "i32", 0, 10, width}}},
      {"wifi", "toggle", false,
       {{"value", std::nullopt, "direct", "i32", "i32", 0, 100, wifi},
        {"checked", std::nullopt, "bool_0_100", "bool", "i32", 0, 1, wifi},
        {"enabled", std::nullopt, "bool_0_100", "bool", "i32", 0, 1, enabled}}},
      {"caption", "label", false, {{"text", std::nullopt, "direct", "text", "text", 0, 4294967295, title}}},
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace kav
