/*
 * Exercises merge_resource_members on small containers built in memory, reading the results back
 * at fixed byte offsets. The successful merges pin down entry order, payload sharing, alignment,
 * the header fields and the optional sections. The refusals go through failure(), which returns
 * the error text for comparison, and the malformed ones start from a valid container in which a
 * single aspect is patched. The last test covers the diagnostic built from a merge error.
 */
#include "compiler/codec/codec.h"

#include <gtest/gtest.h>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec_codes.h"
#include "compiler/codec/krb_test_support.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using namespace testing;

// Takes the alignment before the target, the reverse of merge_resource_members. The views borrow
// from the by-value members, which live until the call returns.
ImageResult<ByteBuffer> merge(std::vector<ByteBuffer> members, std::uint32_t alignment = 4,
                              std::uint32_t target = 0) {
  std::vector<ByteView> views(members.begin(), members.end());
  return merge_resource_members(views, target, alignment);
}

// If the merge wrongly succeeds, the expectation fails and the empty string makes the caller's
// comparison fail too, without reading an error that is not there.
std::string failure(std::vector<ByteBuffer> members) {
  auto merged = merge(std::move(members));
  EXPECT_FALSE(merged.has_value());
  return merged ? std::string() : merged.error().message();
}

struct Entry {
  std::uint32_t id;
  std::uint32_t data_off;
  std::uint32_t data_size;
};

// Reads the table by its raw layout, 40 bytes per record with the id at 0, data_off at 16 and
// data_size at 20, so a layout change in the writer shows up here.
std::vector<Entry> entries_of(ByteView member) {
  const auto table = find_section(member, kResTable).value();
  std::vector<Entry> entries;
  for (std::size_t at = table.offset; at < table.offset + table.size; at += 40)
    entries.push_back({static_cast<std::uint32_t>(le(member, at, 4)), static_cast<std::uint32_t>(le(member, at + 16, 4)),
                       static_cast<std::uint32_t>(le(member, at + 20, 4))});
  return entries;
}

// The result points into the member, so the container has to stay alive while it is used.
ByteView data_of(ByteView member) {
  const auto data = find_section(member, kResData).value();
  return member.subspan(data.offset, data.size);
}

// The text is the same for each malformed case and does not say which check refused the member.
constexpr std::string_view kMalformed = "cannot merge KRB resources: malformed container";

TEST(MergeResourceMembers, KeepsOneEntryPerIdAndOnePayloadPerContent) {
  const ByteBuffer a = member_of({{1, make_resource("qoi", {1, 2, 3})}, {2, make_resource("qoi", {4, 5})}});
  const ByteBuffer b = member_of({{3, make_resource("qoi", {6})}, {1, make_resource("qoi", {1, 2, 3})},
                                  {4, make_resource("qoi", {4, 5})}});
  // Both members carry id 1 with equal content, and ids 2 and 4 carry the same bytes, so five
  // input entries become four entries and three payloads.
  auto merged = merge({a, b}, 4, 0x55);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  auto sections = parse_section_directory(codec_catalog().krb, *merged);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const std::vector<Entry> entries = entries_of(*merged);
  // An assertion rather than an expectation, because the lines below index four entries.
  ASSERT_EQ(entries.size(), 4u);
  // First appearance order; id 1 keeps the first member's position; id 4
  // has id 2's entry fields and bytes, so it shares id 2's payload.
  EXPECT_EQ(entries[0].id, 1u);
  EXPECT_EQ(entries[0].data_off, 0u);
  EXPECT_EQ(entries[1].id, 2u);
  EXPECT_EQ(entries[1].data_off, 4u);
  EXPECT_EQ(entries[2].id, 3u);
  // Id 2's two bytes end at 6, and the next multiple of 4 is 8.
  EXPECT_EQ(entries[2].data_off, 8u);
  EXPECT_EQ(entries[3].id, 4u);
  EXPECT_EQ(entries[3].data_off, 4u);
  // Zeros stand between payloads but not after the last one, which gives 9 bytes instead of 12.
  EXPECT_EQ(ByteBuffer(data_of(*merged).begin(), data_of(*merged).end()),
            (ByteBuffer{1, 2, 3, 0, 4, 5, 0, 0, 6}));
  EXPECT_EQ(le(*merged, 24, 4), crc32(data_of(*merged)));  // content_id
  EXPECT_EQ(le(*merged, 20, 4), 0x55u);                    // the caller's target
  EXPECT_EQ(le(*merged, 6, 2), 4u);
}

TEST(MergeResourceMembers, OnlyEqualEntriesShareAPayload) {
  // Same bytes, different entry fields (the codec): stored twice.
  const ByteBuffer merged =
      merge({member_of({{1, make_resource("qoi", {9, 9})}}), member_of({{2, make_resource("store", {9, 9})}})}).value();
  const std::vector<Entry> entries = entries_of(merged);
  // A shared payload would give both entries offset 0. The second sits at 4 because the first ends
  // at 2 and is padded.
  EXPECT_EQ(entries[0].data_off, 0u);
  EXPECT_EQ(entries[1].data_off, 4u);
}

TEST(MergeResourceMembers, PlacesNewPayloadsAtTheDataAlignment) {
  const ByteBuffer merged = merge({member_of({{1, make_resource("qoi", {1})}}),
                                   member_of({{2, make_resource("qoi", {2})}})},
                                  64)
                                .value();
  // One stored byte rounds up to the next multiple of 64.
  EXPECT_EQ(entries_of(merged)[1].data_off, 64u);
  // The data section itself has to start on the alignment too, or an aligned data_off would not
  // give an aligned position in the container.
  EXPECT_EQ(find_section(merged, kResData)->offset % 64, 0u);
}

TEST(MergeResourceMembers, RefusesAnAlignmentBeyondSixtyFourKibibytes) {
  const std::vector<ByteBuffer> members{member_of({{1, make_resource("qoi", {1})}}),
                                        member_of({{2, make_resource("qoi", {2})}})};
  // The limit is inclusive, so 65536 itself is accepted.
  EXPECT_TRUE(merge(members, 65536).has_value());
  // This is a power of two and passes the first alignment check; the upper limit refuses it,
  // before the second payload could ask for almost 1 GiB of padding.
  const auto merged = merge(members, 1u << 30);
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error().message(), "section alignment 1073741824 exceeds the largest supported alignment 65536");
}

TEST(MergeResourceMembers, RefusesTwoResourcesUnderOneId) {
  // Same length as the first payload and different in the last byte, so the byte comparison has to
  // find the conflict.
  ByteBuffer other = {1, 2, 4};
  EXPECT_EQ(failure({member_of({{7, make_resource("qoi", {1, 2, 3})}}), member_of({{7, make_resource("qoi", other)}})}),
            "cannot merge KRB resources: conflicting resource_id 7");
  // Different entry fields with equal bytes.
  CompiledResource wider = make_resource("qoi", {1, 2, 3});
  // The width alone differs. Id 0 is treated as an ordinary id and can conflict like another.
  wider.width = 4;
  EXPECT_EQ(failure({member_of({{0, make_resource("qoi", {1, 2, 3})}}), member_of({{0, wider}})}),
            "cannot merge KRB resources: conflicting resource_id 0");
  // Dithered in one member only.
  EXPECT_EQ(failure({member_of({{3, dithered_jpeg({1})}}), member_of({{3, make_resource("jpeg", {1})}})}),
            "cannot merge KRB resources: conflicting resource_id 3");
  // The reverse order: here the kept entry is plain and the new one is dithered.
  EXPECT_EQ(failure({member_of({{3, make_resource("jpeg", {1})}}), member_of({{3, dithered_jpeg({1})}})}),
            "cannot merge KRB resources: conflicting resource_id 3");
}

// Id 5 is dithered in two members and merges into one entry, while the third member brings a media
// flag and no dithering.
TEST(MergeResourceMembers, CarriesDitherIdsAndMediaFlags) {
  const ByteBuffer merged = merge({member_of({{5, dithered_jpeg({1})}, {2, make_resource("qoi", {2})}}),
                                   member_of({{5, dithered_jpeg({1})}, {1, dithered_jpeg({3})}}),
                                   member_of({{8, make_resource("oxa_oxb", {'O', 'X', 'A', '4'})}})})
                                .value();
  // The oxa4 payload needs minor 10, which outranks the 9 that dithering needs.
  EXPECT_EQ(le(merged, 6, 2), 10u);
  const auto dither = find_section(merged, kDither).value();
  EXPECT_EQ(dither.count, 2u);
  // The ids arrive as 5, then 1, and are written in ascending order.
  EXPECT_EQ(le(merged, dither.offset, 4), 1u);
  EXPECT_EQ(le(merged, dither.offset + 4, 4), 5u);
  // The first two members have no media section and add nothing, which leaves the oxa4 bit, 2.
  EXPECT_EQ(le(merged, find_section(merged, kMedia)->offset, 4), 2u);
  EXPECT_TRUE(parse_section_directory(codec_catalog().krb, merged).has_value());
}

// The inputs have minors 4, 5 and 9. The result takes the highest, not the one of the first or
// last member.
TEST(MergeResourceMembers, MinorIsTheHighestOfItsInputs) {
  const ByteBuffer vector = member_of({{1, make_resource("vector", {1})}});
  const ByteBuffer plain = member_of({{2, make_resource("qoi", {1})}});
  EXPECT_EQ(le(merge({plain}).value(), 6, 2), 4u);
  EXPECT_EQ(le(merge({plain, vector}).value(), 6, 2), 5u);
  const ByteBuffer dithered = member_of({{3, dithered_jpeg({1})}});
  EXPECT_EQ(le(merge({vector, dithered}).value(), 6, 2), 9u);
}

TEST(MergeResourceMembers, NeedsAtLeastOneEntry) {
  EXPECT_EQ(failure({}), "resource list must not be empty");
  // A well-formed member with an empty table.
  std::vector<ContainerSection> sections(2);
  // Both sections exist with no bytes and no records, which read_member accepts: 0 times 40 equals
  // a size of 0.
  sections[0].section_type = kResTable;
  sections[1].section_type = kResData;
  const ByteBuffer empty = write_member_container(format_magic_u32("KRB1"), 1, 4, 0, 0, sections, false).value();
  // The members are valid one by one, so the refusal comes from the merged table being empty.
  EXPECT_EQ(failure({empty, empty}), "resource list must not be empty");
}

TEST(MergeResourceMembers, RefusesMalformedMembers) {
  const ByteBuffer plain = member_of({{1, make_resource("qoi", {1, 2, 3})}});
  // A PNG holds its colour type in byte 25. Type 3, a palette, is what makes the writer add a
  // media section.
  const ByteBuffer media = member_of({{1, make_resource("png", [] { ByteBuffer p(30, 0); p[25] = 3; return p; }())}});
  const ByteBuffer dithered = member_of({{7, dithered_jpeg({1})}, {9, dithered_jpeg({2})}});
  // Works on a copy, so the shared containers stay intact from case to case.
  auto patched = [](ByteBuffer member, auto&& edit) {
    edit(member);
    return member;
  };
  // The positions are looked up in the unpatched containers. They hold for the copies because the
  // edits overwrite bytes in place and do not change the size.
  const auto table = find_section(plain, kResTable).value();
  const auto data = find_section(plain, kResData).value();
  const auto media_at = find_section(media, kMedia).value();
  const auto dither_at = find_section(dithered, kDither).value();
  struct Case {
    const char* name;
    ByteBuffer member;
  };
  // In a directory row the type is at 0, the flags at 2, the size at 8 and the count at 12. Among
  // the edits, a table count of 2 asks for 80 bytes where there are 40, and a data_size of 4 runs
  // past 3 bytes of data.
  const Case cases[] = {
      {"shorter than a header", ByteBuffer(plain.begin(), plain.begin() + 31)},
      {"another magic", patched(plain, [](ByteBuffer& m) { m[3] = '2'; })},
      {"no sections", patched(plain, [](ByteBuffer& m) { put(m, 16, 0, 2); })},
      {"directory past the end", patched(plain, [](ByteBuffer& m) { put(m, 16, 40, 2); })},
      {"section past the end", patched(plain, [&](ByteBuffer& m) { put(m, data.entry + 8, 100, 4); })},
      {"table count disagrees", patched(plain, [&](ByteBuffer& m) { put(m, table.entry + 12, 2, 4); })},
      {"two tables", patched(plain, [&](ByteBuffer& m) { put(m, data.entry, kResTable, 2); })},
      {"two data sections", patched(plain, [&](ByteBuffer& m) { put(m, table.entry, kResData, 2); })},
      {"payload past the data", patched(plain, [&](ByteBuffer& m) { put(m, table.offset + 20, 4, 4); })},
      {"minor 10 without media section", patched(plain, [](ByteBuffer& m) { put(m, 6, 10, 2); })},
      {"minor 9 with media section", patched(media, [](ByteBuffer& m) { put(m, 6, 9, 2); })},
      {"media flags 0", patched(media, [&](ByteBuffer& m) { put(m, media_at.offset, 0, 4); })},
      {"unknown media flag", patched(media, [&](ByteBuffer& m) { put(m, media_at.offset, 5, 4); })},
      {"media count 2", patched(media, [&](ByteBuffer& m) { put(m, media_at.entry + 12, 2, 4); })},
      {"media not required", patched(media, [&](ByteBuffer& m) { put(m, media_at.entry + 2, 0, 2); })},
      {"dither ids 7, 7", patched(dithered, [&](ByteBuffer& m) { put(m, dither_at.offset + 4, 7, 4); })},
      {"dither ids 9, 7", patched(dithered, [&](ByteBuffer& m) {
         // Turns the valid order 7, 9 into 9, 7. Both ids are still in the table, so the order is
         // what gets refused.
         put(m, dither_at.offset, 9, 4);
         put(m, dither_at.offset + 4, 7, 4);
       })},
      {"dither id not in the table", patched(dithered, [&](ByteBuffer& m) { put(m, dither_at.offset + 4, 10, 4); })},
      {"dither count disagrees", patched(dithered, [&](ByteBuffer& m) { put(m, dither_at.entry + 12, 1, 4); })},
      {"dither at minor 8", patched(dithered, [](ByteBuffer& m) { put(m, 6, 8, 2); })},
      {"dithered entry not eligible", patched(dithered, [&](ByteBuffer& m) {
         // The first record is id 7, which the dither section lists. That section stays well
         // formed, so the refusal has to come from the entry's eligibility.
         const auto t = find_section(m, kResTable).value();
         put(m, t.offset + 7, 0, 1);  // cache_policy mmap_direct
       })},
      {"unknown required section", patched(plain, [&](ByteBuffer& m) { put(m, data.entry, 0x0199, 2); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The intact member goes first, so the error has to come from reading or merging the patched
    // one.
    EXPECT_EQ(failure({plain, c.member}), kMalformed);
  }
}

TEST(MergeResourceMembers, SkipsUnknownOptionalSections) {
  std::vector<ContainerSection> sections(3);
  sections[0].section_type = kResTable;
  // One record of zeros apart from the id and size set below. For an entry that is not dithered,
  // the merge checks the payload range and leaves the other fields alone.
  sections[0].data.assign(40, 0);
  sections[0].count = 1;
  put(sections[0].data, 0, 77, 4);
  put(sections[0].data, 20, 2, 4);  // data_size
  sections[1].section_type = kResData;
  sections[1].data = {0xAB, 0xCD};
  // A type the merge does not know. With its required bit clear, it is passed over and does not
  // reach the result.
  sections[2].section_type = 0x0199;
  sections[2].data = {1, 2, 3, 4};
  const ByteBuffer member =
      write_member_container(format_magic_u32("KRB1"), 1, 4, 0, 0, sections, false).value();
  const ByteBuffer merged = merge({member}).value();
  EXPECT_EQ(entries_of(merged).size(), 1u);
  EXPECT_EQ(ByteBuffer(data_of(merged).begin(), data_of(merged).end()), (ByteBuffer{0xAB, 0xCD}));

  // The same member with this one bit changed is refused, since the device would have to
  // understand the section.
  sections[2].required = true;
  const ByteBuffer required =
      write_member_container(format_magic_u32("KRB1"), 1, 4, 0, 0, sections, false).value();
  EXPECT_EQ(failure({required}), kMalformed);
}

// The members were written for targets 11 and 12. The merge does not compare these and puts the
// caller's 13 into the header.
TEST(MergeResourceMembers, MembersOfOtherTargetsMergeUnderTheCallersTarget) {
  const ByteBuffer merged = merge({member_of({{1, make_resource("qoi", {1})}}, 4, 11),
                                   member_of({{2, make_resource("qoi", {2})}}, 4, 12)},
                                  4, 13)
                                .value();
  EXPECT_EQ(le(merged, 20, 4), 13u);
}

TEST(MergeResourceMembers, RefusesAnAlignmentThatIsNoPowerOfTwo) {
  // 6 is even but not a power of two, so the first alignment check refuses it.
  EXPECT_EQ(merge({member_of({{1, make_resource("qoi", {1})}})}, 6).error().message(),
            "section alignment must be a power of two and at least 4");
}

TEST(KrbMergeDiagnostic, CarriesTheErrorText) {
  const Diagnostic diagnostic = krb_merge_diagnostic(ImageError{ImageError::MergeConflict{0}});
  EXPECT_EQ(diagnostic.code, "KAVC-RS-KRB-MERGE");
  EXPECT_EQ(diagnostic.severity, Severity::Error);
  // Id 0 has to appear in the text like another number.
  EXPECT_EQ(diagnostic.message, "cannot merge KRB resources: conflicting resource_id 0");
  EXPECT_EQ(first_bad_code(kCodecCodes), "");
}

}  // namespace
}  // namespace kav
