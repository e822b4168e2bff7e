// oxa4-export and oxa-convert run end to end: hand-made Classic files become
// OXA4 files that decode to the same pixels, and animation files become
// resource members and bundles with their reports; frame exports and failures
// leave what the commands promise on disk.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/kavb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::ByteVec;

// Creates the parent directories first, since an ofstream does not make them; binary mode keeps
// bytes such as 0x0A as they are. The stream is a temporary, so the file is flushed and closed
// when the statement ends, before a command run by the test opens it.
void write_bytes(const fs::path& path, const ByteVec& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

/// A Classic 24-bit animation of w x h: a red square that moves one pixel per frame.
ByteVec classic_square(std::uint16_t w, std::uint16_t h, std::size_t frames) {
  std::vector<kav::testing::ClassicFrameSpec> specs;
  for (std::size_t f = 0; f < frames; ++f) {
    kav::testing::ClassicFrameSpec spec;
    spec.width = w;
    spec.height = h;
    // One block as high as the frame: the single ClassicBlock below therefore has to carry all w x
    // h pixels.
    spec.block_height = h;
    ByteVec pixels;
    // Frame f has red (0xF800) in columns f to f + 2 of rows 1 to 3; frame 2, for example, in
    // columns 2 to 4. The background is a dark grey that steps with y % 4, from 0 up to 0x18C3 (3
    // * 0x0841), so rows shifted by one would show up in a pixel comparison. The width must be at
    // least frames + 2 for the square to stay whole: 5 frames in 8 columns end at column 6.
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        kav::testing::put565(pixels, x >= f && x < f + 3 && y >= 1 && y < 4 ? 0xF800 : static_cast<std::uint16_t>(0x0841 * (y % 4)));
    spec.blocks = {kav::testing::ClassicBlock{5, pixels}};
    specs.push_back(spec);
  }
  return kav::testing::classic_file(specs);
}

/// A Classic 8-bit animation whose palette entry 0 is transparent.
ByteVec classic_with_transparency(std::size_t frames) {
  std::vector<kav::testing::ClassicFrameSpec> specs;
  for (std::size_t f = 0; f < frames; ++f) {
    kav::testing::ClassicFrameSpec spec;
    spec.bit_depth = 8;
    spec.width = 6;
    spec.height = 2;
    spec.block_height = 2;
    // 256 entries of four bytes, all zero, so entry n starts at byte 4 * n. Entry 0 keeps its
    // zeros, and entry 1 is filled in from byte 4.
    spec.palette.assign(1024, 0);
    spec.palette[4] = 200, spec.palette[5] = 100, spec.palette[6] = 50;  // entry 1
    // Twelve palette indices, one per pixel of the 6 x 2 frame, row by row. The last pixel of the
    // first row is f % 2, transparent in even frames and solid in odd ones, so no two neighbouring
    // frames are equal. Frames 0 and 3, the ones left at ten frames a second, differ as well.
    spec.blocks = {kav::testing::ClassicBlock{5, {0, 1, 1, 0, 1, static_cast<std::uint8_t>(f % 2), 1, 1, 0, 0, 1, 1}}};
    specs.push_back(spec);
  }
  return kav::testing::classic_file(specs, 'B');
}

// Decodes in the test's own process, for Classic and OXA4 files alike, so what a command wrote is
// judged apart from what it printed. A function that returns a value cannot use ASSERT, so a
// failure is recorded and an empty animation returned; callers check the frame count before they
// index the frames.
OxaAnimation decoded(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  auto animation = decode_oxa_container(bytes);
  EXPECT_TRUE(animation.has_value()) << (animation ? "" : animation.error());
  return animation ? std::move(*animation) : OxaAnimation{};
}

TEST(Oxa4ExportCommand, AClassicFileBecomesAnOxa4FileWithTheSamePixels) {
  const kav::testing::TempDir temp;
  const fs::path input = temp / "square.oxa";
  write_bytes(input, classic_square(8, 8, 5));
  const fs::path output = temp / "square.oxa4";
  RunResult r = run_kavc({"oxa4-export", input.string(), "-o", output.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The size is taken from the disk, so the report's byte count has to match the file really
  // written.
  const std::uintmax_t size = fs::file_size(output);
  EXPECT_EQ(r.out, output.string() + ": 5 frames, " + std::to_string(size) +
                       " bytes\nPlaceholder: 8x8 pixels, rgb565 scene, opaque\n");
  EXPECT_EQ(r.err, "");
  const OxaAnimation source = decoded(input), written = decoded(output);
  // No pixel format was asked for, so the rgb565 checked here and in the printed line is the
  // default.
  EXPECT_EQ(written.info.kind, "oxa4");
  EXPECT_EQ(written.info.pixel_format, "rgb565");
  ASSERT_EQ(written.frames.size(), 5u);
  for (std::size_t f = 0; f < 5; ++f) {
    // Equality can be exact: the source pixels are 16-bit RGB565 and the output keeps that format,
    // so nothing is rounded on the way.
    EXPECT_EQ(written.frames[f].rgba, source.frames[f].rgba) << "frame " << f;
    // classic_square sets no duration, so 40 ms is what the spec gives by default, and the export
    // must carry it over.
    EXPECT_EQ(written.frames[f].duration_ms, 40u);
  }
}

TEST(Oxa4ExportCommand, AlphaSizeAndFrameRate) {
  const kav::testing::TempDir temp;
  const fs::path input = temp / "blink.oxb";
  write_bytes(input, classic_with_transparency(6));
  const fs::path output = temp / "out/blink.oxa4";
  // oxa4-export does not make a missing output directory (RefusalsLeaveNoFile relies on that), so
  // the test makes it. oxa-convert does make its own.
  fs::create_directories(output.parent_path());
  // Ten frames a second at most: each kept frame of 40 ms absorbs the next two.
  RunResult r = run_kavc({"oxa4-export", input.string(), "-o", output.string(), "--pixel-format", "rgb888",
                          "--width", "12", "--max-fps", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Ten frames a second means at least 100 ms each. Two frames of 40 ms give only 80, three give
  // 120, so six frames become two and the 240 ms in total are kept.
  EXPECT_NE(r.out.find(": 2 frames, "), std::string::npos) << r.out;
  // Only the width was given, so the height stays at 2: the missing side is not scaled in
  // proportion.
  EXPECT_NE(r.out.find("\nPlaceholder: 12x2 pixels, rgb888 scene, with alpha\n"), std::string::npos) << r.out;
  const OxaAnimation written = decoded(output);
  // The scene format is rgb888, yet the file stores bgra8888, because the transparent pixels need
  // an alpha channel.
  EXPECT_EQ(written.info.pixel_format, "bgra8888");
  ASSERT_EQ(written.frames.size(), 2u);
  EXPECT_EQ(written.frames[0].duration_ms, 120u);
}

TEST(Oxa4ExportCommand, RefusalsLeaveNoFile) {
  const kav::testing::TempDir temp;
  const fs::path input = temp / "square.oxa";
  write_bytes(input, classic_square(8, 8, 2));
  RunResult usage = run_kavc({"oxa4-export", input.string(), "-o", (temp / "a.oxa4").string(), "--pixel-format",
                              "argb8888"});
  // Status 2 marks an argument refused as wrong usage; the refusals below with status 1 come from
  // a command that accepted its arguments and then failed.
  EXPECT_EQ(usage.status, 2);
  RunResult too_fast = run_kavc({"oxa4-export", input.string(), "-o", (temp / "a.oxa4").string(), "--max-fps", "121"});
  EXPECT_EQ(too_fast.status, 2);
  // One pixel over the 1024 limit, to test the bound itself.
  RunResult wide = run_kavc({"oxa4-export", input.string(), "-o", (temp / "a.oxa4").string(), "--width", "1025"});
  EXPECT_EQ(wide.status, 1);
  EXPECT_EQ(wide.err, "Error: animation " + input.string() +
                          " exceeds the container limit: OXA4 dimensions must fit 1024x1024; resize the output\n");
  // A height of 0 passes as an argument and is refused only as a target size, hence status 1 and
  // not 2.
  RunResult zero = run_kavc({"oxa4-export", input.string(), "-o", (temp / "a.oxa4").string(), "--height", "0"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err, "Error: " + input.string() + ": zero target size\n");
  const fs::path missing_dir = temp / "nowhere/a.oxa4";
  RunResult unwritable = run_kavc({"oxa4-export", input.string(), "-o", missing_dir.string()});
  EXPECT_EQ(unwritable.status, 1);
  // rfind with position 0 matches at the start only. The text after "Caused by" is the system's
  // own message, so it is left open.
  EXPECT_EQ(unwritable.err.rfind("Error: cannot write OXA4 file " + missing_dir.string() + "\n\nCaused by:\n    ", 0), 0u)
      << unwritable.err;
  EXPECT_EQ(unwritable.out, "");
  // Four of the runs above name this same path, so one check at the end covers them all. The
  // second check shows that the failed write did not create the directory either.
  EXPECT_FALSE(fs::exists(temp / "a.oxa4"));
  EXPECT_FALSE(fs::exists(temp / "nowhere"));
  // A damaged Classic file names the container's own complaint.
  ByteVec damaged = classic_square(8, 8, 2);
  // Flips one bit just past the frame count, which takes up bytes 4 to 7. The message is matched
  // only up to "0x", as the checksum values follow.
  damaged[8] ^= 1;
  write_bytes(temp / "damaged.oxa", damaged);
  RunResult bad = run_kavc({"oxa4-export", (temp / "damaged.oxa").string(), "-o", (temp / "a.oxa4").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Classic OXA checksum mismatch: expected 0x"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(temp / "a.oxa4"));
}

/// An OXA4 file of one frame, written by oxa4-export from a Classic file.
fs::path one_frame_oxa4(const kav::testing::TempDir& temp) {
  // 12 x 8 is not square, so a report that swapped width and height would fail the tests that use
  // this file.
  write_bytes(temp / "still.oxa", classic_square(12, 8, 1));
  const fs::path path = temp / "still.oxa4";
  RunResult r = run_kavc({"oxa4-export", (temp / "still.oxa").string(), "-o", path.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  return path;
}

TEST(OxaConvertCommand, AnOxa4FileBecomesAResourceMemberAndABundle) {
  const kav::testing::TempDir temp;
  const fs::path input = one_frame_oxa4(temp);
  const std::uintmax_t source_bytes = fs::file_size(input);
  // The "out" directory does not exist yet; the conversion has to create it.
  const fs::path krb = temp / "out/still.krb";
  RunResult r = run_kavc({"oxa-convert", input.string(), "-o", krb.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> member = read_bytes(krb);
  ASSERT_GE(member.size(), 4u);
  EXPECT_EQ(std::string(member.begin(), member.begin() + 4), "KRB1");
  // The text is pinned up to "codec=" and again from the percentage on. The codec and the sizes
  // between them are the transcoder's choice, so they are left open.
  EXPECT_EQ(r.out.rfind("OXA Static Transcode Report\n  Source : " + input.string() + " (oxa4, 12x8, 1 frames, " +
                            std::to_string(source_bytes) + " B)\n  Native : codec=",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("% vs source OXA)\n  Runtime: requires_runtime_oxa_decoder = false "
                       "(CONFIG_MUB_KAV_ENABLE_OXA=n safe)\n  Output : " + krb.string() + "\n"),
            std::string::npos)
      << r.out;

  const fs::path bundle = temp / "still.kavb";
  RunResult b = run_kavc({"oxa-convert", input.string(), "-o", bundle.string(), "--format", "json"});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::vector<std::uint8_t> bundle_bytes = read_bytes(bundle);
  ASSERT_GE(bundle_bytes.size(), 4u);
  EXPECT_EQ(std::string(bundle_bytes.begin(), bundle_bytes.begin() + 4), "KAVB");
  const nlohmann::json report = nlohmann::json::parse(b.out);
  EXPECT_EQ(report["bundle_bytes"], bundle_bytes.size());
  // The member's size comes from the earlier ".krb" run: the resource inside the bundle must be as
  // large as the one written alone.
  EXPECT_EQ(report["krb_bytes"], member.size());
  EXPECT_EQ(report["input"], input.string());
  EXPECT_EQ(report["output"], bundle.string());
  // No --policy was passed, so "size" is the default; the last run of this test passes "lossless"
  // and expects it back.
  EXPECT_EQ(report["policy"], "size");
  EXPECT_EQ(report["requires_runtime_oxa_decoder"], false);
  EXPECT_EQ(report["source_bytes"], source_bytes);
  EXPECT_EQ(report["source_dimensions"], nlohmann::json::array({12, 8}));
  EXPECT_EQ(report["source_format"], "oxa4");
  EXPECT_EQ(report["source_frames"], 1);
  EXPECT_EQ(report["source_pixel_format"], "rgb565");
  EXPECT_EQ(report["target_pixel_format"], "rgb565");
  EXPECT_EQ(report["exported_frames_dir"], nullptr);
  EXPECT_EQ(report["encoded_dimensions"], nlohmann::json::array({12, 8}));
  // The keys come in byte order, pretty printed, with one line feed after.
  EXPECT_EQ(b.out.rfind("{\n  \"bundle_bytes\": ", 0), 0u) << b.out;
  EXPECT_EQ(b.out.back(), '\n');

  // Only an extension of exactly "krb", compared byte for byte as pack compares "kavb", names a
  // resource container: any other spelling gets the bundle, whose size the report tells.
  for (const char* name : {"a.krb", "b.KRB", "c.Krb", "d.krb2", "e.kr", "noextension"}) {
    SCOPED_TRACE(name);
    RunResult one = run_kavc({"oxa-convert", input.string(), "-o", (temp / name).string(), "--format", "json"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<std::uint8_t> written = read_bytes(temp / name);
    ASSERT_GE(written.size(), 4u);
    // Only the first name has the exact extension. The others differ in case, are one character
    // longer or shorter, or have no extension at all, and must each yield a bundle.
    const bool member_only = std::string(name) == "a.krb";
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), member_only ? "KRB1" : "KAVB");
    const nlohmann::json told = nlohmann::json::parse(one.out);
    EXPECT_EQ(told["bundle_bytes"], member_only ? nlohmann::json(nullptr) : nlohmann::json(written.size()));
  }

  // Without an output nothing is written and the bundle size is null.
  RunResult plain = run_kavc({"oxa-convert", input.string(), "--format", "json", "--policy", "lossless"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const nlohmann::json quiet = nlohmann::json::parse(plain.out);
  EXPECT_EQ(quiet["bundle_bytes"], nullptr);
  EXPECT_EQ(quiet["output"], nullptr);
  EXPECT_EQ(quiet["policy"], "lossless");
}

// The resource member a ".krb" output gets is the very member the bundle of the same
// conversion links, and the report's figures are the same either way.
TEST(OxaConvertCommand, TheMemberOutputIsTheMemberTheBundleHolds) {
  const kav::testing::TempDir temp;
  const fs::path input = temp / "square.oxa";
  write_bytes(input, classic_square(8, 6, 4));
  RunResult krb = run_kavc({"oxa-convert", input.string(), "-o", (temp / "a.krb").string(), "--format", "json"});
  ASSERT_EQ(krb.status, 0) << krb.err;
  RunResult kavb = run_kavc({"oxa-convert", input.string(), "-o", (temp / "a.kavb").string(), "--format", "json"});
  ASSERT_EQ(kavb.status, 0) << kavb.err;
  const std::vector<std::uint8_t> member = read_bytes(temp / "a.krb");
  const std::vector<std::uint8_t> bundle = read_bytes(temp / "a.kavb");
  auto entries = parse_bundle_directory(bundle);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  // All resource members are collected and compared as a list, so a bundle with none, or with a
  // second one, fails just as one with different bytes does.
  std::vector<std::vector<std::uint8_t>> resource_members;
  for (const BundleEntryView& entry : *entries)
    if (entry.kind == kavb::member_kind::krb) resource_members.emplace_back(entry.bytes.begin(), entry.bytes.end());
  EXPECT_EQ(resource_members, std::vector<std::vector<std::uint8_t>>{member});
  nlohmann::json from_krb = nlohmann::json::parse(krb.out);
  nlohmann::json from_kavb = nlohmann::json::parse(kavb.out);
  EXPECT_EQ(from_krb["bundle_bytes"], nullptr);
  EXPECT_EQ(from_kavb["bundle_bytes"], bundle.size());
  EXPECT_EQ(from_krb["output_frames"], 4);
  // These two fields depend on the output path. With them removed, every remaining field must be
  // equal in both reports.
  for (nlohmann::json* report : {&from_krb, &from_kavb}) {
    report->erase("bundle_bytes");
    report->erase("output");
  }
  EXPECT_EQ(from_krb, from_kavb);
}

TEST(OxaConvertCommand, FramesAreExportedBeforeTheSizeIsChecked) {
  const kav::testing::TempDir temp;
  const fs::path input = temp / "square.oxa";
  write_bytes(input, classic_square(6, 5, 3));
  const fs::path frames = temp / "frames";
  // The zero width is refused only after the frames are out, so the run ends with status 1 and yet
  // leaves the PNGs and a complete manifest behind.
  RunResult r = run_kavc({"oxa-convert", input.string(), "--export-frames", frames.string(), "--width", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: target dimensions must be positive\n");
  EXPECT_EQ(r.out, "");
  for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png"}) EXPECT_TRUE(fs::exists(frames / name)) << name;
  // The whole text is compared, so key order, indentation and the last line feed count too. The
  // total of 120 ms is 3 frames of 40 ms.
  EXPECT_EQ(read_file(frames / "manifest.json"),
            "{\n"
            "  \"format\": \"oxa\",\n"
            "  \"frame_count\": 3,\n"
            "  \"frames\": [\n"
            "    {\n      \"duration_ms\": 40,\n      \"file\": \"frame_0000.png\",\n      \"index\": 0\n    },\n"
            "    {\n      \"duration_ms\": 40,\n      \"file\": \"frame_0001.png\",\n      \"index\": 1\n    },\n"
            "    {\n      \"duration_ms\": 40,\n      \"file\": \"frame_0002.png\",\n      \"index\": 2\n    }\n"
            "  ],\n"
            "  \"height\": 5,\n"
            "  \"pixel_format\": \"rgb565\",\n"
            "  \"source\": \"" + input.string() + "\",\n"
            "  \"total_duration_ms\": 120,\n"
            "  \"width\": 6\n"
            "}\n");
  // The PNGs hold the decoded frames.
  const std::vector<std::uint8_t> png = read_bytes(frames / "frame_0001.png");
  // A PNG opens with an eight-byte signature whose first byte is 0x89, so the letter P stands at
  // index 1.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
}

// The frames go first, in display order, then their manifest, and the transcode's output last.
TEST(OxaConvertCommand, FramesThenTheirManifestThenTheOutput) {
  const kav::testing::TempDir temp;
  const fs::path input = temp / "square.oxa";
  write_bytes(input, classic_square(6, 5, 3));
  const fs::path frames = temp / "frames";
  const fs::path output = temp / "out" / "square.kavb";
  RunResult r = run_kavc({"oxa-convert", input.string(), "--export-frames", frames.string(), "-o", output.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path order[] = {frames / "frame_0000.png", frames / "frame_0001.png", frames / "frame_0002.png",
                            frames / "manifest.json", output};
  // Equal times are accepted, because files written in quick succession can get the same
  // timestamp; only a reversed order fails.
  for (std::size_t i = 1; i < std::size(order); ++i)
    EXPECT_LE(fs::last_write_time(order[i - 1]), fs::last_write_time(order[i])) << order[i];
}

TEST(OxaConvertCommand, InputsThatAreNoAnimationsAreRefused) {
  const kav::testing::TempDir temp;
  const fs::path missing = temp / "missing.oxa";
  RunResult gone = run_kavc({"oxa-convert", missing.string()});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err.rfind("Error: cannot read input OXA file " + missing.string() + "\n\nCaused by:\n    ", 0), 0u)
      << gone.err;
  // The name ends in .oxa, but the content decides, and this text matches no known format.
  const fs::path text = temp.write("notes.oxa", "just some text, long enough to be more than sixteen bytes");
  RunResult other = run_kavc({"oxa-convert", text.string()});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err, "Error: " + text.string() + " is not a recognized Classic OXA/OXB or OXA4 file\n");
  ByteVec zero_frames = classic_square(4, 4, 1);
  // Bytes 4 to 7 hold the frame count. With it set to zero the error names the count, not a
  // checksum.
  kav::testing::set32(zero_frames, 4, 0);
  write_bytes(temp / "empty.oxb", zero_frames);
  RunResult empty = run_kavc({"oxa-convert", (temp / "empty.oxb").string()});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "Error: Classic OXA has non-positive frame count\n");
}

TEST(OxaConvertCommand, ADamagedFileExportsNoFrame) {
  const kav::testing::TempDir temp;
  // Two good frames, then one whose block names no coding: the file is refused before any
  // frame is written.
  std::vector<kav::testing::ClassicFrameSpec> specs(3);
  for (auto& spec : specs) {
    // All three frames start out alike; 30 in the payload equals the 6 x 5 pixels of a frame.
    spec.width = 6, spec.height = 5, spec.block_height = 5;
    spec.blocks = {kav::testing::ClassicBlock{0, {30, 0x1F}}};
  }
  // The bad block sits in the last frame, so an exporter that wrote each frame as it was decoded
  // would leave two files behind.
  specs.back().blocks = {kav::testing::ClassicBlock{6, {1, 2}}};
  const fs::path input = temp / "damaged.oxa";
  write_bytes(input, kav::testing::classic_file(specs));
  const fs::path exported = temp / "frames";
  RunResult r = run_kavc({"oxa-convert", input.string(), "--export-frames", exported.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown Classic OXA block encoding 0x06\n");
  // Not even the directory is made. A decoding failure comes before the export, unlike the refused
  // size in FramesAreExportedBeforeTheSizeIsChecked, which comes after it.
  EXPECT_FALSE(fs::exists(exported));
}

/// A GIF89a of a `width` x `height` screen with two colours (transparent black, red) and, for
/// each (left, top, disposal), a 2 x 2 frame whose diagonal is red; `tail` follows the last
/// frame (';' ends the file; 0 opens no record).
ByteVec two_colour_gif(std::uint16_t width, std::uint16_t height,
                       const std::vector<std::array<std::uint16_t, 3>>& frames, std::uint8_t tail) {
  ByteVec gif{'G', 'I', 'F', '8', '9', 'a'};
  kav::testing::put16(gif, width);
  kav::testing::put16(gif, height);
  // 0x80 announces a global colour table of two entries; the background index and aspect ratio are
  // 0, then come black and red as RGB triples.
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 0, 0});
  for (const auto& [left, top, disposal] : frames) {
    // Graphic control extension: the disposal sits in bits 2 to 4 and bit 0 turns transparency on,
    // so disposal 2 gives 9. The delay of 4 hundredths is 40 ms, the transparent index is 0, and
    // the comma opens the image descriptor.
    gif.insert(gif.end(), {'!', 0xF9, 4, static_cast<std::uint8_t>(disposal << 2 | 1), 4, 0, 0, 0, ','});
    kav::testing::put16(gif, left);
    kav::testing::put16(gif, top);
    kav::testing::put16(gif, 2);
    kav::testing::put16(gif, 2);
    gif.push_back(0);
    // LZW of 2-bit codes: a clear code (4) before each index keeps every code 3 bits long.
    std::uint32_t bits = 0, count = 0;
    ByteVec data;
    // Without the clear codes the indices read 1, 0, 0, 1, the red diagonal, and 5 ends the data.
    // Codes are packed from the lowest bit up: 4, 1, 4 make 0x10C, so 0x0C is written and one bit
    // carries over. Ten codes are 30 bits, so the last 6 go into a fourth byte after the loop.
    for (const std::uint32_t code : {4u, 1u, 4u, 0u, 4u, 0u, 4u, 1u, 4u, 5u}) {
      bits |= code << count;
      count += 3;
      for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits));
    }
    if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
    // The minimum code size of 2, then the length of the one data sub-block; the zero pushed after
    // the data ends the chain of sub-blocks.
    gif.insert(gif.end(), {2, static_cast<std::uint8_t>(data.size())});
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0);
  }
  gif.push_back(tail);
  return gif;
}

TEST(AnimationCommands, SmallFilesThatAnnounceMuchCostWhatTheyHold) {
  const kav::testing::TempDir temp;
  // A screen of 9344 x 11776 pixels (420 MiB of RGBA) and no image: refused at the record.
  const fs::path wide = temp / "wide.gif";
  // With no frames the file is only 20 bytes long, and the 0 stands where the first record should
  // open.
  write_bytes(wide, two_colour_gif(9344, 11776, {}, 0));
  RunResult refused = run_kavc({"asset-info", "--validate", wide.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: cannot decode image " + wide.string() + ": GIF: Wrong record type detected\n");
  expect_peak_memory_below(refused, 64, "no screen is made for a file without an image");

  // A screen of 8000 x 8000 pixels and five frames of 2 x 2.
  const fs::path big = temp / "big.gif";
  // One fully touched RGBA screen would take 8000 x 8000 x 4 = 256,000,000 bytes. The frames lie
  // far apart and use disposals 1, 2 and 3, so keeping, clearing and restoring must each work on a
  // frame's own small area.
  write_bytes(big, two_colour_gif(8000, 8000, {{0, 0, 1}, {1000, 700, 2}, {2000, 1400, 3}, {3000, 2100, 1},
                                              {4000, 2800, 3}}, ';'));
  const fs::path small_out = temp / "big.oxa4";
  // The output has to be scaled down, as 8000 pixels a side would exceed the 1024 limit of OXA4.
  RunResult five = run_kavc({"oxa4-export", big.string(), "-o", small_out.string(), "--width", "64", "--height", "64"});
  ASSERT_EQ(five.status, 0) << five.err;
  EXPECT_EQ(five.out.rfind(small_out.string() + ": 5 frames, ", 0), 0u) << five.out;
  EXPECT_EQ(decoded(small_out).frames.size(), 5u);
  expect_peak_memory_below(five, 96, "the frames touch a few pages of the screen");

  // 2,109 bytes whose 256 table entries name one 512 x 512 record: 256 MiB of frames.
  const fs::path shared = temp / "shared.oxa";
  write_bytes(shared, kav::testing::classic_file_of_one_shared_record());
  const fs::path shared_out = temp / "shared.oxa4";
  RunResult exported = run_kavc({"oxa4-export", shared.string(), "-o", shared_out.string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out.rfind(shared_out.string() + ": 256 frames, ", 0), 0u) << exported.out;
  const OxaAnimation written = decoded(shared_out);
  ASSERT_EQ(written.frames.size(), 256u);
  // The last frame equals the first, so sharing one stored frame must not change what a reader
  // decodes.
  EXPECT_EQ(written.frames[255], written.frames[0]);
  expect_peak_memory_below(exported, 256, "a frame shown 256 times is held once");
  // No output is named, so this run measures the transcode and its report alone. Its limit is
  // higher than the export's, to leave room for the one copy of the frames.
  RunResult converted = run_kavc({"oxa-convert", shared.string(), "--format", "json"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(nlohmann::json::parse(converted.out)["source_frames"], 256);
  expect_peak_memory_below(converted, 384, "one copy of the frames, for the scene compile");
}

}  // namespace
}  // namespace kav::e2e
