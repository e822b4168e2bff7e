/*
 * Checks the run-length encoders in two ways: against byte streams written out by hand, which fix
 * the exact chunk layout, and by round trip, where the 8-bit and 16-bit output goes back through a
 * small decoder kept here and must give the input again. The 32-bit code has no decoder here; its
 * bounded form is compared with the unbounded one at limits around the exact size. Inputs come
 * from literals or from noise with a fixed seed, masked so that equal neighbours become frequent
 * where runs are wanted. The last test expects broken preconditions to end the process.
 */
#include "compiler/codec/codec.h"

#include <gtest/gtest.h>

#include "compiler/codec/codec_test_support.h"

namespace kav {
namespace {

using testing::noise;

// Parentheses matter here: in braces the two arguments would be read as a list of elements, not as
// a count and a value.
ByteBuffer repeat(std::size_t count, std::uint8_t value) { return ByteBuffer(count, value); }

ByteBuffer concat(std::initializer_list<ByteBuffer> parts) {
  ByteBuffer out;
  for (const ByteBuffer& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Decodes a byte or 16-bit run-length stream (elements of `width` bytes).
ByteBuffer decode_runs(ByteView stream, std::size_t width) {
  // Written apart from the encoder's chunk writer, so a mistake in the control bytes there is not
  // mirrored here.
  ByteBuffer out;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::uint8_t control = stream[at++];
    // The low seven bits hold the count less one: 0x81 stands for 2 elements and 0xFF for 128, so
    // a chunk is never empty.
    const std::size_t count = (control & 0x7F) + 1;
    if (control & 0x80) {
      for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), stream.begin() + at, stream.begin() + at + width);
      // A run stores its element once, so the position moves by one width whatever the count.
      at += width;
    } else {
      out.insert(out.end(), stream.begin() + at, stream.begin() + at + count * width);
      at += count * width;
    }
  }
  return out;
}

TEST(Rle8Encode, WritesTheDocumentedChunks) {
  struct Case {
    const char* name;
    ByteBuffer input;
    unsigned min_run;
    ByteBuffer want;
  };
  // No two neighbours are equal, so these 128 bytes fill exactly one literal chunk, whose control
  // byte is 0x7F.
  ByteBuffer ascending(128);
  for (std::size_t i = 0; i < 128; ++i) ascending[i] = static_cast<std::uint8_t>(i);
  const Case cases[] = {
      {"pair at the start is a run", {0x05, 0x05, 0x07}, 3, {0x81, 0x05, 0x00, 0x07}},
      {"pair inside literals stays literal", {0x01, 0x05, 0x05, 0x07}, 3, {0x03, 0x01, 0x05, 0x05, 0x07}},
      {"pair inside literals with minimum 2", {0x01, 0x05, 0x05, 0x07}, 2,
       {0x00, 0x01, 0x81, 0x05, 0x00, 0x07}},
      {"pair after a run is a run", {0x09, 0x09, 0x09, 0x05, 0x05, 0x07}, 3,
       {0x82, 0x09, 0x81, 0x05, 0x00, 0x07}},
      {"trailing run", {0x01, 0x05, 0x05, 0x05}, 3, {0x00, 0x01, 0x82, 0x05}},
      {"129 equal bytes", repeat(129, 0xAB), 3, {0xFF, 0xAB, 0x80, 0xAB}},
      {"130 equal bytes", repeat(130, 0xAB), 2, {0xFF, 0xAB, 0x81, 0xAB}},
      {"single byte", {0x42}, 3, {0x00, 0x42}},
      {"empty", {}, 2, {}},
      {"129 literals split at 128", concat({ascending, {0xF0}}), 3,
       concat({{0x7F}, ascending, {0x00, 0xF0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rle8_encode(c.input, c.min_run), c.want);
  }
}

TEST(Rle8Encode, BestKeepsTheShorterAndMinimumThreeOnATie) {
  // Equal length would be a tie; here minimum 3 is one byte shorter.
  EXPECT_EQ(rle8_encode_best(ByteBuffer{0x01, 0x05, 0x05, 0x07}),
            (ByteBuffer{0x03, 0x01, 0x05, 0x05, 0x07}));
  // 01 02 02: both give four bytes; the minimum-3 form is returned.
  EXPECT_EQ(rle8_encode_best(ByteBuffer{0x01, 0x02, 0x02}), (ByteBuffer{0x02, 0x01, 0x02, 0x02}));
  // 128 literals then a pair: with minimum 3 the pair spills into a second
  // literal chunk, with minimum 2 it is a run chunk one byte shorter.
  ByteBuffer ascending(128);
  for (std::size_t i = 0; i < 128; ++i) ascending[i] = static_cast<std::uint8_t>(i);
  const ByteBuffer input = concat({ascending, {0xC8, 0xC8}});
  // Minimum 2 takes 129 + 2 = 131 bytes; minimum 3 takes 129 + 3 = 132, as the second chunk needs
  // its own control byte before the two literals.
  EXPECT_EQ(rle8_encode(input, 2).size() + 1, rle8_encode(input, 3).size());
  EXPECT_EQ(rle8_encode_best(input), concat({{0x7F}, ascending, {0x81, 0xC8}}));
}

TEST(Rle8Encode, RoundTripsEveryInput) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    // Few distinct values give many short runs of every length.
    ByteBuffer input = noise(1000 + seed * 37, seed);
    for (std::uint8_t& b : input) b &= 0x03;
    // The minimum run changes only how the input is cut into chunks, so both streams must decode
    // to the same bytes.
    for (unsigned min_run : {2u, 3u}) EXPECT_EQ(decode_runs(rle8_encode(input, min_run), 1), input);
  }
}

TEST(Rle16Encode, CountsTwoByteElements) {
  // 0x0102 twice then 0x0304: the leading pair is a run.
  EXPECT_EQ(rle16_encode(ByteBuffer{0x02, 0x01, 0x02, 0x01, 0x04, 0x03}, 3),
            (ByteBuffer{0x81, 0x02, 0x01, 0x00, 0x04, 0x03}));
  // Bytes that repeat but do not pair up as elements stay literal.
  EXPECT_EQ(rle16_encode(ByteBuffer{0x01, 0x02, 0x02, 0x03}, 2),
            (ByteBuffer{0x01, 0x01, 0x02, 0x02, 0x03}));
  EXPECT_EQ(rle16_encode(ByteBuffer{0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x55, 0x66}, 3),
            (ByteBuffer{0x03, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x55, 0x66}));
  // Minimum 2 would cut this into three chunks of 3 bytes, also 9 in all, so the tie goes to the
  // minimum-3 form.
  EXPECT_EQ(rle16_encode_best(ByteBuffer{0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x55, 0x66}),
            (ByteBuffer{0x03, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x55, 0x66}));
  const ByteBuffer long_run = [] {
    ByteBuffer b;
    for (int i = 0; i < 300; ++i) b.insert(b.end(), {0x34, 0x12});
    return b;
  }();
  // 300 elements split into 128 + 128 + 44, and the last control byte is 0x80 | 43 = 0xAB.
  EXPECT_EQ(rle16_encode(long_run, 3), (ByteBuffer{0xFF, 0x34, 0x12, 0xFF, 0x34, 0x12, 0xAB, 0x34, 0x12}));
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    ByteBuffer input = noise(2 * (500 + seed), seed);
    // One bit per byte leaves four possible elements, so equal neighbours are common.
    for (std::uint8_t& b : input) b &= 0x01;
    EXPECT_EQ(decode_runs(rle16_encode_best(input), 2), input);
  }
}

TEST(Rle32Encode, WritesFourBytesPerPixel) {
  // A 3-byte pixel gains a zero fourth byte in the output, in runs and literals alike.
  EXPECT_EQ(rle32_encode(ByteBuffer{0x0A, 0x0B, 0x0C, 0x0A, 0x0B, 0x0C}, 3),
            (ByteBuffer{0x81, 0x0A, 0x0B, 0x0C, 0x00}));
  EXPECT_EQ(rle32_encode(ByteBuffer{1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}, 4),
            (ByteBuffer{0x00, 1, 2, 3, 4, 0x81, 5, 6, 7, 8}));
  // No minimum-run choice: a pair inside literals is still a run.
  EXPECT_EQ(rle32_encode(ByteBuffer{1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3}, 3),
            (ByteBuffer{0x00, 1, 1, 1, 0, 0x81, 2, 2, 2, 0, 0x00, 3, 3, 3, 0}));
  EXPECT_EQ(rle32_encode(ByteBuffer{}, 4), ByteBuffer{});
}

TEST(Rle32Encode, BoundedFormMatchesOrGivesUp) {
  const ByteBuffer one{9, 8, 7};
  // One pixel costs a control byte and four pixel bytes, so 5 is the smallest limit that can hold
  // it.
  EXPECT_EQ(rle32_encode_within(one, 3, 5), (ByteBuffer{0x00, 9, 8, 7, 0}));
  // limit / 5 below one chunk: refused at once.
  EXPECT_EQ(rle32_encode_within(one, 3, 4), std::nullopt);

  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    ByteBuffer pixels = noise(4 * (300 + seed * 13), seed);
    // With one bit per byte a 4-byte pixel has 16 possible values. The full mask leaves long
    // literal stretches, which make the bounded form flush at 128 pending pixels.
    for (std::uint8_t& b : pixels) b &= seed % 2 ? 0x01 : 0xFF;  // runs, or 300+ literals
    const ByteBuffer full = rle32_encode(pixels, 4);
    // The exact size must be enough: the room checks count the true cost of each chunk, with no
    // slack.
    EXPECT_EQ(rle32_encode_within(pixels, 4, full.size()), full);
    EXPECT_EQ(rle32_encode_within(pixels, 4, SIZE_MAX), full);
    // One byte less must be refused, never answered with a cut-off stream.
    EXPECT_EQ(rle32_encode_within(pixels, 4, full.size() - 1), std::nullopt);
  }
}

// Each statement runs in a child process, which must die with a message matching the pattern.
TEST(RunLengthDeathTest, BrokenPreconditionsStopTheProgram) {
  EXPECT_DEATH((void)rle16_encode(ByteBuffer{1, 2, 3}, 2), "internal error: 16-bit run-length input has an odd length");
  EXPECT_DEATH((void)rle32_encode(ByteBuffer{1, 2, 3, 4}, 3), "internal error: 32-bit run-length input is not whole pixels");
  // The minimum run is checked before the input is looked at, so one byte is enough to reach it.
  EXPECT_DEATH((void)rle8_encode(ByteBuffer{1}, 4), "minimum run must be 2 or 3");
}

}  // namespace
}  // namespace kav
