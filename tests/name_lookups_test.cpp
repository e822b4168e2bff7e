// A name written to refer to something else the author named, through the built kavc. One that
// names nothing is refused with the names it reaches: in the scene those the author wrote and
// those the component uses made, in a definition those the definition gives (its tab pages and
// its own uses' members included), never a composite's parts; its did-you-mean sits on the name
// as written, and `diagnose --fix` puts the name meant in its place. A name a named use makes
// that the screen gives already is a C-name collision at the use. The headers hold no C name
// with a "__" the author did not write, and the rows of a message list are reached by a name
// made from the list's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e::name_lookups {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

/// The corpus's scenes of names that name nothing, copied where a repair may rewrite them.
fs::path copied_fixtures(const TempDir& dir) {
  fs::copy(fixture_path("roads/name_lookups"), dir.root(), fs::copy_options::recursive);
  return dir.root();
}

RunResult run_in(const fs::path& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd.string();
  return run_kavc(args, options);
}

/// The byte offset of a finding's position in `text` (lines split at line feeds, characters
/// counted as scalars; the corpus is ASCII).
std::size_t offset_of(const std::string& text, const json& position) {
  std::size_t at = 0;
  for (int line = 0; line < position.at("line").get<int>(); ++line) at = text.find('\n', at) + 1;
  return at + position.at("character").get<std::size_t>();
}

/// The text a finding's range covers in the file it names, relative to `cwd`.
std::string ranged_text(const fs::path& cwd, const json& finding) {
  const std::string text = read_file(cwd / finding.at("file").get<std::string>());
  const std::size_t start = offset_of(text, finding.at("range").at("start"));
  return text.substr(start, offset_of(text, finding.at("range").at("end")) - start);
}

/// What `diagnose` finds in `scene` (relative to `root`, its components folder beside it), run
/// once per scene and kept in `diagnosed`; a scene it does not refuse finds nothing here.
const json& diagnosed_once(std::map<std::string, json>& diagnosed, const fs::path& root, const std::string& scene) {
  if (!diagnosed.contains(scene)) {
    const RunResult r = run_in(root, {"diagnose", scene, "--components-dir", "components"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    diagnosed[scene] = r.status == 1 ? json::parse(r.out) : json::array();
  }
  return diagnosed[scene];
}

const json* finding_with(const json& findings, std::string_view code, std::string_view path) {
  for (const json& d : findings)
    if (d.at("code") == code && d.at("path") == path) return &d;
  return nullptr;
}


struct Lookup {
  std::string what;
  std::string file;  ///< relative to the fixture folder
  std::string code;
  std::string path;
  std::string message;
  std::string written;  ///< what the range covers: the name as written
  std::optional<std::string> meant;  ///< the did-you-mean's name, none without one
  std::string kind;  ///< the did-you-mean's word for what is named
};

/// A lookup in one scene of a fixture folder, and where its repair writes the name meant.
struct SceneLookup {
  std::string what;
  std::string scene;  ///< relative to the fixture folder
  std::string file;   ///< where the finding is placed
  std::string code;
  std::string path;
  std::string message;
  std::string written;
  std::string meant;  ///< empty: nothing is offered
  std::string kind;
  std::string pointer;  ///< where `file` holds the name, for the repair; empty: not in the scene or none
  [[nodiscard]] Lookup lookup() const {
    return {what, file, code, path, message, written, meant.empty() ? std::nullopt : std::optional(meant), kind};
  }
};

/// The did-you-mean a lookup's finding carries, as printed.
json offered(const Lookup& lookup) {
  json suggestions = json::array();
  if (lookup.meant)
    suggestions.push_back(
        {{"title", "Use " + lookup.kind + " `" + *lookup.meant + "`"}, {"replacement", "\"" + *lookup.meant + "\""}});
  return suggestions;
}

/// The finding of `lookup` among `findings`, checked: its file, its message, its range on the
/// name as written (in the files below `root`) and its did-you-mean. Null, and a failure, when
/// there is none.
const json* expect_lookup(const json& findings, const fs::path& root, const Lookup& lookup) {
  const json* found = finding_with(findings, lookup.code, lookup.path);
  EXPECT_NE(found, nullptr) << findings.dump(1);
  if (found == nullptr) return nullptr;
  EXPECT_EQ(found->at("file"), lookup.file);
  EXPECT_EQ(found->at("message"), lookup.message);
  EXPECT_EQ(ranged_text(root, *found), lookup.written);
  EXPECT_EQ(found->at("suggestions"), offered(lookup));
  return found;
}

/// The daemon's preview of `root`/s.json tells `lookup`'s finding with the same message and
/// did-you-mean as the command line (it names the file as it was asked for it).
void expect_preview_offers(const fs::path& root, const Lookup& lookup) {
  RunOptions here;
  here.cwd = root.string();
  const auto replies =
      daemon_replies({{{"method", "compile/preview"}, {"params", {{"path", (root / "s.json").string()}}}}}, here);
  ASSERT_TRUE(replies.at(1).value("ok", false)) << replies.at(1).dump();
  const json* told = finding_with(replies.at(1)["result"]["diagnostics"], lookup.code, lookup.path);
  ASSERT_NE(told, nullptr) << replies.at(1).dump();
  EXPECT_EQ(told->at("message"), lookup.message);
  EXPECT_EQ(told->at("suggestions"), offered(lookup));
}

// Every lookup of a name in one scene, each with the names it reaches: an object's name in the
// scene (a dropdown's, a message box's and a use's by the name the author gave them, a tab
// view's pages, the members the uses named), in a definition the definition's members as it
// writes them; none of a composite's parts.
TEST(NameLookups, ANameThatNamesNothingListsTheAuthorsNamesAndPutsTheNearOneInItsPlace) {
  TempDir dir;
  const fs::path root = copied_fixtures(dir);
  const std::string scene_names =
      R"("c1", "c1_lbl", "c2", "c2_lbl", "duration", "log", "p_pay", "q", "r", "receipt", "tabs", "tabs_tab0", ...)";
  const Lookup lookups[] = {
      {"a parent's case slip", "scenes/meter.json", "KAVC-RS-PARENT-NAME", "$.objects[7].parent_name",
       R"($.objects[7].parent_name: unknown object name "p_paY" (named: [)" + scene_names + "])", "\"p_paY\"",
       "p_pay", "object"},
      {"a definition's member's parent, in the components folder", "components/chip.json", "KAVC-RS-PARENT-NAME",
       "$.objects[1].parent_name",
       R"($.objects[1].parent_name: unknown object name "btm" (named: ["btn", "lbl"]))",
       "\"btm\"", "btn", "object"},
      {"an action's source", "scenes/meter.json", "KAVC-RS-ACTIONS", "$.actions[0].src_name",
       R"($.actions[0].src_name: unknown object "rr" (named: [)" + scene_names + "])", "\"rr\"", "r", "object"},
      {"a style", "scenes/meter.json", "KAVC-RS-STYLES", "$.objects[7].style",
       R"($.objects[7].style: unknown style "crad" (defined: ["card"]))", "\"crad\"", "card", "style"},
      {"a theme", "scenes/meter.json", "KAVC-RS-THEMES", "$.objects[8].bg_color.theme",
       R"($.objects[8].bg_color.theme: unknown theme "acent" (defined: ["accent"]))", "\"acent\"", "accent", "theme"},
  };
  const RunResult diagnosed = run_in(root, {"diagnose", "scenes/meter.json", "--components-dir", "components"});
  ASSERT_EQ(diagnosed.status, 1) << diagnosed.out << diagnosed.err;
  const json findings = json::parse(diagnosed.out);
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.what);
    (void)expect_lookup(findings, root, lookup);
  }
  // A definition's fault is one finding however many uses reach it.
  std::size_t in_definition = 0;
  for (const json& d : findings) in_definition += d.at("file") == "components/chip.json" ? 1 : 0;
  EXPECT_EQ(in_definition, 1u) << findings.dump(1);

  // The repair puts each meant name where the wrong one was written in the scene, and nothing
  // of the scene is refused after it.
  const RunResult fixed = run_in(root, {"diagnose", "scenes/meter.json", "--components-dir", "components", "--fix"});
  const json scene = read_json(root / "scenes/meter.json");
  EXPECT_EQ(scene.at("objects").at(7).at("parent_name"), "p_pay") << fixed.err;
  EXPECT_EQ(scene.at("objects").at(7).at("style"), "card");
  EXPECT_EQ(scene.at("objects").at(8).at("bg_color"), json::parse(R"({"theme":"accent"})"));
  EXPECT_EQ(scene.at("actions").at(0).at("src_name"), "r");
  for (const json& d : json::parse(fixed.out))
    if (d.at("severity") == "error") {
      EXPECT_NE(d.at("file"), "scenes/meter.json") << d.dump();
    }
}

// A component used by a near name is offered the defined one; a style a scene without styles
// names is refused as in a scene with them, and a widget's own style choice is kept; a scene
// that uses a component no folder defines is told where components come from.
TEST(NameLookups, ComponentsAndStylesAreRefusedAlikeWhereverTheyAreLookedUp) {
  TempDir dir;
  const fs::path root = copied_fixtures(dir);
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string path;
    std::string message;
    std::string written;
    json suggestions;
  };
  const json no_folder = json::parse(
      R"json([{"title":"no component is defined: define it under the scene's \"components\", or name the components )json"
      R"json(folder (--components-dir on the command line; in the editor daemon, a compile context written with one)",)json"
      R"json("replacement":null}])json");
  const Case cases[] = {
      {"a component's swapped letters", {"scenes/used.json", "--components-dir", "components"}, "$.objects[0].use",
       R"($.objects[0].use: unknown component "sensor_crad" (defined: ["chip", "sensor_card", "switch"]))", "\"sensor_crad\"",
       json::parse(R"([{"title":"Use component `sensor_card`","replacement":"\"sensor_card\""}])")},
      {"a component's dropped letter", {"scenes/used.json", "--components-dir", "components"}, "$.objects[1].use",
       R"($.objects[1].use: unknown component "chp" (defined: ["chip", "sensor_card", "switch"]))", "\"chp\"",
       json::parse(R"([{"title":"Use component `chip`","replacement":"\"chip\""}])")},
      {"a component with no folder named", {"scenes/used.json"}, "$.objects[1].use",
       R"($.objects[1].use: unknown component "chp" (defined: []))", "\"chp\"", no_folder},
      {"a style in a scene without styles", {"scenes/unstyled.json"}, "$.objects[0].style",
       R"($.objects[0].style: unknown style "nostyle" (defined: []))", "\"nostyle\"", json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"diagnose"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_in(root, args);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const json findings = json::parse(r.out);
    const json* found = finding_with(findings, c.path.ends_with(".use") ? "KAVC-RS-COMPONENTS" : "KAVC-RS-STYLES", c.path);
    ASSERT_NE(found, nullptr) << findings.dump(1);
    EXPECT_EQ(found->at("message"), c.message);
    EXPECT_EQ(ranged_text(root, *found), c.written);
    EXPECT_EQ(found->at("suggestions"), c.suggestions);
  }
  // The widget's own style choice stands: the orb drawn in its halo style is no finding.
  const json unstyled = json::parse(run_in(root, {"diagnose", "scenes/unstyled.json"}).out);
  EXPECT_EQ(finding_with(unstyled, "KAVC-RS-STYLES", "$.objects[1].style"), nullptr) << unstyled.dump(1);
  EXPECT_EQ(unstyled.size(), 1u) << unstyled.dump(1);
}

// The names lowering looks up, each refused as a parent or a style is: an action's object
// (by "target_name", by a navigation's "target", a goto's, a scene action's copy), its timeline
// and its bind, a page flow's pages, a glass panel's backdrop, a rig's target and joints and a
// timeline track's target. Each lists the names it reaches (the scene's and its uses' members, a
// definition's members as it writes them, a rig's joints, the scene's binds and timelines; of
// them only a page flow's children for a page, only the static images before a glass under its
// parent for its backdrop, and only the page flows for a set_page), its did-you-mean stands on
// the name, and `diagnose --fix` puts the near name in the scene.
TEST(NameLookups, EveryNameLoweringLooksUpIsRefusedWithTheNamesWrittenAndTheNearOne) {
  TempDir dir;
  const fs::path root = copied_fixtures(dir);
  const std::string named =
      R"("flow", "go", "home", "lamp", "pane", "settings", "status", "sw1", "sw1_flip", "sw1_lamp", "sw2", "sw2_flip", ...)";
  using Case = SceneLookup;
  const Case cases[] = {
      {"an action's target_name", "scenes/targets.json", "scenes/targets.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[7].events[0].target_name",
       R"($.objects[7].events[0]: unknown object name "lmap" (named: [)" + named + "])", "\"lmap\"", "lamp", "object",
       "/objects/7/events/0/target_name"},
      {"a navigation's text target", "scenes/targets.json", "scenes/targets.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[7].events[1].target",
       R"($.objects[7].events[1]: unknown object name "flwo" (set_page targets: ["flow"]))", "\"flwo\"", "flow",
       "object", "/objects/7/events/1/target"},
      {"a goto's target, with its advice after the names", "scenes/targets.json", "scenes/targets.json",
       "KAVC-RS-ACTION-TARGET", "$.objects[7].events[2].target_name",
       R"($.objects[7].events[2]: unknown object name "hmoe" (named: [)" + named +
           R"(]). Use "scene" with the numeric scene id for cross-scene navigation)",
       "\"hmoe\"", "home", "object", "/objects/7/events/2/target_name"},
      {"a timeline", "scenes/targets.json", "scenes/targets.json", "KAVC-RS-ACTION-TIMELINE",
       "$.objects[7].events[3].timeline",
       R"($.objects[7].events[3].timeline: unknown timeline "fdae" (defined: ["fade"]))", "\"fdae\"", "fade",
       "timeline", "/objects/7/events/3/timeline"},
      {"a bind, with its advice after the binds", "scenes/targets.json", "scenes/targets.json",
       "KAVC-RS-ACTION-TARGET", "$.objects[7].events[4].target",
       R"(action target bind "status_txt" was not registered (defined: ["status_text"]); target is a )"
       R"(case-sensitive bind name, not an object name; use target_name to address an object)",
       "\"status_txt\"", "status_text", "bind", "/objects/7/events/4/target"},
      {"a scene action's target, in the action list", "scenes/targets.json", "scenes/targets.json",
       "KAVC-RS-ACTION-TARGET", "$.actions[0].target_name",
       R"($.actions[0]: unknown object name "lapm" (named: [)" + named + "])", "\"lapm\"", "lamp", "object",
       "/actions/0/target_name"},
      {"a page flow's page", "scenes/paged.json", "scenes/paged.json", "KAVC-RS-PAGE-FLOW-PAGES",
       "$.objects[0].pages[1]",
       R"($.objects[0].pages[1]: "setings" must name a unique direct child and may appear only once )"
       R"((children: ["home", "settings"]))",
       "\"setings\"", "settings", "object", "/objects/0/pages/1"},
      // The near "wallpaper" is a rectangle, which no glass takes for its backdrop: it is not offered.
      {"a glass panel's backdrop", "scenes/targets.json", "scenes/targets.json", "KAVC-GLASS", "$.objects[6].backdrop",
       "$.objects[6]: backdrop must precede glass (no static image stands before it under the same parent)",
       "\"walpaper\"", "", "object", ""},
      {"an event a definition writes, once for its two uses", "scenes/targets.json", "components/switch.json",
       "KAVC-RS-ACTION-TARGET", "$.objects[2].events[0].target_name",
       R"($.objects[2].events[0]: unknown object name "lmap" (named: ["flip", "lamp", "panel"]))",
       "\"lmap\"", "lamp", "object", ""},
      {"a rig's target", "scenes/rigged.json", "scenes/rigged.json", "KAVC-RS-RIG", "$.rigs.robot.joints[0].target",
       R"(unknown rig target object amr (named: ["arm"]))", "\"amr\"", "arm", "object",
       "/rigs/robot/joints/0/target"},
      {"a rig joint's parent", "scenes/jointed.json", "scenes/jointed.json", "KAVC-RS-RIG",
       "$.rigs.robot.joints[1].parent", R"(unknown parent joint shouldr (defined: ["elbow", "shoulder"]))",
       "\"shouldr\"", "shoulder", "joint", "/rigs/robot/joints/1/parent"},
      {"a timeline track's target", "scenes/timed.json", "scenes/timed.json", "KAVC-RS-TIMELINE",
       "$.timelines.slide.tracks[0].target", R"(pcuk.x is not a writable named property (named: ["puck"]))",
       "\"pcuk\"", "puck", "object", "/timelines/slide/tracks/0/target"},
  };
  std::map<std::string, json> diagnosed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)expect_lookup(diagnosed_once(diagnosed, root, c.scene), root, c.lookup());
  }
  // The two uses of the definition reach its fault once.
  std::size_t in_definition = 0;
  for (const json& d : diagnosed["scenes/targets.json"]) in_definition += d.at("file") == "components/switch.json";
  EXPECT_EQ(in_definition, 1u) << diagnosed["scenes/targets.json"].dump(1);

  // The repair puts every near name in its place, and the scene's lookups are refused no more.
  for (const auto& [scene, unused] : diagnosed) {
    SCOPED_TRACE(scene);
    const RunResult fixed = run_in(root, {"diagnose", scene, "--components-dir", "components", "--fix"});
    const json after = json::parse(fixed.out);
    const json written = read_json(root / scene);
    for (const Case& c : cases) {
      if (c.scene != scene || c.pointer.empty()) continue;
      SCOPED_TRACE(c.what);
      EXPECT_EQ(written.at(json::json_pointer(c.pointer)), c.meant) << fixed.err;
      EXPECT_EQ(finding_with(after, c.code, c.path), nullptr) << after.dump(1);
    }
  }
}

/// The findings the daemon gives for `scene` (relative to `root`) through a preview and a
/// pull, with the compile context `context`, in that order.
std::vector<json> daemon_findings(const fs::path& root, const std::string& scene, const fs::path& context) {
  RunOptions options;
  options.cwd = root.string();
  const std::string path = (root / scene).string();
  const auto replies = daemon_replies(
      {{{"method", "compile/preview"}, {"params", {{"path", path}, {"context", context.string()}}}},
       {{"method", "diagnostics/pull"}, {"params", {{"path", path}, {"level", "compile"}, {"context", context.string()}}}}},
      options);
  std::vector<json> out;
  for (const int id : {1, 2}) {
    const auto reply = replies.find(id);
    if (reply == replies.end() || !reply->second.value("ok", false)) {
      out.push_back(json::array());
      continue;
    }
    const json& result = reply->second["result"];
    out.push_back(result.is_array() ? result : result.value("diagnostics", json::array()));
  }
  return out;
}

/// A compile context naming the components folder `components` (relative to `root`), written by
/// a pack of a small scene of its own.
fs::path components_context(const fs::path& root, const std::string& components) {
  write_file(root / "stub/stub.json",
             R"({"screen":"stub","w":16,"h":16,"objects":[{"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#102030"}]})");
  const RunResult packed = run_in(root / "stub", {"pack", "stub.json", "-o", "app.kavb", "--api-header", "app.h",
                                                  "--components-dir", (root / components).string()});
  EXPECT_EQ(packed.status, 0) << packed.err;
  return root / "stub/app.context.json";
}

/// Each of `cases` (scenes below `root`, its components folder beside them) found by `diagnose`
/// as the case says, and told alike by the daemon's preview and pull with the project's context;
/// then `diagnose --fix` puts each name meant where the wrong one was written, in the scene or
/// the components folder, and each scene is refused nothing after it.
void expect_told_and_repaired(const fs::path& root, std::span<const SceneLookup> cases) {
  const fs::path context = components_context(root, "components");
  std::map<std::string, json> diagnosed;
  for (const SceneLookup& c : cases) {
    SCOPED_TRACE(c.what);
    const Lookup lookup = c.lookup();
    (void)expect_lookup(diagnosed_once(diagnosed, root, c.scene), root, lookup);
    for (const json& findings : daemon_findings(root, c.scene, context)) {
      const json* told = finding_with(findings, c.code, c.path);
      ASSERT_NE(told, nullptr) << findings.dump(1);
      EXPECT_EQ(told->at("message"), c.message);
      EXPECT_EQ(told->at("suggestions"), offered(lookup));
      EXPECT_EQ(fs::path(told->at("file").get<std::string>()).filename(), fs::path(c.file).filename());
    }
  }
  for (const auto& [scene, unused] : diagnosed) {
    SCOPED_TRACE(scene);
    const RunResult fixed = run_in(root, {"diagnose", scene, "--components-dir", "components", "--fix"});
    EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    EXPECT_EQ(json::parse(fixed.out), json::array()) << fixed.out;
    for (const SceneLookup& c : cases)
      if (c.scene == scene) EXPECT_EQ(read_json(root / c.file).at(json::json_pointer(c.pointer)), c.meant) << c.what;
  }
}

// A name a component use made is a name like the author's: a lookup in the scene lists the
// members the uses named and offers the near one (a case slip, a typo, the name the second use's
// member bore before named uses named their members); a definition's lookup lists the names the
// definition gives, its tab view's pages and what its own named use makes, never the scene's.
// The command line and the daemon's preview and pull list and offer the same, and `diagnose
// --fix` repairs the scene and the components folder until nothing is refused.
TEST(NameLookups, ANameAUseMadeIsListedAndOfferedWhereverItIsLookedUp) {
  TempDir dir;
  fs::copy(fixture_path("roads/use_made_names"), dir.root(), fs::copy_options::recursive);
  const fs::path root = dir.root();
  const std::string actions_named =
      R"("c1", "c1_btn", "c1_lbl", "c2", "c2_btn", "c2_lbl", "drv", "go", "u1", "u1_w")";
  using Case = SceneLookup;
  const Case cases[] = {
      {"a use's member by a case slip", "scenes/actions.json", "scenes/actions.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[4].events[0].target_name",
       R"($.objects[4].events[0]: unknown object name "u1_W" (named: [)" + actions_named + "])", "\"u1_W\"", "u1_w", "object",
       "/objects/4/events/0/target_name"},
      {"a typo of a use's member", "scenes/actions.json", "scenes/actions.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[4].events[1].target_name",
       R"($.objects[4].events[1]: unknown object name "c2_lbll" (named: [)" + actions_named + "])", "\"c2_lbll\"",
       "c2_lbl", "object", "/objects/4/events/1/target_name"},
      {"the name the second use's member bore before its use named it", "scenes/actions.json", "scenes/actions.json",
       "KAVC-RS-ACTION-TARGET", "$.objects[4].events[2].target_name",
       R"($.objects[4].events[2]: unknown object name "lbl_2" (named: [)" + actions_named + "])", "\"lbl_2\"", "c2_lbl", "object",
       "/objects/4/events/2/target_name"},
      {"a parent among a use's members", "scenes/parent.json", "scenes/parent.json", "KAVC-RS-PARENT-NAME",
       "$.objects[1].parent_name",
       R"($.objects[1].parent_name: unknown object name "temp_readng" (named: ["dot", "temp", "temp_reading"]))",
       "\"temp_readng\"", "temp_reading", "object", "/objects/1/parent_name"},
      {"a definition's own tab page", "scenes/tabbed.json", "components/tabbed.json", "KAVC-RS-PARENT-NAME",
       "$.objects[2].parent_name",
       R"($.objects[2].parent_name: unknown object name "tv_tabb1" (named: ["frame", "r", "tv", "tv_tab0", "tv_tab1"]))",
       "\"tv_tabb1\"", "tv_tab1", "object", "/objects/2/parent_name"},
      {"a page of the tab view a definition's own use makes", "scenes/nested.json", "components/outer.json",
       "KAVC-RS-PARENT-NAME", "$.objects[2].parent_name",
       R"($.objects[2].parent_name: unknown object name "tabs_tabb3" (named: ["pg", "tabs", "tabs_tab0", "tabs_tab1", )"
       R"("tabs_tab2", "tabs_tab3"]))",
       "\"tabs_tabb3\"", "tabs_tab3", "object", "/objects/2/parent_name"},
  };
  expect_told_and_repaired(root, cases);
}

// A near misspelling of a use's root, of the name its definition gives it ("pannel" for "panel")
// or of the name the use would have made of it ("u1_pannel", "t1_boxx"), is offered the use's
// name, which the root bears, with its replacement, wherever a name is looked up: a parent, an
// action's source and target, a glass's backdrop (with the glass's own refusal). The editor is
// offered the same, and `diagnose --fix` writes the use's name, after which nothing is refused.
TEST(NameLookups, ANearMisspellingOfAUsesRootIsOfferedTheUse) {
  TempDir dir;
  fs::copy(fixture_path("roads/misspelt_roots"), dir.root(), fs::copy_options::recursive);
  const fs::path root = dir.root();
  write_opaque_png(root / "scenes/pic.png", 32, 32, 0x30, 0x60);
  const std::string parents = R"(named: ["go", "u1", "u1_lbl"])";
  const std::string targets = R"(named: ["go", "pane", "t1", "u1", "u1_lbl"])";
  using Case = SceneLookup;
  const Case cases[] = {
      {"a parent by the name the use would have made", "scenes/parents.json", "scenes/parents.json",
       "KAVC-RS-PARENT-NAME", "$.objects[1].parent_name",
       R"($.objects[1].parent_name: unknown object name "u1_pannel" ()" + parents + ")", "\"u1_pannel\"", "u1",
       "object", "/objects/1/parent_name"},
      {"a parent by the root's own name", "scenes/parents.json", "scenes/parents.json", "KAVC-RS-PARENT-NAME",
       "$.objects[2].parent_name", R"($.objects[2].parent_name: unknown object name "pannel" ()" + parents + ")",
       "\"pannel\"", "u1", "object", "/objects/2/parent_name"},
      {"an action's source", "scenes/parents.json", "scenes/parents.json", "KAVC-RS-ACTIONS", "$.actions[0].src_name",
       R"($.actions[0].src_name: unknown object "u1_pannel" ()" + parents + ")", "\"u1_pannel\"", "u1", "object",
       "/actions/0/src_name"},
      {"a glass's backdrop", "scenes/targets.json", "scenes/targets.json", "KAVC-GLASS", "$.objects[2].backdrop",
       R"($.objects[2]: backdrop must precede glass (static images before it under the same parent: ["t1"]))",
       "\"t1_boxx\"", "t1", "object",
       "/objects/2/backdrop"},
      {"an event's target", "scenes/targets.json", "scenes/targets.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[3].events[0].target_name",
       R"($.objects[3].events[0]: unknown object name "u1_pannel" ()" + targets + ")", "\"u1_pannel\"", "u1",
       "object", "/objects/3/events/0/target_name"},
      {"an event's target by the root's own name", "scenes/targets.json", "scenes/targets.json",
       "KAVC-RS-ACTION-TARGET", "$.objects[3].events[1].target_name",
       R"($.objects[3].events[1]: unknown object name "boxx" ()" + targets + ")", "\"boxx\"", "t1", "object",
       "/objects/3/events/1/target_name"},
      {"a scene action's target", "scenes/targets.json", "scenes/targets.json", "KAVC-RS-ACTION-TARGET",
       "$.actions[0].target_name", R"($.actions[0]: unknown object name "pannel" ()" + targets + ")", "\"pannel\"",
       "u1", "object", "/actions/0/target_name"},
  };
  expect_told_and_repaired(root, cases);
}

// Inside a definition, the root of a use the definition holds is found as it is in the scene: a
// near misspelling of the name the root's definition gives it ("pannel" for "panel") or of the
// name the use would have made of it ("c_pannel"), and either name as written, is offered the
// use's name ("c"), with its replacement, in a parent and in an action's target, in a scene's own
// definition and in one of the components folder alike. The editor is offered the same, and
// `diagnose --fix` writes the use's name, after which nothing is refused.
TEST(NameLookups, ANestedUsesRootIsOfferedTheUseInsideItsDefinition) {
  TempDir dir;
  fs::copy(fixture_path("roads/nested_roots"), dir.root(), fs::copy_options::recursive);
  const fs::path root = dir.root();
  const std::string named = R"( (named: ["c", "c_cap", "frame", "lab"]))";
  using Case = SceneLookup;
  std::vector<Case> cases;
  const struct {
    std::string where;
    std::string scene;
    std::string file;
    std::string at;       ///< the definition's objects, as the file holds them
    std::string pointer;  ///< the same, as a JSON pointer
  } parents[] = {{"a folder definition", "scenes/folder.json", "components/row.json", "$.objects", "/objects"},
                 {"a scene's own definition", "scenes/own.json", "scenes/own.json", "$.components.strip.objects",
                  "/components/strip/objects"}};
  const struct {
    std::string what;
    std::string name;
  } written[] = {{"the root's own name", "panel"},
                 {"a misspelling of the root's own name", "pannel"},
                 {"the name the use would have made of the root", "c_panel"},
                 {"a misspelling of the name the use would have made", "c_pannel"}};
  for (const auto& place : parents)
    for (std::size_t k = 0; k < std::size(written); ++k) {
      const std::string object = place.at + "[" + std::to_string(k + 2) + "]";
      const std::string pointer = place.pointer + "/" + std::to_string(k + 2) + "/parent_name";
      cases.push_back({"a parent by " + written[k].what + " in " + place.where, place.scene, place.file,
                       "KAVC-RS-PARENT-NAME", object + ".parent_name",
                       object + ".parent_name: unknown object name \"" + written[k].name + "\"" + named,
                       "\"" + written[k].name + "\"", "c", "object", pointer});
    }
  const struct {
    std::string where;
    std::string scene;
    std::string file;
    std::string at;
    std::string pointer;
  } targets[] = {{"a folder definition", "scenes/folder_aim.json", "components/aim.json", "$.objects[2].events[0]",
                  "/objects/2/events/0/target_name"},
                 {"a scene's own definition", "scenes/own_aim.json", "scenes/own_aim.json",
                  "$.components.aim.objects[2].events[0]", "/components/aim/objects/2/events/0/target_name"}};
  for (const auto& place : targets)
    cases.push_back({"an action's target in " + place.where, place.scene, place.file, "KAVC-RS-ACTION-TARGET",
                     place.at + ".target_name", place.at + R"(: unknown object name "c_pannel")" + named,
                     "\"c_pannel\"", "c", "object", place.pointer});
  expect_told_and_repaired(root, cases);
}

/// A did-you-mean that offers `names` for the author to choose from: each without a replacement.
json offered_to_choose(const std::vector<std::string>& names) {
  json suggestions = json::array();
  for (const std::string& name : names)
    suggestions.push_back({{"title", "Use object `" + name + "`"}, {"replacement", nullptr}});
  return suggestions;
}

// Where several names answer one alike, each is offered and none is written for the author: the
// name a definition gives a member that four named uses made ("mark"), the root's own name that
// each use's name took the place of ("box"), the name two uses' members bore before their uses
// were named ("lbl"), and a slip equally near both ("c_lbl"). `diagnose --fix` and `verify --fix`
// leave each finding and say why, and repair the rest: a use's root answers to its name as its
// definition writes it ("frame", for the use "u1") and to the name the use would have made of
// it ("evening_box", "u1_frame"), never to a member's name near that. The editor is offered the
// same. Repaired, the label parented to "evening_box" is a child of the root "evening", drawn
// where the same label written on the screen at that root's place is drawn.
TEST(NameLookups, ANameSeveralUsesMadeIsOfferedEachAndLeftToTheAuthor) {
  TempDir dir;
  fs::copy(fixture_path("roads/use_made_names"), dir.root(), fs::copy_options::recursive);
  const fs::path root = dir.root();
  const std::string dials = R"("evening", "evening_mark", "evening_on", "morning", "morning_mark", "morning_on", )"
                            R"("night", "night_mark", "night_on", "noon", "noon_mark", "noon_on")";
  const std::string chips = R"("c1", "c1_btn", "c1_lbl", "c2", "c2_btn", "c2_lbl", "u1", "u1_w")";
  struct Case {
    std::string what;
    std::string scene;
    std::string code;
    std::string path;
    std::string message;
    std::string written;
    json suggestions;
    std::string pointer;  ///< where the scene holds the name
    std::string after;    ///< the name there after --fix
  };
  const json use_evening = json::parse(R"([{"title":"Use object `evening`","replacement":"\"evening\""}])");
  const json use_u1 = json::parse(R"([{"title":"Use object `u1`","replacement":"\"u1\""}])");
  const Case cases[] = {
      {"the member four named uses made", "scenes/marks.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[4].events[0].target_name",
       R"($.objects[4].events[0]: unknown object name "mark" (named: [)" + dials + "])", "\"mark\"",
       offered_to_choose({"evening_mark", "morning_mark", "night_mark", "noon_mark"}), "/objects/4/events/0/target_name",
       "mark"},
      {"the name a use would have made of its root", "scenes/roots.json", "KAVC-RS-PARENT-NAME",
       "$.objects[4].parent_name",
       R"($.objects[4].parent_name: unknown object name "evening_box" (named: [)" + dials + "])", "\"evening_box\"",
       use_evening, "/objects/4/parent_name", "evening"},
      {"the root's own name, which each use's name took the place of", "scenes/roots.json", "KAVC-RS-PARENT-NAME",
       "$.objects[5].parent_name", R"($.objects[5].parent_name: unknown object name "box" (named: [)" + dials + "])",
       "\"box\"", offered_to_choose({"evening", "morning", "night", "noon"}), "/objects/5/parent_name", "box"},
      {"the name two uses' members bore", "scenes/alike.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[3].events[0].target_name",
       R"($.objects[3].events[0]: unknown object name "lbl" (named: [)" + chips + "])", "\"lbl\"",
       offered_to_choose({"c1_lbl", "c2_lbl"}), "/objects/3/events/0/target_name", "lbl"},
      {"a slip equally near two names", "scenes/alike.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[3].events[1].target_name",
       R"($.objects[3].events[1]: unknown object name "c_lbl" (named: [)" + chips + "])", "\"c_lbl\"",
       offered_to_choose({"c1_lbl", "c2_lbl"}), "/objects/3/events/1/target_name", "c_lbl"},
      {"a root's name in its definition", "scenes/alike.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[3].events[2].target_name",
       R"($.objects[3].events[2]: unknown object name "frame" (named: [)" + chips + "])", "\"frame\"", use_u1,
       "/objects/3/events/2/target_name", "u1"},
      {"the name a use would have made of its root, in an action", "scenes/alike.json", "KAVC-RS-ACTION-TARGET",
       "$.objects[3].events[3].target_name",
       R"($.objects[3].events[3]: unknown object name "u1_frame" (named: [)" + chips + "])", "\"u1_frame\"", use_u1,
       "/objects/3/events/3/target_name", "u1"},
  };
  const fs::path context = components_context(root, "components");
  std::map<std::string, json> diagnosed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json* found = finding_with(diagnosed_once(diagnosed, root, c.scene), c.code, c.path);
    ASSERT_NE(found, nullptr) << diagnosed[c.scene].dump(1);
    EXPECT_EQ(found->at("file"), c.scene);
    EXPECT_EQ(found->at("message"), c.message);
    EXPECT_EQ(ranged_text(root, *found), c.written);
    EXPECT_EQ(found->at("suggestions"), c.suggestions);
    for (const json& findings : daemon_findings(root, c.scene, context)) {
      const json* told = finding_with(findings, c.code, c.path);
      ASSERT_NE(told, nullptr) << findings.dump(1);
      EXPECT_EQ(told->at("suggestions"), c.suggestions);
    }
  }

  const std::string chosen_lbl = "it may mean object `c1_lbl` or `c2_lbl` alike; write the one meant\n";
  const std::map<std::string, std::string> told{
      {"scenes/marks.json",
       "kavc: not fixed scenes/marks.json: $.objects[4].events[0].target_name: it may mean object `evening_mark`, "
       "`morning_mark`, `night_mark` or `noon_mark` alike; write the one meant\n"},
      {"scenes/roots.json",
       "kavc: fixed scenes/roots.json: $.objects[4].parent_name: Use object `evening`\n"
       "kavc: not fixed scenes/roots.json: $.objects[5].parent_name: it may mean object `evening`, `morning`, `night` "
       "or `noon` alike; write the one meant\n"},
      {"scenes/alike.json",
       "kavc: fixed scenes/alike.json: $.objects[3].events[2].target_name: Use object `u1`\n"
       "kavc: fixed scenes/alike.json: $.objects[3].events[3].target_name: Use object `u1`\n"
       "kavc: not fixed scenes/alike.json: $.objects[3].events[0].target_name: " + chosen_lbl +
       "kavc: not fixed scenes/alike.json: $.objects[3].events[1].target_name: " + chosen_lbl},
  };
  for (const auto& [scene, lines] : told) {
    SCOPED_TRACE(scene);
    const RunResult fixed = run_in(root, {"diagnose", scene, "--components-dir", "components", "--fix"});
    EXPECT_EQ(fixed.status, 1) << fixed.out;
    EXPECT_EQ(fixed.err, lines);
    const json written = read_json(root / scene);
    const json after = json::parse(fixed.out);
    for (const Case& c : cases) {
      if (c.scene != scene) continue;
      SCOPED_TRACE(c.what);
      EXPECT_EQ(written.at(json::json_pointer(c.pointer)), c.after);
      // A choice left to the author is still found, as it was; a repaired name is found no more.
      const json* left = finding_with(after, c.code, c.path);
      if (c.after == c.written.substr(1, c.written.size() - 2)) {
        ASSERT_NE(left, nullptr) << after.dump(1);
        EXPECT_EQ(left->at("suggestions"), c.suggestions);
      } else {
        EXPECT_EQ(left, nullptr) << after.dump(1);
      }
    }
  }

  // verify --fix, as diagnose --fix, says why it leaves each choice to the author.
  const RunResult verified = run_in(root, {"verify", "scenes/alike.json", "--components-dir", "components", "--fix"});
  EXPECT_NE(verified.err.find("kavc: not fixed scenes/alike.json: $.objects[3].events[0].target_name: " + chosen_lbl),
            std::string::npos)
      << verified.err;
  EXPECT_NE(verified.err.find("kavc: not fixed scenes/alike.json: $.objects[3].events[1].target_name: " + chosen_lbl),
            std::string::npos)
      << verified.err;

  // The author chooses the root of "noon" for the other label: the screen builds, and the label
  // the repair gave the root of "evening" draws as the same label written on the screen at that
  // root's place, (0, 60).
  json roots = read_json(root / "scenes/roots.json");
  roots["objects"][5]["parent_name"] = "noon";
  write_file(root / "scenes/roots.json", roots.dump(1));
  json written_out = roots;
  written_out["objects"][4].erase("parent_name");
  written_out["objects"][4]["y"] = 90;
  write_file(root / "scenes/roots_written.json", written_out.dump(1));
  std::map<std::string, std::vector<std::int64_t>> drawn;
  for (const std::string name : {"roots", "roots_written"}) {
    const fs::path out = root / ("out_" + name);
    const RunResult built =
        run_in(root, {"build", "scenes/" + name + ".json", "--components-dir", "components", "-o", out.string()});
    ASSERT_EQ(built.status, 0) << built.err;
    for (const DrawnRun& run : drawn_runs(read_bytes(out / "roots.ksb"), out))
      if (run.text == U"PM") drawn[name] = run.box;
  }
  ASSERT_TRUE(drawn.contains("roots"));
  EXPECT_EQ(drawn["roots"], drawn["roots_written"]);
}

// A name a named use makes that the screen gives already is never given another name in
// silence: the use "u1" of a component holding "w", beside a rect the author named "u1_w", is a
// C-name collision at the use's name, with the rect beside it, on the command line and in the
// editor alike; nothing is packed, and the button aimed at "u1_w" reaches nothing in secret.
TEST(NameLookups, ANameAUseMakesThatTheScreenGivesIsACollisionAtTheUse) {
  TempDir dir;
  fs::copy(fixture_path("roads/use_made_names"), dir.root(), fs::copy_options::recursive);
  const fs::path root = dir.root();
  const RunResult diagnosed = run_in(root, {"diagnose", "scenes/clash.json", "--components-dir", "components"});
  ASSERT_EQ(diagnosed.status, 1) << diagnosed.err;
  const json findings = json::parse(diagnosed.out);
  ASSERT_EQ(findings.size(), 1u) << findings.dump(1);
  const json& clash = findings[0];
  EXPECT_EQ(clash.at("code"), "KAVC-RS-C-NAME-COLLISION");
  EXPECT_EQ(clash.at("file"), "scenes/clash.json");
  EXPECT_EQ(clash.at("path"), "$.objects[1].name");
  EXPECT_EQ(clash.at("message"), R"($.objects[1].name: use "u1" of component "probe" makes the name "u1_w" of "w", )"
                                 R"(the name of rect "u1_w" too; the two would meet in the generated C names)");
  EXPECT_EQ(ranged_text(root, clash), "name");
  ASSERT_EQ(clash.at("related").size(), 1u) << clash.dump(1);
  EXPECT_EQ(clash.at("related")[0].at("path"), "$.objects[0].name");
  EXPECT_EQ(ranged_text(root, clash.at("related")[0]), "name");

  const RunResult packed = run_in(root, {"pack", "scenes/clash.json", "--components-dir", "components", "-o", "out/app.kavb"});
  EXPECT_NE(packed.status, 0) << packed.err;
  EXPECT_FALSE(fs::exists(root / "out/app.kavb"));
  const json printed = printed_findings(packed.err);
  EXPECT_TRUE(finding_with(printed, "KAVC-RS-C-NAME-COLLISION", "$.objects[1].name") != nullptr) << packed.err;

  for (const json& told : daemon_findings(root, "scenes/clash.json", components_context(root, "components"))) {
    const json* found = finding_with(told, "KAVC-RS-C-NAME-COLLISION", "$.objects[1].name");
    ASSERT_NE(found, nullptr) << told.dump(1);
    EXPECT_EQ(found->at("message"), clash.at("message"));
    EXPECT_EQ(found->at("related").size(), 1u) << found->dump(1);
  }
}

/// Every identifier of `text` outside its comments.
std::set<std::string> c_identifiers(std::string text) {
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  text = std::regex_replace(text, std::regex(R"("([^"\\]|\\.)*")"), " ");
  std::set<std::string> out;
  const std::regex word(R"([A-Za-z_][A-Za-z0-9_]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    out.insert(it->str());
  return out;
}

// A glass takes for its backdrop only a static image that stands before it under its own
// parent: a misspelt backdrop is offered such an image alone, so that what `diagnose --fix`
// writes is one `pack` then builds. A use's image member, in the use's container, is offered to
// a glass placed in that container, and to none beside the use, which is offered nothing and
// left as written; the daemon tells the same.
TEST(NameLookups, AGlassIsOfferedOnlyABackdropTheBuildAccepts) {
  const std::string head = R"({"screen":"s","w":320,"h":240,"components":{"card":{"objects":[)"
                           R"({"type":"container","w":200,"h":100},)"
                           R"({"type":"image","name":"bg","parent":0,"x":0,"y":0,"image":"bg.png","w":64,"h":64}]}},)"
                           "\n" R"("objects":[{"use":"card","name":"u1","x":0,"y":0},)" "\n";
  const struct {
    std::string what;
    std::string glass;
    std::string listed;  ///< what the refusal lists
    std::string meant;   ///< the name offered and written by the repair; empty: none
  } cases[] = {
      {"a glass beside the use", R"({"type":"glass","x":10,"y":10,"w":20,"h":20,"backdrop":"u1_bgg"})",
       "no static image stands before it under the same parent", ""},
      {"a glass in the use's container", R"({"type":"glass","parent_name":"u1","x":10,"y":10,"w":20,"h":20,"backdrop":"u1_bgg"})",
       R"(static images before it under the same parent: ["u1_bg"])", "u1_bg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = dir.root();
    write_opaque_png(root / "bg.png", 64, 64, 0x30, 0x60);
    write_file(root / "s.json", head + c.glass + "]}");
    const Lookup lookup{c.what, "s.json", "KAVC-GLASS", "$.objects[1].backdrop",
                        "$.objects[1]: backdrop must precede glass (" + c.listed + ")", "\"u1_bgg\"",
                        c.meant.empty() ? std::nullopt : std::optional(c.meant), "object"};
    (void)expect_lookup(json::parse(run_in(root, {"diagnose", "s.json"}).out), root, lookup);
    expect_preview_offers(root, lookup);

    (void)run_in(root, {"diagnose", "s.json", "--fix"});
    EXPECT_EQ(read_json(root / "s.json").at("/objects/1/backdrop"_json_pointer), c.meant.empty() ? "u1_bgg" : c.meant);
    const RunResult packed = run_in(root, {"pack", "s.json", "-o", "out/app.kavb"});
    if (c.meant.empty()) {
      // Left as written, it is refused as before, and for nothing else.
      const json found = printed_findings(packed.err);
      ASSERT_EQ(found.size(), 1u) << packed.err;
      EXPECT_EQ(found[0].at("message"), lookup.message);
    } else {
      EXPECT_EQ(packed.status, 0) << packed.err;
    }
  }
}

// Every lookup whose names a rule of the build narrows offers only a name the rule accepts, the
// way a glass's backdrop does: a navigation the containers of its kind, an action that drives a
// bind the objects holding one of its kind (a play_glow an idle pulse), a bind name the binds of
// that kind, a rig joint the objects it can move, a timeline track the objects whose property it
// can drive, an IK chain's lower joint a moving joint under its upper one. In each scene the
// nearest name is of the wrong kind: it is left out of the list and the did-you-mean, the name
// offered is the accepted one a little further, the editor is told the same, and once
// `diagnose --fix` has written it the scene packs.
TEST(NameLookups, ANameARuleNarrowsIsOfferedOnlyOneTheBuildAccepts) {
  const std::string button = R"({"type":"button","name":"go","x":0,"y":200,"w":100,"h":30,"bg_color":"#405060",)"
                             R"("fg_color":"#FFFFFF","text":"Go","events":[)";
  const struct {
    std::string what;
    std::string members;  ///< the scene's members after its size and font
    std::string path;
    std::string message;
    std::string written;
    std::string meant;
    std::string kind;
    std::string pointer;
  } cases[] = {
      {"a set_page's container, beside a stack view",
       R"("objects":[{"type":"page_flow","name":"screens","x":0,"y":0,"w":100,"h":60,"page_count":1,"pages":["home"]},)"
       R"({"type":"container","name":"home","parent_name":"screens","x":0,"y":0,"w":100,"h":60,"bg_color":"#102030"},)"
       R"({"type":"stackview","name":"screenz","x":110,"y":0,"w":100,"h":60,"page_count":1},)"
       R"({"type":"container","name":"card","parent_name":"screenz","x":0,"y":0,"w":100,"h":60,"bg_color":"#203040"},)" +
           button + R"({"action":"set_page","target":"screenzz","arg":0}]}])",
       "$.objects[4].events[0].target",
       R"($.objects[4].events[0]: unknown object name "screenzz" (set_page targets: ["screens"]))", "\"screenzz\"",
       "screens", "object", "/objects/4/events/0/target"},
      {"a set_page a definition writes, for its two uses",
       R"("components":{"pane":{"objects":[{"type":"container","w":300,"h":200},)"
       R"({"type":"page_flow","name":"screens","parent":0,"x":0,"y":0,"w":100,"h":60,"page_count":1,"pages":["home"]},)"
       R"({"type":"container","name":"home","parent_name":"screens","x":0,"y":0,"w":100,"h":60,"bg_color":"#102030"},)"
       R"({"type":"stackview","name":"screenz","parent":0,"x":110,"y":0,"w":100,"h":60,"page_count":1},)"
       R"({"type":"container","name":"card","parent_name":"screenz","x":0,"y":0,"w":100,"h":60,"bg_color":"#203040"},)"
       R"({"type":"button","name":"go","parent":0,"x":0,"y":150,"w":100,"h":30,"bg_color":"#405060","fg_color":"#FFFFFF",)"
       R"("text":"Go","events":[{"action":"set_page","target":"screenzz","arg":0}]}]}},)"
       R"("objects":[{"use":"pane","name":"u1","x":0,"y":0},{"use":"pane","name":"u2","x":0,"y":0}])",
       "$.components.pane.objects[5].events[0].target",
       R"($.components.pane.objects[5].events[0]: unknown object name "screenzz" (set_page targets: ["screens"]))",
       "\"screenzz\"", "screens", "object", "/components/pane/objects/5/events/0/target"},
      {"a set_value's object, beside a label",
       R"("objects":[{"type":"slider","name":"volume","x":0,"y":0,"w":120,"h":20,"bg_color":"#333333","fg_color":"#FFFFFF"},)"
       R"({"type":"label","name":"volumes","x":0,"y":40,"w":80,"h":20,"text":"Vol","fg_color":"#FFFFFF","font_charset":"Vol"},)" +
           button + R"({"action":"set_value","target_name":"volumess","arg":3}]}])",
       "$.objects[2].events[0].target_name",
       R"($.objects[2].events[0]: unknown object name "volumess" (set_value targets: ["volume"]))", "\"volumess\"",
       "volume", "object", "/objects/2/events/0/target_name"},
      {"a play_glow's pulse, beside a rectangle",
       R"("objects":[{"type":"effect","effect":"pulse","name":"beacon","x":0,"y":0,"w":40,"h":40,"playing":false,)"
       R"("value":0,"fg_color":"#FF0000"},{"type":"rect","name":"beacons","x":50,"y":0,"w":40,"h":40,"bg_color":"#00FF00"},)" +
           button + R"({"action":"play_glow","target_name":"beaconss"}]}])",
       "$.objects[2].events[0].target_name",
       R"($.objects[2].events[0]: unknown object name "beaconss" (play_glow targets: ["beacon"]))", "\"beaconss\"",
       "beacon", "object", "/objects/2/events/0/target_name"},
      {"a set_value's bind, beside a text bind",
       R"("objects":[{"type":"slider","name":"s","x":0,"y":0,"w":120,"h":20,"bg_color":"#333333","fg_color":"#FFFFFF",)"
       R"("bind":"volume_level"},{"type":"label","name":"l","x":0,"y":40,"w":80,"h":20,"text":"0","fg_color":"#FFFFFF",)"
       R"("bind":"volume_levels","font_charset":"0123456789"},)" +
           button + R"({"action":"set_value","target":"volume_levelss","arg":2}]}])",
       "$.objects[2].events[0].target",
       R"(action target bind "volume_levelss" was not registered (value binds: ["volume_level"]); target is a )"
       R"(case-sensitive bind name, not an object name; use target_name to address an object)",
       "\"volume_levelss\"", "volume_level", "bind", "/objects/2/events/0/target"},
      {"a rig joint's target, beside a dropdown",
       R"("rigs":{"robot":{"joints":[{"name":"shoulder","target":"forearmss","rotation":{"min":-60,"max":60}}]}},)"
       R"("objects":[{"type":"rect","name":"forearm","x":100,"y":100,"w":16,"h":64,"bg_color":"#FFFFFF"},)"
       R"({"type":"dropdown","name":"forearms","x":150,"y":10,"w":100,"h":30,"options":["a","b"]}])",
       "$.rigs.robot.joints[0].target",
       R"(unknown rig target object forearmss (objects a joint can move: ["forearm"]))", "\"forearmss\"", "forearm",
       "object", "/rigs/robot/joints/0/target"},
      {"a timeline track's target, beside an object that does not move",
       R"("timelines":{"slide":{"duration_ms":400,"tracks":[{"target":"slider_knobss","property":"x",)"
       R"("keyframes":[{"time_ms":0,"value":0},{"time_ms":400,"value":100}]}]}},)"
       R"("objects":[{"type":"rect","name":"slider_knob","x":{"default":0,"min":0,"max":200},"y":0,"w":20,"h":20,)"
       R"("bg_color":"#F0A020"},{"type":"rect","name":"slider_knobs","x":0,"y":40,"w":20,"h":20,"bg_color":"#F0A020"}])",
       "$.timelines.slide.tracks[0].target",
       R"(slider_knobss.x is not a writable named property (objects whose x the track can drive: ["slider_knob"]))",
       "\"slider_knobss\"", "slider_knob", "object", "/timelines/slide/tracks/0/target"},
      {"an IK chain's lower joint, beside a joint under no parent",
       R"("rigs":{"robot":{"joints":[{"name":"shoulder","target":"arm"},{"name":"elbow","parent":"shoulder","offset":[20,0]},)"
       R"({"name":"elbows","offset":[0,0]}],"ik_chains":{"reach":{"upper":"shoulder","lower":"elbowss","end":[10,0],"bend":1}}}},)"
       R"("objects":[{"type":"rect","name":"arm","x":100,"y":100,"w":16,"h":64,"bg_color":"#FFFFFF"}])",
       "$.rigs.robot.ik_chains.reach.lower",
       R"(unknown IK chain lower joint elbowss (moving joints under the upper joint: ["elbow"]))", "\"elbowss\"",
       "elbow", "joint", "/rigs/robot/ik_chains/reach/lower"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = dir.root();
    write_file(root / "s.json", R"({"screen":"s","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)" "\n" +
                                    c.members + "}");
    const Lookup lookup{c.what, "s.json", c.path.starts_with("$.rigs") ? "KAVC-RS-RIG"
                                          : c.path.starts_with("$.timelines") ? "KAVC-RS-TIMELINE"
                                                                               : "KAVC-RS-ACTION-TARGET",
                        c.path, c.message, c.written, c.meant, c.kind};
    const RunResult diagnosed = run_in(root, {"diagnose", "s.json"});
    ASSERT_EQ(diagnosed.status, 1) << diagnosed.out << diagnosed.err;
    (void)expect_lookup(json::parse(diagnosed.out), root, lookup);
    expect_preview_offers(root, lookup);

    const RunResult fixed = run_in(root, {"diagnose", "s.json", "--fix"});
    EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    EXPECT_EQ(read_json(root / "s.json").at(json::json_pointer(c.pointer)), c.meant);
    const RunResult packed = run_in(root, {"pack", "s.json", "-o", "out/app.kavb"});
    EXPECT_EQ(packed.status, 0) << packed.err;
  }
}

// The composites' parts, a message list's row template and a dynamic theme reach the headers
// with no "__" inside a C name; the firmware fills a message list's rows through the name the
// list was given, and the headers compile with warnings as errors.
TEST(NameLookups, TheHeadersNameNothingWithADoubleUnderscoreTheAuthorDidNotWrite) {
  TempDir dir;
  write_file(dir / "meter.json", R"({"screen": "meter", "w": 320, "h": 240,
  "font": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  "themes": {"accent": {"default": "#FF8800", "dynamic": true}},
  "objects": [
    {"type": "dropdown", "name": "duration", "x": 110, "y": 0, "w": 100, "h": 30, "options": ["15 min", "30 min"]},
    {"type": "msgbox", "name": "receipt", "title": "Paid", "text": "Thank you", "w": 200, "h": 100, "buttons": ["OK"]},
    {"type": "message_list", "name": "log", "x": 0, "y": 40, "w": 200, "h": 100},
    {"type": "tabview", "name": "tabs", "x": 210, "y": 40, "w": 110, "h": 100, "tabs": ["A", "B"], "bar_height": 30},
    {"type": "keyboard", "name": "keys", "x": 0, "y": 150, "w": 320, "h": 90},
    {"type": "rect", "name": "swatch", "x": 0, "y": 0, "w": 10, "h": 10, "bg_color": {"theme": "accent"}}]})");
  const RunResult packed = run_in(dir.root(), {"pack", "meter.json", "-o", "out/app.kavb", "--api-header", "out/app.h"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string headers = headers_below(dir / "out");
  ASSERT_FALSE(headers.empty());
  for (const std::string& name : c_identifiers(headers)) {
    // The C language's own names ("__cplusplus", "__attribute__") begin with theirs.
    if (name.starts_with("__")) continue;
    EXPECT_EQ(name.find("__"), std::string::npos) << name;
  }
  const RunResult compiled = compile_generated_c(dir.root(), dir / "out", R"(#include "app.h"
int fill_row(mub_kav_handle_t kav, mub_kav_row_t row) {
    if (kav_meter_log_message_row_row_set_message_text_text(kav, row, "hello") != 0) return 1;
    return kav_meter_log_message_row_row_set_bubble_color(kav, row, 0x00FF00u) == 0 ? 0 : 1;
}
)");
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  // The parts have no helpers of their own; their tables serve the directory.
  std::set<std::string> part_names;
  for (const std::string& name : c_identifiers(headers))
    for (const char* part : {"duration_label", "duration_panel", "receipt_panel", "tabs_btn", "tabs_ind", "kav_theme"})
      if (name.find(part) != std::string::npos) part_names.insert(name);
  EXPECT_EQ(part_names, (std::set<std::string>{"kav_obj_part_props_meter_duration_label",
                                               "kav_obj_part_props_meter_duration_panel",
                                               "kav_obj_part_props_meter_kav_theme"}));
}

}  // namespace
}  // namespace kav::e2e::name_lookups
