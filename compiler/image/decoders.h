#pragma once
// The picture decoders behind our own types, private to the image area. Each
// outside library lives in one adapter .cpp (png_decoder, jpeg_codec,
// webp_decoder, gif_decoder); BMP and the header probes are our own. Every
// decoder refuses a picture from its header when its RGBA8 form would pass
// the byte limit, before any pixel buffer is made, and reports failures as a
// message text: the source part of "cannot decode image {}: {}".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
/// sides, or more than `limit` bytes as RGBA8. Every use of a picture works on
/// its RGBA8 form, so the limit counts four bytes a pixel whatever the file's
/// channels: a picture is judged by its pixels alone, the same in every format.
[[nodiscard]] std::optional<std::string> decoded_size_refusal(std::uint64_t width,
                                                              std::uint64_t height,
                                                              std::uint64_t limit);

using DecodeResult = std::expected<DecodedImage, std::string>;

/// The work of composing frames on a canvas, counted for callers that weigh it: bytes of
/// canvas made, and canvas pixels written or copied by drawing, keeping, restoring and
/// clearing frames.
struct CanvasWork {
  std::uint64_t canvas_bytes = 0;
  std::uint64_t pixels_touched = 0;
};

[[nodiscard]] DecodeResult decode_png(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t limit);
/// The first frame drawn on the logical screen (RGBA8; outside the frame transparent). The
/// screen is made once that frame is read; what follows it is not read. `work`, when given,
/// counts the screen's work.
[[nodiscard]] DecodeResult decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t limit,
                                      CanvasWork* work = nullptr);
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

/// A rectangle of canvas pixels; one without width or height holds none.
struct CanvasRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  [[nodiscard]] bool empty() const { return width == 0 || height == 0; }
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

/// A picture that is clear (zero bytes) everywhere except inside one rectangle: a GIF's first
/// frame on its logical screen, which the header may declare far larger than the frame.
struct ScreenPatch {
  std::uint32_t width = 0;   ///< the screen
  std::uint32_t height = 0;
  CanvasRect area;           ///< inside the screen
  std::vector<std::uint8_t> rgba;  ///< area.width x area.height x 4, rows top to bottom
};

/// The first frame of a GIF as a patch of its screen, with the screen refused as decode_gif
/// refuses it; the screen itself is never made.
[[nodiscard]] std::expected<ScreenPatch, std::string> decode_gif_patch(std::span<const std::uint8_t> bytes,
                                                                        std::uint64_t limit);
/// The rectangle of a GIF's first frame cut to its screen, read from the records without
/// decoding a pixel; none when the file holds no readable frame.
[[nodiscard]] std::optional<CanvasRect> gif_first_frame_area(std::span<const std::uint8_t> bytes);
/// resize_lanczos3 of the whole screen of `patch` to width x height, byte for byte, in the work
/// of the outputs whose windows reach the patch: every other output reads only clear pixels.
[[nodiscard]] DecodedImage resize_patch_lanczos3(const ScreenPatch& patch, std::uint32_t width,
                                                 std::uint32_t height);

/// A GIF held as file bytes, resized to width x height from its first frame alone, equal to
/// resize_lanczos3 of the decoded screen; none for any other source, or when width x height is
/// the screen's own size (the screen is the picture then).
[[nodiscard]] std::optional<ImageResult<DecodedImage>> resized_gif_screen(const RasterSource& source,
                                                                          const std::filesystem::path& path,
                                                                          std::uint32_t width,
                                                                          std::uint32_t height);

/// One frame of an animated GIF, PNG or WebP as its decoder composes it onto the canvas
/// (disposal and blending applied), with its delay as a fraction of milliseconds.
struct CanvasFrame {
  std::span<const std::uint8_t> rgba;  ///< width x height x 4 bytes, borrowed until the next frame
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t delay_numerator = 0;
  std::uint64_t delay_denominator = 1;
  /// Outside these rectangles the canvas holds what it held for the frame before (before the
  /// first frame: transparent zero bytes), so a consumer redoes only what lies inside. None:
  /// anything may have changed.
  std::optional<std::vector<CanvasRect>> changed;
};

/// The most bytes of filtered rows a CanvasResizer keeps: 32 MiB.
inline constexpr std::uint64_t kResizerRowsLimit = 32ull * 1024 * 1024;

/// A resize_lanczos3 of a canvas to width x height, kept up to date as the canvas changes:
/// only the output pixels whose windows reach a changed rectangle are computed again, each by
/// the same sums, so every result equals a whole resize of the canvas to the byte. While they
/// fit `rows_limit` bytes it also keeps the canvas's vertically filtered rows, so that a small
/// change costs its own columns rather than whole windows, however much the canvas is shrunk.
class CanvasResizer {
 public:
  CanvasResizer(std::uint32_t canvas_w, std::uint32_t canvas_h, std::uint32_t width, std::uint32_t height,
                std::uint64_t rows_limit = kResizerRowsLimit);
  ~CanvasResizer();
  CanvasResizer(CanvasResizer&&) noexcept;
  CanvasResizer& operator=(CanvasResizer&&) noexcept;

  /// Brings `out` (RGBA8 of the resizer's size: its last result, or zero bytes for a canvas
  /// that was clear) up to date with `canvas`, which changed since then only inside `changed`.
  void update(std::span<const std::uint8_t> canvas, std::span<const CanvasRect> changed, DecodedImage& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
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

/// GIF frames; the repeat count of the NETSCAPE2.0 extension (0 without one). The file's
/// records are all read before the canvas is made, so a record damaged or cut short anywhere
/// fails the walk before a frame is shown; each frame names the rectangles it changed.
/// `work`, when given, counts the canvas work.
[[nodiscard]] CanvasWalkResult walk_gif_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                               const CanvasFrameVisitor& visit, CanvasWork* work = nullptr);
/// APNG frames (none for a PNG without animation control): each frame is cut out into a
/// one-frame PNG for libpng; the delay is (numerator x 1000, denominator) of its fcTL chunk.
[[nodiscard]] CanvasWalkResult walk_apng_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                                const CanvasFrameVisitor& visit);
/// WebP frames (a still WebP is one frame of delay 0) and the file's loop count.
[[nodiscard]] CanvasWalkResult walk_webp_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                                const CanvasFrameVisitor& visit);

}  // namespace kav
