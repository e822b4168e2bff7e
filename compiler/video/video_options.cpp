// An image object's (or asset's) video settings: the "video_" keys read strictly as one
// record, the fit taken from the general "fit" when no "video_fit" is given, the frame-rate
// cap, and the limits every clip must keep.

#include "compiler/video/video_tools.h"

#include <array>
#include <map>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/json_record.h"

namespace kav {

namespace {

/// The record the "video_" keys are read as: the fit stays absent when not given.
struct VideoKeys {
  // These initial values are the defaults for keys that are absent.
  std::uint32_t video_start_ms = 0;
  std::optional<std::uint32_t> video_duration_ms;
  std::optional<VideoFit> video_fit;
  std::uint16_t video_loop_count = 1;
  // 256 MiB of RGBA pixels.
  std::uint64_t video_max_decoded_bytes = 268435456;
  std::uint16_t video_max_frames = 4096;
};

// video_fit_name uses the enum value as an index, so the order here must follow VideoFit. A new
// fit needs its name in the same position.
constexpr std::array<std::string_view, 3> kVideoFitNames{"contain", "cover", "stretch"};
// One text for all four tests in check_video_limits.
constexpr std::string_view kLimitsReason =
    "duration, decoded-byte and frame limits must be positive; max_fps must be 0..120";

}  // namespace

// Only the names in kVideoFitNames are offered here; "fill" is a spelling of the general "fit"
// alone.
JsonResult<void> read_json_field(JsonIn& in, VideoFit& out) { return read_json_enum(in, out, kVideoFitNames); }

namespace {

JsonResult<void> read_video_keys(JsonIn& in, VideoKeys& out) {
  // Built on the first call and then reused.
  static const JsonRecord<VideoKeys> record = JsonRecord<VideoKeys>("struct VideoOptions")
                                                   .defaulted("video_start_ms", &VideoKeys::video_start_ms)
                                                   .optional("video_duration_ms", &VideoKeys::video_duration_ms)
                                                   .optional("video_fit", &VideoKeys::video_fit)
                                                   .defaulted("video_loop_count", &VideoKeys::video_loop_count)
                                                   .defaulted("video_max_decoded_bytes", &VideoKeys::video_max_decoded_bytes)
                                                   .defaulted("video_max_frames", &VideoKeys::video_max_frames)
                                                   .object_form_only();
  return read_json_record(in, out, record);
}


// Copies only the prefixed keys, so other image properties never reach the strict record. max_fps
// lacks the prefix and is read separately. Properties that are not an object give an empty object,
// which reads as all defaults.
nlohmann::json video_keys(const nlohmann::json& properties) {
  nlohmann::json keys = nlohmann::json::object();
  if (properties.is_object())
    for (const auto& [key, value] : properties.items())
      if (key.starts_with("video_")) keys[key] = value;
  return keys;
}

}  // namespace

// An absent or unknown value falls back to Contain without an error.
VideoFit video_fit_from_fit(const nlohmann::json& properties) {
  const std::string* fit = json_field_str_ptr(properties, "fit");
  if (fit == nullptr) return VideoFit::Contain;
  if (*fit == "cover") return VideoFit::Cover;
  if (*fit == "fill" || *fit == "stretch") return VideoFit::Stretch;
  return VideoFit::Contain;
}

std::string_view video_fit_name(VideoFit fit) { return kVideoFitNames[static_cast<std::size_t>(fit)]; }

// Joins every setting in a fixed order; the defaults give "0,-,268435456,-,1,4096,contain". The
// dash keeps an absent value apart from 0, which matters for max_fps, where absent means 30 and 0
// means no cap.
std::string video_options_key(const VideoOptions& options) {
  std::string key;
  const auto number = [&key](std::uint64_t value) {
    key += std::to_string(value);
    key += ',';
  };
  number(options.video_start_ms);
  key += options.video_duration_ms ? std::to_string(*options.video_duration_ms) : std::string("-");
  key += ',';
  number(options.video_max_decoded_bytes);
  key += options.max_fps ? std::to_string(*options.max_fps) : std::string("-");
  key += ',';
  number(options.video_loop_count);
  number(options.video_max_frames);
  key += video_fit_name(options.video_fit);
  return key;
}

// Reads the keys only to find errors in them and drops the values. It looks at no file, and
// neither max_fps nor the limits are judged here.
std::optional<std::string> video_option_type_error(const nlohmann::json& properties) {
  const nlohmann::json keys = video_keys(properties);
  VideoKeys read;
  JsonIn in(keys);
  if (auto done = read_video_keys(in, read); !done) return done.error().message();
  return std::nullopt;
}

std::expected<std::optional<VideoOptions>, VideoError> parse_video_options(const FileReads& reads,
                                                                           const std::filesystem::path& path,
                                                                           const nlohmann::json& properties) {
  const nlohmann::json keys = video_keys(properties);
  // An empty optional tells the caller that the input is not a video. Video keys on such an input
  // are an error, so they are not silently ignored.
  if (!is_video_file(reads, path)) {
    if (!keys.empty()) return std::unexpected(VideoError{path, "video_* options require a video input"});
    return std::nullopt;
  }
  VideoKeys read;
  JsonIn in(keys);
  if (auto done = read_video_keys(in, read); !done)
    return std::unexpected(VideoError{path, "invalid video options: " + done.error().message()});
  VideoOptions options;
  options.video_start_ms = read.video_start_ms;
  options.video_duration_ms = read.video_duration_ms;
  // An explicit "video_fit" wins over the general "fit".
  options.video_fit = read.video_fit.value_or(video_fit_from_fit(properties));
  options.video_loop_count = read.video_loop_count;
  options.video_max_decoded_bytes = read.video_max_decoded_bytes;
  options.video_max_frames = read.video_max_frames;
  if (const nlohmann::json* fps = json_member(properties, "max_fps")) {
    // The bound protects the cast to 16 bits, where 65566 would turn into 30. Values from 121 to
    // 65535 pass here and are refused by check_video_limits.
    if (!fps->is_number_unsigned() || fps->get<std::uint64_t>() > 0xFFFF)
      return std::unexpected(VideoError{path, "max_fps must be an integer in 0..120"});
    options.max_fps = static_cast<std::uint16_t>(fps->get<std::uint64_t>());
  }
  if (auto limits = check_video_limits(options, path); !limits) return std::unexpected(std::move(limits.error()));
  return options;
}

std::expected<void, VideoError> check_video_limits(const VideoOptions& options, const std::filesystem::path& path) {
  // An absent duration does not compare equal to 0 and so passes, as does an absent max_fps.
  // decode_video_clip repeats this check on the options it is given.
  if (options.video_duration_ms == 0u || options.video_max_frames == 0 || options.video_max_decoded_bytes == 0 ||
      options.max_fps.value_or(0) > 120)
    return std::unexpected(VideoError{path, std::string(kLimitsReason)});
  return {};
}

}  // namespace kav
