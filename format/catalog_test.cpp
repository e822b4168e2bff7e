/*
 * Exercises the format catalog through its lookup functions: structures, fields, enum groups,
 * features, sections, magics and error texts. The tests fetch one shared catalog through a local
 * helper and only read from it, so the order they run in does not matter. Per-format lookups and
 * common lookups are tested apart, with names that succeed in one part and must fail in the other.
 * Expected numbers are written out by hand, so changing a covered catalog row also means changing
 * its expectation here.
 */
#include "format/catalog.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

const FormatCatalog& catalog() { return format_catalog(); }

TEST(FormatCatalog, OneSharedCatalogEqualToAFreshBuild) {
  const FormatCatalog& first = catalog();
  // Comparing addresses shows that both calls return the same object, which equal content alone
  // would not prove. The comparison with a fresh build then covers the content.
  EXPECT_EQ(&first, &catalog());
  EXPECT_EQ(first.schema_version, 1u);
  EXPECT_EQ(first, build_format_catalog());
}

TEST(FormatCatalog, MagicsAndBaseVersions) {
  const FormatCatalog& c = catalog();
  struct Case {
    const CatalogFormat* format;
    std::string_view magic;
    FormatVersion version;
  };
  const Case cases[] = {
      {&c.ksb, "KSB1", {2, 7}},  {&c.krb, "KRB1", {1, 4}}, {&c.kfb, "KFB1", {1, 2}},
      {&c.kavb, "KAVB", {1, 2}}, {&c.ksr, "KSR1", {1, 0}}, {&c.kmd, "KMD1", {1, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.magic);
    EXPECT_EQ(k.format->magic, k.magic);
    EXPECT_EQ(k.format->version, k.version);
  }
}

TEST(FormatStructure, FindsByExactCaseSensitiveName) {
  const FormatCatalog& c = catalog();
  auto command = format_structure(c.ksb, "command");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ((*command)->size, 32u);
  EXPECT_EQ((*command)->fields.size(), 11u);

  // Each name misses for its own reason: wrong case, a trailing space, an empty name, and a
  // structure that belongs to the common part. Nothing is trimmed or case-folded before the
  // comparison.
  for (std::string_view name : {"Command", "command ", "", "file_header"}) {
    SCOPED_TRACE(name);
    auto missing = format_structure(c.ksb, name);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), CatalogError{CatalogError::UnknownStructure{std::string(name)}});
    EXPECT_EQ(missing.error().message(), "unknown structure: " + std::string(name));
  }
}

TEST(FormatStructure, CommonStructuresLiveOnlyInTheCommonPart) {
  const FormatCatalog& c = catalog();
  auto header = catalog_common_structure(c, "file_header");
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ((*header)->size, 32u);
  auto directory = catalog_common_structure(c, "section_directory_entry");
  ASSERT_TRUE(directory.has_value());
  EXPECT_EQ((*directory)->size, 16u);

  auto scene_record = catalog_common_structure(c, "command");
  ASSERT_FALSE(scene_record.has_value());
  EXPECT_EQ(scene_record.error().message(), "unknown structure: command");
}

TEST(StructureField, ScansDeclaredFieldsAndReportsDynamicStructure) {
  const FormatCatalog& c = catalog();
  const CatalogStructure& header = **catalog_common_structure(c, "file_header");
  auto reserved = structure_field(header, "reserved");
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(**reserved, (CatalogField{"reserved", "u32", 28, std::nullopt}));
  EXPECT_EQ(field_width(**reserved), 4u);

  // The error gives the placeholder <dynamic> as the structure although the search ran in
  // file_header, so code that handles it cannot learn the structure's name from it.
  auto missing = structure_field(header, "crc");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), (CatalogError{CatalogError::UnknownField{"<dynamic>", "crc"}}));
  EXPECT_EQ(missing.error().message(), "unknown field: <dynamic>.crc");
  EXPECT_EQ(fmt_catalog_error(missing.error()), "unknown field: <dynamic>.crc");
}

TEST(FieldWidth, ExplicitSizeFirstThenTypeName) {
  struct Case {
    CatalogField field;
    std::size_t want;
  };
  // A width of 0 means that none could be worked out: u64 is not a recognised type name, and the
  // last row has neither type nor size. Code that uses the width has to cope with 0.
  const Case cases[] = {
      {{"a", "u8", 0, std::nullopt}, 1},  {{"b", "i8", 0, std::nullopt}, 1},
      {{"c", "u16", 0, std::nullopt}, 2}, {{"d", "i16", 0, std::nullopt}, 2},
      {{"e", "u32", 0, std::nullopt}, 4}, {{"f", "i32", 0, std::nullopt}, 4},
      {{"g", std::nullopt, 0, 3}, 3},     {{"h", "u16", 0, 3}, 3},  // size wins over type
      {{"i", "u64", 0, std::nullopt}, 0}, {{"j", std::nullopt, 0, std::nullopt}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field.name);
    EXPECT_EQ(field_width(k.field), k.want);
  }
  const FormatCatalog& c = catalog();
  const CatalogStructure& command = **format_structure(c.ksb, "command");
  // At 12 bytes, params is too wide for the integer accessors in field_access.cpp, which stop at
  // 8; it has to go through the byte accessors.
  EXPECT_EQ(field_width(**structure_field(command, "params")), 12u);
  EXPECT_EQ(field_width(**structure_field(command, "opcode")), 1u);
  EXPECT_TRUE(field_is_signed(**structure_field(command, "x1")));
  EXPECT_FALSE(field_is_signed(**structure_field(command, "opcode")));
  EXPECT_FALSE(field_is_signed(**structure_field(command, "params")));
}

TEST(FormatEnumValue, FindsGroupThenValue) {
  const FormatCatalog& c = catalog();
  EXPECT_EQ(format_enum_value(c.ksb, "opcode", "fill_rect"), 1u);

  auto no_value = format_enum_value(c.ksb, "opcode", "fill_circle");
  ASSERT_FALSE(no_value.has_value());
  EXPECT_EQ(no_value.error(),
            (CatalogError{CatalogError::UnknownEnumValue{"opcode", "fill_circle"}}));
  EXPECT_EQ(no_value.error().message(), "unknown enum value: opcode.fill_circle");

  // The group is resolved before the value, so a wrong group is reported by its name alone and the
  // valid value name plays no part.
  auto no_group = format_enum_value(c.ksb, "opcodes", "fill_rect");
  ASSERT_FALSE(no_group.has_value());
  EXPECT_EQ(no_group.error(), (CatalogError{CatalogError::UnknownEnum{"opcodes"}}));
  EXPECT_EQ(no_group.error().message(), "unknown enum: opcodes");
}

TEST(FormatEnumValue, CommonGroupsLiveOnlyInTheCommonPart) {
  const FormatCatalog& c = catalog();
  EXPECT_EQ(catalog_common_enum_value(c, "section_flag", "required"), 1u);
  auto from_format = format_enum_value(c.ksb, "section_flag", "required");
  ASSERT_FALSE(from_format.has_value());
  EXPECT_EQ(from_format.error().message(), "unknown enum: section_flag");
  auto codec_from_krb = format_enum_value(c.krb, "codec", "png");
  ASSERT_FALSE(codec_from_krb.has_value());
  EXPECT_EQ(codec_from_krb.error().message(), "unknown enum: codec");

  auto no_value = catalog_common_enum_value(c, "codec", "gif");
  ASSERT_FALSE(no_value.has_value());
  EXPECT_EQ(no_value.error().message(), "unknown enum value: codec.gif");
  auto no_group = catalog_common_enum_value(c, "opcode", "fill_rect");
  ASSERT_FALSE(no_group.has_value());
  EXPECT_EQ(no_group.error().message(), "unknown enum: opcode");
}

TEST(EnumGroups, WalkInNameOrderAndReverseLookupTakesFirstName) {
  const FormatCatalog& c = catalog();
  auto codec = catalog_common_enum_group(c, "codec");
  ASSERT_TRUE(codec.has_value());
  std::vector<std::string> names;
  // The walk is alphabetical, not by code: store has code 0 but comes tenth.
  for (const auto& [name, code] : **codec) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"anim_qoi", "jpeg", "jpeg_a8", "oxa_oxb", "png", "qoi",
                                             "rle16", "rle16_a8", "rle32", "store", "vector"}));
  EXPECT_EQ(enum_value_name(**codec, 5), "qoi");
  // Codec codes run from 0 to 10, so 11 has no name. The reverse lookup answers with nullopt
  // rather than with a CatalogError.
  EXPECT_EQ(enum_value_name(**codec, 11), std::nullopt);

  auto bind_flag = format_enum_group(c.ksb, "bind_flag");
  ASSERT_TRUE(bind_flag.has_value());
  EXPECT_EQ(enum_value_name(**bind_flag, 6), "align_mask");
  // Two names share code 3. The group is ordered by name, so "earlier" is met first although
  // "later" is written first.
  const EnumGroup shared_code{{"later", 3}, {"earlier", 3}};
  EXPECT_EQ(enum_value_name(shared_code, 3), "earlier");
  EXPECT_EQ(format_enum_group(c.kfb, "opcode").error().message(), "unknown enum: opcode");
}

TEST(FormatFeature, VersionThatIntroducedTheFeature) {
  const FormatCatalog& c = catalog();
  EXPECT_EQ(format_feature(c.ksb, "timeline"), (FormatVersion{2, 24}));
  EXPECT_EQ(format_feature(c.ksb, "swipe_target"), (FormatVersion{2, 27}));
  EXPECT_EQ(format_feature(c.ksb, "vector"), (FormatVersion{2, 8}));
  EXPECT_EQ(format_feature(c.krb, "vector"), (FormatVersion{1, 5}));
  EXPECT_EQ(format_feature(c.ksb, "timelines"), std::nullopt);
  EXPECT_EQ(format_feature(c.ksb, "Timeline"), std::nullopt);
  // The packed word other areas carry: minor in the high half, major in the low.
  EXPECT_EQ(format_feature(c.kavb, "deployable")->word(), (4u << 16) | 1u);
  // Version 2.7 packs to 0x00070002. Comparing such words as numbers would order them by minor
  // first: 1.8 would give 0x00080001, which is larger.
  EXPECT_EQ(c.ksb.version.word(), (7u << 16) | 2u);
}

TEST(FormatMaxMinor, RaisedOnlyByFeaturesOfTheSameMajor) {
  const FormatCatalog& c = catalog();
  struct Case {
    const char* name;
    const CatalogFormat* format;
    std::uint32_t major;
    std::uint32_t want;
  };
  // ksb starts at 2.7 and has a 2.27 feature, so major 2 gives 27, while majors 1 and 3 match no
  // feature and keep the base minor 7. The base minor is thus the floor even for a major that is
  // not the format's own.
  const Case cases[] = {
      {"ksb 2", &c.ksb, 2, 27}, {"ksb 1", &c.ksb, 1, 7}, {"ksb 3", &c.ksb, 3, 7},
      {"krb 1", &c.krb, 1, 10}, {"kfb 1", &c.kfb, 1, 3}, {"kavb 1", &c.kavb, 1, 4},
      {"ksr 1", &c.ksr, 1, 0},  {"kmd 1", &c.kmd, 1, 4}, {"kmd 2", &c.kmd, 2, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(format_max_minor(*k.format, k.major), k.want);
  }
}

TEST(FormatSection, TypeCodeAndRequiredFlag) {
  const FormatCatalog& c = catalog();
  EXPECT_EQ(format_section(c.ksb, "scene_meta"), (SectionSpec{1, true}));
  EXPECT_EQ(format_section(c.ksb, "hit_geometry"), (SectionSpec{26, false}));
  EXPECT_EQ(format_section(c.ksb, "nothing"), std::nullopt);
  // The required flag sits above the 16-bit type code: commands has type 2, giving 0x00010002.
  // Stored little-endian, that word lines up with type at offset 0 and flags at offset 2 of a
  // directory entry.
  EXPECT_EQ(format_section_value(c.ksb, "commands"), (1u << 16) | 2u);
  EXPECT_EQ(format_section_value(c.ksb, "res_refs"), 9u);
  EXPECT_EQ(format_section_value(c.kavb, "res_refs"), std::nullopt);
}

TEST(FormatMagic, FirstFourBytesLittleEndian) {
  // K is 0x4B and becomes the lowest byte; the digit 1 is 0x31 and becomes the highest. Characters
  // after the fourth are ignored, as the last case shows.
  EXPECT_EQ(format_magic_u32("KSB1"), 0x3142534Bu);
  EXPECT_EQ(format_magic_u32("KAVB"), 0x4256414Bu);
  EXPECT_EQ(format_magic_u32("KAVB and more"), 0x4256414Bu);
}

TEST(CatalogError, MessagesAndDeveloperForms) {
  struct Case {
    CatalogError error;
    std::string message;
    std::string developer;
  };
  // The message keeps quotes, backslashes and newlines as they are, while the developer form
  // quotes and escapes them. Errors with one part print it in parentheses, those with two print
  // named members in braces.
  const Case cases[] = {
      {{CatalogError::Yaml{"bad indent"}},
       "format yaml is invalid: bad indent",
       "Yaml(\"bad indent\")"},
      {{CatalogError::UnknownStructure{"cmd"}},
       "unknown structure: cmd",
       "UnknownStructure(\"cmd\")"},
      {{CatalogError::UnknownField{"<dynamic>", "x\"y"}},
       "unknown field: <dynamic>.x\"y",
       "UnknownField { structure: \"<dynamic>\", field: \"x\\\"y\" }"},
      {{CatalogError::UnknownEnum{"a\\b\n"}}, "unknown enum: a\\b\n", "UnknownEnum(\"a\\\\b\\n\")"},
      {{CatalogError::UnknownEnumValue{"opcode", "x"}},
       "unknown enum value: opcode.x",
       "UnknownEnumValue { enum_name: \"opcode\", value: \"x\" }"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    EXPECT_EQ(k.error.message(), k.message);
    EXPECT_EQ(k.error.developer_form(), k.developer);
  }
}

}  // namespace
}  // namespace kav
