// The automatic codec choice: decode and size the image, dither it for
// RGB565 targets when asked, convert it, then build candidates in a fixed
// order (run-length, QOI, PNG, JPEG), each only when it can still win, and
// accept or reject them against the policy's thresholds, the device's decode
// cache and the decoders it has. Anything not accepted is stored raw.

#include "compiler/image/image.h"

#include <algorithm>

#include "compiler/codec/codec.h"
#include "compiler/image/decoders.h"
#include "compiler/image/encode_steps.h"
#include "compiler/support/number.h"

namespace kav {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Policy = ImageCodecPolicy;


// The codec name is a view that owns nothing; the names assigned here are string literals, which
// live as long as the program.
struct Candidate {
  std::string_view codec;
  Bytes payload;
};

// Rounds up, so a required saving is never understated: 15 percent of 1001 is 150.15 and gives
// 151.
std::uint64_t ceil_percent(std::uint64_t value, std::uint64_t percent) {
  return (value * percent + 99) / 100;
}

// The source picture's pixel count from its header: 0 when it cannot be read.
std::uint32_t source_pixels(std::span<const std::uint8_t> bytes,
                            const OxaContainerReader* containers) {
  std::uint64_t w = 0, h = 0;
  // Containers are asked first, and need the reader to be summarised; other files go through
  // format detection and their header.
  if (is_oxa_container(bytes)) {
    if (containers == nullptr) return 0;
    auto summary = containers->summarize(bytes);
    if (!summary) return 0;
    w = summary->width;
    h = summary->height;
  } else {
    const auto format = guess_image_format(bytes);
    if (!format) return 0;
    auto dims = read_header_dimensions(*format, bytes, true);
    if (!dims || !*dims) return 0;
    w = (*dims)->width;
    h = (*dims)->height;
  }
  // Saturates instead of wrapping: 65536 x 65536 would be cut to 0 by the cast and look like an
  // unreadable picture.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(w * h, 0xFFFFFFFFu));
}

// Everything the stages below read about one image.
struct Image {
  std::uint32_t w = 0, h = 0;
  SurfaceFormat surface = SurfaceFormat::Rgb565;
  bool alpha = false;
  // The pixels actually stored, w x h. The JPEG rules read this count.
  std::uint32_t target_pixels = 0;
  // The count for the lossless thresholds. It is at least target_pixels, and larger when a crop
  // comes from a bigger source picture.
  std::uint32_t pixels = 0;
  // Size of the converted buffer with its row padding, the figure that savings are measured
  // against.
  std::uint64_t raw = 0;
  // Bytes per decoded row without padding, the alpha plane's share included; decoded is this times
  // the height. Both are filled in after conversion.
  std::uint64_t row = 0;
  std::uint64_t decoded = 0;
};

// The policy's stages over a source already sized and checked; `im` holds the target
// size and the pixel count the thresholds read.
ImageResult<CompiledResource> encode_under_policy(const ImageServices& services, const std::filesystem::path& path,
                                                  RasterSource source, Image im, const AutoCodecConfig& c,
                                                  std::uint32_t stride_alignment);

}  // namespace

ImageResult<CompiledResource> choose_codec_by_policy(
    const ImageServices& services, const std::filesystem::path& path, const SharedBytes& bytes,
    const std::optional<CropRect>& crop, std::int64_t width, std::int64_t height,
    SurfaceFormat surface, const AutoCodecConfig& c, std::uint32_t stride_alignment) {
  // Comes before the casts below, which narrow 64-bit sizes to 32 bits.
  if (auto refusal = target_size_refusal(path, width, height)) return std::unexpected(*refusal);
  Image im;
  im.w = static_cast<std::uint32_t>(width);
  im.h = static_cast<std::uint32_t>(height);
  im.surface = surface;
  im.target_pixels = im.w * im.h;
  im.pixels = im.target_pixels;
  // A crop is judged by the size of the picture it was cut from. An unreadable header counts as 0,
  // so the maximum then falls back to the target's own pixel count.
  if (crop) {
    const std::span<const std::uint8_t> file = bytes ? std::span<const std::uint8_t>(*bytes)
                                                     : std::span<const std::uint8_t>();
    im.pixels = std::max(im.pixels, source_pixels(file, services.containers));
  }
  RasterSource source{RasterSource::FileBytes{bytes}};
  if (crop) source.form = RasterSource::CroppedFileBytes{bytes, *crop};
  return encode_under_policy(services, path, std::move(source), im, c, stride_alignment);
}

ImageResult<CompiledResource> choose_codec_by_policy_for_pixels(const ImageServices& services,
                                                                const std::filesystem::path& path,
                                                                const DecodedImage& pixels, SurfaceFormat surface,
                                                                const AutoCodecConfig& c,
                                                                std::uint32_t stride_alignment) {
  // The pixels are already decoded and there is no crop, so both pixel counts are the same and the
  // size comes from the picture itself.
  if (auto refusal = target_size_refusal(path, pixels.width, pixels.height)) return std::unexpected(*refusal);
  Image im;
  im.w = pixels.width;
  im.h = pixels.height;
  im.surface = surface;
  im.target_pixels = im.w * im.h;
  im.pixels = im.target_pixels;
  return encode_under_policy(services, path, RasterSource{RasterSource::Decoded{pixels}}, im, c, stride_alignment);
}

namespace {

// What the stages after conversion read: the policy and the image, sized and converted.
struct Stage {
  // Both members are references, so a Stage must not outlive the configuration and image it was
  // built from.
  const AutoCodecConfig& c;
  const Image& im;

  [[nodiscard]] bool rgb565() const { return im.surface == SurfaceFormat::Rgb565; }
  // Whether `needed` decoded bytes fit the device's decode cache.
  [[nodiscard]] bool fits(std::uint64_t needed) const {
    // A disabled cache or a budget of 0 sets no limit here; callers that need the cache test
    // cache_enabled themselves.
    return !c.cache_enabled || c.cache_budget_bytes == 0 || c.cache_budget_bytes >= needed;
  }
  // Whether a candidate of `length` bytes decoding to `decoded_size` bytes is worth it under
  // the automatic policy.
  [[nodiscard]] bool auto_accepts(std::uint64_t length, std::uint64_t decoded_size, std::uint32_t pixels) const {
    // With no minimum saving, one byte less than raw is enough. Otherwise the saving must reach
    // the rounded-up percentage: with raw 1000 and 15 percent, 850 bytes pass and 851 do not. A
    // candidate larger than raw counts as saving 0 instead of wrapping around.
    const bool saving = c.min_savings_percent == 0
                            ? length < im.raw
                            : (im.raw > length ? im.raw - length : 0) >= ceil_percent(im.raw, c.min_savings_percent);
    return pixels >= c.min_pixels && fits(decoded_size) && saving;
  }
};

// The best lossless candidate: QOI or 32-bit run-length for RGB888, 16-bit run-length (with
// its a8 plane) or QOI for RGB565, each tried only while it can still win.
Candidate lossless_candidate(const Stage& s, std::span<const std::uint8_t> cand, const ConvertedPixels& native) {
  // The encoders run one after another, and the size of the best so far bounds the next, so an
  // attempt that cannot win may give up early. The colours in cand and native must be the same
  // picture, because some encoders read one and some the other.
  const Image& im = s.im;
  const unsigned channels = im.alpha ? 4 : 3;
  Candidate best;
  if (im.surface == SurfaceFormat::Rgb888) {
    best = {"qoi", qoi_encode_rgba(cand, im.w, im.h, channels)};
    const Bytes packed = packed_colour_plane(native, im.w, im.h, channels);
    if (!best.payload.empty()) {
      // The limit is one byte below the QOI size, so a tie stays with QOI. The check for an empty
      // payload keeps the subtraction from wrapping.
      if (auto rle = rle32_encode_within(packed, channels, best.payload.size() - 1)) {
        best = {"rle32", std::move(*rle)};
      }
    }
    return best;
  }
  const auto w16 = static_cast<std::uint16_t>(im.w);
  const auto h16 = static_cast<std::uint16_t>(im.h);
  const Bytes colour = packed_colour_plane(native, im.w, im.h, 2);
  if (im.alpha) {
    const std::span<const std::uint8_t> plane(native.bytes.data() + native.aux, std::size_t{im.w} * im.h);
    best = {"rle16_a8", assemble_rle16_a8(colour, plane)};
  } else {
    best = {"rle16", rle16_encode_best(colour)};
  }
  // The largest size the policy could still accept, used to cut short the QOI attempt on native
  // planes. No value means no limit from the policy.
  std::optional<std::uint64_t> limit;
  switch (s.c.policy) {
    case Policy::Auto:
      // When a hardware JPEG is possible, the lossless size also decides whether JPEG is tried and
      // whether it wins, so a result too large to be accepted still matters and gets no limit.
      if (!(s.c.allow_lossy && s.c.hardware_jpeg)) {
        limit = s.c.min_savings_percent == 0 ? im.raw - 1 : im.raw - ceil_percent(im.raw, s.c.min_savings_percent);
      }
      break;
    // The same three fifths of raw that policy_accepts asks for: with raw 1000, at most 600 bytes.
    case Policy::Speed: limit = im.raw * 3 / 5; break;
    case Policy::Size: limit = im.raw == 0 ? 0 : im.raw - 1; break;
    case Policy::Default: break;
  }
  std::optional<Bytes> q1;
  // QOI is tried on the native planes only when the 8-bit colours are not already on the RGB565
  // grid; the attempt on the RGBA pixels follows in both cases.
  if (!is_rgb565_exact(cand)) {
    const std::uint64_t bound = std::min<std::uint64_t>(limit.value_or(~std::uint64_t{0}), best.payload.size());
    q1 = qoi_encode_native_planes(native.bytes, w16, h16, native.stride, im.alpha ? native.aux : 0, bound);
  }
  // The bound is the native-plane result if there is one, otherwise the run-length size. A result
  // here therefore takes precedence over q1, and q1 over run-length.
  auto q2 = qoi_encode_rgba_within(cand, im.w, im.h, channels, q1 ? q1->size() : best.payload.size());
  if (q2) {
    best = {"qoi", std::move(*q2)};
  } else if (q1) {
    best = {"qoi", std::move(*q1)};
  }
  return best;
}

// PNG replaces the best candidate when the policy asks for it and it is enough smaller.
void offer_png(const Stage& s, std::span<const std::uint8_t> cand, Candidate& best) {
  const AutoCodecConfig& c = s.c;
  const Image& im = s.im;
  // PNG is considered under two policies, and only if the device can decode it and its cache is on
  // and can hold the decoded picture.
  if (!((c.policy == Policy::Auto || c.policy == Policy::Size) && c.png_available && c.cache_enabled &&
        s.fits(im.decoded)))
    return;
  const bool quantize = c.allow_lossy && c.png8_quantize;
  Bytes png = encode_png_candidate(cand, im.w, im.h, im.surface, im.alpha, quantize, false);
  // The second, slow encoding is worth its time only if the quick one is within 115 percent of the
  // best: against 1000 bytes, a quick PNG of 1150 gets it and one of 1151 does not.
  if (c.deflate_zopfli && sat_mul(png.size(), 100) <= sat_mul(best.payload.size(), 115)) {
    png = encode_png_candidate(cand, im.w, im.h, im.surface, im.alpha, quantize, true);
  }
  // Auto wants a clear gain, at most 850 bytes against 1000, while Size takes a PNG that is one
  // byte smaller.
  const bool take = c.policy == Policy::Auto ? sat_mul(png.size(), 100) <= sat_mul(best.payload.size(), 85)
                                             : png.size() < best.payload.size();
  if (take) best = {"png", std::move(png)};
}

// Whether the policy takes the best lossless candidate of `best_length` bytes over raw pixels.
bool policy_accepts(const Stage& s, std::uint64_t best_length) {
  const AutoCodecConfig& c = s.c;
  const Image& im = s.im;
  switch (c.policy) {
    // Default goes by pixel count alone and does not compare sizes.
    case Policy::Default: return c.compress_min_pixels > 0 && im.pixels >= c.compress_min_pixels;
    case Policy::Auto: return s.auto_accepts(best_length, im.decoded, im.pixels);
    case Policy::Speed: return im.pixels >= c.min_pixels && best_length * 5 <= im.raw * 3 && s.fits(im.decoded);
    // Size checks just the cache here. The comparison with raw waits until JPEG has had its turn
    // in encode_under_policy.
    case Policy::Size: return s.fits(im.decoded);
  }
  return false;
}

// Who may try JPEG, and whether its blocks are padded to 16 pixels.
struct JpegRoute {
  bool try_jpeg = false;
  bool padded = false;
};

JpegRoute jpeg_route(const Stage& s, std::uint64_t best_length, bool dithered, bool predithered) {
  const AutoCodecConfig& c = s.c;
  const Image& im = s.im;
  const bool auto_or_speed = c.policy == Policy::Auto || c.policy == Policy::Speed;
  // Both sides and the area must be large enough: 64 x 64 has 4096 pixels and fails, 64 x 256 has
  // 16384 and passes.
  const bool hardware_sized = c.hardware_jpeg && im.w >= 64 && im.h >= 64 && im.target_pixels >= 16384;
  bool try_jpeg = false;
  bool hardware_route = false;
  // Under Size, software decoding accepts small pictures too; the minimum of 64 per side applies
  // to devices with a hardware decoder.
  const bool size_rule = c.policy == Policy::Size && (!im.alpha || c.jpeg_a8_available) &&
                         (!c.hardware_jpeg || (im.w >= 64 && im.h >= 64));
  if (im.alpha && c.jpeg_a8_available && im.surface == SurfaceFormat::Rgb888) {
    if (im.w % 16 == 0) {
      // RGB888 with alpha is not padded (see below), so the hardware route needs whole 16-pixel
      // blocks in both directions.
      if (auto_or_speed && hardware_sized && im.h % 16 == 0) try_jpeg = hardware_route = true;
      if (size_rule) try_jpeg = true;
    } else {
      try_jpeg = size_rule && c.jpeg_available;
    }
  } else if (!im.alpha || c.jpeg_a8_available) {
    if (auto_or_speed && hardware_sized) try_jpeg = hardware_route = true;
    if (size_rule && c.jpeg_available) try_jpeg = true;
  }
  // The hardware route is dropped when lossless already halves the picture: with raw 1000, a best
  // of 500 ends it and 501 lets JPEG try.
  if (hardware_route && !(im.raw / 2 < best_length)) try_jpeg = false;
  // Dither patterns are fine detail that JPEG stores poorly, so dithered pixels are not encoded. A
  // JPEG made before dithering may still go ahead.
  if (dithered && !predithered) try_jpeg = false;
  if (!c.allow_lossy || im.w >= kPaddableSide || im.h >= kPaddableSide || !c.cache_enabled) try_jpeg = false;
  // A predithered JPEG was encoded with padding, so the route must say the same or the layout
  // would not match the payload.
  const bool padded = predithered || (c.hardware_jpeg && !(im.surface == SurfaceFormat::Rgb888 && im.alpha));
  // Past libjpeg's side limit there is simply no JPEG candidate.
  if (!jpeg_encodable(im.w, im.h, padded)) try_jpeg = false;
  return JpegRoute{try_jpeg, padded};
}

// How a JPEG decodes on the device: its row stride, where its alpha plane starts, and the
// decoded bytes it takes in the cache.
struct JpegLayout {
  std::uint64_t stride = 0;
  std::uint64_t aux = 0;
  std::uint64_t decoded = 0;
};

// The result lists stride, aux and decoded size in that order. For an opaque 100 x 70 RGB565
// picture, padding makes 112 x 80, so the stride is 224 and the decoded size 17920. With alpha,
// the plane starts at 17920 and adds 100 x 70 unpadded bytes, 24920 in all.
JpegLayout jpeg_layout(const Stage& s, bool padded) {
  const Image& im = s.im;
  const std::uint64_t bpp = s.rgb565() ? 2 : 3;
  if (padded) {
    const std::uint64_t wp = (im.w + 15) / 16 * 16, hp = (im.h + 15) / 16 * 16;
    return {wp * bpp, im.alpha ? wp * bpp * hp : 0, wp * bpp * hp + (im.alpha ? std::uint64_t{im.w} * im.h : 0)};
  }
  if (im.alpha && s.rgb565()) return {im.w * 2ull, std::uint64_t{im.w} * im.h * 2, std::uint64_t{im.w} * im.h * 3};
  // Alpha is interleaved as the fourth byte here, so there is no separate plane and aux stays 0.
  if (im.alpha) return {im.w * 4ull, 0, std::uint64_t{im.w} * im.h * 4};
  return {im.w * bpp, 0, im.w * bpp * im.h};
}

// Whether a JPEG of `length` bytes beats the best lossless candidate under the policy.
bool jpeg_wins(const Stage& s, std::uint64_t length, const JpegLayout& layout, const Candidate& best, bool accepted) {
  const AutoCodecConfig& c = s.c;
  const Image& im = s.im;
  const std::uint64_t best_length = best.payload.size();
  // Software decoding of a partial block with alpha needs scratch per block.
  std::uint64_t extra = 0;
  if (im.surface == SurfaceFormat::Rgb888 && im.alpha && c.hardware_jpeg && (im.w % 16 != 0 || im.h % 16 != 0)) {
    // Counts blocks rounded up in both directions: 100 x 70 has 7 x 5 = 35 blocks and needs 26880
    // extra bytes.
    extra = ((im.w + 15) / 16) * ((im.h + 15) / 16) * 768ull;
  }
  // A budget of 0 means no limit. Whether the cache is on needs no test, as jpeg_route has already
  // turned JPEG away without it.
  bool wins = c.cache_budget_bytes == 0 || c.cache_budget_bytes >= extra + layout.decoded;
  switch (c.policy) {
    case Policy::Auto:
      // JPEG must meet the thresholds itself, by stored pixels and not by the crop's source, and
      // stay within four fifths of the lossless size, rounded up: 801 bytes against 1001.
      wins = wins && s.auto_accepts(length, layout.decoded, im.target_pixels) && length <= (best_length * 4 + 4) / 5;
      break;
    case Policy::Speed:
      wins = wins && length * 100 <= im.raw * (im.surface == SurfaceFormat::Rgb888 && im.alpha ? 50 : 80);
      break;
    case Policy::Size:
      // JPEG must be smaller than raw. It must also beat the lossless candidate, but only if that
      // one was accepted and is itself smaller than raw, since otherwise it would not be stored.
      wins = wins && length < im.raw && !(accepted && best_length < im.raw && length >= best_length);
      break;
    case Policy::Default: wins = false; break;
  }
  if (best.codec == "png" && length >= best_length) wins = false;
  return wins;
}

// Runs the stages in a fixed order: prepare the pixels, dither, convert, build the lossless
// candidates, then JPEG. Any stage that finds nothing worthwhile falls back to the raw pixels in
// converted, which therefore stay intact until a result is returned.
ImageResult<CompiledResource> encode_under_policy(const ImageServices& services, const std::filesystem::path& path,
                                                  RasterSource source, Image im, const AutoCodecConfig& c,
                                                  std::uint32_t stride_alignment) {
  const SurfaceFormat surface = im.surface;
  auto prepared = prepare_rgba(services, path, std::move(source), im.w, im.h);
  if (!prepared) return std::unexpected(prepared.error());
  Bytes& rgba = prepared->samples;
  const auto w16 = static_cast<std::uint16_t>(im.w);
  const auto h16 = static_cast<std::uint16_t>(im.h);
  const bool rgb565 = surface == SurfaceFormat::Rgb565;

  // The JPEG of the undithered pixels, for a device that dithers while decoding.
  std::optional<Bytes> predither_jpeg;
  // Must run before dither_rgb565, which changes the pixels in place. It covers opaque pictures
  // under the Size policy alone, and the last argument asks for padded blocks.
  if (rgb565 && c.image_dither && c.policy == Policy::Size && c.allow_lossy && c.jpeg_available &&
      c.cache_enabled && !has_alpha(rgba) && im.w < kPaddableSide && im.h < kPaddableSide &&
      jpeg_encodable(im.w, im.h, true)) {
    predither_jpeg = encode_jpeg_payload(rgba, w16, h16, false, c.jpeg_quality, true);
  }
  bool dithered = false;
  // True only if at least one RGB565 value changed; an untouched picture stays open to an ordinary
  // JPEG.
  if (rgb565 && c.image_dither) dithered = dither_rgb565(rgba, im.w, im.h) != 0;
  im.alpha = has_alpha(rgba);
  // Comes before the conversion, whose sizes and plane offset are held in 32 bits.
  if (!native_size_fits(surface, im.w, im.h, im.alpha, stride_alignment)) {
    return std::unexpected(ImageError{ImageError::SizeRange{path}});
  }
  auto converted = convert_for_surface(surface, rgba, w16, h16, im.alpha, stride_alignment);
  im.raw = converted.bytes.size();
  // Uses the unpadded width, while raw includes padding: at alignment 64, a 100-pixel RGB565 row
  // counts 200 bytes here and 256 in raw.
  im.row = im.alpha ? (rgb565 ? im.w * 3ull : im.w * 4ull) : (rgb565 ? im.w * 2ull : im.w * 3ull);
  im.decoded = im.row * im.h;
  // Built once raw, row and decoded are set, because the later stages read them through this
  // reference.
  const Stage stage{c, im};

  // Moves the converted bytes away, so it may run once and must be the last use of them; each call
  // returns its result directly. The size is read before the move.
  auto store = [&]() -> ImageResult<CompiledResource> {
    const auto raw_size = static_cast<std::uint32_t>(converted.bytes.size());
    return make_resource(path, std::move(converted.bytes), im.w, im.h,
                         ResourceFields{"store", "mmap_direct", converted.stride, converted.aux,
                                        raw_size, converted.pixel_format, converted.alpha_mode,
                                        false, dithered});
  };
  // The overlay target keeps native pixels.
  if (surface == SurfaceFormat::Argb8888) return store();
  // Saves the encoding work when the result would be raw anyway. Whatever passes here under
  // Default is accepted later, since the count that policy_accepts reads is never below
  // target_pixels.
  if (c.policy == Policy::Default &&
      (c.compress_min_pixels == 0 || im.target_pixels < c.compress_min_pixels)) {
    return store();
  }

  // Fully transparent pixels need no colour: clearing it helps every codec.
  const bool trimmed = !c.image_dither && c.image_alpha_trim && im.alpha && needs_alpha_trim(rgba);
  const Bytes trimmed_rgba = trimmed ? alpha_trim(rgba) : Bytes();
  // A view, so trimmed_rgba has to live until the last candidate is built.
  const std::span<const std::uint8_t> cand = trimmed ? trimmed_rgba : rgba;
  std::optional<ConvertedPixels> trimmed_native;
  if (trimmed) trimmed_native = convert_for_surface(surface, cand, w16, h16, im.alpha, stride_alignment);
  const ConvertedPixels& native = trimmed ? *trimmed_native : converted;

  Candidate best = lossless_candidate(stage, cand, native);
  offer_png(stage, cand, best);
  const bool accepted = policy_accepts(stage, best.payload.size());

  const bool from_predither = predither_jpeg.has_value();
  if (const JpegRoute route = jpeg_route(stage, best.payload.size(), dithered, from_predither); route.try_jpeg) {
    Bytes jpeg = from_predither ? std::move(*predither_jpeg)
                                : encode_jpeg_payload(rgba, w16, h16, im.alpha, c.jpeg_quality, route.padded);
    const JpegLayout layout = jpeg_layout(stage, route.padded);
    // The JPEG is compared even when lossless was not accepted, so a picture that lossless cannot
    // shrink enough may still be stored as JPEG.
    if (jpeg_wins(stage, jpeg.size(), layout, best, accepted)) {
      return make_resource(path, std::move(jpeg), im.w, im.h,
                           ResourceFields{im.alpha ? "jpeg_a8" : "jpeg", "decode_lru",
                                          static_cast<std::uint32_t>(layout.stride),
                                          static_cast<std::uint32_t>(layout.aux),
                                          static_cast<std::uint32_t>(layout.decoded),
                                          converted.pixel_format, converted.alpha_mode,
                                          from_predither, false});
    }
  }

  if (!accepted) return store();
  // Completes the Size rule: acceptance looked at the cache only, so a payload no smaller than raw
  // is turned down here.
  if (c.policy == Policy::Size && best.payload.size() >= im.raw) return store();
  // One more try at a smaller QOI, for the opaque RGB565 winner alone. It runs after all
  // decisions, so its size changes none of them, and the bound of one byte less means a result is
  // a real gain. Without alpha nothing was trimmed, so converted holds the same pixels the
  // candidate came from.
  if (best.codec == "qoi" && rgb565 && !im.alpha && !best.payload.empty()) {
    if (auto better = qoi_encode_collision_avoiding(converted.bytes, w16, h16, converted.stride,
                                                    best.payload.size() - 1)) {
      best.payload = std::move(*better);
    }
  }
  const std::uint32_t aux =
      rgb565 && im.alpha ? im.w * im.h * 2 : 0;  // rgb565_a8: the a8 plane after the colour
  return make_resource(path, std::move(best.payload), im.w, im.h,
                       ResourceFields{best.codec, "decode_lru", static_cast<std::uint32_t>(im.row),
                                      aux, static_cast<std::uint32_t>(im.decoded),
                                      converted.pixel_format, converted.alpha_mode, false,
                                      dithered});
}

}  // namespace

}  // namespace kav
