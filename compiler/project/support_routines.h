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

/// Keeps the first kTextClipAdviceLimit "KAVC-TEXT-CLIPPED" findings as they are and drops the
/// rest; other findings are left alone. Each kept one already names the text its author wrote.
void retain_text_clip_advice(std::vector<Diagnostic>& diagnostics);

/// The per-scene budget of clipped-text advice: retain_text_clip_advice and, when more were
/// found, one "KAVC-TEXT-ADVICE-LIMIT" notice appended after every other finding. Does nothing
/// without a clipped-text finding.
void cap_text_clip_advice(std::vector<Diagnostic>& diagnostics);

}  // namespace kav
