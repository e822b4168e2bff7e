// Six ordinary applications of several screens each (tests/fixtures/apps/), written as a
// device maker would write them: themes, styles, components used more than once, composite
// widgets, layouts, binds of every kind, actions, timelines, pictures and two languages (one
// of them, the treadmill's, written right to left).
// Each packs in both its languages with no finding beyond those listed here, its generated
// C and a small application of its own compile with warnings as errors, and the editor's
// daemon opens the project and previews every screen of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e::apps_build {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// A finding an application's pack is expected to print, and why it is right.
struct ExpectedFinding {
  std::string code;
  std::string file;  ///< the scene file, relative to the application's folder
  std::string path;
  std::string why;
};

struct App {
  std::string name;                  ///< its folder under fixtures/apps
  std::vector<std::string> screens;  ///< scenes/<screen>.json in pack order (a screen's place is its id)
  std::vector<std::string> locales;  ///< the catalogs in i18n/
  std::string symbol;                ///< the application header's prefix
  std::string source;                ///< the application's own C, relative to its folder
  std::vector<ExpectedFinding> findings;
};

void PrintTo(const App& app, std::ostream* out) { *out << app.name; }

const std::vector<App>& apps() {
  static const std::vector<App> all{
      {"coffee_machine", {"home", "brew", "settings"}, {"en", "it"}, "coffee", "app/coffee.c", {}},
      {"thermostat", {"home", "schedule"}, {"en", "de"}, "thermo", "app/thermostat.c", {}},
      {"parcel_locker", {"entry", "lockers"}, {"en", "fr"}, "locker", "app/locker.c", {}},
      {"greenhouse", {"overview", "zones"}, {"en", "nl"}, "greenhouse", "app/greenhouse.c", {}},
      {"treadmill", {"workout", "plan"}, {"en", "ar"}, "treadmill", "app/treadmill.c", {}},
      {"music_player",
       {"player", "library"},
       {"en", "es"},
       "music",
       "app/music.c",
       {{"KAVC-RS-THEME-FIXED", "scenes/player.json", "$.objects[5].fg_color",
         "the position slider's fill is drawn as the scene is built: the dynamic accent theme gives it its "
         "default and does not change it at run time"},
        {"KAVC-RS-THEME-FIXED", "scenes/player.json", "$.objects[10].fg_color",
         "as the slider, for the shuffle checkbox's tick"}}},
  };
  return all;
}

/// The findings as "code file path" lines, files relative to the application's folder.
std::set<std::string> finding_lines(const json& findings, const fs::path& app_dir) {
  std::set<std::string> lines;
  for (const json& finding : findings) {
    if (!finding.is_object()) {
      lines.insert(finding.dump());
      continue;
    }
    std::string file = finding.value("file", std::string());
    if (!file.empty() && fs::path(file).is_absolute()) file = fs::path(file).lexically_relative(app_dir).string();
    lines.insert(finding.value("code", std::string()) + " " + file + " " + finding.value("path", std::string()));
  }
  return lines;
}

std::set<std::string> expected_lines(const App& app) {
  std::set<std::string> lines;
  for (const ExpectedFinding& f : app.findings) lines.insert(f.code + " " + f.file + " " + f.path);
  return lines;
}

/// `kavc pack` of the application into `out` for `locale`, run from its folder as its build would.
RunResult pack_app(const App& app, const fs::path& app_dir, const fs::path& out, const std::string& locale) {
  std::vector<std::string> args{"pack"};
  for (const std::string& screen : app.screens) args.push_back("scenes/" + screen + ".json");
  for (std::string arg : {std::string("--components-dir"), std::string("components"), std::string("--i18n"),
                          std::string("i18n"), std::string("--locale"), locale, std::string("--symbol"), app.symbol,
                          std::string("--deployable"), std::string("-o"), (out / "app.kavb").string(),
                          std::string("--api-header"), (out / "app.h").string()})
    args.push_back(std::move(arg));
  RunOptions options;
  options.cwd = app_dir.string();
  return run_kavc(args, options);
}

/// The replies of `kavc daemon` to `requests`, one JSON value a line, in order.
std::vector<json> daemon_replies(const fs::path& cwd, const std::vector<json>& requests) {
  RunOptions options;
  options.cwd = cwd.string();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    json request = requests[i];
    request["id"] = i + 1;
    options.stdin_text += request.dump() + "\n";
  }
  options.timeout_seconds = 120;
  const RunResult run = run_kavc({"daemon"}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<json> replies;
  for (std::size_t from = 0, to; (to = run.out.find('\n', from)) != std::string::npos; from = to + 1)
    replies.push_back(json::parse(run.out.substr(from, to - from), nullptr, false));
  return replies;
}

class AppsBuild : public ::testing::TestWithParam<App> {};

TEST_P(AppsBuild, PacksInBothLanguagesCompilesItsCAndOpensInTheEditor) {
  const App& app = GetParam();
  const fs::path app_dir = fs::weakly_canonical(fixture_path("apps/" + app.name));
  const kav::testing::TempDir temp;

  // Both languages pack, with exactly the findings expected.
  const std::string root = app_dir.string();
  for (const std::string& locale : app.locales) {
    SCOPED_TRACE(locale);
    const fs::path out = temp / locale;
    const RunResult packed = pack_app(app, app_dir, out, locale);
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(finding_lines(printed_findings(packed.err), app_dir), expected_lines(app)) << packed.err;

    // Its reports name its pictures and fonts as its scenes do: not one holds the folder the
    // application lies in on this machine (its compile context, which the application's build
    // reads to find the project, records where it is).
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.ends_with(".context.json")) continue;
      if (name.ends_with(".md") || name.ends_with(".json") || name.ends_with(".h"))
        EXPECT_EQ(read_file(entry.path()).find(root), std::string::npos) << entry.path();
    }

    // Every helper the descriptions name is defined, and the application's C compiles
    // against the headers with warnings as errors.
    const std::string headers = headers_below(out);
    EXPECT_EQ(undefined_helpers(read_json(out / "app.api.json"), headers), std::vector<std::string>{});
    const RunResult compiled = compile_generated_c(out, out, read_file(app_dir / app.source));
    EXPECT_EQ(compiled.status, 0) << compiled.err;
  }

  // The editor opens the project, takes each screen's text and previews the whole project
  // with the compile context the pack wrote.
  std::vector<json> requests{{{"method", "project/open"}, {"params", {{"root", root}}}}};
  for (const std::string& screen : app.screens) {
    const fs::path path = app_dir / "scenes" / (screen + ".json");
    requests.push_back({{"method", "project/updateScreen"},
                        {"params", {{"root", root}, {"path", path.string()}, {"text", read_file(path)}}}});
  }
  const std::string context = (temp / app.locales.front() / "app.context.json").string();
  requests.push_back({{"method", "compile/previewProject"}, {"params", {{"root", root}, {"context", context}}}});
  const std::vector<json> replies = daemon_replies(temp.root(), requests);
  ASSERT_EQ(replies.size(), requests.size());
  for (const json& reply : replies) EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
  const json& preview = replies.back()["result"];
  EXPECT_TRUE(preview.value("success", false)) << preview.dump();
  std::set<std::string> previewed;
  json diagnostics = json::array();
  for (const json& screen : preview["screens"]) {
    previewed.insert(screen.value("name", std::string()));
    EXPECT_TRUE(screen.value("success", false)) << screen.dump();
    // The project's screens reach each other: a goto to another screen is no finding here.
    for (const json& finding : screen["diagnostics"]) diagnostics.push_back(finding);
  }
  EXPECT_EQ(previewed, std::set<std::string>(app.screens.begin(), app.screens.end()));
  EXPECT_EQ(finding_lines(diagnostics, app_dir), expected_lines(app)) << diagnostics.dump(1);
}

INSTANTIATE_TEST_SUITE_P(Apps, AppsBuild, ::testing::ValuesIn(apps()),
                         [](const ::testing::TestParamInfo<App>& info) { return info.param.name; });

}  // namespace
}  // namespace kav::e2e::apps_build
