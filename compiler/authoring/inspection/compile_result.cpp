// The inspection side of a compile's sidecars: the scene inspection report (the bundle's cost
// report with each scene's inspection attached) and the compile result the daemon returns
// (the bundle's record and, per scene, the nodes an inspect selector picks).

#include "compiler/authoring/authoring.h"

#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
#include "compiler/reports/scene_reports.h"

namespace kav {

nlohmann::json scene_inspection_json(std::span<const CompiledScene> scenes, std::span<const std::uint8_t> bundle) {
  nlohmann::json report = agent_artifact_cost_report(bundle_scene_api_records(scenes), bundle);
  nlohmann::json& sections = report["scenes"];
  for (std::size_t i = 0; i < scenes.size() && i < sections.size(); ++i)
    if (scenes[i].inspection) sections[i]["inspection"] = *scenes[i].inspection;
  return report;
}

nlohmann::json agent_compile_result(std::span<const CompiledScene> scenes, std::span<const std::uint8_t> bundle,
                                    const InspectSelector& selector) {
  nlohmann::json selections = nlohmann::json::array();
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if (!scenes[i].inspection) continue;
    nlohmann::json selection = inspection_select_nodes(selector, *scenes[i].inspection);
    selection["screen"] = scenes[i].screen.screen;
    selection["scene_id"] = scenes[i].scene_index;
    selections.push_back(std::move(selection));
  }
  return nlohmann::json{
      {"artifact", artifact_record_json(bundle)}, {"scenes", std::move(selections)}, {"schema_version", 1}};
}

}  // namespace kav
