#include "compiler/filesystem/filesystem.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

using testing::TempDir;
using testing::text_of;
using testing::WorkingDirectory;

TEST(SourceOverrides, EveryFormOfAnExistingPathReadsTheText) {
  TempDir dir;
  dir.write("scenes/a.json", "on disk");
  WorkingDirectory cwd(dir.root());
  const SourceList sources{{"scenes/a.json", "localised"}};
  with_source_overrides(sources, [&] {
    for (const std::filesystem::path& form :
         {std::filesystem::path("scenes/a.json"), std::filesystem::path("scenes/./a.json"),
          std::filesystem::path("scenes//a.json"), dir / "scenes/a.json",
          dir / "scenes/../scenes/a.json"}) {
      SCOPED_TRACE(form.native());
      EXPECT_EQ(fs_read_to_string(form), "localised");
      EXPECT_EQ(text_of(*fs_read(form)), "localised");
      EXPECT_EQ(source_override_lookup(form), "localised");
    }
    // Prefix and head reads, metadata and fingerprints see the real file.
    EXPECT_EQ(text_of(*fs_read_prefix("scenes/a.json", 100)), "on disk");
    std::array<std::uint8_t, 2> head{};
    ASSERT_EQ(fs_read_head("scenes/a.json", head), 2u);
    EXPECT_EQ(head[0], 'o');
    EXPECT_EQ(fs_metadata("scenes/a.json")->len(), 7u);
    EXPECT_EQ(fingerprint_asset("scenes/a.json")->len, 7u);
  });
  EXPECT_EQ(fs_read_to_string("scenes/a.json"), "on disk");
  EXPECT_FALSE(source_override_lookup("scenes/a.json").has_value());
}

TEST(SourceOverrides, MissingFileIsFoundOnlyUnderItsOwnComponents) {
  TempDir dir;
  WorkingDirectory cwd(dir.root());
  const SourceList sources{{"gone/a.json", "text"}};
  with_source_overrides(sources, [&] {
    EXPECT_EQ(fs_read_to_string("gone/a.json"), "text");
    EXPECT_EQ(fs_read_to_string("gone//a.json/"), "text");
    EXPECT_FALSE(fs_read_to_string("./gone/a.json").has_value());
    EXPECT_FALSE(fs_read_to_string(dir / "gone/a.json").has_value());
  });
}

TEST(SourceOverrides, OnlyWholeFileReadsSeeThem) {
  TempDir dir;
  WorkingDirectory cwd(dir.root());
  const SourceList sources{{"virtual.json", "text"}, {"out", "not a directory"}};
  with_source_overrides(sources, [&] {
    EXPECT_EQ(fs_read_to_string("virtual.json"), "text");
    EXPECT_EQ(fs_read_prefix("virtual.json", 4).error().kind, ErrorKind::NotFound);
    std::array<std::uint8_t, 4> head{};
    EXPECT_EQ(fs_read_head("virtual.json", head).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_metadata("virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_symlink_metadata("virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_canonicalize("virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fingerprint_asset("virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_read_dir("out").error().kind, ErrorKind::NotFound);
    ASSERT_TRUE(fs_create_dir_all("out").has_value());
    ASSERT_TRUE(fs_write("out/x.h", "written").has_value());
    EXPECT_EQ(fs_read_dir("out")->size(), 1u);
  });
  EXPECT_EQ(fs_read_to_string(dir / "out/x.h"), "written");
}

TEST(SourceOverrides, LaterEntryInPathOrderOwnsTheCanonicalKey) {
  TempDir dir;
  dir.write("a.json", "disk");
  WorkingDirectory cwd(dir.root());
  // "./a.json" sorts before "a.json", so "a.json" supplies the canonical text.
  const SourceList sources{{"a.json", "second"}, {"./a.json", "first"}};
  with_source_overrides(sources, [&] {
    EXPECT_EQ(fs_read_to_string(dir / "a.json"), "second");
    EXPECT_EQ(fs_read_to_string("./a.json"), "first");
    EXPECT_EQ(fs_read_to_string("a.json"), "second");
  });
  // An absolute path sorts before every relative one, so the relative entry
  // is applied last and replaces the absolute entry's text for the file.
  const SourceList mixed{{"a.json", "relative"}, {dir / "a.json", "absolute"}};
  EXPECT_EQ(mixed.begin()->first, dir / "a.json");
  with_source_overrides(mixed, [&] {
    EXPECT_EQ(fs_read_to_string(dir / "a.json"), "relative");
    EXPECT_EQ(fs_read_to_string("a.json"), "relative");
  });
}

TEST(SourceOverrides, SourceListOrdersPathsByComponent) {
  const SourceList sources{{"b", "1"}, {"a/b", "2"}, {"a-b", "3"}, {"../z", "4"},
                           {"./z", "5"}, {"/z", "6"},  {"a/./b/", "7"}};
  std::vector<std::string> order;
  for (const auto& [path, text] : sources) order.push_back(path.native() + "=" + text);
  // "a/./b/" is the key "a/b": the later insertion keeps the first text.
  EXPECT_EQ(order, (std::vector<std::string>{"/z=6", "./z=5", "../z=4", "a/b=2", "a-b=3", "b=1"}));
}

TEST(SourceOverrides, ComeBeforeTheWorkspace) {
  WorkspaceScope workspace(testing::make_workspace({{"/project/a.json", "workspace"}}));
  const SourceList sources{{"a.json", "override"}};
  with_source_overrides(sources, [] {
    EXPECT_EQ(fs_read_to_string("a.json"), "override");
    EXPECT_EQ(fs_read_to_string("/project/a.json"), "workspace");
    EXPECT_EQ(text_of(*fs_read_prefix("a.json", 99)), "workspace");
    EXPECT_EQ(fs_read_to_string("b.json").error().message, "project file not found: /project/b.json");
  });
}

TEST(SourceOverrides, ScopesNestAndRestoreOnEveryWayOut) {
  const SourceList outer{{"x.json", "outer"}};
  const SourceList inner{{"y.json", "inner"}};
  auto result = with_source_overrides(outer, [&] {
    auto failed = with_source_overrides(inner, [&]() -> Result<int> {
      EXPECT_EQ(source_override_lookup("y.json"), "inner");
      EXPECT_FALSE(source_override_lookup("x.json").has_value());  // not merged
      return std::unexpected(Error{ErrorKind::InvalidData, "step failed", 0});
    });
    EXPECT_EQ(failed.error().message, "step failed");
    EXPECT_EQ(source_override_lookup("x.json"), "outer");
    try {
      with_source_overrides(inner, []() -> int { throw std::runtime_error("unwound"); });
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(source_override_lookup("x.json"), "outer");
    EXPECT_FALSE(source_override_lookup("y.json").has_value());
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_FALSE(source_override_lookup("x.json").has_value());
}

TEST(SourceOverrides, InstallReturnsThePreviousMapForRestore) {
  SourceOverrides first;
  first.insert("a", "1");
  auto previous = install_source_overrides(std::make_shared<const SourceOverrides>(first));
  EXPECT_EQ(previous, nullptr);
  SourceOverrides second;
  second.insert("a", "2");
  auto before_second = install_source_overrides(std::make_shared<const SourceOverrides>(second));
  EXPECT_EQ(source_override_lookup("a"), "2");
  restore_source_overrides(before_second);
  EXPECT_EQ(source_override_lookup("a"), "1");
  restore_source_overrides(previous);
  EXPECT_FALSE(source_override_lookup("a").has_value());
}

TEST(SourceOverrides, KeysCompareComponentWise) {
  SourceOverrides map;
  map.insert("scenes/./a.json", "one");
  map.insert("scenes//a.json/", "two");
  map.insert("./scenes/a.json", "three");
  map.insert("/abs/a.json", "four");
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(*map.find("scenes/a.json"), "two");
  EXPECT_EQ(*map.find("./scenes/a.json"), "three");
  EXPECT_EQ(*map.find("//abs/./a.json"), "four");
  EXPECT_EQ(map.find("abs/a.json"), nullptr);
}

}  // namespace
}  // namespace kav
