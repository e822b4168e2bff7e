/*
 * These tests feed small JSON scenes through event registration and check the behavior records,
 * links, origins, hit targets and diagnostics it leaves in a SceneContext. A Scene parses the
 * text, collects callback ids and object names and defines one timeline, so that later
 * registrations can resolve all three. A test may then add binds by hand, and must do so before it
 * calls add, which registers the events of one object. Records and diagnostics build up across add
 * calls in the same Scene, so expected indexes depend on the order of those calls. Each test, or
 * each table row, builds a fresh Scene.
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

// Every registration here passes this same rectangle. Two objects that share it still get separate
// hit targets, as HitTargetsMergeOnlyConsecutiveRegistrations shows, so the rectangle alone does
// not decide a merge.
constexpr Rect16 kEventHit{0, 0, 10, 10};

// A scene of objects with the context prepared as lowering prepares it.
struct Scene {
  // The members are initialized in declaration order, objects before context, and the body reads
  // objects through list(). Keep the parentheses around the parsed value: with braces,
  // nlohmann::json can take it as a one-element array holding the scene.
  explicit Scene(std::string_view text, std::uint8_t pixel_format = 0)
      : objects(json::parse(text)), context(make_context(pixel_format)) {
    // Ids are collected from the whole object list before any event is registered, so a call can
    // be resolved whichever object is added first. They do not follow scene order: "zeta" comes
    // first in the first test yet gets 1, and "alpha" gets 0.
    context_collect_callbacks(context, list());
    context_index_object_names(context, list());
    // The id 3 comes back in the timeline tests, in the low bits of mode or in SeekParams. Any
    // other timeline name, including "Intro", is unknown.
    context.timeline_ids = {{"intro", 3}};
  }
  // Returns a reference into objects, not a copy. get_ref throws if the parsed text is not a JSON
  // array, so each scene must be written as a list.
  const json::array_t& list() const { return objects.get_ref<const json::array_t&>(); }
  // The index must name an existing object: operator[] on a non-const JSON array grows it with
  // nulls when the index is past the end. Calling this twice for one object registers its events
  // twice.
  void add(std::uint64_t index) {
    ok(register_object_events(context, list(), objects[index], index, kEventHit, rules, diagnostics,
                              std::filesystem::path("scene.json")));
  }
  // Joins code and message only, so a diagnostic's path, property, file and severity need their
  // own checks. The result keeps the order in which findings were reported.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.message);
    return out;
  }

  json objects;
  SceneContext context;
  PlainObjectRules rules;
  std::vector<Diagnostic> diagnostics;
};

// With no events array, the object's type picks the event: release for the slider, click for the
// button. The fourth member of a call record is the callback id.
TEST(Events, CallbackAloneMakesOneCallRecord) {
  Scene scene(R"([{"type": "slider", "callback": "zeta"}, {"type": "button", "callback": "alpha"}])");
  scene.add(0);
  scene.add(1);
  const auto& c = scene.context.codes;
  ASSERT_EQ(scene.context.behaviors.size(), 2u);
  EXPECT_EQ(scene.context.behaviors[0],
            (Behavior{{}, std::nullopt, 0, 1, kNone16, c.event.release, c.action.call}));
  EXPECT_EQ(scene.context.behaviors[1],
            (Behavior{{}, std::nullopt, 0, 0, kNone16, c.event.click, c.action.call}));
  EXPECT_EQ(scene.context.behavior_links[0], (BehaviorLink{kNone16, 0}));
  // The origin path names events[0].target although the object has no events array; a lone
  // callback is recorded as if it were the first entry.
  EXPECT_EQ(scene.context.action_origins.at(0).path, "$.objects[0].events[0].target");
  EXPECT_TRUE(scene.diagnostics.empty());
}

// Two records, not three, show that the object's callback adds none of its own once events exist.
// Its name still fills both entries: the first names no action or callback, and in the second
// "done" takes precedence over the entry's own "x".
TEST(Events, EventsWinOverCallbackAndDefaultToIt) {
  Scene scene(R"([{"callback": "done", "events": [{"event": "press"}, {"action": "call", "callback": "x"}]}])");
  scene.add(0);
  ASSERT_EQ(scene.context.behaviors.size(), 2u);
  EXPECT_EQ(scene.context.behaviors[0].event, scene.context.codes.event.press);
  EXPECT_EQ(scene.context.behaviors[0].link, scene.context.callback_ids.at("done"));
  EXPECT_EQ(scene.context.behaviors[1].link, scene.context.callback_ids.at("done"));
}

// Covers the ways to name a target. A string in "target" is used as a bind name, a number is an
// object index that resolves to that object's bind, and "target_name" looks an object up by name,
// so entries 2 and 3 both reach "level" through the slider.
TEST(Events, BindTargetsAndRecords) {
  Scene scene(R"([
    {"type": "button", "events": [
      {"action": "show", "target": "panel", "scene": 4},
      {"action": "set_text", "target": "title", "param": "Hi", "__kav_dropdown_option": 2},
      {"action": "set_value", "target": 1, "arg": 40},
      {"action": "add_value", "target_name": "knob", "value": -5},
      {"action": "set_page", "target": "pages", "animated": false, "arg": 2},
      {"action": "call", "target": 9, "target_name": "cb"}
    ]},
    {"type": "slider", "name": "knob", "bind": "level"},
    {"type": "page_flow", "name": "pages"}
  ])");
  // The bind must exist before add. Records 2 and 3 then carry 1 in their fifth member, while
  // "panel" and "title", which nothing registers, carry kNone16.
  ok(context_bind_value(scene.context, "level", 0, 0));
  scene.add(0);
  EXPECT_EQ(scene.messages(), std::vector<std::string>{});
  const auto& c = scene.context.codes;
  const auto& b = scene.context.behaviors;
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0], (Behavior{{}, "panel", 0, 1, kNone16, c.event.click, c.action.show}));
  // The dropdown option travels in mode, combined with a flag from the code table: option 2
  // becomes the flag with 2 in its low bits. The text itself goes in TextParams. In records other
  // than calls, the fourth member is the record's own index plus one, here 2.
  EXPECT_EQ(b[1], (Behavior{TextParams{"Hi"}, "title", c.action_arg_dropdown_text_index | 2, 2,
                            kNone16, c.event.click, c.action.set_text}));
  EXPECT_EQ(b[2], (Behavior{{}, "level", 40, 3, 1, c.event.click, c.action.set_value}));
  // A negative amount is stored as its 32-bit two's complement, so -5 becomes 0xFFFFFFFB.
  EXPECT_EQ(b[3], (Behavior{{}, "level", 0xFFFFFFFB, 4, 1, c.event.click, c.action.add_value}));
  EXPECT_EQ(b[4], (Behavior{{}, std::nullopt, 2, 5, kNone16, c.event.click, c.action.set_page}));
  // For a call, "target_name" is the callback name, and the numeric target 9 raises no finding
  // although the scene has only three objects.
  EXPECT_EQ(b[5], (Behavior{{}, std::nullopt, 0, scene.context.callback_ids.at("cb"), kNone16,
                            c.event.click, c.action.call}));
  EXPECT_EQ(scene.context.behavior_links[2], (BehaviorLink{0, 0}));
  // "animated": false sets the instant flag in the link record. The page target has no bind name,
  // so it is kept in pending_nav_targets, under behavior index 4.
  EXPECT_EQ(scene.context.behavior_links[4], (BehaviorLink{kNone16, c.behavior_flag.instant}));
  EXPECT_EQ(scene.context.pending_nav_targets, (std::vector<NavTargetRef>{{4, 2}}));
  EXPECT_EQ(scene.context.action_origins.at(3).path, "$.objects[0].events[3].target_name");
  EXPECT_EQ(scene.context.behavior_targets.size(), 1u);
  EXPECT_EQ(scene.context.behavior_targets[0].behavior_count, 6);
}

// Both sliders are called "knob" and both binds are registered, so only the lookup order decides.
// The duplicate name is not reported, and the record uses "level" from object 1, never "other"
// from object 2.
TEST(Events, ANamedTargetIsTheFirstObjectOfThatName) {
  Scene scene(R"([
    {"type": "button", "events": [{"action": "add_value", "target_name": "knob", "value": 1}]},
    {"type": "slider", "name": "knob", "bind": "level"},
    {"type": "slider", "name": "knob", "bind": "other"}
  ])");
  ok(context_bind_value(scene.context, "level", 0, 0));
  ok(context_bind_value(scene.context, "other", 0, 0));
  scene.add(0);
  EXPECT_EQ(scene.messages(), std::vector<std::string>{});
  ASSERT_EQ(scene.context.behaviors.size(), 1u);
  EXPECT_EQ(scene.context.behaviors[0].bind_name, std::optional<std::string>("level"));
}

// One goto to a local layer expands to a show for object 3 and hides for objects 2 and 4, the
// other layers under parent 1. The label is skipped for its type and the last layer for its
// different parent. Layers without a bind get a name built from their index, such as
// __obj3_visible.
TEST(Events, LocalGotoShowsTheTargetAndHidesItsSiblingLayers) {
  Scene scene(R"([
    {"type": "button", "events": [{"action": "goto", "target_name": "two"}, {"action": "goto", "scene": 7}]},
    {"type": "container", "name": "deck"},
    {"type": "layer", "parent": 1, "bind": "first"},
    {"type": "layer", "parent": 1, "name": "two"},
    {"type": "layer", "parent": 1},
    {"type": "label", "parent": 1},
    {"type": "layer", "parent": 0}
  ])");
  ok(context_bind_visible(scene.context, "first", 1, {}, 2));
  scene.add(0);
  EXPECT_EQ(scene.messages(), std::vector<std::string>{});
  const auto& c = scene.context.codes;
  const auto& b = scene.context.behaviors;
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0], (Behavior{{}, "__obj3_visible", 0, 1, kNone16, c.event.click, c.action.show}));
  EXPECT_EQ(b[1], (Behavior{{}, "first", 0, 2, 1, c.event.click, c.action.hide}));
  EXPECT_EQ(b[2], (Behavior{{}, "__obj4_visible", 0, 3, kNone16, c.event.click, c.action.hide}));
  // The expansion took three records, so the second entry lands at index 3 with 4 in its fourth
  // member. A goto with "scene" keeps the scene id 7 in mode and has no bind name.
  EXPECT_EQ(b[3], (Behavior{{}, std::nullopt, 7, 4, kNone16, c.event.click, c.action.go_to}));
  EXPECT_EQ(scene.context.action_origins.size(), 1u);  // only the scene goto
}

// Adding objects 0, 1, 0, 0 gives behaviors 0 to 3. The third add opens a new target because
// object 1 came between, and the fourth extends it, so the last target starts at behavior 2 and
// counts 2.
TEST(Events, HitTargetsMergeOnlyConsecutiveRegistrations) {
  Scene scene(R"([
    {"events": [{"action": "show", "target": "x"}]},
    {"events": [{"action": "show", "target": "y"}]}
  ])");
  scene.add(0);
  scene.add(1);
  scene.add(0);
  scene.add(0);
  ASSERT_EQ(scene.context.behavior_targets.size(), 3u);
  EXPECT_EQ(scene.context.behavior_targets[2].first_behavior, 2);
  EXPECT_EQ(scene.context.behavior_targets[2].behavior_count, 2);
}

TEST(Events, EntryDiagnostics) {
  // The entry is spliced as raw JSON into the scene's events array. want lists each expected
  // finding in full and in order; an empty list means the entry must be accepted without a
  // finding.
  struct Case {
    std::string entry;
    std::vector<std::string> want;
  };
  // The index is 1 because the loop puts a plain number ahead of each entry.
  const std::string p = "$.objects[0].events[1]";
  const Case cases[] = {
      {R"({"event": "tap"})", {"KAVC-RS-UNKNOWN-EVENT " + p + ".event: unknown event \"tap\""}},
      {R"({"action": "Show"})", {"KAVC-RS-UNKNOWN-ACTION " + p + ".action: unknown action \"Show\""}},
      {R"({"action": "back"})",
       {"KAVC-RS-ACTION-BACK action back is not dispatched by the public runtime; use action call "
        "with callback back, or stack_pop for a StackView"}},
      {R"({"action": "show", "target": "x", "animated": true})",
       {"KAVC-RS-ANIMATED " + p + ".animated: animated is only valid on set_page, stack_push, "
        "stack_pop, drawer_open and drawer_close"}},
      {R"({"action": "stack_pop", "target_idx": 2, "animated": 1})",
       {"KAVC-RS-ANIMATED " + p + ".animated: expected bool"}},
      {R"({"action": "stack_pop", "target_idx": 2, "param": "x"})",
       {"KAVC-RS-NAV-PARAM " + p + ".param: viewport navigation actions ignore param; use "
        "\"animated\": false for an instant landing"}},
      {R"({})", {"KAVC-RS-ACTION-TARGET " + p + ": action requires a target object or bind"}},
      {R"({"action": "show", "target": 3})",
       {"KAVC-RS-ACTION-TARGET " + p + ".target: object index is out of range"}},
      {R"({"action": "goto", "target_idx": 3})",
       {"KAVC-RS-ACTION-TARGET " + p + ".target_idx: object index is out of range. Use \"scene\" "
        "for a scene id"}},
      {R"({"action": "show", "target": 1, "target_idx": 1})",
       {"KAVC-RS-ACTION-TARGET " + p + ": use only one of target and target_idx"}},
      {R"({"action": "show", "target": -1})",
       {"KAVC-RS-ACTION-TARGET " + p + ": target and target_idx must be a non-negative object index"}},
      {R"({"action": "show", "target_name": ""})",
       {"KAVC-RS-ACTION-TARGET " + p + ".target_name: expected a non-empty object name"}},
      {R"({"action": "show", "target_name": "Box", "target": 1})",
       {"KAVC-RS-ACTION-TARGET " + p + ": use only one of target, target_idx and target_name"}},
      {R"({"action": "show", "target_name": "Box"})",
       {"KAVC-RS-ACTION-TARGET " + p + ": unknown object name \"Box\""}},
      {R"({"action": "goto", "target_name": "Box"})",
       {"KAVC-RS-ACTION-TARGET " + p + ": unknown object name \"Box\". Use \"scene\" with the "
        "numeric scene id for cross-scene navigation"}},
      {R"({"action": "goto", "target_idx": 1, "scene": 2})",
       {"KAVC-RS-ACTION-TARGET " + p + ": scene and target are exclusive"}},
      {R"({"action": "goto"})",
       {"KAVC-RS-ACTION-TARGET " + p + ": goto requires a local object target or a numeric "
        "\"scene\" id"}},
      {R"({"action": "call"})", {"KAVC-RS-ACTION-TARGET " + p + ": call requires target_name or callback"}},
      {R"({"action": "call", "target": 5, "callback": "cb"})", {}},
      {R"({"action": "drawer_open"})",
       {"KAVC-RS-ACTION-TARGET " + p + ": navigation action requires a target object"}},
      // The finding says how the target could get the bind, or which binds its type has.
      {R"({"action": "set_value", "target_idx": 1})",
       {"KAVC-RS-ACTION-TARGET " + p + ": target object has no value bind for set_value; label takes no value "
        "actions"}},
      {R"({"action": "set_bg_color", "target_idx": 1})",
       {"KAVC-RS-ACTION-TARGET " + p + ": target object has no color bind for set_bg_color; give it \"bind\" "
        "with \"bind_target\": \"color\", or list \"color\" in its \"dynamic\""}},
      {R"({"action": "set_text", "target_idx": 2, "param": "x"})",
       {"KAVC-RS-ACTION-TARGET " + p + ": target object has no text bind for set_text; effect binds only "
        "\"visible\", \"value\""}},
      {R"({"action": "set_opacity", "target_name": "box"})",
       {"KAVC-RS-ACTION-TARGET " + p + ": target object has no opacity bind for set_opacity; label opacity "
        "cannot change at run time"}},
      {R"({"action": "timeline_play"})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ".timeline: expected a non-empty timeline name"}},
      {R"({"action": "timeline_play", "timeline": "intro", "target": 1})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ": use \"timeline\" instead of target/target_name for "
        "timeline actions"}},
      {R"({"action": "timeline_stop", "timeline": "Intro"})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ".timeline: unknown timeline \"Intro\" (defined: [\"intro\"])"}},
      {R"({"action": "timeline_pause", "timeline": "intro", "loop": true})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ": timeline_pause does not accept loop, mask_conflicts "
        "or position_ms"}},
      {R"({"action": "timeline_seek", "timeline": "intro", "arg": -4})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ".arg: expected a non-negative integer millisecond position"}},
      {R"({"action": "timeline_seek", "timeline": "intro"})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ".position_ms: expected a non-negative integer millisecond "
        "position"}},
      {R"({"action": "timeline_play", "timeline": "intro", "loop": "yes"})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ".loop: expected a boolean"}},
      {R"({"action": "timeline_play", "timeline": "intro", "mask_conflicts": 1})",
       {"KAVC-RS-ACTION-TIMELINE " + p + ".mask_conflicts: expected a boolean"}},
      {R"({"action": "play_glow", "target_idx": 2, "arg": 99})",
       {"KAVC-PLAY-GLOW play_glow requires a click, a named pulse with playing:false/value:0, and "
        "optional arg duration 100..60000 ms"}},
      {R"({"action": "play_glow", "target_idx": 1})",
       {"KAVC-PLAY-GLOW play_glow requires a click, a named pulse with playing:false/value:0, and "
        "optional arg duration 100..60000 ms"}},
      {R"({"action": "goto", "scene": 70000})",
       {"KAVC-RS-ACTION-ARG goto argument must be an integer in 0..=65535"}},
      {R"({"action": "set_color", "target": "tint", "arg": 65536})",
       {"KAVC-RS-ACTION-COLOR-RANGE " + p + ".arg: RGB565 native color must be in "
        "0x00000000..=0x0000FFFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The leading 7 is not an object and must be passed over without a finding or a record, yet it
    // still counts in the paths. The rows rely on this layout: index 1 is a label, 2 a pulse
    // effect, 3 the first index out of range, and the name is "box", so "Box" fails on case.
    Scene scene(R"([{"type": "button", "events": [7, )" + c.entry + R"(]},
                    {"type": "label", "name": "box"},
                    {"type": "effect", "effect": "pulse", "playing": false, "value": 0}])");
    scene.add(0);
    EXPECT_EQ(scene.messages(), c.want);
    // An accepted entry leaves diagnostics empty, so reading its first element below would be out
    // of bounds.
    if (c.want.empty()) continue;
    const Diagnostic& d = scene.diagnostics[0];
    EXPECT_EQ(d.object_index, 0u);
    EXPECT_EQ(d.property, "events");
    EXPECT_EQ(d.file, "scene.json");
    // The path is checked separately because some messages, such as those for back and play_glow,
    // do not contain it. It may go deeper than the entry, to the offending key.
    EXPECT_TRUE(d.path->starts_with(p));
    // A play_glow finding points at the key that breaks its rule.
    if (c.entry.find("\"arg\": 99") != std::string::npos) {
      EXPECT_EQ(d.path, p + ".arg");
    }
    if (c.entry == R"({"action": "play_glow", "target_idx": 1})") {
      EXPECT_EQ(d.path, p + ".target_idx");
    }
    // Only a finding of Error severity must leave no record behind; for a milder one the test
    // makes no claim about the behaviors.
    if (d.severity == Severity::Error) {
      EXPECT_TRUE(scene.context.behaviors.empty());
    }
  }
}

// The timeline id sits in the low 16 bits of mode and the flags are shifted above it. An explicit
// "loop": false sets override_loop alone, which keeps it distinct from an absent loop, where mode
// is just 3.
TEST(Events, TimelineRecords) {
  Scene scene(R"([{"events": [
    {"action": "timeline_play", "timeline": "intro", "loop": false},
    {"action": "timeline_play", "timeline": "intro", "loop": true, "mask_conflicts": true},
    {"action": "timeline_play", "timeline": "intro"},
    {"action": "timeline_seek", "timeline": "intro", "position_ms": 1500, "loop": 3}
  ]}])");
  scene.add(0);
  EXPECT_EQ(scene.messages(), std::vector<std::string>{});
  const auto& c = scene.context.codes;
  const auto& b = scene.context.behaviors;
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].mode, 3u | c.timeline_flag.override_loop << 16);
  EXPECT_EQ(b[1].mode, 3u | (c.timeline_flag.override_loop | c.timeline_flag.loop |
                             c.timeline_flag.mask_conflicts) << 16);
  EXPECT_EQ(b[2].mode, 3u);
  // A seek needs mode for its position, 1500, so the timeline id moves to SeekParams. The "loop":
  // 3 in this entry is ignored without a finding, although timeline_play rejects a loop that is
  // not a boolean.
  EXPECT_EQ(b[3], (Behavior{SeekParams{3}, std::nullopt, 1500, 4, kNone16, c.event.click,
                            c.action.timeline_seek}));
  EXPECT_EQ(scene.context.action_origins.at(3).path, "$.objects[0].events[3].timeline");
}

// Without "arg", mode takes the default duration of 850 ms. The effect declares no bind, so the
// record uses the generated value bind of object 1.
TEST(Events, PlayGlowDefaultsTo850) {
  Scene scene(R"([{"events": [{"action": "play_glow", "target_name": "glow"}]},
                  {"type": "effect", "effect": "pulse", "playing": false, "value": 0, "name": "glow"}])");
  scene.add(0);
  EXPECT_EQ(scene.messages(), std::vector<std::string>{});
  ASSERT_EQ(scene.context.behaviors.size(), 1u);
  EXPECT_EQ(scene.context.behaviors[0].mode, 850u);
  EXPECT_EQ(scene.context.behaviors[0].bind_name, "__obj1_value");
}

TEST(Events, ColourArgumentsFollowThePixelFormat) {
  // An empty mode means the argument must be rejected, and only then is message compared. arg is
  // pasted in as raw JSON, so the hex colour rows carry their own quotes.
  struct Case {
    std::uint8_t format;
    std::string arg;
    std::optional<std::uint32_t> mode;
    std::string message;
  };
  const std::string p = "$.objects[0].events[0]";
  // The numeric rows sit at the limits: 65536 fits format 1 though it is too large for format 0,
  // and 16777216 is one above 0xFFFFFF. Hex strings are converted to the pixel format: in format
  // 0, full red fills the top five of 16 bits, 31 << 11, which is 0xF800.
  const Case cases[] = {
      {0, "65535", 0xFFFF, ""},
      {1, "65536", 0x10000, ""},
      {1, "16777216", std::nullopt,
       "KAVC-RS-ACTION-COLOR-RANGE " + p + ".arg: RGB888 native color must be in "
       "0x00000000..=0x00FFFFFF"},
      {2, "4294967295", 0xFFFFFFFF, ""},
      {1, "\"#102030\"", 0x102030, ""},
      {0, "\"#FF0000\"", 0xF800, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    Scene scene(R"([{"events": [{"action": "set_color", "target": "tint", "arg": )" + c.arg + "}]}]",
                c.format);
    scene.add(0);
    if (c.mode) {
      EXPECT_EQ(scene.messages(), std::vector<std::string>{});
      // ASSERT stops the test here if no record was made, so the index below cannot run past the
      // end.
      ASSERT_EQ(scene.context.behaviors.size(), 1u);
      EXPECT_EQ(scene.context.behaviors[0].mode, *c.mode);
    } else {
      EXPECT_EQ(scene.messages(), std::vector<std::string>{c.message});
    }
  }
}

}  // namespace
}  // namespace kav
