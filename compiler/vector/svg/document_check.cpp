// The document pass: one walk over the XML elements in document order; the
// first refusal ends it. Editor data in other namespaces and everything
// inside `metadata` is skipped unread.

#include "compiler/vector/svg/document_check.h"

#include <algorithm>
#include <set>

#include "compiler/support/text.h"
#include "compiler/vector/svg/css.h"

namespace kav::svg {
namespace {

constexpr std::string_view kRasterAdvice =
    "use an Image with svg_mode: \"raster\" to bake static artwork at fixed w/h, or simplify to "
    "solid paths for vector morphing/tint";
constexpr std::string_view kPlainPathAdvice =
    "export a self-contained plain-path SVG or use a PNG for this decoration";

// Accepted in both modes. The comparison is exact, so "clipPath" passes and "clippath" is refused.
constexpr std::string_view kBothModes[] = {
    "g",      "svg",    "use",    "path",   "rect",    "line",    "defs",     "desc",
    "stop",   "title",  "style",  "circle", "symbol",  "marker",  "ellipse",  "polygon",
    "polyline", "clipPath", "linearGradient", "radialGradient"};

// Accepted in Permissive on top of kBothModes; Strict refuses each of these.
constexpr std::string_view kPermissiveOnly[] = {
    "mask",           "filter",           "pattern",            "feBlend",
    "feColorMatrix",  "feComponentTransfer", "feComposite",     "feConvolveMatrix",
    "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feDropShadow",
    "feFlood",        "feFuncA",          "feFuncB",            "feFuncG",
    "feFuncR",        "feGaussianBlur",   "feMerge",            "feMergeNode",
    "feMorphology",   "feOffset",         "fePointLight",       "feSpecularLighting",
    "feSpotLight",    "feTile",           "feTurbulence"};

// N is deduced from the array, so a name can be added to a list without updating a count.
template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Called only for an element already refused. The raster advice is tied to Strict because
// Permissive accepts mask and filter; pattern and the fe* primitives fall through to the
// plain-path advice.
std::string_view element_advice(std::string_view name, SvgCheckMode mode) {
  if (name == "set" || name == "animate" || name == "animateTransform") {
    return "export a static SVG and drive motion with KAV property animations";
  }
  if (name == "text" || name == "tspan") return "convert text to paths in the editor, or use a KAV Label";
  if (name == "image") return "export this decoration as a PNG and use a separate KAV Image";
  if (mode == SvgCheckMode::Strict && (name == "mask" || name == "filter")) return kRasterAdvice;
  return kPlainPathAdvice;
}

// An empty namespace counts as SVG, so a file without an xmlns declaration is still checked in
// full.
bool in_svg_space(const XmlNode& n) { return n.ns.empty() || n.ns == kSvgNamespace; }

// Attributes in a namespace outside this set are editor data: ed:onload passes, while an
// unprefixed onload is refused.
bool checked_attribute_namespace(std::string_view ns) {
  return ns.empty() || ns == kXmlNamespace || ns == kXlinkNamespace || ns == kSvgNamespace;
}

// Both sides ignore case, as CSS does for property names and keywords; "none" asks for no effect
// and is let through.
bool is_vector_effect(const CssDeclaration& d) {
  return eq_ignore_ascii_case(d.name, "vector-effect") && !eq_ignore_ascii_case(d.value, "none");
}

// State for one check of one document. ids_ grows during the walk and is not cleared, so a second
// run() on the same object would report the first id again as a duplicate. The document and the
// source name are borrowed and must outlive the object.
class DocumentCheck {
 public:
  DocumentCheck(const XmlDocument& doc, std::string_view source, SvgCheckMode mode)
      : doc_(doc), source_(source), mode_(mode) {}

  std::expected<void, std::string> run() {
    // Stylesheet instructions sit beside the root, not under it, so the walk below would not meet
    // them. Checking them first also gives their message priority over a wrong root.
    for (XmlNodeId id : doc_.top) {
      const XmlNode& n = doc_.node(id);
      if (n.kind == XmlNodeKind::ProcessingInstruction && n.name == "xml-stylesheet") {
        return std::unexpected("XML stylesheets are unsupported; export self-contained SVG styles");
      }
    }
    // The kNoXmlNode test has to come first, since the other two look the root up.
    if (doc_.root == kNoXmlNode || doc_.node(doc_.root).name != "svg" || !in_svg_space(doc_.node(doc_.root))) {
      return std::unexpected("expected an SVG document root");
    }
    // Document order with an explicit stack: children pushed in reverse.
    std::vector<XmlNodeId> stack{doc_.root};
    while (!stack.empty()) {
      const XmlNodeId id = stack.back();
      stack.pop_back();
      const XmlNode& n = doc_.node(id);
      // Leaving before the children are pushed drops the whole subtree, so ids inside metadata or
      // editor elements do not count as duplicates either.
      if (n.kind != XmlNodeKind::Element || !in_svg_space(n) || n.name == "metadata") continue;
      if (auto checked = element(id); !checked) return checked;
      // With children A and B, B is pushed first and A popped first, and A's subtree is finished
      // before B. The promise that the first problem in document order is reported rests on this.
      for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
    }
    return {};
  }

 private:
  std::unexpected<std::string> refuse(XmlNodeId id, std::string_view what) const {
    return std::unexpected(element_location(source_, doc_, id) + ": " + std::string(what));
  }

  // The order of the checks picks the message when an element has several problems: duplicate id,
  // element name, style sheet text, then attributes as they are stored.
  std::expected<void, std::string> element(XmlNodeId id) {
    const XmlNode& n = doc_.node(id);
    // insert() both records the id and tells whether it was there before. Empty ids are not
    // recorded, so they may repeat.
    if (const XmlAttribute* a = doc_.attribute(id, "id"); a && !a->value.empty()) {
      if (!ids_.insert(a->value).second) return std::unexpected("duplicate SVG id '" + a->value + "'");
    }
    const bool accepted = listed(kBothModes, n.name) ||
                          (mode_ == SvgCheckMode::Permissive && listed(kPermissiveOnly, n.name));
    if (!accepted) {
      return refuse(id, "unsupported SVG element <" + n.name + ">; " + std::string(element_advice(n.name, mode_)));
    }
    if (n.name == "style") {
      const XmlAttribute* type = doc_.attribute(id, "type");
      // A missing type means CSS. A sheet of another type is not read, but the element's
      // attributes are still checked below.
      if (!type || type->value == "text/css") {
        const std::string text = doc_.text_of(id);
        // Looked for in the raw text, because the declarations collected below are name and value
        // pairs and an @import is neither.
        if (scan_css_import(text)) {
          return refuse(id, "external CSS @import is unsupported; inline the imported rules so the SVG uses "
                            "self-contained styles");
        }
        // Takes the blocks of every selector, even unsupported ones such as a:hover, so a refused
        // value is found wherever it is written.
        const std::vector<CssDeclaration> declarations = all_css_declarations(text);
        // Only Permissive refuses external paint here; Strict lets it pass this check.
        if (mode_ == SvgCheckMode::Permissive &&
            std::any_of(declarations.begin(), declarations.end(),
                        [](const CssDeclaration& d) { return has_external_reference(d.value); })) {
          return refuse(id, "external SVG paint references are unsupported; inline the paint definition");
        }
        if (std::any_of(declarations.begin(), declarations.end(), is_vector_effect)) {
          return refuse(id, "unsupported SVG vector-effect in CSS; expand the stroke to paths before export");
        }
      }
    }
    for (const XmlAttribute& a : n.attributes) {
      if (auto checked = attribute(id, a); !checked) return checked;
    }
    return {};
  }

  std::expected<void, std::string> attribute(XmlNodeId id, const XmlAttribute& a) const {
    if (!checked_attribute_namespace(a.ns)) return {};
    // Keeps xlink: and xml: attributes that happen to be named fill or style out of the paint and
    // style checks.
    const bool plain = a.ns.empty() || a.ns == kSvgNamespace;
    if (mode_ == SvgCheckMode::Permissive && plain) {
      static constexpr std::string_view kPaintAttributes[] = {"clip-path", "stroke", "filter", "fill", "mask"};
      bool external = listed(kPaintAttributes, a.name) && has_external_reference(a.value);
      if (a.name == "style") {
        // Each declaration of an inline style is scanned whatever its property, whereas
        // presentation attributes are limited to the list above.
        for (const CssDeclaration& d : parse_css_declarations(a.value)) external = external || has_external_reference(d.value);
      }
      if (external) return refuse(id, "external SVG paint references are unsupported; inline the paint definition");
    }
    if (a.name == "href" && (plain || a.ns == kXlinkNamespace)) {
      // Only a fragment such as "#a" is local. An empty href is refused like "other.svg#a", in
      // both modes.
      if (a.value.empty() || !a.value.starts_with("#")) {
        return refuse(id, "external SVG references are unsupported; replace the reference with local paths in "
                          "this file, or import the image separately");
      }
      return {};
    }
    const std::string shown = a.prefix.empty() ? a.name : a.prefix + ":" + a.name;
    // The prefix test covers event handlers without a list of them, and so refuses any checked
    // attribute whose name begins with "on".
    if (a.name.starts_with("on") || (a.name == "vector-effect" && a.value != "none")) {
      return refuse(id, "unsupported SVG attribute " + shown +
                            "; expand the stroke or remove the event attribute before export");
    }
    if (a.name == "style" && plain) {
      const std::vector<CssDeclaration> declarations = parse_css_declarations(a.value);
      if (std::any_of(declarations.begin(), declarations.end(), is_vector_effect)) {
        return refuse(id, "unsupported SVG vector-effect in style; expand the stroke to paths before export");
      }
    }
    return {};
  }

  const XmlDocument& doc_;
  std::string_view source_;
  SvgCheckMode mode_;
  std::set<std::string, std::less<>> ids_;
};

}  // namespace

// Gives for example "d.svg:1:41 <image id=i>". The id is shown whenever the attribute exists, even
// when its value is empty.
std::string element_location(std::string_view source_name, const XmlDocument& doc, XmlNodeId node) {
  const XmlNode& n = doc.node(node);
  std::string out = std::string(source_name) + ":" + std::to_string(n.line) + ":" + std::to_string(n.column) +
                    " <" + n.name;
  if (const XmlAttribute* id = doc.attribute(node, "id")) out += " id=" + id->value;
  return out + ">";
}

bool has_external_reference(std::string_view value) {
  const std::string lower = to_ascii_lowercase(value);
  // In "url(#a) url( 'b')" the first hit at 0 finds "#" and the search goes on; the second at 8
  // skips the blank and the quote, meets "b" and returns true. The 4 is the length of "url(".
  for (std::size_t pos = lower.find("url("); pos != std::string::npos; pos = lower.find("url(", pos + 4)) {
    std::size_t i = pos + 4;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '\n' || lower[i] == '\r' ||
                                lower[i] == '\f' || lower[i] == '"' || lower[i] == '\'')) {
      ++i;
    }
    // Text ending right after "url(" counts as external, and so does "url()", where the character
    // found is the closing parenthesis.
    if (i >= lower.size() || lower[i] != '#') return true;
  }
  return false;
}

// Builds a new DocumentCheck per call, so ids are compared within one document only.
std::expected<void, std::string> check_svg_document(const XmlDocument& doc, std::string_view source_name,
                                                    SvgCheckMode mode) {
  return DocumentCheck(doc, source_name, mode).run();
}

}  // namespace kav::svg
