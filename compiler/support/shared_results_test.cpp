#include "compiler/support/shared_results.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(SharedResults, EachKeyIsMadeOnceAndHandedOutAgain) {
  SharedResults shared;
  int made = 0;
  const auto make = [&](int value) {
    return [&made, value] {
      ++made;
      return value;
    };
  };
  const auto first = shared.get_or_make<int>("a:1", make(1));
  const auto again = shared.get_or_make<int>("a:1", make(99));
  const auto other = shared.get_or_make<int>("a:2", make(2));
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(again, first);  // the same value, not a second one
  EXPECT_EQ(*other, 2);
  EXPECT_EQ(made, 2);
}

TEST(SharedResults, ThreadsAskingForOneKeyWaitForItsOneMaking) {
  SharedResults shared;
  std::atomic<int> made{0};
  std::vector<std::shared_ptr<const std::string>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      got[t] = shared.get_or_make<std::string>("text:key", [&] {
        ++made;
        return std::string("value");
      });
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(made.load(), 1);
  for (const auto& value : got) {
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value, got.front());
    EXPECT_EQ(*value, "value");
  }
}

TEST(SharedResults, AFailedMakingReachesEveryoneWhoAsks) {
  SharedResults shared;
  const auto fail = []() -> int { throw std::runtime_error("cannot make"); };
  EXPECT_THROW((void)shared.get_or_make<int>("n:1", fail), std::runtime_error);
  EXPECT_THROW((void)shared.get_or_make<int>("n:1", [] { return 1; }), std::runtime_error);
}

}  // namespace
}  // namespace kav
