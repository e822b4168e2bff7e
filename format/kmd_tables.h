/*
 * Describes a binary format purely as constant data, with no functions and no run-time state.
 * Feature, section, structure, field and enum rows each sit in an array of their own, and one
 * FormatTable at the end joins them with the magic and base version. Field rows point back to
 * their structure by its name as text, and enum rows share a group name in the same way, so
 * renaming a record means changing its structure row and all of its field rows together.
 */
#pragma once
// The component data member "KMD1": addressable components, properties,
// actions and widget configurations.
// Offsets, widths and codes live only here; kmd_tables.cpp checks at build
// time that every record is packed and every name unique.

#include <array>

#include "format/catalog_tables.h"

namespace kav::catalog_tables {

using enum FieldType;

// Each row gives a feature name and the major and minor version it belongs to: cyclic is 1.3 and
// dropdown_text is 1.4, both above the base version 1.2 set in kKmdTable. The array length is
// deduced from the rows, and kmd_tables.cpp asserts it is 2, so a new feature also needs that
// count raised.
inline constexpr std::array kKmdFeatures{
    FeatureRow{"cyclic", 1, 3},
    FeatureRow{"dropdown_text", 1, 4},
};

// The codes leave gaps between groups: 1 to 3, 16 to 25, 32 to 33, then 48. The names are a
// separate set from the structure names, as manifest appears in both tables, and no row here says
// which record a section holds. The manifest is the only row whose last value is true. The build
// expects exactly 16 rows.
inline constexpr std::array kKmdSections{
    SectionRow{"manifest", 1, true},
    SectionRow{"components", 2, false},
    SectionRow{"properties", 3, false},
    SectionRow{"range_configs", 16, false},
    SectionRow{"list_configs", 17, false},
    SectionRow{"grid_configs", 18, false},
    SectionRow{"message_list_configs", 19, false},
    SectionRow{"page_flow_configs", 20, false},
    SectionRow{"stack_view_configs", 21, false},
    SectionRow{"drawer_configs", 22, false},
    SectionRow{"dropdown_configs", 23, false},
    SectionRow{"dropdown_text_configs", 24, false},
    SectionRow{"dropdown_text_binds", 25, false},
    SectionRow{"item_offsets", 32, false},
    SectionRow{"string_data", 33, false},
    SectionRow{"actions", 48, false},
};

// The number is the record's size in bytes and has to equal the end of its last field in
// kKmdFields. For page_flow_config the last field, page_extent, starts at 18 and takes 2 bytes,
// which gives 20. Growing a record therefore means changing its size here along with its field
// rows, and the asserted totals of 13 structures and 109 fields if rows are added.
inline constexpr std::array kKmdStructures{
    StructureRow{"manifest", 24},
    StructureRow{"component_descriptor", 16},
    StructureRow{"component_property", 24},
    StructureRow{"action_descriptor", 8},
    StructureRow{"range_config", 8},
    StructureRow{"list_config", 32},
    StructureRow{"grid_config", 48},
    StructureRow{"message_list_config", 72},
    StructureRow{"page_flow_config", 20},
    StructureRow{"stack_view_config", 20},
    StructureRow{"drawer_config", 16},
    StructureRow{"dropdown_config", 8},
    StructureRow{"dropdown_text_config", 12},
};

// Columns are structure, field, type, byte offset and byte width; U16 and the other types are
// unqualified thanks to the using enum above. Each field starts where the previous one ends, with
// reserved fields filling the spare bytes: in component_property, property_ref ends at 16, four U8
// fields reach 20, flags 22 and reserved 24, the record size. U32 and I32 fields also stay on
// multiples of 4. The Raw list field opening grid_config and message_list_config is 32 bytes, the
// size of list_config, so resizing that record shifts every later offset in both.
inline constexpr std::array kKmdFields{
    FieldRow{"manifest", "scene_id", U16, 0, 2},
    FieldRow{"manifest", "flags", U16, 2, 2},
    FieldRow{"manifest", "component_count", U16, 4, 2},
    FieldRow{"manifest", "property_count", U16, 6, 2},
    FieldRow{"manifest", "action_count", U16, 8, 2},
    FieldRow{"manifest", "dynamic_image_slots", U16, 10, 2},
    FieldRow{"manifest", "runtime_abi_major", U16, 12, 2},
    FieldRow{"manifest", "runtime_abi_minor", U16, 14, 2},
    FieldRow{"manifest", "reserved0", U32, 16, 4},
    FieldRow{"manifest", "reserved1", U32, 20, 4},

    FieldRow{"component_descriptor", "key", U32, 0, 4},
    FieldRow{"component_descriptor", "property_first", U16, 4, 2},
    FieldRow{"component_descriptor", "property_count", U8, 6, 1},
    FieldRow{"component_descriptor", "kind", U8, 7, 1},
    FieldRow{"component_descriptor", "config_ref", U16, 8, 2},
    FieldRow{"component_descriptor", "flags", U16, 10, 2},
    FieldRow{"component_descriptor", "reserved", U32, 12, 4},

    FieldRow{"component_property", "key", U32, 0, 4},
    FieldRow{"component_property", "min_value", U32, 4, 4},
    FieldRow{"component_property", "max_value", U32, 8, 4},
    FieldRow{"component_property", "bind", U16, 12, 2},
    FieldRow{"component_property", "property_ref", U16, 14, 2},
    FieldRow{"component_property", "compat_kind", U8, 16, 1},
    FieldRow{"component_property", "value_type", U8, 17, 1},
    FieldRow{"component_property", "storage", U8, 18, 1},
    FieldRow{"component_property", "codec", U8, 19, 1},
    FieldRow{"component_property", "flags", U16, 20, 2},
    FieldRow{"component_property", "reserved", U16, 22, 2},

    FieldRow{"action_descriptor", "action_id", U16, 0, 2},
    FieldRow{"action_descriptor", "reserved", U16, 2, 2},
    FieldRow{"action_descriptor", "key", U32, 4, 4},

    FieldRow{"range_config", "min_value", I32, 0, 4},
    FieldRow{"range_config", "max_value", I32, 4, 4},

    FieldRow{"list_config", "template_id", U16, 0, 2},
    FieldRow{"list_config", "x", I16, 2, 2},
    FieldRow{"list_config", "y", I16, 4, 2},
    FieldRow{"list_config", "width", U16, 6, 2},
    FieldRow{"list_config", "height", U16, 8, 2},
    FieldRow{"list_config", "row_height", U16, 10, 2},
    FieldRow{"list_config", "vis_slot", U16, 12, 2},
    FieldRow{"list_config", "transform_group_ref", U16, 14, 2},
    FieldRow{"list_config", "item_count", U32, 16, 4},
    FieldRow{"list_config", "item_first", U32, 20, 4},
    FieldRow{"list_config", "item_text_count", U32, 24, 4},
    FieldRow{"list_config", "flags", U32, 28, 4},

    FieldRow{"grid_config", "list", Raw, 0, 32},
    FieldRow{"grid_config", "columns", U16, 32, 2},
    FieldRow{"grid_config", "cell_width", U16, 34, 2},
    FieldRow{"grid_config", "cell_height", U16, 36, 2},
    FieldRow{"grid_config", "column_gap", U16, 38, 2},
    FieldRow{"grid_config", "row_gap", U16, 40, 2},
    FieldRow{"grid_config", "resource_slot", U16, 42, 2},
    FieldRow{"grid_config", "text_slot", U16, 44, 2},
    FieldRow{"grid_config", "reserved", U16, 46, 2},

    FieldRow{"message_list_config", "list", Raw, 0, 32},
    FieldRow{"message_list_config", "bubble_x_slot", U16, 32, 2},
    FieldRow{"message_list_config", "bubble_w_slot", U16, 34, 2},
    FieldRow{"message_list_config", "bubble_h_slot", U16, 36, 2},
    FieldRow{"message_list_config", "bubble_color_slot", U16, 38, 2},
    FieldRow{"message_list_config", "text_slot", U16, 40, 2},
    FieldRow{"message_list_config", "text_color_slot", U16, 42, 2},
    FieldRow{"message_list_config", "padding_x", U16, 44, 2},
    FieldRow{"message_list_config", "padding_y", U16, 46, 2},
    FieldRow{"message_list_config", "gap", U16, 48, 2},
    FieldRow{"message_list_config", "side_margin", U16, 50, 2},
    FieldRow{"message_list_config", "max_bubble_width", U16, 52, 2},
    FieldRow{"message_list_config", "max_message_height", U16, 54, 2},
    FieldRow{"message_list_config", "incoming_color", U32, 56, 4},
    FieldRow{"message_list_config", "outgoing_color", U32, 60, 4},
    FieldRow{"message_list_config", "incoming_text_color", U32, 64, 4},
    FieldRow{"message_list_config", "outgoing_text_color", U32, 68, 4},

    FieldRow{"page_flow_config", "group_id", U16, 0, 2},
    FieldRow{"page_flow_config", "x", I16, 2, 2},
    FieldRow{"page_flow_config", "y", I16, 4, 2},
    FieldRow{"page_flow_config", "width", U16, 6, 2},
    FieldRow{"page_flow_config", "height", U16, 8, 2},
    FieldRow{"page_flow_config", "page_count", U16, 10, 2},
    FieldRow{"page_flow_config", "selected", U16, 12, 2},
    FieldRow{"page_flow_config", "axis", U8, 14, 1},
    FieldRow{"page_flow_config", "cyclic", U8, 15, 1},
    FieldRow{"page_flow_config", "vis_slot_ref", U16, 16, 2},
    FieldRow{"page_flow_config", "page_extent", U16, 18, 2},

    FieldRow{"stack_view_config", "group_id", U16, 0, 2},
    FieldRow{"stack_view_config", "x", I16, 2, 2},
    FieldRow{"stack_view_config", "y", I16, 4, 2},
    FieldRow{"stack_view_config", "width", U16, 6, 2},
    FieldRow{"stack_view_config", "height", U16, 8, 2},
    FieldRow{"stack_view_config", "page_count", U16, 10, 2},
    FieldRow{"stack_view_config", "initial_page", U16, 12, 2},
    FieldRow{"stack_view_config", "axis", U8, 14, 1},
    FieldRow{"stack_view_config", "capacity", U8, 15, 1},
    FieldRow{"stack_view_config", "transition_ms", U16, 16, 2},
    FieldRow{"stack_view_config", "transition_easing", U8, 18, 1},
    FieldRow{"stack_view_config", "reserved", U8, 19, 1},

    FieldRow{"drawer_config", "group_id", U16, 0, 2},
    FieldRow{"drawer_config", "x", I16, 2, 2},
    FieldRow{"drawer_config", "y", I16, 4, 2},
    FieldRow{"drawer_config", "width", U16, 6, 2},
    FieldRow{"drawer_config", "height", U16, 8, 2},
    FieldRow{"drawer_config", "edge", U8, 10, 1},
    FieldRow{"drawer_config", "initially_open", U8, 11, 1},
    FieldRow{"drawer_config", "reserved", U32, 12, 4},

    FieldRow{"dropdown_config", "text_bind", U16, 0, 2},
    FieldRow{"dropdown_config", "option_count", U16, 2, 2},
    FieldRow{"dropdown_config", "option_first", U32, 4, 4},

    FieldRow{"dropdown_text_config", "config_ref", U32, 0, 4},
    FieldRow{"dropdown_text_config", "bind_first", U32, 4, 4},
    FieldRow{"dropdown_text_config", "max_bytes", U16, 8, 2},
    FieldRow{"dropdown_text_config", "reserved", U16, 10, 2},
};

// The third value is the code of the name, not a position in a record: runtime_abi_major lies at
// byte 12 of the manifest and runtime_abi_minor at byte 14, while the codes here are 1 and 0. Both
// rows carry the same group name, and the build expects one group of two rows.
inline constexpr std::array kKmdEnums{
    EnumRow{"runtime_abi", "minor", 0},
    EnumRow{"runtime_abi", "major", 1},
};

// The initialisers are matched by position: magic, major, minor, then the five arrays. It has to
// follow the arrays, because a constexpr object can only be built from constants already declared.
// The 1, 2 pair is the base version, 1.2; later additions get their own version in kKmdFeatures.
inline constexpr FormatTable kKmdTable{
    "KMD1", 1, 2, kKmdFeatures, kKmdSections, kKmdStructures, kKmdFields, kKmdEnums};

}  // namespace kav::catalog_tables
