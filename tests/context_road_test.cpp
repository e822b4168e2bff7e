// The application road end to end: pack with an application header writes the header's two
// sidecars, and diagnose --context recompiles the project from the recorded context.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// The arguments are spliced into the JSON as they are, with no escaping, so a quote or backslash
// in either would break the document. The colour is a parameter so that a test can spoil one value
// and leave the JSON itself well formed.
std::string context_scene(std::string_view screen, std::string_view colour = "#00FF00") {
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,"objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":")" +
         std::string(colour) + R"("}]})";
}

// Each test gets its own fixture object, and with it a fresh folder holding two valid scenes, so a
// test may overwrite scenes or the context without affecting the others. Commands run with that
// folder as their working directory, which is why the tests can pass relative paths.
class ContextRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir() / "screens" / "home.json", context_scene("home"));
    write_file(dir() / "screens" / "menu.json", context_scene("menu"));
  }
  fs::path dir() const { return scratch_.root(); }
  RunOptions here() const {
    RunOptions options;
    options.cwd = dir().string();
    return options;
  }
  // Returns the result unchecked, because some tests expect the pack to fail. Extra arguments go
  // after the fixed ones.
  RunResult pack_with_header(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"pack", "screens/home.json", "screens/menu.json", "-o", "out/app.kavb",
                                  "--api-header", "include/app.h", "--symbol", "app"};
    args.insert(args.end(), more.begin(), more.end());
    return run_kavc(args, here());
  }

 private:
  kav::testing::TempDir scratch_;
};

TEST_F(ContextRoad, PackWritesTheHeaderWithItsCostReportAndContext) {
  RunResult packed = pack_with_header({"--deployable"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(fs::exists(dir() / "include" / "app.h"));
  const auto cost = nlohmann::json::parse(read_file(dir() / "include" / "app.api.json"));
  EXPECT_TRUE(cost.is_object());
  const auto context = nlohmann::json::parse(read_file(dir() / "include" / "app.context.json"));
  // The context is expected to hold resolved absolute paths, so the expected ones start from the
  // canonical root. Without this, a temporary folder reached through a symbolic link would fail
  // the comparison.
  const fs::path root = fs::canonical(dir());
  EXPECT_EQ(context["schema_version"], 1);
  // JSON arrays compare in order, so this also requires the scenes to keep their command-line
  // order.
  EXPECT_EQ(context["scenes"], nlohmann::json::array({(root / "screens/home.json").string(),
                                                       (root / "screens/menu.json").string()}));
  EXPECT_EQ(context["deployable"], true);
  EXPECT_EQ(context["artifacts"]["bundle"], (root / "out/app.kavb").string());
  EXPECT_EQ(context["artifacts"]["api_json"], (root / "include/app.api.json").string());
  EXPECT_EQ(context["artifacts"]["api_header"], (root / "include/app.h").string());
  // A literal version, so a change of the compiler's version must be made here too.
  EXPECT_EQ(context["compiler"]["kavc_version"], "0.13.0");
}

TEST_F(ContextRoad, DiagnoseFromTheContextMatchesTheCommandLine) {
  ASSERT_EQ(pack_with_header().status, 0);
  const RunResult direct = run_kavc({"diagnose", "screens/home.json", "screens/menu.json"}, here());
  const RunResult from_context = run_kavc({"diagnose", "--context", "include/app.context.json"}, here());
  EXPECT_EQ(direct.status, 0) << direct.err;
  EXPECT_EQ(from_context.status, 0) << from_context.err;
  // Checked against the literal as well as the direct run, since two runs that are wrong in the
  // same way would still match each other.
  EXPECT_EQ(from_context.out, "[]\n");
  EXPECT_EQ(from_context.out, direct.out);

  // A scene broken after the pack: the context run reports it as an error, with status 1.
  write_file(dir() / "screens" / "menu.json", context_scene("menu", "#GG0000"));
  const RunResult broken_direct = run_kavc({"diagnose", "screens/menu.json"}, here());
  // The context file is still the one written before the edit, so an error here shows that the
  // scene sources are read again.
  const RunResult broken = run_kavc({"diagnose", "--context", "include/app.context.json"}, here());
  EXPECT_EQ(broken_direct.status, 1);
  EXPECT_EQ(broken.status, 1) << broken.err;
  const auto direct_findings = nlohmann::json::parse(broken_direct.out);
  const auto findings = nlohmann::json::parse(broken.out);
  // Both arrays must hold something before the [0] lookups below, as indexing a const JSON array
  // past its end is undefined.
  ASSERT_FALSE(findings.empty());
  ASSERT_FALSE(direct_findings.empty());
  EXPECT_EQ(findings[0]["code"], direct_findings[0]["code"]);
  EXPECT_EQ(findings[0]["severity"], "error");

  // Only the scene named on the command line is examined.
  const RunResult one = run_kavc({"diagnose", "--context", "include/app.context.json", "screens/home.json"}, here());
  // menu.json is still broken at this point, so a clean result proves it was left out.
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "[]\n");
}

TEST_F(ContextRoad, UnusableContextsFailWithTheirReason) {
  ASSERT_EQ(pack_with_header().status, 0);
  const fs::path context_path = dir() / "include" / "app.context.json";
  // An intact copy taken before the file is overwritten, used as the base for the altered one.
  auto context = nlohmann::json::parse(read_file(context_path));

  const RunResult missing = run_kavc({"diagnose", "--context", "include/none.context.json"}, here());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.starts_with("Error: ")) << missing.err;

  // Written by another compiler: the field that differs is named.
  auto stale = context;
  // Only this field changes, so the refusal can't come from anything else in the document.
  stale["compiler"]["kavc_version"] = "0.12.0";
  write_file(context_path, stale.dump(2) + "\n");
  const RunResult mismatch = run_kavc({"diagnose", "--context", "include/app.context.json"}, here());
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_EQ(mismatch.out, "");
  EXPECT_NE(mismatch.err.find("kavc_version"), std::string::npos) << mismatch.err;

  // The closing brace is left off, so this fails as JSON syntax.
  write_file(context_path, "{\"schema_version\": 1");
  const RunResult truncated = run_kavc({"diagnose", "--context", "include/app.context.json"}, here());
  EXPECT_EQ(truncated.status, 1);
  EXPECT_TRUE(truncated.err.starts_with("Error: ")) << truncated.err;
}

TEST_F(ContextRoad, DiagnoseJudgesTheBundleBudgetOnTheWholeProject) {
  const RunResult roomy = run_kavc({"diagnose", "screens/home.json", "screens/menu.json"}, here());
  EXPECT_EQ(roomy.out, "[]\n");
  const RunResult tight =
      run_kavc({"diagnose", "screens/home.json", "screens/menu.json", "--bundle-max-bytes", "64"}, here());
  EXPECT_EQ(tight.status, 1) << tight.err;
  const auto findings = nlohmann::json::parse(tight.out);
  // One finding for two scenes: the limit is judged once for the bundle, not once per scene.
  ASSERT_EQ(findings.size(), 1u) << tight.out;
  EXPECT_EQ(findings[0]["code"], "KAVC-RS-BUNDLE-BUDGET");
}

TEST_F(ContextRoad, ImageCacheSettingsThatContradictEachOtherStopTheRun) {
  const RunResult conflict = pack_with_header({"--default-disable-image-cache", "--image-cache-bytes", "4096"});
  EXPECT_EQ(conflict.status, 1);
  EXPECT_EQ(conflict.err,
            "Error: disabled image cache conflicts with a positive --image-cache-bytes; select cached or region "
            "decoding\n");
  // This must come before the next run, which succeeds and writes its bundle into out.
  EXPECT_FALSE(fs::exists(dir() / "out"));
  // Zero is not a positive size, so it agrees with a disabled cache and the pack goes through.
  const RunResult zero = pack_with_header({"--default-disable-image-cache", "--image-cache-bytes", "0"});
  EXPECT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(zero.err.find("KAVC-RS-RUNTIME-IMAGE-CACHE"), std::string::npos) << zero.err;
}

}  // namespace
}  // namespace kav::e2e
