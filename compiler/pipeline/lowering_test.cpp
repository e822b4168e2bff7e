// The scene compile through lowering, with the production widget lowering: small scenes of
// rectangles, containers, layers and every shape kind.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/scene/motion.h"
#include "compiler/scene/passes/draw_list_passes.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

// Compiles small JSON scenes and compares the lowered draw list, or the findings, with exact
// expected values. scene_with pastes an array of objects into a 320 by 240 scene without escaping,
// so the text must be valid JSON. Tests that check the direct result of lowering use
// services_without_passes, while production_services brings in the passes that merge and drop
// commands. The last test compiles nothing and checks only which implementations the production
// services refer to.
std::string scene_with(std::string_view objects) {
  return R"({"screen":"main","w":320,"h":240,"objects":)" + std::string(objects) + "}";
}

// Severity and path are left out, but order and number are kept, so comparing the result with a
// list also catches extra findings.
std::vector<std::string> codes_and_messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.message);
  return out;
}

// Fits containers and plain rects only. A shape of kind rect has false as the third field of its
// FillRect, so the test that expects one writes the item out in full.
DrawItem fill(DrawBox box, std::uint32_t color) {
  return DrawItem{box, FillRect{color, 0, true, 255, 0, 0, std::nullopt}};
}

TEST(SceneLowering, RectanglesContainersLayersAndEveryShapeKind) {
  std::vector<Diagnostic> diagnostics;
  // A parent is the position of an object in the array, so 0 is the container and 2 the layer, and
  // child positions are relative to the parent. The rect at 5,5 in the container at 10,10 starts
  // at 15,15 and, being 20 wide and high, ends at 35,35.
  const std::optional<CompiledScene> scene = compile_scene(
      SceneSource{scene_with(R"([
          {"type":"container","x":10,"y":10,"w":200,"h":100,"bg_color":"#202020"},
          {"type":"rect","parent":0,"x":5,"y":5,"w":20,"h":20,"bg_color":"#FF0000"},
          {"type":"layer","name":"top","x":0,"y":150,"w":320,"h":90},
          {"type":"shape","parent":2,"shape":"rect","w":10,"h":10,"bg_color":"#00FF00"},
          {"type":"shape","parent":2,"shape":"round_rect","x":20,"w":10,"h":10,"radius":3,"bg_color":"#00FF00"},
          {"type":"shape","parent":2,"shape":"circle","x":40,"w":10,"h":10,"bg_color":"#0000FF"},
          {"type":"shape","parent":2,"shape":"ellipse","x":60,"w":20,"h":10,"bg_color":"#0000FF"},
          {"type":"shape","parent":2,"shape":"line","x":90,"w":20,"h":10,"border_color":"#FFFFFF","border_width":2}])"),
                  std::nullopt, std::nullopt},
      {}, pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
  ASSERT_TRUE(scene.has_value()) << ::testing::PrintToString(codes_and_messages(diagnostics));
  EXPECT_TRUE(diagnostics.empty());
  const SceneIr& ir = scene->lowered;
  // Eight objects give seven commands, because the layer draws nothing itself. Boxes hold edges,
  // not sizes. The circle becomes a round rectangle whose radius is half its width, 5 for 10, and
  // the line takes its colour and width from the border properties.
  EXPECT_EQ(ir.commands,
            (std::vector<DrawItem>{
                fill({10, 10, 210, 110}, 0x202020),
                fill({15, 15, 35, 35}, 0xFF0000),
                DrawItem{{0, 150, 10, 160}, FillRect{0x00FF00, 0, false, 255, 0, 0, std::nullopt}},
                DrawItem{{20, 150, 30, 160}, FillRoundRect{0x00FF00, 3, 0, 255, 0, 0, std::nullopt}},
                DrawItem{{40, 150, 50, 160}, FillRoundRect{0x0000FF, 5, 0, 255, 0, 0, std::nullopt}},
                DrawItem{{60, 150, 80, 160}, FillEllipse{0x0000FF, 0, 255, std::nullopt}},
                DrawItem{{90, 150, 110, 160}, DrawLine{0xFFFFFF, 2, 0, 255, std::nullopt}},
            }));
  // The layer is a runtime object: one visibility group over its five shapes.
  ASSERT_EQ(ir.vis_groups.size(), 1u);
  // Commands 0 and 1 belong to the container and its rect, so the layer's range starts at 2.
  EXPECT_EQ(ir.vis_groups[0].first_command, 2u);
  EXPECT_EQ(ir.vis_groups[0].command_count, 5u);
  // The bounds enclose the shapes, not the layer's declared 320 by 90 area: the line ends at 110
  // and all five shapes span 150 to 160.
  EXPECT_EQ(ir.vis_groups[0].bounds, (Rect16{0, 150, 110, 160}));
  // Even the five commands inside the visibility group have kNone16 here, so membership must be
  // read from the group's command range.
  EXPECT_EQ(ir.command_groups, std::vector<std::uint16_t>(7, kNone16));
}

TEST(SceneLowering, WhatThisBuildCannotLowerEndsTheScene) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<std::string> findings;
  };
  // The scenes have no path, so the image is looked up as ./a.png; the second case needs a working
  // directory without such a file.
  const Case cases[] = {
      {"a label without a font", R"([{"type":"label","text":"hi","w":100,"h":20}])",
       {"KAVC-RS-LABEL-FONT label uses text but no font is configured (set scene-level \"font\" or object "
        "\"font\")"}},
      {"a missing image on a box", R"([{"type":"container","w":100,"h":20,"bg_color":"#FF0000","image":"a.png"}])",
       {"KAVC-RS-IMAGE cannot read image ./a.png: No such file or directory (os error 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> diagnostics;
    EXPECT_FALSE(compile_scene(SceneSource{scene_with(c.objects), std::nullopt, std::nullopt}, {},
                               pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics)
                     .has_value());
    EXPECT_EQ(codes_and_messages(diagnostics), c.findings);
  }
}

TEST(SceneLowering, TheDrawListPassesRunInARealCompile) {
  // Two touching red rectangles become one; the blue one under a later opaque rectangle of
  // the same size is culled; the background-coloured one over nothing is dropped.
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_scene(
      SceneSource{R"({"screen":"main","w":320,"h":240,"screen_bg":"#000000","objects":[
          {"type":"rect","x":100,"y":100,"w":10,"h":10,"bg_color":"#000000"},
          {"type":"rect","w":10,"h":10,"bg_color":"#FF0000"},
          {"type":"rect","x":10,"w":10,"h":10,"bg_color":"#FF0000"},
          {"type":"rect","y":50,"w":10,"h":10,"bg_color":"#0000FF"},
          {"type":"rect","y":50,"w":10,"h":10,"bg_color":"#00FF00"}]})",
                  std::nullopt, std::nullopt},
      {}, pipeline_test::production_services(), diagnostics);
  ASSERT_TRUE(scene.has_value()) << ::testing::PrintToString(codes_and_messages(diagnostics));
  EXPECT_TRUE(diagnostics.empty());
  const SceneIr& ir = scene->lowered;
  ASSERT_EQ(ir.commands.size(), 2u);
  // The red boxes share the edge at x 10 and have the same height, so 0 to 10 and 10 to 20 join
  // into 0 to 20.
  EXPECT_EQ(ir.commands[0].box, (DrawBox{0, 0, 20, 10}));
  EXPECT_EQ(ir.commands[1].box, (DrawBox{0, 50, 10, 60}));
  // One entry for each command before the passes. True marks a command that survives, and the
  // number is then its new position; with false the number is just 0. The second red rectangle is
  // therefore false although its area lives on in command 0, and the green one, fourth counting
  // from zero, moves to position 1.
  EXPECT_EQ(ir.command_map,
            (std::vector<CommandMapEntry>{{false, 0}, {true, 0}, {false, 0}, {false, 0}, {true, 1}}));
  // An empty scene has nothing to optimise.
  diagnostics.clear();
  EXPECT_TRUE(compile_scene(SceneSource{scene_with("[]"), std::nullopt, std::nullopt}, {},
                            pipeline_test::production_services(), diagnostics)
                  .has_value());
  EXPECT_TRUE(diagnostics.empty());
}

TEST(SceneLowering, WarningsComeBackWithTheLoweredScene) {
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene =
      compile_scene(SceneSource{scene_with(R"([{"type":"container","w":10,"h":10}])"), std::nullopt, std::nullopt}, {},
                    pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
  // The finding is only a warning, so the compile must still return a scene.
  ASSERT_TRUE(scene.has_value());
  EXPECT_EQ(codes_and_messages(diagnostics),
            std::vector<std::string>{
                "KAVC-RS-EMPTY-VISUAL container has no visual style and no children; it will not be rendered"});
  // The same findings reach the caller's vector and stay with the lowered scene, and the two lists
  // must agree.
  EXPECT_EQ(scene->lowered.diagnostics, diagnostics);
}

TEST(SceneLowering, ProductionServicesLowerWidgetsWithTheDispatcherAndMotion) {
  const SceneServices& services = pipeline_test::production_services();
  // Addresses are compared, so an equal copy would fail: the services must refer to the very
  // objects these functions return.
  EXPECT_EQ(&services.lowering.widgets, &widget_lowering());
  EXPECT_EQ(&services.lowering.fonts, &glyph_pack_scene_fonts());
  EXPECT_EQ(&services.lowering.passes, &scene_draw_list_passes());
  EXPECT_EQ(&services.lowering.animation, &scene_motion_animation());
}

}  // namespace
}  // namespace kav
