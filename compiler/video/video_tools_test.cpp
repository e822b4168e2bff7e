#include "compiler/video/video_tools.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(IsVideoFile, SignaturesFirstThenTheExtension) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string head;  // the file's first bytes; "-" for a file that does not exist
    bool video;
  };
  const Case cases[] = {
      {"clip0.bin", "\0\0\0\x18" "ftypmp42"s, true},
      {"clip1.bin", "\x1A\x45\xDF\xA3rest", true},
      {"clip2.bin", "RIFF\x10\0\0\0AVI LIST"s, true},
      {"clip3.bin", "RIFF\x10\0\0\0WEBPVP8 "s, false},
      {"still.mp4", "\x89PNG\r\n\x1A\n", false},  // a picture whatever its name
      {"still.MOV", "GIF89a", false},
      {"still.mkv", "\xFF\xD8\xFF\xE0", false},
      {"still.webm", "BM\x36\0"s, false},
      {"notes.MPEG", "plain text", true},  // no signature: the extension decides, in any case
      {"notes.txt", "plain text", false},
      {"noext", "plain text", false},
      {"short.avi", "R", true},
      {"gone.m4v", "-", true},  // unreadable: judged by the extension
      {"gone.png", "-", false},
  };
  auto workspace = std::make_shared<VirtualWorkspace>();
  for (const Case& c : cases)
    if (c.head != "-") workspace->inputs["/project/" + c.name] = bytes(c.head);
  const FileReads reads(workspace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.head);
    EXPECT_EQ(is_video_file(reads, c.name), c.video);
  }
}

class VideoTools : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.write("bin/ffprobe", "#!/bin/sh\n");
    std::filesystem::create_directories(dir_ / "bin" / "ffmpeg");  // a directory does not count
    env_.unset("KAVC_FFMPEG").unset("KAVC_FFPROBE").set("PATH", "/nonexistent:" + (dir_ / "bin").string());
  }

  testing::TempDir scratch_;
  std::filesystem::path dir_ = scratch_.root();
  testing::EnvironmentScope env_;  // after the directory: the variables go back first
};

TEST_F(VideoTools, FoundThroughPathOrTheOverrideVariables) {
  const std::filesystem::path probe = std::filesystem::canonical(dir_ / "bin" / "ffprobe");
  EXPECT_EQ(video_tool_path("ffprobe"), "ffprobe");
  EXPECT_EQ(search_path_for_tool("ffmpeg"), std::nullopt);
  EXPECT_EQ(find_ffmpeg_tools(FileReads()), std::vector<std::filesystem::path>{probe});

  // An override of two or more components is taken as a path; one component is searched.
  env_.set("KAVC_FFMPEG", dir_ / "bin" / ".." / "bin" / "ffprobe").set("KAVC_FFPROBE", "missing-tool");
  EXPECT_EQ(video_tool_path("ffmpeg"), (dir_ / "bin" / ".." / "bin" / "ffprobe").string());
  EXPECT_EQ(find_ffmpeg_tools(FileReads()), std::vector<std::filesystem::path>{probe});
  env_.set("KAVC_FFPROBE", "");
  EXPECT_EQ(video_tool_path("ffprobe"), "");
}

TEST_F(VideoTools, NoneInsideAVirtualWorkspace) {
  const FileReads reads(std::make_shared<VirtualWorkspace>());
  EXPECT_TRUE(find_ffmpeg_tools(reads).empty());
}

}  // namespace
}  // namespace kav
