/*
 * Checks the image code from file bytes to finished pixels: decoding by content, refusing broken
 * or oversized files, cropping, reading dimensions, finding the opaque box, counting frames and
 * encoding JPEG. Most tests build a small file in memory with the fixture helpers, patch or cut
 * its bytes where a fault is wanted, and compare samples or the full error text. Containers go
 * through a stub reader whose answers come from its public fields, so a test sets those fields
 * before it calls the code under test. The last groups cover a store of shared results, which
 * needs one store passed to several callers and joins its threads before it reads their answers.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/image/decoders.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/image/shared_sources.h"
#include "compiler/support/shared_results.h"

namespace kav {
namespace {

using testing::Bytes;

// Folds both outcomes into one string, so a table of expected messages needs a single comparison.
// A file that decodes by mistake shows up as "decoded" against the expected error. No container
// reader is passed, so a container ends in an error here as well.
std::string decode_message(const std::string& path, const Bytes& bytes) {
  auto got = decode_image_bytes(path, bytes, nullptr);
  return got ? std::string("decoded") : got.error().message();
}

// A container reader that answers from a table: the summary's frame count and
// the decoded frames, or a failure.
class TableContainers : public OxaContainerReader {
 public:
  // Taken over unchecked by summarize, and the upper bound of the loop in visit. Zero gives a
  // container that reads well but hands out no frame.
  std::uint32_t frames = 1;
  // Length of the buffer given out per frame, by default the 16 bytes that 2 x 2 RGBA needs. It is
  // kept apart from the reported sides, so a test can make the two disagree.
  std::size_t frame_bytes = 2 * 2 * 4;
  // Makes both calls fail with the same text, whatever the other two fields hold.
  bool broken = false;

  // Ignores the bytes it is given, so a test file needs no more than a valid signature.
  std::expected<OxaContainerInfo, std::string> summarize(
      std::span<const std::uint8_t>) const override {
    if (broken) return std::unexpected(std::string("truncated OXA header"));
    OxaContainerInfo info;
    info.frame_count = frames;
    info.width = 2;
    info.height = 2;
    return info;
  }
  // Hands out frames until the table runs out or the visitor returns false. A frame is counted
  // before the visitor sees it, so a visitor that stops at the first frame still leaves a count of
  // 1. Frame i is filled with the value 10 + i, which lets a test tell which frame it got.
  std::expected<OxaContainerInfo, std::string> visit(std::span<const std::uint8_t>,
                                                     const OxaFrameVisitor& visit) const override {
    if (broken) return std::unexpected(std::string("truncated OXA header"));
    OxaContainerInfo info;
    info.width = 2;
    info.height = 2;
    for (std::uint32_t i = 0; i < frames; ++i) {
      ++info.frame_count;
      const Bytes frame(frame_bytes, static_cast<std::uint8_t>(10 + i));
      if (!visit(VisitedFrame{frame, 40, 2, 2, false})) break;
    }
    return info;
  }
};

// The PNG with other sides written into its header (and the header's CRC mended).
Bytes with_png_size(Bytes png, std::uint32_t width, std::uint32_t height) {
  // IHDR's data starts at offset 16, after the 8-byte signature and the chunk's length and type.
  // Both sides are big-endian: 100000 is 0x000186A0 and is written as 00 01 86 A0.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // The CRC covers the type and the 13 data bytes, so the chunk is built anew and laid over the
  // old one from offset 8. It has the same 25 bytes as before, so nothing behind it moves. Without
  // this step the decoder would stop at the CRC and never judge the sides.
  const Bytes chunk = testing::png_chunk("IHDR", std::span<const std::uint8_t>(png).subspan(16, 13));
  std::copy(chunk.begin(), chunk.end(), png.begin() + 8);
  return png;
}

// The signature followed by zeros. The size must be at least 4, since the four signature bytes are
// written without a check.
Bytes container_bytes(std::size_t size = 64) {
  Bytes bytes(size, 0);
  bytes[0] = 0x89;
  bytes[1] = 'O';
  bytes[2] = 'X';
  bytes[3] = 'A';
  return bytes;
}

// Each file must come back in its own channel layout, not widened to RGBA. The names passed along
// serve the error text and do not steer the choice of decoder, as the last row shows.
TEST(DecodeImage, EveryFormatByContent) {
  // Four pixels with alpha 255, 128, 0 and 255, so a decoder that drops or premultiplies alpha
  // changes the samples.
  const Bytes rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
  const Bytes clear_black{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  const Bytes rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  struct Case {
    std::string name;
    Bytes file;
    ChannelLayout layout;
    Bytes samples;
  };
  // In the two-bit row, 0x1B is 00 01 10 11 in binary, so the pixels are 0, 1, 2 and 3. Widening
  // multiplies by 85, which takes the top value 3 to 255. In the BMP palette row the indices 1, 0,
  // 1 pick the second, first and second colour.
  const Case cases[] = {
      {"rgba.png", testing::rgba_png(2, 2, rgba), ChannelLayout::Rgba, rgba},
      {"rgb.png", testing::png_file({2, 2, 2, 8, rgb, {}, {}, false}), ChannelLayout::Rgb, rgb},
      {"grey.png", testing::png_file({2, 1, 0, 8, {7, 200}, {}, {}, false}), ChannelLayout::Grey,
       {7, 200}},
      {"grey-alpha.png", testing::png_file({1, 1, 4, 8, {90, 30}, {}, {}, false}),
       ChannelLayout::GreyAlpha, {90, 30}},
      // 16-bit samples round to 8 bits: 0x8080 -> 128, 0xFFFF -> 255.
      {"deep.png", testing::png_file({1, 1, 0, 16, {0x80, 0x80}, {}, {}, false}),
       ChannelLayout::Grey, {128}},
      // Palette entries expand; tRNS gives the first entry alpha 0.
      {"palette.png", testing::png_file({2, 1, 3, 8, {0, 1}, {1, 2, 3, 4, 5, 6}, {0}, false}),
       ChannelLayout::Rgba, {1, 2, 3, 0, 4, 5, 6, 255}},
      // Two-bit grey widens to 8 bits.
      {"grey2.png", testing::png_file({4, 1, 0, 2, {0x1B}, {}, {}, false}), ChannelLayout::Grey,
       {0, 85, 170, 255}},
      // The WebP encoder clears the colour under alpha 0, so that pixel is black here.
      {"picture.webp", testing::webp_lossless(2, 2, clear_black), ChannelLayout::Rgba, clear_black},
      {"picture.bmp", testing::bmp24(2, 2, rgb), ChannelLayout::Rgb, rgb},
      {"alpha.bmp", testing::bmp32_alpha(2, 2, rgba), ChannelLayout::Rgba, rgba},
      {"palette.bmp", testing::bmp8(3, 1, {9, 8, 7, 1, 2, 3}, {1, 0, 1}), ChannelLayout::Rgb,
       {1, 2, 3, 9, 8, 7, 1, 2, 3}},
      // A PNG that calls itself a JPEG is still a PNG.
      {"mislabelled.jpg", testing::rgba_png(2, 2, rgba), ChannelLayout::Rgba, rgba},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decode_image_bytes(c.name, c.file, nullptr);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->layout, c.layout);
    // The pixel count comes from the expected samples, so the table needs no sides: 8 samples in
    // RGBA are 2 pixels. Only the product of the sides is checked here.
    const std::size_t pixels = c.samples.size() / channel_count(c.layout);
    EXPECT_EQ(std::size_t{got->width} * got->height, pixels);
    EXPECT_EQ(got->samples, c.samples);
  }
}

// JPEG is lossy, so the colour picture is compared within a margin. Flat pictures keep the error
// small because no edge runs through a block.
TEST(DecodeImage, JpegGreyAndColourComeBackClose) {
  const Bytes grey(16 * 16, 77);
  auto g = decode_image_bytes("g.jpg", testing::jpeg_file(16, 16, 1, grey), nullptr);
  ASSERT_TRUE(g.has_value()) << g.error().message();
  EXPECT_EQ(g->layout, ChannelLayout::Grey);
  EXPECT_EQ(g->samples, grey);  // a flat grey survives exactly

  Bytes rgb;
  // One colour with three clearly different channels, so swapped channels fall far outside the
  // margin.
  for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 40, 90});
  auto c = decode_image_bytes("c.jpeg", testing::jpeg_file(16, 16, 3, rgb), nullptr);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  EXPECT_EQ(c->layout, ChannelLayout::Rgb);
  ASSERT_EQ(c->samples.size(), rgb.size());
  for (std::size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(c->samples[i], rgb[i], 3) << i;
}

// The result must have the size of the screen, not of the frame, and what the frame leaves
// uncovered must be transparent.
TEST(DecodeImage, GifFirstFrameOnItsScreen) {
  // 3 x 2 screen; the first frame covers (1, 0) to (2, 1) with index 2 transparent.
  const Bytes palette{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  // On the screen, row 0 becomes uncovered, red, transparent, and row 1 becomes uncovered, blue,
  // red. Index 2 would be green if its transparency were ignored.
  testing::GifFrameSpec first{1, 0, 2, 2, {1, 2, 3, 1}, 2, false};
  // Covers the whole screen in blue, so any trace of the second frame in the result would show at
  // once.
  testing::GifFrameSpec second{0, 0, 3, 2, Bytes(6, 3), -1, false};
  auto got = decode_image_bytes("a.gif", testing::gif_file(3, 2, palette, {first, second}), nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->layout, ChannelLayout::Rgba);
  EXPECT_EQ(got->samples, (Bytes{0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0,  //
                                 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 255}));
}

// An 8-bit palette BMP whose pixel data is replaced by run-length code.
Bytes rle8_bmp(std::uint32_t width, std::uint32_t height, const Bytes& palette, const Bytes& code) {
  // The zero indices are filler: the fixture supplies a valid header and palette, and the pixel
  // rows are cut off again below.
  Bytes bmp = testing::bmp8(width, height, palette, Bytes(std::size_t{width} * height, 0));
  // The header keeps the start of the pixel data at offset 10, little-endian. Reading two of its
  // bytes is enough while header and palette stay below 65536 bytes.
  const std::uint32_t offset = bmp[10] | bmp[11] << 8;
  bmp.resize(offset);
  bmp[30] = 1;  // BI_RLE8
  bmp.insert(bmp.end(), code.begin(), code.end());
  return bmp;
}

// Covers the run, literal, end-of-line and end-of-bitmap codes, and the bottom-up row order of
// BMP.
TEST(DecodeImage, RunLengthBmp) {
  const Bytes palette{10, 20, 30, 40, 50, 60};
  // Bottom row: a run of three 1s; top row: the literal indices 0, 1, 0.
  const Bytes code{3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1};
  // The code reads as follows: 3 1 is a run, 0 0 ends the row, 0 3 announces three literal
  // indices, 0 1 0 are those indices, one 0 pads them to an even length, and 0 1 ends the bitmap.
  // The samples come out top row first, so the literal row leads in the expected bytes.
  auto got = decode_image_bytes("r.bmp", rle8_bmp(3, 2, palette, code), nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->samples, (Bytes{10, 20, 30, 40, 50, 60, 10, 20, 30,  //
                                 40, 50, 60, 40, 50, 60, 40, 50, 60}));
  // Ends after one of the three literal indices it promised, which must be an error rather than a
  // row filled up with some default.
  EXPECT_EQ(decode_message("cut.bmp", rle8_bmp(3, 2, palette, {3, 1, 0, 0, 0, 3, 0})),
            "cannot decode image cut.bmp: BMP: run-length data is truncated");
}

// An interlaced GIF stores its rows in four passes. For ten rows the order is 0, 8, then 4, then
// 2, 6, then 1, 3, 5, 7, 9, so ten rows are enough to use every pass.
TEST(DecodeImage, GifInterlacedRowsLandInOrder) {
  // Entry n is the grey (n, n, n), so a pixel's red sample is the index that was stored for it.
  const Bytes palette{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7,
                      8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15};
  Bytes rows;
  for (std::uint8_t y = 0; y < 10; ++y) rows.push_back(y);
  auto got = decode_image_bytes(
      "i.gif", testing::gif_file(1, 10, palette, {{0, 0, 1, 10, rows, -1, true}}), nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The picture is one pixel wide and has four samples per pixel, so row y starts at y * 4. A row
  // in the wrong place shows the number of the row it came from.
  for (std::uint8_t y = 0; y < 10; ++y) EXPECT_EQ(got->samples[y * 4], y) << int{y};
}

// The whole message is compared: the file name, then the format once it is known, then the
// decoder's reason. Changes to the wording, including that of the image libraries, therefore show
// up here.
TEST(DecodeImage, BrokenFilesNameTheFileAndTheReason) {
  const Bytes png = testing::rgba_png(4, 4, testing::solid_rgba(16, 1, 2, 3));
  Bytes bad_crc = png;
  // IHDR's CRC takes bytes 29 to 32: 8 for the signature, 8 for length and type, 13 for the data.
  bad_crc[29] ^= 0xFF;  // inside IHDR's CRC
  Bytes no_image_data = testing::png_file({4, 4, 6, 8, testing::solid_rgba(16, 1, 2, 3), {}, {}, false});
  no_image_data.resize(33);  // signature and header only
  const Bytes jpeg = testing::jpeg_file(32, 32, 3, Bytes(32 * 32 * 3, 90));
  const Bytes gif = testing::gif_file(2, 2, {0, 0, 0, 9, 9, 9}, {{0, 0, 2, 2, {0, 1, 1, 0}, -1, false}});
  const Bytes webp = testing::webp_lossless(4, 4, testing::solid_rgba(16, 1, 2, 3));
  const Bytes bmp = testing::bmp24(4, 4, Bytes(48, 5));
  // Keeps the first bytes of a file. The count must not exceed the file's size, as the iterators
  // are not checked.
  auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + keep); };
  struct Case {
    std::string name;
    Bytes file;
    std::string message;
  };
  // The closing IEND chunk of a PNG has 12 bytes, so dropping 20 reaches into the chunk before it.
  // The BMP rows are 4 * 3 = 12 bytes and need no padding, so the single byte dropped there
  // belongs to a pixel.
  const Case cases[] = {
      {"empty.png", {}, "cannot decode image empty.png: the image format could not be determined"},
      {"text.png", {'h', 'e', 'l', 'l', 'o'},
       "cannot decode image text.png: the image format could not be determined"},
      {"crc.png", bad_crc, "cannot decode image crc.png: PNG: IHDR: CRC error"},
      {"cut.png", cut(png, png.size() - 20), "cannot decode image cut.png: PNG: file is truncated"},
      {"head.png", no_image_data, "cannot decode image head.png: PNG: file is truncated"},
      {"cut.jpg", cut(jpeg, jpeg.size() / 2),
       "cannot decode image cut.jpg: JPEG: Premature end of JPEG file"},
      {"cut.gif", cut(gif, gif.size() - 6), "cannot decode image cut.gif: GIF: Failed to read from given file"},
      {"cut.webp", cut(webp, webp.size() - 4),
       "cannot decode image cut.webp: WebP: corrupt or truncated image data"},
      {"cut.bmp", cut(bmp, bmp.size() - 1), "cannot decode image cut.bmp: BMP: pixel data is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_message(c.name, c.file), c.message);
  }
}

// The sides in the headers are patched while the few bytes of pixel data stay as they were. A
// decoder that went on to the data would report truncation or try a huge allocation instead of
// giving these reasons.
TEST(DecodeImage, SizesAreRefusedFromTheHeaderBeforeAnyPixelBuffer) {
  // Headers that promise huge or empty pictures over a few bytes of data.
  const Bytes huge_png = with_png_size(testing::rgba_png(1, 1, {1, 2, 3, 4}), 100000, 100000);
  Bytes huge_gif = testing::gif_file(2, 2, {0, 0, 0, 9, 9, 9}, {{0, 0, 2, 2, {0, 1, 1, 0}, -1, false}});
  // A GIF keeps the screen's width in bytes 6 and 7 and its height in bytes 8 and 9, low byte
  // first.
  huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = 0xFF;  // 65535 x 65535 screen
  Bytes zero_gif = huge_gif;
  // Clears the width alone; the height stays 65535, so one zero side must be enough for the
  // refusal.
  zero_gif[6] = zero_gif[7] = 0;
  Bytes huge_bmp = testing::bmp24(1, 1, {1, 2, 3});
  // BMP sides are little-endian 32-bit values, so 100000 (0x000186A0) is written A0 86 01. The
  // fourth byte is already zero, because the fixture's side is 1.
  huge_bmp[18] = 0xA0; huge_bmp[19] = 0x86; huge_bmp[20] = 0x01;  // width 100000
  huge_bmp[22] = 0xA0; huge_bmp[23] = 0x86; huge_bmp[24] = 0x01;  // height 100000
  Bytes wide_jpeg = testing::jpeg_file(16, 16, 1, Bytes(256, 9));
  // The frame header (SOF0) keeps height then width after its length and precision.
  const std::uint8_t sof0[] = {0xFF, 0xC0};
  const auto sof = std::search(wide_jpeg.begin(), wide_jpeg.end(), std::begin(sof0), std::end(sof0));
  // The writes below go through this iterator, so the test must stop here if the marker was not
  // found.
  ASSERT_NE(sof, wide_jpeg.end());
  // Counted from the marker, bytes 2 and 3 are the length, 4 the precision, 5 and 6 the height, 7
  // and 8 the width. At 65535 x 16 pixels the picture needs about 4 MB as RGBA, well under the
  // byte limit, so it is the JPEG library's own cap on a side that refuses it.
  sof[7] = 0xFF;
  sof[8] = 0xFF;  // width 65535
  struct Case {
    std::string name;
    Bytes file;
    std::string reason;
  };
  const Case cases[] = {
      {"huge.png", huge_png,
       "PNG: image of 100000x100000 pixels exceeds the decoding limit of 536870912 bytes"},
      {"huge.gif", huge_gif,
       "image of 65535x65535 pixels exceeds the decoding limit of 536870912 bytes"},
      {"zero.gif", zero_gif, "image has zero width or height"},
      {"huge.bmp", huge_bmp,
       "image of 100000x100000 pixels exceeds the decoding limit of 536870912 bytes"},
      {"wide.jpg", wide_jpeg, "JPEG: Maximum supported image dimension is 65500 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_message(c.name, c.file), "cannot decode image " + c.name + ": " + c.reason);
  }
  // A zero side in a PNG is turned down by the PNG library, so the text differs from the one for
  // the GIF.
  EXPECT_EQ(decode_message("zero.png", with_png_size(testing::rgba_png(1, 1, {1, 2, 3, 4}), 0, 1)),
            "cannot decode image zero.png: PNG: Invalid IHDR data");
}

// A picture is judged by its pixels as RGBA8, the form every use works on, whatever channels
// the file stores: 12802 x 13617 pixels take 499 MiB as RGB and 665 MiB as RGBA, so a grey,
// RGB or RGBA file of that size is refused from its header alike, before a buffer is made.
TEST(DecodeImage, TheLimitCountsPixelsInEveryFormat) {
  constexpr std::uint32_t kWidth = 12802, kHeight = 13617;
  // A 33-byte lossless WebP: the VP8L header with no alpha, then 8 bytes that are no image.
  Bytes webp{'R', 'I', 'F', 'F', 25, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0, 0x2F};
  // VP8L packs each side minus one into 14 bits, width lowest, and the bits above them hold the
  // alpha flag and version. 13616 fits in 14 bits, so those upper bits stay zero and the header
  // announces no alpha.
  const std::uint32_t sides = (kWidth - 1) | ((kHeight - 1) << 14);
  for (int i = 0; i < 4; ++i) webp.push_back(static_cast<std::uint8_t>(sides >> (8 * i)));
  // The sizes in the header agree with this length: 33 - 8 = 25 for RIFF, and 1 + 4 + 8 = 13 for
  // the chunk, so the refusal cannot come from a truncated file.
  webp.resize(33, 0);
  ASSERT_EQ(webp.size(), 33u);
  const Bytes grey_png = with_png_size(testing::png_file({1, 1, 0, 8, {7}, {}, {}, false}), kWidth, kHeight);
  Bytes bmp = testing::bmp24(1, 1, {1, 2, 3});
  for (int i = 0; i < 4; ++i) {
    bmp[18 + i] = static_cast<std::uint8_t>(kWidth >> (8 * i));
    bmp[22 + i] = static_cast<std::uint8_t>(kHeight >> (8 * i));
  }
  Bytes jpeg = testing::jpeg_file(16, 16, 1, Bytes(256, 9));
  const std::uint8_t sof0[] = {0xFF, 0xC0};
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(sof0), std::end(sof0));
  ASSERT_NE(sof, jpeg.end());
  // Height goes before width, high byte first: 13617 is 35 31 and 12802 is 32 02 in hex. Both
  // sides are below the JPEG library's cap of 65500, so the byte limit has to do the refusing.
  sof[5] = kHeight >> 8, sof[6] = kHeight & 0xFF, sof[7] = kWidth >> 8, sof[8] = kWidth & 0xFF;
  const std::string refusal = "image of 12802x13617 pixels exceeds the decoding limit of 536870912 bytes";
  struct Case {
    std::string name;
    Bytes file;
    std::string reason;
  };
  const Case cases[] = {
      {"huge.webp", webp, refusal},
      {"grey.png", grey_png, "PNG: " + refusal},
      {"rgb.bmp", bmp, refusal},
      {"grey.jpg", jpeg, refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_message(c.name, c.file), "cannot decode image " + c.name + ": " + c.reason);
    // The path that yields RGBA must refuse with the same words as the plain decoder, so a caller
    // sees one message whichever way the file came in.
    const auto rgba = materialize_raster_source(
        RasterSource{RasterSource::FileBytes{std::make_shared<const Bytes>(c.file)}}, c.name, nullptr);
    ASSERT_FALSE(rgba);
    EXPECT_EQ(rgba.error().message(), "cannot decode image " + c.name + ": " + c.reason);
  }
  // Frame counting and the frame walk answer from the header too.
  EXPECT_FALSE(is_animated_image_data(webp, nullptr));
  // The walk returns a result inside a result: the outer one holds a value here, and the inner one
  // carries the refusal. No file name precedes the text, because the walk is not given one.
  const auto walk = walk_webp_frames(webp, kDecodeByteLimit, [](const CanvasFrame&) { return true; });
  ASSERT_TRUE(walk.has_value());
  ASSERT_FALSE(walk->has_value());
  EXPECT_EQ(walk->error(), refusal);
}

// Unreadable or empty data counts as not animated instead of raising an error. For a GIF, the
// second frame makes the difference.
TEST(AnimatedImageData, CountsFramesOnlyWhereItMust) {
  const Bytes palette{0, 0, 0, 9, 9, 9};
  const testing::GifFrameSpec frame{0, 0, 2, 2, {0, 1, 1, 0}, -1, false};
  Bytes broken_second = testing::gif_file(2, 2, palette, {frame, frame});
  broken_second.resize(broken_second.size() - 8);  // the second frame's data is cut
  const Bytes rgba = testing::solid_rgba(4, 1, 2, 3);
  struct Case {
    std::string name;
    Bytes bytes;
    bool animated;
  };
  // The cut GIF still counts as animated, although its second frame cannot be decoded. The PNG
  // whose last fixture flag is set counts as animated with a single frame, unlike the GIF and
  // container cases.
  const Case cases[] = {
      {"one-frame gif", testing::gif_file(2, 2, palette, {frame}), false},
      {"two-frame gif", testing::gif_file(2, 2, palette, {frame, frame}), true},
      {"gif whose second frame fails", broken_second, true},
      {"png", testing::rgba_png(2, 2, rgba), false},
      {"png announcing one frame", testing::png_file({2, 2, 6, 8, rgba, {}, {}, true}), true},
      {"still webp", testing::webp_lossless(2, 2, rgba), false},
      {"animated webp", testing::webp_animation(2, 2, {rgba, testing::solid_rgba(4, 9, 9, 9)}), true},
      {"jpeg", testing::jpeg_file(8, 8, 1, Bytes(64, 1)), false},
      {"bmp", testing::bmp24(1, 1, {1, 2, 3}), false},
      {"garbage", {1, 2, 3}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_animated_image_data(c.bytes, nullptr), c.animated);
  }
}

// For a container, the summary's frame count decides, and more than one frame means animated.
// Without a reader, or when the reader fails, the answer is false; the failing case sets five
// frames to show that the count is then ignored.
TEST(AnimatedImageData, ContainersAreOnlySummarised) {
  TableContainers containers;
  containers.frames = 2;
  EXPECT_TRUE(is_animated_image_data(container_bytes(), &containers));
  EXPECT_FALSE(is_animated_image_data(container_bytes(), nullptr));
  containers.frames = 1;
  EXPECT_FALSE(is_animated_image_data(container_bytes(), &containers));
  containers.frames = 5;
  containers.broken = true;
  EXPECT_FALSE(is_animated_image_data(container_bytes(), &containers));
}

// The 0x89 forms ending in A or B need 16 bytes, while the form that begins with the letters OXA4
// needs 64. One byte less makes the check fail although the signature is intact.
TEST(ContainerSignature, NeedsItsMinimumLength) {
  EXPECT_TRUE(is_oxa_container(container_bytes(16)));
  EXPECT_FALSE(is_oxa_container(container_bytes(15)));
  Bytes oxb = container_bytes(16);
  oxb[3] = 'B';
  EXPECT_TRUE(is_oxa_container(oxb));
  Bytes oxa4(64, 0);
  std::copy_n("OXA4", 4, oxa4.begin());
  EXPECT_TRUE(is_oxa_container(oxa4));
  oxa4.pop_back();
  EXPECT_FALSE(is_oxa_container(oxa4));
  // Too short to be a container, so the picture decoders get it and refuse it.
  EXPECT_EQ(decode_message("a.oxa", container_bytes(15)),
            "cannot decode image a.oxa: the image format could not be determined");
}

// Two frames are offered, and the samples must be sixteen 10s; the second frame would give 11s.
TEST(DecodeImage, ContainerFirstFrame) {
  TableContainers containers;
  containers.frames = 2;
  auto got = decode_image_bytes("a.oxa", container_bytes(), &containers);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->width, 2u);
  EXPECT_EQ(got->layout, ChannelLayout::Rgba);
  EXPECT_EQ(got->samples, Bytes(16, 10));

  containers.frame_bytes = 17;  // longer than needed: the picture's bytes are used
  EXPECT_TRUE(decode_image_bytes("a.oxa", container_bytes(), &containers).has_value());
  struct Case {
    std::uint32_t frames;
    std::size_t frame_bytes;
    bool broken;
    std::string message;
  };
  const Case cases[] = {
      {0, 16, false, "cannot decode image a.oxa: OXA contains no frames"},
      {1, 15, false, "cannot decode image a.oxa: OXA frame buffer size mismatch"},
      {1, 16, true, "cannot decode image a.oxa: truncated OXA header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // One reader serves the whole table, so each row sets all three fields. Otherwise the 17-byte
    // frame from above or an earlier row's failure would leak into the next.
    containers.frames = c.frames;
    containers.frame_bytes = c.frame_bytes;
    containers.broken = c.broken;
    auto failed = decode_image_bytes("a.oxa", container_bytes(), &containers);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), c.message);
  }
  // With no reader passed, the signature is still recognised, so the reason names containers
  // instead of an unknown format.
  EXPECT_EQ(decode_message("a.oxa", container_bytes()),
            "cannot decode image a.oxa: OXA/OXB/OXA4 animation containers cannot be read here");
}

// A crop that misses the picture is a success with an empty side, not an error, so callers must be
// ready for a width or height of zero.
TEST(RasterSource, CropsAreClampedToThePicture) {
  Bytes rgba;
  // The red sample is the pixel's index, y * 4 + x, so the reds name the pixels that were kept.
  // The crop at (1, 1) of 2 x 1 holds indices 5 and 6.
  for (std::uint8_t i = 0; i < 12; ++i) rgba.insert(rgba.end(), {i, 0, 0, 255});
  auto bytes = std::make_shared<const Bytes>(testing::rgba_png(4, 3, rgba));
  struct Case {
    std::uint32_t x, y, width, height;
    std::uint32_t want_width, want_height;
    Bytes reds;
  };
  const Case cases[] = {
      {1, 1, 2, 1, 2, 1, {5, 6}},
      {2, 1, 99, 99, 2, 2, {6, 7, 10, 11}},  // larger than the picture: cut to it
      {9, 0, 2, 2, 0, 2, {}},                // starts beyond the right edge: no columns
      {0, 7, 2, 2, 2, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    auto got = materialize_raster_source(
        RasterSource{RasterSource::CroppedFileBytes{bytes, CropRect{c.x, c.y, c.width, c.height}}}, "a.png",
        nullptr);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->width, c.want_width);
    EXPECT_EQ(got->height, c.want_height);
    Bytes reds;
    for (std::size_t i = 0; i < got->samples.size(); i += 4) reds.push_back(got->samples[i]);
    EXPECT_EQ(reds, c.reds);
  }
  auto whole = materialize_raster_source(RasterSource{RasterSource::FileBytes{bytes}}, "a.png", nullptr);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->samples, rgba);
  // An image that is already decoded must pass through unchanged, with no file behind it.
  DecodedImage held{1, 1, ChannelLayout::Rgba, {1, 2, 3, 4}};
  auto same = materialize_raster_source(RasterSource{RasterSource::Decoded{held}}, "x", nullptr);
  EXPECT_EQ(*same, held);
  // A null byte pointer is treated like an empty file and gives an ordinary error.
  auto missing = materialize_raster_source(RasterSource{RasterSource::FileBytes{nullptr}}, "b.png", nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "cannot decode image b.png: the image format could not be determined");
}

// Files in the workspace are recognised by their bytes, so a PNG named .dat is measured like any
// other. Four bytes of a GIF signature are too few to recognise it.
TEST(ImageDimensions, WorkspaceContentDecidesTheFormat) {
  Bytes big_app = testing::jpeg_file(24, 8, 1, Bytes(24 * 8, 1));
  // An APP1 segment of 70000 bytes in front of the frame header.
  Bytes app{0xFF, 0xE1, 0xFF, 0xFF};
  // The segment's length field counts itself but not the two marker bytes, so the largest value,
  // 0xFFFF, makes a segment of 65537 bytes.
  app.resize(2 + 0xFFFF, 0);
  // Goes in right behind the two-byte start marker, which must stay first. The frame header with
  // the sides now lies beyond the first 64 KiB, so a reader that looks at a short prefix would not
  // find it.
  big_app.insert(big_app.begin() + 2, app.begin(), app.end());
  const FileReads reads(testing::workspace_with({
      {"/project/picture.dat", testing::rgba_png(5, 3, testing::solid_rgba(15, 0, 0, 0))},
      {"/project/photo.jpg", big_app},
      {"/project/anim.webp", testing::webp_animation(3, 2, {testing::solid_rgba(6, 1, 1, 1)})},
      {"/project/bad.gif", {'G', 'I', 'F', '8'}},
  }));
  EXPECT_EQ(read_image_dimensions(reads, "/project/picture.dat", nullptr), (ImageDimensions{5, 3}));
  EXPECT_EQ(read_image_dimensions(reads, "/project/photo.jpg", nullptr), (ImageDimensions{24, 8}));
  EXPECT_EQ(read_image_dimensions(reads, "/project/anim.webp", nullptr), (ImageDimensions{3, 2}));
  EXPECT_EQ(read_image_dimensions(reads, "/project/bad.gif", nullptr).error().message(),
            "cannot decode image /project/bad.gif: the image format could not be determined");
  EXPECT_EQ(read_image_dimensions(reads, "/project/gone.png", nullptr).error().message(),
            "cannot read image /project/gone.png: project file not found: /project/gone.png");
}

// Unlike the workspace case, a file on disk is handed to the reader its extension names, in either
// letter case. PNG bytes are therefore refused under .dat as unsupported and under .jpg as a bad
// JPEG.
TEST(ImageDimensions, OnDiskTheExtensionDecides) {
  kav::testing::TempDir dir;
  auto write = [&](std::string_view name, const Bytes& bytes) {
    return dir.write(name, std::string(bytes.begin(), bytes.end()));
  };
  const Bytes png = testing::rgba_png(5, 3, testing::solid_rgba(15, 0, 0, 0));
  Bytes big_app = testing::jpeg_file(24, 8, 1, Bytes(24 * 8, 1));
  Bytes app{0xFF, 0xE1, 0xFF, 0xFF};
  app.resize(2 + 0xFFFF, 0);
  big_app.insert(big_app.begin() + 2, app.begin(), app.end());
  const auto picture = write("picture.PNG", png);
  const auto unknown = write("picture.dat", png);
  const auto mislabelled = write("picture.jpg", png);
  const auto photo = write("photo.jpeg", big_app);
  const auto bmp = write("b.bmp", testing::bmp32_alpha(2, 7, testing::solid_rgba(14, 0, 0, 0)));
  EXPECT_EQ(read_image_dimensions(FileReads(), picture, nullptr), (ImageDimensions{5, 3}));
  EXPECT_EQ(read_image_dimensions(FileReads(), photo, nullptr), (ImageDimensions{24, 8}));
  EXPECT_EQ(read_image_dimensions(FileReads(), bmp, nullptr), (ImageDimensions{2, 7}));
  EXPECT_EQ(read_image_dimensions(FileReads(), unknown, nullptr).error().message(),
            "cannot decode image " + unknown.string() +
                ": the file extension does not name a supported image format");
  EXPECT_EQ(read_image_dimensions(FileReads(), mislabelled, nullptr).error().message(),
            "cannot decode image " + mislabelled.string() + ": JPEG: missing start of image");
  const auto gone = dir / "gone.png";
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  // The rest of the message is the system's reason, which differs between platforms.
  EXPECT_EQ(read_image_dimensions(FileReads(), gone, nullptr).error().message().rfind(
                "cannot decode image " + gone.string() + ": cannot read " + gone.string() + ": ", 0),
            0u);
  // Containers take their sides from the reader's summary, and its failure text is passed on
  // behind the file name.
  TableContainers containers;
  const auto oxa = write("clip.oxa", container_bytes());
  EXPECT_EQ(read_image_dimensions(FileReads(), oxa, &containers), (ImageDimensions{2, 2}));
  containers.broken = true;
  EXPECT_EQ(read_image_dimensions(FileReads(), oxa, &containers).error().message(),
            "cannot decode image " + oxa.string() + ": truncated OXA header");
}

// The expected values are the picture's width and height, then the box's left, top, width and
// height.
TEST(OpaqueBounds, BoxAroundEveryVisiblePixel) {
  Bytes clear = testing::solid_rgba(80, 0, 0, 0, 0);
  Bytes one = clear;
  // Pixel (3, 5) in rows of ten, at its alpha byte. Alpha 1 is the faintest visible value, so any
  // threshold above it would lose this pixel.
  one[(5 * 10 + 3) * 4 + 3] = 1;
  Bytes two = one;
  // Pixel (8, 1) joins (3, 5), so the box runs over columns 3 to 8 and rows 1 to 5, which is 6 x 5
  // starting at (3, 1).
  two[(1 * 10 + 8) * 4 + 3] = 200;
  const FileReads reads(testing::workspace_with({
      {"/project/clear.png", testing::rgba_png(10, 8, clear)},
      {"/project/one.png", testing::rgba_png(10, 8, one)},
      {"/project/two.png", testing::rgba_png(10, 8, two)},
      {"/project/opaque.jpg", testing::jpeg_file(4, 2, 1, Bytes(8, 50))},
      {"/project/bad.png", {1, 2}},
  }));
  // With no visible pixel the answer is the whole picture rather than an empty box, the same as
  // for an opaque one. Files that cannot be read or decoded give no value at all.
  EXPECT_EQ(image_opaque_bounds(reads, "/project/clear.png", nullptr), (OpaqueBounds{10, 8, 0, 0, 10, 8}));
  EXPECT_EQ(image_opaque_bounds(reads, "/project/one.png", nullptr), (OpaqueBounds{10, 8, 3, 5, 1, 1}));
  EXPECT_EQ(image_opaque_bounds(reads, "/project/two.png", nullptr), (OpaqueBounds{10, 8, 3, 1, 6, 5}));
  EXPECT_EQ(image_opaque_bounds(reads, "/project/opaque.jpg", nullptr), (OpaqueBounds{4, 2, 0, 0, 4, 2}));
  EXPECT_EQ(image_opaque_bounds(reads, "/project/bad.png", nullptr), std::nullopt);
  EXPECT_EQ(image_opaque_bounds(reads, "/project/gone.png", nullptr), std::nullopt);
}

// The table reader, counting how often a container is summarised and decoded.
class CountingContainers : public TableContainers {
 public:
  // The counters are mutable because the reader's methods are const, and atomic because several
  // threads may call the same reader at once.
  mutable std::atomic<int> summaries{0};
  mutable std::atomic<int> visits{0};

  std::expected<OxaContainerInfo, std::string> summarize(std::span<const std::uint8_t> bytes) const override {
    // Counted before the call is passed on, so a failing summary counts too.
    ++summaries;
    return TableContainers::summarize(bytes);
  }
  std::expected<OxaContainerInfo, std::string> visit(std::span<const std::uint8_t> bytes,
                                                     const OxaFrameVisitor& visit) const override {
    ++visits;
    return TableContainers::visit(bytes, visit);
  }
};

// Scenes compiled at once with one shared store ask alike whether a file is animated and
// where it is opaque: the file is summarised and decoded once for all of them. Without a
// store each question decodes it again; a file that is not there is answered as before.
TEST(SharedSources, ScenesSharingAStoreLookAtEachFileOnce) {
  const FileReads reads(testing::workspace_with({{"/project/anim.oxa", container_bytes()}}));
  // The stub's frames are filled with 10 and up, alpha included, so every pixel is visible and the
  // box is the full 2 x 2.
  const OpaqueBounds whole{2, 2, 0, 0, 2, 2};
  CountingContainers containers;
  containers.frames = 3;
  {
    const ImageServices alone{.containers = &containers};
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(is_animated_image_file(reads, "/project/anim.oxa", alone));
      EXPECT_EQ(image_opaque_bounds(reads, "/project/anim.oxa", alone), whole);
    }
    EXPECT_EQ(containers.summaries.load(), 3);
    EXPECT_EQ(containers.visits.load(), 3);
  }
  // The counts from the round without a store must go, or the single look expected below would
  // read as four.
  containers.summaries = 0;
  containers.visits = 0;
  SharedResults shared;
  const ImageServices services{.containers = &containers, .shared = &shared};
  // Plain ints rather than bools: vector<bool> packs its elements into shared bits, and threads
  // writing neighbours would race. The start value -1 marks a scene that never answered.
  std::vector<int> animated(4, -1);
  std::vector<std::optional<OpaqueBounds>> bounds(4);
  std::vector<std::thread> scenes;
  // Each thread writes its own slot, and both vectors have their full size already, so no element
  // moves meanwhile. The index is captured by value because the loop goes on changing it.
  for (std::size_t i = 0; i < animated.size(); ++i)
    scenes.emplace_back([&, i] {
      animated[i] = is_animated_image_file(reads, "/project/anim.oxa", services) ? 1 : 0;
      bounds[i] = image_opaque_bounds(reads, "/project/anim.oxa", services);
    });
  // Joining must come before the checks: it ends the writes to the two vectors and makes them
  // visible to this thread.
  for (std::thread& scene : scenes) scene.join();
  EXPECT_EQ(animated, std::vector<int>(4, 1));
  EXPECT_EQ(bounds, std::vector<std::optional<OpaqueBounds>>(4, whole));
  EXPECT_EQ(containers.summaries.load(), 1);
  EXPECT_EQ(containers.visits.load(), 1);

  // A store must not change the answer for a missing file: false for animated, and no value for
  // the bounds.
  EXPECT_FALSE(is_animated_image_file(reads, "/project/gone.oxa", services));
  EXPECT_EQ(image_opaque_bounds(reads, "/project/gone.oxa", services), std::nullopt);
}

// Each kind of shared value has its own map: one file with the same inputs gives each kind its
// own value, made once, and never hands one kind's value out as another's.
TEST(SharedResults, EachKindKeepsItsOwnValues) {
  kav::testing::TempDir dir;
  // The text is no picture, and the makers below never open it; the file gives both kinds the same
  // path to be looked up by.
  const std::filesystem::path picture = dir.write("pic.png", "not read");
  const FileReads reads;
  SharedResults shared;
  int made = 0;
  const auto animated = [&](bool value) {
    // The maker runs when the store has no value for this kind, file and input string. The counter
    // inside it shows whether a value was made or found.
    return shared_or_made<SharedAnimatedFlags>(reads, &shared, picture, "same", [&] {
      ++made;
      return value;
    });
  };
  const auto bounds = [&](std::uint32_t w) {
    return shared_or_made<SharedOpaqueBounds>(reads, &shared, picture, "same", [&] {
      ++made;
      return std::optional(OpaqueBounds{w, 1, 0, 0, w, 1});
    });
  };
  // The first two calls make true and the 7-wide box. The next two offer false and a 9-wide box
  // but get the stored values back, so the counter stops at 2.
  EXPECT_TRUE(animated(true));
  EXPECT_EQ(bounds(7), (OpaqueBounds{7, 1, 0, 0, 7, 1}));
  EXPECT_TRUE(animated(false));
  EXPECT_EQ(bounds(9), (OpaqueBounds{7, 1, 0, 0, 7, 1}));
  EXPECT_EQ(made, 2);
  // Without a store each asking makes its own.
  EXPECT_FALSE(shared_or_made<SharedAnimatedFlags>(reads, nullptr, picture, "same", [] { return false; }));
}

// 17 x 3 is no multiple of JPEG's 8-pixel blocks, so the encoder has to fill up partial blocks and
// the decoder has to cut them off again.
TEST(EncodeJpeg, RoundTripsThroughTheDecoder) {
  Bytes rgba;
  // Alpha runs from 0 to 50 while the colour stays the same. JPEG has no alpha, so it must be
  // dropped without tinting or darkening the colour.
  for (int i = 0; i < 17 * 3; ++i) rgba.insert(rgba.end(), {40, 160, 220, static_cast<std::uint8_t>(i)});
  const Bytes jpeg = encode_jpeg_rgb(rgba, 17, 3, 90);
  // Stops the test before the first two bytes are read; they must be JPEG's start marker.
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ((Bytes{jpeg[0], jpeg[1]}), (Bytes{0xFF, 0xD8}));
  auto back = decode_image_bytes("e.jpg", jpeg, nullptr);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 17u);
  EXPECT_EQ(back->height, 3u);
  EXPECT_EQ(back->layout, ChannelLayout::Rgb);
  for (std::size_t i = 0; i < back->samples.size(); i += 3) {
    EXPECT_NEAR(back->samples[i], 40, 4);
    EXPECT_NEAR(back->samples[i + 1], 160, 4);
    EXPECT_NEAR(back->samples[i + 2], 220, 4);
  }
}

// Grey is repeated into the three colour channels, a missing alpha becomes 255, and a stored alpha
// is kept: grey 9 with alpha 4 gives 9, 9, 9, 4.
TEST(ToRgba8, EveryLayout) {
  EXPECT_EQ(to_rgba8({1, 1, ChannelLayout::Grey, {9}}).samples, (Bytes{9, 9, 9, 255}));
  EXPECT_EQ(to_rgba8({1, 1, ChannelLayout::GreyAlpha, {9, 4}}).samples, (Bytes{9, 9, 9, 4}));
  EXPECT_EQ(to_rgba8({1, 1, ChannelLayout::Rgb, {1, 2, 3}}).samples, (Bytes{1, 2, 3, 255}));
  EXPECT_EQ(to_rgba8({1, 1, ChannelLayout::Rgba, {1, 2, 3, 4}}).samples, (Bytes{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kav
