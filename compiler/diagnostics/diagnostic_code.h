#pragma once
// Diagnostic codes are data: each area declares its codes once, in a header
// of `inline constexpr DiagnosticCode` entries and one table listing them, and
// producers name an entry instead of typing a code string. The codes are
// public (editors and CI scripts match on them), so an entry is never renamed
// or reused for another finding.
//
//   // compiler/font/font_codes.h
//   inline constexpr DiagnosticCode kFontMissingGlyph{
//       "KAVC-TEXT-MISSING-GLYPH", Severity::Warning, "a text needs a glyph the font lacks",
//       "Use a font that has the glyph, or change the text."};
//   inline constexpr std::array kFontCodes{&kFontMissingGlyph, ...};
//
//   sink.push_back(make_diagnostic(kFontMissingGlyph, message));
//
// A few codes name a member of the scene ("KAVC-RS-MISSING-OBJECT-TYPE" for a
// missing `type`). Their entry is the family, with "{}" where the member name
// goes ("KAVC-RS-MISSING-OBJECT-{}"), and producers fill it with member_code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kav {

enum class Severity : std::uint8_t;
struct Diagnostic;

/// One declared finding: its stable code, the severity it has unless a
/// caller raises or lowers it, a one-line description for listings, and how
/// a user mends it. The reference page of every code (docs/diagnostic-codes.md)
/// is written from these entries.
struct DiagnosticCode {
  std::string_view code;
  Severity severity;
  std::string_view summary;
  std::string_view remedy{};  ///< what the user changes to clear it
};

/// A table of one area's codes, as listed by that area's codes header.
using DiagnosticCodeTable = std::span<const DiagnosticCode* const>;

/// A new diagnostic with the entry's code and default severity, no location.
[[nodiscard]] Diagnostic make_diagnostic(const DiagnosticCode& code, std::string message);
/// The same with the entry's code and the severity given here.
[[nodiscard]] Diagnostic make_diagnostic(const DiagnosticCode& code, Severity severity,
                                         std::string message);

/// The code of a family entry for one member: "{}" replaced by the member
/// name with its ASCII letters a-z upper-cased and every other byte kept
/// ("parent_name" gives "PARENT_NAME"). An entry without "{}" gives its code.
[[nodiscard]] std::string member_code(const DiagnosticCode& family, std::string_view member);
/// make_diagnostic for one member of a family entry, at the entry's severity.
[[nodiscard]] Diagnostic make_member_diagnostic(const DiagnosticCode& family,
                                                std::string_view member, std::string message);

/// Whether the codes of a table are unique and each starts with "KAVC-"; the
/// first offending code otherwise.
[[nodiscard]] std::string_view first_bad_code(DiagnosticCodeTable table);

}  // namespace kav
