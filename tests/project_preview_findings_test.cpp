// The editor's project preview through the built kavc daemon: each screen's entry lists the
// findings that screen's own preview reports, in the same order (the localisation's warnings
// first), with and without a compile context; a warning of one screen stands on that screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e::project_preview_findings {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::string_view kPreviewFont = R"("font": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")";

/// A screen of one label showing `text` in a box of `w` by 24 pixels.
std::string preview_label_screen(std::string_view name, std::string_view text, int w = 200) {
  return R"({"screen": ")" + std::string(name) + R"(", "w": 240, "h": 120, )" + std::string(kPreviewFont) +
         R"(, "objects": [{"type": "label", "x": 4, "y": 4, "w": )" + std::to_string(w) +
         R"(, "h": 24, "text": ")" + std::string(text) + R"(", "fg_color": "#FFFFFF"}]})";
}

/// A screen using twice a definition of its own that holds a label too narrow for its text and
/// a label showing a key the catalog lacks.
std::string preview_shared_definition_screen() {
  return R"({"screen": "s", "w": 240, "h": 160, )" + std::string(kPreviewFont) + R"(,
 "components": {"row": {"objects": [
   {"type": "rect", "w": 200, "h": 60, "bg_color": "#203040"},
   {"type": "label", "parent": 0, "x": 2, "y": 2, "w": 24, "h": 24, "text": "A caption far too long", "fg_color": "#FFFFFF"},
   {"type": "label", "parent": 0, "x": 2, "y": 30, "w": 150, "h": 24, "text": "$i18n:row.missing", "fg_color": "#FFFFFF"}]}},
 "objects": [{"use": "row", "x": 0, "y": 0}, {"use": "row", "x": 0, "y": 80}]})";
}

/// A finding as the test compares it: its code and the file it names, by file name.
json preview_finding_of(const json& d) {
  return {d.value("code", ""), d.contains("file") && d["file"].is_string()
                                   ? fs::path(d["file"].get<std::string>()).filename().string()
                                   : std::string()};
}

json preview_findings_of(const json& diagnostics) {
  json found = json::array();
  for (const json& d : diagnostics) found.push_back(preview_finding_of(d));
  return found;
}

TEST(ProjectPreviewFindings, EachScreenListsWhatItsOwnPreviewReportsInTheSameOrder) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> screens;  ///< file under scenes/, text
    bool context = false;  ///< a compile context written by a pack of the first screen
    bool catalog = false;  ///< the pack was given the catalog
    json expected;         ///< per screen, in path order: [code, file name] in order
  };
  const Case cases[] = {
      {"a forgotten catalog's warning stands on the screen whose text names a key",
       {{"a.json", preview_label_screen("a", "Plain")}, {"b.json", preview_label_screen("b", "$i18n:nokey")}},
       false, false,
       json::parse(R"([[], [["KAVC-RS-I18N-NO-CATALOG", "b.json"]]])")},
      {"a forgotten catalog's warning before the compile's findings",
       {{"a.json", preview_label_screen("a", "Plain")}, {"b.json", preview_label_screen("b", "$i18n:nokey", 8)}},
       false, false,
       json::parse(R"([[], [["KAVC-RS-I18N-NO-CATALOG", "b.json"], ["KAVC-TEXT-CLIPPED", "b.json"]]])")},
      {"a forgotten catalog's warning before the compile's findings, with a context of no catalog",
       {{"a.json", preview_label_screen("a", "Plain")}, {"b.json", preview_label_screen("b", "$i18n:nokey", 8)}},
       true, false,
       json::parse(R"([[], [["KAVC-RS-I18N-NO-CATALOG", "b.json"], ["KAVC-TEXT-CLIPPED", "b.json"]]])")},
      {"a missing key before the compile's findings, with a context",
       {{"s.json", preview_shared_definition_screen()}},
       true, true,
       json::parse(R"([[["KAVC-RS-I18N-MISSING", "s.json"], ["KAVC-TEXT-CLIPPED", "s.json"]]])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    (void)dir.write("i18n/en.json", R"({"_meta": {"name": "English"}, "row": {"present": "Here"}})");
    std::vector<fs::path> paths;
    for (const auto& [file, text] : c.screens) paths.push_back(dir.write("scenes/" + file, text));
    json context = nullptr;
    if (c.context) {
      std::vector<std::string> pack{"pack", paths.front().string(), "-o", "out/app.kavb", "--api-header", "out/app.h"};
      if (c.catalog) pack.insert(pack.end(), {"--i18n", "i18n", "--locale", "en"});
      const RunResult packed = run_kavc(pack, run_in_folder(dir.root()));
      ASSERT_EQ(packed.status, 0) << packed.err;
      context = (dir / "out/app.context.json").string();
    }
    const std::string root = dir.root().string();
    std::vector<json> requests{daemon_request("project/open", {{"root", root}})};
    for (std::size_t k = 0; k < paths.size(); ++k)
      requests.push_back(daemon_request("project/updateScreen",
                                        {{"root", root}, {"path", paths[k].string()}, {"text", c.screens[k].second}}));
    json whole{{"root", root}};
    if (c.context) whole["context"] = context;
    requests.push_back(daemon_request("compile/previewProject", whole));
    // Each screen previewed on its own, as the editor previews the one it shows.
    for (const fs::path& path : paths) {
      json alone{{"path", path.string()}};
      if (c.context) alone["context"] = context;
      requests.push_back(daemon_request("compile/preview", alone));
    }
    std::string printed;
    std::map<int, json> replies = daemon_replies(requests, run_in_folder(dir.root()), &printed);
    const int project = static_cast<int>(paths.size()) + 2;
    ASSERT_TRUE(replies[project].value("ok", false)) << printed;
    const json& screens = replies[project]["result"]["screens"];
    ASSERT_EQ(screens.size(), paths.size()) << printed;
    json listed = json::array();
    for (std::size_t k = 0; k < paths.size(); ++k) {
      listed.push_back(preview_findings_of(screens[k]["diagnostics"]));
      const json& own = replies[project + 1 + static_cast<int>(k)];
      ASSERT_TRUE(own.value("ok", false)) << printed;
      EXPECT_EQ(listed.back(), preview_findings_of(own["result"]["diagnostics"])) << paths[k] << "\n" << printed;
    }
    EXPECT_EQ(listed, c.expected) << printed;
  }
}

/// A screen of one label, and a use of component "tag" below it when `uses_tag`.
std::string preview_tag_screen(std::string_view name, bool uses_tag) {
  return R"({"screen": ")" + std::string(name) + R"(", "w": 240, "h": 120, )" + std::string(kPreviewFont) +
         R"(, "objects": [{"type": "label", "x": 4, "y": 4, "w": 200, "h": 24, "text": "Plain", "fg_color": "#FFFFFF"})" +
         (uses_tag ? R"(, {"use": "tag", "x": 4, "y": 40})" : "") + "]}";
}

// Every run of the project preview judges every screen by the text the editor holds, whatever
// the disk holds: a fault of a definition both screens use names the first of them that uses
// it, after an edit of the second alone too, as pack names it. An entry's path is the path as
// the editor named the screen, whether or not its file is on the disk.
TEST(ProjectPreviewFindings, EveryRunJudgesEveryScreenByTheTextTheEditorHolds) {
  struct Case {
    std::string label;
    bool a_on_disk = false;  ///< a.json on the disk, without the use; else never saved
  };
  const Case cases[] = {{"a screen saved without the use", true}, {"a screen never saved", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    (void)dir.write("components/tag.json",
                    R"({"objects": [{"type": "label", "w": 24, "h": 24, "text": "A caption far too long", )"
                    R"("fg_color": "#FFFFFF"}]})");
    const fs::path a = dir.write("scenes/a.json", preview_tag_screen("a", true));
    const fs::path b = dir.write("scenes/b.json", preview_tag_screen("b", true));
    const RunResult packed = run_kavc({"pack", a.string(), b.string(), "-o", "build/app.kavb", "--api-header",
                                       "build/app.h", "--components-dir", "components"},
                                      run_in_folder(dir.root()));
    ASSERT_EQ(packed.status, 0) << packed.err;
    const json pack_findings = printed_findings(packed.out + packed.err);
    if (c.a_on_disk) (void)dir.write("scenes/a.json", preview_tag_screen("a", false));
    else fs::remove(a);
    const std::string root = dir.root().string();
    const std::string context = (dir / "build/app.context.json").string();
    // The editor names the screens through a folder of its own spelling.
    const std::string a_named = root + "/scenes/./a.json";
    const std::string b_named = root + "/scenes/./b.json";
    const std::string held_b = preview_tag_screen("b", true);
    const std::vector<json> requests{
        daemon_request("project/open", {{"root", root}}),
        daemon_request("project/updateScreen", {{"root", root}, {"path", a_named}, {"text", preview_tag_screen("a", true)}}),
        daemon_request("project/updateScreen", {{"root", root}, {"path", b_named}, {"text", held_b}}),
        daemon_request("compile/previewProject", {{"root", root}, {"context", context}}),
        daemon_request("project/updateScreen", {{"root", root}, {"path", b_named}, {"text", held_b + "\n"}}),
        daemon_request("compile/previewProject", {{"root", root}, {"context", context}})};
    std::string printed;
    std::map<int, json> replies = daemon_replies(requests, run_in_folder(dir.root()), &printed);
    ASSERT_TRUE(replies[4].value("ok", false)) << printed;
    ASSERT_TRUE(replies[6].value("ok", false)) << printed;
    // [entry path, [code, file name, screen]...] of each entry, in path order.
    const auto entries = [](const json& result) {
      json listed = json::array();
      for (const json& screen : result["screens"]) {
        json found = json::array();
        for (const json& d : screen["diagnostics"])
          found.push_back({d.value("code", ""), fs::path(d.value("file", "")).filename().string(),
                           d.value("screen", "")});
        listed.push_back({screen["path"], found});
      }
      return listed;
    };
    const json clipped = json::array({json::array({"KAVC-TEXT-CLIPPED", "tag.json", "a"})});
    EXPECT_EQ(entries(replies[4]["result"]),
              json::array({json::array({a_named, clipped}), json::array({b_named, json::array()})}))
        << printed;
    EXPECT_EQ(entries(replies[6]["result"]), json::array({json::array({b_named, clipped})})) << printed;
    // pack names the same screen.
    ASSERT_EQ(pack_findings.size(), 1u) << packed.out << packed.err;
    EXPECT_EQ(pack_findings[0].value("screen", ""), "a") << packed.out << packed.err;
  }
}

}  // namespace
}  // namespace kav::e2e::project_preview_findings
