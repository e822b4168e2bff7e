// One screen prepared and compiled: what every road does to a screen between reading it and
// linking it, written once, so that the seed of its members and the findings it reports do not
// depend on which command or request compiled it. Beside it, one scene compiled on its own
// against the project limits: the compile an editor's screen gets from the daemon and a
// single-scene query gets from the command line. The caller brings the services (the daemon
// keeps them while its options stay the same).

#include "compiler/pipeline/screen_compile.h"

#include <iterator>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/project/support_routines.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"

namespace kav {

namespace {

/// A screen compiled alone is a project of that one screen: its gotos are checked as a pack
/// of it checks them, whichever command or request compiles it. `loaded` is the text with the
/// components merged in, `written` the text before they were.
void check_lone_gotos(std::string_view loaded, std::string_view written,
                      const std::optional<std::filesystem::path>& path, std::vector<Diagnostic>& diagnostics) {
  // A text that is not JSON is the compile's finding.
  std::expected<nlohmann::json, JsonError> document = parse_json(loaded);
  if (!document) return;
  std::vector<Diagnostic> warnings;
  check_goto_targets(*document, 1, path, warnings);
  attach_object_diagnostic_ranges(SceneText(written), warnings);
  diagnostics.insert(diagnostics.end(), std::make_move_iterator(warnings.begin()),
                     std::make_move_iterator(warnings.end()));
}

}  // namespace

std::uint32_t screen_content_seed(std::string_view compiled_text, const std::optional<SharedResourceSeed>& shared) {
  if (shared) return crc32(shared->own_text, shared->registry_seed);
  return crc32(compiled_text);
}

std::optional<CompiledScene> compile_screen(ScreenJob job, const SceneServices& services_in,
                                            std::vector<Diagnostic>& diagnostics) {
  const std::string written = job.components_dir ? job.text : std::string();
  if (job.components_dir) {
    auto loaded = load_scene_document(services_in.reads, job.text, job.path, *job.components_dir, job.record);
    if (!loaded) {
      diagnostics.insert(diagnostics.end(), std::make_move_iterator(loaded.error().begin()),
                         std::make_move_iterator(loaded.error().end()));
      return std::nullopt;
    }
    job.text = std::move(*loaded);
  }
  const std::string_view as_written = job.components_dir ? std::string_view(written) : std::string_view(job.text);
  const std::size_t first = diagnostics.size();
  if (job.alone) check_lone_gotos(job.text, as_written, job.path, diagnostics);
  const std::uint32_t seed = screen_content_seed(job.text, job.shared_seed);
  SceneServices services = services_in;
  services.inspection = job.record;
  // The compile reads the text it is given; a copy keeps `as_written` valid for the placing below.
  std::optional<CompiledScene> scene =
      compile_scene(SceneSource{job.text, job.path, std::nullopt},
                    SceneCompileSettings{job.scene_id, seed, job.debug, job.authoring_geometry}, services, diagnostics);
  if (job.alone) {
    std::vector<Diagnostic> own(std::make_move_iterator(diagnostics.begin() + static_cast<std::ptrdiff_t>(first)),
                                std::make_move_iterator(diagnostics.end()));
    diagnostics.resize(first);
    // Findings in a component's objects go to its file, warnings as well as errors; the
    // clipped-text advice points at the author's objects.
    check_component_schema_fields(services_in.reads, as_written, job.path, job.components_dir, own);
    if (scene && !has_error(own)) link_text_clip_advice_objects(as_written, own);
    diagnostics.insert(diagnostics.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  if (scene && job.record) scene->inspection = job.record->finish(scene->content_id_seed);
  return scene;
}


std::expected<LoneSceneCompile, std::vector<Diagnostic>> compile_lone_scene(
    std::string_view received, const std::optional<std::filesystem::path>& path, const SceneServices& services,
    const LoneSceneInputs& inputs) {
  std::string text(received);
  std::vector<Diagnostic> localization;
  if (inputs.localization) {
    LocalizeOutcome localized = localize_scene_source(*inputs.localization, received, path);
    if (!localized) return std::unexpected(std::move(localized.error()));
    text = std::move(localized->text);
    localization = std::move(localized->warnings);
  }
  std::unique_ptr<InspectionSink> record = inputs.inspect ? inputs.inspect->make_record(services.reads, text, path) : nullptr;
  std::vector<Diagnostic> diagnostics;
  std::optional<CompiledScene> scene = compile_screen(ScreenJob{.text = std::move(text),
                                                                .path = path,
                                                                .components_dir = inputs.components_dir,
                                                                .authoring_geometry = inputs.authoring_geometry,
                                                                .record = record.get()},
                                                      services, diagnostics);
  if (!scene || has_error(diagnostics)) return std::unexpected(std::move(diagnostics));
  diagnostics.insert(diagnostics.end(), std::make_move_iterator(localization.begin()),
                     std::make_move_iterator(localization.end()));
  if (std::optional<Diagnostic> over = project_capacity_finding(scene->requirements, inputs.project_limits)) {
    diagnostics.push_back(std::move(*over));
    return std::unexpected(std::move(diagnostics));
  }
  return LoneSceneCompile{std::move(*scene), std::move(diagnostics)};
}

}  // namespace kav
