// Controls and gauges through the whole scene compile: what the scene checks refuse before
// lowering, what lowering refuses itself, and the values a scene starts with.

#include <gtest/gtest.h>

#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "format/catalog.h"

namespace kav {
namespace {

// Pastes a JSON array of controls into a 320 by 240 scene and compiles it with
// services_without_passes, so the tests can check either the findings or the lowered result. The
// array goes in as it stands, with no escaping, so it must be valid JSON. The caller owns the
// diagnostics vector, which the compile fills. Refused scenes are compared through
// controls_findings, while scenes that compile are read through scene->lowered: its commands,
// state defaults and hit index.
std::optional<CompiledScene> compile_controls(std::string objects, std::vector<Diagnostic>& diagnostics) {
  return compile_scene(SceneSource{R"({"screen":"main","w":320,"h":240,"objects":)" + objects + "}",
                                   std::filesystem::path("controls.json"), std::nullopt},
                       {}, pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
}

// Keeps the order of the findings but leaves out severity and path, so a test that cares about
// those must read the Diagnostic itself, as the arc warning test does.
std::vector<std::string> controls_findings(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.message);
  return out;
}

// The whole list is compared, so a second finding for the same object fails a case just as a
// missing one does.
TEST(LoweringControls, BadInputIsRefusedWithAFinding) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<std::string> findings;
  };
  // Each case isolates one rule. A range of 50 to 50 shows that equal ends are refused, not just
  // reversed ones, and the 1 by 1 clock is square, so only the 16 px minimum can refuse it.
  const Case cases[] = {
      {"a slider whose min is not below its max",
       R"([{"type":"slider","w":200,"h":20,"fg_color":"#00FF00","min":50,"max":50}])",
       {"KAVC-RS-RANGE $.objects[0].min: min must be less than max for ranged controls"}},
      {"an arc with a reversed range", R"([{"type":"arc","w":60,"h":60,"fg_color":"#00FF00","min":10,"max":0}])",
       {"KAVC-RS-RANGE $.objects[0].min: min must be less than max for ranged controls"}},
      {"a one-pixel clock", R"([{"type":"clock","w":1,"h":1,"bg_color":"#FFFFFF"}])",
       {"KAVC-RS-CLOCK-SIZE clock requires a square bounding box of at least 16 px"}},
      {"a clock without a face", R"([{"type":"clock","w":64,"h":64,"fg_color":"#000000"}])",
       {"KAVC-RS-CLOCK-COLOR clock requires bg_color or border_color"}},
      {"a huge spinner", R"([{"type":"spinner","w":30000,"h":30000,"fg_color":"#00FF00"}])",
       {"KAVC-RS-SPINNER-SIZE $.objects[0]: a spinner of 30000 px is larger than the 320 px its animation is "
        "rendered at; make it smaller"}},
      {"a spinner without a colour", R"([{"type":"spinner","w":48,"h":48}])",
       {"KAVC-RS-SPINNER-COLOR spinner requires fg_color"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> diagnostics;
    EXPECT_FALSE(compile_controls(c.objects, diagnostics).has_value());
    EXPECT_EQ(controls_findings(diagnostics), c.findings);
  }
}

TEST(LoweringControls, ValuesOutsideTheirRangeStartAtTheNearestEnd) {
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_controls(
      R"([{"type":"slider","w":200,"h":20,"fg_color":"#00FF00","value":150,"bind":"high"},
          {"type":"slider","y":40,"w":200,"h":20,"fg_color":"#00FF00","min":-10,"max":10,"value":-50,"bind":"low"},
          {"type":"arc","y":80,"w":60,"h":60,"fg_color":"#00FF00","max":200,"value":50,"bind":"quarter"}])",
      diagnostics);
  ASSERT_TRUE(scene.has_value()) << ::testing::PrintToString(controls_findings(diagnostics));
  EXPECT_TRUE(diagnostics.empty());
  const SceneIr& ir = scene->lowered;
  for (const std::string bind : {"high", "low", "quarter"}) EXPECT_TRUE(ir.bind_ids.contains(bind)) << bind;
  // Slider fills and knobs, then the arc, each bound to its slot.
  ASSERT_EQ(ir.commands.size(), 5u);
  // A command without a state slot gives nullopt, which fails the comparison with a number instead
  // of reading a default that is not there.
  const auto slot_value = [&](std::size_t command) {
    const std::optional<std::uint16_t> slot = draw_item_state_slot(ir.commands[command]);
    return slot ? std::optional(ir.state_defaults.at(*slot).value) : std::nullopt;
  };
  // Slots start at a percentage of the range, not at the raw value. The sliders take two commands
  // each, so the controls begin at 0, 2 and 4. The value 150 is held at the top, 100; -50 in -10
  // to 10 is held at the bottom, 0; 50 in 0 to 200 is 25.
  EXPECT_EQ(slot_value(0), 100);
  EXPECT_EQ(slot_value(2), 0);
  EXPECT_EQ(slot_value(4), 25);
}

TEST(LoweringControls, AnArcThatTakesNoInputWarnsAndDropsItsActions) {
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_controls(
      R"([{"type":"arc","w":40,"h":40,"fg_color":"#00FF00","interactive":false,"callback":"turned"}])", diagnostics);
  ASSERT_TRUE(scene.has_value()) << ::testing::PrintToString(controls_findings(diagnostics));
  // Asserted rather than expected, because the next line reads the first element.
  ASSERT_EQ(diagnostics.size(), 1u) << ::testing::PrintToString(controls_findings(diagnostics));
  const Diagnostic& warning = diagnostics[0];
  EXPECT_EQ(warning.code, "KAVC-RS-ARC-INTERACTION");
  EXPECT_EQ(warning.severity, Severity::Warning);
  EXPECT_EQ(warning.message, "$.objects[0]: interactive=false ignores callback/events input actions");
  EXPECT_EQ(warning.path, "$.objects[0].interactive");
  // The callback was given, yet the arc leaves no entry to hit.
  EXPECT_TRUE(scene->lowered.hit_index.empty());
}

}  // namespace
}  // namespace kav
