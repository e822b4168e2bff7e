/*
 * Tests reading an animation file from disk and exporting its frames as PNG files with a manifest.
 * Both tests write a small two-frame animation, built in memory, to a temporary folder and load it
 * with read_oxa_source. The first then feeds the reader inputs that fail at different stages: the
 * file read, the recognition and the decode. The second passes the loaded file to
 * export_oxa_frames, with one sink that collects the output and one that refuses it. Error
 * messages and the manifest are compared as whole texts, so a change of wording or JSON layout has
 * to be made here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
using testing::ByteVec;

// Returns the path so that the call can stand inside the read call. The stream is a temporary that
// closes at the end of its statement, so the bytes are written out before the path is used.
fs::path write_bytes(const fs::path& path, const ByteVec& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

/// A Classic 16-bit animation of two 2 x 1 frames.
ByteVec two_frames() {
  std::vector<testing::ClassicFrameSpec> specs;
  // Full red and full green in RGB565. The frames must differ, or the test could not tell a
  // wrongly reused PNG from a new one.
  for (std::uint16_t colour : {0xF800, 0x07E0}) {
    testing::ClassicFrameSpec spec;
    spec.width = 2;
    spec.block_height = 1;
    ByteVec pixels;
    testing::put565(pixels, colour);
    testing::put565(pixels, 0);
    spec.blocks = {testing::ClassicBlock{5, pixels}};
    specs.push_back(spec);
  }
  return testing::classic_file(specs);
}

TEST(OxaSource, ReadsAndDecodesAFileOrSaysWhyNot) {
  const testing::TempDir dir;
  const ByteVec bytes = two_frames();
  auto source = read_oxa_source(FileReads(), write_bytes(dir / "two.oxa", bytes));
  ASSERT_TRUE(source.has_value()) << source.error().message;
  // The reader takes the length before it moves the buffer into the result; checking both fields
  // would expose a length taken after the move.
  EXPECT_EQ(source->bytes, bytes.size());
  EXPECT_EQ(source->file, bytes);
  EXPECT_EQ(source->info.kind, "oxa");
  EXPECT_EQ(source->info.frame_count, 2u);

  const fs::path missing = dir / "missing.oxa";
  auto gone = read_oxa_source(FileReads(), missing);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message, "cannot read input OXA file " + display_path(missing));
  // The system's own text goes into the one cause; its wording is left open and only the count is
  // checked.
  EXPECT_EQ(gone.error().causes.size(), 1u);
  // This file can be read but matches neither signature, so the failure has no causes, unlike the
  // missing file above.
  const fs::path text = dir.write("notes.oxa", "just some text, long enough to be more than sixteen bytes");
  EXPECT_EQ(read_oxa_source(FileReads(), text).error(),
            (OxaConvertFailure{display_path(text) + " is not a recognized Classic OXA/OXB or OXA4 file", {}}));
  // Only the frame count is zeroed and the signature stays, so the file is recognized and the
  // message comes from the decoder, passed on unchanged.
  ByteVec no_frames = bytes;
  testing::set32(no_frames, 4, 0);
  EXPECT_EQ(read_oxa_source(FileReads(), write_bytes(dir / "empty.oxa", no_frames)).error(),
            (OxaConvertFailure{"Classic OXA has non-positive frame count", {}}));
  // A folder is no file to decode.
  fs::create_directory(dir / "folder.oxa");
  EXPECT_EQ(read_oxa_source(FileReads(), dir / "folder.oxa").error().message,
            "cannot read input OXA file " + display_path(dir / "folder.oxa"));
}

TEST(OxaSource, FrameExportNamesAndManifest) {
  // Four digits are a minimum, not a limit: 10000 keeps all five. From there on, sorting names as
  // text no longer gives frame order.
  const struct {
    std::size_t index;
    const char* name;
  } names[] = {{0, "frame_0000.png"}, {42, "frame_0042.png"}, {9999, "frame_9999.png"}, {10000, "frame_10000.png"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.index);
    EXPECT_EQ(oxa_frame_file_name(n.index), n.name);
  }
  const testing::TempDir dir;
  auto source = read_oxa_source(FileReads(), write_bytes(dir / "two.oxa", two_frames()));
  ASSERT_TRUE(source.has_value()) << source.error().message;
  std::vector<std::pair<std::string, ByteVec>> files;
  auto exported = export_oxa_frames(*source, "in/two.oxa", [&](const std::string& name, std::span<const std::uint8_t> bytes) {
    // The bytes are copied because the exporter reuses its PNG buffer for the next frame.
    files.emplace_back(name, ByteVec(bytes.begin(), bytes.end()));
    return true;
  });
  ASSERT_TRUE(exported.has_value()) << exported.error();
  // Two frames and the manifest, which comes last because it lists the finished frames.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].first, "frame_0000.png");
  EXPECT_EQ(files[1].first, "frame_0001.png");
  EXPECT_EQ(files[2].first, "manifest.json");
  const ByteVec& png = files[1].second;
  // Stops the test here if the data is too short, since the next check reads 8 bytes.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(ByteVec(png.begin(), png.begin() + 8), (ByteVec{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_NE(files[0].second, files[1].second);
  // A sink that refuses stops the export at once.
  std::size_t offered = 0;
  // The counter is 1 at the first call, so the sink refuses at once; an export that carried on
  // would raise it further. The empty error text marks a stop by the sink, as opposed to a decode
  // that failed.
  EXPECT_EQ(export_oxa_frames(*source, "x", [&](const std::string&, std::span<const std::uint8_t>) { return ++offered > 5; }),
            std::unexpected(std::string()));
  EXPECT_EQ(offered, 1u);
  // The keys are in alphabetical order, as nlohmann::json keeps them by default. two_frames sets
  // no duration, so 40 is a default, and two of them make the total of 80.
  EXPECT_EQ(std::string(files[2].second.begin(), files[2].second.end()),
            "{\n"
            "  \"format\": \"oxa\",\n"
            "  \"frame_count\": 2,\n"
            "  \"frames\": [\n"
            "    {\n      \"duration_ms\": 40,\n      \"file\": \"frame_0000.png\",\n      \"index\": 0\n    },\n"
            "    {\n      \"duration_ms\": 40,\n      \"file\": \"frame_0001.png\",\n      \"index\": 1\n    }\n"
            "  ],\n"
            "  \"height\": 1,\n"
            "  \"pixel_format\": \"rgb565\",\n"
            "  \"source\": \"in/two.oxa\",\n"
            "  \"total_duration_ms\": 80,\n"
            "  \"width\": 2\n"
            "}\n");
}

}  // namespace
}  // namespace kav
