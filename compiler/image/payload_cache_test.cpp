#include "compiler/image/payload_cache.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(PayloadCache, BudgetStartsAt32MiBAndTakesAnyValue) {
  EXPECT_EQ(payload_cache_budget(), kDefaultPayloadCacheBudget);
  for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{4096}, ~std::uint64_t{0}}) {
    SCOPED_TRACE(budget);
    EXPECT_EQ(set_payload_cache_budget(budget).budget_bytes, budget);
    EXPECT_EQ(payload_cache_budget(), budget);
  }
  set_payload_cache_budget(kDefaultPayloadCacheBudget);
}

}  // namespace
}  // namespace kav
