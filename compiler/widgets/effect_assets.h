#pragma once
// Pictures the effect and glass widgets render at build time (private to compiler/widgets):
// one image file loaded at exactly the size a widget needs, and the ordered dither that keeps
// smooth gradients from banding once stored as RGB565.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "compiler/filesystem/read_bounds.h"
#include "compiler/image/image.h"

namespace kav {

/// Raster sources above this are refused without reading them whole.
inline constexpr std::size_t kEffectImageSourceLimit = file_bound(FileKind::EffectImage);

/// The file (SVG by its extension in any case, else any raster the decoder knows) as RGBA8
/// of exactly width x height: "cover" fills and crops the centre, "stretch" scales each axis,
/// anything else fits inside, centred on a transparent canvas. The error is display text.
[[nodiscard]] std::expected<DecodedImage, std::string> load_effect_image(const FileReads& reads,
                                                                         const std::filesystem::path& path,
                                                                         std::uint32_t width, std::uint32_t height,
                                                                         std::string_view fit);

/// Ordered 4x4 dither of the colour channels of opaque pixels in smooth gradients (the
/// largest RGB difference to a neighbour 1..24) towards the 5-6-5 grid; flat areas, edges and
/// translucent pixels keep their colour. `image` is RGBA8.
void dither_rgb565_gradients(DecodedImage& image);

}  // namespace kav
