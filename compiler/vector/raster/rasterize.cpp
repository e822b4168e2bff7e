// Build-time rasterisation of SVG drawings: the pixel budget before the
// source is read, the work budgets before anything is drawn, the fit of
// the drawing into the raster, and straight alpha out.

#include <cmath>

#include "compiler/vector/raster/raster.h"

namespace kav {
namespace {

constexpr std::uint64_t kMaxRasterPixels = 1048576;
constexpr std::uint64_t kMaxNativeBytes = 4194304;

// Scale factors of a fit: "cover" takes the larger, "fill" and "stretch"
// keep both, anything else the smaller (a contain fit).
template <typename T>
void apply_fit(std::string_view mode, T& sx, T& sy) {
  if (mode == "fill" || mode == "stretch") return;
  // A 200 x 100 drawing in a 100 x 100 raster has factors 0.5 and 1: cover takes 1 and crops the
  // width, a contain fit takes 0.5 and leaves bands.
  const T s = mode == "cover" ? std::max(sx, sy) : std::min(sx, sy);
  sx = sy = std::isnan(s) ? sx : s;
}

}  // namespace

// Checks, then draws: fit and alignment become one transform, the tree is rendered with it, and
// the premultiplied bytes are converted in place. The work budgets are not run here; rasterize_svg
// runs them before its call.
VectorResult<RgbaRaster> validate_svg_raster_size(const SvgTree& tree, const ElementBox& box, std::uint32_t width,
                                                  std::uint32_t height, std::string_view fit_mode, float align_x,
                                                  float align_y) {
  // cairo images are limited to 32767 pixels a side and to 2^31 bytes.
  if (width == 0 || height == 0 || width > 32767 || height > 32767 ||
      std::uint64_t{width} * height * 4 > 0x7FFFFFFFu) {
    return std::unexpected(vector_error("invalid SVG raster size"));
  }
  // A zero box side gives infinity here and is refused by the test below, before the factors reach
  // a transform.
  float sx = static_cast<float>(width) / box.width;
  float sy = static_cast<float>(height) / box.height;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0) || !std::isfinite(align_x) ||
      !std::isfinite(align_y) || align_x < 0 || align_x > 1 || align_y < 0 || align_y > 1) {
    return std::unexpected(vector_error("invalid SVG raster scale or alignment"));
  }
  apply_fit(fit_mode, sx, sy);
  // Alignment shares out the space left over, which is negative when the drawing overflows, and
  // the last term moves the box origin to 0. A 200 wide box covering 100 pixels at scale 1 and
  // align_x 0.5 gives 0.5 * (100 - 200) = -50. The scales must already be fitted.
  const float tx = align_x * (static_cast<float>(width) - box.width * sx) - box.x * sx;
  const float ty = align_y * (static_cast<float>(height) - box.height * sy) - box.y * sy;
  auto pixels = raster::render_svg_tree(tree, geom::Transform{sx, 0, 0, sy, tx, ty}, width, height);
  if (!pixels) return std::unexpected(vector_error(pixels.error()));
  if (pixels->size() < std::size_t{width} * 4 * height) return std::unexpected(vector_error("invalid SVG raster length"));
  for (std::size_t i = 0; i < pixels->size(); i += 4) {
    const unsigned a = (*pixels)[i + 3];
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      // Divides alpha back out, rounding to nearest: v 64 under a 128 gives (16320 + 64) / 128 =
      // 128. The clamp stops a colour above its alpha from wrapping the byte, and skipping a == 0
      // avoids a division by zero.
      const unsigned v = (*pixels)[i + static_cast<std::size_t>(c)];
      (*pixels)[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::min(255u, (v * 255 + a / 2) / a));
    }
  }
  return RgbaRaster{width, height, std::move(*pixels)};
}

VectorResult<RgbaRaster> rasterize_svg(const FileReads& reads, const std::filesystem::path& path, std::uint32_t width,
                                       std::uint32_t height, const SvgFit& fit,
                                       std::optional<std::string_view> element_id) {
  // Widened to 64 bits first, since 65536 x 65536 would wrap to 0 in 32 bits and pass.
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxRasterPixels) {
    return std::unexpected(vector_error("SVG raster output exceeds the 4 MiB pixel budget; reduce w/h"));
  }
  auto text = read_svg_source(reads, path);
  if (!text) return std::unexpected(text.error());
  SvgTree tree;
  ElementBox box;
  if (!element_id) {
    auto loaded = load_svg_tree(path, *text, SvgCheckMode::Permissive);
    if (!loaded) return std::unexpected(loaded.error());
    tree = std::move(*loaded);
    box = {0, 0, tree.width, tree.height};
  } else {
    auto isolated = raster::isolate_svg_element(path, *text, *element_id);
    if (!isolated) return std::unexpected(vector_error_in(path, isolated.error()));
    tree = std::move(isolated->tree);
    box = isolated->box;
  }
  // These scales feed the budget walk; validate_svg_raster_size works out its own from the same
  // box, size and mode. The two must stay in step, or the budgets measure a different render.
  double sx = static_cast<double>(width) / box.width;
  double sy = static_cast<double>(height) / box.height;
  apply_fit(fit.mode, sx, sy);
  if (auto checked = raster::check_raster_budgets(tree, sx, sy); !checked) {
    return std::unexpected(vector_error(checked.error()));
  }
  return validate_svg_raster_size(tree, box, width, height, fit.mode, static_cast<float>(fit.align_x),
                                  static_cast<float>(fit.align_y));
}

// Budgets the padded native layout, then returns the same unpadded RGBA raster as rasterize_svg;
// bit depth and row alignment affect the size test alone.
VectorResult<RgbaRaster> rasterize_svg_for_resource(const FileReads& reads, const std::filesystem::path& path,
                                                    std::uint32_t width, std::uint32_t height, bool pixels_32bit,
                                                    std::uint32_t row_alignment, const SvgFit& fit,
                                                    std::optional<std::string_view> element_id) {
  if (width > 65535) return std::unexpected(vector_error("invalid SVG raster width"));
  if (height > 65535) return std::unexpected(vector_error("invalid SVG raster height"));
  const std::uint64_t bytes_per_pixel = pixels_32bit ? 4 : 2;
  // Alignment 0 means no padding and must not reach the division below.
  const std::uint64_t alignment = row_alignment == 0 ? 1 : row_alignment;
  // Rounds each row up: 1024 pixels of 4 bytes at alignment 8192 give (4096 + 8191) / 8192 * 8192
  // = 8192.
  const std::uint64_t stride = (width * bytes_per_pixel + alignment - 1) / alignment * alignment;
  std::uint64_t total = stride * height;
  if (!pixels_32bit) total += std::uint64_t{width} * height;  // the alpha plane
  if (total > kMaxNativeBytes) {
    return std::unexpected(
        vector_error("SVG raster native pixels exceed the 4 MiB budget; reduce w/h or stride alignment"));
  }
  return rasterize_svg(reads, path, width, height, fit, element_id);
}

}  // namespace kav
