#include "compiler/pipeline/component_table.h"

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

ComponentCompile component_compile(std::string objects, std::string root = "") {
  const std::string text = R"({"screen":"c","w":320,"h":240,)" + root + R"("objects":)" + objects + "}";
  ComponentCompile out;
  out.scene = compile_scene(SceneSource{text, std::nullopt, std::nullopt}, SceneCompileSettings{0, crc32(text), false},
                            pipeline_test::production_services(), out.diagnostics);
  return out;
}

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
  ASSERT_NE(colour, nullptr) << ::testing::PrintToString(component_property_names(*box));
  EXPECT_EQ(colour->codec, "direct");
  EXPECT_EQ(colour->value_type, "color");
  EXPECT_EQ(colour->storage, "color");
  EXPECT_EQ(colour->max_value, 4294967295);
  EXPECT_EQ(colour->bind, c.scene->lowered.bind_ids.at("tone"));
  // The unnamed rectangle with an action has no writable property: it is no component.
  EXPECT_EQ(component_named(*c.scene, "__hit_1"), nullptr);
  EXPECT_EQ(c.scene->components.size(), 1u);
}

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
  EXPECT_EQ(row->layout->padding_start, 3);
  EXPECT_EQ(row->layout->padding_end, 3);
  EXPECT_EQ(row->layout->gap, 4);
  EXPECT_EQ(row->layout->x1, 10);
  EXPECT_EQ(row->layout->y1, 20);
  EXPECT_EQ(row->layout->x2, 210);
  EXPECT_EQ(row->layout->y2, 60);
  ASSERT_EQ(row->layout->children.size(), 1u);
  EXPECT_EQ(row->layout->children[0].name, "cell");
  EXPECT_EQ(row->layout->children[0].size, 20);
  EXPECT_EQ(row->layout->children[0].margin_start, 2);
  EXPECT_EQ(row->layout->children[0].margin_end, 0);
}

}  // namespace
}  // namespace kav
