// What an asset file is, answered from its headers through the decoders a compile uses, so
// the answer matches what a build would accept: a video (through ffprobe), a font, an SVG
// drawing, one of the maker's animation containers or a picture. With validation the content
// is decoded too (and animations compile a small sample), so a broken file shows up before
// a build does. Nothing is written.

#include "compiler/authoring/authoring.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/read_confinement.h"
#include "compiler/font/font.h"
#include "compiler/image/image.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/vector/vector.h"
#include "compiler/video/video_tools.h"

namespace kav {
namespace {

using json = nlohmann::json;

struct MimeRow {
  std::string_view format;  ///< as the picture probe names it
  std::string_view mime;
};

// The picture formats the decoders read, with the types agents are told.
constexpr std::array<MimeRow, 5> kPictureMimeTypes{{
    {"PNG", "image/png"}, {"JPEG", "image/jpeg"}, {"GIF", "image/gif"}, {"WebP", "image/webp"}, {"BMP", "image/bmp"}}};

constexpr std::array<std::string_view, 4> kFontExtensions{"ttf", "otf", "woff", "woff2"};

// The side of a sample an animated file is compiled at to prove it decodes.
constexpr std::uint16_t kSampleSide = 64;

std::unexpected<std::string> probe_failure(std::string message) { return std::unexpected(std::move(message)); }

/// A file that cannot be read is named: the system's text alone does not say which.
std::unexpected<std::string> read_failure(const std::filesystem::path& path, const Error& error) {
  return probe_failure("cannot read " + display_path(path) + ": " + error.message);
}

std::optional<std::string> lower_extension(const std::filesystem::path& path) {
  std::optional<std::string> extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
  return to_ascii_lowercase(*extension);
}

AuthoringResult video_info(const std::filesystem::path& path, bool validate, const AssetProbeServices& services) {
  const auto refused = [&](const VideoError& error) { return probe_failure(error.message()); };
  if (auto native = require_native_video_import(services.reads, path); !native) return refused(native.error());
  // ffprobe reads only the project's own files.
  if (services.project_root && !path_inside_root(path, *services.project_root))
    return refused(VideoError{path, "input must lie inside the project"});
  auto probe = probe_video(services.reads, path);
  if (!probe) return refused(probe.error());
  if (validate) {
    if (services.videos == nullptr)
      return refused(VideoError{path, "decoding a sample is not available here"});
    if (auto sample = services.videos->decode_sample(services.reads, path); !sample) return refused(sample.error());
  }
  return json{{"animated", true}, {"height", probe->height}, {"kind", "video"}, {"width", probe->width}};
}

AuthoringResult font_info(const FileReads& reads, const std::filesystem::path& path) {
  auto bytes = fs_read(reads, path, FileKind::Font);
  if (!bytes) return read_failure(path, bytes.error());
  const auto starts = [&](std::string_view signature) {
    return bytes->size() >= 4 && std::equal(signature.begin(), signature.end(), bytes->begin(),
                                            [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  const bool signed_font = starts(std::string_view("\x00\x01\x00\x00", 4)) || starts("true") || starts("OTTO") ||
                           starts("ttcf");
  if (!signed_font || !font_face_opens(*bytes)) return probe_failure("Font format is invalid or unsupported by KAVC");
  return json{{"kind", "font"}};
}

AuthoringResult svg_info(const FileReads& reads, const std::filesystem::path& path, bool validate) {
  auto size = svg_source_size(reads, path, std::nullopt);
  if (!size) return probe_failure(fmt_image_error(size.error()));
  if (validate)
    if (auto report = svg_info_report(reads, path, std::nullopt); !report)
      return probe_failure(fmt_image_error(report.error()));
  return json{{"animated", false},
              {"height", size->second},
              {"kind", "image"},
              {"mime", "image/svg+xml"},
              {"width", size->first}};
}

// Compiles a small sample of an animated file with the probe's fixed settings; the result is
// dropped.
std::expected<void, std::string> sample_animation(const std::filesystem::path& path, std::uint64_t width,
                                                  std::uint64_t height, const AssetProbeServices& services) {
  if (services.animations == nullptr)
    return probe_failure("cannot compile an animation sample of " + display_path(path) + ": animation import is not "
                   "available here");
  auto sample = services.animations->probe_animation_resource(services.reads, path, width, height);
  if (!sample) return probe_failure(fmt_image_error(sample.error()));
  return {};
}

/// The video import's sample: the first second decoded at 64 x 64 with the source's own
/// frame timing; the frames are dropped.
class VideoImportSample final : public VideoSampleDecoder {
 public:
  std::expected<void, VideoError> decode_sample(const FileReads& reads,
                                                const std::filesystem::path& path) const override {
    VideoOptions options;
    options.video_duration_ms = 1000;
    options.max_fps = 0;
    auto clip = decode_video_clip(reads, path, kSampleSide, kSampleSide, options);
    if (!clip) return std::unexpected(std::move(clip.error()));
    return {};
  }
};

// None when the file is no container of the maker's animation formats.
std::optional<AuthoringResult> container_info(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                              bool validate, const AssetProbeServices& services) {
  if (!is_oxa_container(bytes)) return std::nullopt;
  if (services.containers == nullptr)
    return probe_failure("OXA/OXB/OXA4 animation containers cannot be read here");
  auto summary = services.containers->summarize(bytes);
  if (!summary) return probe_failure(std::move(summary.error()));
  if (validate) {
    // Every frame is decoded and dropped at once: only whether they decode matters here.
    if (auto frames = services.containers->visit(bytes, [](const VisitedFrame&) { return true; }); !frames)
      return probe_failure(std::move(frames.error()));
    if (summary->frame_count >= 2)
      if (auto sample = sample_animation(path, std::min<std::uint64_t>(summary->width, kSampleSide),
                                         std::min<std::uint64_t>(summary->height, kSampleSide), services);
          !sample)
        return probe_failure(std::move(sample.error()));
  }
  return json{{"animated", summary->frame_count >= 2},
              {"default_period_ms", summary->default_interval_ms},
              {"duration_ms", summary->total_duration_ms},
              {"format", summary->kind},
              {"frame_count", summary->frame_count},
              {"height", summary->height},
              {"kind", "image"},
              {"mime", "application/x-mub-oxa"},
              {"pixel_format", summary->pixel_format},
              {"width", summary->width}};
}

AuthoringResult picture_info(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool validate,
                             const AssetProbeServices& services) {
  auto probe = probe_picture_bytes(path, bytes, validate);
  if (!probe) return probe_failure("Unknown image format");
  if (!*probe) return probe_failure(fmt_image_error(probe->error()));
  const PictureProbe& picture = **probe;
  const bool animated = is_animated_image_data(bytes, services.containers);
  if (animated && validate)
    if (auto sample = sample_animation(path, kSampleSide, kSampleSide, services); !sample)
      return probe_failure(std::move(sample.error()));
  const auto row = std::find_if(kPictureMimeTypes.begin(), kPictureMimeTypes.end(),
                                [&](const MimeRow& r) { return r.format == picture.format; });
  return json{{"animated", animated},
              {"height", picture.size.height},
              {"kind", "image"},
              {"mime", row != kPictureMimeTypes.end() ? row->mime : "application/octet-stream"},
              {"width", picture.size.width}};
}

}  // namespace

const VideoSampleDecoder& video_import_sample_decoder() {
  static const VideoImportSample decoder;
  return decoder;
}

AssetProbeServices asset_probe_services(OptionalPath project_root) {
  AssetProbeServices services;
  services.containers = &animation_container_reader();
  services.animations = &production_animation_compiler();
  services.videos = &video_import_sample_decoder();
  services.project_root = std::move(project_root);
  return services;
}

AuthoringResult probe_asset_info(const std::filesystem::path& path, bool validate, const AssetProbeServices& services) {
  const std::optional<std::string> extension = lower_extension(path);
  if (is_video_file(services.reads, path)) return video_info(path, validate, services);
  if (extension && std::find(kFontExtensions.begin(), kFontExtensions.end(), *extension) != kFontExtensions.end())
    return font_info(services.reads, path);
  if (extension == "svg") return svg_info(services.reads, path, validate);
  auto bytes = fs_read(services.reads, path, FileKind::Picture);
  if (!bytes) return read_failure(path, bytes.error());
  if (std::optional<AuthoringResult> container = container_info(path, *bytes, validate, services)) return *container;
  return picture_info(path, *bytes, validate, services);
}

}  // namespace kav
