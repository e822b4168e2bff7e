// Animated sources as frame lists: the frame-rate cap, resizing, the decoded
// size bound, and the standalone OXA4 export.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "compiler/animation/animation_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/shared_results.h"
#include "compiler/support/test_support.h"
#include "format/common.h"

namespace kav {
namespace {

using testing::ByteVec;

/// An OXA4 file of `count` 4 x 4 frames of `duration` ms, frame i filled with grey i.
ByteVec oxa4_of(std::size_t count, std::uint16_t duration) {
  testing::Oxa4FileSpec spec;
  spec.flags = 3;
  for (std::size_t i = 0; i < count; ++i) {
    ByteVec fill;
    for (int p = 0; p < 16; ++p) fill.insert(fill.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 255});
    spec.frames.push_back({0, fill, duration});
  }
  return testing::oxa4_file(spec);
}

// The scenes of a project compile share one compile of an animation per file and inputs:
// asked again, the store answers without reading the file (a file rewritten behind its back
// with its length and time kept still gives the first result), while a file whose time
// changed is compiled afresh, and so are other inputs.
TEST(AnimatedFrames, ScenesSharingAStoreCompileAnAnimationOncePerFileAsItStands) {
  const testing::TempDir temp;
  const std::filesystem::path path = temp / "anim.gif";
  // Two GIFs of one length: only the first palette colour differs.
  const auto write_gif = [&](std::uint8_t red) {
    const testing::Bytes gif =
        testing::gif_file(4, 4, {red, 0, 0, 0, 0, 255}, {{0, 0, 4, 4, testing::Bytes(16, 0)}, {0, 0, 4, 4, testing::Bytes(16, 1)}});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  };
  write_gif(255);
  SharedResults shared;
  AnimationCompileInput input;
  input.path = path;
  input.width = 4;
  input.height = 4;
  input.shared = &shared;
  const auto first = compile_animation_resource(input);
  ASSERT_TRUE(first.has_value()) << first.error().message();

  const auto stamp = std::filesystem::last_write_time(path);
  write_gif(0);
  std::filesystem::last_write_time(path, stamp);
  const auto served = compile_animation_resource(input);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, *first);

  AnimationCompileInput alone = input;
  alone.shared = nullptr;
  const auto fresh = compile_animation_resource(alone);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NE(fresh->payload, first->payload);

  std::filesystem::last_write_time(path, stamp + std::chrono::seconds(1));
  const auto changed = compile_animation_resource(input);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, *fresh);
  AnimationCompileInput wider = input;
  wider.width = 8;
  const auto other = compile_animation_resource(wider);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->width, 8u);
}

TEST(AnimatedFrames, AKeptFrameAbsorbsTheFramesAfterItUpToTheInterval) {
  const ByteVec file = oxa4_of(40, 20);
  auto all = extract_animated_frames(file, 4, 4, "a.oxa4", 0);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_EQ(all->frames.size(), 40u);
  EXPECT_EQ(all->loop_count, 0u);
  auto capped = extract_animated_frames(file, 4, 4, "a.oxa4", 10);
  ASSERT_TRUE(capped.has_value());
  ASSERT_EQ(capped->frames.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(capped->frames[i].duration_ms, 100u);
    EXPECT_EQ(capped->frames[i].rgba[0], 5 * i) << "frame " << i << " is the first of its five";
  }
  // A frame already at the interval absorbs nothing.
  auto slow = extract_animated_frames(oxa4_of(3, 150), 4, 4, "a.oxa4", 10);
  ASSERT_TRUE(slow.has_value());
  EXPECT_EQ(slow->frames.size(), 3u);
}

TEST(AnimatedFrames, FramesComeOutAtTheAskedSizeWithinTheDecodedCap) {
  auto wide = extract_animated_frames(oxa4_of(2, 40), 8, 2, "a.oxa4", 0);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->frames[1].rgba.size(), 8u * 2 * 4);
  // 100 small frames scaled to 1024 x 1024 would be 400 MiB.
  auto huge = extract_animated_frames(oxa4_of(100, 40), 1024, 1024, "a.oxa4", 0);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().message(),
            "animation a.oxa4 exceeds the container limit: the frames exceed the 256 MiB decoded RGBA limit; split "
            "the animation or reduce its dimensions");
  auto damaged = extract_animated_frames(ByteVec{0x89, 'O', 'X', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 4,
                                         "a.oxa", 0);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error().message(), "cannot decode image a.oxa: Classic OXA has non-positive frame count");
}

TEST(AnimatedFrames, ExportWritesAnOxa4FileOfTheSourceFrames) {
  const testing::TempDir temp;
  const std::filesystem::path source = temp / "grey.oxa4";
  const ByteVec file = oxa4_of(3, 40);
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
  auto exported = export_oxa4(FileReads(), source, std::nullopt, std::nullopt, 1, 0);
  ASSERT_TRUE(exported.has_value()) << exported.error().message();
  EXPECT_EQ(exported->frame_count, 3u);
  EXPECT_EQ(exported->width, 4u);
  EXPECT_EQ(exported->alpha_mode, common::alpha_mode::opaque);
  auto decoded = decode_oxa_container(exported->bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->frames[2].rgba[0], 2);
  EXPECT_EQ(export_oxa4(FileReads(), source, 1025, std::nullopt, 0, 0).error().message(),
            "animation " + source.string() + " exceeds the container limit: OXA4 dimensions must fit 1024x1024; "
            "resize the output");
  EXPECT_EQ(export_oxa4(FileReads(), source, 0, std::nullopt, 0, 0).error().message(),
            source.string() + ": zero target size");
}

TEST(AnimatedFrames, AnExportHoldsRepeatedFramesOnceAndWritesTheSameFile) {
  // Records A, A, B, A (the second A a repeat), shrunk from 4 x 2 to 3 x 2 and kept at size.
  const auto record = [](std::uint16_t first) {
    testing::ClassicFrameSpec f;
    f.width = 4;
    f.height = 2;
    f.block_height = 2;
    ByteVec pixels;
    for (std::uint16_t i = 0; i < 8; ++i) testing::put565(pixels, static_cast<std::uint16_t>(first + i * 0x0841));
    f.blocks = {testing::ClassicBlock{5, pixels}};
    return testing::classic_frame_bytes(f);
  };
  const ByteVec file = testing::classic_file_sharing_records({record(0x1000), record(0x8000)}, {0, 0, 1, 0});
  const testing::TempDir temp;
  const std::filesystem::path source = temp / "repeats.oxa";
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
  for (const std::uint16_t width : {3, 4}) {
    SCOPED_TRACE(width);
    auto copied = extract_animated_frames(file, width, 2, source, 0);
    ASSERT_TRUE(copied.has_value()) << copied.error().message();
    ASSERT_EQ(copied->frames.size(), 4u);
    EXPECT_EQ(copied->frames[1].rgba, copied->frames[0].rgba);
    std::vector<FrameView> views;
    for (const AnimatedFrame& frame : copied->frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
    auto whole = encode_oxa4(views, width, 2, Oxa4EncodeOptions{0}, source);
    ASSERT_TRUE(whole && *whole);
    auto exported = export_oxa4(FileReads(), source, width, 2, 0, 0);
    ASSERT_TRUE(exported.has_value()) << exported.error().message();
    EXPECT_EQ(exported->frame_count, 4u);
    EXPECT_EQ(exported->bytes, (*whole)->payload);
  }
}

}  // namespace
}  // namespace kav
