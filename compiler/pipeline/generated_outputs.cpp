/*
 * Turns compiled scenes into the inputs of the generated headers and of the scene manifest, and
 * lists the paths a build depends on. Data flows one way: the lowered scene is read, copied into
 * plain records, and these go to the header planners, which return the files to generate. The
 * template records are built in one place for both headers and manifest, so the two agree. Binds
 * whose names begin with "__" are kept out of both.
 */
#include "compiler/pipeline/generated_outputs.h"

#include "compiler/pipeline/asset_scan.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/profile.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Values outside 16 bits are held at the nearest end instead of wrapping: -5 becomes 0 and 70000
// becomes 65535.
std::uint16_t header_u16(std::int64_t value) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

// Maps the slot kind number of a lowered template to the kind the headers know. A number without
// its own case falls to a plain value, so a new kind that needs other treatment has to be added
// here.
TemplateSlotKind header_slot_kind(std::uint16_t kind) {
  switch (kind) {
    case 0: return TemplateSlotKind::Text;
    case 1: return TemplateSlotKind::Color;
    case 4: return TemplateSlotKind::Image;
    default: return TemplateSlotKind::Value;  // both numeric kinds take a plain value
  }
}

/// The list, wheel, grid or message list that recycles the template, the first in lowering
/// order; none for a template no list uses.
const ListRecord* recycling_list(const SceneIr& ir, const std::string& name) {
  // The result points into `ir` and must not outlive it. When several lists share a template, only
  // the first one decides the viewport reported for it.
  for (const ListRecord& list : ir.component_sources.lists)
    if (list.row_template == name) return &list;
  return nullptr;
}

/// The slot a recycled row's text is written through: a message list's is its message text
/// slot, every other list's the template's first text slot.
std::optional<std::uint16_t> recycled_text_slot(const TemplateRecord& record, const RepeaterFields& rows) {
  // A message list without a usable slot of this name is not an error: the search goes on to the
  // first text slot like any other list.
  if (rows.is_message_list) {
    const std::int64_t slot = template_slot_by_name(record, "MESSAGE_TEXT_TEXT");
    if (slot >= 0 && slot < 0xFFFF) return static_cast<std::uint16_t>(slot);
  }
  // The bound keeps the slot number below 0xFFFF, so the cast loses nothing.
  for (std::size_t s = 0; s < record.slots.size() && s < 0xFFFF; ++s)
    if (record.slots[s].kind == 0) return static_cast<std::uint16_t>(s);
  return std::nullopt;
}

/// The box a text slot's glyph run is laid out in; none when no command of the template
/// draws through the slot.
std::optional<DrawBox> header_text_box(const SceneIr& ir, const TemplateRecord& record, std::size_t slot) {
  const std::uint64_t command = record.slots[slot].command;
  // The command must lie within the template's own range and within the scene's list. The sum is
  // taken in 64 bits so that a large first index plus a count cannot wrap and let a wrong command
  // through.
  if (command < record.cmd_first || command >= std::uint64_t{record.cmd_first} + record.cmd_count ||
      command >= ir.commands.size())
    return std::nullopt;
  const auto* run = std::get_if<DrawGlyphRun>(&ir.commands[command].params);
  // A command that is not a glyph run, or one that draws from another slot, says nothing about the
  // size of this slot's text.
  if (run == nullptr || run->state_slot != slot) return std::nullopt;
  return ir.commands[command].box;
}

/// Every named object a component use made, with the use: where the scene's author wrote it,
/// counted without the project's shared objects in front of the scene's own.
std::map<std::string, std::string> objects_made_by_uses(const CompiledScene& scene) {
  // Maps an object's name to a phrase that tells where it came from. A scene without an "objects"
  // array gives an empty map.
  std::map<std::string, std::string> made;
  const nlohmann::json* objects = json_member(scene.document, "objects");
  if (objects == nullptr || !objects->is_array()) return made;
  const std::uint64_t shared = registry_object_count(scene.document);
  const std::vector<ObjectSource>& sources = scene.front_end.source_map;
  // The expanded objects and their sources are matched by position, and the loop ends with the
  // shorter of the two.
  for (std::size_t i = 0; i < objects->size() && i < sources.size(); ++i) {
    const ObjectSource& source = sources[i];
    const std::string* name = json_field_str_ptr((*objects)[i], "name");
    // The last test skips the shared objects and also keeps the subtraction below from going under
    // zero. With 2 shared objects, source index 5 is reported as `$.objects[3]`, the place the
    // author sees.
    if (name == nullptr || source.component.empty() || !source.authored || source.source_index < shared) continue;
    // If a name occurs twice, the first object's phrase is kept.
    made.emplace(*name, "made by the use of component " + quote_name(source.component) + " at $.objects[" +
                            std::to_string(source.source_index - shared) + "]");
  }
  return made;
}

}  // namespace

// Describes every template in lowering order, with its size, the viewport it shows through and its
// slots. A template that no list recycles keeps its own size as the viewport.
std::vector<TemplateHeaderInfo> scene_template_infos(const CompiledScene& scene) {
  const SceneIr& ir = scene.lowered;
  std::vector<TemplateHeaderInfo> infos;
  infos.reserve(ir.templates.size());
  for (std::size_t i = 0; i < ir.templates.size(); ++i) {
    const TemplateRecord& record = ir.templates[i];
    TemplateHeaderInfo t;
    t.name = record.name;
    // The id is the template's position in the lowered list, so the order here must not change.
    t.id = header_u16(static_cast<std::int64_t>(i));
    // The edges are subtracted in 64 bits, so the difference cannot overflow, and a box with its
    // edges reversed gives 0.
    t.width = header_u16(std::int64_t{record.size.x2} - record.size.x1);
    t.height = header_u16(std::int64_t{record.size.y2} - record.size.y1);
    t.max_instances = record.max_instances;
    t.viewport_w = t.width;
    t.viewport_h = t.height;
    // A recycled row or cell shows through its list's viewport, one row (a grid's cell) high.
    if (const ListRecord* list = recycling_list(ir, record.name)) {
      const RepeaterFields& rows = list->repeater;
      // A list may start left of or above the screen, so its position is limited to the signed
      // 16-bit range and not cut off at 0.
      t.viewport_x = static_cast<std::int32_t>(std::clamp<std::int64_t>(rows.x, INT16_MIN, INT16_MAX));
      t.viewport_y = static_cast<std::int32_t>(std::clamp<std::int64_t>(rows.y, INT16_MIN, INT16_MAX));
      t.viewport_w = header_u16(rows.width);
      t.viewport_h = header_u16(rows.height);
      // A grid's row is as high as its cell template; other lists carry a row height of their own.
      t.row_height = header_u16(rows.is_grid ? std::int64_t{t.height} : rows.row_height);
      t.item_count = header_u16(rows.item_count);
      // Without a row height the text slot stays unset, even if the template has text.
      if (t.row_height != 0) t.text_slot = recycled_text_slot(record, rows);
    }
    // Slots are written in template order, because the index of each one is its slot number.
    for (std::size_t s = 0; s < record.slots.size(); ++s) {
      TemplateSlotHeaderInfo slot;
      slot.name = record.slots[s].name;
      slot.kind = header_slot_kind(record.slots[s].kind);
      slot.slot = header_u16(static_cast<std::int64_t>(s));
      // The whole template is the box unless a text slot has a glyph run that gives a tighter one.
      // Slots of other kinds keep the template's size.
      slot.box_w = t.width;
      slot.box_h = t.height;
      if (slot.kind == TemplateSlotKind::Text)
        if (const std::optional<DrawBox> box = header_text_box(ir, record, s)) {
          slot.box_w = header_u16(std::int64_t{box->x2} - box->x1);
          slot.box_h = header_u16(std::int64_t{box->y2} - box->y1);
        }
      t.slots.push_back(std::move(slot));
    }
    infos.push_back(std::move(t));
  }
  return infos;
}

// Gathers what the headers of one scene need: binds, actions, timelines, rigs, templates and the
// component objects. It only copies and filters; the scene is left as it is.
SceneHeaderInput scene_header_input(const CompiledScene& scene) {
  SceneHeaderInput in;
  in.stem = scene.screen.screen_identifier;
  in.scene_id = header_u16(scene.scene_index);
  // Names beginning with "__" are the compiler's own binds, not the application's.
  for (const auto& [name, id] : scene.lowered.bind_ids)
    if (!name.starts_with("__")) in.binds.emplace(name, id);
  // Unlike the binds, the actions are passed on without a filter on their names.
  for (const auto& [name, id] : scene.lowered.context_names) in.actions.emplace(name, id);
  for (const ClipSummary& clip : scene.lowered.motion.clips)
    in.timelines.push_back({clip.name, clip.name_hash, clip.duration_ms});
  // Each rig gets an entry even when it has no chains, so positions in the header input match
  // those in the lowered scene.
  for (const RigSummary& rig : scene.lowered.motion.rigs) {
    RigHeaderInfo info;
    info.has_look_at = rig.has_look_at;
    for (const RigIkChain& chain : rig.ik_chains) {
      IkChainHeaderInfo c;
      c.name = chain.name;
      c.upper_hash = chain.upper_id;
      c.lower_hash = chain.lower_id;
      c.end_x = chain.end_x;
      c.end_y = chain.end_y;
      c.bend = chain.bend;
      c.blend_ms = chain.blend_ms;
      c.release_blend_ms = chain.release_blend_ms;
      // Both smoothing values are copied as they stand; no scaling takes place despite the
      // different names.
      c.smooth_freq_hz_q8 = chain.smooth_freq_q8;
      c.smooth_damping_q8 = chain.smooth_damping_q8;
      info.ik_chains.push_back(std::move(c));
    }
    in.rigs.push_back(std::move(info));
  }
  in.templates = scene_template_infos(scene);
  // Uses the stem set at the start of the function, so that assignment has to come first.
  in.objects.symbol = in.stem;
  in.objects.scene_name = scene.screen.screen;
  in.objects.components = scene.components;
  // Named pictures an application swaps at run time, by the bind that carries the picture.
  if (const nlohmann::json* objects = json_member(scene.document, "objects"); objects && objects->is_array())
    for (const nlohmann::json& object : *objects) {
      if (!object.is_object() || !object.contains("image")) continue;
      const std::string* name = json_field_str_ptr(object, "name");
      const std::optional<std::string> bind = dyn_bind_resource_target(object);
      // A picture is listed only when the application can name both the object and its bind; one
      // bound through the compiler's own bind is left out.
      if (name == nullptr || name->empty() || !bind || bind->starts_with("__")) continue;
      // A bind that received no id in lowering is passed over without a message.
      if (const auto id = scene.lowered.bind_ids.find(*bind); id != scene.lowered.bind_ids.end())
        in.objects.dynamic_image_binds.emplace(*name, id->second);
    }
  in.objects.dynamic_image_slots = scene.requirements.dynamic_image_slots;
  // Lets the header input say which component use produced a named object.
  in.objects.made_by = objects_made_by_uses(scene);
  return in;
}

// Collects the figures of one compiled scene for its manifest: the target profile, table sizes,
// public names, templates, resource members and warnings. `source` is stored as given.
SceneManifest scene_manifest_input(const CompiledScene& scene, const TargetProfile& profile, std::string source,
                                   std::string_view compiler_version) {
  const SceneIr& ir = scene.lowered;
  SceneManifest m;
  m.screen_name = scene.screen.screen;
  m.source = std::move(source);
  m.compiler_version = std::string(compiler_version);
  m.profile.name = profile.name;
  m.profile.pixel_format = static_cast<std::uint8_t>(profile.pixel_format);
  m.profile.resource_alignment = profile.resource_alignment;
  m.profile.profile_id = profile.profile_id;
  m.profile.image_cache_budget_bytes = profile.image_cache_budget_bytes;
  m.profile.image_cache_enabled = profile.image_cache_enabled;
  m.content_id = scene.content_id_seed;
  m.width = scene.screen.width;
  m.height = scene.screen.height;
  m.scene_id = header_u16(scene.scene_index);

  // These counts are the sizes of the lowered tables as they stand now, so a step that changes the
  // tables must run before this call.
  m.commands = ir.commands.size();
  m.state_slots = ir.state_defaults.size();
  m.binds = ir.bind_index.size();
  m.actions = ir.action_table.size();
  m.hits = ir.hit_index.size();
  m.visibility_groups = ir.vis_groups.size();
  m.resource_refs = ir.res_refs.size();
  m.glyph_run_pool_bytes = ir.glyph_runs.size();
  m.text_defaults_pool_bytes = ir.text_defaults.size();
  // The tile index is present only for scenes that have a tile summary.
  if (scene.tile_summary) {
    const TileSummary& t = *scene.tile_summary;
    m.tile_index = ManifestTileIndex{t.tile_width, t.tile_height, t.columns, t.rows, t.entries};
  }
  // The compiler's own binds stay out of the application's list, as in the binds header.
  for (const auto& [name, id] : ir.bind_ids)
    if (!name.starts_with("__")) m.public_binds.emplace(name, id);
  for (const auto& [name, id] : ir.context_names) m.callbacks.emplace(name, id);

  // Uses the same function as the header input, so sizes and slots cannot differ between the
  // manifest and the headers.
  m.templates = scene_template_infos(scene);

  // The image member, if there is one, comes before the fonts. It reports the size of its
  // container, whereas the fonts report their identity, source and pixel size.
  if (ir.image_member) {
    ManifestResourceMember member;
    member.name = ir.image_member->name;
    member.container_bytes = ir.image_member->bytes.size();
    m.resources.push_back(std::move(member));
  }
  for (const SceneFontMember& font : ir.font_members) {
    ManifestResourceMember member;
    member.name = font.name;
    member.font_kind = ManifestFontKind::Glyphs;
    member.resource_id = font.identity;
    member.font_source = font.source;
    member.pixel_size = font.pixel_size;
    m.resources.push_back(std::move(member));
  }

  m.occlusion_culled = ir.pass_counts.occlusion_culled;
  m.background_fills_removed = ir.pass_counts.background_fills_removed;
  m.same_color_rects_merged = ir.pass_counts.rects_merged;
  m.static_bake = ir.static_bake;
  m.animation_players = ir.animation_players;
  m.animation_frame_bytes = ir.animation_workspace_bytes;
  // Only the text of warnings is kept; findings of any other severity are left out.
  for (const Diagnostic& d : ir.diagnostics)
    if (d.severity == Severity::Warning) m.warnings.push_back(d.message);
  return m;
}

Result<std::vector<GeneratedFile>> plan_compiled_scene_headers(const CompiledScene& scene,
                                                               const std::filesystem::path& directory) {
  return plan_scene_headers(scene_header_input(scene), directory);
}

// Plans the headers of all scenes together with the optional API header. `checked` may bring scene
// headers that were planned earlier, which saves building them again.
Result<std::vector<GeneratedFile>> plan_compiled_project_headers(std::span<const CompiledScene> scenes,
                                                                 const std::filesystem::path& gen_dir,
                                                                 const std::optional<std::filesystem::path>& api_header,
                                                                 BundleApiHeaderInput api,
                                                                 std::vector<PlannedSceneHeaders> checked) {
  // Only the number is compared, so the caller has to pass `checked` in the order of `scenes`. Any
  // other number, such as an empty list for a project with scenes, drops it and plans everything
  // anew.
  if (checked.size() == scenes.size()) {
    // The stems are collected in scene order to match the planned headers by position.
    std::vector<std::string> stems;
    stems.reserve(scenes.size());
    for (const CompiledScene& scene : scenes) stems.push_back(scene.screen.screen_identifier);
    return place_project_headers(std::move(checked), std::move(stems), gen_dir, api_header, std::move(api));
  }
  std::vector<SceneHeaderInput> inputs;
  inputs.reserve(scenes.size());
  for (const CompiledScene& scene : scenes) inputs.push_back(scene_header_input(scene));
  return plan_project_headers(inputs, gen_dir, api_header, std::move(api));
}

// Lists the inputs the caller named: the scenes first, then the components folder, the
// localization catalog and the profile file, each only if given. A null `localization` means there
// is no catalog.
std::vector<std::filesystem::path> compile_input_paths(std::span<const std::filesystem::path> scenes,
                                                       const std::optional<std::filesystem::path>& components_dir,
                                                       const std::optional<std::filesystem::path>& profile_file,
                                                       const Localization* localization) {
  std::vector<std::filesystem::path> inputs(scenes.begin(), scenes.end());
  if (components_dir) inputs.push_back(*components_dir);
  if (localization != nullptr) inputs.push_back(localization->catalog);
  if (profile_file) inputs.push_back(*profile_file);
  return inputs;
}

// Lists the paths a build depends on, the named inputs first and then those recorded while
// reading. Duplicates are not removed, so a scene that was both named and read can appear twice.
std::vector<std::string> project_dependency_paths(const FileReads& reads, std::span<const std::filesystem::path> named) {
  std::vector<std::string> out;
  const auto add = [&](const std::filesystem::path& path) {
    // Paths are brought to canonical form, or kept as they are where that fails, so two spellings
    // of one file usually come out alike. The conversion to UTF-8 accepts names that are not valid
    // UTF-8, at the cost of an inexact spelling.
    out.push_back(utf8_lossy(canonicalize_or_keep(reads, path).string()));
  };
  for (const std::filesystem::path& input : named) add(input);
  for (const std::filesystem::path& read : dependency_recorded_paths(reads)) add(read);
  return out;
}

}  // namespace kav
