// Shapes as outlines, painted paths with their bounding boxes, nested
// viewports (svg, symbol) and use instances.

#include <algorithm>
#include <cmath>

#include "compiler/support/text.h"
#include "compiler/vector/svg/svg_convert.h"

namespace kav::svg {
namespace {

// Runs from the top edge round by the right, bottom and left sides. Radii must already be at most
// half of each side, or the straight edges would run backwards: with w = 10 and rx = 5 the top
// edge shrinks to length zero, and a larger rx would turn it round. A zero in either radius gives
// square corners.
void rect_outline(PathData& out, float x, float y, float w, float h, float rx, float ry) {
  if (rx <= 0 || ry <= 0) {
    out.move_to(x, y);
    out.line_to(x + w, y);
    out.line_to(x + w, y + h);
    out.line_to(x, y + h);
    out.close();
    return;
  }
  out.move_to(x + rx, y);
  out.line_to(x + w - rx, y);
  // append_arc is given its start point explicitly, so it must equal the point where the previous
  // command ended, here and in the three corners below.
  append_arc(out, x + w - rx, y, rx, ry, 0, false, true, x + w, y + ry);
  out.line_to(x + w, y + h - ry);
  append_arc(out, x + w, y + h - ry, rx, ry, 0, false, true, x + w - rx, y + h);
  out.line_to(x + rx, y + h);
  append_arc(out, x + rx, y + h, rx, ry, 0, false, true, x, y + h - ry);
  out.line_to(x, y + ry);
  append_arc(out, x, y + ry, rx, ry, 0, false, true, x + rx, y);
  out.close();
}

// Goes from the rightmost point through (cx, cy + ry), the leftmost point and (cx, cy - ry) back
// to the start. A single arc cannot do this, since an SVG arc whose two ends coincide draws
// nothing.
void ellipse_outline(PathData& out, float cx, float cy, float rx, float ry) {
  out.move_to(cx + rx, cy);
  append_arc(out, cx + rx, cy, rx, ry, 0, false, true, cx, cy + ry);
  append_arc(out, cx, cy + ry, rx, ry, 0, false, true, cx - rx, cy);
  append_arc(out, cx - rx, cy, rx, ry, 0, false, true, cx, cy - ry);
  append_arc(out, cx, cy - ry, rx, ry, 0, false, true, cx + rx, cy);
  out.close();
}

// An unknown keyword gives nullopt, which paints() turns into the butt cap; line_join works the
// same way with miter as its fallback.
std::optional<geom::LineCap> line_cap(std::string_view v) {
  if (v == "butt") return geom::LineCap::Butt;
  if (v == "round") return geom::LineCap::Round;
  if (v == "square") return geom::LineCap::Square;
  return std::nullopt;
}

std::optional<geom::LineJoin> line_join(std::string_view v) {
  // The arcs join is drawn as a plain miter.
  if (v == "miter" || v == "arcs") return geom::LineJoin::Miter;
  if (v == "miter-clip") return geom::LineJoin::MiterClip;
  if (v == "round") return geom::LineJoin::Round;
  if (v == "bevel") return geom::LineJoin::Bevel;
  return std::nullopt;
}

// Compares only the positions of the two words: "stroke" alone or "markers stroke" puts the stroke
// first, while "normal" contains neither word and keeps the fill first.
PaintOrder paint_order(std::string_view v) {
  const std::size_t fill = v.find("fill");
  const std::size_t stroke = v.find("stroke");
  if (stroke == std::string_view::npos) return PaintOrder::FillAndStroke;
  if (fill == std::string_view::npos || stroke < fill) return PaintOrder::StrokeAndFill;
  return PaintOrder::FillAndStroke;
}

// A missing overflow clips, as do hidden, scroll and unknown values; only visible and auto let
// content out of the viewport.
bool clips_overflow(const std::string* overflow) {
  return !overflow || (*overflow != "visible" && *overflow != "auto");
}

}  // namespace

// Gives nullopt both when there is nothing to draw and after a refusal, so the caller must test
// failed() to tell them apart. A tag not handled here yields an empty outline, which add_path
// drops.
std::optional<PathData> Converter::shape(const StyleFrame& frame, const Viewport& vp) {
  const XmlNodeId node = frame.node;
  const std::string_view tag = name(node);
  auto len = [&](std::string_view attr, Axis axis, float fallback = 0) {
    return length_attribute(frame, attr, axis, vp, fallback);
  };
  PathData out;
  if (tag == "path") {
    const XmlAttribute* d = doc_.attribute(node, "d");
    if (!d) return std::nullopt;
    auto parsed = parse_path_data(d->value);
    if (!parsed) {
      refuse(location(node) + ": " + parsed.error());
      return std::nullopt;
    }
    return std::move(*parsed);
  }
  if (tag == "rect") {
    const float w = len("width", Axis::X);
    const float h = len("height", Axis::Y);
    // Written as a negated test so that NaN is turned away together with zero and negative sizes.
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const bool has_rx = doc_.attribute(node, "rx") != nullptr;
    const bool has_ry = doc_.attribute(node, "ry") != nullptr;
    float rx = len("rx", Axis::X);
    float ry = len("ry", Axis::Y);
    // A lone radius is copied to the other axis before clamping, so each is then limited by its
    // own side: a 10 by 4 rect with only rx = 4 ends with rx = 4 and ry = 2.
    if (has_rx && !has_ry) ry = rx;
    if (has_ry && !has_rx) rx = ry;
    rx = std::clamp(rx, 0.0f, w / 2);
    ry = std::clamp(ry, 0.0f, h / 2);
    rect_outline(out, len("x", Axis::X), len("y", Axis::Y), w, h, rx, ry);
  } else if (tag == "circle" || tag == "ellipse") {
    float rx = 0;
    float ry = 0;
    if (tag == "circle") {
      rx = ry = len("r", Axis::Other);
    } else {
      const bool has_rx = doc_.attribute(node, "rx") != nullptr;
      const bool has_ry = doc_.attribute(node, "ry") != nullptr;
      rx = len("rx", Axis::X);
      ry = len("ry", Axis::Y);
      if (has_rx && !has_ry) ry = rx;
      if (has_ry && !has_rx) rx = ry;
    }
    if (!(rx > 0) || !(ry > 0)) return std::nullopt;
    ellipse_outline(out, len("cx", Axis::X), len("cy", Axis::Y), rx, ry);
  } else if (tag == "line") {
    out.move_to(len("x1", Axis::X), len("y1", Axis::Y));
    out.line_to(len("x2", Axis::X), len("y2", Axis::Y));
  } else if (tag == "polyline" || tag == "polygon") {
    const XmlAttribute* points = doc_.attribute(node, "points");
    if (!points) return std::nullopt;
    // A malformed list keeps the pairs read before the error, as SVG says.
    std::vector<float> numbers;
    std::size_t pos = 0;
    // The end of the list and a malformed number leave through the same break, because read_number
    // fails on both. pos moves on only after a number was read.
    while (true) {
      std::size_t p = pos;
      while (p < points->value.size() && (points->value[p] == ',' || std::string_view(" \t\r\n\f").find(points->value[p]) != std::string_view::npos)) ++p;
      auto v = read_number(points->value, p);
      if (!v) break;
      numbers.push_back(*v);
      pos = p;
    }
    // Two points are the least that make a line; anything shorter draws nothing.
    if (numbers.size() < 4) return std::nullopt;
    out.move_to(numbers[0], numbers[1]);
    // Testing i + 1 drops an odd last number: with seven numbers the loop runs for i = 2 and 4 and
    // stops at 6.
    for (std::size_t i = 2; i + 1 < numbers.size(); i += 2) out.line_to(numbers[i], numbers[i + 1]);
    if (tag == "polygon") out.close();
  }
  return out;
}

// Needs p.bounding_box to be set already, since paint servers may be measured against it. Leaves
// p.fill or p.stroke empty where nothing is painted, which add_path uses to decide whether the
// path is kept.
void Converter::paints(const StyleFrame& frame, PathNode& p, const Viewport& vp) {
  const std::string* fill_value = property(frame, "fill", true);
  float fill_opacity = opacity_property(frame, "fill-opacity", true);
  // A missing fill means black, unlike a missing stroke, which means none. paint() can change the
  // opacity it is handed, for example by the alpha of an rgba() colour, so fill_opacity is read
  // only after the call.
  if (auto paint_value = paint(frame, fill_value ? *fill_value : "black", p.bounding_box, fill_opacity, vp)) {
    const std::string* rule = property(frame, "fill-rule", true);
    p.fill = Fill{std::move(*paint_value), fill_opacity, rule && *rule == "evenodd"};
  }
  if (failed()) return;

  const std::string* stroke_value = property(frame, "stroke", true);
  float width = 1;
  // A width that does not parse leaves the default of 1 in place.
  if (const std::string* w = property(frame, "stroke-width", true)) {
    if (auto l = parse_length(*w)) width = length(frame, *l, Axis::Other, vp);
  }
  float stroke_opacity = opacity_property(frame, "stroke-opacity", true);
  if (stroke_value && width > 0 && std::isfinite(width)) {
    if (auto paint_value = paint(frame, *stroke_value, p.bounding_box, stroke_opacity, vp)) {
      Stroke s;
      s.paint = std::move(*paint_value);
      s.opacity = stroke_opacity;
      s.style.width = width;
      if (const std::string* v = property(frame, "stroke-linecap", true)) s.style.cap = line_cap(*v).value_or(geom::LineCap::Butt);
      if (const std::string* v = property(frame, "stroke-linejoin", true)) s.style.join = line_join(*v).value_or(geom::LineJoin::Miter);
      const float miter = number_property(frame, "stroke-miterlimit", true, 4);
      // A miter limit below 1 is not valid in SVG, so it is replaced by the default of 4.
      s.style.miter_limit = miter >= 1 ? miter : 4;
      if (const std::string* v = property(frame, "stroke-dasharray", true); v && trim_white_space(*v) != "none") {
        // A dash list that does not parse leaves dasharray empty, so the line is drawn solid
        // rather than the drawing refused.
        if (auto lengths = parse_length_list(*v)) {
          for (const Length& l : *lengths) s.dasharray.push_back(length(frame, l, Axis::Other, vp));
        }
      }
      if (const std::string* v = property(frame, "stroke-dashoffset", true)) {
        if (auto l = parse_length(*v)) s.dashoffset = length(frame, *l, Axis::Other, vp);
      }
      p.stroke = std::move(s);
    }
  }
}

// Attaches the node to the parent as the very last step, so a path that is refused or paints
// nothing never shows up in the tree. The parent's abs_transform must be final before this is
// called, because the absolute boxes are derived from it.
void Converter::add_path(const StyleFrame& frame, Group& parent, const Transform& transform, const Viewport& vp) {
  auto data = shape(frame, vp);
  if (failed() || !data || data->empty()) return;
  const XmlNodeId node = frame.node;
  auto bbox = geom::path_bounds(*data);
  if (!bbox) return refuse(location(node) + ": SVG path coordinates are out of range");

  auto node_path = std::make_shared<PathNode>();
  PathNode& p = *node_path;
  if (const XmlAttribute* id = doc_.attribute(node, "id")) p.id = id->value;
  // A hidden path still gets its paints and boxes and stays in the tree; only its flag differs.
  if (const std::string* v = property(frame, "visibility", true)) p.visible = *v != "hidden" && *v != "collapse";
  p.bounding_box = *bbox;

  // Inside a clip path only the covered area counts. The element's own paints are ignored, so
  // fill='none' still clips and strokes add nothing, and clip-rule takes the place of fill-rule.
  if (clip_mode_) {
    const std::string* rule = property(frame, "clip-rule", true);
    p.fill = Fill{Color{0, 0, 0}, 1, rule && *rule == "evenodd"};
  } else {
    paints(frame, p, vp);
  }
  if (failed() || (!p.fill && !p.stroke)) return;
  if (const std::string* v = property(frame, "paint-order", true)) p.paint_order = paint_order(*v);

  // data is empty after this move, so the local bounds had to be taken earlier.
  p.data = std::move(*data);
  p.transform = transform;
  p.abs_transform = concat(parent.abs_transform, transform);
  // The points are transformed and then measured, which keeps the box tight under rotation;
  // transforming the local box would give a larger one. Coordinates that overflow, such as 3e38
  // scaled by 10, end in the refusal below.
  auto abs_data = geom::transform_path(p.data, p.abs_transform);
  auto abs_box = abs_data ? geom::path_bounds(*abs_data) : std::nullopt;
  if (!abs_box) return refuse(location(node) + ": SVG geometry is out of range after its transforms");
  p.abs_bounding_box = *abs_box;
  if (p.stroke) {
    // The stroke is outlined in local coordinates and transformed afterwards, so an uneven scale
    // stretches the line width too. Dashes are not part of style, so the boxes are those of the
    // undashed stroke.
    auto outline = geom::stroke_path(p.data, p.stroke->style, 1);
    if (outline) {
      p.stroke_bounding_box = geom::path_bounds(*outline);
      if (auto abs_outline = geom::transform_path(*outline, p.abs_transform)) {
        p.abs_stroke_bounding_box = geom::path_bounds(*abs_outline);
      }
    }
    // A failure in outlining, transforming or measuring leaves one of the two boxes empty, so this
    // one test covers them all.
    if (!p.stroke_bounding_box || !p.abs_stroke_bounding_box) {
      return refuse(location(node) + ": SVG stroke is out of range after its transforms");
    }
  }
  parent.children.push_back(Node{std::move(node_path)});
}

// Builds up to two levels under group: a clip group, unless overflow lets content out, and within
// it an inner group that carries the viewBox mapping and the children. content supplies the styles
// and box the viewBox attributes; x, y, width and height are in the coordinates of group. If no
// child is drawn, nothing is attached.
void Converter::viewport(const StyleFrame& content, XmlNodeId box, float x, float y, float width, float height,
                         Group& group) {
  const XmlAttribute* vb_attr = doc_.attribute(box, "viewBox");
  const auto vb = vb_attr ? parse_view_box(vb_attr->value) : std::nullopt;
  // A missing viewBox is fine and keeps the plain shift; only one that is present but unreadable
  // is refused.
  if (vb_attr && !vb) return refuse(invalid_view_box(box, vb_attr->value));
  const XmlAttribute* aspect = doc_.attribute(box, "preserveAspectRatio");
  Transform inner_transform = Transform::translate(x, y);
  Viewport inner_vp{width, height};
  if (vb) {
    inner_transform = concat(inner_transform, view_box_transform(*vb, parse_aspect_ratio(aspect ? aspect->value : ""),
                                                                 width, height));
    // Percentages in the content resolve against the viewBox, not the outer size: with viewBox 0 0
    // 10 10 in a 20 by 20 viewport, 50% is 5 units, drawn 10 wide.
    inner_vp = {vb->width, vb->height};
  }
  Group* holder = &group;
  std::shared_ptr<Group> clip_group;
  if (clips_overflow(property(content, "overflow", false))) {
    clip_group = std::make_shared<Group>();
    // The clip group has no transform of its own, so the clip rectangle stays in the coordinates
    // of group and is not scaled by the viewBox mapping, which sits one level further in.
    clip_group->abs_transform = group.abs_transform;
    auto clip = std::make_shared<ClipPath>();
    clip->root = std::make_shared<Group>();
    auto rect = std::make_shared<PathNode>();
    rect_outline(rect->data, x, y, width, height, 0, 0);
    rect->fill = Fill{Color{0, 0, 0}, 1, false};
    rect->bounding_box = rect->abs_bounding_box = *geom::path_bounds(rect->data);
    clip->root->children.push_back(Node{rect});
    clip_group->clip_path = clip;
    tree_.clip_paths.push_back(clip);
    holder = clip_group.get();
  }
  auto inner = std::make_shared<Group>();
  inner->transform = inner_transform;
  inner->abs_transform = concat(holder->abs_transform, inner_transform);
  children(content, *inner, inner_vp);
  if (failed() || inner->children.empty()) return;
  inner->layer_bounding_box = stroke_bounding_box(*inner);
  holder->children.push_back(Node{inner});
  if (clip_group) {
    // Measured only now, since the box comes from the group's contents and inner has just been
    // attached.
    clip_group->layer_bounding_box = stroke_bounding_box(*clip_group);
    group.children.push_back(Node{clip_group});
  }
}

// Fills group for a nested svg or a use element. False means nothing to draw or a refusal, which
// failed() tells apart; true says only that nothing was refused, and group may still be empty.
bool Converter::nested(XmlNodeId node, const StyleFrame& frame, Group& group, const Viewport& vp) {
  auto len = [&](const StyleFrame& f, std::string_view attr, Axis axis, float fallback) {
    return length_attribute(f, attr, axis, vp, fallback);
  };
  if (name(node) == "svg") {
    // A missing width or height takes the full size of the enclosing viewport.
    const float w = len(frame, "width", Axis::X, vp.width);
    const float h = len(frame, "height", Axis::Y, vp.height);
    if (!(w > 0) || !(h > 0)) return false;
    viewport(frame, node, len(frame, "x", Axis::X, 0), len(frame, "y", Axis::Y, 0), w, h, group);
    return !failed();
  }

  // use: the referenced element is instantiated with the use element as its style parent.
  const XmlNodeId ref = element_by_href(node);
  // A reference that leads nowhere or to a foreign element draws nothing and is not an error.
  if (ref == kNoXmlNode || !is_svg_element(ref)) return false;
  // The stack finds loops that run through instances: if a uses b and b uses a, drawing a enters
  // b, then a again, and the second use of b is caught. The walk up the parents finds a use inside
  // its own target at once, and starts at the use itself so that a self-reference counts.
  bool cycle = std::find(use_stack_.begin(), use_stack_.end(), ref) != use_stack_.end();
  for (XmlNodeId a = node; a != kNoXmlNode && !cycle; a = doc_.node(a).parent) cycle = a == ref;
  if (cycle) {
    refuse(location(node) + ": use element refers to itself or to an element that contains it; remove the reference cycle");
    return false;
  }
  const float x = len(frame, "x", Axis::X, 0);
  const float y = len(frame, "y", Axis::Y, 0);
  // The shift is applied inside whatever transform the group already has, so under scale(2) an x
  // of 20 moves the content by 40. Both transforms must change together, because children compute
  // their absolute boxes from abs_transform.
  group.transform = concat(group.transform, Transform::translate(x, y));
  group.abs_transform = concat(group.abs_transform, Transform::translate(x, y));

  // Must be matched by the pop at the end; a return in between would leave ref on the stack and
  // make a later, harmless use of it look like a cycle.
  use_stack_.push_back(ref);
  const std::string_view ref_name = name(ref);
  if (ref_name == "symbol" || ref_name == "svg") {
    // This branch does not pass through element(), so it takes its own expansion step; failed() is
    // tested right after because that step may refuse.
    ExpansionStep step(*this);
    if (!failed()) {
      // The parent frame is that of the use element, so inherited properties come from there and
      // not from where the target is defined.
      const StyleFrame content{ref, &frame, &properties(ref)};
      // -1 marks a size the use element does not give. It then comes from the target if that is an
      // svg, and from the viewport if it is a symbol, whose own width and height are not read.
      float w = len(frame, "width", Axis::X, -1);
      float h = len(frame, "height", Axis::Y, -1);
      if (w < 0) w = ref_name == "svg" ? len(content, "width", Axis::X, vp.width) : vp.width;
      if (h < 0) h = ref_name == "svg" ? len(content, "height", Axis::Y, vp.height) : vp.height;
      const std::string* display = property(content, "display", false);
      if (w > 0 && h > 0 && !(display && *display == "none")) {
        // Only an svg target has a position of its own; a symbol starts at 0, since the x and y of
        // the use element are already in the group's transform.
        const float ox = ref_name == "svg" ? len(content, "x", Axis::X, 0) : 0;
        const float oy = ref_name == "svg" ? len(content, "y", Axis::Y, 0) : 0;
        viewport(content, ref, ox, oy, w, h, group);
      }
    }
  } else {
    element(ref, &frame, group, vp);
  }
  use_stack_.pop_back();
  return !failed();
}

}  // namespace kav::svg
