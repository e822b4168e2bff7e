// The Classic block codings: run-length pairs, the prefix code, Heatshrink,
// raw and JPEG blocks, each against the capacity of its band.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <jpeglib.h>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/classic_oxa.h"

namespace kav::classic {
namespace {

using testing::ByteVec;

std::string outcome(const std::expected<std::vector<std::uint8_t>, std::string>& got) {
  if (!got) return got.error();
  std::string text;
  for (const std::uint8_t b : *got) text += std::to_string(b) + ",";
  return text;
}

TEST(ClassicBlocks, RunLengthPairs) {
  const ByteVec pairs{3, 7, 0, 9, 2, 1};
  EXPECT_EQ(outcome(decode_classic_rle_block(pairs, 5, 5)), "7,7,7,1,1,");
  EXPECT_EQ(outcome(decode_classic_rle_block(pairs, 4, 4)), "OXA RLE output exceeds block capacity");
  // A fifth, unpaired byte is ignored.
  EXPECT_EQ(outcome(decode_classic_rle_block(ByteVec{1, 4, 1, 5, 9}, 8, 8)), "4,5,");
  // Only the kept bytes are stored; the capacity still counts them all.
  EXPECT_EQ(outcome(decode_classic_rle_block(ByteVec{200, 1, 200, 2}, 400, 3)), "1,1,1,");
}

// A Huffman payload: u16 dictionary length, the dictionary (padding bits, then entries of
// symbol, code length, code bytes), then the bitstream.
ByteVec huffman_payload(const ByteVec& dictionary, const ByteVec& stream) {
  ByteVec out;
  testing::put16(out, static_cast<std::uint32_t>(dictionary.size()));
  out.insert(out.end(), dictionary.begin(), dictionary.end());
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

TEST(ClassicBlocks, HuffmanCodes) {
  const ByteVec two_codes{0, 'a', 1, 0x00, 'b', 1, 0x01};
  EXPECT_EQ(outcome(decode_classic_huffman_block(huffman_payload(two_codes, {0x5A}), 8, 8)),
            "97,98,97,98,98,97,98,97,");
  // One entry and no bitstream: that symbol fills the capacity.
  EXPECT_EQ(outcome(decode_classic_huffman_block(huffman_payload({0, 0x41, 1, 0x00}, {}), 3, 3)), "65,65,65,");
  // Two entries and no bitstream: nothing at all.
  EXPECT_EQ(outcome(decode_classic_huffman_block(huffman_payload(two_codes, {}), 3, 3)), "");

  struct Case {
    std::string name;
    ByteVec payload;
    std::string message;
  };
  const Case cases[] = {
      {"too short", {1, 0}, "OXA Huffman block too short"},
      {"short of dictionary", {9, 0, 0}, "OXA Huffman block shorter than dictionary"},
      {"empty dictionary", huffman_payload({}, {0xFF}), "OXA Huffman dictionary is empty"},
      {"half entry", huffman_payload({0, 'a'}, {0xFF}), "invalid OXA Huffman dictionary entry"},
      {"length 0", huffman_payload({0, 'a', 0}, {0xFF}), "invalid OXA Huffman code length"},
      {"length 65", huffman_payload({0, 'a', 65}, {0xFF}), "invalid OXA Huffman code length"},
      {"code cut", huffman_payload({0, 'a', 9, 0}, {0xFF}), "truncated OXA Huffman dictionary code"},
      // "0" then "01": the second walks through the first's leaf.
      {"extends leaf", huffman_payload({0, 'a', 1, 0, 'b', 2, 1}, {0xFF}), "OXA Huffman code extends leaf"},
      // "01" then "0": the second ends on the first's inner node.
      {"prefix", huffman_payload({0, 'b', 2, 1, 'a', 1, 0}, {0xFF}), "duplicate or prefix OXA Huffman code"},
      {"padding 8", huffman_payload({8, 'a', 1, 0, 'b', 1, 1}, {0xFF}), "invalid OXA Huffman padding bits"},
      {"no path", huffman_payload({0, 'a', 2, 0}, {0xFF}), "invalid OXA Huffman path"},
      {"cut symbol", huffman_payload({1, 'a', 2, 0, 'b', 2, 1}, {0x10}), "truncated OXA Huffman symbol at EOF"},
      {"capacity", huffman_payload(two_codes, {0x00}), "OXA Huffman output exceeds block capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(decode_classic_huffman_block(c.payload, 4, 4)), c.message);
  }
}

TEST(ClassicBlocks, HuffmanThenRunLength) {
  // Symbols 2, 9, 1, 4 (codes 00, 01, 10, 11) are the pairs (2, 9) (1, 4).
  const ByteVec dictionary{0, 2, 2, 0, 9, 2, 1, 1, 2, 2, 4, 2, 3};
  EXPECT_EQ(outcome(decode_classic_huffman_rle_block(huffman_payload(dictionary, {0x1B}), 3, 3)), "9,9,4,");
  // One entry and no bitstream: twice the capacity of symbol s are pairs (s, s).
  EXPECT_EQ(outcome(decode_classic_huffman_rle_block(huffman_payload({0, 1, 1, 0}, {}), 4, 4)), "1,1,1,1,");
  EXPECT_EQ(outcome(decode_classic_huffman_rle_block(huffman_payload({0, 2, 1, 0}, {}), 4, 4)),
            "OXA RLE output exceeds block capacity");
  EXPECT_EQ(outcome(decode_classic_huffman_rle_block(huffman_payload({0, 0, 1, 0}, {}), 4, 4)), "");
  // A band wider than what is kept stores only what the picture shows.
  EXPECT_EQ(outcome(decode_classic_huffman_rle_block(huffman_payload({0, 1, 1, 0}, {}), 1u << 30, 2)), "1,1,");
}

TEST(ClassicBlocks, Heatshrink) {
  // 1 00010000 (literal 0x10), then 0 00000000 0010 (three bytes from one back).
  const ByteVec literal_then_copy{0x88, 0x00, 0x08};
  EXPECT_EQ(outcome(decode_classic_heatshrink_block(literal_then_copy, 8, 8)), "16,16,16,16,");
  // A back-reference into the untouched window gives zeros.
  EXPECT_EQ(outcome(decode_classic_heatshrink_block(ByteVec{0x00, 0x08}, 8, 8)), "0,0,");
  EXPECT_EQ(outcome(decode_classic_heatshrink_block(literal_then_copy, 3, 3)),
            "OXA Heatshrink output exceeds block capacity");
  // Output stops at the capacity between items.
  EXPECT_EQ(outcome(decode_classic_heatshrink_block(ByteVec{0x88, 0x00, 0x08}, 1, 1)), "16,");
}

ByteVec frame_of_jpeg_block(const ByteVec& jpeg, std::uint16_t width, std::uint16_t band) {
  testing::ClassicFrameSpec f;
  f.width = width;
  f.height = band;
  f.block_height = band;
  f.blocks = {testing::ClassicBlock{2, jpeg}};
  return testing::classic_file({f});
}

// A baseline JPEG of one flat colour, written with libjpeg directly.
ByteVec flat_jpeg(unsigned width, unsigned height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(width * 3);
  for (unsigned x = 0; x < width; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  while (c.next_scanline < height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  ByteVec out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

ByteVec pixels(std::initializer_list<ByteVec> list) {
  ByteVec out;
  for (const ByteVec& px : list) out.insert(out.end(), px.begin(), px.end());
  return out;
}

TEST(ClassicBlocks, JpegBlocksAreCroppedOrLeftBlack) {
  const ByteVec white{255, 255, 255, 255}, black{0, 0, 0, 255};
  // A 2 x 1 picture in a band of 4 x 2: the rest of the band stays black.
  auto small = decode_oxa_container(frame_of_jpeg_block(flat_jpeg(2, 1, 255, 255, 255), 4, 2));
  ASSERT_TRUE(small.has_value()) << small.error();
  EXPECT_EQ(small->frames[0].rgba, pixels({white, white, black, black, black, black, black, black}));
  // A larger picture is cut to the frame width and the band height.
  auto large = decode_oxa_container(frame_of_jpeg_block(flat_jpeg(40, 30, 255, 255, 255), 3, 2));
  ASSERT_TRUE(large.has_value()) << large.error();
  EXPECT_EQ(large->frames[0].rgba, pixels({white, white, white, white, white, white}));
  // A picture that does not decode names the decoder's complaint.
  auto broken = decode_oxa_container(frame_of_jpeg_block(ByteVec{0xFF, 0xD8, 0xFF, 0xC0, 0, 2}, 2, 2));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().rfind("OXA JPEG block decode error: ", 0), 0u) << broken.error();
}

TEST(ClassicBlocks, RawBlocksFitTheirBand) {
  testing::ClassicFrameSpec f;
  f.width = 2;
  f.height = 1;
  f.block_height = 1;
  f.blocks = {testing::ClassicBlock{5, ByteVec(4, 0xFF)}};
  EXPECT_TRUE(decode_oxa_container(testing::classic_file({f})).has_value());
  f.blocks = {testing::ClassicBlock{5, ByteVec(5, 0xFF)}};
  auto over = decode_oxa_container(testing::classic_file({f}));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "OXA RAW block exceeds expected size");
}

}  // namespace
}  // namespace kav::classic
