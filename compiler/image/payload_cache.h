#pragma once
// The process-wide cache of encoded image payloads. Start-up hands it the
// budget chosen on the command line or in the environment; the encoders that
// fill it arrive with the image pipeline.

#include <cstdint>

namespace kav {

/// The budget the cache starts with: 32 MiB.
inline constexpr std::uint64_t kDefaultPayloadCacheBudget = 33554432;

/// What the cache holds after a budget change.
struct PayloadCacheStats {
  std::uint64_t budget_bytes = 0;
  std::uint64_t stored_bytes = 0;
  std::uint64_t entries = 0;
};

/// Stores the budget in bytes (0 retains nothing); never fails.
PayloadCacheStats set_payload_cache_budget(std::uint64_t budget_bytes);

/// The current budget in bytes.
std::uint64_t payload_cache_budget();

}  // namespace kav
