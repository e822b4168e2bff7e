// The compile context of a pack run that writes an application header: the run's inputs and
// settings as later commands (diagnose --context, verify --context, api --context) read them.

#include "compiler/output_plan/plan_internal.h"

#include <nlohmann/json.hpp>

#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/i18n/localization.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/reports/scene_reports.h"

namespace kav {
namespace {

// Resolves a relative path against the current directory and turns a failure into a plan failure
// with the same message, which callers hand on as it is.
std::expected<std::filesystem::path, PlanFailure> absolute_from_cwd(const std::filesystem::path& path) {
  auto absolute = absolute_path_from_cwd(path);
  if (!absolute) return plan_failed(absolute.error().message);
  return *absolute;
}

}  // namespace

// Fills one CompileContext and turns it into text as the last step. It writes no file itself, and
// the first step that fails returns its failure in place of any text. Scene, components, catalog
// and artifact paths are recorded as absolute, so they still name the same files for a command run
// from another folder.
std::expected<std::string, PlanFailure> pack_compile_context_text(const ProjectPlanInputs& inputs,
                                                                  const TargetProfile& profile,
                                                                  const std::filesystem::path& bundle,
                                                                  const std::filesystem::path& api_header) {
  CompileContext context;
  context.schema_version = kCompileContextSchemaVersion;
  auto compiler = build_compatibility_report(inputs.runner.build_commit);
  if (!compiler) return plan_failed(compiler.error().message());
  context.compiler = OptionalJson(std::move(*compiler));
  for (const std::filesystem::path& scene : inputs.scenes) {
    auto absolute = absolute_from_cwd(scene);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    context.scenes.push_back(std::move(*absolute));
  }
  context.profile = OptionalJson(profile_context_object(profile));
  context.slot_limits = inputs.options.slot_limits;
  context.project_limits = inputs.options.project_limits;
  context.passes = inputs.options.passes;
  if (inputs.options.components_dir) {
    auto absolute = absolute_from_cwd(*inputs.options.components_dir);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    context.components_dir = std::move(*absolute);
  }
  context.deployable = inputs.options.deployable;
  // A null localisation leaves the field unset. Otherwise the whole value is copied first and the
  // catalog path is replaced in the copy alone, so the caller's localisation keeps its path as
  // given.
  if (inputs.options.localization != nullptr) {
    context.localization = *inputs.options.localization;
    auto absolute = absolute_from_cwd(inputs.options.localization->catalog);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    context.localization->catalog = std::move(*absolute);
  }
  // The two arrays pair up by index, so a new artifact needs its entry at the same place in both.
  // The API document's path is derived from the header's: include/app.h gives
  // include/app.api.json.
  const std::filesystem::path artifacts[] = {bundle, api_document_path(api_header), api_header};
  std::filesystem::path* fields[] = {&context.artifacts.bundle, &context.artifacts.api_json,
                                     &context.artifacts.api_header};
  for (std::size_t i = 0; i < std::size(artifacts); ++i) {
    auto absolute = absolute_from_cwd(artifacts[i]);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    *fields[i] = std::move(*absolute);
  }
  // Unlike the failures above, this one also passes on its causes.
  auto text = compile_context_text(context);
  if (!text) return plan_failed(text.error().message(), text.error().causes());
  return *text;
}

}  // namespace kav
