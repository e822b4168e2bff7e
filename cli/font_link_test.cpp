/*
 * Exercises the bundle reader and the commit step of font-link. The reader tests build small
 * bundles in memory, damage or vary them, and compare the exact error text, so the wording of each
 * message is part of what they pin down. The commit tests work on real files in a temporary
 * directory and check both the contents of the targets and what else is left beside them.
 */
#include "cli/font_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/binary/binary_test_support.h"
#include "compiler/bundle/bundle_test_support.h"
#include "compiler/support/test_support.h"

namespace kav::cli {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, not as a failure.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One scene that refers to font 0x1234 as external, followed by a font member with that same id.
// The reader tests use it as their valid starting point.
ByteBuffer linked_bundle() {
  testing::TestScene scene;
  scene.refs = {testing::TestRef{0x1234, ksb::resource_kind::font, ksb::resource_ref_flag::font_external}};
  return testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, scene.build()),
                                testing::member(kavb::member_kind::kfb, 0, testing::build_font(0x1234))});
}

// Success becomes the text "(parsed)", so a table row can expect either outcome with one string
// comparison.
std::string parse_error(const ByteBuffer& bytes) {
  auto parsed = parse_font_link_bundle("app.kavb", bytes);
  return parsed ? "(parsed)" : parsed.error();
}

TEST(FontLinkReader, RefusesBundlesItCannotWalk) {
  const ByteBuffer good = linked_bundle();
  ByteBuffer not_bundle = good;
  // The checksum is left stale here, yet the expected error is the magic one: the magic has to be
  // checked before the CRC.
  not_bundle[0] = 'X';
  ByteBuffer flipped = good;
  // Not resealed, so the stored CRC no longer matches the bytes.
  flipped.back() ^= 1;
  ByteBuffer many_entries = good;
  // Claims 65535 directory entries, far more than the bytes hold. Resealing makes the CRC valid
  // again; without it the parser would stop at the checksum and never reach the table check.
  testing::put_le(many_entries, 16, 0xFFFF, 2);
  testing::reseal(many_entries);
  // An offset and a size whose 32-bit sum wraps around to a small number.
  ByteBuffer wrapping = good;
  // The first directory row starts at byte 32, after the header, with its offset at +4 and its
  // size at +8. 0xFFFFFFC0 + 0x80 is 0x100000040, which 32 bits cut to 0x40, a value that would
  // pass a bounds check done in 32-bit arithmetic.
  testing::put_le(wrapping, 32 + 4, 0xFFFFFFC0u, 4);
  testing::put_le(wrapping, 32 + 8, 0x80, 4);
  testing::reseal(wrapping);
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string error;
  };
  const Case cases[] = {
      {"good", good, "(parsed)"},
      {"short", ByteBuffer(good.begin(), good.begin() + 31), "app.kavb: too small for a KAVB header"},
      {"magic", not_bundle, "app.kavb: not a KAVB bundle"},
      {"crc", flipped, "app.kavb: crc32 mismatch"},
      {"entry table", many_entries, "app.kavb: entry table is out of bounds"},
      {"wrapping range", wrapping, "app.kavb: member 0 is out of bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error(c.bytes), c.error);
  }
}

TEST(FontLinkReader, ReadsTheFontReferencesOfEveryScene) {
  auto app = read_app_font_refs("app.kavb", linked_bundle());
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ(app->refs, (std::vector<FontRef>{FontRef{0x1234, 0, ksb::resource_ref_flag::font_external}}));
  testing::TestScene other;
  other.refs = {testing::TestRef{0x1234, ksb::resource_kind::font, ksb::resource_ref_flag::font_auto}};
  testing::TestScene first;
  first.refs = {testing::TestRef{0x1234, ksb::resource_kind::font}};
  // Both scenes name the same font at the same position and differ only in the flags, which is
  // enough to make their lists incompatible.
  const ByteBuffer mixed = testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, first.build()),
                                                  testing::member(kavb::member_kind::ksb, 1, other.build())});
  EXPECT_EQ(read_app_font_refs("app.kavb", mixed).error(), "app.kavb: scenes have incompatible font sets");
  // A bundle holding only a font is refused, since there is no scene to take references from.
  EXPECT_EQ(read_app_font_refs("fonts.kavb", testing::build_bundle({testing::member(
                                                 kavb::member_kind::kfb, 0, testing::build_font(1))}))
                .error(),
            "fonts.kavb: no KSB member");
}

TEST(FontLinkReader, ListsFontIdsOrAnEmDash) {
  // The ids are out of numeric order on purpose: the text keeps the order given and pads each id
  // to eight hex digits.
  const std::uint32_t ids[] = {0x2a, 7};
  EXPECT_EQ(font_id_list_text(ids), "`0x0000002a`, `0x00000007`");
  EXPECT_EQ(font_id_list_text({}), "\u2014");
}

TEST(FontLinkCommit, AFailedOutputPutsEveryEarlierOneBack) {
  kav::testing::TempDir dir;
  const fs::path kept = dir.write("out/app.kavb", "old");
  // A directory sits where the second output should go, so that output must fail while the first,
  // listed ahead of it, is valid and has to end up unchanged.
  fs::create_directories(dir / "out" / "taken");
  const std::vector<FontLinkOutput> outputs{{kept, ByteBuffer{'n', 'e', 'w'}},
                                            {dir / "out" / "taken", ByteBuffer{'x'}}};
  auto committed = commit_outputs(outputs);
  ASSERT_FALSE(committed.has_value());
  EXPECT_EQ(committed.error().message, (dir / "out" / "taken").string() + ": is a directory");
  EXPECT_EQ(file_text(kept), "old");
  // No staging file and no backup is left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app.kavb", "taken"}));
}

TEST(FontLinkCommit, ReplacesExistingOutputsAndDropsTheBackups) {
  kav::testing::TempDir dir;
  const fs::path kept = dir.write("out/app.kavb", "old");
  // Neither parent directory is created by the test, so the commit has to make them.
  const fs::path fresh = dir / "new" / "deep" / "fonts.kavb";
  const std::vector<FontLinkOutput> outputs{{kept, ByteBuffer{'n', 'e', 'w'}}, {fresh, ByteBuffer{'f'}}};
  ASSERT_TRUE(commit_outputs(outputs).has_value());
  EXPECT_EQ(file_text(kept), "new");
  EXPECT_EQ(file_text(fresh), "f");
  // Only the replaced target may remain in its directory; a leftover backup or staging file would
  // raise the count.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out")) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace kav::cli
