// The api document of a linked bundle and its file. The cost report and the inspection report
// are one document with or without each scene's inspection, so the choice between them is made
// here once, whichever layout writes the file and whatever the daemon replies.

#include "compiler/output_plan/api_document.h"

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/output_plan/plan_internal.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/reports/reports.h"
#include "compiler/reports/scene_reports.h"

namespace kav {

nlohmann::json api_document(const LinkedBundle& project, bool inspect) {
  if (inspect) return scene_inspection_json(project.scenes, project.bundle);
  return agent_artifact_cost_report(bundle_scene_api_records(project.scenes), project.bundle);
}

PlannedFile api_document_file(const std::filesystem::path& beside, const LinkedBundle& project, bool inspect) {
  return text_file(api_document_path(beside), agent_json_text(api_document(project, inspect)));
}

}  // namespace kav
