#pragma once
// Test fixtures of the file layer: an in-memory workspace built from
// path/text pairs, and the shared scratch directory and guards.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/filesystem/workspace.h"
#include "compiler/support/test_support.h"

namespace kav::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

/// The error of a failed result; none for a success.
template <typename T>
std::optional<Error> error_of(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

/// A workspace whose inputs are the given (virtual path, text) pairs.
inline std::shared_ptr<VirtualWorkspace> make_workspace(
    std::initializer_list<std::pair<std::string_view, std::string_view>> inputs) {
  auto workspace = std::make_shared<VirtualWorkspace>();
  for (const auto& [path, text] : inputs) workspace->inputs.emplace(path, bytes_of(text));
  return workspace;
}

}  // namespace kav::testing
