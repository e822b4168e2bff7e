#pragma once
// Private to compiler/animation: the pieces of the OXA4 encoder that its
// tests look at one by one: working frames, change masks, the lossless
// candidates and the choice among them.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "compiler/animation/oxa4_format.h"
#include "compiler/codec/codec.h"

namespace kav::oxa4_detail {

/// A side rounded up to a multiple of the 4-pixel block (1 -> 4, 5 -> 8, 1024 -> 1024).
[[nodiscard]] constexpr std::uint32_t padded_side(std::uint32_t side) { return (side + 3) / 4 * 4; }

/// One frame in the file's pixel format at the padded size; padded pixels are zero.
struct WorkingFrame {
  BlockGrid grid;
  std::uint8_t pixel_format = 0;  ///< 0 bgra8888, 1 rgb565, 2 rgb565a8
  ByteBuffer bytes;               ///< the frame buffer layout (RGB565 plane, then alpha plane for 2)
  [[nodiscard]] std::size_t pixel_count() const { return std::size_t{grid.width} * grid.height; }
};

/// RGBA8 source pixels of width x height converted to the working format.
[[nodiscard]] WorkingFrame convert_working_frame(Bytes rgba, std::uint16_t width, std::uint16_t height,
                                                 std::uint8_t pixel_format);

/// The blocks that differ from the previous frame: the mask bytes and the block numbers.
struct ChangeMask {
  ByteBuffer mask;
  std::vector<std::uint32_t> blocks;
};
[[nodiscard]] ChangeMask change_mask(const WorkingFrame& cur, const WorkingFrame& prev);

/// One way to code a frame: its kind and raw (uncompressed) payload.
struct FrameCandidate {
  std::uint8_t kind = 0;
  ByteBuffer raw;
};

/// The candidates in priority order: on a keyframe (`prev` null) only full-frame kinds.
[[nodiscard]] std::vector<FrameCandidate> frame_candidates(const WorkingFrame& cur, const WorkingFrame* prev);

/// The winner of a frame's candidates: its zlib stream, kind and raw length.
struct StoredCandidate {
  ByteBuffer stored;
  std::uint8_t kind = 0;
  std::uint32_t raw_size = 0;
};

/// Compresses every candidate at level 9 and keeps the strictly shortest (the earliest on a
/// tie); with `allow_zopfli` the winner is compressed again by the optimiser when that is shorter.
[[nodiscard]] ImageResult<StoredCandidate> compress_best_candidate(std::vector<FrameCandidate> candidates,
                                                                   bool allow_zopfli,
                                                                   const std::filesystem::path& source_path);

/// The bytes one decoded frame of `width` x `height` takes in the resource's pixel format
/// (argb8888 4, rgb888 3, rgb565 2, rgb565_a8 3 per pixel).
[[nodiscard]] std::uint32_t decoded_frame_bytes(std::uint8_t resource_pixel_format, std::uint16_t width,
                                                std::uint16_t height);

}  // namespace kav::oxa4_detail
