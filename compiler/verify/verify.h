#pragma once
// The verification report of an application: does it, compiled for its target, fit its
// limits and compile without errors? The caller (`kavc verify`) prepares the sources and
// compiles the application once, through the same build as pack; this area turns the
// outcome into the report: the figures of the linked bundle and of each scene, the sizing
// advice and its thresholds, the requirements, the C API cards on request, the flash budget
// and the status. The caller writes the report's text where it was asked to go.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/pipeline/project_compile.h"

namespace kav {

struct CompileContext;
struct CompiledScene;
struct TargetProfile;

/// The verdicts of a report. Only Ok is a verified application.
enum class VerifyStatus : std::uint8_t { Ok, DiagnoseError, CompileError, ContextError, BudgetExceeded };
/// "ok", "diagnose_error", "compile_error", "context_error", "budget_exceeded".
[[nodiscard]] std::string_view verify_status_name(VerifyStatus status);

/// How the report was asked for: the keys every report carries.
struct VerifyEntry {
  std::optional<std::string> context;  ///< context mode: the context's path as given
  std::optional<std::uint64_t> budget_flash;
};
/// The report's header keys; "project_bundle_max_bytes" null until a profile is known.
[[nodiscard]] nlohmann::json verify_report_header(const VerifyEntry& entry);
/// Adds the profile summary and the profile's bundle limit to the report.
void put_verify_profile(nlohmann::json& report, const TargetProfile& profile);

/// A finished report: the document so far, its status and every finding of the run.
struct VerifyReport {
  nlohmann::json document;
  VerifyStatus status = VerifyStatus::Ok;
  std::vector<Diagnostic> diagnostics;
};
/// The report's bytes: the document with "status" and "diagnostics", pretty-printed, one line
/// feed after it.
[[nodiscard]] std::string verify_report_text(const VerifyReport& report);

/// Appends each finding of `more` that is not in `list` yet.
void merge_verify_diagnostics(std::vector<Diagnostic>& list, std::vector<Diagnostic> more);

/// What the report is asked for besides the compiled application.
struct VerifyRequest {
  const TargetProfile& profile;  ///< the profile the application was compiled for
  std::optional<std::uint64_t> budget_flash;
  bool include_api = false;
  bool layout_check = false;  ///< without it, the report advises running the layout check
  /// The build whose application header the API cards name; none in direct mode.
  const CompileContext* context = nullptr;
};

/// The report of a compiled application: `report` (its header keys) completed from the
/// outcome of the compile, with the compile's findings. A compile that
/// failed gives a "compile_error" report; a bundle that cannot be inspected, or API cards that
/// cannot be made, fail with that message and give no report.
[[nodiscard]] std::expected<VerifyReport, std::string> verify_compiled_application(
    nlohmann::json report, ProjectCompileResult compiled, const VerifyRequest& request);

// ---- the figures of the report, each with its advice ---------------------------------

/// What the report tells of one compiled scene.
struct VerifySceneFacts {
  std::string screen;
  std::string stem;
  std::uint64_t scene_id = 0;
  std::uint64_t ksb_bytes = 0;
  std::uint64_t commands = 0;
  std::uint64_t public_binds = 0;
  std::uint64_t callbacks = 0;
  std::uint64_t text_slots = 0;
  std::uint64_t direct_image_targets = 0;
  SceneStorage storage;  ///< its font, image and baked bytes, from the compiled records
};

/// The facts of a compiled scene, from the records its build reports read.
[[nodiscard]] VerifySceneFacts verify_scene_facts(const CompiledScene& scene, const TargetProfile& profile);
/// The "per_scene" object of one scene: its figures, its font, image and baked bytes and its
/// advice.
[[nodiscard]] nlohmann::json verify_scene_json(const VerifySceneFacts& facts);
/// The profile as the report shows it: name, pixel format, static bake cap and font codec.
[[nodiscard]] nlohmann::json verify_profile_summary(const TargetProfile& profile);
/// The sizing advice the bundle's storage figures give.
[[nodiscard]] std::vector<std::string> verify_storage_advice(const nlohmann::json* storage);

}  // namespace kav
