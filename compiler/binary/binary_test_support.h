#pragma once
// Test helpers shared by the binary area's tests: the catalog, members of a
// chosen size, and little-endian patching that re-seals a container's CRC.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "compiler/binary/binary.h"

namespace kav::testing {

inline const FormatCatalog& test_catalog() { return format_catalog(); }

inline void put_le(ByteBuffer& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t get_le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

/// zlib's CRC-32, used as an independent check of what the writers stored.
inline std::uint32_t zlib_crc(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

/// CRC-32 of a container with its crc32 field (bytes 12..15) taken as zero.
inline std::uint32_t crc_with_zero_field(std::span<const std::uint8_t> bytes) {
  ByteBuffer copy(bytes.begin(), bytes.end());
  put_le(copy, 12, 0, 4);
  return zlib_crc(copy);
}

/// Stores a new crc32 after the test has patched a container.
inline void reseal(ByteBuffer& bytes) { put_le(bytes, 12, crc_with_zero_field(bytes), 4); }

/// A member container of `format` of exactly `total` bytes (at least 48, or
/// exactly 32 for a bare header): one section of the format's first section
/// type, filled with `fill`.
inline ByteBuffer make_member(const CatalogFormat& format, std::size_t total,
                              std::uint32_t profile_id = 7, std::uint32_t content_id = 0x1234,
                              std::uint8_t fill = 0xab, bool debug = false) {
  std::vector<ContainerSection> sections;
  if (total != 32) {
    ContainerSection section;
    section.data.assign(total - 48, fill);
    section.section_type = format.sections.empty() ? 1 : format.sections.begin()->second.type_code;
    section.count = 1;
    sections.push_back(std::move(section));
  }
  auto bytes = write_member_container(format_magic_u32(format.magic),
                                      format.version.major, format.version.minor, profile_id,
                                      content_id, sections, debug);
  return bytes ? *bytes : ByteBuffer{};
}

/// A scene member (kind 1) of `total` bytes.
inline BundleMember scene_member(std::string name, std::uint16_t id, std::size_t total,
                                 std::uint32_t profile_id = 7, std::uint8_t fill = 0xab) {
  return BundleMember{std::move(name), make_member(test_catalog().ksb, total, profile_id, 0x1234, fill),
                      1, id};
}

}  // namespace kav::testing
