// QOI of an opaque RGB565 plane with chosen colour representatives. Each
// RGB565 value can be written as several RGB888 colours that round back to
// it; they land on different QOI index positions. Picking one per colour,
// most frequent colours first, keeps frequent colours on their own index
// slot, so more pixels become one-byte index hits while the device still
// shows the same image.

#include "compiler/codec/codec.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "compiler/codec/codec_internal.h"
#include "compiler/codec/qoi_stream.h"

namespace kav {
namespace {

using codec_detail::channel;
using codec_detail::expand_rgb565;
using codec_detail::NativePlanes;
using codec_detail::pack_rgba;
using codec_detail::qoi_index_position;
using codec_detail::Rgba;

constexpr std::size_t kMaxColours = 256;

// Calls `visit(rgb565)` for every pixel that differs from its predecessor
// (the first pixel always counts), row by row; stops when `visit` says so.
template <typename Visit>
void for_each_run_start(const NativePlanes& planes, Visit&& visit) {
  bool first = true;
  std::uint16_t previous = 0;
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    for (std::uint32_t x = 0; x < planes.width; ++x) {
      const std::uint16_t value = planes.rgb565(x, y);
      if (!first && value == previous) continue;
      first = false;
      previous = value;
      if (!visit(value)) return;
    }
  }
}

// Whether two colours that start runs share an index position: otherwise a
// plain encoding already gets every index hit it can.
bool has_index_collision(const NativePlanes& planes) {
  std::array<std::optional<std::uint16_t>, 64> slots{};
  bool collision = false;
  for_each_run_start(planes, [&](std::uint16_t value) {
    auto& slot = slots[qoi_index_position(expand_rgb565(value, 0xFF))];
    if (!slot) {
      slot = value;
    } else if (*slot != value) {
      collision = true;
    }
    return !collision;
  });
  return collision;
}

// The 8-bit values that round to the same `bits`-bit value q under
// q = (v * (2^bits - 1) + 127) div 255.
std::pair<unsigned, unsigned> candidate_range(unsigned q, unsigned bits) {
  const unsigned max = (1u << bits) - 1;
  const unsigned low = q == 0 ? 0 : (q * 255 - 127 + max - 1) / max;
  const unsigned high = std::min(255u, (q * 255 + 127) / max);
  return {low, high};
}

Rgba choose_representative(std::uint16_t value, std::array<std::uint64_t, 64>& weight,
                           std::uint64_t count) {
  const Rgba own = expand_rgb565(value, 0xFF);
  const auto [r_low, r_high] = candidate_range(value >> 11 & 0x1F, 5);
  const auto [g_low, g_high] = candidate_range(value >> 5 & 0x3F, 6);
  const auto [b_low, b_high] = candidate_range(value & 0x1F, 5);
  const int r = channel(own, 0), g = channel(own, 1), b = channel(own, 2);
  // Candidates are visited in ascending (r', g', b') order, so keeping the
  // first strictly smaller (weight, distance, slot) breaks ties by colour.
  Rgba best = own;
  std::tuple<std::uint64_t, int, std::uint32_t> best_key{UINT64_MAX, 0, 0};
  for (unsigned rc = r_low; rc <= r_high; ++rc)
    for (unsigned gc = g_low; gc <= g_high; ++gc)
      for (unsigned bc = b_low; bc <= b_high; ++bc) {
        const Rgba candidate = pack_rgba(static_cast<std::uint8_t>(rc), static_cast<std::uint8_t>(gc),
                                         static_cast<std::uint8_t>(bc), 0xFF);
        const std::uint32_t slot = qoi_index_position(candidate);
        const int dr = static_cast<int>(rc) - r, dg = static_cast<int>(gc) - g,
                  db = static_cast<int>(bc) - b;
        const std::tuple<std::uint64_t, int, std::uint32_t> key{weight[slot], dr * dr + dg * dg + db * db,
                                                                slot};
        if (key < best_key) {
          best_key = key;
          best = candidate;
        }
      }
  weight[std::get<2>(best_key)] += count;
  return best;
}

}  // namespace

std::optional<ByteBuffer> qoi_encode_collision_avoiding(ByteView buffer, std::uint16_t width,
                                                        std::uint16_t height, std::uint32_t stride,
                                                        std::size_t limit) {
  const NativePlanes planes = codec_detail::check_native_planes(buffer, width, height, stride, 0);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (!codec_detail::qoi_fits_at_all(pixels, limit)) return std::nullopt;
  if (!has_index_collision(planes)) return std::nullopt;

  std::map<std::uint16_t, std::uint64_t> counts;
  bool too_many = false;
  for_each_run_start(planes, [&](std::uint16_t value) {
    ++counts[value];
    too_many = counts.size() > kMaxColours;
    return !too_many;
  });
  if (too_many || counts.size() < 2) return std::nullopt;

  // Most frequent first; (r, g, b) ascending breaks ties, which for RGB565
  // values is their numeric order.
  std::vector<std::pair<std::uint16_t, std::uint64_t>> order(counts.begin(), counts.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::array<std::uint64_t, 64> weight{};
  std::map<std::uint16_t, Rgba> representative;
  bool changed = false;
  for (const auto& [value, count] : order) {
    const Rgba chosen = choose_representative(value, weight, count);
    changed = changed || chosen != expand_rgb565(value, 0xFF);
    representative.emplace(value, chosen);
  }
  if (!changed) return std::nullopt;

  std::vector<Rgba> lookup(65536);
  for (const auto& [value, colour] : representative) lookup[value] = colour;
  std::uint32_t x = 0, y = 0;
  auto source = [&](std::uint64_t) {
    const Rgba px = lookup[planes.rgb565(x, y)];
    if (++x == width) {
      x = 0;
      ++y;
    }
    return px;
  };
  return codec_detail::encode_qoi_pixels(width, height, 3, pixels, source, limit);
}

}  // namespace kav
