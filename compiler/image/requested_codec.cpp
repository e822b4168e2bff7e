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

/// What the request asks of the stored picture: the codec (QOI for an automatic request,
/// whose policy is kept beside it), the storage scale and the stored size.
struct StoredShape {
  ImageCodecChoice choice;
  const AutoCodecConfig* automatic = nullptr;
  bool reduced = false;
  bool full_scale = false;
  /// Written as "at least 1" rather than "not reduced" so that a scale that is not a
  /// number allows neither the run-length codes nor padding.
  bool unreduced = false;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

/// The pixels as the request asks them drawn, with what they turned out to be.
struct RequestedPixels {
  Bytes rgba;
  bool alpha = false;
  bool dithered = false;       ///< dithered here, to RGB565
  bool decode_dither = false;  ///< left to the device's JPEG decoder to dither
};

/// What every encoder of the stored picture needs: its shape, pixels and the target's
/// layout of them.
struct EncodeInput {
  const StoredShape& shape;
  const RequestedPixels& pixels;
  ConvertedPixels& converted;  ///< a stored picture takes its bytes
  SurfaceFormat surface;
  const RequestedEncoding& request;

  [[nodiscard]] bool rgb565() const { return surface == SurfaceFormat::Rgb565; }
  [[nodiscard]] unsigned channels() const { return pixels.alpha ? 4 : 3; }
  /// Bytes of the decoded picture in the device's image cache.
  [[nodiscard]] std::uint64_t decoded_bytes() const {
    const std::uint64_t w = shape.w;
    const std::uint64_t row = pixels.alpha ? (rgb565() ? w * 3 : w * 4)
                                           : (rgb565() ? w * 2 : (surface == SurfaceFormat::Rgb888 ? w * 3 : w * 4));
    return row * shape.h;
  }
  /// Whether a JPEG may be padded to whole 16-pixel blocks for a hardware decoder.
  [[nodiscard]] bool paddable() const {
    return shape.unreduced && shape.w < kPaddableSide && shape.h < kPaddableSide &&
           !(pixels.alpha && surface == SurfaceFormat::Rgb888);
  }
  [[nodiscard]] ImageError not_for_this_surface() const {
    return unsupported(std::string(surface_debug_name(surface)) + " image with alpha=" +
                           (pixels.alpha ? "true" : "false"),
                       codec_choice_debug_text(shape.choice));
  }
};

/// Step 1: the codec, scale and stored size the request asks for.
StoredShape read_stored_shape(const RequestedEncoding& request, std::int64_t width, std::int64_t height) {
  StoredShape shape;
  const auto* explicit_choice = std::get_if<ImageCodecChoice>(&request.codec);
  shape.automatic = std::get_if<AutoCodecConfig>(&request.codec);
  // An automatic request starts from QOI.
  shape.choice = explicit_choice ? *explicit_choice : ImageCodecChoice{Kind::Qoi, 0};
  const double scale = request.store_scale;
  shape.reduced = scale < 1.0;
  shape.full_scale = scale == 1.0;
  shape.unreduced = scale >= 1.0;
  shape.w = shape.reduced ? scaled_side(scale, width) : static_cast<std::uint32_t>(width);
  shape.h = shape.reduced ? scaled_side(scale, height) : static_cast<std::uint32_t>(height);
  return shape;
}

/// Step 2: the source decoded at the stored size, with the opacity, the pressed dim and the
/// dithering the request asks for.
ImageResult<RequestedPixels> prepare_requested_pixels(const ImageServices& services, const std::filesystem::path& path,
                                                      RasterSource source, const StoredShape& shape,
                                                      SurfaceFormat surface, const RequestedEncoding& request) {
  auto prepared = prepare_rgba(services, path, std::move(source), shape.w, shape.h);
  if (!prepared) return std::unexpected(prepared.error());
  RequestedPixels pixels;
  pixels.rgba = std::move(prepared->samples);
  if (request.baked_opacity != 255) bake_opacity(pixels.rgba, request.baked_opacity);
  if (request.pressed_dim != 0) apply_pressed_dim(pixels.rgba, request.pressed_dim);
  const bool is_jpeg = shape.choice.kind == Kind::Jpeg;
  const bool rgb565 = surface == SurfaceFormat::Rgb565;
  if (request.dither && rgb565 && shape.full_scale && !is_jpeg)
    pixels.dithered = dither_rgb565(pixels.rgba, shape.w, shape.h) != 0;
  pixels.alpha = has_alpha(pixels.rgba);
  pixels.decode_dither = request.dither && shape.full_scale && is_jpeg && rgb565;
  return pixels;
}

/// Step 3: a combination the device cannot draw, in the order the checks are made.
std::optional<ImageError> refused_combination(const std::filesystem::path& path, const StoredShape& shape,
                                              const RequestedPixels& pixels, SurfaceFormat surface,
                                              const RequestedEncoding& request) {
  if (pixels.decode_dither && pixels.alpha)
    return ImageError{ImageError::DitherUnsupported{"use codec size/auto for transparent images"}};
  if (shape.reduced && shape.choice.kind == Kind::Store)
    return ImageError{ImageError::Format{
        CatalogError{CatalogError::UnknownEnumValue{"codec", "store_scale requires a container codec (qoi, jpeg)"}}}};
  if (!native_size_fits(surface, shape.w, shape.h, pixels.alpha, request.stride_alignment))
    return ImageError{ImageError::SizeRange{path}};
  if (surface == SurfaceFormat::Argb8888 && (shape.automatic || shape.choice.kind != Kind::Store))
    return unsupported("ARGB8888 overlay", codec_choice_debug_text(shape.choice));
  return std::nullopt;
}

/// The automatic request's JPEG, when the target decodes it, its cache holds the picture and
/// it comes out smaller than `than` bytes.
std::optional<Bytes> smaller_automatic_jpeg(const EncodeInput& in, const AutoCodecConfig& c, std::size_t than) {
  const std::uint32_t w = in.shape.w, h = in.shape.h;
  const bool alpha = in.pixels.alpha;
  const bool budget_fits = c.cache_budget_bytes == 0 || c.cache_budget_bytes >= in.decoded_bytes();
  const bool padded = in.request.hardware_jpeg && in.paddable();
  if (!(c.allow_lossy && c.jpeg_available && (!alpha || c.jpeg_a8_available) && c.cache_enabled &&
        (!c.hardware_jpeg || (w >= 64 && h >= 64)) && budget_fits && jpeg_encodable(w, h, padded)))
    return std::nullopt;
  Bytes jpeg = encode_jpeg_payload(in.pixels.rgba, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                                   alpha, c.jpeg_quality, padded);
  if (jpeg.size() >= than) return std::nullopt;
  return jpeg;
}

/// The automatic request's PNG, when the target decodes it and its cache holds the picture,
/// replacing `out` when smaller. A last effort with zopfli only when the plain PNG came
/// within 15% of what it competes with.
void keep_smaller_automatic_png(const EncodeInput& in, const AutoCodecConfig& c, Encoded& out) {
  const bool budget_fits = c.cache_budget_bytes == 0 || c.cache_budget_bytes >= in.decoded_bytes();
  if (!(c.png_available && c.cache_enabled && budget_fits)) return;
  const std::uint32_t w = in.shape.w, h = in.shape.h;
  const bool quantize = c.png8_quantize && c.allow_lossy;
  Bytes png = encode_png_candidate(in.pixels.rgba, w, h, in.surface, in.pixels.alpha, quantize, false);
  if (c.deflate_zopfli && !(out.payload.size() * 115ull < png.size() * 100ull))
    png = encode_png_candidate(in.pixels.rgba, w, h, in.surface, in.pixels.alpha, quantize, true);
  if (png.size() < out.payload.size()) out = {"png", std::move(png)};
}

/// QOI, on RGB565 the smaller of its forms; for an automatic request a smaller JPEG wins at
/// once, else the QOI is made to avoid hash collisions and a smaller PNG may replace it.
Encoded encode_qoi_or_smaller(const EncodeInput& in) {
  const std::uint32_t w = in.shape.w, h = in.shape.h;
  const bool alpha = in.pixels.alpha;
  Bytes qoi = qoi_encode_rgba(in.pixels.rgba, w, h, in.channels());
  if (in.rgb565())
    qoi = qoi_native_plane_candidate(in.pixels.rgba, w, h, in.converted.bytes, in.converted.stride, alpha,
                                     std::move(qoi));
  Encoded out{"qoi", std::move(qoi)};
  if (in.shape.automatic)
    if (std::optional<Bytes> jpeg = smaller_automatic_jpeg(in, *in.shape.automatic, out.payload.size()))
      return {alpha ? "jpeg_a8" : "jpeg", std::move(*jpeg)};
  if (!alpha && in.rgb565() && !out.payload.empty())
    if (auto better = qoi_encode_collision_avoiding(in.converted.bytes, static_cast<std::uint16_t>(w),
                                                    static_cast<std::uint16_t>(h), in.converted.stride,
                                                    out.payload.size() - 1))
      out.payload = std::move(*better);
  if (in.shape.automatic) keep_smaller_automatic_png(in, *in.shape.automatic, out);
  return out;
}

/// Step 4: the payload in the codec asked for, or why that codec cannot store this picture.
ImageResult<Encoded> encode_as_asked(EncodeInput& in) {
  const std::uint32_t w = in.shape.w, h = in.shape.h;
  const bool alpha = in.pixels.alpha;
  const ImageCodecChoice& choice = in.shape.choice;
  switch (choice.kind) {
    case Kind::Store:
      return Encoded{"store", std::move(in.converted.bytes)};
    case Kind::Qoi:
      return encode_qoi_or_smaller(in);
    case Kind::Png:
      return Encoded{"png", encode_png_candidate(in.pixels.rgba, w, h, in.surface, alpha, false, false)};
    case Kind::Rle16:
      if (alpha || !in.rgb565() || !in.shape.unreduced) return std::unexpected(in.not_for_this_surface());
      return Encoded{"rle16", rle16_encode_best(packed_colour_plane(in.converted, w, h, 2))};
    case Kind::Rle16A8: {
      if (!alpha || !in.rgb565() || !in.shape.unreduced) return std::unexpected(in.not_for_this_surface());
      const std::span<const std::uint8_t> plane(in.converted.bytes.data() + in.converted.aux, std::size_t{w} * h);
      return Encoded{"rle16_a8", assemble_rle16_a8(packed_colour_plane(in.converted, w, h, 2), plane)};
    }
    case Kind::Rle32:
      if (in.surface != SurfaceFormat::Rgb888 || !in.shape.unreduced) return std::unexpected(in.not_for_this_surface());
      return Encoded{"rle32", rle32_encode(packed_colour_plane(in.converted, w, h, in.channels()), in.channels())};
    case Kind::Jpeg: {
      const bool padded = (in.request.hardware_jpeg || in.pixels.decode_dither) && in.paddable();
      if (!jpeg_encodable(w, h, padded))
        return std::unexpected(
            unsupported("JPEG encoder with sides up to 65500 pixels", codec_choice_debug_text(choice)));
      return Encoded{alpha ? "jpeg_a8" : "jpeg",
                     encode_jpeg_payload(in.pixels.rgba, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                                         alpha, choice.quality, padded)};
    }
    case Kind::Speed:
    case Kind::Size:
      break;
  }
  return std::unexpected(
      unsupported("explicit image encoder", codec_choice_debug_text(choice) + " is a selection policy"));
}

/// Step 5: how the device finds the stored pixels: the cache policy the codec implies (stored
/// pixels are read in place, anything compressed is decoded into the device's image cache),
/// and the row stride, plane offset and decoded size of its layout.
ResourceFields stored_fields(const EncodeInput& in, const Encoded& out) {
  const std::uint32_t w = in.shape.w, h = in.shape.h;
  const bool alpha = in.pixels.alpha;
  const std::string_view policy = out.codec == "store" ? "mmap_direct" : "decode_lru";
  ResourceFields f{out.codec, policy, 0, 0, 0, in.converted.pixel_format, in.converted.alpha_mode,
                   in.pixels.decode_dither, in.pixels.dithered};
  const bool jpeg_family = out.codec == "jpeg" || out.codec == "jpeg_a8";
  if (out.codec == "store") {
    f.stride = in.converted.stride;
    f.aux = in.converted.aux;
    f.raw_size = static_cast<std::uint32_t>(out.payload.size());
  } else if (jpeg_family && (in.request.hardware_jpeg || in.pixels.decode_dither) && in.paddable()) {
    const std::uint32_t bpp = in.rgb565() ? 2 : 3;
    const std::uint32_t w16 = (w + 15) / 16 * 16, h16 = (h + 15) / 16 * 16;
    f.stride = w16 * bpp;
    f.aux = alpha ? w16 * bpp * h16 : 0;
    f.raw_size = w16 * bpp * h16 + (alpha ? w * h : 0);
  } else if (alpha && in.rgb565()) {
    f.stride = w * 2;
    f.aux = w * h * 2;
    f.raw_size = w * h * 3;
  } else {
    f.stride = alpha ? w * 4 : (in.rgb565() ? w * 2 : (in.surface == SurfaceFormat::Rgb888 ? w * 3 : w * 4));
    f.raw_size = f.stride * h;
  }
  return f;
}

}  // namespace

ImageResult<CompiledResource> encode_requested_codec(const ImageServices& services,
                                                     const std::filesystem::path& path,
                                                     std::int64_t width, std::int64_t height,
                                                     SurfaceFormat surface,
                                                     const RequestedEncoding& request,
                                                     RasterSource source) {
  if (auto refusal = target_size_refusal(path, width, height)) return std::unexpected(*refusal);
  const StoredShape shape = read_stored_shape(request, width, height);
  auto pixels = prepare_requested_pixels(services, path, std::move(source), shape, surface, request);
  if (!pixels) return std::unexpected(pixels.error());
  if (std::optional<ImageError> refused = refused_combination(path, shape, *pixels, surface, request))
    return std::unexpected(std::move(*refused));
  ConvertedPixels converted =
      convert_for_surface(surface, pixels->rgba, static_cast<std::uint16_t>(shape.w),
                          static_cast<std::uint16_t>(shape.h), pixels->alpha, request.stride_alignment);
  EncodeInput input{shape, *pixels, converted, surface, request};
  auto encoded = encode_as_asked(input);
  if (!encoded) return std::unexpected(encoded.error());
  const ResourceFields fields = stored_fields(input, *encoded);
  // A request's cache policy overrides the codec's where the codec allows it.
  auto resource = make_resource(path, std::move(encoded->payload), shape.w, shape.h, fields);
  if (resource && request.cache_policy)
    if (auto applied = apply_cache_policy(*resource, *request.cache_policy); !applied)
      return std::unexpected(applied.error());
  return resource;
}

}  // namespace kav
