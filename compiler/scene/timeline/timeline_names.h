#pragma once
// Timeline names and what a timeline may animate. The runtime addresses timelines by the
// FNV-1a hash of their names, and clip records are written in ascending hash order, so the
// name table's clip index is the record's position. Names must also stay distinct once
// turned into C macro names, since generated headers define one macro per timeline.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/addressable.h"
#include "compiler/support/result.h"

namespace kav {

/// (timeline name, clip index) in ascending order of the names' hashes.
using TimelineNameTable = std::vector<std::pair<std::string, std::uint16_t>>;

/// The early pass over `timelines` (null when the scene has none): count, name rules, C header
/// and hash collisions. The one diagnostic is KAVC-RS-TIMELINE with a path.
[[nodiscard]] std::expected<TimelineNameTable, Diagnostic> collect_timeline_names(const nlohmann::json* timelines);

/// Whether a timeline may drive `property` of `object`, and as which value type ("signed",
/// "unsigned", "visible", "color" or "boolean"); the refusal message otherwise.
[[nodiscard]] std::expected<std::string, std::string> check_timeline_target_property(
    const AddressableObject& object, const AddressableProperty& property);

/// The FNV-1a hashes of the objects' names, each once.
[[nodiscard]] std::set<std::uint32_t> collect_name_hashes(std::span<const AddressableObject> objects);

/// 1 to 63 bytes of ASCII letters, digits, "_" or "-".
[[nodiscard]] bool is_timeline_name(std::string_view name);

/// A KAVC-RS-TIMELINE error at `path`.
[[nodiscard]] Diagnostic timeline_diagnostic(const std::string& path, std::string message);

}  // namespace kav
