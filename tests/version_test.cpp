// The process starts and ends cleanly outside the source tree and without the usual
// environment: nothing it needs at start-up comes from PATH, HOME or the working directory.
#include <gtest/gtest.h>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

TEST(KavcProcess, RunsAndExitsWithABareEnvironment) {
  const kav::testing::TempDir scratch;
  RunOptions bare;
  bare.cwd = scratch.root().string();
  bare.unset_env = {"PATH", "HOME", "KAVC_IMAGE_CACHE_BYTES", "KAVC_FFMPEG", "KAVC_FFPROBE"};
  RunResult version = run_kavc({"--version"}, bare);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kavc 0.13.0\n");
  EXPECT_EQ(version.err, "");
  // A handler's failure reaches the exit status and standard error only.
  RunResult failed = run_kavc({"schema", "--format", "text"}, bare);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "Error: only json schema output is supported\n");
}

TEST(KavcProcess, CompatibilityPrintsTheContractAsOneCompactLine) {
  RunResult run = run_kavc({"compatibility"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(run.out.find_first_of(" \n"), run.out.size() - 1) << "compact JSON: no white space";
  const std::string prefix = R"({"build_commit":")";
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix);
  const std::string commit = run.out.substr(prefix.size(), 40);
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
  EXPECT_EQ(run.out[prefix.size() + 40], '"');
  EXPECT_NE(run.out.find(R"("kavc_version":"0.13.0","kmd_runtime_abi":{"major":1,"minor":0})"), std::string::npos);
}

}  // namespace
}  // namespace kav::e2e
