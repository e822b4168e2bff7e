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
  std::expected<OxaContainerInfo, std::string> visit(std::span<const std::uint8_t> bytes,
                                                     const OxaFrameVisitor& visit) const override {
    return visit_oxa_container_frames(bytes, visit);
  }
};

constexpr std::string_view kFrameCapReason =
    "the frames exceed the 256 MiB decoded RGBA limit; split the animation or reduce its dimensions";
constexpr std::string_view kFrameCountReason = "the animation has more than 65535 frames";
constexpr std::string_view kOxa4SizeReason = "OXA4 dimensions must fit 1024x1024; resize the output";
constexpr std::string_view kOxa4LimitReason = "OXA4 needs 1 to 10000 frames and a file at most 32 MiB";
constexpr std::uint16_t kOxa4MaxSide = 1024;
/// The changed rectangles a frame collector keeps apart before it joins them.
constexpr std::size_t kMaxUnmadeRects = 8;

CanvasRect bounding_rect(const CanvasRect& a, const CanvasRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const std::uint32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  const std::uint64_t right = std::max(std::uint64_t{a.x} + a.width, std::uint64_t{b.x} + b.width);
  const std::uint64_t bottom = std::max(std::uint64_t{a.y} + a.height, std::uint64_t{b.y} + b.height);
  return CanvasRect{x, y, static_cast<std::uint32_t>(right - x), static_cast<std::uint32_t>(bottom - y)};
}

ImageError decode_failure(const std::filesystem::path& path, std::string message) {
  return ImageError{ImageError::Decode{path, std::move(message)}};
}

ImageError limit_failure(const std::filesystem::path& path, std::string_view reason) {
  return ImageError{ImageError::AnimationLimit{path, std::string(reason)}};
}

/// How a collector stores a frame whose pixels are those of the frame made before it.
enum class Repeats {
  Copied,  ///< with its own copy, as every caller of extract_animated_frames gets them
  Shared,  ///< without pixels: the reader takes the last frame that has them
};

// Collects the frames of one animated source at the requested size: the frame-rate cap
// folds a frame into the one kept before it, the frame count and the kept frames' bytes are
// held within their caps before a frame is resized or stored. A source frame that changed only
// inside a rectangle is resized only where that rectangle reaches, from the frame made before.
class FrameCollector {
 public:
  FrameCollector(std::uint16_t width, std::uint16_t height, const std::filesystem::path& path, std::uint16_t max_fps,
                 Repeats repeats)
      : width_(width), height_(height), path_(path), min_interval_(max_fps > 0 ? 1000u / max_fps : 0),
        repeats_(repeats) {}

  /// Adds one source frame of source_w x source_h RGBA pixels (at least that many bytes,
  /// borrowed for the call) that differs from the source frame before only inside `changed`
  /// (none: anywhere). False once a cap was passed (error() tells which).
  bool add(std::span<const std::uint8_t> pixels, std::uint32_t source_w, std::uint32_t source_h,
           std::uint64_t duration, const std::optional<std::vector<CanvasRect>>& changed) {
    if (++seen_ > kMaxAnimationSourceFrames) return refuse(limit_failure(path_, kFrameCountReason));
    duration = std::max<std::uint64_t>(duration, 1);
    note_changes(changed ? *changed : std::vector<CanvasRect>{CanvasRect{0, 0, source_w, source_h}});
    std::vector<AnimatedFrame>& kept = frames_.frames;
    if (min_interval_ > 0 && !kept.empty() && kept.back().duration_ms < min_interval_) {
      kept.back().duration_ms += duration;
      return true;
    }
    // The cap counts every frame kept, shared or not, so that both forms refuse alike.
    const std::uint64_t frame_bytes = std::uint64_t{width_} * height_ * 4;
    if (frame_bytes * (kept.size() + 1) > kMaxDecodedAnimationBytes) return refuse(limit_failure(path_, kFrameCapReason));
    AnimatedFrame frame;
    frame.duration_ms = duration;
    if (repeats_ == Repeats::Shared && !kept.empty() && unmade_.empty()) {
      kept.push_back(std::move(frame));
      return true;
    }
    if (source_w == width_ && source_h == height_) {
      frame.rgba.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(frame_bytes));
    } else {
      if (!resizer_) resizer_.emplace(source_w, source_h, width_, height_);
      // The first frame starts from the resize of a clear source: zero bytes.
      DecodedImage made{width_, height_, ChannelLayout::Rgba,
                        kept.empty() ? std::vector<std::uint8_t>(frame_bytes, 0) : kept[last_made_].rgba};
      resizer_->update(pixels, unmade_, made);
      frame.rgba = std::move(made.samples);
    }
    unmade_.clear();
    last_made_ = kept.size();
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
  // What changed since the last frame made, the frames folded into it included. Past a few
  // rectangles they become the one that holds them all.
  void note_changes(const std::vector<CanvasRect>& changes) {
    unmade_.insert(unmade_.end(), changes.begin(), changes.end());
    if (unmade_.size() <= kMaxUnmadeRects) return;
    CanvasRect all = unmade_.front();
    for (const CanvasRect& rect : unmade_) all = bounding_rect(all, rect);
    unmade_.assign(1, all);
  }

  std::uint16_t width_, height_;
  const std::filesystem::path& path_;
  std::uint32_t min_interval_;
  std::uint64_t seen_ = 0;
  std::vector<CanvasRect> unmade_;  ///< the source's changes not yet in a made frame
  std::optional<CanvasResizer> resizer_;  ///< made with the first frame that needs resizing
  Repeats repeats_;
  std::size_t last_made_ = 0;  ///< the last kept frame that holds pixels
  AnimatedFrames frames_;
  std::optional<ImageError> error_;
};

ImageResult<AnimatedFrames> container_frames(std::span<const std::uint8_t> bytes, FrameCollector& collector,
                                             const std::filesystem::path& path) {
  std::optional<ImageError> failure;
  auto info = visit_oxa_container_frames(bytes, [&](const VisitedFrame& frame) {
    if (frame.rgba.size() < std::size_t{frame.width} * frame.height * 4) {
      failure = decode_failure(path, "OXA frame pixel buffer mismatch");
      return false;
    }
    // A repeated record changes nothing.
    const auto changed = frame.repeat ? std::optional(std::vector<CanvasRect>{}) : std::nullopt;
    if (collector.add(frame.rgba, frame.width, frame.height, frame.duration_ms, changed)) return true;
    failure = *collector.error();
    return false;
  });
  if (!info) return std::unexpected(decode_failure(path, std::move(info.error())));
  if (failure) return std::unexpected(std::move(*failure));
  // The maker's containers carry no loop count: they play forever.
  return collector.take(0);
}

// A frame's delay in whole milliseconds, at least 1; a zero denominator means 100 ms.
std::uint64_t delay_ms(const CanvasFrame& frame) {
  if (frame.delay_denominator == 0) return 100;
  return std::max<std::uint64_t>(frame.delay_numerator / frame.delay_denominator, 1);
}

// extract_animated_frames, with repeated frames stored as `repeats` says.
ImageResult<AnimatedFrames> collect_frames(std::span<const std::uint8_t> bytes, std::uint16_t width,
                                           std::uint16_t height, const std::filesystem::path& path,
                                           std::uint16_t max_fps, Repeats repeats) {
  FrameCollector collector(width, height, path, max_fps, repeats);
  if (is_oxa_container(bytes)) return container_frames(bytes, collector, path);
  const CanvasFrameVisitor visit = [&](const CanvasFrame& frame) {
    return collector.add(frame.rgba, frame.width, frame.height, delay_ms(frame), frame.changed);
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

}  // namespace

const OxaContainerReader& animation_container_reader() {
  static const AnimationContainerReader reader;
  return reader;
}

ImageResult<AnimatedFrames> extract_animated_frames(std::span<const std::uint8_t> bytes, std::uint16_t width,
                                                    std::uint16_t height, const std::filesystem::path& path,
                                                    std::uint16_t max_fps) {
  return collect_frames(bytes, width, height, path, max_fps, Repeats::Copied);
}

ImageResult<Oxa4Export> export_oxa4(const FileReads& reads, const std::filesystem::path& path,
                                    std::optional<std::uint16_t> width, std::optional<std::uint16_t> height,
                                    std::uint8_t target_format, std::uint16_t max_fps) {
  if (!width || !height) {
    auto size = read_image_dimensions(reads, path, &animation_container_reader());
    if (!size) return std::unexpected(std::move(size.error()));
    if (!width) width = static_cast<std::uint16_t>(std::min<std::uint32_t>(size->width, 0xFFFF));
    if (!height) height = static_cast<std::uint16_t>(std::min<std::uint32_t>(size->height, 0xFFFF));
  }
  if (*width == 0 || *height == 0) return std::unexpected(ImageError{ImageError::ZeroSize{path}});
  if (*width > kOxa4MaxSide || *height > kOxa4MaxSide) return std::unexpected(limit_failure(path, kOxa4SizeReason));
  auto bytes = fs_read(reads, path, FileKind::Picture);
  if (!bytes) return std::unexpected(ImageError{ImageError::Io{path, std::move(bytes.error())}});
  // The encoder only reads the frames, so a repeated frame is a second view of the pixels
  // before it rather than a copy: an animation that shows one picture many times holds it once.
  auto frames = collect_frames(*bytes, *width, *height, path, max_fps, Repeats::Shared);
  if (!frames) return std::unexpected(std::move(frames.error()));
  std::vector<FrameView> views;
  views.reserve(frames->frames.size());
  for (const AnimatedFrame& frame : frames->frames)
    views.push_back(FrameView{frame.rgba.empty() ? views.back().rgba : frame.rgba, frame.duration_ms});
  auto encoded = encode_oxa4(views, *width, *height, Oxa4EncodeOptions{target_format}, path);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  if (!*encoded) return std::unexpected(limit_failure(path, kOxa4LimitReason));
  CompiledResource& resource = **encoded;
  return Oxa4Export{std::move(resource.payload), resource.frame_count, resource.width, resource.height,
                    resource.alpha_mode};
}

}  // namespace kav
