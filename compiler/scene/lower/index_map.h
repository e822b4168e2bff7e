#pragma once
// The one way lowering renumbers a table after a pass moved, removed or appended entries
// (paint order, pruning, slot fix-ups, template and wrap copies, path remaps). Every table
// that stores a position of the renumbered table goes through the same map, so no table can
// keep a stale index: a position that was removed answers "none" instead of a guess.
//
//   IndexMap map = IndexMap::from_kept(kept);   // old position -> new, removed ones dropped
//   map.remap_list(bind.targets);               // removed targets leave the list
//   if (!map.remap(hit.command)) ...            // the command it named is gone

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace kav {

class IndexMap {
 public:
  /// The marker of a removed position inside `new_of_old`.
  static constexpr std::uint64_t kRemoved = std::numeric_limits<std::uint64_t>::max();

  IndexMap() = default;
  /// `new_of_old[i]` is the new position of old position i, or kRemoved.
  explicit IndexMap(std::vector<std::uint64_t> new_of_old) : new_of_old_(std::move(new_of_old)) {}

  /// Every position stays where it is.
  [[nodiscard]] static IndexMap identity(std::size_t count) {
    std::vector<std::uint64_t> map(count);
    for (std::size_t i = 0; i < count; ++i) map[i] = i;
    return IndexMap(std::move(map));
  }
  /// The kept positions close up in their old order; the others are removed.
  [[nodiscard]] static IndexMap from_kept(const std::vector<bool>& kept) {
    std::vector<std::uint64_t> map(kept.size(), kRemoved);
    std::uint64_t next = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i]) map[i] = next++;
    return IndexMap(std::move(map));
  }
  /// `order[k]` is the old position that lands at k (a permutation or a selection).
  [[nodiscard]] static IndexMap from_order(std::span<const std::uint64_t> order, std::size_t old_count) {
    std::vector<std::uint64_t> map(old_count, kRemoved);
    for (std::size_t k = 0; k < order.size(); ++k)
      if (order[k] < old_count) map[order[k]] = k;
    return IndexMap(std::move(map));
  }

  [[nodiscard]] std::size_t old_count() const { return new_of_old_.size(); }
  [[nodiscard]] std::span<const std::uint64_t> table() const { return new_of_old_; }

  /// The new position of `old`; none when it was removed or lies outside the old table.
  [[nodiscard]] std::optional<std::uint64_t> at(std::uint64_t old) const {
    if (old >= new_of_old_.size() || new_of_old_[old] == kRemoved) return std::nullopt;
    return new_of_old_[old];
  }

  /// Rewrites one stored position in place; false (and unchanged) when it has no new
  /// position or the new one does not fit the field's type.
  template <class T>
  [[nodiscard]] bool remap(T& index) const {
    const std::optional<std::uint64_t> moved = at(static_cast<std::uint64_t>(index));
    if (!moved || *moved > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    index = static_cast<T>(*moved);
    return true;
  }

  /// Rewrites a 16-bit reference in place where `none` marks "no entry": none stays none, a
  /// position outside the old table stays as it is, and a removed one (or one whose new
  /// position does not fit) becomes none.
  void apply16(std::uint16_t& index, std::uint16_t none = 0xFFFF) const {
    if (index == none || index >= new_of_old_.size()) return;
    const std::optional<std::uint64_t> moved = at(index);
    index = moved && *moved < none ? static_cast<std::uint16_t>(*moved) : none;
  }
  /// apply16 on every reference of a list, which keeps its length.
  void apply16(std::span<std::uint16_t> indices, std::uint16_t none = 0xFFFF) const {
    for (std::uint16_t& index : indices) apply16(index, none);
  }

  /// Rewrites a list of positions in place, in its order; removed positions leave the list.
  template <class T>
  void remap_list(std::vector<T>& list) const {
    std::size_t out = 0;
    for (T value : list)
      if (remap(value)) list[out++] = value;
    list.resize(out);
  }

 private:
  std::vector<std::uint64_t> new_of_old_;
};

}  // namespace kav
