// What ffprobe says about a video: the display size of its first real video stream (cover
// art is never chosen), its frame rate and its duration (unless ffprobe only guessed it). HDR streams and impossible sizes
// are refused here, before any decoding is planned.

#include "compiler/video/video_tools.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// A decimal number of a ratio or time field; none when it does not parse whole.
std::optional<double> decimal(std::string_view text) {
  // from_chars ignores the locale, so the decimal separator is a point everywhere. It also accepts
  // "inf" and "nan", which callers must rule out.
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads a ratio such as "30000/1001", which gives about 29.97. Text without a slash counts as no
// rate.
std::optional<double> frame_rate_of(const nlohmann::json& stream, const char* key) {
  const std::string* text = json_field_str_ptr(stream, key);
  if (text == nullptr) return std::nullopt;
  const std::size_t slash = text->find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<double> num = decimal(std::string_view(*text).substr(0, slash));
  const std::optional<double> den = decimal(std::string_view(*text).substr(slash + 1));
  if (!num || !den) return std::nullopt;
  const double rate = *num / *den;
  // Written as a negated range so that NaN fails too: "0/0" divides to NaN, and every comparison
  // with it is false.
  if (!(rate > 0 && rate <= 1000)) return std::nullopt;
  return rate;
}

// Tries the stream's own "duration" first, then a "DURATION" tag in hours, minutes and seconds.
std::optional<double> duration_of(const nlohmann::json& stream) {
  if (const nlohmann::json* value = json_member(stream, "duration")) {
    std::optional<double> seconds;
    if (value->is_number()) seconds = value->get<double>();
    if (value->is_string()) seconds = decimal(value->get_ref<const std::string&>());
    // A value that is unreadable, zero or negative does not end the search; the tag below is still
    // tried.
    if (seconds && std::isfinite(*seconds) && *seconds > 0) return seconds;
  }
  const nlohmann::json* tags = json_member(stream, "tags");
  const std::string* text = tags != nullptr ? json_field_str_ptr(*tags, "DURATION") : nullptr;
  if (text == nullptr) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = *text;
  while (true) {
    const std::size_t colon = rest.find(':');
    // At the last field colon is npos, and substr then takes all that remains.
    fields.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // Exactly three fields are needed: "00:01:02.500" gives 0 + 60 + 2.5 = 62.5 seconds, while
  // "01:02.500" is not accepted.
  if (fields.size() != 3) return std::nullopt;
  const std::optional<double> hours = decimal(fields[0]);
  const std::optional<double> minutes = decimal(fields[1]);
  const std::optional<double> seconds = decimal(fields[2]);
  if (!hours || !minutes || !seconds) return std::nullopt;
  const double total = *hours * 3600 + *minutes * 60 + *seconds;
  if (!std::isfinite(total) || total <= 0) return std::nullopt;
  return total;
}

// Demuxers whose files state no length: ffprobe guesses one, from the bit rate in a raw
// stream's header (two seconds of MPEG-1 "last" half a millisecond) or from the last
// timestamps it finds in a program stream (two seconds of MPEG-2 last 1.68). A clip trimmed
// to such a guess loses frames or keeps a single one, so these videos are decoded to their end.
constexpr std::array<std::string_view, 3> kGuessedLengthDemuxers{"mpegvideo", "m4v", "mpeg"};

// Compares the whole format name, so "mpegts" does not match "mpeg". The name is present only
// because probe_video asks for format=format_name; without it the length counts as stated.
bool length_is_guessed(const nlohmann::json& document) {
  const nlohmann::json* format = json_member(document, "format");
  const std::string* name = format != nullptr ? json_field_str_ptr(*format, "format_name") : nullptr;
  return name != nullptr && std::find(kGuessedLengthDemuxers.begin(), kGuessedLengthDemuxers.end(), *name) !=
                                kGuessedLengthDemuxers.end();
}

}  // namespace

// Works on the text alone and starts no process. The steps on width and height must keep their
// order: stored size, then pixel shape, then rotation.
std::expected<VideoProbe, VideoError> read_video_probe(const std::filesystem::path& path,
                                                       std::string_view ffprobe_output) {
  const auto fail = [&](std::string reason) { return std::unexpected(VideoError{path, std::move(reason)}); };
  auto parsed = parse_json(ffprobe_output);
  if (!parsed) return fail("invalid ffprobe output: " + parsed.error().message());
  const nlohmann::json* streams = json_member(*parsed, "streams");
  // An empty list means that the stream selection in probe_video matched nothing, for example in a
  // file with only sound.
  if (streams == nullptr || !streams->is_array() || streams->empty())
    return fail("no playable video stream (cover art and audio are excluded)");
  const nlohmann::json& stream = (*streams)[0];
  // These are the transfer names of the two HDR curves, HLG and PQ.
  if (json_field_str_is(stream, "color_transfer", "arib-std-b67") || json_field_str_is(stream, "color_transfer", "smpte2084"))
    return fail("HDR video needs explicit conversion to SDR before import");
  const nlohmann::json* width_value = json_member(stream, "width");
  const nlohmann::json* height_value = json_member(stream, "height");
  const auto dimension = [](const nlohmann::json* value) -> std::optional<std::uint32_t> {
    // Negative numbers, fractions and strings are not unsigned numbers, so they are refused like a
    // missing field.
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    const std::uint64_t v = value->get<std::uint64_t>();
    if (v < 1 || v > 65535) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  };
  std::optional<std::uint32_t> width = dimension(width_value);
  std::optional<std::uint32_t> height = dimension(height_value);
  if (!width || !height) return fail("invalid or unsupported video dimensions");

  // Stretches the stored width to the displayed one: 720 pixels at 16:15 become 768. The height
  // stays as it is.
  if (const std::string* ratio = json_field_str_ptr(stream, "sample_aspect_ratio")) {
    if (const std::size_t colon = ratio->find(':'); colon != std::string::npos) {
      // An unreadable part counts as 0, which makes the quotient 0, infinite or NaN. All three
      // fail the next test, so the ratio is ignored and the stored width is kept; "0:1" ends the
      // same way.
      const double num = decimal(std::string_view(*ratio).substr(0, colon)).value_or(0);
      const double den = decimal(std::string_view(*ratio).substr(colon + 1)).value_or(0);
      const double quotient = num / den;
      if (std::isfinite(quotient) && quotient > 0) {
        const double display = std::round(*width * quotient);
        // Tested before the cast, so that the result keeps the same 1 to 65535 range as the stored
        // size.
        if (display < 1 || display > 65535) return fail("unsupported video sample aspect ratio");
        width = static_cast<std::uint32_t>(display);
      }
    }
  }
  if (const nlohmann::json* side = json_member(stream, "side_data_list"); side != nullptr && side->is_array()) {
    for (const nlohmann::json& entry : *side) {
      const nlohmann::json* rotation = json_member(entry, "rotation");
      // Entries without a whole-number rotation are passed over. The first one that has it
      // decides, and the break below ends the search.
      if (rotation == nullptr || !rotation->is_number_integer()) continue;
      const std::int64_t turn = json_int64_saturating(*rotation).value_or(0);
      // The added 180 makes the remainder non-negative: -90 gives 90 and swaps the sides, as do 90
      // and 270, while 180 gives 0 and keeps them. The swap follows the aspect step because the
      // pixel ratio belongs to the unrotated width.
      if (((turn % 180) + 180) % 180 == 90) std::swap(width, height);
      break;
    }
  }
  VideoProbe probe;
  probe.width = *width;
  probe.height = *height;
  probe.frame_rate = frame_rate_of(stream, "avg_frame_rate");
  // Used when the average is missing or unusable, such as "0/0". If both fail, the rate stays
  // absent and plan_clip takes the cap.
  if (!probe.frame_rate) probe.frame_rate = frame_rate_of(stream, "r_frame_rate");
  // Leaving the duration out makes plan_clip treat the length as unknown unless the options state
  // one, so the clip runs to the end of the stream.
  if (!length_is_guessed(*parsed)) probe.duration = duration_of(stream);
  return probe;
}

// Resolves symbolic links and relative parts to the file that the tool will open. Errors still
// name the path the caller gave.
std::expected<std::filesystem::path, VideoError> video_input_path(const FileReads& reads,
                                                                  const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(VideoError{path, os_error_text(ec.value())});
  // Directories, devices and named pipes are refused before a tool tries to open them.
  if (!os_regular_file_length(canonical)) return std::unexpected(VideoError{path, "input must be a regular local file"});
  // Recorded only after both checks, under the resolved name, because another process will do the
  // reading.
  record_file_handed_on(reads, canonical);
  return canonical;
}

// Does not ask whether video import is supported; probe_video_asset and decode_video_clip do that
// before they call it.
std::expected<VideoProbe, VideoError> probe_video(const FileReads& reads, const std::filesystem::path& path) {
  auto input = video_input_path(reads, path);
  if (!input) return std::unexpected(std::move(input.error()));
  const std::filesystem::path& canonical = *input;
  // The log level "error" leaves little but the reason of a failure on standard error. V:0 selects
  // the first video stream that is not an attached picture, which is why read_video_probe looks
  // only at the first entry.
  const std::vector<std::string> arguments{"-v",
                                           "error",
                                           "-protocol_whitelist",
                                           std::string(kVideoInputProtocols),
                                           "-format_whitelist",
                                           std::string(kVideoInputFormats),
                                           "-select_streams",
                                           "V:0",
                                           "-show_streams",
                                           "-show_entries",
                                           "format=format_name",
                                           "-of",
                                           "json",
                                           canonical.string()};
  auto child = spawn_video_tool(path, "ffprobe", arguments);
  if (!child) return std::unexpected(std::move(child.error()));
  VideoToolOutput run =
      run_ffprobe_with_timeout(std::move(*child), path, std::chrono::steady_clock::now() + kVideoToolTimeout);
  if (!run.status) return std::unexpected(std::move(run.status.error()));
  // After a failed run the tool's own message is the best reason; if that could not be read, the
  // read error is given in its place. Trouble with standard output matters only once the run has
  // succeeded.
  if (!WIFEXITED(*run.status) || WEXITSTATUS(*run.status) != 0) {
    if (!run.errors) return std::unexpected(VideoError{path, run.errors.error()});
    return std::unexpected(VideoError{path, "ffprobe could not inspect the video: " + utf8_lossy(*run.errors)});
  }
  if (!run.output) return std::unexpected(VideoError{path, run.output.error()});
  return read_video_probe(path, *run.output);
}

// The entry for callers that only need the probe: it adds the import check that decode_video_clip
// makes for itself.
std::expected<VideoProbe, VideoError> probe_video_asset(const FileReads& reads, const std::filesystem::path& path) {
  if (auto native = require_native_video_import(reads, path); !native)
    return std::unexpected(std::move(native.error()));
  return probe_video(reads, path);
}

}  // namespace kav
