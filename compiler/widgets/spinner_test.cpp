// Spinners: the rendered frames, the registration of their animation (once for identical
// spinners), the blit that plays it, and what a spinner refuses.

#include <array>

#include <gtest/gtest.h>

#include "compiler/codec/compiled_resource.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/support/hash.h"
#include "compiler/widgets/control_test_support.h"
#include "compiler/widgets/spinner.h"
#include "compiler/widgets/widgets.h"
#include "format/common.h"

namespace kav {
namespace {

using widget_test::Tables;

/// Stands in for the native animation encoder: keeps what it was given and stores the
/// frames' bytes as the payload, so equal frames make equal resources.
class RecordingSpinnerEncoder final : public SpinnerAnimationEncoder {
 public:
  // Recorded through mutable because encoding is const in the interface. A call is stored before
  // the failure check, so a failing encode still counts as a call.
  mutable std::vector<std::vector<SpinnerFrame>> calls;
  mutable std::vector<std::string> labels;
  // While this is set, encoding returns it in place of a resource; left empty, encoding succeeds.
  std::optional<ImageError> failure;

  ImageResult<CompiledResource> encode_native_animation(std::span<const SpinnerFrame> frames, std::uint32_t width,
                                                        std::uint32_t height, std::uint8_t,
                                                        std::string_view label) const override {
    calls.emplace_back(frames.begin(), frames.end());
    labels.emplace_back(label);
    if (failure) return std::unexpected(*failure);
    CompiledResource resource;
    // Only the pixels go into the payload. Durations are left out, so two looks that differ in
    // nothing but their period give equal payloads and hashes here.
    for (const SpinnerFrame& frame : frames) resource.payload.insert(resource.payload.end(), frame.rgba.begin(), frame.rgba.end());
    // The hash must be taken after the payload is complete, since equal hashes and payloads are
    // what let two identical spinners end up as one registered image.
    resource.content_hash = crc32(resource.payload);
    resource.width = static_cast<std::uint16_t>(width);
    resource.height = static_cast<std::uint16_t>(height);
    resource.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::straight);
    resource.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
    resource.frame_count = static_cast<std::uint32_t>(frames.size());
    return resource;
  }
};

// Each call builds a fresh registry, so a test can count images from zero.
ResourceRegistry spinner_registry() { return resource_context_new({}, FontCodec::A8, 2, 7, 4, AutoCodecConfig{}, 1); }

// Reads one RGBA pixel from row-major bytes: with side 48, pixel (36, 11) starts at (11 * 48 + 36)
// * 4 = 2256. The side must be the one the frame was rendered with, and x and y must lie below it,
// because nothing here checks the index.
std::array<std::uint8_t, 4> spinner_pixel(const SpinnerFrame& frame, std::uint32_t side, std::uint32_t x,
                                          std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * side + x) * 4;
  return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2], frame.rgba[at + 3]};
}

/// The frames of one look folded into one CRC: pixels in order, then each duration.
std::uint32_t spinner_frames_crc(const SpinnerLook& look) {
  // Each step passes the previous value back in, so the result depends on the order of the frames
  // as well as on their bytes.
  std::uint32_t crc = 0;
  for (const SpinnerFrame& frame : render_spinner_frames(look)) {
    crc = crc32(frame.rgba, crc);
    // The duration is split by hand, low byte first, so the figure does not depend on the byte
    // order of the machine running the test. A frame of 2500 ms (0x09C4) gives C4, 09, 00, 00.
    const std::array<std::uint8_t, 4> duration{static_cast<std::uint8_t>(frame.duration_ms),
                                               static_cast<std::uint8_t>(frame.duration_ms >> 8),
                                               static_cast<std::uint8_t>(frame.duration_ms >> 16),
                                               static_cast<std::uint8_t>(frame.duration_ms >> 24)};
    crc = crc32(duration, crc);
  }
  return crc;
}

// Golden figures of whole turns: odd and even sides, thin and thick rings, with and without
// the ring colour, the smallest and the largest side.
TEST(SpinnerFrames, WholeTurnsKeepTheirBytes) {
  struct Case {
    SpinnerLook look;
    std::uint32_t crc;
  };
  // The figures cover every byte of all frames, so even a change of rounding in one edge pixel
  // shows up here. The tests below say which pixel or duration is meant; these only say that
  // something moved.
  const Case cases[] = {
      {SpinnerLook{40, 5, 1000, SpinnerRgb{0x38, 0xBD, 0xF8}, std::nullopt}, 0xCA527D51u},
      {SpinnerLook{48, 6, 1000, SpinnerRgb{0, 255, 0}, SpinnerRgb{40, 40, 40}}, 0x0132CB3Du},
      {SpinnerLook{7, 3, 100, SpinnerRgb{255, 0, 0}, std::nullopt}, 0xD3E519D3u},
      {SpinnerLook{1, 1, 60000, SpinnerRgb{1, 2, 3}, SpinnerRgb{4, 5, 6}}, 0x18A70B0Eu},
      {SpinnerLook{33, 16, 2400, SpinnerRgb{9, 99, 199}, SpinnerRgb{200, 100, 0}}, 0x8BC24608u},
      {SpinnerLook{320, 40, 1200, SpinnerRgb{255, 255, 255}, std::nullopt}, 0xD9A5E383u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look.side);
    EXPECT_EQ(spinner_frames_crc(c.look), c.crc);
  }
}

TEST(SpinnerFrames, FortyEightPixelsWithTheArcOnly) {
  const std::vector<SpinnerFrame> frames =
      render_spinner_frames(SpinnerLook{48, 6, 1000, SpinnerRgb{0, 255, 0}, std::nullopt});
  // Fatal on purpose: frames 0 and 6 are indexed below.
  ASSERT_EQ(frames.size(), 24u);
  for (const SpinnerFrame& frame : frames) {
    EXPECT_EQ(frame.rgba.size(), 48u * 48u * 4u);
    EXPECT_EQ(frame.duration_ms, 41u);  // 1000 / 24
  }
  using Pixel = std::array<std::uint8_t, 4>;
  // Uncovered pixels have zero colour as well as zero alpha, so the comparison is on all four
  // bytes.
  const Pixel clear{0, 0, 0, 0};
  const Pixel arc{0, 255, 0, 255};
  // The ring runs from 14.5 to 20.5 px around (24, 24). Frame 0's arc starts straight up and
  // turns 100 degrees clockwise: up-right is on it, left and down are not.
  EXPECT_EQ(spinner_pixel(frames[0], 48, 0, 0), clear);
  // The centre lies well inside the inner radius of 14.5, in the hole of the ring.
  EXPECT_EQ(spinner_pixel(frames[0], 48, 24, 24), clear);
  // The pixel's middle is 12.5 right of and 12.5 above the centre: about 17.7 px out and 45
  // degrees clockwise from the top, so well inside both the ring and the arc.
  EXPECT_EQ(spinner_pixel(frames[0], 48, 36, 11), arc);
  // Column 24 begins exactly at the centre line, so this pixel lies just past the arc's starting
  // edge and is covered in full.
  EXPECT_EQ(spinner_pixel(frames[0], 48, 24, 6), arc);
  EXPECT_EQ(spinner_pixel(frames[0], 48, 6, 24), clear);
  EXPECT_EQ(spinner_pixel(frames[0], 48, 24, 42), clear);
  // Six frames later (90 degrees on) the arc has moved to the right and down.
  EXPECT_EQ(spinner_pixel(frames[6], 48, 36, 11), clear);
  // Frame 6 covers 90 to 190 degrees. This pixel sits at 135, while the one above sits at 45 and
  // has been left behind.
  EXPECT_EQ(spinner_pixel(frames[6], 48, 36, 36), arc);
  // The outer edge is anti-aliased: about half of the pixel's samples lie on the ring.
  const Pixel edge = spinner_pixel(frames[0], 48, 44, 24);
  // The pixel reaches from 20 to 21 px right of the centre and the ring ends at 20.5. Only the
  // open range is checked, as the exact coverage is left to the golden figures.
  EXPECT_GT(edge[3], 0);
  EXPECT_LT(edge[3], 255);
}

TEST(SpinnerFrames, TheRestOfTheRingTakesTheBackground) {
  const std::vector<SpinnerFrame> frames =
      render_spinner_frames(SpinnerLook{48, 6, 1000, SpinnerRgb{0, 255, 0}, SpinnerRgb{40, 40, 40}});
  ASSERT_EQ(frames.size(), 24u);
  using Pixel = std::array<std::uint8_t, 4>;
  // The same pixel is transparent when the look has no ring colour.
  EXPECT_EQ(spinner_pixel(frames[0], 48, 6, 24), (Pixel{40, 40, 40, 255}));
  EXPECT_EQ(spinner_pixel(frames[0], 48, 36, 11), (Pixel{0, 255, 0, 255}));
  // The ring colour fills the ring alone; the corners of the square stay transparent.
  EXPECT_EQ(spinner_pixel(frames[0], 48, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(SpinnerFrames, SizesOutsideTheRendererGiveNoFrames) {
  // Both ends of the range are refused with an empty vector, so a caller has to check for that
  // before it reads frame 0.
  EXPECT_TRUE(render_spinner_frames(SpinnerLook{0, 4, 1000, {}, {}}).empty());
  EXPECT_TRUE(render_spinner_frames(SpinnerLook{kSpinnerMaxSide + 1, 4, 1000, {}, {}}).empty());
  // A one-pixel spinner has no room for its ring: transparent, but still 24 frames.
  const std::vector<SpinnerFrame> tiny = render_spinner_frames(SpinnerLook{1, 4, 100, {255, 0, 0}, {}});
  ASSERT_EQ(tiny.size(), 24u);
  EXPECT_EQ(tiny[0].rgba, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // 100 / 24 is 4 in whole milliseconds; the remainder is dropped.
  EXPECT_EQ(tiny[0].duration_ms, 4u);
}

TEST(SpinnerFrames, ColoursWidenFromTheScenePixelFormat) {
  // The five red bits 11111 widen to 11111111, so full intensity stays 255 instead of stopping at
  // 248.
  EXPECT_EQ(spinner_rgb(0xF800, 0).r, 255);
  EXPECT_EQ(spinner_rgb(0x07E0, 0).g, 255);
  EXPECT_EQ(spinner_rgb(0x0841, 0).b, 8);  // 5-bit 1 -> 00001000 | 00000 = 8
  // In this format the channels are whole bytes and need no widening; the top byte, FF, has no
  // place in the result.
  const SpinnerRgb wide = spinner_rgb(0xFF123456, 2);
  EXPECT_EQ(wide.r, 0x12);
  EXPECT_EQ(wide.g, 0x34);
  EXPECT_EQ(wide.b, 0x56);
}

// The two objects differ in position and opacity, neither of which changes the rendered frames.
TEST(SpinnerWidget, IdenticalSpinnersShareOneRegisteredAnimation) {
  Tables tables(R"([{"type":"spinner","x":10,"y":20,"w":24,"h":24,"fg_color":"#00FF00"},
      {"type":"spinner","x":100,"y":20,"w":24,"h":24,"fg_color":"#00FF00","opacity":128}])");
  ResourceRegistry registry = spinner_registry();
  RecordingSpinnerEncoder encoder;
  for (std::uint64_t i = 0; i < 2; ++i) {
    WidgetLoweringInput input = tables.input(i);
    input.resources = &registry;
    lower_spinner_widget(input, encoder);
  }
  EXPECT_TRUE(tables.diagnostics.empty());
  // The encoder runs once for each spinner. Sharing happens afterwards, when the registry is given
  // an equal resource.
  ASSERT_EQ(encoder.calls.size(), 2u);
  EXPECT_EQ(encoder.labels, (std::vector<std::string>{"$.objects[0]", "$.objects[1]"}));
  EXPECT_EQ(registry.images.size(), 1u);
  EXPECT_EQ(registry.resource_refs.size(), 1u);
  const auto straight = static_cast<std::uint8_t>(common::alpha_mode::straight);
  // Each box is the 24 px square at the object's origin, so 10 + 24 = 34 and 20 + 24 = 44. The
  // opacity of 128 travels in the blit rather than in the pixels, which is why it does not prevent
  // sharing.
  EXPECT_EQ(tables.items, (std::vector<DrawItem>{
                              DrawItem{{10, 20, 34, 44}, BlitAlpha{0, 255, straight, std::nullopt}},
                              DrawItem{{100, 20, 124, 44}, BlitAlpha{0, 128, straight, std::nullopt}},
                          }));
}

TEST(SpinnerWidget, SquareSideThicknessAndPeriod) {
  struct Case {
    std::string name;
    std::string members;
    DrawBox box;
    std::uint32_t duration;
  };
  // The side is the smaller of width and height. A speed of 50 would make 50 / 24 = 2 ms frames,
  // but 4 is expected, as a period of 100 gives; 100000 would make 4166, but 2500 is expected, as
  // 60000 gives. Text falls back to the 41 ms of a 1000 ms turn.
  const Case cases[] = {
      {"a wide box draws at its left", R"("w":64,"h":32)", {0, 0, 32, 32}, 41},
      {"speed below the floor", R"("w":16,"h":16,"speed":50)", {0, 0, 16, 16}, 4},
      {"speed above the ceiling", R"("w":16,"h":16,"speed":100000)", {0, 0, 16, 16}, 2500},
      {"a text speed is the default", R"("w":16,"h":16,"speed":"fast")", {0, 0, 16, 16}, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"spinner","fg_color":"#00FF00",)" + c.members + "}]");
    ResourceRegistry registry = spinner_registry();
    RecordingSpinnerEncoder encoder;
    WidgetLoweringInput input = tables.input(0);
    input.resources = &registry;
    lower_spinner_widget(input, encoder);
    ASSERT_EQ(tables.items.size(), 1u);
    EXPECT_EQ(tables.items[0].box, c.box);
    ASSERT_EQ(encoder.calls.size(), 1u);
    EXPECT_EQ(encoder.calls[0].size(), 24u);
    EXPECT_EQ(encoder.calls[0][0].duration_ms, c.duration);
  }
}

TEST(SpinnerWidget, AThickRingFillsTheMiddle) {
  // A thickness of 0 leaves the middle open, while -1 fills it just as 100 does.
  for (const auto& [members, centre_painted] :
       std::vector<std::pair<std::string, bool>>{{R"("thickness":100)", true}, {R"("thickness":0)", false},
                                                 {R"("thickness":-1)", true}}) {
    SCOPED_TRACE(members);
    Tables tables(R"([{"type":"spinner","w":48,"h":48,"fg_color":"#00FF00",)" + members + "}]");
    ResourceRegistry registry = spinner_registry();
    RecordingSpinnerEncoder encoder;
    WidgetLoweringInput input = tables.input(0);
    input.resources = &registry;
    lower_spinner_widget(input, encoder);
    ASSERT_EQ(encoder.calls.size(), 1u);
    // Pixel (24, 24) spans 90 to 180 degrees around the centre and frame 0's arc ends at 100, so
    // only a part of it is painted. The check is therefore for any alpha, not for a full 255.
    EXPECT_EQ(spinner_pixel(encoder.calls[0][0], 48, 24, 24)[3] != 0, centre_painted);
  }
}

TEST(SpinnerWidget, BadInput) {
  struct Case {
    std::string name;
    std::string members;
    std::size_t items;
    std::vector<std::string> codes;
  };
  // Codes are compared in order: the malformed colour is reported first, then the spinner's lack
  // of one. The missing colour stops the animation but not the shadow, hence one item. In the
  // bounds case 32760 + 48 = 32808 passes the sixteen-bit limit of 32767.
  const Case cases[] = {
      {"no fg_color keeps the shadow", R"("w":48,"h":48,"shadow_color":"#000000","shadow_opacity":255)", 1,
       {"KAVC-RS-SPINNER-COLOR"}},
      {"a bad fg_color", R"("w":48,"h":48,"fg_color":"#00FF00FF00")", 0,
       {"KAVC-RS-COLOR-FORMAT", "KAVC-RS-SPINNER-COLOR"}},
      {"no size", R"("fg_color":"#00FF00","w":0)", 0, {"KAVC-RS-INVALID-SIZE"}},
      {"a huge spinner", R"("w":30000,"h":30000,"fg_color":"#00FF00")", 0, {"KAVC-RS-SPINNER-SIZE"}},
      {"a box past sixteen bits", R"("x":32760,"w":48,"h":48,"fg_color":"#00FF00")", 0, {"KAVC-RS-OBJECT-BOUNDS"}},
      {"a bad parent", R"("parent":5,"w":48,"h":48,"fg_color":"#00FF00")", 0, {"KAVC-RS-PARENT-RANGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables(R"([{"type":"spinner",)" + c.members + "}]");
    ResourceRegistry registry = spinner_registry();
    RecordingSpinnerEncoder encoder;
    WidgetLoweringInput input = tables.input(0);
    input.resources = &registry;
    lower_spinner_widget(input, encoder);
    EXPECT_EQ(tables.items.size(), c.items);
    EXPECT_EQ(tables.codes(), c.codes);
    // Each of these refusals comes before any encoding, so nothing is registered either.
    EXPECT_TRUE(encoder.calls.empty());
    EXPECT_TRUE(registry.images.empty());
  }
  // The side is min(30000, 400) = 400, which the message must name. No registry is set here, yet
  // the size is the single finding.
  Tables huge(R"([{"type":"spinner","w":30000,"h":400,"fg_color":"#00FF00"}])");
  const RecordingSpinnerEncoder unused;
  lower_spinner_widget(huge.input(0), unused);
  ASSERT_EQ(huge.diagnostics.size(), 1u);
  EXPECT_EQ(huge.diagnostics[0].message,
            "$.objects[0]: a spinner of 400 px is larger than the 320 px its animation is rendered at; make it smaller");
}

TEST(SpinnerWidget, AnEncoderFailureIsReportedWithItsText) {
  Tables tables(R"([{"type":"spinner","w":16,"h":16,"fg_color":"#00FF00"}])");
  ResourceRegistry registry = spinner_registry();
  RecordingSpinnerEncoder encoder;
  // The recording encoder will hand this error back instead of a resource.
  encoder.failure = ImageError{ImageError::SizeRange{"$.objects[0]"}};
  WidgetLoweringInput input = tables.input(0);
  input.resources = &registry;
  lower_spinner_widget(input, encoder);
  // Without a registered animation there is nothing to play, so no blit is added.
  EXPECT_TRUE(tables.items.empty());
  ASSERT_EQ(tables.diagnostics.size(), 1u);
  EXPECT_EQ(tables.diagnostics[0].code, "KAVC-RS-SPINNER");
  EXPECT_EQ(tables.diagnostics[0].message, fmt_image_error(*encoder.failure));
  EXPECT_EQ(tables.diagnostics[0].path, "$.objects[0]");
  EXPECT_TRUE(registry.images.empty());
}

TEST(SpinnerWidget, TheNativeEncoderRegistersTheRenderedFramesAsOneAnimation) {
  Tables tables(R"([{"type":"spinner","w":48,"h":48,"fg_color":"#00FF00","border_color":"#FF0000","border_width":1}])");
  ResourceRegistry registry = spinner_registry();
  WidgetLoweringInput input = tables.input(0);
  input.resources = &registry;
  // The dispatcher takes no encoder argument, so this runs the native one from end to end.
  ASSERT_TRUE(lower_widget_object(input));
  EXPECT_TRUE(tables.diagnostics.empty());
  ASSERT_EQ(registry.images.size(), 1u);
  const CompiledResource& animation = registry.images[0].resource;
  EXPECT_EQ(animation.codec, common::codec::anim_qoi);
  EXPECT_EQ(animation.width, 48u);
  EXPECT_EQ(animation.height, 48u);
  // A lower bound only: the test does not require the native encoder to keep 24 separate frames.
  EXPECT_GE(animation.frame_count, 2u);
  // The common tail still runs after the spinner: its border ring follows the blit.
  ASSERT_GE(tables.items.size(), 2u);
  EXPECT_EQ(tables.items.back(), control_test::rounded({0, 0, 48, 48}, 0xFF0000, 0, 255, 0, std::nullopt, 1));
}

TEST(SpinnerWidget, WithoutAResourceRegistryTheAnimationIsReportedUnavailable) {
  Tables tables(R"([{"type":"spinner","w":48,"h":48,"fg_color":"#00FF00"}])");
  // The input is used as the tables make it, with no registry assigned. The dispatcher still
  // returns true, so success has to be read from the diagnostics.
  ASSERT_TRUE(lower_widget_object(tables.input(0)));
  ASSERT_EQ(tables.diagnostics.size(), 1u);
  EXPECT_EQ(tables.diagnostics[0].code, "KAVC-RS-FEATURE-UNAVAILABLE");
}

}  // namespace
}  // namespace kav
