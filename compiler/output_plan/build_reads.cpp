// What a build reads through: the caller's reads with the localised texts standing in for the
// scenes and the components folder's definitions, or, without a localisation, the texts as
// written with the one warning that says so; and one screen's text as it is compiled.

#include "compiler/output_plan/build_steps.h"

#include <memory>
#include <utility>

#include "compiler/checks/checks.h"
#include "compiler/i18n/localization.h"

namespace kav {

std::vector<Diagnostic> unlocalized_texts(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                          const FileReads& reads, std::span<const WrittenScene> written,
                                          const ComponentFolder* components) {
  if (!layout.localized) return {};
  const FileReads apart = reads.recorded_apart();
  std::vector<BuildSceneText> scenes;
  for (const WrittenScene& scene : written) {
    if (scene.text) {
      scenes.push_back({scene.path, *scene.text});
    } else if (scene.path) {
      if (std::expected<std::string, Diagnostic> text = read_scene_text(apart, *scene.path))
        scenes.push_back({scene.path, std::move(*text)});
    }
  }
  std::optional<Diagnostic> warning = unlocalized_texts_warning(scenes, components, in.options.catalog_road);
  if (!warning) return {};
  return {std::move(*warning)};
}

/// The build's reads; a catalog, scene or localisation failure stops the build with its
/// findings.
std::shared_ptr<const ComponentFolder> load_build_components(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                             const FileReads& reads) {
  if (!in.options.components_dir) return nullptr;
  // A build that localises reads the files as written: its localised definitions then stand
  // for them. Otherwise what stands for a file (an editor's buffer) is what is read.
  const bool localized = layout.localized && in.options.localization != nullptr;
  return std::make_shared<const ComponentFolder>(
      load_component_folder(localized ? reads.as_written() : reads, *in.options.components_dir));
}

std::expected<BuildReads, BuildStop> build_reads(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                 FileReads reads, std::shared_ptr<const ComponentFolder> components) {
  const Localization* localization = layout.localized ? in.options.localization : nullptr;
  if (localization == nullptr) {
    std::vector<Diagnostic> warnings = unlocalized_texts(in, layout, reads, layout.written, components.get());
    return BuildReads{std::move(reads), std::move(warnings), nullptr, {}, std::move(components)};
  }
  // An editor's text has no file to stand in for: the single screen's compile localises it.
  // The components folder's definitions are files on every road.
  const bool editor_texts = in.screen_text || layout.editor_texts;
  const std::span<const std::filesystem::path> files =
      editor_texts ? std::span<const std::filesystem::path>() : std::span(in.scenes);
  auto localized = localized_reads(reads, *localization, files, components.get());
  if (!localized) return plan_findings(std::move(localized.error()));
  return BuildReads{std::move(localized->reads), std::move(localized->warnings), localization,
                    std::make_shared<const I18nCatalog>(std::move(localized->catalog)),
                    std::move(localized->components)};
}

std::expected<ScreenText, BuildStop> screen_text_of(const BuildReads& sources,
                                                    const std::optional<std::filesystem::path>& path,
                                                    const std::optional<std::string>& editor_text) {
  ScreenText screen;
  screen.localization = sources.localization_warnings;
  if (editor_text) {
    screen.text = *editor_text;
    if (sources.localization != nullptr) {
      LocalizeOutcome localized =
          localize_scene_with_catalog(*sources.localization, screen.text, path, *sources.catalog);
      if (!localized) return plan_findings(std::move(localized.error()));
      screen.text = std::move(localized->text);
      append_findings(screen.localization, std::move(localized->warnings));
    }
    return screen;
  }
  std::expected<std::string, Diagnostic> read = read_scene_text(sources.reads, *path);
  if (!read) {
    screen.localization.push_back(std::move(read.error()));
    return plan_findings(std::move(screen.localization));
  }
  screen.text = std::move(*read);
  return screen;
}

}  // namespace kav
