// The doctor report: what this compiler offers an editor or an authoring agent (version,
// commands, daemon methods, sidecars) and what it can see of the application (scene files,
// build facts, registered compile contexts). Read-only; nothing fails.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/doctor/doctor.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/context/context.h"
#include "compiler/context/scene_membership.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/reports/reports.h"
#include "compiler/support/json_access.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

// The order here is the order in the report, and the report test compares the whole list. The size
// must match the entries: too small does not compile, too large adds empty names.
constexpr std::array<std::string_view, 9> kAgentCommands{"cards",         "diagnose", "compile",   "pack",      "schema",
                                                         "compatibility", "doctor",   "authoring", "asset-info"};

// The report looks at the project on the disk as it is.
bool is_folder(const std::filesystem::path& path) {
  // A failed lookup counts as "no folder", so a missing path leads to the caller's fallback and
  // not to an error.
  auto metadata = fs_metadata(FileReads(), path);
  return metadata && metadata->is_dir();
}

// Where the registered compile contexts are looked up. A build directory named by the build
// description is used only inside the project, like every other file the description names.
std::optional<std::filesystem::path> context_directory(const std::optional<std::filesystem::path>& project,
                                                       const std::optional<std::filesystem::path>& build,
                                                       const json& facts) {
  // The caller's own build option comes first and is used without the membership check. If it
  // names a file, as in out/qivbuild.json, the folder holding it is used, here out.
  if (build) {
    // The error_code overload keeps the check from throwing; on an error it returns false and the
    // path is taken as a folder.
    std::error_code ec;
    if (std::filesystem::is_regular_file(*build, ec)) return path_parent(*build).value_or(".");
    return *build;
  }
  if (const std::string* dir = json_field_str_ptr(facts, "build_dir")) {
    const std::optional<std::string> source = json_field_str(facts, "source");
    // A refused or incomplete description does not end the search: control falls through to the
    // project's own "build" folder.
    if (source && build_description_may_name(*source, project, *dir)) return std::filesystem::path(*dir);
  }
  if (project) return join_path(*project, "build");
  return std::nullopt;
}

}  // namespace

std::vector<std::string> project_scene_files(const std::optional<std::filesystem::path>& project) {
  if (!project) return {};
  const std::filesystem::path scenes = join_path(*project, "scenes");
  // A "scenes" folder that exists wins even when it is empty; the root is listed only when there
  // is none.
  const std::filesystem::path dir = is_folder(scenes) ? scenes : *project;
  if (!is_folder(dir)) return {};
  auto listing = fs_read_dir(FileReads(), dir);
  if (!listing) return {};
  std::vector<std::filesystem::path> found;
  for (const auto& entry : *listing)
    if (std::optional<std::filesystem::path> path = json_entry_path(entry)) found.push_back(std::move(*path));
  // Sorting must come before the erase below, because std::unique drops only equal neighbours.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return compare_paths(a, b) < 0; });
  found.erase(std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return paths_equal(a, b); }),
              found.end());
  std::vector<std::string> texts;
  for (const std::filesystem::path& path : found) texts.push_back(display_path(path));
  return texts;
}

namespace {

// Answers false only when the context's list rules the scene out; wherever the list can't decide,
// the context is kept.
bool may_hold_scene(const json& context, const std::filesystem::path& scene, const FileReads& reads) {
  const auto scenes = context.find("scenes");
  if (scenes == context.end() || !scenes->is_array() || scenes->empty()) return true;
  std::vector<std::filesystem::path> listed;
  for (const json& entry : *scenes) {
    // One entry that is no string makes the whole list unusable as proof, whatever the others say.
    if (!entry.is_string()) return true;
    listed.emplace_back(entry.get_ref<const std::string&>());
    // A relative entry can't be placed without knowing its base folder, so a single one keeps the
    // context and no comparison is made.
    if (!listed.back().is_absolute()) return true;
  }
  return context_lists_scene(listed, scene, reads);
}

}  // namespace

void keep_doctor_contexts_of_scene(json& report, const std::filesystem::path& scene, const FileReads& reads) {
  json& contexts = report["contexts"];
  if (!contexts.is_array()) return;
  json kept = json::array();
  // Kept contexts are moved out one by one, which leaves the old array with emptied elements until
  // the assignment below replaces it. Their order is preserved.
  for (json& context : contexts)
    if (may_hold_scene(context, scene, reads)) kept.push_back(std::move(context));
  contexts = std::move(kept);
}

json agent_doctor_report(const std::optional<std::filesystem::path>& project,
                         const std::optional<std::filesystem::path>& build, const json& compatibility_report,
                         std::span<const std::string_view> daemon_methods) {
  // The facts come first because the context lookup may read the build folder from them; they are
  // moved into the report only at the end.
  json facts = agent_build_system_facts(project, build);
  json contexts = json::array();
  if (const std::optional<std::filesystem::path> dir = context_directory(project, build, facts))
    contexts = compile_context_index(FileReads(), *dir, compatibility_report);
  json commands = json::array();
  // Copied into strings so that the report owns its text and does not depend on the views.
  for (std::string_view command : kAgentCommands) commands.push_back(std::string(command));
  json methods = json::array();
  for (std::string_view method : daemon_methods) methods.push_back(std::string(method));
  json scenes = json::array();
  for (std::string& scene : project_scene_files(project)) scenes.push_back(std::move(scene));
  return json{{"build_contract", std::move(facts)},
              {"commands", std::move(commands)},
              {"context_schema_version", 1},
              {"contexts", std::move(contexts)},
              {"daemon_methods", std::move(methods)},
              {"diagnostic_levels", json::array({"schema", "compile"})},
              {"kavc", kKavcVersion},
              {"project", project ? json(display_path(*project)) : json(nullptr)},
              {"scenes", std::move(scenes)},
              {"sidecars", json::array({"*.api.json"})}};
}

}  // namespace kav
