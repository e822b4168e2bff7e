/*
 * Turns declared code entries into diagnostics, fills the member name into family codes, and
 * checks a table of codes for repeats and wrong prefixes.
 */
#include "compiler/diagnostics/diagnostic_code.h"

#include <set>
#include <utility>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/text.h"

namespace kav {

Diagnostic make_diagnostic(const DiagnosticCode& code, std::string message) {
  return make_diagnostic(code, code.severity, std::move(message));
}

Diagnostic make_diagnostic(const DiagnosticCode& code, Severity severity, std::string message) {
  Diagnostic diagnostic;
  diagnostic.code = std::string(code.code);
  diagnostic.message = std::move(message);
  diagnostic.severity = severity;
  return diagnostic;
}

std::string member_code(const DiagnosticCode& family, std::string_view member) {
  std::string code(family.code);
  const std::size_t slot = code.find("{}");
  // Only the first "{}" is filled. Replacing exactly its two characters leaves the text on both
  // sides: "A-{}-B" with "use" gives "A-USE-B".
  if (slot != std::string::npos) code.replace(slot, 2, to_ascii_uppercase(member));
  return code;
}

Diagnostic make_member_diagnostic(const DiagnosticCode& family, std::string_view member,
                                  std::string message) {
  Diagnostic diagnostic = make_diagnostic(family, std::move(message));
  diagnostic.code = member_code(family, member);
  return diagnostic;
}

std::string_view first_bad_code(DiagnosticCodeTable table) {
  std::set<std::string_view> seen;
  for (const DiagnosticCode* entry : table) {
    // The prefix is tested first, so a code without it is returned before it enters the set. A
    // repeat is reported at its second appearance.
    if (!entry->code.starts_with("KAVC-") || !seen.insert(entry->code).second) return entry->code;
  }
  // An empty view means that the whole table passed; an empty table passes too.
  return {};
}

}  // namespace kav
