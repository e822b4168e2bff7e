/*
 * Tests the bundle writer from its exact bytes up to a round trip through the directory reader.
 * Expected checksums are recomputed with separate test helpers, and fields are read at fixed
 * offsets, so a moved field or a changed checksum range shows up here. Header fields sit in the
 * first 32 bytes, and directory entry i starts at 32 + 24 * i with kind at +0, id at +2, offset at
 * +4, size at +8, content_id at +12 and name_hash at +16. The rest covers which error wins when
 * input is refused, how the requirements member is added, and how member_kind_of recognises
 * payloads.
 */
#include "compiler/binary/binary.h"

#include <gtest/gtest.h>

#include "compiler/binary/binary_test_support.h"

namespace kav {
namespace {

using testing::crc_with_zero_field;
using testing::get_le;
using testing::make_member;
using testing::scene_member;
using testing::test_catalog;
using testing::zlib_crc;

// content_id as a reader recomputes it: CRC-32 from the end of the header,
// with the header and the directory zeroed.
std::uint32_t recomputed_content_id(const ByteBuffer& bundle) {
  // The section count at byte 16 tells how many 24-byte entries have to be zeroed.
  const std::size_t count = get_le(bundle, 16, 2);
  ByteBuffer copy(bundle.begin() + 32, bundle.end());
  // The copy already starts behind the header, so the directory is at its beginning. Padding and
  // members keep their bytes.
  std::fill(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(24 * count), 0);
  return zlib_crc(copy);
}

// Gives a fixed text on success, so a test that expects an error fails with a readable comparison
// and does not touch a missing error.
std::string error_of(const BinaryResult<ByteBuffer>& result) {
  return result ? std::string("<no error>") : result.error().message();
}

// Pins every byte before the payload. The directory ends at 56, eight zero bytes lead to the
// member at 64, and 64 + 100 gives the size of 164.
TEST(WriteBundle, OneMemberMatchesGoldenLayout) {
  const std::vector<BundleMember> members{scene_member("scene0.ksb", 0, 100)};
  auto bundle = write_bundle_members(members, 1, 2);
  ASSERT_TRUE(bundle) << error_of(bundle);
  ASSERT_EQ(bundle->size(), 164u);
  const ByteBuffer header_and_entry{
      // magic "KAVB", version 1.2, total_size 164
      0x4b, 0x41, 0x56, 0x42, 0x01, 0x00, 0x02, 0x00, 0xa4, 0x00, 0x00, 0x00,
      // crc32 (checked below), section_count 1, header_flags 0, target_profile_id 7
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      // content_id (checked below), reserved
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // entry: kind 1, id 0, offset 64, size 100, member content_id 0x1234,
      // name_hash CRC-32("scene0.ksb") 0x82418209, reserved
      0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00,
      0x34, 0x12, 0x00, 0x00, 0x09, 0x82, 0x41, 0x82, 0x00, 0x00, 0x00, 0x00,
      // padding up to the 64-byte member alignment
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  ByteBuffer head(bundle->begin(), bundle->begin() + 64);
  // Both checksums are blanked before the comparison and verified separately at the end: crc32 at
  // bytes 12 to 15, content_id at 24 to 27.
  std::fill(head.begin() + 12, head.begin() + 16, 0);
  std::fill(head.begin() + 24, head.begin() + 28, 0);
  EXPECT_EQ(head, header_and_entry);
  EXPECT_EQ(ByteBuffer(bundle->begin() + 64, bundle->end()), members[0].payload);
  // The stored CRC covers the whole file with its own field taken as zero, the state the writer
  // computes it in.
  EXPECT_EQ(get_le(*bundle, 12, 4), crc_with_zero_field(*bundle));
  EXPECT_EQ(get_le(*bundle, 24, 4), recomputed_content_id(*bundle));
}

TEST(WriteBundle, MembersStartAtMultiplesOfSixtyFour) {
  const std::vector<BundleMember> members{scene_member("a.ksb", 0, 100),
                                          scene_member("b.ksb", 1, 32)};
  auto bundle = write_bundle_members(members, 1, 2);
  ASSERT_TRUE(bundle) << error_of(bundle);
  // The second member starts at 256 and is 32 bytes long, with no padding after it.
  EXPECT_EQ(bundle->size(), 256u + 32u);
  EXPECT_EQ(get_le(*bundle, 32 + 4, 4), 128u);   // directory ends at 80
  EXPECT_EQ(get_le(*bundle, 56 + 4, 4), 256u);   // 228 rounded up
  EXPECT_EQ(get_le(*bundle, 56 + 8, 4), 32u);
  // The gap between the first member's end, 128 + 100 = 228, and the next start must be 28 zero
  // bytes.
  EXPECT_EQ(ByteBuffer(bundle->begin() + 228, bundle->begin() + 256), ByteBuffer(28, 0));
}

TEST(WriteBundle, RefusesEmptyListsAndMismatchedNameHashes) {
  const std::vector<std::uint32_t> one_hash{5};
  auto empty = write_bundle_members({}, 1, 2);
  EXPECT_EQ(error_of(empty), "bundle requires at least one member");
  // Both faults are present here, no members and one hash too many; the hash count is the one
  // reported.
  auto hashes_first = write_bundle_with_name_hashes({}, 1, 2, one_hash);
  EXPECT_EQ(error_of(hashes_first), "bundle name hash count does not match member count");
  const std::vector<BundleMember> two{scene_member("a", 0, 48), scene_member("b", 1, 48)};
  EXPECT_EQ(error_of(write_bundle_with_name_hashes(two, 1, 2, one_hash)),
            "bundle name hash count does not match member count");
}

// Only the pair must be unique: the second member may share the kind or the id of the first, but
// not both.
TEST(WriteBundle, KindAndIdPairsMustBeUnique) {
  struct Case { std::uint16_t kind_b; std::uint16_t id_b; std::string error; };
  const Case cases[] = {
      {1, 0, "duplicate bundle member kind=1 id=0"},
      {1, 1, ""},
      {2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A member of kind 2 needs a payload with the matching magic, otherwise the writer would stop
    // at the kind mismatch before it compares pairs.
    BundleMember b = c.kind_b == 1 ? scene_member("b", c.id_b, 48)
                                   : BundleMember{"b", make_member(test_catalog().krb, 48), 2, c.id_b};
    const std::vector<BundleMember> members{scene_member("a", 0, 48), b};
    auto bundle = write_bundle_members(members, 1, 2);
    EXPECT_EQ(bundle ? "" : bundle.error().message(), c.error);
  }
  const std::vector<BundleMember> dup{scene_member("a", 0, 48), scene_member("b", 0, 48)};
  EXPECT_EQ(write_bundle_members(dup, 1, 2).error().developer_form(),
            "DuplicateBundleMember { kind: 1, id: 0 }");
}

// The ids are listed in ascending order, not member order: the members come with 7 and then 3, and
// the message says [3, 7].
TEST(WriteBundle, MembersMustShareOneTargetProfile) {
  const std::vector<BundleMember> mixed{scene_member("a", 0, 48, 7), scene_member("b", 1, 48, 3)};
  auto bundle = write_bundle_members(mixed, 1, 2);
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.error().message(), "members target different profiles: [3, 7]");
  EXPECT_EQ(bundle.error().developer_form(), "MixedProfiles([3, 7])");

  const std::vector<BundleMember> same{scene_member("a", 0, 48, 7), scene_member("b", 1, 48, 7)};
  auto ok = write_bundle_members(same, 1, 2);
  ASSERT_TRUE(ok);
  // The common profile is copied into the bundle header at byte 20.
  EXPECT_EQ(get_le(*ok, 20, 4), 7u);

  // The pair check runs member by member, the profile check after the walk.
  const std::vector<BundleMember> both{scene_member("a", 0, 48, 7), scene_member("b", 0, 48, 3)};
  EXPECT_EQ(error_of(write_bundle_members(both, 1, 2)),
            "duplicate bundle member kind=1 id=0");
}

// The member's own header has its flags set to 1, and the bundle header, which has flags at the
// same offset 18, must not take them over.
TEST(WriteBundle, HeaderFlagsStayZeroForDebugMembers) {
  const std::vector<BundleMember> members{
      BundleMember{"a", make_member(test_catalog().ksb, 48, 7, 1, 0, true), 1, 0}};
  // Guards the premise: without a flag in the member, the zero expected below would prove nothing.
  ASSERT_EQ(get_le(members[0].payload, 18, 2), 1u);
  auto bundle = write_bundle_members(members, 1, 2);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(get_le(*bundle, 18, 2), 0u);
}

// Each variant changes one aspect of the same two-member bundle and compares the content_id at
// byte 24. Version and name hashes are written after the id is taken, so they leave it alone;
// payload bytes and member positions are part of it.
TEST(WriteBundle, ContentIdCoversMembersAndLayoutButNotVersionOrNames) {
  const std::vector<BundleMember> members{scene_member("a", 0, 100), scene_member("b", 1, 48)};
  const std::uint32_t base = get_le(*write_bundle_members(members, 1, 2), 24, 4);

  EXPECT_EQ(get_le(*write_bundle_members(members, 1, 4), 24, 4), base);
  const std::vector<std::uint32_t> hashes{1, 2};
  EXPECT_EQ(get_le(*write_bundle_with_name_hashes(members, 1, 2, hashes), 24, 4),
            base);

  // Sizes and offsets stay as they were, so a difference can only come from the payload bytes.
  const std::vector<BundleMember> changed_byte{scene_member("a", 0, 100, 7, 0xac),
                                               scene_member("b", 1, 48)};
  EXPECT_NE(get_le(*write_bundle_members(changed_byte, 1, 2), 24, 4), base);
  // A longer first member moves the second one to another 64-byte slot.
  const std::vector<BundleMember> moved{scene_member("a", 0, 140), scene_member("b", 1, 48)};
  EXPECT_NE(get_le(*write_bundle_members(moved, 1, 2), 24, 4), base);
}

// Reads name_hash at +16 of both entries, at bytes 48 and 72. Given hashes are stored as they are
// and by position, even though they match no name.
TEST(WriteBundle, NameHashesAreTheCallersOrTheCrcOfTheName) {
  const std::vector<BundleMember> members{scene_member("scene0.ksb", 0, 48),
                                          scene_member("b", 1, 48)};
  const std::vector<std::uint32_t> hashes{0xdeadbeef, 42};
  auto given = write_bundle_with_name_hashes(members, 1, 2, hashes);
  ASSERT_TRUE(given);
  EXPECT_EQ(get_le(*given, 32 + 16, 4), 0xdeadbeefu);
  EXPECT_EQ(get_le(*given, 56 + 16, 4), 42u);
  auto derived = write_bundle_members(members, 1, 2);
  ASSERT_TRUE(derived);
  EXPECT_EQ(get_le(*derived, 32 + 16, 4), 0x82418209u);
  // The length of 1 keeps the string's terminating zero out of the checksum; the writer hashes
  // only the name's characters.
  EXPECT_EQ(get_le(*derived, 56 + 16, 4), zlib_crc(std::span(reinterpret_cast<const std::uint8_t*>("b"), 1)));
}

TEST(WriteBundle, RefusesMembersThatAreNotWhatTheyClaim) {
  // One byte short of a header, so the size check must answer before any field is read.
  BundleMember short_member{"short.ksb", ByteBuffer(31, 0), 1, 0};
  EXPECT_EQ(error_of(write_bundle_members(std::span(&short_member, 1), 1, 2)),
            "short.ksb: too small for a container header");

  // The payload is a valid font container, but the member claims kind 1. Its magic, the bytes K F
  // B 1 read as a little-endian number, appears in the message as 0x3142464b.
  BundleMember font_as_scene{"font.kfb", make_member(test_catalog().kfb, 48), 1, 0};
  auto bundle = write_bundle_members(std::span(&font_as_scene, 1), 1, 2);
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.error().message(),
            "font.kfb: container magic 0x3142464b does not match member kind 1");
}

// All members use profile 9, so the comparison with a separately built member also shows that the
// profile was taken from the caller's members.
TEST(WriteBundleWithRequirements, AppendsTheRequirementsMemberLast) {
  const std::vector<BundleMember> members{scene_member("a.ksb", 0, 48, 9),
                                          scene_member("b.ksb", 1, 100, 9),
                                          BundleMember{"r.krb", make_member(test_catalog().krb, 64, 9), 2, 0}};
  ProjectRequirements needs;
  needs.scene_count = 2;
  auto bundle = write_bundle_with_requirements(members, 1, 2, needs);
  ASSERT_TRUE(bundle) << error_of(bundle);
  ASSERT_EQ(get_le(*bundle, 16, 2), 4u);
  // Three entries precede the appended one, so its row starts at 32 + 72 = 104.
  const std::size_t entry = 32 + 3 * 24;
  EXPECT_EQ(get_le(*bundle, entry + 0, 2), 5u);             // kind requirements
  EXPECT_EQ(get_le(*bundle, entry + 2, 2), 0u);             // id 0
  EXPECT_EQ(get_le(*bundle, entry + 16, 4), 0x0a398131u);   // CRC-32 of its name

  auto expected = build_requirements_member(9, needs);
  ASSERT_TRUE(expected);
  const std::size_t offset = get_le(*bundle, entry + 4, 4);
  const std::size_t size = get_le(*bundle, entry + 8, 4);
  // The last payload runs exactly to the end of the file, which shows that the member is last in
  // the data as well as in the directory.
  EXPECT_EQ(offset + size, bundle->size());
  EXPECT_EQ(ByteBuffer(bundle->begin() + static_cast<std::ptrdiff_t>(offset), bundle->end()),
            *expected);
}

// The caller's member has id 3, while a generated one would have id 0, so the id tells which of
// them was written.
TEST(WriteBundleWithRequirements, KeepsTheCallersRequirementsMember) {
  auto own = build_requirements_member(7, ProjectRequirements{});
  ASSERT_TRUE(own);
  const std::vector<BundleMember> members{scene_member("a.ksb", 0, 48),
                                          BundleMember{"mine.ksr", *own, 5, 3}};
  ProjectRequirements needs;
  needs.scene_count = 70000;  // would not fit, but no member is built
  auto bundle = write_bundle_with_requirements(members, 1, 2, needs);
  ASSERT_TRUE(bundle) << error_of(bundle);
  // Two entries mean that nothing was appended, and the second entry's id at 56 + 2 is still the
  // caller's.
  EXPECT_EQ(get_le(*bundle, 16, 2), 2u);
  EXPECT_EQ(get_le(*bundle, 56 + 2, 2), 3u);
}

// An empty list is reported as such even though a requirements member could have been added to it.
TEST(WriteBundleWithRequirements, ReportsFailuresInItsOwnTerms) {
  EXPECT_EQ(error_of(write_bundle_with_requirements({}, 1, 2, {})),
            "bundle requires at least one member");
  const std::vector<BundleMember> members{scene_member("a.ksb", 0, 48)};
  ProjectRequirements needs;
  // One more than a 16-bit field can hold. The failure arises while the requirements member is
  // built, before write_bundle runs, and comes back as a bundle error with a prefix.
  needs.list_count = 65536;
  auto bundle = write_bundle_with_requirements(members, 1, 2, needs);
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.error().message(),
            "invalid requirements member: requirements field list_count does not fit its ABI width");
}

// Payloads of 32 bytes, a bare header, are enough, since only the length and the magic are looked
// at.
TEST(MemberKindOf, NamesTheKindOfEachMemberMagic) {
  const FormatCatalog& catalog = test_catalog();
  struct Case { const CatalogFormat* format; std::uint16_t kind; };
  const Case cases[] = {{&catalog.ksb, 1}, {&catalog.krb, 2}, {&catalog.kfb, 3},
                        {&catalog.kmd, 4}, {&catalog.ksr, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format->magic);
    auto kind = member_kind_of("m", make_member(*c.format, 32));
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, c.kind);
  }
}

TEST(MemberKindOf, RefusesShortPayloadsAndBundles) {
  auto short_payload = member_kind_of("x.bin", ByteBuffer(31, 0));
  ASSERT_FALSE(short_payload);
  EXPECT_EQ(short_payload.error().message(), "x.bin: too small for a container header");
  EXPECT_EQ(short_payload.error().developer_form(), "MemberTooSmall(\"x.bin\")");
  // The name holds a tab and a quote, which the developer form must escape; otherwise the quoted
  // name would end early.
  auto odd_name = member_kind_of("a\tb\"c", ByteBuffer(3, 0));
  ASSERT_FALSE(odd_name);
  EXPECT_EQ(odd_name.error().developer_form(), R"(MemberTooSmall("a\tb\"c"))");

  // Exactly one header long, so it passes the size check and fails on the magic alone. The bytes K
  // A V B read as a little-endian number give 0x4256414b.
  ByteBuffer bundle_magic(32, 0);
  bundle_magic[0] = 'K'; bundle_magic[1] = 'A'; bundle_magic[2] = 'V'; bundle_magic[3] = 'B';
  auto bundle = member_kind_of("b.kavb", bundle_magic);
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.error().message(), "b.kavb: unknown container magic 0x4256414b");
}

// Mixes kinds and uses ids 0, 0 and 3, so that neither could be mistaken for the position in the
// directory. Writer and reader must agree on order, payload bytes, kind, id and both hashes.
TEST(WriteBundle, ReadsBackThroughTheBundleReader) {
  const std::vector<BundleMember> members{scene_member("a.ksb", 0, 100),
                                          BundleMember{"r.krb", make_member(test_catalog().krb, 64, 7, 0x77), 2, 0},
                                          scene_member("b.ksb", 3, 48)};
  ProjectRequirements needs;
  needs.scene_count = 2;
  needs.text_slots = 4;
  auto bundle = write_bundle_with_requirements(members, 1, 4, needs);
  ASSERT_TRUE(bundle) << error_of(bundle);
  auto views = parse_bundle_directory(*bundle);
  ASSERT_TRUE(views) << views.error().message();
  ASSERT_EQ(views->size(), 4u);
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    const BundleEntryView& view = (*views)[i];
    EXPECT_EQ(ByteBuffer(view.bytes.begin(), view.bytes.end()), members[i].payload);
    EXPECT_EQ(view.kind, members[i].kind);
    EXPECT_EQ(view.id, members[i].id);
    // The entry repeats the content_id from the member's own header, at byte 24 of the payload;
    // the writer does not compute it anew.
    EXPECT_EQ(view.content_id, get_le(members[i].payload, 24, 4));
    EXPECT_EQ(view.name_hash, zlib_crc(std::span(
        reinterpret_cast<const std::uint8_t*>(members[i].name.data()), members[i].name.size())));
  }
  // The fourth view is the generated member. Parsing it against the ksr format checks that its
  // bytes form a container of their own.
  const BundleEntryView& requirements = (*views)[3];
  EXPECT_EQ(requirements.kind, 5u);
  EXPECT_TRUE(parse_container_header(test_catalog().ksr, requirements.bytes));
}

}  // namespace
}  // namespace kav
