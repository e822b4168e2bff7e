#include "compiler/filesystem/filesystem.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

using testing::make_workspace;

Error not_found(std::string_view path) {
  return Error{ErrorKind::NotFound, "project file not found: " + std::string(path), 0};
}

TEST(WorkspaceMetadata, FilesAndImplicitDirectories) {
  auto workspace = make_workspace({{"/project/scenes/a.json", "{\"a\":1}"}});
  workspace->outputs.emplace("/__kavc_output/gen/x.h", testing::bytes_of("xy"));
  struct Case {
    std::string_view path;
    bool found;
    bool is_dir;
    std::uint64_t len;
  };
  const Case cases[] = {
      {"/project", true, true, 0},
      {"/project/scenes", true, true, 0},
      {"/project/scenes/a.json", true, false, 7},
      {"/project/scene", false, false, 0},
      {"/project/scenes/a", false, false, 0},
      {"/__kavc_output", true, true, 0},
      {"/__kavc_output/gen", true, true, 0},
      {"/__kavc_output/gen/x.h", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = workspace_metadata(*workspace, c.path);
    if (!c.found) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), not_found(c.path));
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->is_virtual);
    EXPECT_EQ(got->is_dir(), c.is_dir);
    EXPECT_EQ(got->is_file(), !c.is_dir);
    EXPECT_EQ(got->len(), c.len);
  }
}

TEST(WorkspaceMetadata, EmptyOutputDirectoryExistsOnlyWhenRecorded) {
  auto workspace = make_workspace({});
  EXPECT_FALSE(workspace_metadata(*workspace, "/__kavc_output/empty").has_value());
  EXPECT_FALSE(workspace_metadata(*workspace, "/project").has_value());
  workspace->directories.insert("/__kavc_output/empty");
  auto found = workspace_metadata(*workspace, "/__kavc_output/empty");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_dir());
}

TEST(WorkspaceScope, InstallsAndRestoresOnEveryWayOut) {
  EXPECT_FALSE(workspace_installed());
  auto outer = make_workspace({{"/project/a.json", "outer"}});
  auto inner = make_workspace({{"/project/a.json", "inner"}});
  {
    WorkspaceScope outer_scope(outer);
    EXPECT_TRUE(workspace_installed());
    EXPECT_EQ(current_workspace(), outer);
    try {
      WorkspaceScope inner_scope(inner);
      EXPECT_EQ(testing::text_of(*fs_read("a.json")), "inner");
      throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current_workspace(), outer);
    EXPECT_EQ(testing::text_of(*fs_read("a.json")), "outer");
  }
  EXPECT_FALSE(workspace_installed());
  EXPECT_EQ(current_workspace(), nullptr);
}

TEST(WorkspaceScope, IsInvisibleToOtherThreads) {
  WorkspaceScope scope(make_workspace({}));
  bool seen_elsewhere = true;
  std::thread([&] { seen_elsewhere = workspace_installed(); }).join();
  EXPECT_FALSE(seen_elsewhere);
  EXPECT_TRUE(workspace_installed());
}

}  // namespace
}  // namespace kav
