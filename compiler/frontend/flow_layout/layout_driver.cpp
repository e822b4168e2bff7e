// The layout of one scene: checks, the size-bounds pre-pass, containers parents first, and
// the all-or-nothing commit of scenes with grid or wrapping containers.

#include "compiler/frontend/flow_layout/flow_layout.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/flow_layout/layout_internal.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace layout_detail;

namespace {

// Without a minimum the low end is 0, so a lone maximum of 120 turns 200 into 120 and -5 into 0. A
// missing dimension takes a positive minimum, but a maximum alone leaves it missing.
void clamp_dimension(nlohmann::json& object, std::string_view dimension, std::string_view min_name,
                     std::string_view max_name) {
  const auto min = json_field_i64(object, min_name);
  const auto max = json_field_i64(object, max_name);
  if (!min && !max) return;
  if (object_field_is_bounded_dynamic(object, dimension)) return;
  const std::int64_t low = min.value_or(0);
  const std::int64_t high = max.value_or(kI64Max);
  if (const auto value = json_field_i64(object, dimension)) {
    const std::int64_t clamped = std::min(std::max(*value, low), high);
    if (clamped != *value) object[std::string(dimension)] = clamped;
  } else if (low > 0) {
    object[std::string(dimension)] = low;
  }
}

/// A non-negative integer "parent".
std::optional<std::size_t> parent_index(const nlohmann::json& object) {
  // Sets no upper limit, unlike parent_of, so a caller that indexes with the result must compare
  // it with the array size.
  const auto parent = json_field_i64(object, "parent");
  if (!parent || *parent < 0) return std::nullopt;
  return static_cast<std::size_t>(*parent);
}

}  // namespace

// Any string counts as a layout, whatever it says; the indexes come out ascending.
std::vector<std::size_t> collect_layout_containers(const nlohmann::json& objects) {
  std::vector<std::size_t> containers;
  if (!objects.is_array()) return containers;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto* layout = json_member(objects[i], "layout");
    if (layout != nullptr && layout->is_string()) containers.push_back(i);
  }
  return containers;
}

// Either check returning false ends the work before sizes are clamped. Clamping itself runs for
// scenes without containers too.
void resolve_object_layout(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics,
                           InspectionSink* inspection) {
  if (!objects.is_array()) return;
  if (!check_layout_size_bounds(objects, diagnostics)) return;
  if (!check_compile_time_layout(objects, diagnostics)) return;

  for (auto& object : objects) {
    if (!object.is_object()) continue;
    clamp_dimension(object, "w", "min_width", "max_width");
    clamp_dimension(object, "h", "min_height", "max_height");
  }

  const auto containers = collect_layout_containers(objects);
  if (containers.empty()) return;

  // Parents before the containers nested in them.
  const std::set<std::size_t> container_set(containers.begin(), containers.end());
  std::map<std::size_t, std::vector<std::size_t>> nested;
  std::set<std::size_t> ready;
  for (const std::size_t c : containers) {
    const auto parent = parent_index(objects[c]);
    // A container waits only for a parent that is a different container in the array; the others
    // are ready at once.
    if (parent && *parent < objects.size() && *parent != c && container_set.contains(*parent))
      nested[*parent].push_back(c);
    else
      ready.insert(c);
  }
  std::vector<std::size_t> order;
  std::set<std::size_t> placed;
  while (!ready.empty()) {
    // Lowest index first keeps the order repeatable. With containers 0, 2 and 5, where 0 lies in
    // 5, the order is 2, 5, 0.
    const std::size_t next = *ready.begin();
    ready.erase(ready.begin());
    order.push_back(next);
    placed.insert(next);
    if (auto it = nested.find(next); it != nested.end())
      for (const std::size_t c : it->second) ready.insert(c);
  }
  // Containers whose parents form a loop, such as 3 and 4 naming each other, never become ready,
  // nor do those nested under them. They are added here in index order so that each is still
  // visited.
  for (const std::size_t c : containers)
    if (!placed.contains(c)) order.push_back(c);

  std::map<std::size_t, std::vector<std::size_t>> children;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].is_object()) continue;
    if (const auto parent = parent_index(objects[i])) children[*parent].push_back(i);
  }

  static const std::vector<std::size_t> kNone;
  for (const std::size_t c : order) {
    const auto it = children.find(c);
    const auto& list = it == children.end() ? kNone : it->second;
    // compute_flow_layout sees even a container with no children; when it returns false, a
    // container with children goes on to layout_row_or_column.
    if (compute_flow_layout(objects, c, list, diagnostics, inspection)) continue;
    if (list.empty()) continue;
    layout_row_or_column(objects, c, list, diagnostics, inspection);
  }
}

void apply_scene_layout(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics,
                        InspectionSink* inspection) {
  if (!objects.is_array()) return;
  const bool all_or_nothing = std::any_of(objects.begin(), objects.end(), [](const nlohmann::json& object) {
    return json_field_str_is(object, "layout", "grid") || json_field_is_true(object, "layout_wrap");
  });
  if (!all_or_nothing) {
    resolve_object_layout(objects, diagnostics, inspection);
    return;
  }
  // Working on a copy lets an error midway leave `objects` as it was, though the diagnostics stay.
  // The direct path above keeps whatever was changed before the error.
  nlohmann::json copy = objects;
  const std::size_t before = diagnostics.size();
  resolve_object_layout(copy, diagnostics, inspection);
  // Only entries added by this run are searched, and only errors block the commit: an older error
  // or a new warning does not.
  for (std::size_t i = before; i < diagnostics.size(); ++i)
    if (diagnostics[i].severity == Severity::Error) return;
  objects = std::move(copy);
}

}  // namespace kav
