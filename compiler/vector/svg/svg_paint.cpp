// Paint servers (colours, gradients, patterns) and effects (clip paths,
// masks, filters). A reference to a missing or wrong element follows SVG:
// a paint falls back (or paints nothing), an effect keeps the element from
// being rendered.

#include <algorithm>
#include <cmath>

#include "compiler/support/text.h"
#include "compiler/vector/svg/svg_convert.h"

namespace kav::svg {
namespace {

// Limit on the length of an href chain, counting the starting element. A longer chain is cut
// without an error, so attributes and content beyond the limit are simply not found.
constexpr std::size_t kMaxHrefChain = 64;

bool is_gradient(std::string_view name) { return name == "linearGradient" || name == "radialGradient"; }

/// A coordinate of a paint server or effect: in bounding-box units a number
/// or percentage is a fraction; in user space a length.
struct UnitContext {
  // When set, coordinate() returns a bare fraction, and the caller must map it onto the bounding
  // box.
  bool object_units = false;
  // Borrowed, like the frame and viewport below. coordinate() dereferences them unchecked in user
  // space, so they must be set and outlive the context.
  const Converter* converter = nullptr;
  const StyleFrame* frame = nullptr;
  const Viewport* vp = nullptr;
};

// In object units "25%" and "0.25" both give 0.25, and a unit other than percent is dropped, so
// "3px" gives 3. In user space the length is resolved with the frame, axis and viewport. Text that
// does not parse gives no value, which leaves the default to the caller.
std::optional<float> coordinate(const UnitContext& c, std::string_view text, Axis axis) {
  auto l = parse_length(text);
  if (!l) return std::nullopt;
  if (c.object_units) return l->unit == LengthUnit::Percent ? l->value / 100 : l->value;
  return c.converter->length(*c.frame, *l, axis, *c.vp);
}

}  // namespace

std::vector<XmlNodeId> Converter::href_chain(XmlNodeId ref) const {
  std::vector<XmlNodeId> chain{ref};
  // Linear and radial gradients may borrow from each other, so they count as one family. For other
  // elements the linked name must equal that of `ref`.
  const bool gradient_family = is_gradient(name(ref));
  while (chain.size() < kMaxHrefChain) {
    const XmlNodeId next = element_by_href(chain.back());
    if (next == kNoXmlNode || !is_svg_element(next)) break;
    const bool same = gradient_family ? is_gradient(name(next)) : name(next) == name(ref);
    // Searching the chain ends cycles: for a linking to b and b back to a, the result is a, b.
    if (!same || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
  }
  return chain;
}

// An empty result means nothing is painted. `opacity` is multiplied rather than set, so the caller
// must pass an initialised value. With 0.5 passed in and a colour of alpha 0.5, it leaves as 0.25.
std::optional<Paint> Converter::paint(const StyleFrame& frame, std::string_view value, const Rect& bbox,
                                      float& opacity, const Viewport& vp) {
  value = trim_white_space(value);
  if (value == "none" || value.starts_with("context-")) return std::nullopt;
  if (value.starts_with("url(")) {
    const XmlNodeId ref = element_by_url(value);
    // A reference that reaches a paint server is final: when gradient() or pattern() returns
    // nothing, the fallback after the url() is not tried.
    if (ref != kNoXmlNode && is_svg_element(ref)) {
      if (is_gradient(name(ref))) return gradient(ref, bbox, opacity, vp);
      if (name(ref) == "pattern") return pattern(ref, bbox, vp);
    }
    const std::size_t close = value.find(')');
    // For "url(#a) red" the fallback is "red". Without a closing parenthesis it is empty and
    // nothing is painted. Each recursion removes one url(), so a list of broken references comes
    // to an end.
    const std::string_view fallback = trim_white_space(value.substr(close == std::string_view::npos ? value.size() : close + 1));
    if (fallback.empty()) return std::nullopt;
    return paint(frame, fallback, bbox, opacity, vp);
  }
  std::optional<ColorValue> color;
  if (eq_ignore_ascii_case(value, "currentColor")) {
    const std::string* current = property(frame, "color", true);
    color = current ? parse_color(*current) : std::nullopt;
    // A missing or unreadable `color` becomes the default ColorValue, so currentColor still yields
    // a paint, whereas an unreadable plain colour yields none.
    if (!color) color = ColorValue{};
  } else {
    color = parse_color(value);
  }
  if (!color) return std::nullopt;
  opacity *= color->alpha;
  return Paint{color->color};
}

std::optional<Paint> Converter::gradient(XmlNodeId ref, const Rect& bbox, float& opacity, const Viewport& vp) {
  const std::vector<XmlNodeId> chain = href_chain(ref);
  // The nearest element of the chain that carries the attribute wins, even if its value turns out
  // to be malformed. The pointer refers into the document, so nothing is copied.
  auto attribute = [&](std::string_view attr) -> const std::string* {
    for (XmlNodeId id : chain) {
      if (const XmlAttribute* a = doc_.attribute(id, attr)) return &a->value;
    }
    return nullptr;
  };
  std::vector<GradientStop> stops;
  // Stops are not merged along the chain: the first element that has at least one stop supplies
  // the whole list.
  for (XmlNodeId id : chain) {
    for (XmlNodeId child : doc_.node(id).children) {
      if (!is_svg_element(child) || name(child) != "stop") continue;
      const StyleFrame stop_frame{child, nullptr, &properties(child)};
      GradientStop stop;
      if (const XmlAttribute* o = doc_.attribute(child, "offset")) {
        if (auto l = parse_length(o->value)) stop.offset = l->unit == LengthUnit::Percent ? l->value / 100 : l->value;
      }
      stop.offset = std::clamp(stop.offset, 0.0f, 1.0f);
      // Offsets may not run backwards: stops at 0.6 and 0.4 become 0.6 and 0.6, which gives a hard
      // colour edge there.
      if (!stops.empty()) stop.offset = std::max(stop.offset, stops.back().offset);
      ColorValue color;
      if (const std::string* c = property(stop_frame, "stop-color", false)) {
        if (eq_ignore_ascii_case(trim_white_space(*c), "currentColor")) {
          const std::string* current = property(stop_frame, "color", true);
          color = current ? parse_color(*current).value_or(ColorValue{}) : ColorValue{};
        } else {
          color = parse_color(*c).value_or(ColorValue{});
        }
      }
      stop.color = color.color;
      // The colour's own alpha and stop-opacity combine: 0.5 and 0.5 give 0.25.
      stop.opacity = opacity_property(stop_frame, "stop-opacity", false) * color.alpha;
      stops.push_back(stop);
    }
    if (!stops.empty()) break;
  }
  if (failed() || stops.empty()) return std::nullopt;
  // One stop amounts to a solid colour. This is decided before the bounding box check, so such a
  // gradient still paints a shape of zero width or height.
  if (stops.size() == 1) {
    opacity *= stops[0].opacity;
    return Paint{stops[0].color};
  }
  const std::string* units = attribute("gradientUnits");
  const bool object_units = !units || *units != "userSpaceOnUse";
  // A box without extent, such as that of a horizontal line, would make bbox_transform()
  // impossible to invert. The negated comparison rejects NaN as well.
  if (object_units && (!(bbox.width() > 0) || !(bbox.height() > 0))) return std::nullopt;
  Transform transform;
  if (const std::string* t = attribute("gradientTransform")) transform = parse_transform(*t).value_or(Transform{});
  // The geometry stays in fractions and the box mapping goes into the transform. gradientTransform
  // is the inner factor, so it acts in the unit square before the box stretches it.
  if (object_units) transform = concat(bbox_transform(bbox), transform);
  SpreadMethod spread = SpreadMethod::Pad;
  if (const std::string* s = attribute("spreadMethod")) {
    if (*s == "reflect") spread = SpreadMethod::Reflect;
    else if (*s == "repeat") spread = SpreadMethod::Repeat;
  }
  const StyleFrame frame{ref, nullptr, &properties(ref)};
  const UnitContext units_context{object_units, this, &frame, &vp};
  // An absent attribute and an unreadable one both take the fallback. Defaults are written as
  // percentages so that one text serves both unit systems: "100%" is 1 in object units and a
  // viewport length in user space.
  auto value = [&](std::string_view attr, std::string_view fallback, Axis axis) {
    const std::string* text = attribute(attr);
    auto v = text ? coordinate(units_context, *text, axis) : std::nullopt;
    return v.value_or(coordinate(units_context, fallback, axis).value_or(0));
  };
  // The type comes from `ref` itself, not from the elements it links to, so a linear gradient that
  // borrows the stops of a radial one stays linear.
  if (name(ref) == "linearGradient") {
    auto g = std::make_shared<LinearGradient>();
    g->x1 = value("x1", "0%", Axis::X);
    g->y1 = value("y1", "0%", Axis::Y);
    g->x2 = value("x2", "100%", Axis::X);
    g->y2 = value("y2", "0%", Axis::Y);
    g->id = doc_.attribute(ref, "id") ? doc_.attribute(ref, "id")->value : "";
    g->transform = transform;
    g->spread = spread;
    g->stops = std::move(stops);
    return Paint{g};
  }
  auto g = std::make_shared<RadialGradient>();
  g->cx = value("cx", "50%", Axis::X);
  g->cy = value("cy", "50%", Axis::Y);
  g->r = value("r", "50%", Axis::Other);
  const std::string* fx = attribute("fx");
  const std::string* fy = attribute("fy");
  // The focal point follows the resolved centre unless the chain sets it: with cx at 0.3 and no
  // fx, fx is 0.3 too, not 0.5.
  g->fx = fx ? value("fx", "50%", Axis::X) : g->cx;
  g->fy = fy ? value("fy", "50%", Axis::Y) : g->cy;
  g->fr = value("fr", "0%", Axis::Other);
  if (!(g->r > 0)) {
    // A zero radius paints the last stop's colour.
    opacity *= stops.back().opacity;
    return Paint{stops.back().color};
  }
  g->id = doc_.attribute(ref, "id") ? doc_.attribute(ref, "id")->value : "";
  g->transform = transform;
  g->spread = spread;
  // The stops are moved only here because the zero radius case above still reads the last one.
  g->stops = std::move(stops);
  return Paint{g};
}

std::optional<Paint> Converter::pattern(XmlNodeId ref, const Rect& bbox, const Viewport& vp) {
  // use_stack_ holds the elements whose content is being converted. clip_path() and mask() push to
  // it too, so a cycle through mixed kinds, such as a mask filled with a pattern that uses the
  // mask, is also found. Unlike a broken reference, a cycle refuses the whole document.
  if (std::find(use_stack_.begin(), use_stack_.end(), ref) != use_stack_.end()) {
    refuse(location(ref) + ": pattern is used inside its own content; remove the reference cycle");
    return std::nullopt;
  }
  const std::vector<XmlNodeId> chain = href_chain(ref);
  auto attribute = [&](std::string_view attr) -> const std::string* {
    for (XmlNodeId id : chain) {
      if (const XmlAttribute* a = doc_.attribute(id, attr)) return &a->value;
    }
    return nullptr;
  };
  const std::string* units = attribute("patternUnits");
  const bool object_units = !units || *units != "userSpaceOnUse";
  const std::string* content_units = attribute("patternContentUnits");
  const bool object_content = content_units && *content_units == "objectBoundingBox";
  if ((object_units || object_content) && (!(bbox.width() > 0) || !(bbox.height() > 0))) return std::nullopt;
  const StyleFrame frame{ref, nullptr, &properties(ref)};
  const UnitContext context{object_units, this, &frame, &vp};
  // A missing or unreadable attribute counts as 0, so a pattern without a width or height is
  // rejected by the size check below.
  auto value = [&](std::string_view attr, Axis axis) {
    const std::string* text = attribute(attr);
    return text ? coordinate(context, *text, axis).value_or(0) : 0.0f;
  };
  Rect rect{value("x", Axis::X), value("y", Axis::Y), 0, 0};
  float w = value("width", Axis::X);
  float h = value("height", Axis::Y);
  // Position and size scale differently, because only the position is offset by the box. For a box
  // with left 20 and width 100, x of 0.1 becomes 30 and a width of 0.25 becomes 25.
  if (object_units) {
    rect.left = bbox.left + rect.left * bbox.width();
    rect.top = bbox.top + rect.top * bbox.height();
    w *= bbox.width();
    h *= bbox.height();
  }
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;

  XmlNodeId content = kNoXmlNode;
  // Content comes whole from the first element of the chain with an element child. Text or
  // comments alone do not count, so the search then goes on to the next link.
  for (XmlNodeId id : chain) {
    for (XmlNodeId child : doc_.node(id).children) {
      if (doc_.node(child).kind == XmlNodeKind::Element) content = id;
    }
    if (content != kNoXmlNode) break;
  }
  if (content == kNoXmlNode) return std::nullopt;

  // Content coordinates start at the tile's corner, not at the origin of the user space.
  Transform content_transform = Transform::translate(rect.left, rect.top);
  Viewport content_vp = vp;
  const std::string* vb_text = attribute("viewBox");
  // A readable viewBox takes precedence over patternContentUnits, so the bounding box scale is
  // applied only without one. Percentages in the content then refer to the viewBox: with "0 0 20
  // 10", a width of 50% is 10.
  if (auto vb = vb_text ? parse_view_box(*vb_text) : std::nullopt) {
    const std::string* aspect = attribute("preserveAspectRatio");
    content_transform = concat(content_transform, view_box_transform(*vb, parse_aspect_ratio(aspect ? *aspect : ""), w, h));
    content_vp = {vb->width, vb->height};
  } else if (object_content) {
    content_transform = concat(content_transform, Transform::scale(bbox.width(), bbox.height()));
  }
  auto p = std::make_shared<Pattern>();
  if (const XmlAttribute* id = doc_.attribute(ref, "id")) p->id = id->value;
  if (const std::string* t = attribute("patternTransform")) p->transform = parse_transform(*t).value_or(Transform{});
  p->rect = rect;
  p->root = std::make_shared<Group>();
  // The content's absolute transforms start afresh here and do not include the transform of the
  // shape being painted.
  p->root->transform = p->root->abs_transform = content_transform;
  // Keep the push and the pop paired, with no return between them. An entry left behind would make
  // the next use of this pattern look like a cycle.
  use_stack_.push_back(ref);
  {
    // Counts as one nesting level, so patterns inside patterns run into the depth limit. The
    // constructor may record a failure itself, hence the test before children().
    ExpansionStep step(*this);
    const StyleFrame content_frame{content, nullptr, &properties(content)};
    if (!failed()) children(content_frame, *p->root, content_vp);
  }
  use_stack_.pop_back();
  if (failed() || p->root->children.empty()) return std::nullopt;
  p->root->layer_bounding_box = stroke_bounding_box(*p->root);
  // Added only once complete, so patterns used by the content stand before this one. Each call
  // builds a new Pattern, because the result depends on the bounding box of the painted shape.
  tree_.patterns.push_back(p);
  return Paint{p};
}

// Handles clip-path, then mask, then filter, and stops at the first that cannot be resolved. False
// can therefore leave `group` partly filled, for example with a clip path but no mask.
bool Converter::effects(const StyleFrame& frame, Group& group, const std::optional<Rect>& bbox, const Viewport& vp) {
  // The result has two levels: an empty optional means the property is absent or "none", while a
  // contained kNoXmlNode means that a value is present but leads to no element.
  auto reference = [&](std::string_view property_name) -> std::optional<XmlNodeId> {
    const std::string* v = property(frame, property_name, false);
    if (!v || trim_white_space(*v) == "none") return std::nullopt;
    return element_by_url(*v);
  };
  if (auto ref = reference("clip-path")) {
    if (*ref == kNoXmlNode || name(*ref) != "clipPath") return false;
    group.clip_path = clip_path(*ref, bbox, vp);
    if (!group.clip_path) return false;
  }
  // The test stands after clip-path because content of a clip path may itself be clipped, while
  // masks and filters have no effect on pure geometry.
  if (clip_mode_) return !failed();
  if (auto ref = reference("mask")) {
    if (*ref == kNoXmlNode || name(*ref) != "mask") return false;
    group.mask = mask(*ref, bbox, vp);
    if (!group.mask) return false;
  }
  if (const std::string* v = property(frame, "filter", false); v && trim_white_space(*v) != "none") {
    std::string_view rest = trim_white_space(*v);
    // Filters are kept in the order listed: "url(#a) url(#b)" gives a, then b. At anything other
    // than url() the loop ends, keeping the filters found so far and ignoring the rest of the
    // list.
    while (!rest.empty()) {
      if (!rest.starts_with("url(")) break;  // CSS filter functions are not applied
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) return false;
      const XmlNodeId ref = element_by_url(rest.substr(0, close + 1));
      if (ref == kNoXmlNode || name(ref) != "filter") return false;
      auto f = filter(ref, bbox, vp);
      if (!f) return false;
      group.filters.push_back(std::move(f));
      rest = trim_white_space(rest.substr(close + 1));
    }
  }
  return !failed();
}

// Null means that the clipped element must not be rendered. That covers a failure recorded while
// converting the content as well as a missing box.
std::shared_ptr<ClipPath> Converter::clip_path(XmlNodeId ref, const std::optional<Rect>& bbox, const Viewport& vp) {
  if (std::find(use_stack_.begin(), use_stack_.end(), ref) != use_stack_.end()) {
    refuse(location(ref) + ": clip path is used inside itself; remove the reference cycle");
    return nullptr;
  }
  const std::vector<XmlNodeId> chain{ref};
  const XmlAttribute* units = doc_.attribute(ref, "clipPathUnits");
  const bool object_units = units && units->value == "objectBoundingBox";
  // The box is needed only for objectBoundingBox units. In user space a clip path works without
  // one.
  if (object_units && (!bbox || !(bbox->width() > 0) || !(bbox->height() > 0))) return nullptr;
  auto clip = std::make_shared<ClipPath>();
  if (const XmlAttribute* id = doc_.attribute(ref, "id")) clip->id = id->value;
  const StyleFrame frame{ref, nullptr, &properties(ref)};
  if (const std::string* t = property(frame, "transform", false)) clip->transform = parse_transform(*t).value_or(Transform{});
  // The box mapping is the inner factor: content goes from fractions to user space first, and the
  // clip path's own transform acts on the result.
  if (object_units) clip->transform = concat(clip->transform, bbox_transform(*bbox));
  clip->root = std::make_shared<Group>();
  use_stack_.push_back(ref);
  // The old value is saved because clip paths nest: after an inner clip path the mode must still
  // be on for the rest of the outer content.
  const bool saved = clip_mode_;
  clip_mode_ = true;
  {
    ExpansionStep step(*this);
    if (!failed()) children(frame, *clip->root, vp);
    if (!failed()) {
      // A clip path may itself be clipped.
      Group holder;
      // With clip_mode_ set, effects() goes no further than clip-path, so the holder can receive
      // nothing else.
      if (effects(frame, holder, bbox, vp)) clip->clip_path = holder.clip_path;
    }
  }
  clip_mode_ = saved;
  use_stack_.pop_back();
  if (failed()) return nullptr;
  clip->root->layer_bounding_box = stroke_bounding_box(*clip->root);
  tree_.clip_paths.push_back(clip);
  return clip;
}

// Reached only outside clip mode, since effects() returns before masks there, so the content is
// converted with its paints and opacity. Null keeps the masked element from being rendered.
std::shared_ptr<Mask> Converter::mask(XmlNodeId ref, const std::optional<Rect>& bbox, const Viewport& vp) {
  if (std::find(use_stack_.begin(), use_stack_.end(), ref) != use_stack_.end()) {
    refuse(location(ref) + ": mask is used inside itself; remove the reference cycle");
    return nullptr;
  }
  const XmlAttribute* units = doc_.attribute(ref, "maskUnits");
  const bool object_units = !units || units->value != "userSpaceOnUse";
  const XmlAttribute* content_units = doc_.attribute(ref, "maskContentUnits");
  const bool object_content = content_units && content_units->value == "objectBoundingBox";
  if ((object_units || object_content) && (!bbox || !(bbox->width() > 0) || !(bbox->height() > 0))) return nullptr;
  const StyleFrame frame{ref, nullptr, &properties(ref)};
  const UnitContext context{object_units, this, &frame, &vp};
  auto value = [&](std::string_view attr, std::string_view fallback, Axis axis) {
    const XmlAttribute* a = doc_.attribute(ref, attr);
    auto v = a ? coordinate(context, a->value, axis) : std::nullopt;
    return v.value_or(coordinate(context, fallback, axis).value_or(0));
  };
  // The defaults extend the box by a tenth on each side. For a box with left 10 and width 200, x
  // becomes 10 - 20 = -10 and the width 240, so the region ends at 230.
  float x = value("x", "-10%", Axis::X);
  float y = value("y", "-10%", Axis::Y);
  float w = value("width", "120%", Axis::X);
  float h = value("height", "120%", Axis::Y);
  if (object_units) {
    x = bbox->left + x * bbox->width();
    y = bbox->top + y * bbox->height();
    w *= bbox->width();
    h *= bbox->height();
  }
  auto rect = geom::make_rect(x, y, x + w, y + h);
  if (!rect || !(w > 0) || !(h > 0)) return nullptr;
  auto m = std::make_shared<Mask>();
  if (const XmlAttribute* id = doc_.attribute(ref, "id")) m->id = id->value;
  m->rect = *rect;
  if (const std::string* type = property(frame, "mask-type", false); type && *type == "alpha") m->kind = MaskKind::Alpha;
  m->root = std::make_shared<Group>();
  // Independent of maskUnits, which governs only the region: the content can be in fractions of
  // the box while the region is in user space, and the reverse.
  if (object_content) m->root->transform = m->root->abs_transform = bbox_transform(*bbox);
  use_stack_.push_back(ref);
  {
    ExpansionStep step(*this);
    if (!failed()) children(frame, *m->root, vp);
    if (!failed()) {
      Group holder;
      if (effects(frame, holder, bbox, vp)) m->mask = holder.mask;
    }
  }
  use_stack_.pop_back();
  if (failed()) return nullptr;
  m->root->layer_bounding_box = stroke_bounding_box(*m->root);
  tree_.masks.push_back(m);
  return m;
}

// Needs no cycle check through use_stack_: primitives are recorded with their attributes as text,
// and no reference in them is followed here.
std::shared_ptr<Filter> Converter::filter(XmlNodeId ref, const std::optional<Rect>& bbox, const Viewport& vp) {
  const XmlAttribute* units = doc_.attribute(ref, "filterUnits");
  const bool object_units = !units || units->value != "userSpaceOnUse";
  const XmlAttribute* primitive_units = doc_.attribute(ref, "primitiveUnits");
  const bool object_primitives = primitive_units && primitive_units->value == "objectBoundingBox";
  if ((object_units || object_primitives) && (!bbox || !(bbox->width() > 0) || !(bbox->height() > 0))) {
    return nullptr;
  }
  const StyleFrame frame{ref, nullptr, &properties(ref)};
  // Serves both the filter region and the primitive subregions. `fractions` may be true only after
  // the box check above, because the box is dereferenced without another test.
  auto region_of = [&](XmlNodeId node, bool fractions, const Rect& fallback, bool is_filter) -> std::optional<Rect> {
    const UnitContext context{fractions, this, &frame, &vp};
    auto value = [&](std::string_view attr, Axis axis) -> std::optional<float> {
      const XmlAttribute* a = doc_.attribute(node, attr);
      return a ? coordinate(context, a->value, axis) : std::nullopt;
    };
    auto x = value("x", Axis::X);
    auto y = value("y", Axis::Y);
    auto w = value("width", Axis::X);
    auto h = value("height", Axis::Y);
    // Only the filter element has these defaults. A primitive leaves the values unset and takes
    // them one by one from `fallback`.
    if (is_filter) {
      if (!x) x = fractions ? -0.1f : coordinate(context, "-10%", Axis::X);
      if (!y) y = fractions ? -0.1f : coordinate(context, "-10%", Axis::Y);
      if (!w) w = fractions ? 1.2f : coordinate(context, "120%", Axis::X);
      if (!h) h = fractions ? 1.2f : coordinate(context, "120%", Axis::Y);
    }
    float rx = fallback.left, ry = fallback.top, rw = fallback.width(), rh = fallback.height();
    // Each side is replaced on its own. For a box with left 10 and width 100, a primitive with
    // only x set to 0.5 starts at 60 and keeps the width of the filter region.
    if (fractions) {
      if (x) rx = bbox->left + *x * bbox->width();
      if (y) ry = bbox->top + *y * bbox->height();
      if (w) rw = *w * bbox->width();
      if (h) rh = *h * bbox->height();
    } else {
      if (x) rx = *x;
      if (y) ry = *y;
      if (w) rw = *w;
      if (h) rh = *h;
    }
    if (!(rw > 0) || !(rh > 0)) return std::nullopt;
    return geom::make_rect(rx, ry, rx + rw, ry + rh);
  };
  auto region = region_of(ref, object_units, Rect{}, true);
  if (!region) return nullptr;
  auto f = std::make_shared<Filter>();
  if (const XmlAttribute* id = doc_.attribute(ref, "id")) f->id = id->value;
  f->rect = *region;
  f->primitive_object_units = object_primitives;
  // Without an object box, possible only when both unit settings are user space, the filter region
  // stands in for it.
  f->object_box = bbox.value_or(*region);
  static constexpr std::string_view kProperties[] = {"flood-color", "flood-opacity", "lighting-color",
                                                     "color-interpolation-filters"};
  auto read_primitive = [&](XmlNodeId node) {
    FilterPrimitive p;
    p.kind = std::string(name(node));
    // Attributes of foreign namespaces are dropped. The prefix on the XLink ones keeps
    // "xlink:href" apart from a plain "href".
    for (const XmlAttribute& a : doc_.node(node).attributes) {
      if (a.ns.empty()) p.attributes[a.name] = a.value;
      else if (a.ns == kXlinkNamespace) p.attributes["xlink:" + a.name] = a.value;
    }
    // Runs after the attribute loop so that the cascaded value replaces a plain attribute of the
    // same name.
    const PropertyMap& props = properties(node);
    for (std::string_view key : kProperties) {
      if (auto it = props.find(key); it != props.end()) p.attributes[std::string(key)] = it->second;
    }
    return p;
  };
  for (XmlNodeId child : doc_.node(ref).children) {
    if (!is_svg_element(child) || !name(child).starts_with("fe")) continue;
    // Released at the end of each round, so sibling primitives do not add up in depth, though each
    // still counts towards the element total.
    ExpansionStep step(*this);
    if (failed()) return nullptr;
    FilterPrimitive p = read_primitive(child);
    // Goes one level down, for elements such as feMergeNode, which carry parameters of their
    // parent primitive.
    for (XmlNodeId sub : doc_.node(child).children) {
      if (is_svg_element(sub)) p.children.push_back(read_primitive(sub));
    }
    // A subregion with no positive size falls back to the whole filter region instead of voiding
    // the filter.
    p.subregion = region_of(child, object_primitives, f->rect, false).value_or(f->rect);
    f->primitives.push_back(std::move(p));
  }
  tree_.filters.push_back(f);
  return f;
}

}  // namespace kav::svg
