#include "compiler/frontend/use_links.h"

#include <algorithm>

#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav::frontend {
namespace {

/// The parameter a definition's member value refers to: the whole value ("$size", "${size}")
/// or a part of a text ("Total: $sum"), the longest name first, as substitution reads it.
std::optional<std::size_t> referenced_param(const nlohmann::json& value, const std::vector<ComponentParam>& params) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.find('$') == std::string::npos) return std::nullopt;
  std::vector<std::size_t> order(params.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return params[a].name.size() > params[b].name.size(); });
  for (const std::size_t k : order) {
    const std::string& name = params[k].name;
    if (text.find("${" + name + "}") != std::string::npos || text.find("$" + name) != std::string::npos) return k;
  }
  return std::nullopt;
}

/// Calls `found(below, k)` for each text inside `value` that names parameter k, `below` its
/// place under `value` (".events[0].scene" under the member's name).
template <typename Found>
void for_each_param_text(const nlohmann::json& value, const std::string& below,
                         const std::vector<ComponentParam>& params, Found&& found) {
  if (value.is_array()) {
    for (std::size_t k = 0; k < value.size(); ++k)
      for_each_param_text(value[k], below + "[" + std::to_string(k) + "]", params, found);
  } else if (value.is_object()) {
    for (const auto& [key, element] : value.items())
      for_each_param_text(element, component_field_path(below, key), params, found);
  } else if (const std::optional<std::size_t> param = referenced_param(value, params)) {
    found(below, *param);
  }
}

/// Places a member that recycles the root's template where the use stands: in the root's
/// parent, offset by the use's place (the root keeps its own place in its row or cell).
void place_beside_root(nlohmann::json& member, const nlohmann::json& root, const nlohmann::json& use) {
  for (const char* key : {"parent", "parent_name"})
    if (const nlohmann::json* parent = json_member(root, key)) member[key] = *parent;
  for (const char* axis : {"x", "y"}) {
    const nlohmann::json* own = json_member(member, axis);
    const nlohmann::json* offset = json_member(use, axis);
    const std::optional<std::int64_t> at = own != nullptr ? json_int64(*own) : std::optional<std::int64_t>(0);
    const std::optional<std::int64_t> by = offset != nullptr ? json_int64(*offset) : std::optional<std::int64_t>(0);
    if (at && by && (own != nullptr || *by != 0)) member[axis] = *at + *by;
  }
}

/// Where the definition's object `member` stands in the final array: the root in the use's
/// place, the others where the pass appends them.
std::uint64_t member_place(std::uint64_t member, std::size_t position, std::uint64_t base) {
  return member == 0 ? position : base + member;
}

/// Whether an event entry calls back, where an index names nothing: its action is "call", or it
/// has none on an object with a callback.
bool calls_back(const nlohmann::json& entry, const nlohmann::json& object) {
  if (const std::string* action = json_field_str_ptr(entry, "action")) return *action == "call";
  const std::string* callback = json_field_str_ptr(object, "callback");
  return callback != nullptr && !callback->empty();
}

/// An index the definition `name` wrote past its own `count` objects names none of them: it is
/// refused at `path`, once however many uses the definition has.
void refuse_index_past_definition(const std::string& path, std::uint64_t index, const std::string& name,
                                  std::size_t count, PassState& state, std::vector<Diagnostic>& diagnostics) {
  if (!state.refused_indexes.insert(path).second) return;
  report_components(diagnostics, path,
                    "object index " + std::to_string(index) + " is out of range: an index written in component " +
                        quote_name(name) + " counts its own " + std::to_string(count) + " objects, from 0");
}

}  // namespace

/// "<path>: <text>", placed at the path.
void report_components(std::vector<Diagnostic>& diagnostics, const std::string& path, std::string_view text) {
  diagnostics.push_back(diagnostic_at_path(make_diagnostic(kComponentsCode, path + ": " + std::string(text)), path));
}

/// Records where each produced object and member was written: the root stands where the use
/// is written and keeps the use's own members there; every other member was written in the
/// definition, its value in the use's argument or the parameter's default when it names one.
/// Where each lands on the screen the use decides (the scene's use, for a use a definition
/// writes).
void record_use_origins(std::vector<nlohmann::json>& produced, const nlohmann::json& authored,
                        const nlohmann::json& use, std::size_t position, const std::string& component,
                        const std::vector<ComponentParam>& params, std::span<const std::string_view> use_members) {
  const AuthoredOrigin use_origin = frontend::recorded_origin(use, frontend::object_path(position));
  const std::string definition = component_field_path("$.components", component);
  const std::string& placed = use_origin.placed.empty() ? use_origin.at : use_origin.placed;
  for (std::size_t j = 0; j < produced.size(); ++j) {
    nlohmann::json& object = produced[j];
    const std::string at = definition + ".objects[" + std::to_string(j) + "]";
    if (j > 0 || !use_origin.placed.empty()) frontend::set_placed_at(object, placed);
    if (j == 0) {
      frontend::set_written_at(object, use_origin.at);
      frontend::set_defined_at(object, at);
      for (const auto& [key, unused] : object.items()) {
        if (key.starts_with("__kav_")) continue;
        const bool from_use = std::find(use_members.begin(), use_members.end(), key) != use_members.end();
        if (!from_use) {
          frontend::set_member_written_at(object, key, component_field_path(at, key));
          continue;
        }
        frontend::set_member_written_at(object, key, use_origin.member(key));
        if (use_origin.values.contains(key)) frontend::set_value_written_at(object, key, use_origin.value(key));
      }
    } else {
      frontend::set_written_at(object, at);
    }
    if (j >= authored.size() || !authored[j].is_object()) continue;
    for (const auto& [key, value] : authored[j].items()) {
      // The use's own member took the place of what the definition wrote.
      if (j == 0 && std::find(use_members.begin(), use_members.end(), key) != use_members.end()) continue;
      // A text below the member (an event's argument) is recorded by its place under the object.
      const std::string below = value.is_structured() ? component_field_path("", key) : std::string();
      for_each_param_text(value, below, params, [&](const std::string& place, std::size_t param) {
        const std::string member = place.empty() ? key : place;
        const std::string& name = params[param].name;
        if (use.contains(name))
          frontend::set_value_written_at(object, member, use_origin.value(name));
        else if (params[param].fallback)
          frontend::set_value_written_at(object, member, definition + ".params[" + std::to_string(param) + "].default");
      });
    }
  }
}

/// Whether `object`, a member the definition left without a parent, makes its rows or cells
/// of the template `root` is: a list or grid is never part of the template it recycles.
bool recycles_root(nlohmann::json& object, const nlohmann::json& root) {
  const std::string* root_template = json_field_str_ptr(root, "template");
  if (root_template == nullptr || object.contains("parent") || object.contains("parent_name")) return false;
  bool found = false;
  for_each_link(object, [&](NameKind kind, const nlohmann::json& value) {
    found = found || (kind == NameKind::Template && value.get_ref<const std::string&>() == *root_template);
  });
  return found;
}

/// Where the pass appends the members of the use it expands next, less one: member j > 0
/// lands at this base + j.
std::uint64_t members_base(const PassState& state) { return state.count + state.queue.size() - 1; }

/// An object index an event names (an action's `target` or `target_idx`) that the definition
/// wrote counts the definition's own objects, as its `parent` does: it becomes the index of that
/// member of this use. One past the definition's objects names none of them and is refused at
/// the index, once; events a parameter gives were written at the use and count the scene's.
void link_event_indexes(std::vector<nlohmann::json>& produced, const nlohmann::json& authored, std::size_t position,
                        std::uint64_t base, const std::string& name, PassState& state,
                        std::vector<Diagnostic>& diagnostics) {
  const std::string definition = component_field_path("$.components", name);
  for (std::size_t j = 0; j < produced.size() && j < authored.size(); ++j) {
    const nlohmann::json* written = json_member(authored[j], "events");
    auto events = produced[j].find("events");
    if (written == nullptr || !written->is_array() || events == produced[j].end() || !events->is_array()) continue;
    for (std::size_t e = 0; e < events->size() && e < written->size(); ++e) {
      nlohmann::json& entry = (*events)[e];
      if (!(*written)[e].is_object() || !entry.is_object()) continue;
      for (const char* key : {"target", "target_idx"}) {
        const auto value = entry.find(key);
        const std::optional<std::uint64_t> index =
            value != entry.end() && value->is_number_integer() ? json_uint64(*value) : std::nullopt;
        if (!index) continue;
        if (*index < authored.size()) {
          *value = frontend::index_value(member_place(*index, position, base));
          continue;
        }
        if (calls_back(entry, produced[j])) continue;
        refuse_index_past_definition(
            definition + ".objects[" + std::to_string(j) + "].events[" + std::to_string(e) + "]." + key, *index,
            name, authored.size(), state, diagnostics);
      }
    }
  }
}

void link_produced(std::vector<nlohmann::json>& produced, const nlohmann::json& use, std::size_t position,
                   const std::string& name, PassState& state, std::vector<Diagnostic>& diagnostics) {
  const std::uint64_t base = members_base(state);
  const nlohmann::json* own_source = json_member(use, "__kav_component_source");
  for (std::size_t j = 0; j < produced.size(); ++j) {
    nlohmann::json& object = produced[j];
    if (state.first_pass)
      object["__kav_component_source"] =
          nlohmann::json::array({frontend::index_value(position), name, frontend::index_value(j)});
    else if (own_source != nullptr)
      object["__kav_component_source"] = *own_source;
    // Where the members are ordered: after the instance's root, which stands where the use
    // was written. A nested instance's root keeps the place of the use it replaces.
    if (j == 0) {
      if (const nlohmann::json* place = json_member(use, "__kav_component_root")) object["__kav_component_root"] = *place;
      continue;
    }
    object["__kav_component_root"] = nlohmann::json::array({frontend::index_value(position), state.depth});
    if (object.contains("parent_name")) continue;
    // A list or grid can never be part of the template it makes its rows or cells from: one
    // given no parent in a component whose first object is that template stands beside it.
    if (recycles_root(object, produced[0])) {
      place_beside_root(object, produced[0], use);
      continue;
    }
    // A parent counts the definition's own objects; one past them is refused where it was
    // written and the member stands in the use's root meanwhile, so nothing else is blamed.
    const auto parent = json_field_i64(object, "parent");
    std::uint64_t member = parent && *parent > 0 ? static_cast<std::uint64_t>(*parent) : 0;
    if (member >= produced.size()) {
      refuse_index_past_definition(
          component_field_path("$.components", name) + ".objects[" + std::to_string(j) + "].parent", member, name,
          produced.size(), state, diagnostics);
      member = 0;
    }
    object["parent"] = frontend::index_value(member_place(member, position, base));
  }
}

}  // namespace kav::frontend
