#pragma once
// An object's "dynamic" list names the properties the application changes at run time.
// Before layout, expand_dynamic_lists gives the text-like ones a runtime bind name
// ("__kav_dyn_bind_<property>") and turns "enabled" on; after layout,
// bound_dynamic_geometry replaces each geometry or opacity-like entry by a bounded
// declaration {"default", "min", "max"} that dynamic declarations then normalise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

struct Diagnostic;

/// "image" -> "resource", "hidden" -> "visible", "bg_color"/"fg_color"/"text_color" -> "color".
[[nodiscard]] std::string_view dynamic_property_canonical_name(std::string_view name);
/// True when the object's "dynamic" is a non-empty array.
[[nodiscard]] bool object_has_dynamic_list(const nlohmann::json& object);

/// Bind names and "enabled" for every object's "dynamic" list (before layout).
void expand_dynamic_lists(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);
/// Bounded declarations for the geometry entries (after layout); true when it made one.
/// `screen_w` and `screen_h` are the scene root's "w" and "h".
bool bound_dynamic_geometry(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                            std::vector<Diagnostic>& diagnostics);

}  // namespace kav
