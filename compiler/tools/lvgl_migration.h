#pragma once
// The migration scan's parts, private to compiler/tools and its tests: the LVGL mapping
// table, the readers of C call sites, the per-file recognisers with the scan state they fill,
// the report record with its three renderings, and the skeleton scene builder.
//
// Recognition works on text: comments are removed, API names are counted over the whole
// text, then each line is searched for a fixed list of calls whose argument lists close on
// that line. Nothing is preprocessed and no syntax tree is built. Every reader here is a
// plain forward scan, linear in the text it reads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/tools/tools.h"

namespace kav {

// ---- the mapping table ------------------------------------------------------------------------

/// How much work an LVGL function is to move: a one-to-one counterpart, a construct that needs
/// rework, or nothing (artwork, tooling or custom code).
enum class MigrationTier : std::uint8_t { Direct = 0, Assisted = 1, Custom = 2 };

/// "direct", "assisted", "custom".
[[nodiscard]] std::string_view migration_tier_json_name(MigrationTier tier);
/// "Direct", "Assisted", "Custom".
[[nodiscard]] std::string_view migration_tier_markdown_name(MigrationTier tier);

/// One row: an LVGL function or macro (a name prefix when it ends in "_"), its KAV
/// counterpart, the widget type a creation call becomes in skeleton scenes (empty: none),
/// the guidance note and the tier.
struct LvglApiMapping {
  std::string_view api;
  MigrationTier tier;
  std::string_view kav_target;
  std::string_view skeleton_type;
  std::string_view note;
};

/// The 48 rows, in the order names are counted and creation calls are tried.
[[nodiscard]] std::span<const LvglApiMapping> lvgl_api_mappings();

// ---- call-site readers ------------------------------------------------------------------------

/// A call found in a text: where its name starts (byte position) and its argument texts,
/// each trimmed.
struct CallSite {
  std::size_t position = 0;
  std::vector<std::string> args;
  friend bool operator==(const CallSite&, const CallSite&) = default;
};

/// One line prepared for many call searches: the matching parenthesis of every "(" outside
/// string literals is found once, so each search stays linear in the line.
class CallLine {
 public:
  /// Borrows `text` for the object's life (or until the next assign).
  explicit CallLine(std::string_view text = {});
  /// Prepares another line, keeping the buffers of the last one.
  void assign(std::string_view text);
  /// The first call of `name` at identifier boundaries whose parentheses close in the text.
  [[nodiscard]] std::optional<CallSite> find(std::string_view name) const;
  [[nodiscard]] std::string_view text() const { return text_; }

 private:
  /// Where the scan that starts right after the "(" at `open` closes; npos when it does not.
  [[nodiscard]] std::size_t close_of(std::size_t open) const;

  std::string_view text_;
  std::vector<std::string_view> identifiers_;  ///< the line's identifiers, sorted
  std::vector<std::uint32_t> close_;  ///< per "(" read outside strings: its ")", or a marker
  std::vector<std::size_t> open_;     ///< the pairing's stack, kept for its capacity
};

/// CallLine(text).find(name).
[[nodiscard]] std::optional<CallSite> find_call_args(std::string_view text, std::string_view name);

/// A C integer literal such as "120", "(120)", "0x1F" or "100UL" as a signed 32-bit value;
/// none for anything else (fractions, names, overflow).
[[nodiscard]] std::optional<std::int32_t> parse_c_int(std::string_view text);

/// "#rrggbb" from lv_color_hex(v) or lv_color_make(r, g, b) in the text; none otherwise.
[[nodiscard]] std::optional<std::string> parse_color_arg(std::string_view text);

// ---- recognisers ------------------------------------------------------------------------------

/// The text without C and C++ comments; string and character literals stay, and a block
/// comment keeps its line feeds so line numbers do not move.
[[nodiscard]] std::string strip_c_comments(std::string_view source);

/// Occurrences of `name` at identifier boundaries; a name ending in "_" counts every
/// identifier that begins with it.
[[nodiscard]] std::uint64_t count_api_uses(std::string_view text, std::string_view name);

/// The argument trimmed, without its leading "&" and then "*" characters, trimmed again.
[[nodiscard]] std::string strip_ref_prefix(std::string_view argument);

/// The run of identifier characters at the end of the text (empty when it ends otherwise).
[[nodiscard]] std::string trailing_identifier(std::string_view text);

/// An LVGL function's uses over the whole scan.
struct MigrateApiUsage {
  const LvglApiMapping* mapping = nullptr;
  std::uint64_t calls = 0;
  std::set<std::string> files;  ///< display names
};

struct MigrateCallback {
  std::string callback;
  std::string event;
  std::string file;
  std::uint64_t line = 0;  ///< one-based
  friend bool operator==(const MigrateCallback&, const MigrateCallback&) = default;
};

/// What the scan has found so far, over all files.
struct MigrateScanState {
  std::map<std::string, MigrateApiUsage, std::less<>> api_usage;
  std::set<std::string> images;
  std::set<std::string> fonts;
  std::set<std::string> oxa_references;
  std::vector<MigrateCallback> callbacks;
  bool rtl_detected = false;
  std::optional<std::uint16_t> detected_width;
  std::optional<std::uint16_t> detected_height;
};

/// One recognised object creation and what later calls in the same file set on it.
struct SkeletonObject {
  std::string var;
  std::string api;          ///< the creating function, e.g. "lv_btn_create"
  std::string widget_type;  ///< the mapping row's skeleton type, e.g. "button"
  std::optional<std::string> parent;
  std::optional<std::string> text;
  std::optional<std::string> bg_color;
  std::optional<std::string> text_color;
  std::optional<std::string> on_click;
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
  std::optional<std::int32_t> radius;
  std::optional<std::int32_t> range_min;
  std::optional<std::int32_t> range_max;
  std::optional<std::int32_t> value;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const SkeletonObject&, const SkeletonObject&) = default;
};

/// Whether a file used LVGL, and the objects it created in creation order.
struct SourceScan {
  bool lvgl = false;
  std::vector<SkeletonObject> objects;
};

/// Scans one comment-free source text into `state`; `display_name` names the file in
/// callbacks, OXA line references and API file lists. Never fails.
[[nodiscard]] SourceScan scan_source_file(MigrateScanState& state, std::string_view text,
                                          std::string_view display_name);

// ---- the report -------------------------------------------------------------------------------

struct MigrateSummary {
  std::uint64_t direct_calls = 0, assisted_calls = 0, custom_calls = 0;
  std::uint64_t direct_apis = 0, assisted_apis = 0, custom_apis = 0;
};

struct MigrateApiEntry {
  std::string api;
  MigrationTier tier = MigrationTier::Direct;
  std::string kav_target;
  std::string note;
  std::uint64_t occurrences = 0;
  std::vector<std::string> files;
};

struct MigrateScanReport {
  std::string input;
  std::uint64_t files_scanned = 0;
  std::uint64_t lvgl_files = 0;
  std::pair<std::uint16_t, std::uint16_t> detected_screen_size{480, 320};  ///< the effective size
  std::uint8_t readiness_score_percent = 100;
  MigrateSummary summary;
  std::vector<MigrateApiEntry> apis;
  std::vector<std::string> images;
  std::vector<std::string> fonts;
  std::vector<MigrateCallback> callbacks;
  bool rtl_detected = false;
  std::vector<std::string> oxa_references;
  std::vector<std::string> recommendations;
  std::vector<std::string> emitted_scenes;
};

/// The report as pretty JSON in its declared key order, without a final line feed.
[[nodiscard]] std::string migrate_scan_report_json(const MigrateScanReport& report);
/// The markdown report.
[[nodiscard]] std::string migrate_scan_markdown(const MigrateScanReport& report);
/// The plain text report.
[[nodiscard]] std::string migrate_scan_text(const MigrateScanReport& report);

/// The report of a finished scan: API list and summary, score and recommendations.
/// `emit_skeleton` and `font` say whether skeletons were asked for with a font.
[[nodiscard]] MigrateScanReport build_migrate_scan_report(const MigrateScanState& state, std::string input,
                                                          std::uint64_t files_scanned, std::uint64_t lvgl_files,
                                                          std::pair<std::uint16_t, std::uint16_t> screen,
                                                          bool emit_skeleton, bool font);

// ---- skeleton scenes --------------------------------------------------------------------------

/// The preliminary scene of one screen: one object per creation (the screen object itself
/// gives the background colour), with defaults where the sources say nothing.
[[nodiscard]] nlohmann::json migrate_emit_skeleton_scenes(std::string_view name,
                                                          std::span<const SkeletonObject> objects,
                                                          std::uint16_t width, std::uint16_t height,
                                                          const std::optional<std::string>& font);

/// A skeleton scene's file stem for a source file: its stem (or "screen"), every character
/// other than an ASCII letter or digit replaced by one "_".
[[nodiscard]] std::string skeleton_screen_name(const std::filesystem::path& source);

// ---- the source walk --------------------------------------------------------------------------

/// One collected file: its path and the path relative to the input (empty for the input itself).
struct MigrateSource {
  std::filesystem::path path;
  std::filesystem::path relative;
};

/// The files to scan, and the identity (device, inode) of every directory walked. The caller
/// may name one directory the walk never enters (the skeleton folder of an earlier run).
struct SourceWalk {
  std::vector<MigrateSource> files;
  std::set<std::pair<std::uint64_t, std::uint64_t>> directories;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> left_out;
};

/// Collects the input: a file as it is, a directory recursively (sorted by name, skipping
/// build and vendor folders and the walk's left-out folder, keeping C and C++ extensions). A
/// directory reached twice, through a link or a link loop, is walked once.
[[nodiscard]] ToolResult<void> migrate_collect_sources(const std::filesystem::path& input, SourceWalk& walk);

}  // namespace kav
