// The drawer-order step: a drawer must come before all of its descendants, so that paint
// order and input order agree. Each object walks its ancestors (at most one more than there
// are objects, so a parent cycle ends) and is reported once for every drawer it meets whose
// index is not below its own.
//
// Walking every chain one by one is quadratic in a deep tree, so the walks are answered
// together: a depth-first pass over the parent forest keeps the drawers of the current path
// in a set ordered by index, and each object takes the late ones from it; a chain that ends
// in a parent cycle goes round that cycle, whose late drawers repeat once a turn until the
// walk's budget is spent. The findings are those of the single walks, in the same order.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/scene_steps.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav::frontend {
namespace {

constexpr std::uint32_t kNoObject = std::numeric_limits<std::uint32_t>::max();

/// The parent forest with its cycles: every object's parent (kNoObject for a root) and, for an
/// object on a cycle, its cycle and its place on it.
struct ParentGraph {
  std::vector<std::uint32_t> parent;
  std::vector<std::uint32_t> cycle_of;  ///< kNoObject off every cycle
  std::vector<std::uint32_t> place;     ///< position on its cycle, walking parent by parent
  std::vector<std::vector<std::uint32_t>> cycles;

  explicit ParentGraph(const nlohmann::json& objects) {
    const std::size_t n = objects.size();
    parent.assign(n, kNoObject);
    for (std::size_t i = 0; i < n; ++i) {
      const auto p = static_cast<std::uint64_t>(json_field_i64_or(objects[i], "parent", -1));
      if (p < n) parent[i] = static_cast<std::uint32_t>(p);
    }
    cycle_of.assign(n, kNoObject);
    place.assign(n, kNoObject);
    // Each object is walked upwards until a known object; a walk that meets itself closed a cycle.
    enum : std::uint8_t { Unseen, OnWalk, Done };
    std::vector<std::uint8_t> state(n, Unseen);
    std::vector<std::uint32_t> walk;
    for (std::uint32_t start = 0; start < n; ++start) {
      walk.clear();
      std::uint32_t at = start;
      while (at != kNoObject && state[at] == Unseen) {
        state[at] = OnWalk;
        walk.push_back(at);
        at = parent[at];
      }
      if (at != kNoObject && state[at] == OnWalk) {
        const auto first = std::find(walk.begin(), walk.end(), at);
        std::vector<std::uint32_t> cycle(first, walk.end());
        for (std::uint32_t k = 0; k < cycle.size(); ++k) {
          cycle_of[cycle[k]] = static_cast<std::uint32_t>(cycles.size());
          place[cycle[k]] = k;
        }
        cycles.push_back(std::move(cycle));
      }
      for (std::uint32_t object : walk) state[object] = Done;
    }
  }
};

/// The late drawers an object meets going round a cycle: starting at `start`, for `visits`
/// steps, each drawer of the cycle whose index is at least `object`, in walk order.
void late_drawers_on_cycle(const ParentGraph& graph, const std::vector<std::vector<std::uint32_t>>& drawers_by_cycle,
                           std::uint32_t object, std::uint32_t start, std::uint64_t visits,
                           std::vector<std::uint32_t>& out) {
  const std::uint32_t cycle = graph.cycle_of[start];
  const std::vector<std::uint32_t>& drawers = drawers_by_cycle[cycle];  // ascending index
  const auto late = std::lower_bound(drawers.begin(), drawers.end(), object);
  if (late == drawers.end()) return;
  const std::uint64_t length = graph.cycles[cycle].size();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> turn;  // (steps from start, drawer)
  for (auto d = late; d != drawers.end(); ++d)
    turn.emplace_back((graph.place[*d] + length - graph.place[start]) % length, *d);
  std::sort(turn.begin(), turn.end());
  for (std::uint64_t base = 0; base < visits; base += length)
    for (const auto& [offset, drawer] : turn) {
      if (base + offset >= visits) return;
      out.push_back(drawer);
    }
}

/// For every object, the drawers its ancestor walk meets at or after its own index.
std::vector<std::vector<std::uint32_t>> late_drawer_ancestors(const nlohmann::json& objects,
                                                              const std::vector<bool>& drawer) {
  const ParentGraph graph(objects);
  const auto n = static_cast<std::uint32_t>(objects.size());
  // A walk visits at most one ancestor more than there are objects.
  const std::uint64_t budget = std::uint64_t{n} + 1;
  std::vector<std::vector<std::uint32_t>> late(n);

  std::vector<std::vector<std::uint32_t>> drawers_by_cycle(graph.cycles.size());
  for (std::uint32_t i = 0; i < n; ++i)
    if (drawer[i] && graph.cycle_of[i] != kNoObject) drawers_by_cycle[graph.cycle_of[i]].push_back(i);

  // Children off the cycles, in one list per parent.
  std::vector<std::uint32_t> first_child(n + 1, 0);
  for (std::uint32_t i = 0; i < n; ++i)
    if (graph.cycle_of[i] == kNoObject && graph.parent[i] != kNoObject) ++first_child[graph.parent[i] + 1];
  for (std::uint32_t i = 0; i < n; ++i) first_child[i + 1] += first_child[i];
  std::vector<std::uint32_t> children(first_child[n]);
  std::vector<std::uint32_t> filled(first_child.begin(), first_child.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i)
    if (graph.cycle_of[i] == kNoObject && graph.parent[i] != kNoObject) children[filled[graph.parent[i]]++] = i;

  // Trees hang from the roots and from the objects on cycles. The set holds the drawers of
  // the path to the current object (a cycle's object excepted), by index, with their depth.
  std::set<std::pair<std::uint32_t, std::uint32_t>> path_drawers;
  struct Frame {
    std::uint32_t object;
    std::uint32_t depth;
    bool leaving;
  };
  std::vector<Frame> stack;
  for (std::uint32_t root = 0; root < n; ++root) {
    const bool on_cycle = graph.cycle_of[root] != kNoObject;
    if (graph.parent[root] != kNoObject && !on_cycle) continue;
    // A root is the top of its own path; an object on a cycle reaches its tree's objects
    // only as the start of their way round.
    if (on_cycle) {
      late_drawers_on_cycle(graph, drawers_by_cycle, root, graph.parent[root], budget, late[root]);
      for (std::uint32_t k = first_child[root]; k < first_child[root + 1]; ++k) stack.push_back({children[k], 1, false});
    } else {
      stack.push_back({root, 0, false});
    }
    while (!stack.empty()) {
      const Frame frame = stack.back();
      stack.pop_back();
      if (frame.leaving) {
        path_drawers.erase({frame.object, frame.depth});
        continue;
      }
      std::vector<std::uint32_t>& found = late[frame.object];
      // The nearest ancestor first: the deepest drawer of the path.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> hits(path_drawers.lower_bound({frame.object, 0}),
                                                                path_drawers.end());
      std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (const auto& hit : hits) found.push_back(hit.first);
      // Below a cycle the walk climbs the depth - 1 objects between, then goes round.
      if (on_cycle)
        late_drawers_on_cycle(graph, drawers_by_cycle, frame.object, root, budget - (frame.depth - 1), found);
      if (drawer[frame.object]) {
        path_drawers.insert({frame.object, frame.depth});
        stack.push_back({frame.object, frame.depth, true});
      }
      for (std::uint32_t k = first_child[frame.object]; k < first_child[frame.object + 1]; ++k)
        stack.push_back({children[k], frame.depth + 1, false});
    }
  }
  return late;
}

}  // namespace

void check_drawer_order(const nlohmann::json& objects, std::vector<Diagnostic>& diagnostics) {
  std::vector<bool> drawer(objects.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string* type = json_field_str_ptr(objects[i], "type");
    drawer[i] = type != nullptr && *type == "drawer";
    any = any || drawer[i];
  }
  if (!any) return;
  const std::vector<std::vector<std::uint32_t>> late = late_drawer_ancestors(objects, drawer);
  std::vector<std::string> labels(objects.size());
  for (std::size_t i = 0; i < late.size(); ++i) {
    for (const std::uint32_t p : late[i]) {
      if (labels[p].empty()) {
        const std::string* name = json_field_str_ptr(objects[p], "name");
        labels[p] = name != nullptr ? quote_name(*name) : std::to_string(p);
      }
      std::string path = object_path(i) + ".parent_name";
      std::string message = path + ": drawer " + labels[p] +
                            " must be authored before all of its descendants so paint and input order agree";
      diagnostics.push_back(diagnostic_with_path(make_diagnostic(kDrawerOrderCode, std::move(message)), path));
    }
  }
}

}  // namespace kav::frontend
