// What each layout answers of the build: one function per layout, each answering every
// question, and one std::visit that picks it. A layout without its function here does not
// compile.

#include "compiler/output_plan/layout_answers.h"

#include <algorithm>

#include "compiler/codegen/codegen.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

/// The scenes as named, each read from its file; an editor's text stands for the one screen.
std::vector<WrittenScene> written_scenes(const ProjectPlanInputs& in) {
  std::vector<WrittenScene> scenes;
  if (in.screen_text) {
    scenes.push_back({in.scenes.empty() ? std::nullopt : std::optional(in.scenes.front()), *in.screen_text});
    return scenes;
  }
  scenes.reserve(in.scenes.size());
  for (const std::filesystem::path& scene : in.scenes) scenes.push_back({scene, std::nullopt});
  return scenes;
}

/// A project's scenes compiled together and linked.
LayoutAnswers project_answers(const ProjectPlanInputs& in) {
  return LayoutAnswers{.build = LayoutBuild::Project, .bundle = true, .written = written_scenes(in)};
}

/// A screen compiled on its own.
LayoutAnswers one_screen_answers(const ProjectPlanInputs& in, SingleScreen single, bool bundle) {
  return LayoutAnswers{.build = LayoutBuild::OneScreen,
                       .single = single,
                       .bundle = bundle,
                       .usage = SceneUsage{},
                       .written = written_scenes(in)};
}

LayoutAnswers layout_answers(const NoFilesLayout&, const ProjectPlanInputs& in) { return project_answers(in); }

LayoutAnswers layout_answers(const SceneFoldersLayout& layout, const ProjectPlanInputs& in) {
  LayoutAnswers answers = project_answers(in);
  // The symbol names the bundle file and the application header's functions.
  if (!is_c_identifier(layout.symbol)) answers.refusal = "--symbol must be a C identifier";
  else if (!layout.output) answers.refusal = "bundle compilation requires -o/--output";
  if (layout.api_header) answers.application_symbol = layout.symbol;
  // A folder given as the output takes "<symbol>.kavb"; the scene folders go beside the bundle
  // unless a folder is given for them.
  ProjectUsage placed;
  if (layout.output) {
    std::error_code ec;
    placed.bundle = std::filesystem::is_directory(*layout.output, ec) ? *layout.output / (layout.symbol + ".kavb")
                                                                      : *layout.output;
    placed.reports = layout.gen_dir ? *layout.gen_dir : placed.bundle.parent_path();
  }
  answers.headers = HeaderPlace{.screens_folder = placed.reports,
                                .application_header = layout.api_header,
                                .symbol = layout.symbol,
                                .font_symbol = layout.dynamic_font_symbol,
                                .image_cache_bytes = true};
  answers.usage = std::move(placed);
  answers.files = [&layout](const LayoutPlanning& plan, std::vector<GeneratedFile> headers) {
    return plan_scene_folder_files(plan, layout, std::move(headers));
  };
  return answers;
}

LayoutAnswers layout_answers(const FlatSceneLayout& layout, const ProjectPlanInputs& in) {
  LayoutAnswers answers = one_screen_answers(in, SingleScreen{.scene_id = layout.scene_id}, layout.bundle.has_value());
  // Without an output folder the scene's files go beside it.
  SceneUsage placed;
  placed.output = layout.output        ? *layout.output
                  : !in.scenes.empty() ? in.scenes.front().parent_path()
                                       : std::filesystem::path();
  answers.usage = std::move(placed);
  answers.headers.beside_screen = true;
  answers.files = [&layout](const LayoutPlanning& plan, std::vector<GeneratedFile> headers) {
    return plan_flat_scene_files(plan, layout, std::move(headers));
  };
  return answers;
}

LayoutAnswers layout_answers(const BundleFolderLayout& layout, const ProjectPlanInputs& in) {
  LayoutAnswers answers = project_answers(in);
  answers.application_symbol = layout.symbol;
  ProjectUsage placed;
  placed.bundle = layout.directory / "bundle.kavb";
  placed.reports = layout.directory;
  answers.usage = std::move(placed);
  answers.headers.screens_folder = layout.directory;
  if (layout.symbol) {
    answers.headers.symbol = layout.symbol;
    answers.headers.application_header = layout.directory / application_header_name(*layout.symbol);
  }
  answers.files = [&layout](const LayoutPlanning& plan, std::vector<GeneratedFile> headers) {
    return plan_bundle_folder_files(plan, layout, std::move(headers));
  };
  return answers;
}

LayoutAnswers layout_answers(const BundleFileLayout& layout, const ProjectPlanInputs& in) {
  LayoutAnswers answers = project_answers(in);
  ProjectUsage placed;
  placed.bundle = layout.path;
  answers.usage = std::move(placed);
  answers.files = [&layout](const LayoutPlanning& plan, std::vector<GeneratedFile>) -> PlannedLayout {
    return LayoutFiles{.files = {PlannedFile{layout.path, plan.build.project.bundle}}};
  };
  return answers;
}

LayoutAnswers layout_answers(const InMemoryBundleLayout& layout, const ProjectPlanInputs& in) {
  const auto project_screens = static_cast<std::uint32_t>(std::clamp<std::size_t>(layout.project_scenes.size(), 1, 0x10000));
  LayoutAnswers answers = one_screen_answers(
      in, SingleScreen{.authoring_geometry = layout.authoring_geometry, .goto_scenes = project_screens}, true);
  answers.earlier_screens = std::span(layout.project_scenes).first(std::min(layout.place, layout.project_scenes.size()));
  return answers;
}

LayoutAnswers layout_answers(const ProjectPreviewLayout& layout, const ProjectPlanInputs& in) {
  LayoutAnswers answers{.build = LayoutBuild::ProjectPreview,
                        .editor_texts = true,
                        .single = SingleScreen{.goto_scenes = static_cast<std::uint32_t>(
                                                   std::min<std::size_t>(in.scenes.size(), 0x10000))},
                        .bundle = true,
                        .preview_screens = layout.screens};
  if (in.screen_text) {
    answers.written = written_scenes(in);
  } else {
    // The editor's texts of the screens previewed now, the files of the others.
    for (std::size_t k = 0; k < in.scenes.size() && k < layout.screens.size(); ++k)
      answers.written.push_back({in.scenes[k], layout.screens[k].text});
  }
  return answers;
}

LayoutAnswers layout_answers(const OneScreenLayout&, const ProjectPlanInputs& in) {
  return one_screen_answers(in, SingleScreen{}, false);
}

LayoutAnswers layout_answers(const SchemaChecksLayout&, const ProjectPlanInputs& in) {
  return LayoutAnswers{.build = LayoutBuild::SchemaChecks, .written = written_scenes(in)};
}

LayoutAnswers layout_answers(const MemberPackLayout& layout, const ProjectPlanInputs& in) {
  LayoutAnswers answers{.build = LayoutBuild::MemberPack,
                        .needs_scenes = false,
                        .members = layout.members,
                        .written = written_scenes(in)};
  // The scene members are read with their requirements sidecars.
  answers.inputs = layout.members;
  for (const std::filesystem::path& member : layout.members)
    answers.inputs.push_back(requirements_sidecar_path(member));
  ProjectUsage placed;
  if (layout.output) placed.bundle = *layout.output;
  answers.usage = std::move(placed);
  answers.files = [&layout](const LayoutPlanning& plan, std::vector<GeneratedFile>) -> PlannedLayout {
    LayoutFiles planned;
    if (layout.output) planned.files.push_back({*layout.output, plan.build.project.bundle});
    return planned;
  };
  return answers;
}

}  // namespace

LayoutAnswers answer_layout(const ProjectPlanInputs& in) {
  return std::visit([&in](const auto& layout) { return layout_answers(layout, in); }, in.layout);
}

}  // namespace kav
