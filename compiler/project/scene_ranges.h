#pragma once
// Source ranges for scene diagnostics. The JSON reader keeps no positions, so
// a small tolerant scanner reads the raw text again: it finds element i of the
// root's `objects` array, a member of an object, an entry of an `events`
// array and a quoted key, and turns byte offsets into line and character.
// Whatever it cannot locate yields no range, never an error. The scanner's
// answers are kept per document (SceneText), so a scene with thousands of
// findings is read once, not once per finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// Byte offsets into a source text, start inclusive, end exclusive.
struct TextSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

/// A member's key (quotes included) and its value.
struct MemberLocation {
  TextSpan key;
  TextSpan value;
};

/// Zero-based line (line feeds before `offset`) and character (code points since the line start).
[[nodiscard]] SourcePosition text_position(std::string_view text, std::size_t offset);

/// A scene's source text together with what the scanner has learnt of it:
/// the line starts, the members of each object and the elements of each
/// array it has walked. Each is read once, on first need, and every later
/// question is answered from memory with the same answer a fresh scan gives.
/// Borrows the text, which must outlive it; not for two threads at once.
/// Converts from a text so that one-off questions need no set-up.
class SceneText {
 public:
  SceneText() : SceneText(std::string_view()) {}  ///< no text: nothing can be placed
  SceneText(std::string_view text);
  SceneText(const std::string& text) : SceneText(std::string_view(text)) {}
  SceneText(const char* text) : SceneText(std::string_view(text)) {}
  SceneText(const SceneText&) = delete;
  SceneText& operator=(const SceneText&) = delete;
  ~SceneText();

  [[nodiscard]] std::string_view view() const { return text_; }
  /// text_position(view(), offset), from the line and column index.
  [[nodiscard]] SourcePosition position(std::size_t offset) const;
  /// member_spans(view(), key, object).
  [[nodiscard]] std::optional<MemberLocation> member(std::string_view key, TextSpan object) const;
  /// Element `index` of the array whose "[" is at `open`.
  [[nodiscard]] std::optional<TextSpan> element(std::size_t open, std::uint64_t index) const;
  /// object_source_span(view(), index).
  [[nodiscard]] std::optional<TextSpan> object(std::size_t index) const;
  /// The "[" of the `events` array of the object at `object_index` (the
  /// first quoted "events" in the object, then the next "[").
  [[nodiscard]] std::optional<std::size_t> events_open(std::uint32_t object_index) const;
  /// Where the root value starts, after leading white space (Unicode's, as
  /// trim_start_white_space reads it); none when nothing follows.
  [[nodiscard]] std::optional<std::size_t> root_start() const;

 private:
  struct Memo;
  std::string_view text_;
  std::unique_ptr<Memo> memo_;
};

[[nodiscard]] SourceRange text_range(const SceneText& text, TextSpan span);

/// The JSON value that begins exactly at `start`, not reaching past `limit`.
[[nodiscard]] std::optional<TextSpan> value_span_at(std::string_view text, std::size_t start,
                                                    std::size_t limit);
/// The member named `key` (decoded) of the object at `object`; none when absent or duplicated.
[[nodiscard]] std::optional<MemberLocation> member_spans(std::string_view text, std::string_view key,
                                                         TextSpan object);
/// Element `index` of the root object's `objects` array.
[[nodiscard]] std::optional<TextSpan> object_source_span(const SceneText& text, std::size_t index);
/// Offset just after the opening quote of the first `"key"` inside `span`.
[[nodiscard]] std::optional<std::size_t> find_quoted_key(std::string_view text, std::string_view key,
                                                         TextSpan span);

/// Follows member names and element indexes from the root value. The result is
/// the last member's key text (without quotes) unless `prefer_value`, else the value.
[[nodiscard]] std::optional<SourceRange> json_path_text_range(
    const SceneText& text, std::span<const std::string> segments, bool prefer_value);

/// The range of the first `"key"` anywhere in the text, without the quotes.
[[nodiscard]] Diagnostic place_on_root_key(const SceneText& text, std::string_view key,
                                           Diagnostic diagnostic);

/// "$.objects[i]" followed by ".field", or by `["field"]` when the field is not a plain identifier.
[[nodiscard]] std::string object_field_path(std::uint32_t object_index, std::string_view field);

/// Sets path, object index, property and (when found) the range of the field's key text.
[[nodiscard]] Diagnostic place_on_object_field(const SceneText& text, std::uint32_t object_index,
                                               std::string_view field, Diagnostic diagnostic);

/// Sets the range to the field's value as written; when it cannot be located,
/// removes the range and the replacement texts of the suggestions.
void place_on_object_value(const SceneText& text, std::uint32_t object_index,
                           std::string_view field, Diagnostic& diagnostic);

/// Appends the error "$.objects[i].field: message", placed on the field, with the file.
void push_object_field_error(const std::optional<std::filesystem::path>& file,
                             const SceneText& text, std::uint32_t object_index,
                             std::string_view field, const DiagnosticCode& code,
                             std::string_view message, std::vector<Diagnostic>& diagnostics);

/// Recomputes the ranges of the diagnostics that carry both an object index and a property.
void attach_object_diagnostic_ranges(const SceneText& text, std::span<Diagnostic> diagnostics);

}  // namespace kav
