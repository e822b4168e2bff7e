// Build-time pictures of the effect and glass widgets.

#include "compiler/widgets/effect_assets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "compiler/diagnostics/image_error.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/decoders.h"
#include "compiler/support/text.h"
#include "compiler/vector/vector.h"

namespace kav {

namespace {

// The extension alone chooses the vector route in load_effect_image; the content is not looked at.
bool effect_path_is_svg(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".svg";
}

// Rounds to the nearest pixel and never gives 0: a side of 3 at scale 0.1 becomes 0.3, rounds to 0
// and is raised to 1.
std::uint32_t effect_scaled_side(std::uint32_t side, double scale) {
  const double v = std::round(static_cast<double>(side) * scale);
  return static_cast<std::uint32_t>(std::clamp(v, 1.0, 65535.0));
}

/// `image` (RGBA8) copied onto a transparent width x height canvas, centred.
DecodedImage effect_centred_on_canvas(const DecodedImage& image, std::uint32_t width, std::uint32_t height) {
  DecodedImage canvas{width, height, ChannelLayout::Rgba, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  // Signed 64-bit arithmetic lets the offset go negative when the image is larger than the canvas.
  // An odd remainder goes to the right and bottom: 7 pixels on a canvas of 10 start at 1 and leave
  // 2 after them.
  const auto left = (static_cast<std::int64_t>(width) - image.width) / 2;
  const auto top = (static_cast<std::int64_t>(height) - image.height) / 2;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::int64_t cy = top + y;
    if (cy < 0 || cy >= height) continue;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::int64_t cx = left + x;
      if (cx < 0 || cx >= width) continue;
      std::copy_n(&image.samples[(std::size_t{y} * image.width + x) * 4], 4,
                  &canvas.samples[(static_cast<std::size_t>(cy) * width + static_cast<std::size_t>(cx)) * 4]);
    }
  }
  return canvas;
}

DecodedImage effect_crop_centre(const DecodedImage& image, std::uint32_t width, std::uint32_t height) {
  DecodedImage out{width, height, ChannelLayout::Rgba, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  // An image no larger than the crop starts at 0, which also keeps the unsigned subtraction from
  // wrapping. The loops stop at the image's end, so what it does not reach stays transparent.
  const std::uint32_t left = image.width > width ? (image.width - width) / 2 : 0;
  const std::uint32_t top = image.height > height ? (image.height - height) / 2 : 0;
  for (std::uint32_t y = 0; y < height && top + y < image.height; ++y)
    for (std::uint32_t x = 0; x < width && left + x < image.width; ++x)
      std::copy_n(&image.samples[(std::size_t{top + y} * image.width + left + x) * 4], 4,
                  &out.samples[(std::size_t{y} * width + x) * 4]);
  return out;
}

/// Why a working copy of width x height cannot be made; none when it stays within the limit.
std::optional<std::string> effect_working_refusal(std::uint64_t width, std::uint64_t height) {
  // The product is taken in 64 bits, where two 32-bit sides cannot overflow.
  if (std::uint64_t{width} * height <= kMaxWorkingPixels) return std::nullopt;
  return "effect image working copy of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels exceeds the limit of " + std::to_string(kMaxWorkingPixels) + " pixels";
}

}  // namespace

std::expected<DecodedImage, std::string> load_effect_image(const FileReads& reads, const std::filesystem::path& path,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::string_view fit) {
  if (width == 0 || height == 0) return std::unexpected(std::string("invalid effect image size"));
  // The requested box is checked before the file is touched. The cover branch needs a second
  // check, because its scaled picture can be larger than this box.
  if (std::optional<std::string> refusal = effect_working_refusal(width, height)) return std::unexpected(*refusal);
  // An SVG is drawn directly at the target size with the fit passed along, so none of the raster
  // scaling below applies to it.
  if (effect_path_is_svg(path)) {
    VectorResult<RgbaRaster> raster =
        rasterize_svg(reads, path, width, height, SvgFit{std::string(fit), 0.5, 0.5}, std::nullopt);
    if (!raster) return std::unexpected(fmt_image_error(raster.error()));
    return DecodedImage{raster->width, raster->height, ChannelLayout::Rgba, std::move(raster->pixels)};
  }
  Result<std::vector<std::uint8_t>> read = fs_read_within(reads, path, kEffectImageSourceLimit);
  if (!read) return std::unexpected(read.error().message);
  // Checked again after the read, so that a buffer above the limit does not reach a decoder
  // whatever the read returned.
  if (read->size() > kEffectImageSourceLimit) return std::unexpected(std::string("effect image source exceeds 2 MiB"));
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));

  // A GIF's header may declare a screen far larger than its one small frame: the screen is
  // measured and resized from the frame, never made. Any other picture is decoded whole.
  std::optional<ImageDimensions> gif_screen;
  // No probe result, a failed probe and a format other than GIF all leave gif_screen empty. The
  // file then goes to the whole decode, which reports the error if there is one.
  if (std::optional<ImageResult<PictureProbe>> probe = probe_picture_bytes(path, *bytes, false);
      probe && *probe && (*probe)->format == "GIF")
    gif_screen = (*probe)->size;
  std::optional<DecodedImage> whole;
  // Decodes at most once: later calls find `whole` filled and return at once. A GIF reaches this
  // only when resized gets no result from the frame route.
  const auto decode_whole = [&]() -> std::expected<void, std::string> {
    if (whole) return {};
    ImageResult<DecodedImage> decoded = decode_image_bytes(path, *bytes, nullptr);
    if (!decoded) return std::unexpected(fmt_image_error(decoded.error()));
    whole = to_rgba8(std::move(*decoded));
    return {};
  };
  if (!gif_screen)
    if (auto done = decode_whole(); !done) return std::unexpected(done.error());
  // `whole` may be dereferenced here because without a GIF screen the decode above has succeeded.
  const std::uint32_t source_w = gif_screen ? gif_screen->width : whole->width;
  const std::uint32_t source_h = gif_screen ? gif_screen->height : whole->height;
  if (source_w == 0 || source_h == 0) return std::unexpected(std::string("effect image has no pixels"));
  // The picture at w x h, the same pixels whichever way it is made.
  const auto resized = [&](std::uint32_t w, std::uint32_t h) -> std::expected<DecodedImage, std::string> {
    if (gif_screen)
      if (std::optional<ImageResult<DecodedImage>> from_frame =
              resized_gif_screen(RasterSource{RasterSource::FileBytes{bytes}}, path, w, h)) {
        if (!*from_frame) return std::unexpected(fmt_image_error(from_frame->error()));
        return std::move(**from_frame);
      }
    if (auto done = decode_whole(); !done) return std::unexpected(done.error());
    // This moves the pixels out of `whole`, so resized may run only once per load. Each fit below
    // calls it once and returns.
    if (w == whole->width && h == whole->height) return std::move(*whole);
    return resize_lanczos3(*whole, w, h);
  };

  // A 200x100 source in a 100x100 box gives sx 0.5 and sy 1.0. Cover takes 1.0, keeps 200x100 and
  // crops 50 columns from each side; the inside fit takes 0.5, makes 100x50 and centres it with 25
  // rows above and below.
  const double sx = static_cast<double>(width) / source_w;
  const double sy = static_cast<double>(height) / source_h;
  if (fit == "stretch") return resized(width, height);
  if (fit == "cover") {
    const double scale = std::max(sx, sy);
    // The max keeps both sides at least as long as the box, so the crop finds pixels for the whole
    // of it even where effect_scaled_side has clamped a side.
    const std::uint32_t w = std::max(effect_scaled_side(source_w, scale), width);
    const std::uint32_t h = std::max(effect_scaled_side(source_h, scale), height);
    // A very thin source covers the box only when scaled far past it along its long side.
    if (std::optional<std::string> refusal = effect_working_refusal(w, h)) return std::unexpected(*refusal);
    std::expected<DecodedImage, std::string> scaled = resized(w, h);
    if (!scaled) return scaled;
    return effect_crop_centre(*scaled, width, height);
  }
  const double scale = std::min(sx, sy);
  // The min keeps rounding from pushing a side past the box, which would cost a row or column on
  // the canvas.
  const std::uint32_t w = std::min(effect_scaled_side(source_w, scale), width);
  const std::uint32_t h = std::min(effect_scaled_side(source_h, scale), height);
  std::expected<DecodedImage, std::string> scaled = resized(w, h);
  if (!scaled) return scaled;
  return effect_centred_on_canvas(*scaled, width, height);
}

void dither_rgb565_gradients(DecodedImage& image) {
  static constexpr std::array<std::uint8_t, 16> kMatrix{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  // An empty image or a buffer too short for its declared size is left unchanged, since the loops
  // index by width and height alone.
  if (w == 0 || h == 0 || image.samples.size() < std::size_t{w} * h * 4) return;
  // Neighbours are compared in this untouched copy. Reading the image being written would let
  // pixels already dithered change the contrast of those after them.
  const std::vector<std::uint8_t> before = image.samples;
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return &before[(std::size_t{y} * w + x) * 4]; };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = at(x, y);
      if (p[3] != 255) continue;
      // At a border the missing neighbour is replaced by the pixel itself, which adds a contrast
      // of 0.
      const std::array<const std::uint8_t*, 4> neighbours{at(x == 0 ? 0 : x - 1, y), at(x + 1 < w ? x + 1 : x, y),
                                                          at(x, y == 0 ? 0 : y - 1), at(x, y + 1 < h ? y + 1 : y)};
      int contrast = 0;
      for (const std::uint8_t* n : neighbours)
        contrast = std::max(contrast, std::abs(p[0] - n[0]) + std::abs(p[1] - n[1]) + std::abs(p[2] - n[2]));
      if (contrast < 1 || contrast > 24) continue;
      // The matrix values 0..15 become thresholds 8..248, spread over the remainders 0..254. The
      // pattern repeats every 4 pixels from the image's own corner.
      const int threshold = kMatrix[(y % 4) * 4 + (x % 4)] * 16 + 8;
      std::uint8_t* out = &image.samples[(std::size_t{y} * w + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const int levels = c == 1 ? 63 : 31;
        const int v = p[c];
        // Red 100 gives 3100 / 255 = 12 with remainder 40. Only thresholds 8 and 24 lie below 40,
        // so 2 of 16 positions step up to 13 and the rest stay at 12; these are stored as 107 and
        // 99. At 255 the remainder is 0, so q cannot pass its top level.
        int q = v * levels / 255;
        const int r = v * levels - q * 255;
        if (threshold < r) ++q;
        // Halves up for red and blue; green as the 6-bit expansion rounds it.
        out[c] = static_cast<std::uint8_t>(c == 1 ? (q * 255 + 31) / 63 : (q * 255 * 2 + 31) / 62);
      }
    }
}

}  // namespace kav
