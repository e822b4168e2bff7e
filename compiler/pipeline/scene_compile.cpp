// The scene compile, pass by pass. Each pass reads the services record and the scene, adds
// its findings to the one diagnostics list, and the compile stops after a pass that left an
// error: later passes trust what the earlier ones checked.

#include "compiler/pipeline/pipeline.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/color.h"
#include "compiler/codegen/codegen.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/components.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/pipeline/action_event_paths.h"
#include "compiler/pipeline/chart_records.h"
#include "compiler/pipeline/component_table.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/pipeline/node_sources.h"
#include "compiler/pipeline/screen_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/support_routines.h"
#include "compiler/scene/ksb/scene_member.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/passes/tile_bins.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/spoken_list.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

/// The services of one scene compile with reads that remember every file they read, into
/// the caller's record when the caller keeps one, so that a file is read once per compile and
/// counts as a dependency. Every pass, the image compilers included, reads through them.
SceneServices recording_reads(const SceneServices& given) {
  SceneServices services = given;
  services.reads = given.reads.recorded();
  return services;
}

/// Front end: composites, components, styles, parents, themes, dynamic declarations, field
/// checks and then compile-time layout, in the order the front end fixes.
FrontEndResult expand_front_end(nlohmann::json& document, const SceneServices& services,
                                std::vector<Diagnostic>& diagnostics) {
  return expand_scene_document(document, diagnostics, FrontEndServices{services.rigs, services.inspection});
}

/// Lowering: the laid-out scene becomes its draw list and side tables. Scene i's resources
/// are numbered from i x 65536 + 1, so scenes of one project never share an id.
bool lower_compiled_scene(CompiledScene& scene, const SceneSource& source, const SceneServices& services,
                          bool geometry, std::vector<Diagnostic>& diagnostics) {
  if (scene.scene_index >= kMaxProjectScreens) {
    diagnostics.push_back(make_diagnostic(
        lower_codes::kSceneTable, "scene " + std::to_string(scene.scene_index) + " lies past the " +
                                      std::to_string(kMaxProjectScreens) +
                                      " scenes whose resource ids fit 32 bits"));
    return false;
  }
  const NameReach names(scene.front_end);
  const LowerInputs inputs{scene.document,
                           source.path,
                           services.reads,
                           services.catalog,
                           services.profile,
                           services.passes,
                           services.slot_limits,
                           scene.content_id_seed,
                           scene.scene_index * 65536u + 1u,
                           scene.front_end.object_order,
                           geometry || services.inspection != nullptr,
                           &names};
  std::expected<SceneIr, std::vector<Diagnostic>> lowered = lower_scene(inputs, services.lowering);
  // Findings in the copies of root actions belong to the action list the author edits.
  std::vector<Diagnostic>& found = lowered ? lowered->diagnostics : lowered.error();
  remap_action_event_paths(scene.front_end.action_events, found);
  point_findings_at_origins(found, scene.front_end.source_map, lower_codes::kPlacementCodes,
                            FindingsInHand::EveryOfTheScene);
  if (!lowered) {
    diagnostics.insert(diagnostics.end(), lowered.error().begin(), lowered.error().end());
    return false;
  }
  diagnostics.insert(diagnostics.end(), lowered->diagnostics.begin(), lowered->diagnostics.end());
  scene.lowered = std::move(*lowered);
  set_inspection_source_indexes(scene.lowered.inspection_nodes, scene.front_end.source_map);
  return true;
}

}  // namespace

ScreenValues screen_names_of(const nlohmann::json& root) {
  ScreenValues values;
  if (const nlohmann::json* screen = json_member(root, "screen"); screen != nullptr && screen->is_string())
    values.screen = screen->get<std::string>();
  values.screen_identifier = normalize_screen_identifier(values.screen);
  return values;
}

namespace {

/// Screen values: the name, size, background and swipe switches of the expanded root. A
/// background colour that does not parse stops the compile before lowering.
bool read_screen_values(CompiledScene& scene, const SceneSource& source, const SceneServices& services,
                        std::vector<Diagnostic>& diagnostics) {
  const nlohmann::json& root = scene.document;
  ScreenValues values = screen_names_of(root);
  // The root checks refused sizes of 65536 and above; anything else that is not a size is 0.
  const auto size = [&](const char* key) -> std::uint16_t {
    const nlohmann::json* value = json_member(root, key);
    if (value == nullptr || !value->is_number_integer()) return 0;
    if (value->is_number_unsigned()) return static_cast<std::uint16_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), 0xFFFF));
    const std::int64_t v = value->get<std::int64_t>();
    return v < 0 ? 0 : static_cast<std::uint16_t>(std::min<std::int64_t>(v, 0xFFFF));
  };
  values.width = size("w");
  values.height = size("h");
  if (const nlohmann::json* background = json_member(root, "screen_bg"); background != nullptr) {
    auto color = parse_color(*background, static_cast<std::uint8_t>(services.profile.pixel_format));
    if (!color) {
      Diagnostic finding = std::move(color.error());
      // Themes colour objects; the screen behind them is drawn in the colour written here.
      if (json_is_theme_color(*background))
        finding.message =
            "screen_bg takes a literal colour such as \"#RRGGBB\", not a theme reference: write the theme's "
            "colour here, or draw a full-screen rect whose bg_color names the theme";
      diagnostics.push_back(diagnostic_with_file(diagnostic_with_path(std::move(finding), "$.screen_bg"), source.path));
      return false;
    }
    values.background = color->value;
    // Only an eight-digit colour gives its alpha explicitly.
    if (background->is_string()) {
      std::string_view text = background->get_ref<const std::string&>();
      if (!text.empty() && text.front() == '#') text.remove_prefix(1);
      if (text.size() == 8) values.background_alpha = color->alpha;
    }
  }
  const auto flag = [&](const char* key) {
    const nlohmann::json* value = json_member(root, key);
    return value == nullptr || !value->is_boolean() || value->get<bool>();
  };
  values.swipe = flag("swipe");
  values.swipe_target = flag("swipe_target");
  scene.screen = std::move(values);
  return true;
}

/// Who needs the dynamic image targets of a scene that has too few, and how to give it more:
/// 'grid "g" needs 18, grid "g_2" needs 18 and 4 image objects need 4 of the 40 targets; ...'.
std::string dynamic_image_needs_text(const CompiledScene& scene, std::uint64_t required) {
  std::vector<std::string> needs;
  for (const RetainedComponent& component : scene.components)
    if (const std::uint64_t cells = grid_image_slots(component); cells != 0)
      needs.push_back("grid " + quote_name(component.name) + " needs " + std::to_string(cells));
  if (const std::uint64_t images = scene.lowered.image_object_count; images != 0)
    needs.push_back(images == 1 ? std::string("1 image object needs 1")
                                : std::to_string(images) + " image objects need " + std::to_string(images));
  const std::vector<std::string_view> spoken(needs.begin(), needs.end());
  return spoken_list(spoken, "and") + " of the " + std::to_string(required) +
         " targets (a grid keeps a picture in each cell it recycles): raise --max-dynamic-image-targets to " +
         std::to_string(required) + " if the runtime has that many, or keep fewer pictures on the screen";
}

/// Dynamic image targets: every image object may be swapped at run time, and so may the
/// picture of every grid cell the runtime keeps; each needs one. The figure is the one the
/// requirements record, the objects header and the application header read.
bool check_dynamic_image_capacity(const CompiledScene& scene, const SceneSource& source,
                                  const SceneServices& services, std::vector<Diagnostic>& diagnostics) {
  const std::uint64_t required = scene_dynamic_image_slots(scene);
  const std::uint64_t max = services.slot_limits.max_dynamic_image_targets;
  if (required <= max) return true;
  const Diagnostic refusal =
      make_diagnostic(kDynamicImageCapacityCode, "dynamic image targets exceed runtime capacity: required=" +
                                                     std::to_string(required) + " max=" + std::to_string(max));
  diagnostics.push_back(diagnostic_with_file(
      diagnostic_with_suggestion(refusal, suggestion_hint(dynamic_image_needs_text(scene, required))), source.path));
  return false;
}

/// Component table: the objects an application reaches at run time, with their writable
/// properties and widget configurations, for the component member and the headers.
bool build_component_table(CompiledScene& scene, const SceneSource& source, std::vector<Diagnostic>& diagnostics) {
  static const nlohmann::json kNoObjects = nlohmann::json::array();
  const nlohmann::json* objects = json_member(scene.document, "objects");
  auto table = lower_object_properties(objects != nullptr ? *objects : kNoObjects, scene.lowered);
  if (!table) {
    diagnostics.push_back(diagnostic_with_file(std::move(table.error()), source.path));
    return false;
  }
  scene.components = std::move(*table);
  // Charts whose points the application updates get their series; their generated names
  // must not collide with each other or with the scene's public binds.
  std::vector<Diagnostic> chart_names =
      attach_chart_series(objects != nullptr ? *objects : kNoObjects, scene.lowered, scene.content_id_seed,
                          scene.components);
  if (!chart_names.empty()) {
    for (Diagnostic& found : chart_names) diagnostics.push_back(diagnostic_with_file(std::move(found), source.path));
    return false;
  }
  // Before tile binning and the member: the markers keep their boxes, so bins do not change.
  link_component_commands(objects != nullptr ? *objects : kNoObjects, scene.components, scene.lowered);
  return true;
}

/// Tile index: the final draw list binned into screen tiles, at the profile's tile size or
/// the automatic choice; none for screens outside the tile limits.
std::optional<TileBins> bin_screen_tiles(CompiledScene& scene, const SceneServices& services) {
  std::optional<TileBins> bins =
      bin_scene_tiles(scene.lowered, scene.screen.width, scene.screen.height, scene.screen.background, services.profile);
  if (bins)
    scene.tile_summary = TileSummary{tile_bin_entries(*bins), bins->tile_width, bins->tile_height, bins->columns,
                                     bins->rows};
  return bins;
}

/// Scene member: the lowered tables as the "KSB1" member, seeded with the scene's content id.
bool write_scene_member(CompiledScene& scene, const SceneSource& source, const SceneServices& services,
                        const std::optional<TileBins>& tiles, bool debug, std::vector<Diagnostic>& diagnostics) {
  KsbSceneInputs inputs(scene.lowered);
  inputs.tile_bins = tiles ? &*tiles : nullptr;
  inputs.scene_id = static_cast<std::uint16_t>(scene.scene_index);
  inputs.screen_w = scene.screen.width;
  inputs.screen_h = scene.screen.height;
  inputs.bg_color = scene.screen.background;
  inputs.background_alpha = scene.screen.background_alpha;
  inputs.pixel_format = static_cast<std::uint8_t>(services.profile.pixel_format);
  inputs.target_profile_id = services.profile.profile_id;
  inputs.content_id = scene.content_id_seed;
  inputs.swipe_enabled = scene.screen.swipe;
  inputs.swipe_target = scene.screen.swipe_target;
  inputs.debug = debug;
  inputs.extra_sections = scene.lowered.motion.sections;
  BinaryResult<ByteBuffer> member = write_scene_ksb(inputs);
  if (!member) {
    diagnostics.push_back(
        diagnostic_with_file(make_diagnostic(kBinaryCode, member.error().message()), source.path));
    return false;
  }
  scene.ksb = std::move(*member);
  return true;
}


/// The clipped-text advice of this scene's findings (those from `first` on) kept within its
/// budget; earlier scenes' findings are not touched.
void cap_scene_text_advice(std::vector<Diagnostic>& diagnostics, std::size_t first) {
  std::vector<Diagnostic> own(std::make_move_iterator(diagnostics.begin() + static_cast<std::ptrdiff_t>(first)),
                              std::make_move_iterator(diagnostics.end()));
  diagnostics.resize(first);
  cap_text_clip_advice(own);
  append_findings(diagnostics, std::move(own));
}
}  // namespace

std::expected<LoadedScreen, std::vector<Diagnostic>> load_screen(
    std::string text, const std::optional<std::filesystem::path>& path, const ComponentFolder* components,
    ComponentSourceSink* sink, bool own_definitions) {
  if (components != nullptr) {
    // The text is parsed here, once: the merged document is checked as the text it is written
    // as, which places the checks' findings and seeds the screen.
    std::expected<MergedScene, std::vector<Diagnostic>> merged =
        merge_scene_components(text, path, *components, sink);
    if (!merged) return std::unexpected(std::move(merged.error()));
    std::string written = write_json(merged->document, JsonStyle::Compact);
    LoadedScreen loaded = load_screen_document(std::move(merged->document), std::move(written), path);
    if (own_definitions) loaded.own_definitions = std::move(merged->own_definitions);
    return loaded;
  }
  // The root keys and every object as written, before anything trusts their shape; the text
  // is parsed here, once.
  LoadedScreen loaded;
  loaded.root = parse_scene_root(text, path, loaded.document);
  loaded.text = std::move(text);
  // Without a components folder the document is the screen as written.
  if (own_definitions && loaded.document) loaded.own_definitions = document_own_component_names(*loaded.document);
  return loaded;
}

LoadedScreen load_screen_document(nlohmann::json document, std::string text,
                                  const std::optional<std::filesystem::path>& path) {
  LoadedScreen loaded;
  loaded.text = std::move(text);
  if (!settle_as_read_back(document)) {
    // Nested deeper than the reader takes: the text is refused as the reader refuses it.
    loaded.root = parse_scene_root(loaded.text, path, loaded.document);
    return loaded;
  }
  loaded.root = check_scene_root(document, loaded.text, path);
  loaded.document = std::move(document);
  return loaded;
}

namespace {

/// The scene's text loaded through `services`; none when its components cannot be merged in,
/// which `diagnostics` then tells.
std::optional<LoadedScreen> load_source(const SceneSource& source, const SceneServices& services,
                                        std::vector<Diagnostic>& diagnostics) {
  // A scene compiled on its own loads its folder for itself.
  std::optional<ComponentFolder> folder;
  if (source.components_dir) folder = load_component_folder(services.reads, *source.components_dir);
  std::expected<LoadedScreen, std::vector<Diagnostic>> loaded =
      load_screen(source.text, source.path, folder ? &*folder : nullptr, services.inspection);
  if (loaded) return std::move(*loaded);
  append_findings(diagnostics, std::move(loaded.error()));
  return std::nullopt;
}

}  // namespace

std::optional<CompiledScene> expand_scene_source(const SceneSource& source, const SceneCompileSettings& settings,
                                                 const SceneServices& given, std::vector<Diagnostic>& diagnostics) {
  // Every file read from here on is a dependency of this scene.
  const SceneServices services = recording_reads(given);
  std::optional<LoadedScreen> loaded = load_source(source, services, diagnostics);
  if (!loaded) return std::nullopt;
  return expand_loaded_scene(std::move(*loaded), source, settings, services, diagnostics);
}

std::optional<CompiledScene> expand_loaded_scene(LoadedScreen loaded, const SceneSource& source,
                                                 const SceneCompileSettings& settings, const SceneServices& given,
                                                 std::vector<Diagnostic>& diagnostics) {
  const SceneServices services = recording_reads(given);
  append_findings(diagnostics, std::move(loaded.root));
  // Read only after checks without errors, which let only one JSON object through.
  nlohmann::json document = loaded.document && loaded.document->is_object() ? std::move(*loaded.document)
                                                                            : nlohmann::json::object();
  if (has_error(diagnostics)) {
    // The scene stops here; what its component uses and their definitions hold is said now too.
    check_component_uses(document, source.path, diagnostics);
    return std::nullopt;
  }

  CompiledScene scene{settings.scene_index, settings.content_id_seed, std::move(document), {}, {}, {}, {}, {}, {}, {}, {}};
  // Rig target images (and trimmed native images) get their turning room and opaque box from
  // the pictures themselves, on the objects as written: before expansion copies them around.
  plan_rig_target_images(scene.document, source.path, services.reads, services.rig_images);
  const std::size_t front_end_first = diagnostics.size();
  scene.front_end = expand_front_end(scene.document, services, diagnostics);
  // The front end sees the document alone: its findings are the scene file's, as the root
  // checks' and lowering's are.
  for (std::size_t i = front_end_first; i < diagnostics.size(); ++i)
    if (!diagnostics[i].file) diagnostics[i] = diagnostic_with_file(std::move(diagnostics[i]), source.path);
  if (has_error(diagnostics)) return std::nullopt;

  return scene;
}

std::optional<CompiledScene> compile_scene(const SceneSource& source, const SceneCompileSettings& settings,
                                           const SceneServices& given, std::vector<Diagnostic>& diagnostics) {
  const SceneServices services = recording_reads(given);
  std::optional<LoadedScreen> loaded = load_source(source, services, diagnostics);
  if (!loaded) return std::nullopt;
  return compile_loaded_scene(std::move(*loaded), source, settings, services, diagnostics);
}

std::optional<CompiledScene> compile_loaded_scene(LoadedScreen loaded, const SceneSource& source,
                                                  const SceneCompileSettings& settings, const SceneServices& given,
                                                  std::vector<Diagnostic>& diagnostics) {
  const SceneServices services = recording_reads(given);
  const std::size_t first_finding = diagnostics.size();
  std::optional<CompiledScene> scene = expand_loaded_scene(std::move(loaded), source, settings, services, diagnostics);
  if (!scene) return std::nullopt;
  // Each pass trusts what the earlier ones established: lowering runs only on a scene without
  // errors, and the member is written only from a lowered scene that fits the runtime.
  if (!read_screen_values(*scene, source, services, diagnostics)) return std::nullopt;
  if (!lower_compiled_scene(*scene, source, services, settings.authoring_geometry, diagnostics)) return std::nullopt;
  if (!build_component_table(*scene, source, diagnostics)) return std::nullopt;
  cap_scene_text_advice(diagnostics, first_finding);
  if (!check_dynamic_image_capacity(*scene, source, services, diagnostics)) return std::nullopt;
  const std::optional<TileBins> tiles = bin_screen_tiles(*scene, services);
  if (!write_scene_member(*scene, source, services, tiles, settings.debug, diagnostics)) return std::nullopt;
  scene->requirements = scene_requirement_counts(*scene);
  return scene;
}

}  // namespace kav
