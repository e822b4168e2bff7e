/*
 * Checks three steps that work on a scene's actions: numbering the callbacks, reading names,
 * parents and binds out of an object's JSON, and completing the action table through
 * resolve_action_targets. The resolver tests fill a context by hand: binds first, then behaviors
 * with a link beside each, then origins or navigation containers, and at last the call. A scene
 * mistake is expected as a diagnostic while the call still succeeds; a gap in the tables
 * themselves is expected as an error result.
 */
#include "compiler/scene/context/scene_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/scene/context/object_rules_test_double.h"

namespace kav {
namespace {

using namespace testing_context;
using nlohmann::json;

// The reference points into the value passed in, so that value must outlive it; get_ref throws
// when the value is not an array.
const json::array_t& array(const json& value) { return value.get_ref<const json::array_t&>(); }

// Numbers follow the sorted bytes of the names, so "B" (0x42) comes before "a" (0x61) although a
// later object holds it. It also shows what counts as a callback: a call's target_name does, an
// empty name or a show's callback does not, and an object's own non-empty callback ("d") hides
// those in its events, while an empty one lets "c" through.
TEST(Callbacks, NumberedInByteOrderWhateverTheObjectOrder) {
  SceneContext context = make_context();
  const json objects = json::parse(R"([
    {"callback": "b"},
    {"events": [{"action": "call", "callback": "a"}, {"action": "call", "target_name": "B"},
                {"action": "call", "callback": ""}, {"action": "show", "callback": "ignored"}]},
    {"callback": "", "events": [{"action": "call", "callback": "c"}]},
    {"callback": "d", "events": [{"action": "call", "callback": "not this"}]},
    "skip"
  ])");
  // Left over from an earlier pass; it must be gone afterwards, since collecting replaces the map
  // instead of adding to it.
  context.callback_ids["stale"] = 9;
  context_collect_callbacks(context, array(objects));
  EXPECT_EQ(context.callback_ids,
            (std::map<std::string, std::uint16_t, std::less<>>{
                {"B", 0}, {"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}));
}

// Indexes are positions in the raw array, so the leading 7 takes index 0 and the first "Panel"
// gets 1. The repeat at 4 does not displace it, the numeric name at 3 is skipped, and an empty
// name is indexed like another.
TEST(EventHelpers, ObjectNamesAreExactTheFirstWinsAndNonObjectsCount) {
  const json objects = json::parse(
      R"([7, {"name": "Panel"}, {"name": "panel"}, {"name": 3}, {"name": "Panel"}, {"name": ""}])");
  EXPECT_EQ(index_first_object_names(array(objects)),
            (std::map<std::string, std::uint64_t, std::less<>>{{"", 5}, {"Panel", 1}, {"panel", 2}}));
}

// A negative parent is passed through as it stands; a fraction or a missing key gives no index.
TEST(EventHelpers, ParentIndexAndPlayGlowTarget) {
  EXPECT_EQ(object_parent_index(json::parse(R"({"parent": 4})")), 4);
  EXPECT_EQ(object_parent_index(json::parse(R"({"parent": -2})")), -2);
  EXPECT_FALSE(object_parent_index(json::parse(R"({"parent": 1.5})")).has_value());
  EXPECT_FALSE(object_parent_index(json::parse(R"({})")).has_value());
  // This is the accepted combination; each of the three refused ones below differs from it in a
  // single field.
  EXPECT_FALSE(play_glow_target_invalid(
      json::parse(R"({"type": "effect", "effect": "pulse", "playing": false, "value": 0})")));
  EXPECT_TRUE(play_glow_target_invalid(
      json::parse(R"({"type": "effect", "effect": "pulse", "playing": true, "value": 0})")));
  EXPECT_TRUE(play_glow_target_invalid(
      json::parse(R"({"type": "effect", "effect": "pulse", "playing": false, "value": 1})")));
  EXPECT_TRUE(play_glow_target_invalid(
      json::parse(R"({"type": "effect", "effect": "ring", "playing": false, "value": 0})")));
}

TEST(EventHelpers, TargetBindNamesPerKind) {
  const PlainObjectRules rules;
  struct Case {
    std::string object;
    std::string kind;
    std::optional<std::string> want;
  };
  // The rows go by kind. For text, a "__kav_dyn_bind_text" entry wins over "bind", and
  // "bind_target" decides which property a bind drives. When an object's bind drives something
  // else, a kind its lowering can make falls back to a made name: a slider bound by colour still
  // answers "__obj7_value" for value.
  const Case cases[] = {
      {R"({"__kav_dyn_bind_text": "dyn", "bind": "b"})", "text", "dyn"},
      {R"({"type": "label", "text": "hi", "bind": "t"})", "text", "t"},
      {R"({"type": "label", "text": "hi"})", "text", std::nullopt},
      {R"({"type": "slider", "text": "hi", "bind": "t"})", "text", std::nullopt},
      {R"({"type": "label", "bind": "t", "bind_target": "text"})", "text", "t"},
      {R"({"type": "label", "text": "x", "bind": "t", "bind_target": "color"})", "text", std::nullopt},
      {R"({"type": "shape", "fill": 1, "bind": "c"})", "color", "c"},
      {R"({"type": "shape", "fill": 1, "text": "x", "bind": "c"})", "color", std::nullopt},
      {R"({"type": "label", "text": "x", "bind": "c", "bind_target": "color"})", "color", "c"},
      {R"({"type": "slider", "bind": "level"})", "value", "level"},
      {R"({"type": "slider"})", "value", "__obj7_value"},
      {R"({"type": "slider", "bind": "c", "bind_target": "color"})", "value", "__obj7_value"},
      {R"({"type": "label", "bind": "v"})", "value", std::nullopt},
      // A needle's value is its angle, driven by its own bind or the one its lowering makes.
      {R"({"type": "needle", "bind": "speed"})", "value", "speed"},
      {R"({"type": "needle", "bind": "speed", "bind_target": "value"})", "value", "speed"},
      {R"({"type": "needle"})", "value", "__obj7_angle"},
      {R"({"type": "needle", "bind": "caption", "bind_target": "text"})", "value", "__obj7_angle"},
      {R"({"type": "label", "__kav_dynamic": {"opacity": {"min": 0, "max": 255, "default": 9}}})",
       "opacity", "__obj7_opacity"},
      {R"({"type": "label"})", "opacity", std::nullopt},
      {R"({"type": "container", "bind": "panel"})", "visible", "panel"},
      {R"({"type": "label", "bind": "vis", "bind_target": "visible"})", "visible", "vis"},
      {R"({"type": "label"})", "visible", "__obj7_visible"},
      {R"({"type": "label", "bind": "x"})", "size", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object + " " + c.kind);
    // The 7 is the object's index, which is where the "__obj7_" in the expected names comes from.
    EXPECT_EQ(action_target_bind_name(json::parse(c.object), 7, c.kind, rules), c.want);
  }
}

// Leaves bind_id at its default, kNone16, which is the mark of an action still to be resolved; the
// resolver fills in the id and the link's slot for such actions and no others.
Behavior action(std::uint8_t code, std::optional<std::string> name, std::uint32_t mode = 0) {
  Behavior b;
  b.action = code;
  b.bind_name = std::move(name);
  b.mode = mode;
  return b;
}

TEST(ResolveActionTargets, CompletesBindsAndChecksTheirTypes) {
  SceneContext context = make_context();
  const auto& a = context.codes.action;
  // The registration order fixes the numbers expected below: "Tint" gets id 1 and slot 0, "level"
  // gets id 2 and slot 1.
  ok(context_bind_color(context, "Tint", 0, 0));
  ok(context_bind_value(context, "level", 0, 1));
  context.behaviors = {action(a.set_color, "tint"), action(a.set_text, "Tint"),
                       action(a.set_value, "level"), action(a.set_value, "level")};
  // Its link holds slot 7, which differs from the real slot 1 of "level", so overwriting a link
  // already resolved would show.
  context.behaviors[3].bind_id = 2;  // resolved when registered
  context.behavior_links = {{}, {}, {}, {7, 0}};
  // Action 0 alone has an origin. The diagnostic for action 1 therefore carries the file but no
  // path, object index or property.
  context.action_origins[0] = ActionOrigin{3, "$.objects[3].events[0].target"};
  std::vector<Diagnostic> diagnostics;
  ok(resolve_action_targets(context, diagnostics, std::filesystem::path("s.json")));
  ASSERT_EQ(diagnostics.size(), 2u);
  // The binds of the action's type follow the refusal, and the one that differs in case only is
  // offered.
  Diagnostic unknown = diagnostic_error(
      "KAVC-RS-ACTION-TARGET",
      "action target bind \"tint\" was not registered (color binds: [\"Tint\"]); target is a "
      "case-sensitive bind name, not an object name; use target_name to address an object");
  unknown.path = "$.objects[3].events[0].target";
  unknown.object_index = 3;
  unknown.property = "events";
  unknown.file = "s.json";
  unknown.suggestions = {suggestion_replace("Use bind `Tint`", "\"Tint\"")};
  EXPECT_EQ(diagnostics[0], unknown);
  Diagnostic type = diagnostic_error("KAVC-RS-ACTION-TARGET",
                                     "action requires a text bind; \"Tint\" has a different type");
  type.file = "s.json";
  EXPECT_EQ(diagnostics[1], type);
  // The id and slot are filled in before the type is checked, so an action refused for its type is
  // completed all the same.
  EXPECT_EQ(context.behaviors[1].bind_id, 1);
  EXPECT_EQ(context.behavior_links[1].slot, 0);
  EXPECT_EQ(context.behaviors[2].bind_id, 2);
  EXPECT_EQ(context.behavior_links[2].slot, 1);
  EXPECT_EQ(context.behavior_links[3].slot, 7);  // already resolved: link kept
}

// A bind name that names no bind is offered only a bind of the type its action drives, the one
// the type check accepts: a show no colour or value bind, a set_value the value bind, however
// near the others are. The list names the type, or the binds there are when every one would do.
TEST(ResolveActionTargets, AnUnknownBindIsOfferedOnlyABindOfTheTypeItsActionDrives) {
  const std::string advice =
      "; target is a case-sensitive bind name, not an object name; use target_name to address an object";
  SceneContext context = make_context();
  const auto& a = context.codes.action;
  ok(context_bind_color(context, "tint", 0, 0));
  ok(context_bind_value(context, "level", 0, 1));
  ok(context_bind_value(context, "lever", 0, 2));
  // A colour bind too, but its "__" prefix marks it as made by the compiler, so the set_color case
  // must list "tint" alone.
  ok(context_bind_color(context, "__obj1_color", 0, 3));
  const struct {
    std::uint8_t action;
    std::string written;
    std::string listed;
    std::vector<Suggestion> offered;
  } cases[] = {
      {a.show, "tinte", "(no visible bind is defined)", {}},
      {a.set_color, "levr", R"((color binds: ["tint"]))", {}},
      {a.set_value, "tnit", R"((value binds: ["level", "lever"]))", {}},
      {a.set_value, "levl", R"((value binds: ["level", "lever"]))", {suggestion_replace("Use bind `level`", "\"level\"")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // Each case works on its own copy, so the shared binds stay as registered.
    SceneContext here = context;
    here.behaviors = {action(c.action, c.written)};
    here.behavior_links = {{}};
    std::vector<Diagnostic> diagnostics;
    ok(resolve_action_targets(here, diagnostics, std::nullopt));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].message,
              "action target bind \"" + c.written + "\" was not registered " + c.listed + advice);
    EXPECT_EQ(diagnostics[0].suggestions, c.offered);
  }
  // Where every bind is of the action's type, the list is of the binds defined.
  SceneContext values = make_context();
  ok(context_bind_value(values, "level", 0, 1));
  values.behaviors = {action(a.set_value, "levl")};
  values.behavior_links = {{}};
  std::vector<Diagnostic> diagnostics;
  ok(resolve_action_targets(values, diagnostics, std::nullopt));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, R"(action target bind "levl" was not registered (defined: ["level"]))" + advice);
}

TEST(ResolveActionTargets, AnActionAimedAtAnObjectHearsThatTheObjectHasNoSuchBind) {
  // The object named a colour bind that its lowering never made: the action already
  // addresses an object, so the advice to use target_name would not help.
  SceneContext context = make_context();
  const auto& a = context.codes.action;
  context.behaviors = {action(a.set_color, "__dyn_knob_color")};
  context.behavior_links = {{}};
  const std::string missing = "$.objects[1].events[0]: target object has no color bind for set_color; slider "
                              "binds only \"visible\", \"value\"";
  // The third field is the ready-made message; it replaces the whole usual text, list and advice
  // included, while the path still comes from the second.
  context.action_origins[0] = ActionOrigin{1, "$.objects[1].events[0].target_name", missing};
  std::vector<Diagnostic> diagnostics;
  ok(resolve_action_targets(context, diagnostics, std::filesystem::path("s.json")));
  Diagnostic want = diagnostic_error("KAVC-RS-ACTION-TARGET", missing);
  want.path = "$.objects[1].events[0].target_name";
  want.object_index = 1;
  want.property = "events";
  want.file = "s.json";
  EXPECT_EQ(diagnostics, std::vector<Diagnostic>{want});
}

TEST(ResolveActionTargets, NavigationTakesTheContainerId) {
  SceneContext context = make_context();
  const auto& a = context.codes.action;
  // The modes cover the halves of the argument: the container's id goes into the high 16 bits and
  // the low 16 stay. For drawer_open, 0x00050001 with container id 6 becomes 0x00060001, so an old
  // high half is replaced, not added to.
  context.behaviors = {action(a.stack_pop, std::nullopt, 0), action(a.set_page, std::nullopt, 4),
                       action(a.drawer_open, std::nullopt, 0x00050001)};
  context.behavior_links.resize(3);
  context.navigation_containers[1] = NavigationContainer{"stackview", 3};
  context.navigation_containers[2] = NavigationContainer{"drawer", 6};
  // Each pair is an action index and an object index. The second aims set_page at the stackview,
  // so it is refused and its mode stays 4.
  context.pending_nav_targets = {{0, 1}, {1, 1}, {2, 2}};
  for (std::uint64_t i = 0; i < 3; ++i)
    context.action_origins[i] = ActionOrigin{0, "$.objects[0].events[" + std::to_string(i) + "].target"};
  std::vector<Diagnostic> diagnostics;
  ok(resolve_action_targets(context, diagnostics, std::nullopt));
  EXPECT_EQ(context.behaviors[0].mode, 3u * 65536);
  EXPECT_EQ(context.behaviors[1].mode, 4u);
  EXPECT_EQ(context.behaviors[2].mode, 0x00060001u);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "navigation target must be a page_flow");
  EXPECT_EQ(diagnostics[0].path, "$.objects[0].events[1].target");

  // Without an origin a misaimed navigation action cannot be traced to the scene, so the same
  // mistake now ends the call with an internal error.
  context.action_origins.erase(1);
  auto broken = resolve_action_targets(context, diagnostics, std::nullopt);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, ErrorKind::Internal);
}

TEST(ResolveActionTargets, EmptyTableReportsNothing) {
  SceneContext context = make_context();
  // Names an action that is not in the table, which would be an internal error if an empty table
  // did not return first.
  context.pending_nav_targets = {{0, 0}};
  std::vector<Diagnostic> diagnostics;
  ok(resolve_action_targets(context, diagnostics, std::nullopt));
  EXPECT_TRUE(diagnostics.empty());
}

}  // namespace
}  // namespace kav
