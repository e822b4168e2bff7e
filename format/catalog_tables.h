#pragma once
// The plain rows the catalog is built from (one `*_tables.h` per format holds
// them), and the compile-time checks every `*_tables.cpp` runs over its own
// rows. Writers reach the rows through the typed handles of format/record.h,
// never directly.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kav::catalog_tables {

enum class FieldType : std::uint8_t { Raw, U8, I8, U16, I16, U32, I32 };

struct FeatureRow {
  std::string_view name;
  std::uint16_t major;
  std::uint16_t minor;
};

struct SectionRow {
  std::string_view name;
  std::uint16_t type_code;
  bool required;
};

struct StructureRow {
  std::string_view name;
  std::uint32_t size;
};

/// One field; the rows of a structure follow each other in declared order.
/// `width` is the width in bytes, also for typed fields.
struct FieldRow {
  std::string_view structure;
  std::string_view name;
  FieldType type;
  std::uint32_t offset;
  std::uint32_t width;
};

/// One value of an enum or constant group; the rows of a group follow each other.
struct EnumRow {
  std::string_view group;
  std::string_view value;
  std::uint32_t code;
};

struct FormatTable {
  std::string_view magic;
  std::uint16_t major;
  std::uint16_t minor;
  std::span<const FeatureRow> features;
  std::span<const SectionRow> sections;
  std::span<const StructureRow> structures;
  std::span<const FieldRow> fields;
  std::span<const EnumRow> enums;
};

/// The largest record of any format; a `Record` (format/record.h) holds this
/// many bytes without allocating.
inline constexpr std::uint32_t kMaxRecordSize = 72;

constexpr bool records_fit(std::span<const StructureRow> structures) {
  for (const auto& s : structures)
    if (s.size > kMaxRecordSize) return false;
  return true;
}

constexpr std::uint32_t type_width(FieldType type) {
  switch (type) {
    case FieldType::U8:
    case FieldType::I8:
      return 1;
    case FieldType::U16:
    case FieldType::I16:
      return 2;
    case FieldType::U32:
    case FieldType::I32:
      return 4;
    case FieldType::Raw:
      return 0;
  }
  return 0;
}

/// A four-character magic read little-endian, as `file_header.magic` stores it.
constexpr std::uint32_t magic_code(std::string_view magic) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(magic[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(magic[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(magic[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(magic[3])) << 24;
}

template <typename Row, typename Key>
constexpr bool keys_unique(std::span<const Row> rows, Key key) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = i + 1; j < rows.size(); ++j)
      if (key(rows[i]) == key(rows[j])) return false;
  return true;
}

constexpr bool names_valid(std::span<const FeatureRow> features,
                           std::span<const SectionRow> sections,
                           std::span<const StructureRow> structures) {
  for (const auto& f : features)
    if (f.name.empty()) return false;
  for (const auto& s : sections)
    if (s.name.empty()) return false;
  for (const auto& s : structures)
    if (s.name.empty() || s.size == 0) return false;
  return keys_unique(features, [](const FeatureRow& r) { return r.name; }) &&
         keys_unique(sections, [](const SectionRow& r) { return r.name; }) &&
         keys_unique(sections, [](const SectionRow& r) { return r.type_code; }) &&
         keys_unique(structures, [](const StructureRow& r) { return r.name; });
}

/// Every structure's fields are one run of rows, in the structure table's
/// order, packed from offset 0 without gap or overlap up to the structure's
/// size, with unique names; a typed field is exactly its type's width and a
/// raw run is at least one byte.
constexpr bool structures_packed(std::span<const StructureRow> structures,
                                 std::span<const FieldRow> fields) {
  std::size_t next = 0;
  for (const auto& s : structures) {
    std::uint32_t offset = 0;
    const std::size_t first = next;
    while (next < fields.size() && fields[next].structure == s.name) {
      const FieldRow& f = fields[next];
      if (f.name.empty() || f.offset != offset) return false;
      if (f.type == FieldType::Raw ? f.width == 0 : f.width != type_width(f.type)) return false;
      for (std::size_t k = first; k < next; ++k)
        if (fields[k].name == f.name) return false;
      offset += f.width;
      ++next;
    }
    if (next == first || offset != s.size) return false;
  }
  return next == fields.size();
}

/// Every group's values are one run of rows with unique value names, and no
/// group name appears in two runs.
constexpr bool enums_grouped(std::span<const EnumRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].group.empty() || rows[i].value.empty()) return false;
    const bool starts_run = i == 0 || rows[i - 1].group != rows[i].group;
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j].group != rows[i].group) continue;
      if (rows[j].value == rows[i].value) return false;
      if (starts_run) return false;
    }
  }
  return true;
}

constexpr std::size_t group_count(std::span<const EnumRow> rows) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || rows[i - 1].group != rows[i].group) ++count;
  return count;
}

}  // namespace kav::catalog_tables
