/*
 * Describes two binary layouts as compile-time rows of plain data. In each layout the structure
 * rows give record sizes, the field rows place fields inside those records, and the enum rows hold
 * stored codes as well as numeric limits; a FormatTable then gathers the arrays. Lookups such as
 * find_structure in record.h walk structures and fields side by side, so both arrays must list the
 * structures in the same order.
 */
#pragma once
// The maker's animation files: the OXA4 file ("OXA4": a 64-byte header, one
// 24-byte index entry per frame, zlib payloads) and the Classic OXA and OXB
// files (0x89 "OXA" / 0x89 "OXB": a checksummed frame table and banded
// frames). They are standalone files, not member containers, so they are
// not part of the runtime catalog; their records are reached only through
// the typed handles of format/oxa.h.
// Offsets, widths and codes live only here; oxa_tables.cpp checks at build
// time that every record is packed and every name unique.

#include <array>

#include "format/catalog_tables.h"

namespace kav::catalog_tables {

using enum FieldType;

// With no elements to deduce from, the row type and zero size are spelled out. A find_feature or
// find_section lookup in this table cannot compile.
inline constexpr std::array<FeatureRow, 0> kOxa4Features{};
inline constexpr std::array<SectionRow, 0> kOxa4Sections{};

// Each size is the end of the structure's last field: reserved at 54 plus 10 bytes gives 64, and
// payload_crc at 20 plus 4 gives 24.
inline constexpr std::array kOxa4Structures{
    StructureRow{"oxa4_header", 64},
    StructureRow{"oxa4_index_entry", 24},
};

// Each offset is the previous offset plus the previous width: flags at 48 takes 4 bytes, so
// pixel_format is at 52. Offset 0 begins the next structure. Names are searched within one run, so
// both structures can have a reserved field; the header's is 10 bytes, too wide for an integer
// read of at most 8.
inline constexpr std::array kOxa4Fields{
    FieldRow{"oxa4_header", "magic", U32, 0, 4},
    FieldRow{"oxa4_header", "version", U16, 4, 2},
    FieldRow{"oxa4_header", "header_size", U16, 6, 2},
    FieldRow{"oxa4_header", "width", U16, 8, 2},
    FieldRow{"oxa4_header", "height", U16, 10, 2},
    FieldRow{"oxa4_header", "frame_count", U32, 12, 4},
    FieldRow{"oxa4_header", "default_interval_ms", U32, 16, 4},
    FieldRow{"oxa4_header", "frame_buffer_bytes", U32, 20, 4},
    FieldRow{"oxa4_header", "index_offset", U32, 24, 4},
    FieldRow{"oxa4_header", "data_offset", U32, 28, 4},
    FieldRow{"oxa4_header", "file_size", U32, 32, 4},
    FieldRow{"oxa4_header", "block_width", U16, 36, 2},
    FieldRow{"oxa4_header", "block_height", U16, 38, 2},
    FieldRow{"oxa4_header", "header_crc", U32, 40, 4},
    FieldRow{"oxa4_header", "index_crc", U32, 44, 4},
    FieldRow{"oxa4_header", "flags", U32, 48, 4},
    FieldRow{"oxa4_header", "pixel_format", U8, 52, 1},
    FieldRow{"oxa4_header", "encoder_variant", U8, 53, 1},
    FieldRow{"oxa4_header", "reserved", Raw, 54, 10},

    FieldRow{"oxa4_index_entry", "payload_offset", U32, 0, 4},
    FieldRow{"oxa4_index_entry", "stored_size", U32, 4, 4},
    FieldRow{"oxa4_index_entry", "raw_size", U32, 8, 4},
    FieldRow{"oxa4_index_entry", "frame_crc", U32, 12, 4},
    FieldRow{"oxa4_index_entry", "kind", U8, 16, 1},
    FieldRow{"oxa4_index_entry", "reserved", U8, 17, 1},
    FieldRow{"oxa4_index_entry", "duration_ms", U16, 18, 2},
    FieldRow{"oxa4_index_entry", "payload_crc", U32, 20, 4},
};

// Rows of one group must stay together, because find_enum_group stops at the first row of another
// group. A code has meaning only with its group: 4 is tile_xor, lossless, literal and block_size.
// The oxa4_flag codes are separate bits, so both flags together make 3.
inline constexpr std::array kOxa4Enums{
    EnumRow{"oxa4_frame_kind", "full", 0},
    EnumRow{"oxa4_frame_kind", "xor", 1},
    EnumRow{"oxa4_frame_kind", "xor_planar", 2},
    EnumRow{"oxa4_frame_kind", "tile_xor_planar", 3},
    EnumRow{"oxa4_frame_kind", "tile_xor", 4},
    EnumRow{"oxa4_frame_kind", "joint_delta", 5},
    EnumRow{"oxa4_frame_kind", "btc", 6},
    EnumRow{"oxa4_frame_kind", "rgb565_delta", 7},
    EnumRow{"oxa4_frame_kind", "rgb565_joint_delta", 8},
    EnumRow{"oxa4_frame_kind", "rgb565_btc", 9},
    EnumRow{"oxa4_frame_kind", "hsub", 10},
    EnumRow{"oxa4_frame_kind", "tile_add", 11},

    EnumRow{"oxa4_pixel_format", "bgra8888", 0},
    EnumRow{"oxa4_pixel_format", "rgb565", 1},
    EnumRow{"oxa4_pixel_format", "rgb565a8", 2},

    EnumRow{"oxa4_flag", "base", 1},
    EnumRow{"oxa4_flag", "frame_durations", 2},

    EnumRow{"oxa4_encoder_variant", "lossless", 4},
    EnumRow{"oxa4_encoder_variant", "bounded", 5},

    EnumRow{"oxa4_btc_mode", "skip", 0},
    EnumRow{"oxa4_btc_mode", "solid", 1},
    EnumRow{"oxa4_btc_mode", "two_colour", 2},
    EnumRow{"oxa4_btc_mode", "four_colour", 3},
    EnumRow{"oxa4_btc_mode", "literal", 4},

    EnumRow{"oxa4_limit", "version", 1},
    EnumRow{"oxa4_limit", "block_size", 4},
    EnumRow{"oxa4_limit", "min_interval_ms", 10},
    EnumRow{"oxa4_limit", "keyframe_interval", 30},
    EnumRow{"oxa4_limit", "max_dimension", 1024},
    EnumRow{"oxa4_limit", "max_frames", 10000},
    EnumRow{"oxa4_limit", "max_interval_ms", 10000},
    EnumRow{"oxa4_limit", "max_file_bytes", 33554432},
    EnumRow{"oxa4_limit", "max_decoded_bytes", 268435456},
};

// The arrays are matched by position. The Classic arrays use the same row types, so passing one
// here by mistake would not be a type error.
inline constexpr FormatTable kOxa4Table{
    "OXA4", 1, 0, kOxa4Features, kOxa4Sections, kOxa4Structures, kOxa4Fields, kOxa4Enums};

inline constexpr std::array<FeatureRow, 0> kClassicOxaFeatures{};
inline constexpr std::array<SectionRow, 0> kClassicOxaSections{};

inline constexpr std::array kClassicOxaStructures{
    StructureRow{"classic_header", 16},
    StructureRow{"classic_frame_entry", 8},
    StructureRow{"classic_frame_header", 18},
};

// The frame header is packed without alignment gaps: tag ends at 2, unused at 9, bit_depth at 10.
// In classic_frame_entry size comes before offset, the reverse of oxa4_index_entry.
inline constexpr std::array kClassicOxaFields{
    FieldRow{"classic_header", "signature", Raw, 0, 4},
    FieldRow{"classic_header", "frame_count", U32, 4, 4},
    FieldRow{"classic_header", "checksum", U32, 8, 4},
    FieldRow{"classic_header", "table_length", U32, 12, 4},

    FieldRow{"classic_frame_entry", "size", U32, 0, 4},
    FieldRow{"classic_frame_entry", "offset", U32, 4, 4},

    FieldRow{"classic_frame_header", "tag", Raw, 0, 2},
    FieldRow{"classic_frame_header", "unused", Raw, 2, 7},
    FieldRow{"classic_frame_header", "bit_depth", U8, 9, 1},
    FieldRow{"classic_frame_header", "width", U16, 10, 2},
    FieldRow{"classic_frame_header", "height", U16, 12, 2},
    FieldRow{"classic_frame_header", "block_count", U16, 14, 2},
    FieldRow{"classic_frame_header", "block_height", U16, 16, 2},
};

// palette_bytes is palette_entries times 4 bytes, 256 * 4 = 1024, so the two limits must change
// together.
inline constexpr std::array kClassicOxaEnums{
    EnumRow{"classic_block_encoding", "rle", 0},
    EnumRow{"classic_block_encoding", "huffman_rle", 1},
    EnumRow{"classic_block_encoding", "jpeg", 2},
    EnumRow{"classic_block_encoding", "huffman", 3},
    EnumRow{"classic_block_encoding", "heatshrink", 4},
    EnumRow{"classic_block_encoding", "raw", 5},

    EnumRow{"classic_bit_depth", "palette8", 8},
    EnumRow{"classic_bit_depth", "rgb565", 24},

    EnumRow{"classic_limit", "record_marker_bytes", 2},
    EnumRow{"classic_limit", "min_record_bytes", 4},
    EnumRow{"classic_limit", "frame_duration_ms", 40},
    EnumRow{"classic_limit", "palette_entries", 256},
    EnumRow{"classic_limit", "palette_bytes", 1024},
};

// The hex escape ends at O, which is no hex digit, so the literal holds 4 characters, as many as
// the signature field has bytes.
inline constexpr FormatTable kClassicOxaTable{"\x89OXA",
                                              0,
                                              0,
                                              kClassicOxaFeatures,
                                              kClassicOxaSections,
                                              kClassicOxaStructures,
                                              kClassicOxaFields,
                                              kClassicOxaEnums};

}  // namespace kav::catalog_tables
