/*
 * Checks field stores and loads at the byte level, through the overloads that take a structure and
 * a field name. The fixture builds the catalog and picks out two structures, the common
 * file_header and the command record of ksb; one test makes up its own structure to reach the
 * widths 8 and 0. The layout tests compare raw bytes as well as loading values back, because a
 * store and a load that shared the same wrong byte order would still agree with each other.
 */
#include "format/field_access.h"

#include <gtest/gtest.h>

#include <vector>

namespace kav {
namespace {

class FieldAccess : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order, and both structures
  // below are looked up in this catalog.
  FormatCatalog catalog_ = build_format_catalog();
  const CatalogStructure& header_ = **catalog_common_structure(catalog_, "file_header");
  const CatalogStructure& command_ = **format_structure(catalog_.ksb, "command");
};

TEST_F(FieldAccess, WritesLittleEndianAtTheCatalogOffsets) {
  std::vector<std::uint8_t> bytes(40, 0);
  // A header placed at base 4 shows that base and offset add up.
  ASSERT_TRUE(store_field(bytes, 4, header_, "magic", format_magic_u32("KSB1")).has_value());
  ASSERT_TRUE(store_field(bytes, 4, header_, "version_major", 2).has_value());
  ASSERT_TRUE(store_field(bytes, 4, header_, "version_minor", 0x1b).has_value());
  // The four bytes of the value all differ, so any swap would show: 0x01020304 must land as 4, 3,
  // 2, 1 from index 12, which is base 4 plus offset 8.
  ASSERT_TRUE(store_field(bytes, 4, header_, "total_size", 0x01020304).has_value());
  ASSERT_TRUE(store_field(bytes, 4, header_, "section_count", 0xbeef).has_value());
  const std::vector<std::uint8_t> want{
      0,   0,   0,   0,                                     // before base
      'K', 'S', 'B', '1', 2,    0,    0x1b, 0, 4, 3, 2, 1,  // magic, versions, total_size
      0,   0,   0,   0,   0xef, 0xbe, 0,    0,              // crc32, section_count, header_flags
      0,   0,   0,   0,   0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,  // the rest stays zero
  };
  // Comparing the whole buffer also catches a write that strays outside the named fields.
  EXPECT_EQ(bytes, want);

  EXPECT_EQ(load_field(bytes, 4, header_, "total_size"), 0x01020304u);
  EXPECT_EQ(load_field(bytes, 4, header_, "section_count"), 0xbeefu);
  // The magic read as one number: K (0x4b) is the lowest byte and the digit 1 (0x31) the highest.
  EXPECT_EQ(load_field(bytes, 4, header_, "magic"), 0x3142534Bu);
}

TEST_F(FieldAccess, RefusesValuesWiderThanTheFieldNamingIt) {
  std::vector<std::uint8_t> bytes(32, 0);
  struct Case {
    std::string_view field;
    std::uint64_t value;
    unsigned bits;  // 0: accepted
  };
  // 65535 is the largest 16-bit value and 65536 needs a 17th bit. The accepted section_count row
  // must come before the refused one, since the check after the loop expects 65535 to be still in
  // place.
  const Case cases[] = {
      {"section_count", 65535, 0},
      {"section_count", 65536, 16},
      {"total_size", 0xffffffffu, 0},
      {"total_size", 0x100000000u, 32},
      {"version_major", ~std::uint64_t{0}, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + std::to_string(k.value));
    auto stored = store_field(bytes, 0, header_, k.field, k.value);
    if (k.bits == 0) {
      EXPECT_TRUE(stored.has_value());
      EXPECT_EQ(load_field(bytes, 0, header_, k.field), k.value);
      continue;
    }
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().kind, FieldErrorKind::ValueTooWide);
    EXPECT_EQ(stored.error().bits, k.bits);
    EXPECT_EQ(stored.error().message(),
              std::string(k.field) + " must fit in " + std::to_string(k.bits) + " bits");
  }
  // A refused value leaves the buffer as it was.
  EXPECT_EQ(load_field(bytes, 0, header_, "section_count"), 65535u);
}

TEST_F(FieldAccess, EightByteFieldTakesAnyValueAndZeroWidthOnlyZero) {
  // "all" fills the 8 bytes. "none" has a type but no width, which must act as width 0; it starts
  // at offset 8, exactly the end of the buffer, and such an empty field still counts as inside.
  const CatalogStructure wide{{{"all", std::nullopt, 0, 8}, {"none", "u64", 8, std::nullopt}}, 8};
  std::vector<std::uint8_t> bytes(8, 0);
  ASSERT_TRUE(store_field(bytes, 0, wide, "all", ~std::uint64_t{0}).has_value());
  EXPECT_EQ(load_field(bytes, 0, wide, "all"), ~std::uint64_t{0});
  EXPECT_TRUE(store_field(bytes, 0, wide, "none", 0).has_value());
  auto refused = store_field(bytes, 0, wide, "none", 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "none must fit in 0 bits");
}

TEST_F(FieldAccess, UnknownFieldCarriesTheCatalogError) {
  std::vector<std::uint8_t> bytes(32, 0);
  auto stored = store_field(bytes, 0, header_, "checksum", 1);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().kind, FieldErrorKind::UnknownField);
  // The error names the structure as <dynamic> although file_header was searched, so the message
  // alone does not tell which record lacked the field.
  EXPECT_EQ(stored.error().catalog,
            (CatalogError{CatalogError::UnknownField{"<dynamic>", "checksum"}}));
  EXPECT_EQ(stored.error().message(), "unknown field: <dynamic>.checksum");
  EXPECT_EQ(load_field(bytes, 0, header_, "checksum").error().kind, FieldErrorKind::UnknownField);
}

TEST_F(FieldAccess, FieldsOutsideTheBufferAreRefusedWithoutTouchingIt) {
  std::vector<std::uint8_t> bytes(31, 0xaa);
  const std::vector<std::uint8_t> before = bytes;
  struct Case {
    std::size_t base;
    std::string_view field;
  };
  // In the last row the base is 3 below the wrap point, so adding offset 28 gives 25. Bytes 25..28
  // lie inside the 31-byte buffer, and a bounds check on the wrapped sum would let them through.
  const Case cases[] = {
      {0, "reserved"},                    // bytes 28..31, one past the end
      {31, "magic"},                      // base at the last byte
      {32, "magic"},                      // base past the end
      {~std::size_t{0} - 2, "reserved"},  // base + offset would wrap
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.base);
    // Zero fits every field, so the refusal can only come from the bounds check.
    auto stored = store_field(bytes, k.base, header_, k.field, 0);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().kind, FieldErrorKind::OutsideBuffer);
    auto loaded = load_field(bytes, k.base, header_, k.field);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, FieldErrorKind::OutsideBuffer);
  }
  EXPECT_EQ(bytes, before);
  EXPECT_EQ(load_field(bytes, 0, header_, "content_id"), 0xaaaaaaaau);  // 24..27 still fits
}

TEST_F(FieldAccess, SignedFieldsStoreTwosComplementWithinTheirRange) {
  std::vector<std::uint8_t> bytes(32, 0);
  ASSERT_TRUE(store_signed_field(bytes, 0, command_, "x1", -2).has_value());
  EXPECT_EQ(bytes[4], 0xfe);
  EXPECT_EQ(bytes[5], 0xff);
  // The unsigned load of the same two bytes gives 65534, as it does not extend the sign.
  EXPECT_EQ(load_field(bytes, 0, command_, "x1"), 0xfffeu);
  EXPECT_EQ(load_signed_field(bytes, 0, command_, "x1"), -2);

  struct Case {
    std::int64_t value;
    bool fits;
  };
  // Both ends of the signed 16-bit range, each with its nearest neighbour outside.
  const Case cases[] = {{-32768, true}, {32767, true}, {-32769, false}, {32768, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    auto stored = store_signed_field(bytes, 0, command_, "y2", k.value);
    EXPECT_EQ(stored.has_value(), k.fits);
    if (k.fits) {
      EXPECT_EQ(load_signed_field(bytes, 0, command_, "y2"), k.value);
    } else {
      EXPECT_EQ(stored.error().message(), "y2 must fit in 16 bits");
    }
  }
}

TEST_F(FieldAccess, RawRunsTakeAtMostTheirWidth) {
  std::vector<std::uint8_t> bytes(32, 0);
  const std::vector<std::uint8_t> params{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(store_field_bytes(bytes, 0, command_, "params", params).has_value());
  auto loaded = load_field_bytes(bytes, 0, command_, "params");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(loaded->begin(), loaded->end()), params);
  EXPECT_EQ(bytes[15], 0);  // layer's high byte before the run
  EXPECT_EQ(bytes[16], 1);
  EXPECT_EQ(bytes[28], 0);  // reserved after it

  // One byte more than the 12 of params; written in full it would reach index 28, the reserved
  // bytes.
  const std::vector<std::uint8_t> too_long(13, 0xff);
  auto refused = store_field_bytes(bytes, 0, command_, "params", too_long);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "params must fit in 96 bits");

  // A run wider than 8 bytes is not an integer.
  auto as_integer = store_field(bytes, 0, command_, "params", 1);
  // The value 1 would fit, yet the access is refused for the field's width of 12 bytes.
  ASSERT_FALSE(as_integer.has_value());
  EXPECT_EQ(as_integer.error().kind, FieldErrorKind::TooWide);
}

}  // namespace
}  // namespace kav
