/*
 * Covers loading a compile context from disk. The first test passes load_compile_context its own
 * report builders, one that works and one that fails, to see when the report is asked for and how
 * its failure surfaces. The second uses open_compile_context, which takes no builder, so the
 * context must match the real report of this compiler. Both write the context to a temporary
 * directory first and end with a file that does not exist.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

using nlohmann::json;
using testing::TempDir;

// A fixed report, used both as the compiler section of test contexts and as the answer of
// build_report, so the two match by construction.
json report_of_this_compiler() {
  return json{{"kavc_version", "0.13.0"}, {"build_commit", "unknown"}, {"formats", {{"ksb", {1, 0}}}},
              {"format_variants", {"base"}}, {"requirements_version", 1}, {"kmd_runtime_abi", 2}};
}

// Keeps the id last passed to build_report. It outlives a single call, so clear it before the load
// under test.
std::string g_build_id;
std::expected<json, CatalogError> build_report(std::string_view build_id) {
  g_build_id = build_id;
  return report_of_this_compiler();
}
// Fails on every call, which also makes it a probe: a load that returns some other error stopped
// before asking for the report.
std::expected<json, CatalogError> broken_report(std::string_view) {
  return std::unexpected(CatalogError{CatalogError::UnknownStructure{"requirements"}});
}

CompileContext context_for(const std::vector<std::filesystem::path>& scenes) {
  CompileContext c;
  c.compiler.emplace(report_of_this_compiler());
  c.scenes = scenes;
  c.profile.emplace(json{{"pixel_format", "rgb565"}, {"name", "board"}});
  c.artifacts = {"/out/app.kavb", "/out/app.api.json", "/out/app.h"};
  return c;
}

TEST(LoadCompileContext, ValidatesWithThisCompilersReport) {
  TempDir dir;
  CompileContext context = context_for({"/app/a.json"});
  context.localization = Localization{dir / "i18n", "ar", std::nullopt, true};
  const auto path = dir / "app.context.json";
  ASSERT_TRUE(write_compile_context(context, path).has_value());

  // Cleared so that the later check on the id can pass only if this load called the builder.
  g_build_id.clear();
  auto loaded = load_compile_context(path, FileReads(), build_report);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(*loaded, context);
  EXPECT_EQ(g_build_id, "unknown");

  auto broken = load_compile_context(path, FileReads(), broken_report);
  ASSERT_FALSE(broken.has_value());
  // A catalog failure while building the report becomes the Format kind, with the catalog's text
  // unchanged.
  EXPECT_EQ(broken.error().kind(), CompileContextErrorKind::Format);
  EXPECT_EQ(broken.error().message(), "unknown structure: requirements");

  // The localisation is checked before the report is built.
  context.localization->locale.clear();
  ASSERT_TRUE(write_compile_context(context, path).has_value());
  // Given the failing builder on purpose: if the report were built first, the error would be
  // "unknown structure: requirements" and not the localization text.
  auto unlocalised = load_compile_context(path, FileReads(), broken_report);
  ASSERT_FALSE(unlocalised.has_value());
  EXPECT_EQ(unlocalised.error().message(), "compile context localization needs an absolute catalog path and a locale");

  auto missing = load_compile_context(dir / "none.context.json", FileReads(), build_report);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CompileContextErrorKind::Io);
}

// Commands and daemon requests open a context through one function: checked against this
// compiler's own contract, its profile resolved.
TEST(OpenCompileContext, ChecksTheContextAgainstThisCompilerAndResolvesItsProfile) {
  TempDir dir;
  CompileContext context = context_for({"/app/a.json"});
  // Replaces the fixed report with the real one; the fixed one is refused, as the second half of
  // this test shows.
  context.compiler.emplace(*build_compatibility_report("unknown"));
  const auto path = dir / "app.context.json";
  ASSERT_TRUE(write_compile_context(context, path).has_value());
  auto opened = open_compile_context(path, FileReads());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->context, context);
  EXPECT_EQ(opened->profile.name, "board");
  // The profile is stored as JSON with the text "rgb565"; opening the context turns it into the
  // enum value.
  EXPECT_EQ(opened->profile.pixel_format, PixelFormat::Rgb565);

  // Another compiler's context, and no context at all.
  context.compiler.emplace(report_of_this_compiler());
  // Overwrites the same file with only the compiler section changed, so the mismatch can come from
  // nothing else.
  ASSERT_TRUE(write_compile_context(context, path).has_value());
  auto other = open_compile_context(path, FileReads());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().kind(), CompileContextErrorKind::CompilerMismatch);
  auto missing = open_compile_context(dir / "none.context.json", FileReads());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CompileContextErrorKind::Io);
}

}  // namespace
}  // namespace kav
