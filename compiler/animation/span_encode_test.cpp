// Span animations end to end: small synthetic animations are encoded against
// hand-made native frame tables and played back by a decoder written here from
// the decoding model (scroll, then walk the operations), which must show the
// source frames exactly.

#include <gtest/gtest.h>

#include <string>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/span_plan.h"
#include "format/common.h"

namespace kav {
namespace {

using testing::ByteVec;
using Pixels = std::vector<std::uint16_t>;

// Reads two bytes, low byte first, and does not check bounds; the position must leave room for
// both.
std::uint16_t u16_at(const ByteVec& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

/// Plays a span payload: the frames the device shows, one per frame table entry.
struct SpanPlayback {
  std::vector<Pixels> frames;
  std::vector<std::uint16_t> durations;
  // Number of palette colours, or 0 when the colours are stored raw.
  std::size_t palette = 0;
  // The scroll of each entry as (dx, dy), with (0, 0) for an entry that does not move the picture.
  std::vector<std::pair<int, int>> scrolls;
};

// Reads the 12-byte header, the 20-byte table rows and the palette, then rebuilds one picture per
// row. The picture is carried from row to row, because skips and clear mask bits rely on what was
// shown before. Layout offsets are written out as numbers here, so a change in the format's
// structures shows up as a failure.
SpanPlayback play_spans(const ByteVec& payload, std::uint16_t w, std::uint16_t h) {
  SpanPlayback out;
  const std::size_t count = u16_at(payload, 0);
  EXPECT_EQ(u16_at(payload, 4), 64);  // flags: spans alone
  out.palette = u16_at(payload, 6);
  Pixels palette;
  for (std::size_t i = 0; i < out.palette; ++i) palette.push_back(u16_at(payload, 12 + 20 * count + 2 * i));
  // Worked out again here rather than taken from the encoder, so a change to its thresholds makes
  // playback fail.
  const unsigned bits = out.palette <= 2 ? 1 : out.palette <= 4 ? 2 : out.palette <= 16 ? 4 : 8;
  // Starts at all zeros, so a first frame that wrongly skips a pixel of another colour fails the
  // comparison.
  Pixels shown(std::size_t{w} * h, 0);
  for (std::size_t f = 0; f < count; ++f) {
    const std::size_t row = 12 + 20 * f;
    out.durations.push_back(u16_at(payload, row));
    // Within a row, the rectangle count is at byte 10, the block offset at 12 and the block size
    // at 16.
    const std::size_t rects = u16_at(payload, row + 10);
    std::size_t at = testing::get32(payload, row + 12);
    const auto dx = static_cast<std::int16_t>(u16_at(payload, at));
    const auto dy = static_cast<std::int16_t>(u16_at(payload, at + 2));
    out.scrolls.push_back({dx, dy});
    const std::size_t ops_len = testing::get32(payload, at + 4);
    // Steps over the 8-byte block header and the rectangle list, which is present only for two or
    // more rectangles at 8 bytes each.
    at += 8 + (rects >= 2 ? 8 * rects : 0);
    // Two cursors run side by side: one over the operations and masks, the other over the colours
    // that start where the operations end.
    std::size_t ops = at, ops_end = at + ops_len, pix = ops_end;
    unsigned used = 0;
    const auto next_colour = [&]() -> std::uint16_t {
      if (out.palette == 0) {
        const std::uint16_t c = u16_at(payload, pix);
        pix += 2;
        return c;
      }
      // Takes the lowest unread bits first. With 4 bits, the byte 0xA3 yields index 3 and then 10.
      const unsigned index = (payload[pix] >> used) & ((1u << bits) - 1);
      used += bits;
      if (used == 8) used = 0, ++pix;
      return palette[index];
    };
    // The scroll comes before the operations, which were planned against the moved picture.
    // Applying it later would also move freshly written pixels.
    if (dx != 0 || dy != 0) shown = span_detail::shift_reference_frame(shown, w, h, dx, dy);
    std::size_t p = 0;
    while (ops < ops_end) {
      const std::uint8_t byte = payload[ops++];
      const unsigned kind = byte & 3, code = byte >> 2;
      // Codes 0 to 62 mean lengths 1 to 63. Code 63 says that the rest follows in seven-bit
      // groups, lowest first, to be added to 64.
      std::uint64_t length = code + 1;
      if (code == 63) {
        std::uint64_t value = 0;
        unsigned shift = 0;
        std::uint8_t b = 0;
        do {
          b = payload[ops++];
          value |= std::uint64_t{b & 0x7Fu} << shift;
          shift += 7;
        } while (b & 0x80);
        length = 64 + value;
      }
      if (kind == 0) {
        p += length;
      } else if (kind == 1) {
        // A fill reads its colour once and repeats it, while the literal below reads one for each
        // pixel.
        const std::uint16_t c = next_colour();
        for (std::uint64_t k = 0; k < length; ++k) shown[p++] = c;
      } else if (kind == 2) {
        for (std::uint64_t k = 0; k < length; ++k) shown[p++] = next_colour();
      } else {
        std::uint64_t mask = 0;
        for (std::uint64_t j = 0; j < (length + 7) / 8; ++j) mask |= std::uint64_t{payload[ops++]} << (8 * j);
        // The position advances for each mask bit, but a colour is read only where the bit is set.
        for (std::uint64_t k = 0; k < length; ++k, ++p)
          if (mask >> k & 1) shown[p] = next_colour();
      }
    }
    EXPECT_EQ(p, shown.size()) << "frame " << f << " covers every pixel";
    // A partly used last byte still belongs to the block. After this the colour cursor must stand
    // exactly at the block's end, which catches both missing and surplus colours.
    if (used != 0) ++pix;
    EXPECT_EQ(pix, testing::get32(payload, row + 12) + testing::get32(payload, row + 16)) << "frame " << f;
    out.frames.push_back(shown);
  }
  return out;
}

/// A frame of w x h RGBA: a background of `colours` colours with a square at (sx, sy).
ByteVec picture(std::uint16_t w, std::uint16_t h, int sx, int sy, unsigned colours, unsigned shift = 0) {
  // The square always has the last colour index and the background cycles through the others, so
  // `colours` must be at least 2. A square placed beyond the frame leaves only background.
  ByteVec out(std::size_t{w} * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = out.data() + (y * w + x) * 4;
      const bool square = static_cast<int>(x) >= sx && static_cast<int>(x) < sx + 6 && static_cast<int>(y) >= sy &&
                          static_cast<int>(y) < sy + 6;
      // The background depends on x + 3 * y + shift. Raising the shift by 3 therefore looks the
      // same as moving the content three columns left or one row up.
      const unsigned c = square ? colours - 1 : ((x + y * 3 + shift) * 7) % (colours - 1);
      px[0] = static_cast<std::uint8_t>(c * 8 % 256);
      px[1] = static_cast<std::uint8_t>(c / 32 * 4 % 256);
      px[2] = static_cast<std::uint8_t>(c % 3 * 100);
      px[3] = 255;
    }
  return out;
}

/// The native resource the span encoder starts from: one whole-frame rectangle per entry
/// (the first frame and the changed ones; `unchanged` entries get none), with blocks large
/// enough that spans pay.
CompiledResource native_for(const std::vector<std::uint16_t>& durations, std::uint16_t w, std::uint16_t h,
                            std::size_t block_bytes = 40000) {
  std::vector<testing::NativeFrameSpec> frames;
  // The block bytes are mere filler. The encoder reads the native header and table and otherwise
  // compares only the payload's total size.
  for (const std::uint16_t d : durations) frames.push_back({d, {0, 0, w, h}, {}, ByteVec(block_bytes, 0x55)});
  CompiledResource native;
  native.source_path = "spin.gif";
  // The last argument is the loop count, which the first test looks for in the span payload.
  native.payload = testing::native_payload(frames, 0, 3);
  native.frame_count = static_cast<std::uint32_t>(frames.size());
  native.width = w;
  native.height = h;
  native.raw_size = 2u * w * h;
  native.pixel_format = static_cast<std::uint8_t>(common::pixel_format::rgb565);
  native.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::opaque);
  native.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
  return native;
}

std::optional<CompiledResource> spans_of(const std::vector<OxaFrame>& frames, const CompiledResource& native,
                                         unsigned threads = 0) {
  auto got = encode_span_animation(frame_views(frames), native, threads);
  // An error fails the test here, while an empty result is passed on, since some tests expect it.
  EXPECT_TRUE(got.has_value());
  return got ? *got : std::nullopt;
}

void expect_plays_back(const CompiledResource& spans, const std::vector<OxaFrame>& frames,
                       const std::vector<std::size_t>& sources) {
  // `sources` names the source frame that each entry must show, so a split run repeats an index.
  const SpanPlayback played = play_spans(spans.payload, spans.width, spans.height);
  ASSERT_EQ(played.frames.size(), sources.size());
  for (std::size_t j = 0; j < sources.size(); ++j)
    EXPECT_EQ(played.frames[j], span_detail::rgba_to_rgb565(frames[sources[j]].rgba)) << "entry " << j;
}

TEST(SpanAnimation, AMovingSquarePlaysBackExactly) {
  std::vector<OxaFrame> frames;
  // The square moves three right and one down per frame. At the last frame it covers columns 17 to
  // 22 and rows 9 to 14, still inside 32 x 24.
  for (int f = 0; f < 6; ++f) frames.push_back({picture(32, 24, 2 + 3 * f, 4 + f, 20), 40});
  const CompiledResource native = native_for(std::vector<std::uint16_t>(6, 40), 32, 24);
  const auto spans = spans_of(frames, native);
  ASSERT_TRUE(spans.has_value());
  expect_plays_back(*spans, frames, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(spans->payload[2], 3);  // the loop count is carried over
  // Bytes 8 to 11 of the header carry the native raw size, here 2 * 32 * 24 = 1536.
  EXPECT_EQ(testing::get32(spans->payload, 8), native.raw_size);
  EXPECT_EQ(spans->content_hash, crc32(spans->payload));
  EXPECT_FALSE(spans->decode_dither);
  EXPECT_GT(spans->decoded_pixels, 0u);
  EXPECT_EQ(spans->width, native.width);
  EXPECT_EQ(spans->frame_count, native.frame_count);
  // Threads change nothing.
  EXPECT_EQ(spans_of(frames, native, 1)->payload, spans->payload);
}

TEST(SpanAnimation, RepeatedFramesAndLongRunsBecomeSkips) {
  // Three identical frames of 30000 ms are one run of 90000: entries of 65535 and 24465.
  std::vector<OxaFrame> frames(3, OxaFrame{picture(16, 8, 1, 1, 5), 30000});
  frames.insert(frames.begin(), OxaFrame{picture(16, 8, 5, 1, 5), 0});  // 0 ms counts as 1
  const auto spans = spans_of(frames, native_for({1, 65535, 24465}, 16, 8));
  ASSERT_TRUE(spans.has_value());
  expect_plays_back(*spans, frames, {0, 1, 1});
  const SpanPlayback played = play_spans(spans->payload, 16, 8);
  EXPECT_EQ(played.durations, (std::vector<std::uint16_t>{1, 65535, 24465}));
  // The second entry of a run is one skip over every pixel: code 63, then 128 - 64 in LEB128.
  const std::size_t at = testing::get32(spans->payload, 12 + 20 * 2 + 12);
  // An 8-byte block header and the two bytes of the skip, with no colours.
  EXPECT_EQ(testing::get32(spans->payload, 12 + 20 * 2 + 16), 8u + 2);
  EXPECT_EQ(ByteVec(spans->payload.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    spans->payload.begin() + static_cast<std::ptrdiff_t>(at + 10)),
            (ByteVec{63 << 2, 64}));
  EXPECT_EQ(u16_at(spans->payload, 12 + 20 * 2 + 10), 0);  // no rectangle
  // A table that disagrees with the runs gives no alternative.
  EXPECT_FALSE(spans_of(frames, native_for({1, 65535, 24464}, 16, 8)).has_value());
  EXPECT_FALSE(spans_of(frames, native_for({1, 65535}, 16, 8)).has_value());
}

TEST(SpanAnimation, PaletteWidthFollowsTheColourCount) {
  struct Case {
    unsigned colours;
    std::size_t palette;
  };
  // The upper limits of the 1, 2, 4 and 8 bit indexes, and then one colour too many, which must
  // fall back to raw colours.
  const Case cases[] = {{2, 2}, {4, 4}, {16, 16}, {256, 256}, {257, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    std::vector<OxaFrame> frames;
    // Each colour index c maps to a distinct RGB565 value: blue carries the low five bits.
    const auto expand5 = [](unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); };
    for (int f = 0; f < 2; ++f) {
      ByteVec rgba(32 * 16 * 4);
      for (std::size_t i = 0; i < 32 * 16; ++i) {
        // The 512 pixels are enough for all 257 colours to appear. The second frame is one step
        // further along, so every pixel changes.
        const unsigned colour = (i + f) % c.colours;
        // Red takes the low five bits and blue the bits above them, so colour 256 becomes red 0
        // and blue 8.
        rgba[i * 4] = expand5(colour & 31);
        rgba[i * 4 + 1] = 0;
        rgba[i * 4 + 2] = expand5(colour >> 5);
        rgba[i * 4 + 3] = 255;
      }
      frames.push_back({rgba, 40});
    }
    const auto spans = spans_of(frames, native_for({40, 40}, 32, 16));
    ASSERT_TRUE(spans.has_value());
    const SpanPlayback played = play_spans(spans->payload, 32, 16);
    EXPECT_EQ(played.palette, c.palette);
    expect_plays_back(*spans, frames, {0, 1});
  }
}

TEST(SpanAnimation, ScrollingContentIsMovedNotRewritten) {
  std::vector<OxaFrame> frames;
  // The square lies outside the 48 x 40 frame, and each frame equals the one before moved up a row
  // or left three columns, apart from the edge that comes into view.
  for (int f = 0; f < 4; ++f) frames.push_back({picture(48, 40, 100, 100, 200, static_cast<unsigned>(3 * f)), 40});
  const auto spans = spans_of(frames, native_for(std::vector<std::uint16_t>(4, 40), 48, 40));
  ASSERT_TRUE(spans.has_value());
  expect_plays_back(*spans, frames, {0, 1, 2, 3});
  const SpanPlayback played = play_spans(spans->payload, 48, 40);
  // Entry 0 has no earlier frame to scroll, so the check starts at 1. It asks only for some
  // scroll, since more than one offset fits this pattern.
  for (std::size_t f = 1; f < 4; ++f) EXPECT_NE(played.scrolls[f], (std::pair<int, int>{0, 0})) << "frame " << f;
}

TEST(SpanAnimation, SixtyFourChangedPixelsAreOneOperationWithALengthByte) {
  // An 8 x 8 first frame of 64 different colours: one literal of 64 pixels, code 63 and LEB128 0.
  ByteVec rgba(64 * 4);
  for (std::size_t i = 0; i < 64; ++i) {
    // Red rises by 4 and green falls by 3 from pixel to pixel, so no two neighbours share a colour
    // and a fill has nothing to merge.
    rgba[i * 4] = static_cast<std::uint8_t>(i * 4), rgba[i * 4 + 1] = static_cast<std::uint8_t>(255 - i * 3);
    rgba[i * 4 + 2] = 9, rgba[i * 4 + 3] = 255;
  }
  const std::vector<OxaFrame> frames{{rgba, 40}};
  const auto spans = spans_of(frames, native_for({40}, 8, 8));
  ASSERT_TRUE(spans.has_value());
  const std::size_t at = testing::get32(spans->payload, 12 + 12);
  // The control size is 2: the escape byte and one length byte. The 64 colours are not counted.
  EXPECT_EQ(testing::get32(spans->payload, at + 4), 2u);
  EXPECT_EQ(spans->payload[at + 8], 63 << 2 | 2);
  EXPECT_EQ(spans->payload[at + 9], 0);
  expect_plays_back(*spans, frames, {0});
}

TEST(SpanAnimation, PatchesGiveTheRectangles) {
  std::vector<OxaFrame> frames{{picture(24, 16, 2, 2, 9), 40}, {picture(24, 16, 14, 8, 9), 40}};
  // The second row's own box is empty and must not be used, because the row lists two patches:
  // where the square was and where it goes.
  std::vector<testing::NativeFrameSpec> table{{40, {0, 0, 24, 16}, {}, ByteVec(20000, 1)},
                                              {40, {0, 0, 0, 0}, {{2, 2, 6, 6}, {14, 8, 6, 6}}, ByteVec(20000, 1)}};
  CompiledResource native = native_for({40, 40}, 24, 16);
  native.payload = testing::native_payload(table);
  const auto spans = spans_of(frames, native);
  ASSERT_TRUE(spans.has_value());
  expect_plays_back(*spans, frames, {0, 1});
  // The second frame's box spans both patches, which its block lists.
  const std::size_t row = 12 + 20;
  // The patches cover columns 2 to 7 and 14 to 19, so the box starts at 2 and is 20 - 2 = 18 wide.
  EXPECT_EQ(u16_at(spans->payload, row + 2), 2);
  EXPECT_EQ(u16_at(spans->payload, row + 6), 18);
  EXPECT_EQ(u16_at(spans->payload, row + 10), 2);
}

TEST(SpanAnimation, NoAlternativeWhenTheAnimationDoesNotQualify) {
  std::vector<OxaFrame> frames{{picture(16, 8, 1, 1, 5), 40}, {picture(16, 8, 4, 1, 5), 40}};
  const CompiledResource good = native_for({40, 40}, 16, 8);
  // Shows that the unmodified resource qualifies, so each refusal below comes from the single
  // thing its case changes.
  ASSERT_TRUE(spans_of(frames, good).has_value());
  struct Case {
    std::string name;
    CompiledResource native;
  };
  std::vector<Case> cases;
  CompiledResource alpha = good;
  alpha.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::a8_plane);
  cases.push_back({"alpha", alpha});
  CompiledResource flagged = good;
  // Byte 4 is the low byte of the header's flags.
  flagged.payload[4] = 1;  // has_alpha
  cases.push_back({"flags", flagged});
  CompiledResource out_of_frame = good;
  // The second rectangle ends at 10 + 7 = 17, one past the width of 16.
  out_of_frame.payload = testing::native_payload({{40, {0, 0, 16, 8}, {}, ByteVec(9000, 1)},
                                                  {40, {10, 0, 7, 8}, {}, ByteVec(9000, 1)}});
  cases.push_back({"rectangle past the frame", out_of_frame});
  // With blocks of only 10 bytes the native payload is already smaller than the table, palette and
  // block headers that spans need.
  CompiledResource small = native_for({40, 40}, 16, 8, 10);
  cases.push_back({"not smaller", small});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(spans_of(frames, c.native).has_value());
  }
  // A frame of the wrong size is not this animation's.
  std::vector<OxaFrame> short_frames = frames;
  // One byte short of a whole pixel. The conversion alone would drop the incomplete pixel, so the
  // encoder has to compare the byte count first.
  short_frames[1].rgba.pop_back();
  EXPECT_FALSE(spans_of(short_frames, good).has_value());
}

}  // namespace
}  // namespace kav
