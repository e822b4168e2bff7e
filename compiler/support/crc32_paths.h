#pragma once
// Private to compiler/support/: the two ways crc32 takes, named so that tests hold
// each against the other and against zlib. Both work on the inverted register
// (start from ~seed, end with ~) and give zlib's CRC-32 bit for bit.

#include <cstddef>
#include <cstdint>

namespace kav::crc32_paths {

/// Eight bytes a step through eight tables, then byte by byte; any length.
[[nodiscard]] std::uint32_t sliced(std::uint32_t inverted, const std::uint8_t* data, std::size_t size);

/// Whether this processor has the carry-less multiply that `folded` needs.
[[nodiscard]] bool folding_available();

/// 64 bytes a step with carry-less multiplies; `size` is at least 64 and a multiple of 16,
/// and folding_available() holds.
[[nodiscard]] std::uint32_t folded(std::uint32_t inverted, const std::uint8_t* data, std::size_t size);

}  // namespace kav::crc32_paths
