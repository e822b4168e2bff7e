#include "compiler/support/hash.h"
#include "compiler/support/crc_combine.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace kav {

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
  // zlib takes a uInt length; feed larger spans in pieces.
  uLong crc = seed;
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t chunk = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
    crc = ::crc32(crc, data, static_cast<uInt>(chunk));
    data += chunk;
    left -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_length) {
  return static_cast<std::uint32_t>(::crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

std::uint32_t crc32(std::string_view text, std::uint32_t seed) {
  return crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), seed);
}

}  // namespace kav
