#pragma once
// Small helpers that scene lowering, widget lowering and the per-scene compile share: the
// two diagnostic builders nearly every check uses, the placement of an object finding,
// asset path resolution, the screen identifier and a few list utilities of lowering.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/result.h"

namespace kav {

struct DiagnosticCode;

using OptionalPath = std::optional<std::filesystem::path>;

/// "$.objects[<index>]".
[[nodiscard]] std::string object_json_path(std::uint64_t index);
/// "$.objects[<index>].<key>".
[[nodiscard]] std::string object_json_path(std::uint64_t index, std::string_view key);

/// A finding about object `index`: `code`'s code and severity, `message`, the JSON path,
/// the object index, the property when one is given and the file when one is given.
[[nodiscard]] Diagnostic object_diagnostic(const DiagnosticCode& code, std::string message,
                                           std::uint64_t index, std::string path,
                                           std::optional<std::string_view> property,
                                           const OptionalPath& file);

/// Appends "KAVC-RS-OBJECT-<PROPERTY>-RANGE" (the property's a-z upper-cased), message
/// "$.objects[i].<property> is out of range", at that path, on that property.
void object_property_range_diagnostic(std::uint64_t index, std::string_view property,
                                      std::vector<Diagnostic>& diagnostics, const OptionalPath& file);

/// Appends "KAVC-RS-UNSUPPORTED-DYNAMIC" for an object whose bind drives none of its properties.
void unsupported_dynamic_diagnostic(std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                                    const OptionalPath& file);

/// Appends "KAVC-RS-FEATURE-UNAVAILABLE" for a step this build cannot do yet: "<path>: <what>
/// is not available in this build", at `path`.
void feature_unavailable_diagnostic(std::string_view what, std::string path,
                                    std::optional<std::uint64_t> index,
                                    std::vector<Diagnostic>& diagnostics, const OptionalPath& file);

/// A runtime table of the scene that could take no more (a context failure) while object
/// `index` was lowered: "KAVC-RS-SCENE-TABLE" with the failure's text, at the object.
void scene_table_diagnostic(const Error& error, std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                            const OptionalPath& file);

/// The identifier of a screen's generated names: ASCII letters lower-cased, digits and "_"
/// kept, any other character one "_" (never two in a row from it), outer "_" trimmed, and
/// "scene" when nothing is left.
[[nodiscard]] std::string normalize_screen_identifier(std::string_view name);

/// The inclusive runs (first, last) of consecutive values of an ascending list; a repeated
/// value joins the current run.
[[nodiscard]] std::vector<std::pair<std::uint64_t, std::uint64_t>> index_runs(
    std::span<const std::uint64_t> indices);

/// What lowering records of one object's draw commands. The flag is set once the object
/// produced a command; the first command is renumbered whenever commands move.
struct ObjectCommandRange {
  std::uint32_t flag = 0;
  std::uint32_t first = 0;
  std::uint16_t count = 0;
  friend bool operator==(const ObjectCommandRange&, const ObjectCommandRange&) = default;
};

/// Records `count` commands of object `index` from `first` on: one owner entry per command
/// always (the owner list stays parallel to the draw list), and the range when the count
/// fits its 16 bits; false, with no range, when it does not. Nothing for 0.
[[nodiscard]] bool record_object_commands(std::vector<ObjectCommandRange>& ranges,
                                          std::vector<std::uint64_t>& owners, std::uint64_t index,
                                          std::uint64_t first, std::uint64_t count);

/// One square RGBA frame and how long it shows.
struct SpinnerFrame {
  std::vector<std::uint8_t> rgba;  ///< side x side pixels, four bytes each
  std::uint32_t duration_ms = 0;
};

/// Box-filters square frames of side `side` down to side `target`; every frame lasts
/// total_ms / count (at least 1). A frame whose pixel data is short reads as transparent.
[[nodiscard]] std::vector<SpinnerFrame> downscale_spinner_frames(
    std::span<const std::vector<std::uint8_t>> frames, std::uint32_t side, std::uint32_t target,
    std::uint32_t total_ms, std::uint32_t count);

}  // namespace kav
