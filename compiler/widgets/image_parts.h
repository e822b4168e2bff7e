#pragma once
// The small readers image lowering is made of: how a picture is stored (scale, codec, cache
// policy, JPEG quality), how it turns (units, filter, literal and runtime rotation), how it
// bends (warp grids and their presets) and which part of it is kept (trims and the automatic
// crop). Each reader looks at one object's JSON map; the ones that can refuse the object
// append exactly one diagnostic and answer none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/project/codec_policy.h"

namespace kav {

// ---- Storage ------------------------------------------------------------------------

/// How one picture is stored in the resource member.
struct ImageStorageOptions {
  double store_scale = 1.0;                       ///< fraction of the drawn size, 0.05..1
  std::optional<ImageCodecChoice> codec;          ///< none: the automatic choice
  std::optional<CachePolicyChoice> cache_policy;  ///< none: the runtime's default
  std::optional<std::uint8_t> quality;            ///< the object's JPEG quality, 1..100
  friend bool operator==(const ImageStorageOptions&, const ImageStorageOptions&) = default;
};

/// The object's storage keys; none after one error naming the offending key.
[[nodiscard]] std::optional<ImageStorageOptions> parse_image_storage_options(
    const nlohmann::json& object, std::uint64_t index, const std::optional<std::filesystem::path>& file,
    const AutoCodecConfig& config, std::vector<Diagnostic>& diagnostics);

// ---- Rotation -----------------------------------------------------------------------

/// A drawing canvas fixes the rotation: "canvas" "draw" with an integer "rotation" of 0 and
/// no declared rotation range.
[[nodiscard]] bool canvas_draw_rotation(const nlohmann::json& object);
/// Whether the picture turns at run time; a literal 0 on a translucent raster is dropped
/// with a warning instead (runtime rotation needs an opaque blit).
[[nodiscard]] bool parse_image_rotation(const nlohmann::json& object, std::uint8_t combined_opacity, bool vector_svg,
                                        std::uint64_t index, const std::optional<std::filesystem::path>& file,
                                        std::vector<Diagnostic>& diagnostics);
/// The literal "rotation" as the rotation bind starts: whole degrees, or tenths of a degree
/// (saturating at the 32-bit limits) with sub-degree units.
[[nodiscard]] std::int32_t image_literal_rotation(const nlohmann::json& object);

// ---- Warp grids -----------------------------------------------------------------------

/// Control-point offsets: exactly 4 (2 x 2) or 9 (3 x 3) pairs (dx, dy).
using WarpGrid = std::vector<std::pair<std::int8_t, std::int8_t>>;

/// [[dx, dy], ...] with 4 or 9 pairs of integers -128..127; none otherwise.
[[nodiscard]] std::optional<WarpGrid> parse_warp_points(const nlohmann::json& value);
/// A points array, {"points": [...]} alone, or a preset object ("preset", "strength",
/// "tilt"); none when the value fits no form.
[[nodiscard]] std::optional<WarpGrid> parse_warp_preset(const nlohmann::json& value);

// ---- Trimming -------------------------------------------------------------------------

/// `__kav_trim` as x, y, w, h: exactly four unsigned integers below 2^32.
[[nodiscard]] std::optional<CropRect> parse_trim_rect(const nlohmann::json* value);
/// True when none of `properties` declares a bounded dynamic range.
[[nodiscard]] bool no_dynamic_ranges(std::span<const std::string_view> properties, const nlohmann::json& object);

}  // namespace kav
