#pragma once
// The names a project's generated C keeps apart, checked on every road that compiles a
// project, whether or not it writes the headers: the screens' member names, then every C
// name of each screen's four headers, across the screens as the application header includes
// them, and the application header's own names when one is written.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiler/codegen/scene_headers.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

class FileReads;
struct CompiledScene;

/// The findings of the project's name check with the four headers of every screen as the
/// check planned them (files under "scene<i>/"): their texts do not depend on where they go,
/// so a build that passed the check places them instead of planning them again.
struct ProjectNamesCheck {
  std::vector<Diagnostic> findings;
  std::vector<PlannedSceneHeaders> headers;  ///< one per screen when nothing was found, else none
};

/// Where a finding in a component's definition goes: the component's file in
/// `components_dir`, read through `reads`. Without reads it stays at its path in the scene.
struct ComponentFiles {
  const FileReads* reads = nullptr;
  std::optional<std::filesystem::path> components_dir{};
};

/// Screen-name conflicts; when the screens are apart, one "KAVC-RS-C-NAME-COLLISION" error
/// per screen whose headers define a name twice, or else the first name two screens (or a
/// screen and the application header of `application_symbol`) both define. Each finding
/// names the scene file of `paths` and, where the name comes from an object or a template,
/// that object in the author's numbering; a named object of a component definition that a
/// screen uses twice is that definition's member, in the component's file. A project that
/// passes keeps the headers planned.
[[nodiscard]] ProjectNamesCheck check_project_names(std::span<const CompiledScene> scenes,
                                                    std::span<const std::filesystem::path> paths,
                                                    const std::optional<std::string>& application_symbol =
                                                        std::nullopt,
                                                    const ComponentFiles& components = {});

}  // namespace kav
