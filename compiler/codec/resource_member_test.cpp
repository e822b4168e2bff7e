/*
 * Checks write_resource_member against exact bytes and against values read back from the
 * container. The cases show how the payloads decide the minor and the optional sections, how
 * payloads are padded, and which resources or alignments are refused. The remaining tests cover
 * the dither eligibility rule, which the merge uses too, and the readers that pull ids out of raw
 * resource tables.
 */
#include "compiler/codec/codec.h"

#include <gtest/gtest.h>

#include "compiler/binary/binary.h"
#include "compiler/codec/krb_test_support.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using namespace testing;

// Ten is not a multiple of 4, so a payload placed after this one needs padding.
ByteBuffer ten_bytes() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }

// One qoi resource (id 7, 3 x 2, stride 8, raw size 12), target 0x11223344,
// content id 0xAABBCCDD, data alignment 4: 114 bytes.
const ByteBuffer kOneResourceAlign4{
    0x4B, 0x52, 0x42, 0x31, 0x01, 0x00, 0x04, 0x00, 0x72, 0x00, 0x00, 0x00, 0x3F, 0x05, 0xCE, 0x2A,
    0x02, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x01, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x02, 0x01, 0x01, 0x00, 0x68, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x03, 0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x7B, 0x57, 0x20, 0x25,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
    0x09, 0x0A};
// The same at data alignment 64: res_data moves from 104 to 128.
const ByteBuffer kOneResourceAlign64{
    0x4B, 0x52, 0x42, 0x31, 0x01, 0x00, 0x04, 0x00, 0x8A, 0x00, 0x00, 0x00, 0x5D, 0x48, 0x46, 0x64,
    0x02, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x01, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x02, 0x01, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x03, 0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x7B, 0x57, 0x20, 0x25,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// Compares whole containers byte for byte, so a change in field order, checksum or padding shows
// up even where the reader would accept it.
TEST(WriteResourceMember, OnePayloadAtTwoAlignments) {
  const std::vector<std::pair<std::uint32_t, CompiledResource>> resources{{7, make_resource("qoi", ten_bytes())}};
  struct Case {
    std::uint32_t alignment;
    // Points at the expected buffers above, so the cases do not copy them.
    const ByteBuffer* want;
    std::size_t data_at;
  };
  // The table ends at 64 + 40 = 104, a multiple of 4. At alignment 64 the data moves up to the
  // next multiple, 128.
  for (const Case& c : {Case{4, &kOneResourceAlign4, 104}, Case{64, &kOneResourceAlign64, 128}}) {
    SCOPED_TRACE(c.alignment);
    auto member = write_resource_member(resources, 0xAABBCCDD, 0x11223344, c.alignment);
    ASSERT_TRUE(member.has_value()) << member.error().message();
    EXPECT_EQ(*member, *c.want);

    // The container reader accepts it and finds both sections where expected.
    auto sections = parse_section_directory(codec_catalog().krb, *member);
    // Stops here on a failure, because the checks below read from the parsed sections.
    ASSERT_TRUE(sections.has_value()) << sections.error().message();
    ASSERT_EQ(sections->size(), 2u);
    // Subtracting the pointers works because the parsed sections are views into the member, not
    // copies. The table starts at 64 for both alignments, as the data alignment moves the data
    // section alone.
    EXPECT_EQ(sections->at(kResTable).bytes.data() - member->data(), 64);
    EXPECT_EQ(sections->at(kResTable).count, 1u);
    EXPECT_EQ(sections->at(kResData).bytes.data() - member->data(), static_cast<std::ptrdiff_t>(c.data_at));
    EXPECT_EQ(ByteBuffer(sections->at(kResData).bytes.begin(), sections->at(kResData).bytes.end()), ten_bytes());
    EXPECT_EQ(resource_table_ids(sections->at(kResTable).bytes), std::vector<std::uint32_t>{7});
  }
}

TEST(WriteResourceMember, PadsEachPayloadToTheDataAlignment) {
  const ByteBuffer member = member_of({{1, make_resource("store", ten_bytes())},
                                       {2, make_resource("store", {0xEE, 0xFF})}});
  const auto table = find_section(member, kResTable).value();
  const auto data = find_section(member, kResData).value();
  // The first 40 skip the first record. Ten bytes round up to 12, where the second payload starts.
  EXPECT_EQ(le(member, table.offset + 40 + 16, 4), 12u);  // second data_off
  EXPECT_EQ(le(member, table.offset + 40 + 20, 4), 2u);   // second data_size
  // That is 12 + 2: the second payload has no padding after it.
  EXPECT_EQ(data.size, 14u);
  // Two zeros fill the gap between the payloads, followed at once by the second payload.
  EXPECT_EQ(ByteBuffer(member.begin() + data.offset + 10, member.begin() + data.offset + 14),
            (ByteBuffer{0, 0, 0xEE, 0xFF}));
}

// Zeros apart from byte 25, where a PNG keeps its colour type. There is no PNG signature, so a
// case built on this relies on that byte alone.
ByteBuffer png_payload(std::uint8_t colour_type) {
  ByteBuffer payload(40, 0);
  payload[25] = colour_type;
  return payload;
}

// Stores the flags in bytes 4 and 5, low byte first: 64 becomes 64, 0.
ByteBuffer anim_payload(std::uint16_t flags) {
  ByteBuffer payload(12, 0);
  payload[4] = static_cast<std::uint8_t>(flags);
  payload[5] = static_cast<std::uint8_t>(flags >> 8);
  return payload;
}

// Each case writes a member from its payloads and compares the minor and the media flags. An empty
// media_flags means the section must be missing, not present with zero.
TEST(WriteResourceMember, MinorAndOptionalSectionsFollowThePayloads) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, ByteBuffer>> resources;
    std::uint16_t minor;
    std::optional<std::uint32_t> media_flags;
  };
  // PNG colour types 2 and 6 stay at minor 4, while 0, 3 and 4 need the media section and minor
  // 10. The short payloads test the bounds: 25 bytes end just before byte 25, and a five-byte
  // animation lacks the second flag byte, so both count as having no feature. Flag bits are read
  // for the matching codec alone, so a qoi payload with the same bytes stays at 4. Media bits 1
  // and 2 combine to 3.
  const Case cases[] = {
      {"store, qoi, png truecolour", {{"store", {1}}, {"qoi", {2}}, {"png", png_payload(2)}, {"png", png_payload(6)}}, 4, {}},
      {"png palette", {{"png", png_payload(3)}}, 10, 1},
      {"png grey", {{"png", png_payload(0)}}, 10, 1},
      {"png grey alpha", {{"png", png_payload(4)}}, 10, 1},
      {"png of 25 bytes is not looked into", {{"png", ByteBuffer(25, 0)}}, 4, {}},
      {"oxa4", {{"oxa_oxb", {'O', 'X', 'A', '4', 0}}}, 10, 2},
      {"classic oxa", {{"oxa_oxb", {'O', 'X', 'A', '1', 0}}}, 4, {}},
      {"both media flags", {{"oxa_oxb", {'O', 'X', 'A', '4'}}, {"png", png_payload(3)}}, 10, 3},
      {"vector", {{"vector", {0}}}, 5, {}},
      {"native patches", {{"anim_qoi", anim_payload(16)}}, 6, {}},
      {"deflate groups", {{"anim_qoi", anim_payload(32)}}, 7, {}},
      {"spans", {{"anim_qoi", anim_payload(64)}}, 8, {}},
      {"five-byte animation", {{"anim_qoi", {0, 0, 0, 0, 64}}}, 4, {}},
      {"flags of another codec", {{"qoi", anim_payload(64)}}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint32_t, CompiledResource>> resources;
    // Ids count up from 1, taken from the size before the new resource is added.
    for (const auto& [codec, payload] : c.resources)
      resources.emplace_back(static_cast<std::uint32_t>(resources.size() + 1), make_resource(codec, payload));
    const ByteBuffer member = member_of(resources);
    EXPECT_EQ(le(member, 6, 2), c.minor);
    // No case here asks for decode dithering, so the section must be absent even at minor 10.
    EXPECT_FALSE(find_section(member, kDither).has_value());
    const auto media = find_section(member, kMedia);
    // Stops on a mismatch, so the block below can read the expected flags whenever the section
    // exists.
    ASSERT_EQ(media.has_value(), c.media_flags.has_value());
    if (media) {
      EXPECT_EQ(le(member, media->offset, 4), *c.media_flags);
      EXPECT_EQ(media->count, 1u);
      // The flags sit at byte 2 of the directory row. The merge refuses a media section without
      // this bit.
      EXPECT_EQ(le(member, media->entry + 2, 2), 1u);  // required
    }
    // The strict container reader has to accept each combination of sections as well.
    EXPECT_TRUE(parse_section_directory(codec_catalog().krb, member).has_value());
  }
}

// The dithered ids go in as 9 and 4, with a plain resource between them that must not be listed.
TEST(WriteResourceMember, ListsDecodeDitheredIdsInAscendingOrder) {
  const ByteBuffer member = member_of({{9, dithered_jpeg({1, 2})}, {3, make_resource("qoi", {5})},
                                       {4, dithered_jpeg({3})}});
  // Dithering raises the minor to 9, and no payload here needs the media section's 10.
  EXPECT_EQ(le(member, 6, 2), 9u);
  const auto dither = find_section(member, kDither).value();
  EXPECT_EQ(dither.count, 2u);
  // Two ids of 4 bytes each.
  EXPECT_EQ(dither.size, 8u);
  // Sorted, unlike the table: read_dither refuses a list that does not ascend.
  EXPECT_EQ(le(member, dither.offset, 4), 4u);
  EXPECT_EQ(le(member, dither.offset + 4, 4), 9u);
  // Marked required, as the merge demands of a dither section.
  EXPECT_EQ(le(member, dither.entry + 2, 2), 1u);
  // Resources keep their input order in the table.
  const auto table = find_section(member, kResTable).value();
  EXPECT_EQ(resource_table_ids(ByteView(member).subspan(table.offset, table.size)),
            (std::vector<std::uint32_t>{9, 3, 4}));
}

// The dither cases start from an acceptable resource and change one property, so each refusal has
// one cause. The last check is a success: at alignment 1 the size is 64 bytes of header and
// directory, 40 of table and 1 of payload, 105 in all.
TEST(WriteResourceMember, RefusesWhatTheDeviceCannotRead) {
  // As in the merge tests, an unexpected success returns an empty string, which then fails the
  // comparison.
  auto write = [](std::vector<std::pair<std::uint32_t, CompiledResource>> resources, std::uint32_t alignment = 4) {
    auto member = write_resource_member(resources, 0, 0, alignment);
    EXPECT_FALSE(member.has_value());
    return member ? std::string() : member.error().message();
  };
  const std::string dither_text =
      "dither requires raster pixels at store_scale 1; decode dithering requires an opaque RGB565 JPEG "
      "with decoded caching";
  EXPECT_EQ(write({}), "resource list must not be empty");
  // Equal content does not help here: the writer refuses a repeated id, whereas the merge keeps
  // one of two equal entries.
  EXPECT_EQ(write({{5, make_resource("qoi", {1})}, {5, make_resource("qoi", {1})}}),
            "duplicate image resource_id 5");
  CompiledResource in_place = dithered_jpeg({1});
  // With mmap_direct the pixels are not cached in decoded form, which decode dithering needs.
  in_place.cache_policy = code_of(ResourceCodeGroup::CachePolicy, "mmap_direct");
  EXPECT_EQ(write({{1, in_place}}), dither_text);
  CompiledResource animated = dithered_jpeg({1});
  // More than one frame makes it an animation, and the rule allows still images alone.
  animated.frame_count = 2;
  EXPECT_EQ(write({{1, animated}}), dither_text);
  CompiledResource with_plane = dithered_jpeg({1});
  // A non-zero aux rules the resource out, whatever its other fields say.
  with_plane.aux = 64;
  EXPECT_EQ(write({{1, with_plane}}), dither_text);
  CompiledResource png = make_resource("png", {1});
  // Asking for dithering by hand does not make another codec eligible.
  png.decode_dither = true;
  EXPECT_EQ(write({{1, png}}), dither_text);
  // 12 is a multiple of 4 and still refused, which separates the power-of-two rule from mere
  // divisibility. Zero is refused as well.
  for (std::uint32_t alignment : {0u, 3u, 12u})
    EXPECT_EQ(write({{1, make_resource("qoi", {1})}}, alignment),
              "section alignment must be a power of two and at least 4");
  // Each payload is padded to the alignment: a huge one is refused before any padding.
  EXPECT_EQ(write({{1, make_resource("qoi", {1})}, {2, make_resource("qoi", {2})}}, 1u << 30),
            "section alignment 1073741824 exceeds the largest supported alignment 65536");
  // Alignment 1 and 2 are powers of two: the section itself is aligned to 4.
  EXPECT_EQ(write_resource_member(std::vector<std::pair<std::uint32_t, CompiledResource>>{{1, make_resource("qoi", {1})}},
                                  0, 0, 1)
                .value()
                .size(),
            105u);
}

// The first two calls show both accepted cache policies. The refusals below then change one
// argument at a time from the first call, so each argument is shown to matter by itself.
TEST(IsDecodeDitherEligible, OnlyAStillOpaqueRgb565JpegWithDecodedCaching) {
  const std::uint32_t jpeg = code_of(ResourceCodeGroup::Codec, "jpeg");
  const std::uint32_t rgb565 = code_of(ResourceCodeGroup::PixelFormat, "rgb565");
  const std::uint32_t opaque = code_of(ResourceCodeGroup::AlphaMode, "opaque");
  const std::uint32_t lru = code_of(ResourceCodeGroup::CachePolicy, "decode_lru");
  const std::uint32_t preload = code_of(ResourceCodeGroup::CachePolicy, "preload");
  const std::uint32_t mmap = code_of(ResourceCodeGroup::CachePolicy, "mmap_direct");
  EXPECT_EQ(is_decode_dither_eligible(jpeg, rgb565, opaque, lru, 0), true);
  EXPECT_EQ(is_decode_dither_eligible(jpeg, rgb565, opaque, preload, 0), true);
  EXPECT_EQ(is_decode_dither_eligible(jpeg, rgb565, opaque, mmap, 0), false);
  // An aux of 1 is enough to refuse; zero is the one value accepted here.
  EXPECT_EQ(is_decode_dither_eligible(jpeg, rgb565, opaque, lru, 1), false);
  EXPECT_EQ(is_decode_dither_eligible(jpeg, 1, opaque, lru, 0), false);
  EXPECT_EQ(is_decode_dither_eligible(jpeg, rgb565, 1, lru, 0), false);
  EXPECT_EQ(is_decode_dither_eligible(5, rgb565, opaque, lru, 0), false);
}

// Works on bare table bytes, without a container around them. An empty table gives an empty list,
// not an error.
TEST(ResourceTableIds, ReadsWholeRecordsOnly) {
  EXPECT_TRUE(resource_table_ids(ByteView{}).empty());
  ByteBuffer table(100, 0);  // two and a half records
  put(table, 0, 42, 4);
  put(table, 40, 7, 4);
  // The third id lies within the 100 bytes, but its record would need to run to 120, so 99 must
  // not be reported.
  put(table, 80, 99, 4);
  // The ids come back in table order, unsorted.
  EXPECT_EQ(resource_table_ids(table), (std::vector<std::uint32_t>{42, 7}));
  ByteBuffer other(40, 0);
  put(other, 0, 7, 4);
  const std::vector<ByteView> tables{table, other, ByteView{}};
  // Over several tables the ids are sorted and a repeat is dropped: 42, 7 and 7 become 7, 42. The
  // empty table adds nothing.
  EXPECT_EQ(resource_id_set(tables), (std::vector<std::uint32_t>{7, 42}));
}

}  // namespace
}  // namespace kav
