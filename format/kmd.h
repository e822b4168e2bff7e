/*
 * Turns the rows of the KMD1 table into compile-time constants, so that a writer names a section,
 * field or code instead of quoting a string. Sections and features are found in kTable directly. A
 * record takes two steps: find_structure gives the structure handle, and that handle gives the
 * fields; enum codes come in the same way from a group object. As everything is constexpr, no
 * lookup is left for run time and no start-up order between source files matters. Numbers are not
 * repeated here, so a changed row reaches the writers with the next build.
 */
#pragma once
// Typed handles of the component data member "KMD1".
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value;
// and the format's magic, base version, sections and features.
// Each handle is looked up in kmd_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/kmd_tables.h"
#include "format/record.h"

namespace kav::kmd {

// A reference to the one table, not a copy. It has to stay above the namespaces below, since each
// of their lookups starts from it.
inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kKmdTable;

/// The magic, as text and as `file_header.magic` stores it, and the base version.
inline constexpr std::string_view magic = kTable.magic;
// The first letter of the magic is the lowest byte, so the text KMD1 becomes 0x31444d4b, which a
// little-endian store writes back as K, M, D, 1.
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);
// This is the version of the format itself; the codes in runtime_abi at the end of the header are
// a separate pair of numbers.
inline constexpr FormatVersion version{kTable.major, kTable.minor};

namespace section {
// Shares its name with the namespace manifest below: section::manifest describes the section,
// manifest::structure the record. Keep both qualified. Nothing in this header ties a section to a
// record structure, so a writer has to pair them itself.
inline constexpr SectionSpec manifest = catalog_detail::find_section(kTable, "manifest");
inline constexpr SectionSpec components = catalog_detail::find_section(kTable, "components");
inline constexpr SectionSpec properties = catalog_detail::find_section(kTable, "properties");
inline constexpr SectionSpec range_configs = catalog_detail::find_section(kTable, "range_configs");
inline constexpr SectionSpec list_configs = catalog_detail::find_section(kTable, "list_configs");
inline constexpr SectionSpec grid_configs = catalog_detail::find_section(kTable, "grid_configs");
inline constexpr SectionSpec message_list_configs =
    catalog_detail::find_section(kTable, "message_list_configs");
inline constexpr SectionSpec page_flow_configs =
    catalog_detail::find_section(kTable, "page_flow_configs");
inline constexpr SectionSpec stack_view_configs =
    catalog_detail::find_section(kTable, "stack_view_configs");
inline constexpr SectionSpec drawer_configs =
    catalog_detail::find_section(kTable, "drawer_configs");
inline constexpr SectionSpec dropdown_configs =
    catalog_detail::find_section(kTable, "dropdown_configs");
inline constexpr SectionSpec dropdown_text_configs =
    catalog_detail::find_section(kTable, "dropdown_text_configs");
inline constexpr SectionSpec dropdown_text_binds =
    catalog_detail::find_section(kTable, "dropdown_text_binds");
inline constexpr SectionSpec item_offsets = catalog_detail::find_section(kTable, "item_offsets");
inline constexpr SectionSpec string_data = catalog_detail::find_section(kTable, "string_data");
inline constexpr SectionSpec actions = catalog_detail::find_section(kTable, "actions");
}  // namespace section

namespace feature {
// The value is a version to compare with, not a flag. The field page_flow_config::cyclic has the
// same name but is a place in a record.
inline constexpr FormatVersion cyclic = catalog_detail::find_feature(kTable, "cyclic");
inline constexpr FormatVersion dropdown_text =
    catalog_detail::find_feature(kTable, "dropdown_text");
}  // namespace feature

namespace manifest {
// Declared and never defined, as it serves only as a template argument. Each record namespace has
// its own Tag, so manifest::flags and component_descriptor::flags have different types even though
// both come from a field called "flags".
struct Tag;
// Must come before the fields, which are looked up through it. Because of inline, all source files
// that include the header share one object instead of each holding its own.
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "manifest");
// A handle carries offset and width together. For example, a field at offset 8 with width 2 stores
// 0x0102 as 02 01 at base + 8 and base + 9, accepts 65535 and refuses 65536 with ValueTooWide.
inline constexpr Field<Tag> scene_id = structure.field("scene_id");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> component_count = structure.field("component_count");
inline constexpr Field<Tag> property_count = structure.field("property_count");
inline constexpr Field<Tag> action_count = structure.field("action_count");
inline constexpr Field<Tag> dynamic_image_slots = structure.field("dynamic_image_slots");
// These two handles say where numbers go in the record; runtime_abi::major and runtime_abi::minor
// are themselves numbers.
inline constexpr Field<Tag> runtime_abi_major = structure.field("runtime_abi_major");
inline constexpr Field<Tag> runtime_abi_minor = structure.field("runtime_abi_minor");
// The reserved fields are numbered because one namespace cannot declare the same name twice.
inline constexpr Field<Tag> reserved0 = structure.field("reserved0");
inline constexpr Field<Tag> reserved1 = structure.field("reserved1");
}  // namespace manifest

namespace component_descriptor {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "component_descriptor");
// The name key also occurs in component_property and action_descriptor. Each is looked up in its
// own structure, so its offset there may differ; take the handle from the namespace of the record
// being written.
inline constexpr Field<Tag> key = structure.field("key");
inline constexpr Field<Tag> property_first = structure.field("property_first");
inline constexpr Field<Tag> property_count = structure.field("property_count");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> config_ref = structure.field("config_ref");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace component_descriptor

namespace component_property {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "component_property");
inline constexpr Field<Tag> key = structure.field("key");
inline constexpr Field<Tag> min_value = structure.field("min_value");
inline constexpr Field<Tag> max_value = structure.field("max_value");
inline constexpr Field<Tag> bind = structure.field("bind");
inline constexpr Field<Tag> property_ref = structure.field("property_ref");
inline constexpr Field<Tag> compat_kind = structure.field("compat_kind");
inline constexpr Field<Tag> value_type = structure.field("value_type");
inline constexpr Field<Tag> storage = structure.field("storage");
inline constexpr Field<Tag> codec = structure.field("codec");
inline constexpr Field<Tag> flags = structure.field("flags");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace component_property

namespace action_descriptor {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "action_descriptor");
inline constexpr Field<Tag> action_id = structure.field("action_id");
// The order of these lines has no effect on the bytes. Offsets come from the table, so moving a
// line here moves nothing in the record.
inline constexpr Field<Tag> reserved = structure.field("reserved");
inline constexpr Field<Tag> key = structure.field("key");
}  // namespace action_descriptor

namespace range_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "range_config");
// The same two names exist in component_property, but those handles have another type and belong
// to another record.
inline constexpr Field<Tag> min_value = structure.field("min_value");
inline constexpr Field<Tag> max_value = structure.field("max_value");
}  // namespace range_config

namespace list_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "list_config");
// Choose the store by the value's type. A negative number passed to store_field turns into a huge
// unsigned one, -1 into 2^64 - 1, and is refused by any field narrower than 8 bytes. In the other
// direction, store_signed_field refuses 32768 in a 2-byte field, although the unsigned store takes
// it.
inline constexpr Field<Tag> template_id = structure.field("template_id");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
// Mind the two meanings of width: this handle locates the record's field of that name, while the
// width member of the handle is the field's size in bytes.
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> row_height = structure.field("row_height");
inline constexpr Field<Tag> vis_slot = structure.field("vis_slot");
inline constexpr Field<Tag> transform_group_ref = structure.field("transform_group_ref");
inline constexpr Field<Tag> item_count = structure.field("item_count");
inline constexpr Field<Tag> item_first = structure.field("item_first");
inline constexpr Field<Tag> item_text_count = structure.field("item_text_count");
inline constexpr Field<Tag> flags = structure.field("flags");
}  // namespace list_config

namespace grid_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "grid_config");
// If the table gives this field more than 8 bytes, the integer stores and loads return TooWide,
// and it has to go through store_field_bytes and load_field_bytes. The same holds for
// message_list_config::list.
inline constexpr Field<Tag> list = structure.field("list");
inline constexpr Field<Tag> columns = structure.field("columns");
inline constexpr Field<Tag> cell_width = structure.field("cell_width");
inline constexpr Field<Tag> cell_height = structure.field("cell_height");
inline constexpr Field<Tag> column_gap = structure.field("column_gap");
inline constexpr Field<Tag> row_gap = structure.field("row_gap");
inline constexpr Field<Tag> resource_slot = structure.field("resource_slot");
inline constexpr Field<Tag> text_slot = structure.field("text_slot");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace grid_config

namespace message_list_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "message_list_config");
inline constexpr Field<Tag> list = structure.field("list");
inline constexpr Field<Tag> bubble_x_slot = structure.field("bubble_x_slot");
// The string must match the table row letter for letter, short forms included; the C++ name on the
// left could differ, but is kept equal so that a search finds both.
inline constexpr Field<Tag> bubble_w_slot = structure.field("bubble_w_slot");
inline constexpr Field<Tag> bubble_h_slot = structure.field("bubble_h_slot");
inline constexpr Field<Tag> bubble_color_slot = structure.field("bubble_color_slot");
inline constexpr Field<Tag> text_slot = structure.field("text_slot");
inline constexpr Field<Tag> text_color_slot = structure.field("text_color_slot");
inline constexpr Field<Tag> padding_x = structure.field("padding_x");
inline constexpr Field<Tag> padding_y = structure.field("padding_y");
inline constexpr Field<Tag> gap = structure.field("gap");
inline constexpr Field<Tag> side_margin = structure.field("side_margin");
inline constexpr Field<Tag> max_bubble_width = structure.field("max_bubble_width");
inline constexpr Field<Tag> max_message_height = structure.field("max_message_height");
inline constexpr Field<Tag> incoming_color = structure.field("incoming_color");
inline constexpr Field<Tag> outgoing_color = structure.field("outgoing_color");
inline constexpr Field<Tag> incoming_text_color = structure.field("incoming_text_color");
inline constexpr Field<Tag> outgoing_text_color = structure.field("outgoing_text_color");
}  // namespace message_list_config

namespace page_flow_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "page_flow_config");
// The first six names, group_id to page_count, come back in stack_view_config, and the first five
// in drawer_config. The types differ by Tag, so code shared between these records has to be a
// template or take a FieldSpec.
inline constexpr Field<Tag> group_id = structure.field("group_id");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> page_count = structure.field("page_count");
inline constexpr Field<Tag> selected = structure.field("selected");
inline constexpr Field<Tag> axis = structure.field("axis");
inline constexpr Field<Tag> cyclic = structure.field("cyclic");
inline constexpr Field<Tag> vis_slot_ref = structure.field("vis_slot_ref");
inline constexpr Field<Tag> page_extent = structure.field("page_extent");
}  // namespace page_flow_config

namespace stack_view_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "stack_view_config");
inline constexpr Field<Tag> group_id = structure.field("group_id");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> page_count = structure.field("page_count");
// The counterpart at this place in page_flow_config is called selected; the two records part here
// and their handles cannot be swapped by name.
inline constexpr Field<Tag> initial_page = structure.field("initial_page");
inline constexpr Field<Tag> axis = structure.field("axis");
inline constexpr Field<Tag> capacity = structure.field("capacity");
inline constexpr Field<Tag> transition_ms = structure.field("transition_ms");
inline constexpr Field<Tag> transition_easing = structure.field("transition_easing");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace stack_view_config

namespace drawer_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "drawer_config");
inline constexpr Field<Tag> group_id = structure.field("group_id");
inline constexpr Field<Tag> x = structure.field("x");
inline constexpr Field<Tag> y = structure.field("y");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> edge = structure.field("edge");
inline constexpr Field<Tag> initially_open = structure.field("initially_open");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace drawer_config

namespace dropdown_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "dropdown_config");
inline constexpr Field<Tag> text_bind = structure.field("text_bind");
inline constexpr Field<Tag> option_count = structure.field("option_count");
inline constexpr Field<Tag> option_first = structure.field("option_first");
}  // namespace dropdown_config

namespace dropdown_text_config {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "dropdown_text_config");
// component_descriptor has a config_ref too; the Tag keeps the two handles apart as types.
inline constexpr Field<Tag> config_ref = structure.field("config_ref");
inline constexpr Field<Tag> bind_first = structure.field("bind_first");
inline constexpr Field<Tag> max_bytes = structure.field("max_bytes");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace dropdown_text_config

namespace runtime_abi {
// The rows of the group are found once, and both codes are read from them, so this line has to
// come first.
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "runtime_abi");
// Minor stands before major here, the reverse of FormatVersion{major, minor}. Use the two by name
// and do not rely on their order.
inline constexpr std::uint32_t minor = group.code("minor");
inline constexpr std::uint32_t major = group.code("major");
}  // namespace runtime_abi

}  // namespace kav::kmd
