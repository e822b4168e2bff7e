#pragma once
// Payload encoders and the resource member. Pure functions from pixels to
// bytes: run-length codes, QOI, PNG over DEFLATE (zlib level 9, and Zopfli
// only when the caller allows it), lossy PNG8; then the KRB resource member
// that carries the payloads, its merge, and the small per-entry decisions
// that several resource compilers share. Bounded encoders take a byte limit
// and return none as soon as a lower bound shows they cannot meet it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/support/result.h"

namespace kav {

using ByteBuffer = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// ---- Run-length codes ---------------------------------------------------------
// Control byte c: 0x00..0x7F = c + 1 literal elements follow, 0x80..0xFF = one
// element repeated (c & 0x7F) + 1 times.

/// One-byte elements; `min_run` 2 or 3 (a pair at a literal boundary is still a run).
[[nodiscard]] ByteBuffer rle8_encode(ByteView bytes, unsigned min_run);
/// The shorter of minimum run 2 and 3; minimum run 3 on a tie.
[[nodiscard]] ByteBuffer rle8_encode_best(ByteView bytes);
/// Two-byte elements (RGB565 pixels as stored); the length must be even.
[[nodiscard]] ByteBuffer rle16_encode(ByteView bytes, unsigned min_run);
[[nodiscard]] ByteBuffer rle16_encode_best(ByteView bytes);
/// 3- or 4-byte pixels, each written as 4 bytes; every run of two or more is a run.
[[nodiscard]] ByteBuffer rle32_encode(ByteView pixels, unsigned bytes_per_pixel);
[[nodiscard]] std::optional<ByteBuffer> rle32_encode_within(ByteView pixels, unsigned bytes_per_pixel,
                                                       std::size_t limit);

// ---- QOI ----------------------------------------------------------------------

/// RGBA8888 input (always 4 bytes per pixel); with channels 3 alpha is taken as 255.
[[nodiscard]] ByteBuffer qoi_encode_rgba(ByteView rgba, std::uint32_t width, std::uint32_t height,
                                    unsigned channels);
[[nodiscard]] std::optional<ByteBuffer> qoi_encode_rgba_within(ByteView rgba, std::uint32_t width,
                                                          std::uint32_t height, unsigned channels,
                                                          std::size_t limit);
/// The device's RGB565 plane (rows of `stride` bytes) and, when `alpha_offset`
/// is not 0, its packed A8 plane at that offset of the same buffer.
[[nodiscard]] std::optional<ByteBuffer> qoi_encode_native_planes(ByteView buffer, std::uint16_t width,
                                                            std::uint16_t height,
                                                            std::uint32_t stride,
                                                            std::size_t alpha_offset,
                                                            std::size_t limit);
/// Re-encodes an opaque RGB565 plane choosing RGB888 representatives that
/// collide less in the QOI index; none when that cannot help or fit.
[[nodiscard]] std::optional<ByteBuffer> qoi_encode_collision_avoiding(ByteView buffer,
                                                                 std::uint16_t width,
                                                                 std::uint16_t height,
                                                                 std::uint32_t stride,
                                                                 std::size_t limit);

// ---- PNG and DEFLATE ----------------------------------------------------------

/// A zlib stream at level 9; with `allow_optimiser`, Zopfli's when strictly shorter.
[[nodiscard]] Result<ByteBuffer> zlib_compress_best(ByteView bytes, bool allow_optimiser);
/// The bytes one zlib stream inflates to, but never more than `limit`: inflation
/// stops there, so a stream that inflates further costs no more than the limit.
/// A stream cut short gives what it held; a damaged one fails with zlib's message.
[[nodiscard]] std::expected<ByteBuffer, std::string> zlib_inflate_bounded(ByteView stream, std::size_t limit);
/// One filter-type byte per row, then the filtered row; adaptive picks per row.
[[nodiscard]] ByteBuffer png_filter_rows(ByteView bytes, std::uint32_t width, std::uint32_t height,
                                    unsigned bytes_per_pixel, bool adaptive);
/// Signature, IHDR (bit depth 8), PLTE and tRNS when given, one IDAT, IEND.
[[nodiscard]] ByteBuffer write_png_container(std::uint32_t width, std::uint32_t height,
                                        std::uint8_t colour_type, std::optional<ByteView> plte,
                                        std::optional<ByteView> trns, ByteView zlib_stream);
/// The smallest lossless PNG among truecolour, greyscale and exact palette.
[[nodiscard]] ByteBuffer encode_png_smallest(ByteView pixels, std::uint32_t width, std::uint32_t height,
                                        unsigned channels, bool allow_optimiser);
/// Median-cut palette PNG for images of more than 256 colours; lossless below.
[[nodiscard]] ByteBuffer encode_png8(ByteView pixels, std::uint32_t width, std::uint32_t height,
                                unsigned channels, bool allow_optimiser);
/// Rounds every whole pixel to what an RGB565 display shows; alpha-0 pixels become black.
void snap_to_rgb565_grid(std::span<std::uint8_t> pixels, unsigned bytes_per_pixel);

// ---- JPEG ----------------------------------------------------------------------
// libjpeg-turbo behind one adapter: a baseline encoder and a reader that hands
// rows to its caller, so that picture decoding and the animation blocks that
// hold JPEG share one error, scan and memory set-up.

/// A JPEG's colours: as stored (CMYK covers YCCK) or as a reader asks for them,
/// one, three or four bytes per pixel.
enum class JpegColours : std::uint8_t { Grey = 1, Rgb = 3, Cmyk = 4 };

/// What a JPEG's header tells before any pixel is decoded.
struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  JpegColours stored = JpegColours::Rgb;
};

/// The receiver of a JPEG's rows, in order from the top.
class JpegRowSink {
 public:
  virtual ~JpegRowSink() = default;
  /// The colours wanted for this header, or why the picture is refused.
  [[nodiscard]] virtual std::expected<JpegColours, std::string> accept(const JpegHeader& header) = 0;
  /// Where row `y` goes: room for width x bytes-per-pixel samples.
  [[nodiscard]] virtual std::uint8_t* row_target(std::uint32_t y) = 0;
  /// Row `y` has been written where row_target said.
  virtual void row_done(std::uint32_t y) { (void)y; }
};

/// Why read_jpeg_rows stopped: the sink's refusal, or the decoder's complaint.
struct JpegReadError {
  bool refused = false;
  std::string message;
};

/// Decodes a JPEG into `sink`, libjpeg's working memory held within `working_memory` bytes. A
/// file that ends early and a progressive file of more than 1000 scans are errors.
[[nodiscard]] std::expected<void, JpegReadError> read_jpeg_rows(ByteView bytes, std::uint64_t working_memory,
                                                                JpegRowSink& sink);
/// A baseline JPEG of the pixels' colour (alpha dropped) at `quality` 1..100,
/// chroma subsampled 4:2:0. It cannot fail for pixels that fill width x height;
/// a failure stops the process as an internal error.
[[nodiscard]] ByteBuffer encode_jpeg_rgb(ByteView rgba, std::uint16_t width, std::uint16_t height,
                                         std::uint8_t quality);

// ---- Resource member (KRB) ----------------------------------------------------

/// One resource of a member; `resource` is borrowed for the call.
struct ResourceMemberItem {
  std::uint32_t resource_id = 0;
  const CompiledResource* resource = nullptr;
};

/// The member bytes: resource table, aligned payloads, dither ids and media
/// flags when used. `data_alignment` must be a power of two.
[[nodiscard]] ImageResult<ByteBuffer> write_resource_member(std::span<const ResourceMemberItem> resources,
                                                            std::uint32_t content_id,
                                                            std::uint32_t target_profile_id,
                                                            std::uint32_t data_alignment);
[[nodiscard]] ImageResult<ByteBuffer> write_resource_member(
    std::span<const std::pair<std::uint32_t, CompiledResource>> resources,
    std::uint32_t content_id, std::uint32_t target_profile_id, std::uint32_t data_alignment);

/// A still, opaque RGB565 JPEG with a decoding cache policy and no alpha plane.
[[nodiscard]] bool is_decode_dither_eligible(std::uint32_t codec, std::uint32_t pixel_format,
                                             std::uint32_t alpha_mode, std::uint32_t cache_policy,
                                             std::uint32_t aux);

/// One member from the members of several scenes: one entry per id, identical
/// payloads stored once, a conflicting id refused. `content_id` is the CRC-32
/// of the merged data.
[[nodiscard]] ImageResult<ByteBuffer> merge_resource_members(std::span<const ByteView> members,
                                                             std::uint32_t target_profile_id,
                                                             std::uint32_t data_alignment);

/// The `resource_id` of every whole record of a `res_table` section, in order.
[[nodiscard]] std::vector<std::uint32_t> resource_table_ids(ByteView res_table);
/// The ids of several tables as an ascending set without repeats.
[[nodiscard]] std::vector<std::uint32_t> resource_id_set(std::span<const ByteView> res_tables);

// ---- Resource entry utilities -------------------------------------------------

/// Stores the policy's catalog code; `mmap_direct` needs the `store` codec.
[[nodiscard]] ImageResult<void> apply_cache_policy(CompiledResource& resource,
                                                   CachePolicyChoice policy);
/// The QOI of the native planes when the RGBA pixels are not already on the
/// RGB565 grid and it comes out strictly shorter; else `current`.
[[nodiscard]] ByteBuffer qoi_native_plane_candidate(ByteView rgba, std::uint16_t width,
                                               std::uint16_t height, ByteView native_planes,
                                               std::uint32_t stride, bool has_alpha_plane,
                                               ByteBuffer current);
/// The `flags` of the `anim_header` that opens a native animation payload (the `anim_qoi`
/// codec's); none when the payload is shorter than that header.
[[nodiscard]] std::optional<std::uint16_t> anim_header_flags(ByteView payload);
/// JPEG frames on or off, with its byte, from an animation codec name.
[[nodiscard]] std::pair<bool, std::uint8_t> jpeg_frames_choice(
    std::optional<std::string_view> codec_name, std::pair<bool, std::uint8_t> fallback,
    std::pair<bool, std::uint8_t> hardware);
/// A patch rectangle packed as x | y << 16 | width << 32 | height << 48.
using PackedRect = std::uint64_t;
/// The rectangle's pixels cut from an RGBA frame of `frame_width` pixels per row: h rows of
/// w x 4 bytes; empty for a rectangle without area.
[[nodiscard]] ByteBuffer crop_rgba(ByteView frame, std::uint32_t frame_width, PackedRect rect);
/// Each rectangle cut from the RGBA frame and QOI-encoded, in rectangle order.
[[nodiscard]] std::vector<std::pair<ByteBuffer, PackedRect>> encode_patch_rects_qoi(
    ByteView frame, std::uint16_t frame_width, unsigned channels,
    std::span<const PackedRect> rects);

}  // namespace kav
