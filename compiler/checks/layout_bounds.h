#pragma once
// Size bounds that compile-time layout cannot meet, and geometry that a scene declares as
// dynamic while layout would fix it. The scene root checks run the size-bounds check on the
// scene as written; the layout driver runs it again before laying anything out, and the row
// and column layout asks about each member it would move.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav {

struct Diagnostic;

/// True when the object declares `name` under "__kav_dynamic" or gives it as a JSON object.
[[nodiscard]] bool object_field_is_bounded_dynamic(const nlohmann::json& object, std::string_view name);

/// Min above max and bounds on bounded-dynamic sizes over a scene's objects array (component
/// uses are skipped); true when nothing was reported.
bool check_layout_size_bounds(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);

/// True (and one report) when geometry member `member` of the object is bounded-dynamic.
bool check_layout_dynamic_alignment(const nlohmann::json& object, std::uint32_t object_index,
                                    std::string_view member, std::vector<Diagnostic>& diagnostics);

}  // namespace kav
