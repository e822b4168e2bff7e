// A component use holds every feature, through the built kavc: a components folder's texts are
// localised as a scene's own definitions are (compile, pack and the daemon with a compile
// context alike); each use of a component that holds a tab view or a page flow has its own
// pages; and a named use names its members from its own name, so the C the application calls
// reaches the same use whatever order the screen writes them in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e::component_uses {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

json screen(const std::string& name, json objects) {
  return {{"screen", name}, {"w", 320}, {"h", 240}, {"font", kSans}, {"default_font_size", 14},
          {"objects", std::move(objects)}};
}

RunResult run_in(const fs::path& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.string();
  return run_kavc(args, options);
}

/// The draw commands of a scene member, as their bytes. The sections view the member's bytes,
/// so they are copied out while the member is held.
std::vector<std::uint8_t> drawing(const fs::path& file) {
  const ByteBuffer member = read_bytes(file);
  if (member.empty()) return {};
  auto sections = parse_section_directory(format_catalog().ksb, member);
  if (!sections) return {};
  const auto found = sections->find(ksb::section::commands.type_code);
  if (found == sections->end()) return {};
  return {found->second.bytes.begin(), found->second.bytes.end()};
}

/// The boxes (x1, y1, x2, y2) of a member's glyph runs.
std::vector<std::vector<std::int64_t>> glyph_runs(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = drawing(file);
  std::vector<std::vector<std::int64_t>> runs;
  for (const auto& command : records_of(std::span<const std::uint8_t>(bytes), ksb::command::structure))
    if (command.get(ksb::command::opcode) == ksb::opcode::draw_glyph_run) runs.push_back(command_box(command));
  return runs;
}

bool has_code(const json& findings, const std::string& code) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const json& f) { return f.is_object() && f.value("code", "") == code; });
}

// ---- A components folder's texts are localised ---------------------------------------------

// A header label whose key, drawn raw, does not fit its box; its translation does.
const json kHeader{{"objects", json::array({{{"type", "label"}, {"x", 0}, {"y", 0}, {"w", 60}, {"h", 24},
                                             {"text", "$i18n:home.title"}, {"fg_color", "#FFFFFF"}}})}};

void write_localised_project(const fs::path& dir) {
  write_file(dir / "components/hdr.json", kHeader.dump(1));
  write_file(dir / "i18n/en.json", R"({"_meta":{"name":"English"},"home":{"title":"Hi"}})");
  write_file(dir / "scene.json", screen("main", json::array({{{"use", "hdr"}, {"x", 10}, {"y", 10}}})).dump(1));
  json inline_scene = screen("main", json::array({{{"use", "hdr"}, {"x", 10}, {"y", 10}}}));
  inline_scene["components"] = {{"hdr", kHeader}};
  write_file(dir / "inline.json", inline_scene.dump(1));
}

TEST(ComponentUsesBuild, AComponentsFoldersTextsAreLocalisedAsTheScenesOwn) {
  TempDir dir;
  write_localised_project(dir.root());
  const std::vector<std::string> folder{"--components-dir", "components"};
  const std::vector<std::string> english{"--i18n", "i18n", "--locale", "en"};
  const auto compile = [&](const std::string& scene, const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args{"compile", scene, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_in(dir.root(), args);
  };
  std::vector<std::string> localised_folder = folder;
  localised_folder.insert(localised_folder.end(), english.begin(), english.end());
  const RunResult localised = compile("scene.json", "localised", localised_folder);
  ASSERT_EQ(localised.status, 0) << localised.err;
  const RunResult written = compile("inline.json", "inline", english);
  ASSERT_EQ(written.status, 0) << written.err;
  const RunResult raw = compile("scene.json", "raw", folder);
  ASSERT_EQ(raw.status, 0) << raw.err;

  // The folder's definition draws its translation, as the scene's own does, and is measured so.
  EXPECT_FALSE(drawing(dir / "localised/main.ksb").empty());
  EXPECT_EQ(drawing(dir / "localised/main.ksb"), drawing(dir / "inline/main.ksb"));
  EXPECT_NE(drawing(dir / "localised/main.ksb"), drawing(dir / "raw/main.ksb"));
  EXPECT_FALSE(has_code(printed_findings(localised.err), "KAVC-TEXT-CLIPPED")) << localised.err;
  EXPECT_TRUE(has_code(printed_findings(raw.err), "KAVC-TEXT-CLIPPED")) << raw.err;

  // The pack, and the daemon through the compile context the pack writes, build that very bundle:
  // a project's pack, a preview of the file and of an editor's text.
  std::vector<std::string> pack{"pack", "scene.json", "-o", "pack/app.kavb", "--api-header", "pack/app.h"};
  pack.insert(pack.end(), localised_folder.begin(), localised_folder.end());
  const RunResult packed = run_in(dir.root(), pack);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_FALSE(has_code(printed_findings(packed.err), "KAVC-TEXT-CLIPPED")) << packed.err;
  const std::string context = (dir / "pack/app.context.json").string();
  const std::string scene = (dir / "scene.json").string();
  RunOptions options;
  options.cwd = dir.root().string();
  const auto replies = daemon_replies(
      {{{"method", "project/open"}, {"params", {{"root", dir.root().string()}}}},
       {{"method", "compile/pack"}, {"params", {{"context", context}, {"output", (dir / "daemon.kavb").string()}}}},
       {{"method", "compile/preview"}, {"params", {{"context", context}, {"path", scene}}}},
       {{"method", "compile/preview"}, {"params", {{"context", context}, {"path", scene}, {"text", read_file(scene)}}}}},
      options);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(replies.at(2).value("ok", false)) << replies.at(2).dump();
  EXPECT_EQ(read_bytes(dir / "daemon.kavb"), read_bytes(dir / "pack/app.kavb"));
  for (const int id : {3, 4}) {
    SCOPED_TRACE(id);
    const json& preview = replies.at(id)["result"];
    EXPECT_TRUE(preview.value("success", false)) << replies.at(id).dump();
    EXPECT_FALSE(has_code(preview.value("diagnostics", json::array()), "KAVC-TEXT-CLIPPED")) << preview.dump();
  }
}

// A translation the catalog lacks in a definition of the folder is warned in the folder's file,
// where the key is written; in strict mode it stops the build there.
TEST(ComponentUsesBuild, AMissingTranslationInAComponentsFolderIsWarnedInItsFile) {
  TempDir dir;
  write_localised_project(dir.root());
  write_file(dir / "components/hdr.json", R"({"objects": [
  {"type": "label", "x": 0, "y": 0, "w": 60, "h": 24, "text": "$i18n:home.gone|Hi", "fg_color": "#FFFFFF"}
]})");
  const std::vector<std::string> args{"pack", "scene.json", "-o", "pack/app.kavb", "--components-dir", "components",
                                      "--i18n", "i18n", "--locale", "en"};
  const RunResult warned = run_in(dir.root(), args);
  EXPECT_EQ(warned.status, 0) << warned.err;
  const std::string message = "$.objects[0].text: missing translation for key 'home.gone' in locale 'en' and "
                              "fallback 'en'";
  EXPECT_NE(warned.err.find("warning [KAVC-RS-I18N-MISSING]: components/hdr.json:2:63: " + message),
            std::string::npos)
      << warned.err;

  std::vector<std::string> strict = args;
  strict.push_back("--i18n-strict");
  const RunResult stopped = run_in(dir.root(), strict);
  EXPECT_EQ(stopped.status, 2) << stopped.err;
  const json findings = printed_findings(stopped.err);
  ASSERT_EQ(findings.size(), 1u) << stopped.err;
  EXPECT_EQ(findings[0]["code"], "KAVC-RS-I18N-MISSING");
  EXPECT_EQ(findings[0]["severity"], "error");
  EXPECT_EQ(findings[0]["file"], "components/hdr.json");
  EXPECT_EQ(findings[0]["path"], "$.objects[0].text");
  EXPECT_EQ(findings[0]["message"], message);
  EXPECT_EQ(findings[0]["range"]["start"], json({{"line", 1}, {"character", 62}}));
}

// ---- A tab view's pages and a page flow's pages inside a use ---------------------------------

// A container holding a tab view and a label on the tab view's first page.
const json kTabbed{
    {"objects",
     json::array({{{"type", "container"}, {"w", 150}, {"h", 100}, {"bg_color", "#101820"}},
                  {{"type", "tabview"}, {"name", "tv"}, {"parent", 0}, {"x", 0}, {"y", 0}, {"w", 150}, {"h", 100},
                   {"tabs", {"A", "B"}}, {"bar_height", 24}},
                  {{"type", "label"}, {"parent_name", "tv_tab0"}, {"x", 4}, {"y", 4}, {"w", 60}, {"h", 20},
                   {"text", "Hi"}, {"fg_color", "#FFFFFF"}}})}};

// A page flow that lists its two pages.
const json kFlow{
    {"objects",
     json::array({{{"type", "page_flow"}, {"name", "pf"}, {"w", 100}, {"h", 60}, {"page_count", 2},
                   {"pages", {"p1", "p2"}}, {"bg_color", "#1C2B3A"}},
                  {{"type", "container"}, {"name", "p1"}, {"parent", 0}, {"w", 100}, {"h", 60}, {"bg_color", "#203040"}},
                  {{"type", "container"}, {"name", "p2"}, {"parent", 0}, {"x", 100}, {"w", 100}, {"h", 60},
                   {"bg_color", "#304050"}}})}};

TEST(ComponentUsesBuild, EachUseOfATabViewOrAPageFlowHasItsOwnPages) {
  TempDir dir;
  write_file(dir / "components/tabbed.json", kTabbed.dump(1));
  write_file(dir / "components/flow.json", kFlow.dump(1));
  write_file(dir / "tabs.json", screen("tabs", json::array({{{"use", "tabbed"}, {"x", 0}, {"y", 0}},
                                                            {{"use", "tabbed"}, {"x", 0}, {"y", 120}}}))
                                    .dump(1));
  write_file(dir / "flows.json", screen("flows", json::array({{{"use", "flow"}, {"x", 0}, {"y", 0}},
                                                              {{"use", "flow"}, {"x", 0}, {"y", 100}}}))
                                     .dump(1));
  const std::vector<std::string> folder{"--components-dir", "components"};

  // Each use's label is drawn on its own use's first page, below its own tab bar.
  for (const std::string command : {"build", "compile"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{command, "tabs.json", "-o", command};
    args.insert(args.end(), folder.begin(), folder.end());
    const RunResult r = run_in(dir.root(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Which use's page each label run lies on (the tab buttons' runs lie in the bars).
    std::set<int> pages;
    for (const auto& box : glyph_runs(dir / command / "tabs.ksb"))
      if (box[0] < 60 && ((box[1] >= 24 && box[1] < 100) || box[1] >= 144)) pages.insert(box[1] >= 144 ? 1 : 0);
    EXPECT_EQ(pages, (std::set<int>{0, 1})) << json(glyph_runs(dir / command / "tabs.ksb")).dump();
  }

  // A page flow used twice lists each use's own pages, on every road.
  std::vector<std::string> pack{"pack", "tabs.json", "flows.json", "-o", "pack/app.kavb", "--api-header", "pack/app.h"};
  pack.insert(pack.end(), folder.begin(), folder.end());
  const RunResult packed = run_in(dir.root(), pack);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(printed_findings(packed.err), json::array()) << packed.err;
  std::vector<std::string> build{"build", "flows.json", "-o", "build"};
  build.insert(build.end(), folder.begin(), folder.end());
  const RunResult built = run_in(dir.root(), build);
  EXPECT_EQ(built.status, 0) << built.err;
  const std::string context = (dir / "pack/app.context.json").string();
  RunOptions options;
  options.cwd = dir.root().string();
  const auto replies = daemon_replies(
      {{{"method", "compile/preview"}, {"params", {{"context", context}, {"path", (dir / "flows.json").string()}}}},
       {{"method", "compile/preview"}, {"params", {{"context", context}, {"path", (dir / "tabs.json").string()}}}}},
      options);
  for (const int id : {1, 2}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(replies.contains(id));
    EXPECT_TRUE(replies.at(id)["result"].value("success", false)) << replies.at(id).dump();
    EXPECT_EQ(replies.at(id)["result"].value("diagnostics", json::array()), json::array()) << replies.at(id).dump();
  }
  // The C of both screens compiles, each use's page flow reached by its own name.
  const std::string headers = headers_below(dir / "pack");
  for (const char* name : {"kav_flows_pf_", "kav_flows_pf_2_"})
    EXPECT_NE(headers.find(name), std::string::npos) << name;
  const RunResult c = compile_generated_c(dir / "c", dir / "pack", "#include \"app.h\"\nint use(void) { return 0; }\n");
  EXPECT_EQ(c.status, 0) << c.err;
}

// A scene refused for another reason still finds each use's tab page: the uses' tab views are
// expanded whatever else is wrong, as a tab view written in the scene is, so the only finding is
// the fault itself.
TEST(ComponentUsesBuild, AUsesTabPageIsFoundWhenSomethingElseIsRefused) {
  TempDir dir;
  write_file(dir / "components/tabbed.json", kTabbed.dump(1));
  write_file(dir / "components/bad.json",
             json{{"objects", json::array({{{"type", "rect"}, {"w", 10}, {"h", 10}, {"fg_colr", "#FF0000"}}})}}.dump(1));
  write_file(dir / "tabs.json", screen("tabs", json::array({{{"use", "bad"}, {"x", 200}, {"y", 0}},
                                                            {{"use", "tabbed"}, {"name", "left"}, {"x", 0}, {"y", 0}},
                                                            {{"use", "tabbed"}, {"x", 0}, {"y", 120}}}))
                                    .dump(1));
  const RunResult r = run_in(dir.root(), {"diagnose", "tabs.json", "--components-dir", "components"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> found;
  for (const json& d : json::parse(r.out)) found.push_back(d.value("code", "") + " " + d.value("file", "") + " " + d.value("path", ""));
  EXPECT_EQ(found, (std::vector<std::string>{"KAVC-RS-UNSUPPORTED-FIELD components/bad.json $.objects[0].fg_colr"})) << r.out;
}

// ---- A named use names its members -------------------------------------------------------------

// A card with a reading the application sets.
const json kCard{{"params", {"metric"}},
                 {"objects", json::array({{{"type", "container"}, {"w", 90}, {"h", 40}, {"bg_color", "#1C2B3A"}},
                                          {{"type", "label"}, {"name", "reading"}, {"parent", 0}, {"x", 4}, {"y", 4},
                                           {"w", 80}, {"h", 24}, {"text", "0"}, {"fg_color", "#FFFFFF"},
                                           {"bind", "$metric"}, {"bind_target", "text"},
                                           {"font_charset", "0123456789"}}})}};

json card_use(const std::string& name, int x) {
  json use{{"use", "card"}, {"x", x}, {"y", 10}, {"metric", name}};
  if (!name.empty()) use["name"] = name + "_card";
  return use;
}

TEST(ComponentUsesBuild, ANamedUseNamesItsMembersWhateverOrderTheUsesAreWrittenIn) {
  TempDir dir;
  write_file(dir / "components/card.json", kCard.dump(1));
  const std::vector<std::string> names{"temp", "hum", "pm"};
  const std::vector<std::vector<std::size_t>> orders{{0, 1, 2}, {2, 0, 1}};
  for (std::size_t k = 0; k < orders.size(); ++k) {
    SCOPED_TRACE(k);
    json objects = json::array();
    for (std::size_t i = 0; i < orders[k].size(); ++i)
      objects.push_back(card_use(names[orders[k][i]], static_cast<int>(10 + 100 * i)));
    // Two unnamed uses keep the numbered rule.
    json plain = card_use("", 10);
    plain["metric"] = "plain";
    plain["y"] = 120;
    objects.push_back(plain);
    plain["x"] = 110;
    plain["metric"] = "plain2";
    objects.push_back(plain);
    const fs::path here = dir / ("order" + std::to_string(k));
    write_file(here / "home.json", screen("home", objects).dump(1));
    const RunResult packed = run_in(dir.root(), {"pack", (here / "home.json").string(), "-o",
                                                 (here / "out/app.kavb").string(), "--api-header",
                                                 (here / "out/app.h").string(), "--components-dir", "components"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    const std::string header = read_file(here / "out/scene0/home_objects.h");
    // Each name reaches the use of its own name, wherever the screen writes it.
    for (std::size_t i = 0; i < orders[k].size(); ++i) {
      const std::string member = names[orders[k][i]] + "_card_reading";
      const std::string made = "/* " + member + ": made by the use of component \"card\" at $.objects[" +
                               std::to_string(i) + "] */";
      EXPECT_NE(header.find(made), std::string::npos) << made << "\n" << header;
    }
    for (const char* made : {"/* reading: made by the use of component \"card\" at $.objects[3] */",
                             "/* reading_2: made by the use of component \"card\" at $.objects[4] */"})
      EXPECT_NE(header.find(made), std::string::npos) << made << "\n" << header;
    const RunResult c = compile_generated_c(here / "c", here / "out",
                                            "#include \"app.h\"\n"
                                            "int show(mub_kav_handle_t kav) {\n"
                                            "  (void)kav_home_temp_card_reading_set_text(kav, \"21\");\n"
                                            "  (void)kav_home_hum_card_reading_set_text(kav, \"40\");\n"
                                            "  return (int)kav_home_pm_card_reading_set_text(kav, \"7\");\n"
                                            "}\n");
    EXPECT_EQ(c.status, 0) << c.err;
  }
}

// ---- An index written in a definition ------------------------------------------------------

/// The box (x1, y1, x2, y2) of the visibility group driven by `slot`, if the member has one.
std::optional<std::vector<std::int64_t>> shown_box(const BuiltScene& built, std::uint64_t slot) {
  for (const auto& group : records_of(built.section(ksb::section::vis_groups), ksb::vis_group::structure)) {
    const auto i16 = [&](const auto& field) { return std::int64_t{static_cast<std::int16_t>(group.get(field))}; };
    if (group.get(ksb::vis_group::state_slot) == slot && group.get(ksb::vis_group::cmd_count) > 0)
      return std::vector<std::int64_t>{i16(ksb::vis_group::x1), i16(ksb::vis_group::y1), i16(ksb::vis_group::x2),
                                       i16(ksb::vis_group::y2)};
  }
  return std::nullopt;
}

/// The state slot of the visibility bind `id`, if the member has one.
std::optional<std::uint64_t> visible_slot(const BuiltScene& built, std::uint64_t id) {
  for (const auto& bind : records_of(built.section(ksb::section::bind_index), ksb::bind_index_entry::structure))
    if (bind.get(ksb::bind_index_entry::bind_id) == id && bind.get(ksb::bind_index_entry::type) == ksb::bind_type::visible)
      return bind.get(ksb::bind_index_entry::state_slot);
  return std::nullopt;
}

// A component whose button toggles and shows its own two hidden rectangles by their indexes in
// the definition, used twice, and a screen button that toggles the screen's second object by
// its index: each use's button acts on that use's own rectangles, which are drawn to be shown,
// and the screen's index names the first use, where it is written.
TEST(ComponentUsesBuild, AnIndexInADefinitionNamesThatUsesOwnObject) {
  TempDir dir;
  write_file(dir / "components/k.json", R"({"objects":[
  {"type":"container","w":100,"h":60,"bg_color":"#203040"},
  {"type":"button","parent":0,"x":4,"y":4,"w":40,"h":24,"bg_color":"#2A3A4A","events":[
    {"event":"click","action":"toggle","target_idx":2},
    {"event":"click","action":"show","target":3}]},
  {"type":"rect","parent":0,"x":50,"y":4,"w":20,"h":20,"bg_color":"#F0A020","hidden":true},
  {"type":"rect","parent":0,"x":74,"y":4,"w":20,"h":20,"bg_color":"#20A0F0","hidden":true}]})");
  const BuiltScene built = build_scene(dir.root(), R"({"screen":"main","w":320,"h":240,"objects":[
  {"type":"rect","x":0,"y":0,"w":320,"h":240,"bg_color":"#000000"},
  {"use":"k","x":10,"y":10},
  {"use":"k","x":10,"y":100},
  {"type":"button","x":200,"y":10,"w":60,"h":30,"bg_color":"#2A3A4A","events":[
    {"event":"click","action":"toggle","target_idx":1}]}]})",
                                       with_no_passes({"--components-dir", "components"}));
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  EXPECT_EQ(printed_findings(built.run.err), json::array()) << built.run.err;

  // Each rectangle of each use is drawn, to be shown by its own use's button.
  std::vector<std::vector<std::int64_t>> boxes;
  for (const auto& command : commands_of(built)) boxes.push_back(command_box(command));
  const std::vector<std::vector<std::int64_t>> toggled{{60, 14, 80, 34}, {60, 104, 80, 124}};
  const std::vector<std::vector<std::int64_t>> shown{{84, 14, 104, 34}, {84, 104, 104, 124}};
  for (const auto& box : toggled) EXPECT_EQ(std::count(boxes.begin(), boxes.end(), box), 1) << json(box).dump();
  for (const auto& box : shown) EXPECT_EQ(std::count(boxes.begin(), boxes.end(), box), 1) << json(box).dump();

  // Each action and the box of what it shows: the screen's toggles the first use where it is
  // written, and each use's button its own use's rectangles.
  std::multiset<std::pair<std::uint64_t, std::vector<std::int64_t>>> acts;
  for (const auto& entry : records_of(built.section(ksb::section::action_table), ksb::action_entry::structure)) {
    const std::optional<std::uint64_t> slot = visible_slot(built, entry.get(ksb::action_entry::target_bind));
    ASSERT_TRUE(slot.has_value());
    const std::optional<std::vector<std::int64_t>> box = shown_box(built, *slot);
    ASSERT_TRUE(box.has_value());
    acts.emplace(entry.get(ksb::action_entry::action), *box);
  }
  const std::multiset<std::pair<std::uint64_t, std::vector<std::int64_t>>> want{
      {ksb::action::toggle, {10, 10, 110, 70}}, {ksb::action::toggle, toggled[0]}, {ksb::action::toggle, toggled[1]},
      {ksb::action::show, shown[0]},            {ksb::action::show, shown[1]}};
  EXPECT_EQ(acts, want);
}

}  // namespace
}  // namespace kav::e2e::component_uses
