// GIF work in proportion to the file: no screen before a frame is read, a walk that reads
// the whole record structure first, frames composited within their own rectangles, and the
// rectangles each shown frame reports as changed.

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/decoders.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"

namespace kav {
namespace {

using testing::Bytes;

constexpr int kKeep = 1, kClear = 2, kRestore = 3;

/// A GIF of `width` x `height` (two global colours) whose records end in a byte that opens no
/// record, padded with a comment to `size` bytes: the decoder's "Wrong record type detected".
Bytes header_then_wrong_record(std::uint16_t width, std::uint16_t height, std::size_t size) {
  Bytes gif{'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0x80, 0, 0,
            0, 0, 0, 255, 255, 255};
  const Bytes control{'!', 0xF9, 4, 1, 0, 0, 0, 0};
  gif.insert(gif.end(), control.begin(), control.end());
  // A comment extension: introducer, label, one sub-block of text, terminator.
  const std::size_t text = size - gif.size() - 5;
  gif.insert(gif.end(), {'!', 0xFE, static_cast<std::uint8_t>(text)});
  gif.insert(gif.end(), text, 'x');
  gif.push_back(0);
  gif.push_back(0);  // no record starts with 0
  return gif;
}

/// What a walk showed: each frame's changed rectangles, and the screen's bytes at some pixels.
struct Shown {
  std::vector<std::vector<CanvasRect>> changed;
  std::vector<Bytes> probes;
};

Shown walk_probing(const Bytes& gif, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pixels,
                   CanvasWork& work) {
  Shown shown;
  auto walk = walk_gif_frames(gif, kMaxDecodedAnimationBytes, [&](const CanvasFrame& frame) {
    shown.changed.push_back(frame.changed.value_or(std::vector<CanvasRect>{{0, 0, 0, 0}}));
    Bytes probe;
    for (const auto& [x, y] : pixels) {
      const std::uint8_t* p = frame.rgba.data() + (std::size_t{y} * frame.width + x) * 4;
      probe.insert(probe.end(), p, p + 4);
    }
    shown.probes.push_back(std::move(probe));
    return true;
  }, &work);
  EXPECT_TRUE(walk && *walk) << (walk ? walk->error() : "not a GIF");
  return shown;
}

TEST(GifDecoder, AScreenIsMadeOnlyOnceAFrameIsRead) {
  // 93 bytes that announce a screen of 9344 x 11776 pixels (420 MiB of RGBA) and hold no image.
  const Bytes wide = header_then_wrong_record(9344, 11776, 93);
  ASSERT_EQ(wide.size(), 93u);
  CanvasWork decode_work, walk_work;
  EXPECT_EQ(decode_gif(wide, kDecodeByteLimit, &decode_work).error(), "GIF: Wrong record type detected");
  bool visited = false;
  auto walk = walk_gif_frames(wide, kDecodeByteLimit, [&](const CanvasFrame&) { return visited = true; }, &walk_work);
  ASSERT_TRUE(walk.has_value());
  ASSERT_FALSE(walk->has_value());
  EXPECT_EQ(walk->error(), "GIF: Wrong record type detected");
  EXPECT_FALSE(visited);
  EXPECT_EQ(decode_work.canvas_bytes, 0u);
  EXPECT_EQ(walk_work.canvas_bytes, 0u);
  EXPECT_EQ(decode_image_bytes("wide.gif", wide, nullptr).error().message(),
            "cannot decode image wide.gif: GIF: Wrong record type detected");
}

TEST(GifDecoder, AWalkFailsOnDamageAnywhereBeforeItShowsAFrame) {
  const Bytes palette{0, 0, 0, 9, 9, 9};
  const testing::GifFrameSpec frame{0, 0, 2, 2, {0, 1, 1, 0}, -1, false};
  Bytes cut = testing::gif_file(600, 400, palette, {frame, frame, frame});
  cut.resize(cut.size() - 6);  // into the last frame's data
  CanvasWork work;
  std::size_t visits = 0;
  auto walk = walk_gif_frames(cut, kMaxDecodedAnimationBytes, [&](const CanvasFrame&) { return ++visits, true; },
                              &work);
  ASSERT_TRUE(walk.has_value());
  ASSERT_FALSE(walk->has_value());
  EXPECT_EQ(walk->error(), "GIF: Failed to read from given file");
  EXPECT_EQ(visits, 0u);
  EXPECT_EQ(work.canvas_bytes, 0u);
  // The first frame alone reads only as far as that frame.
  auto first = decode_gif(cut, kDecodeByteLimit);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->width, 600u);
  EXPECT_EQ(first->samples.size(), 600u * 400 * 4);
}

TEST(GifDecoder, FramesOnAHugeScreenTouchOnlyTheirOwnRectangles) {
  // A screen of 8000 x 8000 pixels (244 MiB of RGBA) and five frames of 2 x 2 pixels.
  const Bytes palette{0, 0, 0, 200, 10, 20};
  std::vector<testing::GifFrameSpec> frames;
  for (int f = 0; f < 5; ++f) frames.push_back({1000 * f, 700 * f, 2, 2, {1, 0, 0, 1}, 0, false});
  const Bytes gif = testing::gif_file(8000, 8000, palette, frames, {kKeep, kClear, kRestore, kKeep, kRestore});
  ASSERT_LT(gif.size(), 1024u);
  CanvasWork work;
  const Shown shown = walk_probing(gif, {{0, 0}, {1000, 700}, {2001, 1401}}, work);
  const std::vector<std::vector<CanvasRect>> changed{
      {{0, 0, 2, 2}},
      {{1000, 700, 2, 2}},
      {{1000, 700, 2, 2}, {2000, 1400, 2, 2}},  // the second frame cleared, the third drawn
      {{2000, 1400, 2, 2}, {3000, 2100, 2, 2}},  // the third restored, the fourth drawn
      {{4000, 2800, 2, 2}},
  };
  EXPECT_EQ(shown.changed, changed);
  const Bytes red{200, 10, 20, 255}, clear(4, 0);
  auto probes = [](const Bytes& a, const Bytes& b, const Bytes& c) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    return all;
  };
  EXPECT_EQ(shown.probes, (std::vector<Bytes>{probes(red, clear, clear), probes(red, red, clear),
                                              probes(red, clear, red), probes(red, clear, clear),
                                              probes(red, clear, clear)}));
  // One screen, and per frame a few pixels drawn, kept, cleared or restored.
  EXPECT_EQ(work.canvas_bytes, 8000ull * 8000 * 4);
  EXPECT_EQ(work.pixels_touched, 5u * 4 /* drawn */ + 2 * 4 /* kept */ + 4 /* cleared */ + 2 * 4 /* restored */);
}

TEST(GifDecoder, DisposalKeepsClearsOrRestoresTheFrameArea) {
  // Colours 1 to 3; index 0 is transparent in every frame.
  const Bytes palette{0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30};
  const std::vector<testing::GifFrameSpec> frames{
      {0, 0, 4, 3, Bytes(12, 1), 0, false},                  // fills the screen
      {1, 1, 2, 2, {2, 2, 0, 2}, 0, false},                  // restored afterwards
      {2, 0, 2, 2, {3, 3, 3, 0}, 0, false},                  // cleared afterwards
      {3, 2, 4, 4, Bytes(16, 2), 0, false},                  // reaches past the screen
  };
  const Bytes gif = testing::gif_file(4, 3, palette, frames, {kKeep, kRestore, kClear, kKeep});
  CanvasWork work;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> every;
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) every.emplace_back(x, y);
  const Shown shown = walk_probing(gif, every, work);
  const auto screen = [](std::string_view rows) {  // one digit per pixel: its colour index
    Bytes out;
    for (const char c : rows) {
      if (c == '|') continue;
      const std::uint8_t i = static_cast<std::uint8_t>(c - '0');
      out.insert(out.end(), {static_cast<std::uint8_t>(i == 1 ? 10 : 0), static_cast<std::uint8_t>(i == 2 ? 20 : 0),
                             static_cast<std::uint8_t>(i == 3 ? 30 : 0), static_cast<std::uint8_t>(i == 0 ? 0 : 255)});
    }
    return out;
  };
  EXPECT_EQ(shown.probes, (std::vector<Bytes>{screen("1111|1111|1111"), screen("1111|1221|1121"),
                                              screen("1133|1131|1111"), screen("1100|1100|1112")}));
  EXPECT_EQ(shown.changed, (std::vector<std::vector<CanvasRect>>{{{0, 0, 4, 3}},
                                                                 {{1, 1, 2, 2}},
                                                                 {{1, 1, 2, 2}, {2, 0, 2, 2}},
                                                                 {{2, 0, 2, 2}, {3, 2, 1, 1}}}));
}

// The frames of a GIF at another size, against a whole resize of every screen the walk shows.
TEST(GifDecoder, ResizedFramesEqualWholeResizesOfEveryScreen) {
  Bytes palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 9),
                                                              static_cast<std::uint8_t>(i * i)});
  const auto pattern = [](int w, int h, int seed) {
    Bytes out(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * 7 + seed) % 16);
    return out;
  };
  const std::vector<testing::GifFrameSpec> frames{
      {0, 0, 97, 61, pattern(97, 61, 1), -1, false}, {10, 5, 20, 30, pattern(20, 30, 2), 3, false},
      {60, 40, 30, 15, pattern(30, 15, 3), 0, false}, {0, 50, 97, 11, pattern(97, 11, 4), -1, false},
      {90, 0, 20, 20, pattern(20, 20, 5), 5, false}, {40, 20, 3, 3, pattern(3, 3, 6), -1, false},
  };
  const Bytes gif = testing::gif_file(97, 61, palette, frames, {kKeep, kRestore, kClear, kKeep, kRestore, kClear});
  std::vector<DecodedImage> screens;
  auto walk = walk_gif_frames(gif, kMaxDecodedAnimationBytes, [&](const CanvasFrame& frame) {
    screens.push_back(DecodedImage{frame.width, frame.height, ChannelLayout::Rgba,
                                   Bytes(frame.rgba.begin(), frame.rgba.end())});
    return true;
  });
  ASSERT_TRUE(walk && *walk);
  ASSERT_EQ(screens.size(), frames.size());
  struct Case {
    std::uint16_t width, height, max_fps;
    std::vector<std::size_t> kept;  ///< the source frame each output frame shows
  };
  const Case cases[] = {
      {40, 25, 0, {0, 1, 2, 3, 4, 5}},
      {150, 90, 0, {0, 1, 2, 3, 4, 5}},
      {7, 3, 0, {0, 1, 2, 3, 4, 5}},
      {40, 25, 5, {0, 2, 4}},  // 100 ms frames folded in pairs: the changes of a folded one still count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.max_fps));
    auto got = extract_animated_frames(gif, c.width, c.height, "a.gif", c.max_fps);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    ASSERT_EQ(got->frames.size(), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(got->frames[i].rgba, resize_lanczos3(screens[c.kept[i]], c.width, c.height).samples) << "frame " << i;
  }
}

// A still GIF resized from its first frame alone: the same bytes as the whole screen decoded and
// resized, wherever the frame lies and whatever the target size; the screen is never made.
TEST(GifDecoder, AFrameResizedAloneEqualsItsWholeScreenResized) {
  const Bytes palette{0, 0, 0, 250, 20, 40, 30, 200, 90, 255, 255, 255};
  const auto pattern = [](int w, int h) {
    Bytes out(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * 5 + i / 7) % 4);
    return out;
  };
  struct Case {
    std::string what;
    int screen_w, screen_h;
    testing::GifFrameSpec frame;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"a small frame in the middle, shrunk", 400, 300, {180, 120, 9, 7, pattern(9, 7), 0, false}, 40, 30},
      {"a frame at the corner, shrunk far", 500, 350, {0, 0, 5, 5, pattern(5, 5), -1, false}, 3, 2},
      {"a frame reaching past the screen, grown", 20, 16, {15, 12, 10, 10, pattern(10, 10), 2, false}, 45, 37},
      {"a frame that covers the screen", 30, 20, {0, 0, 30, 20, pattern(30, 20), -1, false}, 11, 13},
      {"a frame outside the screen", 30, 20, {40, 25, 3, 3, pattern(3, 3), -1, false}, 11, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes gif = testing::gif_file(c.screen_w, c.screen_h, palette, {c.frame});
    auto whole = decode_gif(gif, kDecodeByteLimit);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    auto patch = decode_gif_patch(gif, kDecodeByteLimit);
    ASSERT_TRUE(patch.has_value()) << patch.error();
    EXPECT_EQ(patch->width, static_cast<std::uint32_t>(c.screen_w));
    EXPECT_EQ(patch->rgba.size(), std::size_t{patch->area.width} * patch->area.height * 4);
    EXPECT_EQ(gif_first_frame_area(gif), std::optional<CanvasRect>(patch->area));
    EXPECT_EQ(resize_patch_lanczos3(*patch, c.width, c.height).samples,
              resize_lanczos3(*whole, c.width, c.height).samples);
    const RasterSource source{RasterSource::FileBytes{std::make_shared<const Bytes>(gif)}};
    auto resized = resized_gif_screen(source, "a.gif", c.width, c.height);
    ASSERT_TRUE(resized && *resized);
    EXPECT_EQ((*resized)->samples, resize_lanczos3(*whole, c.width, c.height).samples);

    // The opaque box and crops come from the frame too, equal to those of the whole screen.
    const FileReads reads(testing::workspace_with({{"/project/a.gif", gif}, {"/project/a.png",
                                                    testing::rgba_png(whole->width, whole->height, whole->samples)}}));
    EXPECT_EQ(image_opaque_bounds(reads, "/project/a.gif", nullptr),
              image_opaque_bounds(reads, "/project/a.png", nullptr));
    const auto bytes = std::make_shared<const Bytes>(gif);
    for (const CropRect rect : {CropRect{0, 0, 7, 5}, CropRect{c.frame.left > 2 ? 
                                                                   static_cast<std::uint32_t>(c.frame.left) - 2 : 0u,
                                                               static_cast<std::uint32_t>(c.frame.top), 6, 9},
                                CropRect{10, 10, 100000, 100000}, CropRect{100000, 3, 4, 4}}) {
      SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y));
      auto cut = materialize_raster_source(RasterSource{RasterSource::CroppedFileBytes{bytes, rect}}, "a.gif", nullptr);
      auto cut_whole = materialize_raster_source(
          RasterSource{RasterSource::CroppedFileBytes{std::make_shared<const Bytes>(testing::rgba_png(
                                                          whole->width, whole->height, whole->samples)),
                                                      rect}},
          "a.png", nullptr);
      ASSERT_TRUE(cut.has_value() && cut_whole.has_value());
      EXPECT_EQ(cut->width, cut_whole->width);
      EXPECT_EQ(cut->height, cut_whole->height);
      EXPECT_EQ(to_rgba8(*cut).samples, to_rgba8(*cut_whole).samples);
    }
  }
  // At the screen's own size the screen is the picture: nothing to resize.
  const Bytes gif = testing::gif_file(30, 20, palette, {{2, 2, 3, 3, pattern(3, 3), -1, false}});
  EXPECT_FALSE(resized_gif_screen(RasterSource{RasterSource::FileBytes{std::make_shared<const Bytes>(gif)}}, "a.gif",
                                  30, 20));
  // A damaged file gives the decoder's finding, as a whole decode does.
  const Bytes wide = header_then_wrong_record(9344, 11776, 93);
  auto refused = resized_gif_screen(RasterSource{RasterSource::FileBytes{std::make_shared<const Bytes>(wide)}},
                                    "wide.gif", 10, 10);
  ASSERT_TRUE(refused && !*refused);
  EXPECT_EQ(refused->error().message(), "cannot decode image wide.gif: GIF: Wrong record type detected");
}

}  // namespace
}  // namespace kav
