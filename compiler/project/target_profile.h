#pragma once
// What a build asks of its target, as every road asks it (a command's target flags and
// resource overrides, a daemon request's profile file or pixel format), and the one
// resolution of it: a base profile (a profile file, a chip's synthesised profile or the host
// profile), the overrides on top, and JPEG stripped when asked.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/profile.h"

namespace kav {

/// Which device: a profile file, a chip and what its board has, or else the host profile of a
/// pixel format; with the switches every base takes.
struct TargetChoice {
  std::optional<std::filesystem::path> profile;  ///< --profile
  std::optional<std::string> platform_soc;       ///< --platform-soc
  std::string pixel_format = "rgb565";           ///< --pixel-format; a profile file decides its own
  bool psram = false;                            ///< --psram (capability flag)
  bool software_jpeg = false;                    ///< --software-jpeg (capability flag)
  bool hardware_jpeg = false;                    ///< --hardware-jpeg (capability flag)
  bool kba = false;                              ///< --kba (capability flag)
  bool dma2d = false;                            ///< --dma2d (capability flag)
  std::optional<std::uint32_t> image_cache_bytes;  ///< --image-cache-bytes
  bool disable_jpeg = false;                     ///< --disable-jpeg
  bool animation_deflate = false;                ///< --animation-deflate
  bool disable_animation_deflate = false;        ///< --disable-animation-deflate

  /// True when any of the five capability flags is set: they describe a chip.
  [[nodiscard]] bool has_capability_flag() const { return psram || software_jpeg || hardware_jpeg || kba || dma2d; }

  friend bool operator==(const TargetChoice&, const TargetChoice&) = default;
};

/// Encodings and budgets changed on top of the base profile; a switch only ever turns on.
struct ResourceOverrides {
  std::optional<std::string> font_codec;  ///< "a8" or "a8_rle"
  std::optional<std::uint32_t> bundle_max_bytes;
  std::optional<std::uint32_t> static_bake_max_bytes;
  bool animation_oxa4 = false;
  bool image_png = false;
  bool image_png8 = false;  ///< implies image_png
  bool image_alpha_trim = false;
  bool deflate_zopfli = false;
  friend bool operator==(const ResourceOverrides&, const ResourceOverrides&) = default;
};

/// Why no profile came out: a one-line message, or, for a pixel format the host profile does
/// not know, its diagnostic.
struct TargetProfileFailure {
  std::variant<std::string, std::vector<Diagnostic>> detail;

  [[nodiscard]] bool has_diagnostics() const { return detail.index() == 1; }
  /// The message, or the first diagnostic's.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const TargetProfileFailure&, const TargetProfileFailure&) = default;
};

/// The profile `choice` and `overrides` ask for; nothing is written anywhere. The profile file
/// and the artifacts it names are read through `reads` and so recorded with the build's reads.
[[nodiscard]] std::expected<TargetProfile, TargetProfileFailure> resolve_target_profile(
    const TargetChoice& choice, const ResourceOverrides& overrides, const FileReads& reads);

}  // namespace kav
