/*
 * Proposes corrections for property values that do not fit their descriptor. repair_property_value
 * picks a helper by property kind and wraps its result as a suggestion; a helper returns nullopt
 * when it finds no fitting replacement. Replacements are JSON text ready to paste, so strings are
 * quoted on the way out. property_help_text covers cases where advice in words is given instead of
 * a value. The functions keep no state between calls.
 */
#include "compiler/repair/repair.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

// Names must be lower case, because repair_color lower-cases the input before comparing. The
// colour is `#` and upper-case hex digits, with an alpha byte last when there are nine characters.
struct NamedColor {
  std::string_view name;
  std::string_view color;
};

// clang-format off
inline constexpr std::array<NamedColor, 28> kNamedColors{{
    {"black", "#000000"}, {"white", "#FFFFFF"}, {"red", "#FF0000"}, {"lime", "#00FF00"},
    {"green", "#008000"}, {"blue", "#0000FF"}, {"yellow", "#FFFF00"}, {"cyan", "#00FFFF"},
    {"aqua", "#00FFFF"}, {"magenta", "#FF00FF"}, {"fuchsia", "#FF00FF"}, {"navy", "#000080"},
    {"pink", "#FFC0CB"}, {"gold", "#FFD700"}, {"silver", "#C0C0C0"}, {"gray", "#808080"},
    {"grey", "#808080"}, {"darkgray", "#A9A9A9"}, {"darkgrey", "#A9A9A9"},
    {"lightgray", "#D3D3D3"}, {"lightgrey", "#D3D3D3"}, {"maroon", "#800000"},
    {"olive", "#808000"}, {"purple", "#800080"}, {"teal", "#008080"}, {"orange", "#FFA500"},
    {"brown", "#A52A2A"}, {"transparent", "#00000000"},
}};
// clang-format on

static_assert([] {
  // Seven characters are `#` and three bytes, nine add the alpha byte. A malformed row stops the
  // build.
  for (const NamedColor& row : kNamedColors)
    if (row.name.empty() || (row.color.size() != 7 && row.color.size() != 9)) return false;
  return true;
}());

std::string json_string_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Braced initialisers are evaluated left to right, so the message is built from the text before
// the text is moved away.
Suggestion use_replacement(std::string replacement) {
  return Suggestion{"Use " + replacement, std::move(replacement)};
}

// Writes the high digit first and uses only the low eight bits: 165 is 10 * 16 + 5 and gives `A5`.
void append_hex_byte(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[(value >> 4) & 0xF]);
  out.push_back(kDigits[value & 0xF]);
}

// Keeps empty pieces, so `a,,b` gives three and an empty text gives one. The pieces are views into
// `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::optional<std::string> repair_bool(const nlohmann::json& value) {
  // True for signed and unsigned storage alike, so each comparison reads the value in its stored
  // type. Only 0 and 1 have a boolean meaning; a float such as 1.0 gets no repair.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() == 0 : value.get<std::int64_t>() == 0)
      return "false";
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() == 1 : value.get<std::int64_t>() == 1)
      return "true";
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const std::string t = to_ascii_lowercase(trim_white_space(value.get_ref<const std::string&>()));
  if (t == "true" || t == "yes" || t == "on") return "true";
  if (t == "false" || t == "no" || t == "off") return "false";
  return std::nullopt;
}

// "rgb(r, g, b)" or "rgba(r, g, b, a)" with a in 0..1, already lower-cased.
std::optional<std::string> repair_functional_color(std::string_view t) {
  std::string_view inner;
  std::size_t wanted = 0;
  if (t.size() >= 6 && t.starts_with("rgba(") && t.ends_with(")")) {
    // Six characters go: the five of `rgba(` and the closing parenthesis.
    inner = t.substr(5, t.size() - 6);
    wanted = 4;
  } else if (t.size() >= 5 && t.starts_with("rgb(") && t.ends_with(")")) {
    inner = t.substr(4, t.size() - 5);
    wanted = 3;
  } else {
    return std::nullopt;
  }
  std::vector<std::string_view> pieces = split(inner, ',');
  // An exact count also makes the index 3 below valid in the four-part form.
  if (pieces.size() != wanted) return std::nullopt;
  std::string out = "#";
  for (std::size_t i = 0; i < 3; ++i) {
    auto channel = parse_int<std::uint8_t>(trim_white_space(pieces[i]));
    if (!channel) return std::nullopt;
    append_hex_byte(out, *channel);
  }
  if (wanted == 4) {
    auto alpha = parse_float<double>(trim_white_space(pieces[3]));
    if (!alpha || *alpha < 0.0 || *alpha > 1.0) return std::nullopt;
    // An alpha of 0.5 gives 127.5, rounds to 128 and is written as `80`, so `rgba(255, 0, 0, 0.5)`
    // becomes `#FF000080`.
    const double scaled = std::round(*alpha * 255.0);
    // NaN passes the range test above; "not at least 0" covers it.
    const unsigned byte = !(scaled >= 0.0) ? 0u : scaled > 255.0 ? 255u : static_cast<unsigned>(scaled);
    append_hex_byte(out, byte);
  }
  return out;
}

// Tries names, then short hex, then the functional forms. The result is not yet quoted; the caller
// does that.
std::optional<std::string> repair_color(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string_view s = trim_white_space(value.get_ref<const std::string&>());
  const std::string t = to_ascii_lowercase(s);
  for (const NamedColor& row : kNamedColors)
    if (row.name == t) return std::string(row.color);
  // front() below needs at least one character.
  if (s.empty()) return std::nullopt;
  // Four characters are `#` and three digits, five add an alpha digit. Each digit is doubled, so
  // `#f0a` becomes `#FF00AA`.
  if (s.front() == '#' && (s.size() == 4 || s.size() == 5)) {
    bool all_hex = true;
    for (char c : s.substr(1)) all_hex = all_hex && is_hex_digit(c);
    if (all_hex) {
      std::string out = "#";
      for (char c : s.substr(1)) {
        out.push_back(to_ascii_upper(c));
        out.push_back(to_ascii_upper(c));
      }
      return out;
    }
  }
  return repair_functional_color(t);
}

std::optional<std::string> repair_enum(const PropertyDescriptor& descriptor,
                                       const nlohmann::json& value) {
  if (!value.is_string() || descriptor.choices.empty()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  auto found = suggest_name(text, descriptor.choices, enum_value_aliases());
  // The spelling as written gets the first try; lower case is used only when that finds nothing.
  if (!found) found = suggest_name(to_ascii_lowercase(text), descriptor.choices, enum_value_aliases());
  if (!found) return std::nullopt;
  return json_string_text(*found);
}

// Accepts whole floats and integer strings: 3.0 gives `3`, 2.5 gives nothing. A result outside the
// descriptor's bounds is dropped, not clamped, so a suggestion never breaks them.
std::optional<std::string> repair_int(const PropertyDescriptor& descriptor,
                                      const nlohmann::json& value) {
  std::int64_t i = 0;
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // 2^63 is exact in a double; the upper end is exclusive.
    if (!std::isfinite(v) || std::trunc(v) != v || v < -9223372036854775808.0 ||
        v >= 9223372036854775808.0)
      return std::nullopt;
    // The checks above keep the value inside the 64-bit range; outside it this cast would be
    // undefined.
    i = static_cast<std::int64_t>(v);
  } else if (value.is_string()) {
    auto parsed = parse_int<std::int64_t>(trim_white_space(value.get_ref<const std::string&>()));
    if (!parsed) return std::nullopt;
    i = *parsed;
  } else {
    return std::nullopt;  // integers are no type error; other types have no repair
  }
  if (descriptor.minimum && i < *descriptor.minimum) return std::nullopt;
  if (descriptor.maximum && i > *descriptor.maximum) return std::nullopt;
  return std::to_string(i);
}

std::optional<std::string> repair_number(const PropertyDescriptor& descriptor,
                                         const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  auto parsed = parse_float<double>(trim_white_space(value.get_ref<const std::string&>()));
  // JSON has no spelling for infinity or NaN.
  if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
  if (descriptor.number_minimum && *parsed < *descriptor.number_minimum) return std::nullopt;
  if (descriptor.number_maximum && *parsed > *descriptor.number_maximum) return std::nullopt;
  return format_json_double(*parsed);
}

std::optional<std::string> repair_string_list(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // Only a text with line breaks is taken as a list. Empty lines are kept as items, so `a\nb\n`
  // gives `["a","b",""]`.
  if (text.find('\n') == std::string::npos) return std::nullopt;
  nlohmann::json array = nlohmann::json::array();
  for (std::string_view piece : split(text, '\n')) array.push_back(std::string(piece));
  return write_json(array, JsonStyle::Compact);
}

std::optional<std::string> identifier_help(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& untrimmed = value.get_ref<const std::string&>();
  const std::string n = normalize_name(trim_white_space(untrimmed));
  std::string r;
  // Turns each run of other characters into one underscore: `my name!` in `n` becomes `my_name_`,
  // and the trailing underscore is cut off below.
  for (std::size_t pos = 0; pos < n.size();) {
    const char c = n[pos];
    const bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_';
    if (ascii_word) {
      r.push_back(c);
      ++pos;
      continue;
    }
    // Steps over a whole code point, so a multi-byte character is never split.
    pos += decode_utf8(n, pos).length;
    if (r.empty() || r.back() != '_') r.push_back('_');
  }
  const std::size_t first = r.find_first_not_of('_');
  // Nothing but underscores, or nothing at all, leaves no name to offer. Past this point `r` is
  // not empty.
  if (first == std::string::npos) return std::nullopt;
  r = r.substr(first, r.find_last_not_of('_') - first + 1);
  const char head = r.front();
  // A name must start with a letter, so `1st` gets no help. Comparing with the untrimmed text
  // means that surrounding white space alone still counts as a difference.
  if (!((head >= 'a' && head <= 'z') || (head >= 'A' && head <= 'Z')) || r == untrimmed)
    return std::nullopt;
  return "Use identifier `" + r + "` and update its references together";
}

}  // namespace

std::optional<Suggestion> repair_property_value(const PropertyDescriptor& descriptor,
                                                const nlohmann::json& value) {
  std::optional<std::string> replacement;
  switch (descriptor.kind) {
    case PropertyKind::Bool: replacement = repair_bool(value); break;
    case PropertyKind::Color:
      // Colours arrive as bare text and must be quoted here; the other helpers already return
      // JSON.
      if (auto color = repair_color(value)) replacement = json_string_text(*color);
      break;
    case PropertyKind::Enum: replacement = repair_enum(descriptor, value); break;
    case PropertyKind::Int: replacement = repair_int(descriptor, value); break;
    case PropertyKind::Number: replacement = repair_number(descriptor, value); break;
    case PropertyKind::StringList: replacement = repair_string_list(value); break;
    default: break;
  }
  if (!replacement) return std::nullopt;
  return use_replacement(std::move(*replacement));
}

std::optional<std::string> accepted_number_text(const PropertyDescriptor& descriptor) {
  // Generic over the bound type, with `text` formatting it, so integers and doubles share one
  // wording. Bounds 0 and 100 give `an integer in 0..=100`, a lone maximum `an integer <= 100`,
  // and no bounds just the kind.
  const auto bounded = [](std::string kind, const auto& minimum, const auto& maximum, const auto& text) {
    if (minimum && maximum) return kind + " in " + text(*minimum) + "..=" + text(*maximum);
    if (maximum) return kind + " <= " + text(*maximum);
    if (minimum) return kind + " >= " + text(*minimum);
    return kind;
  };
  const auto integer = [](std::int64_t v) { return std::to_string(v); };
  const auto number = [](double v) { return format_json_double(v); };
  switch (descriptor.kind) {
    case PropertyKind::Int: return bounded("an integer", descriptor.minimum, descriptor.maximum, integer);
    case PropertyKind::Number:
      return bounded("a number", descriptor.number_minimum, descriptor.number_maximum, number);
    default: return std::nullopt;
  }
}

std::optional<std::string> property_help_text(const PropertyDescriptor& descriptor,
                                              const nlohmann::json& value) {
  switch (descriptor.kind) {
    case PropertyKind::Identifier: return identifier_help(value);
    case PropertyKind::Int: {
      if (!json_int64(value) || (!descriptor.minimum && !descriptor.maximum)) return std::nullopt;
      // The kind is Int here, for which accepted_number_text always returns a text, so the
      // dereference holds.
      return "Use " + *accepted_number_text(descriptor);
    }
    case PropertyKind::IntList:
      // Unsigned storage is tested first because a value above the signed range could turn
      // negative when read as int64_t. A single count such as 60 gets the advice, a negative
      // number does not.
      if (descriptor.name == "points" && value.is_number_integer() &&
          (value.is_number_unsigned() || value.get<std::int64_t>() >= 0))
        return "The initial array sets the fixed capacity; author that many samples, e.g. [0, 0, 0]";
      return std::nullopt;
    case PropertyKind::Path:
      if (descriptor.name == "font" && value.is_number())
        return "`font` selects a TTF/OTF file; use `font_size` for the pixel size";
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace kav
