// No command writes over a file it reads: every writing command, run on one small project,
// refuses an output that is one of its inputs, by any spelling or link, with status 1 and a
// message naming both, and leaves the input as it was; distinct outputs still work. The
// daemon's compiles answer the same refusal as an error reply.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "compiler/animation/animation_test_support.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kTargetsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A screen with a picture the scene names from its own folder.
std::string picture_scene(std::string_view picture) {
  return R"({"screen":"main","w":64,"h":48,"objects":[{"type":"image","name":"pic","x":0,"y":0,"w":8,"h":8,"image":")" +
         std::string(picture) + R"("}]})";
}

/// A screen whose label asks for its font to live in a shared catalog.
std::string external_font_scene(std::string_view screen) {
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,"font":")" + kTargetsFont +
         R"(","objects":[{"type":"label","name":"title","text":"Hi","x":10,"y":10,"w":60,"h":20,)"
         R"("fg_color":"#FFFFFF","font_size":16,"font_link":"external"}]})";
}

void write_binary(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// A Classic animation of three 4 x 4 frames.
std::vector<std::uint8_t> small_animation() {
  std::vector<kav::testing::ClassicFrameSpec> specs;
  for (std::uint16_t f = 0; f < 3; ++f) {
    kav::testing::ClassicFrameSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.block_height = 4;
    kav::testing::ByteVec pixels;
    for (int i = 0; i < 16; ++i) kav::testing::put565(pixels, static_cast<std::uint16_t>(i == f ? 0xF800 : 0x0841));
    spec.blocks = {kav::testing::ClassicBlock{5, pixels}};
    specs.push_back(spec);
  }
  return kav::testing::classic_file(specs);
}

std::string refusal(const std::string& output, const std::string& input) {
  return "Error: output " + output + " is the input " + input + "; choose another output path\n";
}

/// One project every command reads: a scene with its picture, a link to the scene, two packed
/// bundles, two applications whose font may move out, a scene member, an animation, an asset
/// manifest and a catalog folder. Commands run inside the project folder, so paths are spelt relative to it.
class OutputTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.cwd = temp_.root().string();
    write_file(temp_ / "s.json", picture_scene("img/pic.png"));
    write_opaque_png(temp_ / "img" / "pic.png", 8, 8, 0x40, 0x80);
    fs::create_symlink("s.json", temp_ / "link.json");
    // The packs put their scene files aside, so that the tests see what a refused run made.
    ASSERT_EQ(run({"pack", "s.json", "-o", "old.kavb", "--gen-dir", "setup"}).status, 0);
    ASSERT_EQ(run({"pack", "s.json", "-o", "new.kavb", "--gen-dir", "setup", "--no-rect-merge"}).status, 0);
    write_file(temp_ / "a" / "home.json", external_font_scene("home"));
    write_file(temp_ / "b" / "about.json", external_font_scene("about"));
    ASSERT_EQ(run({"pack", "a/home.json", "-o", "app_a.kavb", "--gen-dir", "setup"}).status, 0);
    ASSERT_EQ(run({"pack", "b/about.json", "-o", "app_b.kavb", "--gen-dir", "setup"}).status, 0);
    ASSERT_EQ(run({"build", "s.json", "-o", "members"}).status, 0);
    write_binary(temp_ / "anim.oxa", small_animation());
    write_binary(temp_ / "frames" / "frame_0000.png", small_animation());
    write_file(temp_ / "assets" / "manifest.json", R"({"assets":[{"name":"logo","src":"logo.png","width":8,"height":6}]})");
    write_opaque_png(temp_ / "assets" / "logo.png", 8, 6, 0x20, 0x80);
    fs::copy(fixture_path("i18n/catalog"), temp_ / "cat");
  }

  RunResult run(const std::vector<std::string>& args) const { return run_kavc(args, run_); }

  kav::testing::TempDir temp_;
  RunOptions run_;
};

TEST_F(OutputTargets, EveryWritingCommandRefusesToReplaceAnInput) {
  struct Case {
    std::vector<std::string> args;
    std::string input;  ///< the file that must stay as it was
    std::string err;
  };
  const Case cases[] = {
      {{"bundle-diff", "old.kavb", "new.kavb", "-o", "old.kavb"}, "old.kavb", refusal("old.kavb", "old.kavb")},
      {{"verify", "s.json", "-o", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"analyze", "s.json", "-o", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"image-audit", "s.json", "-o", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"font-link", "app_a.kavb", "app_b.kavb", "--output-dir", "linked", "--catalog", "app_a.kavb"}, "app_a.kavb",
       refusal("app_a.kavb", "app_a.kavb")},
      {{"pack", "s.json", "-o", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"pack", "s.json", "-o", "out/app.kavb", "--depfile", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"pack", "s.json", "-o", "out/app.kavb", "--api-header", "s.json"}, "s.json", refusal("s.json", "s.json")},
      // Other spellings of the same file, and a link to it.
      {{"pack", "s.json", "-o", "./s.json"}, "s.json", refusal("./s.json", "s.json")},
      {{"analyze", "s.json", "-o", "img/../s.json"}, "s.json", refusal("img/../s.json", "s.json")},
      {{"verify", "s.json", "-o", "link.json"}, "s.json", refusal("link.json", "s.json")},
      {{"compile", "./s.json", "-o", "out/app.kavb", "--depfile", "img//../s.json"}, "s.json",
       refusal("img//../s.json", "./s.json")},
      // A picture the compile read counts as much as the files named on the command line.
      {{"pack", "s.json", "-o", "out/app.kavb", "--depfile", "img/pic.png"}, "img/pic.png",
       refusal("img/pic.png", "img/pic.png")},
      {{"build", "s.json", "-o", "out", "--bundle", "img/pic.png"}, "img/pic.png",
       refusal("img/pic.png", "img/pic.png")},
      {{"diagnose", "s.json", "-o", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"diagnose", "s.json", "--fix", "-o", "link.json"}, "s.json", refusal("link.json", "s.json")},
      {{"i18n", "extract", "s.json", "-o", "s.json"}, "s.json", refusal("s.json", "s.json")},
      {{"i18n", "charset", "--i18n", "cat", "-o", "cat/en.json"}, "cat/en.json", refusal("cat/en.json", "cat/en.json")},
      {{"i18n", "codegen", "--i18n", "cat/ar.json", "-o", "./cat/ar.json"}, "cat/ar.json",
       refusal("./cat/ar.json", "cat/ar.json")},
      {{"bundle", "members/main.ksb", "-o", "members/main.ksb"}, "members/main.ksb",
       refusal("members/main.ksb", "members/main.ksb")},
      {{"runtime-link", "old.kavb", "-o", "out/link.S", "--report", "old.kavb"}, "old.kavb",
       "Error: runtime-link output and report must be distinct from each other and from input bundles\n\nCaused by:\n"
       "    output old.kavb is the input old.kavb; choose another output path\n"},
      {{"oxa4-export", "anim.oxa", "-o", "anim.oxa"}, "anim.oxa", refusal("anim.oxa", "anim.oxa")},
      {{"oxa-convert", "anim.oxa", "-o", "anim.oxa"}, "anim.oxa", refusal("anim.oxa", "anim.oxa")},
      {{"oxa-convert", "frames/frame_0000.png", "--export-frames", "frames"}, "frames/frame_0000.png",
       refusal("frames/frame_0000.png", "frames/frame_0000.png")},
      {{"assets", "assets/manifest.json", "-o", "out/pkg.kavb", "--depfile", "assets/manifest.json"},
       "assets/manifest.json", refusal("assets/manifest.json", "assets/manifest.json")},
      // A source the package was made of is an input as much as its manifest.
      {{"assets", "assets/manifest.json", "-o", "out/pkg.kavb", "--depfile", "assets/logo.png"},
       "assets/logo.png", refusal("assets/logo.png", "assets/logo.png")},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const std::vector<std::uint8_t> before = read_bytes(temp_ / c.input);
    ASSERT_FALSE(before.empty());
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_bytes(temp_ / c.input), before);
  }
  // Nothing was made on the way to a refusal.
  EXPECT_FALSE(fs::exists(temp_ / "out"));
  EXPECT_FALSE(fs::exists(temp_ / "linked"));
  EXPECT_FALSE(fs::exists(temp_ / "scene0"));
  EXPECT_EQ(files_below(temp_ / "frames"), (std::set<std::string>{"frame_0000.png"}));
}

// Every output path of a command is judged before the first byte of any is written: a command
// refused for what stands at one of its paths (a folder, a socket, a FIFO that no process reads)
// writes none of its other files and makes no folder for them, and --fix repairs no scene when
// its report could not be written.
TEST_F(OutputTargets, EveryWritingCommandJudgesItsPathsBeforeItWritesAny) {
  write_file(temp_ / "red.json", "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
                                 "  {\"type\":\"rect\",\"x\":0,\"y\":0,\"w\":10,\"h\":10,\"bg_color\":\"red\"}\n]}\n");
  fs::create_directories(temp_ / "pkg.kavb");
  ASSERT_EQ(::mkfifo((temp_ / "unread").c_str(), 0600), 0);
  const kav::testing::BoundSocket socket(temp_ / "sock");
  ASSERT_TRUE(socket.ready());
  const std::string unread = "no process reads from this FIFO";
  const std::string not_writable = "not a regular file, FIFO or character device: it is left as it is";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      // The package is committed by the build's writer and told as a build tells it.
      {{"assets", "assets/manifest.json", "-o", "pkg.kavb"}, "Error: cannot write pkg.kavb: a directory is in the way\n"},
      {{"assets", "assets/manifest.json", "-o", "red.json/deep/pkg.kavb"},
       "Error: failed to create directory red.json/deep: " + kav::os_error_text(ENOTDIR) + "\n"},
      {{"assets", "assets/manifest.json", "-o", "out/pkg.kavb", "--depfile", "unread"},
       "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      {{"runtime-link", "old.kavb", "-o", "sock", "--report", "out/report.json"},
       "Error: failed to write sock\n\nCaused by:\n    " + not_writable + "\n"},
      {{"runtime-link", "old.kavb", "-o", "out/link.S", "--report", "unread"},
       "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      {{"oxa-convert", "anim.oxa", "--export-frames", "out/frames", "-o", "unread"},
       "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      // The frames' folder and the output's are made by the writer, and told as a build tells them.
      {{"oxa-convert", "anim.oxa", "--export-frames", "red.json/frames", "-o", "out/anim.kavb"},
       "Error: failed to create directory red.json/frames: " + kav::os_error_text(ENOTDIR) + "\n"},
      {{"oxa-convert", "anim.oxa", "-o", "red.json/deep/anim.kavb"},
       "Error: failed to create directory red.json/deep: " + kav::os_error_text(ENOTDIR) + "\n"},
      {{"migrate-scan", fixture_path("tools/lvgl_app"), "--emit-skeleton", "out/scenes", "-o", "sock"},
       "Error: cannot write sock\n\nCaused by:\n    " + not_writable + "\n"},
      {{"diagnose", "red.json", "--fix", "-o", "unread"},
       "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      {{"verify", "red.json", "--fix", "-o", "sock"},
       "Error: failed to write sock\n\nCaused by:\n    " + not_writable + "\n"},
      // A report is judged with the build's outputs, and named as they are, with or without --fix.
      {{"diagnose", "red.json", "-o", "pkg.kavb"}, "Error: cannot write pkg.kavb: a directory is in the way\n"},
      {{"verify", "red.json", "-o", "unread"}, "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      {{"pack", "s.json", "-o", "out/app.kavb", "--depfile", "unread"},
       "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      {{"compile", "s.json", "-o", "out/app.kavb", "--api-header", "sock"},
       "Error: failed to write sock\n\nCaused by:\n    " + not_writable + "\n"},
      {{"bundle", "members/main.ksb", "-o", "unread"},
       "Error: failed to write unread\n\nCaused by:\n    " + unread + "\n"},
      {{"i18n", "extract", "s.json", "-o", "sock"}, "Error: failed to write sock\n\nCaused by:\n    " + not_writable + "\n"},
      {{"font-link", "app_a.kavb", "app_b.kavb", "--output-dir", "out", "--catalog", "unread"},
       "Error: unread: " + unread + "\n"},
  };
  const std::string red = read_file(temp_ / "red.json");
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const RunResult r = run(c.args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(temp_ / "out"));
    EXPECT_FALSE(fs::exists(temp_ / "scene0"));
    EXPECT_FALSE(fs::exists(temp_ / "pkg.h"));
    EXPECT_FALSE(fs::exists(temp_ / "pkg.deps.json"));
    EXPECT_EQ(files_below(temp_ / "pkg.kavb"), std::set<std::string>{});
    EXPECT_EQ(read_file(temp_ / "red.json"), red);
    EXPECT_EQ(kav::testing::file_kind_at(temp_ / "unread"), "fifo");
    EXPECT_EQ(kav::testing::file_kind_at(temp_ / "sock"), "socket");
  }
}

// Each writing command, given a FIFO that no process reads at one of its outputs, fails at once
// naming that file, as pack and build name theirs, and leaves the FIFO as it is.
TEST_F(OutputTargets, EveryWritingCommandNamesTheFifoNoProcessReads) {
  struct Case {
    std::vector<std::string> args;
    std::string fifo;  ///< the output no process reads
  };
  const Case cases[] = {
      {{"runtime-link", "old.kavb", "-o", "l.h", "--report", "r.json"}, "r.json"},
      {{"runtime-link", "old.kavb", "-o", "l.h", "--report", "r.json"}, "l.h"},
      {{"schema", "-o", "schema.json"}, "schema.json"},
      {{"docs", "-o", "docs.md"}, "docs.md"},
      {{"inventory", "-o", "inventory.json"}, "inventory.json"},
      {{"cards", "-o", "cards.json"}, "cards.json"},
      {{"bundle-diff", "old.kavb", "new.kavb", "-o", "diff.json"}, "diff.json"},
      {{"image-audit", "s.json", "-o", "audit.json"}, "audit.json"},
      {{"analyze", "s.json", "-o", "analysis.json"}, "analysis.json"},
      {{"oxa-convert", "anim.oxa", "-o", "anim.kavb"}, "anim.kavb"},
      {{"oxa-convert", "anim.oxa", "--export-frames", "exported"}, "exported/frame_0001.png"},
      {{"i18n", "extract", "s.json", "-o", "keys.json"}, "keys.json"},
      {{"i18n", "charset", "--i18n", "cat", "-o", "charset.txt"}, "charset.txt"},
      {{"i18n", "codegen", "--i18n", "cat", "-o", "strings.h"}, "strings.h"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line + "at " + c.fifo);
    fs::create_directories((temp_ / c.fifo).parent_path());
    ASSERT_EQ(::mkfifo((temp_ / c.fifo).c_str(), 0600), 0);
    const RunResult r = run(c.args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: failed to write " + c.fifo + "\n\nCaused by:\n    no process reads from this FIFO\n");
    EXPECT_EQ(kav::testing::file_kind_at(temp_ / c.fifo), "fifo");
    fs::remove(temp_ / c.fifo);
  }
}

/// Two frames of one pixel, black then white: the smallest animated GIF.
std::string two_frame_gif() {
  const std::string frame("\x21\xF9\x04\x00\x0A\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02", 20);
  return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19) + frame +
         std::string("\x44\x01\x00", 3) + frame + std::string("\x4C\x01\x00\x3B", 4);
}

/// A short clip made by ffmpeg from its test source; false when ffmpeg cannot make it.
bool make_clip(const fs::path& path) {
  fs::create_directories(path.parent_path());
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=10 -t 0.3 -pix_fmt yuv420p '" +
                              path.string() + "' </dev/null";
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

// Every file a compile reads is one of its inputs, whoever reads it: the animation decoder, the
// SVG and effect readers, ffmpeg, the catalog, component, character-corpus and profile readers. No
// command that compiles, nor analyze, whose report is about the files the scene names,
// replaces one with its output: each is refused with status 1, naming the file as the compile
// read it, and the file stays as it was.
TEST(OutputsApartFromReads, NoWritingCommandReplacesAFileTheSceneReads) {
  kav::testing::TempDir temp;
  const fs::path root = fs::canonical(temp.root());
  write_file(root / "assets" / "spin.gif", two_frame_gif());
  write_binary(root / "assets" / "anim.oxa", small_animation());
  fs::copy_file(fixture_path("svg/icon.svg"), root / "assets" / "icon.svg");
  write_opaque_png(root / "assets" / "front.png", 8, 8, 0xF0, 0x10);
  write_opaque_png(root / "assets" / "back.png", 8, 8, 0x10, 0xF0);
  write_file(root / "assets" / "corpus.txt", "Hello\n");
  fs::copy(fixture_path("i18n/catalog"), root / "cat");
  write_file(root / "comps" / "badge.json",
             R"({"params":[],"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FF0000"}]})");
  write_file(root / "profile" / "board.yaml", "calibration: cal.json\n");
  write_file(root / "profile" / "cal.json",
             R"({"schema_version": 1, "board": "b1", "target": "keltra", "measured_at": "2024-02-29",)"
             R"( "status": "fresh", "qiv_revision": "r7", "metrics": {}})");
  const bool clip = make_clip(root / "assets" / "clip.mp4");

  struct Kind {
    std::string file;    ///< the input the outputs are aimed at
    std::string object;  ///< the scene's one object, which reads it
    std::vector<std::string> options{};
    bool named_by_path = true;  ///< the scene names the file itself, so analyze's report may not replace it
    std::string input{};        ///< how the refusal names it, when not as the scene names it from the project
  };
  const std::string label = R"("type":"label","x":0,"y":0,"w":60,"h":20,"fg_color":"#FFFFFF","font_size":12,)"
                            R"("font":")" + kTargetsFont + R"(",)";
  std::vector<Kind> kinds{
      {"assets/spin.gif", R"({"type":"image","x":0,"y":0,"w":8,"h":8,"image":"assets/spin.gif"})"},
      {"assets/anim.oxa", R"({"type":"image","x":0,"y":0,"w":4,"h":4,"image":"assets/anim.oxa"})"},
      {"assets/icon.svg", R"({"type":"image","x":0,"y":0,"w":24,"h":24,"image":"assets/icon.svg"})"},
      {"assets/front.png",
       R"({"type":"flip_card","x":0,"y":0,"w":32,"h":32,"front":"assets/front.png","back":"assets/back.png"})"},
      {"assets/corpus.txt", "{" + label + R"("text":"Hello","font_charset_file":"assets/corpus.txt"})"},
      {"cat/en.json", "{" + label + R"("text":"$i18n:home.title|Settings"})", {"--i18n", "cat", "--locale", "en"},
       false},
      {"comps/badge.json", R"({"use":"badge","x":0,"y":0})", {"--components-dir", "comps"}, false},
      // The profile names its artifact beside it; it is read as the profile names it.
      {"profile/cal.json", R"({"type":"rect","w":4,"h":4,"bg_color":"#FF0000"})", {"--profile", "profile/board.yaml"},
       false, "profile/cal.json"},
  };
  // A clip is read by ffmpeg, past the file layer; without ffmpeg there is none to make.
  if (clip)
    kinds.push_back(
        {"assets/clip.mp4", R"({"type":"image","x":0,"y":0,"w":16,"h":12,"image":"assets/clip.mp4","fit":"stretch"})"});
  RunOptions options;
  options.cwd = root.string();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.file);
    const std::string scene = "s" + std::to_string(&kind - kinds.data()) + ".json";
    write_file(root / scene, R"({"screen":"main","w":64,"h":48,"objects":[)" + kind.object + "]}");
    // The scene compiles as it is: a refusal below is about the output alone.
    std::vector<std::string> pack{"pack", scene, "-o", "ok/app.kavb"};
    pack.insert(pack.end(), kind.options.begin(), kind.options.end());
    const RunResult packed = run_kavc(pack, options);
    ASSERT_EQ(packed.status, 0) << packed.err;

    std::vector<std::vector<std::string>> commands{
        {"pack", scene, "-o", kind.file},
        {"pack", scene, "-o", "out/app.kavb", "--depfile", kind.file},
        {"verify", scene, "-o", kind.file},
        {"diagnose", scene, "-o", kind.file},
    };
    for (std::vector<std::string>& command : commands)
      command.insert(command.end(), kind.options.begin(), kind.options.end());
    if (kind.named_by_path) commands.push_back({"analyze", scene, "-o", kind.file});
    const std::vector<std::uint8_t> before = read_bytes(root / kind.file);
    for (const std::vector<std::string>& command : commands) {
      std::string line;
      for (const std::string& arg : command) line += arg + " ";
      SCOPED_TRACE(line);
      const RunResult r = run_kavc(command, options);
      EXPECT_EQ(r.status, 1);
      // A clip's import reports itself before the outputs are checked.
      std::string err = r.err;
      while (err.starts_with("kavc: video-import ")) err.erase(0, err.find('\n') + 1);
      EXPECT_EQ(err, refusal(kind.file, kind.input.empty() ? kind.file : kind.input));
      EXPECT_EQ(read_bytes(root / kind.file), before);
    }
  }
  EXPECT_FALSE(fs::exists(root / "out"));
}

TEST_F(OutputTargets, AGeneratedHeaderMayNotReplaceAPictureTheSceneUses) {
  // The picture lies where the pack puts the first scene's binds header.
  write_file(temp_ / "h.json", picture_scene("gen/scene0/main_binds.h"));
  write_opaque_png(temp_ / "gen" / "scene0" / "main_binds.h", 8, 8, 0x10, 0x20);
  const std::vector<std::uint8_t> before = read_bytes(temp_ / "gen" / "scene0" / "main_binds.h");
  const RunResult r = run({"pack", "h.json", "-o", "out/app.kavb", "--gen-dir", "gen"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refusal("gen/scene0/main_binds.h", "gen/scene0/main_binds.h"));
  EXPECT_EQ(read_bytes(temp_ / "gen" / "scene0" / "main_binds.h"), before);
  EXPECT_EQ(files_below(temp_ / "gen"), (std::set<std::string>{"scene0/main_binds.h"}));
  EXPECT_FALSE(fs::exists(temp_ / "out"));
}

TEST_F(OutputTargets, DistinctOutputsAreWritten) {
  const RunResult pack = run({"pack", "s.json", "-o", "out/app.kavb", "--gen-dir", "out/gen", "--depfile", "out/app.d",
                              "--api-header", "out/app.h"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  for (const char* file : {"out/app.kavb", "out/app.d", "out/app.h", "out/gen/scene0/main.ksb"})
    EXPECT_TRUE(fs::is_regular_file(temp_ / file)) << file;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"analyze", "s.json", "-o", "out/analysis.json"},
           {"bundle-diff", "old.kavb", "new.kavb", "-o", "out/diff.json"},
           {"verify", "s.json", "-o", "out/verify.json"},
           {"oxa4-export", "anim.oxa", "-o", "out/anim.oxa4"},
           {"font-link", "app_a.kavb", "app_b.kavb", "--output-dir", "linked", "--catalog", "fonts.kavb"}}) {
    SCOPED_TRACE(args.front());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(files_below(temp_ / "linked"), (std::set<std::string>{"app_a.kavb", "app_b.kavb"}));
  EXPECT_EQ(read_file(temp_ / "s.json"), picture_scene("img/pic.png"));
}

TEST_F(OutputTargets, TheDaemonAnswersARefusedOutputWithAnErrorReply) {
  const std::string root = temp_.root().string();
  write_file(temp_ / "screens" / "bundle.api.json", picture_scene("../img/pic.png"));
  const json requests[] = {
      {{"id", 1}, {"method", "compile/pack"}, {"params", {{"scenes", {root + "/s.json"}}, {"output", root + "/s.json"}}}},
      {{"id", 2}, {"method", "compile/pack"}, {"params", {{"scenes", {root + "/s.json"}}, {"output", root + "/img/pic.png"}}}},
      // The build writes its report as "bundle.api.json" in the output folder.
      {{"id", 3},
       {"method", "compile/build"},
       {"params", {{"scenes", {root + "/screens/bundle.api.json"}}, {"output", root + "/screens"}}}},
      {{"id", 4}, {"method", "compile/pack"}, {"params", {{"scenes", {root + "/s.json"}}, {"output", root + "/d.kavb"}}}},
  };
  std::string lines;
  for (const json& request : requests) lines += request.dump() + "\n";
  RunOptions options = run_;
  options.stdin_text = lines;
  const std::string scene_before = read_file(temp_ / "s.json");
  const std::vector<std::uint8_t> picture_before = read_bytes(temp_ / "img" / "pic.png");
  const std::string screen_before = read_file(temp_ / "screens" / "bundle.api.json");
  const RunResult r = run_kavc({"daemon"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> replies;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) replies.push_back(json::parse(line));
  ASSERT_EQ(replies.size(), 4u) << r.out;
  const std::string refused[] = {
      "output " + root + "/s.json is the input " + root + "/s.json; choose another output path",
      "output " + root + "/img/pic.png is the input " + root + "/img/pic.png; choose another output path",
      "output " + root + "/screens/bundle.api.json is the input " + root +
          "/screens/bundle.api.json; choose another output path",
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i]["ok"], false);
    EXPECT_EQ(replies[i]["errorInfo"]["code"], "KAVC-DAEMON-INVALID-PARAM");
    EXPECT_EQ(replies[i]["errorInfo"]["path"], "$.params.output");
    EXPECT_EQ(replies[i]["errorInfo"]["message"], refused[i]);
  }
  EXPECT_EQ(replies[3]["ok"], true) << replies[3].dump();
  EXPECT_TRUE(fs::is_regular_file(temp_ / "d.kavb"));
  EXPECT_EQ(read_file(temp_ / "s.json"), scene_before);
  EXPECT_EQ(read_bytes(temp_ / "img" / "pic.png"), picture_before);
  EXPECT_EQ(read_file(temp_ / "screens" / "bundle.api.json"), screen_before);
  EXPECT_FALSE(fs::exists(temp_ / "screens" / "bundle.kavb"));
}

}  // namespace
}  // namespace kav::e2e
