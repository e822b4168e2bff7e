// The widget lowering dispatcher: one row per widget type of the registry, and the steps
// the simple widgets share around their builder (absolute position, size, shadow, events,
// border, outline, image and text).

#include "compiler/widgets/widgets.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/widget_codes.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widget_images.h"

namespace kav {

namespace {

using nlohmann::json;

// One row of the dispatch table. The kind decides which pointer is set: CommonSteps needs a
// builder, OwnLowering needs own, and SceneLowering has neither. lower_widget_object calls the
// pointer without testing it for null, so a row that breaks this rule would crash there;
// widget_lowering_rows_consistent checks it.
struct LoweringRow {
  std::string_view type;
  WidgetRowKind kind = WidgetRowKind::SceneLowering;
  WidgetBuilder builder = nullptr;
  OwnWidgetLowering own = nullptr;
};

constexpr LoweringRow scene(std::string_view type) { return {type, WidgetRowKind::SceneLowering}; }
constexpr LoweringRow common(std::string_view type, WidgetBuilder builder) {
  return {type, WidgetRowKind::CommonSteps, builder};
}
// The explicit nullptr fills the builder's place, so that the function lands in the fourth field,
// own.
constexpr LoweringRow own(std::string_view type, OwnWidgetLowering lowering) {
  return {type, WidgetRowKind::OwnLowering, nullptr, lowering};
}

// In the registry's order. Containers, rectangles, layers, the navigation containers and
// what the front end leaves of composites are drawn by scene lowering itself.
inline constexpr std::array<LoweringRow, 34> kLoweringRows{{
    scene("container"),     own("label", lower_label_widget),     own("button", lower_button_widget),   own("image", lower_image_widget),
    scene("rect"),          common("shape", build_shape_widget),            common("progress", build_progress_widget),
    common("chart", build_chart_widget),     common("slider", build_slider_widget),    common("arc", build_arc_widget),      common("needle", build_needle_widget),
    own("spinner", lower_spinner_object),   own("effect", lower_effect_widget),    own("charging_orb", lower_effect_widget),
    own("carousel", lower_effect_widget),  own("flip_card", lower_effect_widget), own("glass", lower_glass_widget),    common("toggle", build_toggle_widget),
    common("checkbox", build_checkbox_widget),  common("radio", build_checkbox_widget),     common("clock", build_clock_widget),    scene("page_flow"),
    scene("stackview"),     scene("drawer"),        scene("layer"),        scene("tabview"),
    scene("dropdown"),      scene("msgbox"),        scene("table"),        scene("keyboard"),
    own("list", lower_list_widget),      own("wheel", lower_list_widget),     own("grid", lower_grid_widget),     own("message_list", lower_message_list_widget),
}};

// Compares each pair of rows once, 34 * 33 / 2 = 561 pairs, while compiling. find_row stops at the
// first match, so a second row for a type would never be used. Two rows left out of the array fail
// here too, since both would carry an empty type.
static_assert([] {
  for (std::size_t a = 0; a < kLoweringRows.size(); ++a)
    for (std::size_t b = a + 1; b < kLoweringRows.size(); ++b)
      if (kLoweringRows[a].type == kLoweringRows[b].type) return false;
  // Reached only when no two types are equal.
  return true;
}(), "one row per widget type");

/// Which simple widgets get a border and which an outline after their builder.
struct Decorations {
  std::string_view type;
  bool border = false;
  bool outline = false;
};
// A type that is not listed gets neither decoration. The shape has no border here because its
// builder draws the border ring itself, and a second one would land on top of it. The spinner has
// a lowering of its own and never passes through run_common_steps, so its entry counts only when
// widget_common_geometry is called from elsewhere.
inline constexpr std::array<Decorations, 11> kDecorations{{
    {"arc", true, true},     {"chart", true, true},   {"slider", true, true},  {"toggle", true, true},
    {"spinner", true, true}, {"progress", true, true}, {"shape", false, true}, {"radio", false, true},
    {"clock", false, true},  {"needle", false, true},  {"checkbox", false, true},
}};

// Null for a type without a row. The pointer leads into a constexpr array of static duration, so
// it stays valid for the whole run.
const LoweringRow* find_row(std::string_view type) {
  const auto* row =
      std::find_if(kLoweringRows.begin(), kLoweringRows.end(), [&](const LoweringRow& r) { return r.type == type; });
  return row == kLoweringRows.end() ? nullptr : row;
}

/// The object's radius for its shadow: a non-negative integer member (no registry default),
/// at most 65535.
std::uint16_t shadow_radius(const json& object) {
  const json* value = json_member(object, "radius");
  // A missing member ends as radius 0. The limit is applied before the cast, so 70000 gives 65535
  // instead of wrapping to 4464.
  const std::optional<std::uint64_t> radius = value ? json_uint64(*value) : std::nullopt;
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(radius.value_or(0), 0xFFFF));
}

/// Scene lowering binds a visibility or colour bind itself; the builder must not bind it again.
bool hide_bind_from_builder(const json& object, bool visible_or_color) {
  const json* dynamic = json_member(object, "dynamic");
  // An empty dynamic array counts as no list at all, and the answer then comes from
  // visible_or_color.
  const bool dynamic_list = dynamic && dynamic->is_array() && !dynamic->empty();
  if (dynamic_list) {
    const json* target = json_member(object, "bind_target");
    // With a dynamic list, bind_target alone decides and visible_or_color is ignored: a list
    // without a string target keeps its bind for the builder even when the flag is true, and a
    // target of "text" hides the bind even when it is false.
    if (target == nullptr || !target->is_string()) return false;
    const auto& name = target->get_ref<const std::string&>();
    return name == "text" || name == "color" || name == "visible" || name == "resource";
  }
  return visible_or_color;
}

// Runs the shared steps around one builder. Items are appended in call order, so the shadow has to
// come before the builder's shapes, and the border, outline, image and text after them.
void run_common_steps(const WidgetLoweringInput& input, WidgetBuilder builder) {
  const json& object = input.object;
  const std::string type(input.type);
  std::vector<std::uint64_t> walk;
  const std::optional<ObjectOrigin> origin =
      validate_object_parent(input.objects, input.index, input.origins, input.diagnostics, input.file, walk);
  // The steps sit in a lambda called on the spot, so that each early return leaves only this block
  // and the calls below it still run.
  [&] {
    if (!origin) return;
    const std::int64_t w = widget_prop_int(object, type, "w");
    const std::int64_t h = widget_prop_int(object, type, "h");
    // Checked before anything is drawn: a shape of width 0 with a shadow offset yields one finding
    // and no shadow.
    if (!check_positive_size(type, w, h, input.index, input.diagnostics, input.file)) return;
    const std::optional<std::string> visible = dyn_bind_visible_target(object);
    const std::optional<std::string> color = bind_target_of(object, type);
    // A shape answers taps like any widget; a bind that drives neither its visibility nor
    // its colour has nothing of it to drive.
    if (type == "shape" && json_member(object, "bind") != nullptr && !visible && !color) {
      unsupported_dynamic_diagnostic(input.index, input.diagnostics, input.file);
      return;
    }
    // Empty when the box does not fit signed 16-bit coordinates, for example x 32760 with width
    // 10, whose right edge would be 32770. Shadow and events are then skipped, but the builder
    // still runs and gets the 64-bit values.
    const std::optional<DrawBox> rect = box_in_i16(origin->x, origin->y, w, h);
    BoxTarget target{input.context, input.items, input.diagnostics, input.file, input.pixel_format};
    if (rect) lower_shadow(BoxObject{object, type, input.index, *rect, shadow_radius(object), object_opacity(object)}, target);
    if (hide_bind_from_builder(object, visible || color)) {
      // Only the builder sees this copy without its bind. Events, image and text below work from
      // the original object, so a text bind is still there for them.
      json copy = object;
      copy.erase("bind");
      copy.erase("bind_target");
      builder(copy, origin->x, origin->y, w, h, input);
    } else {
      builder(object, origin->x, origin->y, w, h, input);
    }
    if (rect) register_widget_events(input, *rect);
  }();
  // Reached after a failure too: the tail finds the same problem and lowers nothing more.
  widget_common_geometry(input);
  // The image goes before the text, so that the text is drawn over the picture.
  lower_image_object(input);
  lower_object_text(input, bind_target_of(object, type).has_value());
}

// Adapts the free functions of this namespace to the WidgetLowering interface. It has no state, so
// one shared const instance is enough.
class Dispatcher final : public WidgetLowering {
 public:
  // The ::kav:: qualifier is required: inside the class the plain name finds this member first,
  // not the free function.
  bool lower_widget_object(const WidgetLoweringInput& input) const override { return ::kav::lower_widget_object(input); }
  void lower_box_content(const WidgetLoweringInput& input, bool color_bind) const override {
    lower_image_object(input);
    lower_object_text(input, color_bind);
  }
  void lower_registry_object(const WidgetLoweringInput& input) const override { ::kav::lower_registry_object(input); }
  std::optional<ImageSourceResult> register_template_image(const WidgetLoweringInput& input,
                                                           const ImageRequest& request,
                                                           TemplateImageNeeds needs) const override {
    return register_template_picture(input, request, needs);
  }
};

}  // namespace

// Tells an unknown type (none) from one left to scene lowering, a difference lower_widget_object
// does not show, as it returns false for both.
std::optional<WidgetRowKind> widget_row_kind(std::string_view type) {
  const LoweringRow* row = find_row(type);
  return row ? std::optional(row->kind) : std::nullopt;
}

const WidgetLowering& widget_lowering() {
  // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
  // callers may hold on to the reference.
  static const Dispatcher dispatcher;
  return dispatcher;
}

// The result says who handles the object, not whether it went well. True means that it was dealt
// with here, even if it only produced findings; false means that scene lowering still has to draw
// it.
bool lower_widget_object(const WidgetLoweringInput& input) {
  const LoweringRow* row = find_row(input.type);
  if (row == nullptr) return false;
  switch (row->kind) {
    case WidgetRowKind::SceneLowering:
      return false;
    case WidgetRowKind::CommonSteps:
      run_common_steps(input, row->builder);
      return true;
    case WidgetRowKind::OwnLowering:
      row->own(input);
      return true;
  }
  return false;
}

void register_widget_events(const WidgetLoweringInput& input, DrawBox box) {
  register_widget_events(input, input.object, box);
}

// Takes the object apart from the input, so a caller can register the events of an altered copy
// while index, rules and diagnostics still come from the input.
void register_widget_events(const WidgetLoweringInput& input, const json& object, DrawBox box) {
  // Without either key nothing is registered, so the widget takes up no behaviour target.
  if (!json_member(object, "events") && !json_member(object, "callback")) return;
  if (Result<void> done = register_object_events(input.context, input.objects, object, input.index, rect16_of(box),
                                                 input.rules, input.diagnostics, input.file);
      !done)
    scene_table_diagnostic(done.error(), input.index, input.diagnostics, input.file);
}

void widget_common_geometry(const WidgetLoweringInput& input) {
  const auto* decorations = std::find_if(kDecorations.begin(), kDecorations.end(),
                                         [&](const Decorations& d) { return d.type == input.type; });
  if (decorations == kDecorations.end()) return;
  const json& object = input.object;
  const std::string type(input.type);
  std::vector<Diagnostic> repeated;  // the shared steps already reported a bad parent chain
  std::vector<std::uint64_t> walk;
  const std::optional<ObjectOrigin> origin =
      validate_object_parent(input.objects, input.index, input.origins, repeated, input.file, walk);
  if (!origin) return;
  const std::optional<DrawBox> rect =
      box_in_i16(origin->x, origin->y, widget_prop_int(object, type, "w"), widget_prop_int(object, type, "h"));
  if (!rect) return;
  // Clamped before the narrowing cast: -5 becomes 0 and 70000 becomes 65535, whereas a bare cast
  // would turn 65536 into 0. Unlike shadow_radius, this reads the radius through widget_prop_int.
  const auto radius = static_cast<std::uint16_t>(std::clamp<std::int64_t>(widget_prop_int(object, type, "radius"), 0, 0xFFFF));
  BoxTarget target{input.context, input.items, input.diagnostics, input.file, input.pixel_format};
  const BoxObject box{object, type, input.index, *rect, radius, object_opacity(object)};
  // The border precedes the outline, and the tests compare the items in that order.
  if (decorations->border) lower_border(box, target);
  if (decorations->outline) lower_outline(box, target);
}

// Function addresses are not constant expressions in every build (the
// sanitizer build instruments them), so this half of the row check runs in
// the tests rather than in a static_assert.
bool widget_lowering_rows_consistent() {
  for (const LoweringRow& row : kLoweringRows) {
    // Compares both ways: a CommonSteps row without a builder fails, and so does a row of another
    // kind that has one. The next line does the same for own.
    if ((row.kind == WidgetRowKind::CommonSteps) != (row.builder != nullptr)) return false;
    if ((row.kind == WidgetRowKind::OwnLowering) != (row.own != nullptr)) return false;
  }
  return true;
}

}  // namespace kav
