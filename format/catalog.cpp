/*
 * Expands the built-in format tables into maps keyed by name and answers lookups on them.
 * `build_format_catalog` converts each table, and `format_catalog` keeps the one shared result.
 * The public structure and enum lookups are thin fronts over three helpers, which serve a format's
 * own maps and the common ones alike and report a miss as a `CatalogError`; the feature, section
 * and code-to-name lookups answer none instead. Pointers and views handed out refer into the
 * argument that was searched, so they last only as long as it does.
 */
#include "format/catalog.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <utility>

#include "format/common_tables.h"
#include "format/kavb_tables.h"
#include "format/kfb_tables.h"
#include "format/kmd_tables.h"
#include "format/krb_tables.h"
#include "format/ksb_tables.h"

namespace kav {
namespace {

using catalog_tables::FieldType;
using catalog_tables::FormatTable;

// `Raw` has no name because its width comes from the table row; `field_width` and
// `field_is_signed` depend on these exact spellings for the others.
std::optional<std::string> type_name_of(FieldType type) {
  switch (type) {
    case FieldType::U8:
      return "u8";
    case FieldType::I8:
      return "i8";
    case FieldType::U16:
      return "u16";
    case FieldType::I16:
      return "i16";
    case FieldType::U32:
      return "u32";
    case FieldType::I32:
      return "i32";
    case FieldType::Raw:
      return std::nullopt;
  }
  return std::nullopt;
}

// Works in two passes: every structure is entered with its size and no fields, then the field rows
// are appended to the structures they name. The second pass adds no map entries, and map nodes do
// not move, so the cached `structure` pointer stays valid.
std::map<std::string, CatalogStructure, std::less<>> build_structures(const FormatTable& table) {
  std::map<std::string, CatalogStructure, std::less<>> structures;
  // Rows are mostly listed in name order: the end is then the place of each new one.
  for (const auto& row : table.structures)
    structures.emplace_hint(structures.end(), std::string(row.name), CatalogStructure{{}, row.size});
  // Field rows are grouped by structure in declared order (checked at compile time), so a
  // structure is looked up once for its group of rows.
  CatalogStructure* structure = nullptr;
  std::string_view structure_name;
  for (const auto& row : table.fields) {
    if (structure == nullptr || row.structure != structure_name) {
      auto it = structures.find(row.structure);
      // Each field row must name a structure listed in the same table; the assertion checks this
      // only in builds that keep assertions.
      assert(it != structures.end() && "field row of an unlisted structure");
      structure = &it->second;
      structure_name = row.structure;
    }
    CatalogField field{std::string(row.name), type_name_of(row.type), row.offset, std::nullopt};
    // Only raw fields carry a size. A `U16` row becomes type "u16" without a size, and
    // `field_width` derives 2 from the name; a raw row of width 12 has no type and keeps size 12.
    if (row.type == FieldType::Raw) field.size = row.width;
    structure->fields.push_back(std::move(field));
  }
  return structures;
}

// There is no separate list of groups, so a group comes into being with its first row. The last
// group is remembered to spare a lookup per row; if a group's rows were split up, the `find` below
// would return to the existing entry.
std::map<std::string, EnumGroup, std::less<>> build_enums(const FormatTable& table) {
  std::map<std::string, EnumGroup, std::less<>> enums;
  EnumGroup* group = nullptr;
  std::string_view group_name;
  for (const auto& row : table.enums) {
    if (group == nullptr || row.group != group_name) {
      auto it = enums.find(row.group);
      if (it == enums.end()) it = enums.emplace(std::string(row.group), EnumGroup{}).first;
      group = &it->second;
      group_name = row.group;
    }
    // The hint affects speed only: the map sorts by name whatever the row order, and a repeated
    // name keeps its first code.
    group->emplace_hint(group->end(), std::string(row.value), row.code);
  }
  return enums;
}

CatalogFormat build_format(const FormatTable& table) {
  CatalogFormat format;
  format.magic = std::string(table.magic);
  for (const auto& row : table.features) {
    format.features.emplace(std::string(row.name), FormatVersion{row.major, row.minor});
  }
  for (const auto& row : table.sections) {
    format.sections.emplace(std::string(row.name), SectionSpec{row.type_code, row.required});
  }
  format.structures = build_structures(table);
  format.enums = build_enums(table);
  format.version = FormatVersion{table.major, table.minor};
  return format;
}

// The maps use the transparent `std::less<>`, so `find` takes the view directly and a string is
// built only for the error.
CatalogResult<const EnumGroup*> find_group(
    const std::map<std::string, EnumGroup, std::less<>>& groups, std::string_view group) {
  auto it = groups.find(group);
  if (it == groups.end())
    return std::unexpected(CatalogError{CatalogError::UnknownEnum{std::string(group)}});
  return &it->second;
}

// The two misses stay distinct: an unknown group passes on the error of `find_group`, while a
// known group without the value reports both names.
CatalogResult<std::uint32_t> find_value(const std::map<std::string, EnumGroup, std::less<>>& groups,
                                        std::string_view group, std::string_view value) {
  auto found = find_group(groups, group);
  if (!found) return std::unexpected(std::move(found.error()));
  auto it = (*found)->find(value);
  if (it == (*found)->end()) {
    return std::unexpected(
        CatalogError{CatalogError::UnknownEnumValue{std::string(group), std::string(value)}});
  }
  return it->second;
}

CatalogResult<const CatalogStructure*> find_structure(
    const std::map<std::string, CatalogStructure, std::less<>>& structures, std::string_view name) {
  auto it = structures.find(name);
  if (it == structures.end()) {
    return std::unexpected(CatalogError{CatalogError::UnknownStructure{std::string(name)}});
  }
  return &it->second;
}

}  // namespace

FormatCatalog build_format_catalog() {
  FormatCatalog catalog;
  catalog.ksb = build_format(catalog_tables::kKsbTable);
  catalog.krb = build_format(catalog_tables::kKrbTable);
  catalog.kfb = build_format(catalog_tables::kKfbTable);
  catalog.kavb = build_format(catalog_tables::kKavbTable);
  catalog.ksr = build_format(catalog_tables::kKsrTable);
  catalog.kmd = build_format(catalog_tables::kKmdTable);
  const FormatTable& common = catalog_tables::kCommonTable;
  catalog.common_structures = build_structures(common);
  catalog.common_enums = build_enums(common);
  catalog.schema_version = 1;
  return catalog;
}

const FormatCatalog& format_catalog() {
  // Built once under the once-guard of a function-local static; afterwards
  // only read, so sharing it needs no lock. Never destroyed: tearing its
  // tables down would only cost the exit time.
  static const FormatCatalog& kept = *new FormatCatalog(build_format_catalog());
  return kept;
}

CatalogResult<const CatalogStructure*> format_structure(const CatalogFormat& format,
                                                        std::string_view name) {
  return find_structure(format.structures, name);
}

CatalogResult<const CatalogStructure*> catalog_common_structure(const FormatCatalog& catalog,
                                                                std::string_view name) {
  return find_structure(catalog.common_structures, name);
}

CatalogResult<const CatalogField*> structure_field(const CatalogStructure& structure,
                                                   std::string_view name) {
  // Fields are kept in declared order rather than by name, hence a linear scan; the first match
  // wins.
  auto it = std::find_if(structure.fields.begin(), structure.fields.end(),
                         [&](const CatalogField& field) { return field.name == name; });
  if (it == structure.fields.end()) {
    return std::unexpected(
        CatalogError{CatalogError::UnknownField{"<dynamic>", std::string(name)}});
  }
  return &*it;
}

std::size_t field_width(const CatalogField& field) {
  // An explicit size takes precedence over the type name. A result of 0 means that the field has
  // neither, or a type name not listed here.
  if (field.size) return *field.size;
  if (!field.type_name) return 0;
  const std::string& type = *field.type_name;
  if (type == "u8" || type == "i8") return 1;
  if (type == "u16" || type == "i16") return 2;
  if (type == "u32" || type == "i32") return 4;
  return 0;
}

bool field_is_signed(const CatalogField& field) {
  // A raw field has no type name and so counts as unsigned; the test for presence must come before
  // the dereferences.
  return field.type_name &&
         (*field.type_name == "i8" || *field.type_name == "i16" || *field.type_name == "i32");
}

CatalogResult<std::uint32_t> format_enum_value(const CatalogFormat& format, std::string_view group,
                                               std::string_view value) {
  return find_value(format.enums, group, value);
}

CatalogResult<std::uint32_t> catalog_common_enum_value(const FormatCatalog& catalog,
                                                       std::string_view group,
                                                       std::string_view value) {
  return find_value(catalog.common_enums, group, value);
}

CatalogResult<const EnumGroup*> format_enum_group(const CatalogFormat& format,
                                                  std::string_view group) {
  return find_group(format.enums, group);
}

CatalogResult<const EnumGroup*> catalog_common_enum_group(const FormatCatalog& catalog,
                                                          std::string_view group) {
  return find_group(catalog.common_enums, group);
}

std::optional<std::string_view> enum_value_name(const EnumGroup& group, std::uint32_t code) {
  // The map is keyed by name, so finding a code means walking the group. With "a" and "b" both at
  // 1, code 1 gives "a". The view points at the key inside `group`.
  for (const auto& [name, value] : group) {
    if (value == code) return std::string_view(name);
  }
  return std::nullopt;
}

std::optional<FormatVersion> format_feature(const CatalogFormat& format, std::string_view name) {
  auto it = format.features.find(name);
  if (it == format.features.end()) return std::nullopt;
  return it->second;
}

std::uint32_t format_max_minor(const CatalogFormat& format, std::uint32_t major) {
  std::uint32_t minor = format.version.minor;
  for (const auto& [name, version] : format.features) {
    // Features of other majors are skipped. With base version 1.0 and features at 1.2, 1.5 and
    // 2.7, major 1 gives 5.
    if (version.major == major) minor = std::max<std::uint32_t>(minor, version.minor);
  }
  return minor;
}

std::optional<SectionSpec> format_section(const CatalogFormat& format, std::string_view name) {
  auto it = format.sections.find(name);
  if (it == format.sections.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> format_section_value(const CatalogFormat& format,
                                                  std::string_view name) {
  auto section = format_section(format, name);
  if (!section) return std::nullopt;
  // The type code fills the low 16 bits, which leaves bit 16 free for the flag: type code 3 gives
  // 0x10003 when required and 3 when optional.
  return (section->required ? 1u << 16 : 0u) | section->type_code;
}

std::uint32_t format_magic_u32(std::string_view magic) {
  assert(magic.size() >= 4 && "a magic has four bytes");
  // Missing bytes read as zero, so a caller's short magic never reads past it.
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < 4 && i < magic.size(); ++i) {
    // Byte i lands at bit 8 * i, so "KSB1" gives 0x3142534B. The cast through `unsigned char`
    // keeps a byte above 0x7F from sign-extending into the higher bytes where `char` is signed.
    // Bytes past the fourth are ignored.
    code |= static_cast<std::uint32_t>(static_cast<unsigned char>(magic[i])) << (8 * i);
  }
  return code;
}

}  // namespace kav
