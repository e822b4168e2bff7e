// Synthesises a profile for a kelt chip from its name and board flags: the
// memory kind picks alignments, thresholds and budgets, and the capability
// object records what the board can decode and accelerate.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/project/profile_text.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

// Accepts the prefix followed by any run of ASCII letters and digits, even an empty one: "kelt"
// and "kelt9x" pass, "kelt-x" fails at the hyphen, and an empty name fails the prefix test. The
// prefix match is case-sensitive, so the caller lower-cases first.
bool is_kelt_target(std::string_view target) {
  if (!target.starts_with("kelt")) return false;
  for (char c : target) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// The values that depend only on whether the board has PSRAM; text ends up both in the profile
// name and in the capability's memory entry.
struct MemoryKind {
  std::string_view text;
  std::uint32_t alignment;
  std::uint32_t auto_min_pixels;
  std::uint32_t frame_budget_bytes;
  std::uint32_t cache_budget_bytes;
};

// The budgets are bytes: 2097152 is 2 MiB, 65536 is 64 KiB and 98304 is 96 KiB.
inline constexpr MemoryKind kPsram{"psram", 64, 4096, 2097152, 2097152};
inline constexpr MemoryKind kInternal{"internal", 4, 16384, 65536, 98304};

nlohmann::json capability_object(const std::string& target, const std::string& format,
                                 const PlatformFlags& flags, std::string_view memory) {
  // Either decoder is enough to list the JPEG codecs; within this object, only the acceleration
  // entry tells which one it is.
  const bool decodes_jpeg = flags.software_jpeg || flags.hardware_jpeg;
  nlohmann::json codecs = nlohmann::json::array();
  for (std::string_view name : kNonJpegCodecs) codecs.push_back(name);
  if (decodes_jpeg) {
    codecs.push_back("jpeg");
    codecs.push_back("jpeg_a8");
  }
  nlohmann::json alpha_modes = {"opaque", "a8_plane"};
  if (format == "rgb888") alpha_modes.push_back("straight");
  // Hardware is tested first, so a board with both decoders reports "hardware".
  const char* jpeg = flags.hardware_jpeg   ? "hardware"
                     : flags.software_jpeg ? "software"
                                           : "unavailable";
  nlohmann::json capability = nlohmann::json::object();
  capability["schema_version"] = 1;
  capability["board"] = target + "-effective-build";
  capability["target"] = target;
  capability["panel"] = "application-defined";
  capability["qiv_revision"] = "effective-build";
  capability["pixel_formats"] = nlohmann::json::array({format});
  capability["codecs"] = std::move(codecs);
  capability["alpha_modes"] = std::move(alpha_modes);
  capability["acceleration"] = {
      {"jpeg", jpeg},
      {"kba", flags.kba ? "enabled" : "unavailable"},
      {"dma2d", flags.dma2d ? "enabled" : "unavailable"},
      {"memory", memory},
  };
  return capability;
}

}  // namespace

ProfileResult<TargetProfile> platform_profile(std::string_view target_text,
                                              std::string_view pixel_format_text,
                                              const PlatformFlags& flags) {

  // Both texts are normalised before any check, so " KELTRA " becomes "keltra", and names,
  // comparisons and error messages all use the lower-case form.
  const std::string target =
      profile_detail::unicode_lower(trim_white_space(target_text));
  const std::string format =
      profile_detail::unicode_lower(trim_white_space(pixel_format_text));
  if (!is_kelt_target(target))
    return std::unexpected(
        ProfileError::validation("invalid MUB-QIV target " + quote_name(target) + "; expected kelt*"));
  // ARGB8888 panels are not synthesised: the chips drive RGB panels only.
  if (format != "rgb565" && format != "rgb888")
    return std::unexpected(
        ProfileError::validation("platform profiles require pixel_format rgb565 or rgb888, got " +
                                 quote_name(format)));

  const MemoryKind& memory = flags.psram ? kPsram : kInternal;
  // A cache size of 0 counts as absent and falls back to the memory kind's budget; any other size
  // is taken as it is.
  const std::uint32_t cache_budget = flags.image_cache_bytes.value_or(0) != 0
                                         ? *flags.image_cache_bytes
                                         : memory.cache_budget_bytes;
  // With PSRAM the JPEG decoder decides, 15 or 25; without it only the target name does, so keltan
  // gets 65 even with hardware JPEG.
  std::uint32_t savings_percent = 0;
  if (flags.psram)
    savings_percent = flags.hardware_jpeg ? 15 : 25;
  else
    savings_percent = target == "keltan" ? 65 : 50;

  ProfileBuilder builder;
  builder.name = target + "_" + format + "_" + std::string(memory.text);
  builder.pixel_format = format;
  builder.image_codec = "auto";
  builder.resource_alignment = memory.alignment;
  builder.stride_alignment = memory.alignment;
  builder.image_auto_min_pixels = memory.auto_min_pixels;
  builder.image_auto_min_savings_percent = savings_percent;
  builder.image_cache_budget_bytes = cache_budget;
  builder.animation_frame_budget_bytes = memory.frame_budget_bytes;
  // Zero in both dimensions asks validate_profile for automatic tiles; left unset, they would
  // become 64x64.
  builder.tile_width = 0;
  builder.tile_height = 0;
  builder.image_auto_allow_lossy = true;
  builder.hardware_jpeg = flags.hardware_jpeg;
  builder.capability.emplace(capability_object(target, format, flags, memory.text));
  // Fields not set above, such as jpeg_quality, take their defaults in this call, which also
  // derives profile_id.
  return validate_profile(std::move(builder));
}

}  // namespace kav
