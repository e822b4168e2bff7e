// The JPEG reader: rows in order in the colours asked for, a refusal from the header before
// any row, and the decoder's complaints for broken files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codec/codec.h"

namespace kav {
namespace {

/// Keeps every row; answers the header with `wanted`, or refuses it.
class KeepRows final : public JpegRowSink {
 public:
  // Empty makes accept refuse the header.
  std::optional<JpegColours> wanted = JpegColours::Rgb;
  std::vector<JpegHeader> headers;
  std::vector<std::uint32_t> order;
  ByteBuffer samples;

  std::expected<JpegColours, std::string> accept(const JpegHeader& header) override {
    headers.push_back(header);
    if (!wanted) return std::unexpected(std::string("too large for this test"));
    // The enumerator's value doubles as samples per pixel: 16 pixels wide takes 48 bytes a row as
    // Rgb and 16 as Grey.
    row_bytes_ = std::size_t{header.width} * static_cast<unsigned>(*wanted);
    samples.resize(row_bytes_ * header.height);
    return *wanted;
  }
  // Relies on accept having run first, since it sizes the buffer and sets the row length. The
  // buffer does not grow afterwards, so the pointers stay valid while rows are decoded.
  std::uint8_t* row_target(std::uint32_t y) override { return samples.data() + y * row_bytes_; }
  void row_done(std::uint32_t y) override { order.push_back(y); }

 private:
  std::size_t row_bytes_ = 0;
};

ByteBuffer flat_rgba(std::size_t pixels, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ByteBuffer out;
  for (std::size_t i = 0; i < pixels; ++i) out.insert(out.end(), {r, g, b, 255});
  return out;
}

// A flat picture at high quality keeps JPEG loss within 3 per sample. The expected grey is the
// luma of the colour: 0.299 x 200 + 0.587 x 40 + 0.114 x 90 = 93.5, so 94.
TEST(JpegReader, RowsComeInOrderInTheColoursAsked) {
  const ByteBuffer jpeg = encode_jpeg_rgb(flat_rgba(16 * 5, 200, 40, 90), 16, 5, 95);
  struct Case {
    JpegColours wanted;
    std::vector<int> pixel;  ///< every pixel's samples, within 3
  };
  const Case cases[] = {{JpegColours::Rgb, {200, 40, 90}}, {JpegColours::Grey, {94}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wanted));
    KeepRows rows;
    rows.wanted = c.wanted;
    ASSERT_TRUE(read_jpeg_rows(jpeg, 1 << 20, rows).has_value());
    ASSERT_EQ(rows.headers.size(), 1u);
    EXPECT_EQ(rows.headers[0].width, 16u);
    EXPECT_EQ(rows.headers[0].height, 5u);
    // The header reports what the file stores, so this stays Rgb even when grey rows are asked
    // for.
    EXPECT_EQ(rows.headers[0].stored, JpegColours::Rgb);
    EXPECT_EQ(rows.order, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(rows.samples.size(), 16u * 5 * c.pixel.size());
    // Samples are interleaved, so the remainder selects the channel: for Rgb, sample 4 is the
    // green of the second pixel.
    for (std::size_t i = 0; i < rows.samples.size(); ++i) EXPECT_NEAR(rows.samples[i], c.pixel[i % c.pixel.size()], 3) << i;
  }
}

TEST(JpegReader, RefusalsAndBrokenFiles) {
  const ByteBuffer jpeg = encode_jpeg_rgb(flat_rgba(64 * 64, 10, 20, 30), 64, 64, 90);
  KeepRows refusing;
  refusing.wanted.reset();
  auto refused = read_jpeg_rows(jpeg, 1 << 20, refusing);
  ASSERT_FALSE(refused.has_value());
  // Tells the sink's own refusal apart from a decoder failure, which the cases below expect to
  // leave false.
  EXPECT_TRUE(refused.error().refused);
  EXPECT_EQ(refused.error().message, "too large for this test");
  EXPECT_TRUE(refusing.order.empty());

  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string message;
  };
  // libjpeg by itself only warns about the cut file; the reader's message hook turns that warning
  // into an error. The second message quotes the first two bytes, 'G' and 'I', in hex.
  const Case cases[] = {
      {"cut in half", ByteBuffer(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
       "Premature end of JPEG file"},
      {"no JPEG", ByteBuffer{'G', 'I', 'F', '8'}, "Not a JPEG file: starts with 0x47 0x49"},
      {"empty", ByteBuffer{}, "Empty input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepRows rows;
    auto got = read_jpeg_rows(c.bytes, 1 << 20, rows);
    ASSERT_FALSE(got.has_value());
    EXPECT_FALSE(got.error().refused);
    EXPECT_EQ(got.error().message, c.message);
  }
}

}  // namespace
}  // namespace kav
