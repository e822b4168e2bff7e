#pragma once
// The runtime series of the scene's charts whose points an application updates: for each
// series, the binds of its points and where they plot, which the chart's component carries
// into the generated chart helpers.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codegen/component_records.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

struct SceneIr;

/// One record per named chart whose points follow binds, in object order; a chart whose
/// points did not all become binds (lowering refused it) has none. `objects` is the
/// expanded "objects" array lowering saw.
[[nodiscard]] std::vector<LoweredChart> lowered_charts(const nlohmann::json& objects, const SceneIr& scene,
                                                       std::uint32_t content_id);

/// Gives each chart component its series and checks the generated C names of all charts
/// against each other and the scene's public binds; the findings are errors.
[[nodiscard]] std::vector<Diagnostic> attach_chart_series(const nlohmann::json& objects, const SceneIr& scene,
                                                          std::uint32_t content_id,
                                                          std::vector<RetainedComponent>& components);

}  // namespace kav
