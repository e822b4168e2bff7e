#pragma once
// JSON fixtures for tests: documents written inline as text.

#include <string>
#include <string_view>
#include <vector>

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

/// The elements of the JSON array `text` (a list of scene objects, say); a fixture that
/// does not parse, or is no array, fails the test and reads as no elements.
inline std::vector<nlohmann::json> objects_of(std::string_view text) {
  const nlohmann::json array = json_of(text);
  EXPECT_TRUE(array.is_array()) << text;
  return array.is_array() ? std::vector<nlohmann::json>(array.begin(), array.end()) : std::vector<nlohmann::json>{};
}

/// How a client that sees only the text of a reader's failure would classify it.
inline JsonErrorCategory json_error_category_of(std::string_view message) {
  for (const std::string_view data : {"invalid ", "missing ", "unknown ", "duplicate ", "data did not"}) {
    if (message.starts_with(data)) return JsonErrorCategory::Data;
  }
  return message.starts_with("EOF") ? JsonErrorCategory::Eof : JsonErrorCategory::Syntax;
}

/// The value as compact JSON text, keys in byte order: for comparing whole documents.
inline std::string compact_json(const nlohmann::json& value) { return write_json(value, JsonStyle::Compact); }

}  // namespace kav::testing
