#pragma once
// Private to compiler/animation: the OXA4 file as the reader, the encoder and
// the runtime estimate share it. A 64-byte header, one 24-byte index entry per
// frame, and one zlib payload per frame that updates one persistent frame
// buffer of 4x4 blocks in BGRA8888, RGB565 or RGB565 with an alpha plane.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/animation/animation.h"

namespace kav::oxa4_detail {

using Bytes = std::span<const std::uint8_t>;

/// The header fields the reader checks and uses.
struct Oxa4Header {
  std::uint32_t frame_count = 0;
  std::uint32_t frame_buffer_bytes = 0;
  std::uint32_t index_offset = 0;
  std::uint32_t data_offset = 0;
  std::uint32_t file_size = 0;
  std::uint32_t default_interval_ms = 0;
  std::uint32_t flags = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t pixel_format = 0;
};

/// The joint-delta symbol of a pixel stored literally; symbols 0..80 are small deltas.
inline constexpr std::uint8_t kJointDeltaEscape = 255;

/// One index entry.
struct Oxa4IndexEntry {
  std::uint32_t payload_offset = 0;
  std::uint32_t stored_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t frame_crc = 0;  ///< written by the encoder, never read back
  std::uint8_t kind = 0;
  std::uint16_t duration_ms = 0;
  std::uint32_t payload_crc = 0;
};

/// Checks the header and the index (CRCs included) of a file of at least 64
/// bytes; nothing behind the index is trusted before both CRCs match.
[[nodiscard]] std::expected<Oxa4Header, std::string> parse_oxa4_header(Bytes file);
/// Entry `index` of a file whose header passed parse_oxa4_header.
[[nodiscard]] Oxa4IndexEntry read_oxa4_index_entry(Bytes file, std::uint32_t index);

/// Bytes per pixel of a pixel format code: 4, 2 or 3.
[[nodiscard]] unsigned oxa4_bytes_per_pixel(std::uint8_t pixel_format);
/// "bgra8888", "rgb565" or "rgb565a8".
[[nodiscard]] std::string_view oxa4_pixel_format_name(std::uint8_t pixel_format);

[[nodiscard]] std::expected<OxaContainerInfo, std::string> summarize_oxa4(Bytes file);
/// Every frame in order through one working frame (visit_oxa_container_frames).
[[nodiscard]] std::expected<OxaContainerInfo, std::string> visit_oxa4_frames(Bytes file, const OxaFrameVisitor& visit);

/// The 4x4 blocks of a frame in raster order, and the change mask over them.
struct BlockGrid {
  std::uint32_t width = 0;   ///< a multiple of 4
  std::uint32_t height = 0;  ///< a multiple of 4
  std::uint32_t blocks_per_row = 0;
  std::uint32_t blocks = 0;
  std::uint32_t mask_bytes = 0;

  BlockGrid(std::uint32_t w, std::uint32_t h)
      : width(w), height(h), blocks_per_row(w / 4), blocks((w / 4) * (h / 4)), mask_bytes((blocks + 7) / 8) {}
  /// The frame pixel of pixel p (0..15, rows top to bottom) of block b.
  [[nodiscard]] std::size_t pixel(std::uint32_t b, unsigned p) const {
    return (std::size_t{b / blocks_per_row} * 4 + p / 4) * width + std::size_t{b % blocks_per_row} * 4 + p % 4;
  }
};

/// The blocks whose mask bit is set, in increasing order; bits past the last block do not count.
[[nodiscard]] std::vector<std::uint32_t> changed_blocks(Bytes mask, const BlockGrid& grid);

// ---- The bounded block coder -------------------------------------------------

/// The rounded mean of each channel over `count` pixels; all zero when count is 0.
[[nodiscard]] std::array<std::uint8_t, 4> group_mean_colour(unsigned count, const std::array<std::uint32_t, 4>& sums);

/// One `btc` payload (the mode of every block, then the data of the coded
/// blocks) for a BGRA8888 source frame; `reference` (what a decoder shows,
/// carried from frame to frame) is updated in place. On a keyframe no block
/// is skipped. Every byte shown stays within `bound` of the source.
[[nodiscard]] std::vector<std::uint8_t> encode_btc_frame(Bytes source, std::span<std::uint8_t> reference,
                                                         const BlockGrid& grid, bool keyframe, std::uint8_t bound);

}  // namespace kav::oxa4_detail
