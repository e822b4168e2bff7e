/*
 * Runs link_fonts against small bundles built in memory and written under a temporary directory,
 * then compares error texts, member directories, reports and folder contents. The forward
 * direction takes fonts out of application bundles into one catalog bundle; the back direction
 * reads that catalog and puts the fonts into the applications again. Helpers write a bundle, build
 * a request and reduce each outcome to a string or a list of tuples, so that most checks are one
 * comparison. Refusals are checked both by their exact message and, in several tests, by what is
 * left on disk, because a refused run must leave no output behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "compiler/binary/binary_test_support.h"
#include "compiler/bundle/bundle.h"
#include "compiler/bundle/bundle_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
namespace header = common::file_header;
using Direction = FontLinkRequest::Direction;

// Binary mode keeps the bytes as they are on disk, which both the report comparison and file_bytes
// depend on. A file that cannot be opened reads as an empty string, so a missing report shows up
// as a failed comparison.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ByteBuffer file_bytes(const fs::path& path) {
  const std::string text = file_text(path);
  return ByteBuffer(text.begin(), text.end());
}

// Creates the missing parent folders and replaces a file already there. The stream is a temporary
// that closes at the end of its statement, so the bytes are on disk before the path is handed to
// link_fonts.
fs::path write_bundle(const fs::path& path, const ByteBuffer& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Lists one level, files and folders alike, by bare name. Comparing the whole set also catches
// names nobody expected, such as a temporary file left by a run.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

/// An application of one scene that references font `font_id` with `flags`, and embeds the
/// font as its font member 0 with `font_glyphs` glyphs.
ByteBuffer app_bundle(std::uint32_t font_id, std::uint32_t flags, std::uint32_t font_glyphs = 3) {
  // The scene's reference and the font member carry the same id, so link_fonts finds the font it
  // is asked to move. A different `font_glyphs` gives other font bytes under the same id, which
  // the collision check needs.
  testing::TestScene scene;
  scene.refs = {testing::TestRef{font_id, ksb::resource_kind::font, flags}};
  return testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, scene.build()),
                                testing::member(kavb::member_kind::kfb, 0, testing::build_font(font_id, 16, font_glyphs))});
}

/// The members of a bundle file as (kind, id, content id), in directory order.
std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> members_of(const fs::path& path) {
  // The parsed entries point into this buffer, so it has to live until the tuples are copied out.
  const ByteBuffer bytes = file_bytes(path);
  auto entries = parse_bundle_directory(bytes);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. A bundle that does not parse is recorded as a failure and gives an empty list.
  EXPECT_TRUE(entries.has_value()) << path;
  std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> out;
  if (entries)
    for (const BundleEntryView& entry : *entries) out.emplace_back(entry.kind, entry.id, entry.content_id);
  return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch
// directory and the fixed output names below cannot clash between tests.
class FontLinking : public ::testing::Test {
 protected:
  // Applications go to the folder "linked" and the catalog to "fonts.kavb", both under the scratch
  // directory, with no report. Tests that need a report or another output folder change the
  // returned request before they run it.
  FontLinkRequest externalize(std::vector<fs::path> apps) const {
    return FontLinkRequest{std::move(apps), dir_ / "linked", Direction::Externalize, dir_ / "fonts.kavb", std::nullopt};
  }
  // Folds both outcomes into one string: the error message, or "(linked)" for success. One
  // EXPECT_EQ can then check either, and a run that wrongly succeeds or fails prints what
  // happened.
  std::string link_error(const FontLinkRequest& request) const {
    auto linked = link_fonts(FileReads(), request);
    return linked ? "(linked)" : linked.error().message;
  }
  testing::TempDir scratch_;
  // Has to stay declared after scratch_: members are initialized in declaration order, and this
  // one is read from it.
  fs::path dir_ = scratch_.root();
};

// Every bundle is read by the bundle readers: what they refuse font-link refuses, in its own
// words where the file is no bundle or is damaged, in the reader's where a field is wrong.
TEST_F(FontLinking, RefusesWhatTheBundleReadersRefuse) {
  const ByteBuffer good = app_bundle(0x1234, ksb::resource_ref_flag::font_external);
  // Overwrites one little-endian field in a copy of the good bundle. With `reseal` the checksum is
  // made to match again, so the reader gets as far as the changed field; without it the same
  // change has to be reported as damage.
  const auto patched = [&](std::size_t at, std::uint64_t value, std::size_t width, bool reseal) {
    ByteBuffer bytes = good;
    testing::put_le(bytes, at, value, width);
    if (reseal) testing::reseal(bytes);
    return bytes;
  };
  ByteBuffer flipped = good;
  // One changed bit with the old checksum left in place.
  flipped.back() ^= 1;
  // A scene member of a version this build does not read, sealed again inside a sealed bundle.
  ByteBuffer newer_scene = good;
  {
    auto entries = parse_bundle_directory(good);
    ASSERT_TRUE(entries.has_value());
    const BundleEntryView& scene = entries->front();
    // The entry's bytes are a view into `good`, so the pointer difference is the scene's offset
    // within the bundle. The same offset holds in newer_scene, which is a copy.
    const std::size_t base = static_cast<std::size_t>(scene.bytes.data() - good.data());
    ByteBuffer member(scene.bytes.begin(), scene.bytes.end());
    testing::put_le(member, header::version_major.offset, ksb::version.major + 1, header::version_major.width);
    // The inner seal comes first: the bundle's checksum covers the member's bytes, so the outer
    // one can be computed only after the finished member is copied in. The member keeps its size,
    // so the directory still describes it correctly.
    testing::reseal(member);
    std::copy(member.begin(), member.end(), newer_scene.begin() + static_cast<std::ptrdiff_t>(base));
    testing::reseal(newer_scene);
  }
  const std::string major = std::to_string(kavb::version.major);
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string error;  // after "<path>: "
  };
  // Version numbers in the expected texts are computed from the format constants and the catalog,
  // so raising a supported version does not break these cases. The unknown flag and the reserved
  // word share one message, as the reader reports them together.
  const Case cases[] = {
      {"short", ByteBuffer(good.begin(), good.begin() + 31), "too small for a KAVB header"},
      {"magic", patched(header::magic.offset, 0x58585858, header::magic.width, true), "not a KAVB bundle"},
      {"damaged", flipped, "crc32 mismatch"},
      // A flipped bit in the version field is damage first.
      {"damaged version", patched(header::version_major.offset, kavb::version.major + 1, header::version_major.width, false), "crc32 mismatch"},
      {"newer version", patched(header::version_major.offset, kavb::version.major + 1, header::version_major.width, true),
       "unsupported KAVB container version " + std::to_string(kavb::version.major + 1) + "." +
           std::to_string(kavb::version.minor) + "; this KAVC supports " +
           major + ".0 through " + major + "." + std::to_string(format_max_minor(format_catalog().kavb, kavb::version.major)) +
           "; select a KAVC that supports the input format"},
      {"unknown flag", patched(header::header_flags.offset, 0x80, header::header_flags.width, true), "invalid container flags or reserved field"},
      {"reserved word", patched(header::reserved.offset, 1, header::reserved.width, true), "invalid container flags or reserved field"},
      {"entry table", patched(header::section_count.offset, 0xFFFF, header::section_count.width, true), "invalid bundle directory"},
      // An offset and a size whose 32-bit sum wraps around to a small number.
      {"wrapping member", [&] {
         // Points the first directory entry at offset 0xFFFFFFC0, 64 bytes below 2^32. With the
         // size 0x80 written next, the end is 0x100000040, which cut to 32 bits is 0x40. A bounds
         // check done in 32 bits would take the member as lying inside the file.
         ByteBuffer bytes = patched(header::structure.size + kavb::bundle_entry::offset.offset, 0xFFFFFFC0u,
                                kavb::bundle_entry::offset.width, false);
         testing::put_le(bytes, header::structure.size + kavb::bundle_entry::size.offset, 0x80,
                         kavb::bundle_entry::size.width);
         // Sealed once, after both fields are written; otherwise the case would end at the
         // checksum and not reach the layout check.
         testing::reseal(bytes);
         return bytes;
       }(),
       "invalid bundle member layout"},
      {"newer scene", newer_scene,
       "KSB member 0: unsupported " + format_catalog().ksb.magic + " container version " +
           std::to_string(ksb::version.major + 1) + "." + std::to_string(testing::TestScene{}.version_minor) +
           "; this KAVC supports " +
           std::to_string(ksb::version.major) + ".0 through " + std::to_string(ksb::version.major) + "." +
           std::to_string(format_max_minor(format_catalog().ksb, ksb::version.major)) +
           "; select a KAVC that supports the input format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path app = write_bundle(dir_ / c.name / "app.kavb", c.bytes);
    EXPECT_EQ(link_error(externalize({app})), display_path(app) + ": " + c.error);
    // The output folder is shared by the cases, so this also shows that no earlier case wrote
    // anything.
    EXPECT_FALSE(fs::exists(dir_ / "linked"));
    EXPECT_FALSE(fs::exists(dir_ / "fonts.kavb"));
  }
  // The unpatched bundle links, which shows that the refusals above come from the patched bytes
  // and not from the request. It runs last because it creates the very outputs whose absence the
  // loop checks.
  const fs::path fine = write_bundle(dir_ / "fine" / "app.kavb", good);
  EXPECT_EQ(link_error(externalize({fine})), "(linked)");
}

// Both scenes name the same font id and differ in the link flags, so font sets have to be compared
// with their flags and not by id alone. The second bundle has a font but no scene, and so nothing
// that states which fonts it uses.
TEST_F(FontLinking, EverySceneOfAnApplicationHasTheSameFonts) {
  testing::TestScene first, other;
  first.refs = {testing::TestRef{0x1234, ksb::resource_kind::font}};
  other.refs = {testing::TestRef{0x1234, ksb::resource_kind::font, ksb::resource_ref_flag::font_auto}};
  const fs::path mixed = write_bundle(dir_ / "mixed.kavb", testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, first.build()),
                                                                                   testing::member(kavb::member_kind::ksb, 1, other.build())}));
  EXPECT_EQ(link_error(externalize({mixed})), display_path(mixed) + ": scenes have incompatible font sets");
  const fs::path fonts_only = write_bundle(
      dir_ / "fonts_only.kavb", testing::build_bundle({testing::member(kavb::member_kind::kfb, 0, testing::build_font(1))}));
  EXPECT_EQ(link_error(externalize({fonts_only})), display_path(fonts_only) + ": no KSB member");
}

// A font moves out when one application asks for it, or when two ask to share it; the report
// lists each application's fonts; the catalog brings them back.
TEST_F(FontLinking, MovesSharedFontsToTheCatalogAndBack) {
  // The auto flag moves a font when a second application has it too. With one application nothing
  // is selected, and that is an error rather than an empty catalog.
  const fs::path lone = write_bundle(dir_ / "lone" / "app.kavb", app_bundle(0x1234, ksb::resource_ref_flag::font_auto));
  EXPECT_EQ(link_error(externalize({lone})), "no external or duplicated auto fonts selected");

  const fs::path one = write_bundle(dir_ / "one" / "one.kavb", app_bundle(0x1234, ksb::resource_ref_flag::font_auto));
  const fs::path two = write_bundle(dir_ / "two" / "two.kavb", app_bundle(0x1234, ksb::resource_ref_flag::font_auto));
  FontLinkRequest request = externalize({one, two});
  request.report = dir_ / "report.md";
  auto linked = link_fonts(FileReads(), request);
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  // The two counts measure different things: catalog_fonts counts distinct fonts, while
  // externalized counts removals per application. One font taken out of two applications gives 1
  // and 2.
  EXPECT_EQ(linked->catalog_fonts, 1u);
  EXPECT_EQ(linked->externalized, 2u);
  EXPECT_TRUE(linked->warnings.empty());
  const auto scene_only = std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>{
      {kavb::member_kind::ksb, 0, 0x5c5c}};
  // Externalizing removes the font member and leaves a requirements member in its place, so the
  // linked bundle still has two members. Just the scene's tuple is compared in full.
  const auto linked_members = members_of(dir_ / "linked" / "one.kavb");
  ASSERT_EQ(linked_members.size(), 2u);  // the scene and the requirements member
  EXPECT_EQ(linked_members.front(), scene_only.front());
  EXPECT_EQ(members_of(dir_ / "fonts.kavb"),
            (std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>{{kavb::member_kind::kfb, 0, 0x1234}}));
  const std::string before = std::to_string(fs::file_size(one));
  const std::string after = std::to_string(fs::file_size(dir_ / "linked" / "one.kavb"));
  // An unsigned subtraction that relies on the linked file being smaller; here the font taken out
  // outweighs the requirements member that was added.
  const std::string saved = std::to_string(fs::file_size(one) - fs::file_size(dir_ / "linked" / "one.kavb"));
  // One row text serves both applications because they are built from the same arguments and so
  // have equal sizes before and after. The dash stands for an empty list: no font is left
  // embedded.
  const std::string row = " | " + before + " | " + after + " | " + saved + " | `0x00001234` | \u2014 |\n";
  EXPECT_EQ(file_text(dir_ / "report.md"),
            "# Font link report\n\nCatalog: `fonts.kavb` (" + std::to_string(fs::file_size(dir_ / "fonts.kavb")) +
                " bytes, 1 fonts)\n\n| App | Before | Linked | Saved | External Asset IDs | Embedded Asset IDs |\n"
                "|---|---:|---:|---:|---|---|\n| one.kavb" + row + "| two.kavb" + row);

  // The fields are, in order, the applications, the output folder, the direction, the catalog and
  // the optional report. When materializing, the catalog path is an input and is read, where
  // externalizing writes it.
  const FontLinkRequest back{{dir_ / "linked" / "one.kavb"}, dir_ / "restored", Direction::Materialize,
                             dir_ / "fonts.kavb", std::nullopt};
  auto restored = link_fonts(FileReads(), back);
  ASSERT_TRUE(restored.has_value()) << restored.error().message;
  EXPECT_EQ(restored->restored, 1u);
  const auto members = members_of(dir_ / "restored" / "one.kavb");
  // Searches for the font instead of comparing the whole list, so the test does not fix which
  // other members a restored bundle carries.
  EXPECT_NE(std::find(members.begin(), members.end(), std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>{
                                                          kavb::member_kind::kfb, 0, 0x1234}),
            members.end());
  // An application that embeds all its fonts is rewritten sorted and restores nothing.
  const FontLinkRequest whole{{one}, dir_ / "whole", Direction::Materialize, dir_ / "fonts.kavb", std::nullopt};
  // The input is the original bundle, which still embeds its font. Having nothing to restore
  // counts as success, unlike externalizing with nothing selected.
  auto none = link_fonts(FileReads(), whole);
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_EQ(none->restored, 0u);
}

// Of several fonts only the asked ones move: the catalog holds them by font id, the
// application keeps the others under their ids, the report lists each side in the scene's
// order, and materializing puts the moved ones back under their own ids.
TEST_F(FontLinking, OnlyTheAskedFontsOfAnApplicationMove) {
  constexpr std::uint32_t kExternal = ksb::resource_ref_flag::font_external;
  testing::TestScene scene;
  // The ids are deliberately out of numeric order, so that scene order (0x9000, 0x0007) and sorted
  // order (0x0007, 0x9000) differ and the checks below can tell which one was used.
  scene.refs = {testing::TestRef{0x9000, ksb::resource_kind::font, kExternal},
                testing::TestRef{0x0042, ksb::resource_kind::font, 0},
                testing::TestRef{0x0007, ksb::resource_kind::font, kExternal}};
  const fs::path app = write_bundle(
      dir_ / "in" / "app.kavb",
      testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, scene.build()),
                             testing::member(kavb::member_kind::kfb, 0, testing::build_font(0x9000)),
                             testing::member(kavb::member_kind::kfb, 1, testing::build_font(0x0042)),
                             testing::member(kavb::member_kind::kfb, 2, testing::build_font(0x0007))}));
  FontLinkRequest request = externalize({app});
  request.report = dir_ / "report.md";
  auto linked = link_fonts(FileReads(), request);
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  EXPECT_EQ(linked->catalog_fonts, 2u);
  EXPECT_EQ(linked->externalized, 2u);
  using Row = std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>;
  // Members are numbered afresh in the catalog by sorted font id: 0x0007 was member 2 in the
  // application and is 0 here, while 0x9000 goes from 0 to 1.
  EXPECT_EQ(members_of(dir_ / "fonts.kavb"),
            (std::vector<Row>{{kavb::member_kind::kfb, 0, 0x0007}, {kavb::member_kind::kfb, 1, 0x9000}}));
  std::vector<Row> fonts_left;
  for (const Row& row : members_of(dir_ / "linked" / "app.kavb"))
    if (std::get<0>(row) == kavb::member_kind::kfb) fonts_left.push_back(row);
  // The font that stays keeps member id 1 although member 0 is gone; closing the gap would change
  // the id it had in the original bundle.
  EXPECT_EQ(fonts_left, (std::vector<Row>{{kavb::member_kind::kfb, 1, 0x0042}}));
  const std::string report = file_text(dir_ / "report.md");
  EXPECT_NE(report.find(" | `0x00009000`, `0x00000007` | `0x00000042` |\n"), std::string::npos) << report;

  const FontLinkRequest back{{dir_ / "linked" / "app.kavb"}, dir_ / "restored", Direction::Materialize,
                             dir_ / "fonts.kavb", std::nullopt};
  auto restored = link_fonts(FileReads(), back);
  ASSERT_TRUE(restored.has_value()) << restored.error().message;
  EXPECT_EQ(restored->restored, 2u);
  // The vector still holds the font left after linking, which would otherwise come first and make
  // the comparison fail.
  fonts_left.clear();
  for (const Row& row : members_of(dir_ / "restored" / "app.kavb"))
    if (std::get<0>(row) == kavb::member_kind::kfb) fonts_left.push_back(row);
  // The moved fonts return as members 0 and 2, though the catalog held them as 1 and 0. A catalog
  // member id therefore must not be reused as the application's member id.
  EXPECT_EQ(fonts_left, (std::vector<Row>{{kavb::member_kind::kfb, 0, 0x9000},
                                          {kavb::member_kind::kfb, 1, 0x0042},
                                          {kavb::member_kind::kfb, 2, 0x0007}}));
}

TEST_F(FontLinking, FontsThatCannotBeMovedOrRestoredAreRefused) {
  const fs::path asks = write_bundle(dir_ / "a" / "asks.kavb", app_bundle(0x1234, ksb::resource_ref_flag::font_external));
  const fs::path silent = write_bundle(dir_ / "b" / "silent.kavb", app_bundle(0x1234, 0));
  // An application that did not ask is linked by the other's policy, with a warning.
  auto linked = link_fonts(FileReads(), externalize({asks, silent}));
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  // The one warning names the silent application. The one that asked gets none, even though both
  // lost the same font.
  EXPECT_EQ(linked->warnings,
            std::vector<std::string>{display_path(silent) +
                                     ": font 0x00001234 externalized by another App's policy; this App did not declare "
                                     "font_link external/auto"});
  // The same font id with other bytes cannot share one catalog member.
  const fs::path other = write_bundle(dir_ / "c" / "other.kavb", app_bundle(0x1234, 0, 9));
  EXPECT_EQ(link_error(externalize({asks, other})), "font asset collision: 0x00001234");
  // A reference whose font member carries another font.
  testing::TestScene scene;
  // This scene is used twice: first beside a font member with the wrong font id, then in a bundle
  // with no font member at all.
  scene.refs = {testing::TestRef{0x1234, ksb::resource_kind::font, ksb::resource_ref_flag::font_external}};
  const fs::path wrong = write_bundle(
      dir_ / "d" / "wrong.kavb", testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, scene.build()),
                                                        testing::member(kavb::member_kind::kfb, 0, testing::build_font(0x99))}));
  EXPECT_EQ(link_error(externalize({wrong})), display_path(wrong) + ": missing embedded source for font 0x00001234");
  // A catalog without the font an application needs back.
  const fs::path bare = write_bundle(dir_ / "e" / "bare.kavb", testing::build_bundle({testing::member(kavb::member_kind::ksb, 0, scene.build())}));
  const fs::path catalog = write_bundle(dir_ / "e" / "fonts.kavb", testing::build_bundle({testing::member(kavb::member_kind::kfb, 0, testing::build_font(0x77))}));
  // Writes to "out" because the first run of this test has already created "linked"; the absence
  // check below would mean nothing there.
  EXPECT_EQ(link_error(FontLinkRequest{{bare}, dir_ / "out", Direction::Materialize, catalog, std::nullopt}),
            display_path(bare) + ": catalog misses font 0x00001234");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// No output may replace a bundle the run reads.
TEST_F(FontLinking, AnOutputThatIsAnInputIsRefusedBeforeAnyWrite) {
  const fs::path app = write_bundle(dir_ / "app.kavb", app_bundle(0x1234, ksb::resource_ref_flag::font_external));
  const ByteBuffer before = file_bytes(app);
  FontLinkRequest request = externalize({app});
  // A linked bundle keeps its file name under the output folder, so choosing the input's own
  // folder makes the output path equal to the input path.
  request.output_dir = dir_;
  EXPECT_EQ(link_error(request), "output " + display_path(dir_ / "app.kavb") + " is the input " + display_path(app) +
                                     "; choose another output path");
  EXPECT_EQ(file_bytes(app), before);
  // A single name left means that neither the catalog nor any temporary file was written before
  // the refusal.
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"app.kavb"});
}

// Outputs already there are replaced; when a later output cannot be written, every earlier one
// is back as it was and nothing of the run is left beside them.
TEST_F(FontLinking, OutputsAreWrittenAllOrNone) {
  const fs::path app = write_bundle(dir_ / "in" / "app.kavb", app_bundle(0x1234, ksb::resource_ref_flag::font_external));
  // Plain text and not a bundle, so the later comparison can tell at once whether the old file is
  // back or a linked one took its place.
  scratch_.write("linked/app.kavb", "old app");
  fs::create_directories(dir_ / "fonts.kavb" / "inside");  // the catalog cannot replace a folder
  EXPECT_EQ(link_error(externalize({app})), display_path(dir_ / "fonts.kavb") + ": is a directory");
  // The application's output must read as before even though the failure concerns the catalog, a
  // different output of the same run.
  EXPECT_EQ(file_text(dir_ / "linked" / "app.kavb"), "old app");
  EXPECT_EQ(names_in(dir_ / "linked"), std::set<std::string>{"app.kavb"});
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"fonts.kavb", "in", "linked"}));

  // With the folder gone the same request has to succeed, this time over an old file at both
  // output paths.
  fs::remove_all(dir_ / "fonts.kavb");
  scratch_.write("fonts.kavb", "old catalog");
  // Fatal on failure, because the checks below parse the outputs and would otherwise read the old
  // text as bundles.
  ASSERT_EQ(link_error(externalize({app})), "(linked)");
  EXPECT_EQ(members_of(dir_ / "fonts.kavb").size(), 1u);
  EXPECT_EQ(members_of(dir_ / "linked" / "app.kavb").size(), 2u);
  // Replacing existing files must not leave copies of the old ones behind either.
  EXPECT_EQ(names_in(dir_ / "linked"), std::set<std::string>{"app.kavb"});
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"fonts.kavb", "in", "linked"}));
}

}  // namespace
}  // namespace kav
