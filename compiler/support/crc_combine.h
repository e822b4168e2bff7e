#pragma once
// Joining CRC-32 values without the bytes they were taken over.

#include <cstdint>

namespace kav {

/// The CRC-32 of A followed by B, from crc32(A) (or any running CRC that ends with A),
/// crc32(B) taken with seed 0, and B's length: equal to crc32(B, first), in time logarithmic
/// in the length rather than linear.
[[nodiscard]] std::uint32_t crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_length);

}  // namespace kav
