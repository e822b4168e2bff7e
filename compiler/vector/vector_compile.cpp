// The vector compile: walks the render tree, turns every solid fill and
// every stroke into a filled outline in canvas pixels (16.16 fixed point),
// and refuses what the device cannot draw: compositing beyond one paint's
// opacity, non-solid paints, paint outside the viewport, and drawings past
// the budgets (128 outlines, 8192 points, 8192 dash pieces, 16384 pixels a
// side) that bound the device's work per frame.

#include <cmath>
#include <limits>

#include "compiler/support/hash.h"
#include "compiler/support/number.h"
#include "compiler/vector/payload_records.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

using namespace svg;
using geom::PathData;
using geom::Verb;

// Counts painted records, not path nodes: a path with both a fill and a stroke uses two of the
// 128.
constexpr std::size_t kMaxPaths = 128;
constexpr std::uint64_t kMaxPoints = 8192;
constexpr double kMaxDashPieces = 8192;
constexpr float kMaxCanvas = 16384;
// Slack in SVG units for float rounding in transformed bounds; within() applies it to each side.
constexpr float kViewportTolerance = 0.001f;

constexpr std::string_view kRasterAdvice =
    "use an Image with svg_mode: \"raster\" to bake static artwork at fixed w/h, or simplify to solid "
    "paths for vector morphing/tint";

// Searches the whole subtree but not the group's own id. group() uses it to keep walking through
// ancestors of the target that are not selected themselves.
bool has_id_below(const Group& group, std::string_view id) {
  for (const Node& child : group.children) {
    if (child.id() == id) return true;
    if (const Group* g = child.group(); g && has_id_below(*g, id)) return true;
  }
  return false;
}

// Paints below a group: a visible path counts its fill and its stroke.
// Counting stops once it passes 1: only "more than one" matters.
std::size_t count_paints(const Group& group, std::size_t count = 0) {
  for (const Node& child : group.children) {
    if (count > 1) return count;
    if (const PathNode* p = child.path()) {
      if (!p->visible) continue;
      count += (p->fill ? 1 : 0) + (p->stroke ? 1 : 0);
    } else {
      count = count_paints(*child.group(), count);
    }
  }
  return count;
}

// Edges that touch count as inside, and there is no tolerance here, unlike within().
bool inside(const geom::Rect& inner, const geom::Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Prefers the stroke bounds, because a stroke reaches past the path's own geometry. Visibility is
// not consulted, so a hidden path outside the bounds also gives false; an empty group gives true.
bool all_paths_inside(const Group& group, const geom::Rect& bounds) {
  for (const Node& child : group.children) {
    if (const PathNode* p = child.path()) {
      if (!inside(p->abs_stroke_bounding_box.value_or(p->abs_bounding_box), bounds)) return false;
    } else if (!all_paths_inside(*child.group(), bounds)) {
      return false;
    }
  }
  return true;
}

// The outline's bounds when it is one closed axis-aligned rectangle.
std::optional<geom::Rect> rectangle_outline(const PathData& data) {
  const auto& v = data.verbs;
  // Two spellings are accepted: three lines and a Close, or four lines whose last point repeats
  // the first, then a Close. Both leave the four corners in points 0 to 3.
  const bool four = v.size() == 5 && v[0] == Verb::Move && v[1] == Verb::Line && v[2] == Verb::Line &&
                    v[3] == Verb::Line && v[4] == Verb::Close;
  const bool five = v.size() == 6 && v[0] == Verb::Move && v[1] == Verb::Line && v[2] == Verb::Line &&
                    v[3] == Verb::Line && v[4] == Verb::Line && v[5] == Verb::Close &&
                    data.points[4] == data.points[0];
  if (!four && !five) return std::nullopt;
  auto bounds = geom::path_bounds(data);
  if (!bounds) return std::nullopt;
  const std::size_t corners = 4;
  for (std::size_t i = 0; i < corners; ++i) {
    const geom::Point a = data.points[i];
    // The modulo pairs corner 3 with corner 0, so the closing side is tested like the others.
    const geom::Point b = data.points[(i + 1) % corners];
    // A side of no length or a slanted side ends the test. The comparison is exact, so a slightly
    // rotated shape gives no rectangle.
    if (a == b || (a.x != b.x && a.y != b.y)) return std::nullopt;
    if ((a.x != bounds->left && a.x != bounds->right) || (a.y != bounds->top && a.y != bounds->bottom)) {
      return std::nullopt;
    }
  }
  return bounds;
}

// A clip that is a plain rectangle around everything it clips changes nothing.
bool clip_clips_nothing(const Group& group) {
  const ClipPath& clip = *group.clip_path;
  if (clip.clip_path || !clip.transform.is_identity() || !group.transform.is_identity()) return false;
  if (clip.root->children.size() != 1) return false;
  const PathNode* p = clip.root->children[0].path();
  if (!p || !p->visible || !p->abs_transform.is_identity()) return false;
  auto bounds = rectangle_outline(p->data);
  return bounds && all_paths_inside(group, *bounds);
}

std::string group_name(const Group& group) { return group.id.empty() ? "(root or unnamed)" : group.id; }

std::string path_name(const PathNode& path) {
  return path.id.empty() ? "(unnamed; assign an id in the editor)" : path.id;
}

// Summed lengths of the control polygon, closing segments included.
double control_polygon_length(const PathData& data, std::size_t& moves) {
  double length = 0;
  auto leg = [](geom::Point a, geom::Point b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  };
  for (const geom::Segment& s : geom::path_segments(data)) {
    switch (s.verb) {
      case Verb::Move: ++moves; break;
      case Verb::Line:
      case Verb::Close: length += leg(s.p[0], s.p[1]); break;
      case Verb::Quad: length += leg(s.p[0], s.p[1]) + leg(s.p[1], s.p[2]); break;
      case Verb::Cubic: length += leg(s.p[0], s.p[1]) + leg(s.p[1], s.p[2]) + leg(s.p[2], s.p[3]); break;
    }
  }
  return length;
}

// Holds the state of one compile. Call group() on the root, then take() only if it succeeded,
// since a failure can leave earlier records in paths_. The tree is held by reference and the
// target as a view, so both have to outlive the object. sx and sy scale element units to canvas
// pixels.
class VectorCompiler {
 public:
  VectorCompiler(const SvgTree& tree, std::optional<std::string_view> target, const ElementBox& box, float sx,
                 float sy)
      : tree_(tree), target_(target), box_(box), sx_(sx), sy_(sy) {}

  // Walks depth first and stops at the first error. `in_selection` stays true for everything below
  // a selected group, and `opacity` is the product of the opacities of the groups above.
  VectorResult<void> group(const Group& g, bool in_selection, float opacity) {
    // Skipping comes before the feature checks, so a mask or filter in an unrelated branch does
    // not stop the compile of a selected element. The target's ancestors are still checked,
    // because their effects would apply to it.
    if (target_ && !in_selection && !has_id_below(g, *target_)) return {};
    // With a single paint, group opacity can be multiplied into its alpha: 0.5 on the group and
    // 0.5 on the fill give 0.25. With two overlapping paints that would let the lower one show
    // through the upper, which true group opacity does not.
    if (g.opacity != 1.0f && count_paints(g) > 1) return compositing(g, "multi-paint group opacity");
    if (g.blend_mode != BlendMode::Normal) return compositing(g, "blend mode");
    if (g.clip_path && !clip_clips_nothing(g)) return compositing(g, "clipping");
    if (g.mask) return compositing(g, "mask");
    if (!g.filters.empty()) return compositing(g, "filter");
    const float inner = opacity * g.opacity;
    for (const Node& child : g.children) {
      if (const Group* cg = child.group()) {
        auto walked = group(*cg, in_selection || (target_ && cg->id == *target_), inner);
        if (!walked) return walked;
      } else if (const PathNode* p = child.path()) {
        if (!p->visible || !(in_selection || (target_ && p->id == *target_))) continue;
        // Records are appended in painting order, so the paint that belongs underneath has to be
        // recorded first.
        const bool stroke_first = p->paint_order == PaintOrder::StrokeAndFill;
        auto first = stroke_first ? stroke(*p, inner) : fill(*p, inner);
        if (!first) return first;
        auto second = stroke_first ? fill(*p, inner) : stroke(*p, inner);
        if (!second) return second;
      }
    }
    return {};
  }

  // Moves the records out, so it is meant to be called once, at the end.
  std::vector<VectorPathRecord> take() { return std::move(paths_); }

 private:
  static std::unexpected<ImageError> fail(std::string message) {
    return std::unexpected(vector_error(std::move(message)));
  }

  static std::unexpected<ImageError> compositing(const Group& g, std::string_view feature) {
    return fail("SVG group '" + group_name(g) + "': " + std::string(feature) +
                " requires unsupported compositing; " + std::string(kRasterAdvice));
  }

  static VectorResult<Color> solid(const PathNode& path, const Paint& paint) {
    if (const Color* c = std::get_if<Color>(&paint)) return *c;
    // The general wording stays for a paint that is neither a color nor one of the two gradients
    // below.
    std::string_view kind = "non-solid paint";
    if (std::holds_alternative<std::shared_ptr<LinearGradient>>(paint)) kind = "linear gradient";
    if (std::holds_alternative<std::shared_ptr<RadialGradient>>(paint)) kind = "radial gradient";
    return fail("SVG path '" + path_name(path) + "': only solid SVG fills and strokes are supported (" +
                std::string(kind) + "); " + std::string(kRasterAdvice));
  }

  // Opacity goes into the alpha byte only, and the color channels stay unmultiplied, matching the
  // straight alpha mode set on the resource. Opacity 0.5 gives 127.5, rounded to 128, so pure red
  // becomes 0x80FF0000.
  static std::uint32_t argb(const Color& c, float opacity) {
    const float alpha = std::round(opacity * 255.0f);
    const auto a = static_cast<std::uint32_t>(alpha < 0 ? 0 : std::min(alpha, 255.0f));
    return a << 24 | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  }

  // A path without a fill succeeds and records nothing. The outline is brought into the tree's
  // coordinates before record() checks it against the viewport.
  VectorResult<void> fill(const PathNode& p, float opacity) {
    if (!p.fill) return {};
    auto outline = geom::transform_path(p.data, p.abs_transform);
    if (!outline) return fail("invalid SVG transform");
    auto color = solid(p, p.fill->paint);
    if (!color) return std::unexpected(color.error());
    return record(*outline, argb(*color, opacity * p.fill->opacity), p.fill->even_odd);
  }

  // Dashes and widens the line in the path's own units and transforms the result afterwards, so a
  // non-uniform scale also distorts the stroke's width and dashes, as SVG requires. Transforming
  // first would give a different shape.
  VectorResult<void> stroke(const PathNode& p, float opacity) {
    if (!p.stroke) return {};
    const Stroke& s = *p.stroke;
    const PathData* source = &p.data;
    // Declared outside the block below because `source` may still point to it when stroke_path
    // runs.
    PathData dashed;
    if (auto pattern = geom::make_dash_pattern(s.dasharray, s.dashoffset)) {
      // Estimate the pieces first, so an expensive pattern is refused unexpanded.
      std::size_t moves = 0;
      const double length = control_polygon_length(p.data, moves);
      double sum = 0;
      for (float v : pattern->array) sum += v;
      const double pairs = static_cast<double>(pattern->array.size() / 2);
      // Length over sum is the number of pattern repeats, with two more added per subpath for the
      // partial ones at its ends. A pattern of 4 and 2 over one subpath 600 long gives 1 * (600 /
      // 6 + 2) = 102. The same pattern over a length of 60000 gives 10002 and is refused.
      const double estimate = pairs * (length / sum + 2.0 * static_cast<double>(moves));
      // The finite test is needed for a pattern summing to zero: the division then gives infinity
      // or NaN, and a NaN would pass the comparison with the budget.
      if (!std::isfinite(estimate) || estimate > kMaxDashPieces) {
        return fail("SVG dash expansion exceeds the 8192 segment budget; increase dash spacing or simplify the path");
      }
      auto result = geom::dash_path(p.data, *pattern, 1);
      if (!result) return fail("cannot expand empty or over-complex SVG dash pattern");
      dashed = std::move(*result);
      source = &dashed;
    }
    auto outline = geom::stroke_path(*source, s.style, 1);
    if (!outline) return fail("cannot expand SVG stroke");
    auto placed = geom::transform_path(*outline, p.abs_transform);
    if (!placed) return fail("cannot expand SVG stroke");
    auto color = solid(p, s.paint);
    if (!color) return std::unexpected(color.error());
    // Stroke outlines use the nonzero rule whatever the path's fill rule is, since even-odd could
    // cut holes where parts of the outline overlap.
    return record(*placed, argb(*color, opacity * s.opacity), false);
  }

  // On a width of 100, a right edge at 100.0005 passes and one at 100.01 does not.
  static bool within(const geom::Rect& b, float width, float height) {
    return b.left >= -kViewportTolerance && b.top >= -kViewportTolerance && b.right <= width + kViewportTolerance &&
           b.bottom <= height + kViewportTolerance;
  }

  // Checks the outline twice, flattens it into tagged points, then scales these to fixed point.
  // Fill and stroke both end here, so the point and path budgets are enforced in one place.
  VectorResult<void> record(const PathData& outline, std::uint32_t color, bool even_odd) {
    auto bounds = geom::path_bounds(outline);
    if (!bounds) return fail("invalid SVG path bounds");
    // This check is in whole-tree coordinates, so it has to come before the shift to the element's
    // box.
    if (!within(*bounds, tree_.width, tree_.height)) {
      return fail("SVG paints outside its viewport; element selection does not bypass viewport clipping");
    }
    // Moves the box's top left corner to the origin, where the canvas starts.
    auto local = geom::transform_path(outline, geom::Transform::translate(-box_.x, -box_.y));
    if (!local) return fail("invalid SVG element origin");
    auto local_bounds = geom::path_bounds(*local);
    if (!local_bounds) return fail("invalid SVG path bounds");
    if (!within(*local_bounds, box_.width, box_.height)) {
      return fail("SVG paints outside its viewport; inset the path/stroke or expand the viewBox");
    }

    VectorPathRecord path;
    path.color_argb = color;
    path.even_odd = even_odd;
    std::vector<std::pair<geom::Point, VectorPointTag>> points;
    bool open = false;
    auto add = [&](geom::Point p, VectorPointTag tag) { points.emplace_back(p, tag); };
    auto end_contour = [&] {
      // Stores the index of the contour's last point, not a count. The cap of 8192 points keeps it
      // within 16 bits.
      if (open) path.contour_ends.push_back(static_cast<std::uint16_t>(points.size() - 1));
      // Clearing the flag keeps a Close followed by a Move from ending the same contour twice.
      open = false;
    };
    // A triangle of Move, Line, Line, Close gives three points and the contour end 2; a second one
    // adds the end 5. Close adds no point of its own.
    for (const geom::Segment& s : geom::path_segments(*local)) {
      switch (s.verb) {
        case Verb::Move:
          end_contour();
          add(s.p[0], VectorPointTag::OnCurve);
          open = true;
          break;
        case Verb::Line: add(s.p[1], VectorPointTag::OnCurve); break;
        case Verb::Quad:
          add(s.p[1], VectorPointTag::QuadControl);
          add(s.p[2], VectorPointTag::OnCurve);
          break;
        case Verb::Cubic:
          add(s.p[1], VectorPointTag::CubicControl);
          add(s.p[2], VectorPointTag::CubicControl);
          add(s.p[3], VectorPointTag::OnCurve);
          break;
        case Verb::Close: end_contour(); break;
      }
      // Tested after each segment, so an oversized outline stops early. total_points_ covers only
      // the records already stored, hence the sum.
      if (points.size() + total_points_ > kMaxPoints) return fail("SVG exceeds 8192 outline points");
    }
    // Ends a last contour that has no Close.
    end_contour();
    for (const auto& [point, tag] : points) {
      const double x = static_cast<double>(point.x * sx_) * 65536.0;
      const double y = static_cast<double>(point.y * sy_) * 65536.0;
      // The range is tested before rounding, since converting an out-of-range double to an integer
      // is undefined. 1.5 pixels become 98304, and the limit lies just below 32768 pixels.
      if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 2147483647.0 || std::abs(y) > 2147483647.0) {
        return fail("SVG coordinate exceeds signed 16.16 range");
      }
      path.points.push_back({round_to<std::int32_t>(x), round_to<std::int32_t>(y), tag});
    }
    // An outline without points leaves no record and uses none of the path budget.
    if (path.points.empty()) return {};
    total_points_ += path.points.size();
    paths_.push_back(std::move(path));
    if (paths_.size() > kMaxPaths) return fail("SVG exceeds 128 painted paths");
    return {};
  }

  const SvgTree& tree_;
  std::optional<std::string_view> target_;
  ElementBox box_;
  float sx_;
  float sy_;
  std::vector<VectorPathRecord> paths_;
  std::uint64_t total_points_ = 0;
};

}  // namespace

VectorResult<CompiledResource> compile_svg_tree_vector(std::string_view source_name,
                                                    const SvgTree& tree, std::optional<std::string_view> target_id,
                                                    const ElementBox& box,
                                                    std::optional<std::pair<std::uint32_t, std::uint32_t>> canvas) {
  // Without an explicit canvas the box is rounded up to whole pixels, and the scale follows: a box
  // 24.2 wide gives a canvas of 25 and a factor of about 1.033, so the drawing still fills it.
  const float width = canvas ? static_cast<float>(canvas->first) : std::ceil(box.width);
  const float height = canvas ? static_cast<float>(canvas->second) : std::ceil(box.height);
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > kMaxCanvas ||
      height > kMaxCanvas) {
    return std::unexpected(vector_error("SVG intrinsic size must be within 1..16384"));
  }
  VectorCompiler compiler(tree, target_id, box, width / box.width, height / box.height);
  // With no target the whole tree counts as selected from the root down.
  auto walked = compiler.group(tree.root, !target_id.has_value(), 1.0f);
  if (!walked) return std::unexpected(walked.error());
  std::vector<VectorPathRecord> paths = compiler.take();
  // An empty result is an error only for a selection, where the id may be absent, hidden or
  // without paint. A whole SVG that paints nothing still compiles, to a payload with zero paths.
  if (target_id && paths.empty()) {
    return std::unexpected(vector_error("selected SVG element has no supported painted paths"));
  }
  auto bytes = encode_vector_payload(paths);
  if (!bytes) return std::unexpected(bytes.error());
  CompiledResource resource;
  resource.pixel_format = static_cast<std::uint8_t>(common::pixel_format::argb8888);
  resource.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::straight);
  resource.codec = static_cast<std::uint8_t>(common::codec::vector);
  resource.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::decode_lru);
  resource.source_path = std::filesystem::path(std::string(source_name));
  resource.payload = std::move(*bytes);
  // Size and hash are derived from the finished payload, so code that edits the payload later has
  // to renew them, as the morph merge does.
  resource.raw_size = static_cast<std::uint32_t>(resource.payload.size());
  resource.content_hash = crc32(resource.payload);
  resource.width = static_cast<std::uint16_t>(std::clamp(width, 0.0f, 65535.0f));
  resource.height = static_cast<std::uint16_t>(std::clamp(height, 0.0f, 65535.0f));
  return resource;
}

}  // namespace kav
