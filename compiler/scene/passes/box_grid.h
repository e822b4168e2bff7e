#pragma once
// A uniform grid over the boxes of one command list, so that the passes can ask "which
// boxes might overlap this one" without scanning the whole list. Boxes are registered over
// their closed span [min(x1, x2), max(x1, x2)] on each axis: any two boxes that overlap by
// the passes' rule (a.x1 < b.x2, b.x1 < a.x2, and likewise in y) have intersecting closed
// spans, even when one of them is empty or inverted, so a query over the closed span of its
// box never misses one. Boxes that would cover many cells go to one shared list instead.
// Private to the passes.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/scene/opt_command.h"

namespace kav::passes_detail {

struct PassBox {
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
};

[[nodiscard]] inline PassBox box_of(const OptCommand& r) { return {r.x1, r.y1, r.x2, r.y2}; }

/// The passes' overlap: strict on both sides, so boxes that only touch do not overlap.
[[nodiscard]] inline bool boxes_overlap(const PassBox& a, const PassBox& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

[[nodiscard]] inline PassBox box_union(const PassBox& a, const PassBox& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

class BoxGrid {
 public:
  /// A grid over the closed spans of every record's box; later boxes must be unions of
  /// these (which stay inside), or are clamped to the border cells.
  explicit BoxGrid(std::span<const OptCommand> records) {
    if (records.empty()) return;
    int lo_x = INT32_MAX, lo_y = INT32_MAX, hi_x = INT32_MIN, hi_y = INT32_MIN;
    for (const OptCommand& r : records) {
      lo_x = std::min({lo_x, int{r.x1}, int{r.x2}});
      hi_x = std::max({hi_x, int{r.x1}, int{r.x2}});
      lo_y = std::min({lo_y, int{r.y1}, int{r.y2}});
      hi_y = std::max({hi_y, int{r.y1}, int{r.y2}});
    }
    origin_x_ = lo_x;
    origin_y_ = lo_y;
    // Cells of at least 8 pixels, and at most kMaxCellsPerAxis of them on either axis.
    shift_ = 3;
    while (((hi_x - lo_x) >> shift_) >= kMaxCellsPerAxis || ((hi_y - lo_y) >> shift_) >= kMaxCellsPerAxis) ++shift_;
    columns_ = ((hi_x - lo_x) >> shift_) + 1;
    rows_ = ((hi_y - lo_y) >> shift_) + 1;
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
  }

  /// Registers `id` over the closed span of `box` (again after it grew: only the new cells).
  void insert(std::uint32_t id, const PassBox& box, const PassBox* before = nullptr) {
    const Span s = span_of(box);
    if (s.cells() > kBigCells) {
      if (before == nullptr || span_of(*before).cells() <= kBigCells) big_.push_back(id);
      return;
    }
    const Span old = before != nullptr ? span_of(*before) : Span{1, 0, 1, 0};
    for (int cy = s.y0; cy <= s.y1; ++cy)
      for (int cx = s.x0; cx <= s.x1; ++cx)
        if (!(cx >= old.x0 && cx <= old.x1 && cy >= old.y0 && cy <= old.y1))
          cells_[static_cast<std::size_t>(cy) * columns_ + cx].push_back(id);
    if (before == nullptr) all_.push_back(id);
  }

  /// Calls `hit(id)` for every id registered over a cell of the query's closed span (some
  /// more than once) until it returns true; true when one did.
  template <class Hit>
  [[nodiscard]] bool any_near(const PassBox& query, Hit&& hit) const {
    for (std::uint32_t id : big_)
      if (hit(id)) return true;
    if (cells_.empty()) return false;
    const Span s = span_of(query);
    if (s.cells() > all_.size()) {
      for (std::uint32_t id : all_)
        if (hit(id)) return true;
      return false;
    }
    for (int cy = s.y0; cy <= s.y1; ++cy)
      for (int cx = s.x0; cx <= s.x1; ++cx)
        for (std::uint32_t id : cells_[static_cast<std::size_t>(cy) * columns_ + cx])
          if (hit(id)) return true;
    return false;
  }

  /// The same for the single cell of one point.
  template <class Hit>
  [[nodiscard]] bool any_at(std::int16_t x, std::int16_t y, Hit&& hit) const {
    for (std::uint32_t id : big_)
      if (hit(id)) return true;
    if (cells_.empty()) return false;
    for (std::uint32_t id : cells_[static_cast<std::size_t>(cell_y(y)) * columns_ + cell_x(x)])
      if (hit(id)) return true;
    return false;
  }

 private:
  static constexpr int kMaxCellsPerAxis = 128;
  static constexpr std::size_t kBigCells = 256;

  struct Span {
    int x0, x1, y0, y1;
    [[nodiscard]] std::size_t cells() const {
      return static_cast<std::size_t>(x1 - x0 + 1) * static_cast<std::size_t>(y1 - y0 + 1);
    }
  };

  [[nodiscard]] int cell_x(int v) const { return std::clamp((v - origin_x_) >> shift_, 0, columns_ - 1); }
  [[nodiscard]] int cell_y(int v) const { return std::clamp((v - origin_y_) >> shift_, 0, rows_ - 1); }
  [[nodiscard]] Span span_of(const PassBox& b) const {
    return {cell_x(std::min(b.x1, b.x2)), cell_x(std::max(b.x1, b.x2)), cell_y(std::min(b.y1, b.y2)),
            cell_y(std::max(b.y1, b.y2))};
  }

  int origin_x_ = 0;
  int origin_y_ = 0;
  int shift_ = 3;
  int columns_ = 1;
  int rows_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> big_;
  std::vector<std::uint32_t> all_;  ///< every id registered in cells, for queries wider than the list
};

}  // namespace kav::passes_detail
