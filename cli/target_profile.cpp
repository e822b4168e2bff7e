#include "cli/target_profile.h"

#include <utility>

#include "cli/output.h"
#include "compiler/support/text.h"

namespace kav::cli {

namespace {

std::unexpected<TargetProfileFailure> failure(std::string message) {
  return std::unexpected(TargetProfileFailure{std::move(message)});
}

std::expected<TargetProfile, TargetProfileFailure> base_profile(const TargetFlags& flags, const FileReads& reads) {
  if (flags.platform_soc) {
    PlatformFlags platform;
    platform.psram = flags.psram;
    platform.software_jpeg = flags.software_jpeg;
    platform.hardware_jpeg = flags.hardware_jpeg;
    platform.kba = flags.kba;
    platform.dma2d = flags.dma2d;
    platform.image_cache_bytes = flags.image_cache_bytes;
    auto profile = platform_profile(*flags.platform_soc, flags.pixel_format, platform);
    if (!profile) return failure(profile.error().message());
    return std::move(*profile);
  }
  if (flags.has_capability_flag()) return failure("platform capability flags require --platform-soc");
  TargetProfile profile;
  if (flags.profile) {
    // The file decides the pixel format; --pixel-format is not consulted.
    auto loaded = load_profile(flags.profile->native(), reads);
    if (!loaded) return failure(loaded.error().message());
    profile = std::move(*loaded);
  } else {
    auto format = parse_pixel_format(flags.pixel_format);
    if (!format) return std::unexpected(TargetProfileFailure{std::vector<Diagnostic>{std::move(format.error())}});
    profile = default_host_profile(*format);
  }
  if (flags.image_cache_bytes) profile.image_cache_budget_bytes = *flags.image_cache_bytes;
  return profile;
}

}  // namespace

std::expected<TargetProfile, TargetProfileFailure> resolve_target_profile(const TargetFlags& flags,
                                                                          const ResourceOverrideArgs& overrides,
                                                                          const FileReads& reads) {
  if (flags.profile && flags.platform_soc) return failure("--profile and --platform-soc are mutually exclusive");
  auto resolved = base_profile(flags, reads);
  if (!resolved) return resolved;
  TargetProfile& profile = *resolved;

  // Overrides change budgets and switches only: name, pixel format and
  // profile_id keep the values the base profile was resolved with.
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
  if (overrides.image_png) profile.image_png = true;
  if (overrides.image_png8) {
    profile.image_png = true;
    profile.image_png8 = true;
  }
  if (overrides.image_alpha_trim) profile.image_alpha_trim = true;
  if (overrides.deflate_zopfli) profile.deflate_zopfli = true;
  // The disabling flag comes second and so wins over the profile and --animation-deflate.
  if (flags.animation_deflate) profile.animation_deflate = true;
  if (flags.disable_animation_deflate) profile.animation_deflate = false;
  if (flags.disable_jpeg) {
    if (auto stripped = profile_disable_jpeg(profile); !stripped) return failure(std::move(stripped.error()));
  }
  return resolved;
}

CommandResult profile_failure(TargetProfileFailure failure) {
  if (failure.has_diagnostics())
    return exit_with_diagnostics(std::get<std::vector<Diagnostic>>(std::move(failure.detail)));
  return command_error(std::get<std::string>(std::move(failure.detail)));
}

}  // namespace kav::cli
