/*
 * Compiles a small real SVG against a recording encoder, so that each branch of
 * compile_svg_raster_resource can be observed from outside. The compile tests build a project, a
 * request and an AutoCodecConfig, run the function, then read what the encoder saw or the error
 * that came back. The encoder's answer is set through its public fields, which lets the budget
 * test place payload and decoded sizes exactly on a limit. The last test calls the bake function
 * directly on a single pixel.
 */
#include "compiler/vector/svg_raster_resource.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/vector/vector_test_support.h"
#include "format/common.h"

namespace kav {
namespace {

using kav::testing::SvgProject;

// One opaque colour, 80 C0 40, fills the whole picture, so the first pixel stands for all sixteen.
// Its three channels differ, so a swapped channel order would fail the comparisons.
const std::string kRedSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4' fill='#80c040'/></svg>";

/// Records what it was asked and answers with a resource of the chosen codec.
class RecordingEncoders : public SvgRasterEncoders {
 public:
  std::uint32_t codec = common::codec::qoi;
  std::size_t payload_size = 16;
  // Matches a 4 x 4 raster at four bytes a pixel; the cache check compares this number with the
  // budget, not the payload size.
  std::uint32_t raw_size = 64;

  // The recorded fields are mutable because both encode overrides are const.
  mutable int policy_calls = 0;
  mutable int requested_calls = 0;
  mutable AutoCodecConfig seen_config;
  mutable std::vector<std::uint8_t> seen_pixels;
  mutable SurfaceFormat seen_surface = SurfaceFormat::Rgb565;
  mutable std::uint8_t seen_opacity = 0;
  mutable std::uint8_t seen_dim = 0;
  mutable ImageCodecChoice seen_codec;

  ImageResult<CompiledResource> encode_by_policy(const std::filesystem::path&, const RgbaRaster& pixels,
                                                 SurfaceFormat surface, const AutoCodecConfig& config,
                                                 std::uint32_t) const override {
    ++policy_calls;
    seen_config = config;
    seen_pixels = pixels.pixels;
    seen_surface = surface;
    return result();
  }

  ImageResult<CompiledResource> encode_requested(const std::filesystem::path&, const RgbaRaster& pixels,
                                                 SurfaceFormat surface, ImageCodecChoice choice,
                                                 const AutoCodecConfig& config, std::uint32_t, std::uint8_t opacity,
                                                 std::uint8_t dim) const override {
    ++requested_calls;
    seen_config = config;
    seen_pixels = pixels.pixels;
    seen_surface = surface;
    seen_codec = choice;
    seen_opacity = opacity;
    seen_dim = dim;
    return result();
  }

 private:
  CompiledResource result() const {
    CompiledResource r;
    r.codec = static_cast<std::uint8_t>(codec);
    r.payload.assign(payload_size, 0);
    r.raw_size = raw_size;
    // A path that no test requests, so the source_path check passes only if the compile step
    // overwrites what the encoder set.
    r.source_path = "encoder-chose-this";
    return r;
  }
};

// Width and height equal the SVG's own size, so nothing is scaled. Without a codec the request
// takes the policy path; opacity and dim keep their defaults, which the unchanged-pixel check
// below needs to be neutral.
SvgRasterRequest request(std::optional<ImageCodecChoice> codec = std::nullopt) {
  SvgRasterRequest r;
  r.width = 4;
  r.height = 4;
  r.surface = SurfaceFormat::Argb8888;
  r.codec = codec;
  return r;
}

TEST(SvgRasterResource, PolicyPathBakesOpacityAndDimAndSwitchesLossyOff) {
  SvgProject project({{"a.svg", kRedSquare}});
  RecordingEncoders encoders;
  AutoCodecConfig config;
  // Policy and allow_lossy both start at values the test does not expect to see, so Size and false
  // must come from the compile step.
  config.policy = ImageCodecPolicy::Auto;
  config.allow_lossy = true;
  SvgRasterRequest r = request(ImageCodecChoice{ImageCodecChoice::Kind::Size});
  r.opacity = 128;
  r.dim = 255;
  auto resource = compile_svg_raster_resource(project.reads(), "a.svg", r, config, encoders);
  ASSERT_TRUE(resource.has_value()) << resource.error().message();
  EXPECT_EQ(encoders.policy_calls, 1);
  EXPECT_EQ(encoders.requested_calls, 0);
  EXPECT_EQ(encoders.seen_config.policy, ImageCodecPolicy::Size);
  EXPECT_FALSE(encoders.seen_config.allow_lossy);
  EXPECT_EQ(encoders.seen_surface, SurfaceFormat::Argb8888);
  // Dim 255 blackens the colour; alpha 255 x 128 rounds to 128.
  ASSERT_EQ(encoders.seen_pixels.size(), 4u * 4 * 4);
  EXPECT_EQ(std::vector<std::uint8_t>(encoders.seen_pixels.begin(), encoders.seen_pixels.begin() + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 128}));
  EXPECT_EQ(resource->source_path, std::filesystem::path("a.svg"));
}

TEST(SvgRasterResource, NoRequestKeepsTheTargetPolicy) {
  SvgProject project({{"a.svg", kRedSquare}});
  RecordingEncoders encoders;
  AutoCodecConfig config;
  config.policy = ImageCodecPolicy::Speed;
  SvgRasterRequest r = request();
  r.surface = SurfaceFormat::Rgb565;
  ASSERT_TRUE(compile_svg_raster_resource(project.reads(), "a.svg", r, config, encoders).has_value());
  EXPECT_EQ(encoders.seen_config.policy, ImageCodecPolicy::Speed);
  EXPECT_FALSE(encoders.seen_config.allow_lossy);
  EXPECT_EQ(encoders.seen_surface, SurfaceFormat::Rgb565);
  // Without opacity or dim the rendered colour reaches the encoder unchanged.
  EXPECT_EQ(std::vector<std::uint8_t>(encoders.seen_pixels.begin(), encoders.seen_pixels.begin() + 4),
            (std::vector<std::uint8_t>{0x80, 0xC0, 0x40, 255}));
}

TEST(SvgRasterResource, NamedCodecGoesToTheRequestedEncoderUntouched) {
  SvgProject project({{"a.svg", kRedSquare}});
  RecordingEncoders encoders;
  AutoCodecConfig config;
  // Rle32 names an encoder rather than a selection policy, so opacity and dim travel as numbers
  // beside the pixels. Baking them here as well would change the first pixel checked below.
  SvgRasterRequest r = request(ImageCodecChoice{ImageCodecChoice::Kind::Rle32});
  r.opacity = 100;
  r.dim = 30;
  ASSERT_TRUE(compile_svg_raster_resource(project.reads(), "a.svg", r, config, encoders).has_value());
  EXPECT_EQ(encoders.requested_calls, 1);
  EXPECT_EQ(encoders.policy_calls, 0);
  EXPECT_EQ(encoders.seen_codec, ImageCodecChoice{ImageCodecChoice::Kind::Rle32});
  EXPECT_EQ(encoders.seen_opacity, 100);
  EXPECT_EQ(encoders.seen_dim, 30);
  EXPECT_TRUE(encoders.seen_config.allow_lossy);  // the requested encoder gets the target's own
  EXPECT_EQ(std::vector<std::uint8_t>(encoders.seen_pixels.begin(), encoders.seen_pixels.begin() + 4),
            (std::vector<std::uint8_t>{0x80, 0xC0, 0x40, 255}));
}

TEST(SvgRasterResource, EncodedAndCacheBudgets) {
  SvgProject project({{"a.svg", kRedSquare}});
  struct Case {
    const char* name;
    std::uint32_t codec;
    std::size_t payload;
    bool cache_enabled;
    std::uint32_t budget;
    const char* error;  // nullptr: accepted
  };
  // The text before "SVG raster" is not part of what the compile step passes in; message() adds
  // it.
  const char* kCache =
      "vector image: SVG raster needs more decoded image-cache bytes; reduce w/h, increase the profile budget, or "
      "use codec=store";
  // Each limit is tested on both sides: 4194304 is 4 x 1024 x 1024 and still passes, and a budget
  // of 64 equals raw_size while 63 falls short. The oversized case has an enabled, unbounded
  // cache, so only the payload check can refuse it.
  const Case cases[] = {
      {"4 MiB payload passes", common::codec::store, 4194304, false, 1, nullptr},
      {"one byte more", common::codec::store, 4194305, true, 0, "vector image: SVG raster encoded bytes exceed the 4 MiB resource budget"},
      {"store ignores the cache", common::codec::store, 16, false, 1, nullptr},
      {"compressed needs the cache", common::codec::qoi, 16, false, 0, kCache},
      {"budget 0 is unbounded", common::codec::qoi, 16, true, 0, nullptr},
      {"budget equal to decoded", common::codec::qoi, 16, true, 64, nullptr},
      {"budget below decoded", common::codec::qoi, 16, true, 63, kCache},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEncoders encoders;
    encoders.codec = c.codec;
    encoders.payload_size = c.payload;
    encoders.raw_size = 64;
    AutoCodecConfig config;
    config.cache_enabled = c.cache_enabled;
    config.cache_budget_bytes = c.budget;
    auto resource = compile_svg_raster_resource(project.reads(), "a.svg", request(), config, encoders);
    if (c.error) {
      ASSERT_FALSE(resource.has_value());
      EXPECT_EQ(resource.error().message(), c.error);
    } else {
      EXPECT_TRUE(resource.has_value()) << resource.error().message();
    }
  }
}

TEST(SvgRasterResource, NativeBudgetRefusesBeforeEncoding) {
  SvgProject project({{"a.svg", kRedSquare}});
  RecordingEncoders encoders;
  SvgRasterRequest r = request();
  r.width = 1024;
  r.height = 1024;
  // A row is 1024 x 4 = 4096 bytes, padded here to 8192, so 1024 rows take 8 MiB. Without the
  // padding the raster would be exactly 4 MiB; the alignment alone pushes it over.
  r.row_alignment = 8192;
  EXPECT_EQ(compile_svg_raster_resource(project.reads(), "a.svg", r, AutoCodecConfig{}, encoders).error().message(),
            "vector image: SVG raster native pixels exceed the 4 MiB budget; reduce w/h or stride alignment");
  // The refusal comes from rasterizing, which runs before either encoder is chosen.
  EXPECT_EQ(encoders.policy_calls + encoders.requested_calls, 0);
}

TEST(SvgRasterResource, BakeRoundsLikeTheEncoders) {
  RgbaRaster raster{1, 1, {200, 100, 1, 200}};
  // Full opacity with no dim returns early, so the second call below starts from the same pixel.
  bake_svg_raster_opacity_and_dim(raster, 255, 0);
  EXPECT_EQ(raster.pixels, (std::vector<std::uint8_t>{200, 100, 1, 200}));
  bake_svg_raster_opacity_and_dim(raster, 128, 128);
  // (200 x 127 + 127) / 255 = 100, (100 x 127 + 127) / 255 = 50, (1 x 127 + 127) / 255 = 0; alpha (200 x 128 + 127) / 255 = 100.
  EXPECT_EQ(raster.pixels, (std::vector<std::uint8_t>{100, 50, 0, 100}));
}

}  // namespace
}  // namespace kav
