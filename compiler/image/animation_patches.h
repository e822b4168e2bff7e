#pragma once
// The search for what changed between two frames of an animation, private to the image area:
// the bounding rectangle of every changed pixel, regions of changed tiles, column spans per
// band of rows joined downwards, and the rules that decide between patch layouts. Frames are
// RGBA8 of one fixed size, compared as whole 32-bit pixels.

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/codec/codec.h"

namespace kav {

/// A rectangle of frame pixels.
struct PatchRect {
  std::uint16_t x = 0, y = 0, w = 0, h = 0;
  [[nodiscard]] PackedRect packed() const {
    return std::uint64_t{x} | std::uint64_t{y} << 16 | std::uint64_t{w} << 32 | std::uint64_t{h} << 48;
  }
  [[nodiscard]] std::uint64_t area() const { return std::uint64_t{w} * h; }
  friend bool operator==(const PatchRect&, const PatchRect&) = default;
};

/// One encoded patch of a frame and the rectangle it covers.
struct AnimationPatch {
  std::vector<std::uint8_t> bytes;
  PatchRect rect;
};

/// The patch-table row of a frame with several patches.
inline constexpr std::uint64_t kPatchRowBytes = 16;

/// The box around every pixel that differs; all zero when none does.
[[nodiscard]] PatchRect changed_pixel_bounds(std::span<const std::uint8_t> previous,
                                             std::span<const std::uint8_t> current, std::uint32_t width,
                                             std::uint32_t height);
/// The 4-connected regions of changed tiles of side `tile`, in the order their first tile is
/// met; empty once a ninth region is found.
[[nodiscard]] std::vector<PatchRect> changed_tile_regions(std::span<const std::uint8_t> previous,
                                                          std::span<const std::uint8_t> current,
                                                          std::uint32_t width, std::uint32_t height,
                                                          std::uint16_t tile);
/// Changed column spans per band of `tile` rows, joined downwards, merged to at most 8; empty
/// when they would not cover fewer pixels than the changed bounds or pass 128 on the way.
[[nodiscard]] std::vector<PatchRect> changed_band_rects(std::span<const std::uint8_t> previous,
                                                        std::span<const std::uint8_t> current,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::uint16_t tile);
/// Whether `candidate` replaces `current`: no more bytes and pixels and a lower cost, or
/// with `lenient` up to 10 % more bytes for 256 fewer pixels per added patch.
[[nodiscard]] bool patch_set_is_better(std::span<const AnimationPatch> current,
                                       std::span<const AnimationPatch> candidate, std::uint64_t row_bytes,
                                       bool lenient);

/// The patch layout of one frame after the first: starts from `single` (one patch over the
/// changed bounds) and takes a tile-region or band layout when it is smaller.
[[nodiscard]] std::vector<AnimationPatch> search_frame_patches(std::span<const std::uint8_t> previous,
                                                               std::span<const std::uint8_t> current,
                                                               std::uint32_t width, std::uint32_t height,
                                                               unsigned channels, AnimationPatch single,
                                                               bool lenient);

/// Drops the two merged rectangles (positions `i` and `j`) and every rectangle lying wholly
/// inside their merged box (corners x0, y0 inclusive, x1, y1 exclusive, packed as PackedRect).
void prune_merged_rects(std::vector<PackedRect>& rects, std::size_t i, std::size_t j, PackedRect merged);

}  // namespace kav
