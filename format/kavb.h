#pragma once
// Typed handles of the bundle "KAVB".
// Per record structure a namespace with its `structure` handle and one handle
// per field; per enum group a namespace with one code per value;
// and the format's magic, base version, sections and features.
// Each handle is looked up in kavb_tables.h when this header compiles, so a
// misspelt name stops the build; format/record.h shows how writers use them.
// A name that is a C++ keyword takes a trailing underscore (`goto_`).

#include "format/kavb_tables.h"
#include "format/record.h"

namespace kav::kavb {

inline constexpr const catalog_tables::FormatTable& kTable = catalog_tables::kKavbTable;

/// The magic, as text and as `file_header.magic` stores it, and the base version.
inline constexpr std::string_view magic = kTable.magic;
inline constexpr std::uint32_t magic_code = catalog_tables::magic_code(kTable.magic);
inline constexpr FormatVersion version{kTable.major, kTable.minor};

namespace feature {
inline constexpr FormatVersion external_animation =
    catalog_detail::find_feature(kTable, "external_animation");
inline constexpr FormatVersion deployable = catalog_detail::find_feature(kTable, "deployable");
}  // namespace feature

namespace bundle_entry {
struct Tag;
inline constexpr Structure<Tag> structure =
    catalog_detail::find_structure<Tag>(kTable, "bundle_entry");
inline constexpr Field<Tag> kind = structure.field("kind");
inline constexpr Field<Tag> id = structure.field("id");
inline constexpr Field<Tag> offset = structure.field("offset");
inline constexpr Field<Tag> size = structure.field("size");
inline constexpr Field<Tag> content_id = structure.field("content_id");
inline constexpr Field<Tag> name_hash = structure.field("name_hash");
inline constexpr Field<Tag> reserved = structure.field("reserved");
}  // namespace bundle_entry

namespace layout {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "layout");
inline constexpr std::uint32_t member_alignment = group.code("member_alignment");
}  // namespace layout

namespace member_kind {
inline constexpr catalog_detail::EnumGroupRows group =
    catalog_detail::find_enum_group(kTable, "member_kind");
inline constexpr std::uint32_t ksb = group.code("ksb");
inline constexpr std::uint32_t krb = group.code("krb");
inline constexpr std::uint32_t kfb = group.code("kfb");
inline constexpr std::uint32_t kmd = group.code("kmd");
inline constexpr std::uint32_t requirements = group.code("requirements");
}  // namespace member_kind

}  // namespace kav::kavb
