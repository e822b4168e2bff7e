#pragma once
// Project tools: read-only helpers that look at a project rather than compile it.
//
// - The image audit estimates every image file that scenes refer to under four codec
//   choices of one target profile and recommends one.
// - The migration scan reads the C sources of an LVGL application, scores how ready it is to
//   move, and can write one skeleton scene per source file that creates widgets.
// - The layout check adds advice on static root boxes (screen bounds, the round safe area,
//   drawer paint order, overlapping interactive boxes, oversized runtime-fit images) to the
//   findings of a scene compile.
//
// - The scene repairs apply, in place, the findings that carry exactly one mechanical
//   replacement for a known range of a scene or component file (diagnose --fix, verify --fix).
//
// Only the scene repairs change a scene, and only while it holds what they read. Failures
// carry a message and the causes behind it, nearest first, for the command line's
// "Error: ... Caused by:" report.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/result.h"

namespace kav {

class FileReads;

struct TargetProfile;
struct ImageServices;

/// The failure of a tool: what went wrong, then why (nearest cause first).
struct ToolError {
  std::string message;
  std::vector<std::string> causes;
  friend bool operator==(const ToolError&, const ToolError&) = default;
};

template <typename T>
using ToolResult = std::expected<T, ToolError>;

// ---- image audit ------------------------------------------------------------------------------

/// The audit report (a value tree, keys in byte order) and whether a referenced file is missing.
struct ImageAuditOutcome {
  nlohmann::json report;
  bool missing = false;
};

/// Reads every scene through `reads`, collects the image files they refer to and estimates
/// each one with the image compilers of `images` for `profile`. A missing file is listed in the report, not a
/// failure; a reference whose object has no usable w and h is listed as unsized and not
/// estimated. Fails on a scene that cannot be read or parsed and on the first estimate the
/// image compiler refuses.
[[nodiscard]] ToolResult<ImageAuditOutcome> audit_scene_images(const FileReads& reads,
                                                               std::span<const std::filesystem::path> scenes,
                                                               const TargetProfile& profile,
                                                               const ImageServices& images);

/// The report as pretty JSON ("json") or the one-line-per-image table ("text"), with its final
/// line feed; any other format (compared exactly) fails with the fixed message.
[[nodiscard]] ToolResult<std::string> render_image_audit(const nlohmann::json& report, std::string_view format);

/// The failure of a run whose report lists missing files, after the report is written.
inline constexpr std::string_view kImageAuditMissingMessage = "image-audit found missing referenced image files";

// ---- migration scan ---------------------------------------------------------------------------

/// What one migration scan is asked to do.
struct MigrateScanRequest {
  std::filesystem::path input;                       ///< a project directory or one source file
  std::string format = "text";                       ///< "json", "markdown", anything else: text
  std::optional<std::filesystem::path> output;       ///< the report's file; none: returned
  std::optional<std::filesystem::path> emit_skeleton;  ///< directory for skeleton scenes
  std::optional<std::uint16_t> screen_width;
  std::optional<std::uint16_t> screen_height;
  std::optional<std::string> font;  ///< default font path written into skeleton scenes
};

/// Commits the files a scan planned, in order, all judged before the first is written and each
/// one's folder made: the build's one writer, handed in by whoever runs the scan. A failure
/// names the file (its place among them) and the step.
using MigrateScanWrite = std::function<std::expected<void, AtomicCommitFailure>(std::span<const AtomicFile> files)>;

/// Walks the input, scans every source file, plans the skeleton scenes and their manifest when
/// asked and the report to `output` when given, and has `write` commit them. Returns the report
/// text for standard output, or an empty text when it went to `output`. Refuses, before writing
/// anything, a skeleton directory inside the scanned tree and an output that is one of the
/// scanned files.
[[nodiscard]] ToolResult<std::string> run_migrate_scan(const MigrateScanRequest& request,
                                                       const MigrateScanWrite& commit);

// ---- layout check -----------------------------------------------------------------------------

/// One stored picture of a compiled scene, as the layout check reads it.
struct LayoutImageRecord {
  std::string source_path;  ///< as the compile's reports name it (named_path)
  std::string codec;        ///< "store", "qoi", "png", "jpeg", "vector", ...
  std::uint16_t stored_width = 0;
  std::uint16_t stored_height = 0;
  std::uint64_t encoded_bytes = 0;
  std::uint32_t raw_pixel_bytes = 0;
  bool vector_payload = false;     ///< a vector drawing, not pixels
  std::uint32_t animation_word = 0;  ///< non-zero for an animation
};

/// Which parts of the advice run; the drawer, skipped-object and image storage notes run
/// whenever the check does, which is when one of the two switches is on.
struct LayoutSwitches {
  bool layout_check = false;     ///< screen bounds and overlapping interactive boxes
  bool round_safe_area = false;  ///< corners outside the screen's inscribed circle
  [[nodiscard]] bool any() const { return layout_check || round_safe_area; }
  friend bool operator==(const LayoutSwitches&, const LayoutSwitches&) = default;
};

/// The layout advice on one scene that compiled: `scene` the scene as its compile loaded it (its
/// components merged in, nothing put in front of its objects), `images` the pictures the compile
/// stored, in compiled order. The build asks for it once the project compiled without an error.
[[nodiscard]] std::vector<Diagnostic> check_scene_layout(const FileReads& reads, const nlohmann::json& scene,
                                                         const std::optional<std::filesystem::path>& path,
                                                         std::span<const LayoutImageRecord> images,
                                                         LayoutSwitches switches);

// ---- scene repairs ----------------------------------------------------------------------------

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

/// A repair a finding offers that was not applied: the finding (its place in the list), the
/// repair's description and why it was left.
struct LeftFix {
  std::size_t finding = 0;
  std::string description;
  std::string reason;
  friend bool operator==(const LeftFix&, const LeftFix&) = default;
};

/// The file's text with the repairs of its findings applied (every finding of the file that
/// offers exactly one replacement), their descriptions, and the repairs left with why: one
/// without a place in the text, one overlapping a repair that starts before it (found again,
/// it is applied in a later pass), one after which the text would no longer be JSON.
struct PlannedFixes {
  std::string text;
  std::vector<std::string> descriptions;
  std::vector<LeftFix> left = {};
};
[[nodiscard]] PlannedFixes plan_scene_fixes(std::string_view text, std::string_view path_text,
                                            std::span<const Diagnostic> diagnostics);

/// The files the repairs may change: the scenes as named, then the component files of the
/// components folder (as component_file_paths lists them; a folder that cannot be listed adds
/// none, and the check says why).
[[nodiscard]] std::vector<std::filesystem::path> scene_repair_files(const FileReads& reads,
                                                                  std::span<const std::filesystem::path> scenes,
                                                                  const std::optional<std::filesystem::path>& components_dir);

/// Writes a repaired file whole at `target` (where its name leads) while it still holds
/// `expected`, keeping its permissions; fails with InvalidData when another program changed it.
/// The build's one writer, handed in by whoever runs the repairs.
using SceneFixWrite =
    std::function<Result<void>(const std::filesystem::path& target, std::string_view expected, std::string_view text)>;

/// Replaces the scene file's text with `text` while it still holds `expected`, judged through
/// `reads` and written by `write`. Never through a symbolic link, never a file with other hard
/// links (the new file would split them), and never a file without write permission, whoever
/// runs it.
[[nodiscard]] Result<void> replace_scene_file(const FileReads& reads, const std::filesystem::path& path,
                                              std::string_view expected, std::string_view text,
                                              const SceneFixWrite& write);

/// A fresh check of the scenes for the repair passes: their findings, or why it failed.
using SceneFixCheck = std::function<ToolResult<std::vector<Diagnostic>>()>;
/// Told of every repair written: the file as displayed and the repair's description.
using SceneFixReport = std::function<void(std::string_view file, std::string_view description)>;
/// Told of every repair the last check still offers and the passes did not write: the file
/// the finding names (empty when it names none), the repair's description and why; and of
/// every finding whose offers are the author's to choose among: its file, its JSON path and why.
using SceneFixLeft =
    std::function<void(std::string_view file, std::string_view description, std::string_view reason)>;

/// What the repair passes read and write through: the build's reads (the files as written, no
/// text standing in for them; each read recorded as the build records its reads) and the
/// build's one writer.
struct SceneFixFiles {
  const FileReads& reads;
  SceneFixWrite write;
};

/// The repair passes over `files` (scene_repair_files): each applies the repairs of the
/// current findings to the texts as read at its start, then checks again; at most eight
/// passes, ending early when nothing changes. Returns the findings of the last check, whose
/// repairs left undone are told to `left`. Repairs written before a failure stay.
[[nodiscard]] ToolResult<std::vector<Diagnostic>> run_scene_fix_passes(const SceneFixFiles& through,
                                                                       std::span<const std::filesystem::path> files,
                                                                       const SceneFixCheck& check,
                                                                       const SceneFixReport& fixed,
                                                                       const SceneFixLeft& left = {});

}  // namespace kav
