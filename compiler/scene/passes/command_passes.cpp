// The three draw-list passes. Their results are defined by simple sweeps over the list
// (every record against every later occluder, every earlier box, every later partner and
// every record in between); these versions give exactly the same surviving records, boxes
// and order, but find the few records that matter through a box grid and through ordered
// edge indexes, so realistic lists of thousands of commands cost close to linear time.

#include "compiler/scene/passes/command_passes.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "compiler/project/pass_options.h"
#include "compiler/scene/passes/box_grid.h"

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

/// The mergeable records by each of their four edges, each set ordered by list position, so
/// that the first partner at or after a position that shares a whole edge is one lookup.
class MergeEdges {
 public:
  void insert(std::uint32_t group, std::uint32_t id, const PassBox& b) { apply(group, id, b, true); }
  void erase(std::uint32_t group, std::uint32_t id, const PassBox& b) { apply(group, id, b, false); }

  /// The smallest position >= `from` of a record that touches `b` along a whole edge.
  [[nodiscard]] std::uint32_t next_partner(std::uint32_t group, const PassBox& b, std::uint32_t from) const {
    std::uint32_t best = UINT32_MAX;
    const auto probe = [&](const Set& set, std::uint64_t key) {
      auto it = set.lower_bound({key, from});
      if (it != set.end() && it->first == key) best = std::min(best, it->second);
    };
    probe(by_left_, edge_key(group, b.y1, b.y2, b.x2));    // partner's x1 == b.x2
    probe(by_right_, edge_key(group, b.y1, b.y2, b.x1));   // partner's x2 == b.x1
    probe(by_top_, edge_key(group, b.x1, b.x2, b.y2));     // partner's y1 == b.y2
    probe(by_bottom_, edge_key(group, b.x1, b.x2, b.y1));  // partner's y2 == b.y1
    return best;
  }

 private:
  using Set = std::set<std::pair<std::uint64_t, std::uint32_t>>;
  void apply(std::uint32_t group, std::uint32_t id, const PassBox& b, bool add) {
    const std::pair<std::uint64_t, std::uint32_t> entries[] = {{edge_key(group, b.y1, b.y2, b.x1), id},
                                                               {edge_key(group, b.y1, b.y2, b.x2), id},
                                                               {edge_key(group, b.x1, b.x2, b.y1), id},
                                                               {edge_key(group, b.x1, b.x2, b.y2), id}};
    Set* sets[] = {&by_left_, &by_right_, &by_top_, &by_bottom_};
    for (int k = 0; k < 4; ++k) {
      if (add)
        sets[k]->insert(entries[k]);
      else
        sets[k]->erase(entries[k]);
    }
  }
  Set by_left_, by_right_, by_top_, by_bottom_;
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
  MergeEdges edges;
  for (std::uint32_t i = 0; i < n; ++i)
    if (group[i] != kNoMergeGroup) edges.insert(group[i], i, box_of(records[i]));
  InBetweenCheck between(records, kept);
  bool any_dropped = false;
  // Each sweep visits the anchors in list order and, for each, its partners in list order,
  // as a plain double loop would; the edge indexes only skip partners that cannot touch.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!kept[i] || group[i] == kNoMergeGroup) continue;
      OptCommand& anchor = records[i];
      const PassBox before = box_of(anchor);
      bool grew = false;
      for (std::uint32_t from = i + 1;;) {
        const std::uint32_t j = edges.next_partner(group[i], box_of(anchor), from);
        if (j == UINT32_MAX) break;
        from = j + 1;
        const PassBox united = box_union(box_of(anchor), box_of(records[j]));
        if (between.blocked(i, j, united)) continue;
        edges.erase(group[j], j, box_of(records[j]));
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
        edges.erase(group[i], i, before);
        edges.insert(group[i], i, box_of(anchor));
        between.grew(i, before);
      }
    }
  }
  if (any_dropped) compact_pass_records(records, kept);
}

std::expected<void, std::string> optimize_commands(std::vector<OptCommand>& records, const PassOptions& options) {
  if (records.size() > kCommandPassLimit)
    return std::unexpected("command count " + std::to_string(records.size()) + " exceeds pass limit " +
                           std::to_string(kCommandPassLimit));
  if (options.occlusion_cull) run_occlusion_pass(records);
  if (options.redundant_fill_cull) run_background_fill_pass(records);
  if (options.rect_merge) run_merge_pass(records);
  return {};
}

CommandPassResult run_command_passes(std::vector<OptCommand>& records, const PassOptions& options) {
  const std::size_t n = records.size();
  CommandPassResult result{optimize_commands(records, options), std::vector<CommandMapEntry>(n, CommandMapEntry{false, 0})};
  for (std::size_t p = 0; p < records.size(); ++p) {
    const std::uint64_t source = records[p].source_index;
    // Records built for part of a list may start above 0; those past the input count have
    // no entry to fill.
    if (source < n) result.index_map[source] = CommandMapEntry{true, p};
  }
  return result;
}

}  // namespace kav
