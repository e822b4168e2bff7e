#pragma once
// Steps that both codec choices (the automatic policy and the requested
// codec) share, private to the image area: refusing target sizes, turning the
// source into RGBA8 pixels of the target size, and building the record.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/image/image.h"

namespace kav {

/// ZeroSize below 1, SizeRange above 65535, and WorkingSize when the RGBA
/// working copy of that size would hold more than kMaxWorkingPixels.
[[nodiscard]] std::optional<ImageError> target_size_refusal(const std::filesystem::path& path,
                                                            std::int64_t width,
                                                            std::int64_t height);

/// The source decoded, as RGBA8, resampled to exactly width x height.
[[nodiscard]] ImageResult<DecodedImage> prepare_rgba(const ImageServices& services,
                                                     const std::filesystem::path& path,
                                                     RasterSource source, std::uint32_t width,
                                                     std::uint32_t height);

/// The conversion of the surface: RGB565 (with an a8 plane), RGB888 or ARGB8888.
[[nodiscard]] ConvertedPixels convert_for_surface(
    SurfaceFormat surface, std::span<const std::uint8_t> rgba,
    std::uint16_t width, std::uint16_t height, bool with_alpha, std::uint32_t stride_alignment);

/// Whether the converted buffer of that surface fits the record's 32-bit sizes.
[[nodiscard]] bool native_size_fits(SurfaceFormat surface, std::uint32_t width,
                                    std::uint32_t height, bool with_alpha,
                                    std::uint32_t stride_alignment);

/// "Rgb565", "Rgb888" or "Argb8888".
[[nodiscard]] std::string_view surface_debug_name(SurfaceFormat surface);

/// The RGB565 colour plane of a converted buffer without row padding.
[[nodiscard]] std::vector<std::uint8_t> packed_colour_plane(const ConvertedPixels& converted,
                                                            std::uint32_t width,
                                                            std::uint32_t height,
                                                            unsigned bytes_per_pixel);

/// The fields every encoder fills the same way: payload, its CRC-32, size,
/// codes looked up by name, no animation data.
struct ResourceFields {
  std::string_view codec;
  std::string_view cache_policy;
  std::uint32_t stride = 0;
  std::uint32_t aux = 0;
  std::uint32_t raw_size = 0;
  std::uint8_t pixel_format = 0;
  std::uint8_t alpha_mode = 0;
  bool decode_dither = false;
  bool dithered = false;
};
[[nodiscard]] ImageResult<CompiledResource> make_resource(const std::filesystem::path& path,
                                                          std::vector<std::uint8_t> payload,
                                                          std::uint32_t width,
                                                          std::uint32_t height,
                                                          const ResourceFields& fields);

/// The largest side that padding to hardware alignment can still hold in 16 bits.
inline constexpr std::uint32_t kPaddableSide = 65521;

}  // namespace kav
