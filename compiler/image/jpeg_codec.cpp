// JPEG pictures through the codec area's JPEG reader. Before any pixel buffer
// is made the picture is refused when a side passes libjpeg's 65500-pixel
// limit or its RGBA8 size passes the caller's limit; the reader itself
// guards libjpeg's memory, its scan count and files that end early.

#include "compiler/image/decoders.h"

#include <algorithm>
#include <vector>

#include "compiler/codec/codec.h"

namespace kav {
namespace {

// Adobe's CMYK is stored inverted; multiplying by K gives RGB. In place: pixel i's three bytes
// land at or before its own four.
void cmyk_to_rgb(std::uint8_t* samples, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = samples + i * 4;
    const unsigned k = s[3];
    const std::uint8_t r = static_cast<std::uint8_t>((s[0] * k + 127) / 255);
    const std::uint8_t g = static_cast<std::uint8_t>((s[1] * k + 127) / 255);
    const std::uint8_t b = static_cast<std::uint8_t>((s[2] * k + 127) / 255);
    samples[i * 3] = r;
    samples[i * 3 + 1] = g;
    samples[i * 3 + 2] = b;
  }
}

// The picture in its own colours (CMYK turned into RGB row by row), each row written straight
// into the decoded image.
class PictureRows final : public JpegRowSink {
 public:
  explicit PictureRows(std::uint64_t limit) : limit_(limit) {}

  std::expected<JpegColours, std::string> accept(const JpegHeader& header) override {
    if (header.width > kJpegMaxSide || header.height > kJpegMaxSide)
      return std::unexpected(std::string("JPEG sides are limited to 65500 pixels"));
    if (auto too_big = decoded_size_refusal(header.width, header.height, limit_))
      return std::unexpected(std::move(*too_big));
    cmyk_ = header.stored == JpegColours::Cmyk;
    image_.layout = header.stored == JpegColours::Grey ? ChannelLayout::Grey : ChannelLayout::Rgb;
    image_.width = header.width;
    image_.height = header.height;
    image_.samples.resize(std::size_t{header.width} * header.height * channel_count(image_.layout));
    if (cmyk_) cmyk_row_.resize(std::size_t{header.width} * 4);
    return header.stored;
  }
  std::uint8_t* row_target(std::uint32_t y) override {
    return cmyk_ ? cmyk_row_.data() : image_.samples.data() + std::size_t{y} * row_bytes();
  }
  void row_done(std::uint32_t y) override {
    if (!cmyk_) return;
    cmyk_to_rgb(cmyk_row_.data(), image_.width);
    std::copy_n(cmyk_row_.data(), row_bytes(), image_.samples.data() + std::size_t{y} * row_bytes());
  }

  DecodedImage take() { return std::move(image_); }

 private:
  [[nodiscard]] std::size_t row_bytes() const { return std::size_t{image_.width} * channel_count(image_.layout); }

  std::uint64_t limit_;
  DecodedImage image_;
  bool cmyk_ = false;
  std::vector<std::uint8_t> cmyk_row_;
};

}  // namespace

DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  PictureRows rows(limit);
  if (auto read = read_jpeg_rows(bytes, limit, rows); !read) {
    if (read.error().refused) return std::unexpected(std::move(read.error().message));
    return std::unexpected("JPEG: " + read.error().message);
  }
  return rows.take();
}

}  // namespace kav
