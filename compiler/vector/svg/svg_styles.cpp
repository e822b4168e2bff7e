// The cascade and inheritance of SVG properties.
//
// Order, weakest first: presentation attributes, style-sheet rules (lower
// specificity first, then source order), the style attribute, important
// rules, important declarations of the style attribute. Specificity decides
// between rules whatever their order in the sheet, so the colour an author
// gave with `#id` is not lost to a later `.class` rule.

#include <algorithm>
#include <array>
#include <cmath>

#include "compiler/support/text.h"
#include "compiler/vector/svg/document_check.h"
#include "compiler/vector/svg/svg_convert.h"

namespace kav::svg {
namespace {

// Attributes that set a property; sorted for binary search.
constexpr std::array<std::string_view, 35> kPresentationAttributes{
    "clip-path",        "clip-rule",        "color",           "color-interpolation-filters",
    "display",          "fill",             "fill-opacity",    "fill-rule",
    "filter",           "flood-color",      "flood-opacity",   "font-size",
    "isolation",        "lighting-color",   "marker-end",      "marker-mid",
    "marker-start",     "mask",             "mask-type",       "mix-blend-mode",
    "opacity",          "overflow",         "paint-order",     "stop-color",
    "stop-opacity",     "stroke",           "stroke-dasharray", "stroke-dashoffset",
    "stroke-linecap",   "stroke-linejoin",  "stroke-miterlimit", "stroke-opacity",
    "stroke-width",     "transform",        "visibility",
};
// An entry added out of order stops the build here, because a binary search over an unsorted table
// can miss names that are in it.
static_assert(std::is_sorted(kPresentationAttributes.begin(), kPresentationAttributes.end()));

bool is_presentation_attribute(std::string_view name) {
  return std::binary_search(kPresentationAttributes.begin(), kPresentationAttributes.end(), name);
}

// The size that the resolution in font_size() starts from, before any frame has set one of its
// own.
constexpr float kDefaultFontSize = 12;

}  // namespace

// Builds a node's map on first request and hands out the cached one afterwards. Later writes
// overwrite earlier ones, so the steps run from weakest to strongest and must keep that order. The
// map sits behind a pointer, so a reference already returned survives a resize of cache_.
const PropertyMap& Converter::properties(XmlNodeId node) {
  if (cache_.size() < doc_.nodes.size()) cache_.resize(doc_.nodes.size());
  if (cache_[node]) return *cache_[node];
  auto map = std::make_unique<PropertyMap>();
  const XmlNode& n = doc_.node(node);
  for (const XmlAttribute& a : n.attributes) {
    // Attributes from foreign namespaces are passed over, so an editor's private "fill" cannot set
    // the SVG property.
    if ((a.ns.empty() || a.ns == kSvgNamespace) && is_presentation_attribute(a.name)) {
      (*map)[a.name] = a.value;
    }
  }
  // Important rule declarations are set aside while the sheet is walked and applied after the
  // normal style attribute. The pointers lead into rules_, which does not change during this call.
  std::vector<const CssDeclaration*> important;
  if (!rules_.empty()) {
    // The budget is shared by all nodes of this converter: 1000 elements against 200 rules cost
    // 200000 tests. Cached nodes return earlier and add nothing. Past the limit no rule is applied
    // to this node.
    selector_tests_ += rules_.size();
    if (selector_tests_ > limits_.max_selector_tests) {
      refuse("SVG style sheet is too large to apply (" + std::to_string(rules_.size()) +
             " rules); simplify the CSS");
    } else {
      // Nothing is sorted here. Precedence comes from rules_ already standing in cascade order, so
      // that a stronger rule is met later and overwrites the weaker one.
      for (const CssRule& rule : rules_) {
        if (!selector_matches(rule.selector, doc_, node)) continue;
        for (const CssDeclaration& d : rule.declarations) {
          if (d.important) important.push_back(&d);
          else (*map)[to_ascii_lowercase(d.name)] = d.value;
        }
      }
    }
  }
  std::vector<CssDeclaration> inline_declarations;
  if (const XmlAttribute* style = doc_.attribute(node, "style")) {
    inline_declarations = parse_css_declarations(style->value);
  }
  for (const CssDeclaration& d : inline_declarations) {
    if (!d.important) (*map)[to_ascii_lowercase(d.name)] = d.value;
  }
  // The list kept the order of the rules, so between two important declarations of one property
  // the stronger rule still wins.
  for (const CssDeclaration* d : important) (*map)[to_ascii_lowercase(d->name)] = d->value;
  for (const CssDeclaration& d : inline_declarations) {
    if (d.important) (*map)[to_ascii_lowercase(d.name)] = d.value;
  }
  cache_[node] = std::move(map);
  return *cache_[node];
}

// Walks towards the root until a frame gives a real value. A non-inherited property stops at the
// first frame without it, but the word "inherit" carries the search one frame up, where the same
// test applies again. Null means that nothing was set and the caller supplies the initial value.
// The result points into a frame's map.
const std::string* Converter::property(const StyleFrame& frame, std::string_view name,
                                       bool inherited) const {
  for (const StyleFrame* f = &frame; f != nullptr; f = f->parent) {
    auto it = f->properties->find(name);
    if (it != f->properties->end() && it->second != "inherit") return &it->second;
    const bool explicit_inherit = it != f->properties->end();
    if (!inherited && !explicit_inherit) return nullptr;
  }
  return nullptr;
}

// The whole value has to be a bare number: "4" gives 4, while "4px" gives the fallback just as an
// unset property does.
float Converter::number_property(const StyleFrame& frame, std::string_view name, bool inherited,
                                 float fallback) const {
  const std::string* value = property(frame, name, inherited);
  if (!value) return fallback;
  std::size_t pos = 0;
  auto number = read_number(*value, pos);
  if (!number || !trim_white_space(std::string_view(*value).substr(pos)).empty()) return fallback;
  return *number;
}

// Accepts a number or a percentage, so "50%" gives 0.5 and "1.5" is clamped to 1. An unset or
// malformed value counts as fully opaque.
float Converter::opacity_property(const StyleFrame& frame, std::string_view name, bool inherited) const {
  const std::string* value = property(frame, name, inherited);
  if (!value) return 1;
  std::size_t pos = 0;
  auto number = read_number(*value, pos);
  if (!number) return 1;
  const std::string_view rest = trim_white_space(std::string_view(*value).substr(pos));
  float v = *number;
  if (rest == "%") v /= 100;
  else if (!rest.empty()) return 1;
  return std::clamp(v, 0.0f, 1.0f);
}

float Converter::font_size(const StyleFrame& frame) const {
  // Relative sizes refer to the parent's size, so resolve from the top down.
  std::vector<const StyleFrame*> chain;
  for (const StyleFrame* f = &frame; f != nullptr; f = f->parent) chain.push_back(f);
  float size = kDefaultFontSize;
  // Sizes of 20px, 50% and 2em from the outermost frame inwards give 20, 10 and 20. A frame with
  // no font-size, or one that cannot be read as a length, keeps the size reached so far.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto found = (*it)->properties->find("font-size");
    if (found == (*it)->properties->end()) continue;
    auto l = parse_length(found->second);
    if (!l) continue;
    // The relative units must be settled here. Passing Em or Ex on to length() would call
    // font_size() for the same frame again and recurse without end. Percent is also handled before
    // the default, so the empty viewport passed there is not used as a base.
    switch (l->unit) {
      case LengthUnit::Percent: size = size * l->value / 100; break;
      case LengthUnit::Em: size = size * l->value; break;
      case LengthUnit::Ex: size = size * l->value / 2; break;
      default: size = length(**it, *l, Axis::Other, Viewport{});
    }
  }
  return size;
}

// Converts to pixels at 96 to the inch, so 1in, 2.54cm, 72pt and 6pc all give 96. An ex counts as
// half an em.
float Converter::length(const StyleFrame& frame, const Length& l, Axis axis, const Viewport& vp) const {
  switch (l.unit) {
    case LengthUnit::None:
    case LengthUnit::Px: return l.value;
    case LengthUnit::In: return l.value * 96.0f;
    case LengthUnit::Cm: return static_cast<float>(l.value * 96.0 / 2.54);
    case LengthUnit::Mm: return static_cast<float>(l.value * 96.0 / 25.4);
    case LengthUnit::Pt: return static_cast<float>(l.value * 4.0 / 3.0);
    case LengthUnit::Pc: return l.value * 16.0f;
    case LengthUnit::Em: return l.value * font_size(frame);
    case LengthUnit::Ex: return l.value * font_size(frame) / 2;
    // Lengths tied to neither axis use the diagonal divided by the square root of two. In a 300 x
    // 400 viewport that base is about 353.6, so 10% gives about 35.4.
    case LengthUnit::Percent: {
      double base = 0;
      if (axis == Axis::X) base = vp.width;
      else if (axis == Axis::Y) base = vp.height;
      else base = std::sqrt((static_cast<double>(vp.width) * vp.width + static_cast<double>(vp.height) * vp.height) / 2);
      return static_cast<float>(base * l.value / 100.0);
    }
  }
  return l.value;
}

// Reads the element's own attribute and does not consult the cascade. A missing attribute and an
// unreadable one both give the fallback.
float Converter::length_attribute(const StyleFrame& frame, std::string_view name, Axis axis,
                                  const Viewport& vp, float fallback) const {
  const XmlAttribute* a = doc_.attribute(frame.node, name);
  if (!a) return fallback;
  auto l = parse_length(a->value);
  if (!l) return fallback;
  return length(frame, *l, axis, vp);
}

std::string Converter::location(XmlNodeId node) const {
  return element_location(limits_.source_name, doc_, node);
}

std::string Converter::invalid_view_box(XmlNodeId node, std::string_view value) const {
  return location(node) + ": invalid SVG viewBox \"" + std::string(value) +
         "\"; give four finite numbers with a positive width and height";
}

}  // namespace kav::svg
