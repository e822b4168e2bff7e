/*
 * Describes the KFB1 font format as constexpr row arrays for features, sections, records, fields
 * and enum codes. A field row is tied to its record only by the repeated structure name, which is
 * why names such as width and flags can occur in more than one record. The FormatTable at the end
 * joins the arrays with the magic and the base version, and kfb.h looks its handles up there.
 */
#pragma once
// The font member "KFB1": one rasterised glyph pack.
// Offsets, widths and codes live only here; kfb_tables.cpp checks at build
// time that every record is packed and every name unique.

#include <array>

#include "format/catalog_tables.h"

namespace kav::catalog_tables {

using enum FieldType;

// Version 1.3 is above the table's base version 1.2.
inline constexpr std::array kKfbFeatures{
    FeatureRow{"packed_a8", 1, 3},
};

// The ids run without a gap from 513 to 517, in the order of the rows.
inline constexpr std::array kKfbSections{
    SectionRow{"font_meta", 513, true},
    SectionRow{"glyph_table", 514, true},
    SectionRow{"cmap", 515, false},
    SectionRow{"atlas_pages", 516, true},
    SectionRow{"kern", 517, false},
};

// The sizes 6 and 10 are not multiples of 4. With records back to back, the second cmap_entry
// starts at byte 6, so its 4-byte codepoint is not aligned.
inline constexpr std::array kKfbStructures{
    StructureRow{"font_meta", 24},
    StructureRow{"glyph_entry", 16},
    StructureRow{"cmap_entry", 6},
    StructureRow{"atlas_page", 10},
    StructureRow{"packed_glyph_payload", 6},
};

// In glyph_entry three 2-byte and five 1-byte fields take 11 bytes, and the raw run of 5 fills the
// record to 16. The bearings are signed bytes, -128 to 127, while advance is unsigned and ends at
// 255.
inline constexpr std::array kKfbFields{
    FieldRow{"font_meta", "font_size_px", U16, 0, 2},
    FieldRow{"font_meta", "ascent", I16, 2, 2},
    FieldRow{"font_meta", "descent", I16, 4, 2},
    FieldRow{"font_meta", "line_height", U16, 6, 2},
    FieldRow{"font_meta", "baseline", U16, 8, 2},
    FieldRow{"font_meta", "atlas_format", U8, 10, 1},
    FieldRow{"font_meta", "flags", U8, 11, 1},
    FieldRow{"font_meta", "page_count", U16, 12, 2},
    FieldRow{"font_meta", "glyph_count", U16, 14, 2},
    FieldRow{"font_meta", "default_glyph", U32, 16, 4},
    FieldRow{"font_meta", "reserved", U32, 20, 4},

    FieldRow{"glyph_entry", "atlas_page", U16, 0, 2},
    FieldRow{"glyph_entry", "atlas_x", U16, 2, 2},
    FieldRow{"glyph_entry", "atlas_y", U16, 4, 2},
    FieldRow{"glyph_entry", "width", U8, 6, 1},
    FieldRow{"glyph_entry", "height", U8, 7, 1},
    FieldRow{"glyph_entry", "bearing_x", I8, 8, 1},
    FieldRow{"glyph_entry", "bearing_y", I8, 9, 1},
    FieldRow{"glyph_entry", "advance", U8, 10, 1},
    FieldRow{"glyph_entry", "reserved", Raw, 11, 5},

    FieldRow{"cmap_entry", "codepoint", U32, 0, 4},
    FieldRow{"cmap_entry", "glyph_id", U16, 4, 2},

    FieldRow{"atlas_page", "off", U32, 0, 4},
    FieldRow{"atlas_page", "width", U16, 4, 2},
    FieldRow{"atlas_page", "height", U16, 6, 2},
    FieldRow{"atlas_page", "flags", U16, 8, 2},

    FieldRow{"packed_glyph_payload", "off", U32, 0, 4},
    FieldRow{"packed_glyph_payload", "size", U16, 4, 2},
};

// The three cmap values depend on each other and must change together: 32 + 95 - 1 = 126.
inline constexpr std::array kKfbEnums{
    EnumRow{"atlas_format", "a8", 0},
    EnumRow{"atlas_format", "a4", 1},
    EnumRow{"atlas_format", "packed_a8", 2},

    EnumRow{"cmap", "ascii_first", 32},
    EnumRow{"cmap", "ascii_count", 95},
    EnumRow{"cmap", "ascii_last", 126},

    EnumRow{"packed_a8_limit", "max_scratch_bytes", 4096},
};

inline constexpr FormatTable kKfbTable{
    "KFB1", 1, 2, kKfbFeatures, kKfbSections, kKfbStructures, kKfbFields, kKfbEnums};

}  // namespace kav::catalog_tables
