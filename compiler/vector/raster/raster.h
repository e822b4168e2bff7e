#pragma once
// Private to the vector area: the build-time renderer. cairo stays inside
// cairo_render.cpp; filter primitives (filters.cpp) work on plain pixel
// layers; the budget walk and the element isolation prepare what is drawn.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/vector/vector.h"

namespace kav::raster {

/// A premultiplied pixel layer placed at (x, y) in canvas pixels; each pixel
/// is a native-endian 0xAARRGGBB word, premultiplied.
struct PixelLayer {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::uint32_t* pixels = nullptr;  ///< borrowed from the layer's owner
  int stride = 0;                    ///< in pixels
};

/// Renders `tree` with `view` applied outside its root transform into
/// `width` x `height` premultiplied RGBA bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> render_svg_tree(const svg::SvgTree& tree,
                                                                                    const geom::Transform& view,
                                                                                    std::uint32_t width,
                                                                                    std::uint32_t height);

/// Applies a filter in place to `layer`, whose pixels show the filtered
/// group drawn with `ctm` (user space to canvas pixels).
[[nodiscard]] std::expected<void, std::string> apply_filter(const svg::Filter& filter, const geom::Transform& ctm,
                                                            PixelLayer& layer);

/// The work budgets of a render at scale (sx, sy): group levels, layer
/// bytes, nodes, path points and filter work.
[[nodiscard]] std::expected<void, std::string> check_raster_budgets(const svg::SvgTree& tree, double sx, double sy);

/// The drawing rewritten so that only the element `id` paints, parsed
/// again, with the box its painted bounds take on the canvas.
struct IsolatedElement {
  svg::SvgTree tree;
  ElementBox box;
};
[[nodiscard]] std::expected<IsolatedElement, std::string> isolate_svg_element(const std::filesystem::path& path,
                                                                             std::string_view text,
                                                                             std::string_view id);

}  // namespace kav::raster
