#include "format/field_access.h"

#include <algorithm>
#include <utility>

namespace kav {
namespace {

std::unexpected<FieldError> unknown(CatalogError error, std::string_view name) {
  return std::unexpected(
      FieldError{FieldErrorKind::UnknownField, std::string(name), 0, std::move(error)});
}

std::unexpected<FieldError> too_wide_value(const CatalogField& field, std::size_t width) {
  return std::unexpected(
      FieldError{FieldErrorKind::ValueTooWide, field.name, static_cast<unsigned>(width * 8), {}});
}

/// The field's width, once its bytes are known to lie inside the buffer.
FieldResult<std::size_t> placed_width(std::size_t buffer_size, std::size_t base,
                                      const CatalogField& field) {
  const std::size_t width = field_width(field);
  // Written so that no sum can wrap: base, offset and width are each checked
  // against what is left.
  if (base > buffer_size || field.offset > buffer_size - base ||
      width > buffer_size - base - field.offset) {
    return std::unexpected(FieldError{FieldErrorKind::OutsideBuffer, field.name, 0, {}});
  }
  return width;
}

FieldResult<std::size_t> integer_width(std::size_t buffer_size, std::size_t base,
                                       const CatalogField& field) {
  auto width = placed_width(buffer_size, base, field);
  if (width && *width > 8) {
    return std::unexpected(FieldError{FieldErrorKind::TooWide, field.name, 0, {}});
  }
  return width;
}

void put_le(std::span<std::uint8_t> buffer, std::size_t at, std::size_t width,
            std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i)
    buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(std::span<const std::uint8_t> buffer, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value |= static_cast<std::uint64_t>(buffer[at + i]) << (8 * i);
  return value;
}

}  // namespace

std::string FieldError::message() const {
  switch (kind) {
    case FieldErrorKind::UnknownField:
      return catalog ? catalog->message() : "unknown field: <dynamic>." + field;
    case FieldErrorKind::ValueTooWide:
      return field + " must fit in " + std::to_string(bits) + " bits";
    case FieldErrorKind::OutsideBuffer:
      return "field " + field + " lies outside the record buffer";
    case FieldErrorKind::TooWide:
      return "field " + field + " is wider than 8 bytes";
  }
  return {};
}

FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                              const CatalogField& field, std::uint64_t value) {
  auto width = integer_width(buffer.size(), base, field);
  if (!width) return std::unexpected(std::move(width.error()));
  if (*width < 8 && value >> (8 * *width) != 0) return too_wide_value(field, *width);
  put_le(buffer, base + field.offset, *width, value);
  return {};
}

FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                              const CatalogStructure& structure, std::string_view field,
                              std::uint64_t value) {
  auto found = structure_field(structure, field);
  if (!found) return unknown(std::move(found.error()), field);
  return store_field(buffer, base, **found, value);
}

FieldResult<void> store_signed_field(std::span<std::uint8_t> buffer, std::size_t base,
                                     const CatalogStructure& structure, std::string_view field,
                                     std::int64_t value) {
  auto found = structure_field(structure, field);
  if (!found) return unknown(std::move(found.error()), field);
  const CatalogField& f = **found;
  auto width = integer_width(buffer.size(), base, f);
  if (!width) return std::unexpected(std::move(width.error()));
  if (*width == 0) {
    if (value != 0) return too_wide_value(f, 0);
  } else if (*width < 8) {
    const std::int64_t limit = std::int64_t{1} << (8 * *width - 1);
    if (value < -limit || value >= limit) return too_wide_value(f, *width);
  }
  put_le(buffer, base + f.offset, *width, static_cast<std::uint64_t>(value));
  return {};
}

FieldResult<void> store_field_bytes(std::span<std::uint8_t> buffer, std::size_t base,
                                    const CatalogStructure& structure, std::string_view field,
                                    std::span<const std::uint8_t> bytes) {
  auto found = structure_field(structure, field);
  if (!found) return unknown(std::move(found.error()), field);
  auto width = placed_width(buffer.size(), base, **found);
  if (!width) return std::unexpected(std::move(width.error()));
  if (bytes.size() > *width) return too_wide_value(**found, *width);
  std::copy(bytes.begin(), bytes.end(),
            buffer.begin() + static_cast<std::ptrdiff_t>(base + (*found)->offset));
  return {};
}

FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                      const CatalogField& field) {
  auto width = integer_width(buffer.size(), base, field);
  if (!width) return std::unexpected(std::move(width.error()));
  return get_le(buffer, base + field.offset, *width);
}

FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                      const CatalogStructure& structure, std::string_view field) {
  auto found = structure_field(structure, field);
  if (!found) return unknown(std::move(found.error()), field);
  return load_field(buffer, base, **found);
}

FieldResult<std::int64_t> load_signed_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                            const CatalogStructure& structure,
                                            std::string_view field) {
  auto found = structure_field(structure, field);
  if (!found) return unknown(std::move(found.error()), field);
  auto width = integer_width(buffer.size(), base, **found);
  if (!width) return std::unexpected(std::move(width.error()));
  const std::uint64_t raw = get_le(buffer, base + (*found)->offset, *width);
  if (*width == 0 || *width == 8) return static_cast<std::int64_t>(raw);
  const unsigned shift = static_cast<unsigned>(64 - 8 * *width);
  // Move the field's sign bit to bit 63, then shift back arithmetically.
  return static_cast<std::int64_t>(raw << shift) >> shift;
}

FieldResult<std::span<const std::uint8_t>> load_field_bytes(std::span<const std::uint8_t> buffer,
                                                            std::size_t base,
                                                            const CatalogStructure& structure,
                                                            std::string_view field) {
  auto found = structure_field(structure, field);
  if (!found) return unknown(std::move(found.error()), field);
  auto width = placed_width(buffer.size(), base, **found);
  if (!width) return std::unexpected(std::move(width.error()));
  return buffer.subspan(base + (*found)->offset, *width);
}

}  // namespace kav
