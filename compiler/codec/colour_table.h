#pragma once
// Private to compiler/codec: an open-addressing map from colour to a 32-bit
// value. Looked up once per pixel, it must not allocate per colour as a node
// map does; and nothing read from it depends on hash order: colours come
// back in insertion order.

#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/codec/codec_internal.h"

namespace kav::codec_detail {

class ColourTable {
 public:
  /// Room for `capacity` colours at a load of at most one half.
  explicit ColourTable(std::size_t capacity) {
    std::size_t slots = 16;
    while (slots < capacity * 2) slots *= 2;
    keys_.assign(slots, 0);
    values_.assign(slots, 0);
    used_.assign(slots, false);
  }

  /// The value stored for `colour`, or null.
  [[nodiscard]] std::uint32_t* find(Rgba colour) {
    const std::size_t slot = locate(colour);
    return used_[slot] ? &values_[slot] : nullptr;
  }
  /// The value stored for `colour`, inserting `initial` first when absent;
  /// the flag tells whether it was absent. The reference lasts until the next insertion.
  std::pair<std::uint32_t&, bool> try_insert(Rgba colour, std::uint32_t initial) {
    if ((order_.size() + 1) * 2 > keys_.size()) grow();
    const std::size_t slot = locate(colour);
    const bool fresh = !used_[slot];
    if (fresh) {
      used_[slot] = true;
      keys_[slot] = colour;
      values_[slot] = initial;
      order_.push_back(colour);
    }
    return {values_[slot], fresh};
  }
  /// Stores `colour` with `value` unless present; true when it was new.
  bool insert(Rgba colour, std::uint32_t value) { return try_insert(colour, value).second; }
  [[nodiscard]] std::size_t size() const { return order_.size(); }
  /// Colours in the order they were inserted.
  [[nodiscard]] const std::vector<Rgba>& colours() const { return order_; }

 private:
  void grow() {
    ColourTable bigger(keys_.size());
    for (std::size_t slot = 0; slot < keys_.size(); ++slot)
      if (used_[slot]) bigger.insert(keys_[slot], values_[slot]);
    bigger.order_ = std::move(order_);
    *this = std::move(bigger);
  }

  std::size_t locate(Rgba colour) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = (colour * 2654435761u) >> 7 & mask;
    while (used_[slot] && keys_[slot] != colour) slot = (slot + 1) & mask;
    return slot;
  }

  std::vector<Rgba> keys_;
  std::vector<std::uint32_t> values_;
  std::vector<bool> used_;
  std::vector<Rgba> order_;
};

}  // namespace kav::codec_detail
