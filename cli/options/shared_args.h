#pragma once
// The four argument groups shared by the compiling subcommands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compiler/binary/binary.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/target_profile.h"

namespace kav::cli {

/// Target-independent overrides of resource and font encoding, applied on top of the profile.
using ResourceOverrideArgs = kav::ResourceOverrides;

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
