#pragma once
// The two checksums the binary formats and the device runtime agree on.

#include <cstdint>
#include <span>
#include <string_view>

namespace kav {

/// zlib's CRC-32 (reflected polynomial 0xEDB88320). Pass a previous result as
/// `seed` to continue over a further chunk; crc32 of "123456789" is 0xCBF43926.
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t seed = 0);

/// CRC-32 of the bytes of `text`, as above.
[[nodiscard]] std::uint32_t crc32(std::string_view text, std::uint32_t seed = 0);

/// FNV-1a 32-bit over the UTF-8 bytes of `text` (offset 2166136261, prime
/// 16777619): the hash by which the runtime addresses timelines and joints.
[[nodiscard]] constexpr std::uint32_t fnv1a32(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace kav
