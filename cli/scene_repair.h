#pragma once
// diagnose --fix: the findings that carry exactly one mechanical replacement for a known range
// of a scene file are applied to the file in place, the scenes are checked again, and this
// repeats for at most eight passes. A scene file is replaced only while it still holds the text
// the repairs were planned against, and never through a symbolic link.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_error.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::cli {

/// One repair to one scene text: the bytes [start, end) become `replacement`.
struct FixEdit {
  std::string replacement;
  std::size_t start = 0;
  std::size_t end = 0;
  std::string description;
  friend bool operator==(const FixEdit&, const FixEdit&) = default;
};

/// The byte offset of a 0-based line and scalar count in it; none past the text.
[[nodiscard]] std::optional<std::size_t> text_position_offset(std::string_view text, std::uint32_t line,
                                                              std::uint32_t character);

/// The diagnostic's one replacement over its range, or none.
[[nodiscard]] std::optional<FixEdit> fix_edit_from_diagnostic(std::string_view text, const Diagnostic& diagnostic);

/// The scene text with this scene's repairable findings applied, and their descriptions; the
/// text unchanged and no descriptions when nothing applies or the result is not JSON.
struct PlannedFixes {
  std::string text;
  std::vector<std::string> descriptions;
};
[[nodiscard]] PlannedFixes plan_scene_fixes(std::string_view text, std::string_view path_text,
                                            std::span<const Diagnostic> diagnostics);

/// Replaces the file's text when it still holds `expected`; refuses links and read-only files.
[[nodiscard]] CommandResult replace_scene_file(const std::filesystem::path& path, std::string_view expected,
                                               std::string_view text);

using FixCheckStep = std::function<std::expected<std::vector<Diagnostic>, CommandError>()>;

/// The repair passes; returns the findings of the last check.
[[nodiscard]] std::expected<std::vector<Diagnostic>, CommandError> run_fix_passes(
    std::span<const std::filesystem::path> scenes, const FixCheckStep& check);

}  // namespace kav::cli
