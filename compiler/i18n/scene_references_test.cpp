/*
 * Writes scene files into a temporary directory and compares the complete list that
 * extract_i18n_scene_references returns, so the order of the references is checked along with
 * their context. Each test has its own directory, and expected absolute paths are built from it
 * because fonts are resolved against the scene's folder. The failing cases check the message,
 * which has to name the file at fault.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/fs_test_support.h"
#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

using testing::TempDir;

TEST(ExtractI18nSceneReferences, ListsReferencesWithTheirObjectContext) {
  TempDir dir;
  // The root's "title" is not listed, since only entries of "objects" are searched. The entry 7 is
  // skipped but keeps index 1, so the unnamed list after it is objects[2].
  const auto home = dir.write("screens/home.json", R"({
    "font": "fonts/Sans.ttf",
    "default_font_size": 18,
    "title": "$i18n:not.listed",
    "objects": [
      {"name": "title", "type": "label", "text": "$i18n:greeting|Hello", "w": 120},
      7,
      {"type": "list", "w": 120.5, "font": "/abs/Mono.ttf", "font_size": 20,
       "items": [{"text": "$i18n:a"}, {"name": "inner", "w": 5, "text": "$i18n:b", "font_size": 30}]},
      {"type": "label", "text": "Hello", "w": "120", "font_size": 20.0,
       "children": [{"text": "Nested"}, {"text": "$i18n:"}]}
    ]
  })");
  auto plain = extract_i18n_scene_references(std::vector{home}, false);
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  const std::filesystem::path scene_font = dir / "screens/fonts/Sans.ttf";
  // "b" sits in an object with its own name, width and size, yet it reports objects[2], no width
  // and size 20, all from the top-level entry. The first reference takes its size 18 from the
  // scene.
  const std::vector<I18nReference> want{
      {"greeting", "Hello", "home.json", "title", scene_font, 120, 18},
      {"a", "", "home.json", "objects[2]", std::filesystem::path("/abs/Mono.ttf"), std::nullopt, 20},
      {"b", "", "home.json", "objects[2]", std::filesystem::path("/abs/Mono.ttf"), std::nullopt, 20},
  };
  EXPECT_EQ(*plain, want);

  auto literals = extract_i18n_scene_references(std::vector{home}, true);
  ASSERT_TRUE(literals.has_value());
  // The references stay the same; the literals come from the last object, whose "120" is no
  // integer width and whose 20.0 is no integer size, leaving no width and the scene's 18.
  std::vector<I18nReference> with_literals = want;
  // Two literals in one unnamed object share one suggested key; "$i18n:" alone is neither.
  with_literals.push_back({"home.objects[3]", "Hello", "home.json", "objects[3]", scene_font, std::nullopt, 18});
  with_literals.push_back({"home.objects[3]", "Nested", "home.json", "objects[3]", scene_font, std::nullopt, 18});
  // Members are visited in name order: "children" before "text".
  std::swap(with_literals[3], with_literals[4]);
  EXPECT_EQ(*literals, with_literals);
}

TEST(ExtractI18nSceneReferences, DefaultsAndFilesWithoutObjects) {
  TempDir dir;
  // The root is not an entry of "objects", so this file adds nothing even with literals switched
  // on.
  const auto bare = dir.write("bare.json", R"({"text": "$i18n:root.only"})");
  // Without an extension, name and stem are both "other". The size -3 is rejected, which leaves
  // the built-in 16.
  const auto other = dir.write("other", R"({"objects": [{"text": "Lit", "font_size": -3}]})");
  auto refs = extract_i18n_scene_references(std::vector{bare, other}, true);
  ASSERT_TRUE(refs.has_value());
  ASSERT_EQ(refs->size(), 1u);
  EXPECT_EQ((*refs)[0], (I18nReference{"other.objects[0]", "Lit", "other", "objects[0]", std::nullopt, std::nullopt, 16}));
}

TEST(ExtractI18nSceneReferences, RelativeScenePathKeepsFontsRelative) {
  TempDir dir;
  dir.write("s.json", R"({"font": "f.ttf", "objects": [{"text": "$i18n:k"}]})");
  // The bare name "s.json" can be opened only while the temporary directory is the current one.
  testing::WorkingDirectory cwd(dir.root());
  auto refs = extract_i18n_scene_references(std::vector<std::filesystem::path>{"s.json"}, false);
  ASSERT_TRUE(refs.has_value());
  ASSERT_EQ(refs->size(), 1u);
  EXPECT_EQ((*refs)[0].font, std::filesystem::path("f.ttf"));
}

TEST(ExtractI18nSceneReferences, FailsOnTheFirstUnreadableOrInvalidFile) {
  TempDir dir;
  const auto good = dir.write("good.json", R"({"objects": [{"text": "$i18n:k"}]})");
  const auto bad = dir.write("bad.json", "{\"objects\": [}");
  // The good scene comes first, but its reference is not returned alongside the error.
  auto invalid = extract_i18n_scene_references(std::vector{good, bad}, false);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message, "invalid JSON in " + bad.string() + ": expected value at line 1 column 14");
  auto missing = extract_i18n_scene_references(std::vector{good, dir / "missing.json"}, false);
  ASSERT_FALSE(missing.has_value());
  // Only the start is compared, because the rest is the reason reported by the failed read.
  EXPECT_TRUE(missing.error().message.starts_with("cannot read " + (dir / "missing.json").string() + ": "));
}

}  // namespace
}  // namespace kav
