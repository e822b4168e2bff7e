// How a finished bundle's bytes divide into member payloads and overhead.
// A light reader: it trusts checksums and member contents and checks only
// what it needs to walk the directory without reading past the bytes.

#include "compiler/binary/binary.h"

#include <nlohmann/json.hpp>

#include "format/common.h"
#include "format/kavb.h"

namespace kav {

std::optional<nlohmann::json> bundle_byte_breakdown(std::span<const std::uint8_t> bundle) {
  namespace header = common::file_header;
  namespace entry = kavb::bundle_entry;
  const auto head = RecordView<header::Tag>::at(header::structure, bundle);
  if (!head) return std::nullopt;
  const std::uint64_t length = bundle.size();
  if (head->get(header::magic) != kavb::magic_code || head->get(header::total_size) != length)
    return std::nullopt;
  const std::uint64_t count = head->get(header::section_count);
  std::uint64_t directory = 0;
  std::uint64_t running_end = 0;
  if (__builtin_mul_overflow(count, std::uint64_t{entry::structure.size}, &directory) ||
      __builtin_add_overflow(directory, std::uint64_t{header::structure.size}, &running_end) ||
      running_end > length)
    return std::nullopt;

  nlohmann::json members = nlohmann::json::array();
  std::uint64_t payload_sum = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Inside the directory checked above, so the sum cannot overflow.
    const std::uint64_t base = header::structure.size + i * entry::structure.size;
    const auto row = RecordView<entry::Tag>::at(entry::structure, bundle,
                                                static_cast<std::size_t>(base));
    if (!row) return std::nullopt;
    const std::uint64_t offset = row->get(entry::offset);
    const std::uint64_t size = row->get(entry::size);
    std::uint64_t end = 0;
    if (offset < running_end || __builtin_add_overflow(offset, size, &end) || end > length ||
        __builtin_add_overflow(payload_sum, size, &payload_sum))
      return std::nullopt;
    members.push_back(
        {{"kind", row->get(entry::kind)}, {"id", row->get(entry::id)}, {"bytes", size}});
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
