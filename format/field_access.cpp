/*
 * Reads and writes single record fields in a byte buffer, little-endian whatever the host's byte
 * order. Callers pass either a FieldSpec or a structure with a field name; the named overloads
 * look the field up, turn it into a FieldSpec and call the first kind. Each access checks
 * placement, and each store also checks that the value fits, before any byte is touched, so a
 * failed store leaves the buffer unchanged. Failures come back as a FieldError in the result.
 */
#include "format/field_access.h"

#include <algorithm>
#include <utility>

namespace kav {
namespace {

// Keeps the catalog's own error inside the FieldError, so that message() can later repeat its
// text.
std::unexpected<FieldError> unknown(CatalogError error, std::string_view name) {
  return std::unexpected(
      FieldError{FieldErrorKind::UnknownField, std::string(name), 0, std::move(error)});
}

// The limit is reported in bits, so a 2-byte field gives "must fit in 16 bits". Byte stores use
// the same error when the input is too long.
std::unexpected<FieldError> too_wide_value(const FieldSpec& field) {
  return std::unexpected(
      FieldError{FieldErrorKind::ValueTooWide, std::string(field.name), field.width * 8, {}});
}

/// Checks that the field's bytes lie inside the buffer.
FieldResult<void> check_placed(std::size_t buffer_size, std::size_t base, const FieldSpec& field) {
  // Written so that no sum can wrap: base, offset and width are each checked
  // against what is left.
  if (base > buffer_size || field.offset > buffer_size - base ||
      field.width > buffer_size - base - field.offset) {
    // With a 40-byte buffer and base 32, 8 bytes are left: a 4-byte field at offset 4 just fits,
    // while one at offset 5 ends up here.
    return std::unexpected(
        FieldError{FieldErrorKind::OutsideBuffer, std::string(field.name), 0, {}});
  }
  return {};
}

// Placement is tested first, so a field that is both misplaced and too wide is reported as
// OutsideBuffer. The 8-byte limit also keeps the shifts in put_le and get_le below 64 bits.
FieldResult<void> check_integer(std::size_t buffer_size, std::size_t base, const FieldSpec& field) {
  auto placed = check_placed(buffer_size, base, field);
  if (placed && field.width > 8) {
    return std::unexpected(FieldError{FieldErrorKind::TooWide, std::string(field.name), 0, {}});
  }
  return placed;
}

// Does no bounds check of its own, so callers must run check_integer first. The lowest byte goes
// first: 0x0102 in 2 bytes is written as 02 01.
void put_le(std::span<std::uint8_t> buffer, std::size_t at, std::size_t width,
            std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i)
    buffer[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each byte is widened to 64 bits before the shift, because a shift done in int could not reach
// the upper bytes. A width of 0 gives 0.
std::uint64_t get_le(std::span<const std::uint8_t> buffer, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value |= static_cast<std::uint64_t>(buffer[at + i]) << (8 * i);
  return value;
}

/// Runs `access` on the named field of `structure`, or reports the lookup's error.
template <typename Access>
auto by_name(const CatalogStructure& structure, std::string_view name, Access access)
    -> decltype(access(std::declval<const FieldSpec&>())) {
  auto found = structure_field(structure, name);
  // The return type is spelled out as that of `access`, which lets this error convert to whichever
  // FieldResult the caller needs; a deduced type would differ between the two returns.
  if (!found) return unknown(std::move(found.error()), name);
  return access(field_spec(**found));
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

// The width comes from field_width, so a field with neither a size nor a known type gets width 0.
// Integer stores then accept only the value 0, and loads return 0.
FieldSpec field_spec(const CatalogField& field) {
  return FieldSpec{field.name, static_cast<std::uint32_t>(field.offset),
                   static_cast<std::uint32_t>(field_width(field)), field_is_signed(field)};
}

FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                              const FieldSpec& field, std::uint64_t value) {
  if (auto placed = check_integer(buffer.size(), base, field); !placed) return placed;
  // Shifting a 64-bit value by 64 is undefined, so 8-byte fields skip the test; any value fits
  // them. For 2 bytes, 65535 >> 16 is 0 and passes, while 65536 >> 16 is 1 and is refused.
  if (field.width < 8 && value >> (8 * field.width) != 0) return too_wide_value(field);
  put_le(buffer, base + field.offset, field.width, value);
  return {};
}

FieldResult<void> store_signed_field(std::span<std::uint8_t> buffer, std::size_t base,
                                     const FieldSpec& field, std::int64_t value) {
  if (auto placed = check_integer(buffer.size(), base, field); !placed) return placed;
  // Width 0 is handled apart because 8 * 0 - 1 would wrap around and give an invalid shift count.
  if (field.width == 0) {
    if (value != 0) return too_wide_value(field);
  } else if (field.width < 8) {
    // One byte gives a limit of 128, so -128 to 127 is accepted. Eight-byte fields need no test,
    // as each int64_t fits.
    const std::int64_t limit = std::int64_t{1} << (8 * field.width - 1);
    if (value < -limit || value >= limit) return too_wide_value(field);
  }
  // The cast keeps the two's complement bits and put_le drops the upper bytes: -2 in 2 bytes
  // becomes FE FF.
  put_le(buffer, base + field.offset, field.width, static_cast<std::uint64_t>(value));
  return {};
}

FieldResult<void> store_field_bytes(std::span<std::uint8_t> buffer, std::size_t base,
                                    const FieldSpec& field, std::span<const std::uint8_t> bytes) {
  if (auto placed = check_placed(buffer.size(), base, field); !placed) return placed;
  // Shorter input is allowed and overwrites only the start of the field; the remaining bytes keep
  // their old content, so a caller that wants padding must clear them.
  if (bytes.size() > field.width) return too_wide_value(field);
  std::copy(bytes.begin(), bytes.end(),
            buffer.begin() + static_cast<std::ptrdiff_t>(base + field.offset));
  return {};
}

// Returns the raw bits without sign extension, even for a signed field: -1 stored in 2 bytes reads
// as 65535.
FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                      const FieldSpec& field) {
  if (auto placed = check_integer(buffer.size(), base, field); !placed)
    return std::unexpected(std::move(placed.error()));
  return get_le(buffer, base + field.offset, field.width);
}

FieldResult<std::int64_t> load_signed_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                            const FieldSpec& field) {
  auto raw = load_field(buffer, base, field);
  if (!raw) return std::unexpected(std::move(raw.error()));
  // Width 0 would need a shift by 64, which is undefined, and a full 8-byte value already has its
  // sign in bit 63.
  if (field.width == 0 || field.width == 8) return static_cast<std::int64_t>(*raw);
  // For 2 bytes the shift is 48: 0xFFFE moves up to 0xFFFE000000000000 and comes back as -2.
  const unsigned shift = 64 - 8 * field.width;
  // Move the field's sign bit to bit 63, then shift back arithmetically.
  return static_cast<std::int64_t>(*raw << shift) >> shift;
}

// The result is a view into the caller's buffer, not a copy. It is valid only while that storage
// lives, and later writes to the field show through it.
FieldResult<std::span<const std::uint8_t>> load_field_bytes(std::span<const std::uint8_t> buffer,
                                                            std::size_t base,
                                                            const FieldSpec& field) {
  if (auto placed = check_placed(buffer.size(), base, field); !placed)
    return std::unexpected(std::move(placed.error()));
  return buffer.subspan(base + field.offset, field.width);
}

FieldResult<void> store_field(std::span<std::uint8_t> buffer, std::size_t base,
                              const CatalogStructure& structure, std::string_view field,
                              std::uint64_t value) {
  // Passing a FieldSpec selects the overload above, so this does not call itself. Capturing by
  // reference is fine because by_name runs the lambda before it returns.
  return by_name(structure, field,
                 [&](const FieldSpec& spec) { return store_field(buffer, base, spec, value); });
}

FieldResult<void> store_signed_field(std::span<std::uint8_t> buffer, std::size_t base,
                                     const CatalogStructure& structure, std::string_view field,
                                     std::int64_t value) {
  return by_name(structure, field, [&](const FieldSpec& spec) {
    return store_signed_field(buffer, base, spec, value);
  });
}

FieldResult<void> store_field_bytes(std::span<std::uint8_t> buffer, std::size_t base,
                                    const CatalogStructure& structure, std::string_view field,
                                    std::span<const std::uint8_t> bytes) {
  return by_name(structure, field, [&](const FieldSpec& spec) {
    return store_field_bytes(buffer, base, spec, bytes);
  });
}

FieldResult<std::uint64_t> load_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                      const CatalogStructure& structure, std::string_view field) {
  return by_name(structure, field,
                 [&](const FieldSpec& spec) { return load_field(buffer, base, spec); });
}

FieldResult<std::int64_t> load_signed_field(std::span<const std::uint8_t> buffer, std::size_t base,
                                            const CatalogStructure& structure,
                                            std::string_view field) {
  return by_name(structure, field,
                 [&](const FieldSpec& spec) { return load_signed_field(buffer, base, spec); });
}

FieldResult<std::span<const std::uint8_t>> load_field_bytes(std::span<const std::uint8_t> buffer,
                                                            std::size_t base,
                                                            const CatalogStructure& structure,
                                                            std::string_view field) {
  // The FieldSpec is a temporary inside by_name, but the returned span points into `buffer`, so it
  // outlives the call.
  return by_name(structure, field,
                 [&](const FieldSpec& spec) { return load_field_bytes(buffer, base, spec); });
}

}  // namespace kav
