/*
 * Turns JSON text into a tree, compares trees, and writes trees or single values back as text.
 * Writing goes through JsonWriter, which appends to one string and keeps a stack of open
 * containers; that stack decides commas, indentation and whether a key is awaiting its value.
 * Calls must therefore nest properly, with a key before each value in an object, and take() hands
 * over the text at the end. Strings and doubles are formatted by free functions that work without
 * a writer.
 */
#include "compiler/support/json.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/support/json_cursor.h"
#include "compiler/support/text.h"

namespace kav {

std::string JsonError::message() const {
  if (!has_position) return description;
  return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text) {
  JsonCursor cursor(text);
  auto value = cursor.parse_value();
  if (!value) return value;
  // A parsed value is not enough: if finish() fails on the same cursor, the value is dropped and
  // that error is returned.
  if (auto end = cursor.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

// Takes the shortest digits that read back as the same double and places the decimal point itself:
// plain notation from 1e-5 up to below 1e16, an exponent outside that range. Plain results keep a
// decimal point, so 3 comes out as 3.0.
std::string format_json_double(double value) {
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(value)) return "null";
  // Negative zero compares equal to 0.0, so only the sign bit tells them apart.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // std::to_chars gives the shortest round-trip digits as d.ddde±XX; the
  // digits are then laid out again in the writer's form.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  assert(result.ec == std::errc{} && "64 bytes hold any double");
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

  std::string out;
  std::size_t pos = 0;
  if (text[pos] == '-') {
    out.push_back('-');
    ++pos;
  }
  const std::size_t e = text.find('e');
  // The digits without sign or point: -1.25e+02 leaves 125, with exponent 2 and so three digits
  // before the point.
  std::string digits;
  for (std::size_t i = pos; i < e; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  // The copy gives atoi the terminator that a view does not promise.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point

  // Whole numbers: 1500 has digits 15 and point 4, so two zeros are added and the result is
  // 1500.0. 1e15 has point 16 and still fits; 1e16 goes to the exponent form.
  if (length <= point && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    // The point falls inside the digits: 12.5 has digits 125 and point 2.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    // Small fractions: 0.00125 has digits 125 and point -2, hence two zeros after the point. 1e-5
    // has point -4 and is the smallest power of ten written this way.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    // to_string writes neither a plus sign nor a padding zero, so 1e-07 becomes 1e-7.
    out += std::to_string(point - 1);
  }
  return out;
}

// Appends the text in quotes, escaping what JSON requires and keeping well-formed UTF-8 as it is.
// Ill-formed input is replaced rather than reported, so the call has no failure result.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A run of printable ASCII other than the quote and the backslash goes out as it is, in one append.
    std::size_t plain = pos;
    while (plain < text.size()) {
      const auto b = static_cast<unsigned char>(text[plain]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++plain;
    }
    if (plain != pos) {
      out.append(text.substr(pos, plain - pos));
      pos = plain;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const DecodedScalar scalar = decode_utf8(text, pos);
      if (scalar.valid) {
        out.append(text.substr(pos, scalar.length));
      } else {
        out += "\xEF\xBF\xBD";  // U+FFFD for each ill-formed sequence
      }
      // Ill-formed sequences advance by their length as well; the loop relies on that length being
      // at least one.
      pos += scalar.length;
      continue;
    }
    ++pos;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

namespace {

bool is_integer(const nlohmann::json& v) { return v.is_number_integer(); }  // signed or unsigned

// The signs are compared first because -1 and 18446744073709551615 have the same 64 bits. Once
// both are known to be non-negative, a signed 5 and an unsigned 5 compare equal as unsigned
// values.
bool integers_equal(const nlohmann::json& a, const nlohmann::json& b) {
  // is_number_integer() also holds for unsigned values, which must be ruled out before reading as
  // signed: a large one would appear negative.
  const bool a_negative = a.is_number_integer() && !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
  const bool b_negative = b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
  if (a_negative != b_negative) return false;
  if (a_negative) return a.get<std::int64_t>() == b.get<std::int64_t>();
  return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

}  // namespace

bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  // Integers are settled before the type check, since the library gives signed and unsigned ones
  // different types. An integer never equals a float here: 1 and 1.0 differ.
  if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && integers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case nlohmann::json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!json_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::object: {
      if (a.size() != b.size()) return false;
      // The library's default object keeps its keys sorted, so walking both in step ignores the
      // order of insertion. The equal sizes checked above keep the second iterator in range.
      auto ia = a.begin();
      auto ib = b.begin();
      for (; ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !json_equal(ia.value(), ib.value())) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::number_float:
      // Ordinary double comparison: 0.0 equals -0.0, and NaN differs even from itself.
      return a.get<double>() == b.get<double>();
    default:
      return a == b;
  }
}

JsonWriter::JsonWriter(JsonStyle style) : style_(style) {}

void JsonWriter::newline_indent() {
  out_.push_back('\n');
  // The depth is read from the stack, so callers must push or pop a level before asking for the
  // new line.
  out_.append(levels_.size() * 2, ' ');
}

// Must run before any value is written, containers included. In an object, key() has already
// placed the comma and indentation, so only the pending key is cleared; in an array both are
// placed here.
void JsonWriter::before_value() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.is_object) {
    assert(level.after_key && "a value inside an object needs a key first");
    level.after_key = false;
    return;
  }
  if (level.has_items) out_.push_back(',');
  if (style_ == JsonStyle::Pretty) newline_indent();
  level.has_items = true;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  assert(!levels_.empty() && levels_.back().is_object && !levels_.back().after_key &&
         "a key belongs directly inside an object");
  Level& level = levels_.back();
  if (level.has_items) out_.push_back(',');
  if (style_ == JsonStyle::Pretty) newline_indent();
  append_json_string(out_, name);
  out_ += style_ == JsonStyle::Pretty ? ": " : ":";
  level.has_items = true;
  level.after_key = true;
  return *this;
}

void JsonWriter::begin(bool is_object, char bracket) {
  // The container is itself a value of the enclosing level, so this has to come before the new
  // level is pushed.
  before_value();
  out_.push_back(bracket);
  levels_.push_back(Level{is_object, false, false});
}

void JsonWriter::end(bool is_object, char bracket) {
  assert(!levels_.empty() && levels_.back().is_object == is_object && !levels_.back().after_key &&
         "containers close in the order they were opened");
  (void)is_object;
  const bool had_items = levels_.back().has_items;
  // Popping first puts the closing bracket at the parent's indentation. An empty container gets no
  // new line and stays {} or [] in either style.
  levels_.pop_back();
  if (style_ == JsonStyle::Pretty && had_items) newline_indent();
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::begin_object() {
  begin(true, '{');
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  end(true, '}');
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  begin(false, '[');
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  end(false, ']');
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(long long number) {
  before_value();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(unsigned long long number) {
  before_value();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  before_value();
  out_ += format_json_double(number);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

// Writes a whole tree by calling itself for each element and member, so the call depth follows the
// nesting of the tree. Nested values pass through the same comma and indentation rules as values
// written by hand.
JsonWriter& JsonWriter::value(const nlohmann::json& tree) {
  using Type = nlohmann::json::value_t;
  switch (tree.type()) {
    case Type::null:
    case Type::discarded:
      return null();
    case Type::boolean:
      return value(tree.get<bool>());
    case Type::number_integer:
      return value(static_cast<long long>(tree.get<std::int64_t>()));
    case Type::number_unsigned:
      return value(static_cast<unsigned long long>(tree.get<std::uint64_t>()));
    case Type::number_float:
      return value(tree.get<double>());
    case Type::string:
      return value(std::string_view(tree.get_ref<const std::string&>()));
    case Type::array:
      begin_array();
      for (const auto& element : tree) value(element);
      return end_array();
    case Type::object:
      begin_object();
      for (const auto& [name, member] : tree.items()) {
        key(name);
        value(member);
      }
      return end_object();
    case Type::binary:
      // Byte strings never come from JSON text; write them as numbers.
      begin_array();
      for (const std::uint8_t byte : tree.get_binary()) value(static_cast<unsigned>(byte));
      return end_array();
  }
  return null();
}

std::string JsonWriter::take() {
  std::string text = std::move(out_);
  // A moved-from string has unspecified contents, so it is cleared; with the levels emptied too,
  // the writer can start another text in the same style.
  out_.clear();
  levels_.clear();
  return text;
}

std::string write_json(const nlohmann::json& value, JsonStyle style) {
  JsonWriter writer(style);
  writer.value(value);
  return writer.take();
}

}  // namespace kav
