// Start-up of the kavc process: the payload-cache budget and the compile job count from
// the environment, and the version stamp carried by the executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the built kavc as a child process with chosen environment variables and judges it by exit
// status, output streams and files left behind. A refused environment value ends with status 1 and
// a message naming the variable, while a usage error gives 2. The last test instead reads a
// section out of the executable itself. This text is compared whole, so a change to its wording or
// final newline fails the test.
constexpr const char* kBudgetError =
    "Error: KAVC_IMAGE_CACHE_BYTES must be a nonnegative byte count fitting this host\n";

TEST(CliProcess, InvalidCacheBudgetInTheEnvironmentEndsWithStatusOne) {
  // The long number is 2^64, one more than a 64-bit count can hold; the other entries are empty, a
  // sign alone, negative, padded with a space, or not plain decimal digits.
  const char* invalid[] = {"", "+", "-", "-1", " 1", "1 ", "1e3", "32MiB", "18446744073709551616", "0x10", "\xFF"};
  for (const char* value : invalid) {
    SCOPED_TRACE(std::string("KAVC_IMAGE_CACHE_BYTES=") + value);
    RunOptions options;
    options.set_env["KAVC_IMAGE_CACHE_BYTES"] = value;
    RunResult r = run_kavc({"docs"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBudgetError);
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliProcess, ValidCacheBudgetInTheEnvironmentReachesTheCommand) {
  // The largest entry is 2^64 - 1, so it fits only where the host's byte count has 64 bits.
  const char* valid[] = {"0", "+4096", "0032", "18446744073709551615"};
  for (const char* value : valid) {
    SCOPED_TRACE(std::string("KAVC_IMAGE_CACHE_BYTES=") + value);
    RunOptions options;
    options.set_env["KAVC_IMAGE_CACHE_BYTES"] = value;
    RunResult r = run_kavc({"compatibility"}, options);
    // Success is not demanded: the command gets no arguments here, so the test asks only that the
    // budget is not complained about and that no usage error arises.
    EXPECT_EQ(r.err.find("KAVC_IMAGE_CACHE_BYTES"), std::string::npos) << r.err;
    EXPECT_NE(r.status, 2);
  }
}

TEST(CliProcess, TheOptionWinsAndHelpNeverReadsTheEnvironment) {
  RunOptions options;
  // Not a number, so any run that did read the variable would name it in its error output.
  options.set_env["KAVC_IMAGE_CACHE_BYTES"] = "lots";
  // The option is tried both before and after the command name, since either position has to
  // override the environment.
  for (const auto& args : {std::vector<std::string>{"--encoding-cache-bytes", "0", "compatibility"},
                           std::vector<std::string>{"compatibility", "--encoding-cache-bytes", "0"}}) {
    RunResult r = run_kavc(args, options);
    EXPECT_EQ(r.err.find("KAVC_IMAGE_CACHE_BYTES"), std::string::npos) << r.err;
  }
  EXPECT_EQ(run_kavc({"--help"}, options).status, 0);
  EXPECT_EQ(run_kavc({"-V"}, options).status, 0);
  EXPECT_EQ(run_kavc({"compatibility", "--help"}, options).status, 0);
  // A usage error still wins over the environment.
  EXPECT_EQ(run_kavc({"compatibility", "extra"}, options).status, 2);
}

TEST(CliProcess, AJobCountThatIsNoWholeNumberFromOneTo256IsRefusedBeforeAnyCompile) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "main.json",
             R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#FF0000"}]})");
  RunOptions options;
  options.cwd = temp.root().string();
  struct Case {
    std::string value;
    std::string shown;  ///< as the message quotes it
  };
  // Quoting keeps stray spaces visible, so " 4" must be reported with its space. 0 and 257 sit
  // just outside the two ends of the range.
  const Case refused[] = {{"-1", "\"-1\""},       {"abc", "\"abc\""},       {"0", "\"0\""},
                          {"257", "\"257\""},     {"100000", "\"100000\""}, {" 4", "\" 4\""},
                          {"4 ", "\"4 \""},       {"0x10", "\"0x10\""},     {"1e2", "\"1e2\""},
                          {"100000000000000000000", "\"100000000000000000000\""}};
  for (const Case& c : refused) {
    SCOPED_TRACE("KAVC_JOBS=" + c.value);
    options.set_env["KAVC_JOBS"] = c.value;
    const RunResult r = run_kavc({"build", "main.json", "-o", "out"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: KAVC_JOBS must be a whole number from 1 to 256, got " + c.shown + "\n");
    // Holds only while no build has succeeded in this directory, so the refused values must run
    // before the accepted ones below.
    EXPECT_FALSE(fs::exists(temp.root() / "out"));
  }
  // Empty keeps the machine's count, as unset does; "+" and leading zeros read as decimal.
  for (const char* value : {"", "1", "+4", "007", "256"}) {
    SCOPED_TRACE(std::string("KAVC_JOBS=") + value);
    options.set_env["KAVC_JOBS"] = value;
    const RunResult r = run_kavc({"build", "main.json", "-o", "out"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(temp.root() / "out" / "main.ksb"));
  }
}

TEST(CliProcess, ExecutableCarriesTheVersionStampSection) {
  const kav::testing::TempDir scratch;
  const std::string dir = scratch.root().string();
  const std::string dump = dir + "/kavver";
  // Naming a second output file matters: without one, objcopy would rewrite the tested executable
  // in place.
  const std::string command = std::string("objcopy --dump-section .kavver=") + dump + " " + KAVC_BINARY + " " + dir +
                              "/copy 2>" + dir + "/objcopy.err";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dump, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 38 bytes of labels and version, 40 of commit and a final newline make 79. A shorter section
  // must stop the test here, because the substr and index below rely on that length.
  ASSERT_EQ(bytes.size(), 79u);
  EXPECT_EQ(bytes.substr(0, 38), "KAVC_VERSION=0.13.0\nKAVC_BUILD_COMMIT=");
  const std::string commit = bytes.substr(38, 40);
  for (char c : commit) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << commit;
  EXPECT_EQ(bytes[78], '\n');
}

}  // namespace
}  // namespace kav::e2e
