#pragma once
// The pull tokenizer under parse_json and the record readers.
//
// A JsonCursor walks a borrowed text byte by byte. Callers peek at the next
// byte, consume tokens and ask for errors at one of two places: error() is
// the position of the last consumed byte, peek_error() the position of the
// next one. Those two, and the order in which checks happen, decide the
// " at line L column C" users see, so a reader built on this class reports
// the same places as parse_json does for the same text.
//
// Nesting is counted on the cursor: enter_container() is called with the
// opening bracket still unconsumed and refuses the 128th level.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/json.h"

namespace kav {

/// The error text when the input ends where a value should start; the cursor
/// and the record readers report it alike.
inline constexpr std::string_view kJsonEofValue = "EOF while parsing a value";

/// A number token with the kind the reader gives it.
struct JsonNumber {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0.0;
};

class JsonCursor {
 public:
  static constexpr int kEnd = -1;

  /// Borrows `text` for the cursor's lifetime.
  explicit JsonCursor(std::string_view text) : text_(text) {}

  /// The next byte (0..255) or kEnd; consumes nothing.
  [[nodiscard]] int peek() const {
    return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : kEnd;
  }
  /// Skips JSON white space, then peeks.
  int skip_whitespace();
  void eat() { ++index_; }
  [[nodiscard]] std::size_t offset() const { return index_; }

  /// An error placed after the last consumed byte.
  [[nodiscard]] JsonError error(std::string description,
                                JsonErrorCategory category = JsonErrorCategory::Syntax) const;
  /// An error placed at the next byte.
  [[nodiscard]] JsonError peek_error(std::string description,
                                     JsonErrorCategory category = JsonErrorCategory::Syntax) const;
  /// Gives a position-less error (from a value-level check) the position
  /// after the last consumed byte; an error with a position is kept.
  [[nodiscard]] JsonError place(JsonError error) const;

  /// After the first letter of null/true/false was eaten: the rest of it.
  JsonResult<void> parse_ident(std::string_view rest);
  /// At '-' or a digit (peeked, unconsumed): a whole number token.
  JsonResult<JsonNumber> parse_number();
  /// Same, when a 32-bit float field is being read: the text is rounded to
  /// float directly and "number out of range" refers to the float range.
  JsonResult<float> parse_number_as_float();
  /// At '"' (peeked, unconsumed): the decoded string, checked for UTF-8.
  JsonResult<std::string> parse_string();
  /// Reads any value as a tree (with the nesting limit).
  JsonResult<nlohmann::json> parse_value();
  /// Skips any value without building it. Like a reader that ignores a
  /// member, it has no nesting limit (it keeps its own stack).
  JsonResult<void> skip_value();

  /// Called with '[' or '{' peeked: counts one nesting level and eats the
  /// bracket, or fails with "recursion limit exceeded".
  JsonResult<void> enter_container();
  void leave_container() { ++remaining_depth_; }

  /// Inside an array: true when an element follows (white space skipped,
  /// the cursor at its first byte), false at ']' (unconsumed). `first`
  /// starts true for each array.
  JsonResult<bool> next_element(bool& first);
  /// Inside an object: the next key (its value follows after object_colon),
  /// or none at '}' (unconsumed).
  JsonResult<std::optional<std::string>> next_key(bool& first);
  /// Inside an object, before a value: white space and the ':'.
  JsonResult<void> object_colon();
  /// After the last element a reader wanted: the ']'. A ',' there means
  /// the array holds more ("trailing characters") or ends with one
  /// ("trailing comma").
  JsonResult<void> end_array();
  /// After the last member a reader wanted: the '}'.
  JsonResult<void> end_object();
  /// After the top value: only white space may remain.
  JsonResult<void> finish();

 private:
  /// parse_string and next_key into the caller's string, which the tree builder moves into
  /// its value or member without a copy between.
  JsonResult<void> read_string(std::string& out);
  JsonResult<bool> read_key(bool& first, std::string& key);
  JsonResult<std::uint32_t> parse_escape(std::string& out);
  JsonResult<std::uint16_t> hex_escape();
  JsonResult<void> skip_string();
  JsonResult<void> scan_exponent(bool& overflowed, bool& exponent_positive);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
};

}  // namespace kav
