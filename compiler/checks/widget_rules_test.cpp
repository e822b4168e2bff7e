// Type rules of single widget types and of shapes, called directly with an
// object and no source text (so no ranges): codes, fields and messages.

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/project/scene_test_support.h"

namespace kav {
namespace {

// One diagnostic a case expects, in short form; run_rules fills in the rest. Cases
// brace-initialise it by position, so the order of the members matters: a size finding on a plain
// member must pass "" for `property` to reach `depends_on`.
struct Finding {
  std::string code;
  std::string field;  ///< what the path names after the object: a member, or an element of one
  // The message without its leading path, which run_rules puts in front, so "must be positive" at
  // `col_widths[1]` becomes "$.objects[0].col_widths[1]: must be positive".
  std::string text;
  // Left empty, it stands for `field` itself. For `rows[1]` it must be "rows", because the
  // diagnostic's path names the element while its property names the member.
  std::string property = {};  ///< the member, when `field` names one of its elements
  std::vector<std::string> depends_on = {};  ///< the members whose values make it, beside `field`
};

/// What a finding the object's size makes depends on.
const std::vector<std::string> kSized{"w", "h"};

// An object and the complete list of findings it must give. An empty `want` is a real expectation
// too: the object must pass without a finding.
struct RuleCase {
  // Handed to the checks as the widget type, apart from the object. A rule that reads "type" from
  // the object itself sees it only if the JSON has it, which is why some label cases write it out.
  std::string type;
  // JSON text, parsed anew for each case. How a number is written counts: `4` and `4.0` parse to
  // different kinds, and the integer rules treat them differently.
  std::string object;
  // In the order the rules report them, since the lists are compared element by element.
  std::vector<Finding> want;
};

// Runs each case alone as object 0 and compares everything reported with what is wanted. Shapes go
// through check_drawn_objects; the other types go through the two widget checks, which write into
// the same list.
void run_rules(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    // Every case fails at the same EXPECT_EQ below, so this trace is what tells which one it was.
    SCOPED_TRACE(c.type + " " + c.object);
    std::vector<Diagnostic> got;
    nlohmann::json object = nlohmann::json::parse(c.object);
    if (c.type == "shape") {
      // Shapes are judged on the expanded objects, where the type names the widget.
      object["type"] = c.type;
      // The span views the local `object` as an array of one, which gives it index 0. The type has
      // to be set before this call, because here it is read from the object and not passed in.
      check_drawn_objects(std::span<const nlohmann::json>(&object, 1), got);
    } else {
      // The rules as written, then those that read the size it is drawn at.
      check_widget_type_rules(std::nullopt, "", object, 0, c.type, got);
      // Appends to the same list, so size findings follow those on the members as written, and a
      // case that expects both must list them in that order. For a type without a size rule, such
      // as `arc`, this adds nothing.
      check_sized_widget_rules(std::nullopt, "", object, 0, c.type, got);
    }
    std::vector<Diagnostic> want;
    for (const Finding& f : c.want) {
      // The message repeats the path that is also stored on its own in the next line; both must
      // name the element when the finding is about one.
      Diagnostic d = diagnostic_error(f.code, "$.objects[0]." + f.field + ": " + f.text);
      d.path = "$.objects[0]." + f.field;
      d.object_index = 0;
      d.property = f.property.empty() ? f.field : f.property;
      // Empty unless the case passes kSized, so a size rule that reports without naming "w" and
      // "h", or a plain rule that does name them, fails here.
      d.depends_on = f.depends_on;
      want.push_back(d);
    }
    // A missing, extra or reordered finding fails the case. EXPECT_EQ does not stop the loop, so
    // the remaining cases still run.
    EXPECT_EQ(got, want) << diagnostics_to_pretty_json(got);
  }
}

const std::string kRange = "min must be less than max for ranged controls";
// Joined straight onto the message, hence the leading full stop. The cases expect it for a label
// that carries its own "type", but not for one with `input` true, nor for a button.
const std::string kLabelAdvice =
    ". For per-line alignment or ellipsis, set text_wrap: true and allow at least one full font line";

// Ranges default to 0 and 100, so `min` 100 alone fails as 100 >= 100. The fractional 5.5 is no
// integer and reads as the default 0: it fails against `max` 0 but passes against 1, where
// comparing 5.5 itself would fail. A horizontal slider needs `w` above `h`, so the 40 by 40 one is
// refused.
TEST(WidgetTypeRules, RangesSlidersAndSelections) {
  // A needle's tail must stay below half its shorter side, in whole numbers. A 4 by 3 box gives 3
  // / 2 = 1, so the default tail 0 fits and 1 does not; a 1 by 1 or empty box gives 0, which
  // refuses even tail 0. For selections, only a wheel with empty `items`, `dynamic_items` set and
  // `selected` 0 may point at an item that is not there.
  run_rules({
      {"arc", R"({})", {}},
      {"arc", R"({"min": 100})", {{"KAVC-RS-RANGE", "min", kRange}}},
      {"progress", R"({"min": 5.5, "max": 0})", {{"KAVC-RS-RANGE", "min", kRange}}},
      {"progress", R"({"min": 5.5, "max": 1})", {}},
      {"slider", R"({"w": 40, "h": 40})",
       {{"KAVC-RS-SLIDER-SIZE", "type", "slider track is shorter than its knob", "", kSized}}},
      {"slider", R"({"w": 10, "h": 100, "vertical": true})", {}},
      {"slider", R"({"w": 100, "h": 10, "min": 9, "max": 3})",
       {{"KAVC-RS-RANGE", "min", kRange}}},
      {"list", R"({"items": ["a", "b", "c"], "selected": 3})",
       {{"KAVC-RS-LIST-SELECTED", "selected", "selected must refer to an item in items"}}},
      {"list", R"({"items": ["a", "b", "c"], "selected": -1})",
       {{"KAVC-RS-LIST-SELECTED", "selected", "selected must refer to an item in items"}}},
      {"list", R"({"items": ["a", "b", "c"], "selected": 2.0})", {}},
      {"wheel", R"({"items": [], "dynamic_items": true, "selected": 0})", {}},
      {"wheel", R"({"items": [], "dynamic_items": true, "selected": 1})",
       {{"KAVC-RS-LIST-SELECTED", "selected", "selected must refer to an item in items"}}},
      {"needle", R"({"w": 1, "h": 1})",
       {{"KAVC-RS-NEEDLE-TAIL", "tail_length", "needle tail_length must fit inside its bounding box", "", kSized}}},
      {"needle", R"({"w": 4, "h": 3})", {}},
      {"needle", R"({"w": 4, "h": 3, "tail_length": 1})",
       {{"KAVC-RS-NEEDLE-TAIL", "tail_length", "needle tail_length must fit inside its bounding box", "", kSized}}},
      {"needle", R"({})",
       {{"KAVC-RS-NEEDLE-TAIL", "tail_length", "needle tail_length must fit inside its bounding box", "", kSized}}},
      {"rect", R"({"min": 100})", {}},
  });
}

// A vertical tabview's viewport is its height less the bar, 56 by default: 240 - 56 = 184, so a
// page extent of 184 passes and 185 does not. With the lowest 64-bit height the subtraction would
// overflow in 64 bits; done in 128 bits it stays negative, and extent 0 exceeds it. The bar rule
// stays silent there because it judges only heights above zero.
TEST(WidgetTypeRules, TabViewsPageFlowsAndDropDowns) {
  // A height of 56 meets the default bar of 56 and leaves no page. `cyclic` defaults to true, so
  // `stop_anywhere` alone is a conflict. Options that are no array end the dropdown rules before
  // `selected` is looked at, while an array with a bad element still has its size, here 2, used to
  // judge `selected`.
  run_rules({
      {"tabview", R"({"tabs": ["A", ""]})",
       {{"KAVC-RS-TABVIEW-TABS", "tabs", "expected a non-empty string array"}}},
      {"tabview", R"({"tabs": [], "selected": 0})",
       {{"KAVC-RS-TABVIEW-TABS", "tabs", "expected a non-empty string array"},
        {"KAVC-RS-TABVIEW-SELECTED", "selected", "selected is out of range: there are no tabs, got 0"}}},
      {"tabview", R"({"stop_anywhere": true})",
       {{"KAVC-RS-TABVIEW-MOTION", "stop_anywhere", "stop_anywhere cannot be combined with cyclic"}}},
      {"tabview", R"({"stop_anywhere": true, "cyclic": false})", {}},
      {"tabview", R"({"w": 320, "page_extent": 321})",
       {{"KAVC-RS-TABVIEW-PAGE-EXTENT", "page_extent",
         "page_extent must not exceed the TabView viewport extent", "", kSized}}},
      {"tabview", R"({"axis": "vertical", "h": 240, "page_extent": 185})",
       {{"KAVC-RS-TABVIEW-PAGE-EXTENT", "page_extent",
         "page_extent must not exceed the TabView viewport extent", "", kSized}}},
      {"tabview", R"({"axis": "vertical", "h": 240, "page_extent": 184})", {}},
      {"tabview", R"({"axis": "vertical", "h": -9223372036854775808, "page_extent": 0})",
       {{"KAVC-RS-TABVIEW-PAGE-EXTENT", "page_extent",
         "page_extent must not exceed the TabView viewport extent", "", kSized}}},
      {"tabview", R"({"h": 56})",
       {{"KAVC-RS-PAGE-FLOW-BAR", "bar_height", "bar_height must be smaller than the tabview height", "", kSized}}},
      {"page_flow", R"({"h": 56})",
       {{"KAVC-RS-PAGE-FLOW-BAR", "bar_height", "bar_height must be smaller than the page_flow height", "", kSized}}},
      {"page_flow", R"({})", {}},
      {"dropdown", R"({"options": "a", "selected": 9})", {}},
      {"dropdown", R"({"options": ["a", 1], "selected": 2})",
       {{"KAVC-RS-DROPDOWN-OPTIONS", "options", "expected a non-empty string array"},
        {"KAVC-RS-DROPDOWN-SELECTED", "selected",
         "selected is out of range: the 2 options are numbered 0 to 1, got 2"}}},
  });
}

// The multiline rule needs a bound text, a line break (`\r` counts) and no wrapping. It checks
// alignment first and returns, so one object gets at most one of its two findings. A label starts
// out left-aligned and a button does not, so the same bare text passes on one and fails on the
// other.
TEST(WidgetTypeRules, TextImagesChartsAndTables) {
  // The image scaling rules start once `scalable` is true or `scale` differs from 1.0, so a
  // compressed image at its default scale passes. Scale 8 exceeds the default maximum of 4.0. For
  // tables, a row of the wrong kind switches off the length check for all rows, a wrong number of
  // weights is reported once on `col_widths`, and empty `columns` end the rules before `rows` is
  // read.
  run_rules({
      {"button", R"({"bind": "b", "text": "a\nb"})",
       {{"KAVC-RS-TEXT-MULTILINE-BIND", "text_align", "default multiline text requires text_align: left"}}},
      {"label", R"({"type": "label", "bind": "b", "text": "a\nb"})", {}},
      {"label", R"({"type": "label", "bind": "b", "text": "a\rb", "overflow": "ellipsis"})",
       {{"KAVC-RS-TEXT-MULTILINE-BIND", "overflow",
         "default multiline text requires overflow: clip" + kLabelAdvice}}},
      {"label", R"({"type": "label", "bind": "b", "text": "a\nb", "text_align": "center"})",
       {{"KAVC-RS-TEXT-MULTILINE-BIND", "text_align",
         "default multiline text requires text_align: left" + kLabelAdvice}}},
      {"label", R"({"type": "label", "input": true, "bind": "b", "text": "a\nb", "text_align": "right"})",
       {{"KAVC-RS-TEXT-MULTILINE-BIND", "text_align", "default multiline text requires text_align: left"}}},
      {"label", R"({"bind": "b", "bind_target": "color", "text": "a\nb", "text_align": "center"})", {}},
      {"label", R"({"bind": "b", "text": "a\nb", "text_align": "center", "text_wrap": true})", {}},
      {"image", R"({})", {{"KAVC-RS-IMAGE-SOURCE", "image", "image object requires image"}}},
      {"image", R"({"image": "a.png", "scale": 2.0, "codec": "qoi"})",
       {{"KAVC-RS-IMAGE-SCALE-CODEC", "codec", "scalable images require raw codec"}}},
      {"image", R"({"image": "a.png", "scale": 8})",
       {{"KAVC-RS-IMAGE-SCALE-RANGE", "min_scale", "scale range must contain the initial scale"}}},
      {"image", R"({"image": "a.png", "scalable": true, "compress": true, "store_scale": 0.5})",
       {{"KAVC-RS-IMAGE-SCALE-CODEC", "codec", "scalable images require raw codec"},
        {"KAVC-RS-IMAGE-SCALE-STORE", "store_scale", "scalable images require store_scale 1.0"}}},
      {"image", R"({"image": "a.png", "compress": true, "codec": "qoi"})", {}},
      {"chart", R"({"points": [5]})",
       {{"KAVC-RS-CHART-POINTS", "points", "chart requires at least two points per series"}}},
      {"chart", R"({"series": [{"name": "a", "points": [1, 2]}, {"name": "a", "points": [1, 2]}]})",
       {{"KAVC-RS-CHART-DATA", "series", "duplicate chart series name `a`"}}},
      {"table", R"({"columns": ["A", "B"], "rows": [["1", "2"], ["3"]]})",
       {{"KAVC-RS-TABLE-ROWS", "rows[1]", "expected len(columns) strings", "rows"}}},
      {"table", R"({"columns": ["A", "B"], "rows": [["1"], ["2", "3"], ["4", "5", "6"]]})",
       {{"KAVC-RS-TABLE-ROWS", "rows[0]", "expected len(columns) strings", "rows"},
        {"KAVC-RS-TABLE-ROWS", "rows[2]", "expected len(columns) strings", "rows"}}},
      {"table", R"({"columns": ["A", ""], "col_widths": [1, 0]})",
       {{"KAVC-RS-TABLE-COL-WIDTHS", "col_widths[1]", "must be positive", "col_widths"}}},
      {"table", R"({"columns": ["A", "B"], "col_widths": [1]})",
       {{"KAVC-RS-TABLE-COL-WIDTHS", "col_widths", "one positive weight per column"}}},
      // A value of the wrong kind is the value check's finding alone.
      {"table", R"({"columns": [1, 2], "rows": [["1", "2"]]})", {}},
      {"table", R"({"columns": ["A", "B"], "rows": [["1", "2"], "x", [3]], "col_widths": [1, "2"]})", {}},
      {"table", R"({"columns": ["A", "B"], "col_widths": [1.5, 2]})", {}},
      {"table", R"({"columns": [], "rows": [[]]})",
       {{"KAVC-RS-TABLE-COLUMNS", "columns", "expected a non-empty string array"}}},
  });
}

// A line's box must measure at least 2 * (border_width / 2) + 2 each way: width 3 needs 2 * 1 + 2
// = 4, so height 3 fails and 4 passes. The largest 64-bit width needs 2^63, one more than the
// largest box can have, and is reported only because the sum is formed in 128 bits.
TEST(ShapeRules, FiguresStrokesAndBoxes) {
  // Follows the border finding in the first case: a `border_color` without a width is no stroke,
  // so nothing of the shape would show.
  const Finding visual{"KAVC-RS-SHAPE-VISUAL", "type", "shape requires bg_color or border_color"};
  // Comes from the check shared by every kind except `rect` and `round_rect`. A line with a radius
  // therefore gets two findings on that member, its own first and this one after.
  const Finding radius{"KAVC-RS-SHAPE-RADIUS", "radius", "this shape does not support radius"};
  // Expected for a radius of 4.0, which is not read as an integer and counts as 0.
  const Finding round{"KAVC-RS-SHAPE-RADIUS", "radius", "round_rect requires radius greater than zero"};
  // Kinds are matched by exact spelling: "Circle" is no known figure, so its unequal box goes
  // unreported and only the shared radius check applies. A `line_direction` that is no string
  // reads as the default and passes.
  run_rules({
      {"shape", R"({"border_color": "#FFFFFF"})",
       {{"KAVC-RS-SHAPE-BORDER", "border_width",
         "shape border_color requires border_width greater than zero"},
        visual}},
      {"shape", R"({"shadow_color": "#000000"})", {}},
      {"shape", R"({"outline_color": "#000000", "outline_width": 0})", {visual}},
      {"shape", R"({"bg_color": "#000000", "bind": "x"})",
       {{"KAVC-RS-SHAPE-BIND", "bind", "shape bind is not supported; use a dynamic theme color"}}},
      {"shape", R"({"shape": "line", "border_color": "white", "border_width": 3, "w": 100, "h": 3})",
       {{"KAVC-RS-SHAPE-LINE-SIZE", "type", "line bbox is smaller than its stroke", "", kSized}}},
      {"shape", R"({"shape": "line", "border_color": "white", "border_width": 3, "w": 100, "h": 4})", {}},
      {"shape", R"({"shape": "line", "border_color": "white", "border_width": 9223372036854775807, "w": 9223372036854775807, "h": 9223372036854775807})",
       {{"KAVC-RS-SHAPE-LINE-SIZE", "type", "line bbox is smaller than its stroke", "", kSized}}},
      {"shape", R"({"shape": "line", "border_color": "w", "border_width": 1, "w": 2, "h": 2, "radius": 2, "line_direction": "bl_tr"})",
       {{"KAVC-RS-SHAPE-LINE", "radius", "line does not support this property"}, radius}},
      {"shape", R"({"shape": "line", "bg_color": "#000000", "bg_gradient": "#111111"})",
       {{"KAVC-RS-SHAPE-LINE", "border_color", "line requires border_color"},
        {"KAVC-RS-SHAPE-LINE", "bg_color", "line does not support this property"},
        {"KAVC-RS-SHAPE-LINE", "bg_gradient", "line does not support this property"},
        {"KAVC-RS-SHAPE-LINE-SIZE", "type", "line bbox is smaller than its stroke", "", kSized}}},
      {"shape", R"({"bg_color": "#000000", "line_direction": "bl_tr", "radius": 3, "bg_gradient": "#000000"})",
       {{"KAVC-RS-SHAPE-DIRECTION", "line_direction", "line_direction applies only to line"}}},
      {"shape", R"({"bg_color": "#000000", "line_direction": 5})", {}},
      {"shape", R"({"shape": "round_rect", "bg_color": "#000000", "radius": 4.0})", {round}},
      {"shape", R"({"shape": "round_rect", "bg_color": "#000000", "radius": 4, "bg_gradient": "#000000"})", {}},
      {"shape", R"({"shape": "circle", "bg_color": "#000000", "w": 40, "h": 41, "bg_gradient": "#000000"})",
       {{"KAVC-RS-SHAPE-GRADIENT", "bg_gradient", "this shape does not support gradients"},
        {"KAVC-RS-SHAPE-CIRCLE", "type", "circle requires equal w and h", "", kSized}}},
      {"shape", R"({"shape": "ellipse", "bg_color": "#000000", "w": 40, "h": 41, "bg_gradient": "#000000"})",
       {{"KAVC-RS-SHAPE-GRADIENT", "bg_gradient", "this shape does not support gradients"}}},
      {"shape", R"({"shape": "Circle", "bg_color": "#000000", "radius": 2, "w": 1})", {radius}},
  });
}

// The front end hands over every expanded object: the shapes and the widgets whose rules read
// their size are judged, each at its own index, and never the parts a composite made for itself.
TEST(DrawnObjects, OnlyShapesAndSizedWidgetsOutsideCompositesAreJudged) {
  // Positions matter, as findings carry the index: the bare 7 is skipped but still takes index 3.
  // The composite parts at 1 and 5 would break rules if judged, a line without a stroke and a 24
  // high page flow under a 56 high bar. The needle is judged and passes, its tail of 10 being
  // below 100 / 2 = 50.
  const nlohmann::json objects = nlohmann::json::parse(R"([
    {"type": "label"},
    {"type": "shape", "shape": "line", "__kav_composite_owner": 0},
    {"type": "shape", "shape": "circle", "bg_color": "#000000", "w": 40, "h": 41},
    7,
    {"type": "slider", "w": 24, "h": 24, "min": 5, "max": 1},
    {"type": "page_flow", "w": 24, "h": 24, "__kav_composite_owner": 0},
    {"type": "needle", "w": 100, "h": 100, "tail_length": 10}
  ])");
  std::vector<Diagnostic> got;
  // The span points into the array held by `objects`, without a copy, so `objects` must outlive
  // the call.
  check_drawn_objects(std::span<const nlohmann::json>(objects.get_ref<const nlohmann::json::array_t&>()), got);
  // Builds the full diagnostic expected at a given index, which run_rules cannot do as it fixes
  // the index at 0. It sets the size dependency on each, so it suits only findings made by the
  // size.
  auto sized = [](std::uint32_t index, std::string code, std::string field, std::string text) {
    const std::string path = "$.objects[" + std::to_string(index) + "]." + field;
    Diagnostic d = diagnostic_error(code, path + ": " + text);
    d.path = path;
    d.object_index = index;
    d.property = field;
    d.depends_on = kSized;
    return d;
  };
  // The slider's range is a rule of its members as written, judged with the field checks.
  const std::vector<Diagnostic> want{
      sized(2, "KAVC-RS-SHAPE-CIRCLE", "type", "circle requires equal w and h"),
      sized(4, "KAVC-RS-SLIDER-SIZE", "type", "slider track is shorter than its knob"),
  };
  // The findings are expected in object order, the circle at 2 before the slider at 4.
  EXPECT_EQ(got, want) << diagnostics_to_pretty_json(got);
}

}  // namespace
}  // namespace kav
