#pragma once
// One renumbering of a table after a pass dropped or moved some of its rows: old index ->
// new index, or none for a dropped row. Every stage that prunes or reorders a table (the
// resource references, state slots, draw commands) builds one and rewrites every index
// stored elsewhere through it, so no table keeps pointing at a row that moved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kav {

class IndexMap {
 public:
  IndexMap() = default;
  /// A map over `size` old rows, all dropped until `set` places them.
  explicit IndexMap(std::size_t size) : new_index_(size, kDropped) {}

  /// Keeps only the rows marked in `keep`, in their old order.
  [[nodiscard]] static IndexMap keeping(const std::vector<bool>& keep) {
    IndexMap map(keep.size());
    std::uint64_t next = 0;
    for (std::size_t i = 0; i < keep.size(); ++i)
      if (keep[i]) map.new_index_[i] = next++;
    return map;
  }

  void set(std::size_t old_index, std::uint64_t new_index) { new_index_.at(old_index) = new_index; }
  [[nodiscard]] std::size_t size() const { return new_index_.size(); }

  /// The new index of an old row; none when it was dropped or lies outside the map.
  [[nodiscard]] std::optional<std::uint64_t> operator()(std::uint64_t old_index) const {
    if (old_index >= new_index_.size() || new_index_[old_index] == kDropped) return std::nullopt;
    return new_index_[old_index];
  }

  /// Rewrites a 16-bit index in place. `none` (0xFFFF) stays none; an index outside the map
  /// stays as it is; a dropped row becomes `none`.
  void apply16(std::uint16_t& index, std::uint16_t none = 0xFFFF) const {
    if (index == none || index >= new_index_.size()) return;
    const std::optional<std::uint64_t> mapped = (*this)(index);
    index = mapped && *mapped < none ? static_cast<std::uint16_t>(*mapped) : none;
  }

  /// Rewrites every index of a list in place, by the rule of apply16.
  void apply16(std::span<std::uint16_t> indices, std::uint16_t none = 0xFFFF) const {
    for (std::uint16_t& index : indices) apply16(index, none);
  }

 private:
  static constexpr std::uint64_t kDropped = UINT64_MAX;
  std::vector<std::uint64_t> new_index_;
};

}  // namespace kav
