#pragma once
// The four argument groups shared by the compiling subcommands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compiler/binary/binary.h"
#include "compiler/project/pass_options.h"

namespace kav::cli {

/// Target-independent overrides of resource and font encoding.
struct ResourceOverrideArgs {
  std::optional<std::string> font_codec;  ///< "a8" or "a8_rle"
  std::optional<std::uint32_t> bundle_max_bytes;
  std::optional<std::uint32_t> static_bake_max_bytes;
  bool animation_oxa4 = false;
  bool image_png = false;
  bool image_png8 = false;
  bool image_alpha_trim = false;
  bool deflate_zopfli = false;
  friend bool operator==(const ResourceOverrideArgs&, const ResourceOverrideArgs&) = default;
};

/// Runtime slot capacities of the target (each 1..65535), read from the rows of kSlotLimitRows.
using SlotLimitArgs = kav::SlotLimits;

/// Project-wide requirement limits (0 leaves a counter unlimited), read from the rows of
/// kRequirementCounters.
using ProjectRequirementArgs = kav::ProjectRequirementLimits;

/// Compile-time localisation options.
struct I18nBuildArgs {
  std::optional<std::filesystem::path> i18n;
  std::optional<std::string> locale;
  std::optional<std::string> fallback_locale;
  bool i18n_strict = false;
  friend bool operator==(const I18nBuildArgs&, const I18nBuildArgs&) = default;
};

}  // namespace kav::cli
