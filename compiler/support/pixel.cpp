/*
 * Snaps whole four-byte pixels in place; testing `i + 4` avoids the unsigned wrap `size() - 4`
 * would have on short spans.
 */
#include "compiler/support/pixel.h"

namespace kav {

void snap_rgba_to_rgb565(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    rgba[i] = snap_5bit(rgba[i]);
    rgba[i + 1] = snap_6bit(rgba[i + 1]);
    rgba[i + 2] = snap_5bit(rgba[i + 2]);
  }
}

}  // namespace kav
