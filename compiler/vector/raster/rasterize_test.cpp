/*
 * Renders small SVG drawings, written inline, through the public raster functions and checks
 * single pixels or the exact error text. Most cases put their sources in an SvgProject and pass
 * its reads() on, so the path from source text to straight RGBA is covered; one case hands a
 * parsed tree directly to the render step. Limits are tested at the last accepted value and just
 * past it where that is cheap. Error messages are compared whole, so rewording one in the renderer
 * breaks a test here.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/vector/vector.h"
#include "compiler/vector/vector_test_support.h"

namespace kav {
namespace {

using kav::testing::SvgProject;

using Pixel = std::array<int, 4>;

// Rows are packed without padding, four bytes a pixel. Widening to int makes a failed comparison
// print numbers instead of characters. The caller keeps x and y inside the raster, as the index is
// unchecked.
Pixel pixel(const RgbaRaster& r, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &r.pixels[(std::size_t{y} * r.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// No viewBox is written, so coordinates in the body run from 0 to w and h at one unit a pixel.
// Attributes use single quotes, which keeps the C++ literals free of escapes.
std::string svg(int w, int h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
         "'>" + body + "</svg>";
}

const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kClear{0, 0, 0, 0};

TEST(SvgRaster, PixelBudgetComesBeforeReading) {
  SvgProject project({{"a.svg", svg(10, 10, "")}});
  // 1024 x 1024 is exactly the 1048576 pixel budget, so the limit itself is accepted.
  EXPECT_TRUE(rasterize_svg(project.reads(), "a.svg", 1024, 1024, SvgFit{}, std::nullopt).has_value());
  for (auto [w, h] : {std::pair{1025u, 1024u}, std::pair{0u, 10u}}) {
    SCOPED_TRACE(w);
    // The project has no missing.svg, so getting the budget message and not a read error proves
    // that the size is tested first. A zero side shares that message.
    EXPECT_EQ(rasterize_svg(project.reads(), "missing.svg", w, h, SvgFit{}, std::nullopt).error().message(),
              "vector image: SVG raster output exceeds the 4 MiB pixel budget; reduce w/h");
  }
}

TEST(SvgRaster, FitModesScaleAndAlign) {
  SvgProject project({{"wide.svg", svg(200, 100, "<rect width='100' height='100' fill='red'/>"
                                                 "<rect x='100' width='100' height='100' fill='blue'/>")}});
  // Only the mode is given, so the expected columns also pin the default alignment to the middle.
  auto cover = rasterize_svg(project.reads(), "wide.svg", 100, 100, SvgFit{"cover"}, std::nullopt);
  ASSERT_TRUE(cover.has_value()) << cover.error().message();
  // Scale 1, shifted left by 50 pixels: the red half shows on the left, blue on the right.
  EXPECT_EQ(pixel(*cover, 25, 50), kRed);
  EXPECT_EQ(pixel(*cover, 75, 50), kBlue);
  // The colours meet at x = 100 in the drawing, which the shift of -50 puts between columns 49 and
  // 50. Testing both neighbours catches an offset of a single pixel.
  EXPECT_EQ(pixel(*cover, 49, 0), kRed);
  EXPECT_EQ(pixel(*cover, 50, 0), kBlue);
  auto fill = rasterize_svg(project.reads(), "wide.svg", 100, 100, SvgFit{"fill"}, std::nullopt);
  ASSERT_TRUE(fill.has_value());
  // Fill scales by 0.5 across and 1 down, so the edge at 100 lands on column 50 and the last row
  // is still painted.
  EXPECT_EQ(pixel(*fill, 49, 99), kRed);
  EXPECT_EQ(pixel(*fill, 50, 0), kBlue);
  // An unknown mode name is no error; it falls through to the smaller factor.
  auto contain = rasterize_svg(project.reads(), "wide.svg", 100, 100, SvgFit{"anything"}, std::nullopt);
  ASSERT_TRUE(contain.has_value());
  // Scale 0.5, centred vertically with 25 pixels above.
  EXPECT_EQ(pixel(*contain, 10, 24), kClear);
  // The 100 units of height become 50 rows, 25 to 74, with clear bands on both sides.
  EXPECT_EQ(pixel(*contain, 10, 25), kRed);
  EXPECT_EQ(pixel(*contain, 90, 74), kBlue);
  EXPECT_EQ(pixel(*contain, 90, 75), kClear);
}

TEST(SvgRaster, StraightAlphaOut) {
  // 0.50196 x 255 = 128: premultiplied (128, 0, 0, 128) comes out as (255, 0, 0, 128).
  SvgProject project({{"half.svg", svg(4, 4, "<rect width='4' height='4' fill='red' fill-opacity='0.50196'/>")}});
  auto r = rasterize_svg(project.reads(), "half.svg", 4, 4, SvgFit{"fill"}, std::nullopt);
  ASSERT_TRUE(r.has_value());
  // The red byte follows (128 * 255 + 64) / 128 = 255 in whole numbers, so full red is restored
  // while alpha stays 128.
  EXPECT_EQ(pixel(*r, 1, 1), (Pixel{255, 0, 0, 128}));
}

TEST(SvgRaster, GroupLevelBudget) {
  auto nested = [](int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i) body += "<g>";
    body += "<rect width='1' height='1'/>";
    for (int i = 0; i < levels; ++i) body += "</g>";
    return svg(4, 4, body);
  };
  // Each <g> adds one level below the root at 0, so the innermost group sits at 32 in the first
  // file and 33 in the second. This needs the loader to keep plain groups and not flatten them.
  SvgProject project({{"ok.svg", nested(32)}, {"deep.svg", nested(33)}});
  EXPECT_TRUE(rasterize_svg(project.reads(), "ok.svg", 4, 4, SvgFit{}, std::nullopt).has_value());
  EXPECT_EQ(rasterize_svg(project.reads(), "deep.svg", 4, 4, SvgFit{}, std::nullopt).error().message(),
            "vector image: SVG raster exceeds 32 group levels");
}

TEST(SvgRaster, NodeAndLayerBudgets) {
  std::string many;
  // One more than the 4096 nodes allowed; the walk stops at the last rectangle.
  for (int i = 0; i < 4097; ++i) many += "<rect width='1' height='1'/>";
  SvgProject project({{"many.svg", svg(4, 4, many)},
                      {"huge.svg", svg(4, 4, "<g><rect width='100000' height='100000'/></g>")}});
  EXPECT_EQ(rasterize_svg(project.reads(), "many.svg", 4, 4, SvgFit{}, std::nullopt).error().message(),
            "vector image: SVG raster exceeds 4096 normalized nodes");
  // The raster is only 4 x 4, yet the estimate uses the group's own bounds: 100000 x 100000 x 4 is
  // 4e10 bytes at scale 1.
  EXPECT_EQ(rasterize_svg(project.reads(), "huge.svg", 4, 4, SvgFit{}, std::nullopt).error().message(),
            "vector image: SVG raster layer exceeds the 64 MiB build-time work budget");
}

TEST(SvgRaster, GradientsClipsMasksAndPatterns) {
  // The top half holds the gradient. In the bottom half the clip keeps x below 50 and the black
  // part of the mask removes x below 25, so red is left between 25 and 50.
  SvgProject project({{"paint.svg",
                       svg(100, 20,
                           "<linearGradient id='g'><stop offset='0' stop-color='black'/>"
                           "<stop offset='1' stop-color='white'/></linearGradient>"
                           "<rect width='100' height='10' fill='url(#g)'/>"
                           "<clipPath id='c'><rect width='50' height='20'/></clipPath>"
                           "<mask id='m'><rect x='0' y='0' width='100' height='20' fill='white'/>"
                           "<rect x='0' y='10' width='25' height='10' fill='black'/></mask>"
                           "<rect y='10' width='100' height='10' fill='red' clip-path='url(#c)' mask='url(#m)'/>")}});
  auto r = rasterize_svg(project.reads(), "paint.svg", 100, 20, SvgFit{"fill"}, std::nullopt);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // Pixel centres sit inside the ramp, not at its ends: column 1 is 1.5% along, about 4 of 255,
  // and column 98 is 98.5%, about 251. Hence bounds and not exact values.
  EXPECT_LT(pixel(*r, 1, 5)[0], 10);
  EXPECT_GT(pixel(*r, 98, 5)[0], 245);
  EXPECT_EQ(pixel(*r, 10, 15), kClear);  // masked out
  EXPECT_EQ(pixel(*r, 40, 15), kRed);
  EXPECT_EQ(pixel(*r, 60, 15), kClear);  // clipped
}

TEST(SvgRaster, FiltersRunOrAreRefused) {
  // The flood ignores its source graphic and its region equals the rectangle's box, so blue must
  // replace red completely. The second drawing uses a primitive that the renderer refuses by name.
  SvgProject project({{"flood.svg", svg(10, 10,
                                        "<filter id='f' x='0' y='0' width='1' height='1'>"
                                        "<feFlood flood-color='blue'/></filter>"
                                        "<rect width='10' height='10' fill='red' filter='url(#f)'/>")},
                      {"noise.svg", svg(10, 10,
                                        "<filter id='f'><feTurbulence baseFrequency='0.1'/></filter>"
                                        "<rect width='10' height='10' filter='url(#f)'/>")}});
  auto flood = rasterize_svg(project.reads(), "flood.svg", 10, 10, SvgFit{"fill"}, std::nullopt);
  ASSERT_TRUE(flood.has_value()) << flood.error().message();
  EXPECT_EQ(pixel(*flood, 5, 5), kBlue);
  EXPECT_EQ(rasterize_svg(project.reads(), "noise.svg", 10, 10, SvgFit{"fill"}, std::nullopt).error().message(),
            "vector image: SVG raster filter primitive <feTurbulence> is not supported by the build-time renderer; "
            "simplify the filter or export a PNG");
}

TEST(SvgRaster, IsolationHidesSiblingsAndKeepsStyles) {
  const std::string text = svg(20, 10,
                               "<style>#b { fill: red } .tone { fill: blue }</style>"
                               "<defs><linearGradient id='unused'/></defs>"
                               "<g><rect id='a' width='10' height='10' fill='lime'/>"
                               "<rect id='b' class='tone' x='10' width='10' height='10'/></g>"
                               "<metadata><g id='meta'/></metadata>");
  SvgProject project({{"two.svg", text}});
  // The box of b starts at x = 10 and is 10 wide, so it fills the raster at scale 1 and pixel (5,
  // 5) is drawing point (15, 5). Without the box origin in the transform, the empty place of a
  // would show.
  auto b = rasterize_svg(project.reads(), "two.svg", 10, 10, SvgFit{"fill"}, "b");
  ASSERT_TRUE(b.has_value()) << b.error().message();
  // Only b paints, and the more specific #b rule keeps it red after inlining,
  // although the class rule comes later in the sheet.
  EXPECT_EQ(pixel(*b, 5, 5), kRed);
  // The same source isolated the other way round: a keeps its own lime, which is full green.
  auto a = rasterize_svg(project.reads(), "two.svg", 10, 10, SvgFit{"fill"}, "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(pixel(*a, 5, 5), (Pixel{0, 255, 0, 255}));
  // The id does exist in the text, but inside <metadata>, which is never drawn, so the lookup
  // reports it as not found.
  EXPECT_EQ(rasterize_svg(project.reads(), "two.svg", 10, 10, SvgFit{}, "meta").error().message(),
            "vector image: SVG element 'meta' was not found");
}

// Calls the render step directly, so neither the pixel budget nor the work budgets can answer
// before its own checks do.
TEST(SvgRaster, RenderChecksSizeScaleAndAlignment) {
  const SvgTree tree = kav::testing::tree_of(svg(10, 10, ""));
  const ElementBox box{0, 0, 10, 10};
  EXPECT_EQ(validate_svg_raster_size(tree, box, 0, 10, "fill", 0.5f, 0.5f).error().message(),
            "vector image: invalid SVG raster size");
  EXPECT_EQ(validate_svg_raster_size(tree, box, 10, 10, "fill", 1.5f, 0.5f).error().message(),
            "vector image: invalid SVG raster scale or alignment");
  // A zero box width makes the scale 10 / 0 infinite, which is reported with the same text as a
  // bad alignment.
  EXPECT_EQ(validate_svg_raster_size(tree, ElementBox{0, 0, 0, 10}, 10, 10, "fill", 0.5f, 0.5f).error().message(),
            "vector image: invalid SVG raster scale or alignment");
}

TEST(SvgRaster, NativeSizeBudgetOfBakedResources) {
  SvgProject project({{"a.svg", svg(10, 10, "")}});
  // 1024 x 1024 at 32 bits is exactly 4 MiB; at 16 bits 2 MiB of pixels and 1 MiB of alpha.
  EXPECT_TRUE(
      rasterize_svg_for_resource(project.reads(), "a.svg", 1024, 1024, true, 1, SvgFit{}, std::nullopt).has_value());
  // Row alignment 0 is passed here on purpose: it must act like 1 and not divide by zero.
  EXPECT_TRUE(
      rasterize_svg_for_resource(project.reads(), "a.svg", 1024, 1024, false, 0, SvgFit{}, std::nullopt).has_value());
  // Alignment 8192 doubles each 4096 byte row, so the size that just fitted above becomes 8 MiB.
  EXPECT_EQ(rasterize_svg_for_resource(project.reads(), "a.svg", 1024, 1024, true, 8192, SvgFit{}, std::nullopt)
                .error()
                .message(),
            "vector image: SVG raster native pixels exceed the 4 MiB budget; reduce w/h or stride alignment");
  // At 65536 x 1 the pixels take only 256 KiB, well within the byte budget, so it is the side
  // limit of 65535 that refuses it. The height case mirrors this.
  EXPECT_EQ(
      rasterize_svg_for_resource(project.reads(), "a.svg", 65536, 1, true, 1, SvgFit{}, std::nullopt).error().message(),
      "vector image: invalid SVG raster width");
  EXPECT_EQ(
      rasterize_svg_for_resource(project.reads(), "a.svg", 1, 65536, true, 1, SvgFit{}, std::nullopt).error().message(),
      "vector image: invalid SVG raster height");
}

}  // namespace
}  // namespace kav
