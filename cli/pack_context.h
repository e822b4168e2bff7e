#pragma once
// The compile context that pack writes beside an application header: the
// record of the run's inputs and settings that later commands (diagnose
// --context) compile the same project from.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_error.h"
#include "compiler/binary/binary.h"
#include "compiler/project/pass_options.h"

namespace kav {
struct TargetProfile;
struct Localization;
}  // namespace kav

namespace kav::cli {

/// A file named after the application header: its extension replaced by
/// `extension` ("api.json", "context.json"); a header without an extension
/// gets it appended.
[[nodiscard]] std::filesystem::path header_sidecar_path(const std::filesystem::path& header,
                                                        std::string_view extension);

/// What one pack run records.
struct PackContextInputs {
  std::span<const std::filesystem::path> scenes;
  const TargetProfile& profile;  ///< the run's effective profile
  SlotLimits slot_limits;
  ProjectRequirementLimits project_limits;
  PassOptions passes;
  std::optional<std::filesystem::path> components_dir;
  bool deployable = false;
  const std::optional<Localization>& localization;
  std::filesystem::path bundle;
  std::filesystem::path api_header;
};

/// The context file's text; paths are made absolute from the working
/// directory and the compiler object is this build's compatibility contract.
[[nodiscard]] std::expected<std::string, CommandError> pack_compile_context_text(const PackContextInputs& inputs);

}  // namespace kav::cli
