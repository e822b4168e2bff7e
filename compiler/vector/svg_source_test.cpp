/*
 * Tests the path from SVG text to placed and compiled drawings: reading, element selection,
 * viewBox advice, canvas placement and the entry points that chain them. Selection and placement
 * are tested directly on trees or plain boxes, so their numbers can be checked by hand. The entry
 * point test then runs the same icon through project files and expects matching sizes. Error cases
 * compare the full message, so any change of wording has to be made here too.
 */
#include <string>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/vector/vector.h"
#include "compiler/vector/vector_test_support.h"

namespace kav {
namespace {

using kav::testing::SvgProject;
using kav::testing::tree_of;

// The viewBox equals the width and height, so one document unit is one pixel. Element b has
// fractional edges at 10.2 and 20.7 to exercise snapping, while a has whole ones.
const std::string kIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
    "<path id='a' d='M2 2H10V10Z'/><g id='b'><path d='M10.2 12H20.7V20Z'/></g>"
    "<path id='c' d='M12 2H22V8Z' fill='#0f0'/></svg>";

TEST(SvgSource, ReadsUpToTwoMebibytes) {
  const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'><!--";
  const std::string tail = "--></svg>";
  // The filler sits inside an XML comment and is sized so that head, filler and tail add up to the
  // limit exactly. One trailing space then makes the file that is a single byte too long.
  const std::string exact = head + std::string(kSvgSourceLimit - head.size() - tail.size(), 'x') + tail;
  SvgProject project({{"exact.svg", exact}, {"over.svg", exact + " "}, {"bad.svg", "<svg>\xff</svg>"}});
  auto text = read_svg_source(project.reads(), "exact.svg");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), kSvgSourceLimit);
  EXPECT_EQ(read_svg_source(project.reads(), "over.svg").error().message(),
            "vector image: SVG exceeds 2 MiB source limit");
  // The bad byte follows the five characters of the opening tag, hence index 5.
  EXPECT_EQ(read_svg_source(project.reads(), "bad.svg").error().message(),
            "vector image: bad.svg: invalid utf-8 sequence of 1 bytes from index 5");
  EXPECT_EQ(read_svg_source(project.reads(), "missing.svg").error().message(),
            "vector image: missing.svg: project file not found: /project/missing.svg");
}

TEST(SvgSource, ExtensionIsSvgInAnyCase) {
  EXPECT_TRUE(has_svg_extension("a/b.SVG"));
  EXPECT_TRUE(has_svg_extension("b.svg"));
  // The extension has to match as a whole; a longer one that begins with svg does not count.
  EXPECT_FALSE(has_svg_extension("b.svgz"));
  // This is a file name without an extension, not an extension without a name.
  EXPECT_FALSE(has_svg_extension("svg"));
}

TEST(ElementSelection, WholeDocumentAndSnappedElements) {
  const SvgTree tree = tree_of(kIcon);
  EXPECT_EQ(*select_svg_element(FileReads(), tree, "i.svg", std::nullopt), (ElementBox{0, 0, 24, 24}));
  // Painted bounds 10.2..20.7 snap outward to 10 and a size of 11.
  EXPECT_EQ(*select_svg_element(FileReads(), tree, "i.svg", "b"), (ElementBox{10, 12, 11, 8}));
  EXPECT_EQ(select_svg_element(FileReads(), tree, "i.svg", "nope").error().message(),
            "vector image: SVG element 'nope' was not found or has no visible geometry");
  // A filled horizontal line encloses no area and has no stroke, so it paints nothing. The element
  // exists, however, and gets a different message from an unknown id.
  const SvgTree flat = tree_of("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                               "<path id='l' d='M0 5H10' fill='red'/></svg>");
  EXPECT_EQ(select_svg_element(FileReads(), flat, "f.svg", "l").error().message(),
            "vector image: SVG element 'l' has no painted bounds");
}

TEST(ElementSelection, OutsideTheViewportNamesTheOffenderAndSuggestsAViewBox) {
  const std::string text =
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' viewBox='0 0 120 60'>"
      "<g id='art'><path d='M10 10H20V20Z'/><path d='M30 -2.5H40V10Z'/></g></svg>";
  // The source is stored as a file as well as parsed, because the suggested viewBox in the message
  // is worked out by reading the file again.
  SvgProject project({{"wide.svg", text}});
  const SvgTree tree = tree_of(text);
  // The selected bounds are snapped, so their top is -3, but the excess is measured from the
  // painted top of -2.5. The suggestion starts at -2.5 and keeps the old bottom edge at 60, so its
  // height becomes 62.5.
  EXPECT_EQ(select_svg_element(project.reads(), tree, "wide.svg", std::nullopt).error().message(),
            "vector image: wide.svg: SVG image root (unnamed selection) paints outside its viewport; offending "
            "unnamed painted leaf #2 under element art; viewport [0.000, 0.000, 120.000, 60.000], selected bounds "
            "[10.000, -3.000, 40.000, 20.000], actual painted bounds [10.000, -2.500, 40.000, 20.000], excess left "
            "0.000, top 2.500, right 0.000, bottom 0.000; inset the path/stroke or expand the viewBox; suggested "
            "viewBox=\"0.000 -2.500 120.000 62.500\" changes the SVG canvas mapping");
}

// Each case puts a different root tag before the same path, whose top lies 2.5 units above the
// viewport. The first three differ only in how the viewBox is written or whether it is there at
// all, and give the same advice. The others have a root transform, a malformed attribute or a
// slicing fit, and must give none.
TEST(ViewBoxAdvice, ProposalsAreProvedOrLeftOut) {
  const std::string body = "<path d='M30 -2.5H40V10Z'/></svg>";
  const geom::Rect bounds{30, -2.5f, 40, 10};
  struct Case {
    std::string root;
    // Empty means that no advice is expected.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' viewBox='0 0 120 60'>",
       "0.000 -2.500 120.000 62.500"},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' viewBox=' 0 , 0 ,120, 60 '>",
       "0.000 -2.500 120.000 62.500"},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'>", "0.000 -2.500 120.000 62.500"},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' transform='scale(1)'>", std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' style='TRANSFORM: none'>", std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' viewBox='0 0 120'>", std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' preserveAspectRatio='xMidYMid meet x'>",
       std::nullopt},
      // Sliced, the taller viewBox still leaves the top outside: the proof fails.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' preserveAspectRatio='xMidYMax slice'>",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the root tag in a failure, since all cases share one assertion.
    SCOPED_TRACE(c.root);
    SvgProject project({{"a.svg", c.root + body}});
    // The advice reads the source again; of the tree it needs only the canvas
    // size, which the reader refuses to give for an unreadable viewBox.
    const SvgTree tree = tree_of("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'>" + body);
    EXPECT_EQ(suggest_svg_view_box(project.reads(), "a.svg", tree, std::nullopt, bounds), c.want);
  }
  // Bounds that miss part of the stroke give a viewBox that still leaves it outside: no advice.
  const std::string stroked = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                              "<path d='M0 -1H10' stroke='red' stroke-width='4' fill='none'/></svg>";
  SvgProject project({{"s.svg", stroked}});
  const SvgTree tree = tree_of(stroked);
  // The line lies at y = -1 with a stroke 4 wide, so paint reaches from -3 to 1. The advice starts
  // at -3 and keeps the bottom at 10, which makes the height 13.
  EXPECT_EQ(suggest_svg_view_box(project.reads(), "s.svg", tree, std::nullopt, *svg::painted_bounds(tree.root)),
            "0.000 -3.000 10.000 13.000");
  // These bounds follow the line without its stroke. A viewBox starting at -1 would still cut off
  // the paint between -3 and -1.
  EXPECT_EQ(suggest_svg_view_box(project.reads(), "s.svg", tree, std::nullopt, geom::Rect{0, -1, 10, 10}),
            std::nullopt);
}

TEST(CanvasPlacement, ScalesAndChecksLimits) {
  // The scale is 48 / 24 = 2, so left is 10 * 2 = 20, top 12 * 2 = 24, and the size 11 * 2 = 22 by
  // 8 * 2 = 16. All pixel edges are whole, so the placed box equals the one passed in.
  auto p = place_svg_on_canvas(24, 24, ElementBox{10, 12, 11, 8}, 48, 48);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->left, 20);
  EXPECT_EQ(p->top, 24);
  EXPECT_EQ(p->width, 22);
  EXPECT_EQ(p->height, 16);
  EXPECT_EQ(p->placed, (ElementBox{10, 12, 11, 8}));
  // The values just outside each end of the allowed range; the height of 10 is valid, so the width
  // alone causes the error.
  for (std::uint32_t size : {0u, 16385u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(place_svg_on_canvas(24, 24, ElementBox{0, 0, 24, 24}, size, 10).error().message(),
              "vector image: SVG canvas dimensions must be within 1..16384");
  }
  // The canvas itself is allowed, but a one unit document scales by 16384, so a box three units
  // wide would need 49152 pixels.
  EXPECT_EQ(place_svg_on_canvas(1, 1, ElementBox{0, 0, 3, 1}, 16384, 16384).error().message(),
            "vector image: SVG canvas placement exceeds KAV coordinate limits");
  // An empty box on a valid canvas has no pixels to place, which is below the minimum of 1.
  EXPECT_EQ(place_svg_on_canvas(24, 24, ElementBox{0, 0, 0, 0}, 10, 10).error().message(),
            "vector image: selected SVG canvas bounds exceed 1..16384");
}

TEST(SvgEntryPoints, SizesCompilesAndMorphPairs) {
  // Matches the icon path for path, with three points in each, so the two can morph. Only a and b
  // have moved, which makes their union boxes differ from the icon's own boxes.
  const std::string other = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>"
                            "<path id='a' d='M2 2H12V12Z'/><g id='b'><path d='M10 10H20V20Z'/></g>"
                            "<path id='c' d='M12 2H22V8Z' fill='#0f0'/></svg>";
  // Differs from the square by half a unit in height, so the pair is refused only if sizes are
  // compared before rounding down.
  const std::string taller = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100.5'/>";
  SvgProject project({{"icon.svg", kIcon}, {"other.svg", other}, {"square.svg",
                       "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'/>"},
                      {"taller.svg", taller}});
  EXPECT_EQ(*svg_source_size(project.reads(), "icon.svg", std::nullopt), (SvgSize{24, 24}));
  EXPECT_EQ(*svg_source_size(project.reads(), "icon.svg", "b"), (SvgSize{11, 8}));
  auto payload = compile_svg_vector(project.reads(), "icon.svg", "a");
  ASSERT_TRUE(payload.has_value()) << payload.error().message();
  // Element a spans 2 to 10, so the canvas is 8 wide and not the 24 of the document.
  EXPECT_EQ(payload->width, 8u);
  EXPECT_EQ(vector_payload_stats(payload->payload).paths, 1);

  // The union of both states' boxes: a 2..12 and b 10..20 differ.
  EXPECT_EQ(*check_svg_morph_pair(project.reads(), "icon.svg", "other.svg", "a"), (SvgSize{10, 10}));
  // Without an id both boxes are the whole 24 by 24 drawing, so their union is that size too.
  auto morph = compile_svg_morph_vector(project.reads(), "icon.svg", "other.svg", std::nullopt);
  ASSERT_TRUE(morph.has_value()) << morph.error().message();
  EXPECT_TRUE(vector_payload_stats(morph->payload).morph);
  auto canvas = compile_svg_canvas_vector(project.reads(), "icon.svg", std::nullopt, "b", 48, 48);
  ASSERT_TRUE(canvas.has_value()) << canvas.error().message();
  // Element b is 11 units wide after snapping and is doubled on the 48 pixel canvas.
  EXPECT_EQ(canvas->width, 22u);
  // Element b starts at y = 12 in the icon and at y = 10 in the other file. The union starts at
  // 10, so top is 10 * 2 = 20, where the icon alone would give 24.
  auto geometry = svg_image_geometry(project.reads(), "icon.svg", std::string("other.svg"), "b", 48, 48);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->left, 20);
  EXPECT_EQ(geometry->top, 20);
  // Neither file contains any path, yet the error is about the viewport, because sizes are
  // compared before elements are selected.
  EXPECT_EQ(check_svg_morph_pair(project.reads(), "square.svg", "taller.svg", std::nullopt).error().message(),
            "vector image: morph SVGs must have identical viewport dimensions");
}

}  // namespace
}  // namespace kav
