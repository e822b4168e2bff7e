/*
 * Compiles small SVG strings through the vector compiler and checks the outcome byte by byte,
 * field by field or by exact error text. The drawing passes from svg() through tree_of() to
 * compile(), and compile_error() reduces the same result to its message. Payloads that compile are
 * then handed to the parser, the dimming function and the morph merge, so those tests work on real
 * compiler output. The byte layout that the offsets rely on is an 8-byte header, then for each
 * painted path a 12-byte block header, 2 bytes per contour end and 12 bytes per point.
 */
#include <string>

#include <gtest/gtest.h>

#include "compiler/support/hash.h"
#include "compiler/vector/vector.h"
#include "compiler/vector/vector_test_support.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

using kav::testing::tree_of;

// The root has no viewBox, so the numbers in `body` are canvas units. std::to_string writes six
// decimals: 10.5 becomes '10.500000'.
std::string svg(float w, float h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
         "'>" + body + "</svg>";
}

// Without a box the whole canvas is compiled, from the origin to the tree's own size. When the
// text cannot be read, tree_of records the failure and returns an empty tree, so the compile still
// runs but the test already counts as failed.
VectorResult<CompiledResource> compile(const std::string& text, std::optional<std::string_view> target = std::nullopt,
                                    std::optional<ElementBox> box = std::nullopt,
                                    std::optional<std::pair<std::uint32_t, std::uint32_t>> canvas = std::nullopt) {
  const SvgTree tree = tree_of(text);
  return compile_svg_tree_vector("t.svg", tree, target,
                                 box.value_or(ElementBox{0, 0, tree.width, tree.height}), canvas);
}

// An empty result means that the compile succeeded, so comparing with "" is how the tests below
// assert that a drawing is accepted.
std::string compile_error(const std::string& text, std::optional<std::string_view> target = std::nullopt,
                          std::optional<ElementBox> box = std::nullopt,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> canvas = std::nullopt) {
  auto payload = compile(text, target, box, canvas);
  return payload ? std::string() : payload.error().message();
}

// The shifts work on the unsigned value, so a negative number gives its two's complement bytes.
// For example 5 * 65536 is 0x00050000 and becomes 00 00 05 00.
std::vector<std::uint8_t> le32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

// Builds one 12-byte point: x and y as little-endian 16.16 numbers, the tag, then three zero
// bytes. The casts cut towards zero, which loses nothing for the whole numbers used here: x = 10
// becomes 655360, or 00 00 0A 00.
std::vector<std::uint8_t> point(float x, float y, std::uint8_t tag) {
  std::vector<std::uint8_t> out = le32(static_cast<std::int32_t>(x * 65536));
  for (std::uint8_t b : le32(static_cast<std::int32_t>(y * 65536))) out.push_back(b);
  out.insert(out.end(), {tag, 0, 0, 0});
  return out;
}

TEST(VectorCompile, EmptyDrawingIsTheBareHeader) {
  auto payload = compile(svg(10, 10, ""));
  ASSERT_TRUE(payload.has_value());
  // Byte 4 holds the version and byte 6 starts the path count, which is 0 here.
  EXPECT_EQ(payload->payload, (std::vector<std::uint8_t>{'K', 'S', 'V', '1', 1, 0, 0, 0}));
  EXPECT_EQ(payload->width, 10u);
  // Painting nothing is accepted for a whole drawing but is an error for a selected element. The
  // painted path beside the empty group must not count towards the selection.
  EXPECT_EQ(compile_error(svg(10, 10, "<g id='empty'/><path id='p' d='M0 0H1V1Z'/>"), "empty"),
            "vector image: selected SVG element has no supported painted paths");
}

TEST(VectorCompile, ResourceCarriesTheVectorCodesSizeAndHash) {
  auto resource = compile(svg(10.5f, 7, "<path d='M0 0L10 0L5 7Z'/>"));
  ASSERT_TRUE(resource.has_value()) << resource.error().message();
  // The payload, size and hash are derived from the result itself, so this test checks that the
  // fields agree with each other; the golden test below pins the bytes. Comparing the whole struct
  // also requires each field not set here to keep its default.
  CompiledResource want;
  want.source_path = "t.svg";
  want.payload = resource->payload;
  want.raw_size = static_cast<std::uint32_t>(resource->payload.size());
  want.content_hash = crc32(resource->payload);
  want.width = 11;  // the intrinsic canvas rounds up
  want.height = 7;
  want.pixel_format = static_cast<std::uint8_t>(common::pixel_format::argb8888);
  want.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::straight);
  want.codec = static_cast<std::uint8_t>(common::codec::vector);
  want.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::decode_lru);
  EXPECT_EQ(*resource, want);
  // An explicit canvas replaces the drawing's own 10 by 10 size, and the two axes need not keep
  // its proportions.
  auto canvas = compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z'/>"), std::nullopt, std::nullopt, std::pair{300u, 20u});
  ASSERT_TRUE(canvas.has_value());
  EXPECT_EQ(canvas->width, 300u);
  EXPECT_EQ(canvas->height, 20u);
}

TEST(VectorCompile, ClosedTriangleGoldenBytes) {
  auto payload = compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z' fill='#ff0000'/>"));
  ASSERT_TRUE(payload.has_value()) << payload.error().message();
  // Colours are stored as blue, green, red, alpha, so opaque red is 00 00 FF FF. The closing Z
  // adds no point: the triangle has three, not four.
  std::vector<std::uint8_t> want{'K', 'S', 'V', '1', 1, 0, 1, 0,
                                 0x00, 0x00, 0xFF, 0xFF, 3, 0, 1, 0, 0, 0, 0, 0,  // colour, 3 points, 1 contour
                                 2, 0};                                            // the contour ends at point 2
  for (auto p : {point(0, 0, 1), point(10, 0, 1), point(5, 10, 1)}) want.insert(want.end(), p.begin(), p.end());
  EXPECT_EQ(payload->payload, want);
  auto layout = parse_vector_payload(payload->payload);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->path_count, 1);
  // The points start after the 8-byte file header, the 12-byte path header and one 2-byte contour
  // end: 8 + 12 + 2 = 22.
  EXPECT_EQ(layout->paths[0].points_offset, 22u);
}

TEST(VectorCompile, CurvesKeepTheirTags) {
  // The first path paints neither fill nor stroke and so must leave no block behind. If it did,
  // the offsets below would land in the wrong block.
  auto payload = compile(svg(20, 20, "<path d='M0 0Q5 5 10 0C12 2 14 2 16 0' fill='none' stroke='none'/>"
                                     "<path d='M0 0Q5 5 10 0C12 2 14 2 16 0'/>"));
  ASSERT_TRUE(payload.has_value()) << payload.error().message();
  const std::size_t first = 8 + 12 + 2;
  // Tag 1 marks a point on the outline, 0 a quadratic control point and 2 a cubic control point.
  // The path gives the start, one control and an end for Q, then two controls and an end for C.
  const std::uint8_t want_tags[] = {1, 0, 1, 2, 2, 1};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // A point takes 12 bytes and its tag follows the two 4-byte coordinates, hence the step of 12
    // and the offset of 8.
    EXPECT_EQ(payload->payload[first + i * 12 + 8], want_tags[i]);
  }
  // The size is 22 + 72 = 94 bytes, which also proves that the unpainted path added nothing.
  EXPECT_EQ(payload->payload.size(), first + 6 * 12);
}

TEST(VectorCompile, GroupOpacityOfOnePaintGoesIntoItsAlpha) {
  auto payload = compile(svg(10, 10, "<g opacity='0.5'><path d='M0 0H10V10Z' fill='#102030'/></g>"));
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(payload->payload.begin() + 8, payload->payload.begin() + 12),
            (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 128}));  // 127.5 rounds away from zero
  // The path has the default black fill and a red stroke, so the group holds two paints. Putting
  // the opacity into each alpha would let the fill show through the stroke where they overlap,
  // which group opacity must not do, so the compiler refuses.
  EXPECT_EQ(compile_error(svg(10, 10, "<g id='two' opacity='0.5'><path d='M1 1H9V9Z' stroke='red'/></g>")),
            "vector image: SVG group 'two': multi-paint group opacity requires unsupported compositing; use an "
            "Image with svg_mode: \"raster\" to bake static artwork at fixed w/h, or simplify to solid paths for "
            "vector morphing/tint");
}

TEST(VectorCompile, CompositingRefusals) {
  struct Case {
    std::string body;
    std::string error;
  };
  const std::string advice = " requires unsupported compositing; use an Image with svg_mode: \"raster\" to bake "
                             "static artwork at fixed w/h, or simplify to solid paths for vector morphing/tint";
  // The clips cover two separate reasons for refusal: a circle is not a rectangle, and the second
  // clip is a rectangle but ends at x = 10 while the path reaches 11. A group without an id is
  // reported as '(root or unnamed)'.
  const Case cases[] = {
      {"<g style='mix-blend-mode: multiply'><path d='M0 0H1V1Z'/></g>",
       "vector image: SVG group '(root or unnamed)': blend mode" + advice},
      {"<clipPath id='c'><circle cx='5' cy='5' r='5'/></clipPath><g id='k' clip-path='url(#c)'><path d='M0 0H1V1Z'/></g>",
       "vector image: SVG group 'k': clipping" + advice},
      {"<clipPath id='c'><rect width='10' height='10'/></clipPath><g clip-path='url(#c)'><path d='M0 0H11V1Z'/></g>",
       "vector image: SVG group '(root or unnamed)': clipping" + advice},
      {"<linearGradient id='g'><stop offset='0'/><stop offset='1' stop-color='red'/></linearGradient>"
       "<path id='p' d='M0 0H1V1Z' fill='url(#g)'/>",
       "vector image: SVG path 'p': only solid SVG fills and strokes are supported (linear gradient); use an Image "
       "with svg_mode: \"raster\" to bake static artwork at fixed w/h, or simplify to solid paths for vector "
       "morphing/tint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(compile_error(svg(10, 10, c.body)), c.error);
  }
  // A rectangle clip around everything it clips changes nothing.
  EXPECT_EQ(compile_error(svg(10, 10, "<clipPath id='c'><rect width='10' height='10'/></clipPath>"
                                      "<g clip-path='url(#c)'><path d='M1 1H9V9Z'/></g>")),
            "");
  // So is a nested viewport's own clip.
  EXPECT_EQ(compile_error(svg(10, 10, "<svg width='10' height='10'><path d='M1 1H9V9Z'/></svg>")), "");
}

TEST(VectorCompile, ViewportToleranceIsOneThousandth) {
  EXPECT_EQ(compile_error(svg(10, 10, "<path d='M0 0H10.001V10Z'/>")), "");
  EXPECT_EQ(compile_error(svg(10, 10, "<path d='M0 0H10.002V10Z'/>")),
            "vector image: SVG paints outside its viewport; element selection does not bypass viewport clipping");
  // The path reaches 6, inside the 10 by 10 drawing but outside the 5 by 5 box. The box is
  // therefore checked separately from the viewport and has its own message.
  EXPECT_EQ(compile_error(svg(10, 10, "<path d='M0 0H6V6Z'/>"), std::nullopt, ElementBox{0, 0, 5, 5}),
            "vector image: SVG paints outside its viewport; inset the path/stroke or expand the viewBox");
}

TEST(VectorCompile, BudgetsOfPathsPointsAndCanvas) {
  std::string many;
  for (int i = 0; i < 128; ++i) many += "<path d='M0 0H1V1Z'/>";
  // Exactly 128 paths still fit; the limit is passed only by the 129th.
  EXPECT_EQ(compile_error(svg(10, 10, many)), "");
  EXPECT_EQ(compile_error(svg(10, 10, many + "<path d='M0 0H1V1Z'/>")), "vector image: SVG exceeds 128 painted paths");
  // A stroke is a path block of its own.
  EXPECT_EQ(compile_error(svg(10, 10, many + "<path d='M0 1H1' fill='none' stroke='red'/>")),
            "vector image: SVG exceeds 128 painted paths");
  std::string points = "M0 0";
  // The start and 8192 line ends make 8193 points, one over the limit. The line ends all coincide,
  // so repeated points must be counted too.
  for (int i = 0; i < 8192; ++i) points += "L1 1";
  EXPECT_EQ(compile_error(svg(10, 10, "<path d='" + points + "'/>")), "vector image: SVG exceeds 8192 outline points");
  EXPECT_EQ(compile_error(svg(16385, 10, "")), "vector image: SVG intrinsic size must be within 1..16384");
  // The drawing itself is 10 by 10; the refusal comes from the zero width of the requested canvas,
  // which is held to the same range.
  EXPECT_EQ(compile_error(svg(10, 10, ""), std::nullopt, std::nullopt, std::pair{0u, 10u}),
            "vector image: SVG intrinsic size must be within 1..16384");
}

// The box is 0.0005 wide and the canvas 16384, a scale of 32768000. The path's right edge lies
// 0.0014 past the box's left edge, within the tolerance of 0.001 beyond the box, and lands near
// 45875, above the 16.16 limit of just under 32768.
TEST(VectorCompile, FixedPointRangeIsCheckedNotWrapped) {
  // A tiny box inside the tolerance, stretched onto a large canvas.
  EXPECT_EQ(compile_error(svg(20, 10, "<path d='M10 0H10.0014V10H10Z'/>"), std::nullopt,
                          ElementBox{10, 0, 0.0005f, 10}, std::pair{16384u, 16384u}),
            "vector image: SVG coordinate exceeds signed 16.16 range");
}

TEST(VectorCompile, DashBudgetIsEstimatedBeforeDashing) {
  // A single dash length also serves as the gap, so a 100-unit line with 0.001 dashes would give
  // about 50000 dashes, far over the budget.
  EXPECT_EQ(compile_error(svg(100, 100, "<path d='M0 50H100' stroke='red' stroke-dasharray='0.001' fill='none'/>")),
            "vector image: SVG dash expansion exceeds the 8192 segment budget; increase dash spacing or simplify the path");
  // Here the line has five dashes, and they share one path block instead of taking one each from
  // the path budget.
  auto dashed = compile(svg(100, 100, "<path d='M0 50H100' stroke='red' stroke-dasharray='10 10' fill='none'/>"));
  ASSERT_TRUE(dashed.has_value()) << dashed.error().message();
  auto layout = parse_vector_payload(dashed->payload);
  EXPECT_EQ(layout->path_count, 1);
}

TEST(VectorPayloadValidation, RefusesMalformedPayloads) {
  // Each case below damages its own copy of this valid one-path payload, so only the damage can
  // cause the error.
  auto payload = compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z'/>"));
  ASSERT_TRUE(payload.has_value());
  std::vector<std::uint8_t> extra = payload->payload;
  extra.push_back(0);
  EXPECT_EQ(parse_vector_payload(extra).error(), "compiled vector payload has trailing bytes");
  std::vector<std::uint8_t> v3 = payload->payload;
  v3[4] = 3;
  EXPECT_EQ(parse_vector_payload(v3).error(), "unsupported compiled vector version 3");
  EXPECT_EQ(parse_vector_payload(std::vector<std::uint8_t>{'K', 'S', 'V'}).error(),
            "invalid compiled vector header");
  // Fourteen bytes leave the 8-byte file header whole and only 6 of the 12 bytes of the first path
  // header.
  std::vector<std::uint8_t> cut(payload->payload.begin(), payload->payload.begin() + 14);
  EXPECT_EQ(parse_vector_payload(cut).error(), "compiled vector path 0 has a truncated header");
  // The byte removed is only padding of the last point, yet the point must be complete.
  std::vector<std::uint8_t> short_points(payload->payload.begin(), payload->payload.end() - 1);
  EXPECT_EQ(parse_vector_payload(short_points).error(), "compiled vector path 0 is truncated");
}

TEST(VectorPayloadDim, ScalesColoursAndKeepsAlpha) {
  auto payload = compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z' fill='#80ff40' fill-opacity='0.5'/>"));
  ASSERT_TRUE(payload.has_value());
  CompiledResource same = *payload;
  // An amount of 0 must change nothing at all, the content hash included.
  ASSERT_TRUE(dim_vector_payload_colors(same, 0).has_value());
  EXPECT_EQ(same, *payload);
  // An amount of 255 turns the colour black and leaves the alpha of 128 alone. The hash must
  // follow the changed bytes.
  ASSERT_TRUE(dim_vector_payload_colors(same, 255).has_value());
  EXPECT_EQ(same.content_hash, crc32(same.payload));
  EXPECT_NE(same.content_hash, payload->content_hash);
  EXPECT_EQ(std::vector<std::uint8_t>(same.payload.begin() + 8, same.payload.begin() + 12),
            (std::vector<std::uint8_t>{0, 0, 0, 128}));
  CompiledResource half = *payload;
  // An amount of 128 keeps 127/255 of each channel, rounded to nearest: blue 64 becomes 32 (0x20),
  // green 255 becomes 127 (0x7F) and red 128 becomes 64 (0x40).
  ASSERT_TRUE(dim_vector_payload_colors(half, 128).has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(half.payload.begin() + 8, half.payload.begin() + 12),
            (std::vector<std::uint8_t>{0x20, 0x7F, 0x40, 128}));
}

TEST(VectorPayloadMorph, MergesMatchingPayloads) {
  auto base = compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z'/>"));
  auto target = compile(svg(10, 10, "<path d='M0 0L10 0L5 5Z'/>"));
  ASSERT_TRUE(base && target);
  auto merged = merge_morph_vector_payloads(*base, *target);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  // Version 2 marks a payload whose points carry two positions; the compiler itself writes version
  // 1.
  EXPECT_EQ(merged->payload[4], 2);
  EXPECT_EQ(merged->raw_size, merged->payload.size());
  EXPECT_EQ(merged->content_hash, crc32(merged->payload));
  EXPECT_EQ(merged->width, base->width);
  EXPECT_EQ(merged->source_path, base->source_path);
  // Each of the three points grows from 12 to 20 bytes, because the target's x and y follow the
  // base point.
  EXPECT_EQ(merged->payload.size(), 8 + 12 + 2 + 3 * 20u);
  // The last point: base (5, 10), then the target's end (5, 5).
  const std::size_t last = 8 + 12 + 2 + 2 * 20;
  std::vector<std::uint8_t> want = point(5, 10, 1);
  for (std::uint8_t b : le32(5 * 65536)) want.push_back(b);
  for (std::uint8_t b : le32(5 * 65536)) want.push_back(b);
  EXPECT_EQ(std::vector<std::uint8_t>(merged->payload.begin() + last, merged->payload.end()), want);
  const VectorPayloadStats stats = vector_payload_stats(merged->payload);
  // A point with both of its positions counts once.
  EXPECT_EQ(stats.points, 3u);
  EXPECT_EQ(stats.paths, 1);
  EXPECT_TRUE(stats.morph);
  // A merged payload cannot serve as a base again: only two plain payloads can be merged.
  EXPECT_EQ(merge_morph_vector_payloads(*merged, *target).error().message(),
            "vector image: cannot merge compiled morph payloads");
}

TEST(VectorPayloadMorph, RefusesMismatchedShapes) {
  // Both drawings begin with the same triangle, so a mismatch in the second path is reported at
  // index 1.
  auto two = [](const std::string& second) { return compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z'/>" + second)); };
  auto base = two("<path d='M0 0H5V5Z'/>");
  auto more_contours = two("<path d='M0 0H5V5ZM6 6H7V7Z'/>");
  ASSERT_TRUE(base && more_contours);
  EXPECT_EQ(merge_morph_vector_payloads(*base, *more_contours).error().message(),
            "vector image: morph path 1: paints, fill rules and point/contour counts must match; export both "
            "states with matching line/quadratic/cubic segments and paints, and animate color separately");
  // Both paths have four points and one contour, so the count check passes and only the tags
  // differ. At point 1 the first has a line end (tag 1) and the second a quadratic control (tag
  // 0), which is the index in the message.
  auto line_then_quad = compile(svg(10, 10, "<path d='M0 0L5 0Q7 5 10 0Z'/>"));
  auto quad_then_line = compile(svg(10, 10, "<path d='M0 0Q2 5 5 0L10 0Z'/>"));
  ASSERT_TRUE(line_then_quad && quad_then_line);
  EXPECT_EQ(merge_morph_vector_payloads(*line_then_quad, *quad_then_line).error().message(),
            "vector image: morph path 0, point 1: segment types must match; export both states with matching "
            "line/quadratic/cubic segments");
  auto one = compile(svg(10, 10, "<path d='M0 0L10 0L5 10Z'/>"));
  EXPECT_EQ(merge_morph_vector_payloads(*base, *one).error().message(),
            "vector image: morph SVGs must have matching painted path counts; export both states from the same "
            "original paths");
}

}  // namespace
}  // namespace kav
