/*
 * Binds the record, field and code names of two animation format families to the rows of their
 * tables, one namespace per family. Data flows one way: kTable refers to a table, structure or
 * group selects rows in it by a string key, and the handles below query that selection. Within a
 * namespace the order therefore matters, since each initializer reads a constant declared above
 * it. Everything is inline constexpr, so the lookups leave no start-up initialization order to
 * worry about, and sources that include the header share one definition of each handle.
 */
#pragma once
// Typed handles of the maker's animation files: the OXA4 file and the Classic
// OXA and OXB files. Per record structure a namespace with its `structure`
// handle and one handle per field; per enum group a namespace with one code
// per value. Each handle is looked up in oxa_tables.h when this header
// compiles, so a misspelt name stops the build; format/record.h shows how
// writers and readers use them.
// A name that is a C++ keyword takes a trailing underscore (`xor_`).

#include "format/oxa_tables.h"
#include "format/record.h"

namespace kav::oxa4 {

// A reference, so the table is not copied. Code in kav::classic_oxa finds its own kTable by the
// same short name, so a block moved between the two namespaces silently changes the table it
// searches.
inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kOxa4Table;

/// The magic, as text and as `header.magic` stores it.
inline constexpr std::string_view magic = kTable.magic;
// The call must stay qualified: the constant has the same name as the function and hides it from
// its own declarator onwards. Both magic constants derive from kTable.magic, so the text and the
// number cannot drift apart.
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);

namespace header {
// Declared without a definition because it serves only as a template argument. Each record
// namespace declares its own, which makes Field<header::Tag> and Field<index_entry::Tag> unrelated
// types. It has to stay in a named namespace: in an unnamed one the type would differ per source
// file, and so would the inline handles built on it.
struct Tag;
// The key is the table's record name, not the namespace name, so renaming one does not rename the
// other.
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "oxa4_header");
// Inside this namespace the name hides the text constant kav::oxa4::magic; outside it,
// header::magic is the field and magic the text.
inline constexpr Field<Tag> magic = structure.field("magic");
inline constexpr Field<Tag> version = structure.field("version");
inline constexpr Field<Tag> header_size = structure.field("header_size");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> frame_count = structure.field("frame_count");
inline constexpr Field<Tag> default_interval_ms = structure.field("default_interval_ms");
inline constexpr Field<Tag> frame_buffer_bytes = structure.field("frame_buffer_bytes");
inline constexpr Field<Tag> index_offset = structure.field("index_offset");
inline constexpr Field<Tag> data_offset = structure.field("data_offset");
inline constexpr Field<Tag> file_size = structure.field("file_size");
inline constexpr Field<Tag> block_width = structure.field("block_width");
inline constexpr Field<Tag> block_height = structure.field("block_height");
inline constexpr Field<Tag> header_crc = structure.field("header_crc");
inline constexpr Field<Tag> index_crc = structure.field("index_crc");
inline constexpr Field<Tag> flags = structure.field("flags");
// The field handle only; the codes come from the sibling namespace pixel_format. Within header the
// plain name means this field, so code there must write oxa4::pixel_format:: to reach the codes.
// The same holds for encoder_variant.
inline constexpr Field<Tag> pixel_format = structure.field("pixel_format");
inline constexpr Field<Tag> encoder_variant = structure.field("encoder_variant");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace header

namespace index_entry {
struct Tag;
// The fields below are looked up in this record alone, so reserved here and header::reserved are
// separate handles of different types.
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "oxa4_index_entry");
inline constexpr Field<Tag> payload_offset = structure.field("payload_offset");
inline constexpr Field<Tag> stored_size = structure.field("stored_size");
inline constexpr Field<Tag> raw_size = structure.field("raw_size");
inline constexpr Field<Tag> frame_crc = structure.field("frame_crc");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> reserved = structure.field("reserved");
inline constexpr Field<Tag> duration_ms = structure.field("duration_ms");
inline constexpr Field<Tag> payload_crc = structure.field("payload_crc");
}  // namespace index_entry

namespace frame_kind {
// Codes from a group are plain std::uint32_t values without a tag. Unlike a field of the wrong
// record, a code taken from the wrong group still compiles.
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "oxa4_frame_kind");
inline constexpr std::uint32_t full = group.code("full");
// Only the C++ name carries the underscore; the lookup key is the bare table name.
inline constexpr std::uint32_t xor_ = group.code("xor");
inline constexpr std::uint32_t xor_planar = group.code("xor_planar");
inline constexpr std::uint32_t tile_xor_planar = group.code("tile_xor_planar");
inline constexpr std::uint32_t tile_xor = group.code("tile_xor");
inline constexpr std::uint32_t joint_delta = group.code("joint_delta");
inline constexpr std::uint32_t btc = group.code("btc");
inline constexpr std::uint32_t rgb565_delta = group.code("rgb565_delta");
inline constexpr std::uint32_t rgb565_joint_delta = group.code("rgb565_joint_delta");
inline constexpr std::uint32_t rgb565_btc = group.code("rgb565_btc");
inline constexpr std::uint32_t hsub = group.code("hsub");
inline constexpr std::uint32_t tile_add = group.code("tile_add");
}  // namespace frame_kind

namespace pixel_format {
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "oxa4_pixel_format");
inline constexpr std::uint32_t bgra8888 = group.code("bgra8888");
inline constexpr std::uint32_t rgb565 = group.code("rgb565");
inline constexpr std::uint32_t rgb565a8 = group.code("rgb565a8");
}  // namespace pixel_format

namespace flag {
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "oxa4_flag");
// The group is named flag and the header field flags: header::flags says where the value is
// stored, flag::base is a value.
inline constexpr std::uint32_t base = group.code("base");
inline constexpr std::uint32_t frame_durations = group.code("frame_durations");
}  // namespace flag

namespace encoder_variant {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "oxa4_encoder_variant");
inline constexpr std::uint32_t lossless = group.code("lossless");
inline constexpr std::uint32_t bounded = group.code("bounded");
}  // namespace encoder_variant

namespace btc_mode {
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "oxa4_btc_mode");
inline constexpr std::uint32_t skip = group.code("skip");
inline constexpr std::uint32_t solid = group.code("solid");
inline constexpr std::uint32_t two_colour = group.code("two_colour");
inline constexpr std::uint32_t four_colour = group.code("four_colour");
inline constexpr std::uint32_t literal = group.code("literal");
}  // namespace btc_mode

namespace limit {
// These constants are 32-bit unsigned, so products of them wrap on platforms with a 32-bit int:
// 65536 * 65536 gives 0. Widen to 64 bits before multiplying, for instance when sizes are compared
// with max_decoded_bytes.
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "oxa4_limit");
// A number from the limit group, whereas header::version is the handle of a field.
inline constexpr std::uint32_t version = group.code("version");
inline constexpr std::uint32_t block_size = group.code("block_size");
inline constexpr std::uint32_t min_interval_ms = group.code("min_interval_ms");
inline constexpr std::uint32_t keyframe_interval = group.code("keyframe_interval");
inline constexpr std::uint32_t max_dimension = group.code("max_dimension");
inline constexpr std::uint32_t max_frames = group.code("max_frames");
inline constexpr std::uint32_t max_interval_ms = group.code("max_interval_ms");
inline constexpr std::uint32_t max_file_bytes = group.code("max_file_bytes");
inline constexpr std::uint32_t max_decoded_bytes = group.code("max_decoded_bytes");
}  // namespace limit

}  // namespace kav::oxa4

namespace kav::classic_oxa {

inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kClassicOxaTable;

namespace header {
// A different type from kav::oxa4::header::Tag despite the equal short name, so handles of the two
// headers do not mix.
struct Tag;
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "classic_header");
inline constexpr Field<Tag> signature = structure.field("signature");
inline constexpr Field<Tag> frame_count = structure.field("frame_count");
inline constexpr Field<Tag> checksum = structure.field("checksum");
inline constexpr Field<Tag> table_length = structure.field("table_length");
}  // namespace header

namespace frame_entry {
struct Tag;
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "classic_frame_entry");
inline constexpr Field<Tag> size = structure.field("size");
inline constexpr Field<Tag> offset = structure.field("offset");
}  // namespace frame_entry

namespace frame_header {
struct Tag;
inline constexpr Structure<Tag> structure = catalog_detail::find_structure<Tag>(kTable, "classic_frame_header");
// Differs from the type Tag only in case: tag is a field of the record, Tag the marker type of its
// handles.
inline constexpr Field<Tag> tag = structure.field("tag");
inline constexpr Field<Tag> unused = structure.field("unused");
inline constexpr Field<Tag> bit_depth = structure.field("bit_depth");
inline constexpr Field<Tag> width = structure.field("width");
inline constexpr Field<Tag> height = structure.field("height");
inline constexpr Field<Tag> block_count = structure.field("block_count");
inline constexpr Field<Tag> block_height = structure.field("block_height");
}  // namespace frame_header

namespace block_encoding {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "classic_block_encoding");
inline constexpr std::uint32_t rle = group.code("rle");
inline constexpr std::uint32_t huffman_rle = group.code("huffman_rle");
inline constexpr std::uint32_t jpeg = group.code("jpeg");
inline constexpr std::uint32_t huffman = group.code("huffman");
inline constexpr std::uint32_t heatshrink = group.code("heatshrink");
inline constexpr std::uint32_t raw = group.code("raw");
}  // namespace block_encoding

namespace bit_depth {
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "classic_bit_depth");
inline constexpr std::uint32_t palette8 = group.code("palette8");
// Looked up in classic_bit_depth, independently of oxa4::pixel_format::rgb565. The shared name
// does not promise equal numbers, so use each with its own format.
inline constexpr std::uint32_t rgb565 = group.code("rgb565");
}  // namespace bit_depth

namespace limit {
// Searches classic_limit through this namespace's kTable; none of these values come from the oxa4
// limit group.
inline constexpr catalog_detail::EnumGroupRows group = catalog_detail::find_enum_group(kTable, "classic_limit");
inline constexpr std::uint32_t record_marker_bytes = group.code("record_marker_bytes");
inline constexpr std::uint32_t min_record_bytes = group.code("min_record_bytes");
inline constexpr std::uint32_t frame_duration_ms = group.code("frame_duration_ms");
inline constexpr std::uint32_t palette_entries = group.code("palette_entries");
inline constexpr std::uint32_t palette_bytes = group.code("palette_bytes");
}  // namespace limit

}  // namespace kav::classic_oxa
