// The three ways a scene's image becomes a CompiledResource: under the
// target's automatic policy, at a scaled size with the automatic request, or
// with an explicitly requested codec. All three build a settings text, look
// in the payload cache, and only on a miss read, encode and store.

#include "compiler/image/image.h"

#include <bit>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/decode_budget.h"
#include "compiler/image/decoders.h"
#include "compiler/image/payload_cache.h"
#include "compiler/image/shared_sources.h"

namespace kav {
namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

// An f64 as the decimal of its bit pattern, so equal scales give equal text.
std::string scale_bits(double scale) { return std::to_string(std::bit_cast<std::uint64_t>(scale)); }

std::string crop_part(const std::optional<CropRect>& crop) {
  if (!crop) return {};
  return ":crop=" + std::to_string(crop->x) + "," + std::to_string(crop->y) + "," +
         std::to_string(crop->width) + "," + std::to_string(crop->height);
}

std::optional<ImageError> size_refusal(const std::filesystem::path& path, std::int64_t width,
                                       std::int64_t height) {
  if (width < 1 || height < 1) return ImageError{ImageError::ZeroSize{path}};
  if (width > 65535 || height > 65535) return ImageError{ImageError::SizeRange{path}};
  return std::nullopt;
}

// What encoding the picture in `bytes` for a box of width x height holds at most at once,
// as RGBA8: the decoded picture and its working copy at the box's size. Zero when the
// header does not tell (the decoder then refuses the file).
std::uint64_t encode_working_bytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                   std::int64_t height) {
  const std::uint64_t box = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  const std::optional<ImageFormat> format = guess_image_format(bytes);
  if (!format) return box;
  const auto dimensions = read_header_dimensions(*format, bytes, true);
  if (!dimensions || !*dimensions) return box;
  // A GIF resized to another size is made from its first frame, never its whole screen.
  const bool own_size = std::int64_t{(*dimensions)->width} == width && std::int64_t{(*dimensions)->height} == height;
  if (*format == ImageFormat::Gif && !own_size) {
    const std::optional<CanvasRect> frame = gif_first_frame_area(bytes);
    return (frame ? std::uint64_t{frame->width} * frame->height * 4 : 0) + box;
  }
  return std::uint64_t{(*dimensions)->width} * (*dimensions)->height * 4 + box;
}

// Lookup, read, encode, store. `encode` receives the file's shared bytes. While it runs, the
// picture's working bytes count against the process's decode budget.
template <typename Encode>
std::expected<CompiledResource, ImageError> compile_through_payload_cache(const FileReads& reads,
                                                                          const ImageServices& services,
                                                                          const std::filesystem::path& path,
                                                                          PayloadCacheKey key, Encode&& encode) {
  if (services.payload_cache != nullptr)
    if (PayloadCacheLookup found = payload_cache_lookup(reads, *services.payload_cache, key, path); found.hit)
      return std::move(*found.hit);
  auto file = read_tracked_file(reads, key.source_path, FileKind::Picture);
  if (!file) return std::unexpected(ImageError{ImageError::Io{path, file.error()}});
  key.source_len = (*file)->bytes.size();
  key.source_crc = (*file)->crc32;
  const SharedBytes bytes(*file, &(*file)->bytes);
  DecodeBudget::Lease lease;
  if (services.decode_budget != nullptr)
    lease = services.decode_budget->take(encode_working_bytes(*bytes, key.width, key.height));
  auto resource = encode(bytes);
  lease = {};
  if (!resource || services.payload_cache == nullptr) return resource;
  // The handles that leave the cache are freed here, after its lock.
  const std::vector<CachedResource> left = payload_cache_insert(*services.payload_cache, std::move(key), *resource);
  return resource;
}

// The encoding of a picture for one request: made once per project compile when its scenes
// share a store (the payload cache may be off or too small to keep it), else looked up in
// the payload cache and made on a miss.
template <typename Encode>
std::expected<CompiledResource, ImageError> compile_cached(const FileReads& reads, const ImageServices& services,
                                                           const std::filesystem::path& path,
                                                           std::string key_text,
                                                           std::int64_t width,
                                                           std::int64_t height,
                                                           SurfaceFormat surface,
                                                           Encode&& encode) {
  // Sizes are refused before the cache or the file is touched.
  if (auto refusal = size_refusal(path, width, height)) return std::unexpected(*refusal);
  std::string inputs;
  for (const std::string& part : {key_text, std::to_string(width), std::to_string(height),
                                  std::to_string(static_cast<unsigned>(surface))})
    add_key_part(inputs, part);
  PayloadCacheKey key{canonicalize_or_keep(reads, path), std::move(key_text), 0, width, height, 0,
                      static_cast<std::uint8_t>(surface)};
  return shared_or_made<SharedPictures>(reads, services.shared, path, inputs, [&] {
    return compile_through_payload_cache(reads, services, path, std::move(key), std::forward<Encode>(encode));
  });
}

}  // namespace

std::string auto_memo_key(const AutoCodecConfig& c, SurfaceFormat surface,
                          std::uint32_t stride_alignment, const std::optional<CropRect>& crop) {
  std::string text = "auto:" + std::string(codec_policy_debug_name(c.policy));
  for (const std::string& part :
       {std::to_string(c.compress_min_pixels), std::to_string(c.min_pixels),
        std::to_string(c.min_savings_percent), std::to_string(c.cache_budget_bytes),
        flag(c.cache_enabled), flag(c.allow_lossy), flag(c.hardware_jpeg), flag(c.jpeg_available),
        flag(c.jpeg_a8_available), flag(c.png_available), flag(c.png8_quantize),
        flag(c.image_alpha_trim), flag(c.deflate_zopfli), std::to_string(c.jpeg_quality),
        std::to_string(stride_alignment)}) {
    text += ":" + part;
  }
  if (surface == SurfaceFormat::Rgb565 && c.image_dither) text += ":dither";
  return text + crop_part(crop);
}

std::string scaled_memo_key(const AutoCodecConfig& config, double store_scale,
                            std::uint32_t stride_alignment, std::uint8_t baked_opacity) {
  return "scaled_size:" + auto_codec_config_debug_text(config) + ":" + scale_bits(store_scale) +
         ":" + std::to_string(stride_alignment) + ":" + std::to_string(baked_opacity);
}

std::string full_memo_key(const FullImageRequest& r, SurfaceFormat surface) {
  std::string text = "full:" + codec_choice_debug_text(r.codec) + ":" +
                     cache_policy_choice_debug_text(r.cache_policy) + ":" +
                     scale_bits(r.store_scale) + ":" + std::to_string(r.stride_alignment) + ":" +
                     flag(r.hardware_jpeg) + ":baked_opacity=" + std::to_string(r.baked_opacity);
  if (r.pressed_dim != 0) text += ":dim=" + std::to_string(r.pressed_dim);
  if (surface == SurfaceFormat::Rgb565 && r.dither) text += ":dither";
  return text + crop_part(r.crop);
}

std::expected<CompiledResource, ImageError> compile_image_resource(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const AutoCodecConfig& config,
    std::uint32_t stride_alignment, std::optional<CropRect> crop) {
  return compile_cached(reads, services, path, auto_memo_key(config, surface, stride_alignment, crop), width,
                        height, surface, [&](const SharedBytes& bytes) {
                          return choose_codec_by_policy(services, path, bytes, crop, width, height,
                                                        surface, config, stride_alignment);
                        });
}

std::expected<CompiledResource, ImageError> compile_scaled_image_resource(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const AutoCodecConfig& config, double store_scale,
    std::uint32_t stride_alignment, std::uint8_t baked_opacity) {
  return compile_cached(
      reads, services, path, scaled_memo_key(config, store_scale, stride_alignment, baked_opacity), width, height,
      surface, [&](const SharedBytes& bytes) {
        RequestedEncoding request;
        request.codec = config;
        request.store_scale = store_scale;
        request.stride_alignment = stride_alignment;
        request.hardware_jpeg = config.hardware_jpeg;
        request.baked_opacity = baked_opacity;
        return encode_requested_codec(services, path, width, height, surface, request,
                                      RasterSource{RasterSource::FileBytes{bytes}});
      });
}

std::expected<CompiledResource, ImageError> compile_full_image_resource(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const FullImageRequest& full) {
  return compile_cached(reads, services, path, full_memo_key(full, surface), width, height, surface,
                        [&](const SharedBytes& bytes) {
                          RequestedEncoding request;
                          request.codec = full.codec;
                          request.cache_policy = full.cache_policy;
                          request.store_scale = full.store_scale;
                          request.stride_alignment = full.stride_alignment;
                          request.hardware_jpeg = full.hardware_jpeg;
                          request.baked_opacity = full.baked_opacity;
                          request.pressed_dim = full.pressed_dim;
                          request.dither = full.dither;
                          RasterSource source{RasterSource::FileBytes{bytes}};
                          if (full.crop) {
                            source.form = RasterSource::CroppedFileBytes{bytes, *full.crop};
                          }
                          return encode_requested_codec(services, path, width, height, surface,
                                                        request, std::move(source));
                        });
}

std::expected<CompiledResource, ImageError> audit_image_auto(
    const FileReads& reads, const ImageServices& services, const std::filesystem::path& path, std::int64_t width,
    std::int64_t height, SurfaceFormat surface, const AutoCodecConfig& config,
    std::uint32_t stride_alignment) {
  return compile_image_resource(reads, services, path, width, height, surface, config, stride_alignment,
                                std::nullopt);
}

std::expected<CompiledResource, ImageError> audit_image_full(const FileReads& reads,
                                                             const ImageServices& services,
                                                             const std::filesystem::path& path,
                                                             std::int64_t width,
                                                             std::int64_t height,
                                                             SurfaceFormat surface,
                                                             ImageCodecChoice codec) {
  FullImageRequest request;
  request.codec = codec;
  request.stride_alignment = 4;
  return compile_full_image_resource(reads, services, path, width, height, surface, request);
}

}  // namespace kav
