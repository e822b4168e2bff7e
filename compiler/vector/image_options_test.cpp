/*
 * Pins down how image objects' SVG options are accepted or refused, mostly by comparing exact
 * messages and codes, so rewording a message breaks these tests. Options are written as small JSON
 * objects and passed straight to the functions under test, with the facts about the image filled
 * in by hand. The option and check tests therefore use file names that need not exist. The canvas
 * layout test is different: it sets up a project holding a small drawing, because the placement
 * depends on the element's real geometry.
 */
#include "compiler/vector/image_options.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/vector/vector_codes.h"
#include "compiler/vector/vector_test_support.h"

namespace kav {
namespace {

using nlohmann::json;

// Returns the error text, or an empty string on success. Success covers both vector mode and a
// baked spec, so tests that care which one it was must call parse_svg_options themselves.
std::string parse_error(const json& object, const std::string& source = "a.svg") {
  auto parsed = parse_svg_options(object, source);
  return parsed ? std::string() : parsed.error().message();
}

TEST(SvgOptions, ModeNeedsAnSvgSourceAndOnlyRasterBakes) {
  EXPECT_EQ(parse_error(json::parse(R"({"svg_mode": "raster"})"), "a.png"),
            "vector image: svg_mode requires an SVG source");
  // Asking for the default mode is still refused on a PNG: the presence of the key is what counts.
  EXPECT_EQ(parse_error(json::parse(R"({"svg_mode": "vector"})"), "a.png"),
            "vector image: svg_mode requires an SVG source");
  // None of these is exactly "raster", so each parses without error and gives no spec. The
  // upper-case extension in "a.SVG" also shows that the source test ignores case, while the mode
  // test does not.
  for (const char* mode : {R"({"svg_mode": "RASTER"})", R"({"svg_mode": "bitmap"})", R"({"svg_mode": 1})", "{}"}) {
    SCOPED_TRACE(mode);
    auto parsed = parse_svg_options(json::parse(mode), "a.SVG");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->has_value());
  }
}

TEST(SvgOptions, BakedSvgsRefuseRuntimeOptions) {
  struct Case {
    const char* object;
    std::string error;
  };
  const std::string fixed = "vector image: svg_mode=raster needs fixed w/h and scale 1; choose the baked size "
                            "explicitly or keep vector mode";
  // Each row adds one thing to a raster object; an empty error means the row must be accepted. The
  // two accepted rows sit on boundaries: a scale of exactly 1.0, and a position of 0.
  const Case cases[] = {
      {R"({"svg_mode": "raster", "tint": "#fff"})",
       "vector image: svg_mode=raster bakes static bitmap content; remove svg_layout/morph/tint or keep vector mode"},
      {R"({"svg_mode": "raster", "scale": 2})", fixed},
      {R"({"svg_mode": "raster", "scalable": true})", fixed},
      {R"({"svg_mode": "raster", "__kav_dynamic": {"w": {"min": 1, "max": 9, "default": 5}}})", fixed},
      {R"({"svg_mode": "raster", "scale": 1.0})", ""},
      {R"({"svg_mode": "raster", "fit": "native", "position_x": 0})", ""},
      {R"({"svg_mode": "raster", "position_x": 1.5})", "vector image: invalid SVG raster fit/alignment"},
      {R"({"svg_mode": "raster", "fit": "zoom"})", "vector image: invalid SVG raster fit/alignment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(parse_error(json::parse(c.object)), c.error);
  }
  auto spec = parse_svg_options(json::parse(R"({"svg_mode": "raster", "fit": "cover", "position_y": 0.25})"), "a.svg");
  // Both layers are checked before the double dereference below: the result must hold a value, and
  // the optional inside it must hold a spec.
  ASSERT_TRUE(spec.has_value() && spec->has_value());
  // "position_x" was left out, so the middle, 0.5, is expected for it.
  EXPECT_EQ(**spec, (SvgRasterSpec{"cover", 0.5, 0.25}));
}

// Index 3 has to show up in two places, inside the path text and as the separate object_index
// field.
TEST(SvgOptions, RasterDiagnosticCarriesPathAndProperty) {
  const Diagnostic d = svg_raster_option_diagnostic(svg_raster_fit_error(), 3);
  EXPECT_EQ(d.code, "KAVC-RS-SVG-RASTER");
  EXPECT_EQ(d.message, "vector image: invalid SVG raster fit/alignment");
  EXPECT_EQ(d.path, "$.objects[3].svg_mode");
  EXPECT_EQ(d.object_index, 3u);
  EXPECT_EQ(d.property, "svg_mode");
}

TEST(VectorImageChecks, MorphElementTintAndSize) {
  // Neither fact set has a resolved morph_to, so the morph checks below fall back to the
  // "morph_to" string in the object.
  const VectorImageFacts vector{"image", "a.svg", std::nullopt, true};
  const VectorImageFacts png{"image", "a.png", std::nullopt, false};
  // Turns "no finding" into an empty string, so passing and failing cases can be compared in the
  // same way.
  auto code = [](const std::optional<Diagnostic>& d) { return d ? d->code : std::string(); };
  EXPECT_EQ(code(check_vector_morph(json::parse(R"({"morph": 50})"), vector)), "KAVC-RS-VECTOR-MORPH");
  EXPECT_EQ(code(check_vector_morph(json::parse(R"({"morph": 50, "warp_grid": [1]})"), vector)), "");
  EXPECT_EQ(code(check_vector_morph(json::parse(R"({"morph_to": "b.svg"})"), vector)), "");
  // Both ends must be SVGs: this case has a wrong end shape, and the next one a wrong source.
  EXPECT_EQ(code(check_vector_morph(json::parse(R"({"morph_to": "b.png"})"), vector)), "KAVC-RS-VECTOR-MORPH");
  EXPECT_EQ(code(check_vector_morph(json::parse(R"({"morph_to": "b.svg"})"), png)), "KAVC-RS-VECTOR-MORPH");
  const auto element = check_vector_element(json::parse(R"({"svg_element": ""})"), vector);
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element->message, "svg_element requires an SVG image and a non-empty element id");
  // The checks leave the path and object index unset, unlike svg_raster_option_diagnostic, which
  // fills in both.
  EXPECT_FALSE(element->path.has_value());
  EXPECT_FALSE(element->object_index.has_value());
  EXPECT_EQ(code(check_vector_tint(json::parse(R"({"tint": "#fff"})"), png)), "KAVC-RS-VECTOR-TINT");
  EXPECT_EQ(code(check_vector_tint(json::parse(R"({"tint": "#fff"})"), vector)), "");

  auto size = check_vector_size(json::parse(R"({"w": 100, "h": 50})"));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->max_w, 100);
  // The static width of 100 is fine by itself; the range's maximum of 20000 is what exceeds 16384.
  auto dynamic = check_vector_size(json::parse(R"({"w": 100, "h": 50, "__kav_dynamic": {"w": {"min": 1, "max": 20000, "default": 100}}})"));
  ASSERT_FALSE(dynamic.has_value());
  EXPECT_EQ(dynamic.error().message, "SVG target dimensions must remain within 1..16384; use visibility to hide an image");
}

// The 24-unit drawing is shown at 48, so everything doubles. The path spans x 10 to 21 and y 12 to
// 20, which becomes 20 to 42 and 24 to 40. Adding x = 5 and y = 7 gives the box 25, 31, 47, 47
// expected below.
TEST(VectorImageChecks, CanvasLayoutPlacesTheElement) {
  kav::testing::SvgProject project(
      {{"icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                    "<path id='n' d='M10 12H21V20Z'/></svg>"}});
  const VectorImageFacts facts{"image", "icon.svg", std::nullopt, true};
  auto none = vector_canvas_layout(project.reads(), json::parse(R"({"svg_layout": "content"})"), facts);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto placed = vector_canvas_layout(project.reads(), 
      json::parse(R"({"svg_layout": "canvas", "svg_element": "n", "x": 5, "y": 7, "w": 48, "h": 48})"), facts);
  ASSERT_TRUE(placed.has_value() && placed->has_value());
  EXPECT_EQ((*placed)->x0, 25);
  EXPECT_EQ((*placed)->y0, 31);
  EXPECT_EQ((*placed)->x1, 47);
  EXPECT_EQ((*placed)->y1, 47);
  // Twice the centre of 20 to 42, without the object's x of 5.
  EXPECT_EQ((*placed)->pivot_x2, 62);
  // The element exists, so the refusal comes from the fit alone.
  auto contain = vector_canvas_layout(project.reads(), 
      json::parse(R"({"svg_layout": "canvas", "svg_element": "n", "fit": "contain", "w": 48, "h": 48})"), facts);
  ASSERT_FALSE(contain.has_value());
  EXPECT_EQ(contain.error().code, "KAVC-RS-VECTOR-LAYOUT");
  // Here the options are valid and the failure comes from looking up the element; its message is
  // passed on unchanged, prefix included.
  auto missing = vector_canvas_layout(project.reads(), 
      json::parse(R"({"svg_layout": "canvas", "svg_element": "x", "w": 48, "h": 48})"), facts);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "vector image: SVG element 'x' was not found or has no visible geometry");
}

TEST(VectorCodes, AreUniqueAndPrefixed) { EXPECT_EQ(first_bad_code(kVectorCodes), ""); }

}  // namespace
}  // namespace kav
