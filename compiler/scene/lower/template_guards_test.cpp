/*
 * Checks the template guards and the duplicate bind-id check on small hand-built contexts, without
 * running the rest of lowering. The guard tests fill the action, link and hit tables, run
 * guard_template_enabled_owners and compare the rewritten tables position by position, because a
 * hit finds its actions only by first index and count. The bind tests supply bind records, a name
 * map and sometimes scene objects, then compare the findings in order. Each scene is built afresh,
 * since the guard pass changes its context in place.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using lower_test::findings;

using testing::objects_of;

// The default of zero hits gives a record the guard pass skips, which is enough for the tests that
// only look at names.
TemplateRecord template_named(std::string name, std::uint16_t hit_first = 0, std::uint16_t hit_count = 0) {
  TemplateRecord record;
  record.name = std::move(name);
  record.hit_first = hit_first;
  record.hit_count = hit_count;
  return record;
}

/// A hit entry over `count` actions from `first`.
BehaviorTarget hit(std::uint64_t object, std::uint16_t first, std::uint16_t count) {
  BehaviorTarget target;
  target.object = object;
  target.first_behavior = first;
  target.behavior_count = count;
  return target;
}

// Sets the two fields the rewrite decides on: the code tells whether the action is a call, and the
// link is renumbered to the action's new position unless it is.
Behavior action(std::uint8_t code, std::uint16_t link) {
  Behavior behavior;
  behavior.action = code;
  behavior.link = link;
  return behavior;
}

// Membership depends on the field being a string, not on what it says. Index 1 holds a number,
// index 2 is no object at all and index 3 lacks the field, so those three are passed over without
// an error.
TEST(TemplateGuards, TemplateMembersAreTheObjectsNamingOne) {
  const auto objects = objects_of(R"([{"template":"a"},{"template":3},7,{"name":"x"},{"template":""}])");
  EXPECT_EQ(collect_template_member_objects(objects), (std::vector<std::uint64_t>{0, 4}));
}

// The function only looks for a free name and reserves nothing, so each answer is pushed before
// the next question. The object index 7 is tried bare first, and the counter after it starts at 2.
TEST(TemplateGuards, ImplicitRowTemplateNamesAreUnique) {
  std::vector<TemplateRecord> templates;
  EXPECT_EQ(unique_row_template_name(templates, 7), "row");
  templates.push_back(template_named("row"));
  EXPECT_EQ(unique_row_template_name(templates, 7), "row_7");
  templates.push_back(template_named("row_7"));
  EXPECT_EQ(unique_row_template_name(templates, 7), "row_7_2");
  templates.push_back(template_named("row_7_2"));
  EXPECT_EQ(unique_row_template_name(templates, 7), "row_7_3");
}

// The tables fit together: the hits cover actions 0, 1 to 2, 3 and 4 without gaps. Enabled slots
// are left for each test to set, because ownership is what the tests vary.
struct GuardScene {
  SceneContext context = scene_context_new(1);
  std::vector<nlohmann::json> objects = objects_of(R"([
      {"type":"list","row_template":"row"},
      {"type":"list","row_template":"row"},
      {"type":"rect","template":"row"},
      {"type":"container"},
      {"type":"list","parent":3,"row_template":"other"}])");
  std::vector<Diagnostic> diagnostics;

  GuardScene() {
    // Lists that recycle a template take precedence over objects that declare it, so object 2 with
    // its "template" field is not counted among the controls of "row".
    context.lists = {ListRecord{0, "row"}, ListRecord{1, "row"}, ListRecord{4, "other"}};
    const auto& a = context.codes.action;
    // Hit 0 is the scene's own; hits 1 and 2 belong to template "row", hit 3 to "other".
    context.behaviors = {action(a.show, 0), action(a.call, 5), action(a.show, 2), action(a.hide, 3),
                         action(a.toggle, 4)};
    // Each link record holds its position plus one, so a record that ends up beside the wrong
    // action shows in the comparison.
    context.behavior_links = {BehaviorLink{1, 0}, BehaviorLink{2, 0}, BehaviorLink{3, 0}, BehaviorLink{4, 0},
                              BehaviorLink{5, 0}};
    context.behavior_targets = {hit(9, 0, 1), hit(2, 1, 2), hit(2, 3, 1), hit(4, 4, 1)};
  }
};

TEST(TemplateGuards, OneOwnerGuardsEveryHitOfItsTemplate) {
  GuardScene scene;
  // List 0 owns itself, list 1 has no owner; "other" is owned by its list's parent.
  scene.context.enabled_slots = {{0, 7}, {3, 8}};
  // The guard looks up its owner's bind under this name, built from object index 3. Registering an
  // id beforehand gives the guard a real one to carry.
  scene.context.bind_ids["__obj3_enabled"] = 12;
  // Template "row" conflicts; "other" is guarded.
  const std::vector<TemplateRecord> templates{template_named("row", 1, 2), template_named("other", 3, 1)};
  // For "row", list 0 yields owner (0, 7) and list 1 yields none, so hits 1 and 2 get no guard.
  // For "other", list 4 climbs to its parent and yields (3, 8), so hit 3 is guarded. A conflict in
  // one template does not stop the others.
  guard_template_enabled_owners(scene.objects, templates, scene.context, scene.diagnostics, std::nullopt);
  EXPECT_EQ(findings(scene.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-TEMPLATE-ENABLED-OWNER template row is shared by controls with different enabled owners @-"}));
  const auto& a = scene.context.codes.action;
  // Five actions plus one guard. The rewrite starts at hit 3, whose first action is 4, so actions
  // 0 to 3 are copied as they were and the guard takes position 4.
  ASSERT_EQ(scene.context.behaviors.size(), 6u);
  const Behavior& guard = scene.context.behaviors[4];
  EXPECT_EQ(guard.action, a.require_enabled);
  EXPECT_EQ(guard.event, scene.context.codes.event.none);
  EXPECT_EQ(guard.bind_name, "__obj3_enabled");
  EXPECT_EQ(guard.bind_id, 12u);
  EXPECT_EQ(guard.link, 4u);
  EXPECT_EQ(guard.mode, 0u);
  // The guard's link record carries the owner's slot, 8, from enabled_slots.
  EXPECT_EQ(scene.context.behavior_links[4], (BehaviorLink{8, 0}));
  EXPECT_EQ(scene.context.behaviors[5].action, a.toggle);
  // The toggle moved from 4 to 5 and its own link follows, while the separate link record beside
  // it travels along unchanged.
  EXPECT_EQ(scene.context.behaviors[5].link, 5u);
  EXPECT_EQ(scene.context.behavior_links[5], (BehaviorLink{5, 0}));
  EXPECT_EQ(scene.context.behavior_targets[3], hit(4, 4, 2));
  // Hits before the first guarded one keep their actions untouched.
  EXPECT_EQ(scene.context.behavior_targets[1], hit(2, 1, 2));
}

TEST(TemplateGuards, GuardsShiftTheActionsOfLaterHits) {
  GuardScene scene;
  // Each list is its own owner: two different owners conflict.
  scene.context.enabled_slots = {{0, 7}, {1, 7}};
  // Both halves of the test use this record, which claims hits 1 and 2 and leaves hit 3 outside
  // any guarded template.
  const std::vector<TemplateRecord> templates{template_named("row", 1, 2)};
  // The slot is 7 for both lists, yet the owners differ because the object is part of the
  // comparison.
  guard_template_enabled_owners(scene.objects, templates, scene.context, scene.diagnostics, std::nullopt);
  EXPECT_EQ(scene.diagnostics.size(), 1u);

  GuardScene shared;
  // The second control is now object 2, which has no enabled slot of its own and reaches owner (0,
  // 7) only through the parent set below. With one owner and no unowned control, hits 1 and 2 are
  // both guarded.
  shared.context.lists = {ListRecord{0, "row"}, ListRecord{2, "row"}};
  shared.objects[2]["parent"] = 0;  // the second control lies inside the first
  shared.context.enabled_slots = {{0, 7}};
  // Keyed by action 3, the hide of hit 2, which has two guards placed before it.
  shared.context.action_origins = {{3, ActionOrigin{2, "$.objects[2].events[0]"}}};
  // The first number is an action position and has to move; the second is not one and has to stay.
  // Both start at 4, so a rewrite of the wrong field would be noticed.
  shared.context.pending_nav_targets = {NavTargetRef{4, 4}};
  const auto before = shared.context.behaviors;
  guard_template_enabled_owners(shared.objects, templates, shared.context, shared.diagnostics, std::nullopt);
  EXPECT_TRUE(shared.diagnostics.empty());
  const auto& a = shared.context.codes.action;
  // Hit 1 had two actions and now has three, the guard first; an owner without a bind id
  // gets 65535. The call keeps its identifier, every other action its new position.
  std::vector<std::uint8_t> codes;
  std::vector<std::uint16_t> links;
  for (const Behavior& b : shared.context.behaviors) {
    codes.push_back(b.action);
    links.push_back(b.link);
  }
  // Action 0 lies before the first guarded hit and stays. Hit 1 becomes guard, call, show at 1 to
  // 3, hit 2 becomes guard, hide at 4 and 5, and the toggle lands at 6.
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{a.show, a.require_enabled, a.call, a.show, a.require_enabled, a.hide,
                                              a.toggle}));
  EXPECT_EQ(links, (std::vector<std::uint16_t>{0, 1, 5, 3, 4, 5, 6}));
  EXPECT_EQ(shared.context.behaviors[1].bind_id, kNone16);
  EXPECT_EQ(shared.context.behavior_targets[1], hit(2, 1, 3));
  EXPECT_EQ(shared.context.behavior_targets[2], hit(2, 4, 2));
  // Hit 3 has no guard and keeps its count of one, but its start moves from 4 to 6 because two
  // guards were inserted ahead of it.
  EXPECT_EQ(shared.context.behavior_targets[3], hit(4, 6, 1));
  // Actions and link records are matched by position, so the two tables must grow together.
  EXPECT_EQ(shared.context.behavior_links.size(), shared.context.behaviors.size());
  EXPECT_EQ(before.size() + 2, shared.context.behaviors.size());
  // What was keyed by an action's position follows the action.
  EXPECT_EQ(shared.context.action_origins,
            (std::map<std::uint64_t, ActionOrigin>{{5, ActionOrigin{2, "$.objects[2].events[0]"}}}));
  EXPECT_EQ(shared.context.pending_nav_targets, (std::vector<NavTargetRef>{NavTargetRef{6, 4}}));
}

TEST(TemplateGuards, UnguardedTemplatesLeaveTheTablesAlone) {
  struct Case {
    std::string name;
    std::map<std::uint64_t, std::uint16_t> enabled;
    std::vector<TemplateRecord> templates;
  };
  // With no owner, the template is left alone instead of being reported as unowned. In the second
  // case list 0 has an owner and list 1 has none, which would be a conflict if the template had
  // hits; the zero count ends the test before owners are looked up.
  const Case cases[] = {
      {"no owner at all", {}, {template_named("row", 1, 2)}},
      {"a template without hits is never tested", {{0, 7}}, {template_named("row", 1, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardScene scene;
    scene.context.enabled_slots = c.enabled;
    // A full copy is needed because the pass would write into the same context it is compared
    // with.
    const SceneContext before = scene.context;
    guard_template_enabled_owners(scene.objects, c.templates, scene.context, scene.diagnostics, std::nullopt);
    EXPECT_TRUE(scene.diagnostics.empty());
    EXPECT_EQ(scene.context.behaviors, before.behaviors);
    EXPECT_EQ(scene.context.behavior_links, before.behavior_links);
    EXPECT_EQ(scene.context.behavior_targets, before.behavior_targets);
  }
}

BindRecord bind_record(std::uint16_t id, std::uint8_t type) {
  BindRecord record;
  record.bind_id = id;
  record.bind_type = type;
  return record;
}

// Findings come in ascending id order, not in the order of the binds: 3 is reported before 5
// although 5 appears first. When several names share an id, the alphabetically first is used, so
// "a" wins over "b". The types are listed in entry order with repeats kept, as in 0, 1, 0.
TEST(BindIdCheck, EveryDuplicatedIdIsOneFinding) {
  struct Case {
    std::string name;
    std::vector<BindRecord> binds;
    std::map<std::string, std::uint16_t, std::less<>> names;
    std::vector<std::string> findings;
  };
  // With no objects passed in, a finding has no position to show, which is why the expected text
  // ends in a bare marker.
  const std::string tail = "; the runtime rejects duplicate bind_ids with KAV_ERR_INVALID_FORMAT @-";
  const Case cases[] = {
      {"no binds", {}, {}, {}},
      {"unique ids", {bind_record(1, 0), bind_record(2, 2)}, {{"a", 1}, {"b", 2}}, {}},
      {"one id twice",
       {bind_record(5, 2), bind_record(5, 2)},
       {{"title", 5}},
       {"KAVC-RS-BIND-ID-DUPLICATE bind title produced 2 bind_index entries (bind_types [\"2\", \"2\"])" + tail}},
      {"two ids, the smaller first",
       {bind_record(5, 0), bind_record(3, 1), bind_record(5, 1), bind_record(3, 4), bind_record(5, 0)},
       {{"z", 3}, {"b", 5}, {"a", 5}},
       {"KAVC-RS-BIND-ID-DUPLICATE bind z produced 2 bind_index entries (bind_types [\"1\", \"4\"])" + tail,
        "KAVC-RS-BIND-ID-DUPLICATE bind a produced 3 bind_index entries (bind_types [\"0\", \"1\", \"0\"])" + tail}},
      {"an id no name carries",
       {bind_record(5, 1), bind_record(5, 2)},
       {{"other", 4}},
       {"KAVC-RS-BIND-ID-DUPLICATE bind <bind_id=5> produced 2 bind_index entries (bind_types [\"1\", \"2\"])" + tail}},
      {"an empty name map",
       {bind_record(5, 1), bind_record(5, 2)},
       {},
       {"KAVC-RS-BIND-ID-DUPLICATE bind <bind_id=5> produced 2 bind_index entries (bind_types [\"1\", \"2\"])" + tail}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneContext context = scene_context_new(1);
    context.binds = c.binds;
    context.bind_ids = c.names;
    // The empty object span leaves nothing to search for the bind, so object_index must stay unset
    // below while the file is still filled in.
    const std::vector<Diagnostic> found = check_bind_id_duplicates(context, {}, std::filesystem::path("main.json"));
    EXPECT_EQ(findings(found), c.findings);
    for (const Diagnostic& d : found) {
      EXPECT_EQ(d.file, std::optional<std::string>("main.json"));
      EXPECT_EQ(d.severity, Severity::Error);
      EXPECT_FALSE(d.object_index.has_value());
    }
  }
}

// Objects 0 and 2 both bind the name and the later one is chosen; the label after them has no bind
// and must not be picked merely for being last.
TEST(BindIdDuplicates, AreFoundAtTheLastObjectThatBindsTheName) {
  SceneContext context = scene_context_new(1);
  context.binds = {bind_record(5, 2), bind_record(5, 2)};
  context.bind_ids = {{"title", 5}};
  const nlohmann::json objects = nlohmann::json::parse(
      R"([{"type":"label","bind":"title"},{"type":"rect"},{"type":"label","bind":"title"},{"type":"label"}])");
  // The span only views the array inside the parsed value, so that value has to stay alive for the
  // whole call.
  const std::vector<Diagnostic> found = check_bind_id_duplicates(
      context, std::span<const nlohmann::json>(objects.get_ref<const nlohmann::json::array_t&>()), std::nullopt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].object_index, 2u);
  EXPECT_EQ(found[0].property, "bind");
}

// A bind a widget makes several entries of (a chart's data bind, one entry a point) is one
// finding at the last object that binds it, naming the other entries that repeat; a name bound
// as it is written is found at its own object first.
TEST(BindIdDuplicates, TheEntriesOneBindMakesAreOneFindingAtThatBind) {
  SceneContext context = scene_context_new(1);
  context.binds = {bind_record(1, 0), bind_record(2, 0), bind_record(3, 0), bind_record(4, 2),
                   bind_record(1, 0), bind_record(2, 0), bind_record(3, 0), bind_record(4, 2)};
  // The name ending in "x" shares the prefix of the chart's entries but is bound literally by two
  // labels. It must be traced to those labels and not folded into the chart's finding.
  context.bind_ids = {{"weight_data.0", 1}, {"weight_data.1", 2}, {"weight_data.2", 3}, {"weight_data.x", 4}};
  const nlohmann::json objects = nlohmann::json::parse(
      R"([{"type":"chart","bind":"weight_data"},{"type":"chart","bind":"weight_data"},
          {"type":"label","bind":"weight_data.x"},{"type":"label","bind":"weight_data.x"},{"type":"label"}])");
  const std::vector<Diagnostic> found = check_bind_id_duplicates(
      context, std::span<const nlohmann::json>(objects.get_ref<const nlohmann::json::array_t&>()), std::nullopt);
  // Four ids repeat, yet two findings are expected: ids 1 to 3 collapse into one for the chart
  // bind, and id 4 stands alone.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].object_index, 1u);
  EXPECT_EQ(found[0].property, "bind");
  // The entry with the lowest id leads the message and the other two follow in brackets, so one
  // repair at the chart accounts for all three.
  EXPECT_EQ(found[0].message,
            "bind weight_data.0 produced 2 bind_index entries (bind_types [\"0\", \"0\"]); the runtime rejects "
            "duplicate bind_ids with KAV_ERR_INVALID_FORMAT (so do weight_data.1, weight_data.2, which bind "
            "weight_data makes as well)");
  EXPECT_EQ(found[1].object_index, 3u);
  // No other entry repeats along with this bind, so the bracketed list must be left out
  // altogether.
  EXPECT_EQ(found[1].message.find("so do"), std::string::npos);
}

}  // namespace
}  // namespace kav
