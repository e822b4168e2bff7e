// The bind-id check: the runtime refuses a scene whose bind index carries one bind id twice,
// and a name bound twice (say once as a text and once as a colour) gives two bind records
// with one id. Runs once the context's bind records are final; changes nothing. The finding
// names the last object that binds the name.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/json_access.h"
#include "compiler/scene/lower/template_codes.h"

namespace kav {

std::vector<Diagnostic> check_bind_id_duplicates(const SceneContext& context, std::span<const nlohmann::json> objects,
                                                 const OptionalPath& file) {
  std::map<std::uint16_t, std::vector<std::string>> types_by_id;
  for (const BindRecord& bind : context.binds) types_by_id[bind.bind_id].push_back(std::to_string(bind.bind_type));

  std::vector<Diagnostic> found;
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
    for (std::size_t i = objects.size(); i-- > 0;)
      if (json_field_str_is(objects[i], "bind", display)) {
        d = diagnostic_at_property(std::move(d), static_cast<std::uint32_t>(i), "bind");
        break;
      }
    found.push_back(diagnostic_with_file(std::move(d), file));
  }
  return found;
}

}  // namespace kav
