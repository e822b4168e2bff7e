/*
 * Looks nodes up by id and measures what a finished render tree paints, both by recursion through
 * groups, and hands the building of the tree to Converter.
 */
#include "compiler/vector/svg/render_tree.h"

#include "compiler/vector/svg/svg_convert.h"

namespace kav::svg {
namespace {

// Tests a child before its descendants, so the first match in document order wins; the starting
// group itself is not compared.
const Node* find_in(const Group& group, std::string_view id) {
  for (const Node& child : group.children) {
    if (child.id() == id) return &child;
    if (const Group* g = child.group()) {
      if (const Node* found = find_in(*g, id)) return found;
    }
  }
  return nullptr;
}

}  // namespace

const std::string& Node::id() const {
  if (const Group* g = group()) return g->id;
  return path()->id;
}

const Node* find_node(const SvgTree& tree, std::string_view id) { return find_in(tree.root, id); }

std::optional<Rect> painted_bounds(const Group& group) {
  std::optional<Rect> out;
  for (const Node& child : group.children) {
    auto b = painted_bounds(child);
    // Hidden paths and groups that paint nothing are left out, so they cannot stretch the union.
    if (!b) continue;
    out = out ? geom::rect_union(*out, *b) : *b;
  }
  return out;
}

std::optional<Rect> painted_bounds(const Node& node) {
  if (const PathNode* p = node.path()) {
    if (!p->visible) return std::nullopt;
    // Without a stroke box the plain box is used.
    return p->abs_stroke_bounding_box ? p->abs_stroke_bounding_box : p->abs_bounding_box;
  }
  return painted_bounds(*node.group());
}

std::expected<SvgTree, std::string> read_svg_tree(const XmlDocument& doc, const SvgReadOptions& options) {
  return Converter(doc, options).run();
}

}  // namespace kav::svg
