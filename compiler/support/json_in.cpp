/*
 * Reads typed values from JSON that is either text under a JsonCursor or an already parsed tree,
 * with the same methods and nearly the same messages for both. A non-null value_ selects the tree
 * branch; otherwise the cursor moves forward, so over text the order of reads is the order of the
 * bytes. Container readers hand a nested JsonIn to a callback or a record's field reader, and
 * failures return at once, leaving what was already written to the output in place. Value-level
 * failures start without a position, and the enclosing text container supplies one. Untagged and
 * tagged choices first turn text into a tree and go on from there.
 */
#include "compiler/support/json_in.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/support/json_cursor.h"
#include "compiler/support/json_record.h"
#include "compiler/support/number.h"

namespace kav {

namespace {

// The input ended where a value should start.
JsonError eof_value(const JsonCursor& cursor) {
  // The error sits at the next byte, here the end of the input, and carries the Eof category,
  // which sets a text that stops short apart from one with a wrong byte.
  return cursor.peek_error(std::string(kJsonEofValue), JsonErrorCategory::Eof);
}

JsonError data_error(std::string description) {
  // The zeros and the false mark an error that has no position yet. Over a tree there is none to
  // give; over text, JsonCursor::place fills it in later, and it leaves alone errors that already
  // have one.
  return JsonError{std::move(description), 0, 0, false, JsonErrorCategory::Data};
}

JsonError invalid_type(std::string_view found, std::string_view expected) {
  return data_error("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

JsonError invalid_value(std::string_view found, std::string_view expected) {
  return data_error("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

// `length` is the count found or reached, not the count wanted: `[1,2]` read as three elements
// gives "invalid length 2, expected an array of length 3".
JsonError invalid_length(std::size_t length, std::string_view expected) {
  return data_error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string> names) {
  // An empty span would fall through to a bare "one of ", so both callers handle the empty list
  // with a message of their own first.
  if (names.size() == 1) return "`" + names[0] + "`";
  if (names.size() == 2) return "`" + names[0] + "` or `" + names[1] + "`";
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + names[i] + "`";
  }
  return text;
}

JsonError unknown_field(const std::string& key, const std::vector<std::string>& names) {
  if (names.empty()) return data_error("unknown field `" + key + "`, there are no fields");
  return data_error("unknown field `" + key + "`, expected " + one_of(names));
}

JsonError unknown_variant(const std::string& name, std::span<const std::string_view> variants) {
  if (variants.empty()) return data_error("unknown variant `" + name + "`, there are no variants");
  const std::vector<std::string> names(variants.begin(), variants.end());
  return data_error("unknown variant `" + name + "`, expected " + one_of(names));
}

// Returns the index of the first exact, case-sensitive match. That index is what read_enum and
// read_tagged hand on, so the order of `names` must match the caller's numbering of its variants.
std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// A double in plain decimal notation with the shortest digits that read
// back, never with an exponent, and ".0" after whole values: 1e3 shows as
// "1000.0", 1.5e-7 as "0.00000015".
std::string describe_float(double value) {
  std::string text = format_float(value);
  // Infinity and NaN are left as format_float writes them, since ".0" belongs after digits only.
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_string(std::string_view text) {
  std::string out = "string ";
  append_json_string(out, text);
  return out;
}

std::string describe_number(const JsonNumber& number) {
  // An integer and a float of the same value read differently in messages: 3 gives "integer `3`",
  // while 3.0 gives "floating point `3.0`".
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return "integer `" + std::to_string(number.unsigned_value) + "`";
    case JsonNumber::Kind::Signed: return "integer `" + std::to_string(number.signed_value) + "`";
    case JsonNumber::Kind::Float: break;
  }
  return "floating point `" + describe_float(number.float_value) + "`";
}

// A number of a value tree as the reader's three kinds; a non-negative
// integer is unsigned whichever way it was built.
std::optional<JsonNumber> number_of(const nlohmann::json& value) {
  JsonNumber number;
  // The unsigned test has to come first, because is_number_integer() is true for unsigned values
  // too. Taken through the signed branch, 18446744073709551615 would turn into -1.
  if (value.is_number_unsigned()) {
    number.unsigned_value = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    // A tree built in code may hold 5 as a signed integer. Moving it to the unsigned kind lets
    // read_integer apply one upper bound to non-negative numbers and keeps Signed for values below
    // zero.
    if (v >= 0) {
      number.unsigned_value = static_cast<std::uint64_t>(v);
    } else {
      number.kind = JsonNumber::Kind::Signed;
      number.signed_value = v;
    }
  } else if (value.is_number_float()) {
    number.kind = JsonNumber::Kind::Float;
    number.float_value = value.get<double>();
  } else {
    return std::nullopt;
  }
  return number;
}

// At a value that has the wrong type: consume the token to describe it
// (containers are not consumed) and fail with the position after it.
JsonError text_invalid_type(JsonCursor& cursor, std::string_view expected) {
  std::string found;
  // Callers have skipped white space and ruled out the end of the input before this point. A
  // broken token wins over the wrong type: where a string is wanted, `nulx` reports the failure of
  // parse_ident, and only a complete `null` reports "invalid type: null, expected a string".
  switch (cursor.peek()) {
    case 'n':
      cursor.eat();
      if (auto ok = cursor.parse_ident("ull"); !ok) return ok.error();
      found = "null";
      break;
    case 't':
      cursor.eat();
      if (auto ok = cursor.parse_ident("rue"); !ok) return ok.error();
      found = "boolean `true`";
      break;
    case 'f':
      cursor.eat();
      if (auto ok = cursor.parse_ident("alse"); !ok) return ok.error();
      found = "boolean `false`";
      break;
    case '"': {
      auto text = cursor.parse_string();
      if (!text) return text.error();
      found = describe_string(*text);
      break;
    }
    case '[':
      // The bracket stays unconsumed, so the error is placed before the container and not after
      // it, unlike the scalar cases.
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      const int c = cursor.peek();
      // A byte that cannot begin a value, such as `}` or `x`, is a syntax error at that byte and
      // not a type mismatch.
      if (c != '-' && (c < '0' || c > '9')) return cursor.peek_error("expected value");
      auto number = cursor.parse_number();
      if (!number) return number.error();
      found = describe_number(*number);
    }
  }
  // The token has been eaten by now, so place() puts the error just after it.
  return cursor.place(invalid_type(found, expected));
}

// The number at the cursor or in the value, or the type failure.
JsonResult<JsonNumber> take_number(const nlohmann::json* value, JsonCursor* cursor, std::string_view expected) {
  // `value` decides the branch, and `cursor` is used only when it is null. Failures from the tree
  // have no position, whereas those from text already carry one.
  if (value != nullptr) {
    if (auto number = number_of(*value)) return *number;
    return std::unexpected(invalid_type(describe_json_value(*value), expected));
  }
  const int c = cursor->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor));
  if (c != '-' && (c < '0' || c > '9')) return std::unexpected(text_invalid_type(*cursor, expected));
  return cursor->parse_number();
}

// Range-checks the number against Int and writes `out` only on success. Into u8, 255 is stored,
// while 300 gives "invalid value: integer `300`, expected u8". A number of the right kind but
// outside the range is an invalid value; a float is an invalid type, even when it is whole, as in
// 1.0.
template <typename Int>
JsonResult<void> read_integer(const nlohmann::json* value, JsonCursor* cursor, Int& out, std::string_view expected) {
  auto number = take_number(value, cursor, expected);
  if (!number) return std::unexpected(std::move(number.error()));
  std::optional<JsonError> failure;
  switch (number->kind) {
    case JsonNumber::Kind::Unsigned:
      // The maximum is not negative, so it can be widened to 64 unsigned bits without change, and
      // the comparison happens before the narrowing cast.
      if (number->unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        out = static_cast<Int>(number->unsigned_value);
        return {};
      }
      failure = invalid_value(describe_number(*number), expected);
      break;
    case JsonNumber::Kind::Signed:
      // This kind holds negative numbers only, so an unsigned Int refuses it outright and a signed
      // one needs just the lower bound: for i8, -128 passes and -129 fails. No upper check is
      // needed.
      if (std::numeric_limits<Int>::is_signed &&
          number->signed_value >= static_cast<std::int64_t>(std::numeric_limits<Int>::min())) {
        out = static_cast<Int>(number->signed_value);
        return {};
      }
      failure = invalid_value(describe_number(*number), expected);
      break;
    case JsonNumber::Kind::Float:
      failure = invalid_type(describe_number(*number), expected);
      break;
  }
  // A null cursor means the number came from a tree, where no position exists. Over text the
  // number token is already consumed, so the error lands after it.
  return std::unexpected(cursor != nullptr ? cursor->place(std::move(*failure)) : std::move(*failure));
}

// Integers are accepted where a double is wanted. Beyond 2^53 the conversion rounds, so
// 9007199254740993 becomes 9007199254740992.
double as_double(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return static_cast<double>(number.unsigned_value);
    case JsonNumber::Kind::Signed: return static_cast<double>(number.signed_value);
    case JsonNumber::Kind::Float: break;
  }
  return number.float_value;
}

// Runs a container body, then closes the container even after a failure
// (as a streaming reader does), so a failure without a position is placed
// after the closing bracket or at what stands there instead.
JsonResult<void> close_after(JsonCursor& cursor, JsonResult<void> body, bool is_object) {
  // The level is given back before the bracket is looked for, so the depth count is restored
  // whether or not the body or the closing succeeds.
  cursor.leave_container();
  auto closed = is_object ? cursor.end_object() : cursor.end_array();
  // The failure of the body wins over one from the closing. For a record read from `{}`, "missing
  // field" arises while `}` is still unconsumed; end_object() then eats it, and the error is
  // placed after the bracket. A body error that has its own position keeps it.
  if (!body) return std::unexpected(cursor.place(std::move(body.error())));
  return closed;
}

}  // namespace

// Names the whole positional form for length errors. If `expected` were "struct P" and there were
// two fields, the text would be "struct P with 2 elements".
std::string JsonRecordDecl::array_text() const {
  return expected + " with " + std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements");
}

// Aliases come before the field's own name, and fields keep their declared order. The "unknown
// field" message lists the keys in this order, so changing it changes text that users see.
std::vector<std::string> JsonRecordDecl::key_list() const {
  std::vector<std::string> keys;
  for (const Field& field : fields) {
    keys.insert(keys.end(), field.aliases.begin(), field.aliases.end());
    keys.push_back(field.name);
  }
  return keys;
}

// A value tree calls null "unit value", as the messages of the scene members read from it
// (timelines, rigs) name it; over text the reader names the token it met, "null".
std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "unit value";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float:
      // The three number types in these cases are the ones number_of() converts, so the optional
      // holds a value here.
      return describe_number(*number_of(value));
    case Type::string:
      return describe_string(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
  }
  // The switch names each value type of the library; this return only gives the function a result
  // after it.
  return "null";
}

JsonError json_invalid_type(const nlohmann::json& found, std::string_view expected) {
  return invalid_type(describe_json_value(found), expected);
}

JsonResult<void> JsonIn::read(std::string& out) {
  if (value_ != nullptr) {
    // The type is tested before get(), which would otherwise throw on a mismatch; failures here
    // are reported through the result.
    if (!value_->is_string()) return std::unexpected(invalid_type(describe_json_value(*value_), "a string"));
    out = value_->get<std::string>();
    return {};
  }
  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != '"') return std::unexpected(text_invalid_type(*cursor_, "a string"));
  auto text = cursor_->parse_string();
  if (!text) return std::unexpected(std::move(text.error()));
  out = std::move(*text);
  return {};
}

JsonResult<void> JsonIn::read(bool& out) {
  if (value_ != nullptr) {
    if (!value_->is_boolean()) return std::unexpected(invalid_type(describe_json_value(*value_), "a boolean"));
    out = value_->get<bool>();
    return {};
  }
  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != 't' && c != 'f') return std::unexpected(text_invalid_type(*cursor_, "a boolean"));
  cursor_->eat();
  // `c` still holds the first letter, which eat() has already passed, so only the rest of the
  // literal is checked. `out` is set after that check, and a misspelt literal leaves it as it was.
  if (auto ok = cursor_->parse_ident(c == 't' ? "rue" : "alse"); !ok) return ok;
  out = c == 't';
  return {};
}

// These overloads differ only in the target type and in the name that messages show after
// "expected". The name must agree with the type, as the range comes from the type alone.
JsonResult<void> JsonIn::read(std::int8_t& out) { return read_integer(value_, cursor_, out, "i8"); }
JsonResult<void> JsonIn::read(std::int16_t& out) { return read_integer(value_, cursor_, out, "i16"); }
JsonResult<void> JsonIn::read(std::int32_t& out) { return read_integer(value_, cursor_, out, "i32"); }
JsonResult<void> JsonIn::read(std::int64_t& out) { return read_integer(value_, cursor_, out, "i64"); }
JsonResult<void> JsonIn::read(std::uint8_t& out) { return read_integer(value_, cursor_, out, "u8"); }
JsonResult<void> JsonIn::read(std::uint16_t& out) { return read_integer(value_, cursor_, out, "u16"); }
JsonResult<void> JsonIn::read(std::uint32_t& out) { return read_integer(value_, cursor_, out, "u32"); }
JsonResult<void> JsonIn::read(std::uint64_t& out) { return read_integer(value_, cursor_, out, "u64"); }

JsonResult<void> JsonIn::read(double& out) {
  auto number = take_number(value_, cursor_, "f64");
  if (!number) return std::unexpected(std::move(number.error()));
  out = as_double(*number);
  return {};
}

JsonResult<void> JsonIn::read(float& out) {
  if (value_ != nullptr) {
    auto number = take_number(value_, cursor_, "f32");
    if (!number) return std::unexpected(std::move(number.error()));
    // A number in a tree is already an integer or a double, so there is no text left to round and
    // the value is narrowed from double.
    out = static_cast<float>(as_double(*number));
    return {};
  }
  // Text is rounded to float directly: going through double could round twice.
  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != '-' && (c < '0' || c > '9')) return std::unexpected(text_invalid_type(*cursor_, "f32"));
  // This bypasses take_number(), which would yield a double; the end-of-input and type checks
  // before it are therefore repeated here.
  auto number = cursor_->parse_number_as_float();
  if (!number) return std::unexpected(std::move(number.error()));
  out = *number;
  return {};
}

JsonResult<void> JsonIn::read(nlohmann::json& out) {
  if (value_ != nullptr) {
    // The tree is borrowed and const, so the caller gets a deep copy. Over text the value is built
    // afresh and moved out, under the nesting limit of parse_value().
    out = *value_;
    return {};
  }
  auto value = cursor_->parse_value();
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// Tells whether the value is null so that a caller can treat it as absent. On false the value
// itself is untouched and the same JsonIn can go on to read it; over text only white space has
// been skipped. The end of the input also gives false, which leaves the EOF error to that next
// read.
JsonResult<bool> JsonIn::read_null() {
  if (value_ != nullptr) return value_->is_null();
  // Once an `n` is seen the token can only be null, so a misspelling is an error and not a false.
  if (cursor_->skip_whitespace() != 'n') return false;
  cursor_->eat();
  if (auto ok = cursor_->parse_ident("ull"); !ok) return std::unexpected(std::move(ok.error()));
  return true;
}

JsonError JsonIn::too_many_elements(std::size_t length, std::size_t expected) const {
  // The wording depends on where the tree came from: four elements for three places give "invalid
  // length 4, expected fewer elements in array", or "invalid length 4, expected 3 elements in
  // sequence" for a value buffered by read_one_of or read_tagged.
  if (!buffered_) return invalid_length(length, "fewer elements in array");
  return invalid_length(length, std::to_string(expected) + (expected == 1 ? " element" : " elements") + " in sequence");
}

// Calls `element` once per item, in order, and stops at the first failure. Over text the callback
// has to consume exactly one value, because next_element() goes on from wherever the cursor was
// left.
JsonResult<void> JsonIn::read_sequence(const std::function<JsonResult<void>(JsonIn&)>& element) {
  if (value_ != nullptr) {
    if (!value_->is_array()) return std::unexpected(invalid_type(describe_json_value(*value_), "a sequence"));
    for (const auto& item : *value_) {
      JsonIn in(item, buffered_);
      if (auto read = element(in); !read) return read;
    }
    return {};
  }
  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != '[') return std::unexpected(text_invalid_type(*cursor_, "a sequence"));
  if (auto entered = cursor_->enter_container(); !entered) return entered;
  // The body returns with `]` still unconsumed, and close_after() eats it. Keeping the loop in a
  // lambda sends its early returns through that closing step as well.
  auto body = [&]() -> JsonResult<void> {
    bool first = true;
    while (true) {
      auto more = cursor_->next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
      JsonIn in(*cursor_);
      if (auto read = element(in); !read) return read;
    }
  };
  return close_after(*cursor_, body(), false);
}

JsonResult<void> JsonIn::read_array(std::size_t length,
                                    const std::function<JsonResult<void>(std::size_t, JsonIn&)>& element) {
  const std::string expected = "an array of length " + std::to_string(length);
  if (value_ != nullptr) {
    if (!value_->is_array()) return std::unexpected(invalid_type(describe_json_value(*value_), expected));
    for (std::size_t i = 0; i < length; ++i) {
      // The size is checked as the elements are read, not up front, so a bad element is reported
      // before a missing one or a surplus, just as over text.
      if (i >= value_->size()) return std::unexpected(invalid_length(i, expected));
      JsonIn in((*value_)[i], buffered_);
      if (auto read = element(i, in); !read) return read;
    }
    if (value_->size() > length) return std::unexpected(too_many_elements(value_->size(), length));
    return {};
  }
  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != '[') return std::unexpected(text_invalid_type(*cursor_, expected));
  if (auto entered = cursor_->enter_container(); !entered) return entered;
  auto body = [&]() -> JsonResult<void> {
    bool first = true;
    // The loop stops after `length` elements without looking for more. A longer array is caught by
    // end_array() in close_after(), so text reports "trailing characters" where a tree reports an
    // invalid length.
    for (std::size_t i = 0; i < length; ++i) {
      auto more = cursor_->next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::unexpected(invalid_length(i, expected));
      JsonIn in(*cursor_);
      if (auto read = element(i, in); !read) return read;
    }
    return {};
  };
  return close_after(*cursor_, body(), false);
}

JsonResult<void> JsonIn::read_map(const std::function<JsonResult<void>(const std::string&, JsonIn&)>& member) {
  if (value_ != nullptr) {
    if (!value_->is_object()) return std::unexpected(invalid_type(describe_json_value(*value_), "a map"));
    // A tree yields its members sorted by key and holds a key once. Text yields them as written,
    // repeats included, so a callback that cares about duplicates has to check for them itself.
    for (const auto& [key, item] : value_->items()) {
      JsonIn in(item, buffered_);
      if (auto read = member(key, in); !read) return read;
    }
    return {};
  }
  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != '{') return std::unexpected(text_invalid_type(*cursor_, "a map"));
  if (auto entered = cursor_->enter_container(); !entered) return entered;
  auto body = [&]() -> JsonResult<void> {
    bool first = true;
    while (true) {
      auto key = cursor_->next_key(first);
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return {};
      // The colon is consumed before the callback runs, so `in` stands at the value in both
      // branches. The key is dereferenced twice below: once for the result and once for the
      // optional, which is empty at `}`.
      if (auto colon = cursor_->object_colon(); !colon) return colon;
      JsonIn in(*cursor_);
      if (auto read = member(**key, in); !read) return read;
    }
  };
  return close_after(*cursor_, body(), true);
}

namespace {

std::optional<std::size_t> find_field(const JsonRecordDecl& record, std::string_view key) {
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const JsonRecordDecl::Field& field = record.fields[i];
    // A name and its aliases lead to the same index, which is how read_member notices a field
    // given under two spellings. If two fields shared a key, the first declared would win.
    if (field.name == key) return i;
    for (const std::string& alias : field.aliases) {
      if (alias == key) return i;
    }
  }
  return std::nullopt;
}

// Reports the first absent field in declared order, whatever the order of the keys in the input.
// Only Required fields fail here; the positional form is stricter, as it lets only Defaulted ones
// be absent.
JsonResult<void> check_required(const JsonRecordDecl& record, const std::vector<bool>& filled) {
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].presence == JsonPresence::Required && !filled[i]) {
      return std::unexpected(data_error("missing field `" + record.fields[i].name + "`"));
    }
  }
  return {};
}

// One key of a record: the field it names, or what to do with an unlisted
// one. `read_value` reads the value into a JsonIn; over text it first
// consumes the ':'.
JsonResult<void> read_member(const JsonRecordDecl& record, void* out, const std::string& key, std::vector<bool>& filled,
                             const std::function<JsonResult<void>(const std::function<JsonResult<void>(JsonIn&)>&)>& with_value) {
  const auto index = find_field(record, key);
  if (!index) {
    // A handler for other keys takes precedence over skip_unknown; with neither, the key is
    // refused before its value is read. Skipping still goes through with_value, since over text
    // the colon and the value must be consumed to reach the next member.
    if (record.other_key) {
      return with_value([&](JsonIn& in) { return record.other_key(out, key, in); });
    }
    if (record.skip_unknown) return with_value([](JsonIn& in) { return in.skip(); });
    return std::unexpected(unknown_field(key, record.key_list()));
  }
  // Duplicates are refused before the second value is read, so the first one stays in place. With
  // a field `a` that has the alias `b`, `{"b":1,"a":2}` fails with "duplicate field `a`".
  if (filled[*index]) return std::unexpected(data_error("duplicate field `" + record.fields[*index].name + "`"));
  if (auto read = with_value([&](JsonIn& in) { return record.fields[*index].read(out, in); }); !read) return read;
  filled[*index] = true;
  return {};
}

}  // namespace

// Fills the object behind `out` from a keyed object or, when the declaration allows array_form,
// from an array whose positions follow the declared fields. `out` is untyped and goes straight to
// the field readers, so it must point to the type that `record` was declared for.
JsonResult<void> JsonIn::read_record(const JsonRecordDecl& record, void* out) {
  std::vector<bool> filled(record.fields.size(), false);
  if (value_ != nullptr) {
    if (value_->is_object()) {
      for (const auto& [key, item] : value_->items()) {
        auto read = read_member(record, out, key, filled, [this, &item](const auto& body) {
          JsonIn in(item, buffered_);
          return body(in);
        });
        if (!read) return read;
      }
      return check_required(record, filled);
    }
    if (!value_->is_array() || !record.array_form) {
      return std::unexpected(invalid_type(describe_json_value(*value_), record.expected));
    }
    // A missing required position is named by its index: the count a
    // positional reader had reached when it found the element missing.
    const std::size_t present = value_->size();
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      if (i >= present) {
        if (record.fields[i].presence == JsonPresence::Defaulted) continue;
        return std::unexpected(invalid_length(i, record.array_text()));
      }
      JsonIn in((*value_)[i], buffered_);
      if (auto read = record.fields[i].read(out, in); !read) return read;
    }
    // The surplus is checked after the fields are read, so a failing field is reported first. Over
    // text the same case is left to end_array().
    if (present > record.fields.size()) return std::unexpected(too_many_elements(present, record.fields.size()));
    return {};
  }

  const int c = cursor_->skip_whitespace();
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c == '{') {
    if (auto entered = cursor_->enter_container(); !entered) return entered;
    auto body = [&]() -> JsonResult<void> {
      bool first = true;
      while (true) {
        auto key = cursor_->next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        // The required check runs inside the body, with `}` still unconsumed, so that
        // close_after() can place a missing field after the bracket.
        if (!*key) return check_required(record, filled);
        // read_member decides whether the value is wanted at all before this lambda eats the
        // colon, so an unknown or duplicate key fails with the cursor still right after the key.
        auto read = read_member(record, out, **key, filled, [this](const auto& read_value) -> JsonResult<void> {
          if (auto colon = cursor_->object_colon(); !colon) return colon;
          JsonIn in(*cursor_);
          return read_value(in);
        });
        if (!read) return read;
      }
    };
    return close_after(*cursor_, body(), true);
  }
  if (c != '[' || !record.array_form) return std::unexpected(text_invalid_type(*cursor_, record.expected));
  if (auto entered = cursor_->enter_container(); !entered) return entered;
  auto body = [&]() -> JsonResult<void> {
    bool first = true;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      auto more = cursor_->next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        // The loop goes on because a later field may not be defaulted. next_element() can be asked
        // again, as it leaves `]` unconsumed and keeps answering false. With three fields of which
        // the last is Defaulted, `[1,2]` is accepted and `[1]` fails with "invalid length 1".
        if (record.fields[i].presence == JsonPresence::Defaulted) continue;
        return std::unexpected(invalid_length(i, record.array_text()));
      }
      JsonIn in(*cursor_);
      if (auto read = record.fields[i].read(out, in); !read) return read;
    }
    return {};
  };
  return close_after(*cursor_, body(), false);
}

// Returns the index in `names` of the variant that is given. Both `"a"` and `{"a":null}` select
// `a`; the object form must have exactly one member.
JsonResult<std::size_t> JsonIn::read_enum(std::span<const std::string_view> names) {
  if (value_ != nullptr) {
    if (value_->is_string()) {
      const std::string& name = value_->get_ref<const std::string&>();
      if (auto index = find_name(names, name)) return *index;
      return std::unexpected(unknown_variant(name, names));
    }
    if (!value_->is_object()) return std::unexpected(invalid_type(describe_json_value(*value_), "string or map"));
    if (value_->size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
    const auto entry = value_->begin();
    const auto index = find_name(names, entry.key());
    if (!index) return std::unexpected(unknown_variant(entry.key(), names));
    // A buffered tree also takes an empty map as the unit value, so `{"a":{}}` selects `a` inside
    // read_one_of or read_tagged but is a type error elsewhere.
    const bool empty_map = buffered_ && entry.value().is_object() && entry.value().empty();
    if (!entry.value().is_null() && !empty_map) {
      return std::unexpected(invalid_type(describe_json_value(entry.value()), "unit"));
    }
    return *index;
  }

  // Over text an enumeration is a string, or an object of one member whose
  // value is null; anything else is not a value where one was expected.
  const auto read_name = [this](std::string_view expected) -> JsonResult<std::string> {
    const int c = cursor_->skip_whitespace();
    if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
    if (c != '"') return std::unexpected(text_invalid_type(*cursor_, expected));
    return cursor_->parse_string();
  };
  const auto variant_index = [&](const std::string& name) -> JsonResult<std::size_t> {
    if (auto index = find_name(names, name)) return *index;
    // The name has just been consumed, so the unknown variant is placed right after its closing
    // quote, before anything else in the object is looked at.
    return std::unexpected(cursor_->place(unknown_variant(name, names)));
  };
  const int c = cursor_->skip_whitespace();
  if (c == '"') {
    auto name = read_name("variant identifier");
    if (!name) return std::unexpected(std::move(name.error()));
    return variant_index(*name);
  }
  if (c == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (c != '{') return std::unexpected(cursor_->peek_error("expected value"));
  if (auto entered = cursor_->enter_container(); !entered) return std::unexpected(std::move(entered.error()));
  // The first thing in the object must be a string, so `{}` fails at `}` with "expected value".
  auto name = read_name("variant identifier");
  if (!name) return std::unexpected(std::move(name.error()));
  auto index = variant_index(*name);
  if (!index) return index;
  if (auto colon = cursor_->object_colon(); !colon) return std::unexpected(std::move(colon.error()));
  const int unit = cursor_->skip_whitespace();
  if (unit == JsonCursor::kEnd) return std::unexpected(eof_value(*cursor_));
  if (unit != 'n') return std::unexpected(text_invalid_type(*cursor_, "unit"));
  cursor_->eat();
  if (auto ok = cursor_->parse_ident("ull"); !ok) return std::unexpected(std::move(ok.error()));
  // The object is closed by hand and not through close_after(), because its closing errors differ
  // from those of end_object(): a second member, as in `{"a":null,"b":null}`, gives "expected
  // value".
  cursor_->leave_container();
  const int close = cursor_->skip_whitespace();
  if (close == '}') {
    cursor_->eat();
    return index;
  }
  if (close == JsonCursor::kEnd) {
    // error() places this after the last consumed byte, which includes white space skipped just
    // before; the same holds for the return below.
    return std::unexpected(cursor_->error("EOF while parsing an object", JsonErrorCategory::Eof));
  }
  return std::unexpected(cursor_->error("expected value"));
}

// Tries the variants in the given order and takes the first that succeeds, so a variant that
// accepts more has to stand after a narrower one. The messages of failed variants are dropped, and
// nothing undoes what they wrote, so a variant should change its target only once it has read
// everything.
JsonResult<void> JsonIn::read_one_of(std::string_view choice,
                                     std::initializer_list<std::function<JsonResult<void>(JsonIn&)>> variants) {
  // Over text the value is read whole first, so that every variant sees it.
  std::optional<nlohmann::json> buffered;
  if (cursor_ != nullptr) {
    // Text that does not parse fails here with its own error, before any variant is tried.
    auto value = cursor_->parse_value();
    if (!value) return std::unexpected(std::move(value.error()));
    buffered = std::move(*value);
  }
  const nlohmann::json& value = buffered ? *buffered : *value_;
  for (const auto& variant : variants) {
    // The flag marks the value as buffered, even when it came from a tree, which selects the other
    // length message and the empty-map rule of read_enum.
    JsonIn in(value, true);
    if (variant(in)) return {};
  }
  return std::unexpected(data_error("data did not match any variant of untagged enum " + std::string(choice)));
}

// Picks the variant by a tag inside the value itself and passes on the remainder. With the tag
// `kind`, `{"kind":"a","x":1}` calls `variant` with the index of `a` and `{"x":1}`; the array
// `["a",1]` does so with `[1]`.
JsonResult<void> JsonIn::read_tagged(std::string_view tag, std::string_view expected,
                                     std::span<const std::string_view> names,
                                     const std::function<JsonResult<void>(std::size_t, JsonIn&)>& variant) {
  std::optional<nlohmann::json> buffered;
  if (cursor_ != nullptr) {
    auto value = cursor_->parse_value();
    if (!value) return std::unexpected(std::move(value.error()));
    buffered = std::move(*value);
  }
  const nlohmann::json& value = buffered ? *buffered : *value_;
  const auto variant_of = [&](const nlohmann::json& name) -> JsonResult<std::size_t> {
    if (!name.is_string()) return std::unexpected(invalid_type(describe_json_value(name), "variant identifier"));
    if (auto index = find_name(names, name.get_ref<const std::string&>())) return *index;
    return std::unexpected(unknown_variant(name.get<std::string>(), names));
  };
  nlohmann::json rest;
  std::size_t index = 0;
  if (value.is_object()) {
    const auto found = value.find(std::string(tag));
    if (found == value.end()) return std::unexpected(data_error("missing field `" + std::string(tag) + "`"));
    auto chosen = variant_of(*found);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    index = *chosen;
    rest = value;
    // The tag is taken out so that a variant read as a record does not meet it as an unknown
    // field. The removal works on a copy, since the source may be the caller's const tree.
    rest.erase(std::string(tag));
  } else if (value.is_array()) {
    // An empty array has no tag element, so it gets the same message as an object without the tag.
    if (value.empty()) return std::unexpected(data_error("missing field `" + std::string(tag) + "`"));
    auto chosen = variant_of(value[0]);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    index = *chosen;
    rest = nlohmann::json::array();
    // The remaining elements move down by one, so the positions in the variant's own array form
    // count from zero.
    for (std::size_t i = 1; i < value.size(); ++i) rest.push_back(value[i]);
  } else {
    return std::unexpected(invalid_type(describe_json_value(value), expected));
  }
  // `rest` lives only until this function returns, so `variant` must finish reading inside the
  // call and not keep `in`.
  JsonIn in(rest, true);
  return variant(index, in);
}

JsonResult<void> JsonIn::skip() {
  // A tree has no reading position, so ignoring a value takes no work. Text must be moved past it,
  // and a malformed value still fails there.
  if (cursor_ == nullptr) return {};
  return cursor_->skip_value();
}

// Has the shape of a record's handler for unlisted keys: it stores the value whole under its key.
// Such keys bypass the duplicate check of read_member, so over text a repeated key keeps its last
// value.
JsonResult<void> read_json_extra(JsonIn& in, const std::string& key, std::map<std::string, nlohmann::json>& extra) {
  nlohmann::json value;
  if (auto read = in.read(value); !read) return read;
  extra.insert_or_assign(key, std::move(value));
  return {};
}

// Runs `body` on the text and then requires that nothing but white space is left, so `body` must
// consume the whole top value. The cursor lives on this stack frame, and the JsonIn may not
// outlive the call. A failure of `body` is returned unchanged, without checking the rest.
JsonResult<void> read_json_text(std::string_view text, const std::function<JsonResult<void>(JsonIn&)>& body) {
  JsonCursor cursor(text);
  JsonIn in(cursor);
  if (auto read = body(in); !read) return read;
  return cursor.finish();
}

}  // namespace kav
