#pragma once
// Typed handles of the runtime requirements member "KSR1".
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value;
// and the format's magic, base version, sections and features.
// Each handle is looked up in kavb_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/kavb_tables.h"
#include "format/record.h"

namespace kav::ksr {

inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kKsrTable;

/// The magic, as text and as `file_header.magic` stores it, and the base version.
inline constexpr std::string_view magic = kTable.magic;
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);
inline constexpr FormatVersion version{kTable.major, kTable.minor};

namespace requirements {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "requirements");
inline constexpr Field<Tag> req_version = structure.field("req_version");
inline constexpr Field<Tag> record_size = structure.field("record_size");
inline constexpr Field<Tag> config_schema_version = structure.field("config_schema_version");
inline constexpr Field<Tag> scene_count = structure.field("scene_count");
inline constexpr Field<Tag> list_count = structure.field("list_count");
inline constexpr Field<Tag> list_max_slots = structure.field("list_max_slots");
inline constexpr Field<Tag> list_text_slots = structure.field("list_text_slots");
inline constexpr Field<Tag> text_slots = structure.field("text_slots");
inline constexpr Field<Tag> dynamic_image_slots = structure.field("dynamic_image_slots");
inline constexpr Field<Tag> component_instances = structure.field("component_instances");
inline constexpr Field<Tag> stack_view_max_depth = structure.field("stack_view_max_depth");
inline constexpr Field<Tag> glyph_run_slots = structure.field("glyph_run_slots");
inline constexpr Field<Tag> instance_states_per_slot = structure.field("instance_states_per_slot");
inline constexpr Field<Tag> asset_anims = structure.field("asset_anims");
inline constexpr Field<Tag> reserved2 = structure.field("reserved2");
inline constexpr Field<Tag> reserved3 = structure.field("reserved3");
inline constexpr Field<Tag> reserved4 = structure.field("reserved4");
}  // namespace requirements

namespace requirements_version {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "requirements_version");
inline constexpr std::uint32_t legacy = group.code("legacy");
inline constexpr std::uint32_t extended_capacity = group.code("extended_capacity");
inline constexpr std::uint32_t content_capacity = group.code("content_capacity");
}  // namespace requirements_version

}  // namespace kav::ksr
