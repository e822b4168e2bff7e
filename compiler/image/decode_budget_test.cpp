#include "compiler/image/decode_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kav {
namespace {

TEST(DecodeBudget, LeasesGiveTheirBytesBack) {
  DecodeBudget budget(100);
  {
    DecodeBudget::Lease a = budget.take(30);
    DecodeBudget::Lease b = budget.take(70);
    EXPECT_EQ(budget.in_use(), 100u);
    DecodeBudget::Lease moved = std::move(a);
    EXPECT_EQ(moved.bytes(), 30u);
    EXPECT_EQ(a.bytes(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from lease holds nothing
    moved = {};
    EXPECT_EQ(budget.in_use(), 70u);
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(DecodeBudget, AskingMoreThanTheBoundTakesTheBoundAlone) {
  DecodeBudget budget(100);
  DecodeBudget::Lease whole = budget.take(1'000);
  EXPECT_EQ(whole.bytes(), 100u);
  EXPECT_EQ(budget.in_use(), 100u);
}

// Two jobs whose pictures do not fit together: the second waits for the first to finish, so
// the bytes held at once never pass the bound.
TEST(DecodeBudget, ALeaseThatDoesNotFitWaitsForTheOthers) {
  DecodeBudget budget(100);
  DecodeBudget::Lease first = budget.take(60);
  std::atomic<bool> second_taken{false};
  std::uint64_t held_with_second = 0;
  std::thread job([&] {
    DecodeBudget::Lease second = budget.take(60);
    held_with_second = budget.in_use();
    second_taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(second_taken.load());
  first = {};
  job.join();
  EXPECT_TRUE(second_taken.load());
  EXPECT_EQ(held_with_second, 60u);
  EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace kav
