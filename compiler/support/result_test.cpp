/*
 * Checks both outcomes of Result through `half`: a plain value converts to success, and what
 * `fail` returns converts to the error.
 */
#include "compiler/support/result.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return fail(ErrorKind::InvalidInput, "odd number");
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  EXPECT_EQ(half(8).value(), 4);
  auto odd = half(3);
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error(), (Error{ErrorKind::InvalidInput, "odd number", 0}));
}

}  // namespace
}  // namespace kav
