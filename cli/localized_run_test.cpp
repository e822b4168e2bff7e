#include "cli/localized_run.h"

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"

namespace kav::cli {
namespace {

using kav::testing::TempDir;
using kav::testing::WorkingDirectory;

TEST(ResolveLocalizationArgs, TurnsTheOptionsIntoASetting) {
  TempDir dir;
  dir.write("i18n/en.json", "{}");
  WorkingDirectory cwd(dir.root());
  auto none = resolve_localization_args(I18nBuildArgs{});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  auto no_locale = resolve_localization_args(I18nBuildArgs{std::filesystem::path("i18n"), std::nullopt, "en", false});
  ASSERT_FALSE(no_locale.has_value());
  EXPECT_EQ(no_locale.error().message, "--i18n requires --locale");

  auto setting = resolve_localization_args(I18nBuildArgs{std::filesystem::path("i18n/../i18n"), "ar", "en", true});
  ASSERT_TRUE(setting.has_value() && setting->has_value());
  EXPECT_EQ(**setting, (Localization{dir / "i18n", "ar", "en", true}));
}

TEST(TakesSingleSceneRoad, OnlyOneSceneWithoutProjectOutputs) {
  auto with = [](auto edit) {
    PackOptions options;
    options.scenes = {"a.json"};
    edit(options);
    return takes_single_scene_road(options);
  };
  EXPECT_TRUE(with([](PackOptions&) {}));
  EXPECT_TRUE(with([](PackOptions& o) { o.output = "out/a.ksb"; }));
  EXPECT_TRUE(with([](PackOptions& o) { o.output = "out/a.KAVB"; }));
  EXPECT_FALSE(with([](PackOptions& o) { o.output = "out/a.kavb"; }));
  EXPECT_FALSE(with([](PackOptions& o) { o.scenes.push_back("b.json"); }));
  EXPECT_FALSE(with([](PackOptions& o) { o.scenes.clear(); }));
  EXPECT_FALSE(with([](PackOptions& o) { o.gen_dir = "gen"; }));
  EXPECT_FALSE(with([](PackOptions& o) { o.depfile = "a.d"; }));
  EXPECT_FALSE(with([](PackOptions& o) { o.api_header = "api.h"; }));
  EXPECT_FALSE(with([](PackOptions& o) { o.dynamic_font_symbol = "font"; }));
  EXPECT_FALSE(with([](PackOptions& o) { o.default_disable_image_cache = true; }));
}

TEST(RunLocalized, StepSeesLocalisedScenesAndTheWarningsAsAsked) {
  TempDir dir;
  dir.write("i18n/en.json", R"({"title": "Settings"})");
  dir.write("i18n/ar.json", R"({"title": "الإعدادات"})");
  const std::string source = R"(["$i18n:title", "$i18n:other"])";
  dir.write("scenes/main.json", source);
  WorkingDirectory cwd(dir.root());
  const Localization setting{dir / "i18n", "ar", std::nullopt, false};
  const std::vector<std::filesystem::path> scenes{"scenes/main.json"};
  auto step = [&](const FileReads& reads, std::vector<Diagnostic> warnings) {
    auto text = fs_read_to_string(reads, dir / "scenes/main.json");
    return std::make_pair(text ? *text : std::string("unreadable"), warnings.size());
  };

  const FileReads disk;
  auto passed = run_localized(disk, setting, scenes, LocalizationWarnings::PassToStep, step);
  ASSERT_TRUE(passed.has_value());
  EXPECT_EQ(*passed, std::make_pair(std::string(R"(["الإعدادات","other"])"), std::size_t{1}));
  auto dropped = run_localized(disk, setting, scenes, LocalizationWarnings::Drop, step);
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(dropped->second, 0u);
  auto plain = run_localized(disk, std::nullopt, scenes, LocalizationWarnings::PassToStep, step);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->first, source);
  // The scene file itself never changes, nor do the reads the run was given.
  EXPECT_EQ(*os_read_to_string(dir / "scenes/main.json"), source);
  EXPECT_EQ(*fs_read_to_string(disk, dir / "scenes/main.json"), source);

  bool ran = false;
  auto stopped = run_localized(disk, Localization{dir / "i18n", "fr", std::nullopt, false}, scenes,
                               LocalizationWarnings::Drop,
                               [&](const FileReads&, std::vector<Diagnostic>) { return ran = true; });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error()[0].code, "KAVC-RS-I18N-LOCALE");
  EXPECT_FALSE(ran);
}

TEST(PrintLocalizationWarnings, OneLinePerWarningOnStandardError) {
  ::testing::internal::CaptureStderr();
  print_localization_warnings(std::vector{diagnostic_warning("KAVC-RS-I18N-MISSING", "a"),
                                          diagnostic_warning("KAVC-RS-I18N-MISSING", "b")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning [KAVC-RS-I18N-MISSING]: a\nwarning [KAVC-RS-I18N-MISSING]: b\n");
}

}  // namespace
}  // namespace kav::cli
