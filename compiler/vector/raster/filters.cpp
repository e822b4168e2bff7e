// SVG filter primitives on a group's layer. Images are premultiplied float
// RGBA the size of the layer, tagged with their colour space; every
// primitive works in the space its color-interpolation-filters names
// (linearRGB unless it says sRGB) and writes only inside its subregion.
// Primitives whose cost or meaning the build does not cover (turbulence,
// convolution, lighting, displacement) are refused with a message rather
// than drawn wrong.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "compiler/support/number.h"
#include "compiler/vector/raster/raster.h"
#include "compiler/vector/svg/svg_values.h"

namespace kav::raster {
namespace {

using namespace svg;

// Limit on (rx + ry) * width * height for feMorphology. A layer of 1000 by 1000 pixels allows
// radii that add up to 200.
constexpr double kMaxMorphologyWork = 2e8;

// A default box is empty. A box whose end lies before its start also contains no pixel, and loops
// over it do not run, so intersections need no special case.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open, layer pixels
  [[nodiscard]] bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Four floats per pixel, row by row, starting out as transparent black. In an image 10 wide, pixel
// (3, 2) starts at index 92. at() does not check its arguments, so callers must stay within width
// and height.
struct Image {
  int width = 0;
  int height = 0;
  bool linear = false;
  std::vector<float> px;  // premultiplied RGBA

  Image(int w, int h, bool lin) : width(w), height(h), linear(lin), px(static_cast<std::size_t>(w) * h * 4, 0.0f) {}
  float* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// The sRGB transfer curve and its inverse. Both expect straight colour, not premultiplied: 0.5 in
// sRGB is about 0.214 in linear light.
float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// The curve is not linear, so colour must be divided by alpha first and multiplied back
// afterwards. Red 0.25 at alpha 0.5 is straight 0.5, becomes about 0.214 and is stored as 0.107.
// Pixels with zero alpha are skipped, which avoids the division.
Image convert(const Image& in, bool linear) {
  if (in.linear == linear) return in;
  Image out = in;
  out.linear = linear;
  for (std::size_t i = 0; i < out.px.size(); i += 4) {
    const float a = out.px[i + 3];
    if (a <= 0) continue;
    for (int c = 0; c < 3; ++c) {
      const float v = std::clamp(out.px[i + c] / a, 0.0f, 1.0f);
      out.px[i + c] = (linear ? to_linear(v) : to_srgb(v)) * a;
    }
  }
  return out;
}

void clear_outside(Image& img, const Box& box) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (!box.contains(x, y)) std::fill_n(img.at(x, y), 4, 0.0f);
    }
  }
}

// One box blur pass along x (or y) with a window of `size` pixels, the
// window's centre shifted by `shift` as the three-pass approximation needs.
void box_blur(Image& img, int size, bool horizontal, int shift) {
  // A window of one pixel or less changes nothing, so tiny blurs end here.
  if (size <= 1) return;
  const int n = horizontal ? img.width : img.height;
  const int lines = horizontal ? img.height : img.width;
  // Results are gathered in a separate line, because the running sum must still subtract the
  // original values of pixels that have already been computed.
  std::vector<float> line(static_cast<std::size_t>(n) * 4);
  // Pixel i averages i - left up to i - left + size - 1. With size 4 and shift 0 that is i-2 to
  // i+1; with shift -1 it is i-1 to i+2.
  const int left = size / 2 + shift;
  for (int l = 0; l < lines; ++l) {
    auto pixel = [&](int i) { return horizontal ? img.at(i, l) : img.at(l, i); };
    double sum[4] = {0, 0, 0, 0};
    // Sums the window of pixel 0. Positions off the line add nothing.
    for (int i = -left; i < size - left; ++i) {
      if (i >= 0 && i < n) {
        for (int c = 0; c < 4; ++c) sum[c] += pixel(i)[c];
      }
    }
    for (int i = 0; i < n; ++i) {
      // The divisor is the full size even at the border, so pixels beyond the edge count as
      // transparent. An opaque line blurred with size 3 gets 2/3 at its first pixel.
      for (int c = 0; c < 4; ++c) line[static_cast<std::size_t>(i) * 4 + c] = static_cast<float>(sum[c] / size);
      // The window then slides by one: the pixel at its left end leaves the sum and the one just
      // past its right end enters. The cost per pixel therefore does not depend on the blur size.
      const int out = i - left;
      const int in = i - left + size;
      if (out >= 0 && out < n) {
        for (int c = 0; c < 4; ++c) sum[c] -= pixel(out)[c];
      }
      if (in >= 0 && in < n) {
        for (int c = 0; c < 4; ++c) sum[c] += pixel(in)[c];
      }
    }
    for (int i = 0; i < n; ++i) std::copy_n(&line[static_cast<std::size_t>(i) * 4], 4, pixel(i));
  }
}

// Gaussian blur by three box blurs, as the filter effects module suggests.
void gaussian(Image& img, double sx, double sy) {
  // Horizontal and vertical blurs are independent, so each axis has its own deviation, and one of
  // zero leaves that axis sharp.
  auto pass = [&](double s, bool horizontal) {
    if (!(s > 0)) return;
    // The box size that approximates deviation s: 5 gives 9, and 2 gives 4. Below about 0.27 it is
    // 0, and all three passes then do nothing.
    const int d = static_cast<int>(std::floor(s * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
    if (d % 2 == 1) {
      box_blur(img, d, horizontal, 0);
      box_blur(img, d, horizontal, 0);
      box_blur(img, d, horizontal, 0);
    } else {
      // An even window cannot be centred on a pixel. The first pass leans half a pixel one way,
      // the second half a pixel the other way, and the odd third is centred, so the image does not
      // drift. For size 4 the passes are 4, 4 and 5.
      box_blur(img, d, horizontal, 0);
      box_blur(img, d, horizontal, -1);
      box_blur(img, d + 1, horizontal, 0);
    }
  };
  pass(sx, true);
  pass(sy, false);
}

// A missing attribute and one that cannot be parsed both give an empty list, so callers apply
// their defaults to either case.
std::vector<float> numbers(const FilterPrimitive& p, const std::string& name) {
  auto it = p.attributes.find(name);
  if (it == p.attributes.end()) return {};
  return parse_number_list(it->second).value_or(std::vector<float>{});
}

float number(const FilterPrimitive& p, const std::string& name, float fallback) {
  auto v = numbers(p, name);
  return v.empty() ? fallback : v[0];
}

// The fallback applies only to a missing attribute; one that is present but empty comes back
// empty.
std::string text(const FilterPrimitive& p, const std::string& name, std::string fallback = "") {
  auto it = p.attributes.find(name);
  return it == p.attributes.end() ? fallback : it->second;
}

// Takes straight colours, cb from the backdrop and cs from the source. Names not listed here fall
// through to normal.
float blend_channel(const std::string& mode, float cb, float cs) {
  if (mode == "multiply") return cb * cs;
  if (mode == "screen") return cb + cs - cb * cs;
  if (mode == "darken") return std::min(cb, cs);
  if (mode == "lighten") return std::max(cb, cs);
  if (mode == "difference") return std::abs(cb - cs);
  if (mode == "exclusion") return cb + cs - 2 * cb * cs;
  if (mode == "hard-light") return cs <= 0.5f ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
  if (mode == "overlay") return cb <= 0.5f ? cs * 2 * cb : cs + (2 * cb - 1) - cs * (2 * cb - 1);
  // The tests come before the division and keep its divisor from being zero: cs of 1 here, cs of 0
  // in color-burn. For example cb 0.3 and cs 0.4 give 0.3 / 0.6 = 0.5.
  if (mode == "color-dodge") return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0f, cb / (1 - cs));
  if (mode == "color-burn") return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / cs);
  if (mode == "soft-light") {
    if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
    const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
  }
  return cs;  // normal
}

// One run of a filter over one layer. The constructor fixes scale and region, run() evaluates the
// primitives in order, and input() links them through the previous result or a named one. Filter
// and layer are held by reference and must outlive the object.
class FilterRun {
 public:
  FilterRun(const Filter& filter, const geom::Transform& ctm, PixelLayer& layer)
      : filter_(filter), ctm_(ctm), layer_(layer) {
    // The lengths of the unit x and y vectors after the transform, so rotation does not change
    // them: a scale of 2 turned by 30 degrees still gives 2.
    scale_x_ = std::hypot(ctm.sx, ctm.ky);
    scale_y_ = std::hypot(ctm.kx, ctm.sy);
    // raw_box reads ctm_ and layer_, so this must come after both are set.
    region_ = raw_box(filter.rect);
  }

  std::expected<void, std::string> run() {
    // Only the filter region is loaded; the rest of the source stays transparent. The layer holds
    // premultiplied sRGB pixels with alpha in the top byte, followed by red, green and blue, so
    // the values need only scaling.
    Image source(layer_.width, layer_.height, false);
    for (int y = region_.y0; y < region_.y1; ++y) {
      for (int x = region_.x0; x < region_.x1; ++x) {
        const std::uint32_t v = layer_.pixels[y * layer_.stride + x];
        float* o = source.at(x, y);
        o[0] = ((v >> 16) & 0xFF) / 255.0f;
        o[1] = ((v >> 8) & 0xFF) / 255.0f;
        o[2] = (v & 0xFF) / 255.0f;
        o[3] = (v >> 24) / 255.0f;
      }
    }
    source_ = std::make_unique<Image>(std::move(source));
    std::optional<Image> last;
    for (const FilterPrimitive& p : filter_.primitives) {
      auto result = primitive(p, last);
      if (!result) return std::unexpected(result.error());
      // Clipping comes before the result is stored, so later primitives that refer to it by name
      // see the clipped image too.
      clear_outside(*result, box_of(p.subregion));
      const std::string name = text(p, "result");
      // A repeated name replaces the earlier result, so a reference finds the latest one produced
      // before it.
      if (!name.empty()) results_.insert_or_assign(name, *result);
      last = std::move(*result);
    }
    // An empty filter leaves nothing of the element.
    Image out = last ? convert(*last, false) : Image(layer_.width, layer_.height, false);
    // The whole layer is overwritten, which also erases what was painted outside the filter
    // region. An error returns before this point and leaves the pixels as they were.
    for (int y = 0; y < layer_.height; ++y) {
      for (int x = 0; x < layer_.width; ++x) {
        const float* p = out.at(x, y);
        auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        const std::uint32_t a = c(p[3]);
        // Channels round separately, so a colour could end up one step above its alpha. Taking the
        // minimum keeps the premultiplied rule: red 0.5 rounds to 128, but with alpha 0.498, which
        // is 127, it is stored as 127.
        layer_.pixels[y * layer_.stride + x] = a << 24 | std::min(c(p[0]), a) << 16 | std::min(c(p[1]), a) << 8 |
                                               std::min(c(p[2]), a);
      }
    }
    return {};
  }

 private:
  // The canvas box of a user-space rectangle, in layer pixels, within the layer.
  Box raw_box(const Rect& r) const {
    auto mapped = geom::transform_rect(r, ctm_);
    // A rectangle that cannot be mapped gives an empty box.
    if (!mapped) return {};
    // Edges are rounded outward, moved to the layer's origin and clamped. With the layer at x 10
    // and 50 wide, edges 12.4 and 70.2 become 2 and 61, and the latter is cut to 50.
    return {std::clamp(static_cast<int>(std::floor(mapped->left)) - layer_.x, 0, layer_.width),
            std::clamp(static_cast<int>(std::floor(mapped->top)) - layer_.y, 0, layer_.height),
            std::clamp(static_cast<int>(std::ceil(mapped->right)) - layer_.x, 0, layer_.width),
            std::clamp(static_cast<int>(std::ceil(mapped->bottom)) - layer_.y, 0, layer_.height)};
  }

  // The same, also within the filter region.
  Box box_of(const Rect& r) const {
    Box b = raw_box(r);
    return {std::max(b.x0, region_.x0), std::max(b.y0, region_.y0), std::min(b.x1, region_.x1),
            std::min(b.y1, region_.y1)};
  }

  // A length of the primitive in layer pixels along x or y.
  double length_x(float v) const {
    // With object units the value is a fraction of the element's box: 0.1 of a width of 200 at
    // scale 2 is 40 pixels. Otherwise it is a user-space length and is only scaled.
    return v * (filter_.primitive_object_units ? filter_.object_box.width() : 1.0f) * scale_x_;
  }
  double length_y(float v) const {
    return v * (filter_.primitive_object_units ? filter_.object_box.height() : 1.0f) * scale_y_;
  }

  // Returns a copy in the requested space, so callers may modify it. The source names are tested
  // before stored results, and no name means the previous result or, for the first primitive, the
  // source graphic.
  Image input(const std::string& name, const std::optional<Image>& last, bool linear) {
    if (name == "SourceGraphic" || (name.empty() && !last)) return convert(*source_, linear);
    if (name == "SourceAlpha") {
      Image a = *source_;
      for (std::size_t i = 0; i < a.px.size(); i += 4) a.px[i] = a.px[i + 1] = a.px[i + 2] = 0;
      // All colours are now black, which is zero in both spaces, so changing the tag is enough.
      a.linear = linear;
      return a;
    }
    if (auto it = results_.find(name); it != results_.end()) return convert(it->second, linear);
    if (name.empty() || (name != "BackgroundImage" && name != "BackgroundAlpha" && name != "FillPaint" &&
                         name != "StrokePaint")) {
      if (last) return convert(*last, linear);
    }
    return Image(layer_.width, layer_.height, linear);
  }

  // The result always holds a value, since a colour that does not parse is replaced by a default
  // one; callers dereference it without a test.
  std::optional<ColorValue> flood_color(const FilterPrimitive& p) const {
    auto c = parse_color(text(p, "flood-color", "black"));
    if (!c) c = ColorValue{};
    c->alpha *= std::clamp(number(p, "flood-opacity", 1), 0.0f, 1.0f);
    return c;
  }

  // The flood colour is given in sRGB bytes, so it is converted before being multiplied by alpha.
  // The box must lie within the image.
  void fill(Image& img, const ColorValue& c, const Box& box) const {
    float rgb[3] = {c.color.red / 255.0f, c.color.green / 255.0f, c.color.blue / 255.0f};
    if (img.linear) {
      for (float& v : rgb) v = to_linear(v);
    }
    for (int y = box.y0; y < box.y1; ++y) {
      for (int x = box.x0; x < box.x1; ++x) {
        float* o = img.at(x, y);
        o[0] = rgb[0] * c.alpha;
        o[1] = rgb[1] * c.alpha;
        o[2] = rgb[2] * c.alpha;
        o[3] = c.alpha;
      }
    }
  }

  static Image offset(const Image& in, int dx, int dy) {
    Image out(in.width, in.height, in.linear);
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        // Each output pixel looks back to where it came from, so positive distances move the image
        // right and down. Pixels with no origin inside the image stay transparent.
        const int sx = x - dx;
        const int sy = y - dy;
        if (sx >= 0 && sy >= 0 && sx < in.width && sy < in.height) std::copy_n(in.at(sx, sy), 4, out.at(x, y));
      }
    }
    return out;
  }

  // Puts src on top of dst and keeps the result in dst. Both must have the same size and colour
  // space. A source of 0.3 at alpha 0.6 over 0.5 gives 0.3 + 0.5 * 0.4 = 0.5.
  static void over(Image& dst, const Image& src) {
    for (std::size_t i = 0; i < dst.px.size(); i += 4) {
      const float a = src.px[i + 3];
      for (int c = 0; c < 4; ++c) dst.px[i + c] = src.px[i + c] + dst.px[i + c] * (1 - a);
    }
  }

  // Computes one primitive over the layer and leaves clipping to run(). Inputs are converted to
  // the primitive's space first, so operands that are combined pixel by pixel share one space.
  std::expected<Image, std::string> primitive(const FilterPrimitive& p, const std::optional<Image>& last) {
    const std::string space = text(p, "color-interpolation-filters", "linearRGB");
    const bool linear = space != "sRGB" && space != "auto";
    const std::string in1 = text(p, "in");
    const Box box = box_of(p.subregion);
    if (p.kind == "feFlood") {
      Image out(layer_.width, layer_.height, linear);
      fill(out, *flood_color(p), box);
      return out;
    }
    if (p.kind == "feOffset") {
      // Offsets are rounded to whole pixels, so nothing is resampled: a dx of 1.4 at scale 2 is
      // 2.8 and moves the image by 3.
      return offset(input(in1, last, linear), static_cast<int>(std::lround(length_x(number(p, "dx", 0)))),
                    static_cast<int>(std::lround(length_y(number(p, "dy", 0)))));
    }
    if (p.kind == "feGaussianBlur" || p.kind == "feDropShadow") {
      auto sd = numbers(p, "stdDeviation");
      // Without stdDeviation a drop shadow uses 2 and a plain blur 0. A single number serves both
      // axes.
      const float sdx = sd.empty() ? (p.kind == "feDropShadow" ? 2.0f : 0.0f) : sd[0];
      const float sdy = sd.size() > 1 ? sd[1] : sdx;
      if (sdx < 0 || sdy < 0) return Image(layer_.width, layer_.height, linear);
      Image img = input(in1, last, linear);
      if (p.kind == "feGaussianBlur") {
        gaussian(img, length_x(sdx), length_y(sdy));
        return img;
      }
      // A drop shadow: the input's alpha in the flood colour, blurred, offset, under the input.
      Image shadow(img.width, img.height, linear);
      const ColorValue c = *flood_color(p);
      // The flood covers the full image, not just the subregion, so the shadow is not cut off
      // before it is blurred and moved.
      fill(shadow, c, Box{0, 0, img.width, img.height});
      for (std::size_t i = 0; i < shadow.px.size(); i += 4) {
        // The flood is premultiplied, so its four channels are all scaled by the input's alpha.
        for (int k = 0; k < 4; ++k) shadow.px[i + k] *= img.px[i + 3];
      }
      gaussian(shadow, length_x(sdx), length_y(sdy));
      shadow = offset(shadow, static_cast<int>(std::lround(length_x(number(p, "dx", 2)))),
                      static_cast<int>(std::lround(length_y(number(p, "dy", 2)))));
      over(shadow, img);
      return shadow;
    }
    if (p.kind == "feMerge") {
      Image out(layer_.width, layer_.height, linear);
      // Nodes are painted in document order, so the first lies at the bottom.
      for (const FilterPrimitive& node : p.children) {
        if (node.kind == "feMergeNode") over(out, input(text(node, "in"), last, linear));
      }
      return out;
    }
    if (p.kind == "feComposite" || p.kind == "feBlend") {
      const Image a = input(in1, last, linear);
      const Image b = input(text(p, "in2"), last, linear);
      Image out(a.width, a.height, linear);
      const std::string op = text(p, p.kind == "feBlend" ? "mode" : "operator", p.kind == "feBlend" ? "normal" : "over");
      const float k1 = number(p, "k1", 0), k2 = number(p, "k2", 0), k3 = number(p, "k3", 0), k4 = number(p, "k4", 0);
      for (std::size_t i = 0; i < out.px.size(); i += 4) {
        const float as = a.px[i + 3];
        const float ab = b.px[i + 3];
        for (int c = 0; c < 4; ++c) {
          const float s = a.px[i + c];
          const float d = b.px[i + c];
          // Source-over is the starting value. It stays for unknown operators and for the alpha
          // channel of feBlend.
          float r = s + d * (1 - as);
          if (p.kind == "feBlend") {
            if (c < 3) {
              // The blend functions need straight colours, so alpha is divided out here, and
              // transparent pixels count as black. The three terms of the sum are source alone,
              // backdrop alone and the overlap: for opaque 0.5 and 0.4, multiply leaves just the
              // overlap, 0.2.
              const float cs = as > 0 ? s / as : 0;
              const float cb = ab > 0 ? d / ab : 0;
              r = (1 - ab) * s + (1 - as) * d + as * ab * blend_channel(op, cb, cs);
            }
          } else if (op == "in") {
            r = s * ab;
          } else if (op == "out") {
            r = s * (1 - ab);
          } else if (op == "atop") {
            r = s * ab + d * (1 - as);
          } else if (op == "xor") {
            r = s * (1 - ab) + d * (1 - as);
          } else if (op == "arithmetic") {
            r = std::clamp(k1 * s * d + k2 * s + k3 * d + k4, 0.0f, 1.0f);
          }
          out.px[i + c] = r;
        }
        if (op == "arithmetic") {
          // Arithmetic can push a colour above its alpha. The limit needs the finished alpha,
          // which is channel 3, so it runs after the channel loop.
          for (int c = 0; c < 3; ++c) out.px[i + c] = std::min(out.px[i + c], out.px[i + 3]);
        }
      }
      return out;
    }
    if (p.kind == "feColorMatrix" || p.kind == "feComponentTransfer") {
      Image img = input(in1, last, linear);
      for (std::size_t i = 0; i < img.px.size(); i += 4) {
        float* v = &img.px[i];
        const float a = v[3];
        // Both operations are defined on straight colour. A transparent pixel enters as black but
        // is still processed, because an added constant can make it visible.
        float c[4] = {a > 0 ? v[0] / a : 0, a > 0 ? v[1] / a : 0, a > 0 ? v[2] / a : 0, a};
        if (p.kind == "feColorMatrix") color_matrix(p, c);
        else component_transfer(p, c);
        // Values are clamped before being multiplied by the new alpha, so the stored colour cannot
        // exceed that alpha.
        for (float& x : c) x = std::clamp(x, 0.0f, 1.0f);
        v[0] = c[0] * c[3];
        v[1] = c[1] * c[3];
        v[2] = c[2] * c[3];
        v[3] = c[3];
      }
      return img;
    }
    if (p.kind == "feMorphology") {
      Image img = input(in1, last, linear);
      auto r = numbers(p, "radius");
      const double rx = length_x(r.empty() ? 0 : r[0]);
      const double ry = length_y(r.size() > 1 ? r[1] : (r.empty() ? 0 : r[0]));
      // A negative radius, or zero on both axes, gives a transparent result. If just one is zero,
      // the other axis is still processed.
      if (rx < 0 || ry < 0 || (rx == 0 && ry == 0)) return Image(img.width, img.height, linear);
      // Each pixel looks at 2r + 1 neighbours per axis; keep that work bounded.
      if ((rx + ry) * static_cast<double>(img.width) * img.height > kMaxMorphologyWork) {
        return std::unexpected("SVG raster filter morphology radius exceeds the build-time work budget; "
                               "reduce the radius");
      }
      // A radius as long as the line already reaches every pixel of it, so capping it at the image
      // size changes nothing. Any operator other than dilate erodes.
      morphology(img, std::min(static_cast<int>(std::lround(rx)), img.width),
                 std::min(static_cast<int>(std::lround(ry)), img.height), text(p, "operator") == "dilate");
      return img;
    }
    if (p.kind == "feTile") {
      const Image in = input(in1, last, linear);
      // The tile is the input's own subregion: the previous primitive's, or the filter region.
      Box tile = region_;
      for (auto it = filter_.primitives.begin(); it != filter_.primitives.end(); ++it) {
        // The search stops at the current primitive, which is recognised by its address, so p must
        // be the element of the filter's own list and not a copy.
        if (&*it == &p) break;
        // Later matches overwrite earlier ones, just as a repeated result name does in results_.
        if (in1.empty() || text(*it, "result") == in1) tile = box_of(it->subregion);
      }
      Image out(in.width, in.height, linear);
      const int tw = tile.x1 - tile.x0;
      const int th = tile.y1 - tile.y0;
      // An empty tile yields a transparent image and must be caught before the remainders below
      // divide by its size.
      if (tw <= 0 || th <= 0) return out;
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
          // The remainder is never negative, so the pattern also continues to the left of and
          // above the tile. With a tile starting at 10 and 4 wide, x = 8 reads from 10 + 2 = 12.
          const int sx = tile.x0 + rem_euclid(x - tile.x0, tw);
          const int sy = tile.y0 + rem_euclid(y - tile.y0, th);
          std::copy_n(in.at(sx, sy), 4, out.at(x, y));
        }
      }
      return out;
    }
    // Reached by each kind that no branch above handles; run() passes the message on and drops the
    // whole filter result.
    return std::unexpected("SVG raster filter primitive <" + p.kind +
                           "> is not supported by the build-time renderer; simplify the filter or export a PNG");
  }

  // Each of the four rows holds the factors for red, green, blue and alpha, then a constant to
  // add. The input is straight colour.
  static void color_matrix(const FilterPrimitive& p, float* c) {
    const std::string type = text(p, "type", "matrix");
    auto values = numbers(p, "values");
    // The identity stays in force for an unknown type and for a matrix that does not have exactly
    // 20 values.
    float m[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    if (type == "matrix" && values.size() == 20) {
      std::copy(values.begin(), values.end(), m);
    } else if (type == "saturate") {
      const float s = values.empty() ? 1 : values[0];
      // At s = 1 this is the identity, as 0.213 + 0.787 = 1 and the other terms cancel. At s = 0
      // all three colour rows are the same, which gives grey.
      const float n[20] = {0.213f + 0.787f * s, 0.715f - 0.715f * s, 0.072f - 0.072f * s, 0, 0,
                           0.213f - 0.213f * s, 0.715f + 0.285f * s, 0.072f - 0.072f * s, 0, 0,
                           0.213f - 0.213f * s, 0.715f - 0.715f * s, 0.072f + 0.928f * s, 0, 0,
                           0, 0, 0, 1, 0};
      std::copy(n, n + 20, m);
    } else if (type == "hueRotate") {
      const double a = (values.empty() ? 0 : values[0]) * std::numbers::pi / 180;
      const auto cs = static_cast<float>(std::cos(a));
      const auto sn = static_cast<float>(std::sin(a));
      // An angle of 0 has cosine 1 and sine 0 and again reduces to the identity.
      const float n[20] = {0.213f + cs * 0.787f - sn * 0.213f, 0.715f - cs * 0.715f - sn * 0.715f,
                           0.072f - cs * 0.072f + sn * 0.928f, 0, 0,
                           0.213f - cs * 0.213f + sn * 0.143f, 0.715f + cs * 0.285f + sn * 0.140f,
                           0.072f - cs * 0.072f - sn * 0.283f, 0, 0,
                           0.213f - cs * 0.213f - sn * 0.787f, 0.715f - cs * 0.715f + sn * 0.715f,
                           0.072f + cs * 0.928f + sn * 0.072f, 0, 0,
                           0, 0, 0, 1, 0};
      std::copy(n, n + 20, m);
    } else if (type == "luminanceToAlpha") {
      const float n[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125f, 0.7154f, 0.0721f, 0, 0};
      std::copy(n, n + 20, m);
    }
    // The inputs are copied because c is overwritten row by row while later rows still need the
    // old values.
    const float in[4] = {c[0], c[1], c[2], c[3]};
    for (int r = 0; r < 4; ++r) {
      c[r] = m[r * 5] * in[0] + m[r * 5 + 1] * in[1] + m[r * 5 + 2] * in[2] + m[r * 5 + 3] * in[3] + m[r * 5 + 4];
    }
  }

  static void component_transfer(const FilterPrimitive& p, float* c) {
    static const char* kNames[] = {"feFuncR", "feFuncG", "feFuncB", "feFuncA"};
    for (int k = 0; k < 4; ++k) {
      for (const FilterPrimitive& f : p.children) {
        if (f.kind != kNames[k]) continue;
        const std::string type = text(f, "type", "identity");
        const float v = c[k];
        auto table = numbers(f, "tableValues");
        if (type == "table" && !table.empty()) {
          // Linear interpolation over n equal intervals. With the table 0 1 0 and v = 0.75, pos is
          // 1.5 and i is 1, giving 1 + 0.5 * (0 - 1) = 0.5. Capping i at n - 1 keeps i + 1 in the
          // table when v is 1.
          const std::size_t n = table.size() - 1;
          const float pos = v * static_cast<float>(n);
          const std::size_t i = std::min(static_cast<std::size_t>(pos), n == 0 ? 0 : n - 1);
          c[k] = n == 0 ? table[0] : table[i] + (pos - static_cast<float>(i)) * (table[i + 1] - table[i]);
        } else if (type == "discrete" && !table.empty()) {
          // Steps, not slopes: three values split the range into thirds, so 0.5 picks index 1. At
          // v = 1 the product is 3 and is capped to the last index, 2.
          const std::size_t i = std::min(static_cast<std::size_t>(v * static_cast<float>(table.size())), table.size() - 1);
          c[k] = table[i];
        } else if (type == "linear") {
          c[k] = number(f, "slope", 1) * v + number(f, "intercept", 0);
        } else if (type == "gamma") {
          c[k] = number(f, "amplitude", 1) * std::pow(v, number(f, "exponent", 1)) + number(f, "offset", 0);
        }
      }
    }
  }

  // The minimum or maximum over a rectangle equals a horizontal pass followed by a vertical one,
  // so the work grows with rx + ry and not with their product.
  static void morphology(Image& img, int rx, int ry, bool dilate) {
    auto pass = [&](int r, bool horizontal) {
      if (r <= 0) return;
      // Results go to a copy, because neighbours further along still need the unchanged input.
      Image out = img;
      const int n = horizontal ? img.width : img.height;
      const int lines = horizontal ? img.height : img.width;
      for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < n; ++i) {
          float best[4];
          // Starts from the value that any channel in 0 to 1 can replace or equal: 0 for a
          // maximum, 1 for a minimum.
          std::fill_n(best, 4, dilate ? 0.0f : 1.0f);
          // The window is cut at the image border, so pixels beyond it are not counted as
          // transparent and erosion does not eat inward from the layer's edge.
          for (int j = std::max(0, i - r); j <= std::min(n - 1, i + r); ++j) {
            const float* v = horizontal ? img.at(j, l) : img.at(l, j);
            for (int c = 0; c < 4; ++c) best[c] = dilate ? std::max(best[c], v[c]) : std::min(best[c], v[c]);
          }
          std::copy_n(best, 4, horizontal ? out.at(i, l) : out.at(l, i));
        }
      }
      img = std::move(out);
    };
    pass(rx, true);
    pass(ry, false);
  }

  const Filter& filter_;
  geom::Transform ctm_;
  PixelLayer& layer_;
  double scale_x_ = 1;
  double scale_y_ = 1;
  Box region_;
  // Null until run() has loaded the layer; input() dereferences it and so must not be called
  // earlier.
  std::unique_ptr<Image> source_;
  // Each stored image keeps the space it was computed in and is converted when it is read.
  std::map<std::string, Image> results_;
};

}  // namespace

// Filters the layer in place. On an error the layer's pixels are unchanged.
std::expected<void, std::string> apply_filter(const Filter& filter, const geom::Transform& ctm, PixelLayer& layer) {
  return FilterRun(filter, ctm, layer).run();
}

}  // namespace kav::raster
