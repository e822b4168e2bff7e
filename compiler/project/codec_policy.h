#pragma once
// The automatic image-codec policy: a profile condensed into what the image
// encoders and the automatic codec choice read.

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/project/profile.h"

namespace kav {

struct AutoCodecConfig {
  ImageCodecPolicy policy = ImageCodecPolicy::Default;
  bool image_dither = false;
  std::uint32_t compress_min_pixels = 0;
  std::uint32_t min_pixels = 0;
  std::uint8_t min_savings_percent = 0;
  std::uint32_t cache_budget_bytes = 0;
  bool cache_enabled = true;
  bool allow_lossy = true;
  bool hardware_jpeg = false;
  bool jpeg_available = false;
  bool jpeg_a8_available = false;
  bool png_available = false;
  bool png8_quantize = false;
  bool image_alpha_trim = false;
  bool animation_speed_hardware_jpeg = false;
  bool animation_deflate = false;
  bool animation_oxa4 = false;
  bool deflate_zopfli = false;
  std::uint32_t animation_frame_budget_bytes = 0;
  std::uint8_t jpeg_quality = 85;

  friend bool operator==(const AutoCodecConfig&, const AutoCodecConfig&) = default;
};

/// "Default", "Auto", "Speed" or "Size": the policy as debug texts and cache keys show it.
[[nodiscard]] std::string_view codec_policy_debug_name(ImageCodecPolicy policy);

/// Copies the profile's encoding fields and derives which codecs this target
/// may use: the capability's "codecs" list, when there is one, has the last word.
[[nodiscard]] AutoCodecConfig auto_codec_config(const TargetProfile& profile);

/// "AutoCodecConfig { policy: Auto, image_dither: false, ... }": every field in
/// declaration order. Part of the key under which scaled images are cached, so
/// two configurations that differ anywhere never share a cached payload.
[[nodiscard]] std::string auto_codec_config_debug_text(const AutoCodecConfig& config);

}  // namespace kav
