/*
 * Compiles small scenes through the whole pipeline and checks the component table that comes out
 * with them. A test hands its objects as JSON to one helper, which wraps them in a 320 by 240
 * screen and returns the scene and its diagnostics together; a second helper then finds a
 * component by name. The checks cover which objects become components, their writable properties,
 * their layout and the region they occupy. Expected slots and bind ids are read back from the
 * lowered scene, so the tests do not depend on how lowering numbers them.
 */
#include "compiler/pipeline/component_table.h"

#include <array>

#include <gtest/gtest.h>

#include "compiler/pipeline/kmd_member.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

struct ComponentCompile {
  std::optional<CompiledScene> scene;
  std::vector<Diagnostic> diagnostics;
};

// `objects` is a complete JSON array, while `root` is spliced in just before the "objects" key and
// so has to end with its own comma when it is not empty.
ComponentCompile component_compile(std::string objects, std::string root = "") {
  const std::string text = R"({"screen":"c","w":320,"h":240,)" + root + R"("objects":)" + objects + "}";
  ComponentCompile out;
  out.scene = compile_scene(SceneSource{text, std::nullopt, std::nullopt}, SceneCompileSettings{0, crc32(text), false},
                            pipeline_test::production_services(), out.diagnostics);
  return out;
}

// The pointer refers into `scene.components`, so it is valid only while the scene lives. Null
// means that no component has the name.
const RetainedComponent* component_named(const CompiledScene& scene, std::string_view name) {
  for (const RetainedComponent& c : scene.components)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<std::string> component_property_names(const RetainedComponent& c) {
  std::vector<std::string> names;
  for (const ComponentProperty& p : c.properties) names.push_back(p.name);
  return names;
}

TEST(ComponentTable, NamedObjectsAreComponentsUnnamedPlainOnesAreNot) {
  ComponentCompile c = component_compile(
      R"([{"type":"rect","name":"panel","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
          {"type":"rect","x":20,"y":0,"w":10,"h":10,"bg_color":"#00FF00"}])");
  ASSERT_TRUE(c.scene.has_value()) << (c.diagnostics.empty() ? "" : c.diagnostics[0].message);
  ASSERT_EQ(c.scene->components.size(), 1u);
  EXPECT_EQ(c.scene->components[0].name, "panel");
  EXPECT_EQ(c.scene->components[0].type, "rect");
}

TEST(ComponentTable, BoundTextAndColourBecomeProperties) {
  ComponentCompile c = component_compile(
      R"([{"type":"rect","name":"box","bind":"tone","x":0,"y":40,"w":100,"h":20,"bg_color":"#FF0000"},
          {"type":"rect","x":0,"y":80,"w":50,"h":20,"bg_color":"#333333","events":[{"action":"goto","scene":0}]}])");
  ASSERT_TRUE(c.scene.has_value()) << (c.diagnostics.empty() ? "" : c.diagnostics[0].message);
  const RetainedComponent* box = component_named(*c.scene, "box");
  ASSERT_NE(box, nullptr);
  const ComponentProperty* colour = nullptr;
  for (const ComponentProperty& p : box->properties)
    if (p.name == "color") colour = &p;
  // The property names are printed only when the check fails, and show what the component offers
  // instead of "color".
  ASSERT_NE(colour, nullptr) << ::testing::PrintToString(component_property_names(*box));
  EXPECT_EQ(colour->codec, "direct");
  EXPECT_EQ(colour->value_type, "color");
  EXPECT_EQ(colour->storage, "color");
  // The limit is 0xFFFFFFFF, so a colour may use all 32 bits of its value.
  EXPECT_EQ(colour->max_value, 4294967295);
  EXPECT_EQ(colour->bind, c.scene->lowered.bind_ids.at("tone"));
  // The unnamed rectangle with an action has no writable property: it is no component.
  EXPECT_EQ(component_named(*c.scene, "__hit_1"), nullptr);
  // The count also rules out the second rectangle being in the table under some other name.
  EXPECT_EQ(c.scene->components.size(), 1u);
}

// Feeds a compiled table to the member builder and checks only that it is accepted, not which
// bytes it writes.
TEST(ComponentTable, DeployableMemberOfACompiledScene) {
  ComponentCompile c = component_compile(
      R"([{"type":"rect","name":"box","bind":"tone","x":0,"y":40,"w":100,"h":20,"bg_color":"#FF0000"}])");
  ASSERT_TRUE(c.scene.has_value());
  auto bytes = build_kmd(0, c.scene->components, c.scene->lowered.context_names, 0, c.scene->content_id_seed, false,
                         c.scene->lowered.image_object_count);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
}

TEST(ComponentTable, ReflowContainerListsItsChildren) {
  ComponentCompile c = component_compile(
      R"([{"type":"container","name":"row","x":10,"y":20,"w":200,"h":40,"dynamic_reflow":true,"layout":"row",
           "padding":3,"gap":4},
          {"type":"rect","name":"cell","parent":0,"w":20,"h":20,"margin_left":2,"bg_color":"#FF0000"}])");
  ASSERT_TRUE(c.scene.has_value()) << (c.diagnostics.empty() ? "" : c.diagnostics.back().message);
  const RetainedComponent* row = component_named(*c.scene, "row");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->layout.has_value());
  EXPECT_FALSE(row->layout->vertical);
  // The single "padding" of 3 applies to both ends of the row.
  EXPECT_EQ(row->layout->padding_start, 3);
  EXPECT_EQ(row->layout->padding_end, 3);
  EXPECT_EQ(row->layout->gap, 4);
  EXPECT_EQ(row->layout->x1, 10);
  EXPECT_EQ(row->layout->y1, 20);
  // The far edges are position plus size: 10 + 200 = 210 and 20 + 40 = 60.
  EXPECT_EQ(row->layout->x2, 210);
  EXPECT_EQ(row->layout->y2, 60);
  ASSERT_EQ(row->layout->children.size(), 1u);
  EXPECT_EQ(row->layout->children[0].name, "cell");
  EXPECT_EQ(row->layout->children[0].size, 20);
  // In a row the start side is the left one, so "margin_left" arrives here; the right margin was
  // not given and stays 0.
  EXPECT_EQ(row->layout->children[0].margin_start, 2);
  EXPECT_EQ(row->layout->children[0].margin_end, 0);
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(ComponentRegion, ABoxWithItsShowingSlotsAndSizeBinds) {
  ComponentCompile c = component_compile(
      R"([{"type":"container","name":"panel","x":10,"y":20,"w":200,"h":100,"hidden":true},
          {"type":"rect","name":"bar","parent":0,"x":5,"y":6,"h":8,"bg_color":"#FF0000",
           "w":{"default":30,"min":10,"max":60}},
          {"type":"rect","name":"plain","x":0,"y":200,"w":4,"h":4,"bg_color":"#00FF00"}])");
  ASSERT_TRUE(c.scene.has_value()) << (c.diagnostics.empty() ? "" : c.diagnostics[0].message);
  const RetainedComponent* panel = component_named(*c.scene, "panel");
  const RetainedComponent* bar = component_named(*c.scene, "bar");
  const RetainedComponent* plain = component_named(*c.scene, "plain");
  // The pointers are checked first because the next line reads through them.
  ASSERT_TRUE(panel && bar && plain);
  ASSERT_TRUE(panel->region && bar->region && plain->region);
  const std::map<std::string, std::uint16_t, std::less<>>& slots = c.scene->lowered.component_sources.bind_slots;
  ASSERT_TRUE(slots.contains("__obj1_w"));
  // Key 0 is the panel, the first object of the scene, whose "hidden" flag gives it a showing
  // slot.
  const std::uint16_t shown = c.scene->lowered.component_sources.visibility_slots.at(0);

  const DynamicRegion& p = *panel->region;
  EXPECT_EQ(p.scene_content_id, c.scene->content_id_seed);
  EXPECT_EQ((std::array<std::int64_t, 4>{p.x1, p.y1, p.x2, p.y2}), (std::array<std::int64_t, 4>{10, 20, 210, 120}));
  EXPECT_EQ(p.visible_slots, std::vector<std::uint16_t>{shown});
  EXPECT_EQ(p.group_ref, 0);
  // References hold the slot number plus one, which leaves 0 free to mean that no slot drives the
  // width.
  EXPECT_EQ(p.width_slot_ref, 0);

  // The child is shown through its parent's slot; its width moves within the declared range.
  const DynamicRegion& b = *bar->region;
  // The child's place is relative to its parent: 10 + 5 = 15 and 20 + 6 = 26. The default width of
  // 30 gives the right edge 45, and the height of 8 the bottom edge 34.
  EXPECT_EQ((std::array<std::int64_t, 4>{b.x1, b.y1, b.x2, b.y2}), (std::array<std::int64_t, 4>{15, 26, 45, 34}));
  EXPECT_EQ(b.visible_slots, std::vector<std::uint16_t>{shown});
  EXPECT_EQ(b.width_slot_ref, slots.at("__obj1_w") + 1);
  EXPECT_EQ((std::array<std::int64_t, 2>{b.width_min, b.width_max}), (std::array<std::int64_t, 2>{10, 60}));
  EXPECT_EQ(b.height_slot_ref, 0);

  EXPECT_TRUE(plain->region->visible_slots.empty());
}

}  // namespace
}  // namespace kav
