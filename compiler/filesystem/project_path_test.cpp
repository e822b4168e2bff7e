/*
 * Pins the rules for virtual paths: how normalize_project_path rewrites or refuses a caller's
 * spelling, where its length limit falls, and how VirtualPathLess sorts the results. The first
 * test is a table of spellings with either the normal form or the exact refusal, the second builds
 * paths on both sides of the limit, and the third sorts a shuffled list. No files are needed,
 * since normalising works on the text alone.
 */
#include "compiler/filesystem/workspace.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "compiler/filesystem/path_order.h"

namespace kav {
namespace {

constexpr std::string_view kPathEscapes = "project path escapes its root";
constexpr std::string_view kPortable = "project paths must use portable '/' separators";

TEST(NormalizeProjectPath, FollowsThePathRules) {
  struct Case {
    std::string given;
    std::string want;        // empty when refused
    std::string_view error;  // the refusal's message
  };
  // Dropping components never removes the root: "a/b/../../c" starts as project, a, b, falls back
  // to project and gives /project/c, while "a/b/../../.." would drop project itself and is
  // refused. For the same reason "/__kavc_output/../project/a" cannot cross from one root to the
  // other.
  const Case cases[] = {
      {"", "/project", {}},
      {"scenes\\main.json", "/project/scenes/main.json", {}},
      {"./a//b/../c", "/project/a/c", {}},
      {"/project/x/./y/", "/project/x/y", {}},
      {"project/a", "/project/project/a", {}},
      {"/__kavc_output/gen/api.h", "/__kavc_output/gen/api.h", {}},
      {"/project", "/project", {}},
      {"\\project\\a", "/project/a", {}},
      {"a/.../my file.json", "/project/a/.../my file.json", {}},
      {"A/B.JSON", "/project/A/B.JSON", {}},
      {"\xC3\xA9t\xC3\xA9.json", "/project/\xC3\xA9t\xC3\xA9.json", {}},
      {".", "/project", {}},
      {"/__kavc_output", "/__kavc_output", {}},
      {"/__kavc_output//gen\\.\\x.h/", "/__kavc_output/gen/x.h", {}},
      {"a/b/../../c", "/project/c", {}},
      {"/project/a/../project", "/project/project", {}},
      {"..\\a", "", kPathEscapes},
      {"a/b/../../..", "", kPathEscapes},
      {"/..", "", kPathEscapes},
      {"/__kavc_output/..", "", kPathEscapes},
      {"//", "", kPathEscapes},
      {"/project_x/a", "", kPathEscapes},
      {"/__kavc_output:", "", kPortable},
      {"a/b:", "", kPortable},
      // UTF-8 is checked before the separators, and both before the root.
      {"C:\xFF", "", "project paths must be UTF-8"},
      {"../\xFF", "", "project paths must be UTF-8"},
      {"../a:b", "", kPortable},
      {"/", "", kPathEscapes},
      {"/project/..", "", kPathEscapes},
      {"../a", "", kPathEscapes},
      {"a/../..", "", kPathEscapes},
      {"/assets/a.png", "", kPathEscapes},
      {"/Project/a", "", kPathEscapes},
      {"/__kavc_output/../project/a", "", kPathEscapes},
      {"C:/project/a", "", kPortable},
      {"C:\\x", "", kPortable},
      {"a:b", "", kPortable},
      {std::string("a\0b", 3), "", kPortable},
      {"bad\xFF.json", "", "project paths must be UTF-8"},
      {"\xC0\xAF", "", "project paths must be UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto got = normalize_project_path(std::filesystem::path(c.given));
    // An empty want can mark a refusal because an accepted path always begins with '/'.
    if (c.want.empty()) {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), (Error{ErrorKind::InvalidInput, std::string(c.error), 0}));
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(NormalizeProjectPath, LimitsThePartBelowTheRootTo4096Bytes) {
  // 4094 bytes, which leaves two for the "a/" put before it.
  const std::string long_name(4096 - 2, 'x');
  for (const std::string root : {"/project/", "/__kavc_output/", ""}) {
    SCOPED_TRACE(root);
    // "a/" + 4094 bytes is exactly 4096 bytes below the root.
    auto exact = normalize_project_path(root + "a/" + long_name);
    ASSERT_TRUE(exact.has_value());
    // "/__kavc_output/" takes 15 bytes and "/project/" 9. The empty root also gives 9, because a
    // relative path gains the project component.
    EXPECT_EQ(exact->size(), 4096 + (root == "/__kavc_output/" ? 15 : 9));
    // "ab/" makes 3 + 4094 = 4097 bytes, one past the limit.
    auto over = normalize_project_path(root + "ab/" + long_name);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message, "project paths must be at most 4096 bytes");
    EXPECT_EQ(over.error().kind, ErrorKind::InvalidInput);
  }
  // Dropped components do not count.
  EXPECT_TRUE(normalize_project_path("zzzz/../a/" + long_name).has_value());
}

TEST(VirtualPathLess, OrdersComponentByComponent) {
  // '-' is a smaller byte than '/', so plain string order would put /project/a-b before
  // /project/a/b and split a folder from its contents. Component order keeps everything below
  // /project/a next to it.
  std::vector<std::string> paths{"/project/a-b", "/project/a/b", "/project/a", "/project/ab",
                                 "/project", "/project/a/b/c", "/__kavc_output/x"};
  std::sort(paths.begin(), paths.end(), VirtualPathLess{});
  EXPECT_EQ(paths, (std::vector<std::string>{"/__kavc_output/x", "/project", "/project/a",
                                             "/project/a/b", "/project/a/b/c", "/project/a-b",
                                             "/project/ab"}));
  // A strict order must not put a path before itself; std::sort and ordered containers rely on
  // that.
  EXPECT_FALSE(VirtualPathLess{}("/project/a", "/project/a"));
}

}  // namespace
}  // namespace kav
