// Scene repairs: the findings that carry exactly one mechanical replacement for a known range
// of a scene or component file are applied to the file in place, the scenes are checked again,
// and this repeats for at most eight passes; a repair left undone is told with why. A scene is replaced only while it still holds the text the
// repairs were planned against, never through a symbolic link nor when it has other hard links,
// and keeps its permissions.

#include "compiler/tools/tools.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr int kMaxFixPasses = 8;

/// `error` with the scene's displayed path in front of its message.
std::unexpected<Error> scene_failure(const std::string& shown, const Error& error) {
  return std::unexpected(Error{error.kind, shown + ": " + error.message, error.os_error});
}

/// Every file whole as it is written, through the build's reads with no text standing in.
ToolResult<std::vector<std::string>> read_scene_snapshot(const FileReads& reads,
                                                         std::span<const std::filesystem::path> scenes) {
  const FileReads as_written = reads.as_written();
  std::vector<std::string> texts;
  for (const std::filesystem::path& scene : scenes) {
    auto bytes = fs_read(as_written, scene);
    if (!bytes) return std::unexpected(ToolError{display_path(scene) + ": " + bytes.error().message, {}});
    texts.emplace_back(bytes->begin(), bytes->end());
  }
  return texts;
}

/// The one suggestion of a finding that carries a replacement; none when none or several do.
const Suggestion* only_replacement(const Diagnostic& diagnostic) {
  const Suggestion* only = nullptr;
  for (const Suggestion& suggestion : diagnostic.suggestions) {
    if (!suggestion.replacement) continue;
    if (only != nullptr) return nullptr;
    only = &suggestion;
  }
  return only;
}

/// "<path>: <title>", as the report lines name a repair.
std::string fix_description(const Diagnostic& diagnostic, const Suggestion& suggestion) {
  return diagnostic.path.value_or("$") + ": " + suggestion.title;
}

/// Tells `left` of every repair `current` offers that the passes leave undone, in the order of
/// the findings: what the files' plans left with their reasons, what they would still make when
/// the passes ended at their limit, the findings of no file the passes repair, and the findings
/// whose offers are the author's to choose among (several names equally meant).
void tell_left(std::span<const std::filesystem::path> files, const std::vector<std::string>& texts,
               const std::vector<Diagnostic>& current, bool at_limit, const SceneFixLeft& left) {
  if (!left) return;
  std::map<std::size_t, std::pair<std::string, std::string>> reasons;
  std::set<std::string> repaired;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path_text = display_path(files[i]);
    repaired.insert(path_text);
    PlannedFixes plan = plan_scene_fixes(texts[i], path_text, current);
    for (LeftFix& fix : plan.left) reasons[fix.finding] = {std::move(fix.description), std::move(fix.reason)};
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    const Diagnostic& d = current[i];
    const Suggestion* only = only_replacement(d);
    if (only == nullptr) {
      if (d.no_repair_reason) left(d.file.value_or(""), d.path.value_or("$"), *d.no_repair_reason);
      continue;
    }
    std::string reason;
    if (const auto found = reasons.find(i); found != reasons.end())
      reason = found->second.second;
    else if (!d.file)
      reason = "it names no file";
    else if (!repaired.contains(*d.file))
      reason = "its file is none of the scenes and component files this run repairs";
    else if (at_limit)
      reason = "it was still found after " + std::to_string(kMaxFixPasses) + " passes";
    else
      continue;
    left(d.file.value_or(""), fix_description(d, *only), reason);
  }
}

}  // namespace

std::optional<std::size_t> text_position_offset(std::string_view text, std::uint32_t line, std::uint32_t character) {
  std::size_t offset = 0;
  for (std::uint32_t k = 0; k < line; ++k) {
    const std::size_t feed = text.find('\n', offset);
    if (feed == std::string_view::npos) return std::nullopt;
    offset = feed + 1;
  }
  const std::size_t line_end = std::min(text.find('\n', offset), text.size());
  for (std::uint32_t k = 0; k < character; ++k) {
    if (offset >= line_end) return std::nullopt;
    offset += std::max<std::size_t>(1, decode_utf8(text, offset).length);
  }
  return std::min(offset, line_end);
}

std::optional<FixEdit> fix_edit_from_diagnostic(std::string_view text, const Diagnostic& diagnostic) {
  const Suggestion* only = only_replacement(diagnostic);
  if (only == nullptr || !diagnostic.range) return std::nullopt;
  const auto start = text_position_offset(text, diagnostic.range->start.line, diagnostic.range->start.character);
  const auto end = text_position_offset(text, diagnostic.range->end.line, diagnostic.range->end.character);
  if (!start || !end || *end < *start) return std::nullopt;
  return FixEdit{*only->replacement, *start, *end, fix_description(diagnostic, *only)};
}

PlannedFixes plan_scene_fixes(std::string_view text, std::string_view path_text,
                              std::span<const Diagnostic> diagnostics) {
  PlannedFixes out{std::string(text), {}, {}};
  struct Planned {
    FixEdit edit;
    std::size_t finding;
  };
  std::vector<Planned> edits;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const Diagnostic& d = diagnostics[i];
    const Suggestion* only = only_replacement(d);
    if (d.file != path_text || only == nullptr) continue;
    if (auto edit = fix_edit_from_diagnostic(text, d))
      edits.push_back({std::move(*edit), i});
    else
      out.left.push_back({i, fix_description(d, *only),
                          d.range ? "its place is not in the file as it stands" : "it names no place in the file"});
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Planned& a, const Planned& b) { return a.edit.start < b.edit.start; });
  std::vector<Planned> kept;
  for (Planned& planned : edits) {
    if (!kept.empty() && planned.edit.start < kept.back().edit.end) {
      out.left.push_back({planned.finding, planned.edit.description,
                          "it overlaps the repair " + kept.back().edit.description + ", made first"});
      continue;
    }
    // A repair that alone breaks the file is left, and the others are still made.
    std::string alone(text);
    alone.replace(planned.edit.start, planned.edit.end - planned.edit.start, planned.edit.replacement);
    if (!parse_json(alone)) {
      out.left.push_back({planned.finding, planned.edit.description, "the file would no longer be JSON"});
      continue;
    }
    kept.push_back(std::move(planned));
  }
  if (kept.empty()) return out;
  std::string fixed(text);
  for (auto planned = kept.rbegin(); planned != kept.rend(); ++planned)
    fixed.replace(planned->edit.start, planned->edit.end - planned->edit.start, planned->edit.replacement);
  // Repairs that together leave broken JSON are not applied in this pass.
  if (!parse_json(fixed)) {
    for (const Planned& planned : kept)
      out.left.push_back({planned.finding, planned.edit.description,
                          "with the other repairs of the file, the file would no longer be JSON"});
    return out;
  }
  out.text = std::move(fixed);
  for (const Planned& planned : kept) out.descriptions.push_back(planned.edit.description);
  return out;
}

std::vector<std::filesystem::path> scene_repair_files(const FileReads& reads,
                                                      std::span<const std::filesystem::path> scenes,
                                                      const std::optional<std::filesystem::path>& components_dir) {
  std::vector<std::filesystem::path> files(scenes.begin(), scenes.end());
  if (!components_dir) return files;
  if (auto components = component_file_paths(reads, *components_dir))
    files.insert(files.end(), components->begin(), components->end());
  return files;
}

Result<void> replace_scene_file(const FileReads& reads, const std::filesystem::path& path, std::string_view expected,
                                std::string_view text, const SceneFixWrite& write) {
  const std::string shown = display_path(path);
  // The path as given must not be a link: the repair is for this file, not whatever it names.
  auto given = fs_symlink_metadata(reads, path);
  if (!given) return scene_failure(shown, given.error());
  auto target = fs_canonicalize(reads, path);
  if (!target) return scene_failure(shown, target.error());
  auto info = fs_symlink_metadata(reads, *target);
  if (!info) return scene_failure(shown, info.error());
  // A scene without any write permission bit is read-only, whoever runs the repair: the
  // superuser could write it, so asking the system whether it may is not the test.
  if (given->symlink || info->directory || info->symlink || info->special || !info->writable)
    return fail(ErrorKind::InvalidInput, shown + ": scene is not a writable regular file");
  // The repaired text goes to a new file renamed over this name, which would part this name
  // from the file's other names and leave them the old text. Writing over the file's own bytes
  // keeps them together but is no longer all-or-nothing, so the repair is refused instead.
  if (info->hard_links > 1)
    return fail(ErrorKind::InvalidInput, shown + ": scene has " + std::to_string(info->hard_links) +
                                             " hard links, and a repair replaces the file, which would split them");
  auto written = write(*target, expected, text);
  if (written) return {};
  // The writer's look just before its rename found other bytes: another program wrote the scene.
  if (written.error().kind == ErrorKind::InvalidData)
    return fail(ErrorKind::InvalidData, shown + ": scene changed while applying fixes");
  return scene_failure(shown, written.error());
}

ToolResult<std::vector<Diagnostic>> run_scene_fix_passes(const SceneFixFiles& through,
                                                         std::span<const std::filesystem::path> files,
                                                         const SceneFixCheck& check, const SceneFixReport& fixed,
                                                         const SceneFixLeft& left) {
  auto texts = read_scene_snapshot(through.reads, files);
  if (!texts) return std::unexpected(std::move(texts.error()));
  auto current = check();
  if (!current) return current;
  for (int pass = 1; !files.empty(); ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string path_text = display_path(files[i]);
      PlannedFixes fixes = plan_scene_fixes((*texts)[i], path_text, *current);
      if (fixes.descriptions.empty()) continue;
      if (auto replaced = replace_scene_file(through.reads, files[i], (*texts)[i], fixes.text, through.write);
          !replaced)
        return std::unexpected(ToolError{path_text + ": cannot apply fixes safely: " + replaced.error().message, {}});
      for (const std::string& description : fixes.descriptions) fixed(path_text, description);
      changed = true;
    }
    if (!changed) break;
    texts = read_scene_snapshot(through.reads, files);
    if (!texts) return std::unexpected(std::move(texts.error()));
    current = check();
    if (!current) return current;
    if (pass == kMaxFixPasses) {
      tell_left(files, *texts, *current, true, left);
      return current;
    }
  }
  tell_left(files, *texts, *current, false, left);
  return current;
}

}  // namespace kav
