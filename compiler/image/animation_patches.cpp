// Where one frame of an animation differs from the frame before it, and which patch layout
// stores that difference in the fewest bytes. The native encoder starts every frame after the
// first from one patch over the changed bounds; a frame whose changes are scattered gets
// several smaller patches when they pay for their table rows and the device's extra work.

#include "compiler/image/animation_patches.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace kav {
namespace {

// Compares two frames tile by tile, turns the changed tiles into candidate rectangle lists,
// encodes each list and keeps the layout that measures best. search_frame_patches drives this: it
// starts from the caller's single patch, tries connected regions and then row bands of 8 x 8
// tiles, and repeats both searches at 4 x 4 only once several patches have won. Both searches
// return at most eight rectangles, and an empty list means there is no layout to try, so callers
// must test the size first. Nothing is kept between calls.
std::uint32_t pixel_at(std::span<const std::uint8_t> frame, std::size_t index) {
  std::uint32_t value = 0;
  std::memcpy(&value, frame.data() + index * 4, 4);
  return value;
}

// Whether any pixel of the rectangle [x0, x1) x [y0, y1) differs.
bool block_differs(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> current,
                   std::uint32_t width, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  const std::size_t span = std::size_t{x1 - x0} * 4;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::size_t at = (std::size_t{y} * width + x0) * 4;
    // A rectangle's rows are width * 4 bytes apart in the frame, so each row is compared on its
    // own, and the first differing row settles the answer.
    if (std::memcmp(previous.data() + at, current.data() + at, span) != 0) return true;
  }
  return false;
}

struct PatchMeasures {
  std::uint64_t bytes = 0;
  std::uint64_t area = 0;
  std::uint64_t count = 0;
  // Each patch after the first counts as 64 extra bytes: three patches of 850 bytes in total cost
  // 850 + 128 = 978. The max keeps an empty set from wrapping below zero.
  [[nodiscard]] std::uint64_t cost() const { return bytes + 64 * (std::max<std::uint64_t>(count, 1) - 1); }
};

PatchMeasures measure(std::span<const AnimationPatch> patches, std::uint64_t row_bytes) {
  PatchMeasures m;
  m.count = patches.size();
  for (const AnimationPatch& patch : patches) {
    m.bytes += patch.bytes.size();
    m.area += patch.rect.area();
  }
  // A lone patch has no table, so rows are charged only from two patches up, and then for every
  // patch: three patches add 48 bytes at 16 per row.
  if (m.count >= 2) m.bytes += row_bytes * m.count;
  return m;
}

std::vector<AnimationPatch> encode_rects(std::span<const std::uint8_t> current, std::uint32_t width,
                                         unsigned channels, std::span<const PatchRect> rects) {
  std::vector<PackedRect> packed;
  packed.reserve(rects.size());
  for (const PatchRect& rect : rects) packed.push_back(rect.packed());
  std::vector<AnimationPatch> out;
  out.reserve(rects.size());
  // Result i is paired with rects[i], so the encoder has to keep the order of the rectangles. The
  // packed form here holds x, y, width and height, unlike Corners::packed, which puts corners into
  // the same integer type; the two must not be mixed.
  auto encoded = encode_patch_rects_qoi(current, static_cast<std::uint16_t>(width), channels, packed);
  for (std::size_t i = 0; i < encoded.size(); ++i) out.push_back(AnimationPatch{std::move(encoded[i].first), rects[i]});
  return out;
}

// Corner form of the band search: x0, y0 inclusive, x1, y1 exclusive, packed x0 lowest.
struct Corners {
  std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  [[nodiscard]] PackedRect packed() const {
    return std::uint64_t{x0} | std::uint64_t{y0} << 16 | std::uint64_t{x1} << 32 | std::uint64_t{y1} << 48;
  }
  static Corners of(PackedRect value) {
    return {static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(value >> 16),
            static_cast<std::uint16_t>(value >> 32), static_cast<std::uint16_t>(value >> 48)};
  }
  // Signed, because the merge search subtracts areas and the result may fall below zero.
  [[nodiscard]] std::int64_t area() const { return std::int64_t{x1 - x0} * (y1 - y0); }
};

}  // namespace

PatchRect changed_pixel_bounds(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> current,
                               std::uint32_t width, std::uint32_t height) {
  // The minimums start past the last pixel and the maximums at 0, so the first differing pixel
  // sets all four.
  std::uint32_t min_x = width, min_y = height, max_x = 0, max_y = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t index = std::size_t{y} * width + x;
      if (pixel_at(previous, index) == pixel_at(current, index)) continue;
      any = true;
      min_x = std::min(min_x, x);
      min_y = std::min(min_y, y);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
    }
  }
  if (!any) return {};
  // The maximums are inclusive, hence the + 1: changes in columns 3 to 5 give x = 3 and a width of
  // 3.
  return {static_cast<std::uint16_t>(min_x), static_cast<std::uint16_t>(min_y),
          static_cast<std::uint16_t>(max_x + 1 - min_x), static_cast<std::uint16_t>(max_y + 1 - min_y)};
}

std::vector<PatchRect> changed_tile_regions(std::span<const std::uint8_t> previous,
                                            std::span<const std::uint8_t> current, std::uint32_t width,
                                            std::uint32_t height, std::uint16_t tile) {
  // Rounds up so that a partial tile at the right or bottom edge is counted: a width of 20 with
  // tile 8 gives (20 + 7) / 8 = 3 columns.
  const std::uint32_t tx = (width + tile - 1) / tile, ty = (height + tile - 1) / tile;
  std::vector<std::uint8_t> changed(std::size_t{tx} * ty, 0);
  for (std::uint32_t row = 0; row < ty; ++row)
    for (std::uint32_t column = 0; column < tx; ++column)
      changed[std::size_t{row} * tx + column] =
          block_differs(previous, current, width, column * tile, row * tile, std::min((column + 1) * tile, width),
                        std::min((row + 1) * tile, height));
  std::vector<std::uint8_t> taken(changed.size(), 0);
  std::vector<PatchRect> regions;
  std::vector<std::size_t> pending;
  for (std::size_t start = 0; start < changed.size(); ++start) {
    if (!changed[start] || taken[start]) continue;
    // Checked only when another unvisited changed tile turns up, so exactly eight regions still
    // succeed.
    if (regions.size() == 8) return {};  // a ninth region
    std::uint32_t c0 = tx, r0 = ty, c1 = 0, r1 = 0;
    taken[start] = 1;
    pending.assign(1, start);
    // Flood fill with an explicit stack, growing the region's tile box as tiles are popped. The
    // boxes of two separate regions can still overlap, for instance when one region bends around
    // another.
    while (!pending.empty()) {
      const std::size_t at = pending.back();
      pending.pop_back();
      const auto column = static_cast<std::uint32_t>(at % tx), row = static_cast<std::uint32_t>(at / tx);
      c0 = std::min(c0, column), r0 = std::min(r0, row), c1 = std::max(c1, column), r1 = std::max(r1, row);
      const auto visit = [&](std::size_t next) {
        if (changed[next] && !taken[next]) {
          // Marked when pushed rather than when popped, so a tile reachable from several
          // neighbours enters the stack once.
          taken[next] = 1;
          pending.push_back(next);
        }
      };
      if (column > 0) visit(at - 1);
      if (column + 1 < tx) visit(at + 1);
      if (row > 0) visit(at - tx);
      if (row + 1 < ty) visit(at + tx);
    }
    const std::uint32_t x = c0 * tile, y = r0 * tile;
    // The box is clipped to the frame: tile columns 1 to 2 of a 20 pixel wide frame give x = 8 and
    // a width of min(24, 20) - 8 = 12.
    regions.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                       static_cast<std::uint16_t>(std::min((c1 + 1) * tile, width) - x),
                       static_cast<std::uint16_t>(std::min((r1 + 1) * tile, height) - y)});
  }
  return regions;
}

// Does not add the merged box; the caller appends it afterwards. Two entries leave and one
// arrives, so the list shrinks on every merge and the caller's loop ends.
void prune_merged_rects(std::vector<PackedRect>& rects, std::size_t i, std::size_t j, PackedRect merged) {
  const Corners box = Corners::of(merged);
  std::vector<PackedRect> kept;
  kept.reserve(rects.size());
  for (std::size_t k = 0; k < rects.size(); ++k) {
    if (k == i || k == j) continue;
    const Corners r = Corners::of(rects[k]);
    if (r.x0 >= box.x0 && r.y0 >= box.y0 && r.x1 <= box.x1 && r.y1 <= box.y1) continue;
    kept.push_back(rects[k]);
  }
  rects = std::move(kept);
}

std::vector<PatchRect> changed_band_rects(std::span<const std::uint8_t> previous,
                                          std::span<const std::uint8_t> current, std::uint32_t width,
                                          std::uint32_t height, std::uint16_t tile) {
  using Key = std::pair<std::uint16_t, std::uint16_t>;
  std::vector<PackedRect> finished;
  // Rectangles that reach down to the band above, keyed by their left and right edges.
  std::map<Key, Corners> open;
  for (std::uint32_t top = 0; top < height; top += tile) {
    const std::uint32_t bottom = std::min(top + tile, height);
    std::vector<Key> spans;
    for (std::uint32_t left = 0; left < width; left += tile) {
      const std::uint32_t right = std::min(left + tile, width);
      if (!block_differs(previous, current, width, left, top, right, bottom)) continue;
      // Touching changed tiles join into one span: with tile 8, changed columns 0, 1 and 3 give
      // the spans 0-16 and 24-32.
      if (!spans.empty() && spans.back().second == left) spans.back().second = static_cast<std::uint16_t>(right);
      else spans.emplace_back(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right));
    }
    std::map<Key, Corners> next;
    for (const Key& span : spans) {
      Corners rect{span.first, static_cast<std::uint16_t>(top), span.second, 0};
      // Only a span with exactly the same edges continues a rectangle, which keeps its top and
      // gets a new bottom. A span that widens or narrows by one tile starts a new one.
      if (const auto continued = open.find(span); continued != open.end()) {
        rect = continued->second;
        open.erase(continued);
      }
      rect.y1 = static_cast<std::uint16_t>(bottom);
      next.insert_or_assign(span, rect);
    }
    // Whatever is left in open found no matching span in this band, so its bottom edge is final.
    for (const auto& [key, rect] : open) finished.push_back(rect.packed());
    open = std::move(next);
    // Also bounds the merging below, which compares all pairs again in each round.
    if (finished.size() + open.size() > 128) return {};
  }
  for (const auto& [key, rect] : open) finished.push_back(rect.packed());

  while (finished.size() > 8) {
    std::size_t best_i = 0, best_j = 1;
    std::int64_t best_added = 0;
    Corners best_union;
    bool first = true;
    for (std::size_t i = 0; i < finished.size(); ++i) {
      const Corners a = Corners::of(finished[i]);
      for (std::size_t j = i + 1; j < finished.size(); ++j) {
        const Corners b = Corners::of(finished[j]);
        const Corners u{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
        // Pixels the union covers beyond its two parts: 8 x 8 boxes at x = 0 and x = 16 on the
        // same rows have a 24 x 8 union, so 192 - 64 - 64 = 64. It is negative when boxes overlap
        // enough, so the first pair seeds the minimum instead of zero.
        const std::int64_t added = u.area() - a.area() - b.area();
        if (first || added < best_added) {
          first = false;
          best_added = added;
          best_i = i;
          best_j = j;
          best_union = u;
        }
      }
    }
    prune_merged_rects(finished, best_i, best_j, best_union.packed());
    finished.push_back(best_union.packed());
  }

  const PatchRect bounds = changed_pixel_bounds(previous, current, width, height);
  std::uint64_t covered = 0;
  for (PackedRect packed : finished) covered += static_cast<std::uint64_t>(Corners::of(packed).area());
  // Tile edges can reach past the exact bounds, and overlaps count twice, so the sum can exceed
  // the bounds. Identical frames also end here, as 0 <= 0.
  if (bounds.area() <= covered) return {};
  // Compared by unpacked corners, top first and then left, because the packed integers would sort
  // by bottom edge first.
  std::stable_sort(finished.begin(), finished.end(), [](PackedRect a, PackedRect b) {
    const Corners ca = Corners::of(a), cb = Corners::of(b);
    return ca.y0 != cb.y0 ? ca.y0 < cb.y0 : ca.x0 < cb.x0;
  });
  std::vector<PatchRect> out;
  out.reserve(finished.size());
  for (PackedRect packed : finished) {
    const Corners c = Corners::of(packed);
    out.push_back({c.x0, c.y0, static_cast<std::uint16_t>(c.x1 - c.x0), static_cast<std::uint16_t>(c.y1 - c.y0)});
  }
  return out;
}

bool patch_set_is_better(std::span<const AnimationPatch> current, std::span<const AnimationPatch> candidate,
                         std::uint64_t row_bytes, bool lenient) {
  const PatchMeasures now = measure(current, row_bytes), next = measure(candidate, row_bytes);
  if (next.bytes <= now.bytes && next.area <= now.area && next.cost() < now.cost()) return true;
  if (!lenient) return false;
  // Clamped at zero because the counts are unsigned and the candidate may have fewer patches.
  const std::uint64_t added = next.count > now.count ? next.count - now.count : 0;
  // Going from one patch of 1000 bytes and 10000 pixels to three of 1050 bytes and 9000 pixels
  // passes: 105000 <= 110000 and 9000 + 512 < 10000.
  return next.bytes * 100 <= now.bytes * 110 && next.area + 256 * added < now.area;
}

std::vector<AnimationPatch> search_frame_patches(std::span<const std::uint8_t> previous,
                                                 std::span<const std::uint8_t> current, std::uint32_t width,
                                                 std::uint32_t height, unsigned channels, AnimationPatch single,
                                                 bool lenient) {
  // Read before the move below takes the bytes out of single.
  const std::size_t single_bytes = single.bytes.size();
  std::vector<AnimationPatch> best;
  best.push_back(std::move(single));
  // Regions of changed 8 x 8 tiles, when their bytes, table and per-patch cost stay below the
  // single patch.
  if (const std::vector<PatchRect> regions = changed_tile_regions(previous, current, width, height, 8);
      regions.size() >= 2) {
    std::vector<AnimationPatch> encoded = encode_rects(current, width, channels, regions);
    std::uint64_t total = 0;
    for (const AnimationPatch& patch : encoded) total += patch.bytes.size();
    const std::uint64_t n = encoded.size();
    total += kPatchRowBytes * n;
    // Adds the 64 bytes per extra patch, capped so the sum cannot wrap. Three patches of 200 bytes
    // come to 600 + 48 + 128 = 776, which must be below the single patch. Area plays no part in
    // this test.
    total = std::min<std::uint64_t>(total, UINT64_MAX - 64 * (n - 1)) + 64 * (n - 1);
    if (total < single_bytes) best = std::move(encoded);
  }
  if (const std::vector<PatchRect> bands = changed_band_rects(previous, current, width, height, 8);
      bands.size() >= 2) {
    std::vector<AnimationPatch> encoded = encode_rects(current, width, channels, bands);
    // The bands compete with the current winner, which may already be the region layout, and this
    // is the only step that lenient affects.
    if (patch_set_is_better(best, encoded, kPatchRowBytes, lenient)) best = std::move(encoded);
  }
  if (best.size() < 2) return best;
  // Finer 4 x 4 layouts may trim a layout that already has several patches, never add to it.
  const std::vector<PatchRect> finer[] = {changed_tile_regions(previous, current, width, height, 4),
                                          changed_band_rects(previous, current, width, height, 4)};
  for (const std::vector<PatchRect>& rects : finer) {
    if (rects.empty() || rects.size() > best.size()) continue;
    std::uint64_t area = 0;
    for (const PatchRect& rect : rects) area += rect.area();
    const PatchMeasures now = measure(best, kPatchRowBytes);
    // Area is known before encoding, so a layout that covers more pixels is dropped without paying
    // for the encoder.
    if (now.area < area) continue;
    std::vector<AnimationPatch> encoded = encode_rects(current, width, channels, rects);
    const PatchMeasures next = measure(encoded, kPatchRowBytes);
    // The patch count cannot have grown here, so the cost per extra patch is left out and area
    // only breaks ties in bytes.
    if (next.bytes < now.bytes || (next.bytes == now.bytes && next.area < now.area)) best = std::move(encoded);
  }
  return best;
}

}  // namespace kav
