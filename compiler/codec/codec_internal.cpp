/*
 * Stops the process when a precondition is broken; the pixel size check reports through the same
 * stop, so it returns only a byte count equal to the buffer's length.
 */
#include "compiler/codec/codec_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kav::codec_detail {

void internal_error(std::string_view what) {
  std::fprintf(stderr, "internal error: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::uint64_t checked_pixel_bytes(std::uint64_t width, std::uint64_t height,
                                  unsigned bytes_per_pixel, std::size_t size,
                                  std::string_view what) {
  std::uint64_t pixels = 0;
  std::uint64_t bytes = 0;
  // Both products are tested before the length comparison: 2^32 x 2^32 would wrap to 0 and match
  // an empty buffer.
  if (__builtin_mul_overflow(width, height, &pixels) ||
      __builtin_mul_overflow(pixels, std::uint64_t{bytes_per_pixel}, &bytes))
    internal_error(std::string(what) + " dimensions overflow");
  if (bytes != size) internal_error(std::string(what) + " input length mismatch");
  return bytes;
}

}  // namespace kav::codec_detail
