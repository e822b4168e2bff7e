// Image objects and the image part of widgets, lowered against real picture files in a
// temporary folder with the scene's registry: which blit each picture becomes, its box and
// binds, and the findings of bad input.

#include <fstream>

#include <gtest/gtest.h>

#include "compiler/image/image_fixtures.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "compiler/widgets/image_parts.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widget_images.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {
namespace {

using widget_test::Tables;

/// A project folder with pictures, the scene file inside it, a registry and the image services.
struct ImageScene {
  // Pictures are written below this folder after construction, so a test has to create its files
  // before it lowers the objects that name them.
  kav::testing::TempDir dir;
  // One registry serves all the objects of a scene. That sharing is what lets a test see two
  // objects end up with the same image and reference.
  ResourceRegistry registry;
  SceneImageServices services;
  // Holds the parsed objects together with what lowering produces from them: draw items,
  // diagnostics, slots and binds.
  Tables tables;

  explicit ImageScene(std::string_view objects, AutoCodecConfig config = {})
      : registry(resource_context_new({}, FontCodec::A8, 2, 0, 4, config, 1)), tables(objects) {
    // No scene.json is written. The path matters because relative picture names are resolved from
    // its folder and because findings report it as their file.
    tables.file = dir / "scene.json";
  }

  // Encodes the pixels as a real PNG, so lowering goes through the normal file reading and
  // decoding.
  void picture(std::string_view name, std::uint32_t w, std::uint32_t h, const kav::testing::Bytes& rgba) const {
    const kav::testing::Bytes bytes = kav::testing::rgba_png(w, h, rgba);
    // Binary mode keeps the platform from translating newline bytes inside the PNG. The stream is
    // a temporary, so the file is flushed and closed at the end of this statement, before lowering
    // can open it.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
  }
  // The red value can be varied so that two files of the same size differ in content.
  void opaque(std::string_view name, std::uint32_t w, std::uint32_t h, std::uint8_t red = 200) const {
    // Widening the width first makes the product a size_t multiplication instead of a 32-bit one.
    picture(name, w, h, kav::testing::solid_rgba(std::size_t{w} * h, red, 10, 20));
  }
  /// A w x h sprite whose pixels are opaque only in the columns below `visible_w`.
  void sprite(std::string_view name, std::uint32_t w, std::uint32_t h, std::uint32_t visible_w) const {
    kav::testing::Bytes rgba;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // Hidden pixels keep the same color and differ in alpha alone, so a trim can be decided by
        // nothing but transparency.
        const std::uint8_t a = x < visible_w ? 255 : 0;
        rgba.insert(rgba.end(), {50, 60, 70, a});
      }
    picture(name, w, h, rgba);
  }

  // The input points into this scene's registry and services, so it must not be used after the
  // scene is gone. Tests that need a scene without image services call tables.input directly.
  WidgetLoweringInput input(std::uint64_t index) {
    WidgetLoweringInput in = tables.input(index);
    in.resources = &registry;
    in.images = &services;
    return in;
  }
  /// Lowers every object through the dispatcher.
  void lower_all() {
    // True means the dispatcher handled the object, not that it drew: tests of refused objects go
    // through here too and still expect true. Lowering goes on with the next object after a
    // refusal.
    for (std::uint64_t i = 0; i < tables.objects.size(); ++i) EXPECT_TRUE(lower_widget_object(input(i)));
  }
  std::vector<DrawItem>& items() { return tables.items; }
  std::vector<std::string> codes() const { return tables.codes(); }
};

// The simplest path: an opaque picture already at its drawn size needs neither blending nor
// fitting, so it becomes a plain opaque blit.
TEST(ImageWidget, APlainPictureAtItsSizeIsCopied) {
  ImageScene scene(R"([{"type":"image","x":5,"y":6,"w":4,"h":3,"image":"a.png"}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  // The box holds edges, not a size: x 5 plus width 4 gives the right edge 9, and y 6 plus height
  // 3 gives the bottom edge 9. The blit names reference 0 and has no state slot.
  EXPECT_EQ(scene.items()[0], (DrawItem{DrawBox{5, 6, 9, 9}, BlitOpaque{0, std::nullopt}}));
  ASSERT_EQ(scene.registry.images.size(), 1u);
  // Image ids start at 1, while the references used by blits start at 0.
  EXPECT_EQ(scene.registry.images[0].image_id, 1u);
  EXPECT_EQ(scene.registry.images[0].resource.width, 4);
  EXPECT_EQ(scene.registry.resource_refs.size(), 1u);
}

TEST(ImageWidget, OpacityMakesAnAlphaBlit) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","opacity":128}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* blit = std::get_if<BlitAlpha>(&scene.items()[0].params);
  ASSERT_NE(blit, nullptr);
  EXPECT_EQ(blit->opacity, 128);
  // The stored picture stays opaque. The translucency comes from the object's opacity, which the
  // blit carries separately.
  EXPECT_EQ(blit->alpha_mode, common::alpha_mode::opaque);
}

// "./a.png" and "a.png" lead to the same file, so the second object reuses reference 0. The third
// picture gets reference 1, which leaves three draw items over two stored images.
TEST(ImageWidget, TheSamePictureTwiceIsOneImageAndOneReference) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png"},
                       {"type":"image","x":10,"w":4,"h":3,"image":"./a.png"},
                       {"type":"image","y":10,"w":4,"h":3,"image":"b.png"}])");
  scene.opaque("a.png", 4, 3);
  scene.opaque("b.png", 4, 3, 10);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 3u);
  EXPECT_EQ(std::get<BlitOpaque>(scene.items()[0].params).res_ref, 0);
  EXPECT_EQ(std::get<BlitOpaque>(scene.items()[1].params).res_ref, 0);
  EXPECT_EQ(std::get<BlitOpaque>(scene.items()[2].params).res_ref, 1);
  EXPECT_EQ(scene.registry.images.size(), 2u);
}

// Without a fit key the 400 x 300 picture is reduced while compiling, so the scene stores 8 x 6
// pixels and the runtime still does a plain copy. The contain test with big.png shows the other
// path, where the stored size is kept.
TEST(ImageWidget, APictureLargerThanTheScreenIsStoredAtItsDrawnSize) {
  ImageScene scene(R"([{"type":"image","w":8,"h":6,"image":"huge.png"}])");
  scene.opaque("huge.png", 400, 300);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  EXPECT_EQ(scene.items()[0], (DrawItem{DrawBox{0, 0, 8, 6}, BlitOpaque{0, std::nullopt}}));
  EXPECT_EQ(scene.registry.images.at(0).resource.width, 8);
  EXPECT_EQ(scene.registry.images.at(0).resource.height, 6);
}

// Contain asks for fitting, but a 4 x 3 picture in a 4 x 3 box has nothing to fit, so the cheaper
// opaque blit is kept.
TEST(ImageWidget, ContainAtTheStoredSizeStaysACopy) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","fit":"contain"}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<BlitOpaque>(scene.items()[0].params));
}

// An 8 x 6 picture in a 4 x 3 box has to be scaled to half its size by the runtime, so the blit
// carries the fit mode, scale limits and position.
TEST(ImageWidget, ALargerPictureContainedIsFittedAtRunTime) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"big.png","fit":"contain","position_x":1}])");
  scene.opaque("big.png", 8, 6);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  BlitImageFit expected;
  expected.res_ref = 0;
  // With eight fractional bits, 128 is a scale of 0.5 and 1024 a scale of 4.
  expected.min_scale_q8 = 128;
  expected.max_scale_q8 = 1024;
  expected.fit_mode = static_cast<std::uint8_t>(ksb::image_fit::contain);
  // Positions from 0 to 1 are stored as 0 to 255: the given 1 becomes 255, and the absent
  // position_y is centered, 127.5 rounded up to 128.
  expected.position_x = 255;
  expected.position_y = 128;
  EXPECT_EQ(scene.items()[0], (DrawItem{DrawBox{0, 0, 4, 3}, expected}));
  // The full source width is stored, unlike a picture without fit, which is reduced to its box.
  EXPECT_EQ(scene.registry.images[0].resource.width, 8);
}

// A scale other than 1 needs the fitting blit, even though the picture matches its box, and a slot
// that holds the value.
TEST(ImageWidget, ScaleMakesTheScaleBind) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","scale":2}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* fit = std::get_if<BlitImageFit>(&scene.items()[0].params);
  ASSERT_NE(fit, nullptr);
  ASSERT_TRUE(fit->scale_slot.has_value());
  // The generated bind name and the blit have to lead to the same slot, otherwise a change made
  // through the bind would not reach the picture.
  EXPECT_EQ(scene.tables.context.bind_slots.at("__obj0_scale"), *fit->scale_slot);
  // The slot holds the scale with 16 fractional bits: 2 * 65536 = 131072.
  EXPECT_EQ(scene.tables.context.slots.at(*fit->scale_slot).value, 131072);
}

// The units and the filter are read from separate keys and arrive as separate flags: deci_deg sets
// the subdegree flag, and bilinear sets smooth without edge_aa.
TEST(ImageWidget, RotationTurnsAtRunTime) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","rotation":45,"rotation_precision":"deci_deg",
                        "rotation_filter":"bilinear"}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* fit = std::get_if<BlitImageFit>(&scene.items()[0].params);
  ASSERT_NE(fit, nullptr);
  EXPECT_TRUE(fit->rotation_subdegree);
  EXPECT_TRUE(fit->rotation_smooth);
  EXPECT_FALSE(fit->rotation_edge_aa);
  ASSERT_TRUE(scene.tables.context.bind_slots.contains("__obj0_rotation"));
  // The slot starts in tenths of a degree, so 45 becomes 450, the same result
  // image_literal_rotation gives.
  EXPECT_EQ(scene.tables.context.slots.at(scene.tables.context.bind_slots.at("__obj0_rotation")).value, 450);
}

// Runtime fitting and opacity exclude each other, and each row reaches that rule or avoids it by a
// different key.
TEST(ImageWidget, TranslucentImagesAndRotation) {
  struct Case {
    std::string name;
    std::string members;
    std::vector<std::string> codes;
    // True requires a fitting blit. False makes no claim about the draw items, since those rows
    // check their codes alone.
    bool fitted;
  };
  // An integer 0 with opacity 128 loses its rotation and gets a warning, but 0.0 keeps the
  // rotation and then clashes with the opacity. An image_opacity of 128 passes on its own and
  // fails once the object opacity is 200.
  const Case cases[] = {
      {"a literal 0 on a translucent raster is dropped", R"("rotation":0,"opacity":128)",
       {"KAVC-RS-IMAGE-IDENTITY-ROTATION"}, false},
      {"a floating 0 turns, and the opacity cannot follow", R"("rotation":0.0,"opacity":128)",
       {"KAVC-RS-IMAGE-FIT-ALPHA"}, false},
      {"an opaque raster with rotation 0 turns", R"("rotation":0)", {}, true},
      {"image_opacity on a picture placed at its stored size", R"("fit":"cover","image_opacity":128)", {}, false},
      {"object opacity cannot be baked", R"("fit":"cover","image_opacity":128,"opacity":200)",
       {"KAVC-RS-IMAGE-FIT-ALPHA"}, false},
      {"a declared rotation range with tenths of a degree",
       R"("smooth_rotation":true,"__kav_dynamic":{"rotation":{"min":0,"max":90,"default":0}})",
       {"KAVC-RS-IMAGE-ROTATION"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are spliced in after a trailing comma, so a row must supply at least one member
    // and no leading comma.
    ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png",)" + c.members + "}]");
    scene.opaque("a.png", 4, 3);
    scene.lower_all();
    EXPECT_EQ(scene.codes(), c.codes);
    if (c.fitted) {
      ASSERT_EQ(scene.items().size(), 1u);
      EXPECT_TRUE(std::holds_alternative<BlitImageFit>(scene.items()[0].params));
    }
  }
}

// The 8 x 6 picture needs runtime fitting in its 4 x 3 box, and a fitting blit cannot take an
// opacity, so image_opacity has to be applied to the pixels while compiling.
TEST(ImageWidget, ImageOpacityIsBakedIntoAPictureFittedAtRunTime) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"big.png","fit":"cover","image_opacity":128}])");
  scene.opaque("big.png", 8, 6);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  // The picture carries the translucency, so the runtime draws it at full opacity.
  EXPECT_TRUE(std::holds_alternative<BlitImageFit>(scene.items()[0].params));
  ASSERT_EQ(scene.registry.images.size(), 1u);
  // The PNG itself is fully opaque, so any other alpha mode in the stored picture comes from the
  // baked opacity.
  EXPECT_NE(scene.registry.images[0].resource.alpha_mode, common::alpha_mode::opaque);
}

// Baking needs an object opacity of 255, and 200 rules it out. Both opacities are set, yet the
// finding points at image_opacity.
TEST(ImageWidget, FitAlphaNamesImageOpacity) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","fit":"cover","image_opacity":128,"opacity":200}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.tables.diagnostics.size(), 1u);
  const Diagnostic& d = scene.tables.diagnostics[0];
  EXPECT_EQ(d.path, "$.objects[0].image_opacity");
  EXPECT_EQ(d.property, "image_opacity");
  EXPECT_EQ(d.message,
            "this image cannot combine opacity with runtime fit, scaling or rotation; compile-time image_opacity "
            "baking requires a fixed non-animated raster, opacity 255, codec omitted/store and store_scale 1; "
            "otherwise use source-image alpha or remove the transform");
}

// Each object breaks one rule, or two where the order of checks matters, and must end with one
// finding and no draw item.
TEST(ImageWidget, BadInputGivesOneFindingWithItsPath) {
  struct Case {
    std::string name;
    std::string object;
    std::string code;
    // Left empty when the wording is not checked, as for the missing and unreadable pictures.
    std::string message;
    // None means the path is not compared; it does not mean that the finding has no path.
    std::optional<std::string> path;
  };
  // Several rows sit just past a limit: x 32000 plus width 1000 gives 33000, above the 16-bit
  // maximum of 32767, and a scale of 0.06 lies under 1/16, which is 0.0625. A min_scale of 2 is
  // refused because it exceeds the default scale of 1. The row with an empty path and a bad codec
  // reports the codec, which fixes the order of those two checks.
  const Case cases[] = {
      {"an image object without image", R"({"type":"image","w":4,"h":3})", "KAVC-RS-IMAGE-SOURCE",
       "$.objects[0] image object requires image", "$.objects[0].image"},
      {"image is not text", R"({"type":"image","w":4,"h":3,"image":5})", "KAVC-RS-IMAGE-SOURCE",
       "image object requires image", "$.objects[0].image"},
      {"an empty path", R"({"type":"image","w":4,"h":3,"image":""})", "KAVC-RS-IMAGE-SOURCE",
       "image path must not be empty", "$.objects[0].image"},
      {"the codec is read first", R"({"type":"image","w":4,"h":3,"image":"","codec":"JPEG"})",
       "KAVC-RS-UNSUPPORTED-IMAGE-CODEC", "$.objects[0] unsupported codec: JPEG", "$.objects[0].codec"},
      {"a bind that drives nothing", R"({"type":"image","w":4,"h":3,"image":"a.png","bind":"pic"})",
       "KAVC-RS-UNSUPPORTED-IMAGE-DYNAMIC",
       "$.objects[0] image bindings support resource or visibility; use named image properties for transforms",
       "$.objects[0]"},
      {"an unknown fit", R"({"type":"image","w":4,"h":3,"image":"a.png","fit":"zoom"})", "KAVC-RS-IMAGE-FIT",
       "unsupported image fit: zoom", "$.objects[0].fit"},
      {"a scale below 1/16", R"({"type":"image","w":4,"h":3,"image":"a.png","scale":0.06})", "KAVC-RS-IMAGE-SCALE",
       "$.objects[0] image scale/position is outside its valid range", "$.objects[0]"},
      {"a minimum scale above the scale", R"({"type":"image","w":4,"h":3,"image":"a.png","min_scale":2})",
       "KAVC-RS-IMAGE-SCALE", "$.objects[0] image scale/position is outside its valid range", "$.objects[0]"},
      {"a box outside the 16-bit range", R"({"type":"image","x":32000,"w":1000,"h":3,"image":"a.png"})",
       "KAVC-RS-OBJECT-BOUNDS", "", std::nullopt},
      {"a warp grid with three points", R"({"type":"image","w":4,"h":3,"image":"a.png","warp_grid":[[0,0],[1,1],[2,2]]})",
       "KAVC-RS-IMAGE-WARP",
       "warp_grid expects 4 or 9 [dx, dy] integer pairs (-128..127), a {points: [...]} grid, or a preset object "
       "{\"preset\": \"turn_x\"|\"turn_y\"|\"bend_x\"|\"breathe\", \"strength\": -100..100, \"tilt\": -32..32}",
       "$.objects[0].warp_grid"},
      {"a warp grid on a button", R"({"type":"button","w":4,"h":3,"image":"a.png","callback":"tap","warp_grid":[[0,0],[1,1],[2,2],[3,3]]})",
       "KAVC-RS-IMAGE-WARP",
       "use a static raster scene image in RGB565 or RGB888 at store_scale 1 with its original untrimmed grid",
       "$.objects[0].warp_grid"},
      {"a warp grid stored scaled", R"({"type":"image","w":4,"h":3,"image":"a.png","store_scale":0.5,"warp_grid":[[0,0],[1,1],[2,2],[3,3]]})",
       "KAVC-RS-IMAGE-WARP",
       "use a static raster scene image in RGB565 or RGB888 at store_scale 1 with its original untrimmed grid",
       "$.objects[0].warp_grid"},
      {"a missing picture", R"({"type":"image","w":4,"h":3,"image":"missing.png"})", "KAVC-RS-IMAGE", "",
       "$.objects[0].image"},
      {"a picture that is no image", R"({"type":"image","w":4,"h":3,"image":"notes.txt"})", "KAVC-RS-IMAGE", "",
       "$.objects[0].image"},
      {"a missing picture beside the scene's folder", R"({"type":"image","w":4,"h":3,"image":"../outside.png"})",
       "KAVC-RS-IMAGE", "", "$.objects[0].image"},
      {"a store scale out of range", R"({"type":"image","w":4,"h":3,"image":"a.png","store_scale":1.01})",
       "KAVC-RS-STORE-SCALE", "$.objects[0] store_scale must be 0.05..1.0", "$.objects[0].store_scale"},
      {"a canvas needs an opaque, unscaled picture", R"({"type":"image","w":4,"h":3,"image":"a.png","canvas":"draw","rotation":15})",
       "KAVC-RS-CANVAS",
       "canvas draw requires an unscaled opaque image: use fixed rotation 0 or omit it, fit stretch/fill, "
       "scale/store_scale 1, scalable false and fixed opacity 255; use canvas push for transformed frames",
       "$.objects[0].rotation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScene scene("[" + c.object + "]");
    // The good picture is there for each row, so an object that names a.png can fail only for its
    // other keys.
    scene.opaque("a.png", 4, 3);
    // This file exists and can be read but does not decode, which separates it from the rows with
    // a missing picture.
    std::ofstream(scene.dir / "notes.txt") << "not a picture";
    scene.lower_all();
    // Comparing the whole list also catches a second finding that follows from the first.
    ASSERT_EQ(scene.codes(), std::vector<std::string>{c.code});
    const Diagnostic& d = scene.tables.diagnostics[0];
    if (!c.message.empty()) {
      EXPECT_EQ(d.message, c.message);
    }
    if (c.path) {
      EXPECT_EQ(d.path, *c.path);
    }
    EXPECT_EQ(d.file, scene.tables.file);
    EXPECT_TRUE(scene.items().empty());
    // Fit and scale are checked against the registered picture; everything else stops first.
    if (c.code != "KAVC-RS-IMAGE-FIT" && c.code != "KAVC-RS-IMAGE-SCALE") {
      EXPECT_TRUE(scene.registry.images.empty());
    }
  }
}

TEST(ImageWidget, APictureResolvesFromItsSceneFileWhereverThatLies) {
  // The scene lies in scenes/ and its picture beside that folder: it is read and registered
  // under its canonical path. A missing one is the reader's finding, with the path as joined.
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"../art/a.png"},
                       {"type":"image","y":4,"w":4,"h":3,"image":"../gone.png"}])");
  // Moves the scene into a subfolder before anything is lowered, so that "../" leads back to the
  // folder of the test.
  scene.tables.file = scene.dir / "scenes" / "main.json";
  // An output stream does not create missing folders, so they have to exist before the picture is
  // written into art.
  std::filesystem::create_directories(scene.dir / "scenes");
  std::filesystem::create_directories(scene.dir / "art");
  scene.opaque("art/a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{"KAVC-RS-IMAGE"});
  // The message keeps the "scenes/../gone.png" form as joined. A file that does not exist was not
  // reduced to a shorter path.
  EXPECT_EQ(scene.tables.diagnostics[0].message,
            "cannot read image " + (scene.dir / "scenes" / "../gone.png").string() + ": " + os_error_text(ENOENT));
  EXPECT_EQ(scene.tables.diagnostics[0].path, "$.objects[1].image");
  // The first object is still drawn; the missing picture of the second costs only that second
  // object.
  ASSERT_EQ(scene.items().size(), 1u);
  ASSERT_EQ(scene.registry.images.size(), 1u);
  // The stored path no longer contains "scenes/..", unlike the path in the finding above.
  EXPECT_EQ(scene.registry.images[0].resource.source_path, scene.dir / "art" / "a.png");
}

// A raster is stored at a fixed size, so a width that may range from 1 to 8 is refused as an
// error, and the object draws nothing.
TEST(ImageWidget, ARasterCannotDeclareVectorGeometry) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png",
                        "__kav_dynamic":{"w":{"min":1,"max":8,"default":4}}}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.tables.diagnostics.size(), 1u);
  EXPECT_EQ(scene.tables.diagnostics[0].severity, Severity::Error);
  EXPECT_EQ(scene.tables.diagnostics[0].file, scene.tables.file);
  EXPECT_TRUE(scene.items().empty());
}

// A drawing at its natural 16 x 16 size still uses the fitting blit, unlike a raster of matching
// size, and its tint is a value with its own bind.
TEST(ImageWidget, AVectorDrawingIsFittedWithItsTint) {
  ImageScene scene(R"([{"type":"image","w":16,"h":16,"image":"icon.svg","tint":"#00FF00"}])");
  std::ofstream(scene.dir / "icon.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
      << R"(<rect x="2" y="2" width="12" height="12" fill="#FF0000"/></svg>)";
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* fit = std::get_if<BlitImageFit>(&scene.items()[0].params);
  ASSERT_NE(fit, nullptr);
  // Both flags are needed: the picture is marked as vector data and as colored through the tint
  // bind.
  EXPECT_TRUE(fit->vector);
  EXPECT_TRUE(fit->tint);
  EXPECT_FALSE(fit->rotation_smooth);
  EXPECT_TRUE(scene.tables.context.bind_slots.contains("__obj0_tint"));
}

// The last two hex digits are the alpha, and 80 is not opaque. The tint is looked at after the
// draw item was added, so the finding and the item exist side by side.
TEST(ImageWidget, ATranslucentTintIsRefusedAfterTheItem) {
  ImageScene scene(R"([{"type":"image","w":16,"h":16,"image":"icon.svg","tint":"#00FF0080"}])");
  std::ofstream(scene.dir / "icon.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
      << R"(<rect x="2" y="2" width="12" height="12" fill="#FF0000"/></svg>)";
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{"KAVC-RS-VECTOR-TINT"});
  EXPECT_EQ(scene.tables.diagnostics[0].message, "tint must be an opaque color");
  // This finding carries neither a path nor an object index, unlike those in the bad input table.
  EXPECT_EQ(scene.tables.diagnostics[0].path, std::nullopt);
  EXPECT_EQ(scene.tables.diagnostics[0].object_index, std::nullopt);
  EXPECT_EQ(scene.items().size(), 1u);
  // A refused tint creates no bind, so there is nothing through which the color could be changed.
  EXPECT_FALSE(scene.tables.context.bind_slots.contains("__obj0_tint"));
}

// Calls the image step directly, without the dispatcher. An object with no image key must pass
// through it without a finding or an item.
TEST(ImageWidget, AWidgetWithoutImageHasNoImage) {
  ImageScene scene(R"([{"type":"shape","w":4,"h":3,"shape":"rect","color":"#FF0000"}])");
  const WidgetLoweringInput in = scene.input(0);
  lower_image_object(in);
  EXPECT_EQ(scene.codes(), std::vector<std::string>{});
  EXPECT_TRUE(scene.items().empty());
}

TEST(ImageWidget, WithoutImageServicesImagesAreRefusedByName) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png"}])");
  // Takes the input from the tables, which skips the two pointers that ImageScene::input fills in.
  // The picture is not written either: the refusal has to come before any file is read.
  WidgetLoweringInput in = scene.tables.input(0);
  lower_image_object(in, true);
  EXPECT_EQ(scene.codes(), std::vector<std::string>{"KAVC-RS-FEATURE-UNAVAILABLE"});
}

// With bind_target "resource" the bind selects the picture. The same bind without a target is
// refused in the bad input table.
TEST(ImageWidget, AResourceBindAttachesItsSlot) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","bind":"pic","bind_target":"resource"}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* blit = std::get_if<BlitOpaque>(&scene.items()[0].params);
  ASSERT_NE(blit, nullptr);
  // Has to hold a value before the next line reads it. The slot must be the one registered under
  // the object's own bind name, not a generated one.
  ASSERT_TRUE(blit->state_slot.has_value());
  EXPECT_EQ(scene.tables.context.bind_slots.at("pic"), *blit->state_slot);
}

// A mask uses the warp part of the fitting blit even when no grid is given, so the warp is present
// but has no offsets.
TEST(ImageWidget, AnAlphaMaskFitsWithAnEmptyGrid) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","alpha_mask":"mask.png"}])");
  scene.opaque("a.png", 4, 3);
  scene.sprite("mask.png", 4, 3, 2);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* fit = std::get_if<BlitImageFit>(&scene.items()[0].params);
  ASSERT_NE(fit, nullptr);
  ASSERT_TRUE(fit->warp.has_value());
  EXPECT_TRUE(fit->warp->offsets.empty());
  // The mask is registered before the picture: it takes reference 0, and the picture below takes
  // reference 1.
  EXPECT_EQ(fit->warp->mask_ref, std::optional<std::uint16_t>(0));
  EXPECT_EQ(fit->res_ref, 1);
}

// Lowering expands the preset while compiling, so the blit holds plain points and no preset name.
// The points are those of turn_x at its default strength of 10, as in the warp grid reader's test.
TEST(ImageWidget, AWarpPresetBecomesItsPointsAndAMorphBind) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","warp_grid":{"preset":"turn_x"},"morph":150}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  const auto* fit = std::get_if<BlitImageFit>(&scene.items()[0].params);
  ASSERT_NE(fit, nullptr);
  ASSERT_TRUE(fit->warp.has_value());
  const WarpGrid expected{{3, 0}, {8, 0}, {3, 0}, {3, 0}, {10, 0}, {3, 0}, {3, 0}, {7, 0}, {3, 0}};
  EXPECT_EQ(fit->warp->offsets, expected);
  // Looked up by command number: the image is the first and only draw command, so its properties
  // are under 0.
  const std::vector<PropertyBinding>& properties = scene.tables.context.command_properties.at(0);
  ASSERT_EQ(properties.size(), 1u);
  // The cast reads the stored value as a signed 16-bit number, because -100 held in 16 unsigned
  // bits would read as 65436. The morph range is -100 to 100 although the object asks for 150.
  EXPECT_EQ(static_cast<std::int16_t>(properties[0].from), -100);
  EXPECT_EQ(properties[0].to, 100);
  EXPECT_TRUE(scene.tables.context.bind_slots.contains("__obj0_morph"));
}

// Automatic cropping changes the stored picture and the box together, so the visible pixels stay
// where they were. An explicit trim shortens the stored picture and leaves the box alone.
TEST(ImageWidget, AutomaticCropKeepsTheVisiblePart) {
  AutoCodecConfig trimming;
  // Cropping is off in a default configuration, which the row "off on this target" relies on.
  trimming.image_alpha_trim = true;
  struct Case {
    std::string name;
    std::uint32_t visible;
    std::string members;
    AutoCodecConfig config;
    DrawBox box;
    std::uint16_t stored_width;
  };
  // The picture is 20 wide and starts at x 2. With 16 visible columns the box ends at 2 + 16 = 18
  // and 16 columns are stored; with 18 visible columns the saving is too small, and the box still
  // ends at 22. With no visible column there is nothing to crop to, so the full size stays.
  const Case cases[] = {
      {"80 % visible is cropped", 16, "", trimming, DrawBox{2, 3, 18, 23}, 16},
      {"90 % visible is not worth it", 18, "", trimming, DrawBox{2, 3, 22, 23}, 20},
      {"off on this target", 16, "", AutoCodecConfig{}, DrawBox{2, 3, 22, 23}, 20},
      {"a fully transparent picture keeps its size", 0, "", trimming, DrawBox{2, 3, 22, 23}, 20},
      {"an explicit trim keeps the box", 20, R"(,"__kav_trim":[0,0,10,20])", AutoCodecConfig{}, DrawBox{2, 3, 22, 23},
       10},
      {"a trim of three numbers counts as absent", 20, R"(,"__kav_trim":[0,0,10])", AutoCodecConfig{},
       DrawBox{2, 3, 22, 23}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Members start with their own comma here, which lets a row leave them empty.
    ImageScene scene(R"([{"type":"image","x":2,"y":3,"w":20,"h":20,"image":"s.png")" + c.members + "}]", c.config);
    scene.sprite("s.png", 20, 20, c.visible);
    scene.lower_all();
    ASSERT_EQ(scene.codes(), std::vector<std::string>{});
    ASSERT_EQ(scene.items().size(), 1u);
    // Checked together with the stored width below: a crop that moved one without the other would
    // stretch or shift the picture.
    EXPECT_EQ(scene.items()[0].box, c.box);
    EXPECT_EQ(scene.registry.images.at(0).resource.width, c.stored_width);
  }
}

// The object's own trim_transparent key works although the target's automatic crop is off. The
// stored picture shrinks from 20 to 16 columns, while the box keeps the 40 x 20 the object
// declared.
TEST(ImageWidget, TrimTransparentKeepsTheObjectBox) {
  ImageScene scene(R"([{"type":"image","w":40,"h":20,"image":"s.png","trim_transparent":true,"fit":"native"}])");
  scene.sprite("s.png", 20, 20, 16);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 1u);
  EXPECT_EQ(scene.items()[0].box, (DrawBox{0, 0, 40, 20}));
  EXPECT_EQ(scene.registry.images.at(0).resource.width, 16);
}

// The finding does not stop lowering: the image is drawn without rounded corners, and the message
// tells how to get them.
TEST(ImageWidget, ARadiusWithoutBackgroundWarnsAndTheImageStillDraws) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png","radius":2}])");
  scene.opaque("a.png", 4, 3);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{"KAVC-RS-IMAGE-RADIUS"});
  EXPECT_EQ(scene.tables.diagnostics[0].message,
            "$.objects[0].radius: styles only the image background/border; it does not clip image pixels; use an "
            "alpha-bearing source for rounded image content");
  EXPECT_EQ(scene.items().size(), 1u);
}

TEST(ImageWidget, AFullReferenceTableNamesItself) {
  ImageScene scene(R"([{"type":"image","w":4,"h":3,"image":"a.png"}])");
  scene.opaque("a.png", 4, 3);
  // Fills the table to the point where the next index would equal kNoResourceRef, the value that
  // stands for no reference.
  scene.registry.resource_refs.resize(kNoResourceRef);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{"KAVC-RS-IMAGE"});
  EXPECT_EQ(scene.tables.diagnostics[0].message, "scene resource references exceed the 65535-view limit");
  EXPECT_EQ(scene.tables.diagnostics[0].path, "$.objects[0].image");
  EXPECT_TRUE(scene.items().empty());
  // The refused object must leave the table as it was, with no entry past the limit.
  EXPECT_EQ(scene.registry.resource_refs.size(), kNoResourceRef);
}

// Calls the shared registration directly, as a widget family with frames would, instead of going
// through the image object.
TEST(WidgetImages, OtherFamiliesShareTheRegistry) {
  ImageScene scene(R"([{"type":"spinner","w":4,"h":3,"frames":["a.png"]}])");
  scene.opaque("a.png", 4, 3);
  const WidgetLoweringInput in = scene.input(0);
  // The request carries the drawn size, which matches the picture, so no scaling is involved and
  // the test is about identity alone.
  ImageRequest request;
  request.width = 4;
  request.height = 3;
  const ImageRuleOptions options;
  const std::optional<ImageSourceResult> first = register_widget_image(in, "a.png", "frames", request, options);
  const std::optional<ImageSourceResult> again = register_widget_image(in, "./a.png", "frames", request, options);
  // Both results are needed before their references can be compared.
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->reference, again->reference);
  EXPECT_EQ(scene.registry.images.size(), 1u);
  // A failed registration answers none and adds its finding itself. The caller's key "frames" ends
  // up in the path, so the author is sent to the right property.
  EXPECT_FALSE(register_widget_image(in, "gone.png", "frames", request, options));
  ASSERT_EQ(scene.codes(), std::vector<std::string>{"KAVC-RS-IMAGE"});
  EXPECT_EQ(scene.tables.diagnostics[0].path, "$.objects[0].frames");
}

// ---- Buttons with state images ----------------------------------------------------------

/// The visibility groups of one bind: (first command, count, match value).
std::vector<std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>> state_groups(const SceneContext& context,
                                                                                 std::string_view bind) {
  std::vector<std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>> out;
  // The bind must already exist, because the lookup result is read directly. Tests call this after
  // lowering has created it.
  const std::uint16_t slot = context.bind_slots.find(bind)->second;
  // Groups keep the order of the effects, and the expected lists depend on that. An effect without
  // a match value shows up as 999, which none of the tests expect, so it fails the comparison.
  for (const RenderEffect& effect : context.effects)
    if (effect.slot == slot) out.emplace_back(effect.first_command, effect.command_count, effect.match_value.value_or(999));
  return out;
}

// Both pictures become draw commands in the same box, and the pressed bind decides which one
// shows: command 0 at value 0, command 1 at value 1.
TEST(ButtonStateImages, APressedImageSwitchesWithThePressedBind) {
  ImageScene scene(R"([{"type":"button","w":4,"h":3,"image":"a.png","pressed_image":"b.png","callback":"tap"}])");
  scene.opaque("a.png", 4, 3);
  scene.opaque("b.png", 4, 3, 20);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 2u);
  EXPECT_EQ(std::get<BlitOpaque>(scene.items()[0].params).res_ref, 0);
  EXPECT_EQ(std::get<BlitOpaque>(scene.items()[1].params).res_ref, 1);
  using G = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>;
  EXPECT_EQ(state_groups(scene.tables.context, "__obj0_pressed"), (std::vector<G>{{0, 1, 0}, {1, 1, 1}}));
  // Without a selected image or a checkable button there is no second state to switch on, so no
  // checked bind is made.
  EXPECT_FALSE(scene.tables.context.bind_slots.contains("__obj0_checked"));
}

// With two selected states and a dim value but no pressed images, lowering has to make a darkened
// copy of each picture.
TEST(ButtonStateImages, DimmedPressedImagesForBothSelectedStates) {
  ImageScene scene(R"([{"type":"button","w":4,"h":3,"image":"a.png","selected_image":"s.png","checkable":true,
                        "pressed_dim":80}])");
  scene.opaque("a.png", 4, 3);
  scene.opaque("s.png", 4, 3, 20);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 4u);
  // normal, selected, pressed (darkened normal) and pressed_selected (darkened selected).
  std::vector<std::uint16_t> refs;
  for (const DrawItem& item : scene.items()) refs.push_back(std::get<BlitOpaque>(item.params).res_ref);
  EXPECT_EQ(refs, (std::vector<std::uint16_t>{0, 1, 2, 3}));
  // The darkened copies are stored as pictures of their own, next to the two sources.
  ASSERT_EQ(scene.registry.images.size(), 4u);
  EXPECT_NE(scene.registry.images[0].resource.payload, scene.registry.images[2].resource.payload);
  // The darkened red channel: 200 * (255 - 80) / 255, rounded.
  EXPECT_EQ(scene.registry.images[2].resource.payload.at(2), 137);
  using G = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>;
  // Each command belongs to a group of both binds, and a pair of values picks exactly one command.
  // Checked 1 with pressed 0 leaves command 1, the selected picture; checked 1 with pressed 1
  // leaves command 3, its darkened copy.
  EXPECT_EQ(state_groups(scene.tables.context, "__obj0_checked"),
            (std::vector<G>{{0, 1, 0}, {1, 1, 1}, {2, 1, 0}, {3, 1, 1}}));
  EXPECT_EQ(state_groups(scene.tables.context, "__obj0_pressed"),
            (std::vector<G>{{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {3, 1, 1}}));
}

TEST(ButtonStateImages, ADisabledImageFollowsTheEnabledState) {
  ImageScene scene(R"([{"type":"button","w":4,"h":3,"image":"a.png","disabled_image":"d.png","enabled":false,
                        "callback":"tap"}])");
  scene.opaque("a.png", 4, 3);
  scene.opaque("d.png", 4, 3, 20);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  ASSERT_EQ(scene.items().size(), 2u);
  using G = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>;
  // The normal picture matches 100, not 1, and the disabled picture matches 0, so the enabled bind
  // cannot be treated as a plain 0 or 1 flag.
  EXPECT_EQ(state_groups(scene.tables.context, "__obj0_enabled"), (std::vector<G>{{0, 1, 100}, {1, 1, 0}}));
  const std::uint16_t slot = scene.tables.context.bind_slots.at("__obj0_enabled");
  // "enabled": false starts the slot at 0, which is the disabled picture's match value, so that
  // picture shows first.
  EXPECT_EQ(scene.tables.context.slots.at(slot).value, 0);
}

// State images depend on a normal picture that can be altered while compiling. One row lacks that
// picture, and the other has a tint that is applied at run time and so cannot be darkened
// beforehand.
TEST(ButtonStateImages, FindingsOfStateImages) {
  struct Case {
    std::string name;
    std::string members;
    std::vector<std::string> codes;
    std::string message;
    std::string path;
  };
  // The first object gets two findings, one from the button's own check and one from its state
  // images. Their order matters, because the loop reads the last one.
  const Case cases[] = {
      {"a selected image without a normal one", R"("selected_image":"a.png","callback":"tap")",
       {"KAVC-RS-BUTTON-VISUAL", "KAVC-RS-BUTTON-STATE-IMAGE"}, "$.objects[0]: state images require a normal image fallback",
       "$.objects[0].image"},
      {"a tinted picture cannot be darkened", R"("image":"a.png","tint":"#FF0000","pressed_dim":40,"callback":"tap")",
       {"KAVC-RS-BUTTON-PRESS-STYLE"}, "pressed_dim cannot darken runtime SVG tint; supply pressed_image instead",
       "$.objects[0].pressed_dim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScene scene(R"([{"type":"button","w":4,"h":3,)" + c.members + "}]");
    scene.opaque("a.png", 4, 3);
    scene.lower_all();
    // Stops on a mismatch, so that the last finding read below exists and is the expected one.
    ASSERT_EQ(scene.codes(), c.codes);
    EXPECT_EQ(scene.tables.diagnostics.back().message, c.message);
    EXPECT_EQ(scene.tables.diagnostics.back().path, c.path);
  }
}

// A selected image is enough to create the checked bind; the button need not be checkable. The
// slot takes its start value from "checked", so true gives 1 and the selected picture shows first.
TEST(ButtonStateImages, CheckedWithoutCheckableStartsSelected) {
  ImageScene scene(R"([{"type":"button","w":4,"h":3,"image":"a.png","selected_image":"s.png","checked":true,
                        "callback":"tap"}])");
  scene.opaque("a.png", 4, 3);
  scene.opaque("s.png", 4, 3, 20);
  scene.lower_all();
  ASSERT_EQ(scene.codes(), std::vector<std::string>{});
  const std::uint16_t slot = scene.tables.context.bind_slots.at("__obj0_checked");
  EXPECT_EQ(scene.tables.context.slots.at(slot).value, 1);
}

}  // namespace
}  // namespace kav
