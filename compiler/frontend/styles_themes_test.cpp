/*
 * Runs the style step and the theme step on small JSON arrays and compares both what the array
 * became and the exact findings, in their order. Each test writes objects and a root table as JSON
 * text; styled() or themed() parses them, runs expand_styles or expand_themes and returns a
 * StyleOutcome. Expected arrays go through canon() before the comparison, and expected findings
 * are built by errors() from a path and a text. Where a near name should be offered, the test adds
 * the suggestion to the expected finding by hand.
 */
#include "compiler/frontend/member_expansion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::canon;
using frontend_test::compact;
using frontend_test::json_of;

// The result of one run of either step: the array as text after the step changed it in place, and
// the findings in the order they were reported.
struct StyleOutcome {
  std::string objects;
  std::vector<Diagnostic> diagnostics;
};

// An absent table reaches the step as a null pointer, which is how a scene without "styles" looks
// to it. The step also records on the object where each taken member was written, so the array
// passes through without_origins before it is printed and the expected JSON need not spell those
// records out.
StyleOutcome styled(std::string_view objects, std::optional<std::string_view> styles) {
  nlohmann::json array = json_of(objects);
  std::vector<Diagnostic> diagnostics;
  const nlohmann::json table = styles ? json_of(*styles) : nlohmann::json();
  expand_styles(array, styles ? &table : nullptr, diagnostics);
  return {compact(frontend_test::without_origins(std::move(array))), std::move(diagnostics)};
}

// The array is printed as the step leaves it, so the "__kav_theme_<field>" members that a dynamic
// theme adds are part of what the tests compare.
StyleOutcome themed(std::string_view objects, std::optional<std::string_view> themes) {
  nlohmann::json array = json_of(objects);
  std::vector<Diagnostic> diagnostics;
  const nlohmann::json table = themes ? json_of(*themes) : nlohmann::json();
  expand_themes(array, themes ? &table : nullptr, diagnostics);
  return {compact(array), std::move(diagnostics)};
}

/// One finding: its message is "<path>: <text>" and it is placed at the path, on object
/// `index`'s `member` when the path leads into an object.
struct Found {
  std::string path;
  std::string text;
  // Both stay empty for a finding in a root table, such as "$.styles.a". For
  // "$.objects[0].bg_color.theme" they are 0 and "bg_color": the member is the object's own field,
  // not the last part of the path.
  std::optional<std::uint32_t> index{};
  std::optional<std::string> member{};
};

// Path, object index and property are set one by one rather than derived from the path, so a
// comparison checks where a finding is placed as well as its message.
std::vector<Diagnostic> errors(std::string_view code, std::vector<Found> list) {
  std::vector<Diagnostic> out;
  for (Found& found : list) {
    Diagnostic d = diagnostic_error_owned(code, found.path + ": " + found.text);
    d.path = found.path;
    d.object_index = found.index;
    d.property = found.member;
    out.push_back(std::move(d));
  }
  return out;
}

// The object's own red text_color wins over the style's white, font_size and the nested pad are
// copied in, and the "style" reference itself is gone afterwards.
TEST(ExpandStyles, AStyleFillsOnlyMissingMembers) {
  StyleOutcome r = styled(R"([{"type":"label","style":"title","text_color":"#FF0000"}])",
                     R"({"title":{"text_color":"#FFFFFF","font_size":24,"pad":{"a":1}}})");
  EXPECT_EQ(r.objects, canon(R"([{"type":"label","text_color":"#FF0000","font_size":24,"pad":{"a":1}}])"));
  EXPECT_TRUE(r.diagnostics.empty());
}

// An unknown name and a value that is no string both cost the object its "style" member and
// nothing else. The bare 7 is passed over without a finding, and the last object is still styled.
// The defined names are listed as "body", "title" although the table writes them the other way
// round, because JSON object keys are held sorted.
TEST(ExpandStyles, ObjectProblemsDropTheReferenceAndGoOn) {
  StyleOutcome r = styled(R"([{"type":"label","style":"missing","x":1},{"type":"label","style":3},7,
      {"type":"label","style":"title"}])",
                     R"({"title":{"font_size":24},"body":{}})");
  EXPECT_EQ(r.objects, canon(R"([{"type":"label","x":1},{"type":"label"},7,{"type":"label","font_size":24}])"));
  EXPECT_EQ(r.diagnostics,
            errors("KAVC-RS-STYLES",
                   {{"$.objects[0].style", R"(unknown style "missing" (defined: ["body", "title"]))", 0, "style"},
                    {"$.objects[1].style", "expected string", 1, "style"}}));
}

// A faulty table leaves the objects exactly as written, "style" member included, and gives one
// finding. In the third case style "a" is usable by itself, yet the object naming it is not
// styled, because "b c" fails the check of the whole table.
TEST(ExpandStyles, TableProblemsStopBeforeAnyObjectChanges) {
  struct Case {
    std::optional<std::string_view> styles;
    std::vector<Found> want;
  };
  const std::string objects = R"([{"type":"label","style":"a"},{"type":"label"}])";
  const Case cases[] = {
      {"[]", {{"$.styles", "expected object"}}},
      {R"({"a":{"style":"b"},"b":{}})", {{"$.styles.a", "styles must not nest styles"}}},
      {R"({"a":{},"b c":3})", {{"$.styles.b c", "expected object"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.styles.value_or("(absent)"));
    StyleOutcome r = styled(objects, c.styles);
    EXPECT_EQ(r.objects, canon(objects));
    EXPECT_EQ(r.diagnostics, errors("KAVC-RS-STYLES", c.want));
  }
}

// A scene that declares no styles has none: a style it names is refused as with an empty
// table, while a widget's own style choice stays. The name meant may be one of the widget's.
TEST(ExpandStyles, WithoutStylesAStyleNamedIsRefusedAndAWidgetsOwnChoiceStays) {
  StyleOutcome r = styled(R"([{"type":"label","style":"a"},{"type":"charging_orb","style":"halo"}])", std::nullopt);
  EXPECT_EQ(r.objects, canon(R"([{"type":"label"},{"type":"charging_orb","style":"halo"}])"));
  EXPECT_EQ(r.diagnostics, errors("KAVC-RS-STYLES", {{"$.objects[0].style", R"(unknown style "a" (defined: []))", 0, "style"}}));
  // The two suggestions come from different sources: "hallo" is close to "halo", a choice of the
  // widget's own, and "crad" to "card", a style of the scene. The message's list of defined names
  // holds the scene's styles alone.
  r = styled(R"([{"type":"charging_orb","style":"hallo"},{"type":"label","style":"crad"}])", R"({"card":{}})");
  std::vector<Diagnostic> want =
      errors("KAVC-RS-STYLES", {{"$.objects[0].style", R"(unknown style "hallo" (defined: ["card"]))", 0, "style"},
                                {"$.objects[1].style", R"(unknown style "crad" (defined: ["card"]))", 1, "style"}});
  // The replacement text is JSON as it would stand in the scene, so it carries its own quotes.
  want[0] = diagnostic_with_suggestion(std::move(want[0]), suggestion_replace("Use style `halo`", "\"halo\""));
  want[1] = diagnostic_with_suggestion(std::move(want[1]), suggestion_replace("Use style `card`", "\"card\""));
  EXPECT_EQ(r.diagnostics, want);
}

// With only "title" declared, "halo" is the widget's own value and stays. Once the scene declares
// "halo", the same text is a style reference: it is removed and radius 3 takes its place.
TEST(ExpandStyles, AWidgetsOwnStyleChoiceStaysUnlessTheSceneDeclaresIt) {
  const std::string objects = R"([{"type":"charging_orb","style":"halo"}])";
  EXPECT_EQ(styled(objects, R"({"title":{}})").objects, canon(objects));
  EXPECT_EQ(styled(objects, R"({"halo":{"radius":3}})").objects, canon(R"([{"type":"charging_orb","radius":3}])"));
}

// The static theme leaves just its value, while the dynamic "live" also leaves its name beside
// fg_color. A "type" that is not a string, as in "odd", does not stop a definition. The button's
// text_color keeps its reference, since the step does not treat it as a colour field of that
// widget, and "w" is an object but no theme reference.
TEST(ExpandThemes, StaticAndDynamicThemes) {
  const std::string themes = R"({"accent":"#FF8800","live":{"type":"color","default":"#112233","dynamic":true},
      "odd":{"type":3,"default":"#000001"}})";
  StyleOutcome r = themed(R"([{"type":"button","bg_color":{"theme":"accent"},"fg_color":{"theme":"live"},
      "border_color":{"theme":"odd"},"text_color":{"theme":"accent"},"w":{"default":1,"min":0,"max":2}}])",
                     themes);
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.objects, canon(R"([{"type":"button","bg_color":"#FF8800","fg_color":"#112233",
      "__kav_theme_fg_color":"live","border_color":"#000001","text_color":{"theme":"accent"},
      "w":{"default":1,"min":0,"max":2}}])"));
}

// Findings about definitions come first, in sorted key order, so the empty name leads. Those about
// the object follow in the order of the step's field list, not in the order the object writes
// them. "font" was refused as a definition and never entered the table, so a reference to it is
// unknown and the defined list holds just "_ok9" and "live".
TEST(ExpandThemes, DefinitionAndReferenceProblems) {
  const std::string themes = R"({"9a":"#000000","a-b":"#000000","":"#000000","_ok9":"#010101",
      "font":{"type":"font","default":"x"},"nodefault":{"type":"color"},
      "live":{"default":"#123456","dynamic":true}})";
  StyleOutcome r = themed(R"([{"type":"button","bg_color":{"theme":"_ok9","x":1},"fg_color":{"theme":5},
      "border_color":{"theme":"font"},"bg_gradient":{"theme":"live"},"knob_color":{"theme":"_ok9"}}])",
                     themes);
  EXPECT_EQ(r.diagnostics,
            errors("KAVC-RS-THEMES",
                   {{"$.themes.", "theme name must be a C identifier"},
                    {"$.themes.9a", "theme name must be a C identifier"},
                    {"$.themes.a-b", "theme name must be a C identifier"},
                    {"$.themes.font.type", "only color themes are currently supported"},
                    {"$.themes.nodefault.default", "required"},
                    {"$.objects[0].bg_color", "theme reference accepts only the 'theme' key", 0, "bg_color"},
                    {"$.objects[0].fg_color.theme", "expected string", 0, "fg_color"},
                    {"$.objects[0].border_color.theme", R"(unknown theme "font" (defined: ["_ok9", "live"]))", 0,
                     "border_color"},
                    {"$.objects[0].bg_gradient",
                     "dynamic gradient-stop themes are unsupported; use a static theme token or literal color for "
                     "bg_gradient",
                     0, "bg_gradient"}}));
  // A refused reference stays as written. The dynamic theme refused for bg_gradient leaves no
  // "__kav_theme_bg_gradient" behind either; knob_color alone is resolved.
  EXPECT_EQ(r.objects, canon(R"([{"type":"button","bg_color":{"theme":"_ok9","x":1},"fg_color":{"theme":5},
      "border_color":{"theme":"font"},"bg_gradient":{"theme":"live"},"knob_color":"#010101"}])"));
}

// An absent table is no problem in itself, so only the reference is reported. A table that is an
// array is reported once and then counts as empty, which makes the reference unknown as well.
TEST(ExpandThemes, WithoutThemesEveryReferenceIsMissing) {
  StyleOutcome r = themed(R"([{"type":"button","bg_color":{"theme":"a"}}])", std::nullopt);
  EXPECT_EQ(r.diagnostics, errors("KAVC-RS-THEMES", {{"$.objects[0].bg_color.theme", R"(unknown theme "a" (defined: []))",
                                                      0, "bg_color"}}));
  r = themed(R"([{"type":"button","bg_gradient":{"theme":"a"}}])", R"([1])");
  EXPECT_EQ(r.diagnostics,
            errors("KAVC-RS-THEMES", {{"$.themes", "expected object"},
                                      {"$.objects[0].bg_gradient.theme", R"(unknown theme "a" (defined: []))", 0,
                                       "bg_gradient"}}));
}

// An unknown name close to one defined (within the suggestion rule's distance, and nearer than
// any other) is offered in its place; a tie between two names offers each for the author to
// choose, in place of none; a far name gets the list alone.
TEST(ExpandThemes, AnUnknownThemeNearADefinedOneIsSuggested) {
  // "acent" lacks one letter of "accent" and "Paper" differs from "paper" in one, so each has a
  // single nearest name. "inx" is one letter away from both "ind" and "ink", which makes the tie,
  // and "highlight" is near none.
  const std::string themes = R"({"accent":"#FF0000","paper":"#FFFFFF","ink":"#000000","ind":"#000001"})";
  StyleOutcome r = themed(R"([{"type":"button","bg_color":{"theme":"acent"},"fg_color":{"theme":"Paper"},
      "border_color":{"theme":"highlight"},"knob_color":{"theme":"inx"}}])",
                          themes);
  const std::string defined = R"((defined: ["accent", "ind", "ink", "paper"]))";
  std::vector<Diagnostic> want =
      errors("KAVC-RS-THEMES", {{"$.objects[0].bg_color.theme",
                                 R"(unknown theme "acent" )" + defined, 0, "bg_color"},
                                {"$.objects[0].fg_color.theme",
                                 R"(unknown theme "Paper" )" + defined, 0, "fg_color"},
                                {"$.objects[0].border_color.theme", R"(unknown theme "highlight" )" + defined, 0,
                                 "border_color"},
                                {"$.objects[0].knob_color.theme", R"(unknown theme "inx" )" + defined, 0,
                                 "knob_color"}});
  want[0] = diagnostic_with_suggestion(std::move(want[0]), suggestion_replace("Use theme `accent`", "\"accent\""));
  want[1] = diagnostic_with_suggestion(std::move(want[1]), suggestion_replace("Use theme `paper`", "\"paper\""));
  // A tie gives hints without replacement text, together with the reason why no repair is offered.
  want[3].suggestions = {suggestion_hint("Use theme `ind`"), suggestion_hint("Use theme `ink`")};
  want[3].no_repair_reason = "it may mean theme `ind` or `ink` alike; write the one meant";
  EXPECT_EQ(r.diagnostics, want);
}

}  // namespace
}  // namespace kav
