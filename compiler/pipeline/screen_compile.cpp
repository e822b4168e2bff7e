// One screen prepared and compiled: what every road does to a screen between reading it and
// linking it, written once, so that the seed of its members and the findings it reports do not
// depend on which command or request compiled it. The build (compiler/output_plan) and the
// project compile it calls are its only callers; they bring the services.

#include "compiler/pipeline/screen_compile.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/project/support_routines.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {

namespace {

/// A screen compiled alone is a project of its `scenes` screens (that one screen, unless an
/// editor previews it within its open project): its gotos are checked as a pack of them checks
/// them, whichever command or request compiles it: not at all when the scene's root checks
/// refuse it, as a pack refuses it at load. The warnings are placed in the text as written
/// with the compile's.
void check_lone_gotos(const LoadedScreen& loaded, const std::optional<std::filesystem::path>& path,
                      std::uint32_t scenes, std::vector<Diagnostic>& diagnostics) {
  if (has_error(loaded.root) || !loaded.document) return;
  check_goto_targets(*loaded.document, scenes, path, diagnostics);
}

}  // namespace

std::uint32_t screen_content_seed(std::string_view compiled_text, const std::optional<SharedResourceSeed>& shared) {
  if (shared) return shared->seed;
  return crc32(compiled_text);
}

std::optional<CompiledScene> compile_screen(ScreenJob job, const SceneServices& services_in,
                                            std::vector<Diagnostic>& diagnostics) {
  // The screen is read once: the gotos and the compile take the document its load parsed.
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      job.loaded ? std::expected<LoadedScreen, std::vector<Diagnostic>>(std::move(*job.loaded))
                 : load_screen(std::move(job.text), job.path, job.components, job.record);
  if (!loaded) {
    append_findings(diagnostics, std::move(loaded.error()));
    return std::nullopt;
  }
  if (job.alone) check_lone_gotos(*loaded, job.path, goto_reachable_screens(job.goto_scenes), diagnostics);
  const std::uint32_t seed = screen_content_seed(loaded->text, job.shared_seed);
  // The text has seeded the screen and placed its root checks: the compile reads the document.
  std::string().swap(loaded->text);
  SceneServices services = services_in;
  services.inspection = job.record;
  std::optional<CompiledScene> scene = compile_loaded_scene(
      std::move(*loaded), SceneSource{std::string(), job.path, std::nullopt},
      SceneCompileSettings{job.scene_id, seed, job.debug, job.authoring_geometry}, services, diagnostics);
  if (scene && job.record) scene->inspection = job.record->finish(scene->content_id_seed);
  return scene;
}

}  // namespace kav
