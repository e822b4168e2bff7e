// What a component use places, through the built kavc, judged against the same objects
// written directly in the scene: a grid's or list's template draws where its cell or row is
// wherever the use stands (the use moves the grid or list, never the template's commands, hits
// and bounds); a glass finds a backdrop a use made before it, in the order the scene is
// expanded, and one whose backdrop picture cannot be read is told once, at the image; and a
// goto a use brings gets the findings the same goto gets written in the scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e::use_members {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

json screen(const std::string& name, json objects, json components = json()) {
  json scene{{"screen", name}, {"w", 320}, {"h", 240}, {"objects", std::move(objects)}};
  if (!components.is_null()) scene["components"] = std::move(components);
  return scene;
}

RunResult run_in(const fs::path& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.string();
  return run_kavc(args, options);
}

std::int64_t signed16(std::uint64_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

/// One template record as the device reads it: its box and the boxes of its own commands and
/// hit regions.
struct DrawnTemplate {
  std::vector<std::int64_t> box;
  std::vector<std::vector<std::int64_t>> commands;
  std::vector<std::vector<std::int64_t>> hits;
  friend bool operator==(const DrawnTemplate&, const DrawnTemplate&) = default;
};

void PrintTo(const DrawnTemplate& t, std::ostream* out) {
  *out << "box " << ::testing::PrintToString(t.box) << " commands " << ::testing::PrintToString(t.commands)
       << " hits " << ::testing::PrintToString(t.hits);
}

/// What one packed screen drew: the screen's own commands (opcode and box), its templates, the
/// findings printed and the templates header.
struct Drawn {
  RunResult run;
  std::vector<std::vector<std::int64_t>> screen_commands;
  std::vector<DrawnTemplate> templates;
  json findings;
  std::string headers;
};

/// Packs `scene` (written as "main.json") in `dir` and reads back what it drew.
Drawn pack_screen(const fs::path& dir, const json& scene) {
  write_file(dir / "main.json", scene.dump(1));
  Drawn drawn;
  drawn.run = run_in(dir, with_no_passes({"pack", "main.json", "-o", "out/app.kavb"}));
  drawn.findings = printed_findings(drawn.run.err);
  if (drawn.run.status != 0) return drawn;
  drawn.headers = headers_below(dir / "out");
  BuiltScene built;
  built.member = read_bytes(dir / "out" / "scene0" / (scene.at("screen").get<std::string>() + ".ksb"));
  auto sections = parse_section_directory(format_catalog().ksb, built.member);
  EXPECT_TRUE(sections.has_value());
  if (!sections) return drawn;
  built.sections = std::move(*sections);
  const std::vector<CommandView> commands = commands_of(built);
  const auto hits = records_of(built.section(ksb::section::hit_index), ksb::hit_index_entry::structure);
  std::vector<bool> in_template(commands.size(), false);
  for (const auto& entry : records_of(built.section(ksb::section::templates), ksb::template_entry::structure)) {
    namespace t = ksb::template_entry;
    DrawnTemplate one{{signed16(entry.get(t::x1)), signed16(entry.get(t::y1)), signed16(entry.get(t::x2)),
                       signed16(entry.get(t::y2))}};
    for (std::uint64_t c = entry.get(t::cmd_first); c < entry.get(t::cmd_first) + entry.get(t::cmd_count); ++c) {
      if (c >= commands.size()) break;
      one.commands.push_back(command_box(commands[c]));
      in_template[c] = true;
    }
    for (std::uint64_t h = entry.get(t::hit_first); h < entry.get(t::hit_first) + entry.get(t::hit_count); ++h) {
      if (h >= hits.size()) break;
      namespace e = ksb::hit_index_entry;
      one.hits.push_back({signed16(hits[h].get(e::x1)), signed16(hits[h].get(e::y1)), signed16(hits[h].get(e::x2)),
                          signed16(hits[h].get(e::y2))});
    }
    drawn.templates.push_back(std::move(one));
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    if (in_template[c]) continue;
    std::vector<std::int64_t> command{static_cast<std::int64_t>(commands[c].get(ksb::command::opcode))};
    for (std::int64_t v : command_box(commands[c])) command.push_back(v);
    drawn.screen_commands.push_back(std::move(command));
  }
  return drawn;
}

/// The code and message of each finding.
std::vector<std::string> finding_texts(const json& findings) {
  std::vector<std::string> out;
  for (const json& f : findings)
    out.push_back(f.is_object() ? f.value("code", "") + " " + f.value("message", "") : f.dump());
  return out;
}

// A grid or list of a component draws, wherever its use stands and however many uses there
// are, as the same grid or list written at the use's place in the scene: the grid or list is
// moved, its template's commands, hits and bounds count from the corner of its cell or row.
TEST(UseMembersBuild, AGridOrListTemplateInAComponentDrawsWhereItsCellIsWhereverTheUseStands) {
  const json cell = json::parse(
      R"({"type":"rect","template":"cell","name":"cell","w":70,"h":40,"bg_color":"#2A3A4A","callback":"tapped"})");
  const json grid = json::parse(
      R"({"type":"grid","name":"grid","w":150,"h":100,"cell_template":"cell","column_count":2,"item_count":4})");
  const json row = json::parse(R"({"type":"rect","template":"row","name":"row","w":150,"h":30,"bg_color":"#22384C"})");
  const json mark = json::parse(R"({"type":"rect","name":"mark","x":4,"y":4,"w":10,"h":10,"bg_color":"#FF0000"})");
  const json list = json::parse(
      R"({"type":"list","name":"list","w":150,"h":90,"item_height":30,"row_template":"row","item_count":5})");
  // `what` placed at (x, y) and named with `use`'s prefix, as a named use names its members.
  const auto at = [](json what, int x, int y) {
    what["x"] = x;
    what["y"] = y;
    return what;
  };
  const auto named = [](json what, const std::string& use) {
    for (const char* key : {"name", "template", "cell_template", "row_template", "parent_name"})
      if (what.contains(key)) what[key] = use + "_" + what[key].get<std::string>();
    return what;
  };
  const auto under = [](json what, const std::string& parent) {
    what["parent_name"] = parent;
    return what;
  };
  json narrow_row = row;
  narrow_row["w"] = 140;
  struct Case {
    std::string name;
    json definition;  ///< the component's objects
    json uses;
    json written;  ///< the same written directly in the scene
    std::vector<DrawnTemplate> templates;
    std::vector<std::string> findings = {};
  };
  const DrawnTemplate cell_drawn{{0, 0, 70, 40}, {{0, 0, 70, 40}}, {{0, 0, 70, 40}}};
  const DrawnTemplate row_drawn{{0, 0, 150, 30}, {{0, 0, 150, 30}, {4, 4, 14, 14}}, {}};
  const json frame = json::parse(R"({"type":"container","name":"frame","w":200,"h":150})");
  const Case cases[] = {
      {"a grid then its template, used at (0, 0) and at (160, 120)",
       json::array({grid, cell}),
       json::array({{{"use", "gal"}, {"name", "g1"}, {"x", 0}, {"y", 0}},
                    {{"use", "gal"}, {"name", "g2"}, {"x", 160}, {"y", 120}}}),
       json::array({at(named(grid, "g1"), 0, 0), named(cell, "g1"), at(named(grid, "g2"), 160, 120),
                    named(cell, "g2")}),
       {cell_drawn, cell_drawn}},
      {"the template first, the grid beside it, used once at (20, 30)",
       json::array({cell, grid}),
       json::array({{{"use", "gal"}, {"name", "g1"}, {"x", 20}, {"y", 30}}}),
       json::array({named(cell, "g1"), at(named(grid, "g1"), 20, 30)}),
       {cell_drawn}},
      {"a grid and its template inside the component's frame, used at (40, 50)",
       json::array({frame, grid, cell}),
       json::array({{{"use", "gal"}, {"name", "g1"}, {"x", 40}, {"y", 50}}}),
       json::array({at(json::parse(R"({"type":"container","name":"g1","w":200,"h":150})"), 40, 50),
                    under(named(grid, "g1"), "g1"), named(cell, "g1")}),
       {cell_drawn}},
      {"a list and its row template with a mark in the row, used at (160, 100)",
       json::array({list, row, under(mark, "row")}),
       json::array({{{"use", "gal"}, {"name", "s1"}, {"x", 160}, {"y", 100}}}),
       json::array({at(named(list, "s1"), 160, 100), named(row, "s1"), named(under(mark, "row"), "s1")}),
       {row_drawn}},
      {"a row narrower than its list is refused wherever the use stands",
       json::array({list, narrow_row, under(mark, "row")}),
       json::array({{{"use", "gal"}, {"name", "s1"}, {"x", 160}, {"y", 100}}}),
       json::array({at(named(list, "s1"), 160, 100), named(narrow_row, "s1"), named(under(mark, "row"), "s1")}),
       {},
       {"KAVC-RS-ROW-TEMPLATE-SIZE template s1_row size 140x30 does not match viewport row"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    const Drawn used = pack_screen(temp / "used", screen("main", c.uses, {{"gal", {{"objects", c.definition}}}}));
    const Drawn written = pack_screen(temp / "written", screen("main", c.written));
    EXPECT_EQ(finding_texts(used.findings), c.findings) << used.run.err;
    EXPECT_EQ(finding_texts(written.findings), c.findings) << written.run.err;
    if (!c.findings.empty()) continue;
    ASSERT_EQ(used.run.status, 0) << used.run.err;
    ASSERT_EQ(written.run.status, 0) << written.run.err;
    EXPECT_EQ(used.templates, c.templates);
    EXPECT_EQ(used.templates, written.templates);
    EXPECT_EQ(used.screen_commands, written.screen_commands);
  }
}

// What a component's template holds wrong (a row that does not match its list, more dynamic
// texts than a row may carry, a message row without its slots) is the definition's fault: told
// once, in the definition's file, whether one use or three make it, and placed as the same
// objects written in the scene place it (the list's width or row height, the template's root).
TEST(UseMembersBuild, ATemplatesFaultInAComponentIsToldOnceInTheDefinition) {
  const json list = json::parse(
      R"({"type":"list","name":"list","w":150,"h":90,"item_height":30,"row_template":"row","item_count":5})");
  const json row = json::parse(R"({"type":"rect","template":"row","name":"row","w":150,"h":30,"bg_color":"#22384C"})");
  const auto with = [](json object, const json& members) {
    object.update(members);
    return object;
  };
  json texts = json::array({list, row});
  for (int i = 0; i < 5; ++i)
    texts.push_back({{"type", "label"}, {"parent_name", "row"}, {"name", "t" + std::to_string(i)}, {"x", 30 * i},
                     {"y", 4}, {"w", 28}, {"h", 20}, {"text", "a"}, {"dynamic_text", true}, {"fg_color", "#FFFFFF"},
                     {"font_charset", "a"}});
  struct Case {
    std::string name;
    json definition;
    std::vector<std::string> codes;
    std::string path;  ///< in the definition's file, and in the scene written out
    std::string message;  ///< of the first
  };
  const Case cases[] = {
      {"a row narrower than its list", json::array({list, with(row, {{"w", 140}})}), {"KAVC-RS-ROW-TEMPLATE-SIZE"},
       "$.objects[0].w", "template row size 140x30 does not match viewport row"},
      {"a row taller than the list's rows", json::array({list, with(row, {{"h", 40}})}), {"KAVC-RS-ROW-TEMPLATE-SIZE"},
       "$.objects[0].item_height", "template row size 150x40 does not match viewport row"},
      // Each dynamic text holds two of an instance's state slots, so the row holds too many of both.
      {"five dynamic texts in a row", texts, {"KAVC-RS-TEMPLATE-TEXT-SLOTS", "KAVC-RS-TEMPLATE-STATE-SLOTS"},
       "$.objects[1]",
       "template row has 5 dynamic text slots; runtime limit is 4"},
      {"a message row without its slots",
       json::array({json::parse(R"({"type":"message_list","name":"list","w":150,"h":90,"row_template":"row"})"), row}),
       {"KAVC-RS-MESSAGE-TEMPLATE-SLOTS"}, "$.objects[1]", "message template row is missing required semantic slots"},
  };
  const json once = json::parse(R"([{"use":"gal","name":"g1","x":0,"y":0}])");
  const json thrice = json::parse(R"([{"use":"gal","name":"g1","x":0,"y":0},{"use":"gal","name":"g2","x":160,"y":0},
                                      {"use":"gal","x":0,"y":120}])");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto told = [&](const fs::path& dir, const json& objects, bool in_definition) {
      json scene = screen("main", objects);
      scene["font"] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
      write_file(dir / "main.json", scene.dump(1));
      if (in_definition) write_file(dir / "components" / "gal.json", json{{"objects", c.definition}}.dump(1));
      std::vector<std::string> args{"diagnose", "main.json"};
      if (in_definition) args.insert(args.end(), {"--components-dir", "components"});
      const RunResult run = run_in(dir, args);
      EXPECT_EQ(run.status, 1) << run.err;
      std::vector<std::string> found;
      for (const json& f : json::parse(run.out))
        if (f.value("severity", "") == "error")
          found.push_back(f.value("code", "") + " " + f.value("file", "") + " " + f.value("path", "") + " " +
                          (f["range"].is_object() ? "placed" : "unplaced"));
      return found;
    };
    const TempDir temp;
    std::vector<std::string> in_file;
    std::vector<std::string> in_scene;
    for (const std::string& code : c.codes) {
      in_file.push_back(code + " components/gal.json " + c.path + " placed");
      in_scene.push_back(code + " main.json " + c.path + " placed");
    }
    EXPECT_EQ(told(temp / "once", once, true), in_file);
    EXPECT_EQ(told(temp / "thrice", thrice, true), in_file);
    EXPECT_EQ(told(temp / "written", c.definition, false), in_scene);
    const RunResult packed = run_in(temp / "thrice", with_no_passes({"pack", "main.json", "--components-dir",
                                                                     "components", "-o", "out/app.kavb"}));
    const json printed = printed_findings(packed.err);
    ASSERT_EQ(printed.size(), c.codes.size()) << packed.err;
    EXPECT_EQ(printed[0].value("path", ""), c.path);
    EXPECT_EQ(printed[0].value("message", ""), c.message.substr(0, c.message.find("row")) + "g1_" +
                                                   c.message.substr(c.message.find("row")));
  }
}

// The template's size the application is told is the template's own, in each use.
TEST(UseMembersBuild, EachUsesTemplateHeaderGivesTheTemplatesOwnSize) {
  const TempDir temp;
  const json definition = json::parse(R"([
      {"type":"grid","name":"grid","w":150,"h":100,"cell_template":"cell","column_count":2,"item_count":4},
      {"type":"rect","template":"cell","name":"cell","w":70,"h":40,"bg_color":"#2A3A4A","callback":"tapped"}])");
  const Drawn used = pack_screen(
      temp.root(), screen("main",
                          json::parse(R"([{"use":"gal","name":"g1","x":0,"y":0},
                                          {"use":"gal","name":"g2","x":160,"y":120}])"),
                          {{"gal", {{"objects", definition}}}}));
  ASSERT_EQ(used.run.status, 0) << used.run.err;
  for (const char* use : {"G1", "G2"}) {
    SCOPED_TRACE(use);
    const std::string stem = std::string("#define KAV_TEMPLATE_") + use + "_CELL_";
    EXPECT_NE(used.headers.find(stem + "W 70\n"), std::string::npos) << used.headers;
    EXPECT_NE(used.headers.find(stem + "H 40\n"), std::string::npos) << used.headers;
  }
  const std::string manifest = read_file(temp / "out" / "scene0" / "main.manifest.md");
  EXPECT_NE(manifest.find("- `g2_cell` (id=1): 70x40 px, viewport (160, 120, 150, 100)"), std::string::npos)
      << manifest;
}

/// A scene of a component `panel` (a frame and an image "bg" in it) used as `use`, then `glass`.
json glass_scene(const json& use, const json& glass) {
  const json panel = json::parse(R"({"objects":[
      {"type":"container","w":200,"h":120},
      {"type":"image","name":"bg","x":0,"y":0,"w":200,"h":120,"image":"bg.png","fit":"stretch"}]})");
  return screen("main", json::array({use, glass}), {{"panel", panel}});
}

// The backdrop search runs over the objects as the scene is expanded: the image a use makes
// stands before a glass written after the use, named by the use ("u1_bg") or, for an unnamed
// use, as its definition names it ("bg"). A glass elsewhere meets the backdrop rules
// themselves, and one written before the use still does not find what comes after it.
TEST(UseMembersBuild, AGlassFindsABackdropAUseMadeBeforeIt) {
  const json named_use = json::parse(R"({"use":"panel","name":"u1","x":10,"y":10})");
  const json unnamed_use = json::parse(R"({"use":"panel","x":10,"y":10})");
  const json pane = json::parse(R"({"type":"glass","x":20,"y":20,"w":60,"h":40,"blur":2})");
  const auto glass = [&](json members) {
    json g = pane;
    g.update(members);
    return g;
  };
  struct Case {
    std::string name;
    json scene;
    std::vector<std::string> findings;  ///< empty: it packs and the pane draws in the backdrop
  };
  const Case cases[] = {
      {"in a named use's root, its member", glass_scene(named_use, glass({{"parent_name", "u1"}, {"backdrop", "u1_bg"}})),
       {}},
      {"in an unnamed use's root, its member", glass_scene(unnamed_use, glass({{"parent", 0}, {"backdrop", "bg"}})), {}},
      {"at the screen's root, a member of a use",
       glass_scene(named_use, glass({{"backdrop", "u1_bg"}})),
       {"KAVC-GLASS $.objects[1]: glass requires an unmodified static image backdrop with the same parent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    write_opaque_png(temp / "bg.png", 64, 64, 0x20, 0x80);
    const Drawn drawn = pack_screen(temp.root(), c.scene);
    EXPECT_EQ(finding_texts(drawn.findings), c.findings) << drawn.run.err;
    if (!c.findings.empty()) {
      EXPECT_EQ(drawn.findings.at(0).value("path", ""), "$.objects[1]");
      continue;
    }
    ASSERT_EQ(drawn.run.status, 0) << drawn.run.err;
    // The backdrop's picture, then the pane's bands over (30, 30)-(90, 70) inside it.
    std::vector<std::vector<std::int64_t>> pane;
    for (const std::vector<std::int64_t>& command : drawn.screen_commands)
      if (command[1] >= 30 && command[2] >= 30 && command[3] <= 90 && command[4] <= 70) pane.push_back(command);
    ASSERT_FALSE(pane.empty()) << ::testing::PrintToString(drawn.screen_commands);
    EXPECT_EQ(pane.front()[2], 30);
    EXPECT_EQ(pane.back()[4], 70);
  }
}

// A glass written before the use that makes its backdrop still does not find it.
TEST(UseMembersBuild, AGlassWrittenBeforeTheUseDoesNotFindItsMember) {
  const TempDir temp;
  write_opaque_png(temp / "bg.png", 64, 64, 0x20, 0x80);
  json scene = glass_scene(json::parse(R"({"use":"panel","name":"u1","x":10,"y":10})"),
                           json::parse(R"({"type":"glass","x":20,"y":20,"w":60,"h":40,"backdrop":"u1_bg"})"));
  std::swap(scene["objects"][0], scene["objects"][1]);
  const Drawn drawn = pack_screen(temp.root(), scene);
  EXPECT_EQ(finding_texts(drawn.findings),
            std::vector<std::string>{"KAVC-GLASS $.objects[0]: backdrop must precede glass"})
      << drawn.run.err;
}

// A backdrop whose picture cannot be read is the image's one finding, wherever the image
// stands: a use's member is lowered after the glass written after the use, and the glass
// still only stops with it, as it does over the same objects written in the scene.
TEST(UseMembersBuild, AGlassOverAUsesUnreadablePictureIsToldOnceAtTheImage) {
  const json root = json::parse(R"({"type":"container","name":"root","x":0,"y":0,"w":200,"h":150})");
  const json bg = json::parse(R"({"type":"image","name":"bg","parent_name":"root","x":0,"y":0,"w":200,"h":150,
                                  "image":"missing.png"})");
  const json pane = json::parse(R"({"type":"glass","name":"g","x":10,"y":10,"w":100,"h":60})");
  const auto glass = [&](std::string parent, std::string backdrop) {
    json g = pane;
    g["parent_name"] = std::move(parent);
    g["backdrop"] = std::move(backdrop);
    return g;
  };
  const std::string unread = "cannot read image missing.png: ";
  struct Case {
    std::string name;
    json scene;
    std::string file;  ///< where the image's finding stands
    std::string path;
  };
  const Case cases[] = {
      {"a named use", screen("s", json::array({json::parse(R"({"use":"pic","name":"u1","x":0,"y":0})"),
                                                glass("u1", "u1_bg")})),
       "components/pic.json", "$.objects[1].image"},
      {"a named use away from the corner",
       screen("s", json::array({json::parse(R"({"use":"pic","name":"u1","x":40,"y":30})"), glass("u1", "u1_bg")})),
       "components/pic.json", "$.objects[1].image"},
      {"an unnamed use", screen("s", json::array({json::parse(R"({"use":"pic","x":0,"y":0})"), glass("root", "bg")})),
       "components/pic.json", "$.objects[1].image"},
      {"written in the scene", screen("s", json::array({root, bg, glass("root", "bg")})), "s.json",
       "$.objects[1].image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    write_file(temp / "components" / "pic.json", json{{"objects", json::array({root, bg})}}.dump(1));
    write_file(temp / "s.json", c.scene.dump(1));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"diagnose", "s.json", "--components-dir", "components"},
          with_no_passes({"pack", "s.json", "--components-dir", "components", "-o", "out/app.kavb"})}) {
      SCOPED_TRACE(args.front());
      const RunResult run = run_in(temp.root(), args);
      const bool diagnose = args.front() == "diagnose";
      EXPECT_EQ(run.status, diagnose ? 1 : 2) << run.err;
      const json findings = diagnose ? json::parse(run.out) : printed_findings(run.err);
      ASSERT_EQ(findings.size(), 1u) << findings.dump(1);
      EXPECT_EQ(findings[0].value("code", ""), "KAVC-RS-IMAGE");
      EXPECT_EQ(findings[0].value("file", ""), c.file);
      EXPECT_EQ(findings[0].value("path", ""), c.path);
      EXPECT_EQ(findings[0].value("message", "").rfind(unread, 0), 0u) << findings[0].value("message", "");
    }
  }
}

// The name `diagnose --fix` offers for a misspelt backdrop is the use's member, and with it the
// scene packs.
TEST(UseMembersBuild, TheRepairedBackdropNameOfAUsesMemberPacks) {
  const TempDir temp;
  write_opaque_png(temp / "bg.png", 64, 64, 0x20, 0x80);
  write_file(temp / "main.json",
             glass_scene(json::parse(R"({"use":"panel","name":"u1","x":10,"y":10})"),
                         json::parse(R"({"type":"glass","parent_name":"u1","x":20,"y":20,"w":60,"h":40,
                                         "backdrop":"u1_Bg"})"))
                 .dump(1));
  const RunResult fixed = run_in(temp.root(), {"diagnose", "main.json", "--fix"});
  EXPECT_EQ(read_json(temp / "main.json").at(json::json_pointer("/objects/1/backdrop")), "u1_bg") << fixed.err;
  const RunResult packed = run_in(temp.root(), {"pack", "main.json", "-o", "out/app.kavb"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(printed_findings(packed.err), json::array()) << packed.err;
}

// In a project of two screens, a goto that names the second screen by its name inside a use is
// refused as the same goto written in the scene is, by the action's own check alone: the
// screen exists, and no finding says it does not. A scene id past the compile's is still
// warned, in the definition.
TEST(UseMembersBuild, AGotoAUseBringsGetsTheFindingsOfTheSameGotoWrittenInTheScene) {
  const json button = json::parse(R"({"type":"button","name":"go","w":80,"h":32,"bg_color":"#2A3A4A"})");
  const auto going_to = [&](const json& scene) {
    json b = button;
    b["events"] = json::array({{{"event", "click"}, {"action", "goto"}, {"scene", scene}}});
    return b;
  };
  const json other = screen("gb", json::parse(R"([{"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"#102030"}])"));
  struct Case {
    std::string name;
    json scene;
    std::vector<std::string> findings;  ///< code, severity, path and message
  };
  const auto in_use = [&](const json& scene) {
    return screen("ga", json::parse(R"([{"use":"nav","x":10,"y":10}])"),
                  {{"nav", {{"objects", json::array({going_to(scene)})}}}});
  };
  const std::string arg = " goto argument must be an integer in 0..=65535";
  const Case cases[] = {
      {"the screen's name in a use", in_use("gb"),
       {"KAVC-RS-ACTION-ARG error $.components.nav.objects[0].events[0].scene" + arg}},
      {"the screen's name in the scene", screen("ga", json::array({going_to("gb")})),
       {"KAVC-RS-ACTION-ARG error $.objects[0].events[0].scene" + arg}},
      {"a scene id past the compile's in a use", in_use(5),
       {"KAVC-RS-GOTO-SCENE-UNKNOWN warning $.components.nav.objects[0].events[0].scene goto target 5 does not "
        "exist in this compile (valid scene ids: 0..1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    write_file(temp / "a.json", c.scene.dump(1));
    write_file(temp / "b.json", other.dump(1));
    const RunResult packed = run_in(temp.root(), {"pack", "a.json", "b.json", "-o", "out/app.kavb"});
    std::vector<std::string> found;
    for (const json& f : printed_findings(packed.err))
      found.push_back(f.is_object() ? f.value("code", "") + " " + f.value("severity", "") + " " + f.value("path", "") +
                                          " " + f.value("message", "")
                                    : f.dump());
    EXPECT_EQ(found, c.findings) << packed.err;
  }
}

}  // namespace
}  // namespace kav::e2e::use_members
