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

struct CompiledScene;

/// The findings of the project's name check with the four headers of every screen as the
/// check planned them (files under "scene<i>/"): their texts do not depend on where they go,
/// so a build that passed the check places them instead of planning them again.
struct ProjectNamesCheck {
  std::vector<Diagnostic> findings;
  std::vector<PlannedSceneHeaders> headers;  ///< one per screen when nothing was found, else none
};

/// Screen-name conflicts; when the screens are apart, one "KAVC-RS-C-NAME-COLLISION" error
/// per screen whose headers define a name twice, or else the first name two screens (or a
/// screen and the application header of `application_symbol`) both define. Each finding
/// names the scene file of `paths` and, where the name comes from an object or a template,
/// where the author wrote the name that meets another (the object, the use that named it, or
/// the component definition's member), the build placing it in that file. A project that
/// passes keeps the headers planned.
[[nodiscard]] ProjectNamesCheck check_project_names(std::span<const CompiledScene> scenes,
                                                    std::span<const std::filesystem::path> paths,
                                                    const std::optional<std::string>& application_symbol =
                                                        std::nullopt);

}  // namespace kav
