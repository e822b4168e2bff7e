/*
 * Exercises encode_requested_codec: for a target size, surface format, requested codec and raster
 * source, the tests pin which codec, memory layout, cache policy and payload come out, or the
 * exact text of the refusal. Generated RGBA bytes are wrapped by `pixels`, passed through
 * `encode`, and the result is either inspected field by field or turned into text by `failure`.
 * The generated pictures are deterministic, so tests in which codecs compete on size give the same
 * winner on each run. The tests share no mutable state and need no particular order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "compiler/codec/codec.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

using testing::Bytes;
using Kind = ImageCodecChoice::Kind;

// Catalog codes the assertions compare with.
constexpr std::uint8_t kReqStore = common::codec::store, kReqRle16 = common::codec::rle16,
                       kReqJpeg = common::codec::jpeg, kReqPng = common::codec::png,
                       kReqQoi = common::codec::qoi, kJpegA8 = common::codec::jpeg_a8,
                       kRle16A8 = common::codec::rle16_a8, kRle32 = common::codec::rle32;
constexpr std::uint8_t kReqMmapDirect = krb::cache_policy::mmap_direct,
                       kReqDecodeLru = krb::cache_policy::decode_lru,
                       kPreload = krb::cache_policy::preload;

// Wraps raw RGBA bytes as an already decoded source, so no file decoder is involved. The callers
// pass width * height * 4 bytes; this size is the picture's own and may differ from the target
// size given to `encode`.
RasterSource pixels(std::uint32_t width, std::uint32_t height, Bytes rgba) {
  return RasterSource{RasterSource::Decoded{DecodedImage{width, height, ChannelLayout::Rgba, std::move(rgba)}}};
}

// Deterministic codec_noise: every channel from a small linear congruential generator.
Bytes codec_noise(std::size_t count, bool opaque = true, std::uint32_t seed = 1) {
  Bytes out;
  for (std::size_t i = 0; i < count * 4; ++i) {
    // The 32-bit unsigned product wraps by definition, so the sequence is the same on each
    // platform. Bits 16 to 23 are used because the low bits of such a generator repeat after very
    // short periods. With seed 1 the first state is 1103527590, which gives the byte 198.
    seed = seed * 1103515245u + 12345u;
    out.push_back(static_cast<std::uint8_t>(seed >> 16));
    // Only the stored alpha is replaced; the generator has already advanced for it. Colour bytes
    // are therefore identical whether or not `opaque` is set.
    if (opaque && i % 4 == 3) out.back() = 255;
  }
  return out;
}

// Smooth gradients with a little grain, as photographs have.
Bytes codec_photo(std::uint32_t width, std::uint32_t height) {
  // One grain pixel per picture pixel, so the offset `i` below serves both buffers.
  const Bytes grain = codec_noise(std::size_t{width} * height);
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = (std::size_t{y} * width + x) * 4;
      // The mask limits the grain to 0..7 on top of slopes of 2 or 3 per pixel. In a 64 x 64
      // picture red and green peak at 63 * 3 + 7 = 196. The result is opaque, which leaves plain
      // JPEG open to an automatic request.
      out.insert(out.end(), {static_cast<std::uint8_t>(x * 3 + (grain[i] & 7)),
                             static_cast<std::uint8_t>(y * 3 + (grain[i + 1] & 7)),
                             static_cast<std::uint8_t>((x + y) * 2 + (grain[i + 2] & 7)), 255});
    }
  }
  return out;
}

// Sets the codec alone and leaves the other options at their defaults, so a test changes just the
// option it is about.
RequestedEncoding explicit_codec(ImageCodecChoice codec) {
  RequestedEncoding r;
  r.codec = codec;
  return r;
}

// The width and height are the requested target, separate from the size inside `source`. The fixed
// name "img/a.png" reappears in error messages and in source_path, which the tests compare with.
ImageResult<CompiledResource> encode(std::int64_t width, std::int64_t height, SurfaceFormat surface,
                                     const RequestedEncoding& request, RasterSource source) {
  const ImageServices services{nullptr};
  return encode_requested_codec(services, "img/a.png", width, height, surface, request,
                                std::move(source));
}

// An unexpected success becomes the text "succeeded", so a comparison with an expected message
// fails readably instead of reading an error that is not there.
std::string failure(const ImageResult<CompiledResource>& got) {
  return got ? std::string("succeeded") : got.error().message();
}

TEST(RequestedCodec, StoreScaleReducesTheStoredSize) {
  // QOI serves here because it accepts a reduced size. The 4 x 4 source is unrelated to the 101 x
  // 33 target: the stored size follows from the target and the scale.
  RequestedEncoding half = explicit_codec({Kind::Qoi});
  half.store_scale = 0.5;
  auto got = encode(101, 33, SurfaceFormat::Rgb565, half, pixels(4, 4, codec_noise(16)));
  ASSERT_TRUE(got.has_value()) << failure(got);
  EXPECT_EQ(got->width, 51);  // 50.5 and 16.5 round away from zero
  EXPECT_EQ(got->height, 17);

  RequestedEncoding third = explicit_codec({Kind::Qoi});
  // Unlike the halves above, these products are no ties: 101 * 0.3 = 30.3 goes down to 30 and 33 *
  // 0.3 = 9.9 goes up to 10. Truncation would give 9 for the height.
  third.store_scale = 0.3;
  got = encode(101, 33, SurfaceFormat::Rgb565, third, pixels(4, 4, codec_noise(16)));
  ASSERT_TRUE(got.has_value()) << failure(got);
  EXPECT_EQ(got->width, 30);
  EXPECT_EQ(got->height, 10);
  EXPECT_EQ(got->codec, kReqQoi);

  // The scale of 0.3 is still set from above, and it is what makes Store unacceptable; the codec
  // itself takes an Rgb565 target at full size.
  third.codec = ImageCodecChoice{Kind::Store};
  EXPECT_EQ(failure(encode(101, 33, SurfaceFormat::Rgb565, third, pixels(4, 4, codec_noise(16)))),
            "unknown enum value: codec.store_scale requires a container codec (qoi, jpeg)");
}

TEST(RequestedCodec, RefusalsNameTheSurfaceAlphaAndRequest) {
  Bytes one_translucent = codec_noise(16);
  // Byte 7 is the alpha of the second pixel. One pixel just a step below 255 has to be enough for
  // the messages to say alpha=true.
  one_translucent[7] = 254;
  struct Case {
    std::string name;
    ImageCodecChoice codec;
    SurfaceFormat surface;
    Bytes rgba;
    double scale;
    std::string message;
  };
  // Several rows differ from an accepted request in one respect only. Rle16 on opaque Rgb565 and
  // Rle32 on opaque Rgb888 both succeed at scale 1 in EachCodecAndItsDecodedLayout, so here the
  // scale alone causes the refusal. The message does not mention the scale, so the row name has
  // to. The not-a-number row matters because such a value compares false with everything but `!=`,
  // and a plain range check could let it through.
  const Case cases[] = {
      {"rle16 with alpha", {Kind::Rle16}, SurfaceFormat::Rgb565, one_translucent, 1.0,
       "target Rgb565 image with alpha=true does not support codec Rle16 (resource 0)"},
      {"rle16_a8 opaque", {Kind::Rle16A8}, SurfaceFormat::Rgb565, codec_noise(16), 1.0,
       "target Rgb565 image with alpha=false does not support codec Rle16A8 (resource 0)"},
      {"rle16 reduced", {Kind::Rle16}, SurfaceFormat::Rgb565, codec_noise(16), 0.5,
       "target Rgb565 image with alpha=false does not support codec Rle16 (resource 0)"},
      {"rle32 at a scale that is not a number", {Kind::Rle32}, SurfaceFormat::Rgb888, codec_noise(16),
       std::numeric_limits<double>::quiet_NaN(),
       "target Rgb888 image with alpha=false does not support codec Rle32 (resource 0)"},
      {"rle32 on rgb565", {Kind::Rle32}, SurfaceFormat::Rgb565, codec_noise(16), 1.0,
       "target Rgb565 image with alpha=false does not support codec Rle32 (resource 0)"},
      {"speed", {Kind::Speed}, SurfaceFormat::Rgb888, codec_noise(16), 1.0,
       "target explicit image encoder does not support codec Speed is a selection policy (resource 0)"},
      {"size", {Kind::Size}, SurfaceFormat::Rgb565, codec_noise(16), 1.0,
       "target explicit image encoder does not support codec Size is a selection policy (resource 0)"},
      {"overlay qoi", {Kind::Qoi}, SurfaceFormat::Argb8888, codec_noise(16), 1.0,
       "target ARGB8888 overlay does not support codec Qoi (resource 0)"},
      {"overlay jpeg", ImageCodecChoice::jpeg(80), SurfaceFormat::Argb8888, codec_noise(16), 1.0,
       "target ARGB8888 overlay does not support codec Jpeg { quality: 80 } (resource 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestedEncoding request = explicit_codec(c.codec);
    request.store_scale = c.scale;
    EXPECT_EQ(failure(encode(4, 4, c.surface, request, pixels(4, 4, c.rgba))), c.message);
  }
}

TEST(RequestedCodec, JpegWithDitherIsDecodedDitheredOnTheDevice) {
  RequestedEncoding request = explicit_codec(ImageCodecChoice::jpeg(80));
  request.dither = true;
  Bytes translucent = codec_noise(200);
  // Clears the alpha of the first pixel only. Dithered JPEG needs a fully opaque picture, and one
  // transparent pixel is enough for the refusal.
  translucent[3] = 0;
  EXPECT_EQ(failure(encode(20, 10, SurfaceFormat::Rgb565, request, pixels(20, 10, translucent))),
            "dither requires raster pixels at store_scale 1; use codec size/auto for transparent "
            "images");
  auto got = encode(20, 10, SurfaceFormat::Rgb565, request, pixels(20, 10, codec_noise(200)));
  ASSERT_TRUE(got.has_value()) << failure(got);
  EXPECT_EQ(got->codec, kReqJpeg);
  EXPECT_EQ(got->cache_policy, kReqDecodeLru);
  // The two flags are separate: decode_dither asks for dithering after decoding, while `dithered`
  // would say that the stored pixels already had it.
  EXPECT_TRUE(got->decode_dither);
  EXPECT_FALSE(got->dithered);
  // Padded to whole 16 x 16 blocks: 32 x 16 at two bytes per pixel.
  EXPECT_EQ(got->stride, 64u);
  EXPECT_EQ(got->aux, 0u);
  // 64 bytes per row times the 16 padded rows, not the 10 visible ones.
  EXPECT_EQ(got->raw_size, 1024u);
  // The reported width stays that of the visible picture, while the JPEG itself is 32 wide, as
  // decoding the payload shows below. A reader must take the stride from the padded size and the
  // drawn area from this field.
  EXPECT_EQ(got->width, 20);
  auto decoded = decode_image_bytes("x.jpg", got->payload, nullptr);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 32u);
}

TEST(RequestedCodec, CachePolicyRequests) {
  struct Case {
    std::string name;
    ImageCodecChoice codec;
    std::optional<CachePolicyChoice> policy;
    std::uint8_t want;  // 255: refused
  };
  // A missing policy selects a default by codec: raw pixels can be used where they lie, QOI has to
  // be decoded first. For the same reason mapping directly is refused for QOI, while preload and
  // decode_lru work for both.
  const Case cases[] = {
      {"store default", {Kind::Store}, std::nullopt, kReqMmapDirect},
      {"qoi default", {Kind::Qoi}, std::nullopt, kReqDecodeLru},
      {"store preload", {Kind::Store}, CachePolicyChoice::Preload, kPreload},
      {"store decode_lru", {Kind::Store}, CachePolicyChoice::DecodeLru, kReqDecodeLru},
      {"qoi preload", {Kind::Qoi}, CachePolicyChoice::Preload, kPreload},
      {"store mmap_direct", {Kind::Store}, CachePolicyChoice::MmapDirect, kReqMmapDirect},
      {"qoi mmap_direct", {Kind::Qoi}, CachePolicyChoice::MmapDirect, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestedEncoding request = explicit_codec(c.codec);
    request.cache_policy = c.policy;
    auto got = encode(4, 4, SurfaceFormat::Rgb565, request, pixels(4, 4, codec_noise(16)));
    if (c.want == 255) {
      EXPECT_EQ(failure(got), "cache_policy mmap_direct is incompatible with codec qoi");
    } else {
      ASSERT_TRUE(got.has_value()) << failure(got);
      EXPECT_EQ(got->cache_policy, c.want);
    }
  }
}

TEST(RequestedCodec, EachCodecAndItsDecodedLayout) {
  // Passing false keeps the generated alpha bytes, so the picture is translucent. Rows with
  // `alpha` false use the opaque variant of the same noise.
  Bytes translucent = codec_noise(12, false);
  struct Case {
    std::string name;
    ImageCodecChoice codec;
    SurfaceFormat surface;
    bool alpha;
    std::uint8_t codec_code, pixel_format, alpha_mode;
    std::uint32_t stride, aux, raw_size;
  };
  // 4 x 3 pictures; stride alignment 8 shows only where pixels are stored raw.
  const Case cases[] = {
      {"store rgb565", {Kind::Store}, SurfaceFormat::Rgb565, false, kReqStore, 0, 0, 8, 0, 24},
      {"store rgb565_a8", {Kind::Store}, SurfaceFormat::Rgb565, true, kReqStore, 7, 3, 8, 24, 36},
      {"store rgb888", {Kind::Store}, SurfaceFormat::Rgb888, false, kReqStore, 1, 0, 16, 0, 48},
      {"store argb8888", {Kind::Store}, SurfaceFormat::Argb8888, true, kReqStore, 2, 1, 16, 0, 48},
      {"rle16", {Kind::Rle16}, SurfaceFormat::Rgb565, false, kReqRle16, 0, 0, 8, 0, 24},
      {"rle16_a8", {Kind::Rle16A8}, SurfaceFormat::Rgb565, true, kRle16A8, 7, 3, 8, 24, 36},
      {"rle32", {Kind::Rle32}, SurfaceFormat::Rgb888, false, kRle32, 1, 0, 12, 0, 36},
      {"rle32 alpha", {Kind::Rle32}, SurfaceFormat::Rgb888, true, kRle32, 2, 1, 16, 0, 48},
      {"qoi rgb565_a8", {Kind::Qoi}, SurfaceFormat::Rgb565, true, kReqQoi, 7, 3, 8, 24, 36},
      {"qoi rgb888", {Kind::Qoi}, SurfaceFormat::Rgb888, false, kReqQoi, 1, 0, 12, 0, 36},
      {"png", {Kind::Png}, SurfaceFormat::Rgb888, true, kReqPng, 2, 1, 16, 0, 48},
      {"jpeg_a8", ImageCodecChoice::jpeg(90), SurfaceFormat::Rgb565, true, kJpegA8, 7, 3, 8, 24, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestedEncoding request = explicit_codec(c.codec);
    // Makes padding visible. A 4 pixel row of three-byte pixels takes 12 bytes: stored raw it
    // grows to 16, so raw_size is 16 * 3 = 48, while the rle32 and QOI rows keep 12 and 36. For
    // rgb565_a8 the colours take 8 * 3 = 24 bytes, the value expected in aux, and 4 * 3 = 12 alpha
    // bytes bring raw_size to 36.
    request.stride_alignment = 8;
    auto got = encode(4, 3, c.surface, request, pixels(4, 3, c.alpha ? translucent : codec_noise(12)));
    ASSERT_TRUE(got.has_value()) << failure(got);
    EXPECT_EQ(got->codec, c.codec_code);
    EXPECT_EQ(got->pixel_format, c.pixel_format);
    EXPECT_EQ(got->alpha_mode, c.alpha_mode);
    EXPECT_EQ(got->stride, c.stride);
    EXPECT_EQ(got->aux, c.aux);
    EXPECT_EQ(got->raw_size, c.raw_size);
    // The hash covers the encoded payload, not the decoded pixels, so it changes with the codec
    // even for the same picture.
    EXPECT_EQ(got->content_hash, crc32(got->payload));
    EXPECT_EQ(got->source_path, "img/a.png");
    EXPECT_EQ(got->width, 4);
    EXPECT_EQ(got->height, 3);
    EXPECT_EQ(got->frame_count, 0u);
  }
}

TEST(RequestedCodec, RunLengthPayloadsAreTheEncodersOwn) {
  const Bytes red = testing::solid_rgba(6, 255, 0, 0);
  auto rle16 = encode(3, 2, SurfaceFormat::Rgb565, explicit_codec({Kind::Rle16}), pixels(3, 2, red));
  ASSERT_TRUE(rle16.has_value());
  // Pure red in RGB565 is 0xF800, stored low byte first as 00 F8. Comparing with the encoder's
  // output for these twelve bytes checks the pixel conversion and the absence of row padding,
  // without fixing the run-length format here.
  EXPECT_EQ(rle16->payload, rle16_encode_best(Bytes{0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8,  //
                                                    0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8}));
  auto rle32 = encode(3, 2, SurfaceFormat::Rgb888, explicit_codec({Kind::Rle32}), pixels(3, 2, red));
  ASSERT_TRUE(rle32.has_value());
  EXPECT_EQ(rle32->payload, (Bytes{0x85, 0, 0, 255, 0}));  // six blue-green-red pixels, one run
}

TEST(RequestedCodec, OpacityDimAndDither) {
  RequestedEncoding request = explicit_codec({Kind::Store});
  request.baked_opacity = 128;
  const Bytes two{10, 20, 30, 255, 10, 20, 30, 1};
  auto baked = encode(2, 1, SurfaceFormat::Rgb888, request, pixels(2, 1, two));
  ASSERT_TRUE(baked.has_value());
  // Opacity scales alpha only: 255 becomes 128, and 1 * 128 / 255 is about 0.5, which rounds up to
  // 1 rather than vanishing. Colours keep their values and appear in blue, green, red, alpha
  // order.
  EXPECT_EQ(baked->payload, (Bytes{30, 20, 10, 128, 30, 20, 10, 1}));

  // The request is reused, so opacity goes back to full before the dim is tested on its own.
  request.baked_opacity = 255;
  request.pressed_dim = 255;
  auto dark = encode(2, 1, SurfaceFormat::Rgb888, request, pixels(2, 1, two));
  ASSERT_TRUE(dark.has_value());
  // Full dim turns the colours black and leaves both alpha values as they were.
  EXPECT_EQ(dark->payload, (Bytes{0, 0, 0, 255, 0, 0, 0, 1}));

  Bytes gradient;
  for (int i = 0; i < 4; ++i) {
    // Gives 100, 104, 108 and 112. Five-bit channels step by about 8, so some of these fall
    // between two levels and dithering has something to spread.
    const auto v = static_cast<std::uint8_t>(100 + 4 * i);
    gradient.insert(gradient.end(), {v, v, v, 255});
  }
  RequestedEncoding dither = explicit_codec({Kind::Store});
  dither.dither = true;
  auto dithered = encode(4, 1, SurfaceFormat::Rgb565, dither, pixels(4, 1, gradient));
  ASSERT_TRUE(dithered.has_value());
  EXPECT_TRUE(dithered->dithered);
  EXPECT_FALSE(dithered->decode_dither);
  auto wide = encode(4, 1, SurfaceFormat::Rgb888, dither, pixels(4, 1, gradient));
  EXPECT_FALSE(wide->dithered);  // only RGB565 targets dither
}

TEST(RequestedCodec, AutomaticRequestPrefersWhatTheTargetCanDecodeAndIsSmaller) {
  AutoCodecConfig config;
  config.allow_lossy = true;
  config.jpeg_available = true;
  config.png_available = true;
  RequestedEncoding automatic;
  automatic.codec = config;
  // A photo (gradients with grain): JPEG beats QOI.
  auto photo = encode(64, 64, SurfaceFormat::Rgb888, automatic, pixels(64, 64, codec_photo(64, 64)));
  ASSERT_TRUE(photo.has_value());
  EXPECT_EQ(photo->codec, kReqJpeg);

  // Two colours in a random pattern: a palette PNG beats both.
  Bytes pattern = codec_noise(4096);
  // Takes the low bit of the red noise byte and writes black or white to the three colour
  // channels. Alpha stays at 255, so the picture remains opaque.
  for (std::size_t i = 0; i < pattern.size(); i += 4) {
    const std::uint8_t v = pattern[i] & 1 ? 255 : 0;
    pattern[i] = pattern[i + 1] = pattern[i + 2] = v;
  }
  auto two = encode(64, 64, SurfaceFormat::Rgb565, automatic, pixels(64, 64, pattern));
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->codec, kReqPng);

  // Without a decode cache on the device nothing but QOI is decodable.
  config.cache_enabled = false;
  automatic.codec = config;
  auto plain = encode(64, 64, SurfaceFormat::Rgb888, automatic, pixels(64, 64, codec_photo(64, 64)));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->codec, kReqQoi);
  auto plain2 = encode(64, 64, SurfaceFormat::Rgb565, automatic, pixels(64, 64, pattern));
  EXPECT_EQ(plain2->codec, kReqQoi);
}

TEST(RequestedCodec, SourceFilesAreDecodedAndResized) {
  const Bytes png = testing::rgba_png(2, 2, testing::solid_rgba(4, 200, 100, 50));
  auto bytes = std::make_shared<const Bytes>(png);
  auto got = encode(6, 4, SurfaceFormat::Rgb888, explicit_codec({Kind::Store}),
                    RasterSource{RasterSource::FileBytes{bytes}});
  ASSERT_TRUE(got.has_value()) << failure(got);
  // Six pixels of three bytes in four rows, 72 bytes without row padding. The loop below relies on
  // this when it steps by three through the whole payload.
  ASSERT_EQ(got->payload.size(), 6u * 4 * 3);
  for (std::size_t i = 0; i < got->payload.size(); i += 3) {
    // Enlarging a flat colour must not alter it, so each pixel is exactly the source's 200, 100,
    // 50 in blue, green, red order.
    EXPECT_EQ((Bytes{got->payload[i], got->payload[i + 1], got->payload[i + 2]}), (Bytes{50, 100, 200}));
  }
  EXPECT_EQ(failure(encode(6, 4, SurfaceFormat::Rgb888, explicit_codec({Kind::Store}),
                           RasterSource{RasterSource::FileBytes{std::make_shared<const Bytes>(Bytes{1, 2})}})),
            "cannot decode image img/a.png: the image format could not be determined");
  // The same bytes decoded successfully above, so the refusal comes from the zero width and not
  // from the source.
  EXPECT_EQ(failure(encode(0, 4, SurfaceFormat::Rgb888, explicit_codec({Kind::Store}),
                           RasterSource{RasterSource::FileBytes{bytes}})),
            "img/a.png: zero target size");
}

TEST(RequestedCodec, JpegPastLibjpegsSideLimitIsRefusedNotAborted) {
  // 65501 pixels wide: a valid target size, but libjpeg encodes at most 65500.
  const Bytes row = codec_noise(65501);
  auto wide = encode(65501, 1, SurfaceFormat::Rgb565, explicit_codec(ImageCodecChoice::jpeg(80)),
                     pixels(65501, 1, row));
  EXPECT_EQ(failure(wide),
            "target JPEG encoder with sides up to 65500 pixels does not support codec "
            "Jpeg { quality: 80 } (resource 0)");
  // Padding for a hardware decoder can carry a side past the limit as well.
  RequestedEncoding padded = explicit_codec(ImageCodecChoice::jpeg(80));
  // 65490 is itself within the limit, but rounded up to a multiple of 16 it becomes 65504, past
  // 65500. A multiple of 8 would give 65496 and still fit, so the check has to use the padded
  // side.
  padded.hardware_jpeg = true;
  EXPECT_FALSE(encode(65490, 1, SurfaceFormat::Rgb565, padded, pixels(65490, 1, codec_noise(65490)))
                   .has_value());
  // The automatic request simply keeps its QOI.
  AutoCodecConfig config;
  config.jpeg_available = true;
  RequestedEncoding automatic;
  automatic.codec = config;
  // The same row that an explicit JPEG request refuses must succeed here: an encoder that cannot
  // take the size drops out of the choice instead of failing the whole request.
  auto got = encode(65501, 1, SurfaceFormat::Rgb565, automatic, pixels(65501, 1, row));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->codec, kReqQoi);
}

}  // namespace
}  // namespace kav
