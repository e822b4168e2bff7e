// Where a path written in a file leads: joined onto that file's folder and made canonical
// through the file layer, on disk and in a workspace, never refused for where it lies.

#include "compiler/filesystem/resolve_path.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

using testing::make_workspace;
using testing::TempDir;

TEST(ResolvePathFromBase, OnDiskExistingFilesAreCanonicalAndMissingOnesJoined) {
  const FileReads reads;
  TempDir dir;
  const std::filesystem::path scene = dir / "project/scenes/main.json";
  dir.write("project/scenes/fonts/a.ttf", "font");
  dir.write("project/img/a.png", "picture");
  dir.write("shared/b.png", "picture");
  dir.write("project/scenes/dot:1.png", "picture");
  std::filesystem::create_symlink(dir / "shared/b.png", dir / "project/scenes/link.png");
  struct Case {
    std::string path;
    std::optional<std::filesystem::path> base;
    std::filesystem::path want;
  };
  const Case cases[] = {
      {"fonts/a.ttf", scene, dir / "project/scenes/fonts/a.ttf"},
      {"../img/a.png", scene, dir / "project/img/a.png"},
      // Outside the scene's folder, outside any project, through a link, with a ':': all read.
      {"../../shared/b.png", scene, dir / "shared/b.png"},
      {(dir / "shared/b.png").string(), scene, dir / "shared/b.png"},
      {"link.png", scene, dir / "shared/b.png"},
      // An absolute path stands as written, a link in it kept.
      {(dir / "project/scenes/link.png").string(), scene, dir / "project/scenes/link.png"},
      {"dot:1.png", scene, dir / "project/scenes/dot:1.png"},
      // A missing file keeps the joined path, unnormalised, for its reader to report.
      {"fonts/none.ttf", scene, dir / "project/scenes/fonts/none.ttf"},
      {"../none/x.png", scene, dir / "project/scenes/../none/x.png"},
      {"/nonexistent/a.png", scene, "/nonexistent/a.png"},
      {"none.ttf", std::nullopt, "./none.ttf"},
      {"none.ttf", std::filesystem::path("main.json"), "./none.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolve_path_from_base(reads, c.path, c.base), c.want);
  }
}

TEST(ResolvePathFromBase, TheWorkingFolderPlaysNoPart) {
  const FileReads reads;
  TempDir dir;
  dir.write("project/img/a.png", "picture");
  dir.write("elsewhere/keep", "");
  const std::filesystem::path scene = dir.write("project/scenes/main.json", "{}");
  const std::filesystem::path from_project = [&] {
    const testing::WorkingDirectory cwd(dir / "project");
    return resolve_path_from_base(reads, "../img/a.png", std::filesystem::path("scenes/main.json"));
  }();
  const testing::WorkingDirectory cwd(dir / "elsewhere");
  EXPECT_EQ(resolve_path_from_base(reads, "../img/a.png", scene), dir / "project/img/a.png");
  EXPECT_EQ(from_project, dir / "project/img/a.png");
}

TEST(ResolvePathFromBase, InAWorkspaceTheVirtualPathOrTheJoinedOne) {
  // The resolver refuses nothing; the workspace's reader applies its own path rules later.
  const FileReads reads(make_workspace({{"/project/img/a.png", "picture"}}));
  const std::filesystem::path scene("scenes/main.json");
  EXPECT_EQ(resolve_path_from_base(reads, "../img/a.png", scene), std::filesystem::path("/project/img/a.png"));
  EXPECT_EQ(resolve_path_from_base(reads, "/project/img/a.png", scene), std::filesystem::path("/project/img/a.png"));
  EXPECT_EQ(resolve_path_from_base(reads, "../../secret.png", scene), std::filesystem::path("scenes/../../secret.png"));
  EXPECT_EQ(resolve_path_from_base(reads, "dot:1.png", scene), std::filesystem::path("scenes/dot:1.png"));
  EXPECT_EQ(fs_read(reads, resolve_path_from_base(reads, "../../secret.png", scene)).error().message,
            "project path escapes its root");
  EXPECT_EQ(fs_read(reads, resolve_path_from_base(reads, "dot:1.png", scene)).error().message,
            "project paths must use portable '/' separators");
}

}  // namespace
}  // namespace kav
