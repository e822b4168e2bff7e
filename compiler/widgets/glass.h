#pragma once
// The build-time rendering steps of glass panels (private to compiler/widgets).

#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/image/image.h"

namespace kav {

/// The normalised Gaussian taps for a standard deviation of `sigma` pixels: an odd count of
/// max(2((sigma - 0.8) / 0.3 + 1) + 1, 3), truncated.
[[nodiscard]] std::vector<double> glass_blur_kernel(double sigma);
/// The w x h region at (x, y) of `image` (RGBA8) after a separable Gaussian blur of the whole
/// picture, every channel; samples beyond the picture repeat its edge.
[[nodiscard]] DecodedImage glass_blurred_region(const DecodedImage& image, double sigma, std::uint32_t x,
                                                std::uint32_t y, std::uint32_t w, std::uint32_t h);
/// Scales the alpha of the pixels within `radius` of two edges by their corner coverage.
void glass_round_corners(DecodedImage& image, std::int64_t radius);
/// The rows [top, bottom) of each band: the two corner bands and the middle, or one band.
[[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> glass_bands(std::uint32_t height,
                                                                               std::int64_t radius,
                                                                               std::uint32_t width);

}  // namespace kav
