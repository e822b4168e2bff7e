/*
 * Turns the rows of one format table into named compile-time constants, so that code using the
 * format need not spell out offsets or codes. All lookups start from kTable: sections, features,
 * structures and enum groups are found in it by name, then fields are found through their
 * structure and codes through their group. Within a namespace the structure or group constant must
 * therefore come before the constants drawn from it. The check runs one way: a handle needs a row,
 * but a new row has no name here until a handle is added.
 */
#pragma once
// Typed handles of the resource member "KRB1".
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value;
// and the format's magic, base version, sections and features.
// Each handle is looked up in krb_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/krb_tables.h"
#include "format/record.h"

namespace kav::krb {

// A reference bound to the table, so no second copy is made, and the single place that ties this
// header to a particular format.
inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kKrbTable;

/// The magic, as text and as `file_header.magic` stores it, and the base version.
inline constexpr std::string_view magic = kTable.magic;
// The call has to be qualified: the new variable's name is already in scope inside its own
// initialiser, so a plain magic_code would mean the variable and not the function.
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);
// Has the same type as the constants in the feature namespace, so the base version and a feature's
// version are expressed in the same terms.
inline constexpr FormatVersion version{kTable.major, kTable.minor};

namespace section {
// Section names live in their own namespace because some names recur: section::media_extensions,
// feature::media_extensions and the record namespace media_extensions are three different things,
// each looked up among a different kind of row.
inline constexpr SectionSpec res_table = catalog_detail::find_section(kTable, "res_table");
inline constexpr SectionSpec res_data = catalog_detail::find_section(kTable, "res_data");
inline constexpr SectionSpec rgb565_dither = catalog_detail::find_section(kTable, "rgb565_dither");
inline constexpr SectionSpec media_extensions =
    catalog_detail::find_section(kTable, "media_extensions");
}  // namespace section

namespace feature {
// The lookup yields the version recorded for the feature, not a flag or a bit. A row such as
// cyclic, 1, 3 in the KMD1 table shows the form: a name followed by major and minor.
inline constexpr FormatVersion vector = catalog_detail::find_feature(kTable, "vector");
inline constexpr FormatVersion native_animation =
    catalog_detail::find_feature(kTable, "native_animation");
inline constexpr FormatVersion deflate_animation =
    catalog_detail::find_feature(kTable, "deflate_animation");
inline constexpr FormatVersion span_animation =
    catalog_detail::find_feature(kTable, "span_animation");
inline constexpr FormatVersion jpeg_dither = catalog_detail::find_feature(kTable, "jpeg_dither");
inline constexpr FormatVersion media_extensions =
    catalog_detail::find_feature(kTable, "media_extensions");
}  // namespace feature

namespace resource_entry {
// Declared but not defined, since it serves only as a template argument. Each record namespace
// declares its own Tag, which makes its Structure and Field types distinct from those of every
// other record, even where field names are equal.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "resource_entry");
// The name is searched through this record's structure, so common names such as flags or reserved
// resolve to this record's own row.
inline constexpr Field<Tag> resource_id = structure.field("resource_id");
inline constexpr Field<Tag> codec = structure.field("codec");
inline constexpr Field<Tag> pixel_format = structure.field("pixel_format");
inline constexpr Field<Tag> alpha_mode = structure.field("alpha_mode");
// This is the field's handle; the codes with the matching name are in the separate cache_policy
// namespace further down.
inline constexpr Field<Tag> cache_policy = structure.field("cache_policy");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> stride = structure.field("stride");
inline constexpr Field<Tag> data_off = structure.field("data_off");
inline constexpr Field<Tag> data_size = structure.field("data_size");
inline constexpr Field<Tag> raw_size = structure.field("raw_size");
inline constexpr Field<Tag> content_hash = structure.field("content_hash");
inline constexpr Field<Tag> aux = structure.field("aux");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace resource_entry

namespace media_extensions {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "media_extensions");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace media_extensions

namespace dither_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "dither_entry");
// Shares its name with resource_entry::resource_id but has another type, Field of this namespace's
// Tag, so the two handles are not interchangeable.
inline constexpr Field<Tag> resource_id = structure.field("resource_id");
}  // namespace dither_entry

namespace anim_header {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_header");
inline constexpr Field<Tag> frame_count = structure.field("frame_count");
inline constexpr Field<Tag> loop_count = structure.field("loop_count");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
inline constexpr Field<Tag> max_patch_raw = structure.field("max_patch_raw");
}  // namespace anim_header

namespace anim_frame {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_frame");
inline constexpr Field<Tag> duration_ms = structure.field("duration_ms");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
inline constexpr Field<Tag> w = structure.field("w");
inline constexpr Field<Tag> h = structure.field("h");
inline constexpr Field<Tag> reserved = structure.field("reserved");
inline constexpr Field<Tag> qoi_off = structure.field("qoi_off");
inline constexpr Field<Tag> qoi_size = structure.field("qoi_size");
}  // namespace anim_frame

namespace anim_patch {
// All six field names below also occur in anim_frame. The separate Tag keeps the two sets apart at
// compile time, which the names alone would not do.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_patch");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
inline constexpr Field<Tag> w = structure.field("w");
inline constexpr Field<Tag> h = structure.field("h");
inline constexpr Field<Tag> qoi_off = structure.field("qoi_off");
inline constexpr Field<Tag> qoi_size = structure.field("qoi_size");
}  // namespace anim_patch

namespace anim_native_patch {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_native_patch");
// Inside this namespace magic means the field handle and hides the format's own krb::magic text.
inline constexpr Field<Tag> magic = structure.field("magic");
}  // namespace anim_native_patch

namespace anim_deflate_header {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_deflate_header");
inline constexpr Field<Tag> group_count = structure.field("group_count");
inline constexpr Field<Tag> reserved = structure.field("reserved");
// A field handle, unlike the max_group_bytes constants in anim_deflate_limit and anim_span_limit,
// which are plain numbers.
inline constexpr Field<Tag> max_group_bytes = structure.field("max_group_bytes");
}  // namespace anim_deflate_header

namespace anim_deflate_group {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_deflate_group");
inline constexpr Field<Tag> data_off = structure.field("data_off");
inline constexpr Field<Tag> data_size = structure.field("data_size");
inline constexpr Field<Tag> raw_size = structure.field("raw_size");
inline constexpr Field<Tag> first_frame = structure.field("first_frame");
inline constexpr Field<Tag> frame_count = structure.field("frame_count");
}  // namespace anim_deflate_group

namespace anim_span_frame {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_span_frame");
inline constexpr Field<Tag> dx = structure.field("dx");
inline constexpr Field<Tag> dy = structure.field("dy");
inline constexpr Field<Tag> control_size = structure.field("control_size");
}  // namespace anim_span_frame

namespace anim_span_rect {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "anim_span_rect");
// Names two corners, x1, y1 and x2, y2, where anim_frame and anim_patch have x, y, w and h, so
// values cannot be carried over unchanged.
inline constexpr Field<Tag> x1 = structure.field("x1");
inline constexpr Field<Tag> y1 = structure.field("y1");
inline constexpr Field<Tag> x2 = structure.field("x2");
inline constexpr Field<Tag> y2 = structure.field("y2");
}  // namespace anim_span_rect

namespace vector_header {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "vector_header");
inline constexpr Field<Tag> magic = structure.field("magic");
// Hides krb::version within this namespace; the format's base version needs its qualified name
// here.
inline constexpr Field<Tag> version = structure.field("version");
inline constexpr Field<Tag> path_count = structure.field("path_count");
}  // namespace vector_header

namespace vector_path {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "vector_path");
inline constexpr Field<Tag> color_argb = structure.field("color_argb");
inline constexpr Field<Tag> point_count = structure.field("point_count");
inline constexpr Field<Tag> contour_count = structure.field("contour_count");
inline constexpr Field<Tag> even_odd = structure.field("even_odd");
}  // namespace vector_path

namespace vector_point {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "vector_point");
inline constexpr Field<Tag> x_q16 = structure.field("x_q16");
inline constexpr Field<Tag> y_q16 = structure.field("y_q16");
inline constexpr Field<Tag> tag = structure.field("tag");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace vector_point

namespace vector_morph_point {
// Repeats the four field names of vector_point and adds end_x_q16 and end_y_q16. It is a record
// type of its own, so writing one takes these handles, not those of vector_point.
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "vector_morph_point");
inline constexpr Field<Tag> x_q16 = structure.field("x_q16");
inline constexpr Field<Tag> y_q16 = structure.field("y_q16");
inline constexpr Field<Tag> tag = structure.field("tag");
inline constexpr Field<Tag> reserved = structure.field("reserved");
inline constexpr Field<Tag> end_x_q16 = structure.field("end_x_q16");
inline constexpr Field<Tag> end_y_q16 = structure.field("end_y_q16");
}  // namespace vector_morph_point

namespace cache_policy {
// Holds the rows of one enum group, so each code below is looked up by its short name within that
// group and equal names in other groups do not clash.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "cache_policy");
// Codes are plain std::uint32_t values with no Tag, so the compiler does not notice a code from
// one group used in place of another, as it does with field handles.
inline constexpr std::uint32_t mmap_direct = group.code("mmap_direct");
inline constexpr std::uint32_t decode_lru = group.code("decode_lru");
inline constexpr std::uint32_t preload = group.code("preload");
}  // namespace cache_policy

namespace media_extension {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "media_extension");
inline constexpr std::uint32_t png_color_types = group.code("png_color_types");
inline constexpr std::uint32_t oxa4 = group.code("oxa4");
}  // namespace media_extension

namespace anim_flag {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "anim_flag");
inline constexpr std::uint32_t has_alpha = group.code("has_alpha");
inline constexpr std::uint32_t multi_patch = group.code("multi_patch");
inline constexpr std::uint32_t jpeg_frames = group.code("jpeg_frames");
inline constexpr std::uint32_t external_delta = group.code("external_delta");
inline constexpr std::uint32_t native_patches = group.code("native_patches");
inline constexpr std::uint32_t deflate_groups = group.code("deflate_groups");
inline constexpr std::uint32_t spans = group.code("spans");
}  // namespace anim_flag

namespace anim_patch_magic {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "anim_patch_magic");
// A group of one value still goes through the group lookup, so the number stays in the table and
// not in this header.
inline constexpr std::uint32_t native = group.code("native");
}  // namespace anim_patch_magic

namespace anim_deflate_limit {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "anim_deflate_limit");
inline constexpr std::uint32_t max_group_frames = group.code("max_group_frames");
inline constexpr std::uint32_t workspace_reserve = group.code("workspace_reserve");
// anim_span_limit has a constant of the same name and type, looked up in its own group. Keep the
// namespace in view where either is used, since swapping them would still compile.
inline constexpr std::uint32_t max_group_bytes = group.code("max_group_bytes");
}  // namespace anim_deflate_limit

namespace anim_span_limit {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "anim_span_limit");
inline constexpr std::uint32_t max_mask_pixels = group.code("max_mask_pixels");
inline constexpr std::uint32_t max_palette_entries = group.code("max_palette_entries");
inline constexpr std::uint32_t max_group_bytes = group.code("max_group_bytes");
}  // namespace anim_span_limit

namespace anim_span_op {
// The codes come from the table by name, so the order of these declarations has no effect on their
// values.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "anim_span_op");
inline constexpr std::uint32_t skip = group.code("skip");
inline constexpr std::uint32_t fill = group.code("fill");
inline constexpr std::uint32_t literal = group.code("literal");
inline constexpr std::uint32_t mask = group.code("mask");
}  // namespace anim_span_op

}  // namespace kav::krb
