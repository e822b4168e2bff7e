// One clip of a video decoded by ffmpeg: the clip is planned from the probe (start, length,
// frame-rate cap, fit to the target size) and every limit that the plan can judge is checked
// before ffmpeg starts; ffmpeg then writes raw RGBA frames to one pipe and one "showinfo"
// line per frame to the other, and two reader threads collect both under the same limits
// while this thread waits, so a long or large video can exhaust neither memory nor time.

#include "compiler/video/video_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Bounds two things in read_diagnostics: one line still being collected, and the tail of past
// output kept for an error message.
constexpr std::size_t kDiagnosticLineLimit = 65536;

// Writes plain decimal notation, never an exponent, for filter arguments and messages. Text beyond
// 63 characters would be cut by snprintf.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

/// The first whitespace-separated word after `marker` in `line`, or none without the marker.
std::optional<std::string_view> word_after(std::string_view line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + marker.size());
  const std::size_t start = rest.find_first_not_of(" \t\r\n");
  // The marker is there but nothing follows it. An empty word, unlike none, makes take_timestamp
  // report a bad timestamp instead of skipping the line.
  if (start == std::string_view::npos) return std::string_view();
  rest = rest.substr(start);
  return rest.substr(0, rest.find_first_of(" \t\r\n"));
}

// The whole word must be a number, so "N/A" gives none. from_chars also accepts "inf" and "nan",
// which is why callers test isfinite themselves.
std::optional<double> decimal_word(std::string_view word) {
  double value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Reads up to `size` bytes; fewer only at the end of the stream. An error as its text.
std::expected<std::size_t, std::string> read_full(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any byte arrived, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Collects frames of exactly frame_size bytes until the stream ends. frame_size must be at least
// 1, which plan_clip ensures by refusing zero dimensions.
std::expected<std::vector<VideoFrame>, std::string> read_frames(int fd, std::size_t frame_size, std::size_t budget) {
  std::vector<VideoFrame> frames;
  for (;;) {
    // A single byte is read first to tell a clean end between two frames from a stream that breaks
    // off inside one.
    std::uint8_t first = 0;
    auto started = read_full(fd, &first, 1);
    if (!started) return std::unexpected(std::move(started.error()));
    if (*started == 0) return frames;
    // Tested only once a further frame has begun: with a budget of 2, two frames and then the end
    // are accepted, and the first byte of a third fails before its buffer is allocated.
    if (frames.size() >= budget)
      return std::unexpected(std::string(
          "video decoded-frame budget exceeded; shorten video_duration_ms, lower max_fps/dimensions, or explicitly "
          "raise video_max_frames/video_max_decoded_bytes"));
    VideoFrame frame;
    frame.rgba.resize(frame_size);
    frame.rgba[0] = first;
    auto rest = read_full(fd, frame.rgba.data() + 1, frame_size - 1);
    if (!rest) return std::unexpected("incomplete decoded video frame: " + rest.error());
    if (*rest != frame_size - 1) return std::unexpected(std::string("incomplete decoded video frame: failed to fill whole buffer"));
    frames.push_back(std::move(frame));
  }
}

// One line of standard error: its timestamp when it is a showinfo frame line.
std::optional<std::string> take_timestamp(std::string_view line, FfmpegReadout::Diagnostics& out, std::size_t budget) {
  // The returned text is a failure. None means either that the line was skipped or that its
  // timestamp was stored in out.
  if (line.find("showinfo") == std::string_view::npos) return std::nullopt;
  // A showinfo line without a pts_time field describes no frame and is passed over.
  const std::optional<std::string_view> pts = word_after(line, "pts_time:");
  if (!pts) return std::nullopt;
  const std::optional<double> time = decimal_word(*pts);
  if (!time) return std::string("invalid video presentation timestamp");
  // Times must rise strictly, so an equal time is refused too. check_video_timestamps relies on
  // this order when it takes differences.
  if (!std::isfinite(*time) || *time < 0 || (!out.timestamps.empty() && *time <= out.timestamps.back()))
    return std::string("non-increasing video presentation timestamps");
  // The same budget that read_frames applies to pixels, so neither list can outgrow the other's
  // limit.
  if (out.timestamps.size() >= budget) return std::string("video_max_frames exceeded; shorten the clip or lower max_fps");
  out.timestamps.push_back(*time);
  // Cleared for each new frame, so that the value left at the end belongs to the last frame and
  // not to an earlier one. A missing, zero or unreadable duration is no failure.
  out.last_duration.reset();
  if (const std::optional<std::string_view> word = word_after(line, "duration_time:"))
    if (const std::optional<double> seconds = decimal_word(*word); seconds && std::isfinite(*seconds) && *seconds > 0)
      out.last_duration = seconds;
  return std::nullopt;
}

// Cuts the stream into lines, which may span several reads, and hands each to take_timestamp. The
// first failure ends the reading.
std::expected<FfmpegReadout::Diagnostics, std::string> read_diagnostics(int fd, std::size_t budget) {
  FfmpegReadout::Diagnostics out;
  std::string line;
  char buffer[8192];
  // Drops bytes from the front, so the most recent 65536 bytes survive; decode_video_clip quotes
  // them when ffmpeg fails.
  const auto keep_tail = [&](std::string_view bytes) {
    out.tail.append(bytes);
    if (out.tail.size() > kDiagnosticLineLimit) out.tail.erase(0, out.tail.size() - kDiagnosticLineLimit);
  };
  // The timestamp is looked for in a UTF-8 cleaned copy, while the tail keeps the raw bytes. The
  // line is emptied here for the next one.
  const auto finish_line = [&]() -> std::optional<std::string> {
    if (auto failure = take_timestamp(utf8_lossy(line), out, budget)) return failure;
    keep_tail(line);
    line.clear();
    return std::nullopt;
  };
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    for (std::string_view rest(buffer, static_cast<std::size_t>(n)); !rest.empty();) {
      const std::size_t newline = rest.find('\n');
      // The newline is taken along with its line, so rest shrinks on each pass and the loop ends.
      const std::size_t take = newline == std::string_view::npos ? rest.size() : newline + 1;
      line.append(rest.substr(0, take));
      rest.remove_prefix(take);
      // Tested after each piece, before a newline is acted on, so line never holds more than the
      // limit plus one 8192-byte buffer.
      if (line.size() > kDiagnosticLineLimit) return std::unexpected(std::string("FFmpeg diagnostic line exceeds 64 KiB"));
      if (newline != std::string_view::npos)
        if (auto failure = finish_line()) return std::unexpected(std::move(*failure));
    }
  }
  // The stream may end without a newline, and the last line can still carry a timestamp.
  if (!line.empty())
    if (auto failure = finish_line()) return std::unexpected(std::move(*failure));
  return out;
}

/// Milliseconds of a time in seconds, rounded half away from zero; none outside u64.
std::optional<std::uint64_t> to_ms(double seconds) {
  // 0.0625 s is 62.5 ms and becomes 63.
  const double ms = std::round(seconds * 1000.0);
  // The bound is 2 to the power 64, which a double holds exactly. Converting that value or a
  // larger one to uint64_t would be undefined.
  if (!std::isfinite(ms) || ms < 0 || ms >= 18446744073709551616.0) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
}

/// The clip that decode_video_clip asks ffmpeg for.
struct ClipPlan {
  // Start, length and rate are in seconds and frames per second.
  double start = 0;
  // False when neither the options nor the probe give a length; length is then meaningless and the
  // clip runs to the end of the video.
  bool length_known = false;
  double length = 0;
  // False only for a max_fps of 0. rate then stays 0 and must not be used as a divisor.
  bool rate_filter = false;
  double rate = 0;
  // The most frames that both the frame limit and the byte limit allow.
  std::size_t budget = 0;
  std::string filters;
};

// Each result begins with a comma because it is appended to a filter chain. The quotes keep the
// commas inside min and max from splitting that chain. Sizes come from dar, the display aspect
// ratio, so that non-square pixels are allowed for.
std::string fit_filter(VideoFit fit, std::uint16_t w, std::uint16_t h) {
  const std::string W = std::to_string(w), H = std::to_string(h);
  switch (fit) {
    case VideoFit::Contain:
      // For a 100x100 target and dar 2, the width is min(100, 200) = 100 and the height min(100,
      // 50) = 50, with 25 black rows above and below. max(1, ...) keeps a very flat or narrow
      // picture from being truncated to size 0.
      return ",scale=w='max(1,trunc(min(" + W + "," + H + "*dar)))':h='max(1,trunc(min(" + H + "," + W +
             "/dar)))',setsar=1,pad=" + W + ":" + H + ":(ow-iw)/2:(oh-ih)/2:color=black";
    case VideoFit::Cover:
      // For the same input the width is max(100, 200) = 200 and the height 100, then the crop
      // takes 100x100. ceil keeps the scaled picture from falling short of the crop area.
      return ",scale=w='ceil(max(" + W + "," + H + "*dar))':h='ceil(max(" + H + "," + W + "/dar))',setsar=1,crop=" +
             W + ":" + H;
    case VideoFit::Stretch: break;
  }
  return ",scale=" + W + ":" + H + ",setsar=1";
}

std::expected<ClipPlan, std::string> plan_clip(const VideoProbe& probe, std::uint16_t width, std::uint16_t height,
                                               const VideoOptions& options) {
  ClipPlan plan;
  // Widened before multiplying: 65535 x 65535 x 4 does not fit in 32 bits.
  const std::uint64_t frame_size = std::uint64_t{width} * height * 4;
  if (frame_size == 0) return std::unexpected(std::string("invalid output frame dimensions"));
  // At 480x320 a frame takes 614400 bytes, so a 268435456-byte limit allows 436 frames even when
  // video_max_frames is 4096.
  plan.budget = static_cast<std::size_t>(std::min<std::uint64_t>(options.video_max_decoded_bytes / frame_size,
                                                                 options.video_max_frames));
  if (plan.budget == 0)
    return std::unexpected(
        std::string("one RGBA frame exceeds video_max_decoded_bytes; reduce dimensions or raise the budget"));
  plan.start = options.video_start_ms / 1000.0;
  // A start exactly at the end is refused as well, since nothing would be left to show.
  if (probe.duration && plan.start >= *probe.duration)
    return std::unexpected(std::string("video_start_ms is outside the video duration"));
  if (options.video_duration_ms) {
    plan.length = *options.video_duration_ms / 1000.0;
    // Asking for 5 s from second 8 of a 10 s video leaves a length of 2 s.
    if (probe.duration) plan.length = std::min(plan.length, *probe.duration - plan.start);
    plan.length_known = true;
  } else if (probe.duration) {
    plan.length = *probe.duration - plan.start;
    plan.length_known = true;
  }
  // An absent max_fps means 30, while an explicit 0 switches the rate filter off.
  const std::uint16_t cap = options.max_fps.value_or(30);
  if (cap != 0) {
    // The cap only lowers a rate: with a cap of 30, 24 stays 24 and 60 becomes 30. An unknown rate
    // takes the cap itself.
    plan.rate = probe.frame_rate && *probe.frame_rate < cap ? *probe.frame_rate : static_cast<double>(cap);
    plan.rate_filter = true;
    // Rounded down, so 300.3 expected frames still pass a budget of 300. Without a known length or
    // a rate the test is skipped, and only the budget in the readers limits the clip.
    if (plan.length_known && std::floor(plan.length * plan.rate) > static_cast<double>(plan.budget))
      return std::unexpected("clip needs approximately " + fixed(plan.length * plan.rate, 0) +
                             " RGBA frames; budget allows " + std::to_string(plan.budget) +
                             "; shorten video_duration_ms, lower max_fps/dimensions, or raise "
                             "video_max_frames/video_max_decoded_bytes");
  }
  // The first setpts moves the video's first timestamp to zero, so that the start is counted from
  // there.
  plan.filters = "setpts=PTS-STARTPTS,trim=start=" + fixed(plan.start, 9);
  if (options.video_duration_ms) plan.filters += ":duration=" + fixed(*options.video_duration_ms / 1000.0, 9);
  // Subtracts the start itself and not the first kept timestamp. A gap before the first kept frame
  // therefore stays visible, and check_video_timestamps adds it to that frame.
  plan.filters += ",setpts=PTS-" + fixed(plan.start, 9) + "/TB";
  if (plan.rate_filter) plan.filters += ",fps=fps=" + fixed(plan.rate, 12) + ":round=near:eof_action=pass";
  // Cuts once more after the fps filter, whose retimed frames may reach past the length.
  if (plan.length_known) plan.filters += ",trim=end=" + fixed(plan.length, 9);
  // showinfo comes last so that it logs the frames that are actually written, one line for each.
  plan.filters += fit_filter(options.video_fit, width, height) + ",format=rgba,showinfo";
  return plan;
}

}  // namespace

FfmpegReadout run_ffmpeg_frame_readers(VideoToolChild child, const std::filesystem::path& path, std::size_t frame_size,
                                       std::size_t budget, std::chrono::steady_clock::time_point deadline) {
  // The initial values are placeholders: this thread replaces the status, and each reader replaces
  // its own result.
  FfmpegReadout out{std::unexpected(VideoError{path, ""}), std::vector<VideoFrame>{}, FfmpegReadout::Diagnostics{}};
  // Each reader owns its pipe; a reader that stops on a limit signals once, so that ffmpeg
  // is stopped at once instead of filling a pipe nobody reads.
  std::atomic<bool> signalled{false};
  // Taking the descriptors out leaves -1 in child, so each pipe has one owner, the thread that
  // closes it.
  const int frames_fd = std::exchange(child.output, -1);
  const int errors_fd = std::exchange(child.errors, -1);
  std::thread frame_reader([&, frames_fd] {
    // Each thread writes a different member of out, and nothing reads them before the joins, so no
    // lock is needed.
    out.frames = read_frames(frames_fd, frame_size, budget);
    ::close(frames_fd);
    if (!out.frames) signalled = true;
  });
  std::thread diagnostic_reader([&, errors_fd] {
    out.diagnostics = read_diagnostics(errors_fd, budget);
    ::close(errors_fd);
    if (!out.diagnostics) signalled = true;
  });
  out.status = wait_with_deadline(
      child, path,
      VideoWaitLimits{deadline,
                      "video decoding timed out after 120 seconds; shorten the clip or reduce dimensions/frame rate",
                      &signalled, "video decoder exceeded a frame, byte or timestamp limit"});
  // Must come before the joins: a reader blocked on its pipe sees the end of the stream only once
  // ffmpeg has let go of it.
  if (!out.status) kill_video_tool(child);
  // The threads hold references to locals of this function, so both must end before it returns.
  frame_reader.join();
  diagnostic_reader.join();
  return out;
}

// Turns presentation times into a duration_ms for each frame, written in place. The returned text
// is a failure; none means that all durations are set.
std::optional<std::string> check_video_timestamps(std::vector<VideoFrame>& frames, std::span<const double> timestamps,
                                                  std::optional<double> last_duration, bool length_known,
                                                  double length, bool rate_filter, double rate) {
  const std::size_t n = frames.size();
  if (n == 0) return std::string("selected clip contains no frames");
  if (timestamps.size() != n) return std::string("decoded video frames and presentation timestamps do not match");
  const std::string range = "video timestamp is outside the supported range";
  // Absolute times are rounded, not the gaps, so errors do not add up: at 30 frames per second the
  // times 0, 33, 67, 100 give durations 33, 34, 33.
  std::vector<std::uint64_t> ms(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<std::uint64_t> value = to_ms(timestamps[i]);
    if (!value) return range;
    ms[i] = *value;
  }
  for (std::size_t i = 1; i < n; ++i) {
    // Rising times can still meet after rounding: 0.0101 s and 0.0104 s are both 10 ms. Refusing
    // them keeps the subtraction from giving a zero duration.
    if (ms[i] <= ms[i - 1]) return std::string("video frames are less than one millisecond apart");
    frames[i - 1].duration_ms = ms[i] - ms[i - 1];
  }
  // The last frame has no successor, so its length is estimated: one step of the rate filter, else
  // the previous gap, else 1/30 s. A duration reported by ffmpeg replaces the estimate.
  double tail = rate_filter ? 1.0 / rate : n >= 2 ? timestamps[n - 1] - timestamps[n - 2] : 1.0 / 30.0;
  if (last_duration) tail = *last_duration;
  const double last = timestamps[n - 1];
  // A known clip length wins over the tail as long as the last frame starts before it, so that
  // frame is held until the clip ends.
  const double end = length_known && last < length ? length : last + tail;
  const std::optional<std::uint64_t> end_ms = to_ms(end);
  if (!end_ms) return range;
  // The end may round to the same millisecond as the last frame or lie before it; the frame then
  // still gets 1 ms.
  frames[n - 1].duration_ms = std::max<std::uint64_t>(*end_ms > ms[n - 1] ? *end_ms - ms[n - 1] : 0, 1);
  // The first frame also covers the time before its timestamp.
  if (frames[0].duration_ms > UINT64_MAX - ms[0]) return std::string("video duration overflow");
  frames[0].duration_ms += ms[0];
  return std::nullopt;
}

std::expected<VideoClip, VideoError> decode_video_clip(const FileReads& reads, const std::filesystem::path& path,
                                                       std::uint16_t width, std::uint16_t height,
                                                       const VideoOptions& options) {
  // The cheap refusals come first, so that no tool is started for an unsupported import or for bad
  // limits.
  if (auto native = require_native_video_import(reads, path); !native)
    return std::unexpected(std::move(native.error()));
  if (auto limits = check_video_limits(options, path); !limits) return std::unexpected(std::move(limits.error()));
  auto probe = probe_video(reads, path);
  if (!probe) return std::unexpected(std::move(probe.error()));
  auto plan = plan_clip(*probe, width, height, options);
  if (!plan) return std::unexpected(VideoError{path, std::move(plan.error())});
  // Asked again: the path may name something else since the probe.
  auto input = video_input_path(reads, path);
  if (!input) return std::unexpected(std::move(input.error()));
  const std::filesystem::path& canonical = *input;
  // Options before -i apply to the input, later ones to the output. The info log level is needed
  // for the showinfo lines. The capital V passes over cover art, as in probe_video. With -vsync 0
  // frames are neither repeated nor dropped after the filters, so pixels and timestamps keep
  // matching.
  const std::vector<std::string> arguments{
      "-hide_banner", "-nostdin", "-loglevel", "info", "-xerror", "-protocol_whitelist",
      std::string(kVideoInputProtocols), "-format_whitelist", std::string(kVideoInputFormats), "-threads", "1", "-i",
      canonical.string(), "-map", "0:V:0", "-an", "-sn", "-dn", "-filter_threads", "1", "-vf", plan->filters,
      "-vsync", "0", "-c:v", "rawvideo", "-threads", "1", "-pix_fmt", "rgba", "-f", "rawvideo", "pipe:1"};
  auto child = spawn_video_tool(path, "ffmpeg", arguments);
  if (!child) return std::unexpected(std::move(child.error()));
  // Must equal the frame size that plan_clip used for the budget, since read_frames cuts the
  // stream by it.
  const std::size_t frame_size = std::size_t{width} * height * 4;
  FfmpegReadout read = run_ffmpeg_frame_readers(std::move(*child), path, frame_size, plan->budget,
                                                std::chrono::steady_clock::now() + kVideoToolTimeout);
  // A reader's own reason says more than the stop it caused.
  if (!read.frames) return std::unexpected(VideoError{path, std::move(read.frames.error())});
  if (!read.diagnostics) return std::unexpected(VideoError{path, std::move(read.diagnostics.error())});
  if (!read.status) return std::unexpected(std::move(read.status.error()));
  // The status is a raw wait status. Death by a signal or a non-zero exit discards the clip even
  // when complete frames were read.
  if (!WIFEXITED(*read.status) || WEXITSTATUS(*read.status) != 0)
    return std::unexpected(
        VideoError{path, "ffmpeg could not decode the selected video: " + utf8_lossy(read.diagnostics->tail)});
  VideoClip clip;
  clip.frames = std::move(*read.frames);
  clip.loop_count = options.video_loop_count;
  // Runs after the frames have been moved into clip, because it writes their durations there.
  if (auto reason = check_video_timestamps(clip.frames, read.diagnostics->timestamps, read.diagnostics->last_duration,
                                           plan->length_known, plan->length, plan->rate_filter, plan->rate))
    return std::unexpected(VideoError{path, std::move(*reason)});
  std::uint64_t total_ms = 0;
  for (const VideoFrame& frame : clip.frames) total_ms += frame.duration_ms;
  std::fprintf(stderr, "kavc: video-import %s: %ux%u, %zu frames, %llu ms, %llu RGBA bytes\n",
               display_path(path).c_str(), unsigned{width}, unsigned{height}, clip.frames.size(),
               static_cast<unsigned long long>(total_ms),
               static_cast<unsigned long long>(clip.frames.size() * frame_size));
  return clip;
}

}  // namespace kav
