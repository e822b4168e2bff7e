// The three draw-list passes. Their results are defined by simple sweeps over the list
// (every record against every later occluder, every earlier box, every later partner and
// every record in between); these versions give exactly the same surviving records, boxes
// and order, but find the few records that matter through a box grid and through ordered
// edge indexes, so realistic lists of thousands of commands cost close to linear time.

#include "compiler/scene/passes/command_passes.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <set>
#include <utility>

#include "compiler/project/pass_options.h"
#include "compiler/scene/passes/box_grid.h"
#include "format/ksb.h"

namespace kav {

using passes_detail::box_of;
using passes_detail::box_union;
using passes_detail::BoxGrid;
using passes_detail::boxes_overlap;
using passes_detail::PassBox;

namespace {

/// Moves the kept records forward in their order and drops the rest.
void compact_pass_records(std::vector<OptCommand>& records, const std::vector<std::uint8_t>& kept) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!kept[i]) continue;
    if (out != i) records[out] = std::move(records[i]);
    ++out;
  }
  records.resize(out);
}

bool box_is_empty(const OptCommand& r) { return r.x2 <= r.x1 || r.y2 <= r.y1; }

// ---- Rectangle merging ------------------------------------------------------------------------

constexpr std::uint32_t kNoMergeGroup = UINT32_MAX;

/// Records that may join each other share a group: equal merge key, fill style, overlay and
/// runtime ancestors.
std::vector<std::uint32_t> merge_groups(const std::vector<OptCommand>& records) {
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint8_t, const std::vector<std::uint32_t>*>;
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) < std::get<2>(b);
      return *std::get<3>(a) < *std::get<3>(b);
    }
  };
  std::map<Key, std::uint32_t, KeyLess> ids;
  std::vector<std::uint32_t> group(records.size(), kNoMergeGroup);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const OptCommand& r = records[i];
    if (!r.mergeable || r.dynamic || r.moving) continue;
    const Key key{r.merge_key, r.fill_style, r.overlay, &r.runtime_ancestors};
    group[i] = ids.try_emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
  }
  return group;
}

/// Group, a span on one axis and an edge on the other, packed into one ordered key.
std::uint64_t edge_key(std::uint32_t group, std::int16_t a, std::int16_t b, std::int16_t edge) {
  return static_cast<std::uint64_t>(group) << 48 | static_cast<std::uint64_t>(static_cast<std::uint16_t>(a)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(b)) << 16 | static_cast<std::uint16_t>(edge);
}

/// The mergeable records by each of their four edges: per side one array of (edge key,
/// position) sorted once, plus the few re-registrations of grown records, so that the first
/// partner at or after a position that shares a whole edge is a binary search. Entries are
/// never erased: a dropped record, or one whose box has grown since, fails the check against
/// its current box and is skipped.
class MergeEdges {
 public:
  MergeEdges(const std::vector<OptCommand>& records, const std::vector<std::uint32_t>& group,
             const std::vector<std::uint8_t>& kept)
      : records_(records), group_(group), kept_(kept) {
    for (int side = 0; side < 4; ++side) {
      for (std::uint32_t id = 0; id < records.size(); ++id)
        if (group[id] != kNoMergeGroup) base_[side].push_back({current_key(static_cast<Side>(side), id), id});
      std::sort(base_[side].begin(), base_[side].end());
    }
  }

  /// Registers a record again under the edges of its grown box.
  void grew(std::uint32_t id) {
    for (int side = 0; side < 4; ++side) grown_[side].insert({current_key(static_cast<Side>(side), id), id});
  }

  /// Calls `f` for every kept record that shares a whole edge with record `id`'s box: the
  /// records whose search could find `id` now that its box has grown.
  template <class F>
  void each_facing(std::uint32_t id, F&& f) const {
    const std::pair<Side, Side> facing[] = {{kLeft, kRight}, {kRight, kLeft}, {kTop, kBottom}, {kBottom, kTop}};
    for (const auto& [own, other] : facing) {
      const std::uint64_t key = current_key(own, id);
      const auto visit = [&](auto it, auto end) {
        for (; it != end && it->first == key; ++it)
          if (kept_[it->second] && current_key(other, it->second) == key) f(it->second);
      };
      const std::vector<Entry>& base = base_[other];
      visit(std::lower_bound(base.begin(), base.end(), Entry{key, 0}), base.end());
      visit(grown_[other].lower_bound(Entry{key, 0}), grown_[other].end());
    }
  }

  /// The smallest position >= `from` of a kept record that touches `b` along a whole edge,
  /// looking only side by side (`across_x`) and only above and below (`across_y`) as asked.
  [[nodiscard]] std::uint32_t next_partner(std::uint32_t g, const PassBox& b, std::uint32_t from, bool across_x,
                                           bool across_y) const {
    std::uint32_t best = UINT32_MAX;
    if (across_x) {
      probe(kLeft, edge_key(g, b.y1, b.y2, b.x2), from, best);   // partner's x1 == b.x2
      probe(kRight, edge_key(g, b.y1, b.y2, b.x1), from, best);  // partner's x2 == b.x1
    }
    if (across_y) {
      probe(kTop, edge_key(g, b.x1, b.x2, b.y2), from, best);     // partner's y1 == b.y2
      probe(kBottom, edge_key(g, b.x1, b.x2, b.y1), from, best);  // partner's y2 == b.y1
    }
    return best;
  }

 private:
  enum Side { kLeft, kRight, kTop, kBottom };
  using Entry = std::pair<std::uint64_t, std::uint32_t>;

  [[nodiscard]] std::uint64_t current_key(Side side, std::uint32_t id) const {
    const OptCommand& r = records_[id];
    const std::uint32_t g = group_[id];
    switch (side) {
      case kLeft: return edge_key(g, r.y1, r.y2, r.x1);
      case kRight: return edge_key(g, r.y1, r.y2, r.x2);
      case kTop: return edge_key(g, r.x1, r.x2, r.y1);
      default: return edge_key(g, r.x1, r.x2, r.y2);
    }
  }

  template <class It>
  void scan(It it, It end, Side side, std::uint64_t key, std::uint32_t& best) const {
    for (; it != end && it->first == key && it->second < best; ++it)
      if (kept_[it->second] && current_key(side, it->second) == key) {
        best = it->second;
        return;
      }
  }

  void probe(Side side, std::uint64_t key, std::uint32_t from, std::uint32_t& best) const {
    const std::vector<Entry>& base = base_[side];
    scan(std::lower_bound(base.begin(), base.end(), Entry{key, from}), base.end(), side, key, best);
    if (!grown_[side].empty()) scan(grown_[side].lower_bound(Entry{key, from}), grown_[side].end(), side, key, best);
  }

  const std::vector<OptCommand>& records_;
  const std::vector<std::uint32_t>& group_;
  const std::vector<std::uint8_t>& kept_;
  std::vector<Entry> base_[4];
  std::set<Entry> grown_[4];
};

/// Whether a kept record strictly between `anchor` and `partner` overlaps `joined`.
class InBetweenCheck {
 public:
  InBetweenCheck(const std::vector<OptCommand>& records, const std::vector<std::uint8_t>& kept)
      : records_(records), kept_(kept), grid_(records) {
    for (std::uint32_t k = 0; k < records.size(); ++k) grid_.insert(k, box_of(records[k]));
  }
  [[nodiscard]] bool blocked(std::uint32_t anchor, std::uint32_t partner, const PassBox& joined) const {
    const auto hits = [&](std::uint32_t k) {
      return k > anchor && k < partner && kept_[k] && boxes_overlap(box_of(records_[k]), joined);
    };
    // Near partners are cheaper to check one by one than through the grid.
    if (partner - anchor <= kScanDirectly) {
      for (std::uint32_t k = anchor + 1; k < partner; ++k)
        if (hits(k)) return true;
      return false;
    }
    return grid_.any_near(joined, hits);
  }
  void grew(std::uint32_t id, const PassBox& before) { grid_.insert(id, box_of(records_[id]), &before); }

 private:
  static constexpr std::uint32_t kScanDirectly = 24;
  const std::vector<OptCommand>& records_;
  const std::vector<std::uint8_t>& kept_;
  BoxGrid grid_;
};

}  // namespace

std::vector<std::size_t> collect_occluders(std::span<const OptCommand> records, std::size_t first, std::size_t end) {
  std::vector<std::size_t> occluders;
  end = std::min(end, records.size());
  for (std::size_t p = first; p < end; ++p)
    if (records[p].opaque && !records[p].moving) occluders.push_back(p);
  return occluders;
}

void run_occlusion_pass(std::vector<OptCommand>& records) {
  // An occluder that contains a non-empty box is itself non-empty and covers the box's
  // top-left pixel, so the occluders registered at that pixel's cell are the only ones to
  // try. Occluders lie later in the list than what they drop, so none of them has been
  // dropped when it is tried.
  BoxGrid grid(records);
  for (std::size_t j : collect_occluders(records, 0, records.size()))
    if (!box_is_empty(records[j])) grid.insert(static_cast<std::uint32_t>(j), box_of(records[j]));
  std::vector<std::uint8_t> kept(records.size(), 1);
  bool dropped = false;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const OptCommand& r = records[i];
    if (r.dynamic || r.moving || box_is_empty(r)) continue;
    const bool covered = grid.any_at(r.x1, r.y1, [&](std::uint32_t j) {
      const OptCommand& o = records[j];
      return j > i && o.overlay == r.overlay && o.x1 <= r.x1 && o.y1 <= r.y1 && o.x2 >= r.x2 && o.y2 >= r.y2;
    });
    if (covered) {
      kept[i] = 0;
      dropped = true;
    }
  }
  if (dropped) compact_pass_records(records, kept);
}

void run_background_fill_pass(std::vector<OptCommand>& records) {
  BoxGrid painted(records);
  std::vector<std::uint8_t> kept(records.size(), 1);
  bool dropped = false;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const OptCommand& r = records[i];
    if (!r.background_fill) {
      painted.insert(i, box_of(r));
      continue;
    }
    if (!r.opaque || r.dynamic || r.moving || r.overlay != 0) continue;
    const PassBox box = box_of(r);
    if (!painted.any_near(box, [&](std::uint32_t k) { return boxes_overlap(box_of(records[k]), box); })) {
      kept[i] = 0;
      dropped = true;
    }
  }
  if (dropped) compact_pass_records(records, kept);
}

void run_merge_pass(std::vector<OptCommand>& records) {
  const std::uint32_t n = static_cast<std::uint32_t>(records.size());
  const std::vector<std::uint32_t> group = merge_groups(records);
  std::vector<std::uint8_t> kept(n, 1);
  MergeEdges edges(records, group, kept);
  InBetweenCheck between(records, kept);
  bool any_dropped = false;
  // An anchor whose last search met no touching partner at all stays idle until a record
  // grows into touch with it: boxes change only by growing, so until then a search would
  // meet nothing again.
  std::vector<std::uint8_t> idle(n, 0);
  // Each sweep visits the anchors in list order and, for each, its partners in list order,
  // as a plain double loop would; the edge indexes only skip partners that cannot touch.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!kept[i] || group[i] == kNoMergeGroup || idle[i]) continue;
      OptCommand& anchor = records[i];
      const PassBox before = box_of(anchor);
      // A gradient ramps over its own box: two fills joined along the ramp's axis would paint
      // one long ramp where two short ones were, so gradients join only across their axis.
      const std::uint32_t ramp = opt_command_grad_dir(anchor);
      const bool across_x = ramp != ksb::grad_dir::horizontal;
      const bool across_y = ramp != ksb::grad_dir::vertical;
      bool grew = false;
      bool met = false;
      for (std::uint32_t from = i + 1;;) {
        const std::uint32_t j = edges.next_partner(group[i], box_of(anchor), from, across_x, across_y);
        if (j == UINT32_MAX) break;
        met = true;
        from = j + 1;
        const PassBox united = box_union(box_of(anchor), box_of(records[j]));
        if (between.blocked(i, j, united)) continue;
        kept[j] = 0;
        anchor.x1 = united.x1;
        anchor.y1 = united.y1;
        anchor.x2 = united.x2;
        anchor.y2 = united.y2;
        anchor.opaque = anchor.opaque && records[j].opaque;
        grew = joined = any_dropped = true;
      }
      if (grew) {
        // Only anchors before this one, in the next sweep, look it up again.
        edges.grew(i);
        between.grew(i, before);
        edges.each_facing(i, [&](std::uint32_t k) { idle[k] = 0; });
      }
      idle[i] = !met && !grew ? 1 : 0;
    }
  }
  if (any_dropped) compact_pass_records(records, kept);
}

std::expected<void, std::string> optimize_commands(std::vector<OptCommand>& records, const PassOptions& options,
                                                   PassCounts* counts) {
  if (records.size() > kCommandPassLimit)
    return std::unexpected("command count " + std::to_string(records.size()) + " exceeds pass limit " +
                           std::to_string(kCommandPassLimit));
  // Each pass only drops records, so its removals are the shrink of the list.
  const auto counted = [&](void (*pass)(std::vector<OptCommand>&), std::uint64_t PassCounts::*field) {
    const std::size_t before = records.size();
    pass(records);
    if (counts != nullptr) counts->*field += before - records.size();
  };
  if (options.occlusion_cull) counted(run_occlusion_pass, &PassCounts::occlusion_culled);
  if (options.redundant_fill_cull) counted(run_background_fill_pass, &PassCounts::background_fills_removed);
  if (options.rect_merge) counted(run_merge_pass, &PassCounts::rects_merged);
  return {};
}

CommandPassResult run_command_passes(std::vector<OptCommand>& records, const PassOptions& options) {
  const std::size_t n = records.size();
  PassCounts counts;
  CommandPassResult result{optimize_commands(records, options, &counts),
                           std::vector<CommandMapEntry>(n, CommandMapEntry{false, 0}), PassCounts{}};
  result.counts = counts;
  for (std::size_t p = 0; p < records.size(); ++p) {
    const std::uint64_t source = records[p].source_index;
    // Records built for part of a list may start above 0; those past the input count have
    // no entry to fill.
    if (source < n) result.index_map[source] = CommandMapEntry{true, p};
  }
  return result;
}

}  // namespace kav
