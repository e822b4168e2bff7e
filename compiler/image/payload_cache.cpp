#include "compiler/image/payload_cache.h"

#include <mutex>

namespace kav {
namespace {

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}

std::uint64_t& budget_slot() {
  static std::uint64_t budget = kDefaultPayloadCacheBudget;
  return budget;
}

}  // namespace

PayloadCacheStats set_payload_cache_budget(std::uint64_t budget_bytes) {
  std::lock_guard lock(cache_mutex());
  budget_slot() = budget_bytes;
  // Nothing is stored yet, so nothing needs evicting to fit the new budget.
  return PayloadCacheStats{budget_bytes, 0, 0};
}

std::uint64_t payload_cache_budget() {
  std::lock_guard lock(cache_mutex());
  return budget_slot();
}

}  // namespace kav
