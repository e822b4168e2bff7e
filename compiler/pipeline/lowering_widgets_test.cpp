// The scene compile through lowering with the production widget lowering: progress bars in
// both directions, and findings in copied root actions moved back to the action list.

#include <gtest/gtest.h>

#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "format/catalog.h"

namespace kav {
namespace {

// The target is RGB888, so an authored colour such as #112233 keeps its digits in the lowered
// scene. The path s.json only names the file in findings and anchors relative references; the
// scene itself comes from the argument.
std::optional<CompiledScene> compile_text(std::string text, std::vector<Diagnostic>& diagnostics) {
  return compile_scene(SceneSource{std::move(text), std::filesystem::path("s.json"), std::nullopt}, {},
                       pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
}

// The first bar has a bg_color and lowers to two fills, background then level; the second has none
// and lowers to one, hence three commands. The state slots hold percentages: 25 stays 25, while 3
// in the range 0 to 8 becomes 3 / 8 * 100 = 37.5 before rounding.
TEST(LoweringWidgets, ProgressBarsInBothDirections) {
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_text(R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"progress","name":"level","x":10,"y":10,"w":100,"h":10,"bg_color":"#000000","fg_color":"#00FF00",
       "value":25,"bind":"level"},
      {"type":"progress","name":"tank","x":200,"y":10,"w":20,"h":80,"fg_color":"#0000FF","vertical":true,
       "min":0,"max":8,"value":3}]})",
                                                          diagnostics);
  ASSERT_TRUE(scene.has_value()) << ::testing::PrintToString(diagnostics.size());
  EXPECT_TRUE(diagnostics.empty());
  const SceneIr& ir = scene->lowered;
  ASSERT_EQ(ir.commands.size(), 3u);
  const auto& background = std::get<FillRect>(ir.commands[0].params);
  EXPECT_TRUE(background.opaque);
  // The box holds corners, not a size: x 10 plus w 100 gives 110, and y 10 plus h 10 gives 20.
  EXPECT_EQ(ir.commands[0].box, (DrawBox{10, 10, 110, 20}));
  const auto& across = std::get<FillRect>(ir.commands[1].params);
  const auto& up = std::get<FillRect>(ir.commands[2].params);
  EXPECT_EQ(across.value_mode, 1);  // width
  EXPECT_EQ(up.value_mode, 2);      // height
  ASSERT_TRUE(across.state_slot && up.state_slot);
  EXPECT_EQ(ir.state_defaults.at(*across.state_slot).value, 25);
  EXPECT_EQ(ir.state_defaults.at(*up.state_slot).value, 38);  // 37.5 rounds to even
  EXPECT_TRUE(ir.bind_ids.contains("level"));
  EXPECT_TRUE(ir.bind_ids.contains("__obj1_value"));  // a named bar keeps its generated value bind
}

// Both objects take their colour from one theme entry marked dynamic, so the colour has to be read
// from a state slot at run time. Neither object has a second colour, so each lowers to a single
// command.
TEST(LoweringWidgets, ARuntimeThemeColourDrivesABoxAndAThemedBar) {
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_text(R"({"screen":"main","w":320,"h":240,
      "themes":{"live":{"type":"color","default":"#112233","dynamic":true}},
      "objects":[{"type":"rect","name":"back","w":50,"h":50,"bg_color":{"theme":"live"}},
                 {"type":"progress","name":"bar","y":60,"w":100,"h":10,"fg_color":{"theme":"live"},"value":40}]})",
                                                          diagnostics);
  ASSERT_TRUE(scene.has_value()) << ::testing::PrintToString(diagnostics.size());
  const SceneIr& ir = scene->lowered;
  ASSERT_EQ(ir.commands.size(), 2u);
  EXPECT_TRUE(ir.bind_ids.contains("__theme_live"));
  // The bar's fill is the whole box without a value mode: its colour follows the theme and
  // its width the value bind, both as render effects of its command.
  const auto& bar = std::get<FillRect>(ir.commands[1].params);
  EXPECT_EQ(bar.value_mode, 0);
  EXPECT_EQ(bar.state_slot, std::nullopt);
  EXPECT_EQ(ir.commands[1].box, (DrawBox{0, 60, 100, 70}));
  ASSERT_EQ(ir.property_table.spans.size(), 2u);
  // A span is a first index and a count into the shared records. The bar's span covers two
  // records, colour first and then width.
  const PropertySpan span = ir.property_table.spans[1];
  ASSERT_EQ(span.count, 2u);
  const PropertyBinding& colour = ir.property_table.records[span.first];
  const PropertyBinding& width = ir.property_table.records[span.first + 1];
  EXPECT_EQ(colour.slot, ir.property_table.records[ir.property_table.spans[0].first].slot);  // one theme slot
  EXPECT_EQ(ir.state_defaults.at(colour.slot).value, 0x112233);
  // The width runs from 0 to the bar's w of 100, driven by the value slot, which starts at 40.
  EXPECT_EQ(width.from, 0);
  EXPECT_EQ(width.to, 100);
  EXPECT_EQ(ir.state_defaults.at(width.slot).value, 40);
  EXPECT_TRUE(ir.bind_ids.contains("__obj1_value"));
}

// The action gives both target and target_idx, which exclude each other, so the scene is refused
// with a single finding. That finding must lead back to the entry written in the root actions, not
// to the object the action was copied to, so it carries no object index or property.
TEST(LoweringWidgets, AFindingInACopiedRootActionPointsAtTheActionList) {
  std::vector<Diagnostic> diagnostics;
  const std::string text = R"({"screen":"main","w":320,"h":240,
 "actions":[{"src_name":"ok","event":"click","action":"show","target":1,"target_idx":1}],
 "objects":[{"type":"rect","name":"ok","w":10,"h":10,"bg_color":"#FF0000"},
            {"type":"rect","name":"bar","y":20,"w":100,"h":10,"bg_color":"#00FF00"}]})";
  EXPECT_FALSE(compile_text(text, diagnostics).has_value());
  ASSERT_EQ(diagnostics.size(), 1u);
  const Diagnostic& d = diagnostics[0];
  EXPECT_EQ(d.code, "KAVC-RS-ACTION-TARGET");
  EXPECT_EQ(d.message, "$.actions[0]: use only one of target and target_idx");
  EXPECT_EQ(d.path, "$.actions[0].target");
  EXPECT_EQ(d.object_index, std::nullopt);
  EXPECT_EQ(d.property, std::nullopt);
  EXPECT_EQ(d.file, "s.json");
}

}  // namespace
}  // namespace kav
