/*
 * Turns a target choice and resource overrides into one profile. A base comes first, from a chip,
 * a profile file or the host default; then the overrides, the animation deflate switches and last
 * the removal of JPEG. The order decides both which setting wins and which error is reported when
 * several apply. Failures travel back as a message, except an unknown host pixel format, which
 * keeps its diagnostic.
 */
#include "compiler/project/target_profile.h"

#include <utility>

#include "compiler/support/text.h"

namespace kav {

namespace {

std::unexpected<TargetProfileFailure> failure(std::string message) {
  return std::unexpected(TargetProfileFailure{std::move(message)});
}

/// The chip's profile, which takes the cache budget itself.
std::expected<TargetProfile, TargetProfileFailure> chip_profile(const TargetChoice& choice) {
  // Dereferences platform_soc below, so the caller must have checked that it is set.
  const PlatformFlags platform{.psram = choice.psram,
                               .software_jpeg = choice.software_jpeg,
                               .hardware_jpeg = choice.hardware_jpeg,
                               .kba = choice.kba,
                               .dma2d = choice.dma2d,
                               .image_cache_bytes = choice.image_cache_bytes};
  auto profile = platform_profile(*choice.platform_soc, choice.pixel_format, platform);
  if (!profile) return failure(profile.error().message());
  return std::move(*profile);
}

// Picks the base by precedence: chip, then profile file, then host. Capability flags are refused
// before a profile file is opened, so a bad combination is reported even if the file does not
// exist.
std::expected<TargetProfile, TargetProfileFailure> base_profile(const TargetChoice& choice, const FileReads& reads) {
  if (choice.platform_soc) return chip_profile(choice);
  if (choice.has_capability_flag()) return failure("platform capability flags require --platform-soc");
  TargetProfile profile;
  if (choice.profile) {
    // The file decides the pixel format; the pixel format asked for is not consulted.
    auto loaded = load_profile(choice.profile->native(), reads);
    if (!loaded) return failure(loaded.error().message());
    profile = std::move(*loaded);
  } else {
    auto format = parse_pixel_format(choice.pixel_format);
    // Wrapped as a diagnostic list rather than a message, which is what makes has_diagnostics()
    // true for this failure.
    if (!format) return std::unexpected(TargetProfileFailure{std::vector<Diagnostic>{std::move(format.error())}});
    profile = default_host_profile(*format);
  }
  // Reached for file and host bases; a chip returned earlier with the budget already handed to
  // platform_profile. An explicit 0 is still a set value and is stored.
  if (choice.image_cache_bytes) profile.image_cache_budget_bytes = *choice.image_cache_bytes;
  return profile;
}

/// Budgets and switches only: name, pixel format and profile_id keep the values the base
/// profile was resolved with.
std::expected<void, TargetProfileFailure> apply_overrides(TargetProfile& profile, const ResourceOverrides& overrides) {
  // The codec name is matched exactly, so "A8" is refused, and this check precedes the other
  // overrides.
  if (overrides.font_codec) {
    if (*overrides.font_codec == "a8") profile.font_codec = FontCodec::A8;
    else if (*overrides.font_codec == "a8_rle") profile.font_codec = FontCodec::A8Rle;
    else
      return failure("unsupported --font-codec " + quote_name(*overrides.font_codec) +
                     "; expected 'a8' or 'a8_rle'");
  }
  if (overrides.bundle_max_bytes) profile.bundle_max_bytes = *overrides.bundle_max_bytes;
  if (overrides.static_bake_max_bytes) profile.static_bake_max_bytes = *overrides.static_bake_max_bytes;
  if (overrides.animation_oxa4) profile_enable_animation_oxa4(profile);
  // image_png8 implies image_png, so either switch sets it. A false switch leaves the profile's
  // own value alone.
  if (overrides.image_png || overrides.image_png8) profile.image_png = true;
  if (overrides.image_png8) profile.image_png8 = true;
  if (overrides.image_alpha_trim) profile.image_alpha_trim = true;
  if (overrides.deflate_zopfli) profile.deflate_zopfli = true;
  return {};
}

}  // namespace

std::string TargetProfileFailure::message() const {
  // An empty diagnostic list gives an empty message instead of reading a missing first element.
  if (const auto* text = std::get_if<std::string>(&detail)) return *text;
  const auto& list = std::get<std::vector<Diagnostic>>(detail);
  return list.empty() ? std::string() : list.front().message;
}

std::expected<TargetProfile, TargetProfileFailure> resolve_target_profile(const TargetChoice& choice,
                                                                          const ResourceOverrides& overrides,
                                                                          const FileReads& reads) {
  // Checked first, so this conflict is reported ahead of missing files or misplaced capability
  // flags.
  if (choice.profile && choice.platform_soc) return failure("--profile and --platform-soc are mutually exclusive");
  auto resolved = base_profile(choice, reads);
  if (!resolved) return resolved;
  TargetProfile& profile = *resolved;
  if (auto applied = apply_overrides(profile, overrides); !applied) return std::unexpected(std::move(applied.error()));
  // The disabling switch comes second and so wins over the profile and the enabling one.
  if (choice.animation_deflate) profile.animation_deflate = true;
  if (choice.disable_animation_deflate) profile.animation_deflate = false;
  // Comes after the overrides, so the codec list being stripped already holds what animation_oxa4
  // added, and a bad font codec is reported before a JPEG failure.
  if (choice.disable_jpeg) {
    if (auto stripped = profile_disable_jpeg(profile); !stripped) return failure(std::move(stripped.error()));
  }
  return resolved;
}

}  // namespace kav
