#pragma once
// For the inspection tests: a scene expanded by the real front end while a record watches.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/support/json_test_support.h"

namespace kav::testing {

/// The inspection reads no rig targets; the front end only needs the service.
class NoRigTargets final : public RigTargetScan {
 public:
  void scan_rig_targets(nlohmann::json&, const nlohmann::json*, std::int64_t, std::int64_t) const override {}
};

/// Expands the scene `text` with `record` listening; returns the expansion's findings.
inline std::vector<Diagnostic> expand_with_record(std::string_view text, InspectionRecord& record) {
  nlohmann::json document = json_of(text);
  std::vector<Diagnostic> diagnostics;
  const NoRigTargets rigs;
  (void)expand_scene_document(document, diagnostics, FrontEndServices{rigs, &record});
  return diagnostics;
}

}  // namespace kav::testing
