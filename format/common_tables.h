/*
 * Holds the shared records and codes as flat constexpr arrays and joins them into one FormatTable,
 * which common.h searches by name. Field and enum rows repeat the name of their structure or
 * group, and that text is the only link between the arrays. The checks in common_tables.cpp also
 * fix the number of rows, so adding or removing one means updating the counts there.
 */
#pragma once
// The structures and enum groups shared by every member container and the bundle.
// Offsets, widths and codes live only here; common_tables.cpp checks at build
// time that every record is packed and every name unique.

#include <array>

#include "format/catalog_tables.h"

namespace kav::catalog_tables {

using enum FieldType;

// With no rows there is nothing to deduce from, so the element type and the size 0 are spelled
// out, unlike in the arrays below.
inline constexpr std::array<FeatureRow, 0> kCommonFeatures{};

inline constexpr std::array<SectionRow, 0> kCommonSections{};

inline constexpr std::array kCommonStructures{
    StructureRow{"file_header", 32},
    StructureRow{"section_directory_entry", 16},
};

// Each field starts where the one before it ends: version_minor at 6 with 2 bytes leads to
// total_size at 8. The last one ends at the structure's size, 28 + 4 = 32 for file_header and 12 +
// 4 = 16 for the directory entry.
inline constexpr std::array kCommonFields{
    FieldRow{"file_header", "magic", U32, 0, 4},
    FieldRow{"file_header", "version_major", U16, 4, 2},
    FieldRow{"file_header", "version_minor", U16, 6, 2},
    FieldRow{"file_header", "total_size", U32, 8, 4},
    FieldRow{"file_header", "crc32", U32, 12, 4},
    FieldRow{"file_header", "section_count", U16, 16, 2},
    FieldRow{"file_header", "header_flags", U16, 18, 2},
    FieldRow{"file_header", "target_profile_id", U32, 20, 4},
    FieldRow{"file_header", "content_id", U32, 24, 4},
    FieldRow{"file_header", "reserved", U32, 28, 4},

    FieldRow{"section_directory_entry", "type", U16, 0, 2},
    FieldRow{"section_directory_entry", "flags", U16, 2, 2},
    FieldRow{"section_directory_entry", "offset", U32, 4, 4},
    FieldRow{"section_directory_entry", "size", U32, 8, 4},
    FieldRow{"section_directory_entry", "count", U32, 12, 4},
};

// Rows of one group stand together. The runtime_feature codes are separate bits that can be
// combined, such as jpeg and vector as 1 | 16 = 17, so a new one needs the next free power of two.
// Codec and pixel_format codes simply count up from 0 and cannot be combined.
inline constexpr std::array kCommonEnums{
    EnumRow{"alpha_mode", "opaque", 0},
    EnumRow{"alpha_mode", "straight", 1},
    EnumRow{"alpha_mode", "premultiplied", 2},
    EnumRow{"alpha_mode", "a8_plane", 3},

    EnumRow{"codec", "store", 0},
    EnumRow{"codec", "rle16", 1},
    EnumRow{"codec", "jpeg", 2},
    EnumRow{"codec", "png", 3},
    EnumRow{"codec", "oxa_oxb", 4},
    EnumRow{"codec", "qoi", 5},
    EnumRow{"codec", "anim_qoi", 6},
    EnumRow{"codec", "jpeg_a8", 7},
    EnumRow{"codec", "rle16_a8", 8},
    EnumRow{"codec", "rle32", 9},
    EnumRow{"codec", "vector", 10},

    EnumRow{"header_flag", "debug", 1},

    EnumRow{"pixel_format", "rgb565", 0},
    EnumRow{"pixel_format", "rgb888", 1},
    EnumRow{"pixel_format", "argb8888", 2},
    EnumRow{"pixel_format", "xrgb8888", 3},
    EnumRow{"pixel_format", "a8", 4},
    EnumRow{"pixel_format", "l8", 5},
    EnumRow{"pixel_format", "i1", 6},
    EnumRow{"pixel_format", "rgb565_a8", 7},

    EnumRow{"runtime_feature", "jpeg", 1},
    EnumRow{"runtime_feature", "png", 2},
    EnumRow{"runtime_feature", "oxa", 4},
    EnumRow{"runtime_feature", "reference", 8},
    EnumRow{"runtime_feature", "vector", 16},
    EnumRow{"runtime_feature", "procedural", 32},
    EnumRow{"runtime_feature", "anim_deflate", 64},
    EnumRow{"runtime_feature", "anim_spans", 128},
    EnumRow{"runtime_feature", "image_warp", 256},

    EnumRow{"runtime_link_abi", "version", 1},

    EnumRow{"section_flag", "required", 1},
};

inline constexpr FormatTable kCommonTable{
    "", 0, 0, kCommonFeatures, kCommonSections, kCommonStructures, kCommonFields, kCommonEnums};

}  // namespace kav::catalog_tables
