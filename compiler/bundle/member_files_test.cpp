/*
 * Writes small member files and sidecars into a temporary directory, packs them with
 * pack_member_files, and checks the directory entries, the version fields, the recorded reads or
 * the exact error text. Path derivation and the reading of requirement counters are also tested
 * directly, without files. The put helpers write the inputs, and bundle_input_bytes reads them
 * back where a test builds a reference bundle or a workspace copy. A scene member needs a sidecar
 * beside it before packing, unless a requirements member is packed too; several tests depend on
 * that rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary_test_support.h"
#include "compiler/bundle/bundle.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "format/kavb.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

// Creates the parent directory as well. The stream is a temporary, so it is flushed and closed at
// the end of the statement, before a pack reads the file.
void put_bundle_input(const fs::path& path, const ByteBuffer& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Creates no directory, so it relies on one being there; the tests call put_bundle_input first.
void put_bundle_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

ByteBuffer bundle_input_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end-of-stream iterator, so the whole file is copied byte for byte.
  return ByteBuffer(std::istreambuf_iterator<char>(in), {});
}

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns one. A refused value is reported and then replaced by default counters.
ProjectRequirements bundle_needs_from(std::string_view requirements_json) {
  auto value = parse_json(requirements_json);
  EXPECT_TRUE(value.has_value());
  auto read = read_bundle_requirements(*value);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error());
  return read ? *read : ProjectRequirements{};
}

TEST(MemberFiles, SidecarSitsBesideTheMember) {
  EXPECT_EQ(requirements_sidecar_path("out/main.ksb"), fs::path("out/main.execution.json"));
  // Only the last extension goes; the earlier dot belongs to the name.
  EXPECT_EQ(requirements_sidecar_path("out/a.b.ksb"), fs::path("out/a.b.execution.json"));
  // With no dot to cut at, the suffix is simply appended.
  EXPECT_EQ(requirements_sidecar_path("out/main"), fs::path("out/main.execution.json"));
  EXPECT_EQ(requirements_sidecar_path("main.ksb"), fs::path("main.execution.json"));
}

TEST(MemberFiles, RequirementsReadAsObjectOrArray) {
  const ProjectRequirements lists = bundle_needs_from(R"({"list_count": 2, "unknown": "ignored"})");
  // The unknown key is skipped without an error, and the counter that was not given reads as 0.
  EXPECT_EQ(lists.list_count, 2u);
  EXPECT_EQ(lists.text_slots, 0u);
  const ProjectRequirements positional = bundle_needs_from("[1, 2, 3]");
  // Three values fill the first three counters in table order, and the later ones stay at 0.
  EXPECT_EQ(positional.scene_count, 1u);
  EXPECT_EQ(positional.list_count, 2u);
  EXPECT_EQ(positional.list_max_slots, 3u);
  EXPECT_EQ(positional.asset_anims, 0u);
  // The largest value a 32-bit counter can hold is still accepted.
  EXPECT_EQ(bundle_needs_from(R"({"text_slots": 4294967295})").text_slots, 4294967295u);

  // The cases are a negative, one past the maximum, a fraction, a string, an array one longer than
  // the counter table, and a bare number. The array case depends on there being 11 counters: with
  // a twelfth, its 12 zeros would be accepted, so the input and the message must both grow with
  // the table.
  const struct {
    const char* json;
    const char* error;
  } refused[] = {
      {R"({"list_count": -1})", "list_count must be an integer from 0 to 4294967295, found -1"},
      {R"({"list_count": 4294967296})", "list_count must be an integer from 0 to 4294967295, found 4294967296"},
      {R"({"list_count": 1.5})", "list_count must be an integer from 0 to 4294967295, found 1.5"},
      {R"({"list_count": "2"})", "list_count must be an integer from 0 to 4294967295, found \"2\""},
      {"[0,0,0,0,0,0,0,0,0,0,0,0]", "expected at most 11 counters, found 12"},
      {"7", "expected an object or an array of counters, found 7"},
  };
  for (const auto& item : refused) {
    SCOPED_TRACE(item.json);
    auto value = parse_json(item.json);
    ASSERT_TRUE(value.has_value());
    auto read = read_bundle_requirements(*value);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), item.error);
  }
}

TEST(MemberFiles, IdsCountPerKindAndRequirementsSumOrTakeTheLargest) {
  kav::testing::TempDir dir;
  const auto& catalog = kav::testing::test_catalog();
  put_bundle_input(dir / "a.ksb", kav::testing::make_member(catalog.ksb, 64));
  put_bundle_input(dir / "b.krb", kav::testing::make_member(catalog.krb, 64));
  put_bundle_input(dir / "c.ksb", kav::testing::make_member(catalog.ksb, 80));
  // The scene_count of 9 is wrong on purpose, to show that the pack counts the scenes itself.
  put_bundle_text(dir / "a.execution.json",
                  R"({"requirements": {"scene_count": 9, "list_count": 2, "list_max_slots": 3, "text_slots": 7}})");
  // This sidecar uses the array form, so one pack merges both forms. By position it gives
  // list_count 2, list_max_slots 5 and text_slots 1; the sibling key "other" is ignored.
  put_bundle_text(dir / "c.execution.json", R"({"other": 1, "requirements": [0, 2, 5, 0, 1]})");
  const std::vector<fs::path> inputs{dir / "a.ksb", dir / "b.krb", dir / "c.ksb"};
  auto bundle = pack_member_files(FileReads(), inputs);
  ASSERT_TRUE(bundle.has_value()) << member_pack_error_text(bundle.error());
  auto entries = parse_bundle_directory(*bundle);
  ASSERT_TRUE(entries.has_value());
  // Three files go in, and the fourth entry is the requirements member made from the merged
  // sidecars.
  ASSERT_EQ(entries->size(), 4u);
  // The picture between the two scenes has its own counter, so c.ksb gets id 1 and not 2.
  const std::vector<std::pair<std::uint32_t, std::uint16_t>> kinds_ids{
      {kavb::member_kind::ksb, 0}, {kavb::member_kind::krb, 0}, {kavb::member_kind::ksb, 1},
      {kavb::member_kind::requirements, 0}};
  for (std::size_t i = 0; i < kinds_ids.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*entries)[i].kind, kinds_ids[i].first);
    EXPECT_EQ((*entries)[i].id, kinds_ids[i].second);
  }
  // The hash covers the bare file name, without the temporary directory.
  EXPECT_EQ((*entries)[0].name_hash, crc32(std::string_view("a.ksb")));

  // The same members through the writer with the totals worked out by hand.
  ProjectRequirements expected;
  expected.scene_count = 2;  // the KSB members, not the sidecars' own figure
  // The lists add up: 2 from a and 2 from c.
  expected.list_count = 4;
  // The slot figure is the larger of 3 and 5, not their sum.
  expected.list_max_slots = 5;
  // The text slots add up: 7 from a and 1 from c.
  expected.text_slots = 8;
  std::vector<BundleMember> members{
      {"a.ksb", bundle_input_bytes(dir / "a.ksb"), static_cast<std::uint16_t>(kavb::member_kind::ksb), 0},
      {"b.krb", bundle_input_bytes(dir / "b.krb"), static_cast<std::uint16_t>(kavb::member_kind::krb), 0},
      {"c.ksb", bundle_input_bytes(dir / "c.ksb"), static_cast<std::uint16_t>(kavb::member_kind::ksb), 1}};
  // Comparing whole bundles also covers the payloads, the version and the totals, which the entry
  // checks above do not reach. No kmd member is packed, so the plain version applies.
  auto reference = write_bundle_with_requirements(members, kavb::version.major, kavb::version.minor, expected);
  ASSERT_TRUE(reference.has_value());
  EXPECT_EQ(*bundle, *reference);
}

// Every file goes through the reads the pack is given, and their record holds what was read:
// the members and the sidecar of each scene member, never a sidecar left unread (the picture
// member's, or the scene's when the requirements member is given).
TEST(MemberFiles, ReadsThroughTheReadsItIsGivenAndRecordsWhatItRead) {
  kav::testing::TempDir dir;
  const auto& catalog = kav::testing::test_catalog();
  put_bundle_input(dir / "a.ksb", kav::testing::make_member(catalog.ksb, 64));
  put_bundle_input(dir / "b.krb", kav::testing::make_member(catalog.krb, 64));
  put_bundle_text(dir / "a.execution.json", R"({"requirements": {}})");
  put_bundle_text(dir / "b.execution.json", R"({"requirements": {}})");
  // The 7 has to agree with the profile that make_member gives by default, because members of
  // different profiles are refused.
  auto ksr = build_requirements_member(7, ProjectRequirements{});
  ASSERT_TRUE(ksr.has_value());
  put_bundle_input(dir / "req.ksr", *ksr);
  // The expected names are written in sorted order to match the sorted record below. In the first
  // case b.execution.json exists but must not appear; in the second a.execution.json must not.
  const struct {
    std::vector<std::string> members;
    std::vector<std::string> read;
  } cases[] = {
      {{"a.ksb", "b.krb"}, {"a.execution.json", "a.ksb", "b.krb"}},
      {{"a.ksb", "req.ksr"}, {"a.ksb", "req.ksr"}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.members.back());
    std::vector<fs::path> inputs;
    for (const std::string& member : item.members) inputs.push_back(dir / member);
    // A fresh record for each case keeps the reads of one pack out of the next one's list.
    const FileReads reads = FileReads().recorded();
    auto bundle = pack_member_files(reads, inputs);
    ASSERT_TRUE(bundle.has_value()) << member_pack_error_text(bundle.error());
    std::vector<std::string> read;
    for (const fs::path& path : dependency_recorded_paths(reads)) read.push_back(path.filename().string());
    // Sorting makes the check independent of the order in which the record lists its paths.
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, item.read);
  }

  // A workspace answers for the disk: the same members stored there pack to the same bundle.
  auto workspace = std::make_shared<VirtualWorkspace>();
  // The sidecar of b.krb is left out, since packing a picture never asks for it.
  for (const char* name : {"a.ksb", "b.krb", "a.execution.json"}) {
    const ByteBuffer bytes = bundle_input_bytes(dir / name);
    workspace->inputs["/project/" + std::string(name)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  auto on_disk = pack_member_files(FileReads(), std::vector<fs::path>{dir / "a.ksb", dir / "b.krb"});
  auto in_workspace =
      pack_member_files(FileReads(workspace), std::vector<fs::path>{"/project/a.ksb", "/project/b.krb"});
  ASSERT_TRUE(on_disk.has_value()) << member_pack_error_text(on_disk.error());
  ASSERT_TRUE(in_workspace.has_value()) << member_pack_error_text(in_workspace.error());
  // The directories differ, yet the bundles are equal, because only the bare file name goes into a
  // bundle.
  EXPECT_EQ(*in_workspace, *on_disk);
}

TEST(MemberFiles, MemberWhoseNameIsNotTextIsNamedMember) {
  kav::testing::TempDir dir;
  // The byte 0xFF cannot occur in valid UTF-8, so this name fails the text test.
  const fs::path odd = dir / std::string("\xff.ksb");
  put_bundle_input(odd, kav::testing::make_member(kav::testing::test_catalog().ksb, 64));
  // The sidecar keeps the odd byte: its path is derived from the real file name, not from the
  // substitute "member".
  put_bundle_text(dir / std::string("\xff.execution.json"), R"({"requirements": {}})");
  auto bundle = pack_member_files(FileReads(), std::vector<fs::path>{odd});
  ASSERT_TRUE(bundle.has_value()) << member_pack_error_text(bundle.error());
  auto entries = parse_bundle_directory(*bundle);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ((*entries)[0].name_hash, crc32(std::string_view("member")));
}

TEST(MemberFiles, ComponentMemberSelectsTheDeployableVersion) {
  kav::testing::TempDir dir;
  const auto& catalog = kav::testing::test_catalog();
  // A kmd member is not a scene, so no sidecar is written for it.
  put_bundle_input(dir / "main.kmd", kav::testing::make_member(catalog.kmd, 64));
  auto bundle = pack_member_files(FileReads(), std::vector<fs::path>{dir / "main.kmd"});
  ASSERT_TRUE(bundle.has_value()) << member_pack_error_text(bundle.error());
  // The major version is the two-byte little-endian field at offset 4, and the minor version is
  // the one at offset 6.
  EXPECT_EQ(kav::testing::get_le(*bundle, 4, 2), kavb::feature::deployable.major);
  EXPECT_EQ(kav::testing::get_le(*bundle, 6, 2), kavb::feature::deployable.minor);
}

TEST(MemberFiles, GivenRequirementsMemberNeedsNoSidecar) {
  kav::testing::TempDir dir;
  const auto& catalog = kav::testing::test_catalog();
  // No sidecar is written, so any attempt to read one would fail the pack.
  put_bundle_input(dir / "main.ksb", kav::testing::make_member(catalog.ksb, 64));
  auto ksr = build_requirements_member(7, ProjectRequirements{});
  ASSERT_TRUE(ksr.has_value());
  put_bundle_input(dir / "req.ksr", *ksr);
  auto bundle = pack_member_files(FileReads(), std::vector<fs::path>{dir / "main.ksb", dir / "req.ksr"});
  ASSERT_TRUE(bundle.has_value()) << member_pack_error_text(bundle.error());
  auto entries = parse_bundle_directory(*bundle);
  ASSERT_TRUE(entries.has_value());
  // Just the two given members: no second requirements member is added beside req.ksr.
  EXPECT_EQ(entries->size(), 2u);
}

TEST(MemberFiles, BadMembersAndSidecarsAreRefusedWithTheFileAtFault) {
  kav::testing::TempDir dir;
  const auto& catalog = kav::testing::test_catalog();
  put_bundle_input(dir / "good.ksb", kav::testing::make_member(catalog.ksb, 64));
  put_bundle_text(dir / "good.execution.json", R"({"requirements": {}})");
  // The last argument gives this member profile 9 where good.ksb has 7, so the two are valid alone
  // but refused together.
  put_bundle_input(dir / "other.ksb", kav::testing::make_member(catalog.ksb, 64, 9));
  put_bundle_text(dir / "other.execution.json", R"({"requirements": {}})");
  put_bundle_input(dir / "short.ksb", ByteBuffer(20, 0));
  put_bundle_input(dir / "empty.ksb", ByteBuffer{});
  put_bundle_input(dir / "app.kavb", kav::testing::make_member(catalog.kavb, 64));
  // These members are all well formed, so any refusal comes from the sidecar. The one for
  // nosidecar is never written.
  for (const char* name : {"nosidecar", "badjson", "array", "noreq", "negative"})
    put_bundle_input(dir / (std::string(name) + ".ksb"), kav::testing::make_member(catalog.ksb, 64));
  put_bundle_text(dir / "badjson.execution.json", "{");
  // Valid JSON but not an object, so it is refused for lacking requirements rather than as
  // unreadable.
  put_bundle_text(dir / "array.execution.json", "[]");
  put_bundle_text(dir / "noreq.execution.json", R"({"other": {}})");
  put_bundle_text(dir / "negative.execution.json", R"({"requirements": {"list_count": -1}})");
  const std::string d = dir.root().string() + "/";
  // The version is spelled out here, so this text has to change whenever kKavcVersion does.
  const std::string advice = "; rebuild the scene with kavc 0.13.0";
  // Read failures and sidecar failures show full paths. Failures found in a member's bytes show
  // only its file name, because they come from the name handed to MemberFiles::add.
  const struct {
    std::vector<std::string> members;
    std::string message;
  } cases[] = {
      {{}, "bundle requires at least one member"},
      {{"missing.ksb"}, d + "missing.ksb: No such file or directory (os error 2)"},
      {{"short.ksb"}, "short.ksb: too small for a container header"},
      {{"empty.ksb"}, "empty.ksb: too small for a container header"},
      {{"app.kavb"}, "app.kavb: unknown container magic 0x4256414b"},
      {{"good.ksb", "other.ksb"}, "members target different profiles: [7, 9]"},
      {{"nosidecar.ksb"}, d + "nosidecar.ksb: missing valid requirements sidecar " + d + "nosidecar.execution.json" +
                              advice + ": No such file or directory (os error 2)"},
      {{"array.ksb"}, d + "array.ksb: missing requirements in " + d + "array.execution.json" + advice},
      {{"noreq.ksb"}, d + "noreq.ksb: missing requirements in " + d + "noreq.execution.json" + advice},
      {{"negative.ksb"}, d + "negative.ksb: invalid requirements in " + d + "negative.execution.json" + advice +
                             ": list_count must be an integer from 0 to 4294967295, found -1"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.message);
    std::vector<fs::path> inputs;
    for (const std::string& member : item.members) inputs.push_back(dir / member);
    auto packed = pack_member_files(FileReads(), inputs);
    ASSERT_FALSE(packed.has_value());
    EXPECT_EQ(member_pack_error_text(packed.error()), item.message);
  }
  // The JSON reader's own text follows the colon.
  auto packed = pack_member_files(FileReads(), std::vector<fs::path>{dir / "badjson.ksb"});
  ASSERT_FALSE(packed.has_value());
  const std::string text = member_pack_error_text(packed.error());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the parser's own wording open.
  EXPECT_EQ(text.rfind(d + "badjson.ksb: invalid requirements sidecar " + d + "badjson.execution.json" + advice + ": ",
                       0),
            0u)
      << text;
}

}  // namespace
}  // namespace kav
