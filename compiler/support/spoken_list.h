#pragma once
// Names as a sentence lists them, for findings that say what a field or a place takes.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kav {

/// "a", "a and b", "a, b and c", with `last` ("and", "or") before the last name.
[[nodiscard]] inline std::string spoken_list(std::span<const std::string_view> names, std::string_view last) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " " + std::string(last) + " " : std::string(", ");
    out += names[i];
  }
  return out;
}

}  // namespace kav
