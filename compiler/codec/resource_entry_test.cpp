/*
 * Exercises the small decisions around resources and animation frames through their public
 * functions. Inputs are built by hand, and expected values come from literals, from name lookups
 * in the test support or from calling the QOI encoders directly. Where a function may decline, the
 * tests also check that the resource or candidate passed in comes back unchanged.
 */
#include "compiler/codec/codec.h"

#include <gtest/gtest.h>

#include "compiler/codec/krb_test_support.h"
#include "format/krb.h"

namespace kav {
namespace {

using namespace testing;

TEST(ApplyCachePolicy, InPlaceReadingNeedsStoredPixels) {
  struct Case {
    std::string_view codec;
    CachePolicyChoice policy;
    std::optional<std::string_view> error;  ///< none: accepted
  };
  // The "vector" codec has a code but no entry in the name table, hence "unknown" in its message.
  const Case cases[] = {
      {"store", CachePolicyChoice::MmapDirect, {}},
      {"qoi", CachePolicyChoice::MmapDirect, "cache_policy mmap_direct is incompatible with codec qoi"},
      {"jpeg_a8", CachePolicyChoice::MmapDirect, "cache_policy mmap_direct is incompatible with codec jpeg_a8"},
      {"vector", CachePolicyChoice::MmapDirect, "cache_policy mmap_direct is incompatible with codec unknown"},
      {"qoi", CachePolicyChoice::Preload, {}},
      {"png", CachePolicyChoice::DecodeLru, {}},
      {"store", CachePolicyChoice::Preload, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    CompiledResource resource = make_resource(c.codec, {1});
    // A preset value, so that the failing cases can show nothing was written.
    resource.cache_policy = 9;
    auto applied = apply_cache_policy(resource, c.policy);
    if (c.error) {
      ASSERT_FALSE(applied.has_value());
      EXPECT_EQ(applied.error().message(), *c.error);
      EXPECT_EQ(resource.cache_policy, 9);  // unchanged on failure
    } else {
      ASSERT_TRUE(applied.has_value());
      EXPECT_EQ(resource.cache_policy, code_of(ResourceCodeGroup::CachePolicy, cache_policy_code_name(c.policy)));
    }
  }
  CompiledResource qoi = make_resource("qoi", {1});
  // Compares the error's fields rather than its text: the policy name comes first, then the codec.
  EXPECT_EQ(apply_cache_policy(qoi, CachePolicyChoice::MmapDirect).error(),
            (ImageError{ImageError::InvalidCachePolicy{"mmap_direct", "qoi"}}));
}

// A w x h RGBA image of one colour and its RGB565 plane (stride w * 2).
struct Picture {
  ByteBuffer rgba;
  ByteBuffer planes;
};
// Rounds each channel to the nearest RGB565 level but keeps the 8-bit colour in `rgba`, so the two
// buffers differ when the colour is off the grid. Red 0x81 = 129 becomes (129 * 31 + 127) / 255 =
// 16, which widens to 132.
Picture picture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::size_t pixels) {
  Picture p;
  const unsigned q = ((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | (b * 31 + 127) / 255;
  for (std::size_t i = 0; i < pixels; ++i) {
    p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    p.planes.insert(p.planes.end(), {static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(q >> 8)});
  }
  return p;
}

TEST(QoiNativePlaneCandidate, KeepsPicturesAlreadyOnTheGrid) {
  const Picture on_grid = picture(0x84, 0x82, 0xFF, 16);  // 0x84 = 10000 100, 0x82 = 100000 10
  // Not a QOI stream, only a recognisable filler. The native stream would take 14 + 4 + 1 + 8 = 27
  // bytes and beat these 40, so it is the grid test alone that keeps them.
  const ByteBuffer current(40, 0xCC);
  EXPECT_EQ(qoi_native_plane_candidate(on_grid.rgba, 4, 4, on_grid.planes, 8, false, current), current);
}

TEST(QoiNativePlaneCandidate, EncodesTheNativePlanesWhenSmaller) {
  // Green and blue are on the grid; one channel off it is enough to try the native planes.
  const Picture off_grid = picture(0x81, 0x82, 0x84, 16);  // red 0x81: low bits 001, high 100
  const ByteBuffer native = qoi_encode_native_planes(off_grid.planes, 4, 4, 8, 0, SIZE_MAX).value();
  // A longer candidate is replaced; an equally long one is kept.
  EXPECT_EQ(qoi_native_plane_candidate(off_grid.rgba, 4, 4, off_grid.planes, 8, false, ByteBuffer(native.size() + 1, 1)),
            native);
  // At 27 bytes the limit is 26, which the 27-byte native stream misses by one.
  const ByteBuffer same_size(native.size(), 1);
  EXPECT_EQ(qoi_native_plane_candidate(off_grid.rgba, 4, 4, off_grid.planes, 8, false, same_size), same_size);
  // An empty candidate means there is nothing to beat, so none is produced.
  EXPECT_EQ(qoi_native_plane_candidate(off_grid.rgba, 4, 4, off_grid.planes, 8, false, {}), ByteBuffer{});

  // With an alpha plane right after the colour plane: four channels.
  ByteBuffer with_alpha = off_grid.planes;
  with_alpha.insert(with_alpha.end(), 16, 0x80);
  const ByteBuffer replaced =
      qoi_native_plane_candidate(off_grid.rgba, 4, 4, with_alpha, 8, true, ByteBuffer(200, 1));
  // The alpha plane starts at 8 * 4 = 32. The RGBA input still says 255, so the match also shows
  // that alpha is taken from the planes.
  EXPECT_EQ(replaced, qoi_encode_native_planes(with_alpha, 4, 4, 8, 32, SIZE_MAX).value());
  EXPECT_EQ(replaced[12], 4);
}

TEST(AnimHeaderFlags, AreReadFromAWholeHeaderOnly) {
  namespace head = krb::anim_header;
  // The field at bytes 6 and 7 is left unset and comes out as zeros, while the neighbours are
  // filled with ones to expose a read at the wrong place or width.
  Record<head::Tag> header(head::structure);
  header.set(head::frame_count, 3).set(head::loop_count, 0xFFFF).set(head::flags, 0xA5C3);
  header.set(head::max_patch_raw, 0xFFFFFFFF);
  ByteBuffer payload;
  ASSERT_TRUE(header.append_to(payload).has_value());
  // Both bytes of the little-endian word count, whatever its neighbours hold.
  EXPECT_EQ(payload, (ByteBuffer{0x03, 0x00, 0xFF, 0xFF, 0xC3, 0xA5, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(anim_header_flags(payload), 0xA5C3);
  payload.push_back(0x7E);  // the frame table that follows is not the header's business
  EXPECT_EQ(anim_header_flags(payload), 0xA5C3);
  // Six bytes already include the flags at 4 and 5, yet the header must be complete: 11 of its 12
  // bytes are still refused.
  for (const std::size_t size : {std::size_t{0}, std::size_t{6}, std::size_t{head::structure.size} - 1}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(anim_header_flags(ByteView(payload).first(size)), std::nullopt);
  }
}

TEST(JpegFramesChoice, FollowsTheAnimationCodecName) {
  // The flags and bytes differ between the pairs, so each result shows which pair it came from.
  const std::pair<bool, std::uint8_t> fallback{false, 70};
  const std::pair<bool, std::uint8_t> hardware{true, 90};
  struct Case {
    std::optional<std::string_view> name;
    std::pair<bool, std::uint8_t> want;
  };
  const Case cases[] = {
      {std::nullopt, {false, 70}}, {"", {false, 70}},          {"webp", {false, 70}},
      {"oxa4", {false, 70}},       {"oxa4_bounded", {false, 70}}, {"lossless", {false, 70}},
      {"jpeg", {true, 90}},        {"hardware_jpeg", {true, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("none"));
    EXPECT_EQ(jpeg_frames_choice(c.name, fallback, hardware), c.want);
  }
  // "jpeg" takes only the hardware byte; "hardware_jpeg" takes the pair.
  EXPECT_EQ(jpeg_frames_choice("jpeg", {true, 1}, {false, 2}), (std::pair<bool, std::uint8_t>{true, 2}));
  // With the hardware flag true, as in the table, both JPEG names give the same result; a false
  // flag tells them apart.
  EXPECT_EQ(jpeg_frames_choice("hardware_jpeg", {true, 1}, {false, 2}), (std::pair<bool, std::uint8_t>{false, 2}));
  // The fallback's true is overridden, but its byte 1 stays.
  EXPECT_EQ(jpeg_frames_choice("oxa4", {true, 1}, {true, 2}), (std::pair<bool, std::uint8_t>{false, 1}));
}

PackedRect pack(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  // Each field is widened to PackedRect before the shift, since moving a 16-bit value by 32 or 48
  // as an int would be undefined. This is the layout crop_rgba takes apart.
  return PackedRect{x} | PackedRect{y} << 16 | PackedRect{w} << 32 | PackedRect{h} << 48;
}

TEST(EncodePatchRectsQoi, CutsEachRectangleFromTheFrame) {
  // A 4 x 3 frame whose pixel (x, y) is (x, y, 0, 255).
  ByteBuffer frame;
  for (std::uint8_t y = 0; y < 3; ++y)
    for (std::uint8_t x = 0; x < 4; ++x) frame.insert(frame.end(), {x, y, 0, 255});
  // An inner cut, the whole frame, which touches both far edges and must still pass the bounds
  // check, and a rectangle without area.
  const std::vector<PackedRect> rects{pack(1, 1, 2, 2), pack(0, 0, 4, 3), pack(3, 2, 0, 0)};
  const auto patches = encode_patch_rects_qoi(frame, 4, 3, rects);
  ASSERT_EQ(patches.size(), 3u);
  EXPECT_EQ(patches[0].second, rects[0]);
  // Pixels (1,1), (2,1), (1,2), (2,2): row by row, with the rest of each frame row skipped.
  EXPECT_EQ(patches[0].first, qoi_encode_rgba(ByteBuffer{1, 1, 0, 255, 2, 1, 0, 255, 1, 2, 0, 255, 2, 2, 0, 255}, 2, 2, 3));
  EXPECT_EQ(patches[1].first, qoi_encode_rgba(frame, 4, 3, 3));
  // No area still gives a patch, a stream of header and end marker, so patches and rectangles stay
  // paired by position.
  EXPECT_EQ(patches[2].first, qoi_encode_rgba({}, 0, 0, 3));
  EXPECT_EQ(patches[2].second, rects[2]);
}

}  // namespace
}  // namespace kav
