/*
 * Checks the dependency file from the inside out: first how a single path is rewritten or refused,
 * then the complete rule that depfile_text builds from a target and its dependencies. Refusals are
 * compared by their full message, so a change of wording or quoting fails here. One test works on
 * real files in a temporary directory.
 */
#include <gtest/gtest.h>

#include "compiler/codegen/codegen.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::TempDir;

TEST(DependencyFile, PathsAreNormalizedAndEscaped) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  // Backslashes turn into slashes before escapes are added, which is why the backslash in front of
  // a space survives. The long-path prefix is cut off, and its UNC form becomes a plain double
  // slash with server and share.
  const Case cases[] = {
      {"out/app.kavb", "out/app.kavb"},
      {"img/a b.png", "img/a\\ b.png"},
      {"img/a\tb.png", "img/a\\\tb.png"},
      {"img/#1.png", "img/\\#1.png"},
      {"img/$x.png", "img/$$x.png"},
      {"img/caf\xC3\xA9.png", "img/caf\xC3\xA9.png"},
      {"a\\b\\c.png", "a/b/c.png"},
      {"\\\\?\\C:\\proj\\out\\app.kavb", "C:/proj/out/app.kavb"},
      {"\\\\?\\UNC\\srv\\share\\img\\a b.png", "//srv/share/img/a\\ b.png"},
      {"\\\\?\\UNC\\srv\\share", "//srv/share"},
      {"C:\\proj\\a.png", "C:/proj/a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<std::string> got = normalize_generated_path(c.path, true);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(DependencyFile, UnrepresentablePathsAreRefused) {
  // The path owns its text: the NUL case is built with an explicit length from a temporary, and a
  // view of that would dangle.
  struct Case {
    std::string path;
    std::string_view want;
  };
  // The UNC cases lack, in turn, the share, the server and a share after the final separator. The
  // last case has a drive but no separator behind it.
  const Case cases[] = {
      {"a\nb", "cannot represent path \"a\\nb\" in a depfile: NUL and line breaks are not supported"},
      {"a\rb", "cannot represent path \"a\\rb\" in a depfile: NUL and line breaks are not supported"},
      {std::string("a\0b", 3), "cannot represent path \"a\\0b\" in a depfile: NUL and line breaks are not supported"},
      {"\\\\?\\UNC\\srv", "cannot represent path \"\\\\\\\\?\\\\UNC\\\\srv\" in a depfile: UNC paths need a server and share"},
      {"\\\\?\\UNC\\\\share", "cannot represent path \"\\\\\\\\?\\\\UNC\\\\\\\\share\" in a depfile: UNC paths need a server and share"},
      {"\\\\?\\UNC\\srv\\", "cannot represent path \"\\\\\\\\?\\\\UNC\\\\srv\\\\\" in a depfile: UNC paths need a server and share"},
      {"\\\\.\\pipe\\x", "cannot represent path \"\\\\\\\\.\\\\pipe\\\\x\" in a depfile: unsupported Windows device namespace"},
      {"\\\\?\\Volume{1}\\", "cannot represent path \"\\\\\\\\?\\\\Volume{1}\\\\\" in a depfile: unsupported Windows device namespace"},
      {"\\\\?\\C:", "cannot represent path \"\\\\\\\\?\\\\C:\" in a depfile: unsupported Windows device namespace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<std::string> got = normalize_generated_path(c.path, true);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(got.error().message, c.want);
  }
}

TEST(DependencyFile, OneSortedRuleWithEachDependencyOnce) {
  // The two spellings of dir/b.png become equal only after normalising, so duplicates have to be
  // removed after that step: five inputs leave three.
  const std::vector<std::string> deps{"b.png", "a.png", "b.png", "dir\\b.png", "dir/b.png"};
  EXPECT_EQ(depfile_text("/tmp/out/app.kavb", deps), "/tmp/out/app.kavb: a.png b.png dir/b.png\n");
  // Without dependencies the rule keeps the space after its colon.
  EXPECT_EQ(depfile_text("app.kavb", {}), "app.kavb: \n");
}

// The target is the text a build file's rule names, so it is never made absolute or
// canonical, also when the file exists: "out/app.kavb" stays what a Makefile's rule says.
TEST(DependencyFile, TheTargetIsNamedAsGivenEvenWhenItExists) {
  TempDir dir;
  dir.write("out/app.kavb", "x");
  std::filesystem::create_directories(dir / "other");
  // Makes the relative targets resolve inside the temporary directory, where out/app.kavb really
  // exists.
  testing::WorkingDirectory cwd(dir.root());
  struct Case {
    std::filesystem::path target;
    std::string rule;
  };
  const Case cases[] = {
      {"out/app.kavb", "out/app.kavb"},
      {dir / "other/../out/./app.kavb", (dir / "other/../out/./app.kavb").string()},
      {"out dir/my app.kavb", "out\\ dir/my\\ app.kavb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    EXPECT_EQ(depfile_text(c.target, std::vector<std::string>{"a b.png"}), c.rule + ": a\\ b.png\n");
  }
}

TEST(DependencyFile, APathNoRuleCanHoldIsRefused) {
  // One bad path is enough: the good one before it yields no partial rule.
  const std::vector<std::string> deps{"a.png", "bad\nname.png"};
  EXPECT_EQ(depfile_text("app.kavb", deps).error().message,
            "cannot represent path \"bad\\nname.png\" in a depfile: NUL and line breaks are not supported");
  // The target goes through the same check as the dependencies.
  EXPECT_FALSE(depfile_text("out\nx", {}).has_value());
}

}  // namespace
}  // namespace kav
