#pragma once
// Stores and loads record fields at the catalog's offsets, little-endian. A
// value that does not fit its field is refused, never cut. Writers name fields
// through the typed handles of format/record.h; the overloads taking a field
// name serve names that arrive from outside the program.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/catalog.h"

namespace kav {

enum class FieldErrorKind {
  UnknownField,   ///< the structure has no field of that name (`catalog` holds the lookup error)
  ValueTooWide,   ///< the value needs more than `bits` bits
  OutsideBuffer,  ///< the field's bytes do not lie inside the buffer: a layout bug of the caller
  TooWide,        ///< an integer access to a field wider than 8 bytes: a layout bug of the caller
};

/// Why a field could not be stored or loaded.
struct FieldError {
  FieldErrorKind kind = FieldErrorKind::UnknownField;
  std::string field;                    ///< the field's name
  unsigned bits = 0;                    ///< ValueTooWide: the field's width in bits
  std::optional<CatalogError> catalog;  ///< UnknownField: the lookup's error

  /// UnknownField: the catalog's message; ValueTooWide: "{field} must fit in {bits} bits".
  [[nodiscard]] std::string message() const;
  friend bool operator==(const FieldError&, const FieldError&) = default;
};

template <typename T>
using FieldResult = std::expected<T, FieldError>;

/// Where a field lies in its record. A typed handle (format/record.h) is one;
/// `field_spec` makes one from a catalog field.
struct FieldSpec {
  std::string_view name;  ///< borrowed from the catalog's rows or the CatalogField
  std::uint32_t offset = 0;
  std::uint32_t width = 0;  ///< in bytes, also for typed fields
  bool is_signed = false;   ///< an "i8", "i16" or "i32" field
};

/// The spec of a catalog field; its name is borrowed from `field`.
[[nodiscard]] FieldSpec field_spec(const CatalogField& field);

// ---- By spec -----------------------------------------------------------------

/// Stores `value` in the field's width at base + offset. A width of 8 takes any
/// value, a width of 0 only 0; otherwise the value must be below 2^(8 * width),
/// whatever the field's signedness.
[[nodiscard]] FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                                            const FieldSpec& field, std::uint64_t value);
/// Stores a signed value in two's complement; it must lie in the signed range
/// of the field's width.
[[nodiscard]] FieldResult<void> store_signed_field(std::span<std::uint8_t> buffer, std::size_t base,
                                                   const FieldSpec& field, std::int64_t value);
/// Copies `bytes` to the start of a field (a raw run such as `params`); bytes
/// past their end stay as they are. More bytes than the field's width are refused.
[[nodiscard]] FieldResult<void> store_field_bytes(std::span<std::uint8_t> buffer, std::size_t base,
                                                  const FieldSpec& field,
                                                  std::span<const std::uint8_t> bytes);
/// Loads the field's width little-endian, zero-extended.
[[nodiscard]] FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer,
                                                    std::size_t base, const FieldSpec& field);
/// Loads the field sign-extended from its width.
[[nodiscard]] FieldResult<std::int64_t> load_signed_field(std::span<const std::uint8_t> buffer,
                                                          std::size_t base, const FieldSpec& field);
/// The field's bytes, borrowed from `buffer`.
[[nodiscard]] FieldResult<std::span<const std::uint8_t>> load_field_bytes(
    std::span<const std::uint8_t> buffer, std::size_t base, const FieldSpec& field);

// ---- By name, for names from outside -----------------------------------------
// The same operations after `structure_field`; a name the structure lacks is
// UnknownField carrying the lookup's error.

[[nodiscard]] FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                                            const CatalogStructure& structure,
                                            std::string_view field, std::uint64_t value);
[[nodiscard]] FieldResult<void> store_signed_field(std::span<std::uint8_t> buffer, std::size_t base,
                                                   const CatalogStructure& structure,
                                                   std::string_view field, std::int64_t value);
[[nodiscard]] FieldResult<void> store_field_bytes(std::span<std::uint8_t> buffer, std::size_t base,
                                                  const CatalogStructure& structure,
                                                  std::string_view field,
                                                  std::span<const std::uint8_t> bytes);
[[nodiscard]] FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer,
                                                    std::size_t base,
                                                    const CatalogStructure& structure,
                                                    std::string_view field);
[[nodiscard]] FieldResult<std::int64_t> load_signed_field(std::span<const std::uint8_t> buffer,
                                                          std::size_t base,
                                                          const CatalogStructure& structure,
                                                          std::string_view field);
[[nodiscard]] FieldResult<std::span<const std::uint8_t>> load_field_bytes(
    std::span<const std::uint8_t> buffer, std::size_t base, const CatalogStructure& structure,
    std::string_view field);

}  // namespace kav
