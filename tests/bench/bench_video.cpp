// Cases for the video import of a 2-second 240 x 240 clip that ffmpeg makes from its test
// source (made once per size, not timed): "video-import" is the whole import from file to
// animation resource, "video-decode" is ffmpeg's share (starting it, decoding and reading the
// frames back) and "video-encode" is ours (the native animation encoding of those frames).
// Sizes are the clip's frame rates, so the per-frame column reads as time per frame.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/project/codec_policy.h"
#include "compiler/project/profile.h"
#include "compiler/video/video_tools.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

constexpr std::uint16_t kSide = 240;
const std::vector<std::size_t> kRates = {10, 20, 30};

/// A 2-second clip at `rate` frames per second; an empty path when ffmpeg cannot make one.
std::filesystem::path make_clip(std::size_t rate) {
  const std::filesystem::path path = std::filesystem::path(bench_temp_dir()) / "clip.mp4";
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=240x240:rate=" + std::to_string(rate) +
                              " -t 2 -pix_fmt yuv420p '" + path.string() + "' </dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return path;
}

VideoOptions uncapped() {
  VideoOptions options;
  options.max_fps = 0;
  return options;
}

BenchRun missing_clip() {
  return {0, [] { return std::string("ffmpeg could not make the clip"); }};
}

std::size_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(size);
}

BenchRun import_run(std::size_t rate) {
  const std::filesystem::path clip = make_clip(rate);
  if (clip.empty()) return missing_clip();
  return {file_size_or_zero(clip), [clip] {
            AnimationCompileInput input;
            input.path = clip;
            input.width = kSide;
            input.height = kSide;
            input.surface = SurfaceFormat::Rgb565;
            input.video = uncapped();
            // The default host target's codec settings, frame budget included, as a scene
            // compile passes them.
            input.config = auto_codec_config(default_host_profile(PixelFormat::Rgb565));
            auto compiled = compile_animation_resource(input);
            return compiled ? std::to_string(compiled->frame_count) + " frames, " +
                                  std::to_string(compiled->payload.size()) + " payload bytes"
                            : compiled.error().message();
          }};
}

BenchRun decode_run(std::size_t rate) {
  const std::filesystem::path clip = make_clip(rate);
  if (clip.empty()) return missing_clip();
  return {file_size_or_zero(clip), [clip] {
            auto frames = decode_video_clip(FileReads(), clip, kSide, kSide, uncapped());
            return frames ? std::to_string(frames->frames.size()) + " frames" : frames.error().message();
          }};
}

BenchRun encode_run(std::size_t rate) {
  const std::filesystem::path clip = make_clip(rate);
  if (clip.empty()) return missing_clip();
  auto decoded = decode_video_clip(FileReads(), clip, kSide, kSide, uncapped());
  if (!decoded) return {0, [message = decoded.error().message()] { return message; }};
  auto frames = std::make_shared<VideoClip>(std::move(*decoded));
  return {file_size_or_zero(clip), [frames] {
            std::vector<FrameView> views;
            for (const VideoFrame& frame : frames->frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
            auto encoded = encode_native_animation(views, kSide, kSide, NativeAnimationOptions{}, "clip.mp4");
            return encoded ? std::to_string(encoded->payload.size()) + " payload bytes" : encoded.error().message();
          }};
}

}  // namespace

std::vector<BenchCase> video_bench_cases() {
  return {{"video-import", "fps", kRates, import_run},
          {"video-decode", "fps", kRates, decode_run},
          {"video-encode", "fps", kRates, encode_run}};
}

}  // namespace kav::bench
