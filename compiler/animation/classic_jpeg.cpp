// JPEG blocks of Classic frames, through the codec area's JPEG reader. The
// picture is read one row at a time into one row buffer and only the rows and
// columns the band shows are kept, so a block that names a huge picture costs
// one row of memory. A picture of more pixels than an animation may decode is
// refused from its header; the reader caps libjpeg's working memory and its
// scan count, and refuses a file that ends early.

#include "compiler/animation/classic_oxa.h"

#include <algorithm>

#include "compiler/codec/codec.h"

namespace kav::classic {
namespace {

/// libjpeg's working memory for one block.
constexpr std::uint64_t kMaxWorkingMemory = 256ull * 1024 * 1024;

// The rows of the picture that the band shows, as RGB565 bytes of the frame's width.
class BandRows final : public JpegRowSink {
 public:
  BandRows(std::uint8_t* out, std::size_t rows, std::size_t frame_width)
      : out_(out), rows_(rows), frame_width_(frame_width) {}

  std::expected<JpegColours, std::string> accept(const JpegHeader& header) override {
    if (std::uint64_t{header.width} * header.height > kMaxDecodedAnimationBytes / 4)
      return std::unexpected(std::string("the picture has more pixels than an animation may hold"));
    image_width_ = header.width;
    row_.resize(std::size_t{header.width} * 3);
    return JpegColours::Rgb;
  }
  std::uint8_t* row_target(std::uint32_t) override { return row_.data(); }
  void row_done(std::uint32_t y) override {
    if (y >= rows_) return;
    const std::size_t columns = std::min(image_width_, frame_width_);
    std::uint8_t* out = out_ + std::size_t{y} * 2 * frame_width_;
    for (std::size_t x = 0; x < columns; ++x) {
      const std::uint8_t r = row_[x * 3], g = row_[x * 3 + 1], b = row_[x * 3 + 2];
      out[x * 2] = static_cast<std::uint8_t>(((g << 3) & 0xE0) | (b >> 3));
      out[x * 2 + 1] = static_cast<std::uint8_t>((r & 0xF8) | (g >> 5));
    }
  }

 private:
  std::uint8_t* out_;         ///< rows of 2 x frame_width bytes
  std::size_t rows_;          ///< rows of the band that are kept
  std::size_t frame_width_;
  std::size_t image_width_ = 0;
  std::vector<std::uint8_t> row_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_classic_jpeg_block(Bytes payload,
                                                                                std::uint16_t frame_width,
                                                                                std::uint16_t block_height,
                                                                                std::uint64_t keep) {
  const std::size_t row_bytes = std::size_t{frame_width} * 2;
  const std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(block_height, keep / row_bytes));
  std::vector<std::uint8_t> out(rows * row_bytes);
  BandRows band(out.data(), rows, frame_width);
  if (auto read = read_jpeg_rows(payload, kMaxWorkingMemory, band); !read)
    return std::unexpected("OXA JPEG block decode error: " + read.error().message);
  return out;
}

}  // namespace kav::classic
