// Checks that run before any layout: the types, ranges and structural rules of the layout
// members. The size-bounds checks live with the scene checks (checks/layout_bounds.h).

#include "compiler/frontend/flow_layout/flow_layout.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/flow_layout/layout_internal.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav {

using namespace layout_detail;

namespace {

std::string member_path(std::size_t index, std::string_view member) {
  return "$.objects[" + std::to_string(index) + "]." + std::string(member);
}

// Judges a value by its descriptor alone. A kind with no case here falls to the default and is
// refused, so a layout property of a new kind needs a case before its values can pass.
bool value_fits(const PropertyDescriptor& descriptor, const nlohmann::json& value) {
  switch (descriptor.kind) {
    case PropertyKind::Bool:
      return value.is_boolean();
    case PropertyKind::Enum: {
      if (!value.is_string()) return false;
      const auto& text = value.get_ref<const std::string&>();
      for (const auto choice : descriptor.choices)
        if (choice == text) return true;
      return false;
    }
    case PropertyKind::Int: {
      const auto number = json_int64(value);
      if (!number) return false;
      // Both bounds are inclusive and optional. With minimum 1 and maximum 4, the values 1 and 4
      // pass while 0 and 5 fail; a missing bound leaves that side open.
      if (descriptor.minimum && *number < *descriptor.minimum) return false;
      if (descriptor.maximum && *number > *descriptor.maximum) return false;
      return true;
    }
    default:
      return false;
  }
}

/// The object named by "parent" when it is an index into the array.
const nlohmann::json* parent_of(const nlohmann::json& objects, const nlohmann::json& object) {
  // A missing, negative or too large index ends as nullptr, so callers need a single test. The
  // result points into `objects` and holds only while that array is not changed.
  const auto parent = json_field_i64(object, "parent");
  if (!parent || *parent < 0 || static_cast<std::uint64_t>(*parent) >= objects.size()) return nullptr;
  return &objects[static_cast<std::size_t>(*parent)];
}

bool is_grid(const nlohmann::json& object) { return json_field_str_is(object, "layout", "grid"); }

/// The layout members of `object`, at their places in the layout group. The object's few
/// members are looked up among the group's names, sorted once, rather than each of the
/// group's names among the object's members.
std::vector<const nlohmann::json*> layout_members(const nlohmann::json& object) {
  using Place = std::pair<std::string_view, std::size_t>;
  // Each name keeps its index k in the group, because sorting for the binary search loses the
  // group's own order. The table is built on the first call and reused, so the group must not
  // change while the program runs.
  static const std::vector<Place> kPlaces = [] {
    std::vector<Place> places;
    const auto group = layout_property_group();
    for (std::size_t k = 0; k < group.size(); ++k) places.emplace_back(group[k].name, k);
    std::sort(places.begin(), places.end());
    return places;
  }();
  // The first bytes of the group's names: a member starting with any other byte (most of
  // them: type, x, y, w, h, colours) is no layout member, and needs no search.
  static const std::bitset<256> kFirstBytes = [] {
    std::bitset<256> bytes;
    // The cast to unsigned char matters here and in the lookup: where char is signed, a byte of
    // 0x80 or above would turn into a huge bitset index.
    for (const Place& place : kPlaces)
      if (!place.first.empty()) bytes.set(static_cast<unsigned char>(place.first.front()));
    return bytes;
  }();
  std::vector<const nlohmann::json*> found;
  // get_ref throws when the value is not a JSON object, so callers test is_object() first.
  for (const auto& [name, value] : object.get_ref<const nlohmann::json::object_t&>()) {
    if (name.empty() || !kFirstBytes.test(static_cast<unsigned char>(name.front()))) continue;
    // lower_bound stops at the first name not less than the key, which may be a different name or
    // the end; the equality test after it confirms the match.
    const auto place = std::lower_bound(kPlaces.begin(), kPlaces.end(), std::string_view(name),
                                        [](const Place& entry, std::string_view key) { return entry.first < key; });
    if (place == kPlaces.end() || place->first != name) continue;
    // The slots are made only at the first match. An empty result therefore means no layout member
    // at all; otherwise there is one slot per group name, null where the object lacks it.
    if (found.empty()) found.assign(kPlaces.size(), nullptr);
    found[place->second] = &value;
  }
  return found;
}

bool grow_above_zero(const nlohmann::json& object) { return json_field_i64(object, "grow").value_or(0) > 0; }

}  // namespace

void layout_detail::layout_error(std::vector<Diagnostic>& diagnostics, const DiagnosticCode& code,
                                 std::size_t index, std::string_view member, std::string message) {
  diagnostics.push_back(diagnostic_at_property(
      diagnostic_with_path_owned(make_diagnostic(code, std::move(message)), member_path(index, member)),
      static_cast<std::uint32_t>(index), member));
}

// Handles each object in two stages: its layout members one by one against widget type and
// descriptor, then the members together and against the parent. The scene is only read; findings
// go to `diagnostics`, and one bad object does not stop the others.
bool check_compile_time_layout(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics) {
  const std::size_t before = diagnostics.size();
  if (!objects.is_array()) return true;
  const auto group = layout_property_group();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& object = objects[i];
    if (!object.is_object() || json_has_member(object, "use")) continue;
    const auto index32 = static_cast<std::uint32_t>(i);
    // Taken per object, so that findings in earlier objects do not switch off the combination
    // rules for this one.
    const std::size_t object_before = diagnostics.size();
    const std::vector<const nlohmann::json*> members = layout_members(object);
    // Every rule below reads a layout member of the object or of its parent: an object with
    // neither (most of a scene) has nothing to check.
    if (members.empty() && !json_has_member(object, "parent")) continue;

    // Widget type.
    std::optional<std::string> type_name;
    const WidgetSpec* spec = nullptr;
    if (const auto* type = json_member(object, "type"); type != nullptr && type->is_string()) {
      type_name = type->get<std::string>();
      if (is_rect_alias(*type_name)) type_name = "rect";
      spec = widget_registry_entry(*type_name);
    }
    static const PropertyMap kNoProperties;
    // Without a registry entry the empty map makes every layout member unsupported. An object with
    // no string type is different: type_name stays unset, the support test is skipped, and only
    // the values are checked.
    const PropertyMap& properties = spec != nullptr ? widget_property_map(*spec) : kNoProperties;

    // Members, in the group's order.
    for (std::size_t k = 0; k < members.size(); ++k) {
      const PropertyDescriptor& descriptor = group[k];
      const nlohmann::json* value = members[k];
      if (value == nullptr) continue;
      if (type_name) {
        if (!properties.contains(descriptor.name)) {
          layout_error(diagnostics, kUnsupportedFieldCode, i, descriptor.name,
                       *type_name + " does not support layout field " + std::string(descriptor.name));
          continue;
        }
      }
      if (!value_fits(descriptor, *value))
        layout_flow_diagnostic(diagnostics, index32, descriptor.name,
                               "invalid compile-time layout value; check its declared type and range");
    }
    // A member already reported could make the rules below report its consequences too, so they
    // run only when this object passed the first stage.
    if (diagnostics.size() != object_before) continue;
    // Objects with these members have had their values checked above but are exempt from the
    // combination and parent rules.
    if (json_field_is_true(object, "__kav_overlay") || json_field_is_true(object, "__kav_placeholder") ||
        json_has_member(object, "__kav_composite_owner"))
      continue;

    const bool grid = is_grid(object);
    const bool wrap = json_field_is_true(object, "layout_wrap");
    const bool row_or_column = json_field_str_is(object, "layout", "row") || json_field_str_is(object, "layout", "column");

    if ((grid || wrap) && json_has_member(object, "__kav_composite_geometry"))
      layout_flow_diagnostic(diagnostics, index32, "layout",
                             "an expanded composite owns its generated children; apply layout to an enclosing container");
    if (wrap && !row_or_column) layout_flow_diagnostic(diagnostics, index32, "layout_wrap", "requires layout row or column");
    if (grid) {
      // A value that is present has already met its descriptor; this also catches a grid with no
      // grid_columns. 1 and 65535 pass, 0 and 65536 do not.
      const auto columns = json_field_i64(object, "grid_columns");
      if (!columns || *columns < 1 || *columns > 65535)
        layout_flow_diagnostic(diagnostics, index32, "grid_columns",
                               "grid layout requires an integer column count in 1..65535");
      if (json_field_str_is(object, "align_main", "space_between"))
        layout_flow_diagnostic(diagnostics, index32, "align_main", "grid cells use start, center or end alignment");
    } else if (json_has_member(object, "grid_columns")) {
      layout_flow_diagnostic(diagnostics, index32, "grid_columns", "requires layout grid");
    }

    if (json_field_is_true(object, "dynamic_reflow")) {
      // At most one message comes from this chain: shape first, then packing, then name. An absent
      // align_main is as good as start.
      const LayoutAlign align = layout_align_keyword(object, "align_main");
      if (!row_or_column || grid || wrap) {
        layout_flow_diagnostic(diagnostics, index32, "dynamic_reflow",
                               "dynamic_reflow requires a single unwrapped row or column");
      } else if (align != LayoutAlign::Absent && align != LayoutAlign::Start) {
        layout_flow_diagnostic(diagnostics, index32, "dynamic_reflow",
                               "dynamic_reflow packs from the start; use align_main: start");
      } else if (!is_public_name(object)) {
        layout_flow_diagnostic(diagnostics, index32, "dynamic_reflow",
                               "name the layout so its reflow helper can be generated");
      }
    }

    const nlohmann::json* parent = parent_of(objects, object);
    if (parent != nullptr && json_field_is_true(*parent, "dynamic_reflow")) {
      // Only the coordinate along the packing direction is closed to bounded dynamic values: x in
      // a row, y in a column. This rule leaves the other one alone.
      const std::string_view coordinate = json_field_str_is(*parent, "layout", "row") ? "x" : "y";
      if (!is_public_name(object))
        layout_flow_diagnostic(diagnostics, index32, "name", "name each direct child of a dynamic_reflow layout");
      if (grow_above_zero(object))
        layout_flow_diagnostic(diagnostics, index32, "grow",
                               "dynamic_reflow requires fixed or bounded child sizes; remove grow");
      if (object_field_is_bounded_dynamic(object, coordinate))
        layout_flow_diagnostic(diagnostics, index32, coordinate,
                               "dynamic_reflow owns this coordinate; use a literal or omit it");
    }

    const bool grid_parent = parent != nullptr && is_grid(*parent);
    if (json_has_member(object, "grid_column_span")) {
      const auto span = json_field_i64(object, "grid_column_span");
      const auto columns = grid_parent ? json_field_i64(*parent, "grid_columns") : std::nullopt;
      // With 2 columns a span of 2 passes and 3 is reported. A parent that is no grid, or a grid
      // without grid_columns, leaves `columns` empty, so any span is reported.
      if (!columns || !span || *span < 1 || *span > *columns)
        layout_flow_diagnostic(diagnostics, index32, "grid_column_span",
                               "requires a grid parent and a span within its column count");
    }
    if (grid_parent && grow_above_zero(object))
      layout_flow_diagnostic(diagnostics, index32, "grow",
                             "grid width comes from its column tracks; use a column span or width bounds");

    if (parent != nullptr && (is_grid(*parent) || json_field_is_true(*parent, "layout_wrap"))) {
      for (const std::string_view name : {"x", "y", "w", "h"})
        check_layout_dynamic_alignment(object, index32, name, diagnostics);
    }
  }
  // Compares counts, so entries from before the call are ignored, while one new entry of whatever
  // severity makes the result false.
  return diagnostics.size() == before;
}

}  // namespace kav
