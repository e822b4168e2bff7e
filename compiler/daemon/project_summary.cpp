// What identifies a preview and what decides that a screen needs compiling
// again: the compile options as one JSON object (whose compact text gives the
// options CRC), the identity of a preview's inputs, and a screen's summary of
// the options and the stamps of every file it depends on.

#include "compiler/daemon/daemon_internal.h"

#include <nlohmann/json.hpp>

#include "compiler/daemon/api_error.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/reports/reports.h"
#include "compiler/support/hash.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using json = nlohmann::json;

json identity_path_text(const std::optional<std::filesystem::path>& path) {
  return path ? json(display_path(*path)) : json(nullptr);
}

}  // namespace

bool operator==(const ProjectSummary& a, const ProjectSummary& b) {
  return json_equal(a.context, b.context) && a.dependencies == b.dependencies;
}

ApiResult<IdentityInputs> daemon_identity_inputs(const FileReads& reads, const json& params,
                                                 const DaemonCompileOptions& options) {
  auto context = daemon_project_context_json(options);
  if (!context) return std::unexpected(ApiError{ApiError::Json{std::move(context.error())}});
  IdentityInputs inputs;
  inputs.options_crc = crc32(write_json(*context, JsonStyle::Compact));
  inputs.options = std::move(*context);
  auto root = optional_path_param(reads, params, "root");
  if (!root) return std::unexpected(std::move(root.error()));
  auto path = optional_path_param(reads, params, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  inputs.root = std::move(*root);
  inputs.path = std::move(*path);
  return inputs;
}

json daemon_artifact_identity(const IdentityInputs& inputs, const std::string* source) {
  json identity = json::object();
  identity["compileOptionsCrc32"] = report_hex32(inputs.options_crc);
  identity["path"] = identity_path_text(inputs.path);
  identity["pixelFormat"] = nullptr;
  if (const auto profile = inputs.options.find("profile"); profile != inputs.options.end() && profile->is_object())
    if (const auto name = profile->find("pixel_format_name"); name != profile->end()) identity["pixelFormat"] = *name;
  identity["root"] = identity_path_text(inputs.root);
  identity["schemaVersion"] = 1;
  identity["sourceBytes"] = source ? json(static_cast<std::uint64_t>(source->size())) : json(nullptr);
  identity["sourceCrc32"] = source ? json(report_hex32(crc32(*source))) : json(nullptr);
  return identity;
}

ApiResult<ProjectSummary> daemon_project_summary(const DaemonState& state, const DaemonCompileOptions& options,
                                                 std::span<const std::filesystem::path> read) {
  std::vector<std::string> dependencies;
  for (const std::filesystem::path& file : read) dependencies.push_back(display_path(file));
  // The files the options were read from (a profile file, a compile context) count as read.
  for (const std::filesystem::path& file : options.build.read_files) dependencies.push_back(display_path(file));
  if (const Localization* localization = options.build.localization) {
    if (auto catalogs = i18n_catalog_paths(state.reads, *localization)) {
      for (const std::filesystem::path& catalog : *catalogs) dependencies.push_back(display_path(catalog));
    } else {
      dependencies.push_back(display_path(localization->catalog));
    }
  }
  std::optional<std::string> components_folder;
  if (const std::optional<std::filesystem::path>& components = options.build.components_dir) {
    components_folder = display_path(*components);
    if (auto listing = fs_read_dir(state.reads, *components))
      for (const auto& entry : *listing)
        if (std::optional<std::filesystem::path> file = json_entry_path(entry)) dependencies.push_back(display_path(*file));
  }
  auto context = daemon_project_context_json(options);
  if (!context) return std::unexpected(ApiError{ApiError::Json{std::move(context.error())}});
  ProjectSummary summary;
  summary.context = std::move(*context);
  for (std::string& name : dependencies) {
    if (summary.dependencies.contains(name) || name == components_folder) continue;
    std::optional<FileStamp> stamp = file_stamp(state.reads, name);
    summary.dependencies.emplace(std::move(name), stamp);
  }
  if (components_folder) {
    // The folder counts by its presence alone: its size and time change with every file made
    // in it, a note or an editor's backup as much as a component, and its components (the
    // ".json" files listed above) carry stamps of their own.
    std::optional<FileStamp> stamp = file_stamp(state.reads, *components_folder);
    if (stamp && !stamp->crc32) stamp = FileStamp{};
    summary.dependencies.emplace(std::move(*components_folder), stamp);
  }
  return summary;
}

ApiResult<ProjectSummary> daemon_restamped_summary(const DaemonState& state, const DaemonCompileOptions& options,
                                                   const ProjectSummary& summary) {
  std::vector<std::filesystem::path> files;
  files.reserve(summary.dependencies.size());
  for (const auto& [name, stamp] : summary.dependencies) files.emplace_back(name);
  return daemon_project_summary(state, options, files);
}

}  // namespace kav
