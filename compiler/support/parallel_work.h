#pragma once
// Independent items of one job (frames, groups, scenes' reports, files) spread over a few
// threads. Every item writes only its own slot of the caller's results, so the results never
// depend on which thread ran which item.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kav {

/// The threads a job may use: `requested`, or the machine's cores when 0; never more than
/// there are items.
[[nodiscard]] inline unsigned work_threads(unsigned requested, std::size_t items) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = requested != 0 ? requested : cores;
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, items)));
}

/// Calls `work(i)` for every i below `count`, on up to `threads` threads (1: on this one, in
/// order). An item that throws does not end the process: once every item has run, the
/// exception of the first such item comes back on the caller's thread, as a run in order
/// would have thrown it (later items still ran).
template <typename Work>
void for_each_item(std::size_t count, unsigned threads, const Work& work) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  try {
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer threads than asked for only makes the job slower.
  }
  run();
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kav
