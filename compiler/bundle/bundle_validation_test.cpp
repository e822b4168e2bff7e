/*
 * Runs validate_bundles over bundles held in memory and checks the printed report together with
 * the failure text that accompanies it. The first test goes through a table of requests, parses
 * each JSON report and compares its status, findings and checks. The second compares the whole
 * text form for a run that stops before any bundle is read.
 */
#include "compiler/bundle/bundle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;
using testing::workspace_with_app_bundle;

/// The bundle of one scene at "/project/app.kavb" and a release declaration at
/// "/project/release.json" that lists it and "/project/other.kavb".
FileReads validation_workspace() {
  // Only app.kavb exists in the workspace. The declaration gives relative paths, which the cases
  // expect to resolve against its own folder, so the missing one is reported as
  // "/project/other.kavb".
  return workspace_with_app_bundle(
      {{"/project/release.json",
        R"({"schema_version":1,"bundles":[{"path":"app.kavb","scenes":[0]},{"path":"other.kavb"}]})"}});
}

// The verdict of a run: every finding in its report, the checks it ran, and the failure that
// ends the command once the report is printed.
TEST(BundleValidation, TheReportCarriesTheVerdictOfTheRun) {
  const FileReads reads = validation_workspace();
  struct Case {
    std::string name;
    BundleValidationRequest request;
    // No value means the run passes; the expected status is derived from this.
    std::optional<std::string> failure;
    json diagnostics;  // [bundle, code, message] of each
    json validation;   // structure, references, release_expectations
  };
  // Checks that did not happen differ from checks nobody asked for: release_expectations is
  // "not_run" when a declaration was named but unreadable, and "not_requested" without one. One
  // unreadable bundle turns structure to "fail" and references to "not_run", though the good
  // bundle beside it is still inspected. The duplicate case spells one path in two ways, so it
  // holds only if paths are resolved before they are compared.
  const Case cases[] = {
      {"one good bundle", {.bundles = {"/project/app.kavb"}, .as_json = true}, std::nullopt, json::array(),
       json::array({"pass", "pass", "not_requested"})},
      {"a bundle that cannot be read",
       {.bundles = {"/project/app.kavb", "/project/gone.kavb"}, .as_json = true},
       "final bundle validation failed (1 diagnostics)",
       json::array({json::array({"/project/gone.kavb", "KAVC-BUNDLE-INVALID",
                                 "project file not found: /project/gone.kavb"})}),
       json::array({"fail", "not_run", "not_requested"})},
      {"a declared bundle not supplied",
       {.bundles = {"/project/app.kavb"}, .declaration = "/project/release.json", .as_json = true},
       "final bundle validation failed (1 diagnostics)",
       json::array({json::array({"/project/other.kavb", "KAVC-BUNDLE-INPUT", "declared bundle was not supplied"})}),
       json::array({"pass", "pass", "fail"})},
      {"the same bundle twice",
       {.bundles = {"/project/app.kavb", "/project/./app.kavb"}, .as_json = true},
       "final bundle validation could not start: duplicate input bundle path",
       json::array({json::array({nullptr, "KAVC-BUNDLE-INPUT", "duplicate input bundle path"})}),
       json::array({"not_run", "not_run", "not_requested"})},
      {"a declaration that cannot be read",
       {.bundles = {"/project/app.kavb"}, .declaration = "/project/gone.json", .as_json = true},
       "final bundle validation could not start: project file not found: /project/gone.json",
       json::array({json::array({nullptr, "KAVC-BUNDLE-DECLARATION", "project file not found: /project/gone.json"})}),
       json::array({"not_run", "not_run", "not_run"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BundleValidation validation = validate_bundles(format_catalog(), reads, c.request);
    EXPECT_EQ(validation.failure, c.failure);
    // An ASSERT leaves the whole test, so the remaining cases do not run; an EXPECT records the
    // mismatch and goes on.
    ASSERT_TRUE(validation.report.ends_with("}\n"));
    auto report = parse_json(validation.report);
    ASSERT_TRUE(report.has_value()) << validation.report;
    EXPECT_EQ((*report)["status"], c.failure ? "fail" : "pass");
    // Findings are reduced to three fields, so `path` and `source` are not compared here.
    json diagnostics = json::array();
    for (const json& found : (*report)["diagnostics"])
      diagnostics.push_back(json::array({found["bundle"], found["code"], found["message"]}));
    EXPECT_EQ(diagnostics, c.diagnostics);
    const json& checks = (*report)["validation"];
    // The codec_decode and device checks are left out, as validate_bundles reports them as
    // "not_run" on every path.
    EXPECT_EQ(json::array({checks["structure"], checks["references"], checks["release_expectations"]}), c.validation);
  }
}

// Without JSON the report is the text form, and a run that cannot start still says why.
TEST(BundleValidation, TheTextFormOfARunThatCannotStart) {
  const BundleValidation validation = validate_bundles(
      format_catalog(), validation_workspace(),
      BundleValidationRequest{.bundles = {"/project/app.kavb", "/project/app.kavb"}});
  // The finding has no bundle and an empty path, so nothing stands between its code and the colon.
  EXPECT_EQ(validation.report,
            "KAV final bundle inspection: fail\n"
            "KAVC-BUNDLE-INPUT : duplicate input bundle path\n"
            "References: not_run. Release expectations: not_requested. Codec decoding and device timing were not "
            "checked.\n");
}

}  // namespace
}  // namespace kav
