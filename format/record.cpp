/*
 * Fills a fixed buffer through the store functions of field_access and remembers the first store
 * that fails. Later stores still run, so a writer can set fields in a chain and check once at the
 * end. From then on append_to and write_to return that error instead of copying bytes.
 */
#include "format/record.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace kav {

RecordBytes::RecordBytes(std::uint32_t size) : size_(size) {
  assert(size <= bytes_.size() && "every catalog record fits kMaxRecordSize (checked with the tables)");
}

void RecordBytes::put(const FieldSpec& field, std::uint64_t value) {
  auto stored = store_field(std::span(bytes_.data(), size_), 0, field, value);
  if (!stored && !error_) error_ = std::move(stored.error());
}

void RecordBytes::put_signed(const FieldSpec& field, std::int64_t value) {
  auto stored = store_signed_field(std::span(bytes_.data(), size_), 0, field, value);
  if (!stored && !error_) error_ = std::move(stored.error());
}

void RecordBytes::put_bytes(const FieldSpec& field, std::span<const std::uint8_t> bytes) {
  auto stored = store_field_bytes(std::span(bytes_.data(), size_), 0, field, bytes);
  if (!stored && !error_) error_ = std::move(stored.error());
}

void RecordBytes::put_record(const FieldSpec& field, const RecordBytes& inner) {
  // Checked before copying, because the inner bytes lack the refused field and would otherwise
  // pass as a complete record.
  if (inner.error_) {
    if (!error_) error_ = inner.error_;
    return;
  }
  put_bytes(field, inner.bytes());
}

std::uint64_t RecordBytes::peek(const FieldSpec& field) const {
  return read_record_field(bytes(), field);
}

FieldResult<void> RecordBytes::append_to(std::vector<std::uint8_t>& out) const {
  if (error_) return std::unexpected(*error_);
  out.insert(out.end(), bytes_.begin(), bytes_.begin() + size_);
  return {};
}

FieldResult<void> RecordBytes::write_to(std::span<std::uint8_t> out, std::size_t base) const {
  if (error_) return std::unexpected(*error_);
  // One made-up field spanning the whole record lets store_field_bytes do the bounds check against
  // out.
  const FieldSpec whole{"record", 0, size_, false};
  return store_field_bytes(out, base, whole, bytes());
}

std::uint64_t read_record_field(std::span<const std::uint8_t> record, const FieldSpec& field) {
  auto value = load_field(record, 0, field);
  // Where NDEBUG removes the assert, a failed load reads as 0.
  assert(value && "a typed field lies inside its record and is at most 8 bytes wide");
  return value.value_or(0);
}

}  // namespace kav
