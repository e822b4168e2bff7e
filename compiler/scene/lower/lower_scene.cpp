// lower_scene: the stages of scene lowering in their fixed order, with the points where the
// findings collected so far stop it. A stop drops the context and every working list, so
// nothing partial escapes.

#include "compiler/scene/lower/lower.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/text_records.h"
#include "compiler/scene/context/resource_plan.h"
#include "compiler/scene/context/scene_events.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/support/json_access.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;
using Failure = std::unexpected<std::vector<Diagnostic>>;

/// `w` or `h` of the root: an integer clamped to 0..32767; anything else is 0.
std::int32_t scene_extent(const json& root, std::string_view key) {
  const json* value = json_member(root, key);
  if (value == nullptr) return 0;
  if (const auto integer = json_int64(*value)) return static_cast<std::int32_t>(std::clamp<std::int64_t>(*integer, 0, 32767));
  if (json_uint64(*value)) return 32767;
  return 0;
}

Failure stop_with(std::vector<Diagnostic> diagnostics) { return Failure(std::move(diagnostics)); }

/// The scene's resource registry around its rendered glyph packs, and the measuring that
/// labels place their texts with; the finding that stops lowering when a font cannot be packed.
std::optional<Diagnostic> open_scene_resources(LoweringState& state, FontPackSet packs) {
  state.resources = std::make_unique<ResourceRegistry>(
      resource_context_for_profile(std::move(packs), state.in.profile, state.in.first_resource_id));
  if (FontResult<void> packed = resource_register_fonts(*state.resources, state.in.profile.resource_alignment);
      !packed)
    return make_diagnostic(kResourceKfbCode, fmt_font_error(packed.error(), state.in.reads, state.in.path));
  // Every pack gets its font reference now, in the order the texts asked for them. In a
  // project the shared registry's labels come first in every scene, so each scene numbers
  // the project's fonts alike and the bundle can share one member per ordinal.
  // The table is empty here, so no reference can be refused.
  for (const FontKey& key : state.resources->font_packs.pack_order)
    static_cast<void>(resource_register_font(*state.resources, key));
  state.measuring = font_pack_measuring(state.resources->font_packs);
  return std::nullopt;
}

/// The font members of the scene's packs, planned under the target's values; the finding
/// that stops lowering when a member cannot be written. Notes and warnings join the scene's.
std::optional<Diagnostic> write_scene_font_members(LoweringState& state, SceneIr& ir) {
  ResourcePlanInput plan;
  plan.capability = state.in.profile.capability.get();
  plan.objects = state.objects;
  plan.profile_id = state.in.profile.profile_id;
  plan.resource_alignment = state.in.profile.resource_alignment;
  plan.content_id = state.in.content_seed;
  plan.scene_path = state.in.path;
  plan.reads = state.in.reads;
  // Pictures the runtime places, scales or turns are read pixel by pixel: the plan checks
  // that they stay readable without the decoded-image cache.
  std::set<std::uint32_t> fitted;
  for (const DrawItem& item : ir.commands)
    if (const auto* fit = std::get_if<BlitImageFit>(&item.params);
        fit != nullptr && fit->res_ref < ir.res_refs.size())
      fitted.insert(ir.res_refs[fit->res_ref].resource_id);
  plan.fit_rotation_images = &fitted;
  // Where a picture's findings are placed: the objects that draw it. A baked tile paints
  // several objects at once and is none of theirs to answer for.
  std::set<std::uint32_t> tiles;
  for (const SceneResourceRef& ref : ir.res_refs)
    if (ref.kind == static_cast<std::uint8_t>(ksb::resource_kind::baked_tile)) tiles.insert(ref.resource_id);
  std::map<std::uint32_t, std::vector<std::uint64_t>> drawn_by;
  for (const auto& [image_id, uses] : state.image_uses)
    if (!tiles.contains(image_id))
      for (const SceneImageUse& use : uses) drawn_by[image_id].push_back(use.object_index);
  plan.image_objects = &drawn_by;
  std::expected<std::vector<ResourceMember>, Diagnostic> members =
      plan_resource_encoding(*state.resources, plan, ir.diagnostics);
  if (!members) return std::move(members.error());
  for (ResourceMember& member : *members) {
    if (member.plan.kind != ResourcePlan::Kind::Font) {
      SceneImageMember images{std::move(member.name), std::move(member.bytes), {}};
      for (const auto& [image_id, image_plan] : member.resource_plans) images.image_ids.push_back(image_id);
      for (const std::uint32_t image_id : images.image_ids)
        if (const auto found = state.image_uses.find(image_id); found != state.image_uses.end())
          ir.image_uses.emplace(image_id, found->second);
      ir.image_plans = std::move(member.resource_plans);
      ir.image_member = std::move(images);
      continue;
    }
    ir.font_members.push_back({std::move(member.name), std::move(member.bytes), member.font_identity,
                               member.plan.source, member.plan.height, member.plan.glyph_count,
                               member.plan.charset, member.plan.link_policy});
  }
  return std::nullopt;
}

/// A scene root's font_max_bytes (checked positive while finishing) against the bytes of the
/// font members the scene compiled.
std::optional<Diagnostic> check_font_budget_overrun(const nlohmann::json& root,
                                                    const std::vector<SceneFontMember>& fonts) {
  const nlohmann::json* budget = json_member(root, "font_max_bytes");
  const std::optional<std::uint64_t> limit = budget ? json_uint64(*budget) : std::nullopt;
  if (!limit || *limit == 0) return std::nullopt;
  std::uint64_t bytes = 0;
  for (const SceneFontMember& font : fonts) bytes += font.bytes.size();
  if (bytes <= *limit) return std::nullopt;
  Diagnostic diagnostic = make_diagnostic(
      lower_codes::kFontBudget, "compiled font resources require " + std::to_string(bytes) + " bytes, font_max_bytes is " +
                                    std::to_string(*limit) + "; reduce the character corpus or authored font sizes");
  diagnostic.path = "$.font_max_bytes";
  return diagnostic;
}

/// The references the object walk handed out (fonts for now) open the scene's table, in
/// the order the commands index them; the static bake appends its tile after them.
void take_scene_font_refs(LoweringState& state) {
  if (state.resources == nullptr) return;
  std::vector<SceneResourceRef> refs;
  refs.reserve(state.resources->resource_refs.size() + state.res_refs.size());
  for (const ResourceRef& ref : state.resources->resource_refs) refs.push_back(scene_resource_ref(ref));
  refs.insert(refs.end(), state.res_refs.begin(), state.res_refs.end());
  state.res_refs = std::move(refs);
}

/// What the template stage registered joins the scene's table at the index the registry gave.
void take_template_resource_refs(LoweringState& state) {
  if (state.resources == nullptr) return;
  const std::vector<ResourceRef>& registered = state.resources->resource_refs;
  for (std::size_t k = state.res_refs.size(); k < registered.size(); ++k)
    state.res_refs.push_back(scene_resource_ref(registered[k]));
}

/// A step that fails with one finding: that finding alone comes back.
Failure stop_single(LoweringState& state, Diagnostic diagnostic) {
  return stop_with({diagnostic_with_file(std::move(diagnostic), state.in.path)});
}

}  // namespace

SceneResourceRef scene_resource_ref(const ResourceRef& ref) {
  // Only fonts carry a link policy: 1 external, 2 auto.
  std::uint8_t flags = 0;
  if (ref.link_policy == 1) flags = static_cast<std::uint8_t>(ksb::resource_ref_flag::font_external);
  if (ref.link_policy == 2) flags = static_cast<std::uint8_t>(ksb::resource_ref_flag::font_auto);
  return SceneResourceRef{ref.resource_id, ref.kind, flags};
}

LoweringState::LoweringState(const LowerInputs& inputs, const LowerServices& services_in, SceneContext context_in)
    : in(inputs), services(services_in), context(std::move(context_in)) {}

WidgetLoweringInput LoweringState::widget_input(std::uint64_t index, const json& object, std::string_view type) {
  const TextMeasuring& text = measuring != nullptr ? *measuring : services.text;
  return WidgetLoweringInput{in.root,     object,  type,         objects,  index,        items,
                             context,     origins, diagnostics,  in.path,  in.reads,     pixel_format,
                             rules,       text,    resources.get(), services.images, fonts_refused,
                             object_order};
}

namespace {

/// Before a stop, the actions the walk registered are judged all the same, so that an error
/// elsewhere in the scene does not hide one aimed at the wrong kind of container or bind. A
/// full state table can have kept a container from registering: its own finding then stands
/// alone, and no action is told its target is of the wrong kind. A text left out for its font
/// registered none of its binds: an action aimed at a bind that no object registered may be
/// aimed at that text, so only the actions whose bind did register are judged.
void judge_registered_action_targets(LoweringState& state) {
  const bool table_full = std::any_of(state.diagnostics.begin(), state.diagnostics.end(), [](const Diagnostic& d) {
    return d.code == lower_codes::kSceneTable.code;
  });
  if (table_full) return;
  if (state.fonts_refused)
    for (Behavior& action : state.context.behaviors)
      if (action.bind_name && !state.context.bind_ids.contains(*action.bind_name)) action.bind_name.reset();
  std::vector<Diagnostic> targets;
  if (resolve_action_targets(state.context, targets, state.in.path))
    state.diagnostics.insert(state.diagnostics.end(), targets.begin(), targets.end());
}

}  // namespace

std::expected<SceneIr, std::vector<Diagnostic>> lower_scene(const LowerInputs& inputs, const LowerServices& services) {
  LoweringState state(inputs, services, SceneContext{});

  // Root values. The front end's checks guarantee the objects array.
  const json* objects = json_member(inputs.root, "objects");
  if (objects == nullptr || !objects->is_array())
    return stop_single(state, make_diagnostic(lower_codes::kInternal, "diagnostics guarantee objects array"));
  const auto& array = objects->get_ref<const json::array_t&>();
  state.objects = std::span<const json>(array.data(), array.size());
  state.scene_w = scene_extent(inputs.root, "w");
  state.scene_h = scene_extent(inputs.root, "h");
  state.pixel_format = static_cast<std::uint8_t>(inputs.profile.pixel_format);
  state.object_order.assign(inputs.object_order.begin(), inputs.object_order.end());
  const std::size_t n = state.objects.size();

  // Object flags: which objects exist at run time and which sit in templates.
  state.action_targets = collect_action_target_objects(state.objects);
  ObjectFlags flags = mark_runtime_objects(state.objects, state.action_targets);
  state.hidden = std::move(flags.hidden);
  state.in_template = std::move(flags.in_template);
  state.has_children.assign(n, false);
  for (std::uint64_t i = 0; i < n; ++i)
    if (const std::optional<std::uint64_t> parent = object_parent(state.objects, i)) state.has_children[*parent] = true;

  run_pre_checks(state);
  if (has_error(state.diagnostics)) return stop_with(std::move(state.diagnostics));

  // Fonts: character sets, glyph packs and glyph checks. Fonts that cannot be had (none
  // configured, a file that cannot be read or rendered) refuse the scene, but the walk still
  // runs over empty glyph packs, so that the same run reports the faults of the other objects
  // beside the font's; lowering stops after the walk, so nothing is drawn without its font.
  std::unique_ptr<FontPackSet> packs;
  if (!services.fonts.prepare_fonts(inputs.root, state.objects, state.hidden, state.diagnostics, inputs.path,
                                    inputs.slot_limits.max_font_packs, FontSources{inputs.reads, services.glyph_cache, services.shared},
                                    packs)) {
    state.fonts_refused = true;
    packs = std::make_unique<FontPackSet>();
  } else if (has_error(state.diagnostics)) {
    return stop_with(std::move(state.diagnostics));
  }
  if (packs != nullptr) {
    if (std::optional<Diagnostic> failed = open_scene_resources(state, std::move(*packs)))
      return stop_appending(state, std::move(*failed));
  }

  // The resource kinds the registry stores (ksb::resource_kind::font and ::image) are typed
  // catalog handles, checked when the compiler is built, so this step cannot fail at run time.

  state.context = scene_context_new(state.pixel_format);
  state.context.written_names = inputs.names;
  context_collect_callbacks(state.context, state.objects);
  context_index_object_names(state.context, state.objects);

  // The timeline name table: actions name clips by it, the timeline compile writes its clip
  // records in its order.
  std::expected<TimelineNameTable, Diagnostic> timelines = services.animation.collect_timeline_names(inputs.root);
  if (!timelines) return stop_appending(state, std::move(timelines.error()));
  state.timeline_names = std::move(*timelines);
  for (const auto& [name, clip] : state.timeline_names) state.context.timeline_ids.insert_or_assign(name, clip);

  state.ranges.assign(n, ObjectCommandRange{});
  state.origins.assign(n, std::nullopt);
  state.runtime.assign(n, false);
  run_static_bounds_pass(state);
  state.subtree_ends = object_subtree_last_indices(state.objects);
  run_object_walk(state);
  take_scene_font_refs(state);

  if (std::optional<Diagnostic> failed = build_groups_and_paint_order(state)) return stop_single(state, *failed);
  // A text left out for its font generated none of its runtime properties: an unused
  // declaration would only follow from the font's finding.
  if (!state.fonts_refused) check_dynamic_declarations_used(state);
  if (state.fonts_refused || has_error(state.diagnostics)) {
    judge_registered_action_targets(state);
    // A text left out for its font asks for it again, as the font stage did.
    drop_repeated_diagnostics(state.diagnostics);
    return stop_with(std::move(state.diagnostics));
  }
  if (std::optional<Diagnostic> failed = finish_groups(state)) return stop_single(state, *failed);

  run_template_stage(state);
  if (has_error(state.diagnostics)) return stop_with(std::move(state.diagnostics));
  take_template_resource_refs(state);
  // After the templates: every text slot is laid out by now, and every action registered.
  lay_out_set_texts(state.context, state.resources.get());

  std::expected<SceneIr, std::vector<Diagnostic>> lowered = finish_scene(state);
  if (lowered && state.resources != nullptr) {
    if (std::optional<Diagnostic> failed = write_scene_font_members(state, *lowered))
      return stop_appending(state, std::move(*failed));
    if (std::optional<Diagnostic> over = check_font_budget_overrun(state.in.root, lowered->font_members))
      return stop_appending(state, std::move(*over));
    lowered->font_packs = state.resources->font_packs.pack_order;
    lowered->glyph_runs = std::move(state.resources->glyph_runs);
    lowered->text_defaults = std::move(state.resources->text_defaults);
  }
  return lowered;
}

std::unexpected<std::vector<Diagnostic>> stop_appending(LoweringState& state, Diagnostic diagnostic) {
  state.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), state.in.path));
  return std::unexpected(std::move(state.diagnostics));
}

}  // namespace kav
