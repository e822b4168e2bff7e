// pack, compile and diagnose with a localisation, end to end: the catalog is
// loaded once, every scene is localised before the compile step, failures of
// the catalog, a scene or a strict localisation stop the run with their
// diagnostics, warnings are printed (or reported) first, and the scene files
// on disk never change. The project is the two-locale (English and Arabic)
// fixture of the i18n command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using nlohmann::json;

std::string canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

std::string l10n_catalog() { return canonical(fixture_path("i18n/catalog")); }
std::string l10n_home() { return fixture_path("i18n/scenes/home.json"); }
std::string l10n_about() { return fixture_path("i18n/scenes/about.json"); }

// One diagnostic as the JSON array writes it: only the fields localisation sets.
/// Where a finding about a member of an object is placed: its index, the member and the range
/// of the member's value, where the key is written (zero-based line and characters).
struct MemberPlace {
  std::uint32_t object;
  std::string property;
  std::uint32_t line;
  std::uint32_t start;
  std::uint32_t end;
};

json diagnostic(const std::string& code, const std::string& message, const std::string& severity,
                const std::optional<std::string>& file = std::nullopt,
                const std::optional<std::string>& path = std::nullopt,
                const std::optional<MemberPlace>& place = std::nullopt) {
  const json range = place ? json{{"start", {{"line", place->line}, {"character", place->start}}},
                                  {"end", {{"line", place->line}, {"character", place->end}}}}
                           : json(nullptr);
  return json{{"code", code},
              {"message", message},
              {"severity", severity},
              {"file", file ? json(*file) : json(nullptr)},
              {"screen", nullptr},
              {"path", path ? json(*path) : json(nullptr)},
              {"objectIndex", place ? json(place->object) : json(nullptr)},
              {"property", place ? json(place->property) : json(nullptr)},
              {"range", range},
              {"suggestions", json::array()}};
}

/// `d` with the range from `start` to `end` on line `line`: a place inside a file that is no scene.
json in_range(json d, std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  d["range"] = {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
  return d;
}

json parse(const std::string& text) {
  json value = json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

// The "$i18n:" texts of the about fixture's first two objects.
const MemberPlace kSaveText{0, "text", 2, 47, 66};
const MemberPlace kVersionText{1, "text", 3, 49, 78};

const std::string kAboutVersionMissing =
    "$.objects[1].text: missing translation for key 'about.version' in locale 'ar' and fallback 'en'";

TEST(LocalizedPackAndCompile, WarnsBeforeTheDriverAndLeavesTheScenesAlone) {
  const std::string home_before = read_file(l10n_home());
  const std::string about_before = read_file(l10n_about());
  for (const std::string command : {"pack", "compile"}) {
    SCOPED_TRACE(command);
    RunResult r = run_kavc({command, l10n_home(), l10n_about(), "--i18n", l10n_catalog(), "--locale", "ar"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The warning comes before anything the compile step prints.
    // It names the file and the place the text was written.
    EXPECT_EQ(r.err, "warning [KAVC-RS-I18N-MISSING]: " + l10n_about() + ":4:50: " + kAboutVersionMissing +
                         "\nError: bundle compilation requires -o/--output\n");
  }
  // English with an explicit fallback: the same key is missing from both.
  RunResult en = run_kavc({"compile", l10n_about(), "--i18n", l10n_catalog(), "--locale", "en", "--fallback-locale", "ar"});
  // The compile itself then runs on the localised text and reports the scene's findings.
  EXPECT_EQ(en.status, 2);
  EXPECT_TRUE(en.err.starts_with("warning [KAVC-RS-I18N-MISSING]: " + l10n_about() +
                                 ":4:50: $.objects[1].text: missing translation for key "
                                 "'about.version' in locale 'en' and fallback 'ar'\n"))
      << en.err;
  EXPECT_EQ(read_file(l10n_home()), home_before);
  EXPECT_EQ(read_file(l10n_about()), about_before);
}

TEST(LocalizedPackAndCompile, ALocalisedLabelSceneCompilesToABundleWithItsGlyphs) {
  const kav::testing::TempDir temp;
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string scene = (temp / "home.json").string();
  write_file(scene, R"({"screen":"home","w":480,"h":240,"objects":[{"type":"label","x":0,"y":0,"w":470,"h":30,)"
                    R"("fg_color":"#FFFFFF","font":")" + font + R"(","text":"$i18n:home.greeting|Hello"}]})");
  const std::string scene_before = read_file(scene);
  std::vector<std::string> bundles;
  for (const std::string locale : {"ar", "en"}) {
    SCOPED_TRACE(locale);
    const std::string output = (temp / ("app-" + locale + ".kavb")).string();
    RunResult r = run_kavc({"pack", scene, "--i18n", l10n_catalog(), "--locale", locale, "-o", output});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    bundles.push_back(read_file(output));
    EXPECT_FALSE(bundles.back().empty());
  }
  // The Arabic greeting needs other glyphs than the English one: the bundles differ.
  ASSERT_EQ(bundles.size(), 2u);
  EXPECT_NE(bundles[0], bundles[1]);
  EXPECT_EQ(read_file(scene), scene_before);
}

TEST(LocalizedPackAndCompile, StrictModeStopsWithEveryMissingTranslationAsAnError) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  // ar lacks button.save (found in the fallback) and nobody has about.version.
  write_file(dir + "/cat.json", R"({"en": {"button": {"save": "Save"}}, "ar": {"other": "x"}})");
  RunResult loose = run_kavc({"pack", l10n_about(), "--i18n", dir + "/cat.json", "--locale", "ar"});
  EXPECT_EQ(loose.status, 1);
  EXPECT_EQ(loose.err,
            "warning [KAVC-RS-I18N-MISSING]: " + l10n_about() + ":3:48: $.objects[0].text: missing translation for key "
            "'button.save' in locale 'ar'; fell back to 'en'\n"
            "warning [KAVC-RS-I18N-MISSING]: " + l10n_about() + ":4:50: " + kAboutVersionMissing + "\n"
            "Error: bundle compilation requires -o/--output\n");

  RunResult strict = run_kavc({"pack", l10n_about(), "--i18n", dir + "/cat.json", "--locale", "ar", "--i18n-strict"});
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.out, "");
  const std::string file = std::filesystem::path(l10n_about()).string();
  EXPECT_EQ(parse(strict.err),
            json::array({diagnostic("KAVC-RS-I18N-MISSING",
                                    "$.objects[0].text: missing translation for key 'button.save' in locale 'ar'; "
                                    "fell back to 'en'",
                                    "error", file, "$.objects[0].text", kSaveText),
                         diagnostic("KAVC-RS-I18N-MISSING", kAboutVersionMissing, "error", file,
                                    "$.objects[1].text", kVersionText)}));
}

TEST(LocalizedPackAndCompile, CatalogLocaleAndSceneFailuresEndWithStatusTwo) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    json expected;
  };
  write_file(dir + "/latin1.json", std::string("{\"en\": {\"a\": \"caf\xE9\"}}"));
  write_file(dir + "/bad.json", R"({"en": {"a": 1}})");
  write_file(dir + "/escape.json", R"({"en": {"a": "b"}, "../x": {"a": "c"}})");
  const std::vector<Case> cases{
      {"missing locale",
       {"compile", l10n_home(), "--i18n", l10n_catalog(), "--locale", "de"},
       json::array({diagnostic("KAVC-RS-I18N-LOCALE",
                               "locale 'de' not found in " + l10n_catalog() + " (available: ar, en)", "error")})},
      {"catalog that is not UTF-8",
       {"pack", l10n_home(), "--i18n", dir + "/latin1.json", "--locale", "en"},
       json::array({diagnostic("KAVC-RS-I18N-CATALOG",
                               "cannot read i18n catalog " + dir + "/latin1.json: stream did not contain valid UTF-8",
                               "error", dir + "/latin1.json")})},
      // A fault inside the catalog's file is placed on the value at fault.
      {"catalog entry of the wrong type",
       {"pack", l10n_home(), "--i18n", dir + "/bad.json", "--locale", "en"},
       json::array({in_range(diagnostic("KAVC-RS-I18N-CATALOG",
                                        "i18n entry 'a' must be a string or nested object, found 1", "error",
                                        dir + "/bad.json"),
                             0, 13, 14)})},
      {"locale that would name a path",
       {"compile", l10n_home(), "--i18n", dir + "/escape.json", "--locale", "../x"},
       json::array({in_range(diagnostic("KAVC-RS-I18N-CATALOG",
                                        "invalid locale code \"../x\"; a locale code must be usable as a file name",
                                        "error", dir + "/escape.json"),
                             0, 27, 37)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_kavc(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(parse(r.err), c.expected);
  }

  // A relative catalog path that does not exist is named as the user named it.
  RunOptions in_dir;
  in_dir.cwd = dir;
  RunResult relative = run_kavc({"compile", l10n_home(), "--i18n", "nowhere.json", "--locale", "en"}, in_dir);
  EXPECT_EQ(relative.status, 2);
  const json report = parse(relative.err);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0]["file"], "nowhere.json");
  EXPECT_TRUE(report[0]["message"].get<std::string>().starts_with("cannot read i18n catalog nowhere.json: "))
      << report[0]["message"];
}

TEST(LocalizedPackAndCompile, AnUnreadableSceneStopsTheRunWithoutWarnings) {
  const kav::testing::TempDir temp;
  const std::string missing = temp.root().string() + "/gone.json";
  // about.json warns, but the run stops at the second scene before printing.
  RunResult r = run_kavc({"pack", l10n_about(), missing, l10n_home(), "--i18n", l10n_catalog(), "--locale", "ar"});
  EXPECT_EQ(r.status, 2);
  const json report = parse(r.err);
  ASSERT_EQ(report.size(), 1u) << r.err;
  EXPECT_EQ(report[0]["code"], "KAVC-RS-I18N-SOURCE");
  EXPECT_EQ(report[0]["file"], missing);
  EXPECT_TRUE(report[0]["message"].get<std::string>().starts_with("cannot read " + missing + ": "));
  EXPECT_EQ(r.err.find("warning ["), std::string::npos);

  // A scene that is not JSON cannot be localised.
  const kav::testing::TempDir broken_dir;
  const std::string broken = broken_dir.root().string() + "/broken.json";
  write_file(broken, "{\"objects\": [");
  RunResult not_json = run_kavc({"pack", broken, "--i18n", l10n_catalog(), "--locale", "ar"});
  EXPECT_EQ(not_json.status, 2);
  const json syntax = parse(not_json.err);
  ASSERT_EQ(syntax.size(), 1u) << not_json.err;
  EXPECT_EQ(syntax[0]["code"], "KAVC-RS-JSON-SYNTAX");
  EXPECT_TRUE(syntax[0]["message"].get<std::string>().starts_with("JSON syntax error: ")) << syntax[0]["message"];
}

TEST(LocalizedPackAndCompile, LocaleWithoutCatalogIsRefusedByTheOptions) {
  RunResult locale_only = run_kavc({"compile", l10n_home(), "--locale", "ar"});
  EXPECT_EQ(locale_only.status, 2);
  EXPECT_TRUE(locale_only.err.starts_with("error: the following required arguments were not provided:\n"
                                          "  --i18n <I18N>\n"))
      << locale_only.err;
  RunResult catalog_only = run_kavc({"pack", l10n_home(), "--i18n", l10n_catalog()});
  EXPECT_EQ(catalog_only.status, 2);
  EXPECT_TRUE(catalog_only.err.starts_with("error: the following required arguments were not provided:\n"
                                           "  --locale <LOCALE>\n"))
      << catalog_only.err;
  EXPECT_EQ(catalog_only.out, "");
}

TEST(LocalizedDiagnose, LocalisationFailuresAreTheReport) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  RunResult r = run_kavc({"diagnose", l10n_home(), "--i18n", l10n_catalog(), "--locale", "fr"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(parse(r.out), json::array({diagnostic("KAVC-RS-I18N-LOCALE",
                                                  "locale 'fr' not found in " + l10n_catalog() + " (available: ar, en)",
                                                  "error")}));
  EXPECT_TRUE(r.out.ends_with("]\n"));

  // To a file in a directory that does not exist yet; standard output stays empty.
  const std::string output = dir + "/reports/diag.json";
  RunResult strict = run_kavc(
      {"diagnose", l10n_about(), "--i18n", l10n_catalog(), "--locale", "ar", "--i18n-strict", "--output", output});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(parse(read_file(output)),
            json::array({diagnostic("KAVC-RS-I18N-MISSING", kAboutVersionMissing, "error",
                                    std::filesystem::path(l10n_about()).string(), "$.objects[1].text", kVersionText)}));

  // A localisation that succeeds reports no warning line: its warnings open
  // the findings of the scene checks.
  RunResult loose = run_kavc({"diagnose", l10n_about(), "--i18n", l10n_catalog(), "--locale", "ar"});
  EXPECT_EQ(loose.err.find("warning ["), std::string::npos) << loose.err;
  EXPECT_EQ(loose.err, "");
  EXPECT_EQ(loose.status, 1);
  const json findings = parse(loose.out);
  ASSERT_TRUE(findings.is_array() && !findings.empty()) << loose.out;
  EXPECT_EQ(findings[0], diagnostic("KAVC-RS-I18N-MISSING", kAboutVersionMissing, "warning",
                                    std::filesystem::path(l10n_about()).string(), "$.objects[1].text", kVersionText));

  RunResult text = run_kavc({"diagnose", l10n_home(), "--format", "text", "--i18n", l10n_catalog(), "--locale", "fr"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "Error: only json diagnostics are supported\n");
}

/// The codes of a list of findings, in order.
std::vector<std::string> codes_of(const json& findings) {
  std::vector<std::string> codes;
  if (findings.is_array())
    for (const json& d : findings) codes.push_back(d.value("code", ""));
  return codes;
}

// The localisation's warnings open the findings on every road that reports them, before what
// the compile found: diagnose and verify of the scenes and of the context pack wrote, api of
// that context, the warnings pack prints, and the daemon's replies.
TEST(LocalizedDiagnose, TheLocalisationsWarningsComeFirstOnEveryRoad) {
  const kav::testing::TempDir temp;
  const std::filesystem::path root = std::filesystem::canonical(temp.root());
  std::filesystem::copy(l10n_catalog(), root / "catalog", std::filesystem::copy_options::recursive);
  // A translation the catalog lacks (a warning of the localisation) and a border colour without
  // a width (a warning of the compile).
  write_file(root / "home.json",
             R"({"screen": "home", "w": 320, "h": 240, "font": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  "objects": [
    {"type": "label", "name": "version", "x": 0, "y": 0, "w": 120, "h": 20, "fg_color": "#FFFFFF",
     "text": "$i18n:about.version|Version"},
    {"type": "rect", "x": 0, "y": 40, "w": 10, "h": 10, "bg_color": "#FF0000", "border_color": "#00FF00"}
  ]}
)");
  RunOptions here;
  here.cwd = root.string();
  const std::vector<std::string> localised{"--i18n", "catalog", "--locale", "ar"};
  const std::vector<std::string> in_order{"KAVC-RS-I18N-MISSING", "KAVC-RS-BORDER-WIDTH"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), localised.begin(), localised.end());
    return args;
  };

  const RunResult packed = run_kavc(with({"pack", "home.json", "-o", "out/app.kavb", "--api-header", "out/app.h"}), here);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(packed.err.starts_with("warning [KAVC-RS-I18N-MISSING]: ")) << packed.err;
  EXPECT_NE(packed.err.find("KAVC-RS-BORDER-WIDTH"), std::string::npos) << packed.err;

  struct Road {
    std::vector<std::string> args;
    std::string findings;  ///< the report's member that lists them; empty: the report is the list
  };
  const Road roads[] = {
      {with({"diagnose", "home.json"}), ""},
      {{"diagnose", "--context", "out/app.context.json"}, ""},
      {with({"verify", "home.json"}), "diagnostics"},
      {{"verify", "--context", "out/app.context.json"}, "diagnostics"},
      {{"api", "--context", "out/app.context.json"}, "diagnostics"},
  };
  for (const Road& road : roads) {
    std::string line;
    for (const std::string& arg : road.args) line += arg + " ";
    SCOPED_TRACE(line);
    const RunResult r = run_kavc(road.args, here);
    const json report = parse(r.out);
    EXPECT_EQ(codes_of(road.findings.empty() ? report : report.value(road.findings, json())), in_order) << r.out;
  }

  const std::map<int, json> replies = daemon_replies(
      {daemon_request("compile/pack", {{"context", (root / "out" / "app.context.json").string()},
                                       {"output", (root / "daemon" / "app.kavb").string()}}),
       daemon_request("compile/build", {{"context", (root / "out" / "app.context.json").string()},
                                        {"output", (root / "daemon" / "build").string()}})},
      here);
  ASSERT_EQ(replies.size(), 2u);
  for (const auto& [id, reply] : replies) {
    SCOPED_TRACE(id);
    EXPECT_EQ(codes_of(reply.value("result", json()).value("diagnostics", json())), in_order) << reply.dump();
  }
}

// Scenes whose texts are "$i18n:" keys, built without a catalog, show their keys as written:
// every build says so, once however many scenes hold keys, at the first, on the command line
// and in the editor. A build given the catalog, on the command line or through the compile
// context its pack wrote, says nothing, and its texts are translated.
TEST(ForgottenCatalog, ABuildOfKeysWithoutACatalogSaysSoOnce) {
  const kav::testing::TempDir dir;
  const std::string head = R"({"screen":"S","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                           "\n\"objects\":[\n";
  const auto scene = [&](const std::string& screen, const std::string& objects) {
    std::string text = head;
    text.replace(text.find("\"S\""), 3, "\"" + screen + "\"");
    return text + objects + "]}";
  };
  write_file(dir / "home.json",
             scene("home", R"( {"text":"$i18n:home.start","type":"button","x":10,"y":10,"w":200,"h":40,)"
                           R"("fg_color":"#FFFFFF","bg_color":"#203040","events":[{"event":"click","action":"goto","scene":1}]},)"
                           "\n"
                           R"( {"text":"$i18n:home.title|Home","type":"label","x":10,"y":60,"w":200,"h":30,"fg_color":"#FFFFFF"})"));
  write_file(dir / "settings.json",
             scene("settings", R"( {"text":"Brightness","type":"label","x":10,"y":10,"w":200,"h":30,"fg_color":"#FFFFFF"},)"
                               "\n"
                               R"( {"text":"$i18n:settings.title","type":"label","x":10,"y":60,"w":200,"h":30,"fg_color":"#FFFFFF"})"));
  write_file(dir / "i18n" / "en.json", R"({"home":{"start":"Start","title":"Home"},"settings":{"title":"Settings"}})");
  const std::string no_catalog =
      R"(scenes hold "$i18n:" texts ("$i18n:home.start" first) but no catalog was given, so they show as written; )";
  // Each road names what it takes for a catalog: build takes none.
  const std::string message = no_catalog + "pass --i18n <catalog> --locale <locale>";
  RunOptions in_dir;
  in_dir.cwd = dir.root().string();

  // Each command that builds prints the one warning first, and builds.
  const struct {
    std::vector<std::string> command;
    std::string message;
  } commands[] = {
      {{"pack", "home.json", "settings.json", "-o", "bare/app.kavb", "--api-header", "bare/app.h"}, message},
      {{"compile", "home.json", "settings.json", "-o", "compiled/app.kavb"}, message},
      {{"build", "home.json", "-o", "built"},
       no_catalog + "build takes no catalog: pack or compile them with --i18n <catalog> --locale <locale>"},
  };
  for (const auto& [command, told] : commands) {
    SCOPED_TRACE(command.front());
    const RunResult r = run_kavc(command, in_dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("warning [KAVC-RS-I18N-NO-CATALOG]: home.json:3:4: " + told + "\n")) << r.err;
    EXPECT_EQ(r.err.find("NO-CATALOG", r.err.find('\n')), std::string::npos) << r.err;
  }
  const RunResult translated = run_kavc({"pack", "home.json", "settings.json", "-o", "translated/app.kavb",
                                         "--api-header", "translated/app.h", "--i18n", "i18n", "--locale", "en"},
                                        in_dir);
  EXPECT_EQ(translated.status, 0) << translated.err;
  EXPECT_EQ(translated.err.find("warning ["), std::string::npos) << translated.err;
  EXPECT_NE(read_file(dir / "bare" / "app.kavb"), read_file(dir / "translated" / "app.kavb"));

  // diagnose reports it as a finding of its own, placed on the key.
  const RunResult diagnosed = run_kavc({"diagnose", "home.json", "settings.json"}, in_dir);
  EXPECT_EQ(diagnosed.status, 0) << diagnosed.err;
  json unlocalized = json::array();
  for (const json& d : parse(diagnosed.out))
    if (d["code"] == "KAVC-RS-I18N-NO-CATALOG") unlocalized.push_back(d);
  ASSERT_EQ(unlocalized.size(), 1u) << diagnosed.out;
  EXPECT_EQ(unlocalized[0]["message"], message);
  EXPECT_EQ(unlocalized[0]["severity"], "warning");
  EXPECT_EQ(unlocalized[0]["file"], "home.json");
  EXPECT_EQ(unlocalized[0]["path"], "$.objects[0].text");
  EXPECT_EQ(unlocalized[0]["range"], json::parse(R"({"start":{"line":2,"character":3},"end":{"line":2,"character":7}})"));
  // A repairing run checks with the command's own build: its report tells the warning once, with
  // the advice of the command that was run.
  for (const char* command : {"diagnose", "verify"}) {
    SCOPED_TRACE(command);
    const RunResult repaired = run_kavc({command, "home.json", "settings.json", "--fix"}, in_dir);
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    const json report = parse(repaired.out);
    json told = json::array();
    for (const json& d : report.is_array() ? report : report["diagnostics"])
      if (d["code"] == "KAVC-RS-I18N-NO-CATALOG") told.push_back(d["message"]);
    EXPECT_EQ(told, json::array({message})) << repaired.out;
  }
  // Read back from the compile context the bare pack wrote, the build is given a catalog only by
  // a context that records one.
  const RunResult by_context = run_kavc({"diagnose", "--context", "bare/app.context.json"}, in_dir);
  EXPECT_EQ(by_context.status, 0) << by_context.err;
  json from_context = json::array();
  for (const json& d : parse(by_context.out))
    if (d["code"] == "KAVC-RS-I18N-NO-CATALOG") from_context.push_back(d["message"]);
  EXPECT_EQ(from_context,
            json::array({no_catalog + "give the compile context that pack writes with --i18n <catalog> --locale <locale>"}));

  // The editor previews a screen with the context a pack wrote: without the catalog, the
  // screen's own first key is told; with it, nothing.
  const std::string settings = (dir / "settings.json").string();
  const auto replies = daemon_replies(
      {json{{"method", "compile/preview"},
            {"params", {{"path", settings}, {"context", (dir / "bare" / "app.context.json").string()}}}},
       json{{"method", "compile/preview"},
            {"params", {{"path", settings}, {"context", (dir / "translated" / "app.context.json").string()}}}}},
      in_dir);
  const json& bare = replies.at(1)["result"]["diagnostics"];
  ASSERT_EQ(bare.size(), 1u) << bare.dump();
  EXPECT_EQ(bare[0]["code"], "KAVC-RS-I18N-NO-CATALOG");
  EXPECT_EQ(bare[0]["message"],
            R"(scenes hold "$i18n:" texts ("$i18n:settings.title" first) but no catalog was given, so they show )"
            "as written; give the compile context that pack writes with --i18n <catalog> --locale <locale>");
  EXPECT_EQ(bare[0]["path"], "$.objects[1].text");
  EXPECT_EQ(replies.at(2)["result"]["diagnostics"], json::array());
}

// A key misspelt in a scene ("home.titel" beside the catalog's "home.title") still builds, its
// text the key as the localisation leaves it, with the warning that names it; the warning offers
// the catalog's nearest key in place of the whole reference (its default text kept), on the
// command line and in the editor alike, and `diagnose --fix` writes it where the scene writes
// the key, after which the label reads the translation. A key far from every key is offered
// nothing.
TEST(LocalizedDiagnose, AMisspeltKeyIsOfferedTheCatalogsNearestKey) {
  const kav::testing::TempDir temp;
  write_file(temp / "i18n/en.json", R"({"home": {"title": "Home", "start": "Start"}})");
  write_file(temp / "i18n/de.json", R"({"home": {"title": "Heim", "start": "Los"}})");
  const std::string scene = R"({"screen": "home", "w": 240, "h": 120, "font": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
 "objects": [
  {"type": "label", "x": 0, "y": 0, "w": 200, "h": 30, "text": "$i18n:home.titel", "fg_color": "#FFFFFF"},
  {"type": "label", "x": 0, "y": 40, "w": 200, "h": 30, "text": "$i18n:home.strat|Go", "fg_color": "#FFFFFF"},
  {"type": "label", "x": 0, "y": 80, "w": 200, "h": 30, "text": "$i18n:away", "fg_color": "#FFFFFF"}
 ]})";
  write_file(temp / "home.json", scene);
  RunOptions in_dir;
  in_dir.cwd = temp.root().string();
  const std::vector<std::string> locale{"--i18n", "i18n", "--locale", "de"};
  const auto with_locale = [&](std::vector<std::string> args) {
    args.insert(args.end(), locale.begin(), locale.end());
    return args;
  };
  const auto missing = [](int object, const std::string& key) {
    return "$.objects[" + std::to_string(object) + "].text: missing translation for key '" + key +
           "' in locale 'de' and fallback 'en'";
  };
  const RunResult packed = run_kavc(with_locale({"pack", "home.json", "-o", "out/app.kavb", "--api-header", "out/app.h"}), in_dir);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_NE(packed.err.find("warning [KAVC-RS-I18N-MISSING]: home.json:3:64: " + missing(0, "home.titel") + "\n"),
            std::string::npos)
      << packed.err;

  struct Case {
    std::string key;
    std::string written;  ///< what the finding's range covers
    json suggestions;
  };
  const Case cases[] = {
      {"home.titel", "\"$i18n:home.titel\"",
       json::array({{{"title", "Use key `home.title`"}, {"replacement", "\"$i18n:home.title\""}}})},
      {"home.strat", "\"$i18n:home.strat|Go\"",
       json::array({{{"title", "Use key `home.start`"}, {"replacement", "\"$i18n:home.start|Go\""}}})},
      {"away", "\"$i18n:away\"", json::array()},
  };
  const json found = parse(run_kavc(with_locale({"diagnose", "home.json"}), in_dir).out);
  const auto preview = daemon_replies({{{"method", "compile/preview"},
                                        {"params", {{"path", (temp / "home.json").string()},
                                                    {"context", (temp / "out/app.context.json").string()}}}}},
                                      in_dir);
  ASSERT_TRUE(preview.contains(1));
  const json previewed = preview.at(1).at("result").value("diagnostics", json::array());
  ASSERT_EQ(found.size(), std::size(cases)) << found.dump(1);
  ASSERT_EQ(previewed.size(), std::size(cases)) << previewed.dump(1);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::string line;
    for (std::istringstream text(scene); std::getline(text, line);) out.push_back(line);
    return out;
  }();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.key);
    EXPECT_EQ(found[k].at("code"), "KAVC-RS-I18N-MISSING");
    EXPECT_EQ(found[k].at("severity"), "warning");
    EXPECT_EQ(found[k].at("message"), missing(static_cast<int>(k), c.key));
    const json& range = found[k].at("range");
    const std::string& line = lines.at(range.at("start").at("line").get<std::size_t>());
    const std::size_t start = range.at("start").at("character").get<std::size_t>();
    EXPECT_EQ(line.substr(start, range.at("end").at("character").get<std::size_t>() - start), c.written);
    EXPECT_EQ(found[k].at("suggestions"), c.suggestions);
    EXPECT_EQ(previewed[k].at("suggestions"), c.suggestions);
  }

  const RunResult fixed = run_kavc(with_locale({"diagnose", "home.json", "--fix"}), in_dir);
  EXPECT_EQ(fixed.err, "kavc: fixed home.json: $.objects[0].text: Use key `home.title`\n"
                       "kavc: fixed home.json: $.objects[1].text: Use key `home.start`\n");
  std::string repaired = scene;
  repaired.replace(repaired.find("home.titel"), 10, "home.title");
  repaired.replace(repaired.find("home.strat"), 10, "home.start");
  EXPECT_EQ(read_file(temp / "home.json"), repaired);
  const json left = parse(fixed.out);
  ASSERT_EQ(left.size(), 1u) << fixed.out;
  EXPECT_EQ(left[0].at("message"), missing(2, "away"));

  const RunResult built = run_kavc(with_locale({"pack", "home.json", "-o", "built/app.kavb"}), in_dir);
  ASSERT_EQ(built.status, 0) << built.err;
  std::vector<std::u32string> texts;
  for (const DrawnRun& run : drawn_runs(read_bytes(temp / "built/scene0/home.ksb"), temp / "built/scene0"))
    texts.push_back(run.text);
  EXPECT_EQ(texts, (std::vector<std::u32string>{U"Heim", U"Los", U"away"}));
}

TEST(LocalizedDiagnose, EveryFixRoadRepairsAMisspeltKeyInTheSceneAndItsDefinitionAlike) {
  const std::string scene = R"({"screen": "home", "w": 240, "h": 160, "font": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
 "objects": [
  {"type": "label", "x": 0, "y": 0, "w": 200, "h": 30, "text": "$i18n:home.titel", "fg_color": "#FFFFFF"},
  {"use": "tile", "x": 0, "y": 40},
  {"type": "label", "x": 0, "y": 80, "w": 200, "h": 30, "text": "$i18n:away", "fg_color": "#FFFFFF"}
 ]})";
  const std::string tile = R"({"objects": [
  {"type": "label", "w": 200, "h": 30, "text": "$i18n:home.strat|Go", "fg_color": "#FFFFFF"}
]})";
  const std::vector<std::string> options{"--components-dir", "comps", "--i18n", "i18n", "--locale", "en"};
  struct Road {
    std::string name;
    std::vector<std::string> args;
    bool by_context;  ///< the scenes and options as the compile context that pack wrote records them
  };
  const Road roads[] = {
      {"diagnose", {"diagnose", "home.json", "--fix"}, false},
      {"verify", {"verify", "home.json", "--fix"}, false},
      {"diagnose --context", {"diagnose", "--context", "out/app.context.json", "--fix"}, true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const kav::testing::TempDir temp;
    write_file(temp / "i18n/en.json", R"({"home": {"title": "Home", "start": "Start"}})");
    write_file(temp / "home.json", scene);
    write_file(temp / "comps/tile.json", tile);
    RunOptions in_dir;
    in_dir.cwd = temp.root().string();
    std::vector<std::string> args = road.args;
    std::string prefix;
    if (road.by_context) {
      std::vector<std::string> pack{"pack", "home.json", "-o", "out/app.kavb", "--api-header", "out/app.h"};
      pack.insert(pack.end(), options.begin(), options.end());
      const RunResult packed = run_kavc(pack, in_dir);
      ASSERT_EQ(packed.status, 0) << packed.err;
      // The context records its files by their whole paths.
      prefix = canonical(temp.root().string()) + "/";
    } else {
      args.insert(args.end(), options.begin(), options.end());
    }
    const RunResult fixed = run_kavc(args, in_dir);
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "kavc: fixed " + prefix + "home.json: $.objects[0].text: Use key `home.title`\n"
                         "kavc: fixed " + prefix + "comps/tile.json: $.objects[0].text: Use key `home.start`\n");
    std::string repaired_scene = scene;
    repaired_scene.replace(repaired_scene.find("home.titel"), 10, "home.title");
    std::string repaired_tile = tile;
    repaired_tile.replace(repaired_tile.find("home.strat"), 10, "home.start");
    EXPECT_EQ(read_file(temp / "home.json"), repaired_scene);
    EXPECT_EQ(read_file(temp / "comps/tile.json"), repaired_tile);
    // The key no catalog key is near is left, and told once.
    const json report = parse(fixed.out);
    const json& found = report.is_array() ? report : report.at("diagnostics");
    ASSERT_EQ(found.size(), 1u) << fixed.out;
    EXPECT_EQ(found[0].at("code"), "KAVC-RS-I18N-MISSING");
    EXPECT_EQ(found[0].at("message"),
              "$.objects[2].text: missing translation for key 'away' in locale 'en' and fallback 'en'");
    EXPECT_EQ(found[0].at("suggestions"), json::array());
  }
}

}  // namespace
}  // namespace kav::e2e
