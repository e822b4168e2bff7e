// Size bounds and dynamic-geometry checks. Both only read the objects and append errors at
// "$.objects[i].<member>" with the object index and the member as property.

#include "compiler/checks/layout_bounds.h"

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

struct DimensionNames {
  std::string_view dimension, min, max;
};
// One row per dimension lets the same loop body judge width and height; width comes first, so its
// findings do too.
constexpr DimensionNames kDimensions[] = {{"w", "min_width", "max_width"}, {"h", "min_height", "max_height"}};

std::string object_path(std::size_t index, std::string_view member) {
  return "$.objects[" + std::to_string(index) + "]." + std::string(member);
}

void bounds_error(std::vector<Diagnostic>& diagnostics, const DiagnosticCode& code, std::size_t index,
                  std::string_view member, std::string message) {
  diagnostics.push_back(diagnostic_at_property(
      diagnostic_with_path_owned(make_diagnostic(code, std::move(message)), object_path(index, member)),
      static_cast<std::uint32_t>(index), member));
}

/// Whether the object has a member named like a size bound. Most objects have none, and one
/// walk over their few members answers that for all four names.
bool has_bound_member(const nlohmann::json& object) {
  // The reference to the underlying object throws on any other kind of JSON value, so callers must
  // test `is_object()` first.
  for (const auto& [name, value] : object.get_ref<const nlohmann::json::object_t&>()) {
    // The shortest bound names, `min_width` and `max_width`, have 9 characters, and all four begin
    // with `m`. Members such as `w` or `name` are thus dropped before any full comparison; a new
    // bound name must fit this filter.
    if (name.size() < 9 || name[0] != 'm') continue;
    for (const DimensionNames& names : kDimensions)
      if (name == names.min || name == names.max) return true;
  }
  return false;
}

/// A bound counts when it is an integer in the signed 64-bit range, negative ones included.
std::optional<std::int64_t> bound(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* value = json_member(object, name);
  return value != nullptr ? json_int64(*value) : std::nullopt;
}

}  // namespace

// Two forms count: a key under `__kav_dynamic`, whatever its value, or a JSON object given as the
// member itself. A `__kav_dynamic` that is not an object is ignored, and the second form still
// decides.
bool object_field_is_bounded_dynamic(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* dynamic = json_member(object, "__kav_dynamic");
  if (dynamic != nullptr && dynamic->is_object() && dynamic->contains(name)) return true;
  const nlohmann::json* value = json_member(object, name);
  return value != nullptr && value->is_object();
}

bool check_layout_size_bounds(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics) {
  // The list may already hold findings of other checks, so the result compares sizes and speaks
  // only for what this call added.
  const std::size_t before = diagnostics.size();
  if (!objects.is_array()) return true;
  for (std::size_t index = 0; index < objects.size(); ++index) {
    const nlohmann::json& object = objects[index];
    // The kind test must come first, because the bound search takes the element as an object
    // without asking.
    if (!object.is_object() || !has_bound_member(object) || json_has_member(object, "use")) continue;
    for (const DimensionNames& names : kDimensions) {
      const std::optional<std::int64_t> min = bound(object, names.min);
      const std::optional<std::int64_t> max = bound(object, names.max);
      if (!min && !max) continue;
      // Equal bounds pass: 100 and 100 fix the size, while a minimum of 200 with a maximum of 100
      // is reported at the minimum. There is no early exit, so a dynamic size on the same
      // dimension adds a second finding.
      if (min && max && *min > *max) {
        bounds_error(diagnostics, kLayoutBoundsCode, index, names.min,
                     object_path(index, names.min) + ": " + std::string(names.min) + " (" + std::to_string(*min) +
                         ") must be <= " + std::string(names.max) + " (" + std::to_string(*max) + ")");
      }
      if (object_field_is_bounded_dynamic(object, names.dimension)) {
        // One finding per dimension is enough, placed on the minimum when there is one and on the
        // maximum otherwise.
        const std::string_view named = min ? names.min : names.max;
        const std::string dimension(names.dimension);
        bounds_error(diagnostics, kLayoutDynamicCode, index, named,
                     object_path(index, named) + ": bounded layout dimensions cannot be paired with bounded dynamic " +
                         dimension + "; use a literal " + dimension);
      }
    }
  }
  return diagnostics.size() == before;
}

bool check_layout_dynamic_alignment(const nlohmann::json& object, std::uint32_t object_index,
                                    std::string_view name, std::vector<Diagnostic>& diagnostics) {
  // The result means the opposite of the size-bounds check's: true says a conflict was found and
  // reported, false that the member is not dynamic.
  if (!object_field_is_bounded_dynamic(object, name)) return false;
  bounds_error(diagnostics, kLayoutDynamicCode, object_index, name,
               object_path(object_index, name) + ": explicit layout alignment conflicts with bounded dynamic geometry");
  return true;
}

}  // namespace kav
