#pragma once
// Front-end readings of scene objects: public names, composites awaiting
// expansion, component uses, and the paths and lists of their messages.
// Members themselves are read with compiler/support/json_access.h.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav::frontend {

/// A non-empty string "name" that does not start with "__" (the prefix of generated names).
[[nodiscard]] inline bool is_public_name(const nlohmann::json& object) {
  const nlohmann::json* name = json_member(object, "name");
  if (name == nullptr || !name->is_string()) return false;
  const auto& text = name->get_ref<const std::string&>();
  return !text.empty() && !text.starts_with("__");
}

/// A composite of type `kind` that no composite pass has expanded yet: expanded ones carry
/// "__kav_composite_geometry".
[[nodiscard]] inline bool is_unexpanded_composite(const nlohmann::json& object, std::string_view kind) {
  const nlohmann::json* type = json_member(object, "type");
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == kind &&
         !json_has_member(object, "__kav_composite_geometry");
}

/// Some member of the object is itself an object: theme references, bounded declarations and
/// their records all are, so an object without one has nothing for those steps to rewrite.
[[nodiscard]] inline bool has_object_member(const nlohmann::json& object) {
  const auto& members = object.get_ref<const nlohmann::json::object_t&>();
  return std::any_of(members.begin(), members.end(), [](const auto& member) { return member.second.is_object(); });
}

/// Some element of the array is an object with a "use" member (a component use).
[[nodiscard]] inline bool any_component_use(const nlohmann::json& objects) {
  return std::any_of(objects.begin(), objects.end(),
                     [](const nlohmann::json& o) { return o.is_object() && json_has_member(o, "use"); });
}

/// An index written as an unsigned JSON integer.
[[nodiscard]] inline nlohmann::json index_value(std::uint64_t index) { return nlohmann::json(index); }

/// "[" + quoted names joined by ", " + "]".
template <typename Range>
[[nodiscard]] std::string quoted_list(const Range& names);

/// "$.objects[<i>]".
[[nodiscard]] inline std::string object_path(std::uint64_t index) {
  return "$.objects[" + std::to_string(index) + "]";
}

}  // namespace kav::frontend

#include "compiler/support/text.h"

namespace kav::frontend {

template <typename Range>
std::string quoted_list(const Range& names) {
  std::string out = "[";
  bool first = true;
  for (const auto& name : names) {
    if (!first) out += ", ";
    first = false;
    out += quote_name(name);
  }
  out += "]";
  return out;
}

}  // namespace kav::frontend
