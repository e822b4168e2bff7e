#pragma once
// Private to the SVG reader: the converter shared by svg_reader.cpp (tree
// and shapes), svg_styles.cpp (cascade and inheritance) and svg_paint.cpp
// (paint servers, clip paths, masks, filters).

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/vector/svg/css.h"
#include "compiler/vector/svg/svg_reader.h"
#include "compiler/vector/svg/svg_values.h"

namespace kav::svg {

/// Property name (lower case) to value, after the cascade.
using PropertyMap = std::map<std::string, std::string, std::less<>>;

/// One element's place in the inheritance chain; `use` instances inherit
/// from the `use` element rather than from their place in the document.
struct StyleFrame {
  XmlNodeId node = kNoXmlNode;
  const StyleFrame* parent = nullptr;
  const PropertyMap* properties = nullptr;
};

/// The size that percentages of lengths refer to.
struct Viewport {
  float width = 100;
  float height = 100;
};

enum class Axis : std::uint8_t { X, Y, Other };

class Converter {
 public:
  Converter(const XmlDocument& doc, const SvgReadOptions& limits);

  std::expected<SvgTree, std::string> run();

  // ---- Styles (svg_styles.cpp) ----
  /// The cascaded properties of an element (cached).
  const PropertyMap& properties(XmlNodeId node);
  /// A property, walking up the chain for inherited ones and for "inherit".
  const std::string* property(const StyleFrame& frame, std::string_view name, bool inherited) const;
  float number_property(const StyleFrame& frame, std::string_view name, bool inherited, float fallback) const;
  float opacity_property(const StyleFrame& frame, std::string_view name, bool inherited) const;
  float font_size(const StyleFrame& frame) const;
  float length(const StyleFrame& frame, const Length& l, Axis axis, const Viewport& vp) const;
  /// A length attribute of the element, or `fallback` when absent or malformed.
  float length_attribute(const StyleFrame& frame, std::string_view name, Axis axis,
                         const Viewport& vp, float fallback) const;
  std::string location(XmlNodeId node) const;
  /// The refusal of a viewBox attribute that is present but unreadable.
  std::string invalid_view_box(XmlNodeId node, std::string_view value) const;

  // ---- Paint servers and effects (svg_paint.cpp) ----
  std::optional<Paint> paint(const StyleFrame& frame, std::string_view value, const Rect& bbox,
                             float& opacity, const Viewport& vp);
  /// Resolves clip-path, mask and filter of `frame` onto `group`; false when a
  /// reference is broken and the element must not be rendered.
  bool effects(const StyleFrame& frame, Group& group, const std::optional<Rect>& bbox, const Viewport& vp);
  std::optional<Paint> gradient(XmlNodeId ref, const Rect& bbox, float& opacity, const Viewport& vp);
  std::optional<Paint> pattern(XmlNodeId ref, const Rect& bbox, const Viewport& vp);
  std::shared_ptr<ClipPath> clip_path(XmlNodeId ref, const std::optional<Rect>& bbox, const Viewport& vp);
  std::shared_ptr<Mask> mask(XmlNodeId ref, const std::optional<Rect>& bbox, const Viewport& vp);
  std::shared_ptr<Filter> filter(XmlNodeId ref, const std::optional<Rect>& bbox, const Viewport& vp);
  /// The chain of elements named like `ref` that `ref` links to through href, `ref` first.
  std::vector<XmlNodeId> href_chain(XmlNodeId ref) const;

  // ---- Tree (svg_reader.cpp) ----
  void children(const StyleFrame& frame, Group& parent, const Viewport& vp);
  void element(XmlNodeId node, const StyleFrame* parent_frame, Group& parent, const Viewport& vp);
  // ---- Shapes, nested viewports and use (svg_shapes.cpp) ----
  std::optional<PathData> shape(const StyleFrame& frame, const Viewport& vp);
  void add_path(const StyleFrame& frame, Group& parent, const Transform& transform, const Viewport& vp);
  /// Fill and stroke of a path from its properties.
  void paints(const StyleFrame& frame, PathNode& path, const Viewport& vp);
  /// Fills `group` with a nested svg or a use instance; false when nothing is rendered.
  bool nested(XmlNodeId node, const StyleFrame& frame, Group& group, const Viewport& vp);
  /// The content of a viewport (svg or symbol) of `width` x `height` at (x, y).
  void viewport(const StyleFrame& content, XmlNodeId box, float x, float y, float width, float height,
                Group& group);
  /// Records the first failure; every step stops once one is recorded.
  void refuse(std::string message);
  [[nodiscard]] bool failed() const { return failure_.has_value(); }
  XmlNodeId element_by_href(XmlNodeId node) const;
  XmlNodeId element_by_url(std::string_view value) const;
  bool is_svg_element(XmlNodeId node) const;
  std::string_view name(XmlNodeId node) const { return doc_.node(node).name; }

  const XmlDocument& doc_;
  SvgReadOptions limits_;
  SvgTree tree_;
  std::map<std::string, XmlNodeId, std::less<>> ids_;
  std::vector<CssRule> rules_;
  std::vector<std::unique_ptr<PropertyMap>> cache_;
  std::size_t selector_tests_ = 0;
  std::size_t elements_ = 0;
  std::size_t depth_ = 0;
  std::vector<XmlNodeId> use_stack_;
  std::optional<std::string> failure_;
  bool clip_mode_ = false;  ///< converting clip path content: geometry only
};

/// Scope guard for the expansion bounds: counts one element and one level.
class ExpansionStep {
 public:
  explicit ExpansionStep(Converter& converter);
  ~ExpansionStep();
  ExpansionStep(const ExpansionStep&) = delete;
  ExpansionStep& operator=(const ExpansionStep&) = delete;

 private:
  Converter& converter_;
};

/// The object bounding box of a group's content in its own space (no stroke), or none.
std::optional<Rect> object_bounding_box(const Group& group);
/// The same including strokes.
std::optional<Rect> stroke_bounding_box(const Group& group);
/// translate(x, y) scale(w, h): objectBoundingBox units to user space.
Transform bbox_transform(const Rect& bbox);

}  // namespace kav::svg
