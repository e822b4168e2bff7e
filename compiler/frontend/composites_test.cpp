/*
 * Checks how composites in an object array are replaced, where the parts they produce land, and
 * where findings about them point. Most tests pass expand_composites_with a table of fake
 * expanders, so the results show the pass itself and not the layout of a real composite. The fakes
 * write the index they were called with into their parts, which lets a test tell from the final
 * array which call made what. Results are compared as compact JSON text against a canonical form
 * of the expected text. The last tests call the shared helpers and the template lookup directly.
 */
#include "compiler/frontend/composite_expansion.h"
#include "compiler/frontend/recycled_templates.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::canon;
using frontend_test::compact;
using frontend_test::json_of;

// A table expands into a container in its slot and one label per call, named by index.
std::optional<CompositeExpansion> fake_table(const CompositeCall& call, std::vector<Diagnostic>&) {
  CompositeExpansion out;
  out.replacement = {{"type", "container"}, {"x", call.object.value("x", 0)}, {"w", 10}, {"h", 4}};
  // Storing next_index in "first" lets a test compare the start the call was told with the place
  // where the label really ends up.
  out.generated.push_back({{"type", "label"}, {"text", "cell of " + std::to_string(call.index)},
                           {"first", call.next_index}});
  // The owner 9 is deliberately wrong: the pass must overwrite it with the index of the composite
  // that made the part.
  out.generated.push_back({{"type", "label"}, {"__kav_composite_owner", 9}});
  return out;
}

// Returns one generated part and one overlay part, as the msgbox fake does, so that a test can see
// the two groups being kept apart.
std::optional<CompositeExpansion> fake_dropdown(const CompositeCall& call, std::vector<Diagnostic>&) {
  CompositeExpansion out;
  out.replacement = {{"type", "button"}};
  out.generated.push_back({{"type", "label"}, {"text", "dd gen " + std::to_string(call.index)}});
  out.overlay.push_back({{"type", "list"}, {"text", "dd overlay " + std::to_string(call.index)}});
  return out;
}

std::optional<CompositeExpansion> fake_msgbox(const CompositeCall& call, std::vector<Diagnostic>&) {
  CompositeExpansion out;
  // Stores the screen size in the replacement, which shows that the numbers given to the pass
  // reach the expander in width, height order.
  out.replacement = {{"type", "container"}, {"screen", {call.screen_w, call.screen_h}}};
  out.generated.push_back({{"type", "label"}, {"text", "mb gen " + std::to_string(call.index)}});
  out.overlay.push_back({{"type", "container"}, {"text", "mb overlay " + std::to_string(call.index)}});
  return out;
}

// Refuses every composite with a message naming its object path.
std::optional<CompositeExpansion> refusing(const CompositeCall& call, std::vector<Diagnostic>& out) {
  std::string path = "$.objects[" + std::to_string(call.index) + "]";
  // The path appears in the path member and twice in the message, next to an object index and a
  // property. A pass that re-points findings would have to change each of these, so a test can
  // tell whether any was touched.
  out.push_back(diagnostic_at_property(
      diagnostic_with_path(diagnostic_error_owned("KAVC-RS-TABLE", path + ".rows: bad; see " + path),
                           path + ".rows"),
      call.index, "rows"));
  // A source range is set so that a test can also see whether it survives.
  out.back().range = SourceRange{{1, 2}, {1, 5}};
  return std::nullopt;
}

// Same kinds and order as the built-in list. The arrays expanded with this table hold no tabview,
// keyboard or message_list, so the null expanders are not needed.
const std::array<CompositeKind, 6> kFakeKinds{{
    {"table", fake_table},
    {"tabview", nullptr},
    {"keyboard", nullptr},
    {"dropdown", fake_dropdown},
    {"msgbox", fake_msgbox},
    {"message_list", nullptr},
}};

// The order is part of the output: parts are appended kind by kind, so swapping two kinds would
// change the indices of generated objects.
TEST(ExpandComposites, BuiltInKindsRunInTheirFixedOrder) {
  std::vector<std::string_view> types;
  for (const CompositeKind& kind : composite_kinds()) types.push_back(kind.type);
  EXPECT_EQ(types, (std::vector<std::string_view>{"table", "tabview", "keyboard", "dropdown", "msgbox",
                                                  "message_list"}));
}

// Seven objects with tables at 2 and 5, each making two labels, give 7 + 4 = 11. Objects 0 to 6
// keep their slots, which keeps references by index valid.
TEST(ExpandComposites, GeneratedObjectsFollowInIndexOrderAndReplacementsStayInPlace) {
  nlohmann::json objects = json_of(R"([{"type":"label"},{"type":"label"},{"type":"table","x":3},
      {"type":"label"},{"type":"label"},{"type":"table"},{"type":"label"}])");
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 0, 0, diagnostics, kFakeKinds);
  EXPECT_TRUE(diagnostics.empty());
  ASSERT_EQ(objects.size(), 11u);
  // The geometry member is x, y, w, h with an absent y read as 0, and the id is the slot the
  // composite was written in.
  EXPECT_EQ(compact(objects[2]), canon(R"({"type":"container","x":3,"w":10,"h":4,
      "__kav_composite_geometry":[3,0,10,4],"__kav_composite_id":2})"));
  EXPECT_EQ(compact(objects[5]), canon(R"({"type":"container","x":0,"w":10,"h":4,
      "__kav_composite_geometry":[0,0,10,4],"__kav_composite_id":5})"));
  // The first table's objects start at 7; the second's directly after them.
  EXPECT_EQ(compact(objects[7]), canon(R"({"type":"label","text":"cell of 2","first":7,"__kav_composite_owner":2})"));
  // The fake wrote owner 9 here; the expected 2 proves that the pass has the last word.
  EXPECT_EQ(compact(objects[8]), canon(R"({"type":"label","__kav_composite_owner":2})"));
  EXPECT_EQ(compact(objects[9]), canon(R"({"type":"label","text":"cell of 5","first":9,"__kav_composite_owner":5})"));
  EXPECT_EQ(compact(objects[10]), canon(R"({"type":"label","__kav_composite_owner":5})"));
}

// The dropdown at index 4 comes before the msgbox at index 1 because kinds run one after the
// other. Both overlays wait until the generated parts of both kinds are in place, so they end up
// last in the array.
TEST(ExpandComposites, OverlaysComeAfterEveryGeneratedObjectInPassOrder) {
  nlohmann::json objects = json_of(R"([{"type":"label"},{"type":"msgbox"},{"type":"label"},
      {"type":"label"},{"type":"dropdown"}])");
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 320, 240, diagnostics, kFakeKinds);
  std::vector<std::string> texts;
  for (const nlohmann::json& object : objects) texts.push_back(object.value("text", ""));
  // The first five texts are empty because neither the plain labels nor the replacements have a
  // "text" member; these are the five original slots.
  EXPECT_EQ(texts, (std::vector<std::string>{"", "", "", "", "", "dd gen 4", "mb gen 1", "dd overlay 4",
                                             "mb overlay 1"}));
  // Overlay parts get an owner like generated ones, and also a mark that sets them apart.
  EXPECT_EQ(compact(objects[7]), canon(R"({"type":"list","text":"dd overlay 4","__kav_composite_owner":4,
      "__kav_overlay":true})"));
  EXPECT_EQ(compact(objects[1]["screen"]), "[320,240]");
}

// Each entry misses for its own reason: a type in the wrong case, a type that is a number, a
// dropdown that already carries expansion geometry, and an object without a type.
TEST(ExpandComposites, OnlyExactStringTypesWithoutGeometryAreCandidates) {
  const std::string input = R"([{"type":"Table"},{"type":5},{"type":"dropdown","__kav_composite_geometry":[0,0,0,0]},{}])";
  nlohmann::json objects = json_of(input);
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 0, 0, diagnostics, kFakeKinds);
  EXPECT_EQ(compact(objects), canon(input));
}

// After the first call the array holds only containers, buttons, labels and lists, and the
// replaced slots carry their geometry, so the second call finds nothing to expand or append.
TEST(ExpandComposites, ASecondCallLeavesAnExpandedArrayUnchanged) {
  nlohmann::json objects = json_of(R"([{"type":"table"},{"type":"dropdown"}])");
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 0, 0, diagnostics, kFakeKinds);
  const std::string once = compact(objects);
  expand_composites_with(objects, 0, 0, diagnostics, kFakeKinds);
  EXPECT_EQ(compact(objects), once);
}

// Only the recorded geometry is adjusted: w -3 and the absent h both become 0, while x -20 stays
// negative. The replacement's own w remains -3. The owner 4 was on the table itself and must be
// carried over, since the expander does not return it.
TEST(ExpandComposites, ReplacementGeometryClampsNegativeSizesAndKeepsTheOwner) {
  const std::array<CompositeKind, 1> kinds{{{"table", [](const CompositeCall&, std::vector<Diagnostic>&) {
    CompositeExpansion out;
    out.replacement = {{"type", "container"}, {"x", -20}, {"y", 5}, {"w", -3}};
    return std::optional<CompositeExpansion>(std::move(out));
  }}}};
  nlohmann::json objects = json_of(R"([{"type":"table","__kav_composite_owner":4}])");
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 0, 0, diagnostics, kinds);
  EXPECT_EQ(compact(objects), canon(R"([{"type":"container","x":-20,"y":5,"w":-3,
      "__kav_composite_geometry":[-20,5,0,0],"__kav_composite_id":0,"__kav_composite_owner":4}])"));
}

TEST(ExpandComposites, ACompositeShownAsAPartIsShownThereByItsIndexAndItsReplacementFollowsThatPart) {
  // A tab view shown as its page_flow: the background in its place follows the page_flow.
  const std::array<CompositeKind, 1> kinds{{{"tabview", [](const CompositeCall& call, std::vector<Diagnostic>&) {
    CompositeExpansion out;
    out.replacement = {{"type", "container"}, {"w", 10}, {"h", 4}};
    out.generated.push_back({{"type", "page_flow"}, {"name", "tv" + std::to_string(call.index)}});
    out.shown_as = "tv" + std::to_string(call.index);
    return std::optional<CompositeExpansion>(std::move(out));
  }}}};
  // Each event tries one case: the index in "target", the index in "target_idx", another object's
  // index, an action that is not about visibility, and an event that already has a target name.
  nlohmann::json objects = json_of(R"([{"type":"tabview"},
      {"type":"button","events":[{"action":"show","target":0},{"action":"hide","target_idx":0},
                                 {"action":"toggle","target":1},{"action":"set_page","target":0},
                                 {"action":"toggle","target_name":"other","target":0}]}])");
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 0, 0, diagnostics, kinds);
  EXPECT_TRUE(diagnostics.empty());
  ASSERT_EQ(objects.size(), 3u);
  // The replacement records the name of the part it follows. The page_flow is appended as the
  // third object, behind the button.
  EXPECT_EQ(compact(objects[0]), canon(R"({"type":"container","w":10,"h":4,"__kav_shown_with":"tv0",
      "__kav_composite_geometry":[0,0,10,4],"__kav_composite_id":0})"));
  // Only show, hide and toggle by the composite's index move; a target other than the
  // composite, another action and a named target stay.
  EXPECT_EQ(compact(objects[1]["events"]), canon(R"([{"action":"show","target_name":"tv0"},
      {"action":"hide","target_name":"tv0"},{"action":"toggle","target":1},{"action":"set_page","target":0},
      {"action":"toggle","target_name":"other","target":0}])"));
}

TEST(ExpandComposites, DiagnosticsOfAComponentsCompositePointAtItsDefinition) {
  // The table is the component's second member; the scene uses the component third. The
  // finding names the table where the definition wrote it, whichever use reached it.
  nlohmann::json document = json_of(R"({"w":320,"h":240,"components":{"card":{"objects":[
      {"type":"container","w":100,"h":100},
      {"type":"table","parent":0,"w":90,"columns":["a"],"rows":[["x","y"]]}]}},
    "objects":[{"type":"label","text":"a"},{"type":"label","text":"b"},{"use":"card"},{"use":"card"}]})");
  std::vector<Diagnostic> diagnostics;
  (void)frontend_test::expand_plain(document, diagnostics);
  std::vector<std::string> places;
  for (const Diagnostic& d : diagnostics)
    places.push_back(d.code + " " + d.path.value_or("-") + " " + d.message);
  const std::string once = "KAVC-RS-TABLE-ROWS $.components.card.objects[1].rows[0] "
                           "$.components.card.objects[1].rows[0]: expected len(columns) strings";
  // Both uses report the same text and the two findings are not merged. The path starts at
  // components.card, not at the scene index the table had after the component was put in.
  EXPECT_EQ(places, (std::vector<std::string>{once, once}));
  // An object index would refer to the scene's array, where the definition's table has no place,
  // so it must be empty.
  for (const Diagnostic& d : diagnostics) EXPECT_FALSE(d.object_index.has_value());
}

// The first table has no component source and the second has one of the wrong length. Both
// findings must keep the path, message and range the expander gave them.
TEST(ExpandComposites, DiagnosticsOutsideComponentsAreLeftAlone) {
  const std::array<CompositeKind, 1> kinds{{{"table", refusing}}};
  // A malformed source array (two elements) means no re-pointing.
  nlohmann::json objects = json_of(R"([{"type":"table"},{"type":"table","__kav_component_source":[3,"card"]}])");
  std::vector<Diagnostic> diagnostics;
  expand_composites_with(objects, 0, 0, diagnostics, kinds);
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].path, "$.objects[0].rows");
  EXPECT_EQ(diagnostics[1].message, "$.objects[1].rows: bad; see $.objects[1]");
  EXPECT_TRUE(diagnostics[1].range.has_value());
}

// The source's disabled_opacity is added and its unrelated x is not. The target's disabled_color
// stays, because a key absent from the source must not clear it.
TEST(CompositeHelpers, InheritDisabledStyleCopiesOnlyPresentKeys) {
  nlohmann::json target = json_of(R"({"enabled":false,"disabled_color":"#111111"})");
  inherit_disabled_style(json_of(R"({"disabled_opacity":80,"x":1})"), target);
  EXPECT_EQ(compact(target), canon(R"({"enabled":false,"disabled_color":"#111111","disabled_opacity":80})"));
}

// Covers the three outcomes: a given value wins over the source's parent 2, without one the
// source's parent is used, and with neither there is no value at all.
TEST(CompositeHelpers, ParentFieldPrefersTheGivenValue) {
  const nlohmann::json source = json_of(R"({"parent":2})");
  EXPECT_EQ(compact(*json_parent_field(nlohmann::json("box"), source)), "\"box\"");
  EXPECT_EQ(compact(*json_parent_field(std::nullopt, source)), "2");
  EXPECT_FALSE(json_parent_field(std::nullopt, json_of("{}")).has_value());
}

// The template that holds an object is found up its parents as written, by index or by name,
// the nearest template first; a chain that ends outside every template, or runs in a circle,
// holds none.
TEST(TemplateHolding, FollowsParentsAsWrittenToTheNearestTemplate) {
  // Object 2 counts as held by its own template "inner", not by "row" further up. Object 4 climbs
  // 4, 1, 0 to "row". Objects 7 and 8 are each other's parent, one by index and one by name, so
  // the search must stop without an answer. Parents -1, "nobody" and 40 match no object in the
  // array of ten.
  const nlohmann::json objects = nlohmann::json::parse(R"([
      {"type":"rect","template":"row","name":"outer"},
      {"type":"container","parent":0,"name":"box"},
      {"type":"rect","parent_name":"box","template":"inner","name":"cell"},
      {"type":"label","parent_name":"cell"},
      {"type":"label","parent":1},
      {"type":"label","parent":-1},
      {"type":"label","parent_name":"nobody"},
      {"type":"label","parent":8,"name":"a"},
      {"type":"label","parent_name":"a"},
      {"type":"label","parent":40}])");
  const auto& array = objects.get_ref<const nlohmann::json::array_t&>();
  const std::span<const nlohmann::json> all(array.data(), array.size());
  const std::optional<std::string> none;
  const std::array<std::optional<std::string>, 10> want{"row", "row", "inner", "inner", "row",
                                                        none,  none,  none,    none,    none};
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Adds the object's index to a failure message, since the comparison alone would not tell
    // which of the ten went wrong.
    SCOPED_TRACE(i);
    EXPECT_EQ(template_holding(all, i), want[i]);
  }
}

}  // namespace
}  // namespace kav
