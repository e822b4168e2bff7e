// End-to-end: every file a user names reaches kavc through one gate. A FIFO, a
// device or a file past its kind's bound gets its error at once; no run waits on
// an open, reads an endless file, or fills memory with a file it then refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// A run that takes longer has waited on something: it is killed and the test fails.
constexpr int kHungAfterSeconds = 60;

std::string image_scene(std::string_view picture) {
  return R"({"screen":"main","w":64,"h":48,"objects":[{"type":"image","x":4,"y":5,"w":8,"h":6,"image":")" +
         std::string(picture) + R"("}]})";
}

void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

/// `head` followed by zero bytes up to `size`, without a single data block for them.
void write_sparse(const fs::path& path, std::string_view head, std::uint64_t size) {
  write_file(path, head);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

RunResult run_in(const fs::path& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.string();
  options.timeout_seconds = kHungAfterSeconds;
  return run_kavc(args, options);
}

/// The message of the first diagnostic in printed JSON: a list of diagnostics, or a
/// report whose "diagnostics" holds them.
std::string first_message(const std::string& printed) {
  const nlohmann::json value = nlohmann::json::parse(printed, nullptr, false);
  const nlohmann::json& list = value.is_object() ? value["diagnostics"] : value;
  if (!list.is_array() || list.empty() || !list[0].contains("message")) return "no diagnostic in: " + printed;
  return list[0]["message"].get<std::string>();
}

/// "<code> <path> <message>" of the one diagnostic a failed build printed.
std::string only_finding(const std::string& printed) {
  const nlohmann::json found = nlohmann::json::parse(printed, nullptr, false);
  if (!found.is_array() || found.size() != 1) return "not one finding: " + printed;
  const nlohmann::json& d = found[0];
  return d.value("code", "") + " " + (d["path"].is_string() ? d["path"].get<std::string>() : "-") + " " +
         d.value("message", "");
}

/// A folder "ui" holding: zero.png, a link to the zero device; pic.png and clip.mp4,
/// FIFOs nobody writes; big.gif, a GIF header followed by six gigabytes of nothing.
class PictureGate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir() / "ui");
    fs::create_symlink("/dev/zero", dir() / "ui" / "zero.png");
    make_fifo(dir() / "ui" / "pic.png");
    make_fifo(dir() / "ui" / "clip.mp4");
    write_sparse(dir() / "ui" / "big.gif", std::string("GIF89a\x08\x00\x06\x00\x80\x00\x00", 13), 6ull << 30);
  }
  const fs::path& dir() const { return temp_.root(); }

  struct Case {
    std::string picture;
    std::string build;   ///< the build's finding, as only_finding writes it
    std::string assets;  ///< the assets command's error line
  };
  /// The build names each picture as the scene does; assets probe it by the path given.
  std::vector<Case> cases() const {
    const std::string not_regular = " is not a regular file";
    const std::string too_large = " is larger than 268435456 bytes";
    return {
        {"zero.png", "KAVC-RS-IMAGE $.objects[0].image cannot read image zero.png: zero.png" + not_regular,
         "Error: cannot decode image ui/zero.png: cannot read ui/zero.png: ui/zero.png" + not_regular},
        {"pic.png", "KAVC-RS-IMAGE $.objects[0].image cannot read image pic.png: pic.png" + not_regular,
         "Error: cannot decode image ui/pic.png: cannot read ui/pic.png: ui/pic.png" + not_regular},
        {"clip.mp4", "KAVC-RS-IMAGE $.objects[0].image video clip.mp4: input must be a regular local file",
         "Error: video ui/clip.mp4: input must be a regular local file"},
        {"big.gif", "KAVC-RS-IMAGE $.objects[0].image cannot read image big.gif: big.gif" + too_large,
         "Error: cannot read image ui/big.gif: ui/big.gif" + too_large},
    };
  }

 private:
  kav::testing::TempDir temp_;
};

TEST_F(PictureGate, BuildRefusesEachPictureAtOnce) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.picture);
    write_file(dir() / "ui" / "main.json", image_scene(c.picture));
    const RunResult r = run_in(dir(), {"build", "ui/main.json", "-o", "out"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(only_finding(r.err), c.build);
    EXPECT_FALSE(fs::exists(dir() / "out" / "main.ksb"));
  }
}

TEST_F(PictureGate, AssetsRefuseEachPictureAtOnce) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.picture);
    write_file(dir() / "ui" / "manifest.json", R"({"assets":[{"name":"a","src":")" + c.picture + R"("}]})");
    const RunResult r = run_in(dir(), {"assets", "ui/manifest.json", "-o", "out/pkg.kavb"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.assets + "\n");
    EXPECT_FALSE(fs::exists(dir() / "out" / "pkg.kavb"));
  }
}

// Six gigabytes that were never read leave the memory of a small run.
TEST_F(PictureGate, TheSparseGifIsMeasuredNotRead) {
  write_file(dir() / "ui" / "main.json", image_scene("big.gif"));
  const RunResult r = run_in(dir(), {"build", "ui/main.json", "-o", "out"});
  ASSERT_EQ(r.status, 2) << r.err;
  expect_peak_memory_below(r, 256);
}

TEST(FileGateEndToEnd, NamedInputsThatAreFifosAreRefused) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "ok.json", R"({"screen":"main","w":64,"h":48,"objects":[]})");
  for (const char* name : {"scene.json", "profile.yaml", "app.context.json", "catalog.json", "app.kavb"})
    make_fifo(dir / name);
  // Where a command prints its findings as JSON, the message of the first; else its text.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out;  ///< standard output's first message, or "" for nothing printed there
    std::string err;  ///< standard error's first message, or its whole text
    bool text_report = false;  ///< standard output is text that holds `out` as one line
  };
  const std::string bundle = (dir / "app.kavb").string();
  const Case cases[] = {
      {"scene", {"build", "scene.json", "-o", "out"}, 2, "",
       "cannot read scene.json: scene.json is not a regular file"},
      {"profile", {"build", "ok.json", "-o", "out", "--profile", "profile.yaml"}, 1, "",
       "Error: cannot read profile profile.yaml: profile.yaml is not a regular file\n"},
      {"context", {"verify", "--context", "app.context.json"}, 1,
       "cannot read compile context app.context.json: app.context.json is not a regular file",
       "Error: application verification failed\n"},
      {"catalog", {"compile", "ok.json", "-o", "out/app.kavb", "--i18n", "catalog.json", "--locale", "en"}, 2, "",
       "cannot read i18n catalog catalog.json: catalog.json is not a regular file"},
      {"bundle", {"bundle-info", "app.kavb"}, 1, "KAVC-BUNDLE-INVALID " + bundle + ": " + bundle + " is not a regular file",
       "Error: final bundle validation failed (1 diagnostics)\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_in(dir, c.args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status);
    const auto printed = [](const std::string& text) { return text.starts_with("Error: ") ? text : first_message(text); };
    if (c.text_report) {
      EXPECT_NE(r.out.find("\n" + c.out + "\n"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.empty() ? "" : printed(r.out), c.out);
    }
    EXPECT_EQ(printed(r.err), c.err);
  }
}

}  // namespace
}  // namespace kav::e2e
