// Classic OXA and OXB files: the container and frame checks with their exact
// messages, hand-made files decoded to known pixels, and the decoded-size cap.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/classic_oxa.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using testing::ByteVec;
using testing::ClassicBlock;
using testing::ClassicFrameSpec;

/// A 24-bit frame of w x h whose one block holds raw RGB565 pixels.
ClassicFrameSpec raw565_frame(std::uint16_t w, std::uint16_t h, const std::vector<std::uint16_t>& pixels) {
  ClassicFrameSpec f;
  f.width = w;
  f.height = h;
  f.block_height = h;
  ByteVec payload;
  for (const std::uint16_t p : pixels) testing::put565(payload, p);
  f.blocks = {ClassicBlock{5, payload}};
  return f;
}

std::string decode_error(const ByteVec& file) {
  auto got = decode_oxa_container(file);
  return got ? std::string("decoded") : got.error();
}

TEST(ClassicOxa, ContainerChecksInOrder) {
  const ByteVec good = testing::classic_file({raw565_frame(1, 1, {0xF800})});
  struct Case {
    std::string name;
    ByteVec file;
    std::string message;
  };
  std::vector<Case> cases;
  ByteVec zero = good;
  testing::set32(zero, 4, 0);
  cases.push_back({"zero count", zero, "Classic OXA has non-positive frame count"});
  ByteVec top_bit = good;
  testing::set32(top_bit, 4, 0x80000000u);
  cases.push_back({"count 2^31", top_bit, "Classic OXA has non-positive frame count"});
  ByteVec long_table = good;
  testing::set32(long_table, 12, static_cast<std::uint32_t>(good.size() - 16 + 1));
  cases.push_back({"table length", long_table,
                   "Classic OXA table length " + std::to_string(good.size() - 15) + " exceeds file size " +
                       std::to_string(good.size())});
  ByteVec many = good;
  testing::set32(many, 4, 1000);
  cases.push_back({"table past end", many, "Classic OXA frame table extends past EOF"});
  ByteVec checksum = good;
  const std::uint32_t sum = testing::get32(good, 8);
  testing::set32(checksum, 8, sum + 1);
  char expected[80];
  std::snprintf(expected, sizeof expected, "Classic OXA checksum mismatch: expected 0x%08x, got 0x%08x", sum + 1, sum);
  cases.push_back({"checksum", checksum, expected});
  ByteVec small = good;
  testing::set32(small, 16, 3);
  testing::reseal_classic(small);
  cases.push_back({"record size", small, "Classic OXA frame 0 size 3 too small"});
  ByteVec past = good;
  testing::set32(past, 20, 1000);
  testing::reseal_classic(past);
  cases.push_back({"record past end", past, "Classic OXA frame 0 extends past EOF"});
  ByteVec marker = good;
  marker[24] = 0x5B;
  testing::reseal_classic(marker);
  cases.push_back({"record marker", marker, "Classic OXA frame 0 has bad 0x5A5A magic"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_error(c.file), c.message);
    auto summary = summarize_oxa_container(c.file);
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error(), c.message);
  }
  EXPECT_EQ(decode_error(good), "decoded");
  // Another magic is no Classic file at all; the container check names it when asked directly.
  ByteVec bad_magic = good;
  bad_magic[3] = 'C';
  EXPECT_EQ(decode_error(bad_magic), "not an OXA/OXB/OXA4 container");
  EXPECT_EQ(classic::parse_classic_oxa_header(bad_magic).error(), "invalid Classic OXA/OXB magic");
}

TEST(ClassicOxa, TableLengthMayReachTheEndAndTheChecksumWraps) {
  // The whole rest of the file counted, and a sum of 2^32 + 5 that matches a stored 5.
  ByteVec frame = testing::classic_frame_bytes(raw565_frame(1, 1, {0}));
  ByteVec file = testing::classic_file_from_frames({frame});
  std::uint64_t sum = 0;
  for (std::size_t i = 16; i < file.size(); ++i) sum += file[i];
  // Pad the frame record's tail with 0xFF bytes until the sum passes 2^32 by exactly 5.
  const std::uint64_t target = (1ull << 32) + 5;
  const std::size_t pad = static_cast<std::size_t>((target - sum) / 255);
  const std::uint8_t rest = static_cast<std::uint8_t>((target - sum) % 255);
  file.insert(file.end(), pad, 0xFF);
  file.push_back(rest);
  testing::set32(file, 8, 5);
  testing::set32(file, 12, static_cast<std::uint32_t>(file.size() - 16));
  EXPECT_EQ(decode_error(file), "decoded");
}

TEST(ClassicOxa, FrameChecksInOrder) {
  struct Case {
    std::string name;
    ByteVec frame;
    std::string message;
  };
  const ByteVec good = testing::classic_frame_bytes(raw565_frame(2, 1, {1, 2}));
  std::vector<Case> cases;
  cases.push_back({"tag", ByteVec{'_', 'X', 0}, "Classic OXA frame missing _S/_C tag"});
  cases.push_back({"subheader", ByteVec(good.begin(), good.begin() + 17), "Classic OXA _S subheader truncated"});
  ByteVec depth = good;
  depth[9] = 16;
  cases.push_back({"bit depth", depth, "unsupported Classic OXA bit depth 16 (expected 8 or 24)"});
  ByteVec zero = good;
  testing::set16(zero, 16, 0);
  cases.push_back({"zero band", zero, "Classic OXA frame has zero dimension or block height"});
  ClassicFrameSpec ten = raw565_frame(1, 10, std::vector<std::uint16_t>(10, 7));
  ten.block_height = 4;
  ten.block_count = 2;
  ten.blocks = {ClassicBlock{5, {}}, ClassicBlock{5, {}}};
  cases.push_back({"blocks", testing::classic_frame_bytes(ten), "Classic OXA frame blocks mismatch: 2 vs expected 3"});
  cases.push_back({"header", ByteVec(good.begin(), good.begin() + 21), "Classic OXA frame header exceeds payload"});
  ByteVec zero_length = good;
  testing::set32(zero_length, 18, 0);
  cases.push_back({"empty block", zero_length, "Classic OXA block 0 length 0 out of bounds"});
  ByteVec long_block = good;
  testing::set32(long_block, 18, 6);
  cases.push_back({"long block", long_block, "Classic OXA block 0 length 6 out of bounds"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_error(testing::classic_file_from_frames({c.frame})), c.message);
  }
  // A record holds at least 4 bytes, so a frame of one byte only reaches the frame check directly.
  EXPECT_EQ(classic::parse_classic_oxa_frame(ByteVec{'_'}).error(), "Classic OXA frame payload truncated");
}

TEST(ClassicOxa, DecodesRgb565AndPaletteFrames) {
  // 0xF800, 0x07E0, 0x001F widen by bit replication.
  auto rgb = decode_oxa_container(testing::classic_file({raw565_frame(3, 1, {0xF800, 0x07E0, 0x001F})}));
  ASSERT_TRUE(rgb.has_value()) << rgb.error();
  EXPECT_EQ(rgb->frames.at(0).rgba, (ByteVec{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
  EXPECT_EQ(rgb->info, (OxaContainerInfo{"oxa", "rgb565", 1, 40, 40, 3, 1}));

  // Palette entries are blue, green, red, ignored; black without colour bytes is transparent.
  ClassicFrameSpec pal;
  pal.bit_depth = 8;
  pal.width = 3;
  pal.height = 1;
  pal.palette.assign(1024, 0);
  pal.palette[3] = 0x77;                                       // entry 0: (0, 0, 0, x)
  pal.palette[4] = 1;                                          // entry 1: (1, 0, 0, 0)
  pal.palette[8] = 10, pal.palette[9] = 20, pal.palette[10] = 30;  // entry 2
  pal.blocks = {ClassicBlock{5, {0, 1, 2}}};
  auto palette = decode_oxa_container(testing::classic_file({pal}, 'B'));
  ASSERT_TRUE(palette.has_value()) << palette.error();
  EXPECT_EQ(palette->frames.at(0).rgba, (ByteVec{0, 0, 0, 0, 0, 0, 1, 255, 30, 20, 10, 255}));
  EXPECT_EQ(palette->info.kind, "oxb");
  EXPECT_EQ(palette->info.pixel_format, "palette8");
}

TEST(ClassicOxa, BandsCoverTheirRowsAndShortBlocksReadAsZero) {
  // Height 10 in bands of 4: three blocks, the third holding 4 rows of which 2 are used.
  ClassicFrameSpec f;
  f.bit_depth = 8;
  f.width = 1;
  f.height = 10;
  f.block_height = 4;
  f.palette.assign(1024, 0);
  for (int i = 1; i < 256; ++i) f.palette[i * 4] = static_cast<std::uint8_t>(i);  // entry i: blue i
  f.blocks = {ClassicBlock{5, {1, 2, 3, 4}}, ClassicBlock{0, {4, 5}}, ClassicBlock{5, {9, 10, 11, 12}}};
  auto got = decode_oxa_container(testing::classic_file({f}));
  ASSERT_TRUE(got.has_value()) << got.error();
  std::vector<int> blues;
  for (int y = 0; y < 10; ++y) blues.push_back(got->frames[0].rgba[y * 4 + 2]);
  EXPECT_EQ(blues, (std::vector<int>{1, 2, 3, 4, 5, 5, 5, 5, 9, 10}));

  // A raw block shorter than its band leaves black pixels.
  auto short_block = decode_oxa_container(testing::classic_file({raw565_frame(2, 1, {0xFFFF})}));
  ASSERT_TRUE(short_block.has_value()) << short_block.error();
  EXPECT_EQ(short_block->frames[0].rgba, (ByteVec{255, 255, 255, 255, 0, 0, 0, 255}));
}

TEST(ClassicOxa, SkippedFramesAndGeometry) {
  ClassicFrameSpec skip;
  skip.skipped = true;
  const ByteVec file = testing::classic_file({raw565_frame(1, 1, {1}), skip, raw565_frame(1, 1, {2})});
  auto summary = summarize_oxa_container(file);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(*summary, (OxaContainerInfo{"oxa", "rgb565", 2, 80, 40, 1, 1}));
  auto decoded = decode_oxa_container(file);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_EQ(decoded->frames.size(), 2u);
  EXPECT_EQ(decoded->frames[1].duration_ms, 40u);
  EXPECT_EQ(decoded->info, *summary);

  EXPECT_EQ(decode_error(testing::classic_file({skip, skip})), "Classic OXA contains no visual frames");
  ClassicFrameSpec eight = raw565_frame(1, 1, {0});
  eight.bit_depth = 8;
  eight.blocks = {ClassicBlock{5, {0}}};
  const ByteVec changed = testing::classic_file({raw565_frame(1, 1, {0}), eight});
  EXPECT_EQ(decode_error(changed), "Classic OXA frame geometry changed mid-stream");
  EXPECT_EQ(summarize_oxa_container(changed).error(), "Classic OXA frame geometry changed mid-stream");
}

TEST(ClassicOxa, BlockEncodingBytes) {
  ClassicFrameSpec f = raw565_frame(1, 1, {0});
  f.blocks = {ClassicBlock{6, {}}};
  EXPECT_EQ(decode_error(testing::classic_file({f})), "unknown Classic OXA block encoding 0x06");
  f.blocks = {ClassicBlock{2, {0xFF, 0xD8}}};
  f.bit_depth = 8;
  EXPECT_EQ(decode_error(testing::classic_file({f})), "OXA JPEG block requires 24-bit frame");
}

TEST(ClassicOxa, DecodedSizeIsCappedBeforeAnythingIsAllocated) {
  // One 65535 x 65535 frame would be 16 GiB of RGBA.
  ClassicFrameSpec huge = raw565_frame(65535, 65535, {});
  huge.block_height = 65535;
  huge.blocks = {ClassicBlock{5, {}}};
  const std::string cap =
      "Classic OXA import exceeds the 256 MiB decoded RGBA limit; split the animation or reduce its dimensions";
  EXPECT_EQ(decode_error(testing::classic_file({huge})), cap);
  // The summary only reads headers, so it still describes the file.
  EXPECT_TRUE(summarize_oxa_container(testing::classic_file({huge})).has_value());

  // 1024 x 1024 frames: 64 fit, 65 do not.
  ClassicFrameSpec mega = raw565_frame(1024, 1024, {});
  mega.block_height = 1024;
  mega.blocks = {ClassicBlock{0, {}}};
  EXPECT_EQ(decode_error(testing::classic_file(std::vector<ClassicFrameSpec>(65, mega))), cap);

  // When a later frame breaks its checks the size is not known up front; each frame is
  // still measured against the cap before it is allocated, so the huge first frame is refused.
  EXPECT_EQ(decode_error(testing::classic_file_from_frames({testing::classic_frame_bytes(huge), ByteVec{'_', 'X'}})),
            cap);
}

TEST(ClassicOxa, EntriesThatShareARecordDecodeItOnceThroughOneWorkingFrame) {
  // 2,109 bytes that show one 512 x 512 record 256 times: 256 MiB of RGBA once decoded.
  const ByteVec file = testing::classic_file_of_one_shared_record();
  ASSERT_EQ(file.size(), 2109u);
  std::vector<bool> repeats;
  std::set<const std::uint8_t*> buffers;
  auto info = visit_oxa_container_frames(file, [&](const VisitedFrame& frame) {
    repeats.push_back(frame.repeat);
    buffers.insert(frame.rgba.data());
    EXPECT_EQ(frame.rgba.size(), 512u * 512 * 4);
    // Run-length code of 2,550 bytes of 0x1F: RGB565 0x1F1F, then black.
    EXPECT_EQ(ByteVec(frame.rgba.begin(), frame.rgba.begin() + 4), (ByteVec{24, 227, 255, 255}));
    EXPECT_EQ(ByteVec(frame.rgba.begin() + 1275 * 4, frame.rgba.begin() + 1276 * 4), (ByteVec{0, 0, 0, 255}));
    return true;
  });
  ASSERT_TRUE(info.has_value()) << info.error();
  std::vector<bool> want(256, true);
  want[0] = false;
  EXPECT_EQ(repeats, want) << "the record is decoded for the first entry only";
  EXPECT_EQ(buffers.size(), 1u) << "every frame is shown from one working frame";
  EXPECT_EQ(info->frame_count, 256u);
  EXPECT_EQ(info->total_duration_ms, 256u * 40);
  EXPECT_EQ(info->width, 512u);
  // Every entry counts against the cap, decoded or not: a 257th is refused before any decoding.
  EXPECT_EQ(decode_error(testing::classic_file_of_one_shared_record(257)),
            "Classic OXA import exceeds the 256 MiB decoded RGBA limit; split the animation or reduce its dimensions");
}

TEST(ClassicOxa, OnlyConsecutiveEntriesOfOneRecordRepeatIt) {
  const ByteVec a = testing::classic_frame_bytes(raw565_frame(2, 1, {0xF800, 0x001F}));
  const ByteVec b = testing::classic_frame_bytes(raw565_frame(2, 1, {0x07E0, 0xFFFF}));
  const ByteVec skipped{'_', 'C'};
  // A, (skipped), A, B, A: the skipped entry between the two As changes nothing on screen.
  const ByteVec file = testing::classic_file_sharing_records({a, b, skipped}, {0, 2, 0, 1, 0});
  std::vector<bool> repeats;
  std::vector<ByteVec> shown;
  auto info = visit_oxa_container_frames(file, [&](const VisitedFrame& frame) {
    repeats.push_back(frame.repeat);
    shown.emplace_back(frame.rgba.begin(), frame.rgba.end());
    return true;
  });
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(repeats, (std::vector<bool>{false, true, false, false}));
  const ByteVec red_blue{255, 0, 0, 255, 0, 0, 255, 255}, green_white{0, 255, 0, 255, 255, 255, 255, 255};
  EXPECT_EQ(shown, (std::vector<ByteVec>{red_blue, red_blue, green_white, red_blue}));
  auto decoded = decode_oxa_container(file);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->frames.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(decoded->frames[i], (OxaFrame{shown[i], 40})) << i;
  EXPECT_EQ(decoded->info, *info);
  // A visitor that stops early gets the summary of what it saw.
  std::size_t visits = 0;
  auto stopped = visit_oxa_container_frames(file, [&](const VisitedFrame&) { return ++visits < 2; });
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(visits, 2u);
  EXPECT_EQ(stopped->frame_count, 2u);
  EXPECT_EQ(stopped->total_duration_ms, 80u);
}

TEST(AnimationProbe, OnlyAnimationFilesAreSummarised) {
  const testing::TempDir temp;
  const auto write = [&](const char* name, const ByteVec& bytes) {
    const std::filesystem::path path = temp / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  const auto classic =
      probe_oxa_file(FileReads(), write("a.oxa", testing::classic_file({raw565_frame(2, 3, {1, 2, 3, 4, 5, 6})})));
  ASSERT_TRUE(classic.has_value()) << classic.error();
  ASSERT_TRUE(classic->has_value());
  EXPECT_EQ(**classic, (OxaContainerInfo{"oxa", "rgb565", 1, 40, 40, 2, 3}));
  // A picture, a missing file and a file too short for either signature are no animations.
  ByteVec png{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  png.resize(200, 0);
  for (const std::filesystem::path& path : {write("a.png", png), temp / "missing.oxa", write("short.oxb", ByteVec{0x89, 'O', 'X', 'B', 1})}) {
    SCOPED_TRACE(path.string());
    const auto none = probe_oxa_file(FileReads(), path);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
  }
  // A file that starts like one but breaks passes the reader's message on.
  ByteVec broken{0x89, 'O', 'X', 'A'};
  broken.resize(16, 0);
  EXPECT_EQ(probe_oxa_file(FileReads(), write("b.oxa", broken)).error(), "Classic OXA has non-positive frame count");
}

}  // namespace
}  // namespace kav
