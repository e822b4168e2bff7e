#pragma once
// Small routines of the project layer called by the compile-context index,
// the scene compile and the parent resolution of scene objects.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// The paths of the listing whose extension is exactly "txt", in listing
/// order; entries that cannot be read are skipped. The iterator is consumed.
[[nodiscard]] std::vector<std::filesystem::path> context_index_entry_filter(
    std::filesystem::directory_iterator& listing);

/// (name, object index) of every object that is a JSON object with a string "name";
/// none when `objects` is not an array.
using NameEntry = std::pair<std::string, std::uint32_t>;
[[nodiscard]] std::vector<NameEntry> object_name_entries(const nlohmann::json& objects);
/// The same over the elements of an array the caller already holds.
[[nodiscard]] std::vector<NameEntry> object_name_entries(std::span<const nlohmann::json> objects);

/// "<name> (object <i>)" for a named object, else "object <i>", per index of a cycle.
[[nodiscard]] std::vector<std::string> parent_cycle_labels(const nlohmann::json& objects,
                                                           std::span<const std::uint32_t> cycle);
[[nodiscard]] std::vector<std::string> parent_cycle_labels(std::span<const nlohmann::json> objects,
                                                           std::span<const std::uint32_t> cycle);

/// Most text-clip diagnostics a scene compile keeps.
inline constexpr std::size_t kTextClipAdviceLimit = 32;

/// Keeps at most 32 "KAVC-TEXT-CLIPPED" diagnostics, strips their object index
/// and property, and re-points each to the authored object it came from when
/// that can be told, with the range of that object in the scene's `source` text;
/// other diagnostics are left alone.
void retain_text_clip_advice(std::vector<Diagnostic>& diagnostics, const nlohmann::json& authored_objects,
                             const nlohmann::json& produced_objects, bool objects_correspond,
                             std::string_view source);

/// The per-scene budget of clipped-text advice: keeps the first kTextClipAdviceLimit findings
/// tied to the authored objects of `source` (retain_text_clip_advice, the objects corresponding
/// when both lists match one for one without component instances) and, when more were found,
/// appends one "KAVC-TEXT-ADVICE-LIMIT" notice after every other finding. Does nothing without
/// a clipped-text finding.
void cap_text_clip_advice(std::string_view source, const nlohmann::json& expanded_objects,
                          std::vector<Diagnostic>& diagnostics);

/// Gives each clipped-text finding whose path is exactly "$.objects[<index>]" the range of that
/// object in `source`, and every other clipped-text finding no range.
void link_text_clip_advice_objects(std::string_view source, std::vector<Diagnostic>& diagnostics);

}  // namespace kav
