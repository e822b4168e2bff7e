#pragma once
// Stores and loads record fields by name at the catalog's offsets,
// little-endian. A value that does not fit its field is refused, never cut.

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

/// Stores `value` in the field's width at base + offset. A width of 8 takes any
/// value, a width of 0 only 0; otherwise the value must be below 2^(8 * width),
/// whatever the field's signedness.
[[nodiscard]] FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                                            const CatalogStructure& structure,
                                            std::string_view field, std::uint64_t value);
[[nodiscard]] FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                                            const CatalogField& field, std::uint64_t value);

/// Stores a signed value in two's complement; it must lie in the signed range
/// of the field's width.
[[nodiscard]] FieldResult<void> store_signed_field(std::span<std::uint8_t> buffer, std::size_t base,
                                                   const CatalogStructure& structure,
                                                   std::string_view field, std::int64_t value);

/// Copies `bytes` to the start of a field (a raw run such as `params`); bytes
/// past their end stay as they are. More bytes than the field's width are refused.
[[nodiscard]] FieldResult<void> store_field_bytes(std::span<std::uint8_t> buffer, std::size_t base,
                                                  const CatalogStructure& structure,
                                                  std::string_view field,
                                                  std::span<const std::uint8_t> bytes);

/// Loads the field's width little-endian, zero-extended.
[[nodiscard]] FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer,
                                                    std::size_t base,
                                                    const CatalogStructure& structure,
                                                    std::string_view field);
[[nodiscard]] FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer,
                                                    std::size_t base, const CatalogField& field);

/// Loads the field sign-extended from its width (for "i8", "i16", "i32" fields).
[[nodiscard]] FieldResult<std::int64_t> load_signed_field(std::span<const std::uint8_t> buffer,
                                                          std::size_t base,
                                                          const CatalogStructure& structure,
                                                          std::string_view field);

/// The field's bytes, borrowed from `buffer`.
[[nodiscard]] FieldResult<std::span<const std::uint8_t>> load_field_bytes(
    std::span<const std::uint8_t> buffer, std::size_t base, const CatalogStructure& structure,
    std::string_view field);

}  // namespace kav
