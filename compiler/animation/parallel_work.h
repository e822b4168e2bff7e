#pragma once
// Private to compiler/animation: independent items of one encoding (frames,
// groups) spread over a few threads. Every item writes only its own slot of
// the caller's results, so the bytes never depend on which thread ran which.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kav::animation_detail {

/// The threads an encoding may use: `requested`, or the machine's cores when 0; never more
/// than there are items.
[[nodiscard]] inline unsigned work_threads(unsigned requested, std::size_t items) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = requested != 0 ? requested : cores;
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, items)));
}

/// Calls `work(i)` for every i below `count`, on up to `threads` threads (1: on this one).
template <typename Work>
void for_each_item(std::size_t count, unsigned threads, const Work& work) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(run);
  run();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace kav::animation_detail
