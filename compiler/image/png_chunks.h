#pragma once
// A walker over the chunks of a PNG file, private to the image area. libpng
// ignores the animation chunks (acTL, fcTL, fdAT), so everything that asks
// about animation in a PNG reads the chunks here.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kav {

/// One chunk; `type` and `data` borrow the file's bytes.
struct PngChunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
  bool crc_ok = false;  ///< the stored CRC-32 matches type and data
};

/// Walks the chunks after the 8-byte signature, in file order.
class PngChunkCursor {
 public:
  /// `bytes` must outlive the cursor and the chunks it hands out.
  explicit PngChunkCursor(std::span<const std::uint8_t> bytes);

  [[nodiscard]] bool has_signature() const { return signature_; }
  /// The next whole chunk; none at the end, after a chunk cut short by the end
  /// of the bytes, or after a length beyond 2^31 - 1.
  [[nodiscard]] std::optional<PngChunk> next();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 8;
  bool signature_ = false;
};

}  // namespace kav
