/*
 * Pins down how ffprobe's JSON becomes a display size, rate and duration, how a tool process is
 * started, drained and killed, and which paths reach a tool at all. The JSON tests flatten each
 * probe or its error into one line of text, so a table row holds just an input and a string. The
 * process tests run small shell scripts in place of the real tools, chosen through KAVC_FFPROBE
 * and KAVC_FFMPEG. These variables belong to the whole test process, so each test unsets them
 * again before the next one starts.
 */
#include "compiler/video/video_tools.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

/// The probe of ffprobe's whole output `document`, or why there is none.
std::string document_probe_text(const std::string& document) {
  // The path only names the video in errors, so no v.mp4 has to exist.
  const auto got = read_video_probe("v.mp4", document);
  if (!got) return got.error().reason;
  std::string text = std::to_string(got->width) + "x" + std::to_string(got->height);
  // std::to_string prints a double with six decimals, so 25 reads 25.000000; a dash stands for a
  // value the probe left empty.
  text += got->frame_rate ? " @" + std::to_string(*got->frame_rate) : " @-";
  text += got->duration ? " " + std::to_string(*got->duration) + "s" : " -";
  return text;
}

std::string probe_text(std::string_view stream) {
  return document_probe_text("{\"streams\":[" + std::string(stream) + "]}");
}

// Rows that give a size print a dash for each value that is absent or refused; the last four
// expect the error's reason instead.
TEST(VideoProbe, ReadsTheFirstStreamsDisplaySizeRateAndDuration) {
  struct Case {
    const char* stream;
    const char* want;
  };
  // A 4:3 sample aspect ratio widens 720 to 720 * 4 / 3 = 960, while 0:1 and the malformed 43
  // leave the size alone. Rotations of -90 and 270 swap the sides and 180 does not. The rate
  // 1200/1 lies above the limit of 1000 and is dropped, and 00:01:30.5 gives 60 + 30.5 = 90.5
  // seconds. A width of 65535 at 2:1 would become 131070, past the largest side of 65535, so it is
  // an error rather than a clamp.
  const Case cases[] = {
      {R"({"width":720,"height":480,"sample_aspect_ratio":"4:3"})", "960x480 @- -"},
      {R"({"width":720,"height":480,"sample_aspect_ratio":"0:1"})", "720x480 @- -"},
      {R"({"width":720,"height":480,"sample_aspect_ratio":"43"})", "720x480 @- -"},
      {R"({"width":640,"height":360,"side_data_list":[{"x":1},{"rotation":-90}]})", "360x640 @- -"},
      {R"({"width":640,"height":360,"side_data_list":[{"rotation":270}]})", "360x640 @- -"},
      {R"({"width":640,"height":360,"side_data_list":[{"rotation":180}]})", "640x360 @- -"},
      {R"({"width":8,"height":8,"avg_frame_rate":"0/0","r_frame_rate":"30/1"})", "8x8 @30.000000 -"},
      {R"({"width":8,"height":8,"avg_frame_rate":"1200/1"})", "8x8 @- -"},
      {R"({"width":8,"height":8,"duration":"2.5"})", "8x8 @- 2.500000s"},
      {R"({"width":8,"height":8,"tags":{"DURATION":"00:01:30.5"}})", "8x8 @- 90.500000s"},
      {R"({"width":8,"height":8,"tags":{"DURATION":"1:30"}})", "8x8 @- -"},
      {R"({"width":0,"height":8})", "invalid or unsupported video dimensions"},
      {R"({"width":8.0,"height":8})", "invalid or unsupported video dimensions"},
      {R"({"width":65535,"height":8,"sample_aspect_ratio":"2:1"})", "unsupported video sample aspect ratio"},
      {R"({"width":8,"height":8,"color_transfer":"smpte2084"})", "HDR video needs explicit conversion to SDR before import"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    EXPECT_EQ(probe_text(c.stream), c.want);
  }
  EXPECT_EQ(read_video_probe("v", R"({"streams":[]})").error().reason,
            "no playable video stream (cover art and audio are excluded)");
  // Only the prefix is compared, which leaves the wording of the parse error free to change.
  EXPECT_TRUE(read_video_probe("v", "{").error().reason.starts_with("invalid ffprobe output: "));
}

// The length ffprobe guesses for a raw elementary stream (from the bit rate in its header) or
// a program stream (from the timestamps near its end) is no length: such a video is decoded
// to its end. Containers that state their length keep it.
TEST(VideoProbe, IgnoresTheLengthFfprobeOnlyGuesses) {
  struct Demuxed {
    const char* format;
    const char* want;
  };
  // The first three formats lose the duration and the others keep it, including a document whose
  // format object names no format.
  const Demuxed demuxers[] = {{R"({"format_name":"mpegvideo"})", "8x8 @25.000000 -"},
                              {R"({"format_name":"m4v"})", "8x8 @25.000000 -"},
                              {R"({"format_name":"mpeg"})", "8x8 @25.000000 -"},
                              {R"({"format_name":"mpegts"})", "8x8 @25.000000 0.000169s"},
                              {R"({"format_name":"matroska,webm"})", "8x8 @25.000000 0.000169s"},
                              {R"({"format_name":"mov,mp4,m4a,3gp,3g2,mj2"})", "8x8 @25.000000 0.000169s"},
                              {R"({})", "8x8 @25.000000 0.000169s"}};
  for (const Demuxed& d : demuxers) {
    SCOPED_TRACE(d.format);
    // The pieces join into one document with the format object beside the streams array, which is
    // why probe_text cannot be used here.
    EXPECT_EQ(document_probe_text(R"({"streams":[{"width":8,"height":8,"r_frame_rate":"25/1","duration":"0.000169"}],)"
                                  R"("format":)" + std::string(d.format) + "}"),
              d.want);
  }
}

// A script in the role of the tool: started from an argument list, never through a shell.
std::filesystem::path tool_script(const kav::testing::TempDir& dir, std::string_view body) {
  // The script needs its #! line and its execute bits, because posix_spawnp runs it directly as a
  // program.
  const std::filesystem::path path = dir.write("tool", "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(VideoToolRuns, OutputIsCutToItsTailAndTheExitStatusKept) {
  const kav::testing::TempDir dir;
  // 100000 bytes on standard output, then a short line on standard error; standard input
  // is the null device, so `cat` ends at once.
  const std::filesystem::path script =
      tool_script(dir, "cat; head -c 100000 /dev/zero | tr '\\0' a; printf end; echo oops >&2; exit 3");
  ::setenv("KAVC_FFPROBE", script.c_str(), 1);
  // spawn_video_tool reads the variable while it runs, so it can be unset right after; doing that
  // before the first ASSERT keeps a failing test from leaking it into later ones.
  auto child = spawn_video_tool("v.mp4", "ffprobe", std::vector<std::string>{"-v"});
  ::unsetenv("KAVC_FFPROBE");
  ASSERT_TRUE(child.has_value()) << child.error().reason;
  // Moving the handle leaves pid and both descriptors at -1 here, so the child and its pipes have
  // a single owner.
  VideoToolOutput run = run_ffprobe_with_timeout(std::move(*child), "v.mp4",
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(60));
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(WEXITSTATUS(*run.status), 3);
  ASSERT_TRUE(run.output.has_value());
  // The script writes 100000 + 3 bytes and the last 65536 are kept, so the tail still ends in the
  // final a followed by end.
  EXPECT_EQ(run.output->size(), kVideoToolTailBytes);
  EXPECT_TRUE(run.output->ends_with("aend"));
  EXPECT_EQ(run.errors, "oops\n");
}

TEST(VideoToolRuns, AToolPastItsDeadlineIsKilled) {
  const kav::testing::TempDir dir;
  // With exec, sleep takes the place of the shell and is itself the process that gets killed.
  const std::filesystem::path script = tool_script(dir, "exec sleep 30");
  ::setenv("KAVC_FFPROBE", script.c_str(), 1);
  auto child = spawn_video_tool("v.mp4", "ffprobe", {});
  ::unsetenv("KAVC_FFPROBE");
  ASSERT_TRUE(child.has_value());
  const auto start = std::chrono::steady_clock::now();
  VideoToolOutput run =
      run_ffprobe_with_timeout(std::move(*child), "v.mp4", start + std::chrono::milliseconds(100));
  ASSERT_FALSE(run.status.has_value());
  // The text is fixed and names 120 seconds whatever deadline was passed, here 100 ms.
  EXPECT_EQ(run.status.error().reason,
            "FFmpeg tool timed out after 120 seconds; shorten the clip or reduce its dimensions/frame rate");
  // The bound lies below the script's 30 seconds, so passing shows that the child was killed and
  // not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A variable set to the empty string still counts as set, so the program name is empty and the
// spawn reports ENOENT without trying PATH. The system's own error text sits in the middle of the
// reason, so only its two ends are compared.
TEST(VideoToolRuns, AnEmptyToolNameNeverStarts) {
  ::setenv("KAVC_FFPROBE", "", 1);
  auto child = spawn_video_tool("v.mp4", "ffprobe", {});
  ::unsetenv("KAVC_FFPROBE");
  ASSERT_FALSE(child.has_value());
  EXPECT_TRUE(child.error().reason.starts_with("cannot start ffprobe: ")) << child.error().reason;
  EXPECT_TRUE(child.error().reason.ends_with(
      "; install FFmpeg (ffmpeg and ffprobe), or set KAVC_FFMPEG / KAVC_FFPROBE to executable paths"));
}

// Neither tool is started on what is no regular file: a FIFO would hold it at its open,
// a device would feed it without end. The script marks every start.
TEST(VideoToolRuns, OnlyARegularFileIsHandedToTheTools) {
  const kav::testing::TempDir dir;
  // $0 is the script's own path, so any start would leave tool.started beside it.
  const std::filesystem::path script = tool_script(dir, "touch \"$0.started\"; exit 1");
  ASSERT_EQ(::mkfifo((dir / "clip.mp4").c_str(), 0600), 0);
  // The link has a video's name but resolves to a device, so the check has to judge the target and
  // not the link.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.mp4");
  std::filesystem::create_directories(dir / "folder.mp4");
  ::setenv("KAVC_FFPROBE", script.c_str(), 1);
  ::setenv("KAVC_FFMPEG", script.c_str(), 1);
  for (const std::filesystem::path& path : {dir / "clip.mp4", dir / "zero.mp4", dir / "folder.mp4"}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(video_input_path(FileReads(), path).error().reason, "input must be a regular local file");
    EXPECT_EQ(probe_video(FileReads(), path).error().reason, "input must be a regular local file");
    EXPECT_EQ(decode_video_clip(FileReads(), path, 8, 8, VideoOptions{}).error().reason,
              "input must be a regular local file");
  }
  ::unsetenv("KAVC_FFPROBE");
  ::unsetenv("KAVC_FFMPEG");
  EXPECT_FALSE(std::filesystem::exists(dir / "tool.started"));
  const std::filesystem::path file = dir.write("real.mp4", "not really a video");
  // The result is the canonical path, so this equality relies on the temporary directory's path
  // holding no symbolic link. The content is no video, which shows that only the kind of file is
  // judged here.
  EXPECT_EQ(video_input_path(FileReads(), file), file);
}

}  // namespace
}  // namespace kav
