#include "compiler/diagnostics/diagnostic_code.h"

#include <array>

#include <gtest/gtest.h>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

constexpr DiagnosticCode kFirst{"KAVC-RS-FIRST", Severity::Warning, "first"};
constexpr DiagnosticCode kSecond{"KAVC-RS-SECOND", Severity::Error, "second"};
constexpr DiagnosticCode kNoPrefix{"RS-THIRD", Severity::Error, "third"};

TEST(DiagnosticCode, MakesDiagnosticWithDefaultOrGivenSeverity) {
  const Diagnostic warning = make_diagnostic(kFirst, "look here");
  EXPECT_EQ(warning.code, "KAVC-RS-FIRST");
  EXPECT_EQ(warning.message, "look here");
  EXPECT_EQ(warning.severity, Severity::Warning);
  EXPECT_FALSE(warning.path.has_value());
  EXPECT_TRUE(warning.suggestions.empty());

  EXPECT_EQ(make_diagnostic(kFirst, Severity::Error, "x").severity, Severity::Error);
}

TEST(DiagnosticCode, FindsDuplicateAndUnprefixedCodes) {
  constexpr std::array good{&kFirst, &kSecond};
  constexpr std::array duplicate{&kFirst, &kSecond, &kFirst};
  constexpr std::array unprefixed{&kFirst, &kNoPrefix};
  EXPECT_EQ(first_bad_code(good), "");
  EXPECT_EQ(first_bad_code(duplicate), "KAVC-RS-FIRST");
  EXPECT_EQ(first_bad_code(unprefixed), "RS-THIRD");
}

}  // namespace
}  // namespace kav
