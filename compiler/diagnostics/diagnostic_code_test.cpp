/*
 * Checks that code entries become diagnostics with the right severity, that a table check finds
 * the first bad code, and that a family code takes the upper-cased member name.
 */
#include "compiler/diagnostics/diagnostic_code.h"

#include <array>

#include <gtest/gtest.h>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

// Static storage gives these entries constant addresses, which the constexpr tables below need.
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

  // The severity passed in wins over the entry's Warning.
  EXPECT_EQ(make_diagnostic(kFirst, Severity::Error, "x").severity, Severity::Error);
}

TEST(DiagnosticCode, FindsDuplicateAndUnprefixedCodes) {
  constexpr std::array good{&kFirst, &kSecond};
  // The third entry repeats the first, so the scan stops there and returns that shared code.
  constexpr std::array duplicate{&kFirst, &kSecond, &kFirst};
  constexpr std::array unprefixed{&kFirst, &kNoPrefix};
  EXPECT_EQ(first_bad_code(good), "");
  EXPECT_EQ(first_bad_code(duplicate), "KAVC-RS-FIRST");
  EXPECT_EQ(first_bad_code(unprefixed), "RS-THIRD");
}

TEST(DiagnosticCode, FillsAFamilyWithTheUpperCasedMember) {
  constexpr DiagnosticCode family{"KAVC-RS-OBJECT-{}-TYPE", Severity::Error, "member type"};
  struct Case {
    std::string_view member;
    std::string_view want;
  };
  const Case cases[] = {
      {"x", "KAVC-RS-OBJECT-X-TYPE"},
      {"parent_name", "KAVC-RS-OBJECT-PARENT_NAME-TYPE"},  // only a-z change
      {"w2", "KAVC-RS-OBJECT-W2-TYPE"},
      {"\xc3\xa9t\xc3\xa9", "KAVC-RS-OBJECT-\xc3\xa9T\xc3\xa9-TYPE"},  // non-ASCII kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(member_code(family, c.member), c.want);
  }
  // An entry without "{}" comes back unchanged, whatever the member is.
  EXPECT_EQ(member_code(kFirst, "x"), "KAVC-RS-FIRST");

  // The message is passed through untouched; only the code is built from the member.
  const Diagnostic diagnostic = make_member_diagnostic(family, "use", "$.objects[0].use must be a string");
  EXPECT_EQ(diagnostic.code, "KAVC-RS-OBJECT-USE-TYPE");
  EXPECT_EQ(diagnostic.message, "$.objects[0].use must be a string");
  EXPECT_EQ(diagnostic.severity, Severity::Error);
}

}  // namespace
}  // namespace kav
