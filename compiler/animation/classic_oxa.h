#pragma once
// Private to compiler/animation: the Classic OXA and OXB files. A Classic file
// is a checksummed table of frame records; a visual frame is a full picture
// cut into horizontal bands (blocks), each coded with one of six block
// codings, in 8-bit palette colour or 16-bit RGB565.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "compiler/animation/animation.h"

namespace kav::classic {

using Bytes = std::span<const std::uint8_t>;

/// The container: its kind and, per table entry in order, the frame (the
/// record without its 0x5A 0x5A marker), borrowed from the file.
struct ClassicOxaHeader {
  std::string kind;  ///< "oxa" or "oxb"
  std::vector<Bytes> frames;
};

/// One visual frame's layout; `bytes` is the frame, borrowed.
struct ClassicOxaFrame {
  Bytes bytes;
  std::vector<std::uint32_t> block_lengths;
  Bytes palette;  ///< 1024 bytes at bit depth 8, empty at 24
  std::size_t data_start = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t block_height = 0;
  std::uint8_t bit_depth = 0;
};

/// A frame that only takes a place in the table ("_C").
struct SkippedFrame {};

[[nodiscard]] std::expected<ClassicOxaHeader, std::string> parse_classic_oxa_header(Bytes file);
[[nodiscard]] std::expected<std::variant<ClassicOxaFrame, SkippedFrame>, std::string> parse_classic_oxa_frame(
    Bytes frame);

/// The container and frame checks of every frame and the geometry rule,
/// without decoding blocks.
[[nodiscard]] std::expected<OxaContainerInfo, std::string> summarize_classic(Bytes file);
/// Every visual frame as RGBA8, 40 ms each, through one working frame
/// (visit_oxa_container_frames).
[[nodiscard]] std::expected<OxaContainerInfo, std::string> visit_classic(Bytes file, const OxaFrameVisitor& visit);

// ---- Block codings -----------------------------------------------------------
//
// Each decoder checks its output against the block capacity (the bytes a band
// holds) as the format defines it, but keeps only the first `keep` bytes: the
// rows of the band that lie inside the picture. A band of a frame whose block
// height passes its height would otherwise cost memory for rows nobody reads.

/// Pairs (count, value); a last unpaired byte is ignored.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_classic_rle_block(
    Bytes payload, std::uint64_t capacity, std::uint64_t keep);
/// A prefix-code dictionary and a bitstream read from the top bit down.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_classic_huffman_block(
    Bytes payload, std::uint64_t capacity, std::uint64_t keep);
/// Huffman, then run-length coding over the Huffman output (twice the capacity).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_classic_huffman_rle_block(
    Bytes payload, std::uint64_t capacity, std::uint64_t keep);
/// Heatshrink with a 256-byte window and 4-bit counts.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_classic_heatshrink_block(
    Bytes payload, std::uint64_t capacity, std::uint64_t keep);
/// A JPEG whose pixels become RGB565 rows of `frame_width` pixels (24-bit frames only).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_classic_jpeg_block(
    Bytes payload, std::uint16_t frame_width, std::uint16_t block_height, std::uint64_t keep);

}  // namespace kav::classic
