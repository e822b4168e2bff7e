/*
 * Runs scenes and component tables written as JSON text through component expansion and compares
 * the resulting objects and diagnostics with expected values. Most tests go through one helper
 * that parses both texts, expands in place and hands back objects and findings together; parameter
 * substitution and argument checks are called directly. Objects are compared as compact JSON text
 * against a canonicalised expectation, so member order in the expected text carries no meaning
 * while array order does. Findings are mostly compared as whole values built by small
 * constructors, so code, message, path, object index, property and suggestion must agree at once.
 * No test leaves state behind for another.
 */
#include "compiler/frontend/components.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::canon;
using frontend_test::compact;
using frontend_test::json_of;
using frontend_test::messages;

// Result of one expansion, held by value so that a test can run several expansions and assign over
// the previous one. The objects are expanded in place, so this member starts as the parsed scene
// and ends as the output.
struct Expanded {
  nlohmann::json objects;
  std::vector<Diagnostic> diagnostics;
};

// Expands with a component table that is present and with styles absent; a test that needs an
// absent or null table calls expand_components itself. The defaults give the full expansion of all
// passes, and passing single as true limits the work to the use at index.
Expanded expand(std::string_view objects, std::string_view components, bool single = false,
                std::size_t index = 0) {
  Expanded out{json_of(objects), {}};
  const nlohmann::json table = json_of(components);
  expand_components(out.objects, &table, nullptr, out.diagnostics, single, index);
  // This has to follow the expansion, which is what writes the origins. The members
  // __kav_component_source and __kav_component_root survive this step, which is why expected texts
  // spell them out.
  out.objects = frontend_test::without_origins(std::move(out.objects));
  return out;
}

// Carries the code and message only. Findings in a definition get a path added and no object
// index, while findings on a use also get the index of the scene object, so the callers add the
// place themselves.
Diagnostic component_error(std::string message) {
  return diagnostic_error_owned("KAVC-RS-COMPONENTS", std::move(message));
}

/// A finding placed on the use at `index` as a whole.
Diagnostic at_object(std::string message, std::uint32_t index) {
  // The index is set by hand because no property is at fault here: a missing argument, for
  // instance, has no member to point at. Naming a property would make the whole-value comparison
  // fail.
  Diagnostic d = diagnostic_with_path(component_error(std::move(message)), "$.objects[" + std::to_string(index) + "]");
  d.object_index = index;
  return d;
}

// A finding on the use's "use" member: index 0 gives the path "$.objects[0].use", object index 0
// and property "use". The message is passed in full, since its own leading path can be shorter
// than the finding's path, as it is for a malformed component object.
Diagnostic at_use(std::string message, std::uint32_t index) {
  return diagnostic_at_property(
      diagnostic_with_path(component_error(std::move(message)), "$.objects[" + std::to_string(index) + "].use"),
      index, "use");
}

// The root writes its own x, y and parent so that a use can be seen to replace them. The parents 0
// and 1 of the labels count the definition's objects, not the scene's. "$size" stands alone in w
// and inside longer text in font, so one default shows up both as a number and as text.
constexpr std::string_view kCard = R"({"card":{"params":["title",{"name":"size","type":"integer","default":40}],
    "objects":[{"type":"container","w":"$size","h":"${size}","x":1,"y":2,"name":"inner","parent":5},
               {"type":"label","text":"$title","parent":0,"font":"w=$size"},
               {"type":"label","text":"${title}!","parent":1}]}})";

// The root takes the use's place at index 1 and the other members go after the scene's last
// object, so the scene's own objects keep their indexes. The members land at 3 and 4, which turns
// the definition's parent 0 into 1 and parent 1 into 3. The root's parent comes from the use and
// already counts the scene's objects, so its 0 stays 0. An omitted size takes the default: the
// number 40 in w and h, and "w=40" in font.
TEST(ExpandComponents, AUseWithArgumentsBecomesTheComponentsObjects) {
  Expanded r = expand(R"([{"type":"label"},{"use":"card","title":"Hi","x":10,"y":20,"parent":0},{"type":"label"}])",
                      kCard);
  EXPECT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  EXPECT_EQ(compact(r.objects), canon(R"([{"type":"label"},
      {"type":"container","w":40,"h":40,"x":10,"y":20,"name":"inner","parent":0,"__kav_component_source":[1,"card",0]},
      {"type":"label"},
      {"type":"label","text":"Hi","parent":1,"font":"w=40","__kav_component_source":[1,"card",1],
       "__kav_component_root":[1,0]},
      {"type":"label","text":"Hi!","parent":3,"__kav_component_source":[1,"card",2],"__kav_component_root":[1,0]}])"));
}

// The first pass leaves a use of "chip" at index 1 with text "A" and parent 0. The next pass puts
// the button in that place, where it takes parent 0, and appends the label at 2. The label was
// given no parent, so it goes under its use's root, index 1. Its source still names "row" and the
// object at index 1 of that definition, the outer use, although the label was written in "chip".
TEST(ExpandComponents, NestedUsesExpandInLaterPassesAndKeepTheOuterSource) {
  Expanded r = expand(R"([{"use":"row","label":"A"}])", R"({
      "row":{"params":["label"],"objects":[{"type":"container"},{"use":"chip","text":"$label","parent":0}]},
      "chip":{"params":[{"name":"text","type":"string"}],"objects":[{"type":"button"},{"type":"label","text":"$text"}]}})");
  EXPECT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  EXPECT_EQ(compact(r.objects), canon(R"([
      {"type":"container","__kav_component_source":[0,"row",0]},
      {"type":"button","parent":0,"__kav_component_source":[0,"row",1],"__kav_component_root":[0,0]},
      {"type":"label","text":"A","parent":1,"__kav_component_source":[0,"row",1],"__kav_component_root":[1,1]}])"));
}

TEST(ExpandComponents, InstanceKeysReachTheRootUnlessAParameterTakesTheName) {
  // "box" declares w, so the use's 4 is an argument: it fills "$w" in text as a number and the
  // root keeps its own width of 1. h and hidden are not parameters, so they go to the root, h
  // replacing 1 with 9 and hidden being added. With no parent on the use, the root's parent_name
  // stays.
  Expanded r = expand(R"([{"use":"box","w":4,"h":9,"hidden":true}])", R"({"box":{"params":[{"name":"w","type":"number"}],
      "objects":[{"type":"container","w":1,"h":1,"text":"$w","parent_name":"x"}]}})");
  EXPECT_EQ(compact(r.objects), canon(R"([{"type":"container","w":1,"h":9,"hidden":true,"text":4,"parent_name":"x",
      "__kav_component_source":[0,"box",0]}])"));
  // A parent on the use removes both parent forms from the root.
  r = expand(R"([{"use":"box","w":4,"parent":3}])", R"({"box":{"params":["w"],
      "objects":[{"type":"container","parent_name":"x"}]}})");
  // The declared parameter w takes the use's 4 here too, and since nothing in the definition
  // refers to it, the root must come out with no w at all.
  EXPECT_EQ(compact(r.objects[0]), canon(R"({"type":"container","parent":3,"__kav_component_source":[0,"box",0]})"));
}

// A string that is nothing but a reference becomes the argument itself, so "$w" gives the number 4
// and "$o" an object. Inside longer text the argument is written out instead: "${w}px" gives
// "4px", and an object appears as its JSON text. References to names without an argument stay as
// written, and the replacement reaches into nested arrays and objects, leaving null alone.
TEST(ComponentSubstitution, WholeReferencesKeepTheirTypeAndLongerNamesGoFirst) {
  // The name w is a prefix of wide, so the order of matching is observable: taking the shorter
  // name first would turn "$wide/$w" into "4ide/4" instead of "8/4". The values 0.5 and 1e20 pin
  // how numbers are spelled inside text.
  const nlohmann::json arguments = json_of(R"({"w":4,"wide":8,"f":0.5,"big":1e20,"s":"txt","o":{"a":[1]}})");
  struct Case {
    std::string_view value;
    std::string_view want;
  };
  const Case cases[] = {
      {R"("$w")", "4"},
      {R"("${wide}")", "8"},
      {R"("$wide/$w")", R"("8/4")"},
      {R"("${w}px")", R"("4px")"},
      {R"("f=$f big=$big")", R"("f=0.5 big=1e20")"},
      {R"("$o")", R"({"a":[1]})"},
      {R"("<$o>")", R"("<{\"a\":[1]}>")"},
      {R"("$s and $missing")", R"("txt and $missing")"},
      {R"("$missing")", R"("$missing")"},
      {R"("no dollar")", R"("no dollar")"},
      {R"({"k":["$s",{"n":"$w"}],"m":null})", R"({"k":["txt",{"n":4}],"m":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(compact(component_param_substitute(json_of(c.value), arguments)), canon(c.want));
  }
}

// An empty optional means the value fits. Otherwise the text is a bare reason without a path;
// expansion puts the place in front, as in "$.objects[0].size: expected integer".
TEST(ComponentArguments, TypeChecks) {
  struct Case {
    std::string_view param;
    std::string_view value;
    std::optional<std::string> want;
  };
  // A parameter declared by name alone has no type and accepts an array as readily as a string.
  // Colors may have six or eight hex digits, a "#" or "0x" prefix and surrounding spaces; four
  // digits, a plain number, or a theme object with a second member are refused. 1.5 fits number
  // but not integer, and 1 is not a boolean. The enum reason lists the options in their declared
  // order.
  const Case cases[] = {
      {R"("any")", "[1]", std::nullopt},
      {R"({"name":"c","type":"color"})", R"("#FF8800")", std::nullopt},
      {R"({"name":"c","type":"color"})", R"(" 0xff8800aa ")", std::nullopt},
      {R"({"name":"c","type":"color"})", R"({"theme":"accent"})", std::nullopt},
      {R"({"name":"c","type":"color"})", "16711680", "expected a color string or theme reference"},
      {R"({"name":"c","type":"color"})", R"("#FF88")", "expected a color string or theme reference"},
      {R"({"name":"c","type":"color"})", R"({"theme":"accent","x":1})", "expected a color string or theme reference"},
      {R"({"name":"n","type":"integer"})", "-3", std::nullopt},
      {R"({"name":"n","type":"integer"})", "1.5", "expected integer"},
      {R"({"name":"n","type":"number"})", "1.5", std::nullopt},
      {R"({"name":"b","type":"boolean"})", "1", "expected boolean"},
      {R"({"name":"s","type":"image"})", "1", "expected image"},
      {R"({"name":"e","type":"enum","options":["a","b"]})", R"("c")", R"(expected one of ["a", "b"])"},
      {R"({"name":"e","type":"enum","options":["a","b"]})", R"("b")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + std::string(c.value));
    EXPECT_EQ(check_component_argument(json_of(c.param), json_of(c.value)), c.want);
  }
}

// A faulty use must not cost the scene its other uses. Each row puts one faulty use beside a good
// one and wants a single finding, the faulty use unchanged and the good one expanded.
TEST(ExpandComponents, ProblemsOfOneUseLeaveItAndCarryOn) {
  struct Case {
    std::string_view use;
    Diagnostic want;
  };
  // The definition "bad" has a non-empty objects array, so it passes the checks made on the table
  // as a whole; its number 3 comes to light only when a use is expanded, and is reported at that
  // use. The card is written first but listed second in messages, because nlohmann::json keeps
  // object keys sorted.
  const std::string components = R"({"card":{"params":["title",{"name":"size","type":"integer","default":1}],
      "objects":[{"type":"label"}]},"bad":{"objects":[3]}})";
  // The place follows the fault: a wrong component name points at "use", a wrong or unknown
  // argument at the member that gives it, and a missing argument at the whole object. The two
  // replacements differ in quoting: `"card"` replaces a JSON value and keeps its quotes, while
  // `size` replaces a member's name and has none. Parameters are listed in declared order, unlike
  // component names.
  const Case cases[] = {
      {R"({"use":7})", at_use("$.objects[0].use: expected string", 0)},
      {R"({"use":"crad"})",
       diagnostic_with_suggestion(
           at_use(R"($.objects[0].use: unknown component "crad" (defined: ["bad", "card"]))", 0),
           suggestion_replace("Use component `card`", "\"card\""))},
      {R"({"use":"card","title":"a","sise":1})",
       diagnostic_with_suggestion(
           diagnostic_at_property(
               diagnostic_with_path(component_error(R"($.objects[0].sise: component "card" has no parameter )"
                                                    R"("sise" (its parameters: ["title", "size"]))"),
                                    "$.objects[0].sise"),
               0, "sise"),
           suggestion_replace("Rename to `size`", "size"))},
      {R"({"use":"card"})", at_object(R"($.objects[0]: missing arguments: ["title"])", 0)},
      {R"({"use":"card","title":"a","size":"big"})",
       diagnostic_at_property(diagnostic_with_path(component_error("$.objects[0].size: expected integer"),
                                                   "$.objects[0].size"),
                              0, "size")},
      {R"({"use":"bad"})", at_use(R"($.objects[0]: component "bad" objects[0] must be a widget object)", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    // The faulty use stands at 0, the index the expected findings carry. The good use has a
    // one-object component, so its label takes index 1 and nothing is appended; that is why the
    // checks below can read both objects at fixed indexes.
    Expanded r = expand("[" + std::string(c.use) + R"(,{"use":"card","title":"ok"}])", components);
    // Reported once: the pass after the one that expanded the second use leaves it alone.
    ASSERT_EQ(r.diagnostics.size(), 1u) << ::testing::PrintToString(messages(r.diagnostics));
    EXPECT_EQ(r.diagnostics[0], c.want);
    EXPECT_EQ(compact(r.objects[0]), canon(c.use));  // left as written
    EXPECT_EQ(r.objects[1]["type"], "label");         // the other use still expands
  }
}

// A broken parameter declaration is reported in the definition, at the closest member that shows
// it, with no object index since the use is not at fault.
TEST(ExpandComponents, ParameterDeclarationProblems) {
  struct Case {
    std::string_view params;
    std::string_view path;
    std::string_view message;
  };
  // Several rows declare a parameter "a" without a default while the use gives none, yet one
  // finding is wanted: the declaration's problem stands alone, with no missing argument beside it.
  // Unknown keys come sorted, "extra" before "kind", though written the other way round. A
  // duplicate is placed on the second declaration, index 1. A default is held to its parameter's
  // type like an argument, so 0 for a boolean is refused.
  const Case cases[] = {
      {R"(3)", "$.components.c.params", "expected array"},
      {R"([1])", "$.components.c.params[0]", "expected a name string or param object"},
      {R"([{"name":"a","kind":1,"extra":2}])", "$.components.c.params[0]", R"(unknown keys: ["extra", "kind"])"},
      {R"([{"name":"a","label":1}])", "$.components.c.params[0].label", "expected string"},
      {R"([{"type":"string"}])", "$.components.c.params[0].name", "expected string"},
      {R"([{"name":"a","type":"text"}])", "$.components.c.params[0].type",
       R"(expected one of ["string", "number", "integer", "boolean", "color", "image", "font", "enum"])"},
      {R"([{"name":"a","type":"enum","options":[]}])", "$.components.c.params[0].options",
       "enum params require a non-empty string array"},
      {R"([{"name":"a","options":["x"]}])", "$.components.c.params[0].options", "only enum params accept options"},
      {R"([""])", "$.components.c.params[0]", R"(invalid param name "")"},
      {R"(["a",{"name":"a"}])", "$.components.c.params[1]", R"(duplicate param "a")"},
      {R"([{"name":"a","type":"boolean","default":0}])", "$.components.c.params[0].default", "expected boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Expanded r = expand(R"([{"use":"c"}])",
                        R"({"c":{"params":)" + std::string(c.params) + R"(,"objects":[{"type":"label"}]}})");
    // ASSERT leaves the test here, so the line after it cannot read element 0 of an empty vector,
    // which would be undefined behaviour. The cost is that later rows do not run once a count is
    // wrong.
    ASSERT_EQ(r.diagnostics.size(), 1u) << ::testing::PrintToString(messages(r.diagnostics));
    EXPECT_EQ(r.diagnostics[0], diagnostic_with_path(component_error(std::string(c.path) + ": " +
                                                                      std::string(c.message)),
                                                     c.path));
  }
}

// Unlike a fault met while expanding one use, a malformed definition stops the whole expansion,
// even when nothing uses it: in the first row "a" is sound and used, and the unused "b" still
// keeps it from expanding.
TEST(ExpandComponents, DefinitionProblemsStopEverything) {
  struct Case {
    std::string_view components;
    std::string_view path;
    std::string_view message;
  };
  // The second row holds more than one fault: an unknown key, an empty objects array and a use of
  // the undefined name "a". The unknown key is the one reported. Its path also shows that a name
  // with a hyphen is written in brackets and quotes instead of after a dot.
  const Case cases[] = {
      {R"({"a":{"objects":[{"type":"label"}]},"b":3})", "$.components.b", "expected object"},
      {R"({"my-card":{"objects":[],"x":1}})", R"($.components["my-card"])", R"(unknown keys: ["x"])"},
      {R"({"a":{"objects":[]}})", "$.components.a.objects", "must be a non-empty array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    Expanded r = expand(R"([{"use":"a"}])", c.components);
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0], diagnostic_with_path(component_error(std::string(c.path) + ": " +
                                                                      std::string(c.message)),
                                                     c.path));
    EXPECT_EQ(compact(r.objects), R"([{"use":"a"}])");
  }
}

TEST(ExpandComponents, GateOnComponentsAndUses) {
  // Without uses, malformed definitions are not looked at.
  Expanded r = expand(R"([{"type":"label"}])", R"({"a":3})");
  // The definition of "a" is the number 3, which would be refused as soon as the table was
  // checked; the empty result shows that a scene without uses never gets that far.
  EXPECT_TRUE(r.diagnostics.empty());
  nlohmann::json objects = json_of(R"([{"use":"a"}])");
  std::vector<Diagnostic> diagnostics;
  // A default-constructed value is JSON null. Its address is not a null pointer, so the table
  // counts as present with the wrong type and is refused as such; the nullptr passed further down
  // means there is no table at all, which leads to the unknown-component finding instead.
  const nlohmann::json null_value;
  expand_components(objects, &null_value, nullptr, diagnostics);
  EXPECT_EQ(diagnostics, std::vector<Diagnostic>{
                             diagnostic_with_path(component_error("$.components: expected object"), "$.components")});
  // The same vector is passed again, so it is emptied first to hold the second call's finding
  // alone. The objects are reused as they are, because the refused table left the use in place at
  // index 0.
  diagnostics.clear();
  expand_components(objects, nullptr, nullptr, diagnostics);
  // With nothing defined, the finding says where components come from.
  EXPECT_EQ(diagnostics,
            std::vector<Diagnostic>{diagnostic_with_suggestion(
                at_use("$.objects[0].use: unknown component \"a\" (defined: [])", 0),
                suggestion_hint("no component is defined: define it under the scene's \"components\", or name the "
                                "components folder (--components-dir on the command line; in the editor daemon, a "
                                "compile context written with one)"))});
}

// Each definition holds nothing but a use of the other, so each pass swaps the one object at index
// 0 for another use and the scene never grows. The object limit therefore cannot end this; the
// pass limit of 8 does, with one finding at the use that is left.
TEST(ExpandComponents, CyclicUsesStopAtTheNestingLimit) {
  Expanded r = expand(R"([{"use":"a"}])", R"({"a":{"objects":[{"use":"b"}]},"b":{"objects":[{"use":"a"}]}})");
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0], at_use("$.objects[0].use: component nesting exceeded maximum depth (8); check "
                                     "for cyclic component references",
                                     0));
}

TEST(ExpandComponents, ExpansionIsCappedInObjects) {
  // Each level multiplies by ten: eight levels would make a hundred million objects.
  std::string components = "{";
  // Builds c0 to c7, each a container followed by ten uses of the next level, or by ten labels at
  // level 7. Four passes add 10 + 100 + 1000 + 10000 = 11110 objects, and the fifth would add
  // 100000 more, so the object limit is met there, well before the nesting limit could be.
  for (int level = 0; level < 8; ++level) {
    std::string objects = R"([{"type":"container"})";
    for (int k = 0; k < 10; ++k)
      objects += level == 7 ? R"(,{"type":"label"})" : R"(,{"use":"c)" + std::to_string(level + 1) + R"("})";
    components += (level ? "," : "") + std::string("\"c") + std::to_string(level) + R"(":{"objects":)" + objects + "]}";
  }
  components += "}";
  Expanded r = expand(R"([{"use":"c0"}])", components);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  const Diagnostic& d = r.diagnostics[0];
  // The test does not fix which use is refused, so it takes the index from the finding and builds
  // the expected path from it. The assertion must come first, as dereferencing an empty optional
  // is undefined.
  ASSERT_TRUE(d.object_index.has_value());
  const std::string o = "$.objects[" + std::to_string(*d.object_index) + "]";
  EXPECT_EQ(d, at_use(o + ".use: component expansion would add more than 100000 objects to the scene; check for "
                          "deeply nested or repeated component uses",
                      *d.object_index));
  // The limit counts added objects. The scene began with one, the use whose place its root takes,
  // and that accounts for the extra 1.
  EXPECT_LE(r.objects.size(), kComponentObjectLimit + 1);
}

// A name a member gives is its use's own, and the links between the members follow it; the
// names the rest of the scene gives are left alone.
// A component whose member is a use, named "tabs", of a component holding a tab view, and whose
// members are placed on a page of that use's tab view and beside a member of that use.
constexpr std::string_view kPaged = R"({"pager":{"objects":[{"type":"tabview","name":"tv","tabs":["A","B"]},
    {"type":"label","name":"dot","parent_name":"tv_tab1"}]},
    "outer":{"objects":[{"type":"container","name":"pg"},{"use":"pager","name":"tabs","parent_name":"pg"},
                        {"type":"label","parent_name":"tabs_tab1"},{"type":"label","parent_name":"tabs_dot"}]}})";

// Unnamed uses share out names in order: the first keeps "bg", the next gets "bg_2", and a number
// whose name the scene already holds is passed over. For a tab view the page names must be free
// too, so a scene's "tv_2_tab0" pushes the second "tv" on to "tv_3". Links inside the same use
// change together with the name, including page names such as "tv_2_tab1"; links to names outside
// the definition stay.
TEST(ExpandComponents, EachUseKeepsTheLinksBetweenItsMembers) {
  struct Case {
    std::string name;
    std::string objects;
    std::string components;
    std::string want;  // the names and links of every object, in array order
  };
  // A named use gives its root its own name and puts that name before its members' names:
  // "reading" under "temp" becomes "temp_reading", and "__dot" becomes "__temp_dot", keeping its
  // leading underscores. Names made this way are not renumbered when already taken. In the
  // expected arrays the roots stand where the uses stood, the other members follow use by use, and
  // members of nested uses come last because a later pass adds them; "o1_tabs_dot" thus follows
  // everything the first pass wrote for both uses.
  const Case cases[] = {
      {"a glass and its backdrop, used twice", R"([{"use":"pane"},{"use":"pane"}])",
       R"({"pane":{"objects":[{"type":"image","name":"bg"},{"type":"glass","backdrop":"bg"}]}})",
       R"([{"name":"bg"},{"name":"bg_2"},{"backdrop":"bg"},{"backdrop":"bg_2"}])"},
      {"a grid and its cell template, used twice", R"([{"use":"cells"},{"use":"cells"}])",
       R"({"cells":{"objects":[{"type":"rect","template":"cell"},{"type":"grid","cell_template":"cell"}]}})",
       R"([{"template":"cell"},{"template":"cell_2"},{"cell_template":"cell"},{"cell_template":"cell_2"}])"},
      {"a list's row template and a child placed by name", R"([{"use":"rows"},{"use":"rows"}])",
       R"({"rows":{"objects":[{"type":"container","name":"box"},{"type":"label","template":"row"},
                              {"type":"list","parent_name":"box","row_template":"row"}]}})",
       R"([{"name":"box"},{"name":"box_2"},{"template":"row"},{"parent_name":"box","row_template":"row"},
           {"template":"row_2"},{"parent_name":"box_2","row_template":"row_2"}])"},
      {"a fresh name passes over the names the scene gives",
       R"([{"type":"label","name":"bg_2"},{"use":"pane"},{"use":"pane"}])",
       R"({"pane":{"objects":[{"type":"image","name":"bg"},{"type":"glass","backdrop":"bg"}]}})",
       R"([{"name":"bg_2"},{"name":"bg"},{"name":"bg_3"},{"backdrop":"bg"},{"backdrop":"bg_3"}])"},
      {"a use that names its root takes the links to it", R"([{"use":"pane","name":"left"},{"use":"pane"}])",
       R"({"pane":{"objects":[{"type":"image","name":"bg"},{"type":"glass","backdrop":"bg"}]}})",
       R"([{"name":"left"},{"name":"bg"},{"backdrop":"left"},{"backdrop":"bg"}])"},
      {"an event's target by name, not the callback a call names",
       R"([{"use":"card"},{"use":"card"}])",
       R"({"card":{"objects":[{"type":"container"},{"type":"label","name":"note"},
           {"type":"button","events":[{"action":"toggle","target_name":"note"},{"action":"call","target_name":"note"}]}]}})",
       R"([{},{},{"name":"note"},{"events":[{"target_name":"note"},{"target_name":"note"}]},
           {"name":"note_2"},{"events":[{"target_name":"note_2"},{"target_name":"note"}]}])"},
      {"a name no other member refers to is each use's own too; links out of the component stay",
       R"([{"type":"container","name":"host"},{"use":"chip"},{"use":"chip"}])",
       R"({"chip":{"objects":[{"type":"label","name":"title","parent_name":"host"}]}})",
       R"([{"name":"host"},{"name":"title","parent_name":"host"},{"name":"title_2","parent_name":"host"}])"},
      {"a parent the use names is the scene's, whatever its members are named",
       R"([{"type":"container","name":"box"},{"use":"rows","parent_name":"box"},{"use":"rows","parent_name":"box"}])",
       R"({"rows":{"objects":[{"type":"container"},{"type":"container","name":"box"}]}})",
       R"([{"name":"box"},{"parent_name":"box"},{"parent_name":"box"},{"name":"box_2"},{"name":"box_3"}])"},
      {"a named use names its members from its name, the compiler's own names kept so",
       R"([{"use":"card","name":"temp"},{"use":"card","name":"hum"}])",
       R"({"card":{"objects":[{"type":"container"},{"type":"label","name":"reading"},{"type":"rect","name":"__dot"},
           {"type":"rect","template":"cell"},{"type":"grid","cell_template":"cell"},
           {"type":"button","events":[{"action":"toggle","target_name":"reading"}]}]}})",
       R"([{"name":"temp"},{"name":"hum"},{"name":"temp_reading"},{"name":"__temp_dot"},{"template":"temp_cell"},
           {"cell_template":"temp_cell"},{"events":[{"target_name":"temp_reading"}]},{"name":"hum_reading"},
           {"name":"__hum_dot"},{"template":"hum_cell"},{"cell_template":"hum_cell"},
           {"events":[{"target_name":"hum_reading"}]}])"},
      {"a name made from the use's that the scene gives is kept, and refused (below)",
       R"([{"type":"label","name":"temp_reading"},{"use":"card","name":"temp"}])",
       R"({"card":{"objects":[{"type":"container"},{"type":"label","name":"reading"}]}})",
       R"([{"name":"temp_reading"},{"name":"temp"},{"name":"temp_reading"}])"},
      {"a definition reaches the pages of the tab view its named use makes, in each named use",
       R"([{"use":"outer","name":"o1"},{"use":"outer","name":"o2"}])",
       std::string(kPaged),
       R"([{"name":"o1"},{"name":"o2"},{"name":"o1_tabs","parent_name":"o1"},{"parent_name":"o1_tabs_tab1"},
           {"parent_name":"o1_tabs_dot"},{"name":"o2_tabs","parent_name":"o2"},{"parent_name":"o2_tabs_tab1"},
           {"parent_name":"o2_tabs_dot"},{"name":"o1_tabs_dot","parent_name":"o1_tabs_tab1"},
           {"name":"o2_tabs_dot","parent_name":"o2_tabs_tab1"}])"},
      {"and the members of its named use in each unnamed use, numbered alike",
       R"([{"use":"outer"},{"use":"outer"}])",
       std::string(kPaged),
       R"([{"name":"pg"},{"name":"pg_2"},{"name":"tabs","parent_name":"pg"},{"parent_name":"tabs_tab1"},
           {"parent_name":"tabs_dot"},{"name":"tabs_2","parent_name":"pg_2"},{"parent_name":"tabs_2_tab1"},
           {"parent_name":"tabs_2_dot"},{"name":"tabs_dot","parent_name":"tabs_tab1"},
           {"name":"tabs_2_dot","parent_name":"tabs_2_tab1"}])"},
      {"a tab view's pages follow its name", R"([{"use":"tabs"},{"use":"tabs"}])",
       R"({"tabs":{"objects":[{"type":"container"},{"type":"tabview","name":"tv","tabs":["A","B"]},
           {"type":"label","parent_name":"tv_tab1"}]}})",
       R"([{},{},{"name":"tv"},{"parent_name":"tv_tab1"},{"name":"tv_2"},{"parent_name":"tv_2_tab1"}])"},
      {"a fresh tab view name passes over its pages' names the scene gives",
       R"([{"type":"label","name":"tv_2_tab0"},{"use":"tabs"},{"use":"tabs"}])",
       R"({"tabs":{"objects":[{"type":"container"},{"type":"tabview","name":"tv","tabs":["A"]},
           {"type":"label","parent_name":"tv_tab0"}]}})",
       R"([{"name":"tv_2_tab0"},{},{},{"name":"tv"},{"parent_name":"tv_tab0"},{"name":"tv_3"},
           {"parent_name":"tv_3_tab0"}])"},
      {"a named use's tab view at its root takes the use's name, and its pages follow",
       R"([{"use":"tabs","name":"main"},{"use":"tabs","name":"side"}])",
       R"({"tabs":{"objects":[{"type":"tabview","name":"tv","tabs":["A"]},{"type":"label","parent_name":"tv_tab0"}]}})",
       R"([{"name":"main"},{"name":"side"},{"parent_name":"main_tab0"},{"parent_name":"side_tab0"}])"},
      {"a page flow's pages, listed and found by its name", R"([{"use":"flows"},{"use":"flows"}])",
       R"({"flows":{"objects":[{"type":"container"},{"type":"page_flow","name":"pf","pages":["p1","p2"]},
           {"type":"container","name":"p1"},{"type":"container","name":"p2"},
           {"type":"page_flow","name":"legacy","page_count":2},{"type":"container","name":"legacy_tab0"},
           {"type":"container","name":"legacy_tab1"}]}})",
       R"([{},{},{"name":"pf","pages":["p1","p2"]},{"name":"p1"},{"name":"p2"},{"name":"legacy"},
           {"name":"legacy_tab0"},{"name":"legacy_tab1"},{"name":"pf_2","pages":["p1_2","p2_2"]},{"name":"p1_2"},
           {"name":"p2_2"},{"name":"legacy_2"},{"name":"legacy_2_tab0"},{"name":"legacy_2_tab1"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members' own fields are checked elsewhere; only their names and links matter here.
    const Expanded r = expand(c.objects, c.components);
    // Reduces each object to its names and links, keeping array order. An object with none of them
    // still adds an empty {}, so the expected text also fixes how many objects there are and where
    // each stands.
    nlohmann::json links = nlohmann::json::array();
    for (const nlohmann::json& object : r.objects) {
      nlohmann::json kept = nlohmann::json::object();
      // The objects are read through a const reference, where nlohmann's operator[] needs the key
      // to exist; hence the contains check before each read.
      for (const char* key : {"name", "template", "backdrop", "cell_template", "row_template", "parent_name", "pages"})
        if (object.contains(key)) kept[key] = object[key];
      if (object.contains("events")) {
        kept["events"] = nlohmann::json::array();
        // Unlike the members above, target_name is read without a check, so an event entry in this
        // table must write it, whatever its action. The double braces make an object with one
        // member, not an array of two values.
        for (const nlohmann::json& entry : object["events"]) kept["events"].push_back({{"target_name", entry["target_name"]}});
      }
      links.push_back(kept);
    }
    EXPECT_EQ(compact(links), canon(c.want));
  }
}

// A use that a named use makes names its members from that use too, so no order of the uses
// changes a name the application reaches.
TEST(ExpandComponents, AUseInsideANamedUseNamesItsMembersFromIt) {
  // "outer" uses "chip" twice, once without a name and once as "badge", so both ways of naming
  // meet inside one named use.
  constexpr std::string_view kComponents = R"({"outer":{"objects":[{"type":"container"},{"use":"chip"},
      {"use":"chip","name":"badge"}]},"chip":{"objects":[{"type":"container","name":"frame"},
      {"type":"label","name":"title"}]}})";
  const Expanded r = expand(R"([{"use":"outer","name":"a"},{"use":"outer","name":"b"}])", kComponents);
  EXPECT_EQ(messages(r.diagnostics), std::vector<std::string>{});
  std::vector<std::string> names;
  // An object without a name adds an empty string, so a lost name would show as a gap in the list
  // instead of shortening it.
  for (const nlohmann::json& object : r.objects) names.push_back(object.value("name", ""));
  // The first pass leaves the two outer roots at 0 and 1 and four chip uses after them. The second
  // pass puts each chip's root in its use's place: "frame" of the unnamed chip becomes "a_frame",
  // while the named chip's root is "a_badge". The titles follow, "a_title" taking its prefix from
  // "a" alone and "a_badge_title" from "a_badge". No name has a number, so swapping the uses of
  // "outer" would change none of them.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a_frame", "a_badge", "b_frame", "b_badge", "a_title",
                                             "a_badge_title", "b_title", "b_badge_title"}));
}

// A name a named use makes that the screen gives already is never changed to make room: it is a
// C-name collision, found where the name it was made from was written (the use's name, or the
// named use's a use inside it takes its name from), once, with the object that gives the name
// beside it.
TEST(ExpandComponents, ANameANamedUseMakesThatTheScreenGivesIsACollisionAtTheUse) {
  struct Case {
    std::string name;
    std::string objects;
    std::string components;
    std::string message;
    std::string path;
    std::string related;  ///< where the name is given already; empty: nowhere one object says
  };
  // Used as "u1", this component's root "box" becomes "u1" and its member "w" becomes "u1_w", the
  // name that the scene's own object also gives in the rows using it.
  constexpr std::string_view kBoxed = R"({"k":{"objects":[{"type":"container","name":"box"},
      {"type":"rect","name":"w","parent_name":"box"}]}})";
  // Page names count as given names, so "tv" with two tabs under "u1" claims "u1_tv_tab1" as well.
  // A template collision is related to the other object's template member instead of its name. For
  // an unnamed use inside a named one the finding sits on the outer use's name, where the prefix
  // was written. In the last row "a" with "b_c" and "a_b" with "c" both make "a_b_c": the second
  // use is reported, and the related place lies in the first use's definition.
  const Case cases[] = {
      {"beside a rect the author named so", R"([{"type":"rect","name":"u1_w"},{"use":"k","name":"u1"}])", std::string(kBoxed),
       R"($.objects[1].name: use "u1" of component "k" makes the name "u1_w" of "w", the name of rect "u1_w" too; )"
       "the two would meet in the generated C names",
       "$.objects[1].name", "$.objects[0].name"},
      {"written after the use", R"([{"use":"k","name":"u1"},{"type":"label","name":"u1_w"}])", std::string(kBoxed),
       R"($.objects[0].name: use "u1" of component "k" makes the name "u1_w" of "w", the name of label "u1_w" too; )"
       "the two would meet in the generated C names",
       "$.objects[0].name", "$.objects[1].name"},
      {"a page of a member's tab view",
       R"([{"type":"rect","name":"u1_tv_tab1"},{"use":"t","name":"u1"}])",
       R"({"t":{"objects":[{"type":"container"},{"type":"tabview","name":"tv","tabs":["A","B"]}]}})",
       R"($.objects[1].name: use "u1" of component "t" makes the name "u1_tv_tab1" of "tv_tab1", the name of rect )"
       R"("u1_tv_tab1" too; the two would meet in the generated C names)",
       "$.objects[1].name", "$.objects[0].name"},
      {"a template", R"([{"type":"rect","template":"u1_cell"},{"use":"g","name":"u1"}])",
       R"({"g":{"objects":[{"type":"container"},{"type":"rect","template":"cell"},{"type":"grid","cell_template":"cell"}]}})",
       R"($.objects[1].name: use "u1" of component "g" makes the template name "u1_cell" of "cell", the template )"
       R"(name of rect "u1_cell" too; the two would meet in the generated C names)",
       "$.objects[1].name", "$.objects[0].template"},
      {"made by a use inside a named use, refused at the name it takes",
       R"([{"type":"rect","name":"o_w"},{"use":"outer","name":"o"}])",
       R"({"outer":{"objects":[{"type":"container"},{"use":"k"}]},"k":{"objects":[{"type":"container","name":"box"},
           {"type":"rect","name":"w","parent_name":"box"}]}})",
       R"($.objects[1].name: the use of component "k" inside a named use makes the name "o_w" of "w", the name of )"
       R"(rect "o_w" too; the two would meet in the generated C names)",
       "$.objects[1].name", "$.objects[0].name"},
      {"made by two uses alike", R"([{"use":"k","name":"a"},{"use":"m","name":"a_b"}])",
       R"({"k":{"objects":[{"type":"container"},{"type":"rect","name":"b_c"}]},"m":{"objects":[{"type":"container"},
           {"type":"rect","name":"c"}]}})",
       R"($.objects[1].name: use "a_b" of component "m" makes the name "a_b_c" of "c", the name of rect "a_b_c" too; )"
       "the two would meet in the generated C names",
       "$.objects[1].name", "$.components.k.objects[1].name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Expanded r{json_of(c.objects), {}};
    const nlohmann::json table = json_of(c.components);
    expand_components(r.objects, &table, nullptr, r.diagnostics);
    // The members' own fields are checked elsewhere.
    std::erase_if(r.diagnostics, [](const Diagnostic& d) { return d.code != "KAVC-RS-C-NAME-COLLISION"; });
    // With other codes filtered out above, this count says that the collision is reported once,
    // not that the scene yields no other finding.
    ASSERT_EQ(r.diagnostics.size(), 1u) << ::testing::PrintToString(messages(r.diagnostics));
    const Diagnostic& d = r.diagnostics[0];
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.property, "name");
    std::vector<RelatedPlace> related;
    if (!c.related.empty()) related.push_back(RelatedPlace{"the same name, given here", std::nullopt, c.related, {}});
    EXPECT_EQ(d.related, related);
  }
}

// A grid or list is never part of the template it recycles: given no parent in a component
// whose first object is that template, it stands beside it, where the root stands; any other
// member given no parent is part of the template, as in every component.
// The use's place moves the grid; the template keeps its place in its cell, as written.
TEST(ExpandComponents, AGridStandsBesideTheTemplateItRecycles) {
  // The template is the definition's first object, so it becomes the use's root, yet the use's x
  // and y are meant for the grid that recycles it. The label between them has no parent and no
  // template to recycle, which makes it the ordinary case to compare with.
  const std::string cells = R"({"cells":{"objects":[{"type":"rect","template":"cell","w":40,"h":20},
      {"type":"label","y":4},
      {"type":"grid","x":2,"w":100,"cell_template":"cell"}]}})";
  // The use stands at 1 with place 10, 20 and parent 0. The grid's own x of 2 is added to the
  // use's 10 to give 12, its missing y counts as 0 and gives 20, and it takes parent 0 beside the
  // template. The template takes the parent but no x or y. The label goes under the template at
  // index 1 and keeps its y of 4.
  Expanded r = expand(R"([{"type":"container"},{"use":"cells","x":10,"y":20,"parent":0}])", cells);
  EXPECT_EQ(compact(r.objects), canon(R"([{"type":"container"},
      {"type":"rect","template":"cell","w":40,"h":20,"parent":0,"__kav_component_source":[1,"cells",0]},
      {"type":"label","parent":1,"y":4,"__kav_component_source":[1,"cells",1],"__kav_component_root":[1,0]},
      {"type":"grid","x":12,"y":20,"w":100,"cell_template":"cell","parent":0,"__kav_component_source":[1,"cells",2],
       "__kav_component_root":[1,0]}])"));
  // Without a place of its own the use leaves the grid's as written.
  r = expand(R"([{"use":"cells"}])", cells);
  // Nothing is written for what neither side gave: the grid must have no y, not a y of 0, and no
  // parent, as the use had none to pass on.
  EXPECT_EQ(r.objects[2]["x"], 2);
  EXPECT_FALSE(r.objects[2].contains("y"));
  EXPECT_FALSE(r.objects[2].contains("parent"));
}

// An index an event of a definition writes counts the definition's objects, as its parent
// does: each use's entry names that use's own member, the first where the use stands. One past
// the definition's objects is refused at the index, once however many uses reach it; one a
// parameter gives was written at the use and is left to count the scene's objects.
TEST(ExpandComponents, AnIndexAnEventWritesCountsItsDefinitionsObjects) {
  // Definition indexes have to be translated because a use's members do not stay next to each
  // other: the root stays at the use's index while the rest are appended to the scene.
  struct Case {
    std::string name;
    std::string objects;
    std::string components;
    std::string want;  // the events of every object that has any, in array order
    // Rows that leave this out expect no finding at all, since the comparison below is made for
    // each row. The texts have the form that messages gives: the code, then the message with its
    // path in front.
    std::vector<std::string> refused = {};
  };
  // In the first row the uses stand at 1 and 2 and their other members at 4 to 6 and 7 to 9.
  // Definition index 2 therefore becomes 5 in one use and 8 in the other, and index 0 becomes 1
  // and 2. The scene button's own 4 and the text "shown" stay. A refused index is left as written,
  // here 2, and a call's target 7 is neither moved nor refused. The 0 given through a parameter
  // still means the scene's rect at 0.
  const Case cases[] = {
      {"each use's own members, the first where the use stands",
       R"([{"type":"rect"},{"use":"k"},{"use":"k"},{"type":"button","events":[{"action":"toggle","target_idx":4}]}])",
       R"({"k":{"objects":[{"type":"container"},
           {"type":"button","events":[{"action":"toggle","target_idx":2},{"action":"show","target":3},
                                      {"action":"hide","target":0},{"action":"show","target":"shown"}]},
           {"type":"rect","hidden":true},{"type":"rect","hidden":true}]}})",
       R"([[{"target_idx":4}],
           [{"target_idx":5},{"target":6},{"target":1},{"target":"shown"}],
           [{"target_idx":8},{"target":9},{"target":2},{"target":"shown"}]])"},
      {"past the definition's objects, refused once; a call names no object",
       R"([{"use":"k"},{"use":"k"}])",
       R"({"k":{"objects":[{"type":"container"},
           {"type":"button","events":[{"action":"toggle","target_idx":2},{"action":"call","target":7,"callback":"go"}]}]}})",
       R"([[{"target_idx":2},{"target":7}],[{"target_idx":2},{"target":7}]])",
       {R"(KAVC-RS-COMPONENTS $.components.k.objects[1].events[0].target_idx: object index 2 is out of range: an index written in )"
        R"(component "k" counts its own 2 objects, from 0)"}},
      {"a parent past the definition's objects, refused once, the member kept in its use",
       R"([{"use":"k"},{"use":"k"}])",
       R"({"k":{"objects":[{"type":"container"},
           {"type":"button","parent":2,"events":[{"action":"toggle","target_idx":0}]}]}})",
       R"([[{"target_idx":0}],[{"target_idx":1}]])",
       {R"(KAVC-RS-COMPONENTS $.components.k.objects[1].parent: object index 2 is out of range: an index written in )"
        R"(component "k" counts its own 2 objects, from 0)"}},
      {"events a parameter gives are the use's",
       R"([{"type":"rect"},{"use":"k","on":[{"action":"toggle","target_idx":0}]}])",
       R"({"k":{"params":["on"],"objects":[{"type":"container"},{"type":"button","events":"$on"}]}})",
       R"([[{"target_idx":0}]])"},
      {"a definition's index to a use it makes names that use's first object",
       R"([{"use":"outer"}])",
       R"({"outer":{"objects":[{"type":"container"},{"use":"leaf"},
           {"type":"button","events":[{"action":"toggle","target_idx":1}]}]},
          "leaf":{"objects":[{"type":"label"},{"type":"button","events":[{"action":"show","target_idx":0}]}]}})",
       R"([[{"target_idx":1}],[{"target_idx":1}]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Expanded r = expand(c.objects, c.components);
    nlohmann::json targets = nlohmann::json::array();
    for (const nlohmann::json& object : r.objects) {
      // Objects without events are skipped, so the expected arrays give the order of the
      // event-bearing objects and not their indexes.
      if (!object.contains("events")) continue;
      nlohmann::json entries = nlohmann::json::array();
      for (const nlohmann::json& entry : object["events"]) {
        nlohmann::json kept = nlohmann::json::object();
        // Both spellings are kept because a definition may write its index under either one, and
        // "target" may also hold a name, which has to come through untouched.
        for (const char* key : {"target", "target_idx"})
          if (entry.contains(key)) kept[key] = entry[key];
        entries.push_back(kept);
      }
      targets.push_back(entries);
    }
    EXPECT_EQ(compact(targets), canon(c.want));
    EXPECT_EQ(messages(r.diagnostics), c.refused);
    // The message begins with its path and a colon, and these paths contain no space, so the text
    // up to the first space must equal the finding's path plus ":". A finding without a path gives
    // just ":" and fails the comparison, with no empty optional read.
    for (const Diagnostic& d : r.diagnostics) EXPECT_EQ(d.path.value_or("") + ":", d.message.substr(0, d.message.find(' ')));
  }
}

// Index 1 is chosen so that the untouched use at 0 shows that the mode expands the requested use
// instead of the first one it meets. The source recorded on the label names index 1 as well.
TEST(ExpandComponents, SingleModeExpandsOneUseOneLevel) {
  const std::string components = R"({"leaf":{"objects":[{"type":"label"}]},
      "outer":{"objects":[{"type":"container"},{"use":"leaf"}]}})";
  Expanded r = expand(R"([{"use":"leaf"},{"use":"leaf"}])", components, true, 1);
  EXPECT_EQ(compact(r.objects), canon(R"([{"use":"leaf"},{"type":"label","__kav_component_source":[1,"leaf",0]}])"));
  r = expand(R"([{"use":"outer"}])", components, true, 0);
  // One level deep leaves no later pass to expand a nested use, so a definition that holds one is
  // refused as a whole. The finding goes on the scene's use at 0, while objects[1] in its text
  // counts the definition's objects.
  EXPECT_EQ(r.diagnostics, std::vector<Diagnostic>{at_use(
                               R"($.objects[0]: component "outer" objects[1] must be a widget object, not a nested component use)",
                               0)});
}

}  // namespace
}  // namespace kav
