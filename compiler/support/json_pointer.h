#pragma once
// JSON pointers (RFC 6901) into parsed documents: escaping one name into a pointer token and
// resolving a whole pointer. Editors get pointers into the files they hold, so the escaping
// is the standard's exactly: "~" becomes "~0" first, then "/" becomes "~1".

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// `name` as one pointer token: every "~" written "~0", then every "/" written "~1".
[[nodiscard]] std::string json_pointer_token(std::string_view name);

/// The value `pointer` names inside `document`, borrowed from it; nullptr when the pointer
/// is malformed (not empty and not starting with "/", a bad "~" escape) or names nothing.
/// The empty pointer names the whole document. Array tokens are decimal indexes without
/// leading zeros.
[[nodiscard]] const nlohmann::json* resolve_json_pointer(const nlohmann::json& document, std::string_view pointer);

}  // namespace kav
