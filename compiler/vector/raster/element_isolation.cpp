// Element isolation: the drawing is rewritten as text so that only one
// element paints, then parsed again. Style sheets are inlined into style
// attributes (in cascade order: lower specificity first, so the more
// specific rule still wins once inlined) and removed; every painting
// sibling of the element and of its ancestors is wrapped in a hidden group,
// which keeps references into hidden content (use, gradients) working.

#include <algorithm>
#include <cmath>
#include <map>

#include "compiler/support/path.h"
#include "compiler/vector/raster/raster.h"
#include "compiler/vector/svg/css.h"
#include "compiler/vector/svg/document_check.h"
#include "compiler/vector/svg/xml.h"

namespace kav::raster {
namespace {

using namespace svg;

// 64 MiB, 64 * 1024 * 1024 bytes. It caps the text that isolation generates, because each matching
// rule is copied into each element it matches, so a small style sheet over many elements can grow
// very large.
constexpr std::uint64_t kMaxGeneratedSource = 67108864;
constexpr std::string_view kBudgetMessage =
    "SVG element isolation exceeds the 64 MiB generated-source budget; simplify the stylesheet";

// Replaces the bytes [begin, end) of the source with text. An empty text deletes the range, and
// begin == end inserts without removing anything.
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

bool in_svg_space(const XmlNode& n) { return n.ns.empty() || n.ns == kSvgNamespace; }

// Only these elements get a hidden wrapper. Something like defs or a gradient is not in the list
// and stays where it is.
bool is_painting(const XmlNode& n) {
  static constexpr std::string_view kNames[] = {"g",    "svg",    "use",     "path",    "rect",
                                                "line", "circle", "ellipse", "polygon", "polyline"};
  return n.kind == XmlNodeKind::Element && in_svg_space(n) &&
         std::find(std::begin(kNames), std::end(kNames), n.name) != std::end(kNames);
}

// The walk starts at the node itself, so a style element counts as inside "style".
bool inside(const XmlDocument& doc, XmlNodeId node, std::string_view name) {
  for (XmlNodeId p = node; p != kNoXmlNode; p = doc.node(p).parent) {
    if (doc.node(p).name == name && in_svg_space(doc.node(p))) return true;
  }
  return false;
}

// The result goes between double quotes, so apostrophes can stay. Each input character is looked
// at once, so the ampersands written here are not escaped again: a&b becomes a&amp;b.
std::string escape_attribute(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out.push_back(c);
  }
  return out;
}

// Collects the edits for one target and tracks how long the rewritten text would become. It is
// good for a single call of edits(), which moves the list out at the end.
class Isolation {
 public:
  Isolation(const XmlDocument& doc, std::string_view text) : doc_(doc), size_(text.size()) {}

  // Works in three steps: cut out the style sheets, write their declarations into style
  // attributes, then add the hiding groups. Selectors are matched against the parsed original, so
  // the inserted groups cannot disturb child or sibling selectors.
  std::expected<std::vector<Edit>, std::string> edits(XmlNodeId target) {
    std::vector<CssRule> rules;
    for (XmlNodeId id = 0; id < doc_.nodes.size(); ++id) {
      const XmlNode& n = doc_.node(id);
      if (n.kind != XmlNodeKind::Element || n.name != "style" || !in_svg_space(n)) continue;
      const XmlAttribute* type = doc_.attribute(id, "type");
      if (type && type->value != "text/css") continue;
      for (CssRule& r : parse_css_rules(doc_.text_of(id), rules.size())) rules.push_back(std::move(r));
      // The sheets are deleted before anything is added, so their length is already off the total
      // when the inlined declarations are counted.
      if (!add({n.span.begin, n.span.end, ""})) return std::unexpected(std::string(kBudgetMessage));
    }
    sort_rules_by_specificity(rules);
    if (!rules.empty()) {
      for (XmlNodeId id = 0; id < doc_.nodes.size(); ++id) {
        const XmlNode& n = doc_.node(id);
        if (n.kind != XmlNodeKind::Element || !in_svg_space(n) || inside(doc_, id, "style")) continue;
        std::string declarations;
        for (const CssRule& rule : rules) {
          if (!selector_matches(rule.selector, doc_, id)) continue;
          for (const CssDeclaration& d : rule.declarations) {
            declarations += d.name + ":" + d.value + (d.important ? "!important" : "") + ";";
            if (declarations.size() > kMaxGeneratedSource) return std::unexpected(std::string(kBudgetMessage));
          }
        }
        if (declarations.empty()) continue;
        const XmlAttribute* style = doc_.attribute(id, "style");
        // The element's own style goes last, so it beats sheet declarations of equal importance.
        // With rules rect{fill:red} and #a{fill:blue} and style="fill:green", the value is
        // fill:red;fill:blue;fill:green. The !important marks are carried along for the next parse
        // to weigh.
        const std::string value = escape_attribute(style ? declarations + style->value : declarations);
        if (value.size() > kMaxGeneratedSource) return std::unexpected(std::string(kBudgetMessage));
        const std::string attribute = "style=\"" + value + "\"";
        // An existing attribute is replaced whole, since a second style attribute would make the
        // XML malformed. Otherwise the new one goes right after the element name, with a leading
        // space.
        const bool added = style ? add({style->span.begin, style->span.end, attribute})
                                 : add({n.name_end, n.name_end, " " + attribute});
        if (!added) return std::unexpected(std::string(kBudgetMessage));
      }
    }
    // Hide every painting sibling along the way up to the root.
    std::map<std::size_t, std::pair<std::string, std::string>> inserts;  // position -> (closing, opening)
    // Each step hides the siblings of one ancestor and leaves the ancestor itself alone, so the
    // path from the root to the target stays visible. Children of the target are not touched.
    for (XmlNodeId a = target; a != kNoXmlNode; a = doc_.node(a).parent) {
      const XmlNodeId parent = doc_.node(a).parent;
      if (parent == kNoXmlNode) break;
      for (XmlNodeId sibling : doc_.node(parent).children) {
        if (sibling == a || !is_painting(doc_.node(sibling))) continue;
        inserts[doc_.node(sibling).span.begin].second += "<g style=\"display:none!important\">";
        inserts[doc_.node(sibling).span.end].first += "</g>";
      }
    }
    for (const auto& [position, texts] : inserts) {
      if (!add({position, position, texts.first + texts.second})) return std::unexpected(std::string(kBudgetMessage));
    }
    return std::move(edits_);
  }

 private:
  bool add(Edit edit) {
    // The removed range is part of the text already counted, so the unsigned subtraction does not
    // wrap.
    size_ = size_ + edit.text.size() - (edit.end - edit.begin);
    edits_.push_back(std::move(edit));
    return size_ <= kMaxGeneratedSource;
  }

  const XmlDocument& doc_;
  std::uint64_t size_;
  std::vector<Edit> edits_;
};

}  // namespace

std::expected<IsolatedElement, std::string> isolate_svg_element(const std::filesystem::path& path,
                                                                std::string_view text, std::string_view id) {
  auto doc = parse_xml(text);
  if (!doc) return std::unexpected(doc.error());
  if (auto checked = check_svg_document(*doc, display_path(path), SvgCheckMode::Permissive); !checked) {
    return std::unexpected(checked.error());
  }
  XmlNodeId target = kNoXmlNode;
  // The first match in document order wins if an id occurs twice. Elements under metadata are
  // passed over.
  for (XmlNodeId n = 0; n < doc->nodes.size() && target == kNoXmlNode; ++n) {
    const XmlNode& node = doc->node(n);
    if (node.kind != XmlNodeKind::Element || !in_svg_space(node) || inside(*doc, n, "metadata")) continue;
    if (const XmlAttribute* a = doc->attribute(n, "id"); a && a->value == id) target = n;
  }
  if (target == kNoXmlNode) return std::unexpected("SVG element '" + std::string(id) + "' was not found");

  auto edits = Isolation(*doc, text).edits(target);
  if (!edits) return std::unexpected(edits.error());
  // The edits were gathered by purpose, not by place, while the splice below needs them in
  // ascending order of position.
  std::stable_sort(edits->begin(), edits->end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  std::string rewritten;
  std::size_t at = 0;
  for (const Edit& e : *edits) {
    // An edit may begin exactly where the last one ended, but not before it. Otherwise text
    // already replaced would be copied again.
    if (e.begin < at) return std::unexpected("overlapping SVG element isolation edits");
    rewritten.append(text.substr(at, e.begin - at));
    rewritten += e.text;
    at = e.end;
  }
  rewritten.append(text.substr(at));

  auto tree = load_svg_tree(path, rewritten, SvgCheckMode::Permissive);
  if (!tree) {
    const auto* vector = std::get_if<ImageError::Vector>(&tree.error().detail);
    return std::unexpected(vector ? vector->message : tree.error().message());
  }
  // The id was present in the XML, but the loaded tree may still lack it, for instance when the
  // element draws nothing.
  if (!find_node(*tree, id)) {
    return std::unexpected("SVG element '" + std::string(id) + "' was not found or has no visible geometry");
  }
  auto bounds = painted_bounds(tree->root);
  if (!bounds) return std::unexpected("selected SVG element has no painted geometry");
  // The box is widened to whole units and then cut to the canvas. Bounds of 2.3 to 7.1 become 2 to
  // 8, a width of 6. With everything else hidden, the bounds of the whole tree are those of the
  // selected element.
  const float left = std::max(0.0f, std::floor(bounds->left));
  const float top = std::max(0.0f, std::floor(bounds->top));
  const float right = std::min(tree->width, std::ceil(bounds->right));
  const float bottom = std::min(tree->height, std::ceil(bounds->bottom));
  if (!(right > left) || !(bottom > top)) return std::unexpected("selected SVG element is outside the SVG canvas");
  const ElementBox box{left, top, right - left, bottom - top};
  // The box is worked out before this line because the tree is moved from here.
  return IsolatedElement{std::move(*tree), box};
}

}  // namespace kav::raster
