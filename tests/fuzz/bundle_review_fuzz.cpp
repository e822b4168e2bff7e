// libFuzzer harness for bundle inspection: every input is inspected as a whole bundle, its
// scene actions collected and its runtime features analysed; then again after every member
// and the bundle were resealed (sizes and CRCs matching their bytes, member identities
// matching the directory), so that mutations reach the member checks behind the
// container checks. Every refusal must be an error, never a crash or a read past the bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/support/hash.h"

namespace {

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// total_size and crc32 of the container at [start, start + size) made to match its bytes.
void reseal(std::vector<std::uint8_t>& b, std::size_t start, std::size_t size) {
  put32(b, start + 8, static_cast<std::uint32_t>(size));
  put32(b, start + 12, 0);
  put32(b, start + 12, kav::crc32(std::span<const std::uint8_t>(b).subspan(start, size)));
}

std::vector<std::uint8_t> resealed(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  if (copy.size() < 32) return copy;
  const std::uint64_t count = copy[16] | copy[17] << 8;
  const std::uint32_t profile = get32(copy, 20);
  for (std::uint64_t i = 0; i < count && 32 + (i + 1) * 24 <= copy.size(); ++i) {
    const std::size_t row = 32 + i * 24;
    const std::uint64_t offset = get32(copy, row + 4);
    const std::uint64_t size = get32(copy, row + 8);
    if (size < 32 || offset + size > copy.size()) continue;
    put32(copy, offset + 20, profile);
    reseal(copy, offset, size);
    put32(copy, row + 12, get32(copy, offset + 24));
  }
  reseal(copy, 0, copy.size());
  return copy;
}

void inspect_all(std::span<const std::uint8_t> bytes) {
  const kav::FormatCatalog& catalog = kav::format_catalog();
  (void)kav::bundle_info_inspect(catalog, bytes);
  (void)kav::collect_bundle_actions(catalog, bytes);
  const kav::RuntimeBundleInput input{"fuzz", bytes};
  (void)kav::specialize_runtime(catalog, std::span(&input, 1), "none", "none");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  inspect_all(bytes);
  inspect_all(resealed(bytes));
  return 0;
}
