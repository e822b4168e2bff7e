#pragma once
// The render tree of a parsed SVG drawing: styles resolved, `use` expanded,
// shapes turned into outlines, paint servers, clip paths, masks and filters
// resolved into plain records. Groups carry compositing (opacity, blend,
// clip, mask, filters) and transforms; paths carry their absolute transform
// and their bounding boxes with and without the stroke.
//
// Paint servers are kept in user space: objectBoundingBox units are folded
// into their transforms when the tree is built.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compiler/vector/geom/path.h"
#include "compiler/vector/geom/stroke.h"

namespace kav::svg {

using geom::PathData;
using geom::Rect;
using geom::Transform;

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct GradientStop {
  float offset = 0;  ///< 0..1, never decreasing along the list
  Color color;
  float opacity = 1;
};

enum class SpreadMethod : std::uint8_t { Pad, Reflect, Repeat };

struct Gradient {
  std::string id;
  Transform transform;  ///< gradient space to user space
  SpreadMethod spread = SpreadMethod::Pad;
  std::vector<GradientStop> stops;  ///< at least two
};

struct LinearGradient : Gradient {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 0;
};

struct RadialGradient : Gradient {
  float cx = 0.5f, cy = 0.5f, r = 0.5f, fx = 0.5f, fy = 0.5f, fr = 0;
};

struct Group;

struct Pattern {
  std::string id;
  Transform transform;  ///< tile space to user space
  Rect rect;            ///< one tile, in tile space
  std::shared_ptr<Group> root;  ///< content in tile space
};

using Paint = std::variant<Color, std::shared_ptr<LinearGradient>, std::shared_ptr<RadialGradient>,
                           std::shared_ptr<Pattern>>;

struct Fill {
  Paint paint;
  float opacity = 1;  ///< fill-opacity times the colour's own alpha
  bool even_odd = false;
};

struct Stroke {
  Paint paint;
  float opacity = 1;
  geom::StrokeStyle style;
  std::vector<float> dasharray;  ///< empty: solid
  float dashoffset = 0;
};

enum class PaintOrder : std::uint8_t { FillAndStroke, StrokeAndFill };

struct PathNode {
  std::string id;
  bool visible = true;
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  PaintOrder paint_order = PaintOrder::FillAndStroke;
  PathData data;             ///< in the path's own user space
  Transform transform;       ///< to the parent group's space
  Transform abs_transform;   ///< to document (canvas) units
  Rect bounding_box;         ///< of `data`, in the path's own space
  std::optional<Rect> stroke_bounding_box;      ///< with the stroke, own space; none without stroke
  Rect abs_bounding_box;                        ///< document units
  std::optional<Rect> abs_stroke_bounding_box;  ///< document units
};

enum class BlendMode : std::uint8_t {
  Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight,
  Difference, Exclusion, Hue, Saturation, Color, Luminosity
};

struct ClipPath {
  std::string id;
  Transform transform;  ///< clipPath transform (and bounding-box units), to the user space
  std::shared_ptr<ClipPath> clip_path;
  std::shared_ptr<Group> root;
};

enum class MaskKind : std::uint8_t { Luminance, Alpha };

struct Mask {
  std::string id;
  Rect rect;  ///< user space of the masked element
  MaskKind kind = MaskKind::Luminance;
  std::shared_ptr<Mask> mask;
  std::shared_ptr<Group> root;  ///< content in the user space of the masked element
};

/// One filter primitive as written: its element name, its attributes and
/// properties as text, its sub-elements (merge nodes, transfer functions,
/// light sources), and its subregion in user space.
struct FilterPrimitive {
  std::string kind;
  std::map<std::string, std::string> attributes;
  std::vector<FilterPrimitive> children;
  Rect subregion;
};

struct Filter {
  std::string id;
  Rect rect;  ///< filter region, user space of the filtered element
  bool primitive_object_units = false;  ///< primitiveUnits="objectBoundingBox"
  Rect object_box;                      ///< the filtered element's bounding box
  std::vector<FilterPrimitive> primitives;
};

struct Node;

struct Group {
  std::string id;
  Transform transform;      ///< to the parent group's space
  Transform abs_transform;  ///< to document units
  float opacity = 1;
  BlendMode blend_mode = BlendMode::Normal;
  bool isolate = false;
  std::shared_ptr<ClipPath> clip_path;
  std::shared_ptr<Mask> mask;
  std::vector<std::shared_ptr<Filter>> filters;
  std::vector<Node> children;
  /// What a layer for this group must hold, in the group's own space:
  /// its children's painted bounds, or the filter region.
  std::optional<Rect> layer_bounding_box;
};

struct Node {
  std::variant<std::shared_ptr<Group>, std::shared_ptr<PathNode>> value;

  [[nodiscard]] const Group* group() const {
    auto* g = std::get_if<std::shared_ptr<Group>>(&value);
    return g ? g->get() : nullptr;
  }
  [[nodiscard]] const PathNode* path() const {
    auto* p = std::get_if<std::shared_ptr<PathNode>>(&value);
    return p ? p->get() : nullptr;
  }
  [[nodiscard]] const std::string& id() const;
};

struct SvgTree {
  float width = 0;   ///< document width in canvas units
  float height = 0;  ///< document height
  Group root;
  /// Every clip path, mask and pattern instance of the tree, for budget walks.
  std::vector<std::shared_ptr<ClipPath>> clip_paths;
  std::vector<std::shared_ptr<Mask>> masks;
  std::vector<std::shared_ptr<Pattern>> patterns;
  std::vector<std::shared_ptr<Filter>> filters;
};

/// The first node in document order with that id (exact bytes), or null.
[[nodiscard]] const Node* find_node(const SvgTree& tree, std::string_view id);

/// Painted bounds in document units: a visible path's absolute bounding box
/// with its stroke; a group's union over its children; none when nothing paints.
[[nodiscard]] std::optional<Rect> painted_bounds(const Node& node);
[[nodiscard]] std::optional<Rect> painted_bounds(const Group& group);

}  // namespace kav::svg
