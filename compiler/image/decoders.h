#pragma once
// The picture decoders behind our own types, private to the image area. Each
// outside library lives in one adapter .cpp (png_decoder, jpeg_codec,
// webp_decoder, gif_decoder); BMP and the header probes are our own. Every
// decoder refuses a picture from its header when the decoded form would pass
// its byte limit, before any pixel buffer is made, and reports failures as a
// message text: the source part of "cannot decode image {}: {}".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compiler/image/image.h"

namespace kav {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, WebP, Bmp };

/// "PNG", "JPEG", "GIF", "WebP", "BMP".
[[nodiscard]] std::string_view image_format_name(ImageFormat format);
/// The format whose signature opens `bytes`, or none.
[[nodiscard]] std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes);
/// The format a file extension names ("png", "jpg", "jpeg", "gif", "webp", "bmp"), any case.
[[nodiscard]] std::optional<ImageFormat> image_format_from_extension(std::string_view extension);

/// Why a picture of this size is not decoded, or none when it may be: zero
/// sides, or more than `limit` bytes at `channels` bytes per pixel.
[[nodiscard]] std::optional<std::string> decoded_size_refusal(std::uint64_t width,
                                                              std::uint64_t height,
                                                              unsigned channels,
                                                              std::uint64_t limit);

using DecodeResult = std::expected<DecodedImage, std::string>;

[[nodiscard]] DecodeResult decode_png(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t limit);
/// The first frame drawn on the logical screen (RGBA8; outside the frame transparent).
[[nodiscard]] DecodeResult decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t limit);
/// The first frame on the canvas; a still picture as it is.
[[nodiscard]] DecodeResult decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] DecodeResult decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t limit);
/// The picture through the decoder of `format`, within the decoding limit.
[[nodiscard]] DecodeResult decode_in_format(ImageFormat format, std::span<const std::uint8_t> bytes);

/// The pixel size from a picture's header. With `complete` false the bytes may
/// be the head of a longer file: none then means that more bytes are needed.
[[nodiscard]] std::expected<std::optional<ImageDimensions>, std::string> read_header_dimensions(
    ImageFormat format, std::span<const std::uint8_t> bytes, bool complete);

/// read_header_dimensions for WebP, from libwebp's header parser.
[[nodiscard]] std::expected<std::optional<ImageDimensions>, std::string> read_webp_dimensions(
    std::span<const std::uint8_t> bytes, bool complete);

/// Whether a PNG announces animation (an acTL chunk before the first IDAT).
/// False for anything that is not a PNG with a valid header chunk.
[[nodiscard]] bool png_has_animation_control(std::span<const std::uint8_t> bytes);

/// The number of items of the picture's frame sequence, at most `n`: each
/// decoded frame is one item, and so is a failure, which ends the sequence.
/// None when the decoder cannot open the data at all.
[[nodiscard]] std::optional<std::size_t> count_gif_frames(std::span<const std::uint8_t> bytes,
                                                          std::size_t n);
[[nodiscard]] std::optional<std::size_t> count_webp_frames(std::span<const std::uint8_t> bytes,
                                                           std::size_t n);

// ---- Frames of animated pictures -----------------------------------------------

/// One frame of an animated GIF, PNG or WebP as its decoder composes it onto the canvas
/// (disposal and blending applied), with its delay as a fraction of milliseconds.
struct CanvasFrame {
  std::span<const std::uint8_t> rgba;  ///< width x height x 4 bytes, borrowed until the next frame
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t delay_numerator = 0;
  std::uint64_t delay_denominator = 1;
};

/// Called for each frame in play order; false stops the walk (the caller keeps its reason).
using CanvasFrameVisitor = std::function<bool(const CanvasFrame&)>;

/// What a finished walk tells besides the frames.
struct CanvasWalk {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t loop_count = 0;  ///< as the file gives it; 0 plays forever
  bool stopped = false;          ///< the visitor ended the walk
};

/// None when the decoder does not open the data at all; a decoding failure as its message.
/// The canvas is refused from the header when it would pass `canvas_limit` bytes of RGBA,
/// before anything is allocated; GIF frames are clipped to it and an APNG frame that leaves
/// it is refused. The visitor bounds the number of frames.
using CanvasWalkResult = std::optional<std::expected<CanvasWalk, std::string>>;

/// GIF frames; the repeat count of the NETSCAPE2.0 extension (0 without one).
[[nodiscard]] CanvasWalkResult walk_gif_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                               const CanvasFrameVisitor& visit);
/// APNG frames (none for a PNG without animation control): each frame is cut out into a
/// one-frame PNG for libpng; the delay is (numerator x 1000, denominator) of its fcTL chunk.
[[nodiscard]] CanvasWalkResult walk_apng_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                                const CanvasFrameVisitor& visit);
/// WebP frames (a still WebP is one frame of delay 0) and the file's loop count.
[[nodiscard]] CanvasWalkResult walk_webp_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                                const CanvasFrameVisitor& visit);

}  // namespace kav
