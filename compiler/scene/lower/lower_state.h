#pragma once
// The working state of one lowering and the stages that share it (private to scene lowering
// and its tests). Everything here lives for one lower_scene call.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
  friend bool operator==(const GroupConfig&, const GroupConfig&) = default;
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
  std::map<std::uint64_t, GroupConfig> groups;  ///< by object index, which is also walk order
  std::uint64_t hidden_count = 0;
  std::set<std::uint64_t> after_children;  ///< commands that paint after their object's subtree
  std::vector<std::uint64_t> subtree_ends;
  std::map<std::uint64_t, std::uint16_t> visibility_slots;  ///< named object -> its visibility slot

  std::vector<CommandMapEntry> command_map;
  std::optional<std::string> static_bake;
  std::vector<SceneResourceRef> res_refs;
  std::vector<BakedImage> baked_images;
  std::vector<TemplateRecord> templates;

  /// The input widget lowering receives for object `index`.
  [[nodiscard]] WidgetLoweringInput widget_input(std::uint64_t index, const nlohmann::json& object,
                                                 std::string_view type);
};

[[nodiscard]] bool has_error(std::span<const Diagnostic> diagnostics);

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

/// Ends lowering: `diagnostic`, placed in the scene's file, joins the findings so far and
/// all of them come back.
[[nodiscard]] std::unexpected<std::vector<Diagnostic>> stop_appending(LoweringState& state,
                                                                      Diagnostic diagnostic);

}  // namespace kav
