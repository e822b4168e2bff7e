/*
 * Turns the parent-relative positions of scene objects into absolute ones and decides what can be
 * drawn and seen. Origins are resolved up the parent chain and cached in a table the caller keeps,
 * while failures go to the caller's diagnostics. Sums are made in 64 bits and narrowed to 16 bits
 * only once a box is known to fit. The visibility test at the end works on finished draw items
 * instead, applying the slots, effects and transform groups of the scene context to a box.
 */
#include "compiler/scene/lower/geometry.h"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::int64_t kI16Min = -32768;
constexpr std::int64_t kI16Max = 32767;

/// Only a non-negative integer is a parent; anything else means none.
std::optional<std::uint64_t> parent_value(const json& object) {
  const json* value = json_member(object, "parent");
  return value ? json_uint64(*value) : std::nullopt;
}

// Both the path and the property name the parent member, so the finding points at the link and not
// at the whole object.
Diagnostic parent_diagnostic(const DiagnosticCode& code, std::string message, std::uint64_t index,
                             const OptionalPath& file) {
  return object_diagnostic(code, std::move(message), index, object_json_path(index, "parent"), "parent", file);
}

// An empty box still counts: uniting (0,0,10,10) with (50,50,50,50) gives (0,0,50,50).
DrawBox unite(DrawBox a, DrawBox b) {
  return DrawBox{std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

}  // namespace

// For object 1 at 5,6 below object 0 at 10,20, the walk stores a frame for 1, resolves 0 to 10,20
// as a root, then unwinds and gives 1 the origin 15,26.
std::optional<ObjectOrigin> validate_object_parent(std::span<const json> objects, std::uint64_t index,
                                                   ObjectOrigins& origins, std::vector<Diagnostic>& diagnostics,
                                                   const OptionalPath& file, std::vector<std::uint64_t>& parent_walk) {
  // Only grows the table, so origins resolved by earlier calls are kept.
  if (origins.size() < objects.size()) origins.resize(objects.size());
  // The walk goes down the chain iteratively; `frames` are the objects this call pushed,
  // each with its own offset, so that the origins can be summed on the way back up.
  struct Frame {
    std::uint64_t index;
    ObjectOrigin offset;
  };
  std::vector<Frame> frames;
  // Mirrors parent_walk for quick lookup and starts with whatever the caller's chain already
  // holds.
  std::set<std::uint64_t> on_walk(parent_walk.begin(), parent_walk.end());
  // Removes the last object from both containers, which must stay in step. The erase comes first
  // because it reads the entry that pop_back drops.
  auto leave = [&] {
    on_walk.erase(parent_walk.back());
    parent_walk.pop_back();
  };

  std::optional<ObjectOrigin> result;
  std::uint64_t current = index;
  while (true) {
    // An ancestor that is already resolved ends the walk early.
    if (current < origins.size() && origins[current]) {
      result = origins[current];
      break;
    }
    // With 2 under 0, 0 under 1 and 1 under 0, a walk from 2 meets 0 again and reports 0. The
    // object is not pushed a second time, so there is no leave() here.
    if (on_walk.contains(current)) {
      diagnostics.push_back(parent_diagnostic(kParentCycleCode,
                                              object_json_path(current) + " participates in a parent cycle",
                                              current, file));
      break;
    }
    // An index past the end or an entry that is not a JSON object ends the walk with no origin and
    // no finding.
    if (current >= objects.size() || !objects[current].is_object()) break;
    const json& object = objects[current];
    // From here on the object is on the walk, so each exit must take it off, either directly or
    // through its frame.
    parent_walk.push_back(current);
    on_walk.insert(current);
    const ObjectOrigin offset{json_field_i64_or(object, "x", 0), json_field_i64_or(object, "y", 0)};
    const std::optional<std::uint64_t> parent = parent_value(object);
    if (!parent) {
      origins[current] = offset;
      result = offset;
      leave();
      break;
    }
    if (*parent >= objects.size()) {
      diagnostics.push_back(parent_diagnostic(
          kParentRangeCode, object_json_path(current) + ".parent points outside $.objects", current, file));
      leave();
      break;
    }
    // Caught before the next turn of the loop, which would report it as a general cycle.
    if (*parent == current) {
      diagnostics.push_back(parent_diagnostic(
          kParentCycleCode, object_json_path(current) + ".parent cannot point to itself", current, file));
      leave();
      break;
    }
    frames.push_back(Frame{current, offset});
    current = *parent;
  }
  // Back up the chain: each object's origin is its offset plus its parent's. A failure
  // leaves every object of the chain unresolved, so that a later call reports its own.
  while (!frames.empty()) {
    // The last frame is the one nearest the root, so result already holds the origin of this
    // frame's parent.
    const Frame frame = frames.back();
    frames.pop_back();
    if (result) {
      result = ObjectOrigin{sat_add(frame.offset.x, result->x), sat_add(frame.offset.y, result->y)};
      origins[frame.index] = result;
    }
    leave();
  }
  return result;
}

std::optional<ObjectOrigin> object_absolute_origin(std::span<const json> objects, std::uint64_t index,
                                                   ObjectOrigins& origins, std::vector<Diagnostic>& diagnostics,
                                                   const OptionalPath& file) {
  std::vector<std::uint64_t> walk;
  return validate_object_parent(objects, index, origins, diagnostics, file, walk);
}

// The additions are checked because signed overflow is undefined. For example, x 32760 with w 10
// ends at 32770 and gives none. A negative size is not refused here; check_positive_size covers
// that.
std::optional<DrawBox> box_in_i16(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  std::int64_t x2 = 0;
  std::int64_t y2 = 0;
  if (__builtin_add_overflow(x, w, &x2) || __builtin_add_overflow(y, h, &y2)) return std::nullopt;
  for (std::int64_t v : {x, y, x2, y2})
    if (v < kI16Min || v > kI16Max) return std::nullopt;
  return DrawBox{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x2),
                 static_cast<std::int16_t>(y2)};
}

Rect16 rect16_of(DrawBox box) { return Rect16{box.x1, box.y1, box.x2, box.y2}; }

// Tests nothing itself and appends the finding on each call.
void check_rect_coordinate_range(std::uint64_t index, std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  diagnostics.push_back(object_diagnostic(lower_codes::kObjectBounds,
                                          object_json_path(index) + " rectangle exceeds KSB i16 coordinate range",
                                          index, object_json_path(index), "x", file));
}

// Gives at most one finding: when both sizes are bad, w is the one named.
bool check_positive_size(std::string_view type, std::int64_t w, std::int64_t h, std::uint64_t index,
                         std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  if (w >= 1 && h >= 1) return true;
  // The finding goes to the size that is not positive (a missing one counts as 0).
  const std::string_view member = w < 1 ? "w" : "h";
  diagnostics.push_back(object_diagnostic(lower_codes::kInvalidSize,
                                          std::string(type) + " has non-positive width or height; it will not be rendered",
                                          index, object_json_path(index, member), member, file));
  return false;
}

std::optional<DrawBox> draw_items_bounds(std::span<const DrawItem> items) {
  std::optional<DrawBox> painted;
  for (const DrawItem& item : items)
    if (draw_item_paints(item)) painted = painted ? unite(*painted, item.box) : item.box;
  // Items that do not paint count only when no item paints.
  return painted ? painted : draw_items_union_bounds(items);
}

std::optional<DrawBox> draw_items_union_bounds(std::span<const DrawItem> items) {
  std::optional<DrawBox> all;
  for (const DrawItem& item : items) all = all ? unite(*all, item.box) : item.box;
  return all;
}

// An object naming itself or lying on a cycle still gets its parent returned, so a caller that
// follows these links must bound its own loop.
std::optional<std::uint64_t> object_parent(std::span<const json> objects, std::uint64_t index) {
  if (index >= objects.size()) return std::nullopt;
  const std::optional<std::uint64_t> parent = parent_value(objects[index]);
  if (!parent || *parent >= objects.size()) return std::nullopt;
  return parent;
}

// The comparison comes before the range check, so an object is in its own subtree.
bool object_in_subtree(std::span<const json> objects, std::uint64_t start, std::uint64_t ancestor) {
  // A chain longer than the object count has met an object twice: that is a cycle.
  std::uint64_t current = start;
  for (std::size_t steps = 0; steps <= objects.size(); ++steps) {
    if (current == ancestor) return true;
    if (current >= objects.size()) return false;
    const std::optional<std::uint64_t> parent = parent_value(objects[current]);
    if (!parent) return false;
    current = *parent;
  }
  return false;
}

// Scans all objects on each call. An object without a valid parent compares as an empty optional
// and never matches.
bool object_has_children(std::span<const json> objects, std::uint64_t index) {
  return std::any_of(objects.begin(), objects.end(),
                     [&](const json& object) { return parent_value(object) == std::optional<std::uint64_t>(index); });
}

bool draw_item_initially_on_screen(const DrawItem& item, std::uint64_t index, const SceneContext& context,
                                   std::span<const std::uint16_t> command_groups, std::int32_t screen_w,
                                   std::int32_t screen_h, std::uint16_t static_flags) {
  // A slot outside the table reads as 0 and so moves nothing.
  auto slot_value = [&](std::uint16_t slot) -> std::int64_t {
    return slot < context.slots.size() ? context.slots[slot].value : 0;
  };
  // A command must pass all the effects that cover it. The range is half open: first 4 with count
  // 3 covers 4 to 6. The sum is made in 64 bits so that it cannot wrap.
  for (const RenderEffect& group : context.effects) {
    if (index < group.first_command || index >= static_cast<std::uint64_t>(group.first_command) + group.command_count)
      continue;
    // An effect whose slot does not exist hides nothing.
    if (group.slot >= context.slots.size()) continue;
    const StateSlot& slot = context.slots[group.slot];
    if (slot.visible == 0) return false;
    if (group.match_value && static_cast<std::uint32_t>(slot.value) != *group.match_value) return false;
  }
  if (const auto* blit = std::get_if<BlitAlpha>(&item.params); blit && blit->opacity == 0) return false;

  std::int64_t x1 = item.box.x1, y1 = item.box.y1, x2 = item.box.x2, y2 = item.box.y2;
  std::optional<std::array<std::int64_t, 4>> clip;
  if (index < command_groups.size()) {
    // Goes from the innermost group outwards, gathering offsets and clips on the way.
    std::uint16_t group = command_groups[index];
    // Parent links are followed at most once per group, so a cycle cannot hang the walk.
    for (std::size_t steps = 0; group != kNone16 && group < context.transform_groups.size() &&
                                steps < context.transform_groups.size();
         ++steps) {
      const TransformGroup& g = context.transform_groups[group];
      std::int64_t dx = g.state_x == kNone16 ? 0 : slot_value(g.state_x);
      std::int64_t dy = g.state_y == kNone16 ? 0 : slot_value(g.state_y);
      // For these groups the slot holds a position and not a shift: a slot value of 30 with origin
      // 10 moves the item by 20.
      const bool counts_from_origin = (g.flags & static_flags) != 0;
      if (counts_from_origin) {
        dx -= g.origin_x;
        dy -= g.origin_y;
      }
      x1 += dx, x2 += dx, y1 += dy, y2 += dy;
      // The clip gathered from inner groups moves along with the outer group. The group's own
      // viewport is applied afterwards, so its own offset does not shift it.
      if (clip) {
        (*clip)[0] += dx, (*clip)[2] += dx, (*clip)[1] += dy, (*clip)[3] += dy;
      }
      if (!counts_from_origin) {
        const std::array<std::int64_t, 4> viewport{g.viewport.x0, g.viewport.y0, g.viewport.x1, g.viewport.y1};
        if (!clip) {
          clip = viewport;
        } else {
          // Viewports that do not overlap leave a clip whose start lies past its end, which the
          // final comparison turns into false.
          clip = std::array<std::int64_t, 4>{std::max((*clip)[0], viewport[0]), std::max((*clip)[1], viewport[1]),
                                             std::min((*clip)[2], viewport[2]), std::min((*clip)[3], viewport[3])};
        }
      }
      group = g.parent;
    }
  }
  if (clip) {
    x1 = std::max(x1, (*clip)[0]), y1 = std::max(y1, (*clip)[1]);
    x2 = std::min(x2, (*clip)[2]), y2 = std::min(y2, (*clip)[3]);
  }
  x1 = std::max<std::int64_t>(x1, 0), y1 = std::max<std::int64_t>(y1, 0);
  x2 = std::min<std::int64_t>(x2, screen_w), y2 = std::min<std::int64_t>(y2, screen_h);
  // Strict comparisons, so a box that only touches the screen edge does not show: with screen_w
  // 320, a box from 320 to 330 is cut to 320..320.
  return x2 > x1 && y2 > y1;
}

}  // namespace kav
