// After the walk: visibility groups for the runtime objects, the paint order, the
// state-bound marking with the draw-list passes, the static bake, action targets, hit order
// and the transform groups of clipping containers. Every walk over parents is bounded by the
// object count.

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/checks/object_visuals.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/project/pass_options.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lowering_orderings.h"
#include "compiler/scene/lower/registry_bake_sources.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/paint/paint_order.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

/// The runs of consecutive commands owned by the marked objects, each at most 65535 long.
std::vector<VisibilitySpec> subtree_runs(const LoweringState& state, const std::vector<bool>& members, DrawBox rect) {
  std::vector<VisibilitySpec> runs;
  const std::size_t count = state.items.size();
  for (std::size_t c = 0; c < count;) {
    if (!members[state.owners[c]]) {
      ++c;
      continue;
    }
    std::size_t end = c;
    while (end < count && members[state.owners[end]] && end - c < 0xFFFF) ++end;
    push_command_run(runs, state.items, c, end, rect);
    c = end;
  }
  if (runs.empty()) runs.push_back(VisibilitySpec{static_cast<std::uint32_t>(count), 0, rect16_of(rect)});
  return runs;
}

/// Unions of command boxes over ranges of commands, as draw_items_bounds takes them: the
/// boxes of the commands that paint, else of all of them. A tree of unions answers a range
/// in logarithmic time, where adding the boxes up run by run would cost each run its length.
class RangeBounds {
 public:
  explicit RangeBounds(std::span<const DrawItem> items)
      : size_(items.size()), all_(2 * size_), painted_(2 * size_), paints_(2 * size_, 0) {
    for (std::size_t k = 0; k < size_; ++k) {
      all_[size_ + k] = items[k].box;
      painted_[size_ + k] = items[k].box;
      paints_[size_ + k] = draw_item_paints(items[k]) ? 1 : 0;
    }
    for (std::size_t k = size_; k-- > 1;) {
      all_[k] = unite(all_[2 * k], all_[2 * k + 1]);
      add(painted_[k], paints_[k], painted_[2 * k], paints_[2 * k]);
      add(painted_[k], paints_[k], painted_[2 * k + 1], paints_[2 * k + 1]);
    }
  }

  /// The bounds of the commands `first` to `end` - 1; the range holds at least one.
  [[nodiscard]] DrawBox of(std::size_t first, std::size_t end) const {
    DrawBox all = all_[size_ + first];
    DrawBox painted;
    bool paints = false;
    for (std::size_t a = first + size_, b = end + size_; a < b; a /= 2, b /= 2) {
      if (a % 2 == 1) take(a++, all, painted, paints);
      if (b % 2 == 1) take(--b, all, painted, paints);
    }
    return paints ? painted : all;
  }

 private:
  static DrawBox unite(DrawBox a, DrawBox b) {
    return DrawBox{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
  }
  template <typename Flag>
  static void add(DrawBox& into, Flag& into_paints, DrawBox box, bool box_paints) {
    if (!box_paints) return;
    into = into_paints ? unite(into, box) : box;
    into_paints = 1;
  }
  void take(std::size_t node, DrawBox& all, DrawBox& painted, bool& paints) const {
    all = unite(all, all_[node]);
    add(painted, paints, painted_[node], paints_[node]);
  }

  std::size_t size_;
  std::vector<DrawBox> all_;
  std::vector<DrawBox> painted_;
  std::vector<std::uint8_t> paints_;  ///< whether a node's range holds a command that paints
};

constexpr std::uint64_t kNoGroup = std::numeric_limits<std::uint64_t>::max();

/// The command runs of the subtree of every object in `grouped`, as subtree_runs gives them
/// for one object, all made in one pass over the commands; none when some object lies on a
/// parent cycle. Objects are numbered in depth-first order, so that a subtree is one range
/// of numbers: a run of a group starts where a command's owner lies in its subtree and the
/// previous command's owner does not, and ends the other way round. At each command only the
/// groups that start or end there are visited, through each object's nearest grouped
/// ancestor, so the pass costs the commands and the runs, not the subtrees.
std::optional<std::vector<std::vector<VisibilitySpec>>> grouped_subtree_runs(
    const LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children,
    const std::vector<bool>& grouped) {
  const std::uint64_t n = children.size();
  std::vector<bool> has_parent(n, false);
  for (const std::vector<std::uint64_t>& list : children)
    for (std::uint64_t child : list)
      if (child < n) has_parent[child] = true;
  // first[k]: k's depth-first number; last[k]: the largest number in k's subtree.
  std::vector<std::uint64_t> first(n, kNoGroup), last(n, 0), up(n, kNoGroup);
  std::uint64_t numbered = 0;
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;  // object, next child
  for (std::uint64_t root = 0; root < n; ++root) {
    if (has_parent[root]) continue;
    first[root] = numbered++;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [k, next] = stack.back();
      if (next == children[k].size()) {
        last[k] = numbered - 1;
        stack.pop_back();
        continue;
      }
      const std::uint64_t child = children[k][next++];
      if (child >= n || first[child] != kNoGroup) return std::nullopt;
      first[child] = numbered++;
      up[child] = grouped[k] ? k : up[k];
      stack.emplace_back(child, 0);
    }
  }
  if (numbered != n) return std::nullopt;

  const RangeBounds bounds(state.items);
  std::vector<std::vector<VisibilitySpec>> runs(n);
  std::vector<std::size_t> opened(n, 0);
  const auto nearest = [&](std::uint64_t k) { return k >= n ? kNoGroup : grouped[k] ? k : up[k]; };
  const auto holds = [&](std::uint64_t group, std::uint64_t k) {
    return k < n && first[group] <= first[k] && first[k] <= last[group];
  };
  // Runs hold at most 65535 commands each.
  const auto close = [&](std::uint64_t group, std::size_t end) {
    for (std::size_t a = opened[group]; a < end;) {
      const std::size_t b = a + std::min<std::size_t>(end - a, 0xFFFF);
      runs[group].push_back(VisibilitySpec{static_cast<std::uint32_t>(a), static_cast<std::uint16_t>(b - a),
                                           rect16_of(bounds.of(a, b))});
      a = b;
    }
  };
  const std::size_t count = state.items.size();
  std::uint64_t previous = kNoGroup;
  for (std::size_t c = 0; c < count; ++c) {
    const std::uint64_t owner = state.owners[c];
    for (std::uint64_t g = nearest(previous); g != kNoGroup && !holds(g, owner); g = up[g]) close(g, c);
    for (std::uint64_t g = nearest(owner); g != kNoGroup && !holds(g, previous); g = up[g]) opened[g] = c;
    previous = owner;
  }
  for (std::uint64_t g = nearest(previous); g != kNoGroup; g = up[g]) close(g, count);
  return runs;
}

void report_context(LoweringState& state, const Error& error, std::uint64_t index) {
  scene_table_diagnostic(error, index, state.diagnostics, state.in.path);
}

void build_visibility_groups(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  std::vector<bool> grouped(children.size(), false);
  for (const NamedObject& named : state.named)
    if (named.index < grouped.size()) grouped[named.index] = true;
  const std::optional<std::vector<std::vector<VisibilitySpec>>> all_runs =
      state.named.empty() ? std::nullopt : grouped_subtree_runs(state, children, grouped);
  std::vector<bool> members;
  for (const NamedObject& named : state.named) {
    std::vector<VisibilitySpec> runs;
    if (all_runs) {
      if (named.index < all_runs->size()) runs = (*all_runs)[named.index];
      if (runs.empty())
        runs.push_back(VisibilitySpec{static_cast<std::uint32_t>(state.items.size()), 0, rect16_of(named.rect)});
    } else {
      members.assign(state.objects.size(), false);
      mark_object_subtree(children, named.index, members);
      runs = subtree_runs(state, members, named.rect);
    }
    const std::optional<std::string_view> name =
        named.name.empty() ? std::nullopt : std::optional<std::string_view>(named.name);
    Result<std::uint16_t> slot =
        context_bind_visible(state.context, name, named.initially_visible ? 1 : 0, runs, named.index);
    if (!slot) {
      report_context(state, slot.error(), named.index);
      continue;
    }
    state.visibility_slots.insert_or_assign(named.index, *slot);
    state.context.visibility_slots.insert_or_assign(named.index, *slot);
  }
}

/// A fill whose colour can change at run time must not hide what lies under it.
void clear_unstable_opaque_fills(LoweringState& state) {
  std::set<std::uint16_t> theme_slots;
  for (const auto& [token, slot] : state.context.theme_slots) theme_slots.insert(slot);
  for (std::size_t c = 0; c < state.items.size(); ++c) {
    auto* fill = std::get_if<FillRect>(&state.items[c].params);
    if (fill == nullptr || !fill->opaque) continue;
    // A theme token keeps its colour until the application changes the theme, but a fill
    // that a property effect also drives changes with that effect.
    const bool unstable_slot = fill->state_slot && !theme_slots.contains(*fill->state_slot);
    if (unstable_slot || state.context.command_properties.contains(c)) fill->opaque = false;
  }
}

/// Hit entries: z from the object order, gating by the nearest visibility group above the
/// object, then the stable order front to back.
void order_hit_entries(LoweringState& state) {
  std::vector<std::uint64_t> position(state.objects.size(), 0);
  for (std::size_t j = 0; j < state.object_order.size(); ++j)
    if (state.object_order[j] < position.size()) position[state.object_order[j]] = j;
  auto& hits = state.context.behavior_targets;
  for (BehaviorTarget& hit : hits) {
    const std::uint64_t z = hit.object < position.size() ? position[hit.object] : 0;
    if (z > 0xFFFF) {
      report_context(state, Error{ErrorKind::OutOfRange, object_json_path(hit.object) + " paints at position " +
                                                             std::to_string(z) + "; hit order keeps at most 65536",
                                  0},
                     hit.object);
      continue;
    }
    hit.sort_key = static_cast<std::uint16_t>(z);
    std::optional<std::uint64_t> current = hit.object < state.objects.size() ? std::optional(hit.object) : std::nullopt;
    for (std::size_t steps = 0; current && steps < state.objects.size(); ++steps) {
      if (auto gate = state.visibility_slots.find(*current); gate != state.visibility_slots.end()) {
        hit.slot = gate->second;
        break;
      }
      current = object_parent(state.objects, *current);
    }
  }
  std::vector<std::uint64_t> order(hits.size());
  std::iota(order.begin(), order.end(), 0);
  sort_hit_indices_by_z(hits, order);
  state.context.target_groups.resize(hits.size(), kNone16);
  std::vector<BehaviorTarget> new_hits = gather_hit_entries(hits, order);
  std::vector<std::uint16_t> new_groups = gather_hit_groups(state.context.target_groups, order);

  // Rebuild the action table in hit order; a hit whose object has an enabled owner first
  // asks for that owner's enabled state.
  std::vector<Behavior> behaviors;
  std::vector<BehaviorLink> links;
  std::map<std::uint64_t, std::uint64_t> moved;  // old action position -> new
  std::uint16_t guards = 0;
  for (BehaviorTarget& hit : new_hits) {
    const std::size_t first = behaviors.size();
    if (auto owner = context_enabled_ancestor(state.context, state.objects, hit.object)) {
      ActionRecord guard = context_enabled_bind_ref(state.context, owner->first, owner->second, guards++);
      behaviors.push_back(std::move(guard.behavior));
      links.push_back(guard.link);
    }
    for (std::size_t k = hit.first_behavior; k < hit.first_behavior + hit.behavior_count; ++k) {
      moved[k] = behaviors.size();
      behaviors.push_back(state.context.behaviors[k]);
      links.push_back(state.context.behavior_links[k]);
    }
    if (behaviors.size() > 0xFFFF) {
      report_context(state, Error{ErrorKind::OutOfRange, "the scene needs more actions than the 65535 that fit a "
                                                         "16-bit index", 0}, hit.object);
      return;
    }
    hit.first_behavior = static_cast<std::uint16_t>(first);
    hit.behavior_count = static_cast<std::uint16_t>(behaviors.size() - first);
  }
  // Actions no hit entry owns keep their place after the others.
  for (std::size_t k = 0; k < state.context.behaviors.size(); ++k) {
    if (moved.contains(k)) continue;
    moved[k] = behaviors.size();
    behaviors.push_back(state.context.behaviors[k]);
    links.push_back(state.context.behavior_links[k]);
  }
  state.context.behaviors = std::move(behaviors);
  state.context.behavior_links = std::move(links);
  state.context.behavior_targets = std::move(new_hits);
  state.context.target_groups = std::move(new_groups);
  std::map<std::uint64_t, ActionOrigin> origins;
  for (auto& [action, origin] : state.context.action_origins)
    origins.insert_or_assign(moved.contains(action) ? moved[action] : action, std::move(origin));
  state.context.action_origins = std::move(origins);
  for (NavTargetRef& ref : state.context.pending_nav_targets)
    if (moved.contains(ref.action)) ref.action = moved[ref.action];
}

/// Every object that opens a transform group, with that group: the objects whose position is
/// bound at run time, and the group configurations (an object with both keeps its
/// configuration's group, the inner one, for what lies below it).
std::map<std::uint64_t, std::uint16_t> transform_group_objects(const LoweringState& state) {
  std::map<std::uint64_t, std::uint16_t> group_of;
  for (const DynamicPosition& entry : state.context.dynamic_positions) group_of.insert_or_assign(entry.object, entry.group);
  for (const auto& [object, config] : state.groups) group_of.insert_or_assign(object, config.group);
  return group_of;
}

/// The parent group of the group that `object` opens: the group of the nearest enclosing
/// object that opens one. A page flow moves only its pages: a group below one of its other
/// children lies in the page flow's subtree yet outside its group, so that subtree would
/// lead to two different parents; that is refused with "KAVC-RS-TRANSFORM-PARENT".
std::uint16_t enclosing_transform_group(LoweringState& state, std::uint64_t object,
                                        const std::map<std::uint64_t, std::uint16_t>& group_of) {
  std::optional<std::uint64_t> above = object_parent(state.objects, object);
  for (std::size_t steps = 0; above && steps < state.objects.size(); ++steps) {
    const auto found = group_of.find(*above);
    if (found == group_of.end()) {
      above = object_parent(state.objects, *above);
      continue;
    }
    if (const auto pages = state.page_map.find(*above); pages != state.page_map.end()) {
      const bool in_page = std::any_of(pages->second.begin(), pages->second.end(), [&](const auto& page) {
        return object_in_subtree(state.objects, object, page.second);
      });
      if (!in_page) {
        state.diagnostics.push_back(object_diagnostic(lower_codes::kTransformParent,
                                                      object_json_path(object) +
                                                          ": transform subtree has conflicting parents",
                                                      object, object_json_path(object), std::nullopt, state.in.path));
        return kNone16;
      }
    }
    return found->second;
  }
  return kNone16;
}

/// The transform groups of objects whose position is bound at run time, after the
/// configuration groups: shallowest first, so that a moving object inside another keeps its
/// own group; each group's parent is the group of the nearest enclosing group object.
void assign_dynamic_position_members(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  std::vector<GroupEntry> entries;
  for (const DynamicPosition& moving : state.context.dynamic_positions)
    entries.push_back(GroupEntry{moving.object, moving.group, 1});
  sort_by_object_depth(state.objects, entries);
  const std::map<std::uint64_t, std::uint16_t> group_of = transform_group_objects(state);
  std::vector<bool> members(state.objects.size());
  for (const GroupEntry& entry : entries) {
    if (entry.object >= state.objects.size() || entry.group >= state.context.transform_groups.size()) continue;
    std::fill(members.begin(), members.end(), false);
    mark_object_subtree(children, entry.object, members);
    for (std::size_t c = 0; c < state.items.size(); ++c)
      if (members[state.owners[c]]) state.context.command_groups[c] = entry.group;
    auto& hits = state.context.behavior_targets;
    for (std::size_t h = 0; h < hits.size(); ++h)
      if (hits[h].object < members.size() && members[hits[h].object]) state.context.target_groups[h] = entry.group;
    state.context.transform_groups[entry.group].parent = enclosing_transform_group(state, entry.object, group_of);
  }
}

/// The transform groups of clipping containers: their members' commands and hits, their
/// extents and their parents. Deepest groups first, so each command joins its innermost group.
void assign_group_members(LoweringState& state, const std::vector<std::vector<std::uint64_t>>& children) {
  auto& command_groups = state.context.command_groups;
  command_groups.assign(state.items.size(), kNone16);
  state.context.target_groups.resize(state.context.behavior_targets.size(), kNone16);
  std::vector<GroupEntry> entries = list_group_configurations(state.groups);
  sort_configurations_deepest_first(state.objects, entries);
  const std::map<std::uint64_t, std::uint16_t> group_of = transform_group_objects(state);
  // Each object's innermost group: deeper groups come first and keep what they mark.
  auto& object_groups = state.context.object_groups;
  object_groups.assign(state.objects.size(), kNone16);
  for (const GroupEntry& entry : entries) {
    const std::uint64_t object = entry.object;
    const GroupConfig& config = state.groups.at(object);
    const std::vector<bool> members = group_member_objects(entry, state.page_map, state.groups, children);
    for (std::size_t k = 0; k < members.size(); ++k)
      if (members[k] && object_groups[k] == kNone16) object_groups[k] = config.group;
    TransformGroup& group = state.context.transform_groups[config.group];
    for (std::size_t c = 0; c < state.items.size(); ++c) {
      const std::uint64_t owner = state.owners[c];
      if (!members[owner]) continue;
      if (command_groups[c] == kNone16) command_groups[c] = config.group;
      const json& member = state.objects[owner];
      if (object_has_shadow(member) || object_has_outline(member)) {
        const DrawBox box = state.items[c].box;
        group.box = Rect16{std::min(group.box.x0, box.x1), std::min(group.box.y0, box.y1),
                           std::max(group.box.x1, box.x2), std::max(group.box.y1, box.y2)};
      }
    }
    auto& hits = state.context.behavior_targets;
    for (std::size_t h = 0; h < hits.size(); ++h)
      if (hits[h].object < members.size() && members[hits[h].object] && state.context.target_groups[h] == kNone16)
        state.context.target_groups[h] = config.group;
    group.parent = enclosing_transform_group(state, object, group_of);
  }
}

/// The command ranges of the disabled-overlay groups, which paint after their subtree.
std::set<std::uint64_t> overlay_commands(const LoweringState& state) {
  std::set<std::uint16_t> enabled;
  for (const auto& [object, slot] : state.context.enabled_slots) enabled.insert(slot);
  std::set<std::uint64_t> after;
  for (const RenderEffect& group : state.context.effects)
    if (group.match_value == 0u && enabled.contains(group.slot))
      for (std::uint32_t k = 0; k < group.command_count; ++k) after.insert(group.first_command + k);
  return after;
}

std::optional<Diagnostic> paint(LoweringState& state, const std::set<std::uint64_t>& after) {
  std::expected<PaintOrderMap, Diagnostic> map = assign_paint_order(
      state.objects, state.object_order, 0, after, state.items, state.owners, state.ranges, state.context);
  if (!map) return std::move(map.error());
  // The command map of the passes and the bake names positions in this list: it follows the
  // new order too.
  if (*map)
    for (CommandMapEntry& entry : state.command_map)
      if (entry.kept && entry.position < (*map)->size()) entry.position = (**map)[entry.position];
  return std::nullopt;
}

}  // namespace

std::optional<Diagnostic> build_groups_and_paint_order(LoweringState& state) {
  context_register_enabled_binds(state.context);
  build_visibility_groups(state, object_children(state.objects));
  bind_tab_indicators(state);
  clear_unstable_opaque_fills(state);
  if (std::optional<Diagnostic> failed = paint(state, state.after_children)) return failed;
  return mark_state_bound_commands(state);
}

void check_dynamic_declarations_used(LoweringState& state) {
  for (std::uint64_t i = 0; i < state.objects.size(); ++i) {
    if (state.in_template[i] || state.hidden[i]) continue;
    const json* declarations = json_member(state.objects[i], "__kav_dynamic");
    if (declarations == nullptr || !declarations->is_object()) continue;
    for (const auto& [key, entry] : declarations->items()) {
      if (state.context.bind_ids.contains("__obj" + std::to_string(i) + "_" + key)) continue;
      state.diagnostics.push_back(object_diagnostic(
          lower_codes::kDynamicUnused, "bounded dynamic " + key + " did not generate a runtime property for this object",
          i, object_json_path(i, key), key, state.in.path));
    }
  }
}

std::optional<Diagnostic> finish_groups(LoweringState& state) {
  // The bake paints from the scene's resources and stores its tile among them: a lowering
  // without a resource registry has neither, so it bakes nothing.
  if (state.in.passes.static_bake && state.resources != nullptr) {
    const RegistryBakeSources sources(*state.resources);
    std::vector<BakedImage> baked_images;
    StaticBakeInput input{state.items,
                          state.owners,
                          state.ranges,
                          state.context,
                          state.in.root,
                          state.runtime,
                          state.scene_w,
                          state.scene_h,
                          state.in.profile,
                          sources,
                          state.res_refs,
                          baked_images,
                          state.resources->next_image_id,
                          state.command_map,
                          state.diagnostics};
    const std::size_t findings_before = state.diagnostics.size();
    std::expected<std::optional<std::string>, Diagnostic> baked = state.services.passes.bake_static_scene(input);
    if (!baked) return std::move(baked.error());
    for (std::size_t k = findings_before; k < state.diagnostics.size(); ++k)
      state.diagnostics[k] = diagnostic_with_file(std::move(state.diagnostics[k]), state.in.path);
    state.static_bake = std::move(*baked);
    register_baked_images(*state.resources, baked_images, state.res_refs);
  }
  if (Result<void> resolved = resolve_action_targets(state.context, state.diagnostics, state.in.path); !resolved)
    state.diagnostics.push_back(
        diagnostic_with_file(make_diagnostic(lower_codes::kInternal, resolved.error().message), state.in.path));
  order_hit_entries(state);
  state.page_map = collect_page_flow_pages(state.groups, state.objects, state.diagnostics, state.in.path);
  check_page_flow_placement(state);
  const auto children = object_children(state.objects);
  assign_group_members(state, children);
  assign_dynamic_position_members(state, children);
  const std::vector<std::uint16_t> seeds = transform_group_seeds(state);
  context_order_transform_groups(state.context, state.context.command_groups, state.context.target_groups,
                                 state.context.object_groups, seeds);
  add_page_flow_wrap_copies(state, children);
  context_link_behaviors(state.context);
  if (std::optional<Diagnostic> failed = paint(state, overlay_commands(state))) return failed;
  context_link_behaviors(state.context);
  state.context.command_groups.resize(state.items.size(), kNone16);
  state.context.target_groups.resize(state.context.behavior_targets.size(), kNone16);
  return std::nullopt;
}

}  // namespace kav
