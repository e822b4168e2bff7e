// The cairo adapter: draws a render tree onto a premultiplied ARGB32
// surface. Groups that composite (opacity, blend, clip, mask, filters) get
// a layer of their own, sized to their layer bounds on the canvas; clips
// and masks become coverage layers applied with DEST_IN; filters run on the
// layer's pixels through apply_filter. No cairo type leaves this file.

#include <algorithm>
#include <cmath>
#include <memory>

#include <cairo.h>

#include "compiler/vector/raster/raster.h"

namespace kav::raster {
namespace {

using namespace svg;
using geom::Transform;

// These deleters each drop one cairo reference, so an object that cairo still uses elsewhere
// outlives its smart pointer. tile() relies on this for its surface.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Upper limit in pixels for either side of a rendered pattern tile; larger tiles are drawn at a
// lower resolution and scaled up.
constexpr int kMaxTileSide = 4096;

// Cairo takes the matrix column by column, so ky comes before kx: x' = sx * x + kx * y + tx and y'
// = ky * x + sy * y + ty. Swapping the two would mirror rotations.
cairo_matrix_t to_cairo(const Transform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.sx, t.ky, t.kx, t.sy, t.tx, t.ty);
  return m;
}

// A rectangle in whole canvas pixels. Layers carry one to record where their pixel (0, 0) lies on
// the canvas.
struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
};

cairo_operator_t blend_operator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  // Reached for a value outside the enumeration; it draws like Normal.
  return CAIRO_OPERATOR_OVER;
}

cairo_extend_t extend_of(SpreadMethod spread) {
  switch (spread) {
    case SpreadMethod::Pad: return CAIRO_EXTEND_PAD;
    case SpreadMethod::Reflect: return CAIRO_EXTEND_REFLECT;
    case SpreadMethod::Repeat: return CAIRO_EXTEND_REPEAT;
  }
  return CAIRO_EXTEND_PAD;
}

// Replaces the context's current path. Cairo transforms points as they are added, so the caller
// must set the matrix first. In each segment p[0] is the start point, which cairo already holds as
// its current point, so lines and curves pass on the later ones.
void append_path(cairo_t* cr, const PathData& data) {
  cairo_new_path(cr);
  for (const geom::Segment& s : geom::path_segments(data)) {
    switch (s.verb) {
      case geom::Verb::Move: cairo_move_to(cr, s.p[0].x, s.p[0].y); break;
      case geom::Verb::Line: cairo_line_to(cr, s.p[1].x, s.p[1].y); break;
      case geom::Verb::Quad: {
        // A quadratic is the cubic with controls two thirds toward its control point.
        const double c1x = s.p[0].x + 2.0 / 3.0 * (s.p[1].x - s.p[0].x);
        const double c1y = s.p[0].y + 2.0 / 3.0 * (s.p[1].y - s.p[0].y);
        const double c2x = s.p[2].x + 2.0 / 3.0 * (s.p[1].x - s.p[2].x);
        const double c2y = s.p[2].y + 2.0 / 3.0 * (s.p[1].y - s.p[2].y);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, s.p[2].x, s.p[2].y);
        break;
      }
      case geom::Verb::Cubic: cairo_curve_to(cr, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y, s.p[3].x, s.p[3].y); break;
      case geom::Verb::Close: cairo_close_path(cr); break;
    }
  }
}

// Walks the tree and passes down two things separately: the transform from the node to the canvas,
// and the canvas rectangle that the current context's pixels cover. Transforms thus stay the same
// whatever layer is being drawn on, and local() subtracts the layer's position at the last moment.
class Renderer {
 public:
  Renderer(int width, int height) : canvas_{0, 0, width, height} {}

  // Empty while all goes well. A failed layer allocation or filter sets it; group() and path()
  // then draw nothing more, and render_svg_tree returns it in place of pixels.
  std::string error_;

  // Draws a group onto `cr`, whose pixels start at canvas position `origin`.
  void group(cairo_t* cr, const IntRect& origin, const Group& g, const Transform& parent) {
    if (!error_.empty()) return;
    const Transform m = concat(parent, g.transform);
    // A group with none of these effects looks the same drawn directly, which saves a surface.
    const bool layered = g.opacity < 1 || g.blend_mode != BlendMode::Normal || g.isolate || g.clip_path || g.mask ||
                         !g.filters.empty();
    if (!layered) {
      children(cr, origin, g, m);
      return;
    }
    if (!g.layer_bounding_box) return;
    // The layer is cut to the area of the surface it will land on, so it is never larger than its
    // parent.
    const IntRect rect = device_rect(*g.layer_bounding_box, m, origin);
    if (rect.empty()) return;
    SurfacePtr layer = make_layer(rect);
    if (!layer) return;
    {
      // The inner scope ends the context before the filters, clip and mask work on the layer. The
      // layer's rectangle becomes the new origin, while m still leads to the canvas.
      ContextPtr lcr(cairo_create(layer.get()));
      children(lcr.get(), rect, g, m);
    }
    for (const auto& f : g.filters) {
      if (!error_.empty()) return;
      // Filters write to the pixels behind cairo's back: the flush finishes pending drawing before
      // they read, and mark_dirty afterwards tells cairo to drop anything it has cached.
      cairo_surface_flush(layer.get());
      PixelLayer pl = pixel_layer(layer.get(), rect);
      if (auto applied = apply_filter(*f, m, pl); !applied) {
        error_ = applied.error();
        return;
      }
      cairo_surface_mark_dirty(layer.get());
    }
    // Effects follow SVG's order: filters, clip, mask, then opacity and blending. Clipping before
    // a blur, for example, would let the blur spread beyond the clip edge.
    if (g.clip_path) apply_clip(layer.get(), rect, *g.clip_path, m);
    if (g.mask) apply_mask(layer.get(), rect, *g.mask, m);
    // Clip and mask allocate layers of their own. If that failed, the layer was left uncut, so it
    // must not reach the parent.
    if (!error_.empty()) return;
    cairo_save(cr);
    // The context may still carry a matrix, as the mask context does, but the layer is already in
    // pixels. A layer at canvas x 30 on a parent starting at 10 is placed at 20.
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, blend_operator(g.blend_mode));
    cairo_set_source_surface(cr, layer.get(), rect.x - origin.x, rect.y - origin.y);
    cairo_paint_with_alpha(cr, g.opacity);
    cairo_restore(cr);
  }

 private:
  // Draws the group's children but applies neither its transform nor its effects: m must already
  // include g.transform. The clip and mask code, which calls this directly, therefore multiplies
  // in the root's transform itself.
  void children(cairo_t* cr, const IntRect& origin, const Group& g, const Transform& m) {
    for (const Node& child : g.children) {
      if (const Group* cg = child.group()) group(cr, origin, *cg, m);
      else path(cr, origin, *child.path(), m);
    }
  }

  // Rounds the mapped box outwards to whole pixels, so partly covered edges are kept: 10.3 to 20.2
  // becomes 10 to 21, a width of 11. The result is then cut to the given rectangle.
  IntRect device_rect(const Rect& box, const Transform& m, const IntRect& within) const {
    auto mapped = geom::transform_rect(box, m);
    if (!mapped) return {};
    const double left = std::max<double>(std::floor(mapped->left), within.x);
    const double top = std::max<double>(std::floor(mapped->top), within.y);
    const double right = std::min<double>(std::ceil(mapped->right), within.x + within.width);
    const double bottom = std::min<double>(std::ceil(mapped->bottom), within.y + within.height);
    // Written as negated comparisons so that a NaN edge, for which every comparison is false, also
    // gives an empty rectangle. The casts below are reached with values already limited to the
    // enclosing rectangle.
    if (!(right > left) || !(bottom > top)) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
  }

  // Returns a fully transparent surface, or null with error_ set. Cairo reports failure through
  // the status of the surface it returns and not through a null pointer, hence the check.
  SurfacePtr make_layer(const IntRect& rect) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width, rect.height));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
      error_ = "SVG raster layer could not be allocated";
      return nullptr;
    }
    return s;
  }

  // A view onto the surface's own memory: it owns nothing and must not outlive the surface. Cairo
  // gives the stride in bytes, so it is divided by 4 to count 32-bit pixels.
  static PixelLayer pixel_layer(cairo_surface_t* s, const IntRect& rect) {
    PixelLayer pl;
    pl.x = rect.x;
    pl.y = rect.y;
    pl.width = rect.width;
    pl.height = rect.height;
    pl.pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    pl.stride = cairo_image_surface_get_stride(s) / 4;
    return pl;
  }

  // Moves canvas coordinates to the layer's pixels after m has been applied: canvas x 35 on a
  // layer starting at 30 becomes 5.
  static Transform local(const IntRect& origin, const Transform& m) {
    return concat(Transform::translate(static_cast<float>(-origin.x), static_cast<float>(-origin.y)), m);
  }

  // Keeps only what lies inside the clip path's coverage.
  void apply_clip(cairo_surface_t* layer, const IntRect& rect, const ClipPath& clip, const Transform& m) {
    SurfacePtr coverage = make_layer(rect);
    if (!coverage) return;
    {
      ContextPtr ccr(cairo_create(coverage.get()));
      const Transform cm = concat(m, clip.transform);
      // The order is the group's transform, the clip path's own, then its root's, as children()
      // adds none of them.
      children(ccr.get(), rect, *clip.root, concat(cm, clip.root->transform));
    }
    // A clip path that is itself clipped first has its coverage cut, so the layer keeps the
    // intersection. The nested clip starts again from m, without this clip's transform.
    if (clip.clip_path) apply_clip(coverage.get(), rect, *clip.clip_path, m);
    dest_in(layer, coverage.get());
  }

  // Multiplies the layer by the mask's luminance (or alpha) inside its rectangle.
  void apply_mask(cairo_surface_t* layer, const IntRect& rect, const Mask& mask, const Transform& m) {
    SurfacePtr coverage = make_layer(rect);
    if (!coverage) return;
    {
      ContextPtr mcr(cairo_create(coverage.get()));
      // The matrix is needed for the rectangle, which is given in the masked group's coordinates.
      // Cairo fixes a clip in pixels when it is set, so it stays in place when path() later
      // changes the matrix. Outside it the coverage stays at zero, which erases the layer there.
      const cairo_matrix_t cm = to_cairo(local(rect, m));
      cairo_set_matrix(mcr.get(), &cm);
      cairo_rectangle(mcr.get(), mask.rect.left, mask.rect.top, mask.rect.width(), mask.rect.height());
      cairo_clip(mcr.get());
      children(mcr.get(), rect, *mask.root, concat(m, mask.root->transform));
    }
    // A nested mask weakens this mask's drawing before it is turned into coverage, so the two
    // multiply.
    if (mask.mask) apply_mask(coverage.get(), rect, *mask.mask, m);
    cairo_surface_flush(coverage.get());
    PixelLayer pl = pixel_layer(coverage.get(), rect);
    for (int y = 0; y < pl.height; ++y) {
      for (int x = 0; x < pl.width; ++x) {
        std::uint32_t& px = pl.pixels[y * pl.stride + x];
        // For an alpha mask the pixel's alpha is the coverage as it stands.
        std::uint32_t v = px >> 24;
        if (mask.kind == MaskKind::Luminance) {
          // Premultiplied channels give luminance times alpha directly.
          const double lum = 0.2125 * ((px >> 16) & 0xFF) + 0.7154 * ((px >> 8) & 0xFF) + 0.0721 * (px & 0xFF);
          // The weights add up to 1, so opaque white gives 255 and opaque red gives 0.2125 * 255,
          // rounded to 54. White at half alpha is stored as 128 per channel and gives 128.
          v = static_cast<std::uint32_t>(std::clamp(std::lround(lum), 0L, 255L));
        }
        // DEST_IN reads the alpha; the same value in the colour channels keeps the pixel valid as
        // premultiplied data, where no channel may exceed alpha.
        px = v << 24 | v << 16 | v << 8 | v;
      }
    }
    cairo_surface_mark_dirty(coverage.get());
    dest_in(layer, coverage.get());
  }

  // Multiplies the layer by the coverage's alpha. Both surfaces were made from the same rectangle,
  // so they line up at offset 0, 0.
  static void dest_in(cairo_surface_t* layer, cairo_surface_t* coverage) {
    ContextPtr cr(cairo_create(layer));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_surface(cr.get(), coverage, 0, 0);
    cairo_paint(cr.get());
  }

  void path(cairo_t* cr, const IntRect& origin, const PathNode& p, const Transform& m) {
    if (!p.visible || !error_.empty()) return;
    const Transform ctm = concat(local(origin, m), p.transform);
    // Cairo puts a context into a permanent error state when given a matrix that cannot be
    // inverted, which would silence all later drawing on it. A path scaled to zero size is skipped
    // instead.
    if (!ctm.invert() || !ctm.is_finite()) return;
    cairo_save(cr);
    const cairo_matrix_t cm = to_cairo(ctm);
    cairo_set_matrix(cr, &cm);
    append_path(cr, p.data);
    auto draw_fill = [&] {
      if (!p.fill) return;
      cairo_set_fill_rule(cr, p.fill->even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      // The preserving fill keeps the path for the stroke that may follow. The transform handed to
      // paint leads to the canvas without the layer offset, which tile() subtracts itself.
      paint(cr, origin, p.fill->paint, p.fill->opacity, concat(m, p.transform), [&] { cairo_fill_preserve(cr); });
    };
    auto draw_stroke = [&] {
      if (!p.stroke) return;
      const Stroke& s = *p.stroke;
      // Width and dash lengths are in the path's own units; cairo scales them by the matrix set
      // above when it strokes.
      cairo_set_line_width(cr, s.style.width);
      cairo_set_line_cap(cr, s.style.cap == geom::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : s.style.cap == geom::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                    : CAIRO_LINE_CAP_BUTT);
      // MiterClip has no counterpart here and falls through to the plain miter join.
      cairo_set_line_join(cr, s.style.join == geom::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : s.style.join == geom::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                      : CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, s.style.miter_limit);
      // make_dash_pattern repeats an odd list, so 5, 3, 2 becomes 5, 3, 2, 5, 3, 2. When it builds
      // no pattern, the dash is cleared and the line is solid.
      if (auto pattern = geom::make_dash_pattern(s.dasharray, s.dashoffset)) {
        const std::vector<double> dashes(pattern->array.begin(), pattern->array.end());
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), pattern->offset);
      } else {
        cairo_set_dash(cr, nullptr, 0, 0);
      }
      paint(cr, origin, s.paint, s.opacity, concat(m, p.transform), [&] { cairo_stroke_preserve(cr); });
    };
    if (p.paint_order == PaintOrder::StrokeAndFill) {
      draw_stroke();
      draw_fill();
    } else {
      draw_fill();
      draw_stroke();
    }
    // Cairo's save and restore do not cover the current path, so it is cleared by hand.
    cairo_new_path(cr);
    cairo_restore(cr);
  }

  // Sets the paint as source and runs `draw`; a pattern with opacity below 1
  // is drawn through a group so that its tiles fade as one.
  template <typename Draw>
  void paint(cairo_t* cr, const IntRect& origin, const Paint& paint_value, float opacity, const Transform& user,
             Draw draw) {
    if (const Color* c = std::get_if<Color>(&paint_value)) {
      // With a single colour the opacity goes into the source's alpha, so no group is needed.
      cairo_set_source_rgba(cr, c->red / 255.0, c->green / 255.0, c->blue / 255.0, opacity);
      draw();
      return;
    }
    PatternPtr source;
    bool fade = false;
    if (auto* lg = std::get_if<std::shared_ptr<LinearGradient>>(&paint_value)) {
      source.reset(cairo_pattern_create_linear((*lg)->x1, (*lg)->y1, (*lg)->x2, (*lg)->y2));
      gradient(source.get(), **lg, opacity);
    } else if (auto* rg = std::get_if<std::shared_ptr<RadialGradient>>(&paint_value)) {
      // The focal circle is passed as the start and the outer circle as the end, so stop offset 0
      // lies on the focal circle and 1 on the outer one.
      source.reset(cairo_pattern_create_radial((*rg)->fx, (*rg)->fy, (*rg)->fr, (*rg)->cx, (*rg)->cy, (*rg)->r));
      gradient(source.get(), **rg, opacity);
    } else if (auto* pt = std::get_if<std::shared_ptr<Pattern>>(&paint_value)) {
      source = tile(origin, **pt, user);
      // Gradients fold the opacity into their stops, but a tile's pixels are already drawn, so it
      // is applied to the finished result.
      fade = opacity < 1;
    }
    // The source is null when the tile's surface could not be allocated; error_ is then already
    // set.
    if (!source) return;
    if (fade) cairo_push_group(cr);
    cairo_set_source(cr, source.get());
    draw();
    if (fade) {
      // The group becomes the source and is painted once at the reduced opacity. Popping also
      // brings back the state from before the push, while the path survives for a later stroke.
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, opacity);
    }
  }

  static void gradient(cairo_pattern_t* p, const Gradient& g, float opacity) {
    for (const GradientStop& s : g.stops) {
      cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.red / 255.0, s.color.green / 255.0,
                                        s.color.blue / 255.0, s.opacity * opacity);
    }
    cairo_pattern_set_extend(p, extend_of(g.spread));
    // Cairo's pattern matrix goes from user space to pattern space, the opposite of g.transform,
    // hence the inverse.
    if (auto inverse = g.transform.invert()) {
      const cairo_matrix_t m = to_cairo(*inverse);
      cairo_pattern_set_matrix(p, &m);
    }
  }

  // One tile rendered at the pixel scale it is shown at, repeated.
  PatternPtr tile(const IntRect& origin, const Pattern& pattern, const Transform& user) {
    const Transform total = concat(local(origin, user), pattern.transform);
    // The lengths of the transformed unit vectors give the scale even under rotation: a quarter
    // turn at scale 2 has sx = 0 and ky = 2, and the result is still 2.
    const double sx = std::hypot(total.sx, total.ky);
    const double sy = std::hypot(total.kx, total.sy);
    const double tw = pattern.rect.width();
    const double th = pattern.rect.height();
    // A tile needs a whole number of pixels: 10 units at scale 1.25 make 12.5, rounded up to 13.
    // Very small tiles still get one pixel.
    const int pw = std::clamp(static_cast<int>(std::ceil(tw * sx)), 1, kMaxTileSide);
    const int ph = std::clamp(static_cast<int>(std::ceil(th * sy)), 1, kMaxTileSide);
    SurfacePtr surface = make_layer({0, 0, pw, ph});
    if (!surface) return nullptr;
    // Stretches the tile to fill its rounded pixel size exactly, in the example by 13 / 10 and not
    // by 1.25, so that no empty strip appears between repeats.
    const Transform to_pixels = concat(Transform::scale(static_cast<float>(pw / tw), static_cast<float>(ph / th)),
                                       Transform::translate(-pattern.rect.left, -pattern.rect.top));
    {
      ContextPtr tcr(cairo_create(surface.get()));
      // Goes back through group() with the tile as its own little canvas, so effects and further
      // patterns inside the tile work as they do elsewhere.
      group(tcr.get(), IntRect{0, 0, pw, ph}, *pattern.root, to_pixels);
    }
    // The cairo pattern takes its own reference to the surface, so the local pointer may release
    // it on return.
    PatternPtr p(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
    // Undoes the stretch, here by 10 / 13, then moves the tile to its rectangle and applies the
    // pattern's transform. As with gradients, cairo wants the inverse.
    const Transform tile_to_user =
        concat(pattern.transform, concat(Transform::translate(pattern.rect.left, pattern.rect.top),
                                         Transform::scale(static_cast<float>(tw / pw), static_cast<float>(th / ph))));
    if (auto inverse = tile_to_user.invert()) {
      const cairo_matrix_t m = to_cairo(*inverse);
      cairo_pattern_set_matrix(p.get(), &m);
    }
    return p;
  }

  IntRect canvas_;
};

}  // namespace

// Returns tightly packed rows of red, green, blue and alpha bytes. The colours stay premultiplied;
// a caller that needs straight alpha has to divide.
std::expected<std::vector<std::uint8_t>, std::string> render_svg_tree(const SvgTree& tree, const Transform& view,
                                                                      std::uint32_t width, std::uint32_t height) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected("invalid SVG raster size");
  Renderer renderer(static_cast<int>(width), static_cast<int>(height));
  {
    // The context ends with this scope, before the pixels are read below.
    ContextPtr cr(cairo_create(surface.get()));
    renderer.group(cr.get(), IntRect{0, 0, static_cast<int>(width), static_cast<int>(height)}, tree.root, view);
  }
  if (!renderer.error_.empty()) return std::unexpected(renderer.error_);
  cairo_surface_flush(surface.get());
  const auto* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Widening the first factor makes the whole product use size_t, so large sizes do not overflow
  // 32 bits.
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are located by cairo's stride in bytes, which need not be taken as four times the
    // width.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      // Cairo stores each pixel as one native 32-bit word with alpha on top, so shifting gives the
      // same bytes on either byte order: 0x80400000 becomes 0x40, 0, 0, 0x80.
      const std::uint32_t px = row[x];
      std::uint8_t* o = &out[(std::size_t{y} * width + x) * 4];
      o[0] = static_cast<std::uint8_t>(px >> 16);
      o[1] = static_cast<std::uint8_t>(px >> 8);
      o[2] = static_cast<std::uint8_t>(px);
      o[3] = static_cast<std::uint8_t>(px >> 24);
    }
  }
  return out;
}

}  // namespace kav::raster
