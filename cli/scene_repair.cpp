#include "cli/scene_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "compiler/checks/checks_codes.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/project_codes.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/support/tracked_temporaries.h"

namespace kav::cli {
namespace {

constexpr int kMaxPasses = 8;
constexpr std::array<std::string_view, 3> kRepairableCodes{kSchemaFieldCode.code, kUnsupportedFieldCode.code,
                                                           kUnsupportedTypeCode.code};

std::unexpected<CommandError> os_failure(const std::string& what) {
  return command_error(what + ": " + std::strerror(errno));
}

/// The whole file as it is on disk, bypassing any source override.
std::expected<std::string, CommandError> read_disk_text(const std::filesystem::path& path) {
  auto bytes = os_read_file(path);
  if (!bytes) return command_error(display_path(path) + ": " + bytes.error().message);
  return std::string(bytes->begin(), bytes->end());
}

std::expected<std::vector<std::string>, CommandError> snapshot(std::span<const std::filesystem::path> scenes) {
  std::vector<std::string> texts;
  for (const std::filesystem::path& scene : scenes) {
    auto text = read_disk_text(scene);
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
}

/// The message and its causes, joined by ": ".
std::string joined(const CommandError& error) {
  std::string out = error.message;
  for (const std::string& cause : error.causes) out += ": " + cause;
  return out;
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

CommandResult replace_scene_file(const std::filesystem::path& path, std::string_view expected,
                                 std::string_view text) {
  const std::string shown = display_path(path);
  // The path as given must not be a link: the repair is for this file, not whatever it names.
  struct stat given {};
  if (::lstat(path.c_str(), &given) != 0) return os_failure(shown);
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return command_error(shown + ": " + ec.message());
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return os_failure(shown);
  // A scene without any write permission bit is read-only, whoever runs the repair: the
  // superuser could write it, so asking the system whether it may is not the test.
  const bool read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (S_ISLNK(given.st_mode) || !S_ISREG(info.st_mode) || read_only)
    return command_error(shown + ": scene is not a writable regular file");

  // Held only, never read; a FIFO put in the scene's place must not block the open.
  const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (held < 0) return os_failure(shown);
  const std::filesystem::path temporary =
      target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".kavc-fix.tmp");
  const auto fail = [&](std::unexpected<CommandError> error) {
    ::unlink(temporary.c_str());
    ::close(held);
    return error;
  };
  TrackedTemporary tracked(temporary);
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    auto error = os_failure(display_path(temporary));
    tracked.release();  // the name may be another file's
    ::close(held);
    return error;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(out, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = os_failure(display_path(temporary));
      ::close(out);
      return fail(std::move(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(out, info.st_mode & 07777) != 0 || ::fsync(out) != 0) {
    auto error = os_failure(display_path(temporary));
    ::close(out);
    return fail(std::move(error));
  }
  ::close(out);
  auto current = read_disk_text(target);
  if (!current) return fail(std::unexpected(std::move(current.error())));
  if (*current != expected) return fail(command_error(shown + ": scene changed while applying fixes"));
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(os_failure(shown));
  ::close(held);
  return {};
}

std::expected<std::vector<Diagnostic>, CommandError> run_fix_passes(std::span<const std::filesystem::path> scenes,
                                                                    const FixCheckStep& check) {
  auto texts = snapshot(scenes);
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
        return command_error(path_text + ": cannot apply fixes safely: " + joined(replaced.error()));
      for (const std::string& description : fixes.descriptions) {
        const std::string line = "kavc: fixed " + path_text + ": " + description + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
      }
      changed = true;
    }
    if (!changed) return current;
    texts = snapshot(scenes);
    if (!texts) return std::unexpected(std::move(texts.error()));
    current = check();
    if (!current || pass == kMaxPasses) return current;
  }
  return current;
}

}  // namespace kav::cli
