/*
 * Checks the compatibility report as callers see it: fixed values for the built-in catalog, the
 * written text, and what changes with each input. The tests call build_compatibility_report either
 * with a build id alone, which reads the built-in catalog, or with an edited catalog as well, then
 * compare members of the returned JSON with literals. A change of version, variant or feature in
 * the compiler therefore has to be matched here.
 */
#include "compiler/binary/compatibility.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;

TEST(CompatibilityReport, StatesTheBuiltInFormatsAndFeatures) {
  auto report = build_compatibility_report(std::string(40, 'a'));
  ASSERT_TRUE(report.has_value()) << report.error().message();
  const json& r = *report;
  EXPECT_EQ(r["schema_version"], 1);
  EXPECT_EQ(r["kavc_version"], "0.13.0");
  EXPECT_EQ(r["build_commit"], std::string(40, 'a'));
  EXPECT_EQ(r["formats"], json::parse(R"({"kavb":{"major":1,"minor":2},"kavb_deployable":{"major":1,"minor":4},
      "kfb":{"major":1,"minor":2},"kmd":{"major":1,"minor":2},"krb":{"major":1,"minor":4},
      "ksb":{"major":2,"minor":7},"ksr":{"major":1,"minor":0}})"));
  EXPECT_EQ(r["format_variants"]["kfb"], json::parse(R"({"packed_a8":{"major":1,"minor":3}})"));
  EXPECT_EQ(r["format_variants"]["krb"],
            json::parse(R"({"deflate_animation":{"major":1,"minor":7},"jpeg_dither":{"major":1,"minor":9},
      "media_extensions":{"major":1,"minor":10},"native_animation":{"major":1,"minor":6},
      "span_animation":{"major":1,"minor":8},"vector":{"major":1,"minor":5}})"));
  // The variant table is pinned by its size and two of its entries, so adding a variant fails on
  // the count even when both entries still match.
  EXPECT_EQ(r["format_variants"]["ksb"].size(), 19u);
  EXPECT_EQ(r["format_variants"]["ksb"]["swipe_target"], json::parse(R"({"major":2,"minor":27})"));
  EXPECT_EQ(r["format_variants"]["ksb"]["vector"], json::parse(R"({"major":2,"minor":8})"));
  EXPECT_EQ(r["requirements_version"], 2);
  EXPECT_EQ(r["config"], json::parse(R"({"abi_version":4,"schema_version":2})"));
  EXPECT_EQ(r["kmd_runtime_abi"], json::parse(R"({"major":1,"minor":0})"));
  const json& features = r["compiler_features"];
  EXPECT_EQ(features.size(), 29u);
  EXPECT_EQ(features["runtime_link"], 1);
  EXPECT_EQ(features["link_feature_report"], 2);
  EXPECT_EQ(features["image_dither"], 3);
  EXPECT_EQ(features["timelines"], 2);
  EXPECT_EQ(features["jpeg_disable_constraint"], true);
  EXPECT_EQ(features["image_policy_modes"], json::parse(R"(["auto","speed","size"])"));
}

TEST(CompatibilityReport, IsWrittenInByteOrderOfItsMemberNames) {
  auto report = build_compatibility_report("unknown");
  ASSERT_TRUE(report.has_value());
  const std::string text = write_json(*report, JsonStyle::Compact);
  // Holds the position where each member was found, in the expected order, so the members are in
  // byte order exactly when the positions rise.
  std::vector<std::size_t> at;
  for (const char* key : {"\"build_commit\":\"unknown\"", "\"compiler_features\"", "\"config\"", "\"format_variants\"",
                          "\"formats\"", "\"kavc_version\"", "\"kmd_runtime_abi\"", "\"requirements_version\"",
                          ",\"schema_version\":1}"})
    at.push_back(text.find(key));
  for (std::size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(at[i], std::string::npos);
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]);
    }
  }
  // The last needle must end the text, so nothing, not even a newline, may follow the closing
  // brace. Its value 1 also keeps it from matching the schema_version inside config, which is 2.
  EXPECT_EQ(text.size(), at.back() + std::string_view(",\"schema_version\":1}").size());
  EXPECT_EQ(text.substr(0, 42), R"({"build_commit":"unknown","compiler_featur)");
}

TEST(CompatibilityReport, BuildIdentifiersChangeOnlyTheBuildCommit) {
  auto a = build_compatibility_report(std::string(40, '0'));
  auto b = build_compatibility_report("unknown");
  ASSERT_TRUE(a && b);
  // Erasing changes the object, so it is done on copies.
  json left = *a;
  json right = *b;
  // Without this check, a builder that ignored the build id would pass the comparison below.
  EXPECT_NE(left["build_commit"], right["build_commit"]);
  left.erase("build_commit");
  right.erase("build_commit");
  EXPECT_EQ(left, right);
}

TEST(CompatibilityReport, VersionsAndVariantsComeFromTheCatalogPassedIn) {
  // A copy of the built-in catalog, so the edits below stay inside this test.
  FormatCatalog catalog = format_catalog();
  // The built-in krb version is 1.4, so finding 1.11 in the report shows that it was read from the
  // argument.
  catalog.krb.version = FormatVersion{1, 11};
  catalog.kfb.features["wide_glyphs"] = FormatVersion{1, 4};
  auto report = build_compatibility_report(catalog, "unknown");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["formats"]["krb"], json::parse(R"({"major":1,"minor":11})"));
  EXPECT_EQ((*report)["format_variants"]["kfb"],
            json::parse(R"({"packed_a8":{"major":1,"minor":3},"wide_glyphs":{"major":1,"minor":4}})"));
}

}  // namespace
}  // namespace kav
