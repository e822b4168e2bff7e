#include "compiler/image/payload_cache.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

// The budget is process-wide: put back what the test found, also when an
// assertion ends it early.
class PayloadCacheBudgetScope {
 public:
  PayloadCacheBudgetScope() : saved_(payload_cache_budget()) {}
  ~PayloadCacheBudgetScope() { set_payload_cache_budget(saved_); }
  PayloadCacheBudgetScope(const PayloadCacheBudgetScope&) = delete;
  PayloadCacheBudgetScope& operator=(const PayloadCacheBudgetScope&) = delete;

 private:
  std::uint64_t saved_;
};

TEST(PayloadCache, BudgetStartsAt32MiBAndTakesAnyValue) {
  EXPECT_EQ(payload_cache_budget(), kDefaultPayloadCacheBudget);
  const PayloadCacheBudgetScope keep;
  for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{4096}, ~std::uint64_t{0}}) {
    SCOPED_TRACE(budget);
    EXPECT_EQ(set_payload_cache_budget(budget).budget_bytes, budget);
    EXPECT_EQ(payload_cache_budget(), budget);
  }
}

}  // namespace
}  // namespace kav
