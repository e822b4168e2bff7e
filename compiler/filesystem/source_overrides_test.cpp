/*
 * Checks which reads an override text answers and under which keys it is found. Most tests turn a
 * SourceList into a map with build_source_overrides, give it to a FileReads through
 * with_overrides, and read paths back. Whole-file reads take the text first; prefix and head
 * reads, metadata and listings pass it by. For files on disk named by relative paths, the working
 * folder must be set before the map is built, since canonical keys are worked out then.
 */
#include "compiler/filesystem/source_overrides.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/filesystem/resolve_path.h"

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
  {
    // One entry gives two keys here: the canonical path, which exists because the file is on disk,
    // and scenes/a.json as written.
    const FileReads reads = FileReads().with_overrides(build_source_overrides(sources));
    // The first three forms share the key scenes/a.json, as inner dots and doubled slashes drop
    // out of it; the absolute ones are found through the canonical key.
    for (const std::filesystem::path& form :
         {std::filesystem::path("scenes/a.json"), std::filesystem::path("scenes/./a.json"),
          std::filesystem::path("scenes//a.json"), dir / "scenes/a.json",
          dir / "scenes/../scenes/a.json"}) {
      SCOPED_TRACE(form.native());
      EXPECT_EQ(fs_read_to_string(reads, form), "localised");
      EXPECT_EQ(text_of(*fs_read(reads, form)), "localised");
      EXPECT_EQ(source_override_lookup(reads, form), "localised");
    }
    // Prefix and head reads, metadata and fingerprints see the real file.
    EXPECT_EQ(text_of(*fs_read_prefix(reads, "scenes/a.json", 100)), "on disk");
    // The override has 9 bytes and starts with 'l', the file has 7 and starts with 'o', so this
    // byte and the lengths below tell which was read.
    std::array<std::uint8_t, 2> head{};
    ASSERT_EQ(fs_read_head(reads, "scenes/a.json", head), 2u);
    EXPECT_EQ(head[0], 'o');
    EXPECT_EQ(fs_metadata(reads, "scenes/a.json")->len(), 7u);
    EXPECT_EQ(fingerprint_asset(reads, "scenes/a.json")->len, 7u);
  }
  const FileReads reads;
  EXPECT_EQ(fs_read_to_string(reads, "scenes/a.json"), "on disk");
  EXPECT_FALSE(source_override_lookup(reads, "scenes/a.json").has_value());
}

TEST(SourceOverrides, MissingFileIsFoundOnlyUnderItsOwnComponents) {
  TempDir dir;
  WorkingDirectory cwd(dir.root());
  const SourceList sources{{"gone/a.json", "text"}};
  const FileReads reads = FileReads().with_overrides(build_source_overrides(sources));
  EXPECT_EQ(fs_read_to_string(reads, "gone/a.json"), "text");
  EXPECT_EQ(fs_read_to_string(reads, "gone//a.json/"), "text");
  // A leading "./" is a component of its own, and a file missing from the disk has no canonical
  // path to join the spellings, so neither this nor the absolute form finds the text.
  EXPECT_FALSE(fs_read_to_string(reads, "./gone/a.json").has_value());
  EXPECT_FALSE(fs_read_to_string(reads, dir / "gone/a.json").has_value());
}

TEST(SourceOverrides, OnlyWholeFileReadsSeeThem) {
  TempDir dir;
  WorkingDirectory cwd(dir.root());
  // Neither path exists on disk at first, so NotFound below shows that a call passed the map by.
  // The folder "out" is made later, under an override of the same path.
  const SourceList sources{{"virtual.json", "text"}, {"out", "not a directory"}};
  {
    const FileReads reads = FileReads().with_overrides(build_source_overrides(sources));
    EXPECT_EQ(fs_read_to_string(reads, "virtual.json"), "text");
    EXPECT_EQ(fs_read_prefix(reads, "virtual.json", 4).error().kind, ErrorKind::NotFound);
    std::array<std::uint8_t, 4> head{};
    EXPECT_EQ(fs_read_head(reads, "virtual.json", head).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_metadata(reads, "virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_symlink_metadata(reads, "virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_canonicalize(reads, "virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fingerprint_asset(reads, "virtual.json").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(fs_read_dir(reads, "out").error().kind, ErrorKind::NotFound);
    dir.write("out/x.h", "written");
    EXPECT_EQ(fs_read_dir(reads, "out")->size(), 1u);
  }
  const FileReads reads;
  EXPECT_EQ(fs_read_to_string(reads, dir / "out/x.h"), "written");
}

TEST(SourceOverrides, LaterEntryInPathOrderOwnsTheCanonicalKey) {
  TempDir dir;
  dir.write("a.json", "disk");
  WorkingDirectory cwd(dir.root());
  // "./a.json" sorts before "a.json", so "a.json" supplies the canonical text.
  const SourceList sources{{"a.json", "second"}, {"./a.json", "first"}};
  {
    // For ./a.json the canonical key gets "first", then for a.json it gets "second". Each spelling
    // also keeps its text under its own key, which a lookup tries before the canonical one.
    const FileReads reads = FileReads().with_overrides(build_source_overrides(sources));
    EXPECT_EQ(fs_read_to_string(reads, dir / "a.json"), "second");
    EXPECT_EQ(fs_read_to_string(reads, "./a.json"), "first");
    EXPECT_EQ(fs_read_to_string(reads, "a.json"), "second");
  }
  // An absolute path sorts before every relative one, so the relative entry
  // is applied last and replaces the absolute entry's text for the file.
  const SourceList mixed{{"a.json", "relative"}, {dir / "a.json", "absolute"}};
  // The reads below show a replacement only if the absolute entry comes first: its text is stored
  // under the file's key, then overwritten by the relative entry's.
  EXPECT_EQ(mixed.begin()->first, dir / "a.json");
  const FileReads reads = FileReads().with_overrides(build_source_overrides(mixed));
  EXPECT_EQ(fs_read_to_string(reads, dir / "a.json"), "relative");
  EXPECT_EQ(fs_read_to_string(reads, "a.json"), "relative");
}

TEST(SourceOverrides, SourceListOrdersPathsByComponent) {
  // The root sorts before ".", that before "..", and names come last. a/b precedes a-b because its
  // first component, a, is a prefix of a-b; as whole strings they would swap, since '-' sorts
  // before '/'.
  const SourceList sources{{"b", "1"}, {"a/b", "2"}, {"a-b", "3"}, {"../z", "4"},
                           {"./z", "5"}, {"/z", "6"},  {"a/./b/", "7"}};
  std::vector<std::string> order;
  for (const auto& [path, text] : sources) order.push_back(path.native() + "=" + text);
  // "a/./b/" is the key "a/b": the later insertion keeps the first text.
  EXPECT_EQ(order, (std::vector<std::string>{"/z=6", "./z=5", "../z=4", "a/b=2", "a-b=3", "b=1"}));
}

TEST(SourceOverrides, ComeBeforeTheWorkspace) {
  const SourceList sources{{"a.json", "override"}};
  const FileReads reads = FileReads(testing::make_workspace({{"/project/a.json", "workspace"}}))
                              .with_overrides(build_source_overrides(sources));
  // The relative path hits the override. The full virtual path on the next line is another key,
  // and with no such file on disk no canonical form links the two, so the workspace answers.
  EXPECT_EQ(fs_read_to_string(reads, "a.json"), "override");
  EXPECT_EQ(fs_read_to_string(reads, "/project/a.json"), "workspace");
  EXPECT_EQ(text_of(*fs_read_prefix(reads, "a.json", 99)), "workspace");
  EXPECT_EQ(fs_read_to_string(reads, "b.json").error().message, "project file not found: /project/b.json");
}

// Texts given to derived reads replace those of the reads they come from, which keep theirs;
// the files as written are read through reads without any.
TEST(SourceOverrides, DerivedReadsReplaceTheTextsAndLeaveTheirOriginal) {
  const FileReads outer = FileReads().with_overrides(build_source_overrides({{"x.json", "outer"}}));
  const FileReads inner = outer.with_overrides(build_source_overrides({{"y.json", "inner"}}));
  EXPECT_EQ(source_override_lookup(inner, "y.json"), "inner");
  EXPECT_FALSE(source_override_lookup(inner, "x.json").has_value());  // not merged
  EXPECT_EQ(source_override_lookup(outer, "x.json"), "outer");
  EXPECT_FALSE(source_override_lookup(outer, "y.json").has_value());
  EXPECT_FALSE(source_override_lookup(outer.as_written(), "x.json").has_value());
  // Reads without overrides hold a null pointer, not an empty map; source_override_lookup returns
  // early on it.
  EXPECT_EQ(outer.as_written().overrides(), nullptr);
  EXPECT_FALSE(source_override_lookup(FileReads(), "x.json").has_value());
}

TEST(SourceOverrides, WithOverridesReplacesTheMapAndAsWrittenDropsIt) {
  SourceOverrides first;
  first.insert("a", "1");
  const FileReads none;
  EXPECT_EQ(none.overrides(), nullptr);
  const FileReads one = none.with_overrides(first);
  SourceOverrides second;
  second.insert("a", "2");
  const FileReads two = one.with_overrides(second);
  EXPECT_EQ(source_override_lookup(two, "a"), "2");
  EXPECT_EQ(source_override_lookup(one, "a"), "1");
  EXPECT_FALSE(source_override_lookup(two.as_written(), "a").has_value());
}

TEST(SourceOverrides, KeysCompareComponentWise) {
  SourceOverrides map;
  map.insert("scenes/./a.json", "one");
  map.insert("scenes//a.json/", "two");
  map.insert("./scenes/a.json", "three");
  map.insert("/abs/a.json", "four");
  // Four inserts leave three keys: the first two both reduce to scenes/a.json, where the later
  // text replaces the earlier, while the leading "./" keeps the third apart.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(*map.find("scenes/a.json"), "two");
  EXPECT_EQ(*map.find("./scenes/a.json"), "three");
  EXPECT_EQ(*map.find("//abs/./a.json"), "four");
  EXPECT_EQ(map.find("abs/a.json"), nullptr);
}

}  // namespace
}  // namespace kav
