// Bounded dynamic properties: an object whose position, size, opacity or radius the
// application moves at run time within declared bounds. Their binds and transform groups
// are not part of this build yet; an object that declares one is reported at the declared
// property rather than lowered as if it were static.

#include <array>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

void report_declared(LoweringState& state, std::uint64_t index, const json& object,
                     std::span<const std::string_view> keys, std::string_view what) {
  const json* declarations = json_member(object, "__kav_dynamic");
  if (declarations == nullptr || !declarations->is_object()) return;
  for (std::string_view key : keys)
    if (json_member(*declarations, key)) {
      feature_unavailable_diagnostic(what, object_json_path(index, key), index, state.diagnostics, state.in.path);
      return;
    }
}

}  // namespace

void dynamic_position_group(LoweringState& state, std::uint64_t index, const json& object, DrawBox, ObjectOrigin) {
  static constexpr std::array<std::string_view, 2> kKeys{"x", "y"};
  report_declared(state, index, object, kKeys, "a bounded dynamic position");
}

void dynamic_geometry_fields(LoweringState& state, std::uint64_t index, const json& object, std::uint32_t,
                             bool with_radius) {
  static constexpr std::array<std::string_view, 4> kKeys{"w", "h", "opacity", "radius"};
  report_declared(state, index, object, std::span(kKeys).first(with_radius ? 4 : 3),
                  "a bounded dynamic size, opacity or radius");
}

}  // namespace kav
