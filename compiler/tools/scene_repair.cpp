// Scene repairs: the findings that carry exactly one mechanical replacement for a known range
// of a scene file are applied to the file in place, the scenes are checked again, and this
// repeats for at most eight passes. A scene is replaced only while it still holds the text the
// repairs were planned against, never through a symbolic link nor when it has other hard links,
// and keeps its permissions.

#include "compiler/tools/tools.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <cerrno>
#include <system_error>

#include "compiler/checks/checks_codes.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/project/project_codes.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr int kMaxFixPasses = 8;
// A field's value or type, a field's name, and a name written to refer to something the author
// named (a parent, an action's source, a style, a theme, a component or its parameter), whose
// one replacement is the near name the author wrote.
constexpr std::array<std::string_view, 8> kRepairableCodes{
    kSchemaFieldCode.code, kUnsupportedFieldCode.code, kUnsupportedTypeCode.code, kParentNameCode.code,
    kActionsCode.code,     kStylesCode.code,           kThemesCode.code,          kComponentsCode.code};

std::span<const std::uint8_t> scene_text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// `error` with the scene's displayed path in front of its message.
std::unexpected<Error> scene_failure(const std::string& shown, const Error& error) {
  return std::unexpected(Error{error.kind, shown + ": " + error.message, error.os_error});
}

/// The whole file as it is on disk, through the file gate, bypassing any source override.
ToolResult<std::string> read_scene_from_disk(const std::filesystem::path& path) {
  auto bytes = os_read_file(path);
  if (!bytes) return std::unexpected(ToolError{display_path(path) + ": " + bytes.error().message, {}});
  return std::string(bytes->begin(), bytes->end());
}

ToolResult<std::vector<std::string>> read_scene_snapshot(std::span<const std::filesystem::path> scenes) {
  std::vector<std::string> texts;
  for (const std::filesystem::path& scene : scenes) {
    auto text = read_scene_from_disk(scene);
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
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
  const Suggestion* only = nullptr;
  for (const Suggestion& suggestion : diagnostic.suggestions) {
    if (!suggestion.replacement) continue;
    if (only != nullptr) return std::nullopt;
    only = &suggestion;
  }
  if (only == nullptr || !diagnostic.range) return std::nullopt;
  const auto start = text_position_offset(text, diagnostic.range->start.line, diagnostic.range->start.character);
  const auto end = text_position_offset(text, diagnostic.range->end.line, diagnostic.range->end.character);
  if (!start || !end || *end < *start) return std::nullopt;
  return FixEdit{*only->replacement, *start, *end, diagnostic.path.value_or("$") + ": " + only->title};
}

PlannedFixes plan_scene_fixes(std::string_view text, std::string_view path_text,
                              std::span<const Diagnostic> diagnostics) {
  std::vector<FixEdit> edits;
  for (const Diagnostic& d : diagnostics) {
    if (d.file != path_text) continue;
    if (std::find(kRepairableCodes.begin(), kRepairableCodes.end(), d.code) == kRepairableCodes.end()) continue;
    if (auto edit = fix_edit_from_diagnostic(text, d)) edits.push_back(std::move(*edit));
  }
  std::stable_sort(edits.begin(), edits.end(), [](const FixEdit& a, const FixEdit& b) { return a.start < b.start; });
  std::vector<FixEdit> kept;
  for (FixEdit& edit : edits)
    if (kept.empty() || edit.start >= kept.back().end) kept.push_back(std::move(edit));
  if (kept.empty()) return {std::string(text), {}};
  std::string fixed(text);
  for (auto edit = kept.rbegin(); edit != kept.rend(); ++edit)
    fixed.replace(edit->start, edit->end - edit->start, edit->replacement);
  // Repairs that together leave broken JSON are not applied in this pass.
  if (!parse_json(fixed)) return {std::string(text), {}};
  PlannedFixes out{std::move(fixed), {}};
  for (const FixEdit& edit : kept) out.descriptions.push_back(edit.description);
  return out;
}

Result<void> replace_scene_file(const std::filesystem::path& path, std::string_view expected, std::string_view text) {
  const std::string shown = display_path(path);
  // The path as given must not be a link: the repair is for this file, not whatever it names.
  struct stat given {};
  if (::lstat(path.c_str(), &given) != 0) return scene_failure(shown, error_from_errno(errno));
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return scene_failure(shown, error_from_errno(ec.value()));
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return scene_failure(shown, error_from_errno(errno));
  // A scene without any write permission bit is read-only, whoever runs the repair: the
  // superuser could write it, so asking the system whether it may is not the test.
  const bool read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (S_ISLNK(given.st_mode) || !S_ISREG(info.st_mode) || read_only)
    return fail(ErrorKind::InvalidInput, shown + ": scene is not a writable regular file");
  // The repaired text goes to a new file renamed over this name, which would part this name
  // from the file's other names and leave them the old text. Writing over the file's own bytes
  // keeps them together but is no longer all-or-nothing, so the repair is refused instead.
  if (info.st_nlink > 1)
    return fail(ErrorKind::InvalidInput, shown + ": scene has " + std::to_string(info.st_nlink) +
                                             " hard links, and a repair replaces the file, which would split them");
  const AtomicWriteOptions options{static_cast<std::uint32_t>(info.st_mode & 07777), scene_text_bytes(expected)};
  auto written = write_file_atomic(target, scene_text_bytes(text), options);
  if (written) return {};
  // The writer's look just before its rename found other bytes: another program wrote the scene.
  if (written.error().kind == ErrorKind::InvalidData)
    return fail(ErrorKind::InvalidData, shown + ": scene changed while applying fixes");
  return scene_failure(shown, written.error());
}

ToolResult<std::vector<Diagnostic>> run_scene_fix_passes(std::span<const std::filesystem::path> scenes,
                                                         const SceneFixCheck& check, const SceneFixReport& fixed) {
  auto texts = read_scene_snapshot(scenes);
  if (!texts) return std::unexpected(std::move(texts.error()));
  auto current = check();
  if (!current) return current;
  for (int pass = 1; !scenes.empty(); ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      const std::string path_text = display_path(scenes[i]);
      PlannedFixes fixes = plan_scene_fixes((*texts)[i], path_text, *current);
      if (fixes.descriptions.empty()) continue;
      if (auto replaced = replace_scene_file(scenes[i], (*texts)[i], fixes.text); !replaced)
        return std::unexpected(ToolError{path_text + ": cannot apply fixes safely: " + replaced.error().message, {}});
      for (const std::string& description : fixes.descriptions) fixed(path_text, description);
      changed = true;
    }
    if (!changed) return current;
    texts = read_scene_snapshot(scenes);
    if (!texts) return std::unexpected(std::move(texts.error()));
    current = check();
    if (!current || pass == kMaxFixPasses) return current;
  }
  return current;
}

}  // namespace kav
