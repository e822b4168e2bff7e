/*
 * Feeds the container readers damaged copies of valid containers and compares the exact error
 * text. Each table starts from a scene member or bundle built by the real writer, changes a few
 * bytes per case, and usually stores a fresh CRC so that the change reaches the check under test.
 * Further tests cover empty sections, reading a field by name, and a member that has no directory.
 * The byte offsets in the cases follow the layouts of the valid containers, so a change to those
 * builders means working the numbers out again.
 */
#include "compiler/binary/binary.h"

#include <functional>

#include <gtest/gtest.h>

#include "compiler/binary/binary_test_support.h"

namespace kav {
namespace {

using testing::put_le;
using testing::reseal;
using testing::scene_member;
using testing::test_catalog;

// The reader's own constants are local to its source file, so the texts are repeated here and must
// follow any change of wording there.
constexpr std::string_view kIdentity = "invalid container identity or size";
constexpr std::string_view kFlags = "invalid container flags or reserved field";
constexpr std::string_view kLayout = "invalid section layout";
constexpr std::string_view kOverlap = "overlapping or duplicate sections";
constexpr std::string_view kMemberLayout = "invalid bundle member layout";

// A scene member with its two required sections: directory ends at 64,
// scene_meta at 64..96, commands at 96..160.
ByteBuffer valid_scene() {
  const FormatCatalog& catalog = test_catalog();
  const std::vector<ContainerSection> sections{
      {ByteBuffer(32, 1), 4, 1, catalog.ksb.sections.at("scene_meta").type_code, true},
      {ByteBuffer(64, 2), 16, 2, catalog.ksb.sections.at("commands").type_code, true}};
  // The header takes 32 bytes and two entries 16 each, so the first section starts at 64. It ends
  // at 96, already a multiple of 16, so the second follows without a gap.
  return *write_member_container(format_magic_u32("KSB1"), 2, 7, 7, 0, sections, false);
}

// Turns the result into text, with an empty string for success, to match the error member of
// Corruption.
std::string section_error(const ByteBuffer& bytes) {
  auto map = parse_section_directory(test_catalog().ksb, bytes);
  return map ? "" : map.error().message();
}

// One change to a valid container and the message it must cause. Without a fresh CRC, a change
// that passes the other header checks would stop at the CRC mismatch, so reseal is off only where
// the CRC itself is tested or the header is cut short.
struct Corruption {
  std::string name;
  std::function<void(ByteBuffer&)> mutate;
  bool reseal = true;  // store a fresh CRC after the change
  std::string error;   // empty: still accepted
};

void check_corruptions(const ByteBuffer& valid, const std::vector<Corruption>& cases,
                       const std::function<std::string(const ByteBuffer&)>& read) {
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so changes do not add up.
    ByteBuffer bytes = valid;
    c.mutate(bytes);
    // A buffer shorter than the 32-byte header is left as it is, since the header holding the CRC
    // is incomplete.
    if (c.reseal && bytes.size() >= 32) reseal(bytes);
    EXPECT_EQ(read(bytes), c.error);
  }
}

// The arguments of put_le are buffer, offset, value and width. The header fields used here are
// major at 4, minor at 6, total size at 8, CRC at 12, flags at 18, profile id at 20 and the
// reserved word at 28.
TEST(ParseContainerHeader, RefusesEachBrokenHeaderField) {
  const std::string version_3_0 =
      "unsupported KSB1 container version 3.0; this KAVC supports 2.0 through 2.27; "
      "select a KAVC that supports the input format";
  // Both sides of each limit are tried: minor 27 passes and 28 does not. The trailing byte fails
  // even with a fresh CRC, because total_size still says 160 while the buffer holds 161 bytes.
  const std::vector<Corruption> cases{
      {"valid", [](ByteBuffer&) {}, true, ""},
      {"31 bytes", [](ByteBuffer& b) { b.resize(31); }, false, std::string(kIdentity)},
      {"empty", [](ByteBuffer& b) { b.clear(); }, false, std::string(kIdentity)},
      {"resource magic", [](ByteBuffer& b) { b[1] = 'R'; b[2] = 'B'; }, true, std::string(kIdentity)},
      {"total_size one less", [](ByteBuffer& b) { put_le(b, 8, b.size() - 1, 4); }, true, std::string(kIdentity)},
      {"trailing byte", [](ByteBuffer& b) { b.push_back(0); }, true, std::string(kIdentity)},
      {"version 2.27", [](ByteBuffer& b) { put_le(b, 6, 27, 2); }, true, ""},
      {"version 2.0", [](ByteBuffer& b) { put_le(b, 6, 0, 2); }, true, ""},
      {"version 2.28", [](ByteBuffer& b) { put_le(b, 6, 28, 2); }, true,
       "unsupported KSB1 container version 2.28; this KAVC supports 2.0 through 2.27; "
       "select a KAVC that supports the input format"},
      {"version 3.0", [](ByteBuffer& b) { put_le(b, 4, 3, 2); put_le(b, 6, 0, 2); }, true, version_3_0},
      {"reserved", [](ByteBuffer& b) { put_le(b, 28, 1, 4); }, true, std::string(kFlags)},
      {"flag 2 with a good CRC", [](ByteBuffer& b) { put_le(b, 18, 2, 2); }, true, std::string(kFlags)},
      {"debug flag", [](ByteBuffer& b) { put_le(b, 18, 1, 2); }, true, ""},
      {"stored CRC", [](ByteBuffer& b) { b[12] ^= 1; }, false, "container CRC mismatch"},
      {"data byte", [](ByteBuffer& b) { b[100] ^= 0x80; }, false, "container CRC mismatch"},
      {"profile id is not checked", [](ByteBuffer& b) { put_le(b, 20, 99, 4); }, true, ""},
  };
  check_corruptions(valid_scene(), cases, [](const ByteBuffer& b) {
    auto ok = parse_container_header(test_catalog().ksb, b);
    return ok ? std::string() : ok.error().message();
  });
}

// The two entries start at 32 and 48. Within an entry the type is at 0, the flags at 2, the offset
// at 4 and the size at 8.
TEST(ParseSectionDirectory, RefusesBrokenDirectories) {
  const auto meta = test_catalog().ksb.sections.at("scene_meta").type_code;
  const auto optional_type = test_catalog().ksb.sections.at("bind_index").type_code;
  // Each change leaves the earlier checks satisfied. Moving the commands to 80 gives 80..144,
  // inside the member but across 64..96, so only the overlap check can refuse it. Retagging them
  // as bind_index keeps a known, unique type, so the loop passes and the search for required
  // sections fails.
  const std::vector<Corruption> cases{
      {"valid", [](ByteBuffer&) {}, true, ""},
      {"count past the end", [](ByteBuffer& b) { put_le(b, 16, 100, 2); }, true,
       "truncated section directory"},
      {"largest count", [](ByteBuffer& b) { put_le(b, 16, 65535, 2); }, true,
       "truncated section directory"},
      {"offset inside the directory", [](ByteBuffer& b) { put_le(b, 32 + 4, 48, 4); }, true, std::string(kLayout)},
      {"offset not a multiple of 4", [](ByteBuffer& b) { put_le(b, 32 + 4, 66, 4); }, true, std::string(kLayout)},
      {"unknown section flag", [](ByteBuffer& b) { put_le(b, 32 + 2, 2, 2); }, true, std::string(kLayout)},
      {"offset past the end", [](ByteBuffer& b) { put_le(b, 48 + 4, 164, 4); }, true, std::string(kLayout)},
      {"offset far past the end", [](ByteBuffer& b) { put_le(b, 48 + 4, 0xfffffffc, 4); }, true, std::string(kLayout)},
      {"size past the end", [](ByteBuffer& b) { put_le(b, 48 + 8, 65, 4); }, true, std::string(kLayout)},
      {"largest size", [](ByteBuffer& b) { put_le(b, 48 + 8, 0xffffffff, 4); }, true, std::string(kLayout)},
      {"unknown type", [](ByteBuffer& b) { put_le(b, 32, 999, 2); }, true,
       "unknown section; select a KAVC that supports the input format"},
      {"overlapping", [](ByteBuffer& b) { put_le(b, 48 + 4, 80, 4); }, true, std::string(kOverlap)},
      {"same range twice", [](ByteBuffer& b) { put_le(b, 48 + 4, 64, 4); put_le(b, 48 + 8, 32, 4); }, true, std::string(kOverlap)},
      {"duplicate type", [meta](ByteBuffer& b) { put_le(b, 48, meta, 2); }, true, std::string(kOverlap)},
      {"missing required section", [optional_type](ByteBuffer& b) { put_le(b, 48, optional_type, 2); }, true,
       "missing required section"},
  };
  check_corruptions(valid_scene(), cases, section_error);
}

TEST(ParseSectionDirectory, EmptySectionsNeverOverlapButTypesStayUnique) {
  const FormatCatalog& catalog = test_catalog();
  const auto meta = catalog.ksb.sections.at("scene_meta");
  const auto commands = catalog.ksb.sections.at("commands");
  const auto binds = catalog.ksb.sections.at("bind_index");
  // Three entries end the directory at 80, so scene_meta fills 80..112, and both the empty section
  // and the commands start at 112.
  std::vector<ContainerSection> sections{{ByteBuffer(32, 1), 4, 1, meta.type_code, true},
                                         {ByteBuffer{}, 4, 0, binds.type_code, false},
                                         {ByteBuffer(8, 2), 4, 1, commands.type_code, true}};
  ByteBuffer bytes =
      *write_member_container(format_magic_u32("KSB1"), 2, 7, 7, 0, sections, false);
  // The empty bind_index section sits where commands begins.
  EXPECT_EQ(testing::get_le(bytes, 48 + 4, 4), testing::get_le(bytes, 64 + 4, 4));
  auto map = parse_section_directory(catalog.ksb, bytes);
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_TRUE(map->at(binds.type_code).bytes.empty());

  // Two empty entries of one type are still duplicates.
  put_le(bytes, 64, binds.type_code, 2);
  // With a size of zero the range check is skipped, so the repeated type is the only thing left to
  // refuse. That happens inside the loop, before the missing commands section could be noticed.
  put_le(bytes, 64 + 8, 0, 4);
  reseal(bytes);
  EXPECT_EQ(section_error(bytes), std::string(kOverlap));
}

// Two scene members: directory ends at 80, members at 128..228 and 256..304.
ByteBuffer valid_bundle() {
  // Bundle entries take 24 bytes, so the directory ends at 32 + 2 * 24 = 80. Members start at
  // multiples of 64: the first at 128, ending at 228, and the second at 256.
  const std::vector<BundleMember> members{scene_member("a.ksb", 0, 100),
                                          scene_member("b.ksb", 1, 48)};
  return *write_bundle_members(members, 1, 2);
}

TEST(ParseBundleDirectory, RefusesBrokenDirectoriesAndMemberLayouts) {
  // The entries start at 32 and 56, with kind at 0, id at 2, offset at 4, size at 8 and the
  // reserved word at 20. Offset 252 is clear of the first member and leaves room for 48 bytes, so
  // only the alignment rule refuses it. Offset 192 is aligned, but 192..240 runs into 128..228.
  // Offset 0xffffffc0 is also a multiple of 64, so it gets as far as the length check.
  const std::vector<Corruption> cases{
      {"valid", [](ByteBuffer&) {}, true, ""},
      {"no members", [](ByteBuffer& b) { put_le(b, 16, 0, 2); }, true, "invalid bundle directory"},
      {"directory past the end", [](ByteBuffer& b) { put_le(b, 16, 20, 2); }, true, "invalid bundle directory"},
      {"largest count", [](ByteBuffer& b) { put_le(b, 16, 65535, 2); }, true, "invalid bundle directory"},
      {"member inside the directory", [](ByteBuffer& b) { put_le(b, 32 + 4, 64, 4); }, true, std::string(kMemberLayout)},
      {"multiple of 4, not of 64", [](ByteBuffer& b) { put_le(b, 56 + 4, 252, 4); }, true, std::string(kMemberLayout)},
      {"empty member", [](ByteBuffer& b) { put_le(b, 56 + 8, 0, 4); }, true, std::string(kMemberLayout)},
      {"member past the end", [](ByteBuffer& b) { put_le(b, 56 + 8, 49, 4); }, true, std::string(kMemberLayout)},
      {"offset past the end", [](ByteBuffer& b) { put_le(b, 56 + 4, 0xffffffc0, 4); }, true, std::string(kMemberLayout)},
      {"reserved word", [](ByteBuffer& b) { put_le(b, 56 + 20, 1, 4); }, true, std::string(kMemberLayout)},
      {"same kind and id", [](ByteBuffer& b) { put_le(b, 56 + 2, 0, 2); }, true, std::string(kMemberLayout)},
      {"other kind, same id", [](ByteBuffer& b) { put_le(b, 56, 2, 2); put_le(b, 56 + 2, 0, 2); }, true, ""},
      {"overlapping members", [](ByteBuffer& b) { put_le(b, 56 + 4, 192, 4); }, true, std::string(kMemberLayout)},
      {"version 1.5", [](ByteBuffer& b) { put_le(b, 6, 5, 2); }, true,
       "unsupported KAVB container version 1.5; this KAVC supports 1.0 through 1.4; "
       "select a KAVC that supports the input format"},
      {"member bytes are not checked", [](ByteBuffer& b) { b[130] ^= 1; }, true, ""},
  };
  check_corruptions(valid_bundle(), cases, [](const ByteBuffer& b) {
    auto views = parse_bundle_directory(b);
    return views ? std::string() : views.error().message();
  });
}

// Both kinds of container share one header layout, so the magic is what tells them apart.
TEST(ParseBundleDirectory, RefusesAMemberContainerAsABundle) {
  auto views = parse_bundle_directory(valid_scene());
  ASSERT_FALSE(views);
  EXPECT_EQ(views.error().message(), kIdentity);
  EXPECT_EQ(views.error().developer_form(), "Invalid(\"invalid container identity or size\")");
  EXPECT_EQ(with_input_context("app.kavb", views.error()),
            "app.kavb: invalid container identity or size");
}

TEST(ReadCatalogField, ReadsOnlyUnsignedFieldsInsideTheSlice) {
  // A structure built by hand, not taken from the catalog; errors about it name it "<dynamic>".
  CatalogStructure s;
  s.fields = {CatalogField{"byte", "u8", 0, std::nullopt},
              CatalogField{"word", "u32", 1, std::nullopt},
              CatalogField{"raw", std::nullopt, 5, 3},
              CatalogField{"signed", "i16", 8, std::nullopt},
              CatalogField{"far", "u32", ~std::size_t{0} - 1, std::nullopt},
              CatalogField{"late", "u16", 9, std::nullopt}};
  // The structure is one byte longer than the slice below. The field "late" covers bytes 9 and 10,
  // inside the structure but past the ten bytes given, which shows that the limit is the slice.
  s.size = 11;
  const ByteBuffer bytes{0x7f, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0};
  EXPECT_EQ(read_catalog_field(bytes, s, "byte").value(), 0x7fu);
  EXPECT_EQ(read_catalog_field(bytes, s, "word").value(), 0x12345678u);
  EXPECT_EQ(read_catalog_field(bytes, s, "raw").error().message(), "unsupported field raw");
  EXPECT_EQ(read_catalog_field(bytes, s, "signed").error().message(), "unsupported field signed");
  // The offset is one below the largest value, so adding the width of 4 overflows before the
  // length is compared.
  EXPECT_EQ(read_catalog_field(bytes, s, "far").error(), offset_overflow_error());
  EXPECT_EQ(offset_overflow_error().message(), "offset overflow");
  EXPECT_EQ(read_catalog_field(bytes, s, "late").error().message(), "truncated container field");
  auto unknown = read_catalog_field(bytes, s, "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown field: <dynamic>.nope");
  EXPECT_TRUE(std::holds_alternative<BundleReadError::Format>(unknown.error().detail));
  EXPECT_EQ(unknown.error().developer_form(),
            R"(Format(UnknownField { structure: "<dynamic>", field: "nope" }))");
}

// The header check does not look at the directory, so it also serves a member that has none. The
// same bytes are refused when read as a scene.
TEST(ParseContainerHeader, ReadsTheRequirementsMemberWithoutADirectory) {
  auto member = build_requirements_member(7, ProjectRequirements{});
  ASSERT_TRUE(member);
  EXPECT_TRUE(parse_container_header(test_catalog().ksr, *member));
  EXPECT_FALSE(parse_container_header(test_catalog().ksb, *member));
}

}  // namespace
}  // namespace kav
