/*
 * Walks a PNG held in memory chunk by chunk without copying, checking each stored length against
 * the bytes left before any data is touched.
 */
#include "compiler/image/png_chunks.h"

#include <algorithm>
#include <array>

#include "compiler/support/hash.h"

namespace kav {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

PngChunkCursor::PngChunkCursor(std::span<const std::uint8_t> bytes)
    : bytes_(bytes),
      signature_(bytes.size() >= kSignature.size() &&
                 std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
  // Leaves nothing to walk, and keeps the unsigned subtraction in next() from wrapping when there
  // are fewer than 8 bytes.
  if (!signature_) offset_ = bytes.size();
}

std::optional<PngChunk> PngChunkCursor::next() {
  // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each.
  if (bytes_.size() - offset_ < 12) {
    offset_ = bytes_.size();
    return std::nullopt;
  }
  const std::uint8_t* at = bytes_.data() + offset_;
  const std::uint32_t length = be32(at);
  if (length > 0x7FFFFFFFu || bytes_.size() - offset_ - 12 < length) {
    offset_ = bytes_.size();
    return std::nullopt;
  }
  PngChunk chunk;
  chunk.type = std::string_view(reinterpret_cast<const char*>(at + 4), 4);
  chunk.data = bytes_.subspan(offset_ + 8, length);
  // The CRC covers type and data but not the length, hence the start at 4.
  chunk.crc_ok = crc32(bytes_.subspan(offset_ + 4, length + 4)) == be32(at + 8 + length);
  offset_ += 12 + std::size_t{length};
  return chunk;
}

}  // namespace kav
