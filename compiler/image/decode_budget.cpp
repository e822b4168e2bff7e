/*
 * Implements the blocking side of the budget: take waits on a condition variable for room, and a
 * lease returns its bytes through give_back, which wakes the waiters.
 */
#include "compiler/image/decode_budget.h"

#include <algorithm>
#include <utility>

namespace kav {

DecodeBudget::Lease& DecodeBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

void DecodeBudget::Lease::release() {
  // Clearing the pointer first means a second release gives nothing back.
  if (budget_ != nullptr) std::exchange(budget_, nullptr)->give_back(bytes_);
}

DecodeBudget::Lease DecodeBudget::take(std::uint64_t bytes) {
  bytes = std::min(bytes, bound_);
  std::unique_lock lock(mutex_);
  // used_ never passes bound_, so the subtraction cannot wrap. With a bound of 100 and 60 held, a
  // request for 60 waits because only 40 are left.
  freed_.wait(lock, [&] { return used_ == 0 || bound_ - used_ >= bytes; });
  used_ += bytes;
  return Lease(this, bytes);
}

std::uint64_t DecodeBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

void DecodeBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
  }
  // Wakes every waiter, since each may need a different amount.
  freed_.notify_all();
}

}  // namespace kav
