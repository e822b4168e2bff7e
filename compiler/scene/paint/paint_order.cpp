/*
 * Sorts the commands of a draw list into the settled object order and carries everything that
 * refers to a command position along. Object positions come first, then the last position within
 * each subtree, which places the deferred commands. The sorted list is inverted into an old-to-new
 * map, and that map drives the updates of the ranges and the scene context.
 */
#include "compiler/scene/paint/paint_order.h"

#include <algorithm>
#include <deque>
#include <numeric>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/lower_codes.h"

namespace kav {

namespace {

using nlohmann::json;

bool is_plain_order(std::span<const std::uint64_t> order, std::size_t object_count) {
  if (order.size() != object_count) return false;
  for (std::size_t j = 0; j < order.size(); ++j)
    if (order[j] != j) return false;
  return true;
}

}  // namespace

std::vector<std::uint64_t> subtree_order_ends(std::span<const json> objects, std::span<const std::uint64_t> positions) {
  // Parent links form a graph where every object has at most one parent. Leaves first, each
  // object hands its largest position to its parent once all its children have; what is
  // left over lies on parent cycles, whose objects all reach one another and so share the
  // largest position of everything that reaches the cycle. Linear in the object count, so a
  // deep chain costs no more than a flat scene.
  const std::size_t n = objects.size();
  std::vector<std::uint64_t> ends(positions.begin(), positions.end());
  // Objects without a supplied position start at 0, and surplus positions are cut off.
  ends.resize(n, 0);
  std::vector<std::optional<std::uint64_t>> parents(n);
  std::vector<std::size_t> children(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    parents[k] = object_parent(objects, k);
    if (parents[k]) ++children[*parents[k]];
  }
  std::deque<std::size_t> ready;
  for (std::size_t k = 0; k < n; ++k)
    if (children[k] == 0) ready.push_back(k);
  std::vector<bool> done(n, false);
  while (!ready.empty()) {
    const std::size_t k = ready.front();
    ready.pop_front();
    done[k] = true;
    if (!parents[k]) continue;
    const std::size_t p = *parents[k];
    ends[p] = std::max(ends[p], ends[k]);
    // A parent is queued only when its last child has reported, so its value is final. In a chain
    // 0, 1, 2 from the root with positions 0, 5, 3, object 2 hands up 3, object 1 keeps 5 and
    // object 0 ends at 5.
    if (--children[p] == 0) ready.push_back(p);
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (done[k]) continue;
    std::uint64_t largest = 0;
    std::vector<std::size_t> cycle;
    // Each object left here has a parent, so the dereference holds, and the walk stops on
    // returning to k. Two objects that are each other's parent, with ends 2 and 7, both get 7.
    for (std::size_t c = k; !done[c]; c = *parents[c]) {
      done[c] = true;
      cycle.push_back(c);
      largest = std::max(largest, ends[c]);
    }
    for (std::size_t c : cycle) ends[c] = largest;
  }
  return ends;
}

std::expected<PaintOrderMap, Diagnostic> assign_paint_order(
    std::span<const json> objects, std::span<const std::uint64_t> object_order, std::uint64_t start,
    const std::set<std::uint64_t>& after_children, std::vector<DrawItem>& items,
    std::vector<std::uint64_t>& command_objects, std::vector<ObjectCommandRange>& ranges, SceneContext& context) {
  const std::size_t n = objects.size();
  if (object_order.empty() || is_plain_order(object_order, n)) return PaintOrderMap{};
  std::vector<std::uint64_t> position(n, 0);
  for (std::size_t j = 0; j < object_order.size(); ++j)
    if (object_order[j] < n) position[object_order[j]] = j;
  const std::vector<std::uint64_t> subtree_end = subtree_order_ends(objects, position);

  const std::size_t end = items.size();
  // A start past the end gives an empty range, which counts as unchanged below.
  const std::size_t first = std::min<std::size_t>(start, end);
  std::vector<std::uint64_t> sorted(end - first);
  std::iota(sorted.begin(), sorted.end(), first);
  // For an object at position 2 whose subtree ends at 4, ordinary commands get (2, 0) and deferred
  // ones (4, 1): behind the ordinary commands at position 4, ahead of everything at 5. A command
  // without a recorded owner is placed as object 0's.
  auto key = [&](std::uint64_t command) {
    const std::uint64_t object = command < command_objects.size() ? command_objects[command] : 0;
    const bool deferred = after_children.contains(command);
    const std::uint64_t place = object < n ? (deferred ? subtree_end[object] : position[object]) : 0;
    return std::pair<std::uint64_t, int>{place, deferred ? 1 : 0};
  };
  // Stability matters: commands with equal keys, such as those of one object, must keep the order
  // they were emitted in.
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
  bool identity = true;
  for (std::size_t i = 0; i < sorted.size(); ++i) identity = identity && sorted[i] == first + i;
  if (identity) return PaintOrderMap{};

  std::vector<std::uint64_t> map(end);
  std::iota(map.begin(), map.end(), 0);
  // Here sorted maps new to old and map the reverse. With first 2 and sorted 3, 4, 2, the map
  // becomes 0, 1, 4, 2, 3.
  for (std::size_t i = 0; i < sorted.size(); ++i) map[sorted[i]] = first + i;
  std::vector<DrawItem> moved_items(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(first));
  std::vector<std::uint64_t> moved_owners(command_objects.begin(),
                                          command_objects.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(first, command_objects.size())));
  for (std::uint64_t old : sorted) {
    moved_items.push_back(std::move(items[old]));
    if (old < command_objects.size()) moved_owners.push_back(command_objects[old]);
  }
  items = std::move(moved_items);
  command_objects = std::move(moved_owners);
  for (ObjectCommandRange& range : ranges)
    if (range.flag != 0 && range.first < end) range.first = static_cast<std::uint32_t>(map[range.first]);

  // Items, owners and ranges are already in the new order here, and an error return does not put
  // them back.
  Result<std::optional<Diagnostic>> renumbered = context_visibility_groups(context, map, end);
  if (!renumbered)
    return std::unexpected(make_diagnostic(lower_codes::kInternal, renumbered.error().message));
  if (*renumbered) return std::unexpected(std::move(**renumbered));
  return PaintOrderMap{std::move(map)};
}

}  // namespace kav
