#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

TEST(KavcProcess, RunsAndExits) {
  RunResult r = run_kavc({});
  EXPECT_NE(r.status, 127) << "kavc could not be started";
}

}  // namespace
}  // namespace kav::e2e
