#pragma once
// kavc bundle: member files compiled earlier packed into one KAVB bundle. Each
// member's kind comes from its container magic; the scenes' runtime needs come
// from the requirements sidecars the compile drivers write beside each scene
// member, unless a requirements member is given directly.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cli/command_error.h"
#include "compiler/binary/binary.h"

namespace kav::cli {

/// "out/main.ksb" -> "out/main.execution.json"; a name without "." gets ".execution.json".
[[nodiscard]] std::filesystem::path requirements_sidecar_path(const std::filesystem::path& member);

/// The requirements sidecar the compile drivers write beside a scene member: a JSON object
/// whose "requirements" member holds the scene's eleven counters by name, one final line feed.
[[nodiscard]] std::string requirements_sidecar_text(const ProjectRequirements& needs);

/// The "requirements" value of a sidecar: an object of the eleven counters (absent ones 0,
/// other names ignored) or an array of at most eleven in counter order. The error is the
/// reader's own text.
[[nodiscard]] std::expected<ProjectRequirements, std::string> read_bundle_requirements(const nlohmann::json& value);

/// The bundle of the member files, in the order given, or the failure that stops it. Reads
/// only; nothing is written.
[[nodiscard]] std::expected<ByteBuffer, CommandError> assemble_bundle(std::span<const std::filesystem::path> members);

/// assemble_bundle, then the bundle written to `output` as a whole (missing parent
/// directories created); on any failure no file is created or changed.
[[nodiscard]] CommandResult run_bundle(std::span<const std::filesystem::path> members,
                                       const std::filesystem::path& output);

}  // namespace kav::cli
