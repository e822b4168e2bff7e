// Shapes, and widgets whose rules read their size, through the built kavc, judged as they are
// drawn: what a style gives a shape counts as written on it, a circle is judged in the box its
// layout gives it, a slider's track, a needle's tail and a tab bar are judged at the size a
// style or a layout gives them, and a refusal names the object and member the author wrote,
// with its range in the user's file, on every road.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using json = nlohmann::json;
using kav::testing::TempDir;

/// A 320 x 240 screen with the root members `root` (each followed by a comma) and `objects`,
/// one object a line: object i stands on line i + 1.
std::string shape_scene(const std::string& root, const std::vector<std::string>& objects) {
  std::string text = R"({"screen":"main","w":320,"h":240,)" + root + R"("objects":[)";
  // The line break comes after the comma, so every object starts at character 0 of its line, and
  // an offset found in the object's string is also its character in the file.
  for (std::size_t i = 0; i < objects.size(); ++i) text += (i == 0 ? "\n" : ",\n") + objects[i];
  return text + "\n]}";
}

// Red 0x12 >> 3 is 2, green 0x34 >> 2 is 13 and blue 0x56 >> 3 is 10; 2 << 11 | 13 << 5 | 10 gives
// 0x1000 + 0x1A0 + 0xA = 0x11AA.
constexpr std::uint64_t kWritten565 = 0x11AA;  // "#123456" in the screen's RGB565

// Each case is built twice, once with the members in a style and once with them on the shape, and
// the two command sections must match byte for byte. The named fields are checked as well, so two
// builds that are wrong in the same way still fail.
TEST(ShapeJointsBuild, WhatAStyleGivesAShapeIsDrawnAsIfWrittenOnIt) {
  const std::string styles = R"("styles":{"fill":{"bg_color":"#123456"},"rounded":{"bg_color":"#123456","radius":6}},)";
  const struct {
    std::string label;
    std::string styled;   ///< the shape taking members from its style
    std::string written;  ///< the same shape with those members written on it
    // The corner radius expected in the drawn command. The circle has no radius member: 20 is half
    // of its 40 pixel side. The rounded rectangle's 6 comes from the style.
    std::uint64_t radius;
  } cases[] = {
      {"a circle whose fill its style gives",
       R"({"type":"shape","shape":"circle","x":20,"y":20,"w":40,"h":40,"style":"fill"})",
       R"({"type":"shape","shape":"circle","x":20,"y":20,"w":40,"h":40,"bg_color":"#123456"})", 20},
      {"a rounded rectangle whose fill and radius its style gives",
       R"({"type":"shape","shape":"round_rect","x":20,"y":20,"w":60,"h":30,"style":"rounded"})",
       R"({"type":"shape","shape":"round_rect","x":20,"y":20,"w":60,"h":30,"bg_color":"#123456","radius":6})", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both scenes name their screen "main", so each build has its own directory and cannot pick up
    // the other's files.
    TempDir styled_dir;
    TempDir written_dir;
    const BuiltScene styled = build_scene(styled_dir.root(), shape_scene(styles, {c.styled}), with_no_passes());
    const BuiltScene written = build_scene(written_dir.root(), shape_scene("", {c.written}), with_no_passes());
    ASSERT_EQ(styled.run.status, 0) << styled.run.err;
    ASSERT_EQ(written.run.status, 0) << written.run.err;
    const std::vector<CommandView> commands = commands_of(styled);
    // Fatal, because the checks below index command 0; a second command would mean that the style
    // changed more than the fill.
    ASSERT_EQ(commands.size(), 1u);
    // A circle has no opcode of its own here: both cases must come out as a rounded fill, the
    // circle with its radius at half its side.
    EXPECT_EQ(commands[0].get(ksb::command::opcode), ksb::opcode::fill_round_rect);
    EXPECT_EQ(param_of(commands[0], ksb::fill_round_rect_params::color), kWritten565);
    EXPECT_EQ(param_of(commands[0], ksb::fill_round_rect_params::radius), c.radius);
    const auto drawn = styled.section(ksb::section::commands);
    const auto reference = written.section(ksb::section::commands);
    // The form of std::equal with four iterators also compares the lengths, so a section that is
    // only a prefix of the other does not pass.
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), reference.begin(), reference.end()));

    // The styled scene then goes through pack, from the ui/main.json that build_scene left in the
    // directory. Only success is asked here; the drawing was compared above.
    const RunResult packed = run_kavc({"pack", (styled_dir / "ui" / "main.json").string(), "-o",
                                       (styled_dir / "pack" / "app.kavb").string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
  }
}

/// Code, path, object index, property and where the range starts, of each finding.
json places(const json& findings) {
  // Starts as an array and not as the default null, so that an empty list of findings compares
  // equal to `[]`.
  json out = json::array();
  // The finding is const, so operator[] cannot add a missing key: every finding must hold each key
  // read here. Only the range may be null, and its start is then null too.
  for (const json& d : findings)
    out.push_back(json{{"code", d["code"]}, {"path", d["path"]}, {"objectIndex", d["objectIndex"]},
                       {"property", d["property"]}, {"message", d["message"]},
                       {"start", d["range"].is_object() ? d["range"]["start"] : json(nullptr)}});
  return out;
}

// Each scene goes through diagnose (findings on stdout), pack (on stderr) and the daemon's preview
// (in the reply). All three must give the same single finding, compared as a whole list, so a
// missing, repeated or extra finding fails.
TEST(ShapeJointsBuild, AShapeIsRefusedAsDrawnWhereTheAuthorWroteIt) {
  // With one column the grid gives its child the container's width, so a circle written 40 x 40 is
  // no longer square when drawn. The stretching column below does the same on its cross axis.
  const std::string grid = R"({"type":"container","x":10,"y":10,"w":300,"h":190,"layout":"grid","grid_columns":1})";
  const std::string stretch =
      R"({"type":"container","x":10,"y":10,"w":300,"h":190,"layout":"column","align_cross":"stretch"})";
  // This container has no layout, so a child keeps the box it is written with. It shows that a
  // circle widened by a layout and one written 300 x 40 get the same refusal.
  const std::string box = R"({"type":"container","x":10,"y":10,"w":300,"h":190})";
  const std::string circle = R"({"type":"shape","shape":"circle","parent":0,"w":40,"h":40,"bg_color":"#123456"})";
  // One message serves all circle cases, because the container is always object 0 and the circle
  // object 1.
  const std::string circle_message = "$.objects[1].type: circle requires equal w and h";
  const struct {
    std::string label;
    std::string root;
    std::vector<std::string> objects;
    std::string code;
    std::string path;
    std::string message;
  } cases[] = {
      {"a circle a one-column grid widens", "", {grid, circle}, "KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type",
       circle_message},
      {"a circle a stretched column widens", "", {stretch, circle}, "KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type",
       circle_message},
      {"the same circle written as wide", "",
       {box, R"({"type":"shape","shape":"circle","parent":0,"x":0,"y":0,"w":300,"h":40,"bg_color":"#123456"})"},
       "KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type", circle_message},
      {"a circle its style makes wide", R"("styles":{"wide":{"w":60,"h":40}},)",
       {box, R"({"type":"shape","shape":"circle","parent":0,"x":0,"y":0,"bg_color":"#123456","style":"wide"})"},
       "KAVC-RS-SHAPE-CIRCLE", "$.objects[1].type", circle_message},
      {"a shape with a bind", "",
       {box, R"({"type":"shape","parent":0,"x":0,"y":0,"w":40,"h":40,"bg_color":"#123456","bind":"level"})"},
       "KAVC-RS-SHAPE-BIND", "$.objects[1].bind",
       "$.objects[1].bind: shape bind is not supported; use a dynamic theme color"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The text is written to disk exactly as built, since the expected range is worked out from
    // the position of the member in this same string.
    const std::string text = shape_scene(c.root, c.objects);
    write_file(dir / "scene.json", text);
    // The range covers the name of the member the path names, on the object's own line.
    const std::string line = c.objects[1];
    // "$.objects[1].type" gives "type" and "$.objects[1].bind" gives "bind"; the same word is the
    // expected property and the name searched for in the line.
    const std::string member = c.path.substr(c.path.rfind('.') + 1);
    const json want = json::array({json{{"code", c.code},
                                        {"path", c.path},
                                        {"objectIndex", 1},
                                        {"property", member},
                                        {"message", c.message},
                                        {"start", {{"line", 2}, {"character", line.find('"' + member + '"') + 1}}}}});
    RunOptions here;
    // The commands run inside the temporary directory, so "scene.json" and "out/app.kavb" resolve
    // there.
    here.cwd = dir.root().string();
    const RunResult diagnosed = run_kavc({"diagnose", "scene.json"}, here);
    EXPECT_EQ(places(printed_findings(diagnosed.out)), want) << diagnosed.out;
    const RunResult packed = run_kavc({"pack", "scene.json", "-o", "out/app.kavb"}, here);
    EXPECT_NE(packed.status, 0);
    EXPECT_EQ(places(printed_findings(packed.err)), want) << packed.err;
    const std::string path = (dir / "scene.json").string();
    // One request is sent and its answer is read at index 1; at() throws if fewer replies came
    // back.
    const auto replies = daemon_replies({json{{"method", "compile/preview"}, {"params", {{"path", path}}}}}, here);
    const json& reply = replies.at(1);
    // A refused scene is still an answered request: "ok" has to be true, and the refusal is in the
    // result's diagnostics.
    ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    EXPECT_EQ(places(reply["result"]["diagnostics"]), want) << reply.dump();
  }
}

// A fault elsewhere in the scene stops the build before shapes, and widgets whose rules read
// their size, are judged as they are drawn; one drawn as it is written is judged in the same
// run all the same, once, and one whose box or members a layout or a style gives waits for the
// fault to be mended.
TEST(ShapeJointsBuild, BesideAnotherFaultAnObjectDrawnAsWrittenIsStillJudged) {
  // The fault that each scene carries as object 0: "colr" is no member of a rect, while the rest
  // of the object is valid, so it adds exactly one finding. Being first, it moves a container to
  // index 1, hence the children's "parent":1.
  const std::string slip = R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000","colr":1})";
  const std::string slip_code = "KAVC-RS-UNSUPPORTED-FIELD";
  const struct {
    std::string label;
    std::string root;
    std::vector<std::string> objects;
    // The codes in the order they are printed. Where the box and members are written on the
    // object, the second rule's code follows the slip's; where a layout or a style gives them, the
    // slip stands alone.
    std::vector<std::string> codes;
  } cases[] = {
      {"a circle written wide", "",
       {slip, R"({"type":"shape","shape":"circle","x":20,"y":20,"w":40,"h":20,"bg_color":"#123456"})"},
       {slip_code, "KAVC-RS-SHAPE-CIRCLE"}},
      {"a shape with a bind, in a plain container", "",
       {slip, R"({"type":"container","x":10,"y":10,"w":100,"h":100})",
        R"({"type":"shape","parent":1,"x":0,"y":0,"w":40,"h":40,"bg_color":"#123456","bind":"b"})"},
       {slip_code, "KAVC-RS-SHAPE-BIND"}},
      {"a circle a column lays out", "",
       {slip, R"({"type":"container","x":10,"y":10,"w":300,"h":190,"layout":"column","align_cross":"stretch"})",
        R"({"type":"shape","shape":"circle","parent":1,"w":40,"h":40,"bg_color":"#123456"})"},
       {slip_code}},
      {"a shape whose fill its style gives", R"("styles":{"fill":{"bg_color":"#123456"}},)",
       {slip, R"({"type":"shape","shape":"circle","x":20,"y":20,"w":40,"h":40,"style":"fill"})"}, {slip_code}},
      {"a slider written square", "", {slip, R"({"type":"slider","x":20,"y":20,"w":40,"h":40})"},
       {slip_code, "KAVC-RS-SLIDER-SIZE"}},
      {"a slider a row grows", "",
       {slip, R"({"type":"container","x":10,"y":10,"w":300,"h":40,"layout":"row"})",
        R"({"type":"slider","parent":1,"h":24,"grow":1})"},
       {slip_code}},
      {"a slider its style sizes", R"("styles":{"wide":{"w":200,"h":24}},)",
       {slip, R"({"type":"slider","style":"wide","x":10,"y":10})"}, {slip_code}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "scene.json", shape_scene(c.root, c.objects));
    RunOptions here;
    here.cwd = dir.root().string();
    for (const char* command : {"diagnose", "pack"}) {
      SCOPED_TRACE(command);
      const bool diagnose = std::string(command) == "diagnose";
      // diagnose writes its findings to the file named by -o, while for pack that option names the
      // bundle and the findings go to stderr. The source read below is chosen to match.
      const RunResult run = run_kavc({command, "scene.json", "-o", diagnose ? "report.json" : "out/app.kavb"}, here);
      // Both commands must fail in every case, as the slip is in every scene.
      EXPECT_NE(run.status, 0);
      const json found = printed_findings(diagnose ? read_file(dir / "report.json") : run.err);
      std::vector<std::string> codes;
      for (const json& d : found) codes.push_back(d["code"]);
      // Comparing the whole ordered list shows that the second rule ran once: a code given twice
      // fails as much as a missing one.
      EXPECT_EQ(codes, c.codes) << found.dump(1);
    }
  }
}

/// The codes of the findings of one severity.
std::vector<std::string> sized_codes_of(const json& findings, std::string_view severity) {
  // A finding without a severity counts as an empty one, so it matches neither "error" nor
  // "warning".
  std::vector<std::string> codes;
  for (const json& d : findings)
    if (d.value("severity", "") == severity) codes.push_back(d.value("code", ""));
  return codes;
}

// Brings the three ways of compiling to one form, so a test can loop over them with the same
// checks.
struct RoadFindings {
  std::string road;
  int status = 0;  ///< the exit status, or 0 and 1 for the daemon's success
  json findings;
};

/// What diagnose, pack and the daemon's preview tell of "scene.json" in `dir`.
std::vector<RoadFindings> sized_findings_on_roads(const TempDir& dir) {
  // The caller must have written "scene.json" into `dir` first. The three roads then run one after
  // another on that same file.
  RunOptions here;
  here.cwd = dir.root().string();
  const RunResult diagnosed = run_kavc({"diagnose", "scene.json"}, here);
  const RunResult packed = run_kavc({"pack", "scene.json", "-o", "out/app.kavb"}, here);
  const std::string path = (dir / "scene.json").string();
  const auto replies = daemon_replies({json{{"method", "compile/preview"}, {"params", {{"path", path}}}}}, here);
  const json& reply = replies.at(1);
  // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
  const json& result = reply["result"];
  // The daemon has no exit status for one request, so its "success" flag is turned into 0 or 1; a
  // missing flag counts as failure.
  return {{"diagnose", diagnosed.status, printed_findings(diagnosed.out)},
          {"pack", packed.status, printed_findings(packed.err)},
          {"daemon compile/preview", result.value("success", false) ? 0 : 1, result["diagnostics"]}};
}

// Both containers are used as object 0. The stretching column hands its width, taken from 300, to
// its children; the row can grow a child along its own width.
const std::string kStretchColumn =
    R"({"type":"container","x":10,"y":10,"w":300,"h":200,"layout":"column","align_cross":"stretch"})";
const std::string kPlainRow = R"({"type":"container","x":10,"y":10,"w":300,"h":40,"layout":"row"})";

// Each widget lacks a width, a height or both on itself, so a rule that read only the written
// members would refuse it. Errors alone are compared: a warning does not fail these cases.
TEST(SizedWidgetJointsBuild, ASizeAStyleOrALayoutGivesIsTheSizeJudged) {
  const struct {
    std::string label;
    std::string root;
    std::vector<std::string> objects;
  } cases[] = {
      {"a slider its style sizes", R"("styles":{"wide":{"w":200,"h":24}},)",
       {R"({"type":"slider","style":"wide","x":10,"y":10,"fg_color":"#FFFFFF"})"}},
      {"a slider a stretching column widens", "",
       {kStretchColumn, R"({"type":"slider","parent":0,"h":24,"fg_color":"#FFFFFF"})"}},
      {"a slider a row grows", "", {kPlainRow, R"({"type":"slider","parent":0,"h":24,"grow":1,"fg_color":"#FFFFFF"})"}},
      {"a needle its style sizes", R"("styles":{"dial":{"w":100,"h":100}},)",
       {R"({"type":"needle","style":"dial","x":10,"y":10,"tail_length":10,"fg_color":"#FFFFFF"})"}},
      {"a page flow its style makes taller than its bar", R"("styles":{"tall":{"w":300,"h":200}},)",
       {R"({"type":"page_flow","style":"tall","x":0,"y":0,"bg_color":"#000000"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "scene.json", shape_scene(c.root, c.objects));
    for (const RoadFindings& road : sized_findings_on_roads(dir)) {
      SCOPED_TRACE(road.road);
      EXPECT_EQ(road.status, 0) << road.findings.dump(1);
      EXPECT_EQ(sized_codes_of(road.findings, "error"), std::vector<std::string>{}) << road.findings.dump(1);
    }
  }
}

// The counterpart of the test above: here the size that a style, a layout or nothing at all gives
// is too small. The needle shows the border on the same 100 x 100 dial: a tail of 10 passes there
// and one of 50 is refused here.
TEST(SizedWidgetJointsBuild, AWidgetTooSmallAsDrawnIsRefusedWhereTheAuthorWroteIt) {
  const std::string track = "slider track is shorter than its knob";
  const std::string tail = "needle tail_length must fit inside its bounding box";
  const struct {
    std::string label;
    std::string root;
    std::vector<std::string> objects;
    std::string code;
    std::string member;  ///< the member the finding names, on object 1
    std::string text;
  } cases[] = {
      {"a slider with no size at all", "",
       {kPlainRow, R"({"type":"slider","x":0,"y":0,"fg_color":"#FFFFFF"})"}, "KAVC-RS-SLIDER-SIZE", "type", track},
      {"a slider its style makes narrow", R"("styles":{"narrow":{"w":20,"h":24}},)",
       {kPlainRow, R"({"type":"slider","style":"narrow","x":0,"y":0,"fg_color":"#FFFFFF"})"}, "KAVC-RS-SLIDER-SIZE",
       "type", track},
      {"a vertical slider a stretching column widens past its height", "",
       {kStretchColumn, R"({"type":"slider","parent":0,"h":24,"vertical":true,"fg_color":"#FFFFFF"})"},
       "KAVC-RS-SLIDER-SIZE", "type", track},
      {"a needle with no size at all", "",
       {kPlainRow, R"({"type":"needle","x":0,"y":0,"fg_color":"#FFFFFF"})"}, "KAVC-RS-NEEDLE-TAIL", "tail_length", tail},
      {"a needle its style sizes, with a long tail", R"("styles":{"dial":{"w":100,"h":100}},)",
       {kPlainRow, R"({"type":"needle","style":"dial","x":0,"y":0,"tail_length":50,"fg_color":"#FFFFFF"})"},
       "KAVC-RS-NEEDLE-TAIL", "tail_length", tail},
      {"a page flow its style makes lower than its bar", R"("styles":{"low":{"w":300,"h":40}},)",
       {kPlainRow, R"({"type":"page_flow","style":"low","x":0,"y":0,"bg_color":"#000000"})"}, "KAVC-RS-PAGE-FLOW-BAR",
       "bar_height", "bar_height must be smaller than the page_flow height"},
      {"a tab view its style makes lower than its bar", R"("font":"ui.ttf","styles":{"low":{"w":300,"h":50}},)",
       {kPlainRow, R"({"type":"tabview","style":"low","x":0,"y":0,"tabs":["1","2"]})"}, "KAVC-RS-PAGE-FLOW-BAR",
       "bar_height", "bar_height must be smaller than the tabview height"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "scene.json", shape_scene(c.root, c.objects));
    // The path names the member the rule names; the range covers that member's name where it
    // is written, or the whole object when the rule reads its default.
    const std::string line = c.objects[1];
    const std::string& member = c.member;
    // "type" is written in every object, so its range starts at 2, after `{"`. "bar_height" is
    // written in none of these, and "tail_length" is missing from the needle without a size; those
    // ranges start at 0, the object's opening brace.
    const std::size_t written = line.find('"' + member + '"');
    const std::size_t start = written == std::string::npos ? 0 : written + 1;
    const std::string path = "$.objects[1]." + member;
    // The message repeats the path before the rule's text, for example "$.objects[1].tail_length:
    // needle tail_length must fit inside its bounding box".
    const json want = json::array({json{{"code", c.code},
                                        {"path", path},
                                        {"objectIndex", 1},
                                        {"property", member},
                                        {"message", path + ": " + c.text},
                                        {"start", {{"line", 2}, {"character", start}}}}});
    for (const RoadFindings& road : sized_findings_on_roads(dir)) {
      SCOPED_TRACE(road.road);
      EXPECT_NE(road.status, 0);
      // Unlike the test of accepted sizes, this compares every finding whatever its severity, so a
      // stray warning beside the refusal fails too.
      EXPECT_EQ(places(road.findings), want) << road.findings.dump(1);
    }
  }
}

}  // namespace
}  // namespace kav::e2e
