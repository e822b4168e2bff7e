#pragma once
// The api document of a linked bundle, made in one place for every road that shows it: the
// application header's sidecar, the bundle's sidecar in the project-folder, one-screen and
// daemon layouts, and the daemon's "apiJson" reply.

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

#include "compiler/output_plan/plan_results.h"

namespace kav {

struct LinkedBundle;

/// The api document of `project`: its cost report, or with `inspect` the scene inspection
/// report (the same report with each scene's inspection added). Each scene is told by the id
/// it was compiled with.
[[nodiscard]] nlohmann::json api_document(const LinkedBundle& project, bool inspect);

/// The api document of `project` as the file named after `beside` (the bundle or the
/// application header) holds it.
[[nodiscard]] PlannedFile api_document_file(const std::filesystem::path& beside, const LinkedBundle& project,
                                            bool inspect);

}  // namespace kav
