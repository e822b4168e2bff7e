#pragma once
// JSON text in and out: the strict reader, the writer and value equality.
//
// Values are `nlohmann::json` with its sorted objects (keys in byte order).
// The reader keeps three number kinds apart: a non-negative integer is
// unsigned 64-bit, a negative integer signed 64-bit, anything else (a
// fraction, an exponent, -0, an integer beyond 64 bits) a double.
//
// The reader is our own (json_cursor.h holds its tokenizer); its error texts
// and positions are fixed because users see them inside diagnostics:
// "expected `,` or `]` at line 3 column 7". Lines count from 1; the column
// counts bytes from the start of the line, so it is 0 right after a line
// feed and at the end of an input that ends there ("EOF while parsing a
// value at line 1 column 0" for an empty text).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// How a reader error is classified: broken syntax, input that ended too
/// early, or well-formed JSON that does not fit the expected shape.
enum class JsonErrorCategory { Syntax, Eof, Data };

/// A failure of the JSON reader or of a record reader.
struct JsonError {
  std::string description;  ///< e.g. "trailing comma", "missing field `x`"
  std::uint64_t line = 0;    ///< one-based; meaningful when has_position
  std::uint64_t column = 0;  ///< bytes into the line; 0 after a line feed
  bool has_position = false;
  JsonErrorCategory category = JsonErrorCategory::Syntax;

  /// "<description> at line L column C", or the description alone when the
  /// place is unknown (errors of readers over parsed values).
  [[nodiscard]] std::string message() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <typename T>
using JsonResult = std::expected<T, JsonError>;

/// Reads exactly one JSON value; only JSON white space (space, tab, line
/// feed, carriage return) may follow it. Nesting deeper than 127 arrays and
/// objects fails with "recursion limit exceeded". A key given twice keeps its
/// last value. Strings must be valid UTF-8 ("invalid unicode code point").
/// The text is only borrowed for the call.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_json(std::string_view text);

enum class JsonStyle {
  Compact,  ///< no white space at all: {"a":[1,2]}
  Pretty,   ///< two-space indent, "key": value, one member per line, [] and {} when empty
};

/// Writes a value; object keys come in byte order (the value's own order).
/// No trailing line feed. Never fails: NaN and infinities are written as
/// null, and invalid UTF-8 inside strings is written as U+FFFD per bad
/// sequence, so the output always reads back with parse_json.
[[nodiscard]] std::string write_json(const nlohmann::json& value, JsonStyle style);

/// A double as the writer prints it: the shortest digits that read back to
/// the same value, ".0" after whole values ("2.0", "1000000000000000.0"),
/// exponent form from 1e16 up and below 1e-5 ("1e16", "1.5e-7", "-2.5e20"),
/// plain decimals in between ("0.00001"). NaN and infinities give "null".
[[nodiscard]] std::string format_json_double(double value);

/// Appends `text` as a JSON string literal with its quotes. Escapes `"`, `\`,
/// \b \f \n \r \t and other bytes below 0x20 as \u00xx (lower case); DEL and
/// non-ASCII stay raw; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

/// Value equality that keeps number kinds apart: 1 is not 1.0. Integers
/// compare by value whatever their signedness (5 built as int equals a
/// parsed 5); doubles compare with == (so 0.0 equals -0.0, NaN equals
/// nothing).
[[nodiscard]] bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

/// Writes JSON straight into a text, in the order of the calls, so records
/// keep their declared key order (a value tree would sort the keys):
///
///   JsonWriter w(JsonStyle::Pretty);
///   w.begin_object();
///   w.key("schema_version").value(1u);
///   w.key("scenes").begin_array().value("/p/a.json").end_array();
///   w.key("profile").value(profile_json);   // a value tree, keys sorted
///   w.end_object();
///   std::string text = w.take() + "\n";
///
/// Every value inside an object must follow a key(); misuse is a bug and
/// asserts.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style = JsonStyle::Compact);

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(bool flag);
  JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(unsigned number) { return value(static_cast<unsigned long long>(number)); }
  JsonWriter& value(long number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(unsigned long number) { return value(static_cast<unsigned long long>(number)); }
  JsonWriter& value(long long number);
  JsonWriter& value(unsigned long long number);
  JsonWriter& value(double number);
  JsonWriter& null();
  /// Writes a whole value tree at the current place, in the writer's style.
  JsonWriter& value(const nlohmann::json& tree);

  /// Makes room for `bytes` of text in all: a writer told its text's length grows it once.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  /// The text written so far.
  [[nodiscard]] const std::string& text() const { return out_; }
  /// Hands the text over and leaves the writer empty.
  [[nodiscard]] std::string take();

 private:
  struct Level {
    bool is_object = false;
    bool has_items = false;
    bool after_key = false;
  };
  void before_value();
  void begin(bool is_object, char bracket);
  void end(bool is_object, char bracket);
  void newline_indent();

  JsonStyle style_;
  std::string out_;
  std::vector<Level> levels_;
};

}  // namespace kav
