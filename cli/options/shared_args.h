#pragma once
// The four argument groups shared by the compiling subcommands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compiler/binary/binary.h"
#include "compiler/output_plan/build_request.h"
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

/// Compile-time localisation options (--i18n, --locale, --fallback-locale, --i18n-strict), as
/// the build request carries them.
using I18nBuildArgs = kav::LocalizationAsk;

}  // namespace kav::cli
