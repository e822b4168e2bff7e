#pragma once
// The working state of one lowering and the stages that share it (private to scene lowering
// and its tests). Everything here lives for one lower_scene call.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/lower.h"
#include "compiler/scene/lower/object_readers.h"

namespace kav {

struct WidgetLoweringInput;

/// A runtime object whose rectangle fits: what visibility groups and code generation need.
struct NamedObject {
  std::string name;  ///< its visibility bind name; empty for none
  std::string type;
  std::uint64_t index = 0;
  DrawBox rect;
  bool initially_visible = true;
  friend bool operator==(const NamedObject&, const NamedObject&) = default;
};

/// The kinds of transform group, in the order groups are numbered.
enum class GroupKind : std::uint8_t { PageFlow, StackView, Drawer, Clip };

/// The configuration of the transform group an object opens.
struct GroupConfig {
  GroupKind kind = GroupKind::Clip;
  std::string axis = "horizontal";
  std::string edge = "top";
  std::string transition = "linear";
  std::uint16_t page_count = 0;
  std::uint16_t flags = 0;
  DrawBox extents;
  std::uint16_t group = kNone16;  ///< its index among the context's transform groups
  std::string name;               ///< the object's name; page flows derive page names from it
  bool cyclic = false;
  friend bool operator==(const GroupConfig&, const GroupConfig&) = default;
};

/// A control's disabled overlay, waiting until the walk has passed the control's subtree.
struct DisabledOverlay {
  std::uint64_t control = 0;
  std::uint64_t owner = 0;
  DrawBox box;
  std::uint32_t color = 0;
  std::uint16_t enabled_slot = kNone16;
  std::uint16_t radius = 0;
  std::uint8_t alpha = 0;
  friend bool operator==(const DisabledOverlay&, const DisabledOverlay&) = default;
};

struct LoweringState {
  LoweringState(const LowerInputs& inputs, const LowerServices& services, SceneContext context);

  const LowerInputs& in;
  const LowerServices& services;
  std::span<const nlohmann::json> objects;
  std::vector<Diagnostic> diagnostics;
  std::int32_t scene_w = 0;
  std::int32_t scene_h = 0;
  std::uint8_t pixel_format = 0;
  std::vector<std::uint64_t> object_order;

  std::set<std::uint64_t> action_targets;
  std::vector<bool> hidden;
  std::vector<bool> in_template;
  std::vector<bool> has_children;  ///< some object names this one as its parent
  SceneBindRules rules;

  SceneContext context;
  std::vector<DrawItem> items;
  std::vector<std::uint64_t> owners;  ///< the object of every command
  std::vector<ObjectCommandRange> ranges;
  ObjectOrigins origins;
  std::vector<bool> runtime;  ///< objects that exist as objects at run time
  std::vector<NamedObject> named;
  std::map<std::uint32_t, std::vector<SceneImageUse>> image_uses;  ///< by image id, from the final draw list
  std::map<std::uint64_t, GroupConfig> groups;  ///< by object index, which is also walk order
  std::uint64_t hidden_count = 0;
  std::set<std::uint64_t> after_children;  ///< commands that paint after their object's subtree
  std::vector<std::uint64_t> subtree_ends;
  std::map<std::uint64_t, std::uint16_t> visibility_slots;  ///< named object -> its visibility slot

  /// The scene's fonts, glyph runs and texts, and the measuring over its glyph packs; none
  /// in a build without fonts.
  std::unique_ptr<ResourceRegistry> resources;
  std::unique_ptr<TextMeasuring> measuring;
  /// The scene's fonts could not be had: the registry holds no glyph packs, and lowering
  /// stops once the walk has judged the other objects.
  bool fonts_refused = false;

  std::vector<CommandMapEntry> command_map;
  PassCounts pass_counts;
  std::optional<std::string> static_bake;
  std::vector<SceneResourceRef> res_refs;
  TimelineNameTable timeline_names;  ///< from the name pass, for actions and the timeline compile
  std::vector<TemplateRecord> templates;
  /// Page flow -> its resolved pages (page position, child object index), in page order.
  std::map<std::uint64_t, std::vector<std::pair<std::uint16_t, std::uint64_t>>> page_map;
  /// Overlays by the last object index of their control's subtree, in recording order.
  std::map<std::uint64_t, std::vector<DisabledOverlay>> pending_overlays;

  /// The input widget lowering receives for object `index`.
  [[nodiscard]] WidgetLoweringInput widget_input(std::uint64_t index, const nlohmann::json& object,
                                                 std::string_view type);
};

// The stages, in the order lower_scene runs them.
void run_pre_checks(LoweringState& state);
void run_static_bounds_pass(LoweringState& state);
void run_object_walk(LoweringState& state);
/// The inline kinds lowered here rather than by widget lowering.
[[nodiscard]] bool is_inline_kind(std::string_view type);
void lower_inline_box(LoweringState& state, std::uint64_t index, const nlohmann::json& object,
                      const std::string& type);
/// Groups, paint order, the draw-list passes and hit order; the single finding that stops
/// lowering at once, else none (the caller checks the collected findings afterwards).
[[nodiscard]] std::optional<Diagnostic> build_groups_and_paint_order(LoweringState& state);
[[nodiscard]] std::optional<Diagnostic> mark_state_bound_commands(LoweringState& state);
void check_dynamic_declarations_used(LoweringState& state);
[[nodiscard]] std::optional<Diagnostic> finish_groups(LoweringState& state);
void run_template_stage(LoweringState& state);
[[nodiscard]] std::expected<SceneIr, std::vector<Diagnostic>> finish_scene(LoweringState& state);

// Small operations the stages share.

/// A reference the registry handed out as the scene's table keeps it: a font's link policy
/// becomes its `resource_ref_flag` bit.
[[nodiscard]] SceneResourceRef scene_resource_ref(const ResourceRef& ref);

/// The colour of an item; none for instance markers, blits and static tiles.
[[nodiscard]] std::optional<std::uint32_t> draw_item_color(const DrawItem& item);
/// Positions start..end-1 that are not in `reserved`; for a chart only its lines.
[[nodiscard]] std::vector<std::uint32_t> owner_items_excluding(std::span<const DrawItem> items, std::size_t start,
                                                               std::size_t end, const std::set<std::uint64_t>& reserved,
                                                               std::string_view type);
/// Records the commands object `index` produced from `start` to the end of the list.
void record_commands(LoweringState& state, std::uint64_t index, std::size_t start);
/// The name of the object's visibility bind: its visibility bind target, the bind that
/// shows a container, or "__obj<N>_visible" for a hidden object or an action target.
[[nodiscard]] std::optional<std::string> visible_bind_name(const LoweringState& state, std::uint64_t index,
                                                           const nlohmann::json& object);
/// Adds the object to the named objects when its rectangle (origin, w, h) fits 16 bits.
void add_named_object(LoweringState& state, std::uint64_t index, const nlohmann::json& object,
                      const std::string& type, std::int64_t w, std::int64_t h);

// Steps whose full rules belong to later work; each is its own unit.
void dynamic_position_group(LoweringState& state, std::uint64_t index, const nlohmann::json& object, DrawBox box,
                            ObjectOrigin local);
void dynamic_geometry_fields(LoweringState& state, std::uint64_t index, const nlohmann::json& object,
                             std::uint32_t command, bool with_radius);
[[nodiscard]] std::vector<std::uint64_t> object_subtree_last_indices(std::span<const nlohmann::json> objects);
void emit_due_disabled_overlays(LoweringState& state, std::uint64_t index);
void record_disabled_overlay(LoweringState& state, std::uint64_t index, std::size_t hits_before);

// Templates, their guards and the bind-id check (templates.cpp, template_guards.cpp,
// bind_id_check.cpp).

/// The procedural effects and carousels, which draw through code of their own: refused in a
/// template under a code of their own rather than as other widgets a template cannot draw
/// (kTemplateMemberTypes, compiler/frontend/recycled_templates.h).
inline constexpr std::array<std::string_view, 5> kTemplateEffectTypes{"glass", "effect", "carousel", "flip_card",
                                                                      "charging_orb"};

/// The objects whose `template` is a string, ascending.
[[nodiscard]] std::vector<std::uint64_t> collect_template_member_objects(std::span<const nlohmann::json> objects);
/// "row", else "row_<index>", else "row_<index>_<n>" from n = 2: the first no template has.
[[nodiscard]] std::string unique_row_template_name(std::span<const TemplateRecord> templates, std::uint64_t index);
/// Makes every hit entry of a template first require its one enabled owner; appends a finding
/// for a template shared by controls with different owners.
void guard_template_enabled_owners(std::span<const nlohmann::json> objects, std::span<const TemplateRecord> templates,
                                   SceneContext& context, std::vector<Diagnostic>& diagnostics,
                                   const OptionalPath& file);
/// One finding per bind id that two bind records carry.
[[nodiscard]] std::vector<Diagnostic> check_bind_id_duplicates(const SceneContext& context,
                                                               std::span<const nlohmann::json> objects,
                                                               const OptionalPath& file);
/// Every template-local command's slot must lie below its template's slot count.
void check_template_slot_bounds(LoweringState& state);
// Page flows, stack views and drawers (page_flow.cpp; the pages themselves: runtime_objects.h).

/// Opens the transform group of a page flow, stack view or drawer with its offset slots;
/// false when the object cannot be lowered.
[[nodiscard]] bool open_navigation_group(LoweringState& state, std::uint64_t index, const nlohmann::json& object,
                                         const std::string& type, DrawBox rect);
/// Every page flow's pages, by page flow; a page that names nothing is offered the names
/// `reach` gives (none offers none).
[[nodiscard]] std::map<std::uint64_t, std::vector<std::pair<std::uint16_t, std::uint64_t>>> collect_page_flow_pages(
    const std::map<std::uint64_t, GroupConfig>& groups, std::span<const nlohmann::json> objects,
    std::vector<Diagnostic>& diagnostics, const OptionalPath& file, const NameReach* reach = nullptr);
/// The cyclic page flows with at least two pages, ascending.
[[nodiscard]] std::vector<std::pair<std::uint64_t, GroupConfig>> collect_wrapping_page_flows(
    const std::map<std::uint64_t, GroupConfig>& groups);
/// Every page must meet its page flow's viewport when it is the selected page.
void check_page_flow_placement(LoweringState& state);
/// The indicators of a tab view, each shown while its page is the selected one.
void bind_tab_indicators(LoweringState& state);
/// The groups objects open, kind by kind (page flows, stack views, drawers, clips) and by
/// object index within a kind: the order the context numbers them in.
[[nodiscard]] std::vector<std::uint16_t> transform_group_seeds(const LoweringState& state);
/// Two copies of every cyclic page flow's pages, a full cycle ahead and behind.
void add_page_flow_wrap_copies(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children);

/// The animation players and workspace bytes a scene needs, against the target's limits.
[[nodiscard]] std::vector<Diagnostic> check_animation_limits(std::uint64_t players, std::uint64_t workspace_bytes,
                                                             const TargetProfile& profile, const OptionalPath& file);

/// Ends lowering: `diagnostic`, placed in the scene's file, joins the findings so far and
/// all of them come back.
[[nodiscard]] std::unexpected<std::vector<Diagnostic>> stop_appending(LoweringState& state,
                                                                      Diagnostic diagnostic);

}  // namespace kav
