/*
 * Exercises the image rules end to end on an in-memory workspace of tiny generated pictures, with
 * an animation compiler that records its requests instead of encoding. A test builds a registry,
 * fills in a request and options, runs them through the rules, then inspects either the returned
 * reference and resource or the exact error text, together with what the registry kept.
 * Memoisation is shown by deleting a source between two calls: a second success cannot have come
 * from the file. The registry carries state from call to call, so the order of checks within a
 * test matters. The last two tests leave the fixture and compare how paths behave in a workspace
 * and on disk.
 */
#include "compiler/scene/context/image_rules.h"

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "format/common.h"

namespace kav {
namespace {

using testing::Bytes;
using Kind = ImageCodecChoice::Kind;

// The pixels depend only on the size, so two calls with equal arguments give identical files; the
// tests use this to have one picture under two names.
Bytes gradient_png(std::uint32_t width, std::uint32_t height) {
  Bytes rgba;
  // The casts wrap modulo 256 in the larger pictures: at x = 37 red is 259 - 256 = 3, and at y =
  // 52 green is 260 - 256 = 4. Alpha stays 255, so the picture is fully opaque.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), 90, 255});
  return testing::rgba_png(width, height, rgba);
}

// The palette holds black, red, green and blue. Frame one fills the 2 x 2 canvas with index 1
// (red) and frame two with index 2 (green), so the decoder sees two frames that really differ.
Bytes two_frame_gif() {
  const Bytes palette{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  return testing::gif_file(2, 2, palette, {{0, 0, 2, 2, {1, 1, 1, 1}, -1, false}, {0, 0, 2, 2, {2, 2, 2, 2}, -1, false}});
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The drawing is 8 x 8, the same as the default size in request_for, so tests can ask for it
// without giving dimensions.
const std::string_view kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8' fill='#80c040'/></svg>";

// Each call returns a new registry with an empty memo. The automatic codec settings are fixed at
// this point, so a test that needs another policy or threshold has to build another registry.
ResourceRegistry registry_with(AutoCodecConfig config = {}) {
  return resource_context_new({}, FontCodec::A8, 2, 0, 4, config, 1);
}

// The source stays relative, as in "a.png", while the workspace stores "/project/a.png". Error
// texts and the keys of animated_sources repeat the relative form, which is why the expected
// values below have no "/project".
ImageRequest request_for(std::string source, std::uint64_t width = 8, std::uint64_t height = 8) {
  ImageRequest request;
  request.source = std::move(source);
  request.width = width;
  request.height = height;
  return request;
}

// Records what the rules hand the animation import and answers with a tiny animation.
class RecordingAnimations final : public AnimationCompiler {
 public:
  ImageResult<CompiledResource> compile_animation_resource(const AnimationCompileRequest& request) const override {
    // The request is copied, so a test can examine it after the rules have returned.
    requests.push_back(request);
    CompiledResource resource;
    resource.source_path = request.source;
    // The encoding class is the last payload byte, so animations compiled for different classes
    // differ in content and not just in their request.
    resource.payload = {0, 0, 0, 0, 0, static_cast<std::uint8_t>(request.encoding_class)};
    resource.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
    resource.frame_count = 2;
    resource.width = 2;
    resource.height = 2;
    return resource;
  }
  ImageResult<CompiledResource> probe_animation_resource(const FileReads&, const std::filesystem::path& path,
                                                         std::uint64_t, std::uint64_t) const override {
    // Answers with an error for every path, so no test here can pass on the strength of a
    // successful probe.
    return std::unexpected(ImageError{ImageError::ZeroSize{path}});
  }
  // Mutable because the interface's compile method is const and still has to record its call. The
  // list grows over the life of the fixture; a test that loops over cases must clear it itself.
  mutable std::vector<AnimationCompileRequest> requests;
};

// GoogleTest builds a new fixture for each test, so files erased or added in one test are back to
// this set in the next. The leading "::" is needed because a plain "testing" inside kav finds the
// project's own helper namespace. notes.png has a picture's extension but plain text inside, so it
// can be read but not decoded.
class ImageRulesTest : public ::testing::Test {
 protected:
  ImageRulesTest()
      : workspace_(testing::workspace_with({{"/project/a.png", gradient_png(8, 8)},
                                            {"/project/b.png", gradient_png(8, 8)},
                                            {"/project/big.png", gradient_png(100, 100)},
                                            {"/project/small.png", gradient_png(32, 32)},
                                            {"/project/spin.gif", two_frame_gif()},
                                            {"/project/icon.svg", text_bytes(kSvg)},
                                            {"/project/notes.png", text_bytes("not a picture")}})),
        reads_(workspace_) {}

  // Always supplies the recording compiler, so a test of a build without animation support must
  // call check_image_resource_rules directly.
  ImageResult<ImageSourceResult> check(ResourceRegistry& registry, const ImageRequest& request,
                                       const ImageRuleOptions& options = {}) {
    ImageRuleServices services;
    services.animations = &animations_;
    return check_image_resource_rules(reads_, registry, services, request, options);
  }

  // Declared before reads_, which is constructed from it; members are initialised in declaration
  // order, so swapping the two would hand reads_ an unconstructed pointer. The workspace is
  // shared, so later changes to its inputs are seen by reads_.
  std::shared_ptr<VirtualWorkspace> workspace_;
  FileReads reads_;
  RecordingAnimations animations_;
};

// Turns success into a word as well, so one string comparison covers both outcomes and a failed
// expectation prints the real error message.
std::string failure_text(const ImageResult<ImageSourceResult>& result) {
  return result ? std::string("success") : result.error().message();
}

TEST_F(ImageRulesTest, TenObjectsWithOneRequestCompileOnceAndShareOneReference) {
  ResourceRegistry registry = registry_with();
  auto first = check(registry, request_for("a.png"));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // The rest come from the memo: the file is no longer needed.
  workspace_->inputs.erase("/project/a.png");
  // Nine repeats plus the first call make the ten objects. Both the reference and the whole
  // resource must match.
  for (int i = 0; i < 9; ++i) {
    auto again = check(registry, request_for("a.png"));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->reference, first->reference);
    EXPECT_EQ(again->resource, first->resource);
  }
  EXPECT_EQ(registry.images.size(), 1u);
  EXPECT_EQ(registry.resource_refs.size(), 1u);

  // A canvas never shares its reference, memo or not.
  ImageRuleOptions canvas;
  canvas.fresh_reference = true;
  auto own = check(registry, request_for("a.png"), canvas);
  ASSERT_TRUE(own.has_value());
  // One reference exists by now, so the canvas gets number 1. The image count stays at one: the
  // canvas has its own reference but shares the stored pixels.
  EXPECT_EQ(own->reference, 1);
  EXPECT_EQ(registry.images.size(), 1u);
}

// The two requests differ in path, so the memo cannot join them; the match has to come from the
// compiled content.
TEST_F(ImageRulesTest, TwoFilesWithTheSamePixelsAreOneImage) {
  ResourceRegistry registry = registry_with();
  auto a = check(registry, request_for("a.png"));
  auto b = check(registry, request_for("b.png"));
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->reference, b->reference);
  ASSERT_EQ(registry.images.size(), 1u);
  EXPECT_EQ(registry.used_image_ids, (std::set<std::uint32_t>{1}));
}

// The options are part of what identifies a request. The third call repeats the first after a
// different one came between, and must still find the first reference.
TEST_F(ImageRulesTest, OneFileWithDifferentOptionsIsTwoImages) {
  ResourceRegistry registry = registry_with();
  ImageRuleOptions qoi;
  qoi.codec = ImageCodecChoice{Kind::Qoi, 0};
  ImageRuleOptions store;
  store.codec = ImageCodecChoice{Kind::Store, 0};
  auto a = check(registry, request_for("a.png"), qoi);
  auto b = check(registry, request_for("a.png"), store);
  auto again = check(registry, request_for("a.png"), qoi);
  ASSERT_TRUE(a.has_value() && b.has_value() && again.has_value());
  EXPECT_EQ(a->resource.codec, common::codec::qoi);
  EXPECT_EQ(b->resource.codec, common::codec::store);
  EXPECT_NE(a->reference, b->reference);
  EXPECT_EQ(again->reference, a->reference);
  EXPECT_EQ(registry.images.size(), 2u);
}

TEST_F(ImageRulesTest, AlphaMasksAreRegisteredOrReportedAtTheMask) {
  ResourceRegistry registry = registry_with();
  Bytes alpha;
  // 64 pixels for an 8 x 8 mask, with alpha rising from 0 to 63 * 4 = 252, so no value wraps. The
  // colour channels are all zero because only alpha matters for the a8 result.
  for (int i = 0; i < 64; ++i) alpha.insert(alpha.end(), {0, 0, 0, static_cast<std::uint8_t>(i * 4)});
  workspace_->inputs.emplace("/project/mask.png", testing::rgba_png(8, 8, alpha));
  auto mask = image_resource_source(registry, reads_, "mask.png", 8, 8);
  ASSERT_TRUE(mask.has_value()) << mask.error().message();
  // Asking again for the same mask must give the same reference and leave a single image in the
  // registry.
  EXPECT_EQ(image_resource_source(registry, reads_, "mask.png", 8, 8), mask);
  ASSERT_EQ(registry.images.size(), 1u);
  EXPECT_EQ(registry.images[0].resource.pixel_format, common::pixel_format::a8);

  // The file is the valid 8 x 8 mask from above; only the requested 4 x 4 is wrong, so the refusal
  // is about dimensions and not about the picture.
  auto wrong_size = image_resource_source(registry, reads_, "mask.png", 4, 4);
  ASSERT_FALSE(wrong_size.has_value());
  const Diagnostic diagnostic =
      image_mask_diagnostic(FileReads(), wrong_size.error(), 2, std::filesystem::path("s.json"));
  EXPECT_EQ(diagnostic.code, "KAVC-RS-IMAGE-MASK");
  EXPECT_EQ(diagnostic.message,
            "alpha_mask requires a static PNG with an alpha channel and the same pixel dimensions as the source image");
  EXPECT_EQ(diagnostic.path, "$.objects[2].alpha_mask");
  EXPECT_EQ(diagnostic.property, "alpha_mask");
  EXPECT_EQ(diagnostic.file, "s.json");
  // A width of 70000 is refused as a SizeRange error. After both refusals the registry still holds
  // just the one mask.
  EXPECT_EQ(image_resource_source(registry, reads_, "mask.png", 70000, 8),
            std::unexpected(ImageError{ImageError::SizeRange{"mask.png"}}));
  EXPECT_EQ(registry.images.size(), 1u);
}

// The order of checks is the point here. missing.png is in no workspace entry, yet its case
// expects the opacity error and not a read error, so options must be checked before the file is
// opened.
TEST_F(ImageRulesTest, RefusesOptionsTheSourceCannotTakeBeforeReadingIt) {
  struct Case {
    std::string source;
    std::function<void(ImageRequest&, ImageRuleOptions&)> set;
    std::string want;
  };
  const Case cases[] = {
      {"icon.svg",
       [](ImageRequest& r, ImageRuleOptions&) {
         r.svg_raster = SvgRasterOptions{"contain"};
         // An SVG source with raster options is acceptable by itself; the canvas layout is what
         // conflicts, since the raster form needs the content layout.
         r.svg_canvas = std::pair<std::uint64_t, std::uint64_t>{8, 8};
       },
       "vector image: static SVG raster requires an SVG source, content layout and store_scale 1 without morphing"},
      {"a.png", [](ImageRequest& r, ImageRuleOptions&) { r.svg_raster = SvgRasterOptions{"contain"}; },
       "vector image: static SVG raster requires an SVG source, content layout and store_scale 1 without morphing"},
      {"a.png", [](ImageRequest& r, ImageRuleOptions&) { r.svg_element = "n"; },
       "vector image: svg_element requires an SVG image and a non-empty element id"},
      {"ICON.SVG", [](ImageRequest& r, ImageRuleOptions&) { r.svg_element = ""; },
       "vector image: svg_element requires an SVG image and a non-empty element id"},
      {"icon.svg", [](ImageRequest&, ImageRuleOptions& o) { o.baked_opacity = 128; },
       "cannot bake opacity 128 into image icon.svg: static raster opacity baking does not support vector images"},
      {"a.png",
       [](ImageRequest&, ImageRuleOptions& o) {
         // Opacity is baked into raw pixels, so an explicit PNG codec contradicts it. Leaving the
         // codec unset would be accepted, as BakedOpacityIsStoredRaw shows.
         o.baked_opacity = 128;
         o.codec = ImageCodecChoice{Kind::Png, 0};
       },
       "cannot bake opacity 128 into image a.png: static opacity baking requires codec auto/none or codec store"},
      {"a.png",
       [](ImageRequest&, ImageRuleOptions& o) {
         o.baked_opacity = 9;
         // The codec is left unset here, so the scale is the only thing standing in the way of
         // baking.
         o.store_scale = 0.5;
       },
       "cannot bake opacity 9 into image a.png: static opacity baking requires store_scale 1"},
      {"missing.png", [](ImageRequest&, ImageRuleOptions& o) { o.baked_opacity = 9; o.codec = ImageCodecChoice::jpeg(80); },
       "cannot bake opacity 9 into image missing.png: static opacity baking requires codec auto/none or codec store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ResourceRegistry registry = registry_with();
    ImageRequest request = request_for(c.source);
    ImageRuleOptions options;
    c.set(request, options);
    EXPECT_EQ(failure_text(check(registry, request, options)), c.want);
    EXPECT_TRUE(registry.images.empty());
    // An empty map shows that the source was not even probed for animation. Moving the probe ahead
    // of the option checks would break this.
    EXPECT_TRUE(registry.animated_sources.empty());
  }
}

TEST_F(ImageRulesTest, BakedOpacityIsStoredRaw) {
  ResourceRegistry registry = registry_with();
  ImageRuleOptions options;
  // 0xFF means no baking, so 128 is a real request for roughly half opacity. With no codec named,
  // the result must still be store and not whatever the automatic policy would pick.
  options.baked_opacity = 128;
  auto baked = check(registry, request_for("a.png"), options);
  ASSERT_TRUE(baked.has_value()) << baked.error().message();
  EXPECT_EQ(baked->resource.codec, common::codec::store);
}

TEST_F(ImageRulesTest, DitherIsAnErrorOnlyWhereTheObjectAsksForIt) {
  ResourceRegistry registry = registry_with();
  ImageRuleOptions rgb888;
  rgb888.pixel_format = 1;
  // RGB888 output at store_scale 1 meets the stated condition for dithering, so asking for it is
  // no error.
  rgb888.dither = true;
  EXPECT_EQ(failure_text(check(registry, request_for("a.png"), rgb888)), "success");

  ImageRuleOptions scaled;
  scaled.dither = true;
  scaled.store_scale = 0.5;
  // A fixed codec keeps the automatic choice out of this case, leaving dither against the scale as
  // the conflict.
  scaled.codec = ImageCodecChoice{Kind::Qoi, 0};
  EXPECT_EQ(failure_text(check(registry, request_for("a.png"), scaled)),
            "dither requires raster pixels at store_scale 1; use raster pixels at store_scale 1");

  ImageRuleOptions jpeg_frames;
  jpeg_frames.dither = true;
  jpeg_frames.animation_codec = "jpeg";
  EXPECT_EQ(failure_text(check(registry, request_for("spin.gif"), jpeg_frames)),
            "dither requires raster pixels at store_scale 1; use lossless animation frames; JPEG cannot retain the "
            "dither pattern");

  // The profile's dithering is simply not done where JPEG frames cannot keep it.
  AutoCodecConfig profile_dither;
  profile_dither.image_dither = true;
  // The profile's dither setting lives in the registry's configuration, so this part needs its own
  // registry. The object's own dither is then reset to unset, which differs from false or true:
  // the object expresses no wish.
  ResourceRegistry dithering = registry_with(profile_dither);
  jpeg_frames.dither.reset();
  ASSERT_EQ(failure_text(check(dithering, request_for("spin.gif"), jpeg_frames)), "success");
  // Two requests for spin.gif were made in this test but only one arrived, so the refused one
  // never reached the animation compiler.
  ASSERT_EQ(animations_.requests.size(), 1u);
  EXPECT_TRUE(animations_.requests[0].frames_jpeg);
  EXPECT_FALSE(animations_.requests[0].settings.image_dither);
}

TEST_F(ImageRulesTest, SmallImagesWithoutACodecShareTheRawRequest) {
  AutoCodecConfig config;
  // The threshold is counted in pixels: 32 x 32 = 1024 lies below 4096 and is stored raw, while
  // 100 x 100 = 10000 lies above it.
  config.compress_min_pixels = 4096;
  ResourceRegistry registry = registry_with(config);
  auto automatic = check(registry, request_for("small.png", 32, 32));
  ASSERT_TRUE(automatic.has_value()) << automatic.error().message();
  // With the file gone, the explicit store request can succeed only if the automatic one was
  // memoised as the same raw request. The big picture is removed too, so that any attempt to
  // compile it shows up as a read error.
  workspace_->inputs.erase("/project/small.png");
  workspace_->inputs.erase("/project/big.png");
  ImageRuleOptions store;
  store.codec = ImageCodecChoice{Kind::Store, 0};
  auto stored = check(registry, request_for("small.png", 32, 32), store);
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_EQ(stored->reference, automatic->reference);
  // 100 x 100 is above the threshold: an automatic request, compiled anew (and the file is gone).
  EXPECT_EQ(failure_text(check(registry, request_for("big.png", 100, 100))).rfind("cannot read image big.png: ", 0),
            0u);
}

TEST_F(ImageRulesTest, OverlayScenesStoreNativePixels) {
  ResourceRegistry registry = registry_with();
  ImageRuleOptions overlay;
  overlay.pixel_format = 2;
  auto plain = check(registry, request_for("a.png"), overlay);
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  // The same picture was just accepted at scale 1. The scaled request must still be refused, so
  // the earlier result may not answer for it.
  overlay.store_scale = 0.5;
  EXPECT_EQ(failure_text(check(registry, request_for("a.png"), overlay)),
            "store_scale requires a compressed raster codec; the ARGB8888 overlay profile stores native pixels only");
}

// Unlike the option checks made before reading, these refusals depend on knowing that the source
// has several frames, so the file is probed first. The expected property shows where each one is
// reported; baked opacity has no property of its own and falls back to "image".
TEST_F(ImageRulesTest, AnimatedSourcesRefuseStillImageOptions) {
  struct Case {
    std::function<void(ImageRequest&, ImageRuleOptions&)> set;
    std::string want;
    std::string_view property;
  };
  const Case cases[] = {
      {[](ImageRequest& r, ImageRuleOptions&) { r.pressed_dim = 40; },
       "pressed_dim requires a static image; supply pressed_image for animations", "pressed_dim"},
      {[](ImageRequest&, ImageRuleOptions& o) { o.cache_policy = CachePolicyChoice::Preload; },
       "compiled animations use a persistent frame buffer; cache_policy does not apply", "cache_policy"},
      {[](ImageRequest&, ImageRuleOptions& o) { o.store_scale = 0.5; },
       "store_scale is not supported for compiled animations", "store_scale"},
      {[](ImageRequest&, ImageRuleOptions& o) { o.baked_opacity = 7; },
       "cannot bake opacity 7 into image spin.gif: static opacity baking does not support animated images", "image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ResourceRegistry registry = registry_with();
    ImageRequest request = request_for("spin.gif", 2, 2);
    ImageRuleOptions options;
    c.set(request, options);
    auto result = check(registry, request, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.want);
    EXPECT_EQ(image_error_property(result.error()), c.property);
    EXPECT_TRUE(registry.images.empty());
    // The probe is kept: each path is probed once per scene.
    EXPECT_EQ(registry.animated_sources, (std::map<std::string, bool>{{"spin.gif", true}}));
  }
}

// An explicit animation_codec wins over the policy: "oxa4_bounded" and "lossless" give 2 and 0
// although the policy is Size. Without one, the policies Auto, Speed and Size give 3, 4 and 5. An
// image codec of Size also gives 5 under the Default policy, while a concrete codec such as Jpeg
// or Qoi gives 0.
TEST_F(ImageRulesTest, AnimatedUsesCarryTheirEncodingClass) {
  struct Case {
    std::optional<ImageCodecChoice> codec;
    std::optional<std::string> animation_codec;
    ImageCodecPolicy policy;
    AnimationEncodingClass want;
  };
  const Case cases[] = {
      {std::nullopt, "oxa4", ImageCodecPolicy::Default, 1},
      {std::nullopt, "oxa4_bounded", ImageCodecPolicy::Size, 2},
      {std::nullopt, "lossless", ImageCodecPolicy::Size, 0},
      {std::nullopt, std::nullopt, ImageCodecPolicy::Auto, 3},
      {std::nullopt, std::nullopt, ImageCodecPolicy::Speed, 4},
      {ImageCodecChoice{Kind::Size, 0}, std::nullopt, ImageCodecPolicy::Default, 5},
      {ImageCodecChoice::jpeg(70), std::nullopt, ImageCodecPolicy::Size, 0},
      {ImageCodecChoice{Kind::Qoi, 0}, std::nullopt, ImageCodecPolicy::Size, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.want));
    AutoCodecConfig config;
    config.policy = c.policy;
    // Switched on for every case, so that the deflate expectation below depends on the encoding
    // class alone.
    config.animation_deflate = true;
    ResourceRegistry registry = registry_with(config);
    ImageRuleOptions options;
    options.codec = c.codec;
    options.animation_codec = c.animation_codec;
    // The recorder outlives the registry of each case. Without clearing it, the count of one below
    // would fail from the second case on.
    animations_.requests.clear();
    auto first = check(registry, request_for("spin.gif", 2, 2), options);
    auto second = check(registry, request_for("spin.gif", 2, 2), options);
    ASSERT_TRUE(first.has_value() && second.has_value()) << failure_text(first);
    // Two checks but one recorded request: the memo covers animations as well as still images.
    ASSERT_EQ(animations_.requests.size(), 1u);
    EXPECT_EQ(animations_.requests[0].encoding_class, c.want);
    // image_usage and image_deflate_uses are keyed by image id, which is not the position in
    // images, so the id has to be looked up first.
    const std::uint32_t id = registry.images.at(0).image_id;
    // Classes above 2 are the ones chosen by a policy; 0 to 2 come from an explicit choice. Of the
    // policy classes only 5, the Size one, counts as a deflate use.
    EXPECT_EQ(registry.image_usage.at(id).all_policy_driven, c.want > 2);
    EXPECT_EQ(registry.image_deflate_uses.at(id), c.want == 5);
  }
}

TEST_F(ImageRulesTest, AnimationsNeedTheAnimationImport) {
  ResourceRegistry registry = registry_with();
  // Default services carry a null animation compiler. The file itself is a valid GIF, so the error
  // names the build and not the picture as the cause.
  auto refused = check_image_resource_rules(reads_, registry, ImageRuleServices{}, request_for("spin.gif", 2, 2), {});
  EXPECT_EQ(failure_text(refused),
            "cannot decode image spin.gif: animated images cannot be compiled in this build");
}

TEST_F(ImageRulesTest, BadFilesAreReportedAtTheImage) {
  ResourceRegistry registry = registry_with();
  auto missing = check(registry, request_for("missing.png"));
  ASSERT_FALSE(missing.has_value());
  // rfind with position 0 can match only at the start, so this tests the prefix. The rest of the
  // text comes from the reader or decoder and is left open.
  EXPECT_EQ(missing.error().message().rfind("cannot read image missing.png: ", 0), 0u) << missing.error().message();
  auto not_image = check(registry, request_for("notes.png"));
  ASSERT_FALSE(not_image.has_value());
  EXPECT_EQ(not_image.error().message().rfind("cannot decode image notes.png: ", 0), 0u) << not_image.error().message();
  // A failed request must leave neither an image nor a reference behind, or later objects would
  // get shifted numbers.
  EXPECT_TRUE(registry.images.empty());
  EXPECT_TRUE(registry.resource_refs.empty());

  const Diagnostic diagnostic =
      image_rule_diagnostic(FileReads(), not_image.error(), 3, std::filesystem::path("scene.json"));
  EXPECT_EQ(diagnostic.code, "KAVC-RS-IMAGE");
  EXPECT_EQ(diagnostic.severity, Severity::Error);
  EXPECT_EQ(diagnostic.message, not_image.error().message());
  EXPECT_EQ(diagnostic.path, "$.objects[3].image");
  EXPECT_EQ(diagnostic.object_index, 3u);
  EXPECT_EQ(diagnostic.property, "image");
  EXPECT_EQ(diagnostic.file, "scene.json");
}

TEST_F(ImageRulesTest, SvgDrawingsAreVectorsWithoutRasterOptions) {
  ResourceRegistry registry = registry_with();
  auto vector = check(registry, request_for("icon.svg"));
  ASSERT_TRUE(vector.has_value()) << vector.error().message();
  EXPECT_EQ(vector->resource.codec, common::codec::vector);

  ImageRequest dimmed = request_for("icon.svg");
  // Dimming is allowed for drawings, though it is refused for animations. It is part of the
  // compiled payload, so the dimmed drawing becomes a second image with its own reference.
  dimmed.pressed_dim = 128;
  auto darker = check(registry, dimmed);
  ASSERT_TRUE(darker.has_value()) << darker.error().message();
  EXPECT_NE(darker->resource.payload, vector->resource.payload);
  EXPECT_NE(darker->reference, vector->reference);

  ImageRuleOptions coded;
  coded.codec = ImageCodecChoice{Kind::Qoi, 0};
  EXPECT_EQ(failure_text(check(registry, request_for("icon.svg"), coded)),
            "vector image: SVG paths do not accept raster codec, cache_policy or store_scale overrides");
  ImageRuleOptions overlay;
  // Format 2 is ARGB8888. Vectors accept only the other two formats, and the refusal holds even
  // though the same drawing was compiled above.
  overlay.pixel_format = 2;
  EXPECT_EQ(failure_text(check(registry, request_for("icon.svg"), overlay)),
            "vector image: SVG rendering requires an RGB565 or RGB888 scene");
}

// Only the cache policy changes between the two calls. The codec is Qoi in both, so the refusal
// comes from the pairing and not from either option alone.
TEST_F(ImageRulesTest, CachePoliciesMustSuitTheCompiledCodec) {
  ResourceRegistry registry = registry_with();
  ImageRuleOptions options;
  options.codec = ImageCodecChoice{Kind::Qoi, 0};
  options.cache_policy = CachePolicyChoice::MmapDirect;
  EXPECT_EQ(failure_text(check(registry, request_for("a.png"), options)),
            "cache_policy mmap_direct is incompatible with codec qoi");
  options.cache_policy = CachePolicyChoice::DecodeLru;
  auto decoded = check(registry, request_for("a.png"), options);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  EXPECT_EQ(decoded->resource.codec, common::codec::qoi);
}

// Only the kind of error decides the property, so the strings and numbers in the cases are
// fillers. The last two kinds have no option to point at and fall back to "image".
TEST(ImageErrorProperty, NamesThePropertyOfEachKind) {
  const std::pair<ImageError, std::string_view> cases[] = {
      {ImageError{ImageError::DitherUnsupported{"x"}}, "dither"},
      {ImageError{ImageError::InvalidCachePolicy{"a", "b"}}, "cache_policy"},
      {ImageError{ImageError::OverlayStoreScale{}}, "store_scale"},
      {ImageError{ImageError::UnsupportedCodec{"b", "c", 1}}, "codec"},
      {ImageError{ImageError::UnsupportedAnimationCodec{"b", "c", 1}}, "animation_codec"},
      {ImageError{ImageError::ResourceReferenceLimit{}}, "image"},
      {ImageError{ImageError::Vector{"x", {}}}, "image"},
  };
  for (const auto& [error, property] : cases) {
    SCOPED_TRACE(error.message());
    EXPECT_EQ(image_error_property(error), property);
  }
}

TEST(ImageRulesPaths, AWorkspaceKeepsItsOwnPathRulesAtTheReader) {
  // Resolution never refuses a path; the workspace's reader does, and the rules name the file.
  const FileReads reads(testing::workspace_with({{"/project/img/a.png", gradient_png(8, 8)}}));
  const std::filesystem::path scene = "scenes/main.json";
  const ImageRuleServices services;
  EXPECT_EQ(resolve_path_from_base(reads, "../img/a.png", scene), std::filesystem::path("/project/img/a.png"));
  // authored is the path as the scene writes it, relative to the folder scenes. For
  // "../../secret.png" the first ".." reaches the project root and the second leaves it. The
  // messages keep the joined path with its ".." parts, so the user can recognise what was written.
  struct Case {
    std::string authored, message;
  };
  const Case cases[] = {
      {"../../secret.png", "cannot read image scenes/../../secret.png: project path escapes its root"},
      {"dot:1.png", "cannot read image scenes/dot:1.png: project paths must use portable '/' separators"},
      {"gone.png", "cannot read image scenes/gone.png: project file not found: /project/scenes/gone.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authored);
    ResourceRegistry registry = registry_with();
    auto image = check_image_resource_rules(reads, registry, services,
                                            request_for(resolve_path_from_base(reads, c.authored, scene)), {});
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().message(), c.message);
  }
  // A closing check that ".." is fine as long as the path stays inside the project.
  ResourceRegistry registry = registry_with();
  EXPECT_TRUE(check_image_resource_rules(reads, registry, services,
                                         request_for(resolve_path_from_base(reads, "../img/a.png", scene)), {})
                  .has_value());
}

TEST(ImageRulesPaths, OnDiskAPictureIsReadWhereverItsSceneNamesIt) {
  // Nothing bounds a path on disk: a picture beside the scene's folder, an absolute one and a
  // name with ':' are all read; a missing one is the reader's error with the joined path.
  testing::TempDir dir;
  const std::filesystem::path& root = dir.root();
  const Bytes png = gradient_png(8, 8);
  dir.write("img/a.png", std::string(png.begin(), png.end()));
  dir.write("scenes/dot:1.png", std::string(png.begin(), png.end()));
  // Only the folder of this path is used for resolving; main.json itself is never written.
  const std::filesystem::path scene = root / "scenes" / "main.json";
  // The three forms lead to two files: the relative and the absolute path both name img/a.png. The
  // name with ':' is refused in a workspace but read on disk.
  for (const std::string& authored : {std::string("../img/a.png"), (root / "img" / "a.png").string(),
                                     std::string("dot:1.png")}) {
    SCOPED_TRACE(authored);
    ResourceRegistry registry = registry_with();
    auto image = check_image_resource_rules(FileReads(), registry, ImageRuleServices{},
                                            request_for(resolve_path_from_base(FileReads(), authored, scene)), {});
    EXPECT_TRUE(image.has_value()) << image.error().message();
  }
  ResourceRegistry registry = registry_with();
  // The path climbs from scenes past the temporary root, so the test relies on there being no
  // none.png in the directory that holds the root.
  auto missing = check_image_resource_rules(
      FileReads(), registry, ImageRuleServices{}, request_for(resolve_path_from_base(FileReads(), "../../none.png", scene)), {});
  ASSERT_FALSE(missing.has_value());
  // The expected path is joined but not normalised, with its ".." parts kept. The system's text
  // for ENOENT is fetched at run time because its wording varies between platforms.
  EXPECT_EQ(missing.error().message(), "cannot read image " + (root / "scenes" / "../../none.png").string() +
                                           ": " + os_error_text(ENOENT));
}

}  // namespace
}  // namespace kav
