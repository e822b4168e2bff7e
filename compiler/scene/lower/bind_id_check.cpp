// The bind-id check: the runtime refuses a scene whose bind index carries one bind id twice,
// and a name bound twice (say once as a text and once as a colour) gives two bind records
// with one id. Runs once the context's bind records are final; changes nothing. The finding
// names the last object that binds the name. A bind a widget makes several entries of (a
// chart's data bind, one entry a point: "weight_data.0", "weight_data.1") is one finding at
// that bind, however many of its entries are repeated.

#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/json_access.h"
#include "compiler/scene/lower/template_codes.h"

namespace kav {
namespace {

/// The last object whose `bind` makes the bind name `name`: the bind itself, else the one
/// of which `name` is an entry ("<bind>.<more>"), the longest such bind first.
std::optional<std::size_t> binding_object(std::span<const nlohmann::json> objects, std::string_view name) {
  std::optional<std::size_t> made;
  std::size_t made_length = 0;
  for (std::size_t i = objects.size(); i-- > 0;) {
    const std::string* bind = json_field_str_ptr(objects[i], "bind");
    if (bind == nullptr || bind->empty()) continue;
    if (*bind == name) return i;
    if (bind->size() > made_length && name.size() > bind->size() && name.starts_with(*bind) &&
        name[bind->size()] == '.') {
      made = i;
      made_length = bind->size();
    }
  }
  return made;
}

}  // namespace

std::vector<Diagnostic> check_bind_id_duplicates(const SceneContext& context, std::span<const nlohmann::json> objects,
                                                 const OptionalPath& file) {
  std::map<std::uint16_t, std::vector<std::string>> types_by_id;
  for (const BindRecord& bind : context.binds) types_by_id[bind.bind_id].push_back(std::to_string(bind.bind_type));

  std::vector<Diagnostic> found;
  // Of each object's bind, the finding it has and the other entries of it that are repeated.
  std::map<std::size_t, std::pair<std::size_t, std::vector<std::string>>> of_object;
  for (const auto& [id, types] : types_by_id) {
    if (types.size() < 2) continue;
    // The first name in byte order that carries the id; the map is ordered by name.
    std::string display = "<bind_id=" + std::to_string(id) + ">";
    for (const auto& [name, bind_id] : context.bind_ids)
      if (bind_id == id) {
        display = name;
        break;
      }
    std::string listed = "[";
    for (std::size_t k = 0; k < types.size(); ++k) listed += (k ? ", \"" : "\"") + types[k] + "\"";
    listed += "]";
    Diagnostic d = make_diagnostic(lower_codes::kBindIdDuplicate,
                                   "bind " + display + " produced " + std::to_string(types.size()) +
                                       " bind_index entries (bind_types " + listed +
                                       "); the runtime rejects duplicate bind_ids with KAV_ERR_INVALID_FORMAT");
    // Placed at the last object that binds the name: the one that repeats it.
    const std::optional<std::size_t> object = binding_object(objects, display);
    if (object && *object <= UINT32_MAX) {
      if (const auto told = of_object.find(*object); told != of_object.end()) {
        told->second.second.push_back(display);
        continue;
      }
      of_object.emplace(*object, std::pair{found.size(), std::vector<std::string>{}});
      d = diagnostic_at_property(std::move(d), static_cast<std::uint32_t>(*object), "bind");
    }
    found.push_back(diagnostic_with_file(std::move(d), file));
  }
  for (const auto& [object, told] : of_object) {
    if (told.second.empty()) continue;
    std::string more;
    for (const std::string& name : told.second) more += (more.empty() ? "" : ", ") + name;
    found[told.first].message +=
        " (so do " + more + ", which bind " + *json_field_str_ptr(objects[object], "bind") + " makes as well)";
  }
  return found;
}

}  // namespace kav
