#pragma once
// JSON fixtures for tests: documents written inline as text.

#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav::testing {

/// The document `text` holds; a fixture that does not parse fails the test
/// and reads as an empty object.
inline nlohmann::json json_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : nlohmann::json::object();
}

}  // namespace kav::testing
