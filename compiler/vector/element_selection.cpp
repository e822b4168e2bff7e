// Element selection and canvas placement: which box of a drawing is
// compiled, the check that it paints inside the drawing's viewport (with a
// message that names the offending element and, when one exists, a viewBox
// that would fix it), and where the box lands on a canvas of given size.

#include <cmath>

#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/vector/vector.h"

namespace kav {
namespace {

using svg::Group;
using svg::Node;

// In drawing units. An excess up to this much counts as inside, which absorbs float rounding; the
// leaf search and the final check share it so that they agree on what is outside.
constexpr double kSelectionTolerance = 0.0001;

bool leaves_viewport(const geom::Rect& b, float width, float height) {
  return -b.left > kSelectionTolerance || -b.top > kSelectionTolerance || b.right - width > kSelectionTolerance ||
         b.bottom - height > kSelectionTolerance;
}

/// Finds the first painted leaf outside the viewport, counting leaves from 1.
class OffenderSearch {
 public:
  OffenderSearch(float width, float height) : width_(width), height_(height) {}

  // Returns a description of the first offending leaf in document order, or none. A group is not
  // named itself: its id is handed down, and a group without one passes on that of the nearest
  // named group above. A third leaf without an id inside group "icon" is reported as "unnamed
  // painted leaf #3 under element icon".
  std::optional<std::string> node(const Node& n, const std::string& enclosing) {
    if (const Group* g = n.group()) return group(*g, g->id.empty() ? enclosing : g->id);
    // Counted before the bounds test, so leaves that paint nothing or fit the viewport take a
    // number too.
    ++count_;
    auto bounds = svg::painted_bounds(n);
    if (!bounds || !leaves_viewport(*bounds, width_, height_)) return std::nullopt;
    if (!n.id().empty()) return "element " + n.id();
    if (!enclosing.empty()) return "unnamed painted leaf #" + std::to_string(count_) + " under element " + enclosing;
    return "unnamed painted leaf #" + std::to_string(count_);
  }

  std::optional<std::string> group(const Group& g, const std::string& enclosing) {
    for (const Node& child : g.children) {
      if (auto found = node(child, enclosing)) return found;
    }
    return std::nullopt;
  }

 private:
  float width_;
  float height_;
  // Runs on across nested groups, so a search object serves one search; reusing it would shift the
  // numbers.
  std::size_t count_ = 0;
};

std::string fixed3(double v) { return format_fixed(v, 3); }

std::string bounds_text(double l, double t, double r, double b) {
  return "[" + fixed3(l) + ", " + fixed3(t) + ", " + fixed3(r) + ", " + fixed3(b) + "]";
}

// Measures how far the bounds pass each side, with zero for a side that fits. In a drawing 100
// wide, bounds from -2.5 to 101 give an excess of 2.5 on the left and 1 on the right. The message
// shows the bounds both rounded outward and as painted.
VectorResult<void> check_selection_in_viewport(const FileReads& reads, const svg::SvgTree& tree,
                                               const std::filesystem::path& path,
                                               std::optional<std::string_view> element_id, const std::string& selection,
                                               const std::string& offender, const geom::Rect& b) {
  const double left = std::max(0.0, -static_cast<double>(b.left));
  const double top = std::max(0.0, -static_cast<double>(b.top));
  const double right = std::max(0.0, static_cast<double>(b.right) - tree.width);
  const double bottom = std::max(0.0, static_cast<double>(b.bottom) - tree.height);
  if (left <= kSelectionTolerance && top <= kSelectionTolerance && right <= kSelectionTolerance &&
      bottom <= kSelectionTolerance) {
    return {};
  }
  std::string suffix;
  // Sought only once the check has failed; without a proposal the message simply ends earlier.
  if (auto proposal = suggest_svg_view_box(reads, path, tree, element_id, b)) {
    suffix = "; suggested viewBox=\"" + *proposal + "\" changes the SVG canvas mapping";
  }
  return std::unexpected(vector_error_in(
      path, display_path(path) + ": SVG " + selection + " paints outside its viewport; offending " + offender +
      "; viewport [0.000, 0.000, " + fixed3(tree.width) + ", " + fixed3(tree.height) + "], selected bounds " +
      bounds_text(std::floor(b.left), std::floor(b.top), std::ceil(b.right), std::ceil(b.bottom)) +
      ", actual painted bounds " + bounds_text(b.left, b.top, b.right, b.bottom) + ", excess left " + fixed3(left) +
      ", top " + fixed3(top) + ", right " + fixed3(right) + ", bottom " + fixed3(bottom) +
      "; inset the path/stroke or expand the viewBox" + suffix));
}

}  // namespace

// Without an id the result is the whole document, even when the paint covers less of it; with an
// id it is the element's painted box. Both ways refuse paint outside the viewport.
VectorResult<ElementBox> select_svg_element(const FileReads& reads, const svg::SvgTree& tree,
                                            const std::filesystem::path& path,
                                            std::optional<std::string_view> element_id) {
  const ElementBox document{0, 0, tree.width, tree.height};
  if (!element_id) {
    auto bounds = svg::painted_bounds(tree.root);
    // A drawing that paints nothing is accepted as a whole, unlike a named element without paint,
    // which is an error below.
    if (!bounds) return document;
    const std::string selection = "image root (unnamed selection)";
    OffenderSearch search(tree.width, tree.height);
    // The search runs before the check, so for a selection that fits it usually finds nothing and
    // the fallback name goes unused.
    const std::string offender = search.group(tree.root, "").value_or(selection);
    auto checked = check_selection_in_viewport(reads, tree, path, element_id, selection, offender, *bounds);
    if (!checked) return std::unexpected(checked.error());
    return document;
  }
  const std::string id(*element_id);
  const Node* node = svg::find_node(tree, id);
  if (!node) return std::unexpected(vector_error("SVG element '" + id + "' was not found or has no visible geometry"));
  auto bounds = svg::painted_bounds(*node);
  // A flat box could round to nothing: zero height at y = 4 gives ceil(4) - floor(4) = 0.
  if (!bounds || bounds->width() == 0 || bounds->height() == 0) {
    return std::unexpected(vector_error("SVG element '" + id + "' has no painted bounds"));
  }
  OffenderSearch search(tree.width, tree.height);
  const std::string offender = search.node(*node, "").value_or("element " + id);
  auto checked = check_selection_in_viewport(reads, tree, path, element_id, "element " + id, offender, *bounds);
  if (!checked) return std::unexpected(checked.error());
  // Rounds outward to whole drawing units so that no paint is cut: edges 2.3 and 9.1 give x = 2
  // and a width of 8.
  const float x = std::floor(bounds->left);
  const float y = std::floor(bounds->top);
  return ElementBox{x, y, std::ceil(bounds->right) - x, std::ceil(bounds->bottom) - y};
}

VectorResult<CanvasPlacement> place_svg_on_canvas(float document_width, float document_height, const ElementBox& box,
                                                  std::uint32_t canvas_width, std::uint32_t canvas_height) {
  if (canvas_width < 1 || canvas_height < 1 || canvas_width > 16384 || canvas_height > 16384) {
    return std::unexpected(vector_error("SVG canvas dimensions must be within 1..16384"));
  }
  const double sx = static_cast<double>(canvas_width) / document_width;
  const double sy = static_cast<double>(canvas_height) / document_height;
  // Rounds outward again, now in canvas pixels. A document 100 wide on a canvas of 250 has sx =
  // 2.5, so a box at x = 3 with width 5 covers pixels 7 to 20.
  const double edges[] = {std::floor(box.x * sx), std::floor(box.y * sy),
                          std::ceil((static_cast<double>(box.x) + box.width) * sx),
                          std::ceil((static_cast<double>(box.y) + box.height) * sy)};
  for (double e : edges) {
    // Must come before the integer casts, which are undefined for values that do not fit. It also
    // catches a document size of zero, whose scale is not finite.
    if (!std::isfinite(e) || e < -32768 || e > 32767) {
      return std::unexpected(vector_error("SVG canvas placement exceeds KAV coordinate limits"));
    }
  }
  CanvasPlacement p;
  p.left = static_cast<std::int64_t>(edges[0]);
  p.top = static_cast<std::int64_t>(edges[1]);
  p.width = static_cast<std::int64_t>(edges[2]) - p.left;
  p.height = static_cast<std::int64_t>(edges[3]) - p.top;
  // Needed besides the edge limits, since edges within them can still lie up to 65535 apart.
  if (p.width < 1 || p.height < 1 || p.width > 16384 || p.height > 16384) {
    return std::unexpected(vector_error("selected SVG canvas bounds exceed 1..16384"));
  }
  // Maps the whole-pixel box back to drawing units, so it may be larger than the box asked for:
  // pixels 7 to 20 at sx = 2.5 become x = 2.8 and width 5.2.
  p.placed = ElementBox{static_cast<float>(p.left / sx), static_cast<float>(p.top / sy),
                        static_cast<float>(p.width / sx), static_cast<float>(p.height / sy)};
  return p;
}

}  // namespace kav
