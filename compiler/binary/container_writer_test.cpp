/*
 * Pins the byte form of member containers: a 32-byte header, 16-byte directory entries, then
 * section data at aligned offsets. Container cases build sections with one helper and write them,
 * mostly through a second helper that fixes magic, version and ids, then compare errors or read
 * fields at literal byte positions, so a layout change breaks them. The layout planner and the
 * field writer and reader are also called directly, which reaches sizes and widths that are
 * impractical in a whole container. The final case parses a written container with the
 * catalog-driven reader.
 */
#include "compiler/binary/binary.h"

#include <gtest/gtest.h>

#include "compiler/binary/binary_test_support.h"
#include "compiler/binary/container_layout.h"

namespace kav {
namespace {

using testing::crc_with_zero_field;
using testing::get_le;
using testing::test_catalog;

// The parameters run type then count, while the aggregate below is filled count then type; keep
// the two orders apart when adding an argument.
ContainerSection section(std::vector<std::uint8_t> data, std::size_t alignment,
                         std::uint16_t type, std::uint32_t count = 0, bool required = false) {
  return ContainerSection{std::move(data), alignment, count, type, required};
}

// Each id has four different bytes, so a swapped field or a wrong byte order shows in the golden
// bytes: 0x11223344 must appear as 44 33 22 11 from byte 20. Version 2.7 tells major from minor in
// the same way.
BinaryResult<ByteBuffer> write(std::span<const ContainerSection> sections, bool debug = false) {
  return write_member_container(format_magic_u32("KSB1"), 2, 7, 0x11223344,
                                0xaabbccdd, sections, debug);
}

TEST(WriteMemberContainer, TwoAlignedSectionsMatchGoldenBytes) {
  // Two entries end the directory at 32 + 2 * 16 = 64, already a multiple of 4. The first section
  // ends at 69, the next multiple of 16 is 80, and 80 + 3 gives the total of 83 (0x53).
  const std::vector<ContainerSection> sections{section({1, 2, 3, 4, 5}, 4, 1, 1, true),
                                               section({10, 11, 12}, 16, 2, 3)};
  auto bytes = write(sections);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const ByteBuffer expected{
      // file_header: magic "KSB1", version 2.7, total_size 83, crc32, section_count 2,
      // header_flags 0, target_profile_id, content_id, reserved
      0x4b, 0x53, 0x42, 0x31, 0x02, 0x00, 0x07, 0x00, 0x53, 0x00, 0x00, 0x00,
      0x1a, 0xc9, 0x52, 0xdf, 0x02, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11,
      0xdd, 0xcc, 0xbb, 0xaa, 0x00, 0x00, 0x00, 0x00,
      // directory entry 0: type 1, flags required, offset 64, size 5, count 1
      0x01, 0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00,
      // directory entry 1: type 2, flags 0, offset 80, size 3, count 3
      0x02, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00,
      // section 1 at 64, zero gap 69..79, section 2 at 80
      0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x0a, 0x0b, 0x0c};
  EXPECT_EQ(*bytes, expected);
  // A checksum cannot cover its own value, so the stored one is compared with a CRC taken over the
  // written bytes with that field as zero.
  EXPECT_EQ(get_le(*bytes, 12, 4), crc_with_zero_field(*bytes));
}

TEST(WriteMemberContainer, NoSectionsIsTheHeaderAlone) {
  auto bytes = write({});
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 32u);
  EXPECT_EQ(get_le(*bytes, 8, 4), 32u);   // total_size
  EXPECT_EQ(get_le(*bytes, 16, 2), 0u);   // section_count
  EXPECT_EQ(get_le(*bytes, 12, 4), crc_with_zero_field(*bytes));
}

TEST(WriteMemberContainer, EmptySectionGetsAnAlignedOffsetAndSizeZero) {
  const std::vector<ContainerSection> sections{section({1, 2, 3}, 4, 1), section({}, 32, 2)};
  auto bytes = write(sections);
  ASSERT_TRUE(bytes);
  // Byte 48 starts the second directory entry, with its offset field at +4 and its size at +8. The
  // zeros from 67 to 95 are still written, although no data follows them.
  EXPECT_EQ(get_le(*bytes, 48 + 4, 4), 96u);  // 67 rounded up to 32
  EXPECT_EQ(get_le(*bytes, 48 + 8, 4), 0u);
  EXPECT_EQ(bytes->size(), 96u);              // nothing after the last section
}

TEST(WriteMemberContainer, AcceptsOnlyPowerOfTwoAlignmentsOfAtLeastFour) {
  struct Case { std::size_t alignment; bool accepted; };
  // The refused values break the rule in different ways: 1 and 2 are powers of two below 4, while
  // 6 and 12 are large enough but no powers of two. 0 has to be caught too, since nothing can be
  // rounded up to a multiple of zero.
  const Case cases[] = {{0, false}, {1, false}, {2, false}, {6, false}, {12, false},
                        {4, true},  {8, true},  {64, true}, {4096, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    const std::vector<ContainerSection> sections{section({1}, c.alignment, 1)};
    auto bytes = write(sections);
    ASSERT_EQ(bytes.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(bytes.error(), BinaryError{BinaryError::InvalidAlignment{}});
      EXPECT_EQ(bytes.error().message(), "section alignment must be a power of two and at least 4");
      EXPECT_EQ(bytes.error().developer_form(), "InvalidAlignment");
    } else {
      // Byte 36 is the offset field of the single entry. The directory ends at 48, so alignments 4
      // and 8 leave the data there, while 64 and 4096 push it to 64 and 4096.
      EXPECT_EQ(get_le(*bytes, 36, 4) % c.alignment, 0u);
    }
  }
}

// Every aligned section may cost its alignment in zeros, so past 64 KiB the writer refuses
// before laying anything out rather than filling gigabytes.
TEST(WriteMemberContainer, RefusesAlignmentsAboveSixtyFourKibibytes) {
  struct Case { std::size_t alignment; bool accepted; };
  // The refused values are all powers of two, so they meet the basic alignment rule and only the
  // ceiling can turn them down. The ceiling itself, 65536, is still accepted.
  const Case cases[] = {{65536, true}, {131072, false}, {std::size_t{1} << 30, false}, {std::size_t{1} << 31, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    const std::vector<ContainerSection> sections{section({1}, 4, 1), section({2}, c.alignment, 2)};
    auto bytes = write(sections);
    ASSERT_EQ(bytes.has_value(), c.accepted);
    if (c.accepted) {
      // The first section ends at 65, so the second starts at 65536, the first multiple past it,
      // and its one byte makes the container 65537 bytes long.
      EXPECT_EQ(get_le(*bytes, 48 + 4, 4), c.alignment);
      EXPECT_EQ(bytes->size(), c.alignment + 1);
      continue;
    }
    EXPECT_EQ(bytes.error(), BinaryError{BinaryError::AlignmentTooLarge{c.alignment}});
    EXPECT_EQ(bytes.error().message(), "section alignment " + std::to_string(c.alignment) +
                                           " exceeds the largest supported alignment 65536");
    EXPECT_EQ(bytes.error().developer_form(), "AlignmentTooLarge(" + std::to_string(c.alignment) + ")");
    EXPECT_EQ(to_error(bytes.error()).kind, ErrorKind::OutOfRange);
  }
}

TEST(WriteMemberContainer, RefusesTwoSectionsOfOneType) {
  // The data differs, so the shared type alone causes the clash. The message prints that type as
  // four hex digits, the developer form as a decimal number.
  const std::vector<ContainerSection> sections{section({1}, 4, 5), section({2}, 4, 5)};
  auto bytes = write(sections);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "section data must be uniquely typed; duplicate section 0x0005");
  EXPECT_EQ(bytes.error().developer_form(), "DuplicateSection(5)");
}

TEST(WriteMemberContainer, FirstBrokenSectionDecidesTheError) {
  // The bad alignment sits at index 0 and the repeated type 3 only shows at index 2. A writer that
  // searched the whole list for duplicates first would report DuplicateSection(3) instead.
  const std::vector<ContainerSection> sections{section({1}, 2, 1), section({2}, 4, 3),
                                               section({3}, 4, 3)};
  auto bytes = write(sections);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), BinaryError{BinaryError::InvalidAlignment{}});
}

TEST(WriteMemberContainer, DebugRequestSetsTheDebugHeaderFlag) {
  auto plain = write({}, false);
  auto debug = write({}, true);
  ASSERT_TRUE(plain && debug);
  // Byte 18 holds the 16-bit header_flags field. Comparing all of it shows that the debug request
  // sets the lowest bit and no other.
  EXPECT_EQ(get_le(*plain, 18, 2), 0u);
  EXPECT_EQ(get_le(*debug, 18, 2), 1u);
}

TEST(WriteMemberContainer, MoreThan65535SectionsFailOnSectionCount) {
  std::vector<ContainerSection> sections(65536);
  // Types 0 to 65535 are all different, so no duplicate can be reported first. The count of 65536
  // needs 17 bits, one more than the two-byte section_count field has.
  for (std::size_t i = 0; i < sections.size(); ++i)
    sections[i].section_type = static_cast<std::uint16_t>(i);
  auto bytes = write(sections);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), (BinaryError{BinaryError::IntegerRange{"field value", 16}}));
  EXPECT_EQ(bytes.error().message(), "field value must fit in 16 bits");
  EXPECT_EQ(bytes.error().developer_form(), "IntegerRange(\"field value\", 16)");
}

// The planner sees sizes and alignments but no data, so limits near 4 GiB can be tested without
// allocating that much.
TEST(PlanContainerLayout, EndMustStayBelowFourGiB) {
  const std::uint64_t four_gib = std::uint64_t{1} << 32;
  // 48 is the end of a header and one entry. It rounds up to 64, and 64 + (2^32 - 1 - 64) ends
  // exactly on the largest u32.
  const SectionExtent just_fits[] = {{four_gib - 1 - 64, 64}};
  auto fits = plan_container_layout(48, just_fits);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->total_size, four_gib - 1);
  EXPECT_EQ(fits->offsets, std::vector<std::uint64_t>{64});

  // One byte more than the extent above: 64 + (2^32 - 64) is 2^32, which the four-byte total_size
  // cannot hold.
  const SectionExtent reaches[] = {{four_gib - 64, 64}};
  auto too_large = plan_container_layout(48, reaches);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), "container size exceeds u32");

  // The second extent starts at 60, and 60 + (2^64 - 9) wraps around to 51 in 64 bits. Without an
  // overflow check, that would pass for a tiny container.
  const SectionExtent overflowing[] = {{10, 4}, {~std::uint64_t{0} - 8, 4}};
  EXPECT_FALSE(plan_container_layout(48, overflowing));
  // Rounding 48 up to this alignment gives an offset of 2^63, far beyond u32 even though the data
  // is one byte.
  const SectionExtent huge_alignment[] = {{1, std::uint64_t{1} << 63}};
  EXPECT_FALSE(plan_container_layout(48, huge_alignment));
}

TEST(PlanContainerLayout, LaysOutTheDocumentedExample) {
  // The same extents as in the golden container, so the planner's offsets and the written bytes
  // have to agree.
  const SectionExtent sections[] = {{5, 4}, {3, 16}};
  auto layout = plan_container_layout(64, sections);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->offsets, (std::vector<std::uint64_t>{64, 80}));
  EXPECT_EQ(layout->total_size, 83u);
}

// Fields of every width the writer handles.
constexpr FieldSpec kSmall{"small", 0, 2, false};
// The initializers are name, offset, size in bytes and signedness. The five fields fill 14 bytes
// without a gap (0-1, 2-9, 10-12 and 13, the empty one at 10), and the buffers below are sized to
// match.
constexpr FieldSpec kWide{"wide", 2, 8, false};
constexpr FieldSpec kNone{"none", 10, 0, false};
constexpr FieldSpec kOdd{"odd", 10, 3, false};
constexpr FieldSpec kSigned{"signed", 13, 1, true};

TEST(ContainerWriteField, RefusesValuesWiderThanTheField) {
  // refused_bits is the width the error must report, eight times the field's size, and stays empty
  // where the value is accepted. Three bytes hold up to 0xffffff, so 0x1000000 is refused with 24.
  struct Case { FieldSpec field; std::uint64_t value; std::optional<int> refused_bits; };
  const Case cases[] = {
      {kSmall, 65535, {}},
      {kSmall, 65536, 16},
      {kWide, ~std::uint64_t{0}, {}},  // an 8-byte field takes every value
      {kNone, 0, {}},                  // a zero-width field takes only 0
      {kNone, 1, 0},
      {kOdd, 0xffffff, {}},
      {kOdd, 0x1000000, 24},
      {kSigned, 255, {}},              // signedness plays no part
      {kSigned, 256, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field.name) + "=" + std::to_string(c.value));
    ByteBuffer buffer(14, 0);
    auto written = container_write_field(buffer, 0, c.field, c.value);
    ASSERT_EQ(written.has_value(), !c.refused_bits.has_value());
    if (c.refused_bits) {
      EXPECT_EQ(written.error(),
                (BinaryError{BinaryError::IntegerRange{"field value",
                                                       static_cast<std::uint8_t>(*c.refused_bits)}}));
      // A refused write must not leave the low bytes of the value behind.
      EXPECT_EQ(buffer, ByteBuffer(14, 0));
    } else {
      // For kSigned this also shows that 255 is read back as 255 and not sign-extended.
      auto read = container_read_field(buffer, 0, c.field);
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, c.value);
    }
  }
}

TEST(ContainerWriteField, WritesLittleEndianAtBasePlusOffset) {
  ByteBuffer buffer(20, 0);
  // With base 4, kSmall lands on bytes 4 and 5, and kOdd, at offset 10, on bytes 14 to 16.
  ASSERT_TRUE(container_write_field(buffer, 4, kSmall, 0x1234));
  ASSERT_TRUE(container_write_field(buffer, 4, kOdd, 0xabcdef));
  EXPECT_EQ(buffer, (ByteBuffer{0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0,
                                0xef, 0xcd, 0xab, 0, 0, 0}));
}

TEST(ContainerWriteField, OutOfBufferIsAnOrderlyError) {
  ByteBuffer buffer(14, 0);
  // Base 1 plus offset 13 is byte 14, one past the end of the buffer.
  auto outside = container_write_field(buffer, 1, kSigned, 1);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "field signed lies outside the buffer");
  // Base plus the field's two bytes wraps around to 1, which looks in range, so a bounds check on
  // the plain sum would miss it.
  auto far = container_read_field(buffer, ~std::size_t{0}, kSmall);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(), "field small lies outside the buffer");
}

TEST(BinaryFieldError, MapsEachFieldErrorKind) {
  // A value that is too wide keeps its bit width, but the fixed text "field value" replaces the
  // field's name. The next two kinds keep the name and share one error.
  EXPECT_EQ(binary_field_error(FieldError{FieldErrorKind::ValueTooWide, "x", 16, {}}),
            (BinaryError{BinaryError::IntegerRange{"field value", 16}}));
  EXPECT_EQ(binary_field_error(FieldError{FieldErrorKind::OutsideBuffer, "x", 0, {}}),
            (BinaryError{BinaryError::FieldOutsideBuffer{"x"}}));
  EXPECT_EQ(binary_field_error(FieldError{FieldErrorKind::TooWide, "x", 0, {}}),
            (BinaryError{BinaryError::FieldOutsideBuffer{"x"}}));
  // An unknown field becomes a format error, with a placeholder where the structure's name would
  // stand.
  const BinaryError unknown =
      binary_field_error(FieldError{FieldErrorKind::UnknownField, "nope", 0, {}});
  EXPECT_EQ(unknown.message(), "unknown field: <dynamic>.nope");
  EXPECT_EQ(unknown.developer_form(),
            "Format(UnknownField { structure: \"<dynamic>\", field: \"nope\" })");
}

TEST(WriteMemberContainer, ReadsBackThroughTheSectionDirectoryReader) {
  const FormatCatalog& catalog = test_catalog();
  const SectionSpec meta = catalog.ksb.sections.at("scene_meta");
  const SectionSpec commands = catalog.ksb.sections.at("commands");
  // Codes and required flags come from the catalog that the reader is given as well. Different
  // fill bytes, sizes and counts make a mix-up of the two sections visible.
  const std::vector<ContainerSection> sections{
      section(ByteBuffer(32, 0x11), 4, meta.type_code, 1, meta.required),
      section(ByteBuffer(64, 0x22), 16, commands.type_code, 2, commands.required)};
  auto bytes = write_member_container(format_magic_u32(catalog.ksb.magic),
                                      catalog.ksb.version.major, catalog.ksb.version.minor, 9,
                                      0x55, sections, true);
  ASSERT_TRUE(bytes);
  auto map = parse_section_directory(catalog.ksb, *bytes);
  ASSERT_TRUE(map) << map.error().message();
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at(meta.type_code).count, 1u);
  EXPECT_EQ(ByteBuffer(map->at(meta.type_code).bytes.begin(), map->at(meta.type_code).bytes.end()),
            ByteBuffer(32, 0x11));
  EXPECT_EQ(map->at(commands.type_code).count, 2u);
  EXPECT_EQ(ByteBuffer(map->at(commands.type_code).bytes.begin(),
                       map->at(commands.type_code).bytes.end()),
            ByteBuffer(64, 0x22));
}

}  // namespace
}  // namespace kav
