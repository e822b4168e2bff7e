// The one maker of a build's inputs. A command, a daemon request and a compile context each say
// what they ask of a build as BuildOptions; the inputs are made of those here alone, the files
// the build was named among them, so two roads that ask the same get the same build.

#include "compiler/output_plan/output_plan.h"

#include <utility>

#include "compiler/context/context.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/support/path.h"
#include "compiler/support/kavc_version.h"

namespace kav {

namespace {

// Gathers what a caller asks of a build into one ProjectPlanInputs, and settles the options and
// layout some callers start from. Both plan_inputs overloads end in made_inputs, which lists the
// named files, stamps the compiler version and moves the rest in. context_build_options turns an
// opened compile context into options for that path, while compile_command_layout picks between
// the project and single-scene layouts.
ProjectPlanInputs made_inputs(std::span<const std::filesystem::path> scenes, std::optional<std::string> screen_text,
                              const TargetProfile& profile, BuildOptions options, BuildRunner runner,
                              PlanLayout layout) {
  // Must run before options is moved below: the list is made from its folder, profile file,
  // localization and read_files.
  std::vector<std::filesystem::path> named =
      compile_input_paths(scenes, options.components_dir, options.profile_file, options.localization);
  named.insert(named.end(), options.read_files.begin(), options.read_files.end());
  return ProjectPlanInputs{.scenes = scenes,
                           .screen_text = std::move(screen_text),
                           .profile = profile,
                           .options = std::move(options),
                           .named_inputs = std::move(named),
                           .runner = std::move(runner),
                           .compiler_version = std::string(kKavcVersion),
                           .layout = std::move(layout)};
}

}  // namespace

ProjectPlanInputs plan_inputs(std::span<const std::filesystem::path> scenes, const TargetProfile& profile,
                              BuildOptions options, BuildRunner runner, PlanLayout layout) {
  // nullopt means no text was given; an empty string passed to the other overload still counts as
  // one.
  return made_inputs(scenes, std::nullopt, profile, std::move(options), std::move(runner), std::move(layout));
}

ProjectPlanInputs plan_inputs(std::span<const std::filesystem::path> scenes, std::string screen_text,
                              const TargetProfile& profile, BuildOptions options, BuildRunner runner,
                              PlanLayout layout) {
  return made_inputs(scenes, std::move(screen_text), profile, std::move(options), std::move(runner),
                     std::move(layout));
}

PlanLayout compile_command_layout(std::size_t scene_count, SceneFoldersLayout project,
                                  bool default_disable_image_cache) {
  const bool bundle_file = project.output && has_output_extension(*project.output, "kavb");
  // Each of these needs something FlatSceneLayout isn't given here. One scene with output "out"
  // goes flat, but with "out/app.kavb" or a depfile it keeps the project layout, as do zero or two
  // scenes.
  if (scene_count != 1 || project.gen_dir || project.depfile || project.api_header || project.dynamic_font_symbol ||
      default_disable_image_cache || bundle_file)
    return project;
  // bundle stays unset, so the flat planner adds no bundle file.
  return FlatSceneLayout{.output = std::move(project.output)};
}

BuildOptions context_build_options(const OpenedContext& opened) {
  const CompileContext& context = opened.context;
  // localization is a borrowed pointer reached through opened, which must outlive these options.
  // Listing opened.file in read_files makes the context file a named input, and so a dependency.
  return BuildOptions{.components_dir = context.components_dir,
                      .passes = context.passes,
                      .slot_limits = context.slot_limits,
                      .project_limits = context.project_limits,
                      .deployable = context.deployable,
                      .localization = context.localization ? &*context.localization : nullptr,
                      .read_files = {opened.file}};
}

}  // namespace kav
