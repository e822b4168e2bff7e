// Animated sources as one uniform frame list at the size the caller asks for,
// with per-frame durations and an optional frame-rate cap, and the standalone
// OXA4 export built on it. The maker's containers are read by the animation
// area; frames of animated GIF, PNG and WebP files are not read in this build.
// The frames kept are held within the animation area's decoded-size cap,
// checked before each frame is resized, so a tiny animation scaled up to a
// large size cannot ask for unbounded memory.

#include "compiler/image/image.h"

#include <algorithm>

#include "compiler/filesystem/filesystem.h"

namespace kav {
namespace {

/// The animation area's container reader behind the interface the image compilers take.
class AnimationContainerReader final : public OxaContainerReader {
 public:
  std::expected<OxaContainerInfo, std::string> summarize(std::span<const std::uint8_t> bytes) const override {
    return summarize_oxa_container(bytes);
  }
  std::expected<OxaAnimation, std::string> decode(std::span<const std::uint8_t> bytes) const override {
    return decode_oxa_container(bytes);
  }
};

constexpr std::string_view kNoAnimatedImages = "animated GIF, PNG and WebP frames cannot be read in this build";
constexpr std::string_view kFrameCapReason =
    "the frames exceed the 256 MiB decoded RGBA limit; split the animation or reduce its dimensions";
constexpr std::string_view kOxa4SizeReason = "OXA4 dimensions must fit 1024x1024; resize the output";
constexpr std::string_view kOxa4LimitReason = "OXA4 needs 1 to 10000 frames and a file at most 32 MiB";
constexpr std::uint16_t kOxa4MaxSide = 1024;

ImageError decode_failure(const std::filesystem::path& path, std::string message) {
  return ImageError{ImageError::Decode{path, std::move(message)}};
}

ImageError limit_failure(const std::filesystem::path& path, std::string_view reason) {
  return ImageError{ImageError::AnimationLimit{path, std::string(reason)}};
}

}  // namespace

const OxaContainerReader& animation_container_reader() {
  static const AnimationContainerReader reader;
  return reader;
}

ImageResult<AnimatedFrames> extract_animated_frames(std::span<const std::uint8_t> bytes, std::uint16_t width,
                                                    std::uint16_t height, const std::filesystem::path& path,
                                                    std::uint16_t max_fps) {
  if (!is_oxa_container(bytes)) return std::unexpected(decode_failure(path, std::string(kNoAnimatedImages)));
  auto animation = decode_oxa_container(bytes);
  if (!animation) return std::unexpected(decode_failure(path, std::move(animation.error())));
  const std::uint32_t min_interval = max_fps > 0 ? 1000u / max_fps : 0;
  const std::uint32_t source_w = animation->info.width, source_h = animation->info.height;
  const std::size_t expected = std::size_t{source_w} * source_h * 4;
  // Which frames are kept follows from the durations alone, so the frames' size is checked
  // against the cap before any of them is resized.
  std::vector<std::uint64_t> kept_durations;
  std::vector<std::size_t> kept_sources;
  for (std::size_t i = 0; i < animation->frames.size(); ++i) {
    if (animation->frames[i].rgba.size() < expected)
      return std::unexpected(decode_failure(path, "OXA frame pixel buffer mismatch"));
    const std::uint64_t duration = std::max<std::uint64_t>(animation->frames[i].duration_ms, 1);
    // A kept frame absorbs the frames after it until it lasts the minimum interval.
    if (min_interval > 0 && !kept_durations.empty() && kept_durations.back() < min_interval) {
      kept_durations.back() += duration;
      continue;
    }
    kept_durations.push_back(duration);
    kept_sources.push_back(i);
  }
  if (std::uint64_t{width} * height * 4 * kept_sources.size() > kMaxDecodedAnimationBytes)
    return std::unexpected(limit_failure(path, kFrameCapReason));
  AnimatedFrames out;
  out.frames.reserve(kept_sources.size());
  for (std::size_t k = 0; k < kept_sources.size(); ++k) {
    OxaFrame& frame = animation->frames[kept_sources[k]];
    AnimatedFrame kept;
    kept.duration_ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(kept_durations[k], UINT32_MAX));
    if (source_w == width && source_h == height) {
      frame.rgba.resize(expected);
      kept.rgba = std::move(frame.rgba);
    } else {
      DecodedImage source{source_w, source_h, ChannelLayout::Rgba, std::move(frame.rgba)};
      source.samples.resize(expected);
      kept.rgba = resize_lanczos3(source, width, height).samples;
    }
    out.frames.push_back(std::move(kept));
  }
  return out;
}

ImageResult<Oxa4Export> export_oxa4(const std::filesystem::path& path, std::optional<std::uint16_t> width,
                                    std::optional<std::uint16_t> height, std::uint8_t target_format,
                                    std::uint16_t max_fps) {
  if (!width || !height) {
    auto size = read_image_dimensions(path, &animation_container_reader());
    if (!size) return std::unexpected(std::move(size.error()));
    if (!width) width = static_cast<std::uint16_t>(std::min<std::uint32_t>(size->width, 0xFFFF));
    if (!height) height = static_cast<std::uint16_t>(std::min<std::uint32_t>(size->height, 0xFFFF));
  }
  if (*width == 0 || *height == 0) return std::unexpected(ImageError{ImageError::ZeroSize{path}});
  if (*width > kOxa4MaxSide || *height > kOxa4MaxSide) return std::unexpected(limit_failure(path, kOxa4SizeReason));
  auto bytes = fs_read(path);
  if (!bytes) return std::unexpected(ImageError{ImageError::Io{path, std::move(bytes.error())}});
  auto frames = extract_animated_frames(*bytes, *width, *height, path, max_fps);
  if (!frames) return std::unexpected(std::move(frames.error()));
  std::vector<FrameView> views;
  views.reserve(frames->frames.size());
  for (const AnimatedFrame& frame : frames->frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
  auto encoded = encode_oxa4(views, *width, *height, Oxa4EncodeOptions{target_format}, path);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  if (!*encoded) return std::unexpected(limit_failure(path, kOxa4LimitReason));
  CompiledResource& resource = **encoded;
  return Oxa4Export{std::move(resource.payload), resource.frame_count, resource.width, resource.height,
                    resource.alpha_mode};
}

}  // namespace kav
