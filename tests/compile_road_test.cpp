// The compile road end to end: diagnose, build, compile and pack run as the built kavc, and
// what they write is read back through the container and bundle readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "compiler/binary/binary.h"
#include "compiler/font/font_test_support.h"
#include "compiler/support/hash.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/ksb.h"
#include "format/ksr.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// The exact bytes matter, not only the JSON meaning: the expected member carries the CRC-32 of
// this text as its content id, so even an added space changes it on both sides of the comparison.
const std::string kOneRect =
    R"({"screen":"main","w":320,"h":240,"objects":[{"type":"rect","x":10,"y":20,"w":100,"h":50,"bg_color":"#FF0000"}]})";

// Makes a small scene that differs from its siblings only in its screen name. The name is pasted
// in without JSON escaping, so it must not contain a quote or a backslash.
std::string scene(std::string_view screen) {
  return R"({"screen":")" + std::string(screen) +
         R"(","w":160,"h":120,"objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"}]})";
}

// Takes args by value and extends that copy, so the caller's list is untouched and calls can be
// nested to build a command line from left to right.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Lays out (value, width in bytes) pairs with the low byte first and no padding: {320, 2} gives
// 0x40 0x01. Bits above the given width are dropped silently, and a width above 8 would shift a
// 64-bit value too far.
ByteBuffer le(std::initializer_list<std::pair<std::uint64_t, int>> fields) {
  ByteBuffer out;
  for (auto [value, width] : fields)
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

/// The one-rectangle member as the layouts make it: header, two directory entries, the scene
/// metadata and one fill_rect command. The profile id is the target's, read from the file.
ByteBuffer one_rect_member(std::uint32_t profile_id, std::uint32_t content_id) {
  // These fields add up to 32 bytes. The total size of 128 is the header, two directory entries of
  // 16, 32 bytes of metadata and a 32-byte command. The zero at byte 12 holds the place of the
  // checksum, which is filled in last; the profile id lands at byte 20 and the content id at byte
  // 24.
  ByteBuffer bytes = le({{ksb::magic_code, 4}, {2, 2}, {7, 2}, {128, 4}, {0, 4}, {2, 2}, {0, 2},
                         {profile_id, 4}, {content_id, 4}, {0, 4}});
  // Directory: type, flags (required 1), offset, size, count.
  const ByteBuffer directory = le({{ksb::section::scene_meta.type_code, 2}, {1, 2}, {64, 4}, {32, 4}, {0, 4},
                                   {ksb::section::commands.type_code, 2}, {1, 2}, {96, 4}, {32, 4}, {1, 4}});
  // scene_meta: id 0, 320 x 240, RGB565, no flags, black, one command, no slots, binds or tiles.
  const ByteBuffer meta = le({{0, 2}, {320, 2}, {240, 2}, {0, 1}, {0, 1}, {0, 4}, {1, 4}, {0, 2}, {0, 2},
                              {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 1}, {0, 3}});
  // fill_rect, opaque, no slot, (10, 20, 110, 70), clip none, layer 0, red in RGB565 at full opacity.
  const ByteBuffer command = le({{1, 1}, {2, 1}, {0xFFFF, 2}, {10, 2}, {20, 2}, {110, 2}, {70, 2}, {0xFFFF, 2},
                                 {0, 2}, {0xF800, 4}, {255, 1}, {0, 1}, {0, 4}, {0, 1}, {0, 1}, {0, 4}});
  // The order of appending has to agree with the offsets in the directory: the header and
  // directory end at byte 64, where the metadata starts, and 32 bytes later, at 96, comes the
  // command. The command stores corners instead of a size, so x 10 with width 100 gives 110, and y
  // 20 with height 50 gives 70.
  bytes.insert(bytes.end(), directory.begin(), directory.end());
  bytes.insert(bytes.end(), meta.begin(), meta.end());
  bytes.insert(bytes.end(), command.begin(), command.end());
  // The checksum covers the whole member with its own four bytes still zero, so it must be
  // computed after everything is appended and before bytes 12 to 15 are written.
  const std::uint32_t crc = crc32(bytes);
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return bytes;
}

// Reads a little-endian 32-bit value, or gives 0 when fewer than four bytes remain at that
// position. A truncated output therefore shows up as a failed comparison in the test and not as a
// read past the end. The top byte is cast first so that its shift by 24 happens in unsigned
// arithmetic.
std::uint32_t u32_at(const ByteBuffer& bytes, std::size_t at) {
  return bytes.size() < at + 4 ? 0
                               : bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Compares a real build with a member assembled by hand, byte for byte. The draw-list passes are
// switched off so that the commands stay as the scene states them.
TEST(CompileRoad, BuildWritesTheOneRectangleMember) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kOneRect);
  RunResult r = run_kavc(with({"build", (dir / "main.json").string(), "-o", (dir / "out").string()}, kNoDrawListPasses));
  // An ASSERT, because everything after it relies on the files of a successful run; the error text
  // is printed to explain a failure.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The summary is one exact line. Its 128 bytes are the size of the member checked below, and the
  // animation budget of 2097152 is 2 MiB.
  EXPECT_EQ(r.out,
            "kavc: resource-usage scene=main output_bytes=128 output=128B ksb_bytes=128 image_bytes=0 font_bytes=0 "
            "kmd_bytes=0 other_resource_bytes=0 animation_frame_bytes=0 animation_frame=0B "
            "animation_frame_budget_bytes=2097152 image_cache_budget_bytes=0 reports=" +
                (dir / "out").string() + "\n");
  // The profile id is taken from the member itself and so is not verified here; each other byte
  // is, including the checksum, which also covers that id.
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  EXPECT_EQ(member, one_rect_member(u32_at(member, 20), crc32(kOneRect)));
}

TEST(CompileRoad, BuildRunsTheDrawListPasses) {
  // Two touching rectangles of one colour become one command in the member.
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The first rectangle ends at x = 10 + 100 = 110, exactly where the second begins, with the same
  // y, height and colour, so their union is again a rectangle.
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"rect","x":10,"y":20,"w":100,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","x":110,"y":20,"w":100,"h":50,"bg_color":"#FF0000"}]})");
  RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer merged = read_bytes(dir / "out" / "main.ksb");
  // Removes the first output so that the second read cannot pick up the merged member by mistake.
  fs::remove_all(dir / "out");
  r = run_kavc(with({"build", (dir / "main.json").string(), "-o", (dir / "out").string()}, kNoDrawListPasses));
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer written = read_bytes(dir / "out" / "main.ksb");
  // One command record fewer.
  EXPECT_EQ(written.size() - merged.size(), 32u);
}

// With --bundle, build writes the member and also a bundle holding that member followed by a
// requirements entry. The folder b is not made by the test, so the command has to create it.
TEST(CompileRoad, BuildWithABundleLinksTheSceneAndItsRequirements) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kOneRect);
  const fs::path bundle = dir / "b" / "one.kavb";
  RunResult r = run_kavc(with({"build", (dir / "main.json").string(), "-o", (dir / "out").string(), "--bundle",
                               bundle.string()},
                              kNoDrawListPasses));
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value());
  // Stops the test on a wrong count, since the checks below index the entries directly.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].kind, kavb::member_kind::ksb);
  // The linked copy has to equal the separately written file, so linking a single scene must not
  // alter its bytes.
  EXPECT_EQ(ByteBuffer((*entries)[0].bytes.begin(), (*entries)[0].bytes.end()), read_bytes(dir / "out" / "main.ksb"));
  EXPECT_EQ((*entries)[1].kind, kavb::member_kind::requirements);
}

// Neither output may appear when one of them cannot be written. The bundle's own path is free, so
// its absence shows that the blocked directory stops the run before the bundle is written.
TEST(CompileRoad, AnOutputBlockedByAFileWritesNothing) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kOneRect);
  // A regular file stands where the output directory should be. Its text is 10 bytes long, which
  // the last check uses to see that it was left alone.
  write_file(dir / "out", "in the way");
  RunResult r = run_kavc(with({"build", (dir / "main.json").string(), "-o", (dir / "out").string(), "--bundle",
                               (dir / "one.kavb").string()},
                              kNoDrawListPasses));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: failed to create directory ")) << r.err;
  EXPECT_FALSE(fs::exists(dir / "one.kavb"));
  EXPECT_EQ(read_bytes(dir / "out").size(), 10u);
}

// Without -o, the member goes into the scene's own folder, under the screen name, with the same
// bytes that build produces.
TEST(CompileRoad, CompileOfOneSceneWritesBesideTheSceneWithoutOutput) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kOneRect);
  RunResult r = run_kavc(with({"compile", (dir / "main.json").string()}, kNoDrawListPasses));
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer member = read_bytes(dir / "main.ksb");
  EXPECT_EQ(member, one_rect_member(u32_at(member, 20), crc32(kOneRect)));
}

// Outputs named without a folder go to the working folder, and the summary says so.
TEST(CompileRoad, OutputsInTheWorkingFolderNameItInTheSummary) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "scene.json", kOneRect);
  // Runs kavc inside the temporary folder, so that the bare names on the command line have no
  // directory part to report.
  RunOptions here;
  here.cwd = dir.string();
  const RunResult pack = run_kavc({"pack", "scene.json", "-o", "app.kavb"}, here);
  ASSERT_EQ(pack.status, 0) << pack.err;
  // An output without a parent folder is reported as "." and not as an empty string, which would
  // leave "reports=" without a value.
  EXPECT_NE(pack.out.find(" reports=. output=app.kavb\n"), std::string::npos) << pack.out;
  // pack puts each scene's separate files in a numbered folder next to the bundle, here scene0 for
  // the first scene, while the file itself keeps the screen name.
  EXPECT_TRUE(fs::is_regular_file(dir / "scene0" / "main.ksb"));
  const RunResult compile = run_kavc({"compile", "scene.json"}, here);
  ASSERT_EQ(compile.status, 0) << compile.err;
  EXPECT_TRUE(compile.out.ends_with(" reports=.\n")) << compile.out;
  // Copies the options so that the working folder stays set, then adds the variable that selects
  // the multi-line summary.
  RunOptions pretty = here;
  pretty.set_env["KAVC_RESOURCE_SUMMARY"] = "pretty";
  const RunResult summary = run_kavc({"pack", "scene.json", "-o", "app.kavb"}, pretty);
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("kavc:   Detailed reports    : .\n"), std::string::npos) << summary.out;
}

// Feeds screen names that look like paths and checks that no output file or folder escapes or
// nests because of them.
TEST(CompileRoad, ScreenNamesStayInsideTheOutputDirectory) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  for (const std::string screen : {"../../x", "a/b", ".."}) {
    SCOPED_TRACE(screen);
    // Two levels below the temporary root, so a name of "../../x" used as a path would land at
    // x.ksb in that root, which is checked for at the end.
    const fs::path out = dir / "deep" / "out";
    write_file(dir / "s.json", scene(screen));
    RunResult r = run_kavc(with({"build", (dir / "s.json").string(), "-o", out.string()}, kNoDrawListPasses));
    ASSERT_EQ(r.status, 0) << r.err;
    // The member, its reports, its build manifest and the four scene headers, all directly
    // inside the output directory; the headers are named by the screen's identifier stem.
    std::vector<std::string> names;
    // The walk is recursive and counts folders as well, so a subfolder created from "a/b" would
    // change the total and put a slash in a name.
    for (const auto& entry : fs::recursive_directory_iterator(out))
      names.push_back(fs::relative(entry.path(), out).string());
    ASSERT_EQ(names.size(), 8u);
    // The file name chosen for the member is not predicted; it is found by its extension, and the
    // reports are then expected to share its base name.
    const auto member =
        std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".ksb"); });
    ASSERT_NE(member, names.end());
    const std::string base = member->substr(0, member->size() - 4);
    for (const std::string& name : names) EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(std::find(names.begin(), names.end(), base + ".execution.json"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), base + ".api.json"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), base + ".manifest.md"), names.end());
    // The headers are named differently from the member: "a/b" gives a_b, "../../x" gives x, and
    // "..", which has no usable character, falls back to scene.
    const std::string stem = screen == "a/b" ? "a_b" : screen == "../../x" ? "x" : "scene";
    for (const char* suffix : {"_binds.h", "_actions.h", "_objects.h", "_templates.h"})
      EXPECT_NE(std::find(names.begin(), names.end(), stem + suffix), names.end()) << stem + suffix;
    // Each screen name starts with an empty output, otherwise the count of eight would include
    // files of the previous round.
    fs::remove_all(out);
  }
  EXPECT_FALSE(fs::exists(dir / "x.ksb"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "x.ksb"));
}

// A scene error ends with status 2 and a diagnostic code, and it has to be found before any output
// is made: not even the output directory may exist afterwards.
TEST(CompileRoad, BuildThatFailsLoweringWritesNothing) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json",
             R"({"screen":"main","w":320,"h":240,"objects":[{"type":"image","image":"a.png","w":10,"h":10}]})");
  // The picture is missing, so the image cannot be lowered.
  RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("KAVC-RS-IMAGE"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// A system font at a fixed path, so the label tests need DejaVu Sans installed there.
const std::string kRoadDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Uses kRoadDejaVu and must stay below it: objects in one source file are initialised from top to
// bottom, and in the other order the path would still be unconstructed.
const std::string kLabelScene = R"({"screen":"main","w":320,"h":240,"font":")" + kRoadDejaVu +
                                R"(","objects":[{"type":"label","text":"hi","w":100,"h":20,"fg_color":"#FFFFFF"}]})";

// Checks the structure of the member instead of exact bytes: one command, one font reference and a
// filled glyph-run section for the two letters of the label.
TEST(CompileRoad, BuildLowersALabelIntoOneGlyphRun) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kLabelScene);
  RunResult r = run_kavc(with({"build", (dir / "main.json").string(), "-o", (dir / "out").string()}, kNoDrawListPasses));
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto& commands = sections->at(ksb::section::commands.type_code);
  EXPECT_EQ(commands.count, 1u);
  ASSERT_FALSE(commands.bytes.empty());
  // The first byte of a command record is its opcode, which is why the emptiness check has to come
  // before it.
  EXPECT_EQ(commands.bytes[0], ksb::opcode::draw_glyph_run);
  // One font reference, and the run's glyphs in the glyph-run buffer.
  const auto& refs = sections->at(ksb::section::res_refs.type_code);
  EXPECT_EQ(refs.count, 1u);
  ASSERT_TRUE(sections->contains(ksb::section::glyph_runs.type_code));
  EXPECT_FALSE(sections->at(ksb::section::glyph_runs.type_code).bytes.empty());
}

TEST(CompileRoad, ARelativeFontPathResolvesFromTheSceneFolder) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The copy needs its target folder to exist, since copy_file does not create directories.
  fs::create_directories(dir / "ui" / "fonts");
  fs::copy_file(kRoadDejaVu, dir / "ui" / "fonts" / "body.ttf");
  std::string scene = kLabelScene;
  // Swaps the absolute path for a relative one that exists only below ui. The temporary root has
  // no fonts folder, so resolving from the working folder would not find the file.
  scene.replace(scene.find(kRoadDejaVu), kRoadDejaVu.size(), "fonts/body.ttf");
  write_file(dir / "ui" / "main.json", scene);
  // Run from the temporary root: the font is found beside the scene, not beside the caller.
  RunOptions options;
  options.cwd = dir.string();
  RunResult r = run_kavc(with({"build", "ui/main.json", "-o", "out"}, kNoDrawListPasses), options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "main.ksb"));
}

// Two scenes that use the same font at the same size must share one font member in the bundle.
TEST(CompileRoad, PackLinksTheFontOfALabelOnceForTwoScenes) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kLabelScene);
  std::string second = kLabelScene;
  // Replaces the six characters of the quoted name, so only the screen value changes. The screens
  // need different names because pack refuses scenes whose names give the same identifier.
  second.replace(second.find("\"main\""), 6, "\"more\"");
  write_file(dir / "more.json", second);
  const fs::path bundle = dir / "out" / "app.kavb";
  RunResult r = run_kavc(with({"pack", (dir / "main.json").string(), (dir / "more.json").string(), "-o",
                               bundle.string()},
                              kNoDrawListPasses));
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  // Both scenes, then their one shared font (linked once), then the requirements.
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].kind, kavb::member_kind::ksb);
  EXPECT_EQ((*entries)[1].kind, kavb::member_kind::ksb);
  // Ids count within a kind: the second scene has id 1, while the font after it starts again at 0.
  EXPECT_EQ((*entries)[1].id, 1);
  EXPECT_EQ((*entries)[2].kind, kavb::member_kind::kfb);
  EXPECT_EQ((*entries)[2].id, 0);
  // The hash is the CRC-32 of the member's file name. The string_view makes it cover the nine
  // characters without the terminating zero.
  EXPECT_EQ((*entries)[2].name_hash, crc32(std::string_view("font0.kfb")));
  EXPECT_EQ((*entries)[3].kind, kavb::member_kind::requirements);
}

// Bundles a temporary folder with the scene paths, in command-line order, so that a helper can
// return both together.
struct Project {
  // Held through a pointer so that a Project can be moved while the folder object stays where it
  // is. It has to be declared before dir, whose initialiser reads it, as members are initialised
  // in declaration order.
  std::unique_ptr<kav::testing::TempDir> temp = std::make_unique<kav::testing::TempDir>();
  fs::path dir = temp->root();
  std::vector<std::string> scenes;
};

// The order home, settings, about is not alphabetical, so a test that finds ids 0, 1 and 2 on
// these scenes shows that pack keeps the given order and does not sort.
Project three_scenes() {
  Project p;
  for (const std::string name : {"home", "settings", "about"}) {
    write_file(p.dir / (name + ".json"), scene(name));
    p.scenes.push_back((p.dir / (name + ".json")).string());
  }
  return p;
}

TEST(CompileRoad, PackLinksThreeScenesWithTheirRequirements) {
  const Project p = three_scenes();
  const fs::path bundle = p.dir / "out" / "app.kavb";
  // The nested calls give pack, the three scenes, -o with the bundle, and last the options that
  // turn the passes off.
  RunResult r = run_kavc(with(with({"pack"}, p.scenes), with({"-o", bundle.string()}, kNoDrawListPasses)));
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  // The bundle size is taken from the file and then expected in the summary, so the line has to
  // agree with what was really written.
  EXPECT_EQ(r.out, "kavc: resource-usage bundle_bytes=" + std::to_string(bytes.size()) + " bundle=" +
                       std::to_string(bytes.size()) + "B scenes=3 animation_frame_peak_bytes=0 animation_frame_peak=0B "
                       "animation_frame_budget_bytes=2097152 image_cache_default=enabled image_cache_budget_bytes=0 "
                       "reports=" + (p.dir / "out").string() + " output=" + bundle.string() + "\n");
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  ASSERT_EQ(entries->size(), 4u);
  for (std::uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*entries)[i].kind, kavb::member_kind::ksb);
    EXPECT_EQ((*entries)[i].id, i);
    auto sections = parse_section_directory(format_catalog().ksb, (*entries)[i].bytes);
    // The metadata starts with the scene id in two bytes, low byte first, so byte 0 is enough for
    // ids this small.
    ASSERT_TRUE(sections.has_value());
    // Scene ids follow the order on the command line.
    EXPECT_EQ(sections->at(ksb::section::scene_meta.type_code).bytes[0], i);
    // Each member is also written on its own.
    const std::string names[] = {"home", "settings", "about"};
    const ByteBuffer alone = read_bytes(p.dir / "out" / ("scene" + std::to_string(i)) / (names[i] + ".ksb"));
    EXPECT_EQ(alone, ByteBuffer((*entries)[i].bytes.begin(), (*entries)[i].bytes.end()));
  }
  const BundleEntryView& requirements = (*entries)[3];
  EXPECT_EQ(requirements.kind, kavb::member_kind::requirements);
  EXPECT_EQ(requirements.id, 0);
  namespace req = ksr::requirements;
  // The requirements member begins with the common file header, so its record is read from just
  // behind it.
  auto record = RecordView<req::Tag>::at(req::structure, requirements.bytes, common::file_header::structure.size);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->get(req::scene_count), 3u);
  EXPECT_EQ(record->get(req::list_count), 0u);
  EXPECT_EQ(record->get(req::text_slots), 0u);
  EXPECT_EQ(record->get(req::glyph_run_slots), 2u);  // the largest need of one scene
  EXPECT_EQ(record->get(req::component_instances), 0u);
  const ByteBuffer header(bytes.begin(), bytes.begin() + 8);
  EXPECT_EQ(u32_at(bytes, 0), kavb::magic_code);
  // The version follows the four magic bytes as two 16-bit numbers, major at byte 4 and minor at
  // byte 6, low byte first.
  EXPECT_EQ(bytes[4] | bytes[5] << 8, kavb::version.major);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, kavb::version.minor);
}

// A failed pack must leave an earlier good bundle unchanged and write no new member files.
TEST(CompileRoad, FailedPackKeepsTheOlderBundle) {
  const Project p = three_scenes();
  const fs::path bundle = p.dir / "app.kavb";
  ASSERT_EQ(run_kavc(with(with({"pack"}, p.scenes), with({"-o", bundle.string()}, kNoDrawListPasses))).status, 0);
  const ByteBuffer before = read_bytes(bundle);
  // Renames the screen so that a member written by the second run would get a new file name,
  // home2.ksb. Under the old name it could not be told from the first run's file.
  write_file(p.dir / "home.json", scene("home2"));
  RunResult r = run_kavc(
      with(with({"pack"}, p.scenes), with({"-o", bundle.string(), "--project-max-scenes", "2"}, kNoDrawListPasses)));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: Scene capacity check failed:")) << r.err;
  EXPECT_EQ(read_bytes(bundle), before);
  EXPECT_FALSE(fs::exists(p.dir / "scene0" / "home2.ksb"));
}

// A limit of 100 bytes cannot be met, since a member with a single rectangle already takes 128.
// The refusal has to name the limit, advise on reducing the size, and leave no bundle.
TEST(CompileRoad, ABundleOverItsBudgetIsRefusedWithItsStorageReport) {
  const Project p = three_scenes();
  const fs::path bundle = p.dir / "app.kavb";
  RunResult r = run_kavc(
      with(with({"pack"}, p.scenes), with({"-o", bundle.string(), "--bundle-max-bytes", "100"}, kNoDrawListPasses)));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("KAVC-RS-BUNDLE-BUDGET"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bundle_max_bytes is 100 ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Reduce the number or complexity of compiled scenes included in the application bundle."),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(bundle));
  // The same project within a generous budget links as before.
  EXPECT_EQ(run_kavc(with(with({"pack"}, p.scenes), with({"-o", bundle.string(), "--bundle-max-bytes", "1000000"},
                                                              kNoDrawListPasses)))
                .status,
            0);
  EXPECT_TRUE(fs::exists(bundle));
}

// "Home" and "home" are different screens but give the same C identifier, so their generated names
// would collide.
TEST(CompileRoad, PackRefusesScreensThatShareAMemberName) {
  const Project p = three_scenes();
  write_file(p.dir / "about.json", scene("Home"));
  RunResult r = run_kavc(with(with({"pack"}, p.scenes), with({"-o", (p.dir / "app.kavb").string()}, kNoDrawListPasses)));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("KAVC-RS-SCENE-NAME-CONFLICT"), std::string::npos) << r.err;
  // The message names the later scene first and then the earlier holder with its path; scenes[0]
  // is home.json.
  EXPECT_NE(r.err.find("scene Home and home (" + p.scenes[0] + ") produce the same C identifier home"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(p.dir / "app.kavb"));
  // Not even the first scene's folder may exist, so the conflict has to be detected across all
  // scenes before any of them is written.
  EXPECT_FALSE(fs::exists(p.dir / "scene0"));
}

// With nothing to report, the output is still valid JSON, so a consumer can parse it without a
// special case.
TEST(CompileRoad, DiagnoseOfACleanSceneIsAnEmptyArray) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "empty.json", R"({"screen":"main","w":320,"h":240,"objects":[]})");
  RunResult r = run_kavc({"diagnose", (dir / "empty.json").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(r.err, "");
}

TEST(CompileRoad, DiagnoseReportsABadBackgroundAndWritesNothing) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "bad.json", R"({"screen":"main","w":320,"h":240,"screen_bg":"#12","objects":[]})");
  RunOptions in_dir;
  // Running inside the folder keeps the temporary path out of the report, so "file" can be
  // compared as plain bad.json.
  in_dir.cwd = dir.string();
  RunResult r = run_kavc({"diagnose", "bad.json"}, in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // Lines and characters count from zero. The range marks the property name without its quotes:
  // the quote before screen_bg is character 33, the nine letters take 34 to 42, and the end, 43,
  // is exclusive.
  EXPECT_EQ(r.out, R"([
  {
    "code": "KAVC-RS-COLOR-FORMAT",
    "message": "invalid color \"#12\"; expected #RRGGBB or #RRGGBBAA",
    "severity": "error",
    "file": "bad.json",
    "screen": "main",
    "path": "$.screen_bg",
    "objectIndex": null,
    "property": null,
    "range": {
      "start": {
        "line": 0,
        "character": 34
      },
      "end": {
        "line": 0,
        "character": 43
      }
    },
    "suggestions": []
  }
]
)");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // The scene is the only file left, so diagnose creates neither a member nor a report on disk.
  EXPECT_EQ(names, std::vector<std::string>{"bad.json"});
}

// A colour given by name where a hex value is expected. The line breaks are deliberate input: a
// repair must keep them, which a parse and rewrite of the JSON might not.
const std::string kRedByName =
    "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
    "  {\"type\":\"rect\",\"x\":0,\"y\":0,\"w\":10,\"h\":10,\"bg_color\":\"red\"}\n]}\n";

// Returns the file's bytes unchanged as a string, so comparisons also see whitespace and the final
// newline.
std::string read_text(const fs::path& path) {
  const ByteBuffer bytes = read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(CompileRoad, DiagnoseFixRepairsTheSceneInPlace) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "f.json", kRedByName);
  RunOptions in_dir;
  in_dir.cwd = dir.string();
  RunResult r = run_kavc({"diagnose", "f.json", "--fix"}, in_dir);
  // The list of repairs goes to standard error, which leaves standard output to the JSON report.
  EXPECT_EQ(r.err, "kavc: fixed f.json: $.objects[0].bg_color: Use \"#FF0000\"\n");
  // Only the value itself may change; the rest of the text, including spacing and line breaks, has
  // to survive the repair.
  EXPECT_EQ(read_text(dir / "f.json"),
            "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
            "  {\"type\":\"rect\",\"x\":0,\"y\":0,\"w\":10,\"h\":10,\"bg_color\":\"#FF0000\"}\n]}\n");
  // The colour finding is gone and nothing else remains.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("KAVC-RS-SCHEMA-FIELD"), std::string::npos) << r.out;
  // No temporary file is left beside the scene.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"f.json"});
}

// diagnose --fix repairs the files the build read that the user wrote: a misspelt field of a
// component's definition in its file in the components folder, and a use's misspelt argument
// in the scene, each with its line; nothing is left, and the report holds no finding.
TEST(CompileRoad, DiagnoseFixRepairsTheComponentFilesAndTheUsesToo) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The component declares the parameter title, so the misspelt titel can be matched only after
  // the component's own file has been read.
  write_file(dir / "scenes" / "main.json",
             "{\"screen\":\"main\",\"w\":320,\"h\":240,\"font\":\"" + kav::testing::kDejaVuSans.string() +
                 "\",\n \"objects\":[\n  {\"use\":\"kpi\",\"x\":0,\"y\":0,\"titel\":\"Speed\"}\n]}\n");
  write_file(dir / "components" / "kpi.json",
             "{\"params\":[{\"name\":\"title\",\"type\":\"string\",\"default\":\"KPI\"}],\n"
             " \"objects\":[\n  {\"type\":\"label\",\"w\":120,\"h\":24,\"text\":\"$title\",\"fg_colr\":\"#FFFFFF\"}\n]}\n");
  RunOptions in_dir;
  in_dir.cwd = dir.string();
  const RunResult r = run_kavc({"diagnose", "scenes/main.json", "--components-dir", "components", "--fix"}, in_dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_NE(r.err.find("kavc: fixed scenes/main.json: $.objects[0].titel: Rename to `title`\n"), std::string::npos)
      << r.err;
  // The path is relative to the component's file, not to the scene that uses it, so $.objects[0]
  // here is the label inside kpi.json.
  EXPECT_NE(r.err.find("kavc: fixed components/kpi.json: $.objects[0].fg_colr: Rename field to `fg_color`\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("not fixed"), std::string::npos) << r.err;
  EXPECT_NE(read_text(dir / "scenes" / "main.json").find("\"title\":\"Speed\""), std::string::npos);
  EXPECT_NE(read_text(dir / "components" / "kpi.json").find("\"fg_color\":\"#FFFFFF\""), std::string::npos);
  // Repaired, a second run has nothing to do.
  const RunResult again = run_kavc({"diagnose", "scenes/main.json", "--components-dir", "components", "--fix"}, in_dir);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// The repaired scene is a new file in the old one's place, with the old one's permissions.
TEST(CompileRoad, DiagnoseFixKeepsTheScenesPermissions) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "f.json", kRedByName);
  // Read and write for the owner, read for the group, nothing for others. Under the common umask
  // 022 a newly created file would be readable by others too, so lost permissions would be
  // noticed.
  fs::permissions(dir / "f.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RunOptions in_dir;
  in_dir.cwd = dir.string();
  RunResult r = run_kavc({"diagnose", "f.json", "--fix"}, in_dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kavc: fixed f.json: $.objects[0].bg_color: Use \"#FF0000\"\n");
  // Makes sure that the scene was really rewritten; otherwise the unchanged permissions would
  // prove nothing.
  EXPECT_NE(read_text(dir / "f.json"), kRedByName);
  EXPECT_EQ(fs::status(dir / "f.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(CompileRoad, DiagnoseFixNeverWritesThroughALink) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "f.json", kRedByName);
  // The target is relative to the folder of the link, so it points to the f.json beside it.
  fs::create_symlink("f.json", dir / "link.json");
  RunOptions in_dir;
  in_dir.cwd = dir.string();
  RunResult r = run_kavc({"diagnose", "link.json", "--fix"}, in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: link.json: cannot apply fixes safely: link.json: scene is not a writable regular file\n");
  // The refusal must come before any write, so the file behind the link keeps its exact text.
  EXPECT_EQ(read_text(dir / "f.json"), kRedByName);
}

// A scene with a second hard link is refused as a symbolic link is, saying why: the repair
// writes a new file in its place, which would leave the other name holding the old text.
TEST(CompileRoad, DiagnoseFixNeverSplitsAHardLink) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "f.json", kRedByName);
  // Both names now refer to one file, so neither is the original; the repair is asked for through
  // the second.
  fs::create_hard_link(dir / "f.json", dir / "twin.json");
  RunOptions in_dir;
  in_dir.cwd = dir.string();
  RunResult r = run_kavc({"diagnose", "twin.json", "--fix"}, in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: twin.json: cannot apply fixes safely: twin.json: scene has 2 hard links, and a repair replaces "
            "the file, which would split them\n");
  EXPECT_EQ(read_text(dir / "f.json"), kRedByName);
  EXPECT_EQ(read_text(dir / "twin.json"), kRedByName);
  // Equal text alone would not show that the names still share one file; a count of 2 shows the
  // link itself was not broken.
  EXPECT_EQ(fs::hard_link_count(dir / "f.json"), 2u);
}

}  // namespace
}  // namespace kav::e2e
