#pragma once
// Text helpers private to the profile units: the quoted form of names inside
// messages, Unicode lower-casing and trimming as the profile rules need them.

#include <cstdint>
#include <string>
#include <string_view>

namespace kav::profile_detail {

/// `text` between double quotes with quotes, backslashes and control
/// characters escaped, as profile messages quote offending input.
[[nodiscard]] std::string quoted(std::string_view text);

/// Full Unicode lower-casing, independent of any locale.
[[nodiscard]] std::string unicode_lower(std::string_view text);

/// `text` without leading and trailing Unicode White_Space.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

/// CRC-32 of the bytes of `text`.
[[nodiscard]] std::uint32_t text_crc32(std::string_view text);

/// ASCII case-insensitive equality.
[[nodiscard]] bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace kav::profile_detail
