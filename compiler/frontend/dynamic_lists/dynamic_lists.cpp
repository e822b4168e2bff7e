// Runtime bind names and bounded declarations from objects' "dynamic" lists.

#include "compiler/frontend/dynamic_lists/dynamic_lists.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widget/widget_codes.h"

namespace kav {

namespace {

// Inclusive range of a property whose limits do not depend on the screen, keyed by canonical name.
struct Bounds {
  std::string_view name;
  std::int64_t low;
  std::int64_t high;
};
// x, y, w and h are missing because bound_dynamic_geometry works out their limits itself. A
// property that is in neither group gets no bounded declaration.
constexpr std::array<Bounds, 5> kOtherBounds{{{"opacity", 0, 255},
                                              {"image_opacity", 0, 255},
                                              {"radius", 0, 32767},
                                              {"start_angle", 0, 359},
                                              {"rotation", -32768, 32767}}};

// Places the finding at the object's whole "dynamic" list, not at the entry at fault, so the
// message has to name the entry.
void dynamic_error(std::vector<Diagnostic>& diagnostics, const DiagnosticCode& code, std::size_t index, std::string message) {
  diagnostics.push_back(diagnostic_at_property(
      diagnostic_with_path_owned(make_diagnostic(code, std::move(message)),
                                 "$.objects[" + std::to_string(index) + "].dynamic"),
      static_cast<std::uint32_t>(index), "dynamic"));
}

/// A JSON string literal of `text`: double quotes, with quotes, backslashes and control
/// characters escaped.
std::string quoted_literal(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace

// The result is either a literal or the argument itself, so it lives no longer than the text
// passed in; the callers here copy it into a string at once.
std::string_view dynamic_property_canonical_name(std::string_view name) {
  if (name == "image") return "resource";
  if (name == "hidden") return "visible";
  if (name == "bg_color" || name == "fg_color" || name == "text_color") return "color";
  return name;
}

// An empty list counts as none, which is why an unnamed object with "dynamic": [] is not asked for
// a name.
bool object_has_dynamic_list(const nlohmann::json& object) {
  if (!object.is_object()) return false;
  const auto it = object.find("dynamic");
  return it != object.end() && it->is_array() && !it->empty();
}

// For each object the name is checked first, then a missing bind target is filled in, and only
// then are the entries read, since they depend on both. A bad entry is reported and skipped
// without stopping the others.
void expand_dynamic_lists(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array()) return;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    auto& object = objects[i];
    if (!object_has_dynamic_list(object)) continue;
    const std::string at = "$.objects[" + std::to_string(i) + "].dynamic";
    // Generated bind names are built from the object's name, so without a public one the whole
    // list is skipped with a single finding.
    if (!frontend::is_public_name(object)) {
      dynamic_error(diagnostics, kDynamicCode, i, at + " requires a public object \"name\"");
      continue;
    }
    // Has to run before the entries, which compare themselves with "bind_target". A label with
    // bind "temp" and no target gets "text" here, so its "text" entry takes "temp" and not a
    // generated name. An authored target is kept.
    if (object.contains("bind") && !object.contains("bind_target"))
      if (const std::string* type = json_field_str_ptr(object, "type"))
        if (const std::optional<std::string_view> target = implicit_bind_target(object, *type))
          object["bind_target"] = std::string(*target);
    const std::string name = object["name"].get<std::string>();
    // A copy, so the members added to the object below cannot disturb the list being walked.
    const nlohmann::json entries = object["dynamic"];
    for (const auto& entry : entries) {
      if (!entry.is_string()) {
        dynamic_error(diagnostics, kDynamicCode, i, at + " entries must be strings");
        continue;
      }
      // Decisions use the canonical name; the authored spelling is kept for the error message.
      const std::string& written = entry.get_ref<const std::string&>();
      const std::string canonical(dynamic_property_canonical_name(written));
      if (canonical == "text" || canonical == "color" || canonical == "visible" || canonical == "resource") {
        const std::string member = "__kav_dyn_bind_" + canonical;
        // Keeps a bind name that is already set. It also makes repeats harmless: "bg_color" and
        // "text_color" both become "color", and the second finds the member in place.
        if (object.contains(member)) continue;
        const auto bind = object.find("bind");
        const auto target = object.find("bind_target");
        // The object's own bind is reused only if it drives this very property. Otherwise the name
        // is generated: "text" on the object "title" gives "__dyn_title_text".
        if (bind != object.end() && bind->is_string() && target != object.end() && target->is_string() &&
            target->get_ref<const std::string&>() == canonical)
          object[member] = *bind;
        else
          object[member] = "__dyn_" + name + "_" + canonical;
      } else if (canonical == "enabled") {
        // An authored false stays, so an object can start disabled and still be switched at run
        // time.
        if (!object.contains("enabled")) object["enabled"] = true;
      } else if (canonical == "x" || canonical == "y" || canonical == "w" || canonical == "h" ||
                 canonical == "value" || canonical == "opacity" || canonical == "radius" ||
                 canonical == "rotation" || canonical == "start_angle" || canonical == "image_opacity") {
        // Bounded after layout.
      } else {
        dynamic_error(diagnostics, kDynamicCode, i,
                      at + ": unsupported property " + quoted_literal(written) +
                          "; expected one of text, color, visible, value, resource, enabled, x, y, w, h, opacity, "
                          "radius, rotation");
      }
    }
  }
}

// Uses the value each member has now as the default, and widens the usual range where needed so
// that this default lies inside it. The result is true only if a declaration was written; findings
// alone do not count.
bool bound_dynamic_geometry(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                            std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array()) return false;
  bool declared = false;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    auto& object = objects[i];
    if (!object.is_object()) continue;
    const auto list = object.find("dynamic");
    if (list == object.end() || !list->is_array()) continue;
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) continue;
    const WidgetSpec* spec = widget_registry_entry(type->get_ref<const std::string&>());
    if (spec == nullptr) continue;
    const nlohmann::json entries = *list;
    for (const auto& entry : entries) {
      if (!entry.is_string()) continue;
      const std::string property(dynamic_property_canonical_name(entry.get_ref<const std::string&>()));
      const bool geometry = property == "x" || property == "y" || property == "w" || property == "h";
      const auto other = std::find_if(kOtherBounds.begin(), kOtherBounds.end(),
                                      [&](const Bounds& row) { return row.name == property; });
      // Entries such as "text" or "enabled" are passed over in silence, since expand_dynamic_lists
      // deals with them. Past this line, a property that is not geometry has a valid row in
      // `other`.
      if (!geometry && other == kOtherBounds.end()) continue;
      if (widget_dynamic_capability(*spec, property, false) == DynamicCapability::Unsupported) {
        dynamic_error(diagnostics, kDynamicUnsupportedCode, i,
                      "$.objects[" + std::to_string(i) + "].dynamic: " + type->get<std::string>() + "." + property +
                          " does not support bounded runtime updates");
        continue;
      }
      // A member that is already a declaration wins over the generated one. This also covers a
      // property listed twice, whose second entry meets the object written by the first.
      const auto member = object.find(property);
      if (member != object.end() && member->is_object()) continue;
      const auto declared_members = object.find("__kav_dynamic");
      // Here the declaration was already moved out and the member may be a plain default;
      // declaring it again would replace the authored limits.
      if (declared_members != object.end() && declared_members->is_object() && declared_members->contains(property))
        continue;
      const std::optional<std::int64_t> current =
          member != object.end() ? json_int64(*member) : std::nullopt;
      std::int64_t value = 0, low = 0, high = 0;
      if (property == "x" || property == "y") {
        // An x of 10 gets -4096..4096, while an x of 5000 gets -4096..5000. Without the widening
        // the default would fall outside its own limits.
        value = current.value_or(0);
        low = std::min<std::int64_t>(value, -4096);
        high = std::max<std::int64_t>(value, 4096);
      } else if (property == "w" || property == "h") {
        // A missing width counts as 120 and a missing height as 32. The upper limit is the
        // screen's size on that axis, or the current value if larger: on a screen 320 wide, a
        // width of 0 gives 0..320.
        value = current.value_or(property == "w" ? 120 : 32);
        low = std::min<std::int64_t>(value, 1);
        high = std::max<std::int64_t>({property == "w" ? screen_w : screen_h, value, 1});
      } else {
        // Opacities start fully opaque when nothing is set; radius, start_angle and rotation start
        // at 0.
        value = current.value_or(property == "opacity" || property == "image_opacity" ? 255 : 0);
        low = std::min(value, other->low);
        high = std::max(value, other->high);
      }
      // Replaces the plain value. No "property" key is written, so normalising the declaration
      // falls back to the member's own name.
      object[property] = nlohmann::json{{"default", value}, {"min", low}, {"max", high}};
      declared = true;
    }
  }
  return declared;
}

}  // namespace kav
