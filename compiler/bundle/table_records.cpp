// The small readers every check of the inspection goes through: a field is
// read only after its last byte is known to be there, and a table only after
// its byte size matches its record count.

#include "compiler/bundle/review_internal.h"

#include <cstdio>
#include <utility>

namespace kav::bundle_detail {

BundleReadError read_failure(std::string text) { return BundleReadError{BundleReadError::Invalid{std::move(text)}}; }

BundleReadError catalog_failure(CatalogError error) {
  return BundleReadError{BundleReadError::Format{std::move(error)}};
}

ReadResult<std::uint32_t> read_field(std::span<const std::uint8_t> bytes, const FieldSpec& field,
                                     std::size_t base) {
  // Offsets come from the catalog and bases from checked positions, so these sums stay far
  // below 2^64; the comparison is what guards the read.
  const std::uint64_t end = std::uint64_t{base} + field.offset + field.width;
  if (field.width > 4 || bytes.size() < end) return std::unexpected(read_failure("truncated container field"));
  std::uint32_t value = 0;
  const std::size_t at = base + field.offset;
  for (std::size_t i = 0; i < field.width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

ReadResult<RecordTable> split_table_records(std::span<const std::uint8_t> section, std::uint32_t count,
                                            std::uint32_t record_size) {
  if (std::uint64_t{count} * record_size != section.size())
    return std::unexpected(read_failure("table byte size does not match its count"));
  return RecordTable{section, count, record_size};
}

std::optional<std::string_view> code_name(const catalog_detail::EnumGroupRows& group, std::uint32_t code) {
  // Two names may share a code: the reverse lookup takes the first in byte order, as the
  // catalog's ordered maps would.
  std::optional<std::string_view> found;
  for (const catalog_tables::EnumRow& row : group.rows)
    if (row.code == code && (!found || row.value < *found)) found = row.value;
  return found;
}

ReadResult<std::string> enum_value_name(const catalog_detail::EnumGroupRows& group, std::uint32_t code,
                                        std::string_view what) {
  if (const std::optional<std::string_view> name = code_name(group, code)) return std::string(*name);
  return std::unexpected(read_failure("unknown " + std::string(what) + ": " + std::to_string(code)));
}

std::string hex32(std::uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

}  // namespace kav::bundle_detail
