/*
 * Checks how a profile becomes an AutoCodecConfig. A table of switch and codec-list combinations
 * covers the derived availability flags, and a profile built through validation covers the copied
 * fields and the exact debug text.
 */
#include "compiler/project/codec_policy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

TEST(AutoCodecConfig, AvailabilityFollowsSwitchesAndCodecList) {
  struct Case {
    const char* label;
    bool hardware_jpeg;
    bool image_png;
    bool image_png8;
    // Left empty, the case keeps the host profile's own capability, which the first two cases
    // expect to bring no codec list.
    std::optional<json> capability;
    bool jpeg, jpeg_a8, png, png8;
  };
  // A missing or non-array "codecs" and a capability that is not an object all fall back to the
  // switches. An empty list is still a list and turns everything off. In "store and Jpeg"
  // image_png8 is on, yet both PNG flags are false because PNG is not listed.
  const Case cases[] = {
      {"no capability", true, false, true, std::nullopt, true, true, true, true},
      {"no capability, no switches", false, false, false, std::nullopt, false, false, false, false},
      {"store and Jpeg", true, false, true, json{{"codecs", {"store", "Jpeg"}}}, true, false, false, false},
      {"empty list", true, true, true, json{{"codecs", json::array()}}, false, false, false, false},
      {"no codecs member", true, false, true, json{{"board", "x"}}, true, true, true, true},
      {"codecs not an array", false, true, false, json{{"codecs", "png"}}, false, false, true, false},
      {"PNG with image_png", false, true, false, json{{"codecs", {"PNG"}}}, false, false, true, false},
      {"software jpeg listed", false, false, false, json{{"codecs", {"jpeg", "jpeg_a8"}}}, true, true, false, false},
      {"non-string elements never match", true, true, true, json{{"codecs", {1, true, nullptr}}}, false, false, false, false},
      {"capability not an object", true, false, false, json::array({"jpeg"}), true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TargetProfile p = default_host_profile(PixelFormat::Rgb565);
    // All three switches are set in each case, so the expectations do not depend on the host
    // profile's defaults for them.
    p.hardware_jpeg = c.hardware_jpeg;
    p.image_png = c.image_png;
    p.image_png8 = c.image_png8;
    if (c.capability) p.capability.emplace(*c.capability);
    const AutoCodecConfig got = auto_codec_config(p);
    EXPECT_EQ(got.jpeg_available, c.jpeg);
    EXPECT_EQ(got.jpeg_a8_available, c.jpeg_a8);
    EXPECT_EQ(got.png_available, c.png);
    EXPECT_EQ(got.png8_quantize, c.png8);
  }
}

TEST(AutoCodecConfig, CopiesDirectFieldsAndDebugTextListsThemAll) {
  ProfileBuilder b;
  b.image_codec = "size";
  // 100 is the highest value validation accepts for these two, so it must pass through the clamp
  // to 255 unchanged.
  b.image_auto_min_savings_percent = 100;
  b.jpeg_quality = 100;
  // The numbers 7, 9, 11 and 5 differ from each other, so two fields swapped while copying would
  // show in the text below.
  b.image_compress_min_pixels = 7;
  b.image_auto_min_pixels = 9;
  b.image_cache_budget_bytes = 11;
  b.image_cache_enabled = false;
  b.image_auto_allow_lossy = false;
  b.image_dither = true;
  b.animation_frame_budget_bytes = 5;
  b.deflate_zopfli = true;
  const TargetProfile p = *validate_profile(std::move(b));
  const AutoCodecConfig c = auto_codec_config(p);
  EXPECT_EQ(c.policy, ImageCodecPolicy::Size);
  EXPECT_EQ(c.min_savings_percent, 100);
  EXPECT_EQ(c.jpeg_quality, 100);
  // The whole string is compared because it forms part of a cache key: a renamed, moved or dropped
  // field changes the key.
  EXPECT_EQ(auto_codec_config_debug_text(c),
            "AutoCodecConfig { policy: Size, image_dither: true, compress_min_pixels: 7, min_pixels: 9, "
            "min_savings_percent: 100, cache_budget_bytes: 11, cache_enabled: false, allow_lossy: false, "
            "hardware_jpeg: false, jpeg_available: false, jpeg_a8_available: false, png_available: false, "
            "png8_quantize: false, image_alpha_trim: false, animation_speed_hardware_jpeg: false, "
            "animation_deflate: false, animation_oxa4: false, deflate_zopfli: true, "
            "animation_frame_budget_bytes: 5, jpeg_quality: 100 }");
}

}  // namespace
}  // namespace kav
