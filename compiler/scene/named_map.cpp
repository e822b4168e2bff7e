/*
 * Copies the members of a JSON object into a sorted map that does not depend on the source value;
 * an empty object gives an empty map.
 */
#include "compiler/scene/named_map.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_in.h"

namespace kav {

std::expected<NamedJsonMap, std::string> deserialize_named_map(const nlohmann::json& member) {
  if (!member.is_object()) return std::unexpected(json_invalid_type(member, "a map").message());
  NamedJsonMap entries;
  for (const auto& [name, value] : member.items()) entries.emplace(name, value);
  return entries;
}

}  // namespace kav
