/*
 * Turns short expectation records into full Diagnostic values that tests can compare with real
 * results.
 */
#pragma once
// Small builders for the expected diagnostics of the scene check tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/diagnostics/diagnostic_test_print.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::scene_test {

// The optional fields have default initializers, so a test spells out only those it expects to be
// set.
struct Expect {
  std::string code;
  std::string message;
  std::optional<std::string> path{};
  std::optional<std::uint32_t> object_index{};
  std::optional<std::string> property{};
  std::optional<SourceRange> range{};
  std::vector<Suggestion> suggestions{};
  std::optional<std::string> file{};
};

// Starts from diagnostic_error, so anything Expect does not carry keeps the value given there.
inline Diagnostic make(const Expect& e) {
  Diagnostic d = diagnostic_error(e.code, e.message);
  d.path = e.path;
  d.object_index = e.object_index;
  d.property = e.property;
  d.range = e.range;
  d.suggestions = e.suggestions;
  d.file = e.file;
  return d;
}

inline std::vector<Diagnostic> make_all(const std::vector<Expect>& list) {
  std::vector<Diagnostic> out;
  for (const Expect& e : list) out.push_back(make(e));
  return out;
}

/// A range on one line.
inline SourceRange on_line(std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  // The end is exclusive: on_line(0, 8, 9) covers one character.
  return SourceRange{{line, start}, {line, end}};
}

}  // namespace kav::scene_test
