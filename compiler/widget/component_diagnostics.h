#pragma once
// JSON paths of diagnostics: parsing, writing and extending them by a member name. The
// component expansion builds every path of a component definition or argument with
// component_field_path, so that names that are not identifiers stay readable.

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

/// The source range of the value (or, without `prefer_value`, the member name) reached by
/// following `segments` (member names and decimal indexes) from the root of `text`.
using JsonPathRangeLookup = std::optional<SourceRange> (*)(std::string_view text,
                                                           std::span<const std::string> segments,
                                                           bool prefer_value);

/// Locates every diagnostic of the list in its source text: the scene, or the component file
/// "<components_dir>/<name>.json" for paths below "$.components.<name>". Sets `file`, `range`
/// and a path relative to that file; a path that does not parse, an unreadable component file
/// or another file's diagnostic is left as it was. Never fails.
void check_component_schema_fields(std::string_view scene_text,
                                   const std::optional<std::filesystem::path>& scene_path,
                                   const std::optional<std::filesystem::path>& components_dir,
                                   std::vector<Diagnostic>& diagnostics, JsonPathRangeLookup range_of);

}  // namespace kav
