/*
 * Turns the rows of the common table into named compile-time constants, so that other code can
 * refer to shared records and codes without strings or literal numbers. Each record namespace
 * first finds its structure and then takes its field handles from that; each enum namespace first
 * finds its group and then takes its codes from that. The order inside a namespace therefore
 * matters. No offset, width or code is written here, so a changed table row reaches users of these
 * constants when they are recompiled.
 */
#pragma once
// Typed handles of the part shared by every member container and the bundle.
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value.
// Each handle is looked up in common_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/common_tables.h"
#include "format/record.h"

namespace kav::common {

// A reference rather than a second copy of the table. The lookups below can use it in constant
// expressions because kCommonTable is itself constexpr.
inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kCommonTable;

namespace file_header {
// Declared but not defined here: being a distinct type is enough, since it is used only as the
// template argument that ties this record's handles together.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "file_header");
// Found through the structure handle above, which must therefore come first. The position comes
// from the table row: magic is 4 bytes at offset 0.
inline constexpr Field<Tag> magic = structure.field("magic");
inline constexpr Field<Tag> version_major = structure.field("version_major");
inline constexpr Field<Tag> version_minor = structure.field("version_minor");
inline constexpr Field<Tag> total_size = structure.field("total_size");
inline constexpr Field<Tag> crc32 = structure.field("crc32");
inline constexpr Field<Tag> section_count = structure.field("section_count");
inline constexpr Field<Tag> header_flags = structure.field("header_flags");
inline constexpr Field<Tag> target_profile_id = structure.field("target_profile_id");
inline constexpr Field<Tag> content_id = structure.field("content_id");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace file_header

namespace section_directory_entry {
// A different type from file_header::Tag despite the equal name, so the Field handles of the two
// records have different types too.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "section_directory_entry");
inline constexpr Field<Tag> type = structure.field("type");
inline constexpr Field<Tag> flags = structure.field("flags");
// This handle describes the member named offset, which itself sits at byte 4 of the 16-byte entry.
inline constexpr Field<Tag> offset = structure.field("offset");
inline constexpr Field<Tag> size = structure.field("size");
inline constexpr Field<Tag> count = structure.field("count");
}  // namespace section_directory_entry

namespace alpha_mode {
// The group is found once and each code is then looked up in it by name. The resulting constants
// are plain 32-bit integers, so the compiler will not notice a code from one group used where
// another is meant.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "alpha_mode");
inline constexpr std::uint32_t opaque = group.code("opaque");
inline constexpr std::uint32_t straight = group.code("straight");
inline constexpr std::uint32_t premultiplied = group.code("premultiplied");
inline constexpr std::uint32_t a8_plane = group.code("a8_plane");
}  // namespace alpha_mode

namespace codec {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "codec");
inline constexpr std::uint32_t store = group.code("store");
inline constexpr std::uint32_t rle16 = group.code("rle16");
inline constexpr std::uint32_t jpeg = group.code("jpeg");
inline constexpr std::uint32_t png = group.code("png");
inline constexpr std::uint32_t oxa_oxb = group.code("oxa_oxb");
inline constexpr std::uint32_t qoi = group.code("qoi");
inline constexpr std::uint32_t anim_qoi = group.code("anim_qoi");
inline constexpr std::uint32_t jpeg_a8 = group.code("jpeg_a8");
inline constexpr std::uint32_t rle16_a8 = group.code("rle16_a8");
inline constexpr std::uint32_t rle32 = group.code("rle32");
inline constexpr std::uint32_t vector = group.code("vector");
}  // namespace codec

namespace header_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "header_flag");
inline constexpr std::uint32_t debug = group.code("debug");
}  // namespace header_flag

namespace pixel_format {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "pixel_format");
inline constexpr std::uint32_t rgb565 = group.code("rgb565");
inline constexpr std::uint32_t rgb888 = group.code("rgb888");
inline constexpr std::uint32_t argb8888 = group.code("argb8888");
inline constexpr std::uint32_t xrgb8888 = group.code("xrgb8888");
inline constexpr std::uint32_t a8 = group.code("a8");
inline constexpr std::uint32_t l8 = group.code("l8");
inline constexpr std::uint32_t i1 = group.code("i1");
inline constexpr std::uint32_t rgb565_a8 = group.code("rgb565_a8");
}  // namespace pixel_format

namespace runtime_feature {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "runtime_feature");
// The same names recur across groups with unrelated numbers: jpeg is 1 here but codec::jpeg is 2,
// and vector is 16 here but codec::vector is 10. A codec has to be mapped to its feature, not
// passed on as a number.
inline constexpr std::uint32_t jpeg = group.code("jpeg");
inline constexpr std::uint32_t png = group.code("png");
inline constexpr std::uint32_t oxa = group.code("oxa");
inline constexpr std::uint32_t reference = group.code("reference");
inline constexpr std::uint32_t vector = group.code("vector");
inline constexpr std::uint32_t procedural = group.code("procedural");
inline constexpr std::uint32_t anim_deflate = group.code("anim_deflate");
inline constexpr std::uint32_t anim_spans = group.code("anim_spans");
// The value 256 needs a ninth bit, so a mask that combines these features does not fit in one
// byte.
inline constexpr std::uint32_t image_warp = group.code("image_warp");
}  // namespace runtime_feature

namespace runtime_link_abi {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "runtime_link_abi");
inline constexpr std::uint32_t version = group.code("version");
}  // namespace runtime_link_abi

namespace section_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "section_flag");
inline constexpr std::uint32_t required = group.code("required");
}  // namespace section_flag

}  // namespace kav::common
