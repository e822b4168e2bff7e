/*
 * Checks which codec choose_codec_by_policy picks for an image under each selection policy, and
 * the layout fields that go with the choice. Deterministic generators build RGBA pixels, fixtures
 * wrap them as image files, and choose hands the bytes to the code under test. Most expectations
 * compare runs that differ in one setting, so a changed result can be put down to that setting.
 * Such tests reuse one config and change it step by step, which makes the order of their
 * statements matter. Nothing is shared between tests, since every helper returns fresh values.
 */
#include <gtest/gtest.h>

#include "compiler/codec/codec.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

using testing::Bytes;
using Policy = ImageCodecPolicy;

// The catalog codes the assertions compare with.
constexpr std::uint8_t kStore = common::codec::store, kJpeg = common::codec::jpeg,
                       kPng = common::codec::png, kQoi = common::codec::qoi;
constexpr std::uint8_t kMmapDirect = krb::cache_policy::mmap_direct,
                       kDecodeLru = krb::cache_policy::decode_lru;

// Returns opaque RGBA pixels whose colours come from a linear congruential generator. The seed is
// passed by value and has a fixed default, so equal counts give equal bytes in every run and size
// comparisons stay repeatable.
Bytes noise(std::size_t count, std::uint32_t seed = 7) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Unsigned arithmetic wraps modulo 2^32, which is well defined. The byte is taken from bits
      // 16 to 23 because the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      out.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    out.push_back(255);
  }
  return out;
}

// Builds a colour ramp and adds 0 to 7 of grain per channel, so neighbouring pixels are close but
// rarely equal. The casts wrap past 255: at x = 127 with grain 7, red is 254 + 7 = 261 and is
// stored as 5. One alpha value applies to the whole picture.
Bytes photo_like(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255) {
  const Bytes grain = noise(std::size_t{width} * height);
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Widening y first keeps the product in std::size_t; the factor 4 steps over whole RGBA
      // pixels in the grain.
      const std::size_t i = (std::size_t{y} * width + x) * 4;
      out.insert(out.end(), {static_cast<std::uint8_t>(x * 2 + (grain[i] & 7)),
                             static_cast<std::uint8_t>(y * 2 + (grain[i + 1] & 7)),
                             static_cast<std::uint8_t>(x + y + (grain[i + 2] & 7)), alpha});
    }
  }
  return out;
}

// Gradients without grain: every codec compresses them well.
Bytes smooth(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      out.insert(out.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128, 255});
    }
  }
  return out;
}

// Passes the bytes in memory under the fixed name "p.png", whatever their real format, so expected
// error texts and source_path contain that name.
ImageResult<CompiledResource> choose(const AutoCodecConfig& config, SurfaceFormat surface,
                                     std::int64_t width, std::int64_t height, const Bytes& file,
                                     std::optional<CropRect> crop = std::nullopt,
                                     std::uint32_t alignment = 4) {
  const ImageServices services{nullptr};
  return choose_codec_by_policy(services, "p.png", std::make_shared<const Bytes>(file), crop, width,
                                height, surface, config, alignment);
}

// Sets the policy alone. The other settings keep their defaults, and tests that depend on one set
// it afterwards.
AutoCodecConfig policy(Policy p) {
  AutoCodecConfig c;
  c.policy = p;
  return c;
}

TEST(PolicyCodec, DefaultStoresBelowItsThreshold) {
  const Bytes flat64 = testing::rgba_png(64, 64, testing::solid_rgba(64 * 64, 200, 100, 50));
  const Bytes flat63 = testing::rgba_png(64, 63, testing::solid_rgba(64 * 63, 200, 100, 50));
  AutoCodecConfig c = policy(Policy::Default);
  auto stored = choose(c, SurfaceFormat::Rgb565, 64, 64, flat64);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->codec, kStore);
  EXPECT_EQ(stored->cache_policy, kMmapDirect);
  EXPECT_EQ(stored->payload.size(), 64u * 64 * 2);
  EXPECT_EQ(stored->raw_size, 64u * 64 * 2);

  // 64 x 64 is exactly 4096 pixels and must compress, so the threshold is inclusive; 64 x 63 is
  // 4032 and stays stored.
  c.compress_min_pixels = 4096;
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 64, 63, flat63)->codec, kStore);
  auto compressed = choose(c, SurfaceFormat::Rgb565, 64, 64, flat64);
  ASSERT_TRUE(compressed.has_value());
  EXPECT_EQ(compressed->codec, kQoi);
  EXPECT_EQ(compressed->cache_policy, kDecodeLru);
  EXPECT_EQ(compressed->stride, 128u);  // packed rows, no alignment
  EXPECT_EQ(compressed->aux, 0u);
  EXPECT_EQ(compressed->raw_size, 8192u);
  EXPECT_EQ(compressed->pixel_format, 0);
  // The hash covers the compressed bytes, not the decoded pixels.
  EXPECT_EQ(compressed->content_hash, crc32(compressed->payload));
  EXPECT_EQ(compressed->source_path, "p.png");
}

TEST(PolicyCodec, OverlayTargetAlwaysStoresNativePixels) {
  const Bytes flat = testing::rgba_png(32, 32, testing::solid_rgba(1024, 1, 2, 3, 100));
  for (Policy p : {Policy::Default, Policy::Auto, Policy::Speed, Policy::Size}) {
    SCOPED_TRACE(static_cast<int>(p));
    AutoCodecConfig c = policy(p);
    // A threshold of one pixel rules out small size as the reason for storing.
    c.compress_min_pixels = 1;
    auto got = choose(c, SurfaceFormat::Argb8888, 32, 32, flat);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->codec, kStore);
    EXPECT_EQ(got->pixel_format, 2);
    EXPECT_EQ(got->alpha_mode, 1);
    EXPECT_EQ(got->payload.size(), 32u * 32 * 4);
  }
}

// Random colours give an encoder no repetition to exploit, so the smallest result is expected to
// be the raw pixels.
TEST(PolicyCodec, SizeNeverReturnsAPayloadThatIsNotSmaller) {
  const Bytes file = testing::rgba_png(16, 16, noise(256));
  for (SurfaceFormat s : {SurfaceFormat::Rgb565, SurfaceFormat::Rgb888}) {
    auto got = choose(policy(Policy::Size), s, 16, 16, file);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->codec, kStore);
  }
}

TEST(PolicyCodec, AutoAcceptsOnlyTheSavingItAsksFor) {
  const Bytes file = testing::rgba_png(32, 32, smooth(32, 32));
  AutoCodecConfig c = policy(Policy::Auto);
  auto free_choice = choose(c, SurfaceFormat::Rgb565, 32, 32, file);
  ASSERT_TRUE(free_choice.has_value());
  // A stored result would save nothing, leaving no percentage to test the limits around.
  ASSERT_NE(free_choice->codec, kStore);
  const std::uint64_t raw = 32 * 32 * 2;
  const std::uint64_t saved = raw - free_choice->payload.size();
  // Integer division rounds down, so the real saving lies between percent and percent + 1. A
  // 500-byte payload, for instance, saves 1548 of 2048 bytes, or 75.6%: a demand of 75 is met and
  // one of 76 is missed.
  const auto percent = static_cast<std::uint8_t>(saved * 100 / raw);
  c.min_savings_percent = percent;  // exactly met
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 32, 32, file)->payload, free_choice->payload);
  c.min_savings_percent = static_cast<std::uint8_t>(percent + 1);  // missed
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 32, 32, file)->codec, kStore);
  c.min_savings_percent = 0;
  // One more than the 1024 pixels of the 32 x 32 target.
  c.min_pixels = 1025;
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 32, 32, file)->codec, kStore);
  // With a crop the source's own pixel count counts toward min_pixels.
  const Bytes big = testing::rgba_png(64, 64, smooth(64, 64));
  // The 64 x 64 source has 4096 pixels and clears the limit. The next call scales the same file
  // without a crop, so the 1024 target pixels decide and it is stored.
  EXPECT_NE(choose(c, SurfaceFormat::Rgb565, 32, 32, big, CropRect{0, 0, 32, 32})->codec, kStore);
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 32, 32, big)->codec, kStore);
  c.min_pixels = 0;
  c.cache_budget_bytes = 2047;  // the decoded image needs 2048 bytes in the device's cache
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 32, 32, file)->codec, kStore);
}

TEST(PolicyCodec, PngIsTakenByItsPolicyRule) {
  Bytes two_colours = noise(48 * 48);
  for (std::size_t i = 0; i < two_colours.size(); i += 4) {
    // The lowest bit of the random red byte selects white or black, giving a two-colour picture
    // without regular runs.
    const std::uint8_t v = two_colours[i] & 1 ? 255 : 0;
    two_colours[i] = two_colours[i + 1] = two_colours[i + 2] = v;
  }
  const Bytes images[] = {two_colours, photo_like(48, 48), testing::solid_rgba(48 * 48, 9, 9, 9)};
  for (std::size_t n = 0; n < std::size(images); ++n) {
    // RGB888 only: on RGB565 a QOI result may still shrink after the PNG comparison.
    for (SurfaceFormat s : {SurfaceFormat::Rgb888}) {
      SCOPED_TRACE(::testing::Message() << "image " << n << " surface " << static_cast<int>(s));
      const Bytes file = testing::rgba_png(48, 48, images[n]);
      for (Policy p : {Policy::Auto, Policy::Size}) {
        AutoCodecConfig c = policy(p);
        // Keeps lossy encodings out, so the two runs differ by the PNG alone and it matches the
        // unquantised candidate encoded below.
        c.allow_lossy = false;
        const auto without = choose(c, s, 48, 48, file);
        ASSERT_TRUE(without.has_value());
        c.png_available = true;
        const auto with = choose(c, s, 48, 48, file);
        ASSERT_TRUE(with.has_value());
        const std::uint64_t png =
            encode_png_candidate(images[n], 48, 48, s, false, false, false).size();
        const std::uint64_t best = without->codec == kStore ? 0 : without->payload.size();
        if (best == 0) continue;  // nothing compressed to compare with
        // Auto wants the PNG at 85% of its rival or less, while Size takes any gain. Against 1000
        // bytes, Auto accepts 850 and refuses 851, but Size accepts 999.
        const bool take = p == Policy::Auto ? png * 100 <= best * 85 : png < best;
        EXPECT_EQ(with->codec == kPng, take) << "png " << png << " best " << best;
      }
    }
  }
  // The two-colour pattern is far smaller as a palette PNG under either policy.
  AutoCodecConfig c = policy(Policy::Auto);
  c.png_available = true;
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 48, 48, testing::rgba_png(48, 48, two_colours))->codec,
            kPng);
}

TEST(PolicyCodec, DitheredRgb565UsesTheUnditheredJpegOnlyUnderSize) {
  const Bytes photo = testing::rgba_png(64, 64, photo_like(64, 64));
  AutoCodecConfig c = policy(Policy::Size);
  c.image_dither = true;
  c.jpeg_available = true;
  auto sized = choose(c, SurfaceFormat::Rgb565, 64, 64, photo);
  ASSERT_TRUE(sized.has_value());
  EXPECT_EQ(sized->codec, kJpeg);
  // The payload holds undithered pixels and the device dithers while decoding, so decode_dither is
  // set and dithered is not.
  EXPECT_TRUE(sized->decode_dither);
  EXPECT_FALSE(sized->dithered);
  EXPECT_EQ(sized->stride, 128u);
  EXPECT_EQ(sized->raw_size, 64u * 64 * 2);

  c.policy = Policy::Auto;
  c.hardware_jpeg = true;
  const Bytes big = testing::rgba_png(128, 128, photo_like(128, 128));
  auto automatic = choose(c, SurfaceFormat::Rgb565, 128, 128, big);
  ASSERT_TRUE(automatic.has_value());
  EXPECT_NE(automatic->codec, kJpeg);
  EXPECT_TRUE(automatic->dithered);
  // Without dithering the same image may go to the hardware decoder.
  c.image_dither = false;
  // Dithering is the sole setting changed since the previous call, so it alone kept the JPEG out
  // there.
  EXPECT_EQ(choose(c, SurfaceFormat::Rgb565, 128, 128, big)->codec, kJpeg);
}

TEST(PolicyCodec, TransparentImagesNeedJpegWithAlpha) {
  const Bytes translucent = testing::rgba_png(64, 64, photo_like(64, 64, 200));
  AutoCodecConfig c = policy(Policy::Size);
  c.jpeg_available = true;
  auto got = choose(c, SurfaceFormat::Rgb565, 64, 64, translucent);
  ASSERT_TRUE(got.has_value());
  EXPECT_NE(got->codec, kJpeg);
  EXPECT_NE(got->codec, 7);
  c.jpeg_a8_available = true;
  got = choose(c, SurfaceFormat::Rgb565, 64, 64, translucent);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->codec, 7);  // jpeg_a8
  EXPECT_EQ(got->stride, 128u);
  // The alpha plane starts after the colour plane, at 64 x 64 x 2 = 8192 bytes. One alpha byte per
  // pixel adds 4096, for 12288 in total.
  EXPECT_EQ(got->aux, 64u * 64 * 2);
  EXPECT_EQ(got->raw_size, 64u * 64 * 3);
}

TEST(PolicyCodec, AlphaTrimClearsHiddenColours) {
  Bytes dirty = smooth(32, 32);
  Bytes clean = dirty;
  // Sixteen bytes are four pixels, so every fourth pixel becomes transparent in both copies, but
  // only clean loses its colour there. Blue is 128 throughout smooth, so even the black corner
  // differs between the copies.
  for (std::size_t i = 0; i < dirty.size(); i += 16) {
    dirty[i + 3] = clean[i + 3] = 0;
    clean[i] = clean[i + 1] = clean[i + 2] = 0;
  }
  AutoCodecConfig c = policy(Policy::Size);
  c.image_alpha_trim = true;
  auto trimmed = choose(c, SurfaceFormat::Rgb888, 32, 32, testing::rgba_png(32, 32, dirty));
  auto already = choose(c, SurfaceFormat::Rgb888, 32, 32, testing::rgba_png(32, 32, clean));
  ASSERT_TRUE(trimmed.has_value());
  ASSERT_NE(trimmed->codec, kStore);
  EXPECT_EQ(trimmed->payload, already->payload);
  c.image_alpha_trim = false;
  // Without trimming the hidden colours reach the encoder, which shows that the equality above
  // came from the option.
  EXPECT_NE(choose(c, SurfaceFormat::Rgb888, 32, 32, testing::rgba_png(32, 32, dirty))->payload,
            already->payload);
}

TEST(PolicyCodec, EverySourceFormatOnEverySurface) {
  const Bytes rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128};
  const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 128, 128, 128, 255};
  const Bytes palette{255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128};
  struct Source {
    std::string name;
    Bytes file;
    bool alpha;
  };
  const Source sources[] = {
      {"rgba png", testing::rgba_png(2, 2, rgba), true},
      {"palette png", testing::png_file({2, 2, 3, 8, {0, 1, 2, 3}, palette, {}, false}), false},
      {"grey png", testing::png_file({2, 2, 0, 8, {128, 128, 128, 128}, {}, {}, false}), false},
      {"gif", testing::gif_file(2, 2, palette, {{0, 0, 2, 2, {0, 1, 2, 3}, -1, false}}), false},
      {"bmp", testing::bmp24(2, 2, rgb), false},
      {"webp", testing::webp_lossless(2, 2, rgba), true},
      {"jpeg", testing::jpeg_file(2, 2, 1, {128, 128, 128, 128}), false},
  };
  struct Surface {
    SurfaceFormat surface;
    std::uint8_t opaque_format, alpha_format, alpha_mode;
    std::uint32_t opaque_bytes, alpha_bytes;
  };
  // Byte counts are for four pixels in packed rows. RGB565 takes 4 x 2 = 8 and a separate alpha
  // plane adds 4, while RGB888 grows from 3 to 4 bytes per pixel. The overlay uses 4 bytes either
  // way.
  const Surface surfaces[] = {
      {SurfaceFormat::Rgb565, 0, 7, 3, 8, 12},
      {SurfaceFormat::Rgb888, 1, 2, 1, 12, 16},
      {SurfaceFormat::Argb8888, 2, 2, 1, 16, 16},
  };
  for (const Source& source : sources) {
    for (const Surface& s : surfaces) {
      SCOPED_TRACE(source.name + " on surface " + std::to_string(static_cast<int>(s.surface)));
      auto got = choose(policy(Policy::Default), s.surface, 2, 2, source.file, std::nullopt, 1);
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(got->codec, kStore);
      EXPECT_EQ(got->pixel_format, source.alpha ? s.alpha_format : s.opaque_format);
      EXPECT_EQ(got->alpha_mode, source.alpha ? s.alpha_mode : 0);
      EXPECT_EQ(got->payload.size(), source.alpha ? s.alpha_bytes : s.opaque_bytes);
    }
  }
  // Exact values: mid grey is 0x8410 in 5-6-5 (16, 32, 16).
  auto grey = choose(policy(Policy::Default), SurfaceFormat::Rgb565, 2, 2, sources[2].file, std::nullopt, 1);
  // Each 0x8410 is stored low byte first, as 0x10 then 0x84.
  EXPECT_EQ(grey->payload, (Bytes{0x10, 0x84, 0x10, 0x84, 0x10, 0x84, 0x10, 0x84}));
}

TEST(PolicyCodec, SizesAndBrokenFilesFailFirst) {
  const Bytes png = testing::rgba_png(2, 2, testing::solid_rgba(4, 1, 2, 3));
  struct Case {
    std::int64_t width, height;
    Bytes file;
    std::string message;
  };
  // The size cases carry a valid PNG, so the size alone can cause the refusal. Cutting 30 bytes
  // removes more than the 12-byte IEND chunk, so the chunk before it is damaged too.
  const Case cases[] = {
      {0, 2, png, "p.png: zero target size"},
      {2, 70000, png, "p.png: target size exceeds u16"},
      {2, 2, {'x'}, "cannot decode image p.png: the image format could not be determined"},
      {2, 2, Bytes(png.begin(), png.end() - 30), "cannot decode image p.png: PNG: file is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto got = choose(policy(Policy::Auto), SurfaceFormat::Rgb565, c.width, c.height, c.file);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST(PolicyCodec, NoJpegCandidatePastLibjpegsSideLimit) {
  // Size with JPEG allowed would try a JPEG; at 65510 pixels wide it must not.
  AutoCodecConfig c = policy(Policy::Size);
  c.jpeg_available = true;
  const Bytes file = testing::rgba_png(2, 1, noise(2));
  // 65510 still fits the 16-bit size field but exceeds the JPEG limit of 65500. Scaling up a 2 x 1
  // source reaches that width with a tiny file.
  auto got = choose(c, SurfaceFormat::Rgb565, 65510, 1, file, std::nullopt, 1);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_NE(got->codec, kJpeg);
  EXPECT_EQ(got->width, 65510);
}

}  // namespace
}  // namespace kav
