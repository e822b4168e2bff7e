#pragma once
// The lowered scene: the single result of lowering one expanded scene. It holds the draw
// list in paint order and every side table the scene member writer turns into a section,
// each named after the section it feeds, plus the counters the per-scene compile keeps.
// Nothing in it refers back to the lowering context, which is dropped when lowering ends.
// Every 16-bit index uses 0xFFFF for none.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/font/font.h"
#include "compiler/scene/addressable.h"
#include "compiler/scene/context/resource_plan.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/placement.h"
#include "compiler/scene/motion.h"

namespace kav {

/// One resource reference of the scene: the resource's id, its catalog `resource_kind` and
/// its `resource_ref_flag` bits (a font's link policy, which font-link reads back).
struct SceneResourceRef {
  std::uint32_t resource_id = 0;
  std::uint8_t kind = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const SceneResourceRef&, const SceneResourceRef&) = default;
};

/// One named slot of a template and what it drives.
struct TemplateSlot {
  std::string name;
  std::uint16_t kind = 0;  ///< 0 text, 1 colour, 2 and 3 numeric values, 4 resource
  std::uint32_t command = 0;
  std::uint8_t property = 0;
  /// The instance's default: a colour for kind 1, the value for kinds 2 and 3, the resource
  /// reference for kind 4; texts default through `text` instead.
  std::int32_t value = 0;
  std::uint16_t text = 0xFFFF;    ///< text-pool granule of a text slot's default, 0xFFFF none
  std::uint8_t text_align = 0;    ///< text slots: the alignment code the runtime lays out with
  bool ellipsis = false;          ///< text slots: a line too wide ends in "…"
  bool wrap = false;              ///< text slots: the text wraps inside its box
  friend bool operator==(const TemplateSlot&, const TemplateSlot&) = default;
};

/// A subtree the runtime instantiates many times (list rows, grid cells, message bubbles),
/// lowered once into template-local commands at the end of the draw list.
struct TemplateRecord {
  std::string name;
  std::uint64_t root = 0;
  std::int64_t origin_x = 0;
  std::int64_t origin_y = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint32_t cmd_first = 0;
  std::uint16_t cmd_count = 0;
  std::uint16_t hit_first = 0;
  std::uint16_t hit_count = 0;
  DrawBox size;
  std::uint16_t max_instances = 1;
  std::uint16_t state_count = 0;
  std::vector<TemplateSlot> slots;
  friend bool operator==(const TemplateRecord&, const TemplateRecord&) = default;
};

/// Where one command of the list before the draw-list passes went.
struct CommandMapEntry {
  bool kept = true;
  std::uint64_t position = 0;
  friend bool operator==(const CommandMapEntry&, const CommandMapEntry&) = default;
};

/// One font member of the scene ("font<N>.kfb"), written under its font's identity, which the
/// scene's font references carry.
struct SceneFontMember {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::uint32_t identity = 0;
  // What the build reports tell of the pack.
  std::string source;                      ///< the font file as displayed
  std::uint16_t pixel_size = 0;
  std::uint64_t glyph_count = 0;
  std::optional<std::string> charset;      ///< the pack's characters in glyph order
  std::optional<std::string> link_policy;  ///< "external", "auto" or "embedded"
};

/// The scene's images as one resource member ("images.krb"), with the image ids it holds in
/// member order; the scene's image references carry these ids.
/// One scene object that draws an image, as the finished draw list shows it.
struct SceneImageUse {
  std::uint64_t object_index = 0;
  std::optional<std::string> object_name;     ///< the object's "name", when it has one
  std::optional<std::string> authored_codec;  ///< the object's "codec", when it asks for one
  /// Whether one of the object's draws shows in the scene's first frame; none when it shows
  /// only through a procedural selection the application makes at run time.
  std::optional<bool> initially_visible = true;
  bool template_use = false;  ///< the draws are template-local (list rows, grid cells)
  friend bool operator==(const SceneImageUse&, const SceneImageUse&) = default;
};

struct SceneImageMember {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> image_ids;
};

/// A page flow, stack view or drawer as scene lowering opened it: what its runtime
/// configuration takes from lowering rather than from the object's own keys.
struct NavigationSource {
  std::string kind;  ///< "page_flow", "stackview" or "drawer"
  std::uint16_t group = 0xFFFF;  ///< its transform group, final numbering
  DrawBox extents;  ///< the viewport, absolute
  std::string axis = "horizontal";
  std::string edge = "top";
  std::string transition = "linear";
  std::uint16_t page_count = 0;
  bool cyclic = false;
  friend bool operator==(const NavigationSource&, const NavigationSource&) = default;
};

/// How many draw commands each draw-list pass removed, for the build reports.
struct PassCounts {
  std::uint64_t occlusion_culled = 0;
  std::uint64_t background_fills_removed = 0;
  std::uint64_t rects_merged = 0;  ///< rectangles folded into a neighbour of the same colour
  friend bool operator==(const PassCounts&, const PassCounts&) = default;
};

/// What the scene's component table reads of the lowering context once lowering is done.
struct ComponentSources {
  std::map<std::string, std::uint16_t, std::less<>> bind_slots;   ///< bind name -> state slot
  std::map<std::string, std::uint16_t, std::less<>> theme_slots;  ///< theme token -> state slot
  std::map<std::uint64_t, std::uint16_t> visibility_slots;        ///< object -> its own visible slot
  std::vector<std::uint64_t> navigation_targets;  ///< target object of each navigation action
  std::vector<std::uint64_t> list_objects;        ///< objects lowered as lists, in order
  std::vector<bool> in_template;                  ///< per object: inside a recycled row template
  std::vector<bool> runtime;                      ///< per object: exists as an object at run time
  /// Every recycled list, wheel, grid and message list in lowering order, its template name
  /// resolved (an implicit row template included).
  std::vector<ListRecord> lists;
  std::map<std::uint64_t, NavigationSource> navigation;  ///< by object index
  std::vector<std::uint16_t> object_groups;  ///< per object: its transform group, final numbering
  /// Objects whose position moves at run time, with the transform group that moves them.
  std::vector<DynamicPosition> dynamic_positions;
  /// Where each object that exists at run time sits, with the slots that show it and its
  /// size binds; final slot numbering, the scene's content seed passed through. Objects
  /// dropped from the scene, template members and objects never placed have none.
  std::map<std::uint64_t, ObjectPlacement> placements;
};

struct SceneIr {
  std::vector<nlohmann::json> inspection_nodes;  ///< only when the caller asked for them
  std::vector<DrawItem> commands;                ///< paint order, then each template's commands
  std::vector<std::uint64_t> command_owners;     ///< the object of every command, parallel to `commands`
  std::vector<StateSlot> state_defaults;         ///< final slot order
  std::vector<BindRecord> bind_index;            ///< bind ids 1-based
  std::vector<BindIndexEntry> bind_entries;      ///< one per bound slot, with its reference runs
  std::vector<Behavior> action_table;            ///< in action-identifier order
  std::vector<BehaviorTarget> hit_index;         ///< feeds `hit_index` and `hit_geometry`
  std::vector<BehaviorLink> behavior_targets;    ///< one per action: its slot and flags
  std::vector<RenderEffect> vis_groups;
  std::vector<TransformGroup> transform_groups;
  std::vector<std::uint16_t> command_groups;  ///< exactly one per command
  std::vector<std::uint16_t> hit_groups;      ///< exactly one per hit entry
  std::vector<std::uint32_t> cmd_ref_lists;   ///< the binds' command lists, bind after bind
  PropertyTable property_table;               ///< feeds `command_effect_spans` and `render_effects`
  std::vector<TargetRef> effect_table;
  std::vector<SceneResourceRef> res_refs;
  std::vector<std::uint8_t> glyph_runs;
  std::vector<std::uint8_t> text_defaults;  ///< 16-byte granules
  std::vector<SceneFontMember> font_members;  ///< one per font the scene's texts use
  /// The (font, size) glyph packs the scene draws with, in pack order: what a project of
  /// screens compiled apart counts against its limit of packs.
  std::vector<FontPackKey> font_packs;
  std::optional<SceneImageMember> image_member;  ///< absent when the scene registered no image
  std::vector<std::pair<std::uint32_t, ResourcePlan>> image_plans;  ///< the image member's images, member order
  std::map<std::uint32_t, std::vector<SceneImageUse>> image_uses;   ///< by image id: the objects that draw it
  ComponentSources component_sources;
  std::vector<TemplateRecord> templates;
  std::vector<Diagnostic> diagnostics;  ///< the scene's findings below error severity
  std::optional<std::string> static_bake;  ///< the bake's summary; absent when the bake is off
  std::map<std::string, std::uint16_t, std::less<>> bind_ids;
  std::map<std::string, std::uint16_t, std::less<>> context_names;  ///< callback name -> identifier
  std::uint64_t image_object_count = 0;
  std::uint64_t typed_bind_count = 0;
  std::uint64_t hidden_object_count = 0;
  std::vector<CommandMapEntry> command_map;  ///< empty when the passes kept every command in place
  PassCounts pass_counts;
  std::uint32_t animation_players = 0;
  std::uint32_t animation_workspace_bytes = 0;
  std::vector<AddressableObject> addressable;  ///< what timelines and rigs address, object order
  SceneMotion motion;  ///< the rig and timeline sections with their summaries; empty without either
};

}  // namespace kav
