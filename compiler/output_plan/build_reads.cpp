// What a build reads through: its scenes, each file read once for the whole build; the caller's
// reads with the localised texts standing in for the scenes and the components folder's
// definitions, or, without a localisation, the texts as written with the one warning that says
// so; and one screen's text as it is compiled.

#include "compiler/output_plan/build_steps.h"

#include <memory>
#include <utility>

#include "compiler/checks/checks.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/i18n/localization.h"

namespace kav {

std::vector<Diagnostic> unlocalized_texts(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                          std::span<const WrittenScene> written, const ComponentFolder* components) {
  if (!layout.localized) return {};
  std::vector<BuildSceneText> scenes;
  for (const WrittenScene& scene : written)
    if (scene.text) scenes.push_back({scene.path, *scene.text});
  std::optional<Diagnostic> warning = unlocalized_texts_warning(scenes, components, in.options.catalog_road);
  if (!warning) return {};
  return {std::move(*warning)};
}

std::shared_ptr<const BuildScenes> read_build_scenes(const ProjectPlanInputs& in, const LayoutAnswers& layout,
                                                     const FileReads& reads) {
  // A build that localises reads the files as written, as it reads its components folder.
  const bool localized = layout.localized && in.options.localization != nullptr;
  const FileReads through = localized ? reads.as_written() : reads;
  auto scenes = std::make_shared<BuildScenes>();
  scenes->written = layout.written;
  scenes->unread.resize(scenes->written.size());
  for (std::size_t k = 0; k < scenes->written.size(); ++k) {
    WrittenScene& scene = scenes->written[k];
    if (scene.text || !scene.path) continue;
    Result<std::string> text = fs_read_to_string(through, *scene.path);
    if (text) scene.text = std::move(*text);
    else scenes->unread[k] = std::move(text.error());
  }
  // The screens before a screen previewed in its project are read as the editor holds them.
  for (const std::filesystem::path& before : layout.earlier_screens) {
    Result<std::string> text = fs_read_to_string(reads, before);
    scenes->earlier.push_back({before, text ? std::optional(std::move(*text)) : std::nullopt});
  }
  return scenes;
}

std::expected<std::string, Diagnostic> BuildReads::compiled_text(std::size_t place) const {
  const WrittenScene& scene = scenes->written.at(place);
  if (!scene.text) return std::unexpected(scene_read_failure(*scene.path, *scenes->unread.at(place)));
  // A localised text stands for the file the build localised.
  if (localization != nullptr && scene.path && reads.overrides() != nullptr)
    if (const std::string* localized = reads.overrides()->find(*scene.path)) return *localized;
  return *scene.text;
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
                                                 FileReads reads, std::shared_ptr<const ComponentFolder> components,
                                                 std::shared_ptr<const BuildScenes> scenes) {
  const Localization* localization = layout.localized ? in.options.localization : nullptr;
  if (localization == nullptr) {
    std::vector<Diagnostic> warnings = unlocalized_texts(in, layout, scenes->written, components.get());
    return BuildReads{std::move(reads), std::move(warnings), nullptr, {}, std::move(components), std::move(scenes)};
  }
  // An editor's text has no file to stand in for: the single screen's compile localises it.
  // The components folder's definitions are files on every road.
  std::vector<SceneAsRead> files;
  if (!in.screen_text && !layout.editor_texts) {
    for (std::size_t k = 0; k < scenes->written.size(); ++k) {
      const WrittenScene& scene = scenes->written[k];
      if (!scene.path) continue;
      const std::optional<Error>& unread = scenes->unread[k];
      files.push_back(
          SceneAsRead{*scene.path, scene.text ? &*scene.text : nullptr, unread ? unread->message : std::string()});
    }
  }
  auto localized = localized_reads(reads, *localization, files, components.get());
  if (!localized) return plan_findings(std::move(localized.error()));
  return BuildReads{std::move(localized->reads), std::move(localized->warnings), localization,
                    std::make_shared<const I18nCatalog>(std::move(localized->catalog)),
                    std::move(localized->components), std::move(scenes)};
}

std::expected<ScreenText, BuildStop> screen_text_of(const BuildReads& sources, std::size_t place,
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
  std::expected<std::string, Diagnostic> read = sources.compiled_text(place);
  if (!read) {
    screen.localization.push_back(std::move(read.error()));
    return plan_findings(std::move(screen.localization));
  }
  screen.text = std::move(*read);
  return screen;
}

}  // namespace kav
