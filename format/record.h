#pragma once
// Typed handles over the catalog's rows, and the records writers fill with them.
//
// Each format has a handles header (format/ksb.h, krb.h, kfb.h, kmd.h, kavb.h,
// ksr.h and common.h) with one namespace per structure: its `structure` handle
// and one `Field` handle per field, all found in the catalog's rows when the
// header compiles. A writer fills a zero-filled `Record` and appends it:
//
//   namespace cmd = ksb::command;
//   Record record(cmd::structure);                      // 32 zero bytes
//   Record params(ksb::fill_rect_params::structure);
//   params.set(ksb::fill_rect_params::color, color);
//   record.set(cmd::opcode, ksb::opcode::fill_rect)     // enum codes are constants
//       .set(cmd::state_slot, slot)                     // refused if wider than u16
//       .set_signed(cmd::x1, box.x0)                    // refused outside i16
//       .set_record(cmd::params, params);               // a record inside a raw run
//   if (auto added = record.append_to(section); !added) return report(added.error());
//
// A misspelt handle (`cmd::opcod`) does not compile, and a field of another
// structure (`ksb::scene_meta::flags`) does not fit a command record. A value
// that does not fit its field is kept out of the bytes and the first such
// store is the record's error (FieldErrorKind::ValueTooWide, "x1 must fit in
// 16 bits"). Readers take a `RecordView` of bytes they have checked for length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "format/catalog_tables.h"
#include "format/field_access.h"

namespace kav {

/// A field of the structure whose handles are tagged `S`.
template <typename S>
struct Field : FieldSpec {};

/// A record structure: its size and its own field rows.
template <typename S>
struct Structure {
  std::string_view name;
  std::uint32_t size = 0;
  std::span<const catalog_tables::FieldRow> rows;

  /// The field of that name. Only for the handles headers: a name the
  /// structure lacks stops the build.
  consteval Field<S> field(std::string_view field_name) const;
};

namespace catalog_detail {

/// Deliberately not constexpr: a compile-time lookup that reaches it stops the
/// build, and the compiler's note names it.
inline void catalog_name_not_found() {}

// The lookups below run once per handle in every file that includes a handles
// header, so they walk plain pointers and compare with the memcmp builtin:
// GCC evaluates both far faster than span iterators and char_traits loops.

constexpr bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return __builtin_memcmp(a.data(), b.data(), a.size()) == 0;
}

constexpr bool is_signed(catalog_tables::FieldType type) {
  using enum catalog_tables::FieldType;
  return type == I8 || type == I16 || type == I32;
}

/// The values of one enum group.
struct EnumGroupRows {
  std::span<const catalog_tables::EnumRow> rows;

  consteval std::uint32_t code(std::string_view value) const {
    const catalog_tables::EnumRow* const end = rows.data() + rows.size();
    for (const catalog_tables::EnumRow* row = rows.data(); row != end; ++row)
      if (same_name(row->value, value)) return row->code;
    catalog_name_not_found();
    return 0;
  }
};

template <typename S>
consteval Structure<S> find_structure(const catalog_tables::FormatTable& table,
                                      std::string_view name) {
  // The tables keep each structure's fields as one run of rows, in structure
  // order, packed from offset 0 (checked with them): a run starts at the next
  // row whose offset is 0.
  const catalog_tables::FieldRow* field = table.fields.data();
  const catalog_tables::FieldRow* const end = field + table.fields.size();
  const catalog_tables::StructureRow* const structures_end =
      table.structures.data() + table.structures.size();
  for (const catalog_tables::StructureRow* structure = table.structures.data();
       structure != structures_end; ++structure) {
    const catalog_tables::FieldRow* const run = field;
    do ++field;
    while (field != end && field->offset != 0);
    if (same_name(structure->name, name))
      return Structure<S>{structure->name, structure->size,
                          std::span<const catalog_tables::FieldRow>(run, field)};
  }
  catalog_name_not_found();
  return {};
}

consteval EnumGroupRows find_enum_group(const catalog_tables::FormatTable& table,
                                        std::string_view group) {
  const catalog_tables::EnumRow* first = table.enums.data();
  const catalog_tables::EnumRow* const end = first + table.enums.size();
  while (first != end && !same_name(first->group, group)) ++first;
  const catalog_tables::EnumRow* last = first;
  while (last != end && same_name(last->group, group)) ++last;
  if (first == last) catalog_name_not_found();
  return EnumGroupRows{std::span<const catalog_tables::EnumRow>(first, last)};
}

consteval SectionSpec find_section(const catalog_tables::FormatTable& table,
                                   std::string_view name) {
  for (const auto& section : table.sections)
    if (same_name(section.name, name)) return SectionSpec{section.type_code, section.required};
  catalog_name_not_found();
  return {};
}

consteval FormatVersion find_feature(const catalog_tables::FormatTable& table,
                                     std::string_view name) {
  for (const auto& feature : table.features)
    if (same_name(feature.name, name)) return FormatVersion{feature.major, feature.minor};
  catalog_name_not_found();
  return {};
}

}  // namespace catalog_detail

template <typename S>
consteval Field<S> Structure<S>::field(std::string_view field_name) const {
  const catalog_tables::FieldRow* const end = rows.data() + rows.size();
  for (const catalog_tables::FieldRow* row = rows.data(); row != end; ++row) {
    if (catalog_detail::same_name(row->name, field_name))
      return Field<S>{{row->name, row->offset, row->width, catalog_detail::is_signed(row->type)}};
  }
  catalog_detail::catalog_name_not_found();
  return {};
}

/// The bytes and first refused store of a record; `Record` gives it its typed face.
class RecordBytes {
 public:
  /// The record's bytes, also after a refused store (the refused field keeps its old bytes).
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
  /// The first refused store, if any.
  [[nodiscard]] const std::optional<FieldError>& error() const { return error_; }
  /// Appends the bytes to `out`; after a refused store appends nothing and returns its error.
  [[nodiscard]] FieldResult<void> append_to(std::vector<std::uint8_t>& out) const;
  /// Copies the bytes to `base` of `out`; after a refused store copies nothing and returns
  /// its error. A record that does not fit is OutsideBuffer.
  [[nodiscard]] FieldResult<void> write_to(std::span<std::uint8_t> out, std::size_t base) const;

 protected:
  explicit RecordBytes(std::uint32_t size);
  void put(const FieldSpec& field, std::uint64_t value);
  void put_signed(const FieldSpec& field, std::int64_t value);
  void put_bytes(const FieldSpec& field, std::span<const std::uint8_t> bytes);
  void put_record(const FieldSpec& field, const RecordBytes& inner);
  [[nodiscard]] std::uint64_t peek(const FieldSpec& field) const;

 private:
  std::array<std::uint8_t, catalog_tables::kMaxRecordSize> bytes_{};
  std::uint32_t size_ = 0;
  std::optional<FieldError> error_;
};

/// One zero-filled record of the structure tagged `S`. Stores refuse values
/// that do not fit their field; later stores still run, and the first refusal
/// is kept for `append_to`, `write_to` and `error`.
template <typename S>
class Record : public RecordBytes {
 public:
  explicit Record(const Structure<S>& structure) : RecordBytes(structure.size) {}

  /// An unsigned value below 2^(8 * width); a negative value converted to
  /// 64 bits is too wide and refused.
  Record& set(const Field<S>& field, std::uint64_t value) {
    put(field, value);
    return *this;
  }
  /// A value in the signed range of the field's width, stored in two's complement.
  Record& set_signed(const Field<S>& field, std::int64_t value) {
    put_signed(field, value);
    return *this;
  }
  /// Bytes copied to the start of a raw run; more than its width are refused.
  Record& set_bytes(const Field<S>& field, std::span<const std::uint8_t> bytes) {
    put_bytes(field, bytes);
    return *this;
  }
  /// Another record copied into a raw run, as a command's `params` holds its
  /// parameter record; the inner record's refusal becomes this record's.
  Record& set_record(const Field<S>& field, const RecordBytes& inner) {
    put_record(field, inner);
    return *this;
  }
  /// The field as stored, zero-extended.
  [[nodiscard]] std::uint64_t get(const Field<S>& field) const { return peek(field); }
};

/// The field, zero-extended, from a record's bytes that hold the whole field.
[[nodiscard]] std::uint64_t read_record_field(std::span<const std::uint8_t> record,
                                              const FieldSpec& field);

/// A record of the structure tagged `S` inside borrowed bytes, known to be long enough.
template <typename S>
class RecordView {
 public:
  /// The record at `base` of `bytes` (borrowed); none when the bytes end before it does.
  [[nodiscard]] static std::optional<RecordView> at(const Structure<S>& structure,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::size_t base = 0) {
    if (base > bytes.size() || structure.size > bytes.size() - base) return std::nullopt;
    return RecordView(bytes.subspan(base, structure.size));
  }

  /// An integer field (at most 8 bytes), zero-extended.
  [[nodiscard]] std::uint64_t get(const Field<S>& field) const {
    return read_record_field(bytes_, field);
  }
  /// The field's bytes, borrowed.
  [[nodiscard]] std::span<const std::uint8_t> get_bytes(const Field<S>& field) const {
    return bytes_.subspan(field.offset, field.width);
  }

 private:
  explicit RecordView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> bytes_;
};

}  // namespace kav
