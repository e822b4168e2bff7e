// Finishing: the scene's budgets, the final state-slot order (with every slot reference of
// the scene's own draw items rewritten), the context's finishing passes, the names and
// counters the per-scene compile keeps, rigs, and the assembly of the lowered scene from the
// finished tables.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/image/image.h"
#include "compiler/scene/lower/addressable_objects.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/provenance_nodes.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/placement.h"
#include "compiler/scene/lower/resource_pruning.h"
#include "compiler/scene/lower/resource_residency.h"
#include "compiler/support/json_access.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;
using Failure = std::unexpected<std::vector<Diagnostic>>;

Failure stop(LoweringState& state) { return Failure(std::move(state.diagnostics)); }

/// The font budget of the scene root: a positive integer when present. The compiled fonts are
/// measured against it once their members are written.
std::optional<Diagnostic> check_font_budget(const LoweringState& state) {
  const json* budget = json_member(state.in.root, "font_max_bytes");
  if (budget == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> bytes = json_uint64(*budget);
  if (!bytes || *bytes == 0) {
    Diagnostic diagnostic = make_diagnostic(lower_codes::kFontBudget, "font_max_bytes must be a positive integer");
    diagnostic.path = "$.font_max_bytes";
    return diagnostic;
  }
  return std::nullopt;
}

/// Drops the image references nothing can reach and renumbers every index into the table
/// (draw items, resource slots, template resource slots) through one map; the registry's
/// pictures (the static bake's tiles among them) follow the references that stay, so the
/// images member carries no picture the scene cannot show. Runs once the templates exist, so
/// template commands count as uses. No resource is kept addressable without a reference:
/// a picture an application swaps in at run time is reached through its resource slot.
void prune_scene_resource_refs(LoweringState& state) {
  static const std::set<std::uint32_t> kNoAddressableResources;
  std::vector<std::vector<TemplateSlot>*> template_slots;
  for (TemplateRecord& record : state.templates) template_slots.push_back(&record.slots);
  const ResRefPruning pruning = prune_res_refs(
      resolve_render_effect_kinds(),
      ResRefTables{state.res_refs, state.items, state.context.slots, std::move(template_slots),
                   state.context.command_properties, static_cast<std::uint8_t>(ksb::resource_kind::image),
                   static_cast<std::uint8_t>(ksb::resource_kind::font), kNoAddressableResources,
                   state.resources != nullptr ? &state.resources->glyph_runs : nullptr});
  if (state.resources != nullptr)
    std::erase_if(state.resources->images,
                  [&](const ImageEntry& entry) { return !pruning.kept_resources.contains(entry.image_id); });
}

/// Which objects draw each image and whether the first frame shows it, from the final draw
/// list: after the passes, the bake, the wrap copies and the templates every command sits
/// beside its real owner, and the groups and slots still hold their initial state.
void record_resource_residency(LoweringState& state) {
  std::uint64_t template_commands = 0;
  for (const TemplateRecord& record : state.templates) template_commands += record.cmd_count;
  const std::uint64_t scene_commands =
      state.items.size() >= template_commands ? state.items.size() - template_commands : 0;
  const ResidencyInputs inputs{state.items,
                               state.owners,
                               state.objects,
                               state.res_refs,
                               state.context,
                               state.context.command_groups,
                               scene_commands,
                               state.scene_w,
                               state.scene_h,
                               static_cast<std::uint16_t>(ksb::transform_group_flag::static_),
                               resolve_render_effect_kinds()};
  // The static bake's tiles are pictures of the image member like the stored images: the
  // reports count them where their command draws them.
  state.image_uses = image_uses_of_residency(collect_resource_residency(inputs), state.res_refs,
                                             {static_cast<std::uint8_t>(ksb::resource_kind::image),
                                              static_cast<std::uint8_t>(ksb::resource_kind::baked_tile)});
}

/// Objects that carry a configuration of their own in the component table: lists, navigation
/// containers, drop-downs and objects whose position moves at run time.
std::set<std::uint64_t> configured_objects(const LoweringState& state) {
  std::set<std::uint64_t> configured;
  for (const ListRecord& list : state.context.lists) configured.insert(list.object);
  for (const auto& [object, config] : state.groups)
    if (state.context.navigation_containers.contains(object)) configured.insert(object);
  for (const DynamicPosition& moving : state.context.dynamic_positions) configured.insert(moving.object);
  for (std::uint64_t i = 0; i < state.objects.size(); ++i)
    if (object_type(state.objects[i]) == "dropdown") configured.insert(i);
  return configured;
}

/// The players the scene's animations need (one per registered animation) and the bytes of
/// their canvases and workspaces, each saturating at 32 bits.
std::pair<std::uint32_t, std::uint32_t> animation_needs(const LoweringState& state) {
  std::uint64_t players = 0, bytes = 0;
  if (state.resources != nullptr)
    for (const ImageEntry& entry : state.resources->images)
      if (entry.resource.codec == common::codec::anim_qoi || entry.resource.codec == common::codec::oxa_oxb) {
        ++players;
        bytes += animation_runtime_bytes(entry.resource);
      }
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(players, UINT32_MAX)),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX))};
}

}  // namespace

std::expected<SceneIr, std::vector<Diagnostic>> finish_scene(LoweringState& state) {
  SceneContext& context = state.context;
  prune_scene_resource_refs(state);
  record_resource_residency(state);
  if (std::optional<Diagnostic> budget = check_font_budget(state)) return stop_appending(state, std::move(*budget));
  if (has_error(state.diagnostics)) return stop(state);
  const auto [animation_players, animation_workspace_bytes] = animation_needs(state);
  for (Diagnostic& found :
       check_animation_limits(animation_players, animation_workspace_bytes, state.in.profile, state.in.path))
    state.diagnostics.push_back(std::move(found));
  if (has_error(state.diagnostics)) return stop(state);

  std::uint64_t template_commands = 0;
  for (const TemplateRecord& record : state.templates) template_commands += record.cmd_count;
  const std::uint64_t command_count = state.items.size();
  const std::uint64_t scene_commands = command_count >= template_commands ? command_count - template_commands : 0;
  const std::vector<std::uint16_t> renumber = context_sort_state_slots(context, scene_commands);
  for (DrawItem& item : std::span<DrawItem>(state.items).first(scene_commands)) remap_draw_item_state_slots(item, renumber);
  check_template_slot_bounds(state);
  if (has_error(state.diagnostics)) return stop(state);

  context_sort_render_effects(context);
  context_finish_effects(context);
  PropertyTable property_table = context_build_object_property_table(context, command_count);
  auto internal = [&](const Error& error) {
    return stop_appending(state, make_diagnostic(lower_codes::kInternal, error.message));
  };
  if (Result<void> linked = context_link_theme_commands(context, state.items, command_count); !linked)
    return internal(linked.error());
  context_prune_unused_binds(context, state.objects);
  if (Result<void> built = context_build_bind_index(context, state.items, scene_commands); !built)
    return internal(built.error());
  context_collect_slot_commands(context, state.items, command_count, template_commands);
  if (Result<std::map<std::uint16_t, std::uint16_t>> finished = context_finish(context); !finished)
    return internal(finished.error());
  for (Diagnostic& found : check_bind_id_duplicates(context, state.objects, state.in.path)) state.diagnostics.push_back(std::move(found));
  if (has_error(state.diagnostics)) return stop(state);

  std::vector<AddressableObject> addressable =
      lowered_addressable_objects(state.objects, state.in_template, context, configured_objects(state));
  std::map<std::uint64_t, ObjectPlacement> placements;
  for (std::uint64_t i = 0; i < state.objects.size() && i < state.origins.size(); ++i)
    if (!state.hidden[i] && !state.in_template[i])
      if (std::optional<ObjectPlacement> placed = props_object_bounds(i, state.objects, state.origins, context,
                                                                      context.object_groups, state.in.content_seed))
        placements.emplace(i, std::move(*placed));

  std::vector<json> inspection_nodes;
  if (state.in.inspection_requested)
    inspection_nodes = collect_inspection_nodes(InspectionInputs{state.objects, state.hidden, state.in_template,
                                                                 state.origins, context, state.object_order,
                                                                 state.in.content_seed});
  // Rigs then timelines, over the finished scene: joints add slots and pseudo-objects that
  // timelines address, and timelines must see which properties joints drive.
  static const json kNoMotionObjects = json::array();
  const json* objects_array = json_member(state.in.root, "objects");
  const RigLowerInput motion_input{state.in.root, objects_array != nullptr ? *objects_array : kNoMotionObjects,
                                   addressable,   context,
                                   context.rig_pivots, object_rig_image_rules()};
  auto motion = state.services.animation.lower_motion(motion_input, state.timeline_names, state.pixel_format);
  if (!motion) {
    for (Diagnostic& found : motion.error()) found = diagnostic_with_file(std::move(found), state.in.path);
    return Failure(std::move(motion.error()));
  }

  context.command_groups.resize(command_count, kNone16);
  context.target_groups.resize(context.behavior_targets.size(), kNone16);

  SceneIr ir;
  ir.inspection_nodes = std::move(inspection_nodes);
  ir.commands = std::move(state.items);
  // Kept beside the list: component links after lowering find each object's commands by it.
  ir.command_owners = std::move(state.owners);
  ir.state_defaults = std::move(context.slots);
  ir.bind_index = std::move(context.binds);
  ir.bind_entries = context_bind_entries(context);
  ir.action_table = std::move(context.behaviors);
  ir.hit_index = std::move(context.behavior_targets);
  ir.behavior_targets = std::move(context.behavior_links);
  ir.vis_groups = std::move(context.effects);
  ir.transform_groups = std::move(context.transform_groups);
  ir.command_groups = std::move(context.command_groups);
  ir.hit_groups = std::move(context.target_groups);
  ir.cmd_ref_lists = std::move(context.target_pool);
  ir.property_table = std::move(property_table);
  ir.effect_table = context_target_ref_list(context);
  ir.templates = std::move(state.templates);
  ir.static_bake = std::move(state.static_bake);
  ir.res_refs = std::move(state.res_refs);
  ir.bind_ids = context.bind_ids;
  ir.component_sources.bind_slots = context.bind_slots;
  ir.component_sources.theme_slots = context.theme_slots;
  ir.component_sources.visibility_slots = context.visibility_slots;
  for (const NavTargetRef& target : context.pending_nav_targets)
    ir.component_sources.navigation_targets.push_back(target.object);
  for (const ListRecord& list : context.lists) ir.component_sources.list_objects.push_back(list.object);
  ir.component_sources.lists = context.lists;
  for (const auto& [object, config] : state.groups) {
    const auto container = context.navigation_containers.find(object);
    if (container == context.navigation_containers.end()) continue;
    ir.component_sources.navigation.emplace(
        object, NavigationSource{container->second.type_name, container->second.id, config.extents, config.axis,
                                 config.edge, config.transition, config.page_count, config.cyclic});
  }
  ir.component_sources.object_groups = context.object_groups;
  ir.component_sources.dynamic_positions = context.dynamic_positions;
  ir.component_sources.in_template = state.in_template;
  ir.component_sources.runtime = state.runtime;
  ir.component_sources.placements = std::move(placements);
  ir.context_names = context.callback_ids;
  ir.image_object_count = count_dynamic_image_targets(state.objects);
  ir.typed_bind_count = static_cast<std::uint64_t>(
      std::count_if(ir.bind_index.begin(), ir.bind_index.end(),
                    [&](const BindRecord& bind) { return bind.bind_type == context.codes.bind_type.text; }));
  ir.hidden_object_count = state.hidden_count;
  ir.command_map = std::move(state.command_map);
  ir.pass_counts = state.pass_counts;
  ir.addressable = std::move(addressable);
  ir.motion = std::move(*motion);
  ir.animation_players = animation_players;
  ir.animation_workspace_bytes = animation_workspace_bytes;
  ir.diagnostics = std::move(state.diagnostics);
  return ir;
}

}  // namespace kav
