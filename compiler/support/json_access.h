#pragma once
// Readings of members and integers of parsed JSON values, for the many places
// that look at scene objects without a record reader. The reader keeps
// number kinds apart (json.h): an integer is one written without fraction or
// exponent, held as unsigned 64-bit when non-negative and signed 64-bit when
// negative (values built in code may hold either kind for either sign).

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// The member `key` of an object, or nullptr when absent or when `value` is
/// not an object. The pointer borrows from `value`.
[[nodiscard]] const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);

/// A JSON integer within the signed 64-bit range; 1.0 and
/// 9223372036854775808 are not.
[[nodiscard]] std::optional<std::int64_t> json_int64(const nlohmann::json& value);

/// A JSON integer that is not negative, whichever number kind holds it.
[[nodiscard]] std::optional<std::uint64_t> json_uint64(const nlohmann::json& value);

}  // namespace kav
