// Where a component use's members paint and take taps, through the built kavc: in the place
// the use is written, under what the scene writes after it, as if the members were written
// there; inside the instance they keep the component's own order. A use before a dimming
// modal, a card under a later opaque cover, a use inside a row layout, nested uses and a
// component that holds a composite.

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

namespace kav::e2e::component_order_build {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Box = std::vector<std::int64_t>;

/// A 320 x 240 screen with the components `components` (a JSON object) and `objects`.
std::string scene_of(const std::string& components, const std::string& objects) {
  return R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() +
         R"(","components":)" + components + R"(,"objects":[)" + objects + "]}";
}

/// The boxes of the commands in draw order.
std::vector<Box> boxes_of(const BuiltScene& built) {
  std::vector<Box> out;
  for (const CommandView& command : commands_of(built)) out.push_back(command_box(command));
  return out;
}

/// The callback each hit entry calls, front (first tested) to back, by the ids the actions
/// header gives; "-" for an entry that calls none.
std::vector<std::string> callbacks_by_hit_order(const BuiltScene& built, const fs::path& dir) {
  const std::string header = read_file(dir / "out" / "main_actions.h");
  const auto name_of = [&](std::uint64_t id) {
    const std::string value = " " + std::to_string(id) + "\n";
    for (std::size_t at = header.find("#define KAV_ACT_ID_"); at != std::string::npos;
         at = header.find("#define KAV_ACT_ID_", at + 1)) {
      const std::size_t end = header.find('\n', at);
      const std::string line = header.substr(at, end - at + 1);
      if (line.ends_with(value)) return line.substr(19, line.size() - 19 - value.size());
    }
    return std::string("?");
  };
  const auto table = records_of(built.section(ksb::section::action_table), ksb::action_entry::structure);
  std::vector<std::string> out;
  for (const auto& hit : records_of(built.section(ksb::section::hit_index), ksb::hit_index_entry::structure)) {
    std::string called = "-";
    const std::uint64_t first = hit.get(ksb::hit_index_entry::action_first);
    for (std::uint64_t k = first; k < first + hit.get(ksb::hit_index_entry::action_count) && k < table.size(); ++k)
      if (table[k].get(ksb::action_entry::action) == ksb::action::call)
        called = name_of(table[k].get(ksb::action_entry::action_id));
    out.push_back(called);
  }
  return out;
}

constexpr const char* kTile = R"({"tile":{"objects":[
    {"type":"container","w":100,"h":60,"bg_color":"#203040"},
    {"type":"button","x":10,"y":10,"w":80,"h":40,"bg_color":"#405060","callback":"tile_pressed"}]}})";

constexpr const char* kModal = R"(
    {"type":"container","name":"modal","x":0,"y":0,"w":320,"h":240,"bg_color":"#000000","bg_opacity":230,
     "callback":"modal_dismiss"},
    {"type":"button","parent_name":"modal","x":120,"y":100,"w":80,"h":40,"bg_color":"#F0A020",
     "callback":"ok_pressed"})";

TEST(ComponentOrderBuild, AUseBeforeAModalIsDrawnUnderItAndTheModalTakesTheTap) {
  // Built with every draw-list pass off and on: the modal dims, so nothing is culled either way.
  for (const bool passes : {false, true}) {
    SCOPED_TRACE(passes ? "draw-list passes on" : "draw-list passes off");
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(temp.root(), scene_of(kTile, R"({"use":"tile","x":20,"y":20},)" +
                                                                          std::string(kModal)),
                                         passes ? std::vector<std::string>{} : with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    // The tile and its button, then the modal and its OK button above them.
    EXPECT_EQ(boxes_of(built), (std::vector<Box>{{20, 20, 120, 80}, {30, 30, 110, 70}, {0, 0, 320, 240},
                                                 {120, 100, 200, 140}}));
    // A tap meets the OK button, then the modal; the tile's button only behind both.
    EXPECT_EQ(callbacks_by_hit_order(built, temp.root()),
              (std::vector<std::string>{"OK_PRESSED", "MODAL_DISMISS", "TILE_PRESSED"}));
  }
}

TEST(ComponentOrderBuild, ACardUnderALaterOpaqueCoverIsCulledWithItsChild) {
  constexpr const char* kCard = R"({"card":{"objects":[
      {"type":"container","w":120,"h":80,"bg_color":"#203040"},
      {"type":"rect","parent":0,"x":10,"y":10,"w":40,"h":20,"bg_color":"#F04030"}]}})";
  const std::string objects = R"({"use":"card","x":20,"y":20},
      {"type":"container","x":0,"y":0,"w":320,"h":240,"bg_color":"#101010"})";
  const kav::testing::TempDir temp;
  // As written: the card, its child, then the cover.
  const BuiltScene written = build_scene(temp.root(), scene_of(kCard, objects), with_no_passes());
  ASSERT_EQ(written.run.status, 0) << written.run.err;
  EXPECT_EQ(boxes_of(written), (std::vector<Box>{{20, 20, 140, 100}, {30, 30, 70, 50}, {0, 0, 320, 240}}));
  // With occlusion culling on, only the cover is left: nothing of the card shows through it.
  const kav::testing::TempDir culled_dir;
  const BuiltScene culled = build_scene(culled_dir.root(), scene_of(kCard, objects), {"--no-static-bake"});
  ASSERT_EQ(culled.run.status, 0) << culled.run.err;
  EXPECT_EQ(boxes_of(culled), (std::vector<Box>{{0, 0, 320, 240}}));
}

TEST(ComponentOrderBuild, AUseInsideARowIsDrawnInItsPlaceAmongItsSiblings) {
  constexpr const char* kChip = R"({"chip":{"objects":[
      {"type":"container","w":60,"h":40,"bg_color":"#203040"},
      {"type":"button","parent":0,"x":5,"y":5,"w":50,"h":30,"bg_color":"#405060","callback":"chip_pressed"}]}})";
  const std::string objects = R"(
      {"type":"container","name":"row","x":0,"y":0,"w":320,"h":60,"layout":"row","gap":10,"bg_color":"#0C1218"},
      {"type":"rect","parent_name":"row","w":30,"h":40,"bg_color":"#F0A020"},
      {"use":"chip","parent_name":"row"},
      {"type":"rect","parent_name":"row","w":30,"h":40,"bg_color":"#30A0F0"},
      {"type":"container","x":0,"y":0,"w":320,"h":240,"bg_color":"#000000","bg_opacity":200,
       "callback":"cover_tapped"})";
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), scene_of(kChip, objects), with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  // The row lays the chip out between the two rects; its button is drawn with it, before the
  // rect written after the use and the cover.
  EXPECT_EQ(boxes_of(built), (std::vector<Box>{{0, 0, 320, 60},
                                               {0, 0, 30, 40},
                                               {40, 0, 100, 40},
                                               {45, 5, 95, 35},
                                               {110, 0, 140, 40},
                                               {0, 0, 320, 240}}));
  EXPECT_EQ(callbacks_by_hit_order(built, temp.root()), (std::vector<std::string>{"COVER_TAPPED", "CHIP_PRESSED"}));
}

TEST(ComponentOrderBuild, NestedUsesAndAComponentsCompositeStayInTheOuterUsesPlace) {
  // "panel" holds a table (a composite, expanded after the uses) and a use of "tile", then
  // a caption; the scene writes the modal after the panel.
  const std::string components = R"({
      "tile":)" + std::string(json::parse(kTile)["tile"].dump()) + R"(,
      "panel":{"objects":[
        {"type":"container","w":300,"h":200,"bg_color":"#0C1218"},
        {"type":"table","parent":0,"x":10,"y":10,"w":120,"row_height":20,"columns":["A"],"rows":[["1"]],
         "bg_color":"#1C2B3A","header_color":"#2A3A4A"},
        {"use":"tile","parent":0,"x":150,"y":10},
        {"type":"rect","parent":0,"x":10,"y":150,"w":100,"h":20,"bg_color":"#F0A020"}]}})";
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(
      temp.root(), scene_of(components, R"({"use":"panel","x":10,"y":10},)" + std::string(kModal)), with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  const std::vector<Box> boxes = boxes_of(built);
  const auto at = [&](const Box& box) {
    return static_cast<std::size_t>(std::find(boxes.begin(), boxes.end(), box) - boxes.begin());
  };
  const std::size_t panel = at({10, 10, 310, 210});
  const std::size_t table = at({20, 20, 140, 60});
  const std::size_t tile = at({160, 20, 260, 80});
  const std::size_t tile_button = at({170, 30, 250, 70});
  const std::size_t caption = at({20, 160, 120, 180});
  const std::size_t modal = at({0, 0, 320, 240});
  ASSERT_LT(modal, boxes.size()) << ::testing::PrintToString(boxes);
  ASSERT_LT(table, boxes.size()) << ::testing::PrintToString(boxes);
  // The panel's own order: itself, the table with every one of its parts, the tile with its
  // button, the caption; then the modal and its button, last.
  EXPECT_EQ(panel, 0u);
  EXPECT_LT(panel, table);
  EXPECT_LT(table, tile);
  EXPECT_EQ(tile_button, tile + 1);
  EXPECT_EQ(caption, tile_button + 1);
  EXPECT_EQ(modal, caption + 1);
  EXPECT_EQ(boxes.size(), modal + 2);
  for (std::size_t k = table; k < tile; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(boxes[k][0], 20);  // the table's parts, inside its box
    EXPECT_LE(boxes[k][2], 140);
  }
  EXPECT_EQ(callbacks_by_hit_order(built, temp.root()),
            (std::vector<std::string>{"OK_PRESSED", "MODAL_DISMISS", "TILE_PRESSED"}));
}

// A use of a component from the components folder written after a rect whose child and whose
// button name it by index detaches through `kavc authoring --detach`, its members written where
// it stands, which is where the compile meets them. The candidate verifies as the same scene,
// and built, it draws the same commands and answers taps in the same order as the source, as
// does a use with an object written after it or another use before it.
TEST(ComponentOrderBuild, AUseWrittenLastDetachesInItsPlaceAndDrawsTheSame) {
  const std::string source = R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"container","name":"cover","x":60,"y":40,"w":200,"h":120,"bg_color":"#101820"},
      {"type":"rect","parent":0,"x":10,"y":10,"w":40,"h":20,"bg_color":"#F04030"},
      {"type":"button","x":200,"y":200,"w":80,"h":30,"bg_color":"#405060",
       "events":[{"event":"click","action":"hide","target":0}]},
      {"use":"tile","name":"only","x":20,"y":20}]})";
  const kav::testing::TempDir temp;
  write_file(temp.root() / "components" / "tile.json", json::parse(kTile)["tile"].dump());
  const BuiltScene original = build_scene(temp.root() / "source", source, with_no_passes({"--components-dir", "../components"}));
  ASSERT_EQ(original.run.status, 0) << original.run.err;
  write_file(temp.root() / "main.json", source);
  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  const std::vector<std::string> authoring{"authoring", "main.json", "--components-dir", "components"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = authoring;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::string version = json::parse(run_kavc(authoring, in_folder).out)["source_version"].get<std::string>();
  const RunResult detached = run_kavc(with({"--detach", "3", "--source-version", version}), in_folder);
  ASSERT_EQ(detached.status, 0) << detached.err;
  const json result = json::parse(detached.out);
  EXPECT_EQ(result["index_map"].dump(), "[0,1,2,3]");
  const std::string candidate = result["candidate"].get<std::string>();
  const json objects = json::parse(candidate)["objects"];
  ASSERT_EQ(objects.size(), 5u);
  // The tile's container where the use stood, its button right after it.
  EXPECT_EQ(objects[3]["type"], "container");
  EXPECT_EQ(objects[4]["type"], "button");
  EXPECT_EQ(objects[4]["parent"], 3);
  EXPECT_EQ(objects[1]["parent"], 0);
  EXPECT_EQ(objects[2]["events"][0]["target"], 0);
  write_file(temp.root() / "candidate.json", candidate);
  const RunResult verified = run_kavc(with({"--verify-candidate", "candidate.json", "--source-version", version}),
                                      in_folder);
  ASSERT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(json::parse(verified.out)["equivalent"], true);
  const BuiltScene built = build_scene(temp.root() / "detached", candidate, with_no_passes({"--components-dir", "../components"}));
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  for (const SectionSpec& section : {ksb::section::commands, ksb::section::hit_index, ksb::section::action_table}) {
    const auto a = original.section(section);
    const auto b = built.section(section);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << section.type_code;
  }

  // The same use before the cover, or after another use of the tile: its members stand right
  // after its root there too, so it detaches, by the command and the daemon alike, and the
  // candidate draws and answers taps as the source does.
  struct Placed {
    std::string objects;
    std::uint64_t index;
  };
  const Placed placed[] = {
      {R"([{"use":"tile","x":20,"y":20},{"type":"container","x":60,"y":40,"w":200,"h":120,"bg_color":"#101820"}])", 0},
      {R"([{"use":"tile","x":20,"y":20},{"use":"tile","x":20,"y":100}])", 1},
      {R"([{"use":"tile","x":20,"y":20},{"use":"tile","x":20,"y":100}])", 0},
      // A button written after the use hides, by its index, the container written after it.
      {R"([{"use":"tile","x":20,"y":20},{"type":"button","x":200,"y":200,"w":80,"h":30,"bg_color":"#405060",
           "events":[{"event":"click","action":"hide","target":2}]},
          {"type":"container","name":"late","x":60,"y":40,"w":100,"h":60,"bg_color":"#101820"}])", 0},
  };
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.objects + " " + std::to_string(p.index));
    const std::string text = R"({"screen":"main","w":320,"h":240,"objects":)" + p.objects + "}";
    write_file(temp.root() / "main.json", text);
    const std::string text_version = json::parse(run_kavc(authoring, in_folder).out)["source_version"].get<std::string>();
    const RunResult command =
        run_kavc(with({"--detach", std::to_string(p.index), "--source-version", text_version}), in_folder);
    ASSERT_EQ(command.status, 0) << command.err;
    const auto replies = daemon_replies({daemon_request("authoring/detach",
                                                        {{"text", text},
                                                         {"path", (temp.root() / "main.json").string()},
                                                         {"componentsDir", (temp.root() / "components").string()},
                                                         {"sourceVersion", text_version},
                                                         {"index", p.index}})},
                                        in_folder);
    ASSERT_TRUE(replies.contains(1));
    EXPECT_EQ(replies.at(1).value("result", json()), json::parse(command.out)) << replies.at(1).dump();
    const std::string placed_candidate = json::parse(command.out)["candidate"].get<std::string>();
    const BuiltScene from_use =
        build_scene(temp.root() / "placed_source", text, with_no_passes({"--components-dir", "../components"}));
    const BuiltScene from_candidate = build_scene(temp.root() / "placed_candidate", placed_candidate,
                                                  with_no_passes({"--components-dir", "../components"}));
    ASSERT_EQ(from_use.run.status, 0) << from_use.run.err;
    ASSERT_EQ(from_candidate.run.status, 0) << from_candidate.run.err;
    for (const SectionSpec& section : {ksb::section::commands, ksb::section::hit_index, ksb::section::action_table}) {
      const auto a = from_use.section(section);
      const auto b = from_candidate.section(section);
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << section.type_code;
    }
  }
}

// A member a definition places, by name, in a drawer the scene writes after the use stands
// where the use is written, before the drawer: the drawer is refused as it is for the same
// member written out there, at the member's parent name. Written after the drawer, the use
// builds.
TEST(ComponentOrderBuild, AMemberInADrawerWrittenAfterTheUseIsRefusedAsWrittenOut) {
  const std::string definition = R"({"k":{"objects":[{"type":"container","w":100,"h":40,"bg_color":"#203040"},
      {"type":"rect","parent_name":"box","w":10,"h":10,"bg_color":"#FF0000"}]}})";
  const std::string use = R"({"use":"k","name":"u"})";
  const std::string drawer = R"({"type":"drawer","name":"box","x":120,"y":10,"w":80,"h":60})";
  const struct {
    std::string label;
    std::string objects;
    std::vector<std::string> paths;  ///< where KAVC-RS-DRAWER-ORDER is told
  } cases[] = {
      {"the use first", use + "," + drawer, {"$.components.k.objects[1].parent_name"}},
      {"the member written out first",
       R"({"type":"container","name":"u","w":100,"h":40,"bg_color":"#203040"},
          {"type":"rect","parent_name":"box","w":10,"h":10,"bg_color":"#FF0000"},)" + drawer,
       {"$.objects[1].parent_name"}},
      {"the drawer first", drawer + "," + use, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const kav::testing::TempDir temp;
    write_file(temp.root() / "main.json", scene_of(definition, c.objects));
    RunOptions in_folder;
    in_folder.cwd = temp.root().string();
    const RunResult r = run_kavc({"diagnose", "main.json", "--format", "json"}, in_folder);
    std::vector<std::string> paths;
    for (const json& finding : printed_findings(r.out))
      if (finding["code"] == "KAVC-RS-DRAWER-ORDER") paths.push_back(finding["path"].get<std::string>());
    EXPECT_EQ(paths, c.paths) << r.out;
    EXPECT_EQ(r.status, c.paths.empty() ? 0 : 1) << r.out;
  }
}

}  // namespace
}  // namespace kav::e2e::component_order_build
