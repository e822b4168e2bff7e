// The glyph-pack limit of a project on every road, through the built kavc: a project of two
// screens whose texts draw with more distinct (font, size) packs than the runtime holds is
// refused with the one finding of the project as a whole, whether one screen alone needs more
// than the limit or only the screens together do, and whether the editor changed every screen
// or one of them beside another it previewed before; beside a screen that does not load, the
// screens that do are judged together all the same. The command line's pack, compile and
// diagnose, the context roads (diagnose and verify), and the daemon's pack, build and project
// preview all tell the same finding; a project at the limit passes on each of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e::glyph_pack_limit {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

constexpr std::string_view kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A screen of one label in each of the font sizes given, all in one font.
std::string labels_scene(std::string_view screen, const std::vector<int>& sizes) {
  json objects = json::array();
  int y = 4;
  for (const int size : sizes) {
    objects.push_back({{"type", "label"}, {"x", 4}, {"y", y}, {"w", 150}, {"h", size + 12}, {"font_size", size},
                       {"text", "Size"}, {"fg_color", "#FFFFFF"}});
    y += size + 16;
  }
  return json{{"screen", screen}, {"w", 200}, {"h", 220}, {"font", kFont}, {"objects", objects}}.dump(1);
}

/// A screen that fails to load: its width is no number.
constexpr std::string_view kUnloaded = R"({"screen":"bad","w":"x","h":240,"objects":[]})";

/// What a finding says and where, its file by name: the places every road must agree on.
json place_of(const json& finding) {
  json place = json::object();
  for (const char* key : {"code", "severity", "message", "path", "screen"}) place[key] = finding.value(key, json());
  const json file = finding.value("file", json());
  place["file"] = file.is_string() ? json(fs::path(file.get<std::string>()).filename().string()) : file;
  return place;
}

/// The errors among `findings`, each by its place, in sorted order and each once: the roads
/// list them in orders of their own, and a project preview on every screen it refuses.
json errors_of(const json& findings) {
  std::vector<json> errors;
  for (const json& d : findings)
    if (d.value("severity", "") == "error") errors.push_back(place_of(d));
  std::sort(errors.begin(), errors.end());
  errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
  return json(errors);
}

json error_at(std::string_view code, std::string_view message, json file = nullptr, json path = nullptr,
              json screen = nullptr) {
  return place_of({{"code", code}, {"severity", "error"}, {"message", message}, {"file", std::move(file)},
                   {"path", std::move(path)}, {"screen", std::move(screen)}});
}

/// Two screens (`first`, `second`) as their files finally hold them, a second that does not
/// load when `second_loads` is false; when `earlier` screens are given, the editor previewed
/// the project with those texts first and then changed only the screens whose text differs,
/// so the project preview judges the others as it kept them. `expected` are the errors every
/// road tells.
struct Case {
  std::string name;
  std::vector<int> first;
  std::vector<int> second;
  json expected;
  std::vector<int> earlier_first{};
  std::vector<int> earlier_second{};
  bool second_loads = true;
  /// A third screen, "bad.json", that does not load, given first.
  bool beside_unloaded = false;
};

TEST(GlyphPackLimitRoads, AProjectOverTheLimitGetsTheSameFindingOnEveryRoad) {
  const json over = json::array({error_at(
      "KAVC-RS-BUNDLE-FONT-LIMIT",
      "bundle requires 3 distinct (font, size) packs across 2 scenes; --max-font-packs is 2. Reuse font sizes or "
      "raise the limit to match the target runtime capacity")});
  // A screen that does not load refuses the project before its glyph packs are counted; the
  // other screen, compiled on its own, is over the limit alone.
  const json unloaded = json::array(
      {error_at("KAVC-RS-FONT", "scene requires 3 font packs; runtime limit is 2", "first.json", nullptr, "first"),
       error_at("KAVC-RS-OBJECTS-TYPE", "$.objects must be an array", "second.json", "$.objects", "second")});
  const Case cases[] = {
      {"one screen alone over the limit", {14, 24, 30}, {14}, over},
      {"only the screens together over the limit", {14, 24}, {30}, over},
      {"one screen changed to go over the limit alone, the other kept", {14, 24, 30}, {14}, over, {14}, {14}},
      {"one screen changed so that the screens together go over, the other kept", {14, 24}, {30}, over, {14, 24},
       {14}},
      {"the screens together at the limit", {14, 24}, {24, 14}, json::array()},
      {"one screen alone over the limit beside one that does not load", {14, 24, 30}, {14}, unloaded, {}, {},
       false},
      // The screens that load are judged together beside one that does not, as they will be
      // once it loads: mending it brings no new finding of the project.
      {"only the screens together over the limit, beside a third that does not load", {14, 24}, {30},
       json::array({over[0], error_at("KAVC-RS-W-RANGE", "$.w must fit in an unsigned 16-bit integer, got \"x\"",
                                      "bad.json", "$.w", "bad")}),
       {}, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json expected = errors_of(c.expected);
    const bool refused = !expected.empty();
    TempDir dir;
    const RunOptions options = run_in_folder(dir.root());
    // A compile context allowing two glyph packs, written by a pack of a screen that fits,
    // then naming both screens of the project.
    write_file(dir / "stub.json",
               R"({"screen":"stub","w":8,"h":8,"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FFFFFF"}]})");
    const RunResult stub = run_kavc({"pack", "stub.json", "-o", "ctx/app.kavb", "--api-header", "ctx/app.h",
                                     "--max-font-packs", "2"},
                                    options);
    ASSERT_EQ(stub.status, 0) << stub.err;
    json context = read_json(dir / "ctx/app.context.json");
    std::vector<std::string> screens{"first.json", "second.json"};
    if (c.beside_unloaded) {
      screens.insert(screens.begin(), "bad.json");
      write_file(dir / "bad.json", kUnloaded);
    }
    context["scenes"] = json::array();
    for (const std::string& screen : screens) context["scenes"].push_back((dir / screen).string());
    const std::string project_context = (dir / "ctx/project.context.json").string();
    write_file(project_context, context.dump(2));
    const auto second_text = [&](const std::vector<int>& sizes) {
      return c.second_loads ? labels_scene("second", sizes)
                            : std::string(R"({"screen":"second","w":200,"h":220,"objects":{"label":"Size"}})");
    };
    write_file(dir / "first.json", labels_scene("first", c.first));
    write_file(dir / "second.json", second_text(c.second));

    struct Road {
      std::vector<std::string> args;
      int refused_status;
      bool on_out;
      std::string member;
    };
    const auto on_screens = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
      head.insert(head.begin() + 1, screens.begin(), screens.end());
      head.insert(head.end(), tail.begin(), tail.end());
      return head;
    };
    const Road roads[] = {
        {on_screens({"pack"}, {"-o", "out/p.kavb", "--max-font-packs", "2"}), 2, false, ""},
        {on_screens({"compile"}, {"-o", "out/c", "--max-font-packs", "2"}), 2, false, ""},
        {on_screens({"diagnose"}, {"--max-font-packs", "2"}), 1, true, ""},
        {{"diagnose", "--context", project_context}, 1, true, ""},
        {{"verify", "--context", project_context}, 1, true, "diagnostics"},
    };
    for (const Road& road : roads) {
      SCOPED_TRACE(road.args[0] + " " + road.args[1]);
      const RunResult r = run_kavc(road.args, options);
      EXPECT_EQ(r.status, refused ? road.refused_status : 0) << r.out << r.err;
      const json findings = road.member.empty()
                                ? printed_findings(road.on_out ? r.out : r.err)
                                : json::parse(r.out, nullptr, false).value(road.member, json::array());
      EXPECT_EQ(errors_of(findings), expected) << r.out << r.err;
    }

    const std::string root = dir.root().string();
    std::vector<json> requests{daemon_request("compile/pack", {{"context", project_context}}),
                               daemon_request("compile/build", {{"context", project_context}}),
                               daemon_request("project/open", {{"root", root}})};
    const bool earlier = !c.earlier_first.empty();
    // The screens the editor changed last: both, or those whose text differs from before.
    const bool first_changed = !earlier || c.first != c.earlier_first;
    const bool second_changed = !earlier || c.second != c.earlier_second;
    const auto send_screens = [&](const std::vector<int>& first, const std::vector<int>& second, bool both) {
      if (c.beside_unloaded)
        requests.push_back(daemon_request("project/updateScreen",
                                          {{"root", root}, {"path", (dir / "bad.json").string()}, {"text", kUnloaded}}));
      for (const auto& [file, text, send] :
           {std::tuple{"first.json", labels_scene("first", first), both || first_changed},
            std::tuple{"second.json", second_text(second), both || second_changed}})
        if (send)
          requests.push_back(daemon_request("project/updateScreen",
                                            {{"root", root}, {"path", (dir / file).string()}, {"text", text}}));
      requests.push_back(daemon_request("compile/previewProject", {{"root", root}, {"context", project_context}}));
    };
    if (earlier) send_screens(c.earlier_first, c.earlier_second, true);
    send_screens(c.first, c.second, !earlier);
    std::string printed;
    auto replies = daemon_replies(requests, options, &printed);
    for (const int id : {1, 2}) {
      SCOPED_TRACE(id == 1 ? "daemon compile/pack" : "daemon compile/build");
      const json& result = replies[id]["result"];
      ASSERT_TRUE(result.is_object()) << printed;
      EXPECT_EQ(errors_of(result["diagnostics"]), expected) << result.dump();
    }
    if (earlier) {
      const json& before = replies[6]["result"];
      ASSERT_TRUE(before.is_object()) << printed;
      EXPECT_EQ(before["success"], true) << before.dump();
    }
    SCOPED_TRACE("daemon compile/previewProject");
    const json& preview = replies[static_cast<int>(requests.size())]["result"];
    ASSERT_TRUE(preview.is_object()) << printed;
    EXPECT_EQ(preview["success"], !refused) << preview.dump();
    // Every screen changed is previewed again and refused (a finding of the project as a whole
    // on each); a screen kept from before is judged as it was kept, and not answered again.
    std::vector<std::string> answered;
    json found = json::array();
    for (const json& screen : preview["screens"]) {
      answered.push_back(fs::path(screen["path"].get<std::string>()).filename().string());
      SCOPED_TRACE(answered.back());
      EXPECT_EQ(screen["success"], !refused) << preview.dump();
      const json own = errors_of(screen["diagnostics"]);
      EXPECT_EQ(own.empty(), !refused) << preview.dump();
      found.insert(found.end(), own.begin(), own.end());
    }
    EXPECT_EQ(errors_of(found), expected) << preview.dump();
    std::vector<std::string> changed;
    if (c.beside_unloaded) changed.push_back("bad.json");
    if (first_changed) changed.push_back("first.json");
    if (second_changed) changed.push_back("second.json");
    EXPECT_EQ(answered, changed) << preview.dump();
  }
}

}  // namespace
}  // namespace kav::e2e::glyph_pack_limit
