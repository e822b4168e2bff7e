#pragma once
// The text the command line prints for a failure that is not a diagnostic.

#include <span>
#include <string>
#include <string_view>

namespace kav {

/// "Error: <message>\n", and when there are causes (nearest first): an empty
/// line, "Caused by:", then one cause per line. A single cause is indented by
/// four spaces; two or more are numbered from 0, the number right-aligned in
/// five columns and followed by ": ". Further lines of a multi-line cause are
/// indented by four (single) or seven (numbered) spaces.
[[nodiscard]] std::string format_error_report(std::string_view message,
                                              std::span<const std::string> causes);

}  // namespace kav
