// What the built kavc promises of each widget type is what it does with it: the bind targets
// and events that `kavc schema`, `kavc cards` and `kavc docs` list are exactly those the checks
// accept, and a value the card offers to bind is one a value action drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/kfb.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using json = nlohmann::json;
using kav::testing::TempDir;
namespace fs = std::filesystem;

const std::vector<std::string> kAllBindTargets{"visible", "value", "color", "text", "resource", "data"};

json printed_json(const RunResult& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out);
}

/// The paths of the findings `kavc diagnose` prints for `scene`, written as scene.json in `dir`.
std::set<std::string> finding_paths(const TempDir& dir, const json& scene) {
  write_file(dir / "scene.json", scene.dump());
  RunOptions options;
  options.cwd = dir.root().string();
  const RunResult r = run_kavc({"diagnose", "scene.json"}, options);
  std::set<std::string> paths;
  for (const json& finding : json::parse(r.out))
    if (finding.at("path").is_string()) paths.insert(finding.at("path").get<std::string>());
  return paths;
}

json scene_of(const json& objects) {
  return json{{"screen", "s"}, {"w", 320}, {"h", 240}, {"objects", objects}};
}

std::string object_path(std::size_t index, const std::string& member) {
  return "$.objects[" + std::to_string(index) + "]." + member;
}

/// The reference's row of `field` in the section of `type`, or empty.
std::string reference_row(const std::string& reference, const std::string& type, const std::string& field) {
  const std::size_t section = reference.find("### `" + type + "`\n");
  if (section == std::string::npos) return "";
  const std::size_t end = reference.find("\n### ", section + 1);
  const std::size_t row = reference.find("\n| `" + field + "` |", section);
  if (row == std::string::npos || row > end) return "";
  return reference.substr(row + 1, reference.find('\n', row + 1) - row - 1);
}

// For every widget type with a bind target: the schema's choices, the brief card's targets and
// the reference's type column name the same states, and an object bound to each of the six
// states is accepted exactly when they list it (a shape lists none and refuses them all).
TEST(WidgetPromises, TheSchemaTheCardsAndTheChecksAgreeOnBindTargets) {
  const json schema = printed_json(run_kavc({"schema"}));
  std::vector<std::string> brief_args{"cards", "--brief"};
  for (const auto& [type, card] : schema.items()) brief_args.push_back(type);
  json briefs = json::object();
  const json brief_document = printed_json(run_kavc(brief_args));
  for (const json& card : brief_document.at("widgets"))
    briefs[card.at("example").at("type").get<std::string>()] = card;
  const RunResult docs = run_kavc({"docs"});
  ASSERT_EQ(docs.status, 0) << docs.err;
  TempDir dir;
  std::size_t checked = 0;
  for (const auto& [type, card] : schema.items()) {
    if (!card.at("fields").contains("bind_target")) continue;
    SCOPED_TRACE(type);
    ++checked;
    const json listed = card.at("fields").at("bind_target").at("choices");
    EXPECT_EQ(briefs.at(type).value("bind_targets", json::array()), listed);
    std::string column = "enum(";
    for (std::size_t i = 0; i < listed.size(); ++i) column += (i > 0 ? "/`" : "`") + listed[i].get<std::string>() + "`";
    EXPECT_EQ(reference_row(docs.out, type, "bind_target").find("| `bind_target` | " + column + ") |"), 0u)
        << reference_row(docs.out, type, "bind_target");
    json objects = json::array();
    for (const std::string& target : kAllBindTargets)
      objects.push_back({{"type", type}, {"x", 0}, {"y", 0}, {"w", 64}, {"h", 64}, {"bind", "b_" + target},
                         {"bind_target", target}});
    const std::set<std::string> paths = finding_paths(dir, scene_of(objects));
    for (std::size_t i = 0; i < kAllBindTargets.size(); ++i) {
      const bool accepted = std::find(listed.begin(), listed.end(), kAllBindTargets[i]) != listed.end();
      const bool refused = paths.contains(object_path(i, "bind_target")) || paths.contains(object_path(i, "bind"));
      EXPECT_NE(accepted, refused) << kAllBindTargets[i];
    }
  }
  EXPECT_EQ(checked, 27u);
}

// Events are listed by the schema, flagged by the card and accepted by the checks for the same
// types: a composite (a dropdown, a tab view, ...) expands into parts with events of their own
// and takes none itself.
TEST(WidgetPromises, TheSchemaTheCardsAndTheChecksAgreeOnEvents) {
  const json schema = printed_json(run_kavc({"schema"}));
  std::map<std::string, bool> has_events;
  const json list = printed_json(run_kavc({"cards", "--list"}));
  for (const json& entry : list.at("widgets"))
    has_events[entry.at("type").get<std::string>()] = entry.at("has_events").get<bool>();
  json objects = json::array();
  std::vector<std::string> types;
  for (const auto& [type, card] : schema.items()) {
    types.push_back(type);
    objects.push_back({{"type", type},
                       {"x", 0},
                       {"y", 0},
                       {"w", 64},
                       {"h", 64},
                       {"events", json::array({{{"event", "click"}, {"action", "call"}, {"callback", "tapped"}}})}});
  }
  TempDir dir;
  const std::set<std::string> paths = finding_paths(dir, scene_of(objects));
  std::size_t with_events = 0;
  for (std::size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(types[i]);
    const json& card = schema.at(types[i]);
    const bool listed = card.contains("events");
    with_events += listed ? 1 : 0;
    EXPECT_EQ(has_events.at(types[i]), listed);
    EXPECT_EQ(card.at("fields").contains("events"), listed);
    EXPECT_NE(paths.contains(object_path(i, "events")), listed);
    if (listed) {
      EXPECT_EQ(card.at("events").at(0), "click");
    }
  }
  EXPECT_EQ(with_events, 27u);
  for (const std::string composite : {"tabview", "dropdown", "msgbox", "table", "keyboard", "message_list"})
    EXPECT_FALSE(schema.at(composite).contains("events")) << composite;
}

/// The state slot of each bind, by bind id.
std::map<std::uint64_t, std::uint64_t> bind_slots(const BuiltScene& built) {
  std::map<std::uint64_t, std::uint64_t> slots;
  for (const auto& bind : records_of(built.section(ksb::section::bind_index), ksb::bind_index_entry::structure))
    slots[bind.get(ksb::bind_index_entry::bind_id)] = bind.get(ksb::bind_index_entry::state_slot);
  return slots;
}

/// The state slots that turn the needle of command `index` (its needle-angle effects).
std::set<std::uint64_t> slots_turning(const BuiltScene& built, std::size_t index) {
  std::set<std::uint64_t> slots;
  const auto spans = records_of(built.section(ksb::section::command_effect_spans), ksb::command_effect_span::structure);
  const auto effects = records_of(built.section(ksb::section::render_effects), ksb::render_effect::structure);
  if (index >= spans.size()) return slots;
  const std::uint64_t first = spans[index].get(ksb::command_effect_span::effect_first);
  for (std::uint64_t k = first; k < first + spans[index].get(ksb::command_effect_span::effect_count); ++k)
    if (k < effects.size() && effects[k].get(ksb::render_effect::kind) == ksb::render_effect_kind::needle_angle)
      slots.insert(effects[k].get(ksb::render_effect::property));
  return slots;
}

// A needle's card offers a "value" bind, which turns the hand; a value action aimed at the
// needle turns it as well, through its own bind or the one kavc gives an unbound needle.
TEST(WidgetPromises, ANeedleTurnsWithTheValueActionsAimedAtIt) {
  TempDir dir;
  const BuiltScene built = build_scene(dir.root(), R"({"screen":"main","w":240,"h":240,"objects":[
    {"type":"needle","name":"hand","x":20,"y":20,"w":100,"h":100,"fg_color":"#FF0000","bind":"speed",
     "bind_target":"value"},
    {"type":"needle","name":"spare","x":120,"y":20,"w":100,"h":100,"fg_color":"#00FF00"},
    {"type":"rect","name":"go","x":0,"y":200,"w":40,"h":40,"bg_color":"#0000FF","events":[
      {"event":"click","action":"set_value","target_name":"hand","arg":90},
      {"event":"click","action":"add_value","target_name":"spare","arg":10}]}]})",
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  EXPECT_EQ(printed_findings(built.run.err), json::array()) << built.run.err;
  std::vector<std::uint64_t> needles;
  const std::vector<CommandView> commands = commands_of(built);
  for (std::size_t i = 0; i < commands.size(); ++i)
    if (commands[i].get(ksb::command::opcode) == ksb::opcode::draw_needle) needles.push_back(i);
  ASSERT_EQ(needles.size(), 2u);
  const auto actions = records_of(built.section(ksb::section::action_table), ksb::action_entry::structure);
  const std::map<std::uint64_t, std::uint64_t> slots = bind_slots(built);
  std::map<std::uint64_t, std::set<std::uint64_t>> turned;  // action code -> the slot its bind sets
  for (const auto& action : actions) {
    const auto slot = slots.find(action.get(ksb::action_entry::target_bind));
    ASSERT_NE(slot, slots.end());
    turned[action.get(ksb::action_entry::action)].insert(slot->second);
  }
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_EQ(turned[ksb::action::set_value], slots_turning(built, needles[0]));
  EXPECT_EQ(turned[ksb::action::add_value], slots_turning(built, needles[1]));
  EXPECT_NE(slots_turning(built, needles[0]), slots_turning(built, needles[1]));
}

fs::path tree_root() { return fs::weakly_canonical(fixture_path("../..")); }

// A tab view's pages are filled by parenting to "<name>_tab<i>": the card and the reference say
// so at its "tabs", the scenes page shows it, a label so parented is drawn on its page below the
// bar, and the example's tab view has content on every page.
TEST(WidgetPromises, ATabViewsPagesAreFilledAsItsCardSays) {
  const json card = printed_json(run_kavc({"cards", "tabview"})).at("cards").at(0);
  std::string doc;
  for (const json& field : card.at("fields"))
    if (field.at("name") == "tabs") doc = field.at("doc").get<std::string>();
  EXPECT_NE(doc.find(R"("parent_name" is the tab view's name followed by "_tab" and i ("tabs_tab0")"), std::string::npos)
      << doc;
  const RunResult docs = run_kavc({"docs"});
  EXPECT_NE(reference_row(docs.out, "tabview", "tabs").find("tabs_tab0"), std::string::npos);
  EXPECT_NE(read_file(tree_root() / "docs" / "scenes.md").find(R"("parent_name": "tabs_tab1")"), std::string::npos);

  TempDir dir;
  const BuiltScene built = build_scene(dir.root(), R"({"screen":"main","w":320,"h":240,
    "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
    {"type":"tabview","name":"tabs","x":10,"y":10,"w":300,"h":200,"tabs":["Day","Week"],"bar_height":32},
    {"type":"rect","parent_name":"tabs_tab0","x":4,"y":6,"w":20,"h":10,"bg_color":"#FF0000"},
    {"type":"rect","parent_name":"tabs_tab1","x":4,"y":6,"w":20,"h":10,"bg_color":"#00FF00"}]})",
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  std::set<std::vector<std::int64_t>> red_and_green;  // a cyclic page flow draws copies of its pages
  for (const CommandView& command : commands_of(built))
    if (command.get(ksb::command::opcode) == ksb::opcode::fill_rect) {
      const std::uint64_t colour = param_of(command, ksb::fill_rect_params::color);
      if (colour == 0xF800 || colour == 0x07E0) red_and_green.insert(command_box(command));
    }
  // The first page starts at the tab view's corner below its 32-pixel bar; the second one page
  // width (300) to its right.
  EXPECT_EQ(red_and_green, (std::set<std::vector<std::int64_t>>{{14, 48, 34, 58}, {314, 48, 334, 58}}));

  const json navigation = read_json(tree_root() / "examples" / "scenes" / "navigation.json");
  std::map<std::string, std::size_t> filled;
  std::size_t pages = 0;
  for (const json& object : navigation.at("objects")) {
    if (object.value("type", "") == "tabview") pages += object.at("tabs").size();
    if (object.contains("parent_name")) ++filled[object.at("parent_name").get<std::string>()];
  }
  ASSERT_EQ(pages, 3u);
  for (std::size_t i = 0; i < pages; ++i) EXPECT_GT(filled["tabs_tab" + std::to_string(i)], 0u) << i;
}

// An image is nothing without its picture: its card lists "image" among its fields, as the
// reference does, and so does the brief card.
TEST(WidgetPromises, AnImagesCardListsItsPicture) {
  const json card = printed_json(run_kavc({"cards", "image"})).at("cards").at(0);
  std::set<std::string> fields;
  for (const json& field : card.at("fields")) fields.insert(field.at("name").get<std::string>());
  EXPECT_TRUE(fields.contains("image"));
  const json more = card.at("more_fields");
  EXPECT_EQ(std::find(more.begin(), more.end(), "image"), more.end());
  const json brief = printed_json(run_kavc({"cards", "--brief", "image"})).at("widgets").at(0);
  const json names = brief.at("field_names");
  EXPECT_NE(std::find(names.begin(), names.end(), "image"), names.end());
  EXPECT_EQ(brief.at("field_types").at("image"), "path|dynamic");
  EXPECT_EQ(reference_row(run_kavc({"docs"}).out, "image", "image").find("| `image` | path |"), 0u);
}


// Every event a card lists is accepted on that widget, and every other event is refused by
// name at the entry's "event": a button, a label, a toggle or a checkbox never sends "value",
// so an entry waiting for it is refused rather than kept where it can never fire.
TEST(WidgetPromises, EachWidgetTakesExactlyTheEventsItsCardLists) {
  const json schema = printed_json(run_kavc({"schema"}));
  TempDir dir;
  std::size_t refused = 0;
  for (const std::string event : {"click", "press", "release", "long", "value", "cancel"}) {
    json objects = json::array();
    std::vector<std::pair<std::string, bool>> types;  // with whether the card lists the event
    for (const auto& [type, card] : schema.items()) {
      if (!card.contains("events")) continue;
      const json& listed = card.at("events");
      types.emplace_back(type, std::find(listed.begin(), listed.end(), event) != listed.end());
      objects.push_back({{"type", type}, {"x", 0}, {"y", 0}, {"w", 64}, {"h", 64},
                         {"events", json::array({{{"event", event}, {"action", "call"}, {"callback", "tapped"}}})}});
    }
    const std::set<std::string> paths = finding_paths(dir, scene_of(objects));
    for (std::size_t i = 0; i < types.size(); ++i) {
      SCOPED_TRACE(types[i].first + " " + event);
      EXPECT_NE(paths.contains(object_path(i, "events[0].event")), types[i].second);
      refused += types[i].second ? 0 : 1;
    }
  }
  // Only the arc, the slider, the carousel and the flip card send "value".
  EXPECT_EQ(refused, 27u - 4u);
}

// An events entry that is no object, a member no event takes, and a callback that names no C
// function are each refused by name at the member, where they were dropped without a word.
TEST(WidgetPromises, AnEventEntryIsCheckedMemberByMember) {
  TempDir dir;
  write_file(dir / "scene.json", scene_of(json::array({
      {{"type", "button"}, {"x", 0}, {"y", 0}, {"w", 64}, {"h", 32}, {"bg_color", "#203040"},
       {"events", json::array({5,
                               {{"event", "click"}, {"action", "call"}, {"callback", "tapped"}, {"bogus", 1}},
                               {{"event", "click"}, {"action", "call"}, {"callback", "9bad"}},
                               {{"event", "click"}, {"action", "call"}, {"calback", "tapped"}}})}}})).dump());
  RunOptions options;
  options.cwd = dir.root().string();
  const RunResult r = run_kavc({"diagnose", "scene.json"}, options);
  std::vector<std::string> seen;
  for (const json& finding : json::parse(r.out))
    seen.push_back(finding.value("code", "") + " " + finding.value("path", "") + " " + finding.value("message", ""));
  const std::string members =
      "it takes event, action, target, target_name, target_idx, arg, value, param, callback, scene, animated, "
      "timeline, position_ms, loop and mask_conflicts";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "KAVC-RS-OBJECT-EVENTS-TYPE $.objects[0].events[0] $.objects[0].events[0]: an event entry must "
                      "be an object such as {\"event\": \"click\", \"action\": \"call\", \"callback\": \"tapped\"}, got 5",
                      "KAVC-RS-UNSUPPORTED-FIELD $.objects[0].events[1].bogus $.objects[0].events[1].bogus: field is "
                      "not supported by an event entry; " + members,
                      "KAVC-RS-SCHEMA-FIELD $.objects[0].events[2].callback $.objects[0].events[2].callback: invalid "
                      "identifier value; a callback names a C function (a letter or _, then letters, digits or _), "
                      "got \"9bad\"",
                      "KAVC-RS-UNSUPPORTED-FIELD $.objects[0].events[3].calback $.objects[0].events[3].calback: field "
                      "is not supported by an event entry; " + members,
                  }))
      << r.out;
}

// A shape's card lists the pointer events, and a shape with a click answers the tap on its box.
TEST(WidgetPromises, AShapeAnswersATapOnItsBox) {
  TempDir dir;
  const BuiltScene built = build_scene(dir.root(), R"({"screen":"main","w":240,"h":240,"objects":[
    {"type":"shape","shape":"circle","x":20,"y":30,"w":40,"h":40,"bg_color":"#F0A020",
     "events":[{"event":"click","action":"call","callback":"tapped"}]}]})",
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  EXPECT_EQ(printed_findings(built.run.err), json::array()) << built.run.err;
  const auto hits = records_of(built.section(ksb::section::hit_index), ksb::hit_index_entry::structure);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(static_cast<std::int16_t>(hits[0].get(ksb::hit_index_entry::x1)), 20);
  EXPECT_EQ(static_cast<std::int16_t>(hits[0].get(ksb::hit_index_entry::y1)), 30);
  EXPECT_EQ(static_cast<std::int16_t>(hits[0].get(ksb::hit_index_entry::x2)), 60);
  EXPECT_EQ(static_cast<std::int16_t>(hits[0].get(ksb::hit_index_entry::y2)), 70);
  const auto actions = records_of(built.section(ksb::section::action_table), ksb::action_entry::structure);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].get(ksb::action_entry::action), ksb::action::call);
}

// A dropdown's card says its selection changes at run time, and it does: its "bind" names the
// value bind its option rows set, the header defines it, and a named dropdown's selected
// accessors are in the API cards and compile against the header the pack wrote.
TEST(WidgetPromises, ADropdownsSelectionIsBoundAndSetAtRunTime) {
  const json card = printed_json(run_kavc({"cards", "dropdown"})).at("cards").at(0);
  std::map<std::string, std::string> docs;
  for (const json& field : card.at("fields")) docs[field.at("name").get<std::string>()] = field.at("doc").get<std::string>();
  ASSERT_TRUE(docs.contains("bind"));
  EXPECT_NE(docs["selected"].find("get_selected/_set_selected"), std::string::npos) << docs["selected"];

  TempDir dir;
  write_file(dir / "main.json", R"({"screen":"main","w":240,"h":240,
    "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
    {"type":"dropdown","name":"units","x":10,"y":10,"w":120,"h":28,"options":["Metric","Imperial"],"selected":1,
     "bind":"unit","bg_color":"#1C2B3A","fg_color":"#FFFFFF"}]})");
  const fs::path out = dir / "out";
  const RunResult packed = run_kavc({"pack", (dir / "main.json").string(), "-o", (out / "app.kavb").string(),
                                     "--api-header", (out / "app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(printed_findings(packed.err), json::array()) << packed.err;
  const RunResult api = run_kavc({"api", "--context", (out / "app.context.json").string()});
  ASSERT_EQ(api.status, 0) << api.err;
  const json signatures = json::parse(api.out).at("scenes").at(0).at("objects").at("units");
  // The bind's raw id is the application's to opt into.
  std::string use = "#define KAV_BUNDLE_ENABLE_RAW_IDS\n#include \"app.h\"\nint use(mub_kav_handle_t kav) {\n"
                    "  int bind = KAV_MAIN_BIND_UNIT;\n";
  bool setter = false, getter = false;
  for (const json& signature : signatures) {
    const std::string text = signature.get<std::string>();
    setter = setter || text.find("_units_set_selected(") != std::string::npos;
    getter = getter || text.find("_units_get_selected(") != std::string::npos;
  }
  EXPECT_TRUE(setter && getter) << signatures.dump();
  use += "  uint32_t selected = 0;\n  if (kav_main_units_get_selected(kav, &selected) != MUB_OK) return -1;\n"
         "  (void)kav_main_units_set_selected(kav, selected + 1u);\n  return bind;\n}\n";
  const RunResult compiled = compile_generated_c(dir.root(), out, use);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
}

// The other promises of the cards and themes: a chart's grid lines in a dynamic theme follow
// it, as every widget that cannot follow one says so; a chart is refused the "value" bind
// target it is not offered; a tab view's selected tab out of range names the range.
TEST(WidgetPromises, ChartsAndTabViewsKeepWhatTheirCardsSay) {
  const json schema = printed_json(run_kavc({"schema"}));
  const json chart_targets = schema.at("chart").at("fields").at("bind_target").at("choices");
  EXPECT_EQ(std::find(chart_targets.begin(), chart_targets.end(), "value"), chart_targets.end());

  TempDir dir;
  const BuiltScene built = build_scene(dir.root(), R"({"screen":"main","w":240,"h":240,
    "themes":{"grid":{"type":"color","default":"#123456","dynamic":true}},"objects":[
    {"type":"chart","x":10,"y":10,"w":120,"h":60,"fg_color":"#F0A020","bg_color":{"theme":"grid"},"grid_lines":2,
     "points":[10,40,35]}]})",
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  EXPECT_EQ(printed_findings(built.run.err), json::array()) << built.run.err;
  const auto spans = records_of(built.section(ksb::section::command_effect_spans), ksb::command_effect_span::structure);
  const auto effects = records_of(built.section(ksb::section::render_effects), ksb::render_effect::structure);
  const std::vector<CommandView> commands = commands_of(built);
  std::size_t grid_lines = 0;
  for (std::size_t i = 0; i < commands.size() && i < spans.size(); ++i) {
    if (commands[i].get(ksb::command::opcode) != ksb::opcode::fill_rect) continue;
    ++grid_lines;
    bool themed = false;
    const std::uint64_t first = spans[i].get(ksb::command_effect_span::effect_first);
    for (std::uint64_t k = first; k < first + spans[i].get(ksb::command_effect_span::effect_count); ++k)
      themed = themed || (k < effects.size() && effects[k].get(ksb::render_effect::kind) == ksb::render_effect_kind::color);
    EXPECT_TRUE(themed) << "grid line " << i << " does not follow its dynamic theme";
  }
  EXPECT_EQ(grid_lines, 2u);

  const std::vector<std::pair<json, std::string>> refusals{
      {{{"type", "chart"}, {"x", 0}, {"y", 0}, {"w", 64}, {"h", 64}, {"points", {1, 2}}, {"bind", "b"},
        {"bind_target", "value"}},
       "$.objects[0].bind_target"},
      {{{"type", "tabview"}, {"x", 0}, {"y", 0}, {"w", 200}, {"h", 120}, {"tabs", {"A", "B", "C"}}, {"selected", 3}},
       "$.objects[0].selected"},
  };
  for (const auto& [object, path] : refusals) {
    SCOPED_TRACE(path);
    TempDir one;
    write_file(one / "scene.json", scene_of(json::array({object})).dump());
    RunOptions options;
    options.cwd = one.root().string();
    const RunResult r = run_kavc({"diagnose", "scene.json"}, options);
    std::map<std::string, std::string> messages;
    for (const json& finding : json::parse(r.out))
      messages[finding.value("path", "")] = finding.value("code", "") + " " + finding.value("message", "");
    ASSERT_TRUE(messages.contains(path)) << r.out;
    if (object.at("type") == "tabview") {
      EXPECT_EQ(messages[path], "KAVC-RS-TABVIEW-SELECTED $.objects[0].selected: selected is out of range: the 3 tabs "
                                "are numbered 0 to 2, got 3");
    }
  }
}

/// The findings `kavc diagnose` prints for `scene`, written as scene.json in `dir`.
json diagnosed(const TempDir& dir, const json& scene) {
  write_file(dir / "scene.json", scene.dump());
  RunOptions options;
  options.cwd = dir.root().string();
  return json::parse(run_kavc({"diagnose", "scene.json"}, options).out);
}

// A shape takes no bind: its card, the schema and the reference keep the field where its group
// lists it, and its doc says that a shape refuses it and what to use instead; a shape bound is
// refused, and one that follows a dynamic theme colour, as the doc says, changes at run time.
TEST(WidgetPromises, AShapesCardSaysItTakesNoBindAndWhatToUse) {
  const json card = printed_json(run_kavc({"cards", "shape"})).at("cards").at(0);
  std::set<std::string> listed(card.at("more_fields").begin(), card.at("more_fields").end());
  for (const json& field : card.at("fields")) listed.insert(field.at("name").get<std::string>());
  const json schema = printed_json(run_kavc({"schema"})).at("shape").at("fields");
  const RunResult reference = run_kavc({"docs"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  for (const std::string field : {"bind", "bind_target"}) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(listed.contains(field));
    const std::string doc = schema.at(field).at("doc").get<std::string>();
    EXPECT_NE(doc.find("not supported on a shape"), std::string::npos) << doc;
    EXPECT_NE(doc.find("dynamic theme colour"), std::string::npos) << doc;
    EXPECT_NE(reference_row(reference.out, "shape", field).find("not supported on a shape"), std::string::npos)
        << reference_row(reference.out, "shape", field);
  }
  EXPECT_NE(schema.at("bind").at("doc").get<std::string>().find("KAVC-RS-SHAPE-BIND"), std::string::npos);
  // A label's bind keeps the doc every other widget has.
  EXPECT_EQ(printed_json(run_kavc({"schema"})).at("label").at("fields").at("bind").at("doc"),
            "public state name; generates KAV_BIND_<NAME>");

  TempDir dir;
  const json bound = diagnosed(dir, scene_of(json::array({{{"type", "shape"}, {"shape", "circle"}, {"x", 0}, {"y", 0},
                                                             {"w", 40}, {"h", 40}, {"bg_color", "#F0A020"},
                                                             {"bind", "tint"}}})));
  ASSERT_EQ(bound.size(), 1u) << bound.dump();
  EXPECT_EQ(bound[0].at("code"), "KAVC-RS-SHAPE-BIND");
  EXPECT_EQ(bound[0].at("path"), "$.objects[0].bind");

  write_file(dir / "main.json", R"({"screen":"main","w":240,"h":240,
    "themes":{"accent":{"default":"#F0A020","dynamic":true}},"objects":[
    {"type":"shape","shape":"circle","x":0,"y":0,"w":40,"h":40,"bg_color":{"theme":"accent"}}]})");
  const fs::path out = dir / "out";
  const RunResult built = run_kavc({"build", (dir / "main.json").string(), "-o", out.string()});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(printed_findings(built.err), json::array()) << built.err;
  EXPECT_NE(headers_below(out).find("kav_main_theme_set_accent_rgb888("), std::string::npos);
}

/// The characters beyond printable ASCII that the font members in `folder` hold.
std::set<char32_t> font_member_characters(const fs::path& folder) {
  std::set<char32_t> characters;
  for (const std::string& name : files_below(folder)) {
    if (!name.ends_with(".kfb")) continue;
    const ByteBuffer bytes = read_bytes(folder / name);
    auto sections = parse_section_directory(format_catalog().kfb, bytes);
    if (!sections) continue;
    const auto cmap = sections->find(kfb::section::cmap.type_code);
    if (cmap == sections->end() || cmap->second.bytes.size() < 2 * kfb::cmap::ascii_count) continue;
    for (const auto& entry : records_of(std::span<const std::uint8_t>(cmap->second.bytes).subspan(2 * kfb::cmap::ascii_count),
                                        kfb::cmap_entry::structure))
      characters.insert(static_cast<char32_t>(entry.get(kfb::cmap_entry::codepoint)));
  }
  return characters;
}

// A dropdown whose options the application sets at run time is told to declare their
// characters, and it can: its card offers "font_charset" and "font_charset_file", and the
// characters it declares, written or read from a corpus, reach the font member.
TEST(WidgetPromises, ADropdownDeclaresTheCharactersOfItsRunTimeOptions) {
  // The card is held while its fields are read: a loop over a part of a temporary would read
  // freed memory.
  const json card = printed_json(run_kavc({"cards", "dropdown"})).at("cards").at(0);
  std::map<std::string, std::string> docs;
  for (const json& field : card.at("fields")) docs[field.at("name").get<std::string>()] = field.at("doc").get<std::string>();
  const json& more = card.at("more_fields");
  for (const std::string field : {"font_charset", "font_charset_file"}) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(docs.contains(field) || std::find(more.begin(), more.end(), field) != more.end());
  }
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const auto scene = [&](const json& declared) {
    json dropdown{{"type", "dropdown"}, {"x", 10}, {"y", 10}, {"w", 160}, {"h", 32}, {"options", {"One", "Two"}},
                  {"dynamic_options", true}};
    dropdown.update(declared);
    json document = scene_of(json::array({dropdown}));
    document["screen"] = "main";
    document["font"] = font;
    return document;
  };
  TempDir dir;
  // Told, where it is written.
  const json warned = diagnosed(dir, scene(json::object()));
  ASSERT_EQ(warned.size(), 1u) << warned.dump();
  EXPECT_EQ(warned[0].at("code"), "KAVC-RS-FONT-CHARSET");
  EXPECT_EQ(warned[0].at("path"), "$.objects[0].font_charset");
  // Answered: written out, and from a corpus beside the scene.
  write_file(dir / "greek.txt", "\u03A9\u03BB");
  for (const json& declared : {json{{"font_charset", "\u0394\u03A3"}}, json{{"font_charset_file", "greek.txt"}}}) {
    SCOPED_TRACE(declared.dump());
    EXPECT_EQ(diagnosed(dir, scene(declared)), json::array());
    const fs::path out = dir / "out";
    fs::remove_all(out);
    const RunResult built = run_kavc({"build", (dir / "scene.json").string(), "-o", out.string()});
    ASSERT_EQ(built.status, 0) << built.err;
    const std::set<char32_t> held = font_member_characters(out);
    const std::u32string wanted = declared.contains("font_charset") ? U"\u0394\u03A3" : U"\u03A9\u03BB";
    for (const char32_t c : wanted) EXPECT_TRUE(held.contains(c)) << static_cast<std::uint32_t>(c);
  }
}

/// Runs `kavc diagnose main.json --fix` in `dir`, where `scene` is written: it says `told`,
/// turns each text of the scene written into its repair, and leaves only the finding at `left_at`.
void expect_repaired(const TempDir& dir, const RunOptions& options, const std::string& scene, const std::string& told,
                     const std::vector<std::pair<std::string, std::string>>& repairs, const std::string& left_at) {
  const RunResult fixed = run_kavc({"diagnose", "main.json", "--fix"}, options);
  EXPECT_EQ(fixed.err, told);
  std::string repaired = scene;
  for (const auto& [from, to] : repairs) repaired.replace(repaired.find(from), from.size(), to);
  EXPECT_EQ(read_file(dir / "main.json"), repaired);
  const json left = json::parse(fixed.out);
  ASSERT_EQ(left.size(), 1u) << fixed.out;
  EXPECT_EQ(left[0].at("path"), left_at);
}

// An unknown event is answered with the events the widget sends, and the nearest of them, when
// there is one, replaces the name: `kavc diagnose --fix` writes it, and leaves a name with no
// near event to the author with the list.
TEST(WidgetPromises, AnUnknownEventIsAnsweredWithTheWidgetsEvents) {
  TempDir dir;
  const std::string scene = R"({"screen":"main","w":240,"h":240,"objects":[
  {"type":"button","name":"b","x":0,"y":0,"w":80,"h":32,"bg_color":"#203040","callback":"go",
   "events":[{"event":"clik","action":"call"},{"event":"tap","action":"call"}]}]})";
  write_file(dir / "main.json", scene);
  RunOptions options;
  options.cwd = dir.root().string();
  const json found = json::parse(run_kavc({"diagnose", "main.json"}, options).out);
  ASSERT_EQ(found.size(), 2u) << found.dump();
  const json list = {{"title", "button sends the events click, press, release, long and cancel"}, {"replacement", nullptr}};
  EXPECT_EQ(found[0].at("message"), "$.objects[0].events[0].event: unknown event \"clik\"");
  EXPECT_EQ(found[0].at("suggestions"),
            json::array({{{"title", "Use event `click`"}, {"replacement", "\"click\""}}, list}));
  EXPECT_EQ(found[1].at("message"), "$.objects[0].events[1].event: unknown event \"tap\"");
  EXPECT_EQ(found[1].at("suggestions"), json::array({list}));

  expect_repaired(dir, options, scene, "kavc: fixed main.json: $.objects[0].events[0].event: Use event `click`\n",
                  {{"\"clik\"", "\"click\""}}, "$.objects[0].events[1].event");
}

// An unknown action is answered with the actions an author may write, and the one it most
// likely means, when there is one, replaces the name: a near spelling ("cal"), or the action a
// name authors bring from elsewhere stands for ("goto_scene", "play_timeline"). `kavc diagnose
// --fix` writes those and leaves a name far from every action to the author with the list; the
// editor's preview offers the same.
TEST(WidgetPromises, AnUnknownActionIsAnsweredWithTheActions) {
  TempDir dir;
  const std::string scene = R"({"screen":"main","w":240,"h":240,
 "timelines":{"slide":{"duration_ms":200,"tracks":[
   {"target":"b","property":"x","keyframes":[{"time_ms":0,"value":0},{"time_ms":200,"value":100}]}]}},
 "objects":[
  {"type":"button","name":"b","x":{"default":0,"min":0,"max":100},"y":0,"w":80,"h":32,"bg_color":"#203040",
   "callback":"go","events":[{"event":"click","action":"frobnicate"},{"event":"click","action":"goto_scene","scene":0},
             {"event":"click","action":"play_timeline","timeline":"slide"},{"event":"click","action":"cal"}]}]})";
  write_file(dir / "main.json", scene);
  RunOptions options;
  options.cwd = dir.root().string();
  const json list = {{"title",
                      "The actions are show, hide, toggle, set_text, set_bg_color, call, goto, set_value, toggle_value, "
                      "add_value, set_page, stack_push, stack_pop, drawer_open, drawer_close, play_glow, timeline_play, "
                      "timeline_pause, timeline_resume, timeline_stop and timeline_seek"},
                     {"replacement", nullptr}};
  const auto use = [&](const std::string& action) {
    return json::array({{{"title", "Use action `" + action + "`"}, {"replacement", "\"" + action + "\""}}, list});
  };
  struct Case {
    std::string written;
    json suggestions;
  };
  const Case cases[] = {{"frobnicate", json::array({list})},
                        {"goto_scene", use("goto")},
                        {"play_timeline", use("timeline_play")},
                        {"cal", use("call")}};
  const json found = json::parse(run_kavc({"diagnose", "main.json"}, options).out);
  const auto preview = daemon_replies(
      {{{"method", "compile/preview"}, {"params", {{"path", (dir / "main.json").string()}}}}}, options);
  ASSERT_TRUE(preview.contains(1)) << "no reply";
  const json& result = preview.at(1).at("result");
  const json previewed = result.is_array() ? result : result.value("diagnostics", json::array());
  ASSERT_EQ(found.size(), std::size(cases)) << found.dump(1);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.written);
    const std::string path = "$.objects[0].events[" + std::to_string(k) + "].action";
    EXPECT_EQ(found[k].at("code"), "KAVC-RS-UNKNOWN-ACTION");
    EXPECT_EQ(found[k].at("path"), path);
    EXPECT_EQ(found[k].at("message"), path + ": unknown action \"" + c.written + "\"");
    EXPECT_EQ(found[k].at("suggestions"), c.suggestions);
    const auto told = std::find_if(previewed.begin(), previewed.end(), [&](const json& d) { return d.at("path") == path; });
    ASSERT_NE(told, previewed.end()) << previewed.dump(1);
    EXPECT_EQ(told->at("suggestions"), c.suggestions);
  }

  expect_repaired(dir, options, scene,
                  "kavc: fixed main.json: $.objects[0].events[1].action: Use action `goto`\n"
                  "kavc: fixed main.json: $.objects[0].events[2].action: Use action `timeline_play`\n"
                  "kavc: fixed main.json: $.objects[0].events[3].action: Use action `call`\n",
                  {{"\"goto_scene\"", "\"goto\""}, {"\"play_timeline\"", "\"timeline_play\""}, {"\"cal\"", "\"call\""}},
                  "$.objects[0].events[0].action");
}

// A set_text whose text is written as its argument keeps the argument's message, and its
// suggestion says where the text goes.
TEST(WidgetPromises, ASetTextWrittenInItsValueIsToldToUseParam) {
  TempDir dir;
  json scene = scene_of(json::array({
      {{"type", "label"}, {"name", "title"}, {"x", 0}, {"y", 0}, {"w", 80}, {"h", 24}, {"text", "Hi"},
       {"bind", "title"}, {"fg_color", "#FFFFFF"}, {"font_charset", "@ascii"}},
      {{"type", "button"}, {"x", 0}, {"y", 40}, {"w", 80}, {"h", 32}, {"bg_color", "#203040"},
       {"events", json::array({{{"event", "click"}, {"action", "set_text"}, {"target", "title"}, {"value", "Hello"}}})}}}));
  scene["font"] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const json found = diagnosed(dir, scene);
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_EQ(found[0].at("code"), "KAVC-RS-ACTION-ARG");
  EXPECT_EQ(found[0].at("path"), "$.objects[1].events[0].value");
  EXPECT_EQ(found[0].at("message"), "set_text argument must be an integer in 0..=4294967295");
  EXPECT_EQ(found[0].at("suggestions"),
            json::array({{{"title", "set_text takes its text in `param`: write \"param\": \"Hello\" instead"},
                          {"replacement", nullptr}}}));
}

}  // namespace
}  // namespace kav::e2e
