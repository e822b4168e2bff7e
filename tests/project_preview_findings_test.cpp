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

}  // namespace
}  // namespace kav::e2e::project_preview_findings
