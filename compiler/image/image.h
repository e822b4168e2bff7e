#pragma once
// Image resources: reading picture files (PNG, JPEG, WebP, GIF, BMP and the
// maker's animation containers), converting pixels to the device's native
// layouts, and compiling images into CompiledResource records.
//
// Every failure is an ImageError that names the file. Decoding is bounded
// before any pixel buffer is made: a picture whose decoded form would exceed
// kDecodeByteLimit is refused from its header.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "compiler/diagnostics/image_error.h"

namespace kav {

struct FormatCatalog;

/// The most bytes one decoded picture may occupy: 512 MiB.
inline constexpr std::uint64_t kDecodeByteLimit = 512ull * 1024 * 1024;

/// A whole file's bytes, shared read-only between the values that hold them.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// ---- Decoded pictures --------------------------------------------------------

/// The channels of a decoded picture, 8 bits each. Decoders scale 16-bit
/// samples to 8 bits; palette pictures arrive expanded (with alpha when they
/// carry transparency).
enum class ChannelLayout : std::uint8_t { Grey, GreyAlpha, Rgb, Rgba };

[[nodiscard]] constexpr unsigned channel_count(ChannelLayout layout) {
  return static_cast<unsigned>(layout) + 1;
}
[[nodiscard]] constexpr bool has_alpha_channel(ChannelLayout layout) {
  return layout == ChannelLayout::GreyAlpha || layout == ChannelLayout::Rgba;
}

/// A picture in memory: rows packed top to bottom, straight alpha.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChannelLayout layout = ChannelLayout::Rgba;
  std::vector<std::uint8_t> samples;  ///< width x height x channel_count bytes
  friend bool operator==(const DecodedImage&, const DecodedImage&) = default;
};

/// The picture as RGBA8 (4 bytes per pixel); an RGBA picture is moved, not copied.
[[nodiscard]] DecodedImage to_rgba8(DecodedImage image);

/// A picture the compiler holds before encoding.
struct RasterSource {
  struct FileBytes {
    SharedBytes bytes;
  };
  /// File bytes to be cut to a rectangle (source pixels) after decoding.
  struct CroppedFileBytes {
    SharedBytes bytes;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
  };
  struct Decoded {
    DecodedImage rgba;  ///< RGBA8
  };
  std::variant<FileBytes, CroppedFileBytes, Decoded> form;
};

// ---- Animation containers ----------------------------------------------------

/// The summary of an OXA, OXB or OXA4 file.
struct OxaContainerInfo {
  bool oxa4 = false;
  std::string source_format;
  std::uint32_t frame_count = 0;
  std::uint64_t total_duration_ms = 0;
  std::uint32_t default_interval_ms = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

/// One decoded frame of a container: RGBA8 pixels and how long it shows.
struct OxaFrame {
  std::vector<std::uint8_t> rgba;
  std::uint32_t duration_ms = 0;
};

struct OxaAnimation {
  std::vector<OxaFrame> frames;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::string source_format;
};

/// Reads the maker's animation containers; the animation import provides it.
/// Failures are message texts ("not an OXA/OXB/OXA4 container").
class OxaContainerReader {
 public:
  virtual ~OxaContainerReader() = default;
  [[nodiscard]] virtual std::expected<OxaContainerInfo, std::string> summarize(
      std::span<const std::uint8_t> bytes) const = 0;
  [[nodiscard]] virtual std::expected<OxaAnimation, std::string> decode(
      std::span<const std::uint8_t> bytes) const = 0;
};

/// True when `bytes` carry the OXA/OXB (0x89 "OXA"/"OXB", 16 bytes at least)
/// or OXA4 ("OXA4", 64 bytes at least) signature.
[[nodiscard]] bool is_oxa_container(std::span<const std::uint8_t> bytes);

// ---- Decoding and probing ----------------------------------------------------

/// Whether the bytes hold more than one frame (GIF, WebP, a container) or an
/// animated PNG. Never fails: anything unreadable is not animated. A null
/// `containers` reads no container.
[[nodiscard]] bool is_animated_image_data(std::span<const std::uint8_t> bytes,
                                          const OxaContainerReader* containers);

struct ImageDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageDimensions&, const ImageDimensions&) = default;
};

/// The pixel size of a picture file from its header, without decoding pixels.
/// In a workspace the content decides the format; on disk the extension does.
[[nodiscard]] std::expected<ImageDimensions, ImageError> read_image_dimensions(
    const std::filesystem::path& path, const OxaContainerReader* containers);

/// The picture in `bytes`, its format found from the content; a container
/// gives its first frame as RGBA8. `path` only names the file in errors.
[[nodiscard]] std::expected<DecodedImage, ImageError> decode_image_bytes(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    const OxaContainerReader* containers);

/// The source's pixels: decoded, then cropped (the rectangle clamped to the picture).
[[nodiscard]] std::expected<DecodedImage, ImageError> materialize_raster_source(
    RasterSource source, const std::filesystem::path& path, const OxaContainerReader* containers);

/// A picture's size and the box around its pixels whose alpha is not 0.
struct OpaqueBounds {
  std::uint32_t image_width = 0, image_height = 0;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const OpaqueBounds&, const OpaqueBounds&) = default;
};

/// The opaque box of a file's first frame (the whole picture when nothing is
/// opaque); none when the file cannot be read or decoded or has no pixels.
[[nodiscard]] std::optional<OpaqueBounds> image_opaque_bounds(
    const std::filesystem::path& path, const OxaContainerReader* containers);

// ---- Candidate payloads --------------------------------------------------------

/// A baseline JPEG of the pixels' colour (alpha dropped) at `quality` 1..100,
/// chroma subsampled 4:2:0. It cannot fail for pixels that fill width x height;
/// a failure stops the process as an internal error.
[[nodiscard]] std::vector<std::uint8_t> encode_jpeg_rgb(std::span<const std::uint8_t> rgba,
                                                        std::uint16_t width, std::uint16_t height,
                                                        std::uint8_t quality);

}  // namespace kav
