// The migration scan's driver: walk the input, read and scan each source file in walk order,
// build the report, and write the skeleton scenes, their manifest and the report file.
//
// The scan reads the project and writes only where it is told to. The skeleton folder may lie
// inside the scanned tree (kav_scenes beside the sources is the natural place), so the walk
// never enters it, and a later run does not scan what an earlier one wrote. Every file it would
// write is planned first and checked against the scanned tree: a planned file that is one of
// the scanned files (or another planned file), or a C or C++ file of the tree, refuses the run
// before the first byte is written. Files are replaced whole (a temporary sibling renamed over
// the target), so a failed write never leaves half a scene or half a report.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/output_targets.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

/// The device and inode of what `path` names, links followed; none when it cannot be read.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path, bool* is_directory = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  if (is_directory != nullptr) *is_directory = S_ISDIR(info.st_mode);
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

/// Folders that hold a build, a vendored library or tooling rather than the application.
bool is_skipped_source_directory(std::string_view name) {
  constexpr std::array<std::string_view, 8> kSkipped{".git",    "lvgl",        "build",        "target",
                                                     "mub-qiv", "third_party", "node_modules", "managed_components"};
  return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

bool is_c_source_extension(const std::filesystem::path& path) {
  const std::optional<std::string> extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return false;
  const std::string lower = to_ascii_lowercase(*extension);
  for (std::string_view known : {"c", "h", "cc", "hh", "cpp", "cxx", "hpp"})
    if (lower == known) return true;
  return false;
}

ToolResult<void> walk_source_directory(const std::filesystem::path& dir, const std::filesystem::path& relative,
                                       SourceWalk& walk) {
  auto entries = fs_read_dir(FileReads(), dir);
  if (!entries)
    return std::unexpected(ToolError{"cannot read directory " + display_path(dir), {entries.error().message}});
  for (const Result<WorkspaceDirEntry>& entry : *entries) {
    if (!entry) continue;
    const std::filesystem::path name = entry->path.filename();
    bool is_directory = false;
    const std::optional<FileIdentity> identity = file_identity(entry->path, &is_directory);
    if (identity && is_directory) {
      if (is_skipped_source_directory(name.native()) || identity == walk.left_out) continue;
      // A directory reached again (a link to a walked folder, or a link loop) is walked once.
      if (!walk.directories.insert(*identity).second) continue;
      if (auto done = walk_source_directory(entry->path, relative / name, walk); !done) return done;
    } else if (is_c_source_extension(name)) {
      walk.files.push_back({entry->path, relative / name});
    }
  }
  return {};
}

/// How a source file is named in the report.
std::string source_display_name(const MigrateSource& source) {
  if (!source.relative.empty()) return display_path(source.relative);
  const std::optional<std::string> name = path_file_name(source.path);
  return name && is_valid_utf8(*name) ? *name : std::string("source.c");
}

struct PlannedWrite {
  std::filesystem::path path;
  std::string text;
};

/// Whether `path` (or, when it does not exist yet, the place it would be made in) lies inside a
/// walked directory. Links are resolved, so a link into the tree counts as the tree.
bool lies_in_walked_tree(const std::filesystem::path& path, const SourceWalk& walk) {
  std::error_code ec;
  std::filesystem::path place = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  for (; !place.empty(); place = place.parent_path()) {
    if (const auto identity = file_identity(place); identity && walk.directories.contains(*identity)) return true;
    if (place == place.root_path()) break;
  }
  return false;
}

/// Refuses a plan that writes over a file the scan read, writes two planned files onto one, or
/// writes over a C or C++ file anywhere in the tree (skipped folders included).
ToolResult<void> check_planned_writes(const SourceWalk& walk, std::span<const PlannedWrite> writes) {
  std::vector<std::filesystem::path> targets;
  for (const PlannedWrite& write : writes) targets.push_back(write.path);
  std::vector<std::filesystem::path> scanned;
  for (const MigrateSource& source : walk.files) scanned.push_back(source.path);
  if (auto apart = check_outputs_apart(FileReads(), targets, scanned); !apart)
    return std::unexpected(ToolError{std::move(apart.error().message), {}});
  for (const PlannedWrite& write : writes)
    if (is_c_source_extension(write.path) && file_identity(write.path) && lies_in_walked_tree(write.path, walk))
      return std::unexpected(
          ToolError{"refusing to overwrite the scanned source file " + display_path(write.path), {}});
  return {};
}

/// The objects of one source file that created any, under its file stem.
struct SkeletonScreen {
  std::string name;
  std::vector<SkeletonObject> objects;
};

/// One scene file per screen under a name no earlier screen took, then the manifest, which
/// lists the scenes (and so is planned last).
std::vector<PlannedWrite> plan_skeleton_files(const std::filesystem::path& dir, std::span<const SkeletonScreen> screens,
                                              std::uint16_t width, std::uint16_t height,
                                              const std::optional<std::string>& font, MigrateScanReport& report) {
  std::vector<PlannedWrite> writes;
  std::set<std::string> taken;
  for (const SkeletonScreen& screen : screens) {
    std::string name = screen.name;
    for (std::uint32_t counter = 1; !taken.insert(name).second; ++counter)
      name = screen.name + "_" + std::to_string(counter);
    const nlohmann::json scene = migrate_emit_skeleton_scenes(name, screen.objects, width, height, font);
    const std::filesystem::path path = dir / (name + ".json");
    report.emitted_scenes.push_back(display_path(path));
    writes.push_back({path, write_json(scene, JsonStyle::Pretty) + "\n"});
  }
  writes.push_back({dir / "migration_manifest.json", migrate_scan_report_json(report) + "\n"});
  return writes;
}

}  // namespace

ToolResult<void> migrate_collect_sources(const std::filesystem::path& input, SourceWalk& walk) {
  bool is_directory = false;
  const std::optional<FileIdentity> identity = file_identity(input, &is_directory);
  if (!identity) return std::unexpected(ToolError{"input path does not exist: " + display_path(input), {}});
  if (!is_directory) {
    walk.files.push_back({input, {}});
    return {};
  }
  walk.directories.insert(*identity);
  return walk_source_directory(input, {}, walk);
}

ToolResult<std::string> run_migrate_scan(const MigrateScanRequest& request, const MigrateScanWrite& commit) {
  SourceWalk walk;
  if (request.emit_skeleton) {
    walk.left_out = file_identity(*request.emit_skeleton);
    // Left out, the scanned directory itself would leave nothing to scan.
    if (walk.left_out && walk.left_out == file_identity(request.input))
      return std::unexpected(ToolError{"skeleton directory " + display_path(*request.emit_skeleton) +
                                           " is the scanned directory itself; choose a folder inside it, such as " +
                                           display_path(*request.emit_skeleton / "kav_scenes"),
                                       {}});
  }
  if (auto collected = migrate_collect_sources(request.input, walk); !collected)
    return std::unexpected(std::move(collected.error()));
  if (walk.files.empty())
    return std::unexpected(ToolError{"no C/C++ source files found under " + display_path(request.input), {}});

  MigrateScanState state;
  std::vector<SkeletonScreen> screens;
  std::uint64_t lvgl_files = 0;
  for (const MigrateSource& source : walk.files) {
    // A named pipe or device is refused by the read, like any file that cannot be read.
    Result<std::vector<std::uint8_t>> bytes = fs_read(FileReads(), source.path);
    if (!bytes) continue;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_valid_utf8(text)) continue;
    SourceScan scan = scan_source_file(state, strip_c_comments(text), source_display_name(source));
    if (scan.lvgl) ++lvgl_files;
    if (!scan.objects.empty()) screens.push_back({skeleton_screen_name(source.path), std::move(scan.objects)});
  }

  const std::uint16_t width = request.screen_width.value_or(state.detected_width.value_or(480));
  const std::uint16_t height = request.screen_height.value_or(state.detected_height.value_or(320));
  MigrateScanReport report =
      build_migrate_scan_report(state, display_path(request.input), walk.files.size(), lvgl_files, {width, height},
                                request.emit_skeleton.has_value(), request.font.has_value());

  std::vector<PlannedWrite> writes;
  if (request.emit_skeleton)
    writes = plan_skeleton_files(*request.emit_skeleton, screens, width, height, request.font, report);
  std::string rendered = request.format == "json"       ? migrate_scan_report_json(report) + "\n"
                         : request.format == "markdown" ? migrate_scan_markdown(report)
                                                        : migrate_scan_text(report);
  if (request.output) writes.push_back({*request.output, std::move(rendered)});
  if (auto checked = check_planned_writes(walk, writes); !checked) return std::unexpected(checked.error());

  // Every file judged before the first is written, and each one's folder made, by the writer
  // handed in: one that cannot be written leaves neither another file nor a folder behind.
  std::vector<AtomicFile> files;
  for (const PlannedWrite& write : writes) files.push_back(AtomicFile{write.path, text_bytes(write.text)});
  if (auto committed = commit(files); !committed) {
    const std::filesystem::path& failed = files[committed.error().index].target;
    ToolError error{"cannot write " + display_path(failed), {committed.error().error.message}};
    if (committed.error().step == AtomicCommitFailure::Step::Directory) {
      const bool is_report = request.output && committed.error().index + 1 == files.size();
      error.message = is_report ? "cannot create directory " + display_path(path_parent(failed).value_or("."))
                                : "cannot create skeleton directory " + display_path(*request.emit_skeleton);
    }
    return std::unexpected(std::move(error));
  }
  return request.output ? std::string() : std::move(rendered);
}

}  // namespace kav
