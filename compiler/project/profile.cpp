/*
 * Turns partly filled profile settings into a checked TargetProfile, adjusts finished profiles and
 * writes them as JSON. validate_profile does the central work: it takes a ProfileBuilder, fills
 * absent fields with defaults, refuses bad values and derives profile_id.
 * profile_enable_animation_oxa4 and profile_disable_jpeg edit a profile in place, changing its
 * flags together with the codec list in its capability object. serialize_profile and
 * profile_context_object only read the result. The name tables at the top are indexed by enum
 * value, so their order matters.
 */
#include "compiler/project/profile.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/project/profile_text.h"
#include "compiler/project/project_codes.h"
#include "compiler/support/hash.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

// The three spellings of one format: file_name is what is parsed and goes into the context object,
// debug_name goes into the serialised profile, and upper_name is hashed into profile_id, so
// changing that one changes identifiers.
struct PixelFormatRow {
  PixelFormat format;
  std::string_view file_name;
  std::string_view debug_name;
  std::string_view upper_name;
};

inline constexpr std::array kPixelFormats{
    PixelFormatRow{PixelFormat::Rgb565, "rgb565", "Rgb565", "RGB565"},
    PixelFormatRow{PixelFormat::Rgb888, "rgb888", "Rgb888", "RGB888"},
    PixelFormatRow{PixelFormat::Argb8888, "argb8888", "Argb8888", "ARGB8888"},
};
// The name functions below index the table by enum value, so each row must sit at its own format's
// value; swapping two rows stops the build here.
static_assert([] {
  for (std::size_t i = 0; i < kPixelFormats.size(); ++i)
    if (static_cast<std::size_t>(kPixelFormats[i].format) != i) return false;
  return true;
}());

// A name's position is its ImageCodecPolicy value, and casts go both ways: "auto" at index 1 is
// ImageCodecPolicy::Auto.
inline constexpr std::array<std::string_view, 4> kImageCodecPolicyNames{"default", "auto", "speed",
                                                                       "size"};

ProfileError invalid_profile(std::string message) { return ProfileError::validation(std::move(message)); }

// Zero fails here; validate_profile singles out the automatic 0x0 size before it relies on this.
bool tile_dimension_ok(std::uint32_t value) { return value >= 8 && value <= 65535; }

// Every resource, glyph atlas and pixel row starts at a multiple of an alignment, so each
// start may cost that much padding: past the largest section alignment, one small scene
// would fill gigabytes with zeros before a member's 32-bit sizes refused it.
constexpr std::uint32_t kMaxProfileAlignment = kMaxSectionAlignment;

}  // namespace

std::string_view pixel_format_file_name(PixelFormat format) {
  return kPixelFormats[static_cast<std::size_t>(format)].file_name;
}
std::string_view pixel_format_debug_name(PixelFormat format) {
  return kPixelFormats[static_cast<std::size_t>(format)].debug_name;
}
std::string_view pixel_format_upper_name(PixelFormat format) {
  return kPixelFormats[static_cast<std::size_t>(format)].upper_name;
}
std::string_view image_codec_policy_name(ImageCodecPolicy policy) {
  return kImageCodecPolicyNames[static_cast<std::size_t>(policy)];
}
std::string_view font_codec_name(FontCodec codec) {
  return codec == FontCodec::A8Rle ? "a8_rle" : "a8";
}

// Matches the lower-case file names exactly, so "RGB565" is refused here although validate_profile
// accepts it. The failure is a Diagnostic with its own code and not a ProfileError.
std::expected<PixelFormat, Diagnostic> parse_pixel_format(std::string_view text) {
  for (const PixelFormatRow& row : kPixelFormats)
    if (row.file_name == text) return row.format;
  return std::unexpected(make_diagnostic(
      kPixelFormatCode,
      "unsupported pixel format: " + std::string(text) + "; expected rgb565, rgb888 or argb8888"));
}

// Takes the builder by value so that its name and JSON objects can be moved out. The first failed
// check returns, so when several fields are wrong, the order of the steps decides which message
// the caller gets.
ProfileResult<TargetProfile> validate_profile(ProfileBuilder builder) {

  // 1. Pixel format, case-insensitive by full lower-casing (no trimming).
  const std::string format_text = profile_detail::unicode_lower(builder.pixel_format.value_or("rgb565"));
  const PixelFormatRow* format_row = nullptr;
  for (const PixelFormatRow& row : kPixelFormats)
    if (row.file_name == format_text) format_row = &row;
  if (format_row == nullptr)
    return std::unexpected(invalid_profile("unknown pixel format " + quote_name(format_text) +
                                      "; expected rgb565, rgb888 or argb8888"));

  TargetProfile p;
  p.pixel_format = format_row->format;
  // 2.
  p.resource_alignment = builder.resource_alignment.value_or(64);
  p.stride_alignment = builder.stride_alignment.value_or(64);
  // value_or replaces only an absent value: an unset tile size becomes 64, but an explicit 0 stays
  // 0 and can mean automatic tiles further down.
  p.tile_width = builder.tile_width.value_or(64);
  p.tile_height = builder.tile_height.value_or(64);
  p.static_bake_max_bytes = builder.static_bake_max_bytes.value_or(0);
  p.image_compress_min_pixels = builder.image_compress_min_pixels.value_or(0);

  // 3. Image codec policy: exact texts only.
  const std::string codec_text = builder.image_codec.value_or("default");
  // The index of the matching name becomes the policy. The text is not lower-cased, so "Auto" is
  // refused.
  bool codec_found = false;
  for (std::size_t i = 0; i < kImageCodecPolicyNames.size(); ++i) {
    if (kImageCodecPolicyNames[i] == codec_text) {
      p.image_codec = static_cast<ImageCodecPolicy>(i);
      codec_found = true;
    }
  }
  if (!codec_found)
    return std::unexpected(
        invalid_profile("image_codec must be 'default', 'auto', 'speed' or 'size', got " + quote_name(codec_text)));

  // 4.
  p.image_auto_min_pixels = builder.image_auto_min_pixels.value_or(0);
  p.image_auto_allow_lossy = builder.image_auto_allow_lossy.value_or(true);
  p.jpeg_quality = builder.jpeg_quality.value_or(85);
  p.animation_max_players = builder.animation_max_players.value_or(4);
  p.animation_frame_budget_bytes = builder.animation_frame_budget_bytes.value_or(2097152);

  // 5.-12. Range checks, in this order.
  p.hardware_jpeg = builder.hardware_jpeg.value_or(false);
  p.animation_speed_hardware_jpeg = builder.animation_speed_hardware_jpeg.value_or(false);
  if (p.animation_speed_hardware_jpeg && !p.hardware_jpeg)
    return std::unexpected(invalid_profile("animation_speed_hardware_jpeg requires hardware_jpeg: true"));
  // has_single_bit is false for 0, so an explicit 0 is refused here too, as is 48, which has two
  // bits set.
  if (!std::has_single_bit(p.resource_alignment))
    return std::unexpected(invalid_profile("resource_alignment must be a power of two"));
  if (p.resource_alignment > kMaxProfileAlignment)
    return std::unexpected(invalid_profile("resource_alignment must be at most " + std::to_string(kMaxProfileAlignment)));
  if (!std::has_single_bit(p.stride_alignment))
    return std::unexpected(invalid_profile("stride_alignment must be a power of two"));
  if (p.stride_alignment > kMaxProfileAlignment)
    return std::unexpected(invalid_profile("stride_alignment must be at most " + std::to_string(kMaxProfileAlignment)));
  // Automatic tiles need both dimensions to be 0. With 0x64 this is false, and the 0 then fails
  // the lower limit of 8.
  const bool auto_tiles = p.tile_width == 0 && p.tile_height == 0;
  if (!auto_tiles && !(tile_dimension_ok(p.tile_width) && tile_dimension_ok(p.tile_height)))
    return std::unexpected(invalid_profile("tile size must be 8..65535 or both dimensions auto"));
  p.image_auto_min_savings_percent = builder.image_auto_min_savings_percent.value_or(0);
  if (p.image_auto_min_savings_percent > 100)
    return std::unexpected(invalid_profile("image_auto_min_savings_percent must be 0..100"));
  if (p.jpeg_quality < 1 || p.jpeg_quality > 100)
    return std::unexpected(invalid_profile("jpeg_quality must be 1..100"));
  if (p.animation_max_players < 1 || p.animation_max_players > 255)
    return std::unexpected(invalid_profile("animation_max_players must be 1..255"));
  if (p.animation_frame_budget_bytes == 0)
    return std::unexpected(invalid_profile("animation_frame_budget_bytes must be positive"));

  // 13.-15. Derived names and the layout identifier: only the fields that
  // change how pixels and resources are laid out enter profile_id.
  p.pixel_format_name = std::string(format_row->upper_name);
  // Last part of the hashed text: rgb565 with all defaults gives "RGB565:64:64:64x64", and with
  // automatic tiles "RGB565:64:64:auto".
  const std::string tile_text =
      auto_tiles ? std::string("auto")
                 : std::to_string(p.tile_width) + "x" + std::to_string(p.tile_height);
  // Any change to the separators, the order or the spelling changes the identifiers. The codec,
  // budget and JPEG settings stay out, so profiles that differ only in those share one.
  p.profile_id = crc32(p.pixel_format_name + ":" +
                                            std::to_string(p.resource_alignment) + ":" +
                                            std::to_string(p.stride_alignment) + ":" + tile_text);
  // 16.
  p.name = builder.name ? std::move(*builder.name) : "host_" + format_text;
  // 17.
  p.tile_index_min_commands = builder.tile_index_min_commands.value_or(16);
  p.static_bake_min_commands = builder.static_bake_min_commands.value_or(0);
  p.bundle_max_bytes = builder.bundle_max_bytes.value_or(0);
  p.font_codec = builder.font_codec.value_or(FontCodec::A8);
  p.image_dither = builder.image_dither.value_or(false);
  p.image_cache_budget_bytes = builder.image_cache_budget_bytes.value_or(0);
  p.image_cache_enabled = builder.image_cache_enabled.value_or(true);
  p.animation_deflate = builder.animation_deflate.value_or(false);
  p.image_png = builder.image_png.value_or(false);
  p.image_png8 = builder.image_png8.value_or(false);
  p.image_alpha_trim = builder.image_alpha_trim.value_or(false);
  p.deflate_zopfli = builder.deflate_zopfli.value_or(false);
  // Has to come before step 18, which edits p.capability; moved in afterwards, the builder's
  // object would overwrite the codec added there.
  p.capability = std::move(builder.capability);
  p.calibration = std::move(builder.calibration);
  // 18.
  if (builder.animation_oxa4.value_or(false)) profile_enable_animation_oxa4(p);
  return p;
}

// Only the pixel format is set, so the rest are defaults and Rgb565 gives the name "host_rgb565".
TargetProfile default_host_profile(PixelFormat format) {
  ProfileBuilder builder;
  builder.pixel_format = std::string(pixel_format_file_name(format));
  auto resolved = validate_profile(std::move(builder));
  if (!resolved) {
    // Unreachable with the built-in defaults; a failure here is a bug.
    std::fputs("internal error: default host profile is always valid\n", stderr);
    std::abort();
  }
  return std::move(*resolved);
}

// Sets the flag in any case, but adds "oxa_oxb" only to a codec list that exists and is not empty;
// it does not create one. A second call finds the entry and adds nothing.
void profile_enable_animation_oxa4(TargetProfile& profile) {
  profile.animation_oxa4 = true;
  if (!profile.capability || !profile.capability->is_object()) return;
  auto codecs = profile.capability->find("codecs");
  if (codecs == profile.capability->end() || !codecs->is_array() || codecs->empty()) return;
  for (const nlohmann::json& codec : *codecs)
    if (codec.is_string() && codec.get_ref<const std::string&>() == "oxa_oxb") return;
  codecs->push_back("oxa_oxb");
}

namespace {

// Names match in any case, so "JPEG_A8" counts. An entry that is not a string does not, and
// profile_disable_jpeg therefore keeps it.
bool is_jpeg_codec(const nlohmann::json& codec) {
  if (!codec.is_string()) return false;
  const std::string& name = codec.get_ref<const std::string&>();
  return eq_ignore_ascii_case(name, "jpeg") || eq_ignore_ascii_case(name, "jpeg_a8");
}

}  // namespace

// Works on a copy of the capability object and changes the profile only after the last possible
// refusal, so a refused call leaves it as it was.
std::expected<void, std::string> profile_disable_jpeg(TargetProfile& profile) {
  // A profile without a capability object starts from an empty one and so ends up with an explicit
  // list of the non-JPEG codecs.
  nlohmann::json capability = profile.capability && profile.capability->is_object() ? *profile.capability
                                                                                    : nlohmann::json::object();
  auto codecs = capability.find("codecs");
  if (codecs == capability.end() || !codecs->is_array() || codecs->empty()) {
    nlohmann::json names = nlohmann::json::array();
    for (std::string_view name : kNonJpegCodecs) names.push_back(name);
    capability["codecs"] = std::move(names);
  } else {
    // ["png", "jpeg"] becomes ["png"], while a list of JPEG names alone would end up empty and is
    // refused, because the test above counts an empty list as no list at all.
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& codec : *codecs)
      if (!is_jpeg_codec(codec)) kept.push_back(codec);
    if (kept.empty())
      return std::unexpected(
          "--disable-jpeg leaves no supported image codecs in this profile; declare the required non-JPEG "
          "codecs or keep JPEG enabled");
    *codecs = std::move(kept);
  }
  auto acceleration = capability.find("acceleration");
  if (acceleration != capability.end() && acceleration->is_object()) (*acceleration)["jpeg"] = "unavailable";
  // Both are cleared together, since validate_profile refuses the speed flag without
  // hardware_jpeg.
  profile.hardware_jpeg = false;
  profile.animation_speed_hardware_jpeg = false;
  // Must precede the call below, which looks for the codec list in the profile itself and not in
  // the local copy.
  profile.capability.emplace(std::move(capability));
  // A rebuilt codec list must list the OXA4 codec again.
  if (profile.animation_oxa4) profile_enable_animation_oxa4(profile);
  return {};
}

// Fields tested before being written appear only when they differ from the defaults of
// validate_profile, so a missing font_codec means a8 and a missing bundle_max_bytes means 0. The
// others are written even when 0 or false.
nlohmann::json serialize_profile(const TargetProfile& p) {
  nlohmann::json out = nlohmann::json::object();
  out["name"] = p.name;
  out["pixel_format"] = pixel_format_debug_name(p.pixel_format);
  out["pixel_format_name"] = p.pixel_format_name;
  out["resource_alignment"] = p.resource_alignment;
  out["stride_alignment"] = p.stride_alignment;
  out["tile_width"] = p.tile_width;
  out["tile_height"] = p.tile_height;
  out["tile_index_min_commands"] = p.tile_index_min_commands;
  out["static_bake_min_commands"] = p.static_bake_min_commands;
  if (p.static_bake_max_bytes != 0) out["static_bake_max_bytes"] = p.static_bake_max_bytes;
  if (p.bundle_max_bytes != 0) out["bundle_max_bytes"] = p.bundle_max_bytes;
  if (p.font_codec == FontCodec::A8Rle) out["font_codec"] = "a8_rle";
  out["image_compress_min_pixels"] = p.image_compress_min_pixels;
  out["image_codec"] = image_codec_policy_name(p.image_codec);
  if (p.image_dither) out["image_dither"] = true;
  out["image_auto_min_pixels"] = p.image_auto_min_pixels;
  out["image_auto_min_savings_percent"] = p.image_auto_min_savings_percent;
  out["image_cache_budget_bytes"] = p.image_cache_budget_bytes;
  out["image_cache_enabled"] = p.image_cache_enabled;
  out["image_auto_allow_lossy"] = p.image_auto_allow_lossy;
  out["hardware_jpeg"] = p.hardware_jpeg;
  out["jpeg_quality"] = p.jpeg_quality;
  out["animation_max_players"] = p.animation_max_players;
  out["animation_frame_budget_bytes"] = p.animation_frame_budget_bytes;
  out["animation_speed_hardware_jpeg"] = p.animation_speed_hardware_jpeg;
  if (p.animation_deflate) out["animation_deflate"] = true;
  if (p.animation_oxa4) out["animation_oxa4"] = true;
  if (p.image_png) out["image_png"] = true;
  if (p.image_png8) out["image_png8"] = true;
  if (p.image_alpha_trim) out["image_alpha_trim"] = true;
  if (p.deflate_zopfli) out["deflate_zopfli"] = true;
  out["profile_id"] = p.profile_id;
  if (p.capability) out["capability"] = *p.capability;
  if (p.calibration) out["calibration"] = *p.calibration;
  return out;
}

// Starts from the serialised profile, drops the two derived entries and replaces the "Rgb565"
// spelling with "rgb565", the one parse_pixel_format takes.
nlohmann::json profile_context_object(const TargetProfile& profile) {
  nlohmann::json out = serialize_profile(profile);
  out.erase("profile_id");
  out.erase("pixel_format_name");
  out["pixel_format"] = pixel_format_file_name(profile.pixel_format);
  return out;
}

}  // namespace kav
