#include "compiler/support/json_access.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace kav {

namespace {

using ObjectMembers = nlohmann::json::object_t;

// Byte order, as the members' map orders its keys; most names differ in their first bytes.
int compare_key(const std::string& name, std::string_view key) {
  const std::size_t common = std::min(name.size(), key.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(key[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return name.size() < key.size() ? -1 : (name.size() > key.size() ? 1 : 0);
}

#if defined(__GLIBCXX__)
// The compile asks scene objects of a handful of members for many names each, most of them
// absent. The map's own search goes through an out-of-line comparison per level, and a walk
// in order through an out-of-line step per member; this descends libstdc++'s tree directly
// with the comparison inlined, and so answers in a few loads per level.
const nlohmann::json* find_member(const ObjectMembers& members, std::string_view key) {
  using Node = std::_Rb_tree_node<ObjectMembers::value_type>;
  const std::_Rb_tree_node_base* node = members.end()._M_node->_M_parent;  // the root
  while (node != nullptr) {
    const ObjectMembers::value_type& entry = *static_cast<const Node*>(node)->_M_valptr();
    const int order = compare_key(entry.first, key);
    if (order == 0) return &entry.second;
    node = order < 0 ? node->_M_right : node->_M_left;
  }
  return nullptr;
}
#else
const nlohmann::json* find_member(const ObjectMembers& members, std::string_view key) {
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}
#endif

}  // namespace

const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key) {
  // get_ptr answers nullptr for a value of another kind, where get_ref would need a throw path
  // (and a stack frame for it) in a function that runs for almost every member the compile reads.
  const ObjectMembers* members = value.get_ptr<const ObjectMembers*>();
  return members == nullptr ? nullptr : find_member(*members, key);
}

bool json_has_member(const nlohmann::json& value, std::string_view key) {
  return json_member(value, key) != nullptr;
}

namespace {

/// The reader keeps `-0` as a double (-0.0): written without fraction or exponent, it is the
/// integer 0. The value no longer shows how it was written, so `-0.0` counts as well.
bool is_negative_zero(const nlohmann::json& value) {
  return value.is_number_float() && value.get<double>() == 0.0 && std::signbit(value.get<double>());
}

}  // namespace

std::optional<std::int64_t> json_int64(const nlohmann::json& value) {
  if (is_negative_zero(value)) return 0;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> json_int64_saturating(const nlohmann::json& value) {
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  return json_int64(value);
}

std::optional<std::uint64_t> json_uint64(const nlohmann::json& value) {
  if (is_negative_zero(value)) return 0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0) return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::int64_t> json_field_i64(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr) return std::nullopt;
  return json_int64(*value);
}

std::optional<std::uint64_t> json_field_u64(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr) return std::nullopt;
  return json_uint64(*value);
}

const std::string* json_field_str_ptr(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> json_field_str(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> json_field_non_empty_str(const nlohmann::json& object,
                                                    std::string_view key) {
  std::optional<std::string> text = json_field_str(object, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

bool json_field_str_is(const nlohmann::json& object, std::string_view key, std::string_view text) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool json_field_is_true(const nlohmann::json& object, std::string_view key) {
  return json_field_bool_or(object, key, false);
}

std::int64_t json_field_i64_or(const nlohmann::json& object, std::string_view key,
                               std::int64_t fallback) {
  return json_field_i64(object, key).value_or(fallback);
}

std::uint64_t json_field_u64_or(const nlohmann::json& object, std::string_view key,
                                std::uint64_t fallback) {
  return json_field_u64(object, key).value_or(fallback);
}

double json_field_number_or(const nlohmann::json& object, std::string_view key, double fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return fallback;
  return value->get<double>();
}

std::string json_field_str_or(const nlohmann::json& object, std::string_view key,
                              std::string_view fallback) {
  if (std::optional<std::string> text = json_field_str(object, key)) return *std::move(text);
  return std::string(fallback);
}

bool json_field_bool_or(const nlohmann::json& object, std::string_view key, bool fallback) {
  const nlohmann::json* value = json_member(object, key);
  if (value != nullptr && value->is_boolean()) return value->get<bool>();
  return fallback;
}

bool json_is_theme_color(const nlohmann::json& value) {
  return value.is_object() && value.contains("theme");
}

bool json_is_theme_reference(const nlohmann::json& value) {
  if (!value.is_object() || value.size() != 1) return false;
  const nlohmann::json* theme = json_member(value, "theme");
  return theme != nullptr && theme->is_string();
}

bool json_is_bounded_expression(const nlohmann::json& value) {
  return value.is_object() && value.contains("default") && value.contains("min") &&
         value.contains("max");
}

}  // namespace kav
