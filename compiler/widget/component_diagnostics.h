#pragma once
// JSON paths of diagnostics: parsing, writing and extending them by a member name. The
// component expansion builds every path of a component definition or argument with
// component_field_path, so that names that are not identifiers stay readable. Placing
// finished diagnostics in their source files is check_component_schema_fields
// (compiler/checks/checks.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kav {

struct Diagnostic;
struct SourceRange;

/// One step of a JSON path: a member name or an element index.
using JsonPathSegment = std::variant<std::string, std::uint64_t>;

/// `base` + "." + name for a plain identifier (ASCII letters, digits, "_", not starting with
/// a digit); otherwise `base` + "[" + the name as a JSON string literal + "]".
[[nodiscard]] std::string component_field_path(std::string_view base, std::string_view name);

/// "$" followed by the segments: indexes as "[n]", names through component_field_path.
[[nodiscard]] std::string format_json_path(const std::vector<JsonPathSegment>& segments);

/// The segments of a path such as `$.a["b-c"][3]`; none when the text is not a path.
[[nodiscard]] std::optional<std::vector<JsonPathSegment>> parse_json_path(std::string_view text);

}  // namespace kav
