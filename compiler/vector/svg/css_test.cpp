/*
 * Exercises the CSS reader through its free functions, from text or a small XML tree to plain
 * values. Declaration lists and selectors are tested on their own first, then whole sheets, where
 * both come together as ordered rules. The table-driven tests put each row's text in a trace, so a
 * failure names the input that caused it. Size and has_value assertions stop a test before a bad
 * index or empty result is used.
 */
#include "compiler/vector/svg/css.h"

#include <string>

#include <gtest/gtest.h>

namespace kav::svg {
namespace {

TEST(CssDeclarations, ReadsNamesValuesAndImportance) {
  // Six pieces, three survivors: "bad" has no colon, ":x" no name and "empty:" no value. The
  // semicolon inside the quoted url must not split the stroke declaration, and "!IMPORTANT"
  // becomes the flag instead of staying in the value.
  const auto d = parse_css_declarations(
      " fill : red ; stroke:url(\"#a;b\") /* note */; opacity: .5 !IMPORTANT;bad;:x; empty: ;");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], (CssDeclaration{"fill", "red", false}));
  EXPECT_EQ(d[1], (CssDeclaration{"stroke", "url(\"#a;b\")", false}));
  EXPECT_EQ(d[2], (CssDeclaration{"opacity", ".5", true}));
}

TEST(CssSelectors, SpecificityCountsIdsClassesAndTypes) {
  struct Case {
    std::string_view text;
    std::array<std::uint32_t, 3> specificity;
  };
  // The triple counts ids, then classes with attributes and pseudo-classes, then types. In the
  // last row #x gives 1, .a and :first-child give 2, rect gives 1; combinators and "*" add
  // nothing.
  const Case cases[] = {
      {"*", {0, 0, 0}},          {"path", {0, 0, 1}},         {".a", {0, 1, 0}},
      {"#x", {1, 0, 0}},         {"g > path.a", {0, 1, 2}},   {"[fill=red]", {0, 1, 0}},
      {"#x .a + rect:first-child", {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = parse_css_selector(c.text);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->specificity(), c.specificity);
  }
  for (std::string_view bad : {"a:hover", "::before", "a >", "[x", ".", "a,b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_css_selector(bad).has_value());
  }
}

TEST(CssSelectors, MatchAgainstTheXmlTree) {
  // No whitespace stands between the tags, so the child indexes below count elements only. The
  // double space in the class value checks that the list is split on runs of blanks.
  auto doc = parse_xml(
      "<svg><g id='top' class='layer  main'><rect/><path class='a b' fill='red'/></g><path lang='en-GB'/></svg>");
  ASSERT_TRUE(doc.has_value());
  const XmlNodeId g = doc->node(doc->root).children[0];
  const XmlNodeId rect = doc->node(g).children[0];
  const XmlNodeId inner = doc->node(g).children[1];
  const XmlNodeId outer = doc->node(doc->root).children[1];
  struct Case {
    std::string_view selector;
    XmlNodeId node;
    bool match;
  };
  // The last row fails because inner has a single svg ancestor, the root, and no g stands above it
  // to satisfy the outer "svg g".
  const Case cases[] = {
      {"path", inner, true},           {".a.b", inner, true},          {".c", inner, false},
      {"#top path", inner, true},      {"#top path", outer, false},    {"svg > path", outer, true},
      {"svg > path", inner, false},    {"rect + path", inner, true},   {"rect ~ path", inner, true},
      {"g ~ path", outer, true},       {":first-child", rect, true},   {":first-child", inner, false},
      {"[fill]", inner, true},         {"[fill=red]", inner, true},    {"[fill^=r]", inner, true},
      {"[lang|=en]", outer, true},     {"[class~=b]", inner, true},    {".main rect", rect, true},
      {"svg g svg path", inner, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    auto s = parse_css_selector(c.selector);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(selector_matches(*s, *doc, c.node), c.match);
  }
}

TEST(CssRules, SkipAtRulesAndDropRulesWithUnsupportedSelectors) {
  // ".b, .c" yields two rules, a:hover none and #d one, hence three; the .a inside @media is
  // skipped with its block.
  const auto rules = parse_css_rules(
      "@import url(x.css); @media print { .a { fill: red } } .b, .c { fill: blue } a:hover { fill: green } "
      "/* c */ #d{stroke:black}");
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].order, 0u);
  EXPECT_EQ(rules[1].order, 1u);
  EXPECT_EQ(rules[2].declarations[0], (CssDeclaration{"stroke", "black", false}));
}

TEST(CssRules, SortBySpecificityThenOrder) {
  // Ascending order: path (0,0,1), then .a and .b tied at (0,1,0) and kept in source order, then
  // #x (1,0,0).
  auto rules = parse_css_rules("#x { fill: red } .a { fill: blue } path { fill: green } .b { fill: gray }");
  sort_rules_by_specificity(rules);
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].declarations[0].value, "green");
  EXPECT_EQ(rules[1].declarations[0].value, "blue");
  EXPECT_EQ(rules[2].declarations[0].value, "gray");
  EXPECT_EQ(rules[3].declarations[0].value, "red");
}

TEST(CssImportScan, FindsOnlyTopLevelImports) {
  struct Case {
    std::string_view text;
    bool found;
  };
  // Escapes are decoded before the keyword is compared: \69 is "i" and \49 is "I", whose trailing
  // space belongs to the escape. \41 adds an "A", so that name is importA and no match. A stray
  // "}" still leaves the scan at top level.
  const Case cases[] = {
      {"@import url(a.css);", true},
      {"@IMPORT 'a.css';", true},
      {"@\\69mport 'a.css';", true},
      {"@\\49 MPORT 'a.css';", true},
      {"@import", true},
      {"/* @import url(a.css); */", false},
      {"a { content: \"@import\" }", false},
      {".a { @import url(a.css); }", false},
      {"@imports {}", false},
      {"@import-x {}", false},
      {"@import\\41 {}", false},
      {"} @import 'a';", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scan_css_import(c.text), c.found);
  }
}

TEST(CssEscapes, DecodeHexAndLiteralForms) {
  auto hex = decode_css_escape("\\41 x", 0);
  ASSERT_TRUE(hex.has_value());
  EXPECT_EQ(hex->value, U'A');
  EXPECT_EQ(hex->length, 4u);
  // One backslash, six digits and CRLF taken as a single terminator: 1 + 6 + 2 = 9.
  auto crlf = decode_css_escape("\\000041\r\nx", 0);
  ASSERT_TRUE(crlf.has_value());
  EXPECT_EQ(crlf->length, 9u);
  auto literal = decode_css_escape("\\g", 0);
  ASSERT_TRUE(literal.has_value());
  EXPECT_EQ(literal->value, U'g');
  EXPECT_EQ(literal->length, 2u);
  EXPECT_FALSE(decode_css_escape("\\\n", 0).has_value());
  EXPECT_FALSE(decode_css_escape("\\", 0).has_value());
  EXPECT_EQ(decode_css_escape("\\0", 0)->value, U'\uFFFD');
}

TEST(CssDeclarationsOfSheet, IncludeBlocksOfEverySelector) {
  // Unlike parse_css_rules, this keeps the a:hover block and looks inside @media; the unclosed .c
  // block adds nothing.
  const auto d = all_css_declarations("a:hover { fill: url(x.svg#p) } @media x { .b { vector-effect: x } } .c{");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "fill");
  EXPECT_EQ(d[1].name, "vector-effect");
}

}  // namespace
}  // namespace kav::svg
