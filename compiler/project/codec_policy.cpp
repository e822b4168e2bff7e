/*
 * Turns a target profile into the flat settings that image encoding reads, and renders those
 * settings as text. Most fields are copied; JPEG and PNG availability is worked out from the
 * profile's switches together with the capability's codec list. The text form names the fields one
 * by one, so it has to be kept in step with the struct by hand.
 */
#include "compiler/project/codec_policy.h"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/text.h"

namespace kav {

namespace {

// The capability's "codecs" array, or null when there is no codec list.
const nlohmann::json* codec_list(const TargetProfile& profile) {
  // Null and an empty array mean different things to the caller: null falls back to the profile's
  // switches, while an empty array allows none of the codecs looked up. The pointer refers into
  // the profile and is valid only as long as its JSON is.
  if (!profile.capability || !profile.capability->is_object()) return nullptr;
  auto found = profile.capability->find("codecs");
  if (found == profile.capability->end() || !found->is_array()) return nullptr;
  return &*found;
}

bool lists(const nlohmann::json& codecs, std::string_view name) {
  // The string test must come first, since get_ref throws on an element of another type. Whole
  // names are compared, so "Jpeg" matches "jpeg" but "jpeg_a8" does not.
  return std::any_of(codecs.begin(), codecs.end(), [&](const nlohmann::json& codec) {
    return codec.is_string() && eq_ignore_ascii_case(codec.get_ref<const std::string&>(), name);
  });
}

}  // namespace

std::string_view codec_policy_debug_name(ImageCodecPolicy policy) {
  switch (policy) {
    case ImageCodecPolicy::Default: return "Default";
    case ImageCodecPolicy::Auto: return "Auto";
    case ImageCodecPolicy::Speed: return "Speed";
    case ImageCodecPolicy::Size: return "Size";
  }
  // Reached only by a value outside the enumerators; the switch has no default so that compilers
  // can warn about an unhandled policy.
  return "Default";
}

AutoCodecConfig auto_codec_config(const TargetProfile& p) {
  AutoCodecConfig c;
  c.policy = p.image_codec;
  c.image_dither = p.image_dither;
  c.compress_min_pixels = p.image_compress_min_pixels;
  c.min_pixels = p.image_auto_min_pixels;
  // validate_profile keeps both at most 100; the clamp only guards a profile
  // built by hand.
  c.min_savings_percent = static_cast<std::uint8_t>(std::min<std::uint32_t>(p.image_auto_min_savings_percent, 255));
  c.cache_budget_bytes = p.image_cache_budget_bytes;
  c.cache_enabled = p.image_cache_enabled;
  c.allow_lossy = p.image_auto_allow_lossy;
  c.hardware_jpeg = p.hardware_jpeg;
  c.image_alpha_trim = p.image_alpha_trim;
  c.animation_speed_hardware_jpeg = p.animation_speed_hardware_jpeg;
  c.animation_deflate = p.animation_deflate;
  c.animation_oxa4 = p.animation_oxa4;
  c.deflate_zopfli = p.deflate_zopfli;
  c.animation_frame_budget_bytes = p.animation_frame_budget_bytes;
  // Clamped before narrowing because a plain cast would wrap: 300 would become 44, not 255.
  c.jpeg_quality = static_cast<std::uint8_t>(std::min<std::uint32_t>(p.jpeg_quality, 255));

  const nlohmann::json* codecs = codec_list(p);
  // A list overrides hardware_jpeg both ways: it can allow JPEG without the switch or rule it out
  // despite it. With the switch on and a list of "store" and "Jpeg", jpeg is available and jpeg_a8
  // is not.
  c.jpeg_available = codecs ? lists(*codecs, "jpeg") : p.hardware_jpeg;
  c.jpeg_a8_available = codecs ? lists(*codecs, "jpeg_a8") : p.hardware_jpeg;
  // For PNG the list can only veto: without one PNG counts as listed, but a profile switch is
  // still required. Either switch makes PNG available, so png8_quantize never holds without
  // png_available.
  const bool png_listed = codecs == nullptr || lists(*codecs, "png");
  c.png_available = (p.image_png || p.image_png8) && png_listed;
  c.png8_quantize = p.image_png8 && png_listed;
  return c;
}

std::string auto_codec_config_debug_text(const AutoCodecConfig& c) {
  std::string out = "AutoCodecConfig { ";
  bool first = true;
  auto field = [&](std::string_view name, const std::string& value) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += value;
  };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  // The 8-bit fields widen to 32 bits here, so one helper prints every number.
  auto n = [](std::uint32_t v) { return std::to_string(v); };
  // A field added to AutoCodecConfig needs its own line here, at its place in the declaration;
  // otherwise configurations differing only in that field would give the same text.
  field("policy", std::string(codec_policy_debug_name(c.policy)));
  field("image_dither", b(c.image_dither));
  field("compress_min_pixels", n(c.compress_min_pixels));
  field("min_pixels", n(c.min_pixels));
  field("min_savings_percent", n(c.min_savings_percent));
  field("cache_budget_bytes", n(c.cache_budget_bytes));
  field("cache_enabled", b(c.cache_enabled));
  field("allow_lossy", b(c.allow_lossy));
  field("hardware_jpeg", b(c.hardware_jpeg));
  field("jpeg_available", b(c.jpeg_available));
  field("jpeg_a8_available", b(c.jpeg_a8_available));
  field("png_available", b(c.png_available));
  field("png8_quantize", b(c.png8_quantize));
  field("image_alpha_trim", b(c.image_alpha_trim));
  field("animation_speed_hardware_jpeg", b(c.animation_speed_hardware_jpeg));
  field("animation_deflate", b(c.animation_deflate));
  field("animation_oxa4", b(c.animation_oxa4));
  field("deflate_zopfli", b(c.deflate_zopfli));
  field("animation_frame_budget_bytes", n(c.animation_frame_budget_bytes));
  field("jpeg_quality", n(c.jpeg_quality));
  out += " }";
  return out;
}

}  // namespace kav
