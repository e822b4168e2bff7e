#pragma once
// A YAML document as our own value tree. Mappings keep document order; plain
// scalars are resolved by the YAML 1.2 core schema (so 010 stays a string
// and yes is not a boolean); tags are kept beside the value they mark.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kav {

struct YamlValue {
  enum class Kind : std::uint8_t { Null, Bool, Integer, Float, String, Sequence, Mapping };

  Kind kind = Kind::Null;
  std::string tag;          ///< the explicit tag as written out in full, or empty
  bool boolean = false;     ///< Bool
  __int128 integer = 0;     ///< Integer (anything up to 128 bits)
  double number = 0.0;      ///< Float
  std::string text;         ///< String
  std::vector<YamlValue> items;                           ///< Sequence
  std::vector<std::pair<YamlValue, YamlValue>> entries;   ///< Mapping, document order

  // Defined in the .cpp: the implicit ones would instantiate std::pair of
  // this still-incomplete type, which clang refuses.
  YamlValue();
  YamlValue(const YamlValue&);
  YamlValue(YamlValue&&) noexcept;
  YamlValue& operator=(const YamlValue&);
  YamlValue& operator=(YamlValue&&) noexcept;
  ~YamlValue();

  [[nodiscard]] bool is_string() const { return kind == Kind::String; }
  [[nodiscard]] bool is_mapping() const { return kind == Kind::Mapping; }
  /// The value of the mapping entry whose key is the string `key`, or null.
  [[nodiscard]] const YamlValue* find(std::string_view key) const;
};

/// Structural equality; tags do not take part.
[[nodiscard]] bool yaml_equal(const YamlValue& a, const YamlValue& b);

/// The YAML reader's error: what is wrong and, where known, the one-based
/// line and column of the place.
struct YamlError {
  std::string description;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool has_position = false;

  /// The description, with " at line L column C" where the place is known.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const YamlError&, const YamlError&) = default;
};

/// Reads one YAML document; an empty text is a null document.
[[nodiscard]] std::expected<YamlValue, YamlError> parse_yaml(std::string_view text);

/// How a value is named in "invalid type" messages: "integer `5`",
/// "string \"x\"", "boolean `true`", "sequence", "map", "unit value", ...
[[nodiscard]] std::string yaml_value_description(const YamlValue& value);

}  // namespace kav
