#include "cli/localized_run.h"

#include <gtest/gtest.h>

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

  // The catalog as the user named it: findings name it so, and a compile context records it
  // absolute.
  auto setting = resolve_localization_args(I18nBuildArgs{std::filesystem::path("i18n/../i18n"), "ar", "en", true});
  ASSERT_TRUE(setting.has_value() && setting->has_value());
  EXPECT_EQ(**setting, (Localization{"i18n/../i18n", "ar", "en", true}));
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
