#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/frontend/object_sources.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <span>
#include <string>
#include <vector>
#include <utility>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/frontend/frontend_test_support.h"
#include "compiler/frontend/scene_steps.h"

namespace kav {
namespace {

using frontend_test::canon;
using frontend_test::compact;
using frontend_test::json_of;
using frontend_test::messages;

struct PassRun {
  nlohmann::json document;
  std::vector<Diagnostic> diagnostics;
  FrontEndResult result;
};

PassRun run(std::string_view text) {
  PassRun out{json_of(text), {}, {}};
  out.result = frontend_test::expand_plain(out.document, out.diagnostics);
  return out;
}

std::string objects_of(std::string_view text) { return compact(run(text).document["objects"]); }

TEST(SceneDocument, WithoutAnObjectArrayTheResultIsEmpty) {
  for (std::string_view text : {R"({"w":10})", R"({"objects":"x","w":10})"}) {
    SCOPED_TRACE(text);
    PassRun r = run(text);
    EXPECT_EQ(compact(r.document), R"({"w":10})");
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_TRUE(r.result.source_map.empty());
    EXPECT_TRUE(r.result.object_order.empty());
  }
}

TEST(SceneDocument, ScrollShorthand) {
  struct Case {
    std::string_view object;
    std::string_view want;
  };
  const Case cases[] = {
      {R"({"type":"container","scroll":"x"})",
       R"({"type":"container","scrollable":true,"clip_children":true,"layout":"row"})"},
      {R"({"type":"layer","scroll":"vertical"})",
       R"({"type":"layer","scrollable":true,"clip_children":true,"layout":"column"})"},
      {R"({"type":"container","scroll":true,"layout":"grid","clip_children":false})",
       R"({"type":"container","scrollable":true,"clip_children":false,"layout":"grid"})"},
      {R"({"type":"container","scroll":"diagonal"})", R"({"type":"container","scroll":"diagonal"})"},
      {R"({"type":"container","scroll":"none"})", R"({"type":"container"})"},
      {R"({"type":"container","scroll":false})", R"({"type":"container"})"},
      {R"({"type":"container","scroll":1})", R"({"type":"container","scroll":1})"},
      {R"({"type":"label","scroll":"x"})", R"({"type":"label","scroll":"x"})"},
      {R"({"type":"layer","scrollable":true})", R"({"type":"layer","scrollable":true,"clip_children":true})"},
      {R"({"type":"layer","scrollable":true,"clip_children":false})",
       R"({"type":"layer","scrollable":true,"clip_children":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(objects_of("{\"objects\":[" + std::string(c.object) + "]}"), "[" + canon(c.want) + "]");
  }
}

TEST(SceneDocument, ParentGivenByNameBecomesAnIndex) {
  PassRun r = run(R"({"objects":[{"type":"container","name":"box"},{"type":"container","name":"box"},
      {"type":"label","parent_name":"box"},{"type":"label","parent_name":7},
      {"type":"label","parent_name":"nowhere"}]})");
  EXPECT_EQ(compact(r.document["objects"]), canon(R"([{"type":"container","name":"box"},
      {"type":"container","name":"box"},{"type":"label","parent":1},{"type":"label","parent_name":7},
      {"type":"label","parent_name":"nowhere"}])"));
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0],
            diagnostic_at_property(
                diagnostic_with_path(diagnostic_error("KAVC-RS-PARENT-NAME",
                                                      "$.objects[4].parent_name: unknown object name \"nowhere\" (named: [\"box\"])"),
                                     "$.objects[4].parent_name"),
                4, "parent_name"));
}

TEST(SceneDocument, DrawersMustComeBeforeTheirDescendants) {
  PassRun late = run(R"({"objects":[{"type":"label","parent":1},{"type":"drawer","name":"menu"}]})");
  ASSERT_EQ(late.diagnostics.size(), 1u);
  EXPECT_EQ(late.diagnostics[0],
            diagnostic_with_path(diagnostic_error("KAVC-RS-DRAWER-ORDER",
                                                  "$.objects[0].parent_name: drawer \"menu\" must be authored "
                                                  "before all of its descendants so paint and input order agree"),
                                 "$.objects[0].parent_name"));
  EXPECT_TRUE(run(R"({"objects":[{"type":"drawer"},{"type":"label","parent":0}]})").diagnostics.empty());
  // A drawer that is its own parent is named by index after the parent checks report the
  // cycle; the walk along the cycle ends after one ancestor more than there are objects.
  PassRun self = run(R"({"objects":[{"type":"drawer","parent":0}]})");
  EXPECT_EQ(messages(self.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-PARENT-CYCLE parent cycle: object 0 -> object 0; each object's parent chain must end at a root",
                "KAVC-RS-DRAWER-ORDER $.objects[0].parent_name: drawer 0 must be authored before all of its "
                "descendants so paint and input order agree",
                "KAVC-RS-DRAWER-ORDER $.objects[0].parent_name: drawer 0 must be authored before all of its "
                "descendants so paint and input order agree"}));
}

TEST(SceneDocument, DisabledStateDefaults) {
  EXPECT_EQ(objects_of(R"({"objects":[{"type":"image","disabled_image":"a.png"},
      {"type":"button","disabled_color":"#000000","enabled":false},{"type":"button","disabled_opacity":5}]})"),
            canon(R"([{"type":"image","disabled_image":"a.png","disabled_opacity":0,"enabled":true},
      {"type":"button","disabled_color":"#000000","enabled":false},
      {"type":"button","disabled_opacity":5,"enabled":true}])"));
}

TEST(SceneDocument, DisabledDefaultsLeaveOtherObjectsAlone) {
  EXPECT_EQ(objects_of(R"({"objects":[{"type":"rect","w":4},
      {"type":"image","disabled_image":"a.png","disabled_color":"#000000"},
      {"type":"image","disabled_image":"a.png","disabled_opacity":7,"enabled":false}]})"),
            canon(R"([{"type":"rect","w":4},
      {"type":"image","disabled_image":"a.png","disabled_color":"#000000","enabled":true},
      {"type":"image","disabled_image":"a.png","disabled_opacity":7,"enabled":false}])"));
}

TEST(SceneDocument, BookkeepingMembersAreRemovedAndNoOthers) {
  nlohmann::json objects = json_of(R"([
      {"type":"rect","__kav_composite_geometry":{},"__kav_composite_id":1,"__kav_composite_owner":0,
       "__kav_component_source":[0,"c",0],"__kav_compo":1,"__kav_composite":2,"__kav_overlay":true,"x":1},
      {"type":"rect","__kav_component_source":[0,"c",1]},
      {"type":"rect","y":2},
      3])");
  frontend::remove_bookkeeping_members(objects);
  EXPECT_EQ(compact(objects), canon(R"([{"type":"rect","__kav_compo":1,"__kav_composite":2,"__kav_overlay":true,"x":1},
      {"type":"rect"},{"type":"rect","y":2},3])"));
}

TEST(SceneDocument, ActionsAreAppendedToTheirSourceObjects) {
  PassRun r = run(R"({"actions":[{"src_name":"ok","event":"click","action":"show"},
      {"src_name":"ok","event":"long","action":"hide"},{"event":"click"},{"src_name":"missing"},7],
      "objects":[{"type":"label"},{"type":"button","name":"ok"}]})");
  EXPECT_EQ(compact(r.document["objects"][1]), canon(R"({"type":"button","name":"ok","events":[
      {"event":"click","action":"show"},{"event":"long","action":"hide"}]})"));
  EXPECT_EQ(r.document["actions"].size(), 5u);  // the root list is unchanged
  EXPECT_EQ(r.document["actions"][0]["src_name"], "ok");
  const std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> want{{{1, 0}, 0}, {{1, 1}, 1}};
  EXPECT_EQ(r.result.action_events, want);
  ASSERT_EQ(r.diagnostics.size(), 2u);
  EXPECT_EQ(r.diagnostics[0], diagnostic_with_path(diagnostic_error("KAVC-RS-ACTIONS",
                                                                    "$.actions[2]: src_name is required"),
                                                   "$.actions[2]"));
  EXPECT_EQ(r.diagnostics[1],
            diagnostic_with_path(diagnostic_error("KAVC-RS-ACTIONS",
                                                  "$.actions[3].src_name: unknown object \"missing\" (named: [\"ok\"])"),
                                 "$.actions[3].src_name"));
}

TEST(SceneDocument, ObjectOrderPlacesOwnedObjectsAfterTheirOwnerAndCyclesLast) {
  PassRun r = run(R"({"objects":[{"type":"container"},{"type":"label","__kav_composite_owner":3},
      {"type":"label","__kav_composite_owner":0},{"type":"container"},
      {"type":"label","__kav_composite_owner":5},{"type":"label","__kav_composite_owner":4},
      {"type":"label","__kav_composite_owner":0,"__kav_overlay":true}]})");
  EXPECT_EQ(r.result.object_order, (std::vector<std::uint32_t>{0, 2, 3, 1, 6, 4, 5}));
  // Bookkeeping members are gone; overlays keep their mark.
  EXPECT_FALSE(r.document["objects"][1].contains("__kav_composite_owner"));
  EXPECT_TRUE(r.document["objects"][6]["__kav_overlay"].get<bool>());
}

/// The names of the objects in the pass's object order ("-" for an object without one).
std::vector<std::string> names_in_order(const PassRun& r) {
  std::vector<std::string> names;
  for (const std::uint32_t i : r.result.object_order)
    names.push_back(r.document["objects"][i].value("name", std::string("-")));
  return names;
}

TEST(SceneDocument, ObjectOrderPutsAUsesMembersInTheUsesPlace) {
  struct Case {
    const char* name;
    const char* scene;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"a use before what follows it", R"({"components":{"tile":{"objects":[
          {"type":"container","name":"tile","w":10,"h":10},{"type":"rect","name":"tile_dot","w":4,"h":4}]}},
          "objects":[{"use":"tile","x":1,"y":1},{"type":"container","name":"modal","w":50,"h":50},
          {"type":"rect","name":"ok","parent_name":"modal","w":4,"h":4}]})",
       {"tile", "tile_dot", "modal", "ok"}},
      {"two uses, each in its place", R"({"components":{"pair":{"objects":[
          {"type":"rect","name":"a","w":4,"h":4},{"type":"rect","name":"b","w":4,"h":4}]}},
          "objects":[{"use":"pair","name":"p1"},{"type":"rect","name":"mid","w":4,"h":4},{"use":"pair","name":"p2"},
          {"type":"rect","name":"last","w":4,"h":4}]})",
       {"p1", "p1_b", "mid", "p2", "p2_b", "last"}},
      {"uses nested three deep keep each instance's own order", R"({"components":{
          "dot":{"objects":[{"type":"rect","name":"d0","w":4,"h":4},{"type":"rect","name":"d1","w":4,"h":4}]},
          "mid":{"objects":[{"type":"rect","name":"m0","w":4,"h":4},{"use":"dot"},{"type":"rect","name":"m2","w":4,"h":4}]},
          "outer":{"objects":[{"type":"rect","name":"o0","w":4,"h":4},{"use":"mid"},{"type":"rect","name":"o2","w":4,"h":4}]}},
          "objects":[{"use":"outer"},{"type":"rect","name":"after","w":4,"h":4}]})",
       {"o0", "m0", "d0", "d1", "m2", "o2", "after"}},
      {"a use whose first member is itself a use", R"({"components":{
          "dot":{"objects":[{"type":"rect","name":"d0","w":4,"h":4},{"type":"rect","name":"d1","w":4,"h":4}]},
          "wrap":{"objects":[{"use":"dot"},{"type":"rect","name":"w1","w":4,"h":4}]}},
          "objects":[{"use":"wrap"},{"type":"rect","name":"after","w":4,"h":4}]})",
       {"d0", "d1", "w1", "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassRun r = run(c.scene);
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics.front().message;
    EXPECT_EQ(names_in_order(r), c.order);
  }
}

TEST(SceneDocument, ObjectOrderPutsAMembersCompositePartsBeforeTheNextMember) {
  // The table is the instance's root and expands after the use: its parts follow it, then the
  // caption the component writes after it, then what the scene writes after the use.
  const PassRun r = run(R"({"components":{"board":{"objects":[
      {"type":"table","name":"grid","w":100,"columns":["A"],"rows":[["1"]]},
      {"type":"rect","name":"caption","y":100,"w":40,"h":10}]}},
      "objects":[{"use":"board"},{"type":"rect","name":"cover","w":200,"h":200}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics.front().message;
  const std::vector<std::string> order = names_in_order(r);
  ASSERT_EQ(order.size(), r.document["objects"].size());
  ASSERT_GT(order.size(), 3u);  // the table's parts lie between
  EXPECT_EQ(order.front(), "grid");
  EXPECT_EQ(order[order.size() - 2], "caption");
  EXPECT_EQ(order.back(), "cover");
  // The mark that placed them is gone with the other bookkeeping members.
  for (const nlohmann::json& object : r.document["objects"]) EXPECT_FALSE(object.contains("__kav_component_root"));
}

TEST(SceneDocument, SourceMapFollowsComponentSourcesAndOwners) {
  const nlohmann::json objects = json_of(R"([{"type":"label"},{"type":"label"},
      {"type":"label","__kav_component_source":[1,"card",1]},
      {"type":"label","__kav_composite_owner":2},
      {"type":"label","__kav_composite_owner":0},
      {"type":"label","__kav_composite_owner":6},
      {"type":"label","__kav_composite_owner":5},
      {"type":"label","__kav_component_source":[9,"card",0]},
      {"type":"label"}])");
  // An object made by a component (or owned by one that was) names the definition's member.
  const std::vector<ObjectSource> want{{true, 0},  {true, 1},  {true, 1, "card", 1}, {true, 1, "card", 1}, {true, 0},
                                       {false, 0}, {false, 0}, {false, 9, "card", 0}, {false, 0}};
  std::vector<ObjectSource> got = frontend::build_source_map(objects, 2);
  std::vector<std::string> places;
  std::vector<bool> parts;
  for (ObjectSource& source : got) {
    places.push_back(std::exchange(source.origin, {}).at);
    parts.push_back(std::exchange(source.composite_part, false));
  }
  EXPECT_EQ(got, want);
  // Whatever their owners' sources, the objects a composite owns are its parts.
  EXPECT_EQ(parts, (std::vector<bool>{false, false, false, true, true, true, true, false, false}));
  // Without records an authored object was written where it stands and a part where its
  // composite was; objects made from nothing the author wrote (or owners in a cycle) have none.
  EXPECT_EQ(places, (std::vector<std::string>{"$.objects[0]", "$.objects[1]", "", "", "$.objects[0]", "", "", "", ""}));
}

TEST(SceneDocument, SourceMapReadsTheOriginsTheStepsRecorded) {
  const nlohmann::json objects = json_of(R"([
      {"type":"label","__kav_origin":{"at":"$.objects[0]","members":{"w":"$.components.c.objects[0].w"}}},
      {"type":"label","__kav_origin":{"at":"$.components.c.objects[1]","values":{"text":"$.objects[0].title"}}},
      {"type":"label","__kav_composite_owner":1,"__kav_origin":{"members":{"text":".columns[2]"}}},
      {"type":"label","__kav_origin":{"members":{"fg_color":"$.styles.s.fg_color"}}}])");
  const std::vector<ObjectSource> got = frontend::build_source_map(objects, 1);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].origin.member("w"), "$.components.c.objects[0].w");
  EXPECT_EQ(got[0].origin.member("h"), "$.objects[0].h");
  EXPECT_EQ(got[1].origin.value("text"), "$.objects[0].title");
  EXPECT_EQ(got[1].origin.member("text"), "$.components.c.objects[1].text");
  // A part takes its composite's place and values; its own record is read against that place.
  EXPECT_EQ(got[2].origin.at, "$.components.c.objects[1]");
  EXPECT_EQ(got[2].origin.member("text"), "$.components.c.objects[1].columns[2]");
  EXPECT_EQ(got[2].origin.value("text"), "$.components.c.objects[1].columns[2]");
  EXPECT_EQ(got[2].origin.value("fg_color"), "$.components.c.objects[1].fg_color");
  // A style member of an object the author did not write has a place of its own all the same.
  EXPECT_EQ(got[3].origin.at, "");
  EXPECT_EQ(got[3].origin.member("fg_color"), "$.styles.s.fg_color");
}

// A composite a definition writes is written there once, however many uses expand it: its
// parts' texts stand at the members of the definition that hold them, the root's as every
// other member's. Where each lands on the screen is its use's doing.
TEST(SceneDocument, SourceMapPlacesACompositesPartsInAUseAtTheDefinition) {
  PassRun r = run(R"({"w":320,"h":240,"components":{"note":{"objects":[
      {"type":"table","w":200,"h":60,"columns":["a","b"],"rows":[["1","2"]]},
      {"type":"msgbox","w":300,"h":200,"title":"Note","text":"Saved","buttons":["OK"]}]}},
      "objects":[{"use":"note","x":0,"y":0},{"use":"note","x":0,"y":100}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics.front().message;
  const nlohmann::json& objects = r.document["objects"];
  std::vector<std::string> titles, columns, placed;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const AuthoredOrigin& origin = r.result.source_map.at(i).origin;
    const std::string text = objects[i].value("text", "");
    if (text == "Note") titles.push_back(origin.member("text"));
    if (text == "b") columns.push_back(origin.member("text"));
    if (text == "b" || text == "Note") placed.push_back(origin.placed);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"$.components.note.objects[1].title",
                                              "$.components.note.objects[1].title"}));
  EXPECT_EQ(columns, (std::vector<std::string>{"$.components.note.objects[0].columns[1]",
                                               "$.components.note.objects[0].columns[1]"}));
  // The root table's parts (made before the boxes' overlays) stand where each use does; the
  // message box's land where each use places its members.
  EXPECT_EQ(placed, (std::vector<std::string>{"", "", "$.objects[0]", "$.objects[1]"}));
}

// A finding about where a whole object lands goes to the use that placed it; any other finding
// about a member of the definition stays in the definition.
TEST(SceneDocument, AFindingAboutWhereAMemberLandsIsTheUses) {
  const nlohmann::json objects = json_of(R"([
      {"type":"rect","__kav_origin":{"at":"$.objects[0]"}},
      {"type":"rect","__kav_origin":{"at":"$.components.knob.objects[1]","placed":"$.objects[0]"}}])");
  const std::vector<ObjectSource> sources = frontend::build_source_map(objects, 1);
  static constexpr DiagnosticCode kLands{"KAVC-TEST-LANDS", Severity::Error, "lands outside"};
  static constexpr DiagnosticCode kOther{"KAVC-TEST-OTHER", Severity::Error, "other"};
  static constexpr std::array kPlacement{&kLands};
  std::vector<Diagnostic> found{
      diagnostic_at_property(diagnostic_with_path(make_diagnostic(kLands, "$.objects[1] lands outside"), "$.objects[1]"),
                             1, "x"),
      diagnostic_at_path(make_diagnostic(kOther, "$.objects[1].w: other"), "$.objects[1].w"),
      diagnostic_at_path(make_diagnostic(kLands, "$.objects[1].w lands outside"), "$.objects[1].w")};
  point_findings_at_origins(found, sources, kPlacement);
  EXPECT_EQ(found[0].path, "$.objects[0]");
  EXPECT_EQ(found[0].object_index, 0u);
  EXPECT_EQ(found[0].property, "x");
  EXPECT_EQ(found[0].message, "$.objects[0] lands outside (component knob objects[1], where this use places it)");
  EXPECT_EQ(found[1].path, "$.components.knob.objects[1].w");
  // Only a finding about the whole object is about where it lands.
  EXPECT_EQ(found[2].path, "$.components.knob.objects[1].w");
}

// A use's first object stands where the use is, but its definition wrote it: a finding about
// all of it is the definition's, once for every use, unless it names a member the use gave or
// is about where the object lands.
TEST(SceneDocument, AFindingAboutAUsesFirstObjectIsTheDefinitions) {
  const nlohmann::json objects = json_of(R"([
      {"type":"clock","__kav_origin":{"at":"$.objects[0]","defined":"$.components.dial.objects[0]",
        "members":{"type":"$.components.dial.objects[0].type","w":"$.components.dial.objects[0].w",
                   "x":"$.objects[0].x","h":"$.objects[0].h"}}},
      {"type":"keyboard","__kav_composite_owner":0}])");
  const std::vector<ObjectSource> sources = frontend::build_source_map(objects, 1);
  static constexpr DiagnosticCode kSize{"KAVC-TEST-SIZE", Severity::Error, "size"};
  static constexpr DiagnosticCode kLands{"KAVC-TEST-LANDS", Severity::Error, "lands outside"};
  static constexpr std::array kPlacement{&kLands};
  const auto whole = [](const DiagnosticCode& code, std::uint32_t index, std::optional<std::string> property) {
    const std::string path = "$.objects[" + std::to_string(index) + "]";
    Diagnostic d = diagnostic_with_path(make_diagnostic(code, path + ": too small"), path);
    if (property) d = diagnostic_at_property(std::move(d), index, *property);
    return d;
  };
  struct Case {
    std::string name;
    Diagnostic finding;
    std::string path;
  };
  const Case cases[] = {
      {"a member the definition wrote", whole(kSize, 0, "w"), "$.components.dial.objects[0]"},
      {"no member named", whole(kSize, 0, std::nullopt), "$.components.dial.objects[0]"},
      {"a member the use gave", whole(kSize, 0, "h"), "$.objects[0]"},
      {"where it lands", whole(kLands, 0, "x"), "$.objects[0]"},
      {"a part of it", whole(kSize, 1, std::nullopt), "$.components.dial.objects[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> found{c.finding};
    point_findings_at_origins(found, sources, kPlacement);
    EXPECT_EQ(found[0].path, c.path);
    EXPECT_EQ(found[0].message, c.path + ": too small");
    EXPECT_EQ(found[0].object_index.has_value(), c.path == "$.objects[0]");
  }
  // A member no one wrote (a default the widget reads) is the definition's, as the object is.
  EXPECT_EQ(sources[0].origin.member("tail_length"), "$.components.dial.objects[0].tail_length");
  EXPECT_EQ(sources[0].origin.member("x"), "$.objects[0].x");
}

// A finding about a whole object that names the member to change goes where that member's value
// was written: a use's argument, or a parameter's default; so does a finding at a member the
// definition wrote that depends on members a use gave. Without a value from elsewhere it stays
// in the definition, and a member's name a widget lacks is the definition's.
TEST(SceneDocument, AFindingGoesToTheArgumentThatGaveWhatMakesIt) {
  const nlohmann::json objects = json_of(R"([
      {"type":"container","__kav_origin":{"at":"$.objects[0]","defined":"$.components.dial.objects[0]"}},
      {"type":"clock","__kav_origin":{"at":"$.components.dial.objects[1]","placed":"$.objects[0]",
        "values":{"w":"$.objects[0].s","h":"$.objects[0].s"}}},
      {"type":"container","__kav_origin":{"at":"$.objects[1]","defined":"$.components.dial.objects[0]"}},
      {"type":"clock","__kav_origin":{"at":"$.components.dial.objects[1]","placed":"$.objects[1]",
        "values":{"w":"$.components.dial.params[0].default"}}}])");
  const std::vector<ObjectSource> sources = frontend::build_source_map(objects, 2);
  static constexpr DiagnosticCode kSize{"KAVC-TEST-SIZE", Severity::Error, "size"};
  const auto whole = [](const DiagnosticCode& code, std::uint32_t index, std::string property) {
    const std::string path = "$.objects[" + std::to_string(index) + "]";
    return diagnostic_at_property(diagnostic_with_path(make_diagnostic(code, path + ": too small"), path), index,
                                  property);
  };
  const auto sized = [](std::uint32_t index, std::vector<std::string> depends_on) {
    const std::string path = "$.objects[" + std::to_string(index) + "].type";
    Diagnostic d = diagnostic_at_path(make_diagnostic(kSize, path + ": too small"), path);
    d.depends_on = std::move(depends_on);
    return d;
  };
  const struct {
    std::string name;
    Diagnostic finding;
    std::string path;
  } cases[] = {
      {"the argument", whole(kSize, 1, "w"), "$.objects[0].s"},
      {"the default", whole(kSize, 3, "w"), "$.components.dial.params[0].default"},
      {"a member the definition wrote", whole(kSize, 3, "h"), "$.components.dial.objects[1]"},
      {"a member's name", whole(kUnsupportedFieldCode, 1, "w"), "$.components.dial.objects[1]"},
      {"a member made by the argument", sized(1, {"w", "h"}), "$.objects[0].s"},
      {"a member made by the default", sized(3, {"h", "w"}), "$.components.dial.params[0].default"},
      {"a member made by the definition", sized(3, {"h"}), "$.components.dial.objects[1].type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> found{c.finding};
    point_findings_at_origins(found, sources);
    EXPECT_EQ(found[0].path, c.path);
    EXPECT_EQ(found[0].message, c.path + ": too small");
    EXPECT_EQ(found[0].object_index.has_value(), c.path.starts_with("$.objects["));
  }
}

// Every finding of a step about a definition's object is compared across the uses: one that
// only some uses' objects got is theirs, told at each use naming the definition's object; one
// every use's object got is the definition's. An object whose checks an error of another code
// may have stopped does not count against it, and a few findings given apart decide nothing.
TEST(SceneDocument, AFaultOfSomeUsesOnlyIsToldAtThoseUses) {
  const nlohmann::json objects = json_of(R"([
      {"type":"container","__kav_origin":{"at":"$.objects[0]","defined":"$.components.card.objects[0]"}},
      {"type":"container","__kav_origin":{"at":"$.objects[1]","defined":"$.components.card.objects[0]"}},
      {"type":"button","__kav_origin":{"at":"$.components.card.objects[1]","placed":"$.objects[0]"}},
      {"type":"button","__kav_origin":{"at":"$.components.card.objects[1]","placed":"$.objects[1]"}}])");
  const std::vector<ObjectSource> sources = frontend::build_source_map(objects, 2);
  static constexpr DiagnosticCode kInert{"KAVC-TEST-INERT", Severity::Warning, "inert"};
  static constexpr DiagnosticCode kOther{"KAVC-TEST-OTHER", Severity::Error, "other"};
  const auto on = [](const DiagnosticCode& code, std::uint32_t index) {
    const std::string path = "$.objects[" + std::to_string(index) + "]";
    return diagnostic_with_path(make_diagnostic(code, path + ": inert"), path);
  };
  const struct {
    std::string name;
    std::vector<Diagnostic> findings;
    FindingsInHand in_hand;
    std::vector<std::string> says;  ///< each finding's message, its path first
  } cases[] = {
      {"one use's member", {on(kInert, 3)}, FindingsInHand::EveryOfTheScene,
       {"$.objects[1]: inert (component card objects[1], as this use makes it)"}},
      {"one use's root", {on(kInert, 0)}, FindingsInHand::EveryOfTheScene,
       {"$.objects[0]: inert (component card objects[0], as this use makes it)"}},
      {"every use's", {on(kInert, 2), on(kInert, 3)}, FindingsInHand::EveryOfTheScene,
       {"$.components.card.objects[1]: inert", "$.components.card.objects[1]: inert"}},
      {"the other stopped by another error", {on(kInert, 2), on(kOther, 3)}, FindingsInHand::EveryOfTheScene,
       {"$.components.card.objects[1]: inert", "$.objects[1]: inert (component card objects[1], as this use makes it)"}},
      {"given apart", {on(kInert, 3)}, FindingsInHand::Some, {"$.components.card.objects[1]: inert"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> found = c.findings;
    point_findings_at_origins(found, sources, {}, c.in_hand);
    std::vector<std::string> says;
    for (const Diagnostic& d : found) {
      says.push_back(d.message);
      EXPECT_TRUE(d.message.starts_with(*d.path)) << d.message;
    }
    EXPECT_EQ(says, c.says);
  }
}

// A replacement was written for what the definition wrote; told at a use whose object alone
// has the fault, it would replace the whole use, so the finding keeps only its title there.
TEST(SceneDocument, AFindingToldAtAUseOffersNoReplacement) {
  const nlohmann::json objects = json_of(R"([
      {"type":"container","__kav_origin":{"at":"$.objects[0]","defined":"$.components.card.objects[0]"}},
      {"type":"container","__kav_origin":{"at":"$.objects[1]","defined":"$.components.card.objects[0]"}}])");
  const std::vector<ObjectSource> sources = frontend::build_source_map(objects, 2);
  static constexpr DiagnosticCode kSlip{"KAVC-TEST-SLIP", Severity::Error, "slip"};
  std::vector<Diagnostic> found{diagnostic_with_path(make_diagnostic(kSlip, "$.objects[1]: slip"), "$.objects[1]")};
  found[0].suggestions.push_back(suggestion_replace("Rename field to `color`", "\"color\""));
  point_findings_at_origins(found, sources, {}, FindingsInHand::EveryOfTheScene);
  EXPECT_EQ(found[0].path, "$.objects[1]");
  const std::vector<Suggestion> title_only{Suggestion{"Rename field to `color`", std::nullopt}};
  EXPECT_EQ(found[0].suggestions, title_only);
}

// A definition a screen writes itself is that screen's alone: its fault stays where it was
// written beside another screen that made the folder's definition of that name without it,
// also when the first screen's compile stopped before every check. The folder's definition
// of that name, in both screens, is judged across them.
TEST(SceneDocument, AScreensOwnDefinitionIsNeverJudgedWithAnothersOfItsName) {
  const nlohmann::json objects = json_of(R"([
      {"type":"rect","__kav_origin":{"at":"$.objects[0]","defined":"$.components.nav.objects[0]"}}])");
  const std::vector<ObjectSource> sources = frontend::build_source_map(objects, 1);
  static constexpr DiagnosticCode kRange{"KAVC-TEST-RANGE", Severity::Error, "range"};
  const std::string at = "$.components.nav.objects[0].radius";
  const struct {
    std::string name;
    bool compiled;
    std::set<std::string, std::less<>> own;
    std::string path;  ///< where the first screen's finding ends
  } cases[] = {
      {"an own definition", true, {"nav"}, at},
      {"an own definition whose compile stopped", false, {"nav"}, at},
      {"the folder's definition", true, {}, "$.objects[0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostic fault = diagnostic_with_path(make_diagnostic(kRange, at + ": range"), at);
    fault.made_by_use = MadeByUse{"$.components.nav.objects[0]", "$.objects[0]"};
    std::vector<Diagnostic> first{fault};
    std::vector<Diagnostic> second;
    const std::vector<ScreenFindings> screens{{first, c.compiled ? sources : std::span<const ObjectSource>(), c.compiled, c.own},
                                              {second, sources, true, {}}};
    point_faults_of_some_screens_at_uses(screens);
    EXPECT_EQ(first[0].path, c.path);
  }
}

// A use's members stand right after its root. An index written in the scene names an object
// its author wrote, and follows it there; one a definition wrote was made the index of its
// use's member, and may name any object.
TEST(SceneDocument, AnIndexNamesTheObjectsOfWhereItWasWritten) {
  PassRun r = run(R"({"components":{"k":{"objects":[{"type":"container","w":10,"h":10},
      {"type":"button","w":10,"h":10,"events":[{"action":"toggle","target_idx":1}]}]}},
      "actions":[{"src_name":"b","action":"show","target":2}],
      "objects":[{"use":"k"},{"use":"k"},{"type":"button","name":"b","w":10,"h":10,
                 "events":[{"action":"toggle","target_idx":1}]}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics.front().message;
  const nlohmann::json& objects = r.document["objects"];
  ASSERT_EQ(objects.size(), 5u);
  // Root, member, root, member, then the scene's button.
  EXPECT_EQ(objects[1]["type"], "button");
  EXPECT_EQ(objects[4]["name"], "b");
  EXPECT_EQ(r.result.written_places, (std::vector<std::uint32_t>{0, 2, 4}));
  EXPECT_EQ(r.result.object_order, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  // Each use's button toggles its own member; the scene's button toggles the second use's root
  // and shows itself, as written.
  EXPECT_EQ(objects[1]["events"][0]["target_idx"], 1);
  EXPECT_EQ(objects[3]["events"][0]["target_idx"], 3);
  EXPECT_EQ(objects[4]["events"][0]["target_idx"], 2);
  EXPECT_EQ(objects[4]["events"][1]["target"], 4);
  EXPECT_EQ(objects[1]["parent"], 0);
  EXPECT_EQ(objects[3]["parent"], 2);
  EXPECT_EQ(r.result.source_map[4], (ObjectSource{true, 2, {}, {}, {"$.objects[2]"}}));
  const NameReach reach(r.result);
  const std::uint64_t all = objects.size();
  EXPECT_TRUE(reach.index_names_an_object(4, 0, 2, all));   // the scene's own button, a use's root
  EXPECT_FALSE(reach.index_names_an_object(4, 0, 3, all));  // nor a member a use made
  EXPECT_TRUE(reach.index_names_an_object(4, 1, 4, all));   // copied from the scene's actions
  EXPECT_FALSE(reach.index_names_an_object(4, 1, 1, all));
  EXPECT_FALSE(reach.index_names_an_object(4, 0, all, all));
  EXPECT_TRUE(reach.index_names_an_object(1, 0, 3, all));  // the first use's button names any
  EXPECT_FALSE(reach.index_names_an_object(1, 0, all, all));
}

TEST(SceneDocument, SourceMapOfAnAuthoredSceneIsTheIdentity) {
  PassRun r = run(R"({"objects":[{"type":"label"},{"type":"label"}]})");
  EXPECT_EQ(r.result.source_map, (std::vector<ObjectSource>{{true, 0, {}, {}, {"$.objects[0]"}},
                                                            {true, 1, {}, {}, {"$.objects[1]"}}}));
  EXPECT_EQ(r.result.object_order, (std::vector<std::uint32_t>{0, 1}));
}

// Notes every call of the front end into the record, in order.
class LoggingInspection final : public InspectionSink {
 public:
  explicit LoggingInspection(std::vector<std::string>& log) : log_(log) {}
  void record_component_source(std::string_view name, std::string_view, const std::filesystem::path&,
                               const nlohmann::json&) override {
    log_.push_back("component " + std::string(name));
  }
  void inspect_styles_components(const nlohmann::json& objects, const nlohmann::json& document) override {
    log_.push_back("styles and components " + std::to_string(objects.size()) + " objects, document has objects: " +
                   (document.contains("objects") ? "yes" : "no"));
  }
  std::size_t node_count() const override { return 1; }
  void set_declared_values(std::size_t index, nlohmann::json values) override {
    log_.push_back("declared " + std::to_string(index) + " " + compact(values));
  }
  void set_authored_geometry(nlohmann::json geometry) override { log_.push_back("geometry " + compact(geometry)); }
  void record_layout_paths(std::uint32_t object_index, std::span<const std::string_view> names) override {
    std::string line = "layout " + std::to_string(object_index);
    for (std::string_view name : names) line += " " + std::string(name);
    log_.push_back(line);
  }
  void inspect_layout_provenance(const nlohmann::json& objects, const nlohmann::json&) override {
    log_.push_back("provenance " + std::to_string(objects.size()) + " objects");
  }
  void set_object_offset(std::uint64_t) override {}
  std::optional<nlohmann::json> finish(std::uint32_t) override { return std::nullopt; }

 private:
  std::vector<std::string>& log_;
};

TEST(SceneDocument, ServicesAreCalledInTheirSteps) {
  std::vector<std::string> log;
  const frontend_test::LoggingRigTargets rigs(log);
  LoggingInspection inspection(log);
  nlohmann::json document = json_of(R"({"w":320,"h":240,"rigs":{"r":{"joints":[]}},"themes":{"t":"#112233"},"objects":[
      {"type":"container","layout":"row","w":100,"h":20,"x":{"default":4,"min":0,"max":9},"bg_color":{"theme":"t"}},
      {"type":"label","parent":0,"w":10,"h":5,"text":"a"}]})");
  std::vector<Diagnostic> diagnostics;
  (void)expand_scene_document(document, diagnostics, FrontEndServices{rigs, &inspection});
  EXPECT_EQ(log, (std::vector<std::string>{
                     "styles and components 2 objects, document has objects: no",
                     R"(declared 0 {"bg_color":{"theme":"t"},"x":{"default":4,"max":9,"min":0}})",
                     R"(rigs {"r":{"joints":[]}} 2 objects 320x240)",
                     // Dynamic declarations were normalised before layout: "x" holds its default.
                     R"(geometry [{"h":20,"w":100,"x":4},{"h":5,"w":10}])",
                     "layout 1 x",
                     "provenance 2 objects",
                 }))
      << ::testing::PrintToString(messages(diagnostics));
}

TEST(SceneDocument, MembersComeOutSortedByName) {
  PassRun r = run(R"({"objects":[{"z":1,"type":"label","a":2}],"w":1})");
  EXPECT_EQ(compact(r.document), R"({"objects":[{"a":2,"type":"label","z":1}],"w":1})");
}

}  // namespace
}  // namespace kav
