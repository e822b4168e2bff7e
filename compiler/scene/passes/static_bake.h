#pragma once
// The static bake: the longest run of never-changing commands at the bottom of a draw list
// rendered once, at compile time, into one opaque image in the target's pixel format, and
// replaced by one `draw_static_tile` that blits it. Everything that names a command by its
// position is renumbered in the same step.
//
//   StaticBakeInput input{items, owners, ranges, context, root, runtime, w, h, profile, ...};
//   auto summary = bake_static_scene(input);  // "12 commands -> 320x240 tile (153600 bytes)"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/lower.h"

namespace kav {

/// A bake's canvas is never larger than this many image bytes, whatever the profile allows:
/// a limit of 0 ("no limit") on a huge screen would otherwise ask for gigabytes.
inline constexpr std::uint64_t kStaticBakeByteCap = std::uint64_t{8} << 20;

struct BakeRegion {
  std::size_t start = 0;
  std::size_t end = 0;  ///< exclusive
  DrawBox box;          ///< inside the screen, non-empty
  std::uint64_t bytes = 0;
  friend bool operator==(const BakeRegion&, const BakeRegion&) = default;
};

/// Row stride of an image `width` pixels wide: rounded up to a multiple of the alignment (an
/// alignment of 0 counts as 1).
[[nodiscard]] std::uint64_t bake_row_stride(std::uint64_t width, std::uint32_t bytes_per_pixel,
                                            std::uint32_t stride_alignment);

/// The longest region grown command by command from `first` over [first, run_end) whose
/// clamped union box fits `max_bytes` (0: any size) and holds at least `min_commands`.
[[nodiscard]] std::optional<BakeRegion> choose_bake_region(std::span<const DrawItem> items, std::size_t first,
                                                           std::size_t run_end, std::int32_t screen_w,
                                                           std::int32_t screen_h, std::uint32_t bytes_per_pixel,
                                                           std::uint32_t stride_alignment, std::uint64_t max_bytes,
                                                           std::uint32_t min_commands);

/// Each object's `parent` as an index; none (UINT64_MAX) when not a non-negative integer.
[[nodiscard]] std::vector<std::uint64_t> collect_object_parents(std::span<const nlohmann::json> objects);

/// Bakes the static bottom of the list; its summary, or none when nothing was baked (every
/// input then unchanged). Never fails: refusals are none.
[[nodiscard]] std::optional<std::string> bake_static_scene(StaticBakeInput& input);

}  // namespace kav
