/*
 * Holds two formats as constexpr row arrays, KAVB with its directory entry and KSR1 with its
 * requirements record. Field rows refer to their structure by name, and enum rows to their group,
 * so a rename has to be made in each row that repeats it. The two FormatTable objects at the end
 * gather the arrays and add magic and base version; they are what a typed header such as kavb.h
 * searches.
 */
#pragma once
// The bundle "KAVB": a directory of members laid out at aligned offsets.
//
// The runtime requirements member "KSR1": the capacities the runtime provides.
// Offsets, widths and codes live only here; kavb_tables.cpp checks at build
// time that every record is packed and every name unique.

#include <array>

#include "format/catalog_tables.h"

namespace kav::catalog_tables {

using enum FieldType;

// Each row gives the version a feature belongs to, here 1.3 and 1.4, both above the table's base
// version 1.2.
inline constexpr std::array kKavbFeatures{
    FeatureRow{"external_animation", 1, 3},
    FeatureRow{"deployable", 1, 4},
};

// The type and the size 0 are spelled out because an empty initialiser gives std::array nothing to
// deduce them from.
inline constexpr std::array<SectionRow, 0> kKavbSections{};

inline constexpr std::array kKavbStructures{
    StructureRow{"bundle_entry", 24},
};

// Each offset is the previous offset plus the previous width: size starts at 4 + 4 = 8, and
// reserved ends at 20 + 4 = 24, the size in the structure row.
inline constexpr std::array kKavbFields{
    FieldRow{"bundle_entry", "kind", U16, 0, 2},
    FieldRow{"bundle_entry", "id", U16, 2, 2},
    FieldRow{"bundle_entry", "offset", U32, 4, 4},
    FieldRow{"bundle_entry", "size", U32, 8, 4},
    FieldRow{"bundle_entry", "content_id", U32, 12, 4},
    FieldRow{"bundle_entry", "name_hash", U32, 16, 4},
    FieldRow{"bundle_entry", "reserved", U32, 20, 4},
};

// Rows of one group stay together. A lone constant such as the alignment is kept as a group with
// one row.
inline constexpr std::array kKavbEnums{
    EnumRow{"layout", "member_alignment", 64},

    EnumRow{"member_kind", "ksb", 1},
    EnumRow{"member_kind", "krb", 2},
    EnumRow{"member_kind", "kfb", 3},
    EnumRow{"member_kind", "kmd", 4},
    EnumRow{"member_kind", "requirements", 5},
};

inline constexpr std::array<FeatureRow, 0> kKsrFeatures{};

inline constexpr std::array<SectionRow, 0> kKsrSections{};

inline constexpr std::array kKsrStructures{
    StructureRow{"requirements", 48},
};

// The 2-byte fields from scene_count on fill bytes 8..23, so the 4-byte fields after them start at
// 24, a multiple of 4.
inline constexpr std::array kKsrFields{
    FieldRow{"requirements", "req_version", U16, 0, 2},
    FieldRow{"requirements", "record_size", U16, 2, 2},
    FieldRow{"requirements", "config_schema_version", U32, 4, 4},
    FieldRow{"requirements", "scene_count", U16, 8, 2},
    FieldRow{"requirements", "list_count", U16, 10, 2},
    FieldRow{"requirements", "list_max_slots", U16, 12, 2},
    FieldRow{"requirements", "list_text_slots", U16, 14, 2},
    FieldRow{"requirements", "text_slots", U16, 16, 2},
    FieldRow{"requirements", "dynamic_image_slots", U16, 18, 2},
    FieldRow{"requirements", "component_instances", U16, 20, 2},
    FieldRow{"requirements", "stack_view_max_depth", U16, 22, 2},
    FieldRow{"requirements", "glyph_run_slots", U32, 24, 4},
    FieldRow{"requirements", "instance_states_per_slot", U32, 28, 4},
    FieldRow{"requirements", "asset_anims", U32, 32, 4},
    FieldRow{"requirements", "reserved2", U32, 36, 4},
    FieldRow{"requirements", "reserved3", U32, 40, 4},
    FieldRow{"requirements", "reserved4", U32, 44, 4},
};

inline constexpr std::array kKsrEnums{
    EnumRow{"requirements_version", "legacy", 1},
    EnumRow{"requirements_version", "extended_capacity", 2},
    EnumRow{"requirements_version", "content_capacity", 3},
};

// The numbers after the magic are the major and minor base version, 1.2 here and 1.0 for KSR1.
inline constexpr FormatTable kKavbTable{
    "KAVB", 1, 2, kKavbFeatures, kKavbSections, kKavbStructures, kKavbFields, kKavbEnums};
inline constexpr FormatTable kKsrTable{
    "KSR1", 1, 0, kKsrFeatures, kKsrSections, kKsrStructures, kKsrFields, kKsrEnums};

}  // namespace kav::catalog_tables
