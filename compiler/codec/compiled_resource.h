#pragma once
// CompiledResource: one encoded image, animation or vector resource plus the
// few numbers the device runtime needs to decode and draw it, and the small
// requests (surface format, crop, codec, cache policy) that the image compile
// entries receive with it. The four codes in the record are catalog codes:
// the typed handles of format/common.h and format/krb.h name them in code,
// and resource_code finds one by a name that arrives as text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kav {

struct ImageError;

/// One compiled resource, owned by the caller; the payload cache keeps shared copies.
struct CompiledResource {
  std::filesystem::path source_path;  ///< exactly as the caller passed it
  std::vector<std::uint8_t> payload;  ///< the encoded data the resource member stores
  std::uint64_t decoded_pixels = 0;   ///< animations: pixels decoded over one loop
  std::uint64_t total_pixels = 0;     ///< animations: width x height x frames
  std::uint32_t stride = 0;           ///< bytes per decoded row on the device
  std::uint32_t aux = 0;              ///< offset of the a8 plane for `a8_plane`, else 0
  std::uint32_t content_hash = 0;     ///< CRC-32 of `payload`
  std::uint32_t raw_size = 0;         ///< byte size of the decoded pixels on the device
  std::uint32_t frame_count = 0;      ///< animations: number of frames
  /// The full (width, height) of an animation stored reduced to a strip.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> reserved_size;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool decode_dither = false;  ///< the device dithers while decoding (RGB565 JPEG only)
  bool dithered = false;       ///< build-time dithering changed at least one pixel
  std::uint8_t pixel_format = 0;  ///< common enum `pixel_format`
  std::uint8_t alpha_mode = 0;    ///< common enum `alpha_mode`
  std::uint8_t codec = 0;         ///< common enum `codec`
  std::uint8_t cache_policy = 0;  ///< the resource member's enum `cache_policy`
  /// Animations: other encodings of the same frames (a span encoding, an OXA4 file, ...) that
  /// the scene's animation budget passes may take instead. Not part of the stored resource.
  std::vector<CompiledResource> alternatives;

  friend bool operator==(const CompiledResource&, const CompiledResource&) = default;
};

/// The scene's pixel format as the compile entries receive it.
enum class SurfaceFormat : std::uint8_t { Rgb565 = 0, Rgb888 = 1, Argb8888 = 2 };

/// A crop in source pixels, applied before any resizing.
struct CropRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

/// The codec a scene may request: one encoder, or one of the two selection policies.
struct ImageCodecChoice {
  enum class Kind : std::uint8_t { Store, Qoi, Png, Rle16, Rle16A8, Rle32, Jpeg, Speed, Size };
  Kind kind = Kind::Store;
  std::uint8_t quality = 0;  ///< Jpeg only; 0 for every other kind

  [[nodiscard]] static constexpr ImageCodecChoice jpeg(std::uint8_t quality) {
    return {Kind::Jpeg, quality};
  }
  /// Speed and Size choose among encoders instead of naming one.
  [[nodiscard]] constexpr bool is_selection_policy() const {
    return kind == Kind::Speed || kind == Kind::Size;
  }
  friend bool operator==(const ImageCodecChoice&, const ImageCodecChoice&) = default;
};

/// "Store", "Rle16A8", "Jpeg { quality: 85 }", "Speed".
[[nodiscard]] std::string codec_choice_debug_text(const ImageCodecChoice& choice);

/// A requested cache policy.
enum class CachePolicyChoice : std::uint8_t { MmapDirect, DecodeLru, Preload };

/// "MmapDirect", "DecodeLru" or "Preload".
[[nodiscard]] std::string_view cache_policy_choice_name(CachePolicyChoice choice);
/// "None" without a request, else "Some(DecodeLru)".
[[nodiscard]] std::string cache_policy_choice_debug_text(std::optional<CachePolicyChoice> choice);
/// The policy's name in the resource member's enum: "mmap_direct", "decode_lru", "preload".
[[nodiscard]] std::string_view cache_policy_code_name(CachePolicyChoice choice);

/// The enum groups whose codes a CompiledResource carries.
enum class ResourceCodeGroup : std::uint8_t { Codec, PixelFormat, AlphaMode, CachePolicy };

/// The catalog code of `name`: `codec`, `pixel_format` and `alpha_mode` from
/// the common enums, `cache_policy` from the resource member's own. An unknown
/// name is ImageError Format with the catalog's UnknownEnumValue.
[[nodiscard]] std::expected<std::uint8_t, ImageError> resource_code(ResourceCodeGroup group,
                                                                    std::string_view name);

}  // namespace kav
