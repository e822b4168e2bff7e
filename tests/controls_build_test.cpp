// A screen of controls built end to end by the built kavc: a slider, a toggle and a clock
// become their commands, state slots and touch areas in the scene member.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kControlsScene = R"({"screen":"controls","w":320,"h":240,"objects":[
    {"type":"slider","x":10,"y":10,"w":200,"h":20,"fg_color":"#2080FF","bg_color":"#303030","bind":"level","value":40},
    {"type":"toggle","x":10,"y":50,"w":60,"h":30,"bind":"wifi","checked":true},
    {"type":"clock","x":100,"y":100,"w":100,"h":100,"bg_color":"#FFFFFF","fg_color":"#000000","bind":"time","hour_angle":90}]})";

struct ControlsCommand {
  std::uint8_t opcode = 0;
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const ControlsCommand&, const ControlsCommand&) = default;
};

std::int16_t controls_i16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
}

/// Builds `text` as "<name>.json" with the draw-list passes off and returns its scene member.
ByteBuffer build_controls_member(const fs::path& dir, const std::string& name, std::string_view text) {
  write_file(dir / (name + ".json"), text);
  std::vector<std::string> args{"build", (dir / (name + ".json")).string(), "-o", (dir / "out").string()};
  args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  RunResult r = run_kavc(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_bytes(dir / "out" / (name + ".ksb"));
}

/// Each 32-byte command as its opcode and box.
std::vector<ControlsCommand> controls_commands(std::span<const std::uint8_t> bytes) {
  std::vector<ControlsCommand> seen;
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32)
    seen.push_back({bytes[at], controls_i16(bytes, at + 4), controls_i16(bytes, at + 6), controls_i16(bytes, at + 8),
                    controls_i16(bytes, at + 10)});
  return seen;
}

TEST(ControlsBuild, ASliderToggleAndClockCompileToTheirCommands) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const ByteBuffer member = build_controls_member(dir, "controls", kControlsScene);
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto& commands = sections->at(ksb::section::commands.type_code);
  const std::vector<ControlsCommand> seen = controls_commands(commands.bytes);
  const auto round = static_cast<std::uint8_t>(ksb::opcode::fill_round_rect);
  const auto ellipse = static_cast<std::uint8_t>(ksb::opcode::fill_ellipse);
  const auto needle = static_cast<std::uint8_t>(ksb::opcode::draw_needle);
  std::vector<ControlsCommand> expected{
      {round, 20, 17, 200, 23},   // slider track
      {round, 20, 17, 200, 23},   // its value fill
      {round, 10, 10, 210, 30},   // its knob travels the whole box
      {round, 12, 52, 68, 78},    // toggle track
      {round, 12, 52, 68, 78},    // its knob
      {ellipse, 100, 100, 200, 200},  // the clock face
  };
  const std::pair<int, int> dots[] = {{50, 8}, {71, 14}, {86, 29}, {92, 50}, {86, 71}, {71, 86},
                                      {50, 92}, {29, 86}, {14, 71}, {8, 50}, {14, 29}, {29, 14}};
  for (const auto& [x, y] : dots)
    expected.push_back({ellipse, static_cast<std::int16_t>(100 + x - 1), static_cast<std::int16_t>(100 + y - 1),
                        static_cast<std::int16_t>(100 + x + 2), static_cast<std::int16_t>(100 + y + 2)});
  expected.push_back({needle, 124, 124, 176, 176});
  expected.push_back({needle, 114, 114, 186, 186});
  expected.push_back({needle, 110, 110, 190, 190});
  expected.push_back({ellipse, 148, 148, 153, 153});
  EXPECT_EQ(commands.count, expected.size());
  EXPECT_EQ(seen, expected);
  // The slider, the toggle and the three hands keep their state in slots, and the slider
  // and the toggle answer to touch.
  ASSERT_TRUE(sections->contains(ksb::section::state_defaults.type_code));
  ASSERT_TRUE(sections->contains(ksb::section::behavior_targets.type_code));
  EXPECT_EQ(sections->at(ksb::section::behavior_targets.type_code).count, 2u);
}

TEST(ControlsBuild, CheckboxRadioArcAndNeedleCompileToTheirCommands) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const ByteBuffer member = build_controls_member(dir, "gauges", R"({"screen":"gauges","w":320,"h":240,"objects":[
      {"type":"checkbox","x":10,"y":10,"w":24,"h":24,"fg_color":"#50B878","checked":true},
      {"type":"radio","x":50,"y":10,"w":24,"h":24,"fg_color":"#55A0E8"},
      {"type":"arc","x":100,"y":10,"w":60,"h":60,"bg_color":"#303030","fg_color":"#FF8000","bind":"volume","value":25},
      {"type":"needle","x":200,"y":10,"w":40,"h":40,"fg_color":"#FF0000","angle":45}]})");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto& commands = sections->at(ksb::section::commands.type_code);
  const std::vector<ControlsCommand> seen = controls_commands(commands.bytes);
  const auto round = static_cast<std::uint8_t>(ksb::opcode::fill_round_rect);
  const auto arc = static_cast<std::uint8_t>(ksb::opcode::draw_arc);
  const auto needle = static_cast<std::uint8_t>(ksb::opcode::draw_needle);
  EXPECT_EQ(seen, (std::vector<ControlsCommand>{
                      {round, 10, 10, 34, 34},     // checkbox ring
                      {round, 16, 16, 28, 28},     // its mark
                      {round, 50, 10, 74, 34},     // radio ring
                      {round, 56, 16, 68, 28},     // its mark
                      {arc, 100, 10, 160, 70},     // arc track
                      {arc, 100, 10, 160, 70},     // its value arc
                      {needle, 200, 10, 240, 50},  // the needle
                  }));
  // The checkbox, the radio and the bound arc answer to touch.
  ASSERT_TRUE(sections->contains(ksb::section::behavior_targets.type_code));
  EXPECT_EQ(sections->at(ksb::section::behavior_targets.type_code).count, 3u);
}


// A checkbox or radio with a caption draws its mark as the square at the start of its box
// and its caption beside it, clear of the mark; the whole box, caption included, takes the
// tap. One too narrow for a caption beside its mark is refused by name.
TEST(ControlsBuild, ACheckboxCaptionStandsBesideItsMark) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,
      "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","default_font_size":14,"objects":[
      {"type":"checkbox","x":10,"y":10,"w":200,"h":20,"text":"Remember me","fg_color":"#F0A020","checked":true},
      {"type":"radio","x":10,"y":40,"w":120,"h":24,"text":"Email","fg_color":"#55A0E8"}]})",
                                       kNoDrawListPasses);
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  std::vector<std::vector<std::int64_t>> rounds;
  std::vector<std::vector<std::int64_t>> texts;
  for (const CommandView& command : commands_of(built)) {
    if (command.get(ksb::command::opcode) == ksb::opcode::fill_round_rect) rounds.push_back(command_box(command));
    if (command.get(ksb::command::opcode) == ksb::opcode::draw_glyph_run) texts.push_back(command_box(command));
  }
  EXPECT_EQ(rounds, (std::vector<std::vector<std::int64_t>>{
                        {10, 10, 30, 30},  // the checkbox's ring: the 20 px square at its start
                        {15, 15, 25, 25},  // its mark inside it
                        {10, 40, 34, 64},  // the radio's ring
                        {16, 46, 28, 58},  // its mark
                    }));
  // Each caption lies beside its mark, after the gap, inside its own box.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_GE(texts[0][0], 35);
  EXPECT_LE(texts[0][2], 210);
  EXPECT_GE(texts[1][0], 40);
  EXPECT_LE(texts[1][2], 130);
  // The tap lands anywhere on the box, the caption too (grown to the touch size across it).
  std::vector<std::vector<std::int64_t>> hits;
  for (const auto& hit : records_of(built.section(ksb::section::hit_index), ksb::hit_index_entry::structure)) {
    const auto i16 = [&](const auto& field) { return static_cast<std::int64_t>(static_cast<std::int16_t>(hit.get(field))); };
    hits.push_back({i16(ksb::hit_index_entry::x1), i16(ksb::hit_index_entry::y1), i16(ksb::hit_index_entry::x2),
                    i16(ksb::hit_index_entry::y2)});
  }
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<std::vector<std::int64_t>>{{10, -4, 210, 44}, {10, 28, 130, 76}}));

  const kav::testing::TempDir narrow;
  const BuiltScene refused = build_scene(narrow.root(), R"({"screen":"main","w":320,"h":240,
      "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","default_font_size":14,"objects":[
      {"type":"checkbox","x":10,"y":10,"w":24,"h":24,"text":"Remember me","fg_color":"#F0A020"}]})");
  EXPECT_NE(refused.run.status, 0);
  const json findings = printed_findings(refused.run.err);
  ASSERT_EQ(findings.size(), 1u) << refused.run.err;
  EXPECT_EQ(findings[0].value("code", ""), "KAVC-RS-CHECK-CAPTION");
  EXPECT_EQ(findings[0].value("path", ""), "$.objects[0].w");
  EXPECT_EQ(findings[0].value("message", ""),
            "checkbox caption has no room beside its mark: w 24 leaves nothing after the 30 px its mark and gap "
            "take; make w at least 31 for a caption, or write the text as a label beside it");
}

}  // namespace
}  // namespace kav::e2e
