/*
 * Feeds small SVG strings to the reader and checks either the render tree that comes back or the
 * exact sentence it refuses with. The shared test support gives a tree through tree_of and a
 * message through load_error; many tests append their content and the closing tag to the open root
 * element in kOpen. Expected messages hold line and column, so the length of the text before an
 * element is part of what is tested. References such as PathNode& point into the tree, so the tree
 * stays in a local variable while they are used.
 */
#include "compiler/vector/svg/svg_reader.h"

#include <string>

#include <gtest/gtest.h>

#include "compiler/vector/vector_test_support.h"

namespace kav::svg {
namespace {

using kav::testing::load_error;
using kav::testing::tree_of;
using geom::Verb;

// Descends through groups until it meets a path, so a test need not know how many wrapper groups
// the reader added. A group with several children records a failure but the walk goes on with the
// first one; an empty group makes the checked at(0) throw.
const PathNode& only_path(const Group& g) {
  EXPECT_EQ(g.children.size(), 1u);
  if (const PathNode* p = g.children.at(0).path()) return *p;
  return only_path(*g.children.at(0).group());
}

// The text is 64 characters long, so the first element appended to it is reported at column 65.
// Changing it shifts the columns expected in the messages below.
const std::string kOpen = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>";

TEST(SvgReader, DocumentSizeAndViewBox) {
  const SvgTree t = tree_of("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='48'/>");
  EXPECT_EQ(t.width, 48);
  EXPECT_EQ(t.height, 24);  // a percentage height of the viewBox
  // The scale is the smaller of 48/24 and 24/24, so 1; the 48 - 24 = 24 units left over in x are
  // split evenly, which gives the shift of 12.
  EXPECT_EQ(t.root.transform, geom::Transform::translate(12, 0));  // xMidYMid meet
  const SvgTree plain = tree_of("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 12'/>");
  EXPECT_EQ(plain.width, 24);
  EXPECT_EQ(plain.height, 12);
  EXPECT_EQ(load_error("<svg xmlns='http://www.w3.org/2000/svg' width='0' height='10'/>"),
            "vector image: SVG has an invalid size; give the root element a positive width and height or a viewBox");
}

TEST(SvgReader, UnreadableViewBoxesAreRefusedNotIgnored) {
  const std::string advice = "; give four finite numbers with a positive width and height";
  struct Case {
    std::string box;
    std::string root;  // the location of the refusing element
  };
  // Apart from the overflow, the rows break the advice one way each: three numbers, a word in
  // place of a number, a zero width, a negative height.
  const Case cases[] = {
      {"0 0 1e39 10", "t.svg:1:1 <svg>"},  // beyond the float range
      {"0 0 10", "t.svg:1:1 <svg>"},
      {"0 0 10 x", "t.svg:1:1 <svg>"},
      {"0 0 0 10", "t.svg:1:1 <svg>"},
      {"0 0 10 -1", "t.svg:1:1 <svg>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    // The root has a valid width and height of its own, so only the viewBox can be the cause of
    // the refusal.
    EXPECT_EQ(load_error("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='" + c.box + "'/>"),
              "vector image: " + c.root + ": invalid SVG viewBox \"" + c.box + "\"" + advice);
  }
  // The inner svg takes the nested viewport path of the converter, which must refuse in the same
  // words as the root does.
  EXPECT_EQ(load_error(kOpen + "<svg id='inner' width='5' height='5' viewBox='0 0 NaN 5'><path d='M0 0H1V1Z'/></svg></svg>"),
            "vector image: t.svg:1:65 <svg id=inner>: invalid SVG viewBox \"0 0 NaN 5\"" + advice);
  // Commas and extra blanks still read.
  const SvgTree t = tree_of("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox=' 0, 0 ,10 10 '/>");
  EXPECT_EQ(t.root.transform, geom::Transform::scale(2, 2));
}

TEST(SvgReader, ShapesBecomeOutlines) {
  const SvgTree t = tree_of(kOpen +
                            "<rect id='r' x='1' y='2' width='3' height='4'/>"
                            "<circle id='c' cx='50' cy='25' r='10'/>"
                            "<line id='l' x1='0' y1='0' x2='10' y2='0' stroke='black'/>"
                            "<polygon id='p' points='0,0 10,0 5,5 7'/>"
                            "<rect width='0' height='5'/></svg>");
  // Five shapes go in and four come out: the last rect has zero width and yields no outline.
  ASSERT_EQ(t.root.children.size(), 4u);
  const PathNode& rect = *t.root.children[0].path();
  EXPECT_EQ(rect.id, "r");
  EXPECT_EQ(rect.data.verbs, (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close}));
  // A Rect holds left, top, right and bottom, so the far corner is 1 + 3 = 4 and 2 + 4 = 6.
  EXPECT_EQ(rect.bounding_box, (geom::Rect{1, 2, 4, 6}));
  const PathNode& circle = *t.root.children[1].path();
  // The circle is built from four quarter arcs, each of which becomes one cubic.
  EXPECT_EQ(std::count(circle.data.verbs.begin(), circle.data.verbs.end(), Verb::Cubic), 4);
  EXPECT_NEAR(circle.bounding_box.left, 40, 1e-4);
  const PathNode& line = *t.root.children[2].path();
  EXPECT_TRUE(line.fill.has_value());  // the default fill of a line paints nothing but exists
  ASSERT_TRUE(line.stroke.has_value());
  // The default stroke width of 1 reaches 0.5 to each side of the line, and the default butt caps
  // add nothing at the ends.
  EXPECT_EQ(*line.abs_stroke_bounding_box, (geom::Rect{0, -0.5f, 10, 0.5f}));
  const PathNode& polygon = *t.root.children[3].path();
  EXPECT_EQ(polygon.data.points.size(), 3u);  // the odd last number is dropped
}

TEST(SvgReader, PaintsAndInheritance) {
  const SvgTree t = tree_of(kOpen +
                            "<g fill='#00f' stroke-width='4' fill-opacity='0.5'>"
                            "<path id='a' d='M0 0H10V10Z' stroke='rgba(255,0,0,0.5)'/>"
                            "<path id='b' d='M0 0H10V10Z' fill='none' stroke='currentColor' color='lime'/>"
                            "</g></svg>");
  const Group& g = *t.root.children[0].group();
  const PathNode& a = *g.children[0].path();
  EXPECT_EQ(std::get<Color>(a.fill->paint), (Color{0, 0, 255}));
  EXPECT_FLOAT_EQ(a.fill->opacity, 0.5f);
  EXPECT_EQ(std::get<Color>(a.stroke->paint), (Color{255, 0, 0}));
  // No stroke-opacity is set; the 0.5 comes from the alpha of the rgba() colour, which is kept
  // apart from the Color itself.
  EXPECT_FLOAT_EQ(a.stroke->opacity, 0.5f);
  EXPECT_EQ(a.stroke->style.width, 4);
  const PathNode& b = *g.children[1].path();
  EXPECT_FALSE(b.fill.has_value());
  // currentColor takes the color property of the same element, here lime.
  EXPECT_EQ(std::get<Color>(b.stroke->paint), (Color{0, 255, 0}));
}

TEST(SvgReader, CssSpecificityDecidesWhichRuleWins) {
  // The id rule comes first, but it is more specific than the later class rule.
  const SvgTree t = tree_of(kOpen +
                            "<style>#x { fill: red } .a { fill: blue } path { fill: green; stroke: black }"
                            ".b { stroke: none !important }</style>"
                            "<path id='x' class='a' d='M0 0H10V10Z' fill='yellow'/>"
                            "<path class='a b' d='M0 0H10V10Z' style='fill: gray; stroke: white'/>"
                            "<path d='M0 0H10V10Z'/></svg>");
  ASSERT_EQ(t.root.children.size(), 3u);
  // The fill='yellow' attribute ranks below every matching rule, so it loses here whatever the
  // specificity.
  EXPECT_EQ(std::get<Color>(t.root.children[0].path()->fill->paint), (Color{255, 0, 0}));
  const PathNode& styled = *t.root.children[1].path();
  EXPECT_EQ(std::get<Color>(styled.fill->paint), (Color{128, 128, 128}));  // style attribute beats rules
  EXPECT_FALSE(styled.stroke.has_value());                                  // important rule beats style
  EXPECT_EQ(std::get<Color>(t.root.children[2].path()->fill->paint), (Color{0, 128, 0}));
}

TEST(SvgReader, GroupsKeepCompositingAndShapesGetGroupsWhenNeeded) {
  const SvgTree t = tree_of(kOpen +
                            "<g id='g' opacity='0.5' transform='translate(10 0)'>"
                            "<path id='p' d='M0 0H10V10Z' transform='scale(2)'/>"
                            "<path id='q' d='M0 0H10V10Z' opacity='0.25'/></g></svg>");
  const Group& g = *t.root.children[0].group();
  EXPECT_EQ(g.id, "g");
  EXPECT_FLOAT_EQ(g.opacity, 0.5f);
  const PathNode& p = *g.children[0].path();
  // A transform alone needs no wrapper group; it is stored on the path.
  EXPECT_EQ(p.transform, geom::Transform::scale(2, 2));
  // The path's scale applies first and the group's shift second: (10, 10) becomes (20, 20), then
  // (30, 20).
  EXPECT_EQ(p.abs_bounding_box, (geom::Rect{10, 0, 30, 20}));
  const Group& wrapper = *g.children[1].group();
  // The id stays on the path, so the group that exists only to carry the opacity has none.
  EXPECT_EQ(wrapper.id, "");
  EXPECT_FLOAT_EQ(wrapper.opacity, 0.25f);
  EXPECT_EQ(wrapper.children[0].path()->id, "q");
}

TEST(SvgReader, UseInstancesInheritFromTheUseElement) {
  const SvgTree t = tree_of(kOpen +
                            "<defs><path id='shape' d='M0 0H10V10Z'/></defs>"
                            "<use id='u' href='#shape' x='20' y='5' fill='red'/></svg>");
  const Group& use = *t.root.children[0].group();
  EXPECT_EQ(use.id, "u");
  EXPECT_EQ(use.transform, geom::Transform::translate(20, 5));
  const PathNode& p = only_path(use);
  // The shape sets no fill and would be black where it is defined; red comes from the use element
  // as its style parent.
  EXPECT_EQ(std::get<Color>(p.fill->paint), (Color{255, 0, 0}));
  EXPECT_EQ(p.abs_bounding_box, (geom::Rect{20, 5, 30, 15}));
}

TEST(SvgReader, SymbolsAndNestedViewportsAreClipped) {
  const SvgTree t = tree_of(kOpen +
                            "<symbol id='s' viewBox='0 0 10 10'><path d='M0 0H10V10Z'/></symbol>"
                            "<use href='#s' width='20' height='20'/></svg>");
  const Group& use = *t.root.children[0].group();
  const Group& clip = *use.children[0].group();
  ASSERT_TRUE(clip.clip_path);
  // The 10 by 10 viewBox fills a 20 by 20 viewport, so the path is doubled.
  EXPECT_EQ(only_path(clip).abs_bounding_box, (geom::Rect{0, 0, 20, 20}));
}

TEST(SvgReader, ExpansionIsBounded) {
  // Ten levels of ten uses each would be ten billion paths.
  std::string bomb = kOpen + "<defs><path id='l0' d='M0 0H1V1Z'/>";
  for (int level = 1; level <= 10; ++level) {
    bomb += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) bomb += "<use href='#l" + std::to_string(level - 1) + "'/>";
    bomb += "</g>";
  }
  bomb += "</defs><use href='#l10'/></svg>";
  EXPECT_EQ(load_error(bomb),
            "vector image: SVG expands to more than 262144 elements through use references; simplify the drawing");

  // 300 nested groups pass the default max_depth of 256 while staying far below the element limit,
  // so only the depth check can refuse.
  std::string deep = kOpen;
  for (int i = 0; i < 300; ++i) deep += "<g>";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  deep += "</svg>";
  EXPECT_EQ(load_error(deep),
            "vector image: SVG nests groups and use references deeper than 256 levels; flatten the drawing");

  // The opening g tag takes 10 characters after the 64 of kOpen, which puts the use element at
  // column 75.
  EXPECT_EQ(load_error(kOpen + "<g id='a'><use href='#a'/></g></svg>"),
            "vector image: t.svg:1:75 <use>: use element refers to itself or to an element that contains it; "
            "remove the reference cycle");
}

TEST(SvgReader, DisplayVisibilityAndMissingReferences) {
  const SvgTree t = tree_of(kOpen +
                            "<path d='M0 0H1V1Z' display='none'/>"
                            "<path id='hidden' d='M0 0H1V1Z' visibility='hidden'/>"
                            "<path d='M0 0H1V1Z' clip-path='url(#missing)'/>"
                            "<path id='fallback' d='M0 0H1V1Z' fill='url(#missing) red'/></svg>");
  // Of the four paths, display='none' and the missing clip path each remove one. The hidden path
  // stays in the tree with visible off, and the last one falls back to the colour after its url().
  ASSERT_EQ(t.root.children.size(), 2u);
  EXPECT_FALSE(t.root.children[0].path()->visible);
  EXPECT_EQ(std::get<Color>(t.root.children[1].path()->fill->paint), (Color{255, 0, 0}));
}

TEST(SvgReader, GradientsResolveStopsUnitsAndSingleStops) {
  const SvgTree t = tree_of(kOpen +
                            "<linearGradient id='one'><stop offset='0' stop-color='red' stop-opacity='0.5'/>"
                            "</linearGradient>"
                            "<linearGradient id='two' x2='0' y2='1'><stop offset='0' stop-color='red'/>"
                            "<stop offset='50%' style='stop-color: blue'/></linearGradient>"
                            "<linearGradient id='linked' href='#two'/>"
                            "<path d='M0 0H10V10Z' fill='url(#one)'/>"
                            "<path d='M10 10H30V20Z' fill='url(#linked)'/></svg>");
  const PathNode& solid = *t.root.children[0].path();
  // A gradient with a single stop becomes a plain colour, and the stop's opacity moves into the
  // opacity of the fill.
  EXPECT_EQ(std::get<Color>(solid.fill->paint), (Color{255, 0, 0}));
  EXPECT_FLOAT_EQ(solid.fill->opacity, 0.5f);
  const auto& g = std::get<std::shared_ptr<LinearGradient>>(t.root.children[1].path()->fill->paint);
  // The linked gradient has no stops of its own; both come through its href, as does the y2
  // checked below.
  ASSERT_EQ(g->stops.size(), 2u);
  EXPECT_EQ(g->stops[1].offset, 0.5f);
  EXPECT_EQ(g->stops[1].color, (Color{0, 0, 255}));
  // The path's box runs from (10, 10) to (30, 20), so the unit point (1, 1) must land on its far
  // corner.
  EXPECT_EQ(g->transform.apply({1, 1}), (geom::Point{30, 20}));  // bounding-box units folded in
  EXPECT_EQ(g->y2, 1);
}

TEST(SvgReader, MalformedValuesAreRefusedWithTheirElement) {
  EXPECT_EQ(load_error(kOpen + "\n<path d='M 1 2 L 3'/></svg>"),
            "vector image: t.svg:2:1 <path>: malformed path data at byte 9: missing coordinate");
  EXPECT_EQ(load_error(kOpen + "<g id='g' transform='rotate(nan)'/></svg>"),
            "vector image: t.svg:1:65 <g id=g>: invalid SVG transform \"rotate(nan)\"");
  // 3e38 still fits in a float, so parsing succeeds; only the scale by 10 takes it past the limit
  // of about 3.4e38.
  EXPECT_EQ(load_error(kOpen + "<path d='M0 0L3e38 0' transform='scale(10)'/></svg>"),
            "vector image: t.svg:1:65 <path>: SVG geometry is out of range after its transforms");
}

TEST(SvgReader, ElementsOfOtherNamespacesAreSkipped) {
  // Skipping an element drops its whole subtree, so even the plain SVG paths inside the foreign
  // group and inside metadata do not appear.
  const SvgTree t = tree_of(kOpen + "<x:g xmlns:x='urn:editor'><x:path d='M0 0H1V1Z'/><path d='M0 0H1V1Z'/></x:g>"
                                    "<metadata><path d='M0 0H1V1Z'/></metadata></svg>");
  EXPECT_TRUE(t.root.children.empty());
}

}  // namespace
}  // namespace kav::svg
