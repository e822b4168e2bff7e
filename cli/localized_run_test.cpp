/*
 * Captures standard error around one call and checks the exact text printed for two warnings.
 */
#include "cli/localized_run.h"

#include <gtest/gtest.h>

#include "compiler/filesystem/fs_test_support.h"

namespace kav::cli {
namespace {

// Both warnings carry the same code, so the expected text also shows that repeats are not merged.
TEST(PrintLocalizationWarnings, OneLinePerWarningOnStandardError) {
  ::testing::internal::CaptureStderr();
  print_localization_warnings(std::vector{diagnostic_warning("KAVC-RS-I18N-MISSING", "a"),
                                          diagnostic_warning("KAVC-RS-I18N-MISSING", "b")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning [KAVC-RS-I18N-MISSING]: a\nwarning [KAVC-RS-I18N-MISSING]: b\n");
}

}  // namespace
}  // namespace kav::cli
