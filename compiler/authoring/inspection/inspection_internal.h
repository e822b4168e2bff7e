#pragma once
// Helpers the inspection files share; private to the inspection room of compiler/authoring.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav::inspection {

/// A copy of the source reference `source` whose "pointer" (empty when it is not text) has
/// `suffix` appended; a source that is not an object (null) is returned unchanged.
[[nodiscard]] nlohmann::json with_pointer_suffix(const nlohmann::json& source, std::string_view suffix);

/// A copy of the member `key` of `object`, or null when absent (or not an object).
[[nodiscard]] nlohmann::json member_or_null(const nlohmann::json& object, std::string_view key);

/// {"h", "w", "x", "y"}: copies of the object's members, each null when absent.
[[nodiscard]] nlohmann::json geometry_view(const nlohmann::json& object);

}  // namespace kav::inspection
