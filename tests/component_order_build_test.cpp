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

// Two uses of one component from the components folder, then a rect whose child and whose
// button name it by index: either use detaches through `kavc authoring --detach`, its members
// written where it stands. The candidate verifies as the same scene, and built, it draws the
// same commands and answers taps in the same order as the source.
TEST(ComponentOrderBuild, EitherOfTwoUsesDetachesInItsPlaceAndDrawsTheSame) {
  const std::string source = R"({"screen":"main","w":320,"h":240,"objects":[
      {"use":"tile","name":"first","x":20,"y":20},
      {"use":"tile","name":"second","x":20,"y":100},
      {"type":"container","name":"cover","x":60,"y":40,"w":200,"h":120,"bg_color":"#101820"},
      {"type":"rect","parent":2,"x":10,"y":10,"w":40,"h":20,"bg_color":"#F04030"},
      {"type":"button","x":200,"y":200,"w":80,"h":30,"bg_color":"#405060",
       "events":[{"event":"click","action":"hide","target":2}]}]})";
  const kav::testing::TempDir temp;
  write_file(temp.root() / "components" / "tile.json", json::parse(kTile)["tile"].dump());
  const BuiltScene original = build_scene(temp.root() / "source", source, with_no_passes({"--components-dir", "../components"}));
  ASSERT_EQ(original.run.status, 0) << original.run.err;
  write_file(temp.root() / "main.json", source);
  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  const std::string version = json::parse(run_kavc({"authoring", "main.json", "--components-dir", "components"},
                                                   in_folder).out)["source_version"].get<std::string>();
  struct Case {
    int index;
    std::string index_map;
  };
  for (const Case& c : {Case{0, "[0,2,3,4,5]"}, Case{1, "[0,1,3,4,5]"}}) {
    SCOPED_TRACE(c.index);
    const RunResult detached = run_kavc({"authoring", "main.json", "--components-dir", "components", "--detach",
                                         std::to_string(c.index), "--source-version", version},
                                        in_folder);
    ASSERT_EQ(detached.status, 0) << detached.err;
    const json result = json::parse(detached.out);
    EXPECT_EQ(result["index_map"].dump(), c.index_map);
    const std::string candidate = result["candidate"].get<std::string>();
    const json objects = json::parse(candidate)["objects"];
    ASSERT_EQ(objects.size(), 6u);
    // The tile's container where the use stood, its button right after it, the rest moved on.
    EXPECT_EQ(objects[c.index]["type"], "container");
    EXPECT_EQ(objects[c.index + 1]["type"], "button");
    EXPECT_EQ(objects[c.index + 1]["parent"], c.index);
    EXPECT_EQ(objects[4]["parent"], 3);
    EXPECT_EQ(objects[5]["events"][0]["target"], 3);
    write_file(temp.root() / "candidate.json", candidate);
    const RunResult verified = run_kavc({"authoring", "main.json", "--components-dir", "components",
                                         "--verify-candidate", "candidate.json", "--source-version", version},
                                        in_folder);
    ASSERT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(json::parse(verified.out)["equivalent"], true);
    const BuiltScene built = build_scene(temp.root() / ("detached" + std::to_string(c.index)), candidate,
                                         with_no_passes({"--components-dir", "../components"}));
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    for (const SectionSpec& section : {ksb::section::commands, ksb::section::hit_index, ksb::section::action_table}) {
      const auto a = original.section(section);
      const auto b = built.section(section);
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << section.type_code;
    }
  }
}

// The second of two unnamed uses of one component detaches, through `kavc authoring --detach`
// and the daemon's detach alike: its members are written with the names its expansion gave them
// after the first use ("bg_2", "cap_2"), its glass frosting its own picture, so the candidate
// verifies as the same scene and draws the same. The example's second frosted tile is one.
TEST(ComponentOrderBuild, TheSecondOfTwoUnnamedUsesDetachesWithTheNamesItsExpansionGave) {
  const kav::testing::TempDir temp;
  write_opaque_png(temp.root() / "pic.png", 8, 6, 0x40, 0x90);
  write_file(temp.root() / "components" / "frosted.json",
             R"({"objects":[{"type":"image","name":"bg","w":72,"h":56,"image":")" + (temp.root() / "pic.png").string() +
                 R"("},{"type":"glass","x":0,"y":32,"w":72,"h":24,"backdrop":"bg","blur":4},)"
                 R"({"type":"label","name":"cap","x":4,"y":34,"w":64,"h":20,"text":"Hi","fg_color":"#FFFFFF"}]})");
  const std::string source = R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() +
                             R"(","objects":[{"use":"frosted","x":10,"y":10},{"use":"frosted","x":120,"y":10}]})";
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
  const RunResult detached = run_kavc(with({"--detach", "1", "--source-version", version}), in_folder);
  ASSERT_EQ(detached.status, 0) << detached.err;
  const json result = json::parse(detached.out);
  const std::string candidate = result["candidate"].get<std::string>();
  const json objects = json::parse(candidate)["objects"];
  ASSERT_EQ(objects.size(), 4u) << candidate;
  EXPECT_EQ(objects[0]["use"], "frosted");
  EXPECT_EQ(objects[1]["name"], "bg_2");
  EXPECT_EQ(objects[2]["backdrop"], "bg_2");
  EXPECT_EQ(objects[3]["name"], "cap_2");

  // The daemon's detach gives the same candidate.
  const auto replies = daemon_replies({{{"method", "authoring/detach"},
                                        {"params",
                                         {{"text", source},
                                          {"path", (temp.root() / "main.json").string()},
                                          {"componentsDir", (temp.root() / "components").string()},
                                          {"sourceVersion", version},
                                          {"index", 1}}}}},
                                      in_folder);
  ASSERT_TRUE(replies.contains(1));
  EXPECT_EQ(replies.at(1).value("result", json())["candidate"], candidate) << replies.at(1).dump();

  write_file(temp.root() / "candidate.json", candidate);
  const RunResult verified = run_kavc(with({"--verify-candidate", "candidate.json", "--source-version", version}),
                                      in_folder);
  ASSERT_EQ(verified.status, 0) << verified.err;
  const BuiltScene original = build_scene(temp.root() / "source", source, with_no_passes({"--components-dir", "../components"}));
  const BuiltScene built = build_scene(temp.root() / "detached", candidate, with_no_passes({"--components-dir", "../components"}));
  ASSERT_EQ(original.run.status, 0) << original.run.err;
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  EXPECT_EQ(boxes_of(built), boxes_of(original));

  // The example's second frosted tile, which follows the first.
  const fs::path examples = fs::weakly_canonical(fixture_path("../../examples"));
  const fs::path media = examples / "scenes/media.json";
  const std::string components = (examples / "components").string();
  const std::string media_version =
      json::parse(run_kavc({"authoring", media.string(), "--components-dir", components}).out)["source_version"];
  const RunResult tile = run_kavc({"authoring", media.string(), "--components-dir", components, "--detach", "9",
                                   "--source-version", media_version});
  ASSERT_EQ(tile.status, 0) << tile.err;
  const std::string tile_candidate = json::parse(tile.out)["candidate"].get<std::string>();
  const json tile_objects = json::parse(tile_candidate)["objects"];
  EXPECT_EQ(tile_objects[8]["use"], "frosted_tile");
  EXPECT_EQ(tile_objects[9]["name"], "tile_photo_2");
  EXPECT_EQ(tile_objects[10]["backdrop"], "tile_photo_2");
  write_file(temp.root() / "media_candidate.json", tile_candidate);
  const RunResult tile_verified =
      run_kavc({"authoring", media.string(), "--components-dir", components, "--verify-candidate",
                (temp.root() / "media_candidate.json").string(), "--source-version", media_version});
  EXPECT_EQ(tile_verified.status, 0) << tile_verified.err;
}

}  // namespace
}  // namespace kav::e2e::component_order_build
