/*
 * Checks the once-per-key promise of the shared store from one thread, from eight at once, and
 * when the making throws. Sameness is judged by comparing the shared pointers, so an equal but
 * separately made value would fail. The last test asks for one key under two kinds to show that
 * their maps are separate.
 */
#include "compiler/support/shared_results.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(SharedValues, EachKeyIsMadeOnceAndHandedOutAgain) {
  SharedValues<int> shared;
  int made = 0;
  const auto make = [&](int value) {
    return [&made, value] {
      ++made;
      return value;
    };
  };
  const auto first = shared.get_or_make("a:1", make(1));
  // This maker would return 99, so a value of 1 and an unchanged pointer show that it never ran.
  // The final count of 2 is one making for each distinct key.
  const auto again = shared.get_or_make("a:1", make(99));
  const auto other = shared.get_or_make("a:2", make(2));
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(again, first);  // the same value, not a second one
  EXPECT_EQ(*other, 2);
  EXPECT_EQ(made, 2);
}

TEST(SharedValues, ThreadsAskingForOneKeyWaitForItsOneMaking) {
  SharedValues<std::string> shared;
  std::atomic<int> made{0};
  std::vector<std::shared_ptr<const std::string>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      // Each thread writes only its own element of a vector that is already at full size, so the
      // results need no lock and are read after the joins.
      got[t] = shared.get_or_make("text:key", [&] {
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

TEST(SharedValues, AFailedMakingReachesEveryoneWhoAsks) {
  SharedValues<int> shared;
  const auto fail = []() -> int { throw std::runtime_error("cannot make"); };
  EXPECT_THROW((void)shared.get_or_make("n:1", fail), std::runtime_error);
  // This maker would succeed, but the key already holds the first exception, which is thrown
  // again. A failed key is not retried within the same store.
  EXPECT_THROW((void)shared.get_or_make("n:1", [] { return 1; }), std::runtime_error);
}

struct Counts {
  using Value = int;
};
struct Names {
  using Value = std::string;
};

// Each kind has its own map, found by the kind's type: one key under two kinds is two values.
TEST(SharedResults, EachKindHasItsOwnMap) {
  SharedResults shared;
  const auto count = shared.values<Counts>().get_or_make("k", [] { return 3; });
  const auto name = shared.values<Names>().get_or_make("k", [] { return std::string("three"); });
  EXPECT_EQ(*count, 3);
  EXPECT_EQ(*name, "three");
  EXPECT_EQ(shared.values<Counts>().get_or_make("k", [] { return 4; }), count);
  EXPECT_EQ(&shared.values<Counts>(), &shared.values<Counts>());
}

}  // namespace
}  // namespace kav
