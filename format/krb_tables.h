/*
 * Holds the layout of the KRB1 member as constexpr arrays of rows, which kKrbTable at the end
 * binds together with the format's magic and its two version numbers. A field row finds its record
 * through the structure's name as text, so renaming a record has to reach both the structure and
 * the field array. The arrays stand before kKrbTable because its initializer names them. The
 * static_asserts in krb_tables.cpp also fix the row counts, so a new row needs its count changed
 * there too.
 */
#pragma once
// The resource member "KRB1": the resource table and the records inside
// animation and vector payloads.
// Offsets, widths and codes live only here; krb_tables.cpp checks at build
// time that every record is packed and every name unique.

#include <array>

#include "format/catalog_tables.h"

namespace kav::catalog_tables {

using enum FieldType;

// Each row is a name with a version pair. The major stays at 1 and the minors rise by one from 5
// to 10, directly after the 1, 4 that kKrbTable gives as its own version.
inline constexpr std::array kKrbFeatures{
    FeatureRow{"vector", 1, 5},
    FeatureRow{"native_animation", 1, 6},
    FeatureRow{"deflate_animation", 1, 7},
    FeatureRow{"span_animation", 1, 8},
    FeatureRow{"jpeg_dither", 1, 9},
    FeatureRow{"media_extensions", 1, 10},
};

// The codes run from 257 to 260 in row order. The name media_extensions also stands in the feature
// and structure arrays; the repeats do not clash, because names are told apart within one kind of
// row.
inline constexpr std::array kKrbSections{
    SectionRow{"res_table", 257, true},
    SectionRow{"res_data", 258, true},
    SectionRow{"rgb565_dither", 259, false},
    SectionRow{"media_extensions", 260, false},
};

// The second value is the record's size in bytes, which its rows in kKrbFields must fill exactly:
// the last resource_entry field starts at 36 and takes 4, giving 40. To lengthen a record, change
// its size here and its field rows together, or the packing check fails.
inline constexpr std::array kKrbStructures{
    StructureRow{"resource_entry", 40},
    StructureRow{"media_extensions", 4},
    StructureRow{"dither_entry", 4},
    StructureRow{"anim_header", 12},
    StructureRow{"anim_frame", 20},
    StructureRow{"anim_patch", 16},
    StructureRow{"anim_native_patch", 4},
    StructureRow{"anim_deflate_header", 8},
    StructureRow{"anim_deflate_group", 16},
    StructureRow{"anim_span_frame", 8},
    StructureRow{"anim_span_rect", 8},
    StructureRow{"vector_header", 8},
    StructureRow{"vector_path", 12},
    StructureRow{"vector_point", 12},
    StructureRow{"vector_morph_point", 20},
};

// A row gives the record, the field, its type, its byte offset and its width. A field starts where
// the one before it ends, so padding is spelled out as a row: in vector_point the tag takes byte 8
// and the Raw reserved takes 9 to 11, ending at 12. vector_morph_point repeats those 12 bytes and
// puts end_x_q16 at 12 and end_y_q16 at 16, for 20 in all.
inline constexpr std::array kKrbFields{
    FieldRow{"resource_entry", "resource_id", U32, 0, 4},
    FieldRow{"resource_entry", "codec", U8, 4, 1},
    FieldRow{"resource_entry", "pixel_format", U8, 5, 1},
    FieldRow{"resource_entry", "alpha_mode", U8, 6, 1},
    FieldRow{"resource_entry", "cache_policy", U8, 7, 1},
    FieldRow{"resource_entry", "width", U16, 8, 2},
    FieldRow{"resource_entry", "height", U16, 10, 2},
    FieldRow{"resource_entry", "stride", U32, 12, 4},
    FieldRow{"resource_entry", "data_off", U32, 16, 4},
    FieldRow{"resource_entry", "data_size", U32, 20, 4},
    FieldRow{"resource_entry", "raw_size", U32, 24, 4},
    FieldRow{"resource_entry", "content_hash", U32, 28, 4},
    FieldRow{"resource_entry", "aux", U32, 32, 4},
    FieldRow{"resource_entry", "reserved", U32, 36, 4},

    FieldRow{"media_extensions", "flags", U32, 0, 4},

    FieldRow{"dither_entry", "resource_id", U32, 0, 4},

    FieldRow{"anim_header", "frame_count", U16, 0, 2},
    FieldRow{"anim_header", "loop_count", U16, 2, 2},
    FieldRow{"anim_header", "flags", U16, 4, 2},
    FieldRow{"anim_header", "reserved", U16, 6, 2},
    FieldRow{"anim_header", "max_patch_raw", U32, 8, 4},

    FieldRow{"anim_frame", "duration_ms", U16, 0, 2},
    FieldRow{"anim_frame", "x", U16, 2, 2},
    FieldRow{"anim_frame", "y", U16, 4, 2},
    FieldRow{"anim_frame", "w", U16, 6, 2},
    FieldRow{"anim_frame", "h", U16, 8, 2},
    FieldRow{"anim_frame", "reserved", U16, 10, 2},
    FieldRow{"anim_frame", "qoi_off", U32, 12, 4},
    FieldRow{"anim_frame", "qoi_size", U32, 16, 4},

    FieldRow{"anim_patch", "x", U16, 0, 2},
    FieldRow{"anim_patch", "y", U16, 2, 2},
    FieldRow{"anim_patch", "w", U16, 4, 2},
    FieldRow{"anim_patch", "h", U16, 6, 2},
    FieldRow{"anim_patch", "qoi_off", U32, 8, 4},
    FieldRow{"anim_patch", "qoi_size", U32, 12, 4},

    FieldRow{"anim_native_patch", "magic", U32, 0, 4},

    FieldRow{"anim_deflate_header", "group_count", U16, 0, 2},
    FieldRow{"anim_deflate_header", "reserved", U16, 2, 2},
    FieldRow{"anim_deflate_header", "max_group_bytes", U32, 4, 4},

    FieldRow{"anim_deflate_group", "data_off", U32, 0, 4},
    FieldRow{"anim_deflate_group", "data_size", U32, 4, 4},
    FieldRow{"anim_deflate_group", "raw_size", U32, 8, 4},
    FieldRow{"anim_deflate_group", "first_frame", U16, 12, 2},
    FieldRow{"anim_deflate_group", "frame_count", U16, 14, 2},

    FieldRow{"anim_span_frame", "dx", I16, 0, 2},
    FieldRow{"anim_span_frame", "dy", I16, 2, 2},
    FieldRow{"anim_span_frame", "control_size", U32, 4, 4},

    FieldRow{"anim_span_rect", "x1", U16, 0, 2},
    FieldRow{"anim_span_rect", "y1", U16, 2, 2},
    FieldRow{"anim_span_rect", "x2", U16, 4, 2},
    FieldRow{"anim_span_rect", "y2", U16, 6, 2},

    FieldRow{"vector_header", "magic", U32, 0, 4},
    FieldRow{"vector_header", "version", U16, 4, 2},
    FieldRow{"vector_header", "path_count", U16, 6, 2},

    FieldRow{"vector_path", "color_argb", U32, 0, 4},
    FieldRow{"vector_path", "point_count", U16, 4, 2},
    FieldRow{"vector_path", "contour_count", U16, 6, 2},
    FieldRow{"vector_path", "even_odd", U32, 8, 4},

    FieldRow{"vector_point", "x_q16", I32, 0, 4},
    FieldRow{"vector_point", "y_q16", I32, 4, 4},
    FieldRow{"vector_point", "tag", U8, 8, 1},
    FieldRow{"vector_point", "reserved", Raw, 9, 3},

    FieldRow{"vector_morph_point", "x_q16", I32, 0, 4},
    FieldRow{"vector_morph_point", "y_q16", I32, 4, 4},
    FieldRow{"vector_morph_point", "tag", U8, 8, 1},
    FieldRow{"vector_morph_point", "reserved", Raw, 9, 3},
    FieldRow{"vector_morph_point", "end_x_q16", I32, 12, 4},
    FieldRow{"vector_morph_point", "end_y_q16", I32, 16, 4},
};

// The rows of a group stand together, so a new value belongs beside its group. A value name has to
// be distinct only inside its group: max_group_bytes is 32768 under anim_deflate_limit and 65536
// under anim_span_limit. The anim_flag codes are single bits and can be combined, as has_alpha
// with native_patches gives 1 + 16 = 17, while the cache_policy codes simply count 0, 1, 2.
inline constexpr std::array kKrbEnums{
    EnumRow{"cache_policy", "mmap_direct", 0},
    EnumRow{"cache_policy", "decode_lru", 1},
    EnumRow{"cache_policy", "preload", 2},

    EnumRow{"media_extension", "png_color_types", 1},
    EnumRow{"media_extension", "oxa4", 2},

    EnumRow{"anim_flag", "has_alpha", 1},
    EnumRow{"anim_flag", "multi_patch", 2},
    EnumRow{"anim_flag", "jpeg_frames", 4},
    EnumRow{"anim_flag", "external_delta", 8},
    EnumRow{"anim_flag", "native_patches", 16},
    EnumRow{"anim_flag", "deflate_groups", 32},
    EnumRow{"anim_flag", "spans", 64},

    EnumRow{"anim_patch_magic", "native", magic_code("KRAW")},

    EnumRow{"anim_deflate_limit", "max_group_frames", 4},
    EnumRow{"anim_deflate_limit", "workspace_reserve", 12288},
    EnumRow{"anim_deflate_limit", "max_group_bytes", 32768},

    EnumRow{"anim_span_limit", "max_mask_pixels", 64},
    EnumRow{"anim_span_limit", "max_palette_entries", 256},
    EnumRow{"anim_span_limit", "max_group_bytes", 65536},

    EnumRow{"anim_span_op", "skip", 0},
    EnumRow{"anim_span_op", "fill", 1},
    EnumRow{"anim_span_op", "literal", 2},
    EnumRow{"anim_span_op", "mask", 3},
};

// The order of the arguments matters: magic, major, minor, then features, sections, structures,
// fields and enums. The base version 1.4 lies one minor below the first feature row.
inline constexpr FormatTable kKrbTable{
    "KRB1", 1, 4, kKrbFeatures, kKrbSections, kKrbStructures, kKrbFields, kKrbEnums};

}  // namespace kav::catalog_tables
