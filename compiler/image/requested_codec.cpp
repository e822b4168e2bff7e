// A scene's explicit image request: a codec, a cache policy, a storage scale,
// baked opacity, pressed dim and dithering. The pixels are prepared as asked,
// combinations the device cannot draw are refused, and the requested encoder
// runs. The automatic request of scaled images also comes here: QOI, replaced
// by JPEG or PNG when the target allows them and they come out smaller.

#include "compiler/image/image.h"

#include <cmath>

#include "compiler/codec/codec.h"
#include "compiler/image/encode_steps.h"
#include "compiler/support/number.h"

namespace kav {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ImageCodecChoice::Kind;


std::uint32_t scaled_side(double scale, std::int64_t side) {
  const double scaled = std::round(scale * static_cast<double>(side));  // half away from zero
  return std::max<std::uint32_t>(1, saturating_cast<std::uint32_t>(scaled));
}

ImageError unsupported(std::string board, std::string codec) {
  return ImageError{ImageError::UnsupportedCodec{std::move(board), std::move(codec), 0}};
}

struct Encoded {
  std::string_view codec;
  Bytes payload;
};

}  // namespace

ImageResult<CompiledResource> encode_requested_codec(const ImageServices& services,
                                                     const std::filesystem::path& path,
                                                     std::int64_t width, std::int64_t height,
                                                     SurfaceFormat surface,
                                                     const RequestedEncoding& request,
                                                     RasterSource source) {
  if (auto refusal = target_size_refusal(path, width, height)) return std::unexpected(*refusal);
  const auto* explicit_choice = std::get_if<ImageCodecChoice>(&request.codec);
  const auto* automatic = std::get_if<AutoCodecConfig>(&request.codec);
  // An automatic request starts from QOI.
  const ImageCodecChoice choice = explicit_choice ? *explicit_choice : ImageCodecChoice{Kind::Qoi, 0};
  const double scale = request.store_scale;
  const bool reduced = scale < 1.0;
  const bool full_scale = scale == 1.0;
  // Written as "at least 1" rather than "not reduced" so that a scale that is
  // not a number allows neither the run-length codes nor padding.
  const bool unreduced = scale >= 1.0;
  const std::uint32_t w = reduced ? scaled_side(scale, width) : static_cast<std::uint32_t>(width);
  const std::uint32_t h = reduced ? scaled_side(scale, height) : static_cast<std::uint32_t>(height);

  auto prepared = prepare_rgba(services, path, std::move(source), w, h);
  if (!prepared) return std::unexpected(prepared.error());
  Bytes& rgba = prepared->samples;
  if (request.baked_opacity != 255) bake_opacity(rgba, request.baked_opacity);
  if (request.pressed_dim != 0) apply_pressed_dim(rgba, request.pressed_dim);
  const bool is_jpeg = choice.kind == Kind::Jpeg;
  bool dithered = false;
  if (request.dither && surface == SurfaceFormat::Rgb565 && full_scale && !is_jpeg) {
    dithered = dither_rgb565(rgba, w, h) != 0;
  }
  const bool alpha = has_alpha(rgba);
  const bool decode_dither = request.dither && full_scale && is_jpeg && surface == SurfaceFormat::Rgb565;
  if (decode_dither && alpha) {
    return std::unexpected(
        ImageError{ImageError::DitherUnsupported{"use codec size/auto for transparent images"}});
  }
  if (reduced && choice.kind == Kind::Store) {
    return std::unexpected(ImageError{ImageError::Format{CatalogError{CatalogError::UnknownEnumValue{
        "codec", "store_scale requires a container codec (qoi, jpeg)"}}}});
  }
  if (!native_size_fits(surface, w, h, alpha, request.stride_alignment)) {
    return std::unexpected(ImageError{ImageError::SizeRange{path}});
  }
  auto converted = convert_for_surface(surface, rgba, static_cast<std::uint16_t>(w),
                                       static_cast<std::uint16_t>(h), alpha,
                                       request.stride_alignment);
  if (surface == SurfaceFormat::Argb8888 && (automatic || choice.kind != Kind::Store)) {
    return std::unexpected(unsupported("ARGB8888 overlay", codec_choice_debug_text(choice)));
  }

  const bool rgb565 = surface == SurfaceFormat::Rgb565;
  const std::uint64_t row = alpha ? (rgb565 ? w * 3ull : w * 4ull)
                                  : (rgb565 ? w * 2ull : (surface == SurfaceFormat::Rgb888 ? w * 3ull : w * 4ull));
  const std::uint64_t decoded = row * h;
  const bool paddable = unreduced && w < kPaddableSide && h < kPaddableSide &&
                        !(alpha && surface == SurfaceFormat::Rgb888);
  const unsigned channels = alpha ? 4 : 3;
  Encoded out;
  auto not_for_this = [&] {
    return unsupported(std::string(surface_debug_name(surface)) + " image with alpha=" +
                           (alpha ? "true" : "false"),
                       codec_choice_debug_text(choice));
  };
  switch (choice.kind) {
    case Kind::Store:
      out = {"store", std::move(converted.bytes)};
      break;
    case Kind::Qoi: {
      Bytes qoi = qoi_encode_rgba(rgba, w, h, channels);
      if (rgb565) {
        qoi = qoi_native_plane_candidate(rgba, w, h, converted.bytes, converted.stride, alpha,
                                         std::move(qoi));
      }
      out = {"qoi", std::move(qoi)};
      if (automatic) {
        const AutoCodecConfig& c = *automatic;
        const bool budget_fits = c.cache_budget_bytes == 0 || c.cache_budget_bytes >= decoded;
        if (c.allow_lossy && c.jpeg_available && (!alpha || c.jpeg_a8_available) &&
            c.cache_enabled && (!c.hardware_jpeg || (w >= 64 && h >= 64)) && budget_fits &&
            jpeg_encodable(w, h, request.hardware_jpeg && paddable)) {
          Bytes jpeg = encode_jpeg_payload(rgba, static_cast<std::uint16_t>(w),
                                           static_cast<std::uint16_t>(h), alpha, c.jpeg_quality,
                                           request.hardware_jpeg && paddable);
          if (jpeg.size() < out.payload.size()) {
            out = {alpha ? "jpeg_a8" : "jpeg", std::move(jpeg)};
            break;
          }
        }
      }
      if (!alpha && rgb565 && !out.payload.empty()) {
        if (auto better = qoi_encode_collision_avoiding(converted.bytes, static_cast<std::uint16_t>(w),
                                                        static_cast<std::uint16_t>(h),
                                                        converted.stride, out.payload.size() - 1)) {
          out.payload = std::move(*better);
        }
      }
      if (automatic) {
        const AutoCodecConfig& c = *automatic;
        const bool budget_fits = c.cache_budget_bytes == 0 || c.cache_budget_bytes >= decoded;
        if (c.png_available && c.cache_enabled && budget_fits) {
          const bool quantize = c.png8_quantize && c.allow_lossy;
          Bytes png = encode_png_candidate(rgba, w, h, surface, alpha, quantize, false);
          if (c.deflate_zopfli &&
              !(out.payload.size() * 115ull < png.size() * 100ull)) {
            png = encode_png_candidate(rgba, w, h, surface, alpha, quantize, true);
          }
          if (png.size() < out.payload.size()) out = {"png", std::move(png)};
        }
      }
      break;
    }
    case Kind::Png:
      out = {"png", encode_png_candidate(rgba, w, h, surface, alpha, false, false)};
      break;
    case Kind::Rle16:
      if (alpha || !rgb565 || !unreduced) return std::unexpected(not_for_this());
      out = {"rle16", rle16_encode_best(packed_colour_plane(converted, w, h, 2))};
      break;
    case Kind::Rle16A8: {
      if (!alpha || !rgb565 || !unreduced) return std::unexpected(not_for_this());
      const std::span<const std::uint8_t> plane(converted.bytes.data() + converted.aux,
                                                std::size_t{w} * h);
      out = {"rle16_a8", assemble_rle16_a8(packed_colour_plane(converted, w, h, 2), plane)};
      break;
    }
    case Kind::Rle32:
      if (surface != SurfaceFormat::Rgb888 || !unreduced) return std::unexpected(not_for_this());
      out = {"rle32", rle32_encode(packed_colour_plane(converted, w, h, channels), channels)};
      break;
    case Kind::Jpeg:
      if (!jpeg_encodable(w, h, (request.hardware_jpeg || decode_dither) && paddable)) {
        return std::unexpected(unsupported("JPEG encoder with sides up to 65500 pixels",
                                           codec_choice_debug_text(choice)));
      }
      out = {alpha ? "jpeg_a8" : "jpeg",
             encode_jpeg_payload(rgba, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                                 alpha, choice.quality,
                                 (request.hardware_jpeg || decode_dither) && paddable)};
      break;
    case Kind::Speed:
    case Kind::Size:
      return std::unexpected(unsupported("explicit image encoder",
                                         codec_choice_debug_text(choice) + " is a selection policy"));
  }

  // Stored pixels are read in place, anything compressed is decoded into the
  // device's image cache; a request overrides that where the codec allows it.
  const std::string_view policy = out.codec == "store" ? "mmap_direct" : "decode_lru";

  ResourceFields f{out.codec, policy, 0, 0, 0, converted.pixel_format, converted.alpha_mode,
                   decode_dither, dithered};
  const bool jpeg_family = out.codec == "jpeg" || out.codec == "jpeg_a8";
  if (out.codec == "store") {
    f.stride = converted.stride;
    f.aux = converted.aux;
    f.raw_size = static_cast<std::uint32_t>(out.payload.size());
  } else if (jpeg_family && (request.hardware_jpeg || decode_dither) && paddable) {
    const std::uint32_t bpp = rgb565 ? 2 : 3;
    const std::uint32_t w16 = (w + 15) / 16 * 16, h16 = (h + 15) / 16 * 16;
    f.stride = w16 * bpp;
    f.aux = alpha ? w16 * bpp * h16 : 0;
    f.raw_size = w16 * bpp * h16 + (alpha ? w * h : 0);
  } else if (alpha && rgb565) {
    f.stride = w * 2;
    f.aux = w * h * 2;
    f.raw_size = w * h * 3;
  } else {
    f.stride = alpha ? w * 4 : (rgb565 ? w * 2 : (surface == SurfaceFormat::Rgb888 ? w * 3 : w * 4));
    f.raw_size = f.stride * h;
  }
  auto resource = make_resource(path, std::move(out.payload), w, h, f);
  if (resource && request.cache_policy) {
    if (auto applied = apply_cache_policy(*resource, *request.cache_policy); !applied) {
      return std::unexpected(applied.error());
    }
  }
  return resource;
}

}  // namespace kav
