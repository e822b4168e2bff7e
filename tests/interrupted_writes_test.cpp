// A pack whose writes cannot finish, run as the built kavc: a file-size limit fails the write
// like a full disk, and an interrupt (SIGTERM, SIGINT, SIGHUP) while the outputs' temporaries
// are on disk ends kavc by that signal. Either way no temporary is left, and the outputs of
// the run before keep their content and their files.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kInterruptFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// What a run left in the output folder: each file's inode and bytes.
struct Written {
  ino_t inode = 0;
  std::string bytes;
  friend bool operator==(const Written&, const Written&) = default;
};
using Outputs = std::map<std::string, Written>;

Outputs outputs_in(const fs::path& dir) {
  Outputs out;
  for (const std::string& name : files_below(dir)) {
    struct stat info {};
    ::stat((dir / name).c_str(), &info);
    out[name] = Written{info.st_ino, read_file(dir / name)};
  }
  return out;
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : files_below(dir))
    if (name.ends_with(".tmp")) found.push_back(name);
  return found;
}

/// A project of `scenes` screens, each with a label and a 128 x 128 picture, packed into
/// out/app.kavb with an application header: one run writes a few dozen files, and the
/// bundle, which holds every picture, is the largest of them.
struct Project {
  kav::testing::TempDir temp;
  std::vector<std::string> args{"pack"};

  explicit Project(int scenes) {
    write_opaque_png(temp / "ui" / "picture.png", 128, 128, 0x40, 0x80);
    for (int i = 0; i < scenes; ++i) {
      const std::string name = "s" + std::to_string(i);
      write_file(temp / "ui" / (name + ".json"),
                 R"({"screen":")" + name + R"(","w":320,"h":240,"font":")" + kInterruptFont +
                     R"(","objects":[{"type":"label","text":"Screen )" + std::to_string(i) +
                     R"(","w":120,"h":20,"fg_color":"#FFFFFF"},)"
                     R"({"type":"image","x":0,"y":40,"w":128,"h":128,"image":"picture.png"}]})");
      args.push_back((temp / "ui" / (name + ".json")).string());
    }
    for (const char* more : {"-o", "out/app.kavb", "--api-header", "out/app.h"}) args.push_back(more);
  }
  fs::path out() const { return temp / "out"; }
  RunOptions options() const {
    RunOptions options;
    options.cwd = temp.root().string();
    return options;
  }
};

TEST(InterruptedWrites, AFileSizeLimitFailsThePackLikeAFullDisk) {
  const Project project(3);
  const RunResult first = run_kavc(project.args, project.options());
  ASSERT_EQ(first.status, 0) << first.err;
  const Outputs before = outputs_in(project.out());
  ASSERT_TRUE(before.contains("app.kavb"));
  // Every other output is smaller than the bundle, which holds them: only the bundle, written
  // last, passes the limit.
  std::size_t largest_other = 0;
  for (const auto& [name, written] : before)
    if (name != "app.kavb") largest_other = std::max(largest_other, written.bytes.size());
  const std::size_t bundle_size = before.at("app.kavb").bytes.size();
  ASSERT_LT(largest_other, bundle_size - 1);

  RunOptions limited = project.options();
  limited.file_size_limit = bundle_size - 1;
  const RunResult cut = run_kavc(project.args, limited);
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_EQ(cut.err, "Error: failed to write out/app.kavb\n\nCaused by:\n    " + os_error_text(EFBIG) + "\n");
  EXPECT_EQ(temporaries_in(project.temp.root()), std::vector<std::string>{});
  const Outputs after = outputs_in(project.out());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.at("app.kavb"), before.at("app.kavb"));
  // Every temporary is written before the first rename, so no file of the run was replaced.
  EXPECT_EQ(after, before);

  // Without the limit the same run replaces the bundle again.
  const RunResult again = run_kavc(project.args, project.options());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(outputs_in(project.out()).at("app.kavb").inode, before.at("app.kavb").inode);
  EXPECT_EQ(temporaries_in(project.temp.root()), std::vector<std::string>{});
}

// KAVC_STOP_BEFORE_RENAME stops kavc once every output's temporary is written and before the
// first rename, so the signal is sure to meet them.
TEST(InterruptedWrites, AnInterruptWhileTheTemporariesAreOnDiskRemovesThem) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const Project project(12);
    const RunResult first = run_kavc(project.args, project.options());
    ASSERT_EQ(first.status, 0) << first.err;
    const Outputs before = outputs_in(project.out());

    RunOptions paused = project.options();
    paused.set_env["KAVC_STOP_BEFORE_RENAME"] = "1";
    KavcProcess process = start_kavc(project.args, paused);
    ASSERT_TRUE(wait_until_stopped(process)) << finish_kavc(process).err;
    // One temporary beside each output the run writes again, none renamed yet: the headers and
    // the application's sidecars hold what the run makes of them already and stay as they are.
    std::size_t rewritten = 0;
    for (const auto& [name, written] : before)
      if (!name.ends_with(".h") && name != "app.api.json" && name != "app.context.json") ++rewritten;
    EXPECT_EQ(temporaries_in(project.out()).size(), rewritten);
    EXPECT_EQ(outputs_in(project.out()).size(), before.size() + rewritten);
    ::kill(process.pid, signal_number);
    ::kill(process.pid, SIGCONT);
    const RunResult interrupted = finish_kavc(process);
    EXPECT_EQ(interrupted.status, 128 + signal_number) << interrupted.err;
    EXPECT_EQ(temporaries_in(project.temp.root()), std::vector<std::string>{});
    EXPECT_EQ(outputs_in(project.out()), before);
  }
}

}  // namespace
}  // namespace kav::e2e
