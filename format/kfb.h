#pragma once
// Typed handles of the font member "KFB1".
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value;
// and the format's magic, base version, sections and features.
// Each handle is looked up in kfb_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/kfb_tables.h"
#include "format/record.h"

namespace kav::kfb {

inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kKfbTable;

/// The magic, as text and as `file_header.magic` stores it, and the base version.
inline constexpr std::string_view magic = kTable.magic;
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);
inline constexpr FormatVersion version{kTable.major, kTable.minor};

namespace section {
inline constexpr SectionSpec font_meta = catalog_detail::find_section(kTable, "font_meta");
inline constexpr SectionSpec glyph_table = catalog_detail::find_section(kTable, "glyph_table");
inline constexpr SectionSpec cmap = catalog_detail::find_section(kTable, "cmap");
inline constexpr SectionSpec atlas_pages = catalog_detail::find_section(kTable, "atlas_pages");
inline constexpr SectionSpec kern = catalog_detail::find_section(kTable, "kern");
}  // namespace section

namespace feature {
inline constexpr FormatVersion packed_a8 = catalog_detail::find_feature(kTable, "packed_a8");
}  // namespace feature

namespace font_meta {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "font_meta");
inline constexpr Field<Tag> font_size_px = structure.field("font_size_px");
inline constexpr Field<Tag> ascent = structure.field("ascent");
inline constexpr Field<Tag> descent = structure.field("descent");
inline constexpr Field<Tag> line_height = structure.field("line_height");
inline constexpr Field<Tag> baseline = structure.field("baseline");
inline constexpr Field<Tag> atlas_format = structure.field("atlas_format");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> page_count = structure.field("page_count");
inline constexpr Field<Tag> glyph_count = structure.field("glyph_count");
inline constexpr Field<Tag> default_glyph = structure.field("default_glyph");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace font_meta

namespace glyph_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "glyph_entry");
inline constexpr Field<Tag> atlas_page = structure.field("atlas_page");
inline constexpr Field<Tag> atlas_x = structure.field("atlas_x");
inline constexpr Field<Tag> atlas_y = structure.field("atlas_y");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> bearing_x = structure.field("bearing_x");
inline constexpr Field<Tag> bearing_y = structure.field("bearing_y");
inline constexpr Field<Tag> advance = structure.field("advance");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace glyph_entry

namespace cmap_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "cmap_entry");
inline constexpr Field<Tag> codepoint = structure.field("codepoint");
inline constexpr Field<Tag> glyph_id = structure.field("glyph_id");
}  // namespace cmap_entry

namespace atlas_page {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "atlas_page");
inline constexpr Field<Tag> off = structure.field("off");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace atlas_page

namespace packed_glyph_payload {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "packed_glyph_payload");
inline constexpr Field<Tag> off = structure.field("off");
inline constexpr Field<Tag> size = structure.field("size");
}  // namespace packed_glyph_payload

namespace atlas_format {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "atlas_format");
inline constexpr std::uint32_t a8 = group.code("a8");
inline constexpr std::uint32_t a4 = group.code("a4");
inline constexpr std::uint32_t packed_a8 = group.code("packed_a8");
}  // namespace atlas_format

namespace cmap {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "cmap");
inline constexpr std::uint32_t ascii_first = group.code("ascii_first");
inline constexpr std::uint32_t ascii_count = group.code("ascii_count");
inline constexpr std::uint32_t ascii_last = group.code("ascii_last");
}  // namespace cmap

namespace packed_a8_limit {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "packed_a8_limit");
inline constexpr std::uint32_t max_scratch_bytes = group.code("max_scratch_bytes");
}  // namespace packed_a8_limit

}  // namespace kav::kfb
