#pragma once
// Private to the vector area: the typed records of a vector payload as the
// compile walk produces them, and the one encoder that lays them out
// through the format catalog.

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/vector/vector.h"

namespace kav {

/// Point tags: what a point is within its contour.
enum class VectorPointTag : std::uint8_t {
  QuadControl = 0,   ///< control point of a quadratic curve
  OnCurve = 1,       ///< start of a contour, end of a line or a curve
  CubicControl = 2,  ///< control point of a cubic curve
};

struct VectorPointRecord {
  std::int32_t x_q16 = 0;
  std::int32_t y_q16 = 0;
  VectorPointTag tag = VectorPointTag::OnCurve;
};

struct VectorPathRecord {
  std::uint32_t color_argb = 0;  ///< straight alpha
  bool even_odd = false;
  std::vector<std::uint16_t> contour_ends;  ///< index of each contour's last point
  std::vector<VectorPointRecord> points;
};

/// The plain (version 1) payload of `paths`, laid out by the catalog's
/// `vector_header`, `vector_path` and `vector_point` records.
[[nodiscard]] VectorResult<std::vector<std::uint8_t>> encode_vector_payload(
    std::span<const VectorPathRecord> paths);

}  // namespace kav
