// Whether a property value fits its kind and bounds. A rejected value gives one
// "KAVC-RS-SCHEMA-FIELD" with a repair or help suggestion, placed on the value
// as written; series colours of chart_series are reported one by one first.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/repair/repair.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {


// The string test has to come first: get_ref throws on a value of another type, and && stops a
// number or null before it gets there.
bool is_identifier_text(const nlohmann::json& value) {
  return value.is_string() && is_identifier(value.get_ref<const std::string&>());
}

// An empty array passes because no element fails the predicate, so [] fits the kinds tested
// through here. A value that is no array fails without the predicate being called.
bool all_of_array(const nlohmann::json& value, auto predicate) {
  return value.is_array() && std::all_of(value.begin(), value.end(), predicate);
}

// A fraction has no int64 form even when it is whole: 3.0 is refused, as is 9223372036854775808,
// one above the largest int64.
bool is_int64(const nlohmann::json& value) { return json_int64(value).has_value(); }

// Takes an array of integer pairs, an object holding just a points array, or an object with a
// string preset. [[1, 2], [3, -4]] passes, while [[1, 2, 3]] fails on the pair's size.
bool accepts_point_list(const nlohmann::json& value) {
  if (value.is_array())
    return all_of_array(value, [](const nlohmann::json& pair) {
      return pair.is_array() && pair.size() == 2 && is_int64(pair[0]) && is_int64(pair[1]);
    });
  if (!value.is_object()) return false;
  // The elements of points are not looked at, so {"points": ["x"]} passes. With a second key
  // beside it the object has to qualify as a preset instead. The contains test must precede the
  // lookup, since operator[] on a const object needs an existing key.
  if (value.size() == 1 && value.contains("points") && value["points"].is_array()) return true;
  const nlohmann::json* preset = json_member(value, "preset");
  if (preset == nullptr || !preset->is_string()) return false;
  // Both members may be absent, but one that is written must be an integer: "tilt": 0.5 refuses
  // the value. Other keys beside them are ignored.
  for (std::string_view key : {"strength", "tilt"}) {
    const nlohmann::json* member = json_member(value, key);
    if (member != nullptr && !is_int64(*member)) return false;
  }
  return true;
}

// The spelling of a colour is not judged here: a string such as "red" passes, because
// check_series_colors has already reported it and refusing it again would give a second finding. A
// colour that is no string does fail here.
bool accepts_chart_series(const nlohmann::json& value) {
  return all_of_array(value, [](const nlohmann::json& series) {
    if (!series.is_object()) return false;
    const nlohmann::json* points = json_member(series, "points");
    if (points == nullptr || !points->is_array()) return false;
    for (std::string_view key : {"name", "color"}) {
      const nlohmann::json* member = json_member(series, key);
      if (member != nullptr && !member->is_string()) return false;
    }
    return true;
  });
}

// The descriptor's bounds count for Int and Number only; the elements of an IntList or NumberList
// are not held to them. An Enum without choices refuses every value.
bool accepts(const PropertyDescriptor& d, const nlohmann::json& value) {
  switch (d.kind) {
    case PropertyKind::Bool: return value.is_boolean();
    case PropertyKind::Color: return is_color_literal(value);
    case PropertyKind::Enum:
      return value.is_string() && std::find(d.choices.begin(), d.choices.end(),
                                            value.get_ref<const std::string&>()) != d.choices.end();
    case PropertyKind::Identifier: return is_identifier_text(value);
    case PropertyKind::Int: {
      std::optional<std::int64_t> v = json_int64(value);
      // Both bounds are inclusive and a missing one sets no limit. The test of v guards the
      // dereferences after it.
      return v && (!d.minimum || *v >= *d.minimum) && (!d.maximum || *v <= *d.maximum);
    }
    case PropertyKind::IntList: return all_of_array(value, is_int64);
    case PropertyKind::PointList: return accepts_point_list(value);
    case PropertyKind::Number: {
      // An integer counts as a number too: 1 is compared as 1.0 and so meets a number_maximum of
      // 1.0.
      if (!value.is_number()) return false;
      const double v = value.get<double>();
      return (!d.number_minimum || v >= *d.number_minimum) &&
             (!d.number_maximum || v <= *d.number_maximum);
    }
    case PropertyKind::NumberList:
      return all_of_array(value, [](const nlohmann::json& e) { return e.is_number(); });
    case PropertyKind::Path:
    case PropertyKind::String: return value.is_string();
    case PropertyKind::StringList:
      return all_of_array(value, [](const nlohmann::json& e) { return e.is_string(); });
    case PropertyKind::StringMatrix:
      return all_of_array(value, [](const nlohmann::json& row) {
        return all_of_array(row, [](const nlohmann::json& e) { return e.is_string(); });
      });
    case PropertyKind::ActionList: return value.is_array();
    case PropertyKind::ChartSeries: return accepts_chart_series(value);
  }
  // The switch has no default, so only a kind without a case of its own gets here, and it is
  // refused.
  return false;
}

// Runs before the shape of the value is known, so it picks out just the colours it can judge and
// leaves the rest to accepts.
void check_series_colors(const OptionalPath& file, const SceneText& text, std::uint32_t index,
                         const PropertyDescriptor& descriptor, const nlohmann::json& value,
                         std::vector<Diagnostic>& diagnostics) {
  if (!value.is_array()) return;
  const PropertyDescriptor color_descriptor{.name = "color", .kind = PropertyKind::Color, .doc = {}};
  for (std::size_t k = 0; k < value.size(); ++k) {
    const nlohmann::json* color = json_member(value[k], "color");
    // A missing colour is allowed and one that is no string is refused by accepts_chart_series, so
    // neither gets a finding here.
    if (color == nullptr || !color->is_string() || is_color_literal(*color)) continue;
    const std::string path = "$.objects[" + std::to_string(index) + "]." +
                             std::string(descriptor.name) + "[" + std::to_string(k) + "].color";
    Diagnostic diagnostic = make_diagnostic(
        kSchemaFieldCode, path + ": invalid color value; expected #RRGGBB or #RRGGBBAA");
    diagnostic = diagnostic_with_path(std::move(diagnostic), path);
    diagnostic.object_index = index;
    if (auto repair = repair_property_value(color_descriptor, *color))
      diagnostic = diagnostic_with_suggestion(std::move(diagnostic), std::move(*repair));
    // The same place as path, one segment per step with the array indices as text: "objects", "0",
    // "series", "0", "color".
    const std::string segments[] = {"objects", std::to_string(index), std::string(descriptor.name),
                                    std::to_string(k), "color"};
    // The range must be set before the next call, which is given the diagnostic alone and needs it
    // to decide whether a replacement has a place to go.
    diagnostic.range = json_path_text_range(text, segments, true);
    drop_replacements_without_range(diagnostic);
    diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
  }
}

}  // namespace

// Integers from 0 to 4294967295 pass, the span of 32 bits; -1 and 4294967296 do not. A fraction
// such as 1.5 is no integer, falls through to the string test and fails there.
bool is_color_literal(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    const std::optional<std::uint64_t> v = json_uint64(value);
    return v && *v <= 0xFFFFFFFFull;
  }
  return value.is_string() && is_color_text(value.get_ref<const std::string&>());
}

// Appends to diagnostics and adds nothing for a value that fits. Chart series can be reported at
// both stages: a misspelt colour string gives its own finding, and a fault of shape elsewhere in
// the same value adds one for the whole.
void check_property_value(const OptionalPath& file, const SceneText& text, std::uint32_t index,
                          const PropertyDescriptor& descriptor, const nlohmann::json& value,
                          std::vector<Diagnostic>& diagnostics) {
  if (descriptor.kind == PropertyKind::ChartSeries)
    check_series_colors(file, text, index, descriptor, value, diagnostics);
  if (accepts(descriptor, value)) return;

  std::string message = "$.objects[" + std::to_string(index) + "]." + std::string(descriptor.name) +
                        ": invalid " + std::string(property_kind_name(descriptor.kind)) + " value";
  // A refusal says what is accepted and, for a plain value, what was written.
  const std::string got = value.is_primitive() ? ", got " + write_json(value, JsonStyle::Compact) : "";
  if (descriptor.kind == PropertyKind::Enum) {
    message += "; expected one of ";
    for (std::size_t i = 0; i < descriptor.choices.size(); ++i) {
      if (i > 0) message += ", ";
      message += quote_name(descriptor.choices[i]);
    }
    message += got;
  } else if (descriptor.kind == PropertyKind::Color) {
    message += "; expected #RRGGBB or #RRGGBBAA" + got;
  }
  // A number is refused for its range as often as for its form.
  if (std::optional<std::string> accepted = accepted_number_text(descriptor)) message += "; expected " + *accepted + got;
  Diagnostic diagnostic = make_diagnostic(kSchemaFieldCode, std::move(message));
  // A repair wins over help text, which is asked for only when no repair is found, so this finding
  // gets at most one suggestion here.
  if (auto repair = repair_property_value(descriptor, value)) {
    diagnostic = diagnostic_with_suggestion(std::move(diagnostic), std::move(*repair));
  } else if (auto help = property_help_text(descriptor, value)) {
    diagnostic = diagnostic_with_suggestion(std::move(diagnostic), suggestion_hint(*help));
  }
  // The value step works on the diagnostic the field step returns, so their order matters. With an
  // empty text the finding still carries path, object index and property, but no range, and its
  // replacement is reduced to a hint.
  diagnostic = place_on_object_field(text, index, descriptor.name, std::move(diagnostic));
  place_on_object_value(text, index, descriptor.name, diagnostic);
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

}  // namespace kav
