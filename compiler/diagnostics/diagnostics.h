#pragma once
// Findings about the user's input: the Diagnostic record, its builders, the
// equality used to drop duplicates, and its two JSON renderings.
//
// A diagnostic prints in two key orders. The streamed writer
// (write_diagnostic_json, diagnostics_to_pretty_json) keeps the declared field
// order; a value tree (diagnostic_to_json_value) holds its members in byte
// order of the keys, so it prints "code", "file", "message", ... once embedded
// in a document. Both always write all ten keys, absent values as null, and an
// eleventh, "related", only for a finding that names another place.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

class JsonWriter;

/// Importance of a finding; the numeric value is its stored one-byte code.
enum class Severity : std::uint8_t { Error = 0, Warning = 1, Information = 2, Hint = 3 };

/// "error", "warning", "information" or "hint"; a code outside 0..3 reads "error".
[[nodiscard]] std::string_view severity_text(Severity severity);

/// A point in a source text: zero-based line and zero-based scalar count in it.
struct SourcePosition {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};

/// Where the offending text lies: start, then (exclusive) end.
struct SourceRange {
  SourcePosition start;
  SourcePosition end;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

/// One proposed fix; `replacement` is the exact JSON source text, when the fix is mechanical.
struct Suggestion {
  std::string title;
  std::optional<std::string> replacement;
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

/// Another place a finding is about, shown beside its own: where a name given twice was given
/// first. Placed like the finding: a JSON path into the scene, then its file and range.
struct RelatedPlace {
  std::string message;
  std::optional<std::string> file;
  std::optional<std::string> path;
  std::optional<SourceRange> range;
  friend bool operator==(const RelatedPlace&, const RelatedPlace&) = default;
};

/// The use behind a finding about an object a component use made: the definition's object it
/// was made from ("$.components.<name>.objects[<j>]") and where the use stands in its screen.
struct MadeByUse {
  std::string definition;
  std::string use;
  friend bool operator==(const MadeByUse&, const MadeByUse&) = default;
};

/// The step of a build that made a finding: the localisation of the texts, before any compile,
/// or the compile and the checks of the project.
enum class FindingStage : std::uint8_t { Compile, Localization };

/// One finding. Fields are in their JSON order; `object_index` is written "objectIndex".
struct Diagnostic {
  std::string code;
  std::string message;
  Severity severity = Severity::Error;
  std::optional<std::string> file;
  std::optional<std::string> screen;
  std::optional<std::string> path;
  std::optional<std::uint32_t> object_index;
  std::optional<std::string> property;
  std::optional<SourceRange> range;
  std::vector<Suggestion> suggestions;
  /// Written "related", and only when there is one: the ten members above are every
  /// finding's.
  std::vector<RelatedPlace> related;
  /// Not written: the roads that print the localisation's warnings apart tell them by it.
  FindingStage stage = FindingStage::Compile;
  /// Not written: the members of the object, beside the one the finding names, whose values
  /// make the fault (a circle's width and height beside its kind). Where a component use gave
  /// one of them, the fault is that use's, and the finding goes where the use gave it.
  std::vector<std::string> depends_on;
  /// Not written: why suggestions that name the mend carry no replacement (several names are
  /// equally meant), which `--fix` tells when it leaves the finding.
  std::optional<std::string> no_repair_reason;
  /// Not written: another object whose own error, when it has one, already tells this fault
  /// (a glass's picture that its backdrop image could not read either); the finding is then
  /// left out, whichever of the two was lowered first.
  std::optional<std::uint32_t> told_by_object;
  /// Not written: for a finding about an object a component use made, that use.
  /// A finding told at what the definition wrote, because every use of its screen made it so,
  /// is told at this use instead where another screen's uses of the definition do not make it.
  std::optional<MadeByUse> made_by_use;

  /// All fields equal; suggestions and related places element by element, in order.
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// Builders. Each takes the diagnostic by value and returns it, so calls chain:
//   diagnostic_with_path(diagnostic_error("KAVC-X", "bad"), "$.w")
// The *_owned forms take over an already formatted string.

/// A new error: code and message copied, no location, no suggestions.
[[nodiscard]] Diagnostic diagnostic_error(std::string_view code, std::string_view message);
/// The same error with the message taken over.
[[nodiscard]] Diagnostic diagnostic_error_owned(std::string_view code, std::string message);
/// A new warning: code and message copied, no location, no suggestions.
[[nodiscard]] Diagnostic diagnostic_warning(std::string_view code, std::string_view message);
/// The same warning with the message taken over.
[[nodiscard]] Diagnostic diagnostic_warning_owned(std::string_view code, std::string message);
/// The error diagnostic of the command line: the same record as diagnostic_error_owned.
[[nodiscard]] Diagnostic diagnostic_new(std::string_view code, std::string message);

/// Sets `object_index` and `property` together, replacing earlier values.
[[nodiscard]] Diagnostic diagnostic_at_property(Diagnostic diagnostic, std::uint32_t object_index,
                                                std::string_view property);
[[nodiscard]] Diagnostic diagnostic_at_property_owned(Diagnostic diagnostic,
                                                      std::uint32_t object_index,
                                                      const std::string& property);
/// Sets the JSON path, replacing an earlier one.
[[nodiscard]] Diagnostic diagnostic_with_path(Diagnostic diagnostic, std::string_view path);
[[nodiscard]] Diagnostic diagnostic_with_path_owned(Diagnostic diagnostic, const std::string& path);
/// Sets the JSON path and, when it leads into a scene object ("$.objects[3].w.min"), that
/// object's index and the member it names first ("w"), as every finding about an object has.
[[nodiscard]] Diagnostic diagnostic_at_path(Diagnostic diagnostic, std::string path);

/// The index between "$.objects[" and the next "]": plain decimal digits after at most one
/// "+", within 64 bits; none for anything else. `end` receives the position of the "]".
[[nodiscard]] std::optional<std::uint64_t> object_path_index(std::string_view path, std::size_t& end);
/// Appends a suggestion after those already there.
[[nodiscard]] Diagnostic diagnostic_with_suggestion(Diagnostic diagnostic, Suggestion suggestion);
/// Sets `file` to the path's display text (invalid UTF-8 shown as U+FFFD); no path, no change.
[[nodiscard]] Diagnostic diagnostic_with_file(Diagnostic diagnostic,
                                              const std::optional<std::filesystem::path>& file);

/// Without a range a replacement has no place in the source to go, so this clears the
/// replacement texts of the suggestions (keeping their titles) when there is no range.
void drop_replacements_without_range(Diagnostic& diagnostic);

/// A suggestion with a title only, for fixes that cannot be applied mechanically.
[[nodiscard]] Suggestion suggestion_hint(std::string_view title);
/// A suggestion with its title and the exact JSON text that replaces the offending one.
[[nodiscard]] Suggestion suggestion_replace(std::string_view title, std::string_view replacement);

/// True when some diagnostic of the list has severity error.
[[nodiscard]] bool has_error(std::span<const Diagnostic> diagnostics);

/// True when some element equals `diagnostic` in every field.
[[nodiscard]] bool diagnostic_list_contains(std::span<const Diagnostic> list,
                                            const Diagnostic& diagnostic);

/// A hash of every field but the suggestions and related places: equal diagnostics hash alike.
[[nodiscard]] std::size_t diagnostic_hash(const Diagnostic& diagnostic);

/// Keeps the first of every run of equal diagnostics (equal in every field), in list order.
/// Linear in the list: a finding is compared only with those of its hash.
void drop_repeated_diagnostics(std::vector<Diagnostic>& diagnostics);

/// Leaves out every finding whose `told_by_object` has an error of its own in the list.
void drop_findings_told_by_their_object(std::vector<Diagnostic>& diagnostics);

/// Moves every one of `from` to the end of `to`, in order.
void append_findings(std::vector<Diagnostic>& to, std::vector<Diagnostic> from);

/// Appends each of `more`, in order, that `list` does not hold yet and that no earlier one of
/// `more` already added. Linear in both lists.
void append_unseen_diagnostics(std::vector<Diagnostic>& list, std::vector<Diagnostic> more);

/// Moves the localisation's warnings out of `findings` (its errors stay), in order: what a
/// road that prints them apart from the other findings prints first.
[[nodiscard]] std::vector<Diagnostic> take_localization_warnings(std::vector<Diagnostic>& findings);

// JSON.

/// The diagnostic as a value tree (an object); its keys print in byte order.
[[nodiscard]] nlohmann::json diagnostic_to_json_value(const Diagnostic& diagnostic);
/// A list of diagnostics as an array of value trees, in list order.
[[nodiscard]] nlohmann::json diagnostics_to_json_value(std::span<const Diagnostic> diagnostics);
/// A list of suggestions as an array of value trees, in list order.
[[nodiscard]] nlohmann::json suggestions_to_json_value(std::span<const Suggestion> suggestions);

/// Streams one diagnostic as an object in declared key order, in the writer's layout.
void write_diagnostic_json(JsonWriter& writer, const Diagnostic& diagnostic);

/// The list as a pretty JSON array (two-space indent, declared key order), no final newline.
[[nodiscard]] std::string diagnostics_to_pretty_json(std::span<const Diagnostic> diagnostics);
/// The same for a list of borrowed diagnostics (none may be null).
[[nodiscard]] std::string diagnostics_to_pretty_json(std::span<const Diagnostic* const> diagnostics);

}  // namespace kav
