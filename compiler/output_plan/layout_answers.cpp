// What each layout answers of the build: one function per layout, each answering every
// question, and one std::visit that picks it. A layout without its function here does not
// compile.

#include "compiler/output_plan/layout_answers.h"

#include <algorithm>

#include "compiler/codegen/codegen.h"
#include "compiler/filesystem/file_listing.h"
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

/// A project's scenes compiled together and linked, its outputs placed at `places` and its
/// files planned by `files`.
LayoutAnswers project_answers(const ProjectPlanInputs& in, ProjectPlaces places = {},
                              LayoutFilesOf<ProjectPlaces> files = {}) {
  return LayoutAnswers{.build = ProjectBuild{std::move(places), std::move(files)}, .written = written_scenes(in)};
}

/// A screen compiled on its own, which takes none of the run's image cache options.
LayoutAnswers one_screen_answers(const ProjectPlanInputs& in, OneScreenBuild build) {
  return LayoutAnswers{.build = std::move(build), .takes_cache_options = false, .written = written_scenes(in)};
}

/// A layout whose settings every build can take.
std::optional<LayoutRefusal> layout_refusal(const auto&) { return std::nullopt; }

std::optional<LayoutRefusal> layout_refusal(const SceneFoldersLayout& layout) {
  // The symbol names the bundle file and the application header's functions, header or not.
  if (!is_c_identifier(layout.symbol)) return LayoutRefusal{LayoutSetting::Symbol, "--symbol must be a C identifier"};
  if (!layout.output) return LayoutRefusal{LayoutSetting::Output, "bundle compilation requires -o/--output"};
  return std::nullopt;
}

std::optional<LayoutRefusal> layout_refusal(const BundleFolderLayout& layout) {
  // The symbol names the application header and its functions.
  if (layout.symbol && !is_c_identifier(*layout.symbol))
    return LayoutRefusal{LayoutSetting::Symbol, "expected a C identifier"};
  return std::nullopt;
}

LayoutAnswers layout_answers(const NoFilesLayout&, const ProjectPlanInputs& in) { return project_answers(in); }

LayoutAnswers layout_answers(const SceneFoldersLayout& layout, const ProjectPlanInputs& in) {
  // A folder given as the output takes "<symbol>.kavb"; the scene folders go beside the bundle
  // unless a folder is given for them.
  ProjectPlaces placed;
  if (layout.output) {
    // Asked through the build's reads, as every other look at the user's files is.
    const Result<FsMetadata> found = fs_metadata(in.runner.reads, *layout.output);
    placed.bundle = found && found->is_dir() ? *layout.output / (layout.symbol + ".kavb") : *layout.output;
    placed.reports = layout.gen_dir ? *layout.gen_dir : placed.bundle.parent_path();
  }
  const std::filesystem::path reports = placed.reports;
  LayoutAnswers answers = project_answers(
      in, std::move(placed),
      [&layout](const LayoutPlanning& plan, const ProjectPlaces& places, std::vector<GeneratedFile> headers) {
        return plan_scene_folder_files(plan, layout, places, std::move(headers));
      });
  if (layout.api_header) answers.application_symbol = layout.symbol;
  answers.headers = HeaderPlace{.screens_folder = reports,
                                .application_header = layout.api_header,
                                .symbol = layout.symbol,
                                .font_symbol = layout.dynamic_font_symbol,
                                .image_cache_bytes = true};
  return answers;
}

LayoutAnswers layout_answers(const FlatSceneLayout& layout, const ProjectPlanInputs& in) {
  // Without an output folder the scene's files go beside it.
  SceneUsage placed;
  placed.output = layout.output        ? *layout.output
                  : !in.scenes.empty() ? in.scenes.front().parent_path()
                                       : std::filesystem::path();
  const auto files = [&layout](const LayoutPlanning& plan, const SceneUsage& usage,
                               std::vector<GeneratedFile> headers) {
    return plan_flat_scene_files(plan, layout, usage, std::move(headers));
  };
  LayoutAnswers answers = one_screen_answers(in, OneScreenBuild{.single = SingleScreen{.scene_id = layout.scene_id},
                                                                .bundle = layout.bundle.has_value(),
                                                                .usage = placed,
                                                                .files = files});
  answers.headers.beside_screen = placed.output;
  return answers;
}

LayoutAnswers layout_answers(const BundleFolderLayout& layout, const ProjectPlanInputs& in) {
  ProjectPlaces placed;
  placed.bundle = layout.directory / "bundle.kavb";
  placed.reports = layout.directory;
  LayoutAnswers answers = project_answers(
      in, std::move(placed),
      [&layout](const LayoutPlanning& plan, const ProjectPlaces& places, std::vector<GeneratedFile> headers) {
        return plan_bundle_folder_files(plan, layout, places, std::move(headers));
      });
  answers.application_symbol = layout.symbol;
  answers.headers.screens_folder = layout.directory;
  if (layout.symbol) {
    answers.headers.symbol = layout.symbol;
    answers.headers.application_header = layout.directory / application_header_name(*layout.symbol);
  }
  return answers;
}

LayoutAnswers layout_answers(const BundleFileLayout& layout, const ProjectPlanInputs& in) {
  ProjectPlaces placed;
  placed.bundle = layout.path;
  return project_answers(
      in, std::move(placed), [](const LayoutPlanning& plan, const ProjectPlaces& places, std::vector<GeneratedFile>) {
        return PlannedLayout(LayoutFiles{.files = {PlannedFile{places.bundle, plan.build.project.bundle}}});
      });
}

LayoutAnswers layout_answers(const InMemoryBundleLayout& layout, const ProjectPlanInputs& in) {
  const std::uint32_t project_screens = goto_reachable_screens(layout.project_scenes.size());
  LayoutAnswers answers = one_screen_answers(
      in, OneScreenBuild{
              .single = SingleScreen{.authoring_geometry = layout.authoring_geometry, .goto_scenes = project_screens},
              .bundle = true});
  answers.earlier_screens = std::span(layout.project_scenes).first(std::min(layout.place, layout.project_scenes.size()));
  return answers;
}

LayoutAnswers layout_answers(const ProjectPreviewLayout& layout, const ProjectPlanInputs& in) {
  // Each screen's gotos may reach every screen of the project.
  const std::uint32_t project_screens = goto_reachable_screens(in.scenes.size());
  LayoutAnswers answers{
      .build = ProjectPreviewBuild{.single = SingleScreen{.goto_scenes = project_screens}, .screens = layout.screens},
      .editor_texts = true};
  if (in.screen_text) {
    answers.written = written_scenes(in);
  } else {
    // The editor's texts of every screen, those previewed now and the others: no file is read.
    for (std::size_t k = 0; k < in.scenes.size() && k < layout.screens.size(); ++k)
      answers.written.push_back({in.scenes[k], layout.screens[k].text});
  }
  return answers;
}

LayoutAnswers layout_answers(const OneScreenLayout&, const ProjectPlanInputs& in) {
  return one_screen_answers(in, OneScreenBuild{});
}

LayoutAnswers layout_answers(const SchemaChecksLayout&, const ProjectPlanInputs& in) {
  return LayoutAnswers{.build = SchemaChecksBuild{}, .localized = false, .written = written_scenes(in)};
}

LayoutAnswers layout_answers(const MemberPackLayout& layout, const ProjectPlanInputs& in) {
  ProjectPlaces placed;
  if (layout.output) placed.bundle = *layout.output;
  const auto files = [&layout](const LayoutPlanning& plan, const ProjectPlaces&,
                               std::vector<GeneratedFile>) -> PlannedLayout {
    LayoutFiles planned;
    if (layout.output) planned.files.push_back({*layout.output, plan.build.project.bundle});
    return planned;
  };
  // The members and their sidecars are read through the build's reads, whose record keeps the
  // outputs off them.
  return LayoutAnswers{.build = MemberPackBuild{.members = layout.members, .places = std::move(placed), .files = files},
                       .needs_scenes = false,
                       .written = written_scenes(in)};
}

LayoutAnswers layout_answers(const ReportLayout& layout, const ProjectPlanInputs& in) {
  // A report of no scene compiles nothing, so it reads no catalog either.
  LayoutAnswers answers =
      in.scenes.empty() ? LayoutAnswers{.build = NoSceneBuild{}, .needs_scenes = false, .localized = false}
                        : project_answers(in);
  answers.report = &layout;
  return answers;
}

}  // namespace

LayoutAnswers answer_layout(const ProjectPlanInputs& in) {
  return std::visit(
      [&in](const auto& layout) {
        LayoutAnswers answers = layout_answers(layout, in);
        answers.refusal = layout_refusal(layout);
        return answers;
      },
      in.layout);
}

}  // namespace kav
