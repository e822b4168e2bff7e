/*
 * Checks what the image area accepts and stores: target sizes, rasters made in memory, alpha masks
 * cut from PNG files, and the capabilities a target lists. Each test runs table rows or hand-built
 * inputs through one entry point and compares payload bytes, numeric codes and exact error texts,
 * so a changed code, layout or wording shows up here. The mask tests share a fixture with an
 * in-memory workspace, and the capability tests build bare resources through a small helper
 * instead of compiling any.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/image/encode_steps.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using testing::Bytes;

// The rows pin the order of the refusals as well as their limits: 70000x1 has few pixels yet fails
// on the 16-bit side length, while 65535x65535 passes that and fails on the pixel count.
TEST(TargetSize, RefusedBeforeAnyPixelWork) {
  struct Case {
    std::int64_t width, height;
    std::string message;  // empty: accepted
  };
  // The pixel limit is inclusive: 8192 x 8192 is exactly 67108864 and passes, while one more
  // column adds 8192 pixels and is refused. A single side may still reach 65535.
  const Case cases[] = {
      {0, 5, "a.png: zero target size"},
      {5, -1, "a.png: zero target size"},
      {70000, 1, "a.png: target size exceeds u16"},
      {65535, 65535, "a.png: a working copy of 65535x65535 pixels exceeds the limit of 67108864 pixels"},
      {16384, 8192, "a.png: a working copy of 16384x8192 pixels exceeds the limit of 67108864 pixels"},
      {8193, 8192, "a.png: a working copy of 8193x8192 pixels exceeds the limit of 67108864 pixels"},
      {8192, 8192, ""},
      {1, 65535, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const auto refusal = target_size_refusal("a.png", c.width, c.height);
    // An accepted size returns no refusal, which maps to the empty text that marks accepted rows.
    EXPECT_EQ(refusal ? refusal->message() : "", c.message);
  }
}

// A single pixel below full alpha changes the stored layout of the whole raster, so each surface
// format is tried with the second pixel at 255 and at 200, except the overlay, which is tried only
// opaque.
TEST(GeneratedRaster, OpaqueOrTranslucentPicksTheNativeLayout) {
  struct Case {
    std::string name;
    SurfaceFormat surface;
    std::uint8_t alpha;
    std::uint8_t pixel_format;  // catalog codes
    std::uint8_t alpha_mode;
    std::uint32_t stride;
    std::uint32_t aux;
    std::size_t bytes;
  };
  // Sizes for 2x2 pixels with rows aligned to 4 bytes. RGB565 needs 2 x 2 = 4 bytes a row, 8 in
  // all; when translucent, 4 alpha bytes follow and aux holds their offset, 8, for 12 in all.
  // RGB888 needs 6 bytes a row, padded to 8, so 16; with alpha a row is 2 x 4 = 8 bytes, also 16,
  // and aux stays 0.
  const Case cases[] = {
      {"rgb565 opaque", SurfaceFormat::Rgb565, 255, 0, 0, 4, 0, 8},
      {"rgb565 translucent", SurfaceFormat::Rgb565, 200, 7, 3, 4, 8, 12},
      {"rgb888 opaque", SurfaceFormat::Rgb888, 255, 1, 0, 8, 0, 16},
      {"rgb888 translucent", SurfaceFormat::Rgb888, 200, 2, 1, 8, 0, 16},
      {"overlay stores rgb888", SurfaceFormat::Argb8888, 255, 1, 0, 8, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratedRaster raster{testing::solid_rgba(4, 10, 20, 30), 2, 2};
    // Byte 7 is 1 x 4 + 3, the alpha of pixel 1. Leaving the first pixel opaque means a check of
    // that pixel alone would not pass.
    raster.rgba[7] = c.alpha;  // the second pixel
    auto got = store_rgba_image_resource("glass/backdrop", raster, c.surface, 4);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->source_path, "glass/backdrop");
    EXPECT_EQ(got->codec, 0);         // store
    EXPECT_EQ(got->cache_policy, 0);  // mmap_direct
    EXPECT_EQ(got->pixel_format, c.pixel_format);
    EXPECT_EQ(got->alpha_mode, c.alpha_mode);
    EXPECT_EQ(got->stride, c.stride);
    EXPECT_EQ(got->aux, c.aux);
    EXPECT_EQ(got->payload.size(), c.bytes);
    EXPECT_EQ(got->raw_size, c.bytes);
    EXPECT_EQ(got->content_hash, crc32(got->payload));
    EXPECT_EQ(got->width, 2);
    EXPECT_EQ(got->height, 2);
    EXPECT_FALSE(got->dithered);
    EXPECT_FALSE(got->decode_dither);
    EXPECT_EQ(got->frame_count, 0u);
  }
}

// Here the last argument, not the pixels, decides whether alpha is stored, unlike in the test
// above.
TEST(GeneratedRaster, CallerDecidesAlphaAndHugeStridesAreRefused) {
  const GeneratedRaster raster{testing::solid_rgba(1, 255, 0, 0), 1, 1};
  auto kept = store_generated_raster("fx", raster, SurfaceFormat::Rgb565, 1, true);
  ASSERT_TRUE(kept.has_value());
  // Opaque red is 0xF800 in RGB565, stored low byte first as 00 F8. The alpha byte 255 follows
  // although the pixel is opaque, and aux 2 is its offset.
  EXPECT_EQ(kept->payload, (Bytes{0x00, 0xF8, 255}));
  EXPECT_EQ(kept->aux, 2u);
  const GeneratedRaster tall{testing::solid_rgba(65535, 1, 2, 3), 1, 65535};
  // Both sides fit in 16 bits, but aligning a 3-byte row to 2^31 and multiplying by 65535 rows
  // gives a total far beyond 32 bits. The refusal uses the same text as an oversized side.
  auto huge = store_generated_raster("fx", tall, SurfaceFormat::Rgb888, 1u << 31, false);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().message(), "fx: target size exceeds u16");
}

// Holds one picture for each way a mask can be accepted or refused; the expected masks are 3x2.
class AlphaMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes alpha;  // 3 x 2 RGBA with alphas 1..6
    for (std::uint8_t a = 1; a <= 6; ++a) alpha.insert(alpha.end(), {9, 9, 9, a});
    // The first three files carry the same alphas 1 to 6, as RGBA under two spellings of the
    // extension and as grey with alpha. The others each break one rule: no alpha channel, a 2x2
    // size, and content that is not a PNG.
    workspace_ = testing::workspace_with({
        {"/project/mask.png", testing::rgba_png(3, 2, alpha)},
        {"/project/MASK.PNG", testing::rgba_png(3, 2, alpha)},
        {"/project/grey-alpha.png", testing::png_file({3, 2, 4, 8, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, {}, {}, false})},
        {"/project/opaque.png", testing::png_file({3, 2, 2, 8, Bytes(18, 7), {}, {}, false})},
        {"/project/narrow.png", testing::rgba_png(2, 2, testing::solid_rgba(4, 0, 0, 0, 9))},
        {"/project/fake.png", {'n', 'o'}},
    });
  }
  std::shared_ptr<VirtualWorkspace> workspace_;
};

TEST_F(AlphaMaskTest, AlphaBytesRowByRowInAStridedPlane) {
  const FileReads reads(workspace_);
  for (const char* path : {"/project/mask.png", "/project/MASK.PNG", "/project/grey-alpha.png"}) {
    SCOPED_TRACE(path);
    auto got = compile_alpha_mask(reads, path, 3, 2, 4);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    // Three alpha bytes a row are padded with a zero to the 4-byte stride, so two rows take 8
    // bytes. The colour bytes, all 9 in the RGBA files, must not appear.
    EXPECT_EQ(got->payload, (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(got->stride, 4u);
    EXPECT_EQ(got->raw_size, 8u);
    EXPECT_EQ(got->aux, 0u);
    EXPECT_EQ(got->pixel_format, 4);  // a8
    EXPECT_EQ(got->alpha_mode, 1);    // straight
    EXPECT_EQ(got->codec, 0);
    EXPECT_EQ(got->cache_policy, 0);
    EXPECT_EQ(got->width, 3);
    EXPECT_EQ(got->height, 2);
    EXPECT_EQ(got->source_path, path);
  }
}

// Breaking the mask rule gives one shared text, while a file that cannot be read or decoded keeps
// its own error.
TEST_F(AlphaMaskTest, RefusalsNameTheMaskRule) {
  const FileReads reads(workspace_);
  const std::string rule =
      "alpha_mask requires a static PNG with an alpha channel and the same pixel dimensions as "
      "the source image";
  struct Case {
    std::string path;
    std::uint32_t width;
    std::string message;
  };
  // Neither /project/mask.webp nor /project/mask exists in the workspace, so getting the rule
  // instead of a not-found error proves that the name is checked first. The row with width 4 uses
  // a valid mask and fails only on its dimensions.
  const Case cases[] = {
      {"/project/mask.webp", 3, rule},  // refused by name, before any read
      {"/project/mask", 3, rule},
      {"/project/opaque.png", 3, rule},
      {"/project/narrow.png", 3, rule},
      {"/project/mask.png", 4, rule},
      {"/project/gone.png", 3,
       "cannot read image /project/gone.png: project file not found: /project/gone.png"},
      {"/project/fake.png", 3, "cannot decode image /project/fake.png: PNG: file is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = compile_alpha_mask(reads, c.path, c.width, 2, 4);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// Sets only the fields given here and leaves the rest at their defaults, which is enough for the
// capability check.
CompiledResource with_codes(std::uint8_t codec, std::uint8_t alpha_mode,
                            std::uint8_t pixel_format = 0, Bytes payload = {}) {
  CompiledResource r;
  r.codec = codec;
  r.alpha_mode = alpha_mode;
  r.pixel_format = pixel_format;
  r.payload = std::move(payload);
  return r;
}

// A list missing from the capability restricts nothing: the codec rows name no alpha modes and the
// alpha rows name no codecs, so each row exercises one rule.
TEST(CapabilityCheck, CodecsAndAlphaModesTheTargetLists) {
  using nlohmann::json;
  const CompiledResource png = with_codes(3, 0);
  const CompiledResource vector = with_codes(10, 1);
  const CompiledResource mask = with_codes(0, 1, 4);           // store a8, straight
  const CompiledResource qoi_straight = with_codes(5, 1);
  const CompiledResource unknown = with_codes(99, 0);
  // Animations: a whole 12-byte header, its flags word at offset 4, bit 2 = JPEG frames.
  const CompiledResource jpeg_frames_opaque = with_codes(6, 0, 0, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
  const CompiledResource jpeg_frames_alpha = with_codes(6, 1, 0, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
  const CompiledResource plain_animation = with_codes(6, 1, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  // A payload that ends inside its header carries no flags.
  const CompiledResource cut_header = with_codes(6, 0, 0, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0});
  struct Case {
    std::string name;
    json capability;
    const CompiledResource* resource;
    std::string message;  // empty: accepted
  };
  // In nlohmann's brace syntax a list made up of pairs that start with a string becomes an object,
  // while a plain list of strings such as store and qoi becomes an array.
  const json store_qoi{{"board", "kelt-s3"}, {"codecs", {"store", "qoi"}}};
  const json anim{{"board", "kelt-s3"}, {"codecs", {"anim_qoi"}}};
  const json opaque_only{{"board", "kelt-s3"}, {"alpha_modes", {"opaque"}}};
  const Case cases[] = {
      {"png not listed", store_qoi, &png, "target kelt-s3 does not support codec png (resource 7)"},
      {"vector passes any list", store_qoi, &vector, ""},
      {"unknown code", store_qoi, &unknown, "target kelt-s3 does not support codec unknown_99 (resource 7)"},
      {"board not a string", {{"board", 5}, {"codecs", {"store"}}}, &png,
       "target unknown does not support codec png (resource 7)"},
      {"empty codec list", {{"codecs", json::array()}}, &png, ""},
      {"non-string items ignored", {{"codecs", {1, "png"}}}, &png, ""},
      {"opaque JPEG frames need jpeg", anim, &jpeg_frames_opaque,
       "animation frames are JPEG but target kelt-s3 does not support codec jpeg (resource 7)"},
      {"JPEG frames with alpha need jpeg_a8", {{"codecs", {"anim_qoi", "jpeg"}}}, &jpeg_frames_alpha,
       "animation frames are JPEG but target unknown does not support codec jpeg_a8 (resource 7)"},
      {"JPEG frames with jpeg_a8 listed", {{"codecs", {"anim_qoi", "jpeg_a8"}}}, &jpeg_frames_alpha, ""},
      {"animation without JPEG frames", anim, &plain_animation, ""},
      {"animation header cut short", anim, &cut_header, ""},
      {"raw alpha mask exempt", opaque_only, &mask, ""},
      {"straight qoi", opaque_only, &qoi_straight,
       "target kelt-s3 does not support alpha mode straight (resource 7)"},
      {"not an object", json::array({"store"}), &png, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number 7 is what the messages print as the resource; the item only points to the
    // resource, which must outlive the call.
    const ResourceMemberItem numbered[] = {{7, c.resource}};
    auto got = check_resource_capability(numbered, &c.capability);
    if (c.message.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.message);
    }
  }
  // Without a capability there is nothing to check against, so even a PNG passes.
  const ResourceMemberItem none[] = {{1, &png}};
  EXPECT_TRUE(check_resource_capability(none, nullptr).has_value());
}

// Resources are checked one by one in list order. Number 2 fails on its alpha mode before number
// 3, whose codec is also unlisted, is reached. Number 2 has the codec and alpha mode of the exempt
// mask above but pixel format 0, so the exemption does not cover it.
TEST(CapabilityCheck, FirstUnsupportedResourceEndsTheCheck) {
  const nlohmann::json capability{{"codecs", {"store"}}, {"alpha_modes", {"opaque"}}};
  const CompiledResource stored = with_codes(0, 0);
  const CompiledResource png = with_codes(3, 0);
  const CompiledResource straight = with_codes(0, 1);
  const ResourceMemberItem list[] = {{1, &stored}, {2, &straight}, {3, &png}};
  auto got = check_resource_capability(list, &capability);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), (ImageError{ImageError::UnsupportedAlphaMode{"unknown", "straight", 2}}));
}

}  // namespace
}  // namespace kav
