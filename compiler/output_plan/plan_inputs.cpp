// The one maker of a build's inputs. A command, a daemon request and a compile context each say
// what they ask of a build as BuildOptions; the inputs are made of those here alone, so two
// roads that ask the same get the same build.

#include "compiler/output_plan/output_plan.h"

#include <utility>

#include "compiler/context/context.h"
#include "compiler/support/kavc_version.h"

namespace kav {

ProjectPlanInputs plan_inputs(std::span<const std::filesystem::path> scenes, const TargetProfile& profile,
                              const BuildOptions& options, const BuildRunner& runner, PlanLayout layout) {
  return ProjectPlanInputs{.scenes = scenes,
                           .components_dir = options.components_dir,
                           .profile = profile,
                           .images = runner.images,
                           .reads = runner.reads,
                           .passes = options.passes,
                           .slot_limits = options.slot_limits,
                           .project_limits = options.project_limits,
                           .debug = options.debug,
                           .deployable = options.deployable,
                           .inspect = options.inspect,
                           .jobs = runner.jobs,
                           .layout_advice = options.layout_advice,
                           .default_disable_image_cache = options.default_disable_image_cache,
                           .image_cache_bytes = options.image_cache_bytes,
                           .localization = options.localization,
                           .profile_file = options.profile_file,
                           .compiler_version = std::string(kKavcVersion),
                           .build_commit = runner.build_commit,
                           .layout = std::move(layout)};
}

BuildOptions context_build_options(const CompileContext& context) {
  return BuildOptions{.components_dir = context.components_dir,
                      .passes = context.passes,
                      .slot_limits = context.slot_limits,
                      .project_limits = context.project_limits,
                      .deployable = context.deployable,
                      .localization = context.localization ? &*context.localization : nullptr};
}

}  // namespace kav
