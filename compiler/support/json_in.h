#pragma once
// JsonIn: one JSON value about to be read into a typed field, either from a
// parsed value tree or straight from JSON text. Record readers (see
// json_record.h for the declarative form) are written once against this
// class and then work in both modes:
//
// - over a value tree (`JsonIn(value)`), keys come in byte order, a key can
//   occur only once, and failures carry no position;
// - over text (`JsonIn(cursor)`), keys come in document order, a repeated
//   key is a "duplicate field", and failures end in " at line L column C"
//   at the place a streaming reader stops.
//
// Failure texts (the found value is described as "boolean `true`",
// "integer `5`", "floating point `1000.0`", "string \"x\"", "sequence" or
// "map"; null is "unit value" over a value tree and "null" over text):
//   invalid type: <found>, expected <what>      wrong JSON type
//   invalid value: <found>, expected <what>     integer out of the field's range
//   invalid length N, expected <what>           array too short: N is the position
//                                               of the first missing required field
//                                               (its element count for a record that
//                                               asks so)
//   invalid length N, expected fewer elements in array
//                                               array too long: N is its length
//                                               ("expected K elements in sequence"
//                                               inside a buffered choice)
//   unknown field `k`, expected `a` or `b`      (one of `a`, `b`, `c` for three
//                                               or more; "there are no fields")
//   duplicate field `k` / missing field `k`
//   unknown variant `v`, expected one of ...
//   data did not match any variant of untagged enum <Name>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/json.h"
// Complete, so that constructing from a value tree never weighs the tree's
// conversions against the cursor constructor with an incomplete type.
#include "compiler/support/json_cursor.h"

namespace kav {

class JsonIn;

/// How a record treats a field whose key is absent.
enum class JsonPresence {
  Required,   ///< absent key: "missing field `k`"; absent array position: invalid length
  Optional,   ///< absent key: the field stays empty; the array form still needs the position
  Defaulted,  ///< absent key or absent trailing array position: the field keeps its default
};

/// One record type, with its readers erased to plain functions over `void*`
/// (the record object). Built by JsonRecord<T> (json_record.h); usable by
/// hand as well.
struct JsonRecordDecl {
  struct Field {
    std::string name;                  ///< main key, named by "duplicate field" and "missing field"
    std::vector<std::string> aliases;  ///< further keys that fill the same field
    JsonPresence presence = JsonPresence::Required;
    std::function<JsonResult<void>(void* record, JsonIn& in)> read;
  };
  std::string expected;  ///< "struct Clip": the expected text of type failures
  std::vector<Field> fields;
  bool array_form = true;     ///< also accept [field0, field1, ...] in declared order
  bool skip_unknown = false;  ///< skip unlisted keys instead of failing
  /// When set, unlisted keys go here (document order; a later one replaces).
  std::function<JsonResult<void>(void* record, const std::string& key, JsonIn& in)> other_key;

  /// "struct Clip with 8 elements" (singular for one field).
  [[nodiscard]] std::string array_text() const;
  /// Every accepted key in declared order, each field's aliases before it.
  [[nodiscard]] std::vector<std::string> key_list() const;
};

class JsonIn {
 public:
  /// Reads from a value tree, which is borrowed.
  explicit JsonIn(const nlohmann::json& value) : value_(&value) {}
  /// Reads the next value of a text; the cursor is borrowed and advanced.
  explicit JsonIn(JsonCursor& cursor) : cursor_(&cursor) {}
  JsonIn(const JsonIn&) = delete;
  JsonIn& operator=(const JsonIn&) = delete;

  [[nodiscard]] bool from_text() const { return cursor_ != nullptr; }

  JsonResult<void> read(std::string& out);  ///< "a string"
  JsonResult<void> read(bool& out);         ///< "a boolean"
  JsonResult<void> read(std::int8_t& out);  ///< "i8"; an integer token only (1.0 fails)
  JsonResult<void> read(std::int16_t& out);
  JsonResult<void> read(std::int32_t& out);
  JsonResult<void> read(std::int64_t& out);
  JsonResult<void> read(std::uint8_t& out);
  JsonResult<void> read(std::uint16_t& out);
  JsonResult<void> read(std::uint32_t& out);
  JsonResult<void> read(std::uint64_t& out);
  JsonResult<void> read(double& out);  ///< "f64"; any number, integers converted
  JsonResult<void> read(float& out);   ///< "f32"
  JsonResult<void> read(nlohmann::json& out);  ///< anything, null included

  /// True (and the null consumed) when the value is null; false otherwise,
  /// with nothing consumed. Optional fields read null as empty this way.
  JsonResult<bool> read_null();
  /// An array of any length ("a sequence"), one call per element.
  JsonResult<void> read_sequence(const std::function<JsonResult<void>(JsonIn& element)>& element);
  /// An array of exactly `length` elements ("an array of length N").
  JsonResult<void> read_array(std::size_t length,
                              const std::function<JsonResult<void>(std::size_t index, JsonIn& element)>& element);
  /// An object of any keys ("a map"), one call per member; over text a
  /// repeated key is simply read again.
  JsonResult<void> read_map(const std::function<JsonResult<void>(const std::string& key, JsonIn& value)>& member);
  /// A record: object form (or array form) by the declaration's rules.
  JsonResult<void> read_record(const JsonRecordDecl& record, void* out);
  /// A unit enumeration: "name" or {"name": null}; gives the index in `names`.
  JsonResult<std::size_t> read_enum(std::span<const std::string_view> names);
  /// Tries each variant in order on the same value; the first that reads
  /// wins. Variants must write their output only when they succeed. When
  /// all fail: "data did not match any variant of untagged enum <choice>".
  JsonResult<void> read_one_of(std::string_view choice,
                               std::initializer_list<std::function<JsonResult<void>(JsonIn& value)>> variants);
  /// An internally tagged choice: an object whose key `tag` names the variant
  /// (the rest of the object is the variant's record), or an array whose
  /// first element is the tag. `expected` is e.g. "internally tagged enum
  /// ConstraintDef"; `variant` reads the rest for the chosen index.
  JsonResult<void> read_tagged(std::string_view tag, std::string_view expected,
                               std::span<const std::string_view> names,
                               const std::function<JsonResult<void>(std::size_t index, JsonIn& rest)>& variant);
  /// Reads and drops one value.
  JsonResult<void> skip();

 private:
  // A value inside a tagged or untagged choice, which the reader held whole
  // before choosing: there an overlong array says how many elements were
  // read, and a unit may be written as an empty object as well as null.
  JsonIn(const nlohmann::json& value, bool buffered) : value_(&value), buffered_(buffered) {}
  [[nodiscard]] JsonError too_many_elements(std::size_t length, std::size_t expected) const;

  const nlohmann::json* value_ = nullptr;
  JsonCursor* cursor_ = nullptr;
  bool buffered_ = false;
};

/// The found-value description of a value: "integer `5`", "map", "unit value", ...
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);
/// "invalid type: <found>, expected <expected>", without a position.
[[nodiscard]] JsonError json_invalid_type(const nlohmann::json& found, std::string_view expected);

/// Reads one whole JSON text with `body`; only white space may follow.
/// Syntax errors and the failures of records carry their position.
JsonResult<void> read_json_text(std::string_view text, const std::function<JsonResult<void>(JsonIn& in)>& body);

}  // namespace kav
