#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

using nlohmann::json;
using testing::TempDir;

json report_of_this_compiler() {
  return json{{"kavc_version", "0.13.0"}, {"build_commit", "unknown"}, {"formats", {{"ksb", {1, 0}}}},
              {"format_variants", {"base"}}, {"requirements_version", 1}, {"kmd_runtime_abi", 2}};
}

std::string g_build_id;
std::expected<json, CatalogError> build_report(std::string_view build_id) {
  g_build_id = build_id;
  return report_of_this_compiler();
}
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

  g_build_id.clear();
  auto loaded = load_compile_context(path, build_report);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(*loaded, context);
  EXPECT_EQ(g_build_id, "unknown");

  auto broken = load_compile_context(path, broken_report);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind(), CompileContextErrorKind::Format);
  EXPECT_EQ(broken.error().message(), "unknown structure: requirements");

  // The localisation is checked before the report is built.
  context.localization->locale.clear();
  ASSERT_TRUE(write_compile_context(context, path).has_value());
  auto unlocalised = load_compile_context(path, broken_report);
  ASSERT_FALSE(unlocalised.has_value());
  EXPECT_EQ(unlocalised.error().message(), "compile context localization needs an absolute catalog path and a locale");

  auto missing = load_compile_context(dir / "none.context.json", build_report);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CompileContextErrorKind::Io);
}

// Commands and daemon requests open a context through one function: checked against this
// compiler's own contract, its profile resolved.
TEST(OpenCompileContext, ChecksTheContextAgainstThisCompilerAndResolvesItsProfile) {
  TempDir dir;
  CompileContext context = context_for({"/app/a.json"});
  context.compiler.emplace(*build_compatibility_report("unknown"));
  const auto path = dir / "app.context.json";
  ASSERT_TRUE(write_compile_context(context, path).has_value());
  auto opened = open_compile_context(path);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->context, context);
  EXPECT_EQ(opened->profile.name, "board");
  EXPECT_EQ(opened->profile.pixel_format, PixelFormat::Rgb565);

  // Another compiler's context, and no context at all.
  context.compiler.emplace(report_of_this_compiler());
  ASSERT_TRUE(write_compile_context(context, path).has_value());
  auto other = open_compile_context(path);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().kind(), CompileContextErrorKind::CompilerMismatch);
  auto missing = open_compile_context(dir / "none.context.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CompileContextErrorKind::Io);
}

using Outcome = std::expected<std::vector<Diagnostic>, std::vector<Diagnostic>>;

TEST(CheckContextScenes, LocalisesTheScenesForTheCapacityCheck) {
  TempDir dir;
  dir.write("i18n/en.json", R"({"title": "Settings"})");
  dir.write("i18n/ar.json", R"({"title": "الإعدادات"})");
  const auto home = dir.write("ui/home.json", R"({"objects": [{"type": "label", "text": "$i18n:title"}]})");
  const auto about = dir.write("ui/about.json", R"({"objects": [{"type": "label", "text": "$i18n:about|About"}]})");
  CompileContext context = context_for({home, about});
  context.localization = Localization{dir / "i18n", "ar", std::nullopt, false};

  std::vector<std::string> seen;
  auto check = [&](const ContextCapacityInputs& inputs) -> Outcome {
    EXPECT_EQ(inputs.profile.name, "board");
    EXPECT_EQ(&inputs.context, &context);
    for (const auto& scene : inputs.scenes) seen.push_back(*fs_read_to_string(inputs.reads, scene));
    return std::vector{diagnostic_warning("KAVC-TEST-CAPACITY", "fits")};
  };
  auto report = check_context_scenes_report(FileReads(), context, context.scenes, check);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"({"objects":[{"text":"الإعدادات","text_align":"right","type":"label"}]})",
                      R"({"objects":[{"text":"About","text_align":"right","type":"label"}]})"}));
  ASSERT_EQ(report->size(), 2u);
  EXPECT_EQ((*report)[0].message,
            "$.objects[0].text: missing translation for key 'about' in locale 'ar' and fallback 'en'");
  EXPECT_EQ((*report)[0].file, about.string());
  EXPECT_EQ((*report)[1].code, "KAVC-TEST-CAPACITY");

  // Without a localisation the scenes are read as they are.
  context.localization.reset();
  seen.clear();
  ASSERT_TRUE(check_context_scenes_report(FileReads(), context, std::vector{home}, check).has_value());
  EXPECT_EQ(seen, std::vector<std::string>{R"({"objects": [{"type": "label", "text": "$i18n:title"}]})"});
}

TEST(CheckContextScenes, FailuresComeBackAsDiagnosticsOrTheProfileError) {
  TempDir dir;
  dir.write("i18n/en.json", R"({"title": "Settings"})");
  const auto home = dir.write("ui/home.json", R"(["$i18n:nope"])");
  CompileContext context = context_for({home, dir / "ui/missing.json"});
  context.localization = Localization{dir / "i18n", "en", std::nullopt, false};
  bool checked = false;
  auto check = [&](const ContextCapacityInputs&) -> Outcome {
    checked = true;
    return Outcome{};
  };
  // An unreadable scene: one source diagnostic, the earlier warning dropped.
  auto unreadable = check_context_scenes_report(FileReads(), context, context.scenes, check);
  ASSERT_TRUE(unreadable.has_value());
  ASSERT_EQ(unreadable->size(), 1u);
  EXPECT_EQ((*unreadable)[0].code, "KAVC-RS-I18N-SOURCE");
  EXPECT_FALSE(checked);

  // A capacity failure keeps the localisation warnings in front.
  auto failing =
      check_context_scenes(FileReads(), context, std::vector{home}, [](const ContextCapacityInputs&) -> Outcome {
        return std::unexpected(std::vector{diagnostic_error("KAVC-RS-PROJECT-CAPACITY", "too many scenes")});
      });
  ASSERT_TRUE(failing.has_value());
  ASSERT_FALSE(failing->has_value());
  ASSERT_EQ(failing->error().size(), 2u);
  EXPECT_EQ(failing->error()[0].code, "KAVC-RS-I18N-MISSING");
  EXPECT_EQ(failing->error()[1].code, "KAVC-RS-PROJECT-CAPACITY");

  // A profile that does not resolve stops before any scene is read.
  context.profile.emplace(json{{"pixel_format", "yuv"}});
  context.localization = Localization{dir / "none", "en", std::nullopt, false};
  auto profile = check_context_scenes_report(FileReads(), context, context.scenes, check);
  ASSERT_FALSE(profile.has_value());
  EXPECT_EQ(profile.error().kind(), CompileContextErrorKind::Profile);
  EXPECT_FALSE(checked);
}

}  // namespace
}  // namespace kav
