#pragma once
// The scene members `timelines` and `rigs` map a name to one record each. They are read in
// two steps so that a failure can name the entry it belongs to: first the member becomes an
// ordered map from name to the entry's unread JSON value, then each entry is read on its own.

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/result.h"

namespace kav {

/// Entry name to a copy of its JSON value, in ascending byte order of the names.
using NamedJsonMap = std::map<std::string, nlohmann::json>;

/// The member as a named map. An object cannot fail; any other value (null included) fails
/// with "invalid type: <found>, expected a map", the message the callers report at the
/// member's own path.
[[nodiscard]] std::expected<NamedJsonMap, std::string> deserialize_named_map(const nlohmann::json& member);

}  // namespace kav
