// One scene compiled on its own against the project limits: the compile an editor's screen
// gets from the daemon and a single-scene query gets from the command line. The caller brings
// the services (the daemon keeps them while its options stay the same); everything else is
// decided here, once, for both.

#include "compiler/pipeline/project_compile.h"

#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/i18n/localization.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/project/support_routines.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

/// A screen compiled alone is a project of that one screen: its gotos are checked as a pack
/// of it checks them, so an editor that sends the text hears what it hears for the path.
/// `loaded` is the text with the components merged in, `written` the text as the author wrote it.
std::vector<Diagnostic> lone_goto_warnings(std::string_view loaded, std::string_view written,
                                           const std::optional<std::filesystem::path>& path) {
  std::vector<Diagnostic> warnings;
  // A text that is not JSON is the compile's finding.
  std::expected<nlohmann::json, JsonError> document = parse_json(loaded);
  if (!document) return warnings;
  check_goto_targets(*document, 1, path, warnings);
  attach_object_diagnostic_ranges(SceneText(written), warnings);
  return warnings;
}

}  // namespace

std::expected<LoneSceneCompile, std::vector<Diagnostic>> compile_lone_scene(
    std::string_view received, const std::optional<std::filesystem::path>& path, const SceneServices& services_in,
    const LoneSceneInputs& inputs) {
  std::string text(received);
  std::vector<Diagnostic> localization;
  if (inputs.localization) {
    LocalizeOutcome localized = localize_scene_source(*inputs.localization, received, path);
    if (!localized) return std::unexpected(std::move(localized.error()));
    text = std::move(localized->text);
    localization = std::move(localized->warnings);
  }
  const FileReads& reads = services_in.reads;
  std::unique_ptr<InspectionSink> record = inputs.inspect ? inputs.inspect->make_record(reads, text, path) : nullptr;
  if (inputs.components_dir) {
    auto loaded = load_scene_document(reads, text, path, *inputs.components_dir, record.get());
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    text = std::move(*loaded);
  }
  // The content identifier is the CRC-32 of the very text compiled.
  const std::uint32_t content_id = crc32(text);
  SceneServices services = services_in;
  services.inspection = record.get();
  std::vector<Diagnostic> diagnostics = lone_goto_warnings(text, received, path);
  std::optional<CompiledScene> scene =
      compile_scene(SceneSource{std::move(text), path, std::nullopt},
                    SceneCompileSettings{0, content_id, false, inputs.authoring_geometry}, services, diagnostics);
  // Findings in a component's objects go to its file, warnings as well as errors.
  check_component_schema_fields(reads, received, path, inputs.components_dir, diagnostics);
  if (!scene || has_error(diagnostics)) return std::unexpected(std::move(diagnostics));
  link_text_clip_advice_objects(received, diagnostics);
  diagnostics.insert(diagnostics.end(), std::make_move_iterator(localization.begin()),
                     std::make_move_iterator(localization.end()));
  if (std::optional<Diagnostic> over = project_capacity_finding(scene->requirements, inputs.project_limits)) {
    diagnostics.push_back(std::move(*over));
    return std::unexpected(std::move(diagnostics));
  }
  if (record) scene->inspection = record->finish(scene->content_id_seed);
  return LoneSceneCompile{std::move(*scene), std::move(diagnostics)};
}

}  // namespace kav
