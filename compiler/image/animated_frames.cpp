// Animated sources as one uniform frame list at the size the caller asks for,
// with per-frame durations and an optional frame-rate cap, and the standalone
// OXA4 export built on it. The maker's containers are read by the animation
// area; animated GIF, PNG and WebP files by the picture decoders, frame by
// frame onto their canvas. The canvas, the number of frames and the frames
// kept are held within their caps before anything is allocated for them, so
// neither a file of 100,000 frames nor a tiny animation scaled up to a large
// size can ask for unbounded memory.

#include "compiler/image/image.h"

#include <algorithm>

#include "compiler/image/decoders.h"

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

constexpr std::string_view kFrameCapReason =
    "the frames exceed the 256 MiB decoded RGBA limit; split the animation or reduce its dimensions";
constexpr std::string_view kFrameCountReason = "the animation has more than 65535 frames";
constexpr std::string_view kOxa4SizeReason = "OXA4 dimensions must fit 1024x1024; resize the output";
constexpr std::string_view kOxa4LimitReason = "OXA4 needs 1 to 10000 frames and a file at most 32 MiB";
constexpr std::uint16_t kOxa4MaxSide = 1024;

ImageError decode_failure(const std::filesystem::path& path, std::string message) {
  return ImageError{ImageError::Decode{path, std::move(message)}};
}

ImageError limit_failure(const std::filesystem::path& path, std::string_view reason) {
  return ImageError{ImageError::AnimationLimit{path, std::string(reason)}};
}

// Collects the frames of one animated source at the requested size: the frame-rate cap
// folds a frame into the one kept before it, the frame count and the kept frames' bytes are
// held within their caps before a frame is resized or stored.
class FrameCollector {
 public:
  FrameCollector(std::uint16_t width, std::uint16_t height, const std::filesystem::path& path, std::uint16_t max_fps)
      : width_(width), height_(height), path_(path), min_interval_(max_fps > 0 ? 1000u / max_fps : 0) {}

  /// Adds one source frame of source_w x source_h RGBA pixels; `pixels` is moved from when no
  /// resize is needed. False once a cap was passed (error() tells which).
  bool add(std::vector<std::uint8_t>&& pixels, std::uint32_t source_w, std::uint32_t source_h,
           std::uint64_t duration) {
    if (++seen_ > kMaxAnimationSourceFrames) return refuse(limit_failure(path_, kFrameCountReason));
    duration = std::max<std::uint64_t>(duration, 1);
    std::vector<AnimatedFrame>& kept = frames_.frames;
    if (min_interval_ > 0 && !kept.empty() && kept.back().duration_ms < min_interval_) {
      kept.back().duration_ms += duration;
      return true;
    }
    const std::uint64_t frame_bytes = std::uint64_t{width_} * height_ * 4;
    if (frame_bytes * (kept.size() + 1) > kMaxDecodedAnimationBytes) return refuse(limit_failure(path_, kFrameCapReason));
    AnimatedFrame frame;
    frame.duration_ms = duration;
    if (source_w == width_ && source_h == height_) {
      pixels.resize(frame_bytes);
      frame.rgba = std::move(pixels);
    } else {
      DecodedImage source{source_w, source_h, ChannelLayout::Rgba, std::move(pixels)};
      source.samples.resize(std::size_t{source_w} * source_h * 4);
      frame.rgba = resize_lanczos3(source, width_, height_).samples;
    }
    kept.push_back(std::move(frame));
    return true;
  }

  [[nodiscard]] const std::optional<ImageError>& error() const { return error_; }
  [[nodiscard]] AnimatedFrames take(std::uint16_t loop_count) {
    frames_.loop_count = loop_count;
    return std::move(frames_);
  }

 private:
  bool refuse(ImageError error) {
    error_ = std::move(error);
    return false;
  }

  std::uint16_t width_, height_;
  const std::filesystem::path& path_;
  std::uint32_t min_interval_;
  std::uint64_t seen_ = 0;
  AnimatedFrames frames_;
  std::optional<ImageError> error_;
};

ImageResult<AnimatedFrames> container_frames(std::span<const std::uint8_t> bytes, FrameCollector& collector,
                                             const std::filesystem::path& path) {
  auto animation = decode_oxa_container(bytes);
  if (!animation) return std::unexpected(decode_failure(path, std::move(animation.error())));
  const std::uint32_t source_w = animation->info.width, source_h = animation->info.height;
  const std::size_t expected = std::size_t{source_w} * source_h * 4;
  for (const OxaFrame& frame : animation->frames)
    if (frame.rgba.size() < expected) return std::unexpected(decode_failure(path, "OXA frame pixel buffer mismatch"));
  for (OxaFrame& frame : animation->frames)
    if (!collector.add(std::move(frame.rgba), source_w, source_h, frame.duration_ms)) return std::unexpected(*collector.error());
  // The maker's containers carry no loop count: they play forever.
  return collector.take(0);
}

// A frame's delay in whole milliseconds, at least 1; a zero denominator means 100 ms.
std::uint64_t delay_ms(const CanvasFrame& frame) {
  if (frame.delay_denominator == 0) return 100;
  return std::max<std::uint64_t>(frame.delay_numerator / frame.delay_denominator, 1);
}

}  // namespace

const OxaContainerReader& animation_container_reader() {
  static const AnimationContainerReader reader;
  return reader;
}

ImageResult<AnimatedFrames> extract_animated_frames(std::span<const std::uint8_t> bytes, std::uint16_t width,
                                                    std::uint16_t height, const std::filesystem::path& path,
                                                    std::uint16_t max_fps) {
  FrameCollector collector(width, height, path, max_fps);
  if (is_oxa_container(bytes)) return container_frames(bytes, collector, path);
  const CanvasFrameVisitor visit = [&](const CanvasFrame& frame) {
    return collector.add(std::vector<std::uint8_t>(frame.rgba.begin(), frame.rgba.end()), frame.width, frame.height,
                         delay_ms(frame));
  };
  bool png = false;
  CanvasWalkResult walk = walk_gif_frames(bytes, kMaxDecodedAnimationBytes, visit);
  if (!walk) {
    walk = walk_apng_frames(bytes, kMaxDecodedAnimationBytes, visit);
    png = walk.has_value();
  }
  if (!walk) walk = walk_webp_frames(bytes, kMaxDecodedAnimationBytes, visit);
  if (!walk) return std::unexpected(decode_failure(path, "not an animated image"));
  if (collector.error()) return std::unexpected(*collector.error());
  if (!*walk) return std::unexpected(decode_failure(path, std::move(walk->error())));
  const std::uint32_t loops = (*walk)->loop_count;
  if (png && loops > 0xFFFF) return std::unexpected(limit_failure(path, "loop count exceeds 65535"));
  return collector.take(static_cast<std::uint16_t>(std::min<std::uint32_t>(loops, 0xFFFF)));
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
  auto bytes = fs_read(path, FileKind::Picture);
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
