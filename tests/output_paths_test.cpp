// What stands at an output path decides how the built kavc writes it: a regular file is
// replaced whole, keeping its permissions, a symbolic link is followed to the file it names, a
// FIFO or character device takes the bytes as it stands and stays what it is, and anything else
// is refused. Every output path of a run is judged before its first byte is written, so a run
// refused for one of them leaves what stood before; a pack that fails leaves no folder it made.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::file_kind_at;

constexpr std::string_view kScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,"bg_color":"#FF0000"}]})";

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

/// A scene in a scratch folder, packed from there with its scene folders in "gen".
struct PackRun {
  kav::testing::TempDir dir;
  PackRun() { (void)dir.write("main.json", kScene); }

  RunResult pack(const std::vector<std::string>& outputs) const {
    std::vector<std::string> args{"pack", "main.json", "--gen-dir", "gen"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    RunOptions options;
    options.cwd = dir.root().string();
    options.timeout_seconds = 60;
    return run_kavc(args, options);
  }
};

TEST(OutputPaths, EachKindOfPathIsWrittenAsWhatStandsThereAsks) {
  const PackRun run;
  const RunResult reference = run.pack({"-o", "reference.kavb"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<std::uint8_t> bundle = read_bytes(run.dir / "reference.kavb");
  ASSERT_FALSE(bundle.empty());
  ASSERT_LT(bundle.size(), 65536u);

  // A regular file is replaced by a new one.
  const ino_t before = inode_of(run.dir / "reference.kavb");
  const RunResult replaced = run.pack({"-o", "reference.kavb"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_NE(inode_of(run.dir / "reference.kavb"), before);
  EXPECT_EQ(read_bytes(run.dir / "reference.kavb"), bundle);

  // A link is followed: the file it names takes the bundle, the link stays a link.
  (void)run.dir.write("real/app.kavb", "old");
  fs::create_symlink("real/app.kavb", run.dir / "linked.kavb");
  const RunResult linked = run.pack({"-o", "linked.kavb"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(file_kind_at(run.dir / "linked.kavb"), "link");
  EXPECT_EQ(read_bytes(run.dir / "real" / "app.kavb"), bundle);

  // A FIFO a program reads is sent the bundle and stays a FIFO.
  {
    // A bundle of this scene waits in the pipe's 64 KiB while kavc runs.
    kav::testing::FifoWithReader fifo(run.dir / "pipe.kavb");
    ASSERT_TRUE(fifo.ready());
    const RunResult piped = run.pack({"-o", "pipe.kavb"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(fifo.received(), std::string(bundle.begin(), bundle.end()));
    EXPECT_EQ(file_kind_at(run.dir / "pipe.kavb"), "fifo");
  }
  // Nothing reads it any more: the pack fails at once instead of waiting.
  const RunResult unread = run.pack({"-o", "pipe.kavb"});
  EXPECT_FALSE(unread.timed_out);
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(unread.err, "Error: failed to write pipe.kavb\n\nCaused by:\n    no process reads from this FIFO\n");
  EXPECT_EQ(file_kind_at(run.dir / "pipe.kavb"), "fifo");

  // A character device is written as it stands: /dev/null takes the dependency file, /dev/full
  // refuses it with the system's error, and both stay the devices they are.
  const RunResult dropped = run.pack({"-o", "reference.kavb", "--depfile", "/dev/null"});
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  const RunResult full = run.pack({"-o", "reference.kavb", "--depfile", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Error: failed to write /dev/full\n\nCaused by:\n    " + os_error_text(ENOSPC) + "\n");
  for (const char* device : {"/dev/null", "/dev/full"}) EXPECT_EQ(file_kind_at(device), "device") << device;

  // A socket is no place for a bundle: it is refused and left where it is.
  const fs::path socket_path = run.dir / "socket.kavb";
  const kav::testing::BoundSocket socket(socket_path);
  ASSERT_TRUE(socket.ready());
  const RunResult refused = run.pack({"-o", "socket.kavb"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: failed to write socket.kavb\n\nCaused by:\n    not a regular file, FIFO or character device: it "
            "is left as it is\n");
  EXPECT_EQ(file_kind_at(socket_path), "socket");

  // No temporary is left beside any of them.
  for (const std::string& name : files_below(run.dir.root())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

// A pack that fails while it places its files takes away the folders it made for them, here
// when the dependency file's folder cannot be made below a file: no empty folder is left.
// A folder given as the bundle's output takes "<symbol>.kavb", a link to a folder as well (the
// bundle goes where the link leads); a path where nothing stands yet, or a file, is the bundle.
TEST(OutputPaths, AFolderGivenAsTheOutputTakesTheSymbolsBundle) {
  const PackRun run;
  const RunResult reference = run.pack({"-o", "reference.kavb", "--symbol", "panel"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<std::uint8_t> bundle = read_bytes(run.dir / "reference.kavb");
  fs::create_directories(run.dir / "folder");
  fs::create_directories(run.dir / "real");
  fs::create_symlink("real", run.dir / "linked");
  (void)run.dir.write("plain.kavb", "old");
  const struct {
    std::string output;
    fs::path bundle;
  } cases[] = {
      {"folder", run.dir / "folder" / "panel.kavb"},
      {"linked", run.dir / "real" / "panel.kavb"},
      {"fresh", run.dir / "fresh"},
      {"plain.kavb", run.dir / "plain.kavb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult r = run.pack({"-o", c.output, "--symbol", "panel"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_kind_at(c.bundle), "file");
    EXPECT_EQ(read_bytes(c.bundle), bundle);
  }
  EXPECT_EQ(file_kind_at(run.dir / "linked"), "link");
}

TEST(OutputPaths, AFailedPackLeavesNoFolderItMade) {
  const PackRun run;
  (void)run.dir.write("plain", "a file, not a folder");
  const RunResult failed = run.pack({"-o", "out/deep/app.kavb", "--depfile", "plain/app.d"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("failed to create directory plain"), std::string::npos) << failed.err;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(run.dir.root())) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"main.json", "plain"}));

  // The same pack with a place for its dependency file makes every folder.
  const RunResult made = run.pack({"-o", "out/deep/app.kavb", "--depfile", "deps/app.d"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_regular_file(run.dir / "out" / "deep" / "app.kavb"));
  EXPECT_TRUE(fs::is_directory(run.dir / "gen" / "scene0"));
}

/// Everything below `dir`, links not followed: each path with what stands there, its inode and,
/// for a file, its bytes.
std::map<std::string, std::string> standing_below(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string kind = file_kind_at(entry.path());
    std::string what = kind + " " + std::to_string(inode_of(entry.path()));
    if (kind == "file") what += " " + read_file(entry.path());
    out[fs::relative(entry.path(), dir).string()] = std::move(what);
  }
  return out;
}

// A pack whose -o, --depfile or --api-header names a FIFO that no process reads, a socket or a
// block device is refused before anything is written: the bundle, the scene folders beside it,
// the header and its sidecars of the run before stay as they were, and no new file or folder
// appears, not even the scene folders of a bundle that would have gone in the working folder.
TEST(OutputPaths, APackRefusedForOneOutputPathLeavesWhatStoodBefore) {
  const PackRun run;
  RunOptions options;
  options.cwd = run.dir.root().string();
  options.timeout_seconds = 60;
  const auto pack = [&](const std::string& output, const std::string& depfile, const std::string& header) {
    return run_kavc({"pack", "main.json", "-o", output, "--depfile", depfile, "--api-header", header}, options);
  };
  const RunResult first = pack("o/b.kavb", "deps/dep.d", "inc/app.h");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::map<std::string, std::string> before = standing_below(run.dir.root());
  ASSERT_TRUE(before.contains("o/scene0/main.ksb"));

  struct Node {
    std::string kind;
    std::function<bool(const fs::path&)> make;  // false: this system does not let the test make one
    std::string reason;
  };
  const std::string refused = "not a regular file, FIFO or character device: it is left as it is";
  const Node nodes[] = {
      {"fifo", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, "no process reads from this FIFO"},
      // A socket's node stays once its guard has closed it.
      {"socket", [](const fs::path& at) { return kav::testing::BoundSocket(at).ready(); }, refused},
      {"block device", [](const fs::path& at) { return kav::testing::make_block_device_node(at); }, refused},
  };
  for (const Node& node : nodes) {
    for (const char* option : {"-o", "--depfile", "--api-header"}) {
      SCOPED_TRACE(node.kind + " at " + option);
      const std::string name = "node";
      if (!node.make(run.dir / name)) continue;
      const std::string o = option == std::string("-o") ? name : "o/b.kavb";
      const std::string d = option == std::string("--depfile") ? name : "deps/dep.d";
      const std::string h = option == std::string("--api-header") ? name : "inc/app.h";
      const RunResult refused_run = pack(o, d, h);
      EXPECT_FALSE(refused_run.timed_out);
      EXPECT_EQ(refused_run.status, 1);
      EXPECT_EQ(refused_run.err, "Error: failed to write node\n\nCaused by:\n    " + node.reason + "\n");
      std::map<std::string, std::string> after = standing_below(run.dir.root());
      EXPECT_EQ(file_kind_at(run.dir / name), node.kind);
      after.erase(name);
      EXPECT_EQ(after, before);
      fs::remove(run.dir / name);
    }
  }

  // A single-scene build refused for its bundle makes no folder for its members either.
  ASSERT_EQ(::mkfifo((run.dir / "node").c_str(), 0600), 0);
  const RunResult build = run_kavc({"build", "main.json", "-o", "members", "--bundle", "node"}, options);
  EXPECT_EQ(build.status, 1);
  EXPECT_EQ(build.err, "Error: failed to write node\n\nCaused by:\n    no process reads from this FIFO\n");
  EXPECT_FALSE(fs::exists(run.dir / "members"));
}

// A bundle or dependency file the user made private (or shared) keeps its permissions when a
// pack replaces it whole; a file the pack makes anew gets the usual ones.
TEST(OutputPaths, AReplacedOutputKeepsItsPermissions) {
  const PackRun run;
  const mode_t umask = ::umask(0);
  ::umask(umask);
  const RunResult first = run.pack({"-o", "app.kavb", "--depfile", "app.d"});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto mode_of = [&](const std::string& name) {
    struct stat info {};
    return ::stat((run.dir / name).c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
  };
  EXPECT_EQ(mode_of("app.kavb"), 0666u & ~umask);
  ASSERT_EQ(::chmod((run.dir / "app.kavb").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((run.dir / "app.d").c_str(), 0640), 0);
  const ino_t bundle = inode_of(run.dir / "app.kavb");
  const RunResult again = run.pack({"-o", "app.kavb", "--depfile", "app.d"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(inode_of(run.dir / "app.kavb"), bundle);  // replaced, not written over
  EXPECT_EQ(mode_of("app.kavb"), 0600u);
  EXPECT_EQ(mode_of("app.d"), 0640u);
}

}  // namespace
}  // namespace kav::e2e
