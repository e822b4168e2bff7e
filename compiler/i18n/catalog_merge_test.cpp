#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

using testing::TempDir;

std::vector<I18nReference> references() {
  return {I18nReference{.key = "home.title", .text = "Home"}, I18nReference{.key = "home.start", .text = "Start"},
          I18nReference{.key = "button.save", .text = "Save"}};
}

// The merge target is read through the reads it is given (here a text standing in for a file
// that is not on the disk): a key it holds, flat or grouped, keeps its text; the others are
// added under the locale, which the catalog's other locales do not change.
TEST(MergeExtractedReferences, AddsOnlyTheKeysTheTargetLacks) {
  TempDir dir;
  const std::filesystem::path target = dir / "cat.json";
  SourceList sources;
  sources.emplace(target, R"({"en": {"home": {"title": "Settings"}, "button.save": "Keep"}, "de": {"x": "y"}})");
  const FileReads reads = FileReads().with_overrides(build_source_overrides(sources));
  auto merged = merge_extracted_references(reads, target, "en", references());
  ASSERT_TRUE(merged.has_value()) << merged.error().message;
  EXPECT_EQ(merged->new_keys, 1u);
  EXPECT_EQ(merged->text, R"({
  "de": {
    "x": "y"
  },
  "en": {
    "button.save": "Keep",
    "home": {
      "title": "Settings"
    },
    "home.start": "Start"
  }
}
)");
}

// No target, or one that does not exist, is a catalog of the extraction alone; a target that
// cannot be read or is no catalog stops the merge with why.
TEST(MergeExtractedReferences, ATargetThatIsNoCatalogStopsTheMerge) {
  TempDir dir;
  for (const std::optional<std::filesystem::path>& none : {std::optional<std::filesystem::path>(),
                                                          std::optional(dir / "absent.json")}) {
    auto fresh = merge_extracted_references(FileReads(), none, "fr", references());
    ASSERT_TRUE(fresh.has_value()) << fresh.error().message;
    EXPECT_EQ(fresh->new_keys, 3u);
    EXPECT_TRUE(fresh->text.starts_with("{\n  \"fr\": {\n    \"button.save\": \"Save\"")) << fresh->text;
  }
  const std::filesystem::path folder = dir / "folder";
  std::filesystem::create_directories(folder);
  const std::filesystem::path array = dir.write("array.json", "[]");
  const std::filesystem::path bucket = dir.write("bucket.json", R"({"en": "text"})");
  struct Case {
    std::filesystem::path target;
    std::string message;
  };
  const Case cases[] = {
      {folder, "cannot read merge target " + folder.string()},
      {array, array.string() + " root must be a JSON object"},
      {bucket, "locale 'en' entry must be a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto refused = merge_extracted_references(FileReads(), c.target, "en", references());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, c.message);
  }
}

}  // namespace
}  // namespace kav
