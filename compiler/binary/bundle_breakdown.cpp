// How a finished bundle's bytes divide into member payloads and overhead.
// A light reader: it trusts checksums and member contents and checks only
// what it needs to walk the directory without reading past the bytes.

#include "compiler/binary/binary.h"

#include <nlohmann/json.hpp>

namespace kav {

std::optional<nlohmann::json> bundle_byte_breakdown(std::span<const std::uint8_t> bundle) {
  auto catalog = format_catalog();
  if (!catalog) return std::nullopt;
  auto header = catalog_common_structure(*catalog, "file_header");
  auto entry = format_structure(catalog->kavb, "bundle_entry");
  if (!header || !entry) return std::nullopt;
  const CatalogStructure& header_layout = **header;
  const CatalogStructure& entry_layout = **entry;

  const std::uint64_t length = bundle.size();
  if (length < header_layout.size) return std::nullopt;
  auto magic = container_read_field(bundle, header_layout, 0, "magic");
  if (!magic || catalog->kavb.magic.size() < 4 || *magic != format_magic_u32(catalog->kavb.magic))
    return std::nullopt;
  auto total_size = container_read_field(bundle, header_layout, 0, "total_size");
  if (!total_size || *total_size != length) return std::nullopt;
  auto count = container_read_field(bundle, header_layout, 0, "section_count");
  if (!count) return std::nullopt;
  std::uint64_t directory = 0;
  std::uint64_t running_end = 0;
  if (__builtin_mul_overflow(*count, std::uint64_t{entry_layout.size}, &directory) ||
      __builtin_add_overflow(directory, std::uint64_t{header_layout.size}, &running_end) ||
      running_end > length)
    return std::nullopt;

  nlohmann::json members = nlohmann::json::array();
  std::uint64_t payload_sum = 0;
  for (std::uint64_t i = 0; i < *count; ++i) {
    // Inside the directory checked above, so neither sum can overflow.
    const std::uint64_t base = header_layout.size + i * entry_layout.size;
    if (base + entry_layout.size > length) return std::nullopt;
    const auto at = static_cast<std::size_t>(base);
    auto offset = container_read_field(bundle, entry_layout, at, "offset");
    auto size = container_read_field(bundle, entry_layout, at, "size");
    if (!offset || !size) return std::nullopt;
    std::uint64_t end = 0;
    if (*offset < running_end || __builtin_add_overflow(*offset, *size, &end) || end > length ||
        __builtin_add_overflow(payload_sum, *size, &payload_sum))
      return std::nullopt;
    auto kind = container_read_field(bundle, entry_layout, at, "kind");
    auto id = container_read_field(bundle, entry_layout, at, "id");
    if (!kind || !id) return std::nullopt;
    members.push_back({{"kind", *kind}, {"id", *id}, {"bytes", *size}});
    running_end = end;
  }

  nlohmann::json breakdown = nlohmann::json::object();
  breakdown["bundle_bytes"] = length;
  breakdown["member_payload_bytes"] = payload_sum;
  breakdown["headers_and_alignment_bytes"] = length - payload_sum;
  breakdown["members"] = std::move(members);
  return breakdown;
}

}  // namespace kav
