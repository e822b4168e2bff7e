// An animated source (a video, an animated GIF, PNG or WebP, or one of the maker's
// containers) compiled into an animation resource: decoded into frames at the drawn size,
// dithered for RGB565 when the profile asks, and encoded under its animation policy as OXA4,
// as the native payload or as native frames that are JPEG images. Encodings the scene's
// budget passes may prefer later (spans, OXA4, the native form of a JPEG choice) travel with
// the chosen one as its alternatives.

#include "compiler/image/image.h"

#include <algorithm>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/payload_cache.h"
#include "compiler/image/shared_sources.h"
#include "compiler/project/codec_policy.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/video/video_tools.h"
#include "format/common.h"

namespace kav {
namespace {

// The views borrow the pixels held by the given frames, so those frames must outlive the views and
// must not be altered while the views are in use.
std::vector<FrameView> views_of(const std::vector<AnimatedFrame>& frames) {
  std::vector<FrameView> views;
  views.reserve(frames.size());
  for (const AnimatedFrame& frame : frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
  return views;
}

// Alpha is the fourth byte of each RGBA pixel, so the scan starts at index 3 and steps by 4. A
// single alpha of 254 anywhere makes the animation non-opaque; an empty list counts as opaque.
bool frames_opaque(std::span<const FrameView> frames) {
  for (const FrameView& frame : frames)
    for (std::size_t i = 3; i < frame.rgba.size(); i += 4)
      if (frame.rgba[i] != 255) return false;
  return true;
}

// The numeric value of the surface enum doubles as the encoder's target format, so renumbering
// SurfaceFormat would change what the OXA4 encoder is asked for.
std::uint8_t oxa4_target(SurfaceFormat surface) { return static_cast<std::uint8_t>(surface); }

// Whether JPEG frames are worth a try for this animation under this policy.
bool jpeg_alternative_allowed(AnimationPolicy policy, std::span<const FrameView> frames, std::uint16_t width,
                              std::uint16_t height, const CompiledResource& native, const AutoCodecConfig& config) {
  // Opacity counts twice: transparent frames need jpeg_a8_available under every policy, and Auto
  // and Speed refuse them further down even when it is set.
  const bool opaque = frames_opaque(frames);
  if (!config.allow_lossy || !config.jpeg_available || !(config.jpeg_a8_available || opaque)) return false;
  // This 64-pixel minimum stands before the Size shortcut, so Size is held to it as well whenever
  // hardware JPEG is configured.
  if (config.hardware_jpeg && (width < 64 || height < 64)) return false;
  if (policy == AnimationPolicy::Size) return true;
  // Auto and Speed take JPEG frames only where hardware decodes them and most pixels change.
  const std::uint64_t area = std::uint64_t{width} * height;
  // A total no larger than one frame's area leaves nothing after the first frame to judge.
  // Returning here also keeps the subtraction for the shown pixels above zero.
  if (native.total_pixels <= area) return false;
  // Both sides must be multiples of 16 and at least 128: 128x128 passes, while 136x128 fails
  // because 136 leaves a remainder of 8.
  if (width % 16 != 0 || height % 16 != 0 || width < 128 || height < 128) return false;
  if (!opaque || !config.hardware_jpeg || !config.animation_speed_hardware_jpeg) return false;
  // The first frame's area is taken off both counts, since it is drawn whole whatever follows.
  // With 160x160 frames the area is 25600; a total of 281600 and 204800 decoded pixels give 256000
  // shown and 179200 changed. That is exactly 70 percent, which still passes the comparison below.
  const std::uint64_t changed = native.decoded_pixels > area ? native.decoded_pixels - area : 0;
  const std::uint64_t shown = native.total_pixels - area;
  return sat_mul(shown, 70) <= sat_mul(changed, 100);
}

ImageError animation_decode_error(const std::filesystem::path& path, std::string message) {
  return ImageError{ImageError::Decode{path, std::move(message)}};
}

/// Every input of an animation compile besides its file, as one key text.
std::string animation_inputs_key(const AnimationCompileInput& input) {
  std::string key;
  // A new input field that affects the encoded result has to be added here, or two compiles that
  // differ only in that field would be given one shared result. A missing set of video options is
  // written as a dash so that it still takes its place in the key.
  for (const std::string& part :
       {std::to_string(input.width), std::to_string(input.height), std::to_string(static_cast<unsigned>(input.surface)),
        std::to_string(input.max_fps), std::to_string(input.jpeg_frames), std::to_string(input.jpeg_quality),
        std::to_string(static_cast<unsigned>(input.policy)), std::to_string(input.bound),
        auto_codec_config_debug_text(input.config), input.video ? video_options_key(*input.video) : std::string("-"),
        std::to_string(input.strip_allowed)})
    add_key_part(key, part);
  return key;
}

}  // namespace

// Videos go through the video decoder and are checked against frame_budget first; everything else
// is read whole and handed to extract_animated_frames, which applies its own caps and ignores
// frame_budget. On both routes each returned frame owns its pixels, so callers may rewrite them in
// place.
ImageResult<AnimatedFrames> decode_animated_source(const FileReads& reads, const std::filesystem::path& path,
                                                   std::uint16_t width, std::uint16_t height, SurfaceFormat surface,
                                                   std::uint16_t max_fps, std::uint32_t frame_budget,
                                                   const std::optional<VideoOptions>& video) {
  if (is_video_file(reads, path)) {
    // The budget is measured in the surface's bytes per pixel, 2 for RGB565 and 3 otherwise, not
    // in the 4 bytes of the decoded RGBA.
    const std::uint64_t frame_bytes = std::uint64_t{width} * height * (surface == SurfaceFormat::Rgb565 ? 2 : 3);
    // This comes before the budget check because that error stores the size as 32 bits:
    // 65535x65535 in RGB565 is 8589672450 bytes, which the cast would truncate.
    if (frame_bytes > 0xFFFFFFFFu)
      return std::unexpected(ImageError{ImageError::AnimationLimit{path, "decoded frame size exceeds u32"}});
    if (frame_bytes > frame_budget)
      return std::unexpected(
          ImageError{ImageError::AnimationBudget{path, static_cast<std::uint32_t>(frame_bytes),
                                                 frame_budget}});
    VideoOptions options;
    // Options given by the caller replace the defaults entirely, and max_fps is then not
    // consulted.
    if (video) options = *video;
    else options.max_fps = max_fps;  // 0 here means no cap, not the default cap of 30
    auto clip = decode_video_clip(reads, path, width, height, options);
    if (!clip) return std::unexpected(ImageError{ImageError::Video{std::move(clip.error())}});
    AnimatedFrames frames;
    frames.loop_count = clip->loop_count;
    frames.frames.reserve(clip->frames.size());
    for (VideoFrame& frame : clip->frames) frames.frames.push_back(AnimatedFrame{std::move(frame.rgba), frame.duration_ms});
    return frames;
  }
  auto file = read_tracked_file(reads, path, FileKind::Picture);
  if (!file) return std::unexpected(ImageError{ImageError::Io{path, std::move(file.error())}});
  return extract_animated_frames((*file)->bytes, width, height, path, max_fps);
}

// Shrinks the frames to one pixel wide when every row of every frame has a single colour, and to
// 1x1 when each frame is also one colour throughout. A 200x50 vertical gradient becomes 1x50; a
// fade between plain colours becomes 1x1, since frames may differ from one another. All checks run
// before anything is written, so a false result leaves the frames, width and height untouched.
bool collapse_uniform_rows(std::vector<AnimatedFrame>& frames, std::uint16_t& width, std::uint16_t& height) {
  if (width == 1 && height == 1) return false;
  const std::size_t row = std::size_t{width} * 4;
  bool solid = true;
  for (const AnimatedFrame& frame : frames) {
    // The size check also keeps the pixel reads below inside the buffer.
    if (frame.rgba.size() != row * height) return false;
    for (std::uint16_t y = 0; y < height; ++y) {
      const std::uint8_t* first = frame.rgba.data() + y * row;
      for (std::uint16_t x = 1; x < width; ++x)
        if (!std::equal(first, first + 4, first + std::size_t{x} * 4)) return false;
      // Each row's first pixel is compared with the top-left pixel of its own frame, so one frame
      // with two row colours is enough to keep the full height for all of them.
      if (!std::equal(first, first + 4, frame.rgba.data())) solid = false;
    }
  }
  // A column that is already one pixel wide and not solid has nothing left to give up, so it must
  // not be reported as collapsed.
  if (width == 1 && !solid) return false;
  for (AnimatedFrame& frame : frames) {
    std::vector<std::uint8_t> column;
    column.reserve(solid ? 4 : std::size_t{height} * 4);
    // One pixel per row is enough because the rest of the row equals it. At width 200 a row takes
    // 800 bytes, so the pixel for row 3 is copied from byte 2400.
    for (std::uint16_t y = 0; y < (solid ? 1 : height); ++y)
      column.insert(column.end(), frame.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                    frame.rgba.begin() + static_cast<std::ptrdiff_t>(y * row + 4));
    frame.rgba = std::move(column);
  }
  width = 1;
  if (solid) height = 1;
  return true;
}

// Makes the native encoding first, then a JPEG one if the policy and configuration allow it, and
// picks between them by payload size. The fallback is filled in one case: Size chose JPEG, and the
// native form is kept for later.
ImageResult<AnimationEncoding> encode_animation_with_policy(std::span<const FrameView> frames, std::uint16_t width,
                                                            std::uint16_t height, SurfaceFormat surface,
                                                            std::uint16_t loop_count, std::string_view name,
                                                            bool jpeg_frames, std::uint8_t jpeg_quality,
                                                            AnimationPolicy policy, const AutoCodecConfig& config) {
  NativeAnimationOptions options;
  options.surface = surface;
  options.loop_count = loop_count;
  // An explicit request for JPEG frames bypasses the policy: nothing is compared, and the quality
  // comes from the argument rather than from config.
  if (jpeg_frames) {
    options.jpeg_frames = true;
    options.jpeg_quality = jpeg_quality;
    auto encoded = encode_native_animation(frames, width, height, options, name);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    return AnimationEncoding{std::move(*encoded), std::nullopt};
  }
  const bool policy_driven =
      policy == AnimationPolicy::Auto || policy == AnimationPolicy::Speed || policy == AnimationPolicy::Size;
  options.lenient_patches = policy == AnimationPolicy::Speed;
  options.native_patches = policy_driven;
  options.native_min_savings_percent = policy == AnimationPolicy::Size ? 0 : config.min_savings_percent;
  // The native encoding has to exist before JPEG is considered, because jpeg_alternative_allowed
  // reads its pixel counts.
  auto native = encode_native_animation(frames, width, height, options, name);
  if (!native) return std::unexpected(std::move(native.error()));
  if (!policy_driven || !jpeg_alternative_allowed(policy, frames, width, height, *native, config))
    return AnimationEncoding{std::move(*native), std::nullopt};
  NativeAnimationOptions jpeg = options;
  jpeg.jpeg_frames = true;
  jpeg.jpeg_quality = config.jpeg_quality;
  jpeg.native_patches = false;
  auto encoded = encode_native_animation(frames, width, height, jpeg, name);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  const std::uint64_t n = native->payload.size(), j = encoded->payload.size();
  switch (policy) {
    case AnimationPolicy::Auto:
      // Auto takes JPEG when it is at least 20 percent smaller. Against a JPEG payload of 1000
      // bytes, a native one of 1249 is kept (4996 < 5000), and one of 1250 loses.
      if (4 * n < 5 * j) return AnimationEncoding{std::move(*native), std::nullopt};
      return AnimationEncoding{std::move(*encoded), std::nullopt};
    case AnimationPolicy::Speed:
      // Speed accepts a JPEG payload up to 10 percent larger than the native one. Against 1100
      // bytes of JPEG, native wins at 999 (10989 < 11000) but not at 1000.
      if (11 * n < 10 * j) return AnimationEncoding{std::move(*native), std::nullopt};
      return AnimationEncoding{std::move(*encoded), std::nullopt};
    default:
      // Just Size reaches this branch, since other policies returned earlier. JPEG must be
      // strictly smaller, so a tie keeps the native form.
      if (j < n) return AnimationEncoding{std::move(*encoded), std::move(*native)};
      return AnimationEncoding{std::move(*native), std::nullopt};
  }
}

ImageResult<CompiledResource> encode_animation(std::span<const FrameView> frames, std::uint16_t width,
                                               std::uint16_t height, SurfaceFormat surface, std::uint16_t loop_count,
                                               std::string_view name, bool jpeg_frames, std::uint8_t jpeg_quality,
                                               AnimationPolicy policy, const AutoCodecConfig& config) {
  auto encoding =
      encode_animation_with_policy(frames, width, height, surface, loop_count, name, jpeg_frames, jpeg_quality, policy, config);
  if (!encoding) return std::unexpected(std::move(encoding.error()));
  return std::move(encoding->chosen);
}

// Looks in the payload cache, and on a miss encodes the given frames and stores the result. The
// key describes how the frames were made instead of holding their pixels, so the caller must pass
// frames decoded from path with this same max_fps, surface and dithered flag. An empty optional
// means the encoder declined, which callers treat as a cue to go on without OXA4.
ImageResult<std::optional<CompiledResource>> compile_oxa4_animation(
    const FileReads& reads, std::span<const FrameView> frames, std::uint16_t width, std::uint16_t height,
    SurfaceFormat surface, std::uint16_t max_fps, std::optional<std::uint8_t> bound, bool dithered,
    const AutoCodecConfig& config, const std::filesystem::path& path, PayloadCache* cache) {
  const Oxa4EncodeOptions options{oxa4_target(surface), bound.has_value(), bound.value_or(0), config.deflate_zopfli};
  // A video's frames depend on ffmpeg as much as on the file: they are never cached.
  if (is_video_file(reads, path)) return encode_oxa4(frames, width, height, options, path);
  const std::string flag_true = "true", flag_false = "false";
  // A cap of 30 with bound 12, no zopfli and dithering gives "oxa4:30:Some(12):false:true".
  // Writing an absent bound as None keeps it apart from a bound of 0.
  const std::string key_text = "oxa4:" + std::to_string(max_fps) + ":" +
                               (bound ? "Some(" + std::to_string(*bound) + ")" : std::string("None")) + ":" +
                               (config.deflate_zopfli ? flag_true : flag_false) + ":" + (dithered ? flag_true : flag_false);
  PayloadCacheKey key{canonicalize_or_keep(reads, path), key_text, 0, width, height, 0,
                      static_cast<std::uint8_t>(surface)};
  if (cache != nullptr)
    if (PayloadCacheLookup found = payload_cache_lookup(reads, *cache, key, path); found.hit)
      return std::optional<CompiledResource>(std::move(*found.hit));
  auto file = read_tracked_file(reads, key.source_path, FileKind::Picture);
  if (!file) return std::unexpected(ImageError{ImageError::Io{path, file.error()}});
  // The length and checksum are filled in after a miss, from the bytes just read, so that the
  // stored entry is tied to the file's content.
  key.source_len = (*file)->bytes.size();
  key.source_crc = (*file)->crc32;
  auto encoded = encode_oxa4(frames, width, height, options, path);
  // Errors and declined encodings leave here uncached, which also guarantees that there is a
  // resource to dereference for the insert.
  if (!encoded || !*encoded || cache == nullptr) return encoded;
  const std::vector<CachedResource> left = payload_cache_insert(*cache, std::move(key), **encoded);
  return encoded;
}

namespace {

// Order matters here: sizes are checked, the source is decoded, then dithering and collapsing
// rewrite the frames, and only after that are views taken and encoders run. The chosen resource is
// returned with the other usable encodings attached as alternatives.
ImageResult<CompiledResource> compile_animation_here(const AnimationCompileInput& input) {
  const std::filesystem::path& path = input.path;
  if (input.width < 1 || input.height < 1) return std::unexpected(ImageError{ImageError::ZeroSize{path}});
  if (input.surface == SurfaceFormat::Argb8888)
    return std::unexpected(ImageError{ImageError::Format{
        CatalogError{CatalogError::UnknownEnumValue{"pixel_format", "animations need an RGB565 or RGB888 profile"}}}});
  // The range check must precede the narrowing casts: a width of 65536 would otherwise become 0.
  if (input.width > 65535 || input.height > 65535) return std::unexpected(ImageError{ImageError::SizeRange{path}});
  const auto full_w = static_cast<std::uint16_t>(input.width), full_h = static_cast<std::uint16_t>(input.height);
  auto decoded = decode_animated_source(input.reads, path, full_w, full_h, input.surface, input.max_fps,
                                        input.config.animation_frame_budget_bytes, input.video);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  std::vector<AnimatedFrame>& frames = decoded->frames;
  if (frames.empty()) return std::unexpected(animation_decode_error(path, "The end of the image has been reached"));

  bool dithered = false;
  // The flag takes the dither function's result, not merely the fact that dithering was asked for.
  // Dithering comes before the collapse so that rows are compared in their final pixels.
  if (input.config.image_dither && !input.jpeg_frames && input.surface == SurfaceFormat::Rgb565)
    dithered = dither_animation_frames_rgb565(frames, full_w, full_h);
  std::uint16_t width = full_w, height = full_h;
  bool strip = false;
  // A collapse changes width and height to those of the strip, while full_w and full_h keep the
  // drawn size that is recorded as reserved_size later.
  if (input.policy == AnimationPolicy::Size && input.strip_allowed && !input.jpeg_frames)
    strip = collapse_uniform_rows(frames, width, height);
  const std::vector<FrameView> views = views_of(frames);
  if (input.policy == AnimationPolicy::Oxa4 || input.policy == AnimationPolicy::Oxa4Bounded) {
    const std::optional<std::uint8_t> bound =
        input.policy == AnimationPolicy::Oxa4Bounded ? std::optional<std::uint8_t>(input.bound) : std::nullopt;
    auto oxa4 = compile_oxa4_animation(input.reads, views, width, height, input.surface, input.max_fps, bound, dithered,
                                       input.config, path, input.payload_cache);
    if (!oxa4) return std::unexpected(std::move(oxa4.error()));
    // When OXA4 is declined, control falls through to the native encoding. These two policies are
    // not policy-driven, so that result gets no JPEG trial and no alternatives.
    if (*oxa4) return std::move(**oxa4);
  }
  AutoCodecConfig config = input.config;
  // Clearing allow_lossy makes jpeg_alternative_allowed refuse at once, so pixels already dithered
  // for RGB565 or reduced to a strip are not put through lossy compression.
  if (dithered || strip) config.allow_lossy = false;
  auto encoding = encode_animation_with_policy(views, width, height, input.surface, decoded->loop_count,
                                               display_path(path), input.jpeg_frames, input.jpeg_quality, input.policy,
                                               config);
  if (!encoding) return std::unexpected(std::move(encoding.error()));
  const auto finish = [&](CompiledResource& resource) {
    resource.dithered = dithered;
    if (strip) resource.reserved_size = std::pair{full_w, full_h};
  };
  CompiledResource chosen = std::move(encoding->chosen);
  finish(chosen);
  if (encoding->fallback) finish(*encoding->fallback);
  const bool policy_driven = input.policy == AnimationPolicy::Auto || input.policy == AnimationPolicy::Speed ||
                             input.policy == AnimationPolicy::Size;
  if (!input.jpeg_frames && policy_driven) {
    // If Size chose JPEG, the spans are built on the native form held in fallback; otherwise they
    // are built on the chosen resource. The fallback must therefore stay in place until this call
    // is done.
    auto spans = encode_span_animation(views, encoding->fallback ? *encoding->fallback : chosen);
    if (!spans) return std::unexpected(std::move(spans.error()));
    if (*spans) chosen.alternatives.push_back(std::move(**spans));
  }
  // Strips are left out because the OXA4 cache key has no mark for a collapse: a strip would share
  // its key with a request for the same source drawn at the strip's size.
  if (input.config.animation_oxa4 && input.policy == AnimationPolicy::Size && !strip) {
    auto oxa4 = compile_oxa4_animation(input.reads, views, width, height, input.surface, input.max_fps, std::nullopt,
                                       dithered, input.config, path, input.payload_cache);
    if (!oxa4) return std::unexpected(std::move(oxa4.error()));
    if (*oxa4) chosen.alternatives.push_back(std::move(**oxa4));
  }
  if (encoding->fallback) chosen.alternatives.push_back(std::move(*encoding->fallback));
  return chosen;
}

}  // namespace

// The store is keyed by the source file together with the text of all other inputs, so asking for
// another size or policy leads to a separate compile.
ImageResult<CompiledResource> compile_animation_resource(const AnimationCompileInput& input) {
  // Several scenes (and a project's registry copy in each) ask for the same animation: the
  // first compiles it, the others wait for it and take a copy. The encoded result is kept,
  // never the decoded frames, which can reach the video byte budget for every clip.
  return shared_or_made<SharedAnimations>(input.reads, input.shared, input.path,
                                                       animation_inputs_key(input),
                                                       [&] { return compile_animation_here(input); });
}

// Runs the ordinary compile with a fixed configuration in place of a project's and returns the
// chosen encoding alone.
ImageResult<CompiledResource> probe_animation_resource(const FileReads& reads, const std::filesystem::path& path,
                                                       std::int64_t width, std::int64_t height, SurfaceFormat surface,
                                                       std::uint16_t max_fps, bool jpeg_frames,
                                                       std::uint8_t jpeg_quality) {
  AutoCodecConfig config;
  config.policy = ImageCodecPolicy::Default;
  config.image_dither = false;
  config.cache_enabled = true;
  config.allow_lossy = true;
  // For a video this budget admits an RGB888 frame of 1024x682 (2095104 bytes) but not one of
  // 1024x683 (2098176 bytes).
  config.animation_frame_budget_bytes = 2097152;
  // This quality applies to JPEG frames tried by the policy; frames requested through jpeg_frames
  // use the jpeg_quality argument.
  config.jpeg_quality = 85;
  AnimationCompileInput input;
  input.path = path;
  input.reads = reads;
  input.width = width;
  input.height = height;
  input.surface = surface;
  input.max_fps = max_fps;
  input.jpeg_frames = jpeg_frames;
  input.jpeg_quality = jpeg_quality;
  input.config = config;
  auto compiled = compile_animation_resource(input);
  if (!compiled) return compiled;
  compiled->alternatives.clear();
  return compiled;
}

}  // namespace kav
