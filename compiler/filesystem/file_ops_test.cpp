/*
 * Checks the file operations against their three possible sources: source overrides, a virtual
 * workspace in memory and the operating system. The first test runs each operation over the four
 * combinations of workspace and overrides, to pin down which source answers. The workspace tests
 * then cover path normalising, refusals, listings and decoding errors, and the disk tests cover
 * buffer sizes, system errors and links. Disk tests build their files in a TempDir and, where
 * relative paths matter, move the working directory there. Expected errors are compared whole,
 * message included, except for system failures, where kind and number are checked.
 */
#include "compiler/filesystem/filesystem.h"

#include <array>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using testing::bytes_of;
using testing::error_of;
using testing::make_workspace;
using testing::TempDir;
using testing::text_of;

// The last member is the system error number. It is 0 for errors the file layer makes itself, so
// comparing whole errors also proves that no system number slipped in.
Error io(ErrorKind kind, std::string message) { return Error{kind, std::move(message), 0}; }

// Takes the normalised path, because that is what the message must show whatever spelling the
// operation was given.
Error not_found(std::string_view path) {
  return io(ErrorKind::NotFound, "project file not found: " + std::string(path));
}

const Error kEscapes = io(ErrorKind::InvalidInput, "project path escapes its root");

// ---- Every source ------------------------------------------------------------

TEST(FileLayer, EachOperationAnswersFromOverridesWorkspaceOrDisk) {
  TempDir dir;
  // The three contents differ in length as well as text: "disk!" has 5 bytes, "override" 8 and
  // "workspace" 9. A length or fingerprint from the wrong source therefore cannot pass by chance.
  dir.write("a.json", "disk!");
  // The operations below use the relative name "a.json", which reaches the file on disk only while
  // the working directory is the temporary one.
  testing::WorkingDirectory cwd(dir.root());
  struct Setup {
    std::string name;
    bool workspace;
    bool overrides;
    std::string whole;  // what whole-file reads see
    std::string real;   // what every other operation sees
    std::filesystem::path canonical;
    std::filesystem::path listed;
  };
  // Whole-file reads and the other operations have separate expected texts, because only the
  // former see an override. The listed path differs from the canonical one on disk: listing "."
  // joins the name onto "." and gives "./a.json".
  const Setup setups[] = {
      {"disk", false, false, "disk!", "disk!", dir / "a.json", "./a.json"},
      {"disk with overrides", false, true, "override", "disk!", dir / "a.json", "./a.json"},
      {"workspace", true, false, "workspace", "workspace", "/project/a.json", "/project/a.json"},
      {"workspace with overrides", true, true, "override", "workspace", "/project/a.json",
       "/project/a.json"},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    FileReads reads;
    // The workspace has to be set before the overrides are added. This assignment replaces `reads`
    // entirely and would drop overrides attached earlier.
    if (s.workspace) reads = FileReads(make_workspace({{"/project/a.json", "workspace"}}));
    if (s.overrides) reads = reads.with_overrides(build_source_overrides({{"a.json", "override"}}));

    EXPECT_EQ(text_of(*fs_read(reads, "a.json")), s.whole);
    EXPECT_EQ(fs_read_to_string(reads, "a.json"), s.whole);
    EXPECT_EQ(text_of((*read_tracked_file(reads, "a.json"))->bytes), s.whole);
    // From here on the override must not show: with both sources present, four bytes of prefix are
    // "work" and not "over".
    EXPECT_EQ(text_of(*fs_read_prefix(reads, "a.json", 4)), s.real.substr(0, 4));
    // Sixteen bytes exceed the longest content, so the count returned is the file's length and not
    // the size of the buffer.
    std::array<std::uint8_t, 16> head{};
    ASSERT_EQ(fs_read_head(reads, "a.json", head), s.real.size());
    EXPECT_EQ(std::string(head.begin(), head.begin() + s.real.size()), s.real);
    EXPECT_EQ(fs_metadata(reads, "a.json")->len(), s.real.size());
    EXPECT_EQ(fs_symlink_metadata(reads, "a.json")->len(), s.real.size());
    EXPECT_EQ(fs_canonicalize(reads, "a.json"), s.canonical);
    EXPECT_EQ(canonicalize_or_keep(reads, "a.json"), s.canonical);
    // The fingerprint is taken from the stored or on-disk content, so it stays the same when an
    // override stands in for the file.
    EXPECT_EQ(fingerprint_asset(reads, "a.json"), (FileFingerprint{s.real.size(), crc32(s.real)}));
    auto listing = fs_read_dir(reads, ".");
    ASSERT_TRUE(listing.has_value());
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ((*listing)[0]->path, s.listed);
    EXPECT_TRUE((*listing)[0]->is_file);
  }
}

// ---- Workspace branch --------------------------------------------------------

TEST(WorkspaceFiles, ReadsEveryFormOfOnePathAndNamesTheMissingOne) {
  const FileReads reads(make_workspace({{"/project/a.json", "{}"}}));
  // A relative name, an absolute one, one with a backslash and one with a parent step all
  // normalise to "/project/a.json". In the last, "x" need not exist, since the step is resolved on
  // the name alone.
  for (const char* form : {"a.json", "/project/a.json", ".\\a.json", "x/../a.json"}) {
    SCOPED_TRACE(form);
    auto bytes = fs_read(reads, form);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(text_of(*bytes), "{}");
    EXPECT_EQ(fs_read_to_string(reads, form), "{}");
  }
  EXPECT_EQ(fs_read(reads, "/project/b.json").error(), not_found("/project/b.json"));
  // The backslash counts as a separator, so the error names a file in a folder "sub" and not a
  // file with a backslash in its name.
  EXPECT_EQ(fs_read_to_string(reads, "sub\\b.json").error(), not_found("/project/sub/b.json"));
  EXPECT_EQ(fs_read(reads, "../a.json").error(),
            io(ErrorKind::InvalidInput, "project path escapes its root"));
  EXPECT_EQ(fs_read(reads, "/etc/passwd").error(),
            io(ErrorKind::InvalidInput, "project path escapes its root"));
}

TEST(WorkspaceFiles, EveryOperationRefusesPathsOutsideTheProjectAndChangesNothing) {
  auto workspace = make_workspace({{"/project/a.json", "{}"}});
  // The output root is recorded as a directory so that the check at the end can show the set
  // unchanged, not merely empty.
  workspace->directories.insert("/__kavc_output");
  const FileReads reads(workspace);
  using Operation = std::function<std::optional<Error>(const std::filesystem::path&)>;
  // The operations return different result types. Reducing each to an optional error lets one loop
  // compare them, and a call that wrongly succeeds gives no error and so fails the comparison.
  const std::pair<std::string_view, Operation> operations[] = {
      {"fs_read", [&](const auto& p) { return error_of(fs_read(reads, p)); }},
      {"fs_read_to_string", [&](const auto& p) { return error_of(fs_read_to_string(reads, p)); }},
      {"fs_read_prefix", [&](const auto& p) { return error_of(fs_read_prefix(reads, p, 4)); }},
      {"fs_read_head",
       [&](const auto& p) {
         std::array<std::uint8_t, 16> head{};
         return error_of(fs_read_head(reads, p, head));
       }},
      {"fs_read_dir", [&](const auto& p) { return error_of(fs_read_dir(reads, p)); }},
      {"fs_metadata", [&](const auto& p) { return error_of(fs_metadata(reads, p)); }},
      {"fs_symlink_metadata", [&](const auto& p) { return error_of(fs_symlink_metadata(reads, p)); }},
      {"fs_canonicalize", [&](const auto& p) { return error_of(fs_canonicalize(reads, p)); }},
      {"fingerprint_asset", [&](const auto& p) { return error_of(fingerprint_asset(reads, p)); }},
      {"read_tracked_file", [&](const auto& p) { return error_of(read_tracked_file(reads, p)); }},
  };
  // The refusals are of four kinds: leaving the root, a drive prefix, bytes that are not UTF-8 and
  // excessive length. "/project/../__kavc_output/../../x" passes through both known roots and
  // still has to be refused for where it ends.
  const std::pair<std::string, Error> paths[] = {
      {"../a.json", kEscapes},
      {"a\\..\\..\\a.json", kEscapes},
      {"/project/../__kavc_output/../../x", kEscapes},
      {"/etc/passwd", kEscapes},
      {"/", kEscapes},
      {"C:/project/a.json", io(ErrorKind::InvalidInput, "project paths must use portable '/' separators")},
      {"bad\xFF.json", io(ErrorKind::InvalidInput, "project paths must be UTF-8")},
      {"/__kavc_output/" + std::string(4097, 'x'),
       io(ErrorKind::InvalidInput, "project paths must be at most 4096 bytes")},
  };
  for (const auto& [path, want] : paths) {
    for (const auto& [name, operation] : operations) {
      // The path is cut to 40 characters because one of them is over 4096 bytes long and would
      // swamp the trace.
      SCOPED_TRACE(std::string(name) + " " + path.substr(0, 40));
      EXPECT_EQ(operation(path), want);
    }
  }
  // The same workspace served every call above, so these checks show that a refused path created
  // no output, directory or input along the way.
  EXPECT_TRUE(workspace->outputs.empty());
  EXPECT_EQ(workspace->directories, (std::set<std::string, VirtualPathLess>{"/__kavc_output"}));
  EXPECT_EQ(workspace->inputs.size(), 1u);
}

TEST(WorkspaceFiles, EmptyMissingAndDirectoryPathsGiveTheirErrors) {
  auto workspace = make_workspace({{"/project/a.json", "{}"}, {"/project/scenes/b.json", "[]"}});
  // Both directories are recorded with no file in them, so a read of "gen" meets a path that
  // exists as a directory but has no stored bytes.
  workspace->directories.insert("/__kavc_output/gen");
  workspace->directories.insert("/__kavc_output");
  const FileReads reads(workspace);
  std::array<std::uint8_t, 16> head{};
  struct Case {
    std::string_view name;
    std::optional<Error> got;
    Error want;
  };
  // The calls run while this array is built; the loop afterwards only compares. Prefix reads with
  // limit 0 are included because asking for no bytes must still fail on a directory.
  const Case cases[] = {
      // The empty path is the project directory itself, which holds no bytes.
      {"read empty", error_of(fs_read(reads, "")), not_found("/project")},
      {"text empty", error_of(fs_read_to_string(reads, "")), not_found("/project")},
      {"fingerprint empty", error_of(fingerprint_asset(reads, "")), not_found("/project")},
      // A directory where a file is expected is no stored file.
      {"read directory", error_of(fs_read(reads, "scenes")), not_found("/project/scenes")},
      {"text directory", error_of(fs_read_to_string(reads, "scenes/")), not_found("/project/scenes")},
      {"prefix directory", error_of(fs_read_prefix(reads, "scenes", 0)), not_found("/project/scenes")},
      {"head directory", error_of(fs_read_head(reads, "./scenes", head)), not_found("/project/scenes")},
      {"fingerprint directory", error_of(fingerprint_asset(reads, "scenes")), not_found("/project/scenes")},
      {"tracked directory", error_of(read_tracked_file(reads, "scenes")), not_found("/project/scenes")},
      {"read output directory", error_of(fs_read(reads, "/__kavc_output/gen")),
       not_found("/__kavc_output/gen")},
      {"list a file", error_of(fs_read_dir(reads, "scenes/b.json")),
       io(ErrorKind::InvalidInput, "not a directory")},
      // Missing files and folders.
      {"read missing", error_of(fs_read(reads, "scenes/c.json")), not_found("/project/scenes/c.json")},
      {"metadata missing", error_of(fs_metadata(reads, "c")), not_found("/project/c")},
      {"link metadata missing", error_of(fs_symlink_metadata(reads, "c")), not_found("/project/c")},
      {"list missing", error_of(fs_read_dir(reads, "/__kavc_output/nope")),
       not_found("/__kavc_output/nope")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // None of the failed calls may have stored anything: the outputs stay empty, the two recorded
  // directories remain the only ones and the input keeps its text.
  EXPECT_TRUE(workspace->outputs.empty());
  EXPECT_EQ(workspace->directories.size(), 2u);
  EXPECT_EQ(text_of(workspace->inputs.at("/project/a.json")), "{}");
  // The empty path itself names the project directory.
  EXPECT_TRUE(fs_metadata(reads, "")->is_dir());
  EXPECT_EQ(fs_canonicalize(reads, ""), std::filesystem::path("/project"));
  // The two children are "a.json" and "scenes"; the file inside "scenes" adds no third entry.
  EXPECT_EQ(fs_read_dir(reads, "")->size(), 2u);
}

TEST(WorkspaceFiles, NeverReachTheDiskOrFollowItsLinks) {
  TempDir outside;
  outside.write("secret.json", "outside");
  TempDir project;
  project.write("disk.json", "disk only");
  // Both links lead to targets that exist, so an operation that fell through to the disk would
  // succeed and be noticed, instead of failing for an unrelated reason.
  std::filesystem::create_symlink(outside / "secret.json", project / "link.json");
  std::filesystem::create_directory_symlink(outside.root(), project / "linkdir");
  testing::WorkingDirectory cwd(project.root());
  // The workspace stores a file under the same name as the link on disk. With the working
  // directory in `project`, a relative read could reach either, and the text tells which one
  // answered.
  auto workspace = make_workspace({{"/project/link.json", "in memory"}});
  const FileReads reads(workspace);

  EXPECT_EQ(fs_read_to_string(reads, "link.json"), "in memory");
  EXPECT_TRUE(fs_symlink_metadata(reads, "link.json")->is_file());  // a stored file, no link
  EXPECT_EQ(fs_canonicalize(reads, "link.json"), std::filesystem::path("/project/link.json"));
  EXPECT_EQ(fs_read(reads, "disk.json").error(), not_found("/project/disk.json"));
  EXPECT_EQ(fs_read(reads, "linkdir/secret.json").error(), not_found("/project/linkdir/secret.json"));
  EXPECT_EQ(fingerprint_asset(reads, "linkdir/secret.json").error(),
            not_found("/project/linkdir/secret.json"));
  EXPECT_EQ(fs_metadata(reads, "linkdir").error(), not_found("/project/linkdir"));
  // An absolute path into the temporary folder lies outside the virtual roots, so it is refused as
  // escaping and not reported as missing, although the file is there on disk.
  EXPECT_EQ(fs_read(reads, outside / "secret.json").error(), kEscapes);
  EXPECT_EQ(fs_read(reads, project / "link.json").error(), kEscapes);
  auto listing = fs_read_dir(reads, ".");
  ASSERT_TRUE(listing.has_value());
  ASSERT_EQ(listing->size(), 1u);
  EXPECT_EQ((*listing)[0]->path, "/project/link.json");
  // Counts what is really on disk: "disk.json", "link.json" and "linkdir". The number is still 3,
  // so the workspace calls left no file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(project.root()),
                          std::filesystem::directory_iterator()),
            3);
}

TEST(WorkspaceFiles, OutputsAreReadAfterInputs) {
  auto workspace = make_workspace({});
  // The path is absent from the inputs, so the lookup has to go on to the outputs to find it.
  workspace->outputs.emplace("/__kavc_output/x.h", bytes_of("out"));
  const FileReads reads(workspace);
  EXPECT_EQ(fs_read_to_string(reads, "/__kavc_output/x.h"), "out");
  // Two bytes of room for a three-byte file: the head read fills the buffer and returns 2 instead
  // of failing.
  std::array<std::uint8_t, 2> head{};
  EXPECT_EQ(fs_read_head(reads, "/__kavc_output/x.h", head), 2u);
  EXPECT_EQ(text_of(*fs_read_prefix(reads, "/__kavc_output/x.h", 10)), "out");
}

TEST(WorkspaceFiles, TextReadRefusesInvalidUtf8) {
  // The literal is split before "c" because a hex escape takes every hex digit that follows, and
  // "\xFFc" would be read as one escape. The three files hold a byte that can start nothing, a
  // sequence cut off by the end of the file, and a sequence broken by an ordinary letter.
  const FileReads reads(make_workspace({{"/project/bad.json", "ab\xFF" "c"},
                                       {"/project/cut.json", "ab\xE2\x82"},
                                       {"/project/mid.json", "\xE2\x82z"}}));
  EXPECT_EQ(fs_read_to_string(reads, "bad.json").error(),
            io(ErrorKind::InvalidData, "invalid utf-8 sequence of 1 bytes from index 2"));
  // E2 opens a three-byte sequence and 82 continues it, so at the end of the file the text is
  // incomplete, not invalid. In "mid.json" the same two bytes are followed by "z", which makes
  // them an invalid sequence of 2 bytes.
  EXPECT_EQ(fs_read_to_string(reads, "cut.json").error(),
            io(ErrorKind::InvalidData, "incomplete utf-8 byte sequence from index 2"));
  EXPECT_EQ(fs_read_to_string(reads, "mid.json").error(),
            io(ErrorKind::InvalidData, "invalid utf-8 sequence of 2 bytes from index 0"));
  // The byte read does no decoding, so the file that the text read refuses comes back with its 4
  // bytes.
  EXPECT_EQ(fs_read(reads, "bad.json")->size(), 4u);
}

TEST(WorkspaceFiles, PrefixAndHeadReads) {
  const FileReads reads(make_workspace({{"/project/a.bin", "0123456789"}}));
  EXPECT_EQ(text_of(*fs_read_prefix(reads, "a.bin", 4)), "0123");
  // One more than the 10 bytes stored: a limit past the end is no error and gives the whole file.
  EXPECT_EQ(text_of(*fs_read_prefix(reads, "a.bin", 11)), "0123456789");
  EXPECT_TRUE(fs_read_prefix(reads, "a.bin", 0)->empty());
  // With limit 0 a present file gives an empty result and a missing one an error, so even an empty
  // prefix tells whether the file exists.
  EXPECT_EQ(fs_read_prefix(reads, "b.bin", 0).error(), not_found("/project/b.bin"));

  std::array<std::uint8_t, 16> head{};
  EXPECT_EQ(fs_read_head(reads, "a.bin", head), 10u);
  EXPECT_EQ(std::string(head.begin(), head.begin() + 10), "0123456789");
  std::array<std::uint8_t, 3> small{};
  EXPECT_EQ(fs_read_head(reads, "a.bin", small), 3u);
  EXPECT_EQ(fs_read_head(reads, "b.bin", small).error(), not_found("/project/b.bin"));
}

TEST(WorkspaceFiles, ListsChildrenInPathOrder) {
  // The two files below "a" must fold into a single child, which is marked as no file because
  // neither key is "/project/a" itself. The neighbour "a-b.json" begins with the same letter and
  // must not be taken for part of that folder.
  auto workspace = make_workspace(
      {{"/project/z.json", "z"}, {"/project/a/b.json", "b"}, {"/project/a/c.json", "c"},
       {"/project/a-b.json", "ab"}});
  workspace->outputs.emplace("/__kavc_output/gen/x.h", bytes_of("x"));
  // A recorded directory can be listed, but the listing of its parent is built from the stored
  // files alone, so "empty" does not appear there.
  workspace->directories.insert("/__kavc_output/empty");
  const FileReads reads(workspace);

  auto entries = fs_read_dir(reads, "/project");
  ASSERT_TRUE(entries.has_value());
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& entry : *entries) {
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->is_virtual);
    got.emplace_back(entry->path.native(), entry->is_file);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"/project/a", false}, {"/project/a-b.json", true}, {"/project/z.json", true}}));

  auto sub = fs_read_dir(reads, "a");
  ASSERT_TRUE(sub.has_value());
  ASSERT_EQ(sub->size(), 2u);
  EXPECT_EQ((*sub)[0]->path, "/project/a/b.json");

  // A recorded directory with nothing stored in it lists empty and is no child.
  auto output_root = fs_read_dir(reads, "/__kavc_output");
  ASSERT_TRUE(output_root.has_value());
  ASSERT_EQ(output_root->size(), 1u);
  EXPECT_EQ((*output_root)[0]->path, "/__kavc_output/gen");
  EXPECT_TRUE(fs_read_dir(reads, "/__kavc_output/empty")->empty());

  EXPECT_EQ(fs_read_dir(reads, "z.json").error(), io(ErrorKind::InvalidInput, "not a directory"));
  EXPECT_EQ(fs_read_dir(reads, "missing").error(), not_found("/project/missing"));
}

TEST(WorkspaceFiles, JsonFilesOfAListingKeepListingOrder) {
  // Each name tries one rule: "a.JSON" has the wrong case, "c.json.bak" another last extension,
  // and ".json" is a bare dotted name without an extension. "d.json" is a folder, known only
  // through the file stored in it.
  const FileReads reads(make_workspace({{"/project/components/b.json", ""},
                                       {"/project/components/a.JSON", ""},
                                       {"/project/components/c.json.bak", ""},
                                       {"/project/components/.json", ""},
                                       {"/project/components/sub/x.json", ""},
                                       {"/project/components/d.json/y", ""},
                                       {"/project/components/a.json", ""}}));
  auto entries = fs_read_dir(reads, "components");
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> json;
  for (const auto& entry : *entries) {
    if (auto path = json_entry_path(entry)) json.push_back(path->native());
  }
  // Only the extension counts: the folder d.json is kept as well.
  EXPECT_EQ(json, (std::vector<std::string>{"/project/components/a.json",
                                            "/project/components/b.json",
                                            "/project/components/d.json"}));
}

TEST(WorkspaceFiles, ChildThatIsBothFileAndFolderTakesTheLastKeysFlag) {
  // In path order "/project/x" comes before "/project/x/y". The first key sets the flag to true
  // and the second sets it back to false, which is the value expected below.
  auto workspace = make_workspace({{"/project/x", "file"}, {"/project/x/y", "below"}});
  // An output elsewhere must not leak into the listing of "/project", which stays at one entry.
  workspace->outputs.emplace("/__kavc_output/o", bytes_of(""));
  const FileReads reads(workspace);
  auto entries = fs_read_dir(reads, "/project");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0]->path, "/project/x");
  EXPECT_FALSE((*entries)[0]->is_file);
}

TEST(WorkspaceFiles, MetadataAndCanonicalPaths) {
  const FileReads reads(make_workspace({{"/project/scenes/a.json", "abc"}}));
  EXPECT_EQ(fs_metadata(reads, "scenes/a.json")->len(), 3u);
  EXPECT_TRUE(fs_symlink_metadata(reads, "scenes")->is_dir());
  EXPECT_EQ(fs_metadata(reads, "scenes/b.json").error(), not_found("/project/scenes/b.json"));
  // The leading "./" and the doubled slash both vanish in the canonical form.
  EXPECT_EQ(fs_canonicalize(reads, "./scenes//a.json"), std::filesystem::path("/project/scenes/a.json"));
  EXPECT_EQ(fs_canonicalize(reads, "scenes"), std::filesystem::path("/project/scenes"));
  EXPECT_EQ(fs_canonicalize(reads, "nope").error(), not_found("/project/nope"));
  // The path has no canonical form for two different reasons here: "nope" is missing and "../x"
  // leaves the project. Both come back as they were written.
  EXPECT_EQ(canonicalize_or_keep(reads, "nope"), std::filesystem::path("nope"));
  EXPECT_EQ(canonicalize_or_keep(reads, "../x"), std::filesystem::path("../x"));
  EXPECT_EQ(canonicalize_or_keep(reads, "scenes/a.json"), std::filesystem::path("/project/scenes/a.json"));
}

// ---- Operating-system branch -------------------------------------------------

TEST(DiskFiles, ReadsWithoutAWorkspace) {
  // A default-made FileReads has no workspace, which sends each operation below to the operating
  // system.
  const FileReads reads;
  TempDir dir;
  dir.write("out/a/b/x.h", "hi");
  EXPECT_EQ(fs_read_to_string(reads, dir / "out/a/b/x.h"), "hi");
  EXPECT_EQ(text_of(*fs_read(reads, dir / "out/a/b/x.h")), "hi");
  EXPECT_EQ(text_of(*fs_read_prefix(reads, dir / "out/a/b/x.h", 1)), "h");
  // An empty prefix is a success on disk too, as it is in the workspace.
  EXPECT_TRUE(fs_read_prefix(reads, dir / "out/a/b/x.h", 0)->empty());
  std::array<std::uint8_t, 16> head{};
  EXPECT_EQ(fs_read_head(reads, dir / "out/a/b/x.h", head), 2u);

  auto metadata = fs_metadata(reads, dir / "out/a/b/x.h");
  ASSERT_TRUE(metadata.has_value());
  EXPECT_FALSE(metadata->is_virtual);
  EXPECT_TRUE(metadata->is_file());
  EXPECT_EQ(metadata->len(), 2u);
  EXPECT_TRUE(fs_metadata(reads, dir / "out")->is_dir());
  EXPECT_EQ(fs_canonicalize(reads, dir / "out/a/../a/b/x.h"), dir / "out/a/b/x.h");
}

// The stated length sizes the buffer; reads stay whole on either side of it and of the
// first step a file without a length grows by, and a prefix stops at its limit.
TEST(DiskFiles, WholeReadsAndPrefixesAroundTheBufferSizes) {
  const FileReads reads;
  TempDir dir;
  // The sizes sit just below, at and just above 8192, with 16385 one past twice that, so an error
  // of one byte at a step shows up. Zero and one cover the smallest files, and 100,000 needs
  // several steps.
  for (const std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 16385u, 100'000u}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    // The letters run a, h, o, v and so on, repeating every 26 bytes. Since 8192 leaves a
    // remainder of 2 when divided by 26, a block of that size lost or read twice shifts the
    // letters and is caught.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    dir.write("f.bin", text);
    EXPECT_EQ(text_of(*fs_read(reads, dir / "f.bin")), text);
    // The limits are none, half, exactly all and one past the end. substr also stops at the end of
    // the text, so the last case expects the whole file.
    for (const std::size_t limit : {std::size_t{0}, size / 2, size, size + 1}) {
      SCOPED_TRACE(limit);
      EXPECT_EQ(text_of(*fs_read_prefix(reads, dir / "f.bin", limit)), text.substr(0, limit));
    }
  }
}

// A file whose stated length is not its content (the kernel's own files state 0) reads whole.
TEST(DiskFiles, AFileLongerThanItsStatedLengthReadsWhole) {
  const FileReads reads;
  // The kernel makes this file up as it is read and gives no useful length beforehand. A reader
  // that trusted the stated 0 would return nothing, and the search for "Name:" would fail.
  auto status = fs_read(reads, "/proc/self/status");
  ASSERT_TRUE(status.has_value());
  const std::string text = text_of(*status);
  EXPECT_NE(text.find("Name:"), std::string::npos);
  // The text ends in a newline, so a last byte of that kind is a sign that the read did not stop
  // in the middle of a line.
  EXPECT_EQ(text.back(), '\n');
  auto maps = fs_read(reads, "/proc/self/maps");  // usually past the first step
  ASSERT_TRUE(maps.has_value());
  EXPECT_EQ(text_of(*maps).back(), '\n');
}

TEST(DiskFiles, FailuresCarryTheSystemsKindAndNumber) {
  const FileReads reads;
  TempDir dir;
  dir.write("file.txt", "x");
  dir.write("bad.txt", "ok\xFF");
  struct Case {
    std::string name;
    std::optional<Error> error;
    ErrorKind kind;
  };
  std::array<std::uint8_t, 16> head{};
  // Reads of no bytes and of the empty path are included because they too must reach the system
  // and bring back its failure. Listing a file gives the general Io kind here, where the workspace
  // answers InvalidInput.
  const Case cases[] = {
      {"read missing", error_of(fs_read(reads, dir / "missing")), ErrorKind::NotFound},
      {"read empty path", error_of(fs_read(reads, "")), ErrorKind::NotFound},
      {"text empty path", error_of(fs_read_to_string(reads, "")), ErrorKind::NotFound},
      {"prefix missing", error_of(fs_read_prefix(reads, dir / "missing", 0)), ErrorKind::NotFound},
      {"head missing", error_of(fs_read_head(reads, dir / "missing", head)), ErrorKind::NotFound},
      {"list missing", error_of(fs_read_dir(reads, dir / "missing")), ErrorKind::NotFound},
      {"list empty path", error_of(fs_read_dir(reads, "")), ErrorKind::NotFound},
      {"link metadata missing", error_of(fs_symlink_metadata(reads, dir / "missing")),
       ErrorKind::NotFound},
      {"canonical empty path", error_of(fs_canonicalize(reads, "")), ErrorKind::NotFound},
      {"metadata missing", error_of(fs_metadata(reads, dir / "missing")),
       ErrorKind::NotFound},
      {"canonical missing", error_of(fs_canonicalize(reads, dir / "missing")),
       ErrorKind::NotFound},
      {"list a file", error_of(fs_read_dir(reads, dir / "file.txt")), ErrorKind::Io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.error.has_value());
    EXPECT_EQ(c.error->kind, c.kind);
    // A nonzero number shows that the error came from a system call, and the message must end with
    // that same number, for instance "(os error 2)" for a missing file on Linux.
    EXPECT_NE(c.error->os_error, 0);
    EXPECT_TRUE(c.error->message.ends_with(" (os error " + std::to_string(c.error->os_error) + ")"))
        << c.error->message;
  }
  // The file itself was read without trouble, so the decoding error carries number 0. Its text is
  // fixed and does not say where the bad byte is, unlike the error of the workspace branch.
  EXPECT_EQ(fs_read_to_string(reads, dir / "bad.txt").error(),
            io(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
}

TEST(DiskFiles, DirectReadsSkipWorkspaceAndOverrides) {
  TempDir dir;
  const auto file = dir.write("a.txt", "disk \xC3\xA9");
  const std::string exact = "disk \xC3\xA9";
  // The direct reads know no workspace and no override: reads that have both give the
  // override for the same file.
  SourceOverrides overrides;
  overrides.insert(file, "override");
  // The workspace is empty and the file lies outside its roots, so without the override this read
  // would fail. That it gives "override" shows the override is asked before the path is
  // normalised.
  const FileReads other = FileReads(std::make_shared<VirtualWorkspace>()).with_overrides(std::move(overrides));
  EXPECT_EQ(fs_read_to_string(other, file), "override");
  EXPECT_EQ(os_read_to_string(file), exact);
  EXPECT_EQ(text_of(*os_read_file(file)), exact);
  // The lone FF byte is no valid UTF-8: the byte read passes it through, while the text read just
  // below refuses the same content.
  EXPECT_EQ(text_of(*os_read_file(dir.write("raw.bin", "\xFF"))), "\xFF");
  EXPECT_EQ(os_read_to_string(dir.write("bad.txt", "\xFF")).error(),
            io(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
  EXPECT_EQ(os_read_to_string(dir / "absent.txt").error().kind, ErrorKind::NotFound);
}

TEST(DiskFiles, PathsGoToTheSystemUnchanged) {
  const FileReads reads;
  TempDir dir;
  // Without a workspace no path rule applies: names need not be UTF-8, and
  // ".." and absolute paths are the caller's business.
  const std::filesystem::path odd = dir.write("bad\xFF name.json", "odd");
  // The name holds an invalid byte but the content is plain text. The UTF-8 check of a text read
  // concerns the content alone, so this succeeds.
  EXPECT_EQ(fs_read_to_string(reads, odd), "odd");
  auto entries = fs_read_dir(reads, dir.root());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0]->path, odd);
  EXPECT_EQ(json_entry_path((*entries)[0]), odd);

  // The folder has to exist, because the system walks "sub/.." step by step and would fail on a
  // missing "sub". It is created after the listing above, which expects a single entry.
  std::filesystem::create_directory(dir / "sub");
  EXPECT_EQ(fs_read_to_string(reads, dir / "sub/../bad\xFF name.json"), "odd");
  // The working directory is moved into "sub" so that the relative "../" path below leads back to
  // the file.
  testing::WorkingDirectory cwd(dir / "sub");
  EXPECT_EQ(fs_read_to_string(reads, "../bad\xFF name.json"), "odd");
}

TEST(DiskFiles, ListingIsSortedByNameAndMarksRegularFiles) {
  const FileReads reads;
  TempDir dir;
  // The files are written out of name order, so the sorted listing expected below does not simply
  // repeat the order in which they were created.
  dir.write("b.json", "{}");
  dir.write("a.JSON", "{}");
  dir.write("c.json.bak", "{}");
  dir.write(".json", "{}");
  dir.write("sub/x.json", "{}");
  // The link leads to a regular file, so its flag shows whether the listing judges the link or its
  // target.
  std::filesystem::create_symlink(dir / "b.json", dir / "link.json");
  auto entries = fs_read_dir(reads, dir.root());
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  std::vector<bool> files;
  for (const auto& entry : *entries) {
    ASSERT_TRUE(entry.has_value());
    names.push_back(entry->path.filename().string());
    files.push_back(entry->is_file);
    EXPECT_EQ(entry->path.parent_path(), dir.root());
  }
  // Sorting is by byte value: "." comes before the letters, which puts ".json" first, and the
  // folder takes its place among the files.
  EXPECT_EQ(names, (std::vector<std::string>{".json", "a.JSON", "b.json", "c.json.bak",
                                             "link.json", "sub"}));
  // The last two are the link and the folder. The link counts as no regular file although its
  // target is one, since the flag describes the directory entry itself.
  EXPECT_EQ(files, (std::vector<bool>{true, true, true, true, false, false}));

  std::vector<std::string> json;
  for (const auto& entry : *entries) {
    if (auto path = json_entry_path(entry)) json.push_back(path->filename().string());
  }
  // "link.json" is kept even though its flag is false, because the filter looks at the extension
  // and not at the kind of entry.
  EXPECT_EQ(json, (std::vector<std::string>{"b.json", "link.json"}));

  // The same path gives two answers: as a link it is no file, and followed to "b.json" it is one.
  auto link = fs_symlink_metadata(reads, dir / "link.json");
  ASSERT_TRUE(link.has_value());
  EXPECT_FALSE(link->is_file());
  EXPECT_TRUE(fs_metadata(reads, dir / "link.json")->is_file());
}

TEST(JsonEntryPath, KeepsExactlyTheJsonExtension) {
  // The dot that opens a name does not start an extension, so ".json" is dropped, while
  // "x/.a.json" has a second dot and is kept. In "a..json" the last dot decides.
  const std::pair<std::string_view, bool> cases[] = {
      {"a.json", true},     {"a.JSON", false}, {"a.json.bak", false}, {".json", false},
      {"x/.a.json", true},  {"a..json", true}, {"json", false},       {"a.jsonx", false},
  };
  for (const auto& [name, kept] : cases) {
    SCOPED_TRACE(name);
    const Result<WorkspaceDirEntry> entry = WorkspaceDirEntry{std::filesystem::path(name), true, true};
    EXPECT_EQ(json_entry_path(entry).has_value(), kept);
  }
  // A failed entry has no path to look at, and the function must answer none without trying to
  // read one.
  const Result<WorkspaceDirEntry> failed = std::unexpected(Error{ErrorKind::Io, "x", 5});
  EXPECT_FALSE(json_entry_path(failed).has_value());
}

}  // namespace
}  // namespace kav
