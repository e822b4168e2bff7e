// libFuzzer harness for the container and bundle readers. Every input is read
// as each member format, as a bundle, and (when it is one) member by member;
// the readers must refuse bad bytes with an error, never crash or read past them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/hash.h"

namespace {

const kav::CatalogFormat* format_of_kind(std::uint16_t kind) {
  const kav::FormatCatalog& c = kav::format_catalog();
  switch (kind) {
    case 1: return &c.ksb;
    case 2: return &c.krb;
    case 3: return &c.kfb;
    case 4: return &c.kmd;
    case 5: return &c.ksr;
    default: return nullptr;
  }
}

// A copy whose total_size and crc32 match its bytes, so that mutations get past
// the header checks and reach the directory walks.
std::vector<std::uint8_t> resealed(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  if (copy.size() < 32) return copy;
  const auto size = static_cast<std::uint32_t>(copy.size());
  for (int i = 0; i < 4; ++i) copy[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  for (int i = 0; i < 4; ++i) copy[12 + i] = 0;
  const std::uint32_t crc = kav::crc32(copy);
  for (int i = 0; i < 4; ++i) copy[12 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return copy;
}

void read_all(std::span<const std::uint8_t> bytes) {
  const kav::FormatCatalog& c = kav::format_catalog();
  for (const kav::CatalogFormat* format : {&c.ksb, &c.krb, &c.kfb, &c.kmd, &c.ksr}) {
    (void)kav::parse_container_header(*format, bytes);
    (void)kav::parse_section_directory(*format, bytes);
  }
  (void)kav::member_kind_of("fuzz", bytes);
  (void)kav::bundle_byte_breakdown(bytes);
  if (auto views = kav::parse_bundle_directory(bytes)) {
    for (const kav::BundleEntryView& view : *views) {
      if (const kav::CatalogFormat* format = format_of_kind(view.kind)) {
        (void)kav::parse_section_directory(*format, view.bytes);
        const std::vector<std::uint8_t> member = resealed(view.bytes);
        if (auto sections = kav::parse_section_directory(*format, member)) {
          for (const auto& [type, section] : *sections) {
            volatile std::uint8_t sink = 0;
            for (std::uint8_t b : section.bytes) sink = sink ^ b;  // touch every byte
          }
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  read_all(bytes);
  read_all(resealed(bytes));
  return 0;
}
