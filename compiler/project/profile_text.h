#pragma once
// Full Unicode lower-casing for the profile rules (pixel format and chip
// names are lower-cased by the full Unicode mapping, not ASCII only).

#include <string>
#include <string_view>

namespace kav::profile_detail {

/// Full Unicode lower-casing, independent of any locale.
[[nodiscard]] std::string unicode_lower(std::string_view text);

}  // namespace kav::profile_detail
