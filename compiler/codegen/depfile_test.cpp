#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "compiler/codegen/codegen.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::TempDir;

std::string depfile_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(DependencyFile, PathsAreNormalizedAndEscaped) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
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
  struct Case {
    std::string path;
    std::string_view want;
  };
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
  TempDir dir;
  const std::filesystem::path target = dir / "out/app.kavb";
  const std::vector<std::string> deps{"b.png", "a.png", "b.png", "dir\\b.png", "dir/b.png"};
  ASSERT_TRUE(write_depfile(FileReads(), dir / "deps/app.d", target, deps).has_value());
  EXPECT_EQ(depfile_text(dir / "deps/app.d"), target.string() + ": a.png b.png dir/b.png\n");
  ASSERT_TRUE(write_depfile(FileReads(), dir / "empty.d", "app.kavb", {}).has_value());
  EXPECT_EQ(depfile_text(dir / "empty.d"), "app.kavb: \n");
}

// The target is the text a build file's rule names, so it is never made absolute or
// canonical, also when the file exists: "out/app.kavb" stays what a Makefile's rule says.
TEST(DependencyFile, TheTargetIsNamedAsGivenEvenWhenItExists) {
  TempDir dir;
  dir.write("out/app.kavb", "x");
  std::filesystem::create_directories(dir / "other");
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
    ASSERT_TRUE(write_depfile(FileReads(), dir / "app.d", c.target, std::vector<std::string>{"a b.png"}).has_value());
    EXPECT_EQ(depfile_text(dir / "app.d"), c.rule + ": a\\ b.png\n");
  }
}

TEST(DependencyFile, AnUnwritablePlaceIsReported) {
  TempDir dir;
  dir.write("blocker", "a file where a folder should be");
  const Result<void> written = write_depfile(FileReads(), dir / "blocker/app.d", "app.kavb", {});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, ErrorKind::Io);
}

TEST(DependencyFile, ARefusedPathWritesNothing) {
  TempDir dir;
  dir.write("app.d", "old\n");
  const std::vector<std::string> deps{"a.png", "bad\nname.png"};
  const Result<void> written = write_depfile(FileReads(), dir / "app.d", "app.kavb", deps);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message,
            "cannot represent path \"bad\\nname.png\" in a depfile: NUL and line breaks are not supported");
  EXPECT_EQ(depfile_text(dir / "app.d"), "old\n");
  EXPECT_FALSE(write_depfile(FileReads(), dir / "new.d", "out\nx", {}).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "new.d"));
}

// A real ninja reads the file: touching any listed input, awkward names
// included, reruns the rule; an untouched build is up to date (a name ninja
// misread would be a missing file and keep the output dirty).
TEST(DependencyFile, NinjaRebuildsWhenAnInputChanges) {
  if (std::system("ninja --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ninja is not installed";
  TempDir dir;
  const std::vector<std::string> inputs{"plain.json", "with space.png", "hash#1.png", "dollar$.png", "sub/caf\xC3\xA9.png"};
  for (const std::string& input : inputs) dir.write(input, "x");
  // The rule stands in for the compiler: it writes the output and the
  // depfile that write_depfile prepared for it.
  ASSERT_TRUE(write_depfile(FileReads(), dir / "app.d.next", "app.kavb", inputs).has_value());
  dir.write("make_out.sh", "printf 'run\\n' >> runs.log\nprintf out > app.kavb\ncp app.d.next app.d\n");
  dir.write("build.ninja", "rule compile\n  command = sh make_out.sh\n  depfile = app.d\n  deps = gcc\n"
                           "build app.kavb: compile\n");
  const std::string ninja = "cd '" + dir.root().string() + "' && ninja > ninja.log 2>&1";
  const auto runs = [&] {
    std::ifstream in(dir / "runs.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  ASSERT_EQ(std::system(ninja.c_str()), 0) << depfile_text(dir / "ninja.log");
  EXPECT_EQ(runs(), 1);
  ASSERT_EQ(std::system(ninja.c_str()), 0);
  EXPECT_EQ(runs(), 1) << depfile_text(dir / "ninja.log");
  int expected = 1;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    // Input newer than the output, both in the past: the rerun's output is newer again.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(dir / "app.kavb", now - std::chrono::seconds(10));
    std::filesystem::last_write_time(dir / input, now - std::chrono::seconds(5));
    ASSERT_EQ(std::system(ninja.c_str()), 0) << depfile_text(dir / "ninja.log");
    EXPECT_EQ(runs(), ++expected);
    ASSERT_EQ(std::system(ninja.c_str()), 0);
    EXPECT_EQ(runs(), expected) << depfile_text(dir / "ninja.log");
  }
}

}  // namespace
}  // namespace kav
