// Glass panels and the build-time pictures behind the effect widgets: bands and their blits,
// blur taps, rounded corners, the refusals of unusable backdrops, image fitting and the
// RGB565 gradient dither.

#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <vector>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/support/test_support.h"
#include "compiler/widgets/effect_assets.h"
#include "compiler/widgets/glass.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"
#include "format/common.h"

namespace kav {
namespace {

using widget_test::Tables;

/// An opaque horizontal grey ramp of w x h.
kav::testing::Bytes glass_ramp(std::uint32_t w, std::uint32_t h) {
  kav::testing::Bytes rgba;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The integer ramp runs from 0 at the left column to 255 at the right: with w = 400, x = 399
      // gives 399 * 255 / 399 = 255. The max keeps a one-column picture from dividing by zero.
      // Alpha stays 255 because a glass backdrop with any other alpha is refused.
      const auto v = static_cast<std::uint8_t>(x * 255 / std::max<std::uint32_t>(w - 1, 1));
      rgba.insert(rgba.end(), {v, v, static_cast<std::uint8_t>(255 - v), 255});
    }
  return rgba;
}

// Holds what a panel needs outside its scene text: a directory with the backdrop pictures and the
// registry that receives the rendered bands. Tests make a new one for each case, since references
// add up in the registry and the counts checked afterwards assume it began empty.
struct GlassScene {
  kav::testing::TempDir dir;
  ResourceRegistry registry = resource_context_new({}, FontCodec::A8, 2, 0, 4, AutoCodecConfig{}, 1);

  GlassScene() {
    // The picture has the same size as the backdrop object that glass_objects writes, so fitting
    // it there changes no proportions.
    const auto png = kav::testing::rgba_png(400, 200, glass_ramp(400, 200));
    dir.write("back.png", std::string(png.begin(), png.end()));
    // The 2:1 shape matters: contained in a square box it leaves transparent rows, which the
    // opacity check on the backdrop must catch.
    const auto wide = kav::testing::rgba_png(100, 50, glass_ramp(100, 50));
    dir.write("wide.png", std::string(wide.begin(), wide.end()));
  }

  // Lowers the object at `index` the way the front end would, with results left in `t` and in the
  // registry. Refusals arrive as diagnostics in `t`, so callers check those and not a return
  // value.
  void lower(Tables& t, std::uint64_t index, std::uint8_t pixel_format = kPixelFormatRgb888,
             std::span<const std::uint64_t> object_order = {}) {
    // Image paths in the scene are resolved against this file's directory, so "back.png" finds the
    // picture written by the constructor. The scene file itself need not exist.
    t.file = dir / "scene.json";
    t.pixel_format = pixel_format;
    WidgetLoweringInput input = t.input(index);
    // Without a registry the lowering stops with a diagnostic about image resources before it
    // stores a band.
    input.resources = &registry;
    // Unless a test gives the front end's order, the objects stand as written.
    std::vector<std::uint64_t> written(t.objects.size());
    std::iota(written.begin(), written.end(), 0);
    // The backdrop search walks this order and stops at the panel, so an empty order would make
    // every named backdrop look missing. The span only views `written`, which therefore has to
    // live until the lowering below returns.
    input.object_order = object_order.empty() ? std::span<const std::uint64_t>(written) : object_order;
    // True is expected for refused panels as well: it says the object was taken as a widget, not
    // that it was accepted.
    EXPECT_TRUE(lower_widget_object(input));
  }
};

// Builds a scene with the backdrop as object 0 at the origin and the panel as object 1 at (50,
// 50). Both arguments are raw JSON members placed after a comma, so neither may be empty. Passing
// `backdrop` replaces the default fit, and a backdrop without a fit is stretched.
std::string glass_objects(const std::string& panel, const std::string& backdrop = R"("fit":"fill")") {
  // The name is added only when the panel text has no "backdrop" of its own, which lets a case
  // supply a wrong name or a wrong type without writing the key twice.
  const std::string name = panel.find("\"backdrop\"") == std::string::npos ? R"("backdrop":"bg",)" : "";
  return R"([{"type":"image","name":"bg","image":"back.png","w":400,"h":200,)" + backdrop +
         R"(},{"type":"glass",)" + name + R"("x":50,"y":50,)" + panel + "}]";
}

// Checks the draw items from end to end: how the pane is cut, where each band lands and which blit
// it gets. A band is drawn opaque only if its stored pixels are opaque and the panel's opacity is
// 255.
TEST(GlassWidget, ThreeBandsWithRoundedCorners) {
  struct Case {
    std::string panel;
    std::vector<DrawBox> boxes;
    std::vector<bool> opaque;
  };
  // The default radius is 16, so a 100-row pane is cut at rows 16 and 84, which at y = 50 become
  // 66 and 134. In the 20 x 20 pane the radius is held to 10, two corner bands would use up all 20
  // rows, and one band with alpha remains. Opacity 200 turns even the middle band into an alpha
  // blit, and radius 0 leaves a single opaque band.
  const Case cases[] = {
      {R"("w":300,"h":100)", {{50, 50, 350, 66}, {50, 66, 350, 134}, {50, 134, 350, 150}}, {false, true, false}},
      {R"("w":300,"h":100,"opacity":200)", {{50, 50, 350, 66}, {50, 66, 350, 134}, {50, 134, 350, 150}},
       {false, false, false}},
      {R"("w":300,"h":100,"radius":0)", {{50, 50, 350, 150}}, {true}},
      {R"("w":20,"h":20)", {{50, 50, 70, 70}}, {false}},
      // The pane as its backdrop's own child, as a component whose first object is the backdrop
      // places it: the two never move apart.
      {R"("w":20,"h":20,"parent":0)", {{50, 50, 70, 70}}, {false}},
      {R"("w":300,"h":100,"blur":0,"tint_opacity":0)", {{50, 50, 350, 66}, {50, 66, 350, 134}, {50, 134, 350, 150}},
       {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    GlassScene scene;
    Tables t(glass_objects(c.panel));
    scene.lower(t, 1);
    EXPECT_TRUE(t.diagnostics.empty()) << (t.diagnostics.empty() ? "" : t.diagnostics[0].message);
    // The sizes must agree before the loop indexes both lists, hence an assertion that ends the
    // test.
    ASSERT_EQ(t.items.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(t.items[i].box, c.boxes[i]) << i;
      EXPECT_EQ(std::holds_alternative<BlitOpaque>(t.items[i].params), c.opaque[i]) << i;
      if (!c.opaque[i]) {
        EXPECT_NE(std::get_if<BlitAlpha>(&t.items[i].params), nullptr);
      }
    }
    // One reference is registered for each band, in the same pass that emits its draw item.
    EXPECT_EQ(scene.registry.resource_refs.size(), c.boxes.size());
    // The lowering also records the panel's absolute origin. The backdrop sits at (0, 0), so the
    // panel that is its child lands at the same place as the one beside it.
    EXPECT_EQ(t.origins[1], (ObjectOrigin{50, 50}));
  }
}

// The backdrop is looked for in the order the scene was expanded: an image a use made, which
// expansion appended after the panel, stands before it when the use is written first.
TEST(GlassWidget, TheBackdropIsLookedForInTheOrderTheSceneWasExpanded) {
  // The image has the highest index but the panel is object 1, so index order and expansion order
  // disagree about which comes first.
  const std::string objects = R"([{"type":"container","w":400,"h":200},
      {"type":"glass","parent":0,"backdrop":"bg","x":50,"y":50,"w":40,"h":30},
      {"type":"image","name":"bg","parent":0,"image":"back.png","w":400,"h":200,"fit":"fill"}])";
  // These are object indices in the order they stand: here the walk meets image 2 before it
  // reaches panel 1. In the order below it stops at the panel and image 2 is not seen.
  const std::vector<std::uint64_t> use_first{0, 2, 1};
  const std::vector<std::uint64_t> as_written{0, 1, 2};
  for (const auto& order : {use_first, as_written}) {
    SCOPED_TRACE(::testing::PrintToString(order));
    GlassScene scene;
    Tables t(objects);
    scene.lower(t, 1, kPixelFormatRgb888, order);
    if (order == use_first) {
      // The streamed message is evaluated only when the expectation fails, and then the list has a
      // front element.
      EXPECT_TRUE(t.diagnostics.empty()) << t.diagnostics.front().message;
      EXPECT_FALSE(t.items.empty());
      continue;
    }
    ASSERT_EQ(t.diagnostics.size(), 1u);
    EXPECT_EQ(t.diagnostics[0].message, "$.objects[1]: backdrop must precede glass");
  }
}

// Each scene breaks one rule and must give exactly one diagnostic and no draw item. Since the
// lowering returns at the first rule broken, a case has to satisfy the checks that come before the
// one it aims at.
TEST(GlassWidget, RefusedPanels) {
  struct Case {
    std::string objects;
    std::string text;
  };
  const std::string unmodified = "glass requires an unmodified static image backdrop with the same parent";
  const std::string fit = "glass must fit inside its backdrop; glass bounds 1..512, backdrop bounds 1..2048";
  // Some cases depend on their numbers. A 400-wide panel at x = 50 ends at 450, past the 400-wide
  // backdrop. The 4000-wide backdrop is refused on its bounds before "x.png" is read. The 100 x 50
  // picture contained in 400 x 400 fills only 200 rows, and the opacity check covers the whole
  // backdrop, not just the part under the panel. At x = 32760 the panel fits its backdrop, but its
  // right edge, 32780, is past the 16-bit limit of 32767.
  const Case cases[] = {
      {glass_objects(R"("w":10,"h":10,"backdrop":3)"), "glass requires a backdrop name"},
      {glass_objects(R"("w":10,"h":10,"backdrop":"none")"), "backdrop must precede glass"},
      {glass_objects(R"("w":10,"h":10)", R"("rotation":10)"), unmodified},
      {glass_objects(R"("w":10,"h":10)", R"("bind":"b")"), unmodified},
      {glass_objects(R"("w":10,"h":10)", R"("opacity":200)"), unmodified},
      {R"([{"type":"image","name":"bg","image":"back.png","w":400,"h":200,"fit":"fill","parent":2},
           {"type":"glass","backdrop":"bg","w":10,"h":10},{"type":"container","w":400,"h":200}])",
       unmodified},
      {glass_objects(R"("w":400,"h":10)"), fit},
      {glass_objects(R"("w":513,"h":10)"), fit},
      {glass_objects(R"("w":10,"h":10,"blur":33)"), "blur: expected 0..32"},
      {glass_objects(R"("w":10,"h":10,"radius":-1)"), "radius: expected 0..128"},
      {glass_objects(R"("w":10,"h":10,"tint_opacity":2.5)"), "tint_opacity: expected 0..255"},
      {glass_objects(R"("w":10,"h":10)", R"("fit":"tile")"), "unsupported backdrop fit or position"},
      {glass_objects(R"("w":10,"h":10)", R"("image_x":3)"), "unsupported backdrop fit or position"},
      {glass_objects(R"("w":10,"h":10)", R"("fit":"cover","position_x":0.2)"),
       "glass backdrop requires centered image alignment"},
      {glass_objects(R"("w":10,"h":10,"tint_color":"blue")"), R"(invalid color "blue"; expected #RRGGBB or #RRGGBBAA)"},
      {R"([{"type":"image","name":"bg","w":400,"h":200},{"type":"glass","backdrop":"bg","w":10,"h":10}])",
       "backdrop needs an image path"},
      {R"([{"type":"image","name":"bg","image":"wide.png","w":400,"h":400,"fit":"contain"},
           {"type":"glass","backdrop":"bg","w":10,"h":10}])",
       "glass backdrop must be opaque after fitting"},
      {R"([{"type":"image","name":"bg","image":"x.png","w":4000,"h":200},{"type":"glass","backdrop":"bg","w":10,"h":10}])",
       fit},
      {R"([{"type":"image","name":"bg","image":"back.png","x":32760,"w":400,"h":200},
           {"type":"glass","backdrop":"bg","x":32760,"w":20,"h":20,"radius":0}])",
       "invalid glass bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    GlassScene scene;
    Tables t(c.objects);
    scene.lower(t, 1);
    // The bounds refusal comes from inside the band loop, after the image is stored. That case
    // uses radius 0, so there is one band and no earlier item can have been emitted.
    EXPECT_TRUE(t.items.empty());
    ASSERT_EQ(t.diagnostics.size(), 1u);
    EXPECT_EQ(t.diagnostics[0].code, "KAVC-GLASS");
    EXPECT_EQ(t.diagnostics[0].message, "$.objects[1]: " + c.text);
  }
}

TEST(GlassWidget, MissingBackdropFileNamesItsPath) {
  GlassScene scene;
  Tables t(R"([{"type":"image","name":"bg","image":"gone.png","w":400,"h":200},
               {"type":"glass","backdrop":"bg","w":10,"h":10}])");
  scene.lower(t, 1);
  ASSERT_EQ(t.diagnostics.size(), 1u);
  // Only the start of the message is compared, because the reason after the path comes from the
  // image loader.
  const std::string prefix = "$.objects[1]: " + (scene.dir / "gone.png").string() + ": ";
  EXPECT_EQ(t.diagnostics[0].message.substr(0, prefix.size()), prefix);
  // The load fails before any band is cut, so nothing may have reached the registry.
  EXPECT_TRUE(scene.registry.resource_refs.empty());
}

// At tint opacity 255 the mix is (p * 0 + 0 * 255 + 127) / 255 = 0 for each colour channel. The
// tint leaves alpha alone, so with radius 0 the pane stays one opaque band, stored as one image.
TEST(GlassWidget, BlackTintCoversEveryPixel) {
  GlassScene scene;
  Tables t(glass_objects(R"("w":30,"h":10,"radius":0,"tint_color":"#000000","tint_opacity":255)"));
  scene.lower(t, 1);
  EXPECT_TRUE(t.diagnostics.empty());
  ASSERT_EQ(scene.registry.images.size(), 1u);
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<BlitOpaque>(t.items[0].params));
}

TEST(GlassWidget, BlurTaps) {
  // For sigma 12 the formula gives 77.67, truncated to 77. For sigma 1 it gives 4.33, truncated to
  // 4 and then raised to 5, since an even count would have no centre tap.
  EXPECT_EQ(glass_blur_kernel(12).size(), 77u);
  EXPECT_EQ(glass_blur_kernel(1).size(), 5u);
  EXPECT_EQ(glass_blur_kernel(32).size(), 211u);
  double sum = 0;
  for (double w : glass_blur_kernel(12)) sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // A flat picture stays flat however far the blur reaches past its edges.
  DecodedImage flat{8, 8, ChannelLayout::Rgba, {}};
  for (int i = 0; i < 64; ++i) flat.samples.insert(flat.samples.end(), {10, 20, 30, 255});
  // The 77 taps reach 38 pixels to each side of an 8 x 8 picture, so most samples are repeated
  // edge pixels. The 4 x 4 result has 64 bytes, compared with the first 16 pixels of the source.
  // Rounding to nearest matters here: a weighted sum just under 10 must still give 10.
  EXPECT_EQ(glass_blurred_region(flat, 12, 2, 2, 4, 4).samples, std::vector<std::uint8_t>(
                                                                      std::begin(flat.samples),
                                                                      std::begin(flat.samples) + 64));
}

TEST(GlassWidget, BandsAndCorners) {
  using Bands = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // The arguments are height, radius, width. The width counts too, because the radius is limited
  // to half the shorter side.
  EXPECT_EQ(glass_bands(100, 16, 300), (Bands{{0, 16}, {16, 84}, {84, 100}}));
  EXPECT_EQ(glass_bands(100, 0, 300), (Bands{{0, 100}}));
  // The radius is held to 10, and 2 * 10 is not less than the 20 rows, so no middle band is left
  // to split off.
  EXPECT_EQ(glass_bands(20, 16, 20), (Bands{{0, 20}}));
  // Alpha starts at 255 everywhere, so each value read below is the coverage times 255, rounded.
  DecodedImage square{40, 40, ChannelLayout::Rgba, std::vector<std::uint8_t>(40 * 40 * 4, 255)};
  glass_round_corners(square, 10);
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return square.samples[(y * 40 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(20, 0), 255);  // the middle of an edge is near one edge only
  EXPECT_EQ(alpha(20, 20), 255);
  EXPECT_EQ(alpha(39, 39), 0);
  // Distances are taken from pixel centres: (2, 2) is 7.5 from the corner centre on both axes,
  // 10.61 in all, and 10.5 - 10.61 is below zero. One pixel further in, 6.5 on both axes gives
  // 9.19 and full coverage.
  EXPECT_EQ(alpha(2, 2), 0);
  EXPECT_EQ(alpha(3, 3), 255);
  EXPECT_EQ(alpha(2, 3), 147);  // 9.92 from the corner centre: coverage 0.575
}

TEST(EffectAssets, FittingModes) {
  kav::testing::TempDir dir;
  const auto png = kav::testing::rgba_png(100, 50, glass_ramp(100, 50));
  const auto path = dir.write("pic.png", std::string(png.begin(), png.end()));
  const auto contain = load_effect_image(FileReads(), path, 40, 40, "contain");
  ASSERT_TRUE(contain.has_value()) << contain.error();
  EXPECT_EQ(contain->width, 40u);
  EXPECT_EQ(contain->height, 40u);
  const auto alpha = [&](const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
    return image.samples[(y * image.width + x) * 4 + 3];
  };
  // The 100 x 50 picture is scaled by 0.4 to 40 x 20, which leaves 10 transparent rows above and
  // 10 below. The four probes sit on both sides of each boundary.
  EXPECT_EQ(alpha(*contain, 20, 9), 0);  // 40 x 20 centred at row 10
  EXPECT_EQ(alpha(*contain, 20, 10), 255);
  EXPECT_EQ(alpha(*contain, 20, 29), 255);
  EXPECT_EQ(alpha(*contain, 20, 30), 0);
  for (const char* mode : {"cover", "stretch"}) {
    SCOPED_TRACE(mode);
    const auto full = load_effect_image(FileReads(), path, 40, 40, mode);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->samples.size(), 40u * 40 * 4);
    // Column 0 is enough to show bars on either axis: side bars would clear all of it, and bars
    // above or below would clear its ends.
    for (std::uint32_t y = 0; y < 40; ++y) EXPECT_EQ(alpha(*full, 0, y), 255);
  }
  const auto same = load_effect_image(FileReads(), path, 100, 50, "contain");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->samples, glass_ramp(100, 50));  // already the size: copied unchanged
}

// The limit is inclusive, so the two files differ by a single byte. Neither is a real picture, and
// only the error text tells which step refused it.
TEST(EffectAssets, SourceLimitAndBadFiles) {
  kav::testing::TempDir dir;
  const auto exact = dir.write("exact.png", std::string(kEffectImageSourceLimit, 'x'));
  const auto over = dir.write("over.png", std::string(kEffectImageSourceLimit + 1, 'x'));
  const auto over_result = load_effect_image(FileReads(), over, 8, 8, "contain");
  ASSERT_FALSE(over_result.has_value());
  EXPECT_EQ(over_result.error(), "effect image source exceeds 2 MiB");
  const auto exact_result = load_effect_image(FileReads(), exact, 8, 8, "contain");
  ASSERT_FALSE(exact_result.has_value());  // read whole, then refused by the decoder
  EXPECT_NE(exact_result.error(), "effect image source exceeds 2 MiB");
  const auto png = kav::testing::rgba_png(4, 4, kav::testing::solid_rgba(16, 1, 2, 3));
  const auto svgz = dir.write("icon.svgz", std::string(png.begin(), png.end()));
  EXPECT_TRUE(load_effect_image(FileReads(), svgz, 8, 8, "contain").has_value());  // decoded by content, not as SVG
  const auto svg = dir.write("icon.SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)"
                                         R"(<rect width="8" height="8" fill="#ff0000"/></svg>)");
  // The upper-case suffix must not stop the SVG from being drawn. Its red fill shows as 255 in the
  // first sample, the red of the top left pixel.
  const auto raster = load_effect_image(FileReads(), svg, 8, 8, "contain");
  ASSERT_TRUE(raster.has_value()) << raster.error();
  EXPECT_EQ(raster->samples[0], 255);
  EXPECT_FALSE(load_effect_image(FileReads(), dir / "none.png", 8, 8, "contain").has_value());
}

TEST(EffectAssets, WorkingCopiesPastTheLimitAreRefused) {
  kav::testing::TempDir dir;
  const auto thin_png = kav::testing::rgba_png(1, 2000, kav::testing::solid_rgba(2000, 10, 20, 30));
  const auto thin = dir.write("thin.png", std::string(thin_png.begin(), thin_png.end()));
  struct Case {
    std::uint32_t width, height;
    std::string fit;
    std::string error;
  };
  // 65535 x 65535 is about 4.29 billion pixels against a limit of 67108864, which is 8192 x 8192.
  // In the cover case 2000 rows scaled 2048 times would be 4096000, yet the error reports 65535
  // rows, and 2048 x 65535 = 134215680 is still too many.
  const Case cases[] = {
      // Refused before the file is read or any pixel buffer is made.
      {65535, 65535, "contain", "effect image working copy of 65535x65535 pixels exceeds the limit of 67108864 pixels"},
      {65535, 65535, "stretch", "effect image working copy of 65535x65535 pixels exceeds the limit of 67108864 pixels"},
      // Covering a box with a one-pixel-wide source scales it 2048 times along its length.
      {2048, 2048, "cover", "effect image working copy of 2048x65535 pixels exceeds the limit of 67108864 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit);
    const auto result = load_effect_image(FileReads(), thin, c.width, c.height, c.fit);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  // The same thin source is accepted for a small box: even at 65535 rows, a copy 64 pixels wide
  // has 4194240 pixels, well under the limit.
  const auto fitted = load_effect_image(FileReads(), thin, 64, 64, "cover");
  ASSERT_TRUE(fitted.has_value()) << fitted.error();
  EXPECT_EQ(fitted->samples.size(), 64u * 64 * 4);
}

// A GIF is fitted from its first frame, never from its screen: the pixels are those of the
// whole screen fitted, and a screen the header declares far larger than the frame is not made.
TEST(EffectAssets, AGifIsFittedFromItsFrameAsFromItsWholeScreen) {
  kav::testing::TempDir dir;
  // Four RGB entries: black, red, green and blue. The frame's indices run through 1 to 3, so black
  // does not occur inside it and a shifted frame would change the result.
  const kav::testing::Bytes palette{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  kav::testing::Bytes indices(30 * 20);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(1 + i % 3);
  const auto gif = kav::testing::gif_file(120, 80, palette, {{10, 12, 30, 20, indices, 0}});
  const auto gif_path = dir.write("pic.gif", std::string(gif.begin(), gif.end()));
  // The same picture, its whole screen decoded, as a PNG.
  auto whole = decode_image_bytes(gif_path, gif, nullptr);
  ASSERT_TRUE(whole.has_value());
  // Both files now hold the same screen, so fitting them through the same function must agree byte
  // for byte. `whole` is moved from here and not used again.
  const DecodedImage screen = to_rgba8(std::move(*whole));
  const auto png = kav::testing::rgba_png(screen.width, screen.height, screen.samples);
  const auto png_path = dir.write("pic.png", std::string(png.begin(), png.end()));
  struct Case {
    std::uint32_t width, height;
    const char* fit;
  };
  // The sizes cover shrinking in all three modes, the screen's own size, where no scaling is
  // needed, and a cover that enlarges and crops.
  for (const Case& c : {Case{40, 40, "contain"}, Case{40, 40, "cover"}, Case{50, 30, "stretch"}, Case{120, 80, "stretch"},
                        Case{120, 80, "contain"}, Case{200, 90, "cover"}}) {
    SCOPED_TRACE(std::string(c.fit) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto from_gif = load_effect_image(FileReads(), gif_path, c.width, c.height, c.fit);
    const auto from_png = load_effect_image(FileReads(), png_path, c.width, c.height, c.fit);
    ASSERT_TRUE(from_gif.has_value()) << from_gif.error();
    ASSERT_TRUE(from_png.has_value()) << from_png.error();
    EXPECT_EQ(from_gif->width, from_png->width);
    EXPECT_EQ(from_gif->height, from_png->height);
    EXPECT_EQ(from_gif->samples, from_png->samples);
  }
  // 9344 x 11776 declared (420 MiB of RGBA if made), one 2 x 2 frame.
  const auto huge = kav::testing::gif_file(9344, 11776, palette, {{4000, 6000, 2, 2, {1, 2, 3, 1}, 0}});
  const auto huge_path = dir.write("huge.gif", std::string(huge.begin(), huge.end()));
  // The declared screen has 110034944 pixels, more than the 67108864 allowed for a working copy,
  // so a result here shows that the limit is not applied to the screen.
  const auto fitted = load_effect_image(FileReads(), huge_path, 64, 64, "contain");
  ASSERT_TRUE(fitted.has_value()) << fitted.error();
  EXPECT_EQ(fitted->samples.size(), 64u * 64 * 4);
}

TEST(EffectAssets, GradientDither) {
  // A smooth red ramp: red 9 at (1, 0) (threshold 136, remainder 24) stays on step 1, red 8.
  DecodedImage ramp{4, 1, ChannelLayout::Rgba, {7, 0, 0, 255, 9, 0, 0, 255, 11, 0, 0, 255, 13, 0, 0, 255}};
  dither_rgb565_gradients(ramp);
  // Red has 31 steps: 9 * 31 = 279 is one step of 255 with 24 left over, below the threshold of
  // 136. Step 1 expands back to 8 in eight bits.
  EXPECT_EQ(ramp.samples[4], 8);
  // Red 254 at (0, 0) (threshold 8, remainder 224) steps up to 255.
  DecodedImage smooth{2, 1, ChannelLayout::Rgba, {254, 0, 0, 255, 250, 0, 0, 255}};
  dither_rgb565_gradients(smooth);
  // 254 * 31 = 7874 is 30 steps with 224 left over, above the threshold of 8, so the pixel moves
  // up to step 31, which is 255.
  EXPECT_EQ(smooth.samples[0], 255);

  DecodedImage flat{4, 4, ChannelLayout::Rgba, {}};
  for (int i = 0; i < 16; ++i) flat.samples.insert(flat.samples.end(), {100, 150, 200, 255});
  DecodedImage flat_before = flat;
  dither_rgb565_gradients(flat);
  // These colours do not fall on exact RGB565 steps (100 * 31 leaves 40 over), so equality shows
  // that flat areas are left alone and not merely rounded to themselves.
  EXPECT_EQ(flat, flat_before);
  DecodedImage checker{2, 2, ChannelLayout::Rgba, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}};
  DecodedImage checker_before = checker;
  dither_rgb565_gradients(checker);
  // Neighbours differ by the full 255, which is a hard edge and not a gradient.
  EXPECT_EQ(checker, checker_before);
  DecodedImage translucent{2, 1, ChannelLayout::Rgba, {254, 0, 0, 128, 250, 0, 0, 128}};
  DecodedImage translucent_before = translucent;
  dither_rgb565_gradients(translucent);
  // The reds are those of `smooth`, where 254 became 255, so only the alpha of 128 keeps them
  // unchanged. A glass pane is dithered after its corners are rounded, so partly transparent
  // pixels do reach this function.
  EXPECT_EQ(translucent, translucent_before);
}

}  // namespace
}  // namespace kav
