// The render tree builder: the document root and its size, groups, nested
// viewports, `use` instances and shapes. Paint servers and effects are in
// svg_paint.cpp, the cascade in svg_styles.cpp.

#include "compiler/vector/svg/svg_reader.h"

#include <algorithm>
#include <cmath>

#include "compiler/support/text.h"
#include "compiler/vector/svg/svg_convert.h"

namespace kav::svg {
namespace {

// Elements that never paint where they stand: they are only referenced.
bool is_non_rendering(std::string_view name) {
  // The final test for the "fe" prefix covers the filter primitives, so they need no entries here.
  static constexpr std::string_view kNames[] = {
      "clipPath", "defs", "desc", "filter", "linearGradient", "marker", "mask", "metadata",
      "pattern", "radialGradient", "stop", "style", "symbol", "title"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames) || name.starts_with("fe");
}

bool is_shape(std::string_view name) {
  return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
         name == "polyline" || name == "polygon";
}

// The match is exact, including case. The caller turns an unknown name into Normal.
std::optional<BlendMode> blend_mode(std::string_view v) {
  static constexpr std::pair<std::string_view, BlendMode> kModes[] = {
      {"normal", BlendMode::Normal},         {"multiply", BlendMode::Multiply},
      {"screen", BlendMode::Screen},         {"overlay", BlendMode::Overlay},
      {"darken", BlendMode::Darken},         {"lighten", BlendMode::Lighten},
      {"color-dodge", BlendMode::ColorDodge}, {"color-burn", BlendMode::ColorBurn},
      {"hard-light", BlendMode::HardLight},  {"soft-light", BlendMode::SoftLight},
      {"difference", BlendMode::Difference}, {"exclusion", BlendMode::Exclusion},
      {"hue", BlendMode::Hue},               {"saturation", BlendMode::Saturation},
      {"color", BlendMode::Color},           {"luminosity", BlendMode::Luminosity}};
  for (const auto& [name, mode] : kModes) {
    if (v == name) return mode;
  }
  return std::nullopt;
}

// A missing side leaves the other unchanged. An empty Rect in its place would stretch the union to
// the origin.
std::optional<Rect> union_opt(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a) return b;
  if (!b) return a;
  return geom::rect_union(*a, *b);
}

}  // namespace

// ---- Shared helpers -------------------------------------------------------------

Transform bbox_transform(const Rect& bbox) {
  // Maps the unit square onto the box. For left 10, top 20, width 100 and height 40, the point
  // (0.5, 0.5) lands at (60, 40).
  return {bbox.width(), 0, 0, bbox.height(), bbox.left, bbox.top};
}

// Walks the whole subtree and brings each box into the group's space through the child's
// transform. The group's own transform is not applied. Groups without geometry contribute nothing.
std::optional<Rect> object_bounding_box(const Group& group) {
  std::optional<Rect> out;
  for (const Node& child : group.children) {
    if (const PathNode* p = child.path()) {
      out = union_opt(out, geom::transform_rect(p->bounding_box, p->transform));
    } else if (const Group* g = child.group()) {
      if (auto inner = object_bounding_box(*g)) out = union_opt(out, geom::transform_rect(*inner, g->transform));
    }
  }
  return out;
}

std::optional<Rect> stroke_bounding_box(const Group& group) {
  std::optional<Rect> out;
  for (const Node& child : group.children) {
    if (const PathNode* p = child.path()) {
      out = union_opt(out, geom::transform_rect(p->stroke_bounding_box.value_or(p->bounding_box), p->transform));
    } else if (const Group* g = child.group()) {
      // Reads the stored box instead of descending, so a child group must be finished before its
      // parent is measured. For a child with filters this is the union of the filter regions, as
      // set in element().
      std::optional<Rect> inner = g->layer_bounding_box;
      if (inner) out = union_opt(out, geom::transform_rect(*inner, g->transform));
    }
  }
  return out;
}

// Both counters go up even when a failure is already recorded, which keeps them balanced with the
// destructor. A limit is itself still allowed: with max_depth 3, the fourth level is refused.
// Callers must test failed() after constructing a step.
ExpansionStep::ExpansionStep(Converter& converter) : converter_(converter) {
  ++converter_.elements_;
  ++converter_.depth_;
  if (converter_.failed()) return;
  if (converter_.depth_ > converter_.limits_.max_depth) {
    converter_.refuse("SVG nests groups and use references deeper than " +
                      std::to_string(converter_.limits_.max_depth) + " levels; flatten the drawing");
  } else if (converter_.elements_ > converter_.limits_.max_elements) {
    converter_.refuse("SVG expands to more than " + std::to_string(converter_.limits_.max_elements) +
                      " elements through use references; simplify the drawing");
  }
}

// Only the depth is given back. The element count covers the whole conversion, so content repeated
// through references adds up until it reaches the limit.
ExpansionStep::~ExpansionStep() { --converter_.depth_; }

// ---- Converter ------------------------------------------------------------------

Converter::Converter(const XmlDocument& doc, const SvgReadOptions& options) : doc_(doc), limits_(options) {}

void Converter::refuse(std::string message) {
  // Later messages are dropped, since they may be mere consequences of the first.
  if (!failure_) failure_ = std::move(message);
}

bool Converter::is_svg_element(XmlNodeId node) const {
  const XmlNode& n = doc_.node(node);
  // Elements without a namespace are accepted too, so a document that omits the xmlns declaration
  // can still be read.
  return n.kind == XmlNodeKind::Element && (n.ns.empty() || n.ns == kSvgNamespace);
}

XmlNodeId Converter::element_by_href(XmlNodeId node) const {
  const XmlAttribute* a = doc_.attribute_ns(node, kXlinkNamespace, "href");
  // A plain href takes precedence over xlink:href. Only references within the document resolve: a
  // value that does not start with "#" gives kNoXmlNode.
  if (const XmlAttribute* plain = doc_.attribute(node, "href")) a = plain;
  if (!a || !a->value.starts_with("#")) return kNoXmlNode;
  auto it = ids_.find(std::string_view(a->value).substr(1));
  return it == ids_.end() ? kNoXmlNode : it->second;
}

XmlNodeId Converter::element_by_url(std::string_view value) const {
  value = trim_white_space(value);
  if (!value.starts_with("url(")) return kNoXmlNode;
  const std::size_t close = value.find(')');
  if (close == std::string_view::npos) return kNoXmlNode;
  // The text between the parentheses may be padded and quoted: for "url( '#a' ) red" the id is a.
  // What follows the parenthesis is ignored here and left to paint() and effects().
  std::string_view ref = trim_white_space(value.substr(4, close - 4));
  if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front()) {
    ref = ref.substr(1, ref.size() - 2);
  }
  if (!ref.starts_with("#")) return kNoXmlNode;
  auto it = ids_.find(ref.substr(1));
  return it == ids_.end() ? kNoXmlNode : it->second;
}

// Ids and style rules are gathered before any content is converted, because references may point
// forward and properties() caches what the cascade gives. The result is moved out at the end, so a
// converter is good for one run.
std::expected<SvgTree, std::string> Converter::run() {
  if (doc_.root == kNoXmlNode || !is_svg_element(doc_.root) || name(doc_.root) != "svg") {
    return std::unexpected("expected an SVG document root");
  }
  // Ids of elements and style sheets, in document order; the first id wins.
  std::size_t order = 0;
  for (XmlNodeId id = 0; id < doc_.nodes.size(); ++id) {
    const XmlNode& n = doc_.node(id);
    if (n.kind != XmlNodeKind::Element || !is_svg_element(id)) continue;
    // emplace() leaves an existing entry alone, which is what makes the first id win.
    if (const XmlAttribute* a = doc_.attribute(id, "id"); a && !a->value.empty()) ids_.emplace(a->value, id);
    if (n.name == "style") {
      const XmlAttribute* type = doc_.attribute(id, "type");
      if (type && type->value != "text/css") continue;
      // The running order carries on from sheet to sheet: after a sheet of three rules, the next
      // starts at 3, so positions stay comparable across sheets.
      std::vector<CssRule> rules = parse_css_rules(doc_.text_of(id), order);
      order += rules.size();
      for (CssRule& r : rules) rules_.push_back(std::move(r));
    }
  }
  sort_rules_by_specificity(rules_);

  const XmlNodeId root = doc_.root;
  const StyleFrame frame{root, nullptr, &properties(root)};
  Viewport vp;
  // A viewBox the author wrote but that cannot be read would silently change
  // the drawing's scale: refuse it instead of ignoring it.
  const XmlAttribute* view_box_attribute = doc_.attribute(root, "viewBox");
  const std::optional<ViewBox> view_box =
      view_box_attribute ? parse_view_box(view_box_attribute->value) : std::nullopt;
  if (view_box_attribute && !view_box) return std::unexpected(invalid_view_box(root, view_box_attribute->value));
  // Percentages are settled here and do not reach length(). With a viewBox 200 wide, a width of
  // "50%" gives 100. Without a viewBox the percentage itself is the size, so it gives 50. An
  // absent or unreadable attribute counts as 100%.
  auto size = [&](std::string_view attribute, float box) {
    const XmlAttribute* a = doc_.attribute(root, attribute);
    auto l = a ? parse_length(a->value) : std::optional<Length>{};
    if (!l) l = Length{100, LengthUnit::Percent};
    if (l->unit == LengthUnit::Percent) return view_box ? box * l->value / 100 : l->value;
    return length(frame, *l, Axis::Other, vp);
  };
  tree_.width = size("width", view_box ? view_box->width : 0);
  tree_.height = size("height", view_box ? view_box->height : 0);
  if (!(tree_.width > 0) || !(tree_.height > 0) || !std::isfinite(tree_.width) || !std::isfinite(tree_.height)) {
    return std::unexpected("SVG has an invalid size; give the root element a positive width and height or a viewBox");
  }
  Transform root_transform;
  if (view_box) {
    const XmlAttribute* aspect = doc_.attribute(root, "preserveAspectRatio");
    root_transform = view_box_transform(*view_box, parse_aspect_ratio(aspect ? aspect->value : ""), tree_.width,
                                        tree_.height);
    // From here on, percentages in the content refer to viewBox units, not to the output size.
    // Until now vp held the default 100 x 100.
    vp = {view_box->width, view_box->height};
  } else {
    vp = {tree_.width, tree_.height};
  }
  if (const std::string* t = property(frame, "transform", false); t && trim_white_space(*t) != "none") {
    auto parsed = parse_transform(*t);
    if (!parsed) return std::unexpected(location(root) + ": invalid SVG transform \"" + *t + "\"");
    // The viewBox mapping stays the inner factor, so the root's own transform acts on the already
    // scaled drawing.
    root_transform = concat(*parsed, root_transform);
  }
  if (!root_transform.is_finite()) return std::unexpected("SVG viewBox gives a transform out of range");

  Group& g = tree_.root;
  g.transform = g.abs_transform = root_transform;
  g.opacity = opacity_property(frame, "opacity", false);
  children(frame, g, vp);
  // Must follow children(), because the bounding box is taken from the converted content.
  if (!failed()) effects(frame, g, object_bounding_box(g), vp);
  if (failed()) return std::unexpected(*failure_);
  g.layer_bounding_box = stroke_bounding_box(g);
  return std::move(tree_);
}

void Converter::children(const StyleFrame& frame, Group& parent, const Viewport& vp) {
  for (XmlNodeId child : doc_.node(frame.node).children) {
    if (failed()) return;
    if (doc_.node(child).kind != XmlNodeKind::Element) continue;
    element(child, &frame, parent, vp);
  }
}

void Converter::element(XmlNodeId node, const StyleFrame* parent_frame, Group& parent, const Viewport& vp) {
  // Elements of other namespaces (editor data) are skipped with their content.
  if (!is_svg_element(node) || is_non_rendering(name(node))) return;
  const std::string_view tag = name(node);
  const bool container = tag == "g" || tag == "svg" || tag == "use";
  // Other elements, such as text, are left out with their content. They return before the step
  // below and so do not count towards the limits.
  if (!container && !is_shape(tag)) return;
  ExpansionStep step(*this);
  if (failed()) return;
  // Lives on the stack and is linked to by the frames of the children, so it must not be kept
  // after this call.
  const StyleFrame frame{node, parent_frame, &properties(node)};
  if (failed()) return;
  if (const std::string* display = property(frame, "display", false); display && *display == "none") return;

  Transform transform;
  if (const std::string* t = property(frame, "transform", false); t && trim_white_space(*t) != "none") {
    auto parsed = parse_transform(*t);
    if (!parsed) return refuse(location(node) + ": invalid SVG transform \"" + *t + "\"");
    transform = *parsed;
  }
  auto not_none = [&](std::string_view property_name) {
    const std::string* v = property(frame, property_name, false);
    return v && trim_white_space(*v) != "none";
  };
  // Clip path content is geometry only: opacity, blending, masks and filters do not apply.
  const float opacity = clip_mode_ ? 1 : opacity_property(frame, "opacity", false);
  BlendMode blend = BlendMode::Normal;
  if (const std::string* b = property(frame, "mix-blend-mode", false); b && !clip_mode_) {
    blend = blend_mode(*b).value_or(BlendMode::Normal);
  }
  const std::string* isolation = property(frame, "isolation", false);
  const bool isolate = !clip_mode_ && isolation && *isolation == "isolate";
  // A plain shape goes straight into the parent, which spares a group for each path. A property
  // that acts on a finished layer needs a group of its own to act on.
  const bool needs_group = container || opacity != 1 || not_none("clip-path") ||
                           (!clip_mode_ && (not_none("mask") || not_none("filter"))) ||
                           blend != BlendMode::Normal || isolate;

  auto group = std::make_shared<Group>();
  group->transform = needs_group ? transform : Transform{};
  group->abs_transform = concat(parent.abs_transform, group->transform);
  group->opacity = opacity;
  group->blend_mode = blend;
  group->isolate = isolate;
  if (container) {
    if (const XmlAttribute* id = doc_.attribute(node, "id")) group->id = id->value;
  }
  Group& target = needs_group ? *group : parent;
  // The transform goes either to the group or to the path, never to both, or it would apply twice.
  const Transform content = needs_group ? Transform{} : transform;

  if (tag == "g") {
    children(frame, *group, vp);
  } else if (tag == "svg" || tag == "use") {
    // Nested viewports and use instances live in nested_viewport().
    if (!nested(node, frame, *group, vp)) return;
  } else {
    add_path(frame, target, content, vp);
  }
  if (failed() || !needs_group) return;
  // The box is in the group's own space, without its transform, and can be taken only after the
  // content has been added. On false the finished group is dropped.
  if (!effects(frame, *group, object_bounding_box(*group), vp)) return;
  // An empty group with filters stays, since a filter such as feFlood can paint without source
  // content.
  if (group->children.empty() && group->filters.empty()) return;
  if (!group->filters.empty()) {
    std::optional<Rect> region;
    // Filter output is bounded by the filter regions, not by the content, so their union becomes
    // the layer box.
    for (const auto& f : group->filters) region = union_opt(region, f->rect);
    group->layer_bounding_box = region;
  } else {
    group->layer_bounding_box = stroke_bounding_box(*group);
  }
  parent.children.push_back(Node{group});
}

}  // namespace kav::svg
