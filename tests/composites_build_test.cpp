// Composite widgets through the built kavc: every part follows the box layout gives the
// composite, the style and theme colours a composite names reach every part (a dynamic theme
// with its slot and its setter), a theme colour that is none is reported where it is
// defined, table findings name the row or weight at fault, and the same composites in a
// component used twice, in a project of two screens and in the editor daemon.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/font/font_test_support.h"
#include "compiler/support/test_support.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e::composites_build {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Box = std::vector<std::int64_t>;

std::string scene_of(const std::string& root, const std::string& objects) {
  return R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() + "\"" + root +
         R"(,"objects":[)" + objects + "]}";
}

/// The JSON array of findings a command printed.
json printed(const std::string& text) {
  const std::size_t start = text.find('[');
  if (start == std::string::npos) return json::array();
  return json::parse(text.substr(start));
}

/// Each finding as "code path: message".
std::vector<std::string> findings(const RunResult& run) {
  std::vector<std::string> out;
  for (const json& d : printed(run.err + run.out))
    out.push_back(d.value("code", "") + " " + d.value("path", json()).dump() + " " + d.value("message", ""));
  return out;
}

std::vector<CommandView> with_opcode(const std::vector<CommandView>& commands, std::uint64_t opcode) {
  std::vector<CommandView> out;
  for (const CommandView& command : commands)
    if (command.get(ksb::command::opcode) == opcode) out.push_back(command);
  return out;
}

// #204060, #FFFF00 and #102030 in the default target's RGB565.
constexpr std::uint64_t kPanel565 = 0x220C;
constexpr std::uint64_t kYellow565 = 0xFFE0;

// ---- b. Every part of a composite follows its laid-out box --------------------------------

// The composite's own fill is `box`; every other command lies inside it, save a dropdown's
// option panel, which opens below it, and its screen-wide click catcher, and a tab view's later
// pages, which lie beside it, one box wide each, until swiped in: they reach right to `reach`.
void expect_drawn_in(const BuiltScene& built, const Box& box, std::int64_t reach) {
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  const std::vector<CommandView> commands = commands_of(built);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(command_box(commands[0]), box);
  if (reach == 0) reach = box[2];
  std::int64_t right = 0;
  for (const CommandView& command : commands) {
    const Box drawn = command_box(command);
    SCOPED_TRACE(::testing::PrintToString(drawn) + " opcode " + std::to_string(command.get(ksb::command::opcode)));
    if (drawn[0] < -1000) continue;
    EXPECT_GE(drawn[0], box[0]);
    EXPECT_LE(drawn[2], reach);
    right = std::max(right, drawn[2]);
  }
  EXPECT_EQ(right, reach);
}

TEST(CompositesBuild, ADropdownStretchedByItsColumnDrawsEveryPartInItsBox) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), scene_of("", R"(
      {"type":"container","name":"col","x":0,"y":0,"w":220,"h":200,"layout":"column","padding":16,
       "align_cross":"stretch"},
      {"type":"dropdown","name":"pick","parent_name":"col","w":80,"h":30,"options":["a","b"],
       "fg_color":"#FFFFFF"})"),
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  const std::vector<CommandView> commands = commands_of(built);
  // The control, its text and both arrow strokes span the stretched box, 16..204.
  const std::vector<CommandView> fills = with_opcode(commands, ksb::opcode::fill_round_rect);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(command_box(fills[0]), (Box{16, 16, 204, 46}));
  const std::vector<CommandView> strokes = with_opcode(commands, ksb::opcode::draw_line);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(command_box(strokes[0]), (Box{184, 28, 189, 33}));
  EXPECT_EQ(command_box(strokes[1]), (Box{189, 28, 194, 33}));
  // The option panel and its rows are as wide as the control.
  bool panel = false;
  for (const CommandView& fill : fills)
    if (command_box(fill) == Box{16, 50, 204, 110}) panel = true;
  EXPECT_TRUE(panel);
  for (const CommandView& command : commands) {
    const Box box = command_box(command);
    if (box[0] < -1000) continue;  // the panel's click catcher covers the screen
    EXPECT_GE(box[0], 16) << ::testing::PrintToString(box);
    EXPECT_LE(box[2], 204) << ::testing::PrintToString(box);
  }
}

TEST(CompositesBuild, EveryCompositeDrawsInsideTheBoxItsLayoutGivesIt) {
  struct Case {
    const char* name;
    const char* layout;
    const char* composite;
    Box box;  ///< where layout puts the composite
    std::int64_t reach = 0;  ///< how far right its content lies, when past its box: a tab view's pages
  };
  const Case cases[] = {
      {"a dropdown growing in a row", R"("layout":"row","padding":10)",
       R"({"type":"dropdown","parent_name":"box","w":80,"h":30,"grow":1,"options":["a","b"]})",
       Box{10, 0, 290, 30}},
      {"a dropdown in a grid", R"("layout":"grid","grid_columns":2,"padding":10)",
       R"({"type":"dropdown","parent_name":"box","w":80,"h":30,"options":["a","b"]})", Box{10, 10, 150, 40}},
      {"a table in a stretching column", R"("layout":"column","padding":10,"align_cross":"stretch")",
       R"({"type":"table","parent_name":"box","w":100,"columns":["A","B"],"rows":[["1","2"]]})",
       Box{10, 10, 290, 98}},
      {"a table in a grid", R"("layout":"grid","grid_columns":2,"padding":10)",
       R"({"type":"table","parent_name":"box","w":100,"columns":["A","B"],"rows":[["1","2"]]})",
       Box{10, 10, 150, 98}},
      {"a tab view in a stretching row", R"("layout":"row","padding":10,"align_cross":"stretch")",
       R"({"type":"tabview","parent_name":"box","w":100,"h":80,"tabs":["A","B"]})", Box{10, 10, 110, 190}, 210},
      {"a tab view in a grid", R"("layout":"grid","grid_columns":2,"padding":10)",
       R"({"type":"tabview","parent_name":"box","w":100,"h":80,"tabs":["A","B"]})", Box{10, 10, 150, 90}, 290},
      {"a keyboard in a stretching column", R"("layout":"column","align_cross":"stretch")",
       R"({"type":"keyboard","parent_name":"box","w":200,"h":150})", Box{0, 0, 300, 150}},
      {"a keyboard in a grid", R"("layout":"grid","grid_columns":1)",
       R"({"type":"keyboard","parent_name":"box","w":200,"h":150})", Box{0, 0, 300, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(
        temp.root(),
        scene_of("", std::string(R"({"type":"container","name":"box","x":0,"y":0,"w":300,"h":200,)") + c.layout +
                         "}," + c.composite),
        with_no_passes());
    expect_drawn_in(built, c.box, c.reach);
  }
}

// A composite written without the size its layout gives it is drawn at that size: across a
// stretching row or column, along a row it grows in, in a grid cell; as one its style sizes.
TEST(CompositesBuild, ACompositeWithoutASizeIsDrawnInTheBoxItsLayoutGivesIt) {
  struct Case {
    const char* name;
    std::string root;  ///< root members, each after a comma
    std::string layout;
    std::string composite;
    Box box;                 ///< where the composite is drawn
    std::int64_t reach = 0;  ///< how far right its content lies, when past its box: a tab view's pages
  };
  const std::string stretching_column = R"(,"layout":"column","padding":10,"align_cross":"stretch")";
  const std::string stretching_row = R"(,"layout":"row","padding":10,"align_cross":"stretch")";
  const std::string grid = R"(,"layout":"grid","grid_columns":2,"padding":10)";
  const std::string big = R"(,"styles":{"big":{"w":200,"h":150}})";
  const Case cases[] = {
      {"a tab view a row stretches", "", stretching_row,
       R"({"type":"tabview","parent_name":"box","w":100,"tabs":["A","B"]})", Box{10, 10, 110, 190}, 210},
      {"a tab view in a grid cell", "", grid, R"({"type":"tabview","parent_name":"box","h":80,"tabs":["A","B"]})",
       Box{10, 10, 150, 90}, 290},
      {"a tab view its style sizes", big, "", R"({"type":"tabview","parent_name":"box","style":"big","tabs":["A"]})",
       Box{0, 0, 200, 150}},
      {"a table a column stretches", "", stretching_column,
       R"({"type":"table","parent_name":"box","columns":["A","B"],"rows":[["1","2"]]})", Box{10, 10, 290, 98}},
      {"a table in a grid cell", "", grid,
       R"({"type":"table","parent_name":"box","columns":["A","B"],"rows":[["1","2"]]})", Box{10, 10, 150, 98}},
      {"a keyboard a column stretches", "", stretching_column, R"({"type":"keyboard","parent_name":"box","h":150})",
       Box{10, 10, 290, 160}},
      {"a keyboard its style sizes", big, "", R"({"type":"keyboard","parent_name":"box","style":"big"})",
       Box{0, 0, 200, 150}},
      {"a dropdown a row grows", "", R"(,"layout":"row","padding":10)",
       R"({"type":"dropdown","parent_name":"box","h":30,"grow":1,"options":["a","b"]})", Box{10, 0, 290, 30}},
      {"a dropdown in a grid cell", "", grid, R"({"type":"dropdown","parent_name":"box","h":30,"options":["a","b"]})",
       Box{10, 10, 150, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(
        temp.root(),
        scene_of(c.root, R"({"type":"container","name":"box","x":0,"y":0,"w":300,"h":200)" + c.layout + "}," +
                             c.composite),
        with_no_passes());
    expect_drawn_in(built, c.box, c.reach);
  }
}

// The scene of the report: a tab view a stretching column widens builds, on each road; placed
// where the layout does not size it, or where no layout is, it is refused saying so.
TEST(CompositesBuild, ATabViewWithoutAWidthIsRefusedOnlyWhereNoLayoutGivesIt) {
  const auto scene = [](const std::string& column) {
    return scene_of("", R"({"type":"container","name":"col","x":0,"y":0,"w":320,"h":240)" + column + R"(},
        {"type":"tabview","name":"tv","parent_name":"col","h":100,"tabs":["A","B"]})");
  };
  const std::string refusal = "$.objects[1]: tabview requires w and h > 0";
  const struct {
    const char* name;
    std::string column;
    std::string message;  ///< empty: it builds
  } cases[] = {
      {"a stretching column", R"(,"layout":"column","align_cross":"stretch")", ""},
      {"a column that does not stretch", R"(,"layout":"column")",
       refusal + "; the column layout of \"col\" does not size its w (align_cross \"stretch\" would)"},
      {"a plain container", "", refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    write_file(temp / "s.json", scene(c.column));
    RunOptions here;
    here.cwd = temp.root().string();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"diagnose", "s.json"}, std::vector<std::string>{"pack", "s.json", "-o", "app.kavb"}}) {
      SCOPED_TRACE(command[0]);
      const RunResult run = run_kavc(command, here);
      const json found = printed(run.err + run.out);
      if (c.message.empty()) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(found, json::array()) << found.dump(1);
        continue;
      }
      EXPECT_NE(run.status, 0);
      ASSERT_EQ(found.size(), 1u) << found.dump(1);
      EXPECT_EQ(found[0]["code"], "KAVC-RS-TABVIEW");
      EXPECT_EQ(found[0]["message"], c.message);
      EXPECT_EQ(found[0]["path"], "$.objects[1]");
      EXPECT_EQ(found[0]["property"], "w");
    }
    // The editor's preview tells the same.
    const auto replies = daemon_replies(
        {{{"method", "compile/preview"}, {"params", {{"path", (temp / "s.json").string()}}}}}, here);
    const json& preview = replies.at(1)["result"];
    EXPECT_EQ(preview["success"], c.message.empty()) << replies.at(1).dump();
    if (c.message.empty()) {
      EXPECT_EQ(preview["diagnostics"], json::array()) << preview.dump(1);
      continue;
    }
    ASSERT_EQ(preview["diagnostics"].size(), 1u) << preview.dump(1);
    EXPECT_EQ(preview["diagnostics"][0]["message"], c.message);
    EXPECT_EQ(preview["diagnostics"][0]["path"], "$.objects[1]");
  }
}

// A box a layout gives a composite is judged by the composite's own rule, as the same box
// written out is: the same code, at the same object or member, on every road; a refusal of
// its expander adds which box the layout gave.

/// One object a line: object i stands on line i + 1 (line 0 holds the root members).
std::string one_a_line(const std::string& root, const std::vector<std::string>& objects) {
  std::string text = R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() + "\"" + root +
                     R"(,"objects":[)";
  for (std::size_t i = 0; i < objects.size(); ++i) text += (i == 0 ? "\n" : ",\n") + objects[i];
  return text + "\n]}";
}

/// Code, path, property, object index and the line the range starts on, of each error; and its
/// message apart.
struct Told {
  json place;
  std::string message;
};

std::vector<Told> errors_told(const json& found) {
  std::vector<Told> out;
  for (const json& d : found) {
    if (d.value("severity", "") != "error") continue;
    out.push_back({json{{"code", d["code"]},
                        {"path", d["path"]},
                        {"property", d["property"]},
                        {"objectIndex", d["objectIndex"]},
                        {"line", d["range"].is_object() ? d["range"]["start"]["line"] : json(nullptr)}},
                   d.value("message", "")});
  }
  return out;
}

/// What diagnose, pack and the daemon's preview tell of `text`, as "s.json" in `dir`, each road
/// by name: its exit status (the preview's success as 0) and its errors.
std::vector<std::pair<std::string, std::pair<int, std::vector<Told>>>> told_on_roads(const kav::testing::TempDir& dir,
                                                                                     const std::string& text) {
  write_file(dir / "s.json", text);
  RunOptions here;
  here.cwd = dir.root().string();
  const RunResult diagnosed = run_kavc({"diagnose", "s.json"}, here);
  const RunResult packed = run_kavc({"pack", "s.json", "-o", "out/app.kavb"}, here);
  const auto replies =
      daemon_replies({{{"method", "compile/preview"}, {"params", {{"path", (dir / "s.json").string()}}}}}, here);
  const json& preview = replies.at(1)["result"];
  return {{"diagnose", {diagnosed.status, errors_told(printed_findings(diagnosed.out))}},
          {"pack", {packed.status, errors_told(printed_findings(packed.err))}},
          {"daemon compile/preview", {preview.value("success", false) ? 0 : 1, errors_told(preview["diagnostics"])}}};
}

TEST(CompositesBuild, ABoxALayoutGivesIsJudgedByTheCompositesOwnRule) {
  const std::string chat_definition = R"(,"components":{"chat":{"objects":[
      {"type":"container","w":150,"h":100LAYOUT},
      {"type":"rect","parent":0,"w":73,"h":90},
      {"type":"message_list","parent":0LIST}]}})";
  const auto chat = [&](const std::string& layout, const std::string& list) {
    std::string root = chat_definition;
    root.replace(root.find("LAYOUT"), 6, layout);
    root.replace(root.find("LIST"), 4, list);
    return one_a_line(root, {R"({"use":"chat","x":0,"y":0})"});
  };
  const auto in_box = [](const std::string& container, const std::string& composite) {
    return one_a_line("", {R"({"type":"container","name":"box","x":0,"y":0,"w":300,"h":200)" + container + "}",
                           composite});
  };
  const std::string stretching_row = R"(,"layout":"row","align_cross":"stretch")";
  const struct {
    const char* name;
    std::string laid_out;
    std::string written;  ///< the same box written out
    std::string code;
    std::string path;
    std::string given;  ///< the box the layout gives, when the composite's expander refuses it
  } cases[] = {
      {"a message list a component's stretching grid gives 73x90",
       chat(R"(,"layout":"grid","grid_columns":2,"align_cross":"stretch","gap":4)", ""),
       chat("", R"(,"x":77,"y":0,"w":73,"h":90)"), "KAVC-RS-MESSAGE-LIST", "$.components.chat.objects[2]", "73x90"},
      {"a message list a narrow column stretches",
       in_box(R"(,"w":80,"layout":"column","align_cross":"stretch")",
              R"({"type":"message_list","parent":0,"h":150})"),
       in_box(R"(,"w":80)", R"({"type":"message_list","parent":0,"x":0,"y":0,"w":80,"h":150})"),
       "KAVC-RS-MESSAGE-LIST", "$.objects[1]", "80x150"},
      {"a keyboard a low row stretches", in_box(R"(,"h":30)" + stretching_row,
                                                R"({"type":"keyboard","parent":0,"w":200})"),
       in_box("", R"({"type":"keyboard","parent":0,"x":0,"y":0,"w":200,"h":30})"), "KAVC-RS-KEYBOARD",
       "$.objects[1]", "200x30"},
      {"a tab view a stretching grid line gives no height",
       in_box(R"(,"layout":"grid","grid_columns":2,"align_cross":"stretch")",
              R"({"type":"tabview","parent":0,"tabs":["A","B"]})"),
       in_box("", R"({"type":"tabview","parent":0,"x":0,"y":0,"w":150,"h":0,"tabs":["A","B"]})"), "KAVC-RS-TABVIEW",
       "$.objects[1]", "150x0"},
      {"a table a column stretches to no width", in_box(R"(,"w":20,"padding":10,"layout":"column","align_cross":"stretch")",
                                                 R"({"type":"table","parent":0,"columns":["A"],"rows":[["1"]]})"),
       in_box(R"(,"w":20)", R"({"type":"table","parent":0,"x":10,"y":10,"w":0,"columns":["A"],"rows":[["1"]]})"),
       "KAVC-RS-TABLE", "$.objects[1]", "0x88"},
      {"a tab view a low row stretches below its bar", in_box(R"(,"h":40)" + stretching_row,
                                                             R"({"type":"tabview","parent":0,"w":100,"tabs":["A"]})"),
       in_box("", R"({"type":"tabview","parent":0,"x":0,"y":0,"w":100,"h":40,"tabs":["A"]})"),
       "KAVC-RS-PAGE-FLOW-BAR", "$.objects[1].bar_height", ""},
      {"a drop-down a row stretches taller than wide", in_box(stretching_row,
                                                             R"({"type":"dropdown","parent":0,"w":80,"options":["a"]})"),
       in_box("", R"({"type":"dropdown","parent":0,"x":0,"y":0,"w":80,"h":200,"options":["a"]})"),
       "KAVC-RS-DROPDOWN-SIZE", "$.objects[1].w", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir laid_out_dir;
    const kav::testing::TempDir written_dir;
    const auto laid_out = told_on_roads(laid_out_dir, c.laid_out);
    const auto written = told_on_roads(written_dir, c.written);
    for (std::size_t road = 0; road < laid_out.size(); ++road) {
      SCOPED_TRACE(laid_out[road].first);
      const auto& [laid_out_status, laid_out_told] = laid_out[road].second;
      const auto& [written_status, written_told] = written[road].second;
      EXPECT_NE(laid_out_status, 0);
      EXPECT_NE(written_status, 0);
      ASSERT_EQ(written_told.size(), 1u);
      ASSERT_EQ(laid_out_told.size(), 1u);
      EXPECT_EQ(written_told[0].place["code"], c.code);
      EXPECT_EQ(written_told[0].place["path"], c.path);
      EXPECT_EQ(laid_out_told[0].place, written_told[0].place);
      const std::string said = c.given.empty() ? "" : "; layout gives it a " + c.given + " box";
      EXPECT_EQ(laid_out_told[0].message, written_told[0].message + said);
    }
  }
}

// A message box is modal: wherever it is written, in a laid-out, offset or clipping
// container, its backdrop covers the screen and its panel is centred on it; no container
// moves, clips or makes room for it.
TEST(CompositesBuild, AMessageBoxStaysCentredOnTheScreenWhereverItIsWritten) {
  struct Case {
    const char* name;
    const char* container;  ///< the members of the container "box" that holds the message box
    const char* before;     ///< where its siblings sit, when no layout places them
    const char* after;
  };
  const Case cases[] = {
      {"a column", R"("x":10,"y":10,"w":300,"h":190,"layout":"column","padding":12)", "", ""},
      {"a stretching column", R"("x":10,"y":10,"w":300,"h":190,"layout":"column","align_cross":"stretch")", "", ""},
      {"a row", R"("x":30,"y":20,"w":280,"h":190,"layout":"row","padding":8)", "", ""},
      {"a grid", R"("x":10,"y":10,"w":300,"h":190,"layout":"grid","grid_columns":1)", "", ""},
      {"an offset container", R"("x":40,"y":50,"w":200,"h":120,"bg_color":"#1C2B3A")", R"("x":0,"y":0,)",
       R"("x":0,"y":30,)"},
      {"a clipping container", R"("x":40,"y":50,"w":110,"h":60,"bg_color":"#1C2B3A","clip_children":true)",
       R"("x":0,"y":0,)", R"("x":0,"y":30,)"},
  };
  const Box screen{0, 0, 320, 240};
  const Box panel{60, 30, 260, 210};  // 200 x 180, centred on 320 x 240
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const std::string sibling = R"("type":"label","parent_name":"box","w":100,"h":24,"fg_color":"#FFFFFF",)";
    const BuiltScene built = build_scene(
        temp.root(),
        scene_of("", std::string(R"({"type":"container","name":"box",)") + c.container + "},{" + sibling +
                         c.before + R"("text":"Before"},
            {"type":"msgbox","name":"ask","parent_name":"box","w":200,"h":180,"title":"Note","text":"Saved",
             "buttons":["OK"],"hidden":false,"bg_color":"#22384C"},{)" +
                         sibling + c.after + R"("text":"After"})"),
        with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    EXPECT_EQ(findings(built.run), std::vector<std::string>{}) << built.run.err;
    const std::vector<CommandView> commands = commands_of(built);
    ASSERT_FALSE(commands.empty());
    // No group of the container (its clip, a slide) holds the backdrop or the panel.
    const auto groups = records_of(built.section(ksb::section::command_groups), ksb::command_group::structure);
    const auto in_no_group = [&](std::size_t i) {
      return i >= groups.size() || groups[i].get(ksb::command_group::group_id) == 0xFFFF;
    };
    bool backdrop = false;
    bool centred = false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const Box box = command_box(commands[i]);
      const std::uint64_t opcode = commands[i].get(ksb::command::opcode);
      SCOPED_TRACE(::testing::PrintToString(box) + " opcode " + std::to_string(opcode));
      EXPECT_GE(box[0], screen[0]);
      EXPECT_GE(box[1], screen[1]);
      EXPECT_LE(box[2], screen[2]);
      EXPECT_LE(box[3], screen[3]);
      backdrop = backdrop || (opcode == ksb::opcode::fill_rect && box == screen && in_no_group(i));
      centred = centred || (opcode == ksb::opcode::fill_round_rect && box == panel && in_no_group(i));
    }
    EXPECT_TRUE(backdrop) << "no fill covers the screen";
    EXPECT_TRUE(centred) << "the panel is not centred on the screen";
  }
}

// A message box lower than its parts need keeps their places: the title the top of the panel,
// the buttons its foot, and the text what lies between, the panel's height less 154 px. A
// height that leaves the text no room draws no command for it at all, while the backdrop, the
// panel, the title and the buttons are drawn, and the box's one warning says the text will not
// be shown; lower still, the buttons are drawn over the title. With room for a line of it, the
// text is drawn.
TEST(CompositesBuild, AMessageBoxTooLowForItsTextDrawsItsOtherPartsAndNotTheText) {
  const struct {
    std::int64_t h;
    std::vector<std::u32string> runs;  ///< the glyph runs drawn, in order
    std::string warning;               ///< the box's one finding; empty: none
  } cases[] = {
      {140, {U"Delete file", U"Cancel", U"Delete"},
       "KAVC-RS-MSGBOX \"$.objects[0].h\" $.objects[0].h: a msgbox 140 px tall has no room for its text; it will "
       "not be shown (set h to at least 167)"},
      {100, {U"Delete file", U"Cancel", U"Delete"},
       "KAVC-RS-MSGBOX \"$.objects[0].h\" $.objects[0].h: a msgbox 100 px tall has no room for its text; it will "
       "not be shown (set h to at least 167)"},
      {167, {U"Delete file", U"This cannot be undone.", U"Cancel", U"Delete"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(
        temp.root(), R"({"screen":"main","w":480,"h":320,"font":")" + kav::testing::kDejaVuSans.string() +
                         R"(","objects":[{"type":"msgbox","name":"ask","w":260,"h":)" + std::to_string(c.h) +
                         R"(,"title":"Delete file","text":"This cannot be undone.","buttons":["Cancel","Delete"],)"
                         R"("hidden":false,"bg_color":"#22384C"}]})",
        with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    std::vector<std::string> found;
    for (const json& d : printed_findings(built.run.err))
      found.push_back(d.value("code", "") + " " + d.value("path", json()).dump() + " " + d.value("message", ""));
    EXPECT_EQ(found, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning});
    std::vector<std::u32string> runs;
    std::optional<Box> title;
    for (const DrawnRun& run : drawn_runs(built.member, temp / "out")) {
      runs.push_back(run.text);
      if (!title) title = run.box;
    }
    EXPECT_EQ(runs, c.runs);
    // The backdrop covers the screen and the panel is centred on it, whatever its height.
    const std::vector<CommandView> commands = commands_of(built);
    const Box panel{110, (320 - c.h) / 2, 370, (320 - c.h) / 2 + c.h};
    const std::vector<CommandView> fills = with_opcode(commands, ksb::opcode::fill_rect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(command_box(fills[0]), (Box{0, 0, 480, 320}));
    const std::vector<CommandView> rounded = with_opcode(commands, ksb::opcode::fill_round_rect);
    ASSERT_EQ(rounded.size(), 3u);  // the panel and the two buttons
    EXPECT_EQ(command_box(rounded[0]), panel);
    // The buttons stand 76 px above the panel's foot: below 134 px that is over the title.
    ASSERT_TRUE(title.has_value());
    const Box button = command_box(rounded[1]);
    EXPECT_EQ(button[3], panel[3] - 20);
    EXPECT_EQ(button[1] < (*title)[3], c.h < 134) << ::testing::PrintToString(button);
  }
}

// ---- c. Themes and styles reach every part -------------------------------------------------

const std::string kThemed = R"(,"themes":{"panel":"#204060","live":{"type":"color","default":"#204060","dynamic":true}},
    "styles":{"tiny":{"font_size":9,"fg_color":"#FFFF00"}})";

TEST(CompositesBuild, AThemeAndAStyleOnATableAndADropdownReachEveryPart) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), scene_of(kThemed, R"(
      {"type":"table","x":0,"y":0,"w":200,"columns":["A","B"],"rows":[["1","2"]],"style":"tiny",
       "bg_color":{"theme":"panel"},"header_color":{"theme":"panel"},"grid_color":{"theme":"panel"}},
      {"type":"dropdown","x":0,"y":120,"w":100,"h":30,"options":["a","b"],"style":"tiny",
       "bg_color":{"theme":"panel"}})"),
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  const std::vector<CommandView> commands = commands_of(built);
  std::size_t panel_fills = 0;
  for (const CommandView& fill : with_opcode(commands, ksb::opcode::fill_round_rect))
    if (param_of(fill, ksb::fill_round_rect_params::color) == kPanel565) ++panel_fills;
  for (const CommandView& fill : with_opcode(commands, ksb::opcode::fill_rect))
    if (param_of(fill, ksb::fill_rect_params::color) == kPanel565) ++panel_fills;
  // The table, its header, its grid line, the dropdown and its option panel.
  EXPECT_EQ(panel_fills, 5u);
  const std::vector<CommandView> texts = with_opcode(commands, ksb::opcode::draw_glyph_run);
  EXPECT_EQ(texts.size(), 4u + 1u + 2u);  // the table's cells, the dropdown's text and its rows
  for (const CommandView& text : texts) EXPECT_EQ(param_of(text, ksb::draw_glyph_run_params::color), kYellow565);
  for (const CommandView& stroke : with_opcode(commands, ksb::opcode::draw_line))
    EXPECT_EQ(param_of(stroke, ksb::draw_line_params::color), kYellow565);
  // Every text is set at the style's nine pixels: the one font the scene needs.
  const std::string manifest = read_file(temp.root() / "out" / "main.manifest.md");
  EXPECT_NE(manifest.find("`DejaVuSans.ttf` @9px"), std::string::npos) << manifest;
  EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '@'), 1) << manifest;
}

TEST(CompositesBuild, AMessageBoxKeepsItsDynamicThemeWithItsSlotAndSetter) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), scene_of(kThemed, R"(
      {"type":"msgbox","name":"ask","title":"Sure?","buttons":["OK"],"hidden":false,
       "bg_color":{"theme":"live"}})"),
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  // The panel's fill reads the theme's slot, which holds the theme's colour.
  const auto defaults = records_of(built.section(ksb::section::state_defaults), ksb::state_default::structure);
  std::size_t themed = 0;
  for (const CommandView& fill : with_opcode(commands_of(built), ksb::opcode::fill_round_rect)) {
    const std::uint64_t slot = fill.get(ksb::command::state_slot);
    if (slot == 0xFFFF) continue;
    ASSERT_LT(slot, defaults.size());
    EXPECT_EQ(defaults[slot].get(ksb::state_default::color), kPanel565);
    ++themed;
  }
  EXPECT_EQ(themed, 1u);
  // The application sets the theme through the header.
  EXPECT_NE(headers_below(temp.root() / "out").find("kav_main_theme_set_live("), std::string::npos);
}

TEST(CompositesBuild, WhatAThemeOrStyleCannotGiveAPartIsReportedAtTheComposite) {
  struct Case {
    const char* name;
    std::string root;
    std::string objects;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a theme colour that is none is reported in themes, once", R"(,"themes":{"panel":"#12345G"})",
       R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":{"theme":"panel"}},
          {"type":"table","x":0,"y":40,"w":200,"columns":["A"],"rows":[],"bg_color":{"theme":"panel"}})",
       {R"(KAVC-RS-THEMES "$.themes.panel" $.themes.panel: color contains a non-hexadecimal channel)"}},
      {"an unknown theme on a table's header", "",
       R"({"type":"table","x":0,"y":0,"w":200,"columns":["A"],"rows":[],"header_color":{"theme":"nope"}})",
       {R"(KAVC-RS-THEMES "$.objects[0].header_color.theme" $.objects[0].header_color.theme: unknown theme "nope" (defined: []))"}},
      {"a table's colour that is no string", "",
       R"({"type":"table","x":0,"y":0,"w":200,"columns":["A"],"rows":[],"bg_color":255})",
       {R"(KAVC-RS-COLOR-TYPE "$.objects[0].bg_color" color must be a string like #RRGGBB or #RRGGBBAA)"}},
      {"a style member the dropdown has no field for", R"(,"styles":{"wide":{"text_align":"left"}})",
       R"({"type":"dropdown","x":0,"y":0,"w":100,"h":30,"options":["a"],"style":"wide"})",
       {R"(KAVC-RS-UNSUPPORTED-FIELD "$.styles.wide.text_align" $.styles.wide.text_align: field is not supported by dropdown (style of $.objects[0]))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(temp.root(), scene_of(c.root, c.objects));
    EXPECT_NE(built.run.status, 0);
    EXPECT_EQ(findings(built.run), c.want) << built.run.err;
  }
}

// ---- i. Table findings name the row or weight at fault --------------------------------------

TEST(CompositesBuild, TableFindingsNameTheRowOrWeightAtFault) {
  json rows = json::array();
  for (int r = 0; r < 40; ++r) rows.push_back(r == 37 ? json::array({"a"}) : json::array({"a", "b"}));
  struct Case {
    const char* name;
    std::string table;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a bad row 37 of 40", R"("columns":["A","B"],"rows":)" + rows.dump(),
       {R"(KAVC-RS-TABLE-ROWS "$.objects[0].rows[37]" $.objects[0].rows[37]: expected len(columns) strings)"}},
      {"a zero weight", R"("columns":["A","B"],"rows":[],"col_widths":[1,0])",
       {R"(KAVC-RS-TABLE-COL-WIDTHS "$.objects[0].col_widths[1]" $.objects[0].col_widths[1]: must be positive)"}},
      {"one weight for two columns", R"("columns":["A","B"],"rows":[],"col_widths":[1])",
       {R"(KAVC-RS-TABLE-COL-WIDTHS "$.objects[0].col_widths" $.objects[0].col_widths: one positive weight per column)"}},
      {"columns that are no strings: one fault, one finding", R"("columns":[1,2],"rows":[["1","2"]])",
       {R"(KAVC-RS-SCHEMA-FIELD "$.objects[0].columns" $.objects[0].columns: invalid string_list value)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const BuiltScene built =
        build_scene(temp.root(), scene_of("", R"({"type":"table","x":0,"y":0,"w":200,)" + c.table + "}"));
    EXPECT_NE(built.run.status, 0);
    EXPECT_EQ(findings(built.run), c.want) << built.run.err;
  }
}

// The range of a row's or a weight's finding is the row or the weight as the author wrote it.
TEST(CompositesBuild, TableFindingsArePlacedAtTheRowOrWeightWritten) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), scene_of("", "\n"
      R"({"type":"table","x":0,"y":0,"w":200,"columns":["A","B"],"rows":[)" "\n"
      R"(  ["1","2"],)" "\n"
      R"(  ["3"]],)" "\n"
      R"( "col_widths":[1, 0]})"));
  EXPECT_NE(built.run.status, 0);
  const json found = printed(built.run.err + built.run.out);
  ASSERT_EQ(found.size(), 2u) << built.run.err;
  const json row_range = {{"start", {{"line", 3}, {"character", 2}}}, {"end", {{"line", 3}, {"character", 7}}}};
  const json weight_range = {{"start", {{"line", 4}, {"character", 18}}}, {"end", {{"line", 4}, {"character", 19}}}};
  EXPECT_EQ(found[0]["path"], "$.objects[0].rows[1]");
  EXPECT_EQ(found[0]["range"], row_range) << found.dump(1);
  EXPECT_EQ(found[1]["path"], "$.objects[0].col_widths[1]");
  EXPECT_EQ(found[1]["range"], weight_range) << found.dump(1);
}

// ---- j. A grid template too wide for its grid is placed at the grid ------------------------

TEST(CompositesBuild, AGridCellTemplateTooWideIsPlacedAtTheGridsWidth) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), scene_of("", R"(
      {"type":"grid","name":"cells","x":0,"y":0,"w":100,"h":100,"cell_template":"cell","column_count":3,
       "column_gap":6,"item_count":3},
      {"type":"rect","template":"cell","w":30,"h":30,"bg_color":"#FF0000"})"));
  EXPECT_NE(built.run.status, 0);
  const json found = printed(built.run.err + built.run.out);
  ASSERT_EQ(found.size(), 1u) << built.run.err;
  EXPECT_EQ(found[0]["code"], "KAVC-RS-GRID-TEMPLATE-SIZE");
  EXPECT_EQ(found[0]["path"], "$.objects[0].w");
  EXPECT_EQ(found[0]["objectIndex"], 0);
  EXPECT_EQ(found[0]["property"], "w");
}

// ---- Scenes a user writes around them -------------------------------------------------------

/// A card component holding a themed, styled table and dropdown, used twice.
const std::string kCardScene = R"({"screen":"SCREEN","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() +
                               R"(")" + kThemed + R"(,
    "components":{"card":{"params":["title"],"objects":[
      {"type":"container","w":150,"h":200,"layout":"column","padding":4,"align_cross":"stretch"},
      {"type":"table","parent":0,"w":60,"columns":["$title"],"rows":[["1"]],"style":"tiny",
       "bg_color":{"theme":"live"}},
      {"type":"dropdown","parent":0,"w":60,"h":30,"options":["a","b"],"style":"tiny",
       "bg_color":{"theme":"panel"}}]}},
    "objects":[{"use":"card","x":0,"y":0,"title":"Left"},{"use":"card","x":160,"y":0,"title":"Right"}]})";

std::string card_scene(const std::string& screen) {
  std::string text = kCardScene;
  text.replace(text.find("SCREEN"), 6, screen);
  return text;
}

TEST(CompositesBuild, ThemedStyledCompositesInAComponentUsedTwiceBuildAlikeOnEveryRoad) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), card_scene("main"), with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  const std::vector<CommandView> commands = commands_of(built);
  // Each card's parts stay inside its stretched column: 4..146 and 164..306.
  for (const CommandView& command : commands) {
    const Box box = command_box(command);
    if (box[0] < -1000) continue;
    SCOPED_TRACE(::testing::PrintToString(box));
    const bool left = box[0] < 160;
    EXPECT_GE(box[0], left ? 4 : 164);
    EXPECT_LE(box[2], left ? 146 : 306);
  }
  for (const CommandView& text : with_opcode(commands, ksb::opcode::draw_glyph_run))
    EXPECT_EQ(param_of(text, ksb::draw_glyph_run_params::color), kYellow565);
  // Both tables follow the dynamic theme through one setter.
  const std::string headers = headers_below(temp.root() / "out");
  EXPECT_NE(headers.find("kav_main_theme_set_live("), std::string::npos);

  // A project of two such screens packs, and the daemon compiles and previews the scene.
  write_file(temp / "one.json", card_scene("one"));
  write_file(temp / "two.json", card_scene("two"));
  const RunResult pack =
      run_kavc({"pack", (temp / "one.json").string(), (temp / "two.json").string(), "-o", (temp / "app.kavb").string()});
  EXPECT_EQ(pack.status, 0) << pack.out << pack.err;

  const std::string scene = (temp / "one.json").string();
  RunOptions options;
  options.stdin_text = json{{"id", 0}, {"method", "project/open"}, {"params", {{"root", temp.root().string()}}}}.dump() +
                       "\n" +
                       json{{"id", 1}, {"method", "compile/preview"},
                            {"params", {{"root", temp.root().string()}, {"path", scene}}}}
                           .dump() +
                       "\n" +
                       json{{"id", 2}, {"method", "compile/pack"},
                            {"params", {{"scenes", {scene, (temp / "two.json").string()}},
                                        {"output", (temp / "daemon.kavb").string()}}}}
                           .dump() +
                       "\n";
  const RunResult daemon = run_kavc({"daemon"}, options);
  std::vector<json> replies;
  for (std::size_t at = 0; at < daemon.out.size();) {
    const std::size_t end = daemon.out.find('\n', at);
    replies.push_back(json::parse(daemon.out.substr(at, end - at)));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_EQ(replies.size(), 3u) << daemon.out << daemon.err;
  EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
  ASSERT_TRUE(replies[1].value("ok", false)) << replies[1].dump();
  EXPECT_TRUE(replies[1]["result"].value("success", false)) << replies[1].dump();
  ASSERT_TRUE(replies[2].value("ok", false)) << replies[2].dump();
  EXPECT_EQ(replies[2]["result"]["sceneCount"], 2);
}

}  // namespace
}  // namespace kav::e2e::composites_build
