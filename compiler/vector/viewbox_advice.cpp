// The viewBox advice: when a drawing paints outside its canvas, propose a
// root viewBox that takes in everything painted, but only after proving it:
// the source is rewritten with the proposal, read again and compiled again.
// Every obstacle means no advice; this never fails.

#include <cmath>

#include "compiler/support/number.h"
#include "compiler/support/text.h"
#include "compiler/vector/svg/css.h"
#include "compiler/vector/svg/xml.h"
#include "compiler/vector/vector.h"

namespace kav {
namespace {

// A rectangle in the drawing's own units, as the root viewBox states them, not in canvas units.
struct AdviceBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// A root without a viewBox maps its units one to one, so the canvas itself is the box. A viewBox
// that does not hold exactly four readable numbers gives nothing, which ends the advice.
std::optional<AdviceBox> current_view_box(const svg::XmlDocument& doc, float width, float height) {
  const svg::XmlAttribute* a = doc.attribute(doc.root, "viewBox");
  if (!a) return AdviceBox{0, 0, width, height};
  std::vector<double> numbers;
  std::size_t start = 0;
  const std::string& v = a->value;
  // The loop runs one step past the end so that the last number is closed like the others. Empty
  // pieces between separators are skipped: "0, 0 10 10" gives four numbers despite the comma and
  // space together.
  for (std::size_t i = 0; i <= v.size(); ++i) {
    const bool separator = i == v.size() || v[i] == ',' || v[i] == ' ' || v[i] == '\t' || v[i] == '\n' ||
                           v[i] == '\f' || v[i] == '\r';
    if (!separator) continue;
    if (i > start) {
      auto n = parse_float<double>(std::string_view(v).substr(start, i - start));
      if (!n) return std::nullopt;
      numbers.push_back(*n);
    }
    start = i + 1;
  }
  if (numbers.size() != 4) return std::nullopt;
  return AdviceBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// How the viewBox is fitted to the canvas. `ax` and `ay` are the share of the leftover space
// placed before the drawing: 0 at the start, 0.5 centred, 1 at the end.
struct Aspect {
  bool none = false;
  bool slice = false;
  double ax = 0.5;
  double ay = 0.5;
};

std::optional<Aspect> aspect_of(const svg::XmlDocument& doc) {
  const svg::XmlAttribute* a = doc.attribute(doc.root, "preserveAspectRatio");
  std::vector<std::string_view> words;
  // A missing attribute means the SVG default. One that is present but blank yields no words and
  // is refused below.
  const std::string_view text = a ? std::string_view(a->value) : "xMidYMid meet";
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white_space(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_white_space(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  std::size_t at = 0;
  if (at < words.size() && words[at] == "defer") ++at;
  if (at >= words.size()) return std::nullopt;
  Aspect out;
  const std::string_view align = words[at++];
  if (align == "none") {
    out.none = true;
  } else {
    static constexpr std::string_view kX[] = {"xMin", "xMid", "xMax"};
    static constexpr std::string_view kY[] = {"YMin", "YMid", "YMax"};
    bool found = false;
    for (int xi = 0; xi < 3; ++xi) {
      for (int yi = 0; yi < 3; ++yi) {
        if (align == std::string(kX[xi]) + std::string(kY[yi])) {
          // The index gives the share directly: xMin 0, xMid 0.5, xMax 1.
          out.ax = xi * 0.5;
          out.ay = yi * 0.5;
          found = true;
        }
      }
    }
    if (!found) return std::nullopt;
  }
  if (at < words.size()) {
    if (words[at] == "slice") out.slice = true;
    else if (words[at] != "meet") return std::nullopt;
    ++at;
  }
  if (at != words.size()) return std::nullopt;
  // Stretching fills both axes, so there is no leftover space to share out.
  if (out.none) out.ax = out.ay = 0;
  return out;
}

// min and max that ignore a NaN operand.
double min_number(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_number(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// A transform on the root would move the painting by a mapping that the calculation below does not
// undo, so its presence in either form ends the advice.
bool root_transformed(const svg::XmlDocument& doc) {
  if (doc.attribute(doc.root, "transform")) return true;
  if (const svg::XmlAttribute* style = doc.attribute(doc.root, "style")) {
    for (const svg::CssDeclaration& d : svg::parse_css_declarations(style->value)) {
      if (eq_ignore_ascii_case(d.name, "transform")) return true;
    }
  }
  return false;
}

}  // namespace

// `bounds` is in canvas units and the proposal in viewBox units, so the fit of the current viewBox
// is worked out first and then inverted.
std::optional<std::string> suggest_svg_view_box(const FileReads& reads, const std::filesystem::path& path,
                                                const SvgTree& tree, std::optional<std::string_view> element_id,
                                                const geom::Rect& bounds) {
  auto text = read_svg_source(reads, path);
  if (!text) return std::nullopt;
  auto doc = svg::parse_xml(*text);
  if (!doc || doc->root == svg::kNoXmlNode || root_transformed(*doc)) return std::nullopt;
  auto vb = current_view_box(*doc, tree.width, tree.height);
  // The sizes are divisors below, so zero and negative ones are refused here along with infinities
  // and NaN.
  if (!vb || !std::isfinite(vb->x) || !std::isfinite(vb->y) || !std::isfinite(vb->width) ||
      !std::isfinite(vb->height) || !(vb->width > 0) || !(vb->height > 0)) {
    return std::nullopt;
  }
  auto aspect = aspect_of(*doc);
  if (!aspect) return std::nullopt;
  double sx = tree.width / vb->width;
  double sy = tree.height / vb->height;
  // Unless the drawing is stretched, both axes share one scale: the smaller for meet, the larger
  // for slice. A 10 by 10 viewBox on a 100 by 50 canvas has scales 10 and 5, so meet uses 5.
  if (!aspect->none) sx = sy = aspect->slice ? std::max(sx, sy) : std::min(sx, sy);
  // In that example 50 units of width are left over, and centring gives tx = 25.
  const double tx = (tree.width - vb->width * sx) * aspect->ax - vb->x * sx;
  const double ty = (tree.height - vb->height * sy) * aspect->ay - vb->y * sy;
  // Each edge is mapped back, joined with the current viewBox so that the proposal never shrinks
  // it, and rounded outwards to a thousandth. With scale 5 and tx 25, a right edge at 80 maps to
  // 11, so a box ending at 10 is widened to 11. A NaN bound leaves the current edge in place.
  const double x0 = std::floor(1000 * min_number((bounds.left - tx) / sx, vb->x)) / 1000;
  const double y0 = std::floor(1000 * min_number((bounds.top - ty) / sy, vb->y)) / 1000;
  const double x1 = std::ceil(1000 * max_number((bounds.right - tx) / sx, vb->x + vb->width)) / 1000;
  const double y1 = std::ceil(1000 * max_number((bounds.bottom - ty) / sy, vb->y + vb->height)) / 1000;
  const std::string proposal =
      format_fixed(x0, 3) + " " + format_fixed(y0, 3) + " " + format_fixed(x1 - x0, 3) + " " + format_fixed(y1 - y0, 3);

  // Proof: the rewritten drawing must paint inside its new canvas and compile.
  std::string rewritten = *text;
  const std::string attribute = "viewBox=\"" + proposal + "\"";
  const svg::XmlNode& root = doc->node(doc->root);
  if (const svg::XmlAttribute* a = doc->attribute(doc->root, "viewBox")) {
    // The offsets come from parsing the same text, so they hold only for this first edit. The rest
    // of the source stays as it was.
    rewritten.replace(a->span.begin, a->span.end - a->span.begin, attribute);
  } else {
    rewritten.insert(root.name_end, " " + attribute);
  }
  auto new_tree = load_svg_tree(path, rewritten, SvgCheckMode::Strict);
  if (!new_tree) return std::nullopt;
  std::optional<geom::Rect> painted;
  if (element_id) {
    // An id that is not found leaves `painted` empty, and the check below then gives up.
    const svg::Node* node = svg::find_node(*new_tree, *element_id);
    if (node) painted = svg::painted_bounds(*node);
  } else {
    painted = svg::painted_bounds(new_tree->root);
  }
  // This absorbs rounding only, and is tighter than the thousandth the compiler accepts.
  constexpr double kTolerance = 0.0001;
  if (!painted || painted->left < -kTolerance || painted->top < -kTolerance ||
      painted->right > new_tree->width + kTolerance || painted->bottom > new_tree->height + kTolerance) {
    return std::nullopt;
  }
  ElementBox box{0, 0, new_tree->width, new_tree->height};
  if (element_id) {
    // The element's box is widened to whole units: bounds from 1.2 to 4.7 give x = 1 and width 4.
    box.x = std::floor(painted->left);
    box.y = std::floor(painted->top);
    box.width = std::ceil(painted->right) - box.x;
    box.height = std::ceil(painted->bottom) - box.y;
  }
  // Only the success of this compile matters; its result is dropped.
  if (!compile_svg_tree_vector("", *new_tree, element_id, box, std::nullopt)) return std::nullopt;
  return proposal;
}

}  // namespace kav
