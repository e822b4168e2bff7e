#pragma once
// The two orders the file layer keeps paths in: virtual paths, and the caller's
// operating-system paths, each compared component by component so that one
// file has one key however its path is spelt.

#include <filesystem>
#include <string_view>

namespace kav {

/// Orders virtual paths component by component, each component bytewise, so
/// /project/a/b sorts before /project/a-b and a path before everything below it.
struct VirtualPathLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

/// Orders operating-system paths component by component: a root first, then
/// ".", "..", then names by bytes; "a/./b", "a//b" and "a/b/" are one key.
struct PathComponentLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

}  // namespace kav
