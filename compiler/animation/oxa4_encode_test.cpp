// The OXA4 writer: the golden bytes of the smallest file, encode-then-decode
// round trips for every working format and for the bounded coder, the
// candidate and duration rules, the limits, the resource it describes and the
// device memory estimate.

#include <gtest/gtest.h>

#include <string>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/oxa4_encode.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

using testing::ByteVec;

/// Frames of w x h with pixels that change a little from frame to frame, as animations do.
std::vector<OxaFrame> moving_frames(std::uint16_t w, std::uint16_t h, std::size_t count, bool with_alpha) {
  std::vector<OxaFrame> frames;
  for (std::size_t f = 0; f < count; ++f) {
    // The same 40 ms for each frame, so files made from these frames have uniform timing.
    OxaFrame frame{ByteVec(std::size_t{w} * h * 4), 40};
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t* px = frame.rgba.data() + (y * w + x) * 4;
        // A 3 x 3 square on rows 2 to 4 that moves one column per frame and is cut off at the
        // right edge. It gives large colour jumps, while the background's green and blue rise by
        // one per frame and give small ones.
        const bool square = x >= f % w && x < f % w + 3 && y >= 2 && y < 5;
        px[0] = static_cast<std::uint8_t>(square ? 250 : 20 + 7 * x);
        px[1] = static_cast<std::uint8_t>(square ? 10 : 30 + 5 * y + f);
        px[2] = static_cast<std::uint8_t>((x * y + f) & 0xFF);
        // With alpha, column 0 is fully transparent although its colour bytes are not zero, so the
        // tests also cover the clearing of hidden colour.
        px[3] = with_alpha ? static_cast<std::uint8_t>(x == 0 ? 0 : 60 + 10 * y) : 255;
      }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Uses EXPECT because ASSERT macros need a function returning void. On failure it returns a
// default resource, so that the calling test goes on without dereferencing an empty result.
CompiledResource encode(const std::vector<OxaFrame>& frames, std::uint16_t w, std::uint16_t h,
                        Oxa4EncodeOptions options) {
  auto got = encode_oxa4(frame_views(frames), w, h, options, "anim.gif");
  EXPECT_TRUE(got.has_value());
  EXPECT_TRUE(got && got->has_value());
  return got && *got ? **got : CompiledResource{};
}

// Repeats the top bits in the low ones so that the ends of the range map exactly: 31 gives 248 | 7
// = 255, and 16 gives 128 | 4 = 132.
std::uint8_t rgb565_expand5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }
// The same for six bits: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
std::uint8_t rgb565_expand6(unsigned v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

/// What the decoder shows of a source pixel in the given working format.
std::array<std::uint8_t, 4> shown_pixel(const std::uint8_t* px, std::uint8_t code) {
  if (code == 0) {
    if (px[3] == 0) return {0, 0, 0, 0};
    return {px[0], px[1], px[2], px[3]};
  }
  // Multiply, add and shift scale 0..255 to 0..31 or 0..63 with rounding. Red 250 becomes (62250 +
  // 1014) >> 11 = 30 and is shown as 247. The lossless tests allow no difference, so the encoder's
  // rounding has to agree with this.
  std::array<std::uint8_t, 4> out{rgb565_expand5((px[0] * 249u + 1014u) >> 11), rgb565_expand6((px[1] * 253u + 505u) >> 10),
                                  rgb565_expand5((px[2] * 249u + 1014u) >> 11), code == 2 ? px[3] : std::uint8_t{255}};
  // Only code 2 stores alpha in an RGB565 file; for code 1 the pixel is shown as opaque whatever
  // the source says.
  if (code == 2 && px[3] == 0) out = {0, 0, 0, 0};
  return out;
}

/// Decodes a file and compares every frame, cut to the source size, with the source.
void expect_round_trip(const CompiledResource& resource, const std::vector<OxaFrame>& source, std::uint16_t w,
                       std::uint16_t h, std::uint8_t code, int bound) {
  // ASSERT here leaves only this helper. The calling test continues and is still marked as failed.
  auto decoded = decode_oxa_container(resource.payload);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_EQ(decoded->frames.size(), source.size());
  // Decoded rows are as wide as the padded file, source rows as wide as the source. At width 13,
  // padded to 16, pixel (2, 1) is number 18 in the decoded frame and 15 in the source, so the two
  // need different strides.
  const std::size_t pw = decoded->info.width;
  EXPECT_EQ(pw % 4, 0u);
  for (std::size_t f = 0; f < source.size(); ++f)
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::array<std::uint8_t, 4> want = shown_pixel(source[f].rgba.data() + (y * w + x) * 4, code);
        const std::uint8_t* got = decoded->frames[f].rgba.data() + (y * pw + x) * 4;
        // Alpha is held to the same bound as the colours; a bound of 0 demands equality.
        for (unsigned c = 0; c < 4; ++c)
          ASSERT_LE(std::abs(int{got[c]} - int{want[c]}), bound)
              << "frame " << f << " pixel " << x << "," << y << " channel " << c;
      }
}

TEST(Oxa4Write, TheSmallestFileByteForByte) {
  // A 1 x 1 opaque red frame for an RGB565 display: a 4 x 4 file of code 1, the pixel at (0, 0).
  const std::vector<OxaFrame> frames{{ByteVec{255, 0, 0, 255}, 40}};
  const CompiledResource r = encode(frames, 1, 1, {});
  // The whole file is compared, so a change in the layout, a checksum or the compressor's output
  // shows up here even if the result would still decode.
  const ByteVec golden{
      0x4f, 0x58, 0x41, 0x34, 0x01, 0x00, 0x40, 0x00, 0x04, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x28,
      0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00, 0x65, 0x00,
      0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x20, 0xd2, 0x44, 0x5e, 0x7d, 0x53, 0xfa, 0x60, 0x01, 0x00, 0x00,
      0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00,
      0x0d, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x12, 0xcb, 0xef, 0x96, 0x00, 0x00, 0x00, 0x00, 0x6f,
      0x45, 0xa2, 0x8f, 0x78, 0xda, 0x63, 0xf8, 0xc1, 0x80, 0x17, 0x00, 0x00, 0x1e, 0x28, 0x00, 0xf9};
  EXPECT_EQ(r.payload, golden);
  // The resource counts one source pixel: 2 bytes per row, although a row of the padded file takes
  // 8.
  EXPECT_EQ(r.stride, 2u);
  EXPECT_EQ(r.raw_size, 2u);  // decoded frame bytes at the source size
  EXPECT_EQ(r.aux, 0u);
  EXPECT_EQ(r.width, 1u);
  EXPECT_EQ(r.frame_count, 1u);
  EXPECT_EQ(r.total_pixels, 1u);
  EXPECT_EQ(r.content_hash, crc32(golden));
  EXPECT_EQ(r.pixel_format, common::pixel_format::rgb565);
  EXPECT_EQ(r.alpha_mode, common::alpha_mode::opaque);
  EXPECT_EQ(r.codec, common::codec::oxa_oxb);
  EXPECT_EQ(r.cache_policy, krb::cache_policy::preload);
  EXPECT_EQ(r.source_path, "anim.gif");
}

TEST(Oxa4Write, LosslessRoundTripsInEveryWorkingFormat) {
  struct Case {
    std::string name;
    std::uint8_t target;
    bool alpha;
    std::uint8_t code;
  };
  // `code` is the working format expected in the file. Both RGB888 cases expect 0, since
  // transparency changes only what the resource presents for that target, not how the file stores
  // it.
  const Case cases[] = {
      {"rgb565 opaque", 0, false, 1},   {"rgb565 with alpha", 0, true, 2}, {"rgb888 opaque", 1, false, 0},
      {"rgb888 with alpha", 1, true, 0}, {"argb8888", 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 13 x 9 is no multiple of 4 in either direction, so right and bottom padding are both
    // exercised. Going on to frame 33 also tests deltas that follow the second keyframe.
    const auto frames = moving_frames(13, 9, 34, c.alpha);  // keyframes at 0 and 30
    const CompiledResource r = encode(frames, 13, 9, Oxa4EncodeOptions{c.target});
    // Byte 52 of the header holds the working format and byte 53 the encoder variant, 4 for
    // lossless and 5 for bounded.
    EXPECT_EQ(r.payload[52], c.code);
    EXPECT_EQ(r.payload[53], 4);
    expect_round_trip(r, frames, 13, 9, c.code, 0);
    // Keyframes carry whole frames only.
    for (const std::size_t key : {std::size_t{0}, std::size_t{30}}) {
      // The header takes 64 bytes and an index entry 24, with the kind at byte 16 of the entry.
      // For frame 30 that is 64 + 720 + 16 = 800.
      const std::uint8_t kind = r.payload[64 + 24 * key + 16];
      EXPECT_TRUE(kind == 0 || (c.code == 0 && kind == 10)) << "frame " << key << " kind " << int{kind};
    }
  }
}

TEST(Oxa4Write, BoundedCodingStaysWithinItsBound) {
  const auto frames = moving_frames(13, 9, 34, true);
  // Bound 0 makes the block coder reproduce the pixels exactly, so it goes through the same
  // comparison as a lossless file.
  for (const int bound : {0, 4, 40}) {
    SCOPED_TRACE(bound);
    const CompiledResource r = encode(frames, 13, 9, Oxa4EncodeOptions{1, true, static_cast<std::uint8_t>(bound)});
    EXPECT_EQ(r.payload[53], 5);
    expect_round_trip(r, frames, 13, 9, 0, bound);
    // Every frame has the block coder's kind, keyframes 0 and 30 included; the lossless coder uses
    // other kinds there.
    for (std::size_t f = 0; f < frames.size(); ++f) EXPECT_EQ(r.payload[64 + 24 * f + 16], 6);
  }
  // For an RGB565 display the bounded flag changes nothing.
  const CompiledResource lossless = encode(frames, 13, 9, Oxa4EncodeOptions{0});
  // Comparing whole payloads shows that neither the flag nor the bound leaves a trace in the file.
  const CompiledResource flagged = encode(frames, 13, 9, Oxa4EncodeOptions{0, true, 4});
  EXPECT_EQ(flagged.payload, lossless.payload);
  EXPECT_EQ(flagged.payload[53], 4);
}

TEST(Oxa4Write, ThreadsDoNotChangeTheBytes) {
  // For frames this small batch_frames goes by the thread count, so the two runs can cut the 45
  // frames into different batches. Equal bytes then also prove that the frame carried from one
  // batch to the next is the right one.
  const auto frames = moving_frames(21, 17, 45, true);
  // The three option sets cover lossless bgra8888, lossless rgb565a8 and the bounded coder, which
  // spreads only its compression over threads.
  for (const Oxa4EncodeOptions& base : {Oxa4EncodeOptions{1}, Oxa4EncodeOptions{0}, Oxa4EncodeOptions{1, true, 6}}) {
    Oxa4EncodeOptions serial = base, parallel = base;
    serial.threads = 1;
    parallel.threads = 5;
    EXPECT_EQ(encode(frames, 21, 17, serial).payload, encode(frames, 21, 17, parallel).payload);
  }
}

TEST(Oxa4Write, CandidatesFollowTheChangeMask) {
  using namespace oxa4_detail;
  // 8 x 4 pixels are two blocks, so the change mask fits in one byte.
  const auto frames = moving_frames(8, 4, 2, false);
  const WorkingFrame a = convert_working_frame(frames[0].rgba, 8, 4, 0);
  // The same frame again: every delta candidate is the zero mask alone.
  const auto same = frame_candidates(a, &a);
  // Two full-frame candidates come first, then three delta candidates. Without a predecessor only
  // the first two remain, as the check on the null case confirms.
  ASSERT_EQ(same.size(), 5u);
  EXPECT_EQ(same[0].kind, 0);
  EXPECT_EQ(same[1].kind, 10);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(same[i].raw, ByteVec{0}) << "candidate " << i;
  EXPECT_EQ(frame_candidates(a, nullptr).size(), 2u);
  // 255 -> 0 in one channel is no small step: the pixel is stored literally.
  WorkingFrame b = a;
  // Starting from copies of one frame and setting the same byte in both leaves exactly one
  // differing pixel, in block 0.
  b.bytes[0] = 255;
  WorkingFrame c = a;
  c.bytes[0] = 0;
  const auto joint = frame_candidates(c, &b)[4];
  EXPECT_EQ(joint.kind, 5);
  EXPECT_EQ(joint.raw[0], 1);          // block 0 changed
  EXPECT_EQ(joint.raw[1], 255);        // pixel 0 escapes
  // One mask byte, 16 bytes for the pixels of the changed block and the 4 literal bytes of the
  // escaped pixel make 21.
  EXPECT_EQ(joint.raw.size(), 1u + 16 + 4);
  // In RGB565, red 31 -> 0 escapes too.
  WorkingFrame r1 = convert_working_frame(frames[0].rgba, 8, 4, 1), r0 = r1;
  // RGB565 is stored low byte first, so red 31 sits in the top five bits of the second byte.
  r1.bytes[0] = 0x00, r1.bytes[1] = 0xF8;
  r0.bytes[0] = 0x00, r0.bytes[1] = 0x00;
  EXPECT_EQ(frame_candidates(r0, &r1)[2].raw[1], 255);
  // The smallest stored payload wins, the earlier on a tie.
  auto best = compress_best_candidate({{0, ByteVec(64, 7)}, {4, ByteVec(64, 7)}}, false, "x");
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->kind, 0);
  // A one-byte payload against the 128 bytes of the full frame. raw_size must then be 1, the
  // length before compression, and not that of the stored stream.
  best = compress_best_candidate({{0, a.bytes}, {4, ByteVec{0}}}, false, "x");
  EXPECT_EQ(best->kind, 4);
  EXPECT_EQ(best->raw_size, 1u);
}

TEST(Oxa4Write, TransparentPixelsLoseTheirColour) {
  // The first pixel has alpha 0 but a visible colour, the second is opaque. Together they make the
  // RGB565 target use the format with an alpha plane.
  const std::vector<OxaFrame> frames{{ByteVec{200, 100, 50, 0, 1, 2, 3, 255}, 40}};
  auto rgb565 = decode_oxa_container(encode(frames, 2, 1, Oxa4EncodeOptions{0}).payload);
  auto bgra = decode_oxa_container(encode(frames, 2, 1, Oxa4EncodeOptions{1}).payload);
  ASSERT_TRUE(rgb565 && bgra);
  EXPECT_EQ(ByteVec(rgb565->frames[0].rgba.begin(), rgb565->frames[0].rgba.begin() + 4), (ByteVec{0, 0, 0, 0}));
  EXPECT_EQ(ByteVec(bgra->frames[0].rgba.begin(), bgra->frames[0].rgba.begin() + 4), (ByteVec{0, 0, 0, 0}));
}

TEST(Oxa4Write, DurationsGiveFlagsAndInterval) {
  struct Case {
    std::vector<std::uint64_t> durations;
    std::uint32_t flags;
    std::uint32_t interval;
    std::vector<std::uint16_t> entries;
  };
  // Flags 1 means one interval for all frames, 3 adds durations in the index. {0, 0} is clamped to
  // 1 and 1, which is equal but under the minimum of 10, so the entries keep 1 and the header says
  // 10. With {70000, 40} the header's interval comes from the first frame, 65535 cut to 10000.
  const Case cases[] = {
      {{40, 40}, 1, 40, {0, 0}},
      {{40, 80}, 3, 40, {40, 80}},
      {{0, 0}, 3, 10, {1, 1}},
      {{70000, 40}, 3, 10000, {65535, 40}},
      {{5, 5}, 3, 10, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.durations[0]);
    std::vector<OxaFrame> frames;
    for (const std::uint64_t d : c.durations) frames.push_back({ByteVec{1, 2, 3, 255}, d});
    const ByteVec file = encode(frames, 1, 1, {}).payload;
    EXPECT_EQ(testing::get32(file, 48), c.flags);
    EXPECT_EQ(testing::get32(file, 16), c.interval);
    // The duration is a 16-bit value, low byte first, at byte 18 of the entry.
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(file[64 + 24 * i + 18] | file[64 + 24 * i + 19] << 8, c.entries[i]);
  }
}

TEST(Oxa4Write, LimitsRefuseBeforeAnyWork) {
  const ByteVec pixel{1, 2, 3, 255};
  // One more than the allowed count. The views all share one pixel, so the long list costs almost
  // nothing.
  const std::vector<FrameView> too_many(10001, FrameView{pixel, 40});
  // A refusal is a successful call with an empty result; an error would make has_value() false and
  // fail the check.
  const auto refused = [](std::span<const FrameView> frames, std::uint16_t w, std::uint16_t h) {
    auto got = encode_oxa4(frames, w, h, {}, "a.gif");
    return got.has_value() && !got->has_value();
  };
  EXPECT_TRUE(refused(too_many, 1, 1));
  EXPECT_TRUE(refused({}, 1, 1));
  EXPECT_TRUE(refused(std::span(too_many).first(1), 0, 1));
  // The view holds only one pixel, far less than 1 x 1025. The limit must therefore be tested
  // before the frame sizes, where a short buffer aborts the process.
  EXPECT_TRUE(refused(std::span(too_many).first(1), 1, 1025));
  // The control case: the same view passes with valid sides, so the refusals above come from the
  // limits and not from the frame.
  EXPECT_FALSE(refused(std::span(too_many).first(1), 1, 1));
}

TEST(Oxa4Write, FilesPastThirtyTwoMebibytesAreRefused) {
  // Noise does not compress: 17 full frames of 1024 x 1024 RGB565 pass 32 MiB.
  std::vector<OxaFrame> frames(17, OxaFrame{ByteVec(1024 * 1024 * 4), 40});
  std::uint64_t state = 1;
  for (OxaFrame& frame : frames)
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
      // A linear congruential generator with a fixed start, so each run sees the same noise; the
      // unsigned product wraps by definition. The top byte is used because the low bits of such a
      // generator repeat after short periods.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Alpha stays 255 so that the frames count as opaque and are coded as plain RGB565.
      frame.rgba[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(state >> 56);
    }
  auto got = encode_oxa4(frame_views(frames), 1024, 1024, {}, "noise.gif");
  ASSERT_TRUE(got.has_value());
  // All frames code without error; the refusal comes from the summed file size.
  EXPECT_FALSE(got->has_value());
}

TEST(Oxa4Write, ResourceDescribesThePresentedFrames) {
  struct Case {
    std::uint8_t target;
    bool alpha;
    std::uint8_t pixel_format, alpha_mode;
    std::uint32_t stride, aux, frame_bytes;
  };
  namespace pf = common::pixel_format;
  namespace am = common::alpha_mode;
  // The source is 5 x 3 and the file 8 x 4, so a value taken from the padded size would fail. For
  // the last row, 10 is 5 x 2 bytes, aux 30 is the colour plane of 10 x 3, and 45 adds 15 alpha
  // bytes.
  const Case cases[] = {
      {2, false, pf::argb8888, am::straight, 20, 0, 60}, {1, false, pf::rgb888, am::opaque, 15, 0, 45},
      {1, true, pf::argb8888, am::straight, 20, 0, 60},  {0, false, pf::rgb565, am::opaque, 10, 0, 30},
      {0, true, pf::rgb565_a8, am::a8_plane, 10, 30, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.target} * 10 + c.alpha);
    const CompiledResource r = encode(moving_frames(5, 3, 2, c.alpha), 5, 3, Oxa4EncodeOptions{c.target});
    EXPECT_EQ(r.pixel_format, c.pixel_format);
    EXPECT_EQ(r.alpha_mode, c.alpha_mode);
    EXPECT_EQ(r.stride, c.stride);
    EXPECT_EQ(r.aux, c.aux);
    EXPECT_EQ(r.raw_size, c.frame_bytes);
    // Two frames of 5 x 3 source pixels.
    EXPECT_EQ(r.total_pixels, 30u);
  }
}

TEST(Oxa4Write, RuntimeBufferEstimate) {
  // Code 1 always starts with a whole frame: F plus the larger of F and the largest delta.
  const CompiledResource rgb565 = encode(moving_frames(8, 8, 3, false), 8, 8, Oxa4EncodeOptions{0});
  const std::uint32_t f565 = 8 * 8 * 2;
  std::uint32_t largest = 0;
  // Recomputes the largest delta from the index: the kind is at byte 16 of an entry and the
  // uncompressed length at byte 8. In this format kind 0 is the whole frame, so the other kinds
  // are deltas.
  for (std::size_t i = 0; i < 3; ++i)
    if (rgb565.payload[64 + 24 * i + 16] != 0) largest = std::max(largest, testing::get32(rgb565.payload, 64 + 24 * i + 8));
  EXPECT_EQ(oxa4_runtime_buffer_bytes(rgb565), f565 + std::max(f565, largest));
  // Code 0 for an RGB888 display converts: the delta, the buffer and a 3-byte frame.
  const CompiledResource still888 = encode(moving_frames(8, 8, 1, false), 8, 8, Oxa4EncodeOptions{1});
  // A single frame is a keyframe and has no delta, which leaves 256 + 192 = 448 bytes.
  EXPECT_EQ(oxa4_runtime_buffer_bytes(still888), 8u * 8 * 4 + 8 * 8 * 3);
  const CompiledResource still8888 = encode(moving_frames(8, 8, 1, false), 8, 8, Oxa4EncodeOptions{2});
  // No conversion is needed for this target, but the full frame calls for a second buffer of 256
  // bytes.
  EXPECT_EQ(oxa4_runtime_buffer_bytes(still8888), 2u * 8 * 8 * 4);
  // Code 2 converts only when the source width was padded.
  const CompiledResource wide = encode(moving_frames(8, 4, 1, true), 8, 4, Oxa4EncodeOptions{0});
  EXPECT_EQ(oxa4_runtime_buffer_bytes(wide), 2u * 8 * 4 * 3);
  const CompiledResource narrow = encode(moving_frames(5, 4, 1, true), 5, 4, Oxa4EncodeOptions{0});
  // Width 5 is padded to 8, so the 96-byte buffer is joined by a 60-byte output frame instead of a
  // second buffer.
  EXPECT_EQ(oxa4_runtime_buffer_bytes(narrow), 8u * 4 * 3 + 5 * 4 * 3);
}

}  // namespace
}  // namespace kav
