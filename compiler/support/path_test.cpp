/*
 * Checks the path helpers with tables of inputs and wanted results, and folder creation with real
 * folders, files and links under a scratch root. The path tests work on text alone, so the names
 * in their tables need not exist on disk. Where the exact spelling of a result matters it is read
 * through native(), because the equality of std::filesystem::path ignores doubled separators and
 * would let a wrong spelling pass. The error tests come before the folder tests, which expect the
 * same Error values from refused system calls.
 */
#include "compiler/support/path.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <unistd.h>

#include <gtest/gtest.h>

#include "compiler/support/test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

TEST(PathComponents, SplitsLikeThePathsAreMeant) {
  using K = PathComponentKind;
  struct Case {
    std::string_view path;
    std::vector<PathComponent> want;
  };
  // Only the first "." of "././a/." leads the path, so the second and the trailing one drop out;
  // in "/./a" the root comes first, so its "." goes too. Names that merely begin with dots, such
  // as "..." and ".hidden", stay Normal.
  const Case cases[] = {
      {"", {}},
      {"/", {{K::RootDir, "/"}}},
      {"//a", {{K::RootDir, "/"}, {K::Normal, "a"}}},
      {"a//b/./c/", {{K::Normal, "a"}, {K::Normal, "b"}, {K::Normal, "c"}}},
      {"./a", {{K::CurDir, "."}, {K::Normal, "a"}}},
      {"././a/.", {{K::CurDir, "."}, {K::Normal, "a"}}},
      {".", {{K::CurDir, "."}}},
      {"/./a", {{K::RootDir, "/"}, {K::Normal, "a"}}},
      {"../a/..", {{K::ParentDir, ".."}, {K::Normal, "a"}, {K::ParentDir, ".."}}},
      {".hidden/...", {{K::Normal, ".hidden"}, {K::Normal, "..."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    // The components borrow from c.path, a view of a string literal, so they are still valid here;
    // their texts compare by bytes, not by address.
    EXPECT_EQ(path_components(c.path), c.want);
  }
}

TEST(PathEquality, ComparesComponents) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // "a/../b" must differ from "b": when `a` is a link, ".." leads to the parent of its target, so
  // text alone cannot cancel the pair.
  const Case cases[] = {
      {"a/b", "a/b", true},        {"a//b", "a/b", true},     {"a/./b", "a/b", true},
      {"a/b/", "a/b", true},       {"a/b/.", "a/b", true},    {"./a", "a", false},
      {"./a", "./a/", true},       {"/a", "a", false},        {"//a", "/a", true},
      {"a/../b", "b", false},      {"a/b", "a/c", false},     {"", ".", false},
      {"", "", true},              {"A", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(paths_equal(c.a, c.b), c.equal);
    // The order has to report equality for exactly the pairs paths_equal accepts, or sorting and
    // duplicate checks would disagree about which paths are the same.
    EXPECT_EQ(compare_paths(c.a, c.b) == 0, c.equal);
  }
}

TEST(PathEquality, EitherSeparatorSeparatesWhereAskedTo) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // In "a\\\\b\\", which is a, two backslashes, b and one more, the doubled and trailing
  // separators yield empty components that are skipped, leaving a and b.
  const Case cases[] = {
      {"a/b", "a/b", true},        {"a//b", "a/b", true},    {"a/./b", "a/b", true},
      {"a/b/", "a/b", true},       {"a\\b", "a/b", true},    {"a\\\\b\\", "a/b", true},
      {"A/b", "a/b", false},       {"a/b/c", "a/b", false},  {"/a/b", "a/b", false},
      {"a/../b", "b", false},      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(paths_equal_any_separator(c.a, c.b), c.equal);
  }
  EXPECT_FALSE(paths_equal("a\\b", "a/b"));  // the plain rule takes "\\" as a byte of a name
}

TEST(PathOrdering, ComponentsBeforeBytes) {
  // By components "a/b" sorts before "a-b" ("a" < "a-b"), unlike byte order.
  EXPECT_EQ(compare_paths("a/b", "a-b"), std::strong_ordering::less);
  // When one path runs out first it is the lesser, so a folder sorts ahead of what it holds.
  EXPECT_EQ(compare_paths("a", "a/b"), std::strong_ordering::less);
  EXPECT_EQ(compare_paths("/z", "a"), std::strong_ordering::less);    // root first
  EXPECT_EQ(compare_paths("./z", "../a"), std::strong_ordering::less);  // "." before ".."
  EXPECT_EQ(compare_paths("../z", "a"), std::strong_ordering::less);    // ".." before names
  // The first differing component decides, however many follow it: "b" against "a" settles this
  // before "c" is looked at.
  EXPECT_EQ(compare_paths("b", "a/c"), std::strong_ordering::greater);
}

TEST(PathParts, ParentNameExtensionStem) {
  struct Case {
    std::string_view path;
    std::optional<std::string> parent, name, extension, stem;
  };
  const auto none = std::nullopt;
  // An empty parent and no parent are different answers: "f" lies in an unnamed current folder,
  // while "/" has nothing above it. The parent keeps the spelling of what remains, so "a//b/./c"
  // gives "a//b", not "a/b". In "..." the last dot is not the first character, so it splits the
  // name into the stem ".." and an empty extension.
  const Case cases[] = {
      {"f", "", "f", none, "f"},
      {"dir/scene.json", "dir", "scene.json", "json", "scene"},
      {"/", none, none, none, none},
      {"", none, none, none, none},
      {"/a", "/", "a", none, "a"},
      {"a/b/", "a", "b", none, "b"},
      {"a//b/./c", "a//b", "c", none, "c"},
      {"./a", ".", "a", none, "a"},
      {".", "", none, none, none},
      {"a/..", "a", none, none, none},
      {"..", "", none, none, none},
      {".json", "", ".json", none, ".json"},  // a leading dot starts no extension
      {"dir/.config.yaml", "dir", ".config.yaml", "yaml", ".config"},
      {"a.", "", "a.", "", "a"},
      {"archive.tar.gz", "", "archive.tar.gz", "gz", "archive.tar"},
      {"...", "", "...", "", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    const auto parent = path_parent(c.path);
    // Presence is asserted first because the comparison below dereferences c.parent, which is
    // undefined if only `parent` holds a value.
    ASSERT_EQ(parent.has_value(), c.parent.has_value());
    if (parent) {
      EXPECT_EQ(parent->native(), *c.parent);
    }
    EXPECT_EQ(path_file_name(c.path), c.name);
    EXPECT_EQ(path_extension(c.path), c.extension);
    EXPECT_EQ(path_file_stem(c.path), c.stem);
  }
}

TEST(PathJoin, AddsOneSeparatorAndLetsAbsoluteWin) {
  struct Case {
    std::string_view base, tail, want;
  };
  // An empty base adds no separator, since "" and "b" would otherwise become the absolute "/b". An
  // empty tail still adds one, turning "a" into "a/".
  const Case cases[] = {
      {"a", "b", "a/b"},     {"a/", "b", "a/b"},   {"", "b", "b"},
      {"a", "/b", "/b"},     {"a", "", "a/"},       {"/", "b", "/b"},
      {"a", "b/c", "a/b/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.tail));
    EXPECT_EQ(join_path(c.base, c.tail).native(), c.want);
  }
  EXPECT_EQ(with_file_name("out/app.kavb", ".tmp").native(), "out/.tmp");
  EXPECT_EQ(with_file_name("app.kavb", "x").native(), "x");
  EXPECT_EQ(with_file_name("out/", "x").native(), "x");  // "out" is the file name here
  // The root has no file name to replace, so the name is appended to it.
  EXPECT_EQ(with_file_name("/", "x").native(), "/x");
}

TEST(PathJoin, APathWrittenInAFileIsJoinedOntoThatFilesFolder) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> base;
    std::string_view want;
  };
  // "main.json" has the empty parent and "/" has none; both fall back to ".", giving "./a.png".
  // "/main.json" does have a folder, the root, and so gives "/a.png".
  const Case cases[] = {
      {"img/a.png", "scenes/main.json", "scenes/img/a.png"},
      {"../img/a.png", "scenes/main.json", "scenes/../img/a.png"},  // not normalised
      {"a.png", "/p/scenes/main.json", "/p/scenes/a.png"},
      {"/abs/a.png", "scenes/main.json", "/abs/a.png"},  // an absolute path stands alone
      {"a.png", "main.json", "./a.png"},                  // no folder part: the current one
      {"a.png", std::nullopt, "./a.png"},
      {"a.png", "/main.json", "/a.png"},
      {"a.png", "/", "./a.png"},
      {"dot:1.png", "ui/main.json", "ui/dot:1.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + std::string(c.base.value_or("(none)")));
    const std::optional<std::filesystem::path> base =
        c.base ? std::optional<std::filesystem::path>(std::string(*c.base)) : std::nullopt;
    EXPECT_EQ(join_onto_base_folder(std::string(c.path), base).native(), c.want);
  }
}

// A path written in a file, as the user who named that file named it: the way scenes are named.
TEST(PathJoin, APathWrittenInAFileIsNamedFromTheFileAsNamed) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> base;
    std::string_view want;
  };
  // Unlike join_onto_base_folder, a base without a folder part leaves no "./" in front. For
  // "fonts//a.ttf/" in "proj/./g.json" the tidying covers the joined whole, so the dot from the
  // base and the extra slashes from the path both vanish.
  const Case cases[] = {
      {"font.ttf", "proj/g.json", "proj/font.ttf"},
      {"./font.ttf", "proj/g.json", "proj/font.ttf"},
      {"fonts//a.ttf/", "proj/./g.json", "proj/fonts/a.ttf"},
      {"../fonts/a.ttf", "proj/g.json", "proj/../fonts/a.ttf"},  // as paths compare: ".." stays
      {"font.ttf", "g.json", "font.ttf"},
      {"font.ttf", "./g.json", "font.ttf"},
      {"font.ttf", "/p/g.json", "/p/font.ttf"},
      {"/usr/a.ttf", "proj/g.json", "/usr/a.ttf"},  // an absolute path the user wrote stays
      {"font.ttf", std::nullopt, "font.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + std::string(c.base.value_or("(none)")));
    const std::optional<std::filesystem::path> base =
        c.base ? std::optional<std::filesystem::path>(std::string(*c.base)) : std::nullopt;
    EXPECT_EQ(path_as_named(std::string(c.path), base).native(), c.want);
  }
}

// A path written in a file, as that file names it: without "." components.
TEST(PathJoin, APathWrittenInAFileIsTidiedOfDotComponents) {
  // "./." loses both components and falls back to ".", because an empty path would no longer name
  // the folder. Doubled and trailing slashes go as well, but ".." stays.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"././gone.ttf", "gone.ttf"}, {"ui/./fonts/../a.ttf", "ui/fonts/../a.ttf"}, {"/fonts/./a.ttf", "/fonts/a.ttf"},
      {"fonts//a.ttf/", "fonts/a.ttf"}, {"./.", "."},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(tidy_path(std::string(path)).native(), want) << path;
    EXPECT_EQ(display_path_tidy(std::string(path)), want) << path;
  }
}

// An error made with the path a compile read shows the path the user named, in its own text
// and where the file layer's refusal starts with it; any other alternative is left alone.
TEST(PathDisplay, AnErrorsReadPathIsShownAsNamed) {
  // Has both `path` and an Error named `source`, so rename_detail_path changes the member and then
  // the message.
  struct Read {
    std::filesystem::path path;
    Error source;
  };
  // Has neither `path` nor `error`, so the visitor does nothing for it, even though its text looks
  // like a path.
  struct Other {
    std::string text;
  };
  const auto rename = [](const std::filesystem::path&) { return std::filesystem::path("pic.png"); };
  std::variant<Read, Other> refused =
      Read{"/p/ui/pic.png", Error{ErrorKind::Io, "/p/ui/pic.png is not a regular file", 0}};
  rename_detail_path(refused, rename);
  EXPECT_EQ(std::get<Read>(refused).path, "pic.png");
  EXPECT_EQ(std::get<Read>(refused).source.message, "pic.png is not a regular file");
  // A refusal that does not mention the path keeps its text.
  std::variant<Read, Other> missing = Read{"/p/pic.png", Error{ErrorKind::NotFound, "No such file (os error 2)", 2}};
  rename_detail_path(missing, rename);
  EXPECT_EQ(std::get<Read>(missing).source.message, "No such file (os error 2)");
  std::variant<Read, Other> other = Other{"/p/pic.png"};
  rename_detail_path(other, rename);
  EXPECT_EQ(std::get<Other>(other).text, "/p/pic.png");
}

TEST(PathDisplay, ReplacesInvalidSequences) {
  EXPECT_EQ(display_path("dir/sc\xC3\xA9ne.json"), "dir/sc\xC3\xA9ne.json");
  // 0xFF never occurs in valid UTF-8, so that one byte becomes the three bytes of U+FFFD; the
  // valid pair C3 A9 above passes unchanged.
  EXPECT_EQ(display_path("dir/bad\xFF.json"), "dir/bad\xEF\xBF\xBD.json");
}

TEST(OsError, CarriesNumberAndKind) {
  // The wanted text is taken from strerror because its wording depends on the C library and
  // locale.
  const std::string want_text = std::string(std::strerror(ENOENT)) + " (os error 2)";
  EXPECT_EQ(os_error_text(ENOENT), want_text);
  EXPECT_EQ(error_from_errno(ENOENT), (Error{ErrorKind::NotFound, want_text, ENOENT}));
  // Codes other than ENOENT share the kind Io, so os_error is what tells them apart.
  const Error denied = error_from_errno(EACCES);
  EXPECT_EQ(denied.kind, ErrorKind::Io);
  EXPECT_EQ(denied.os_error, EACCES);
  EXPECT_TRUE(denied.message.ends_with(" (os error " + std::to_string(EACCES) + ")"));
}

class CreateDirAll : public ::testing::Test {
 protected:
  testing::TempDir scratch_;
  // Must stay declared after scratch_: members are initialised in declaration order, and this one
  // reads scratch_.
  fs::path root_ = scratch_.root();
};

TEST_F(CreateDirAll, MakesMissingAncestorsAndAcceptsExisting) {
  const fs::path deep = root_ / "a" / "b" / "c";
  ASSERT_TRUE(create_dir_all(deep).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(create_dir_all(deep).has_value());
  // Appending "" adds a trailing separator, which must not count as one more folder to make.
  EXPECT_TRUE(create_dir_all(root_ / "a" / "b" / "c" / "").has_value());
  EXPECT_TRUE(create_dir_all("").has_value());  // nothing to do
}

// A link where a folder is wanted whose target is not made yet is followed as a write through
// it would follow it: its target is made (from the link's own folder, through further links),
// and taken away again with the others made. A loop of links is refused as one.
TEST_F(CreateDirAll, MakesTheFolderALinkNamesWhenItIsNotMadeYet) {
  // All three links dangle at first. `inl` leads to p/sub/newdir, relative to its own folder;
  // `chain` goes through `hop` to the absolute far/end, whose parent is missing too.
  fs::create_directories(root_ / "p");
  fs::create_symlink("sub/newdir", root_ / "p" / "inl");
  fs::create_symlink("../p/hop", root_ / "p" / "chain");
  fs::create_symlink(root_ / "far" / "end", root_ / "p" / "hop");
  const auto made = create_missing_dirs(root_ / "p" / "inl" / "scene0");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  // Folders made for the link's target are listed where they really lie, while scene0 keeps the
  // path through the link that the caller gave. `sub` precedes `newdir` because it had to exist
  // first.
  EXPECT_EQ(*made, (std::vector<fs::path>{root_ / "p" / "sub", root_ / "p" / "sub" / "newdir",
                                          root_ / "p" / "inl" / "scene0"}));
  EXPECT_TRUE(fs::is_directory(root_ / "p" / "sub" / "newdir" / "scene0"));
  EXPECT_TRUE(fs::is_symlink(root_ / "p" / "inl"));
  ASSERT_TRUE(create_dir_all(root_ / "p" / "chain").has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "far" / "end"));
  // Removal runs from the back of the list: scene0, then newdir, then sub, so each is empty when
  // its turn comes. The link itself was not made by the call and is not listed.
  remove_made_dirs(*made);
  EXPECT_FALSE(fs::exists(root_ / "p" / "sub"));

  fs::create_symlink("lp2", root_ / "p" / "lp1");
  fs::create_symlink("lp1", root_ / "p" / "lp2");
  // One path ends in the loop and the other has it in an ancestor; both must end in ELOOP instead
  // of being followed forever.
  for (const fs::path& looped : {root_ / "p" / "lp1", root_ / "p" / "lp2" / "inner"}) {
    SCOPED_TRACE(looped.string());
    const auto refused = create_dir_all(looped);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), error_from_errno(ELOOP));
  }
}

TEST_F(CreateDirAll, RefusesAFileInTheWay) {
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the calls below.
  std::ofstream(root_ / "file") << "x";
  const auto under_file = create_dir_all(root_ / "file" / "sub");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().kind, ErrorKind::Io);
  EXPECT_EQ(under_file.error().os_error, ENOTDIR);
  // Here the file is the last component, so the name is already taken (EEXIST); above it stood
  // where a parent folder was needed (ENOTDIR).
  const auto onto_file = create_dir_all(root_ / "file");
  ASSERT_FALSE(onto_file.has_value());
  EXPECT_EQ(onto_file.error().os_error, EEXIST);
}

}  // namespace
}  // namespace kav
