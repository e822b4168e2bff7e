// Profile alignments through the built kavc: an alignment past 64 KiB would pad every
// resource, glyph atlas or pixel row of a small scene to gigabytes, so a profile file that
// asks for one is refused when it is read, before any scene is compiled; 64 KiB itself builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLabelScene =
    R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
    R"("objects":[{"type":"label","text":"Hello","w":120,"h":20,"fg_color":"#FFFFFF"}]})";

TEST(ProfileAlignment, AnAlignmentPastSixtyFourKibibytesIsRefusedAtOnce) {
  struct Case {
    std::string label;
    std::string profile;
    std::string command;
    std::string message;
  };
  const std::vector<Case> cases{
      {"resource 2^30, build", "resource_alignment: 1073741824\n", "build",
       "resource_alignment must be at most 65536"},
      {"resource 2^31, pack", "resource_alignment: 2147483648\n", "pack", "resource_alignment must be at most 65536"},
      {"resource 2^17, build", "resource_alignment: 131072\n", "build", "resource_alignment must be at most 65536"},
      {"stride 2^30, build", "stride_alignment: 1073741824\n", "build", "stride_alignment must be at most 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const kav::testing::TempDir temp;
    write_file(temp / "ui" / "main.json", kLabelScene);
    write_file(temp / "board.yaml", "name: board\n" + c.profile);
    RunOptions options;
    options.cwd = temp.root().string();
    const std::vector<std::string> args{c.command, "ui/main.json", "-o",
                                        c.command == "pack" ? "out/app.kavb" : "out", "--profile", "board.yaml"};
    const RunResult r = run_kavc(args, options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "Error: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(temp / "out"));
    // The refused run never came near the gigabytes the alignment would have padded.
    expect_peak_memory_below(r, 256);
  }
}

TEST(ProfileAlignment, SixtyFourKibibytesIsTheLargestAlignmentAndBuilds) {
  const kav::testing::TempDir temp;
  write_file(temp / "ui" / "main.json", kLabelScene);
  write_file(temp / "board.yaml", "name: board\nresource_alignment: 65536\nstride_alignment: 65536\n");
  RunOptions options;
  options.cwd = temp.root().string();
  const RunResult r = run_kavc({"build", "ui/main.json", "-o", "out", "--profile", "board.yaml"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  bool font_member = false;
  for (const std::string& name : files_below(temp / "out")) {
    if (!name.ends_with(".kfb")) continue;
    font_member = true;
    // The glyph atlas starts at 64 KiB and its pixels 64 KiB further on: far from a gigabyte.
    const auto size = fs::file_size(temp / "out" / name);
    EXPECT_GT(size, 2u * 65536u) << name;
    EXPECT_LT(size, 4u * 65536u) << name;
  }
  EXPECT_TRUE(font_member);
}

}  // namespace
}  // namespace kav::e2e
