#pragma once
// The vector and SVG options of image objects: reading "svg_mode" and the
// baked-SVG fit, and the checks image lowering runs on vector SVGs (morph,
// svg_element, tint, size, canvas layout). Each check returns the finding
// as a Diagnostic without a file; the lowering attaches the scene file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/vector/vector.h"

namespace kav {

/// A baked SVG: how the drawing is fitted into the baked picture.
struct SvgRasterSpec {
  std::string fit;  ///< "fill", "cover", "native", "stretch" or "contain"
  double position_x = 0.5;
  double position_y = 0.5;
  friend bool operator==(const SvgRasterSpec&, const SvgRasterSpec&) = default;
};

/// No spec (vector mode), the baked spec ("svg_mode": "raster"), or the error.
[[nodiscard]] VectorResult<std::optional<SvgRasterSpec>> parse_svg_options(const nlohmann::json& object,
                                                                           const std::filesystem::path& source);
/// The error of a baked SVG whose fit or position is out of range.
[[nodiscard]] ImageError svg_raster_fit_error();
/// KAVC-RS-SVG-RASTER for a parse_svg_options failure of object `object_index`.
[[nodiscard]] Diagnostic svg_raster_option_diagnostic(const ImageError& error, std::uint32_t object_index);

/// What image lowering knows of the object when it runs the vector checks.
struct VectorImageFacts {
  std::string_view type;                          ///< the object's widget type
  std::filesystem::path source;                   ///< the resolved "image" path
  std::optional<std::filesystem::path> morph_to;  ///< the resolved "morph_to" path
  bool vector_svg = false;  ///< an SVG source whose parse_svg_options gave no spec
};

[[nodiscard]] std::optional<Diagnostic> check_vector_morph(const nlohmann::json& object, const VectorImageFacts& facts);
[[nodiscard]] std::optional<Diagnostic> check_vector_element(const nlohmann::json& object,
                                                             const VectorImageFacts& facts);
[[nodiscard]] std::optional<Diagnostic> check_vector_tint(const nlohmann::json& object, const VectorImageFacts& facts);

/// The largest extents a vector SVG may take (w and h, or their dynamic maxima).
struct VectorExtent {
  std::int64_t max_w = 0;
  std::int64_t max_h = 0;
};
/// KAVC-RS-VECTOR-SIZE, or the extents whose x + max_w and y + max_h the
/// lowering then checks against the signed 16-bit range.
[[nodiscard]] std::expected<VectorExtent, Diagnostic> check_vector_size(const nlohmann::json& object);

/// An element kept at its place on the drawing's canvas.
struct VectorCanvasLayout {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< the draw box; the lowering checks it fits 16 bits
  std::int64_t pivot_x2 = 0;  ///< doubled centre of the element relative to the object's origin
  std::int64_t pivot_y2 = 0;
};
/// Nothing when "svg_layout" is not "canvas"; else the placed box or KAVC-RS-VECTOR-LAYOUT.
[[nodiscard]] std::expected<std::optional<VectorCanvasLayout>, Diagnostic> vector_canvas_layout(const FileReads& reads,
    const nlohmann::json& object, const VectorImageFacts& facts);

}  // namespace kav
