/*
 * Pins down what the checks on "__kav_dynamic" declarations report: which bounded fields a widget
 * may declare in a scene or in a template, and which moving objects may not be nested with a
 * moving shape. The helpers at the top build complete Diagnostic values from a few words, so that
 * a table row can state its whole expected result. The tests parse JSON text, call a check with
 * the registry entry of the object's type and compare the answer with the expected value. The
 * wording used by the checks is spelled out here a second time, so both sides have to change
 * together.
 */
#include "compiler/widget/widget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

// Follows the field list as the second suggestion in the rows whose requirement is own_fill. A
// bg_color, color or fill member meets that requirement, and the rows with "color": 1 show that
// the value need not be a colour text.
constexpr std::string_view kFillAdvice =
    "Fill-based dynamics need bg_color, color, or fill on this object. Alternatively move the "
    "bounded property to a filled parent layer/container";
// Goes with both shape rows. For shape w in a scene it comes after the field list; for shape x in
// a template it stands alone, because no field list is expected there.
constexpr std::string_view kShapeAdvice =
    "Shape supports bounded x/y in scenes only; keep its geometry literal. Template shapes and "
    "other bounded fields remain unsupported";
// The single suggestion of a nesting conflict, used through nested().
constexpr std::string_view kNestedAdvice =
    "Keep one moving level: use literal Shape coordinates under a moving parent, or keep bounded "
    "Shape x/y and use literal x/y on its ancestors and descendants";

// The names arrive as one finished text, so the test also fixes their order and separators. With
// "label" and "rotation, x, y" the result is "Bounded dynamic fields declared for label here:
// rotation, x, y. (fill, image or SVG requirements still apply)".
std::string fields_advice(std::string_view type, std::string_view names) {
  return "Bounded dynamic fields declared for " + std::string(type) + " here: " +
         std::string(names) + ". (fill, image or SVG requirements still apply)";
}

// Builds the complete diagnostic that a check should return. The severity is fixed to Error, so a
// check that answered with a warning could not be described with this helper. The index is stored
// as a number here, while the path has to carry the same index as text.
Diagnostic expected(std::string_view code, std::string message, std::string path,
                    std::uint32_t index, std::string property,
                    std::vector<std::string> suggestions) {
  Diagnostic diagnostic;
  diagnostic.code = std::string(code);
  diagnostic.message = std::move(message);
  diagnostic.severity = Severity::Error;
  diagnostic.path = std::move(path);
  diagnostic.object_index = index;
  diagnostic.property = std::move(property);
  // The titles are taken by non-const reference so that they can be moved out of the by-value
  // parameter. The nullopt says that the suggestion is advice only and offers no replacement text.
  for (std::string& title : suggestions)
    diagnostic.suggestions.push_back(Suggestion{std::move(title), std::nullopt});
  return diagnostic;
}

// For "rect", "radius", "scene" and "own_fill" this gives "rect.radius: bounded dynamic
// declaration is unsupported in this scene context (requirement: own_fill); use a literal value".
// The requirement is the word for the condition that the object failed, or "unsupported" where the
// table expects no condition that could help.
std::string unsupported_message(std::string_view type, std::string_view field,
                                std::string_view context, std::string_view requirement) {
  return std::string(type) + "." + std::string(field) +
         ": bounded dynamic declaration is unsupported in this " + std::string(context) +
         " context (requirement: " + std::string(requirement) + "); use a literal value";
}

// The pointer is dereferenced without a null test, so the type must be a name in the widget table.
// A name the table lacks, such as "rectangle", may be used with implicit_bind_target but not here.
const WidgetSpec& widget_named(std::string_view type) { return *widget_registry_entry(type); }

// Fixes the code, message and advice for each refused declaration, and an empty result for the
// accepted ones. The rows come in near pairs that differ in one input, such as the fill, the
// image, the SVG state or the template flag, which shows the input that decides.
TEST(LowerDynamicTemplate, ReportsDeclarationsTheWidgetCannotHonour) {
  struct Case {
    std::string_view name;
    std::string_view type;
    std::string_view object;
    bool template_use;
    SvgState svg;
    // Compared position by position, so a row with several diagnostics also fixes their order.
    std::vector<Diagnostic> want;
  };
  // The checked object stands alone and is not inside an array, so this number is the check's only
  // source for the "$.objects[3]" in the paths and for object_index.
  const std::uint32_t at = 3;
  // The label rows show how the use decides. In a scene, y, w, x and h are declared but only h and
  // w are reported, so x and y pass; in a template the same x is refused without advice. The
  // report comes as h, then w, although the text declares w first, because nlohmann::json keeps
  // object keys sorted. Image w passes for Svg and for ScenePass and is refused for NotSvg.
  const Case cases[] = {
      {"no declarations", "rect", R"({"type": "rect"})", false, SvgState::NotSvg, {}},
      {"declarations not an object", "rect", R"({"__kav_dynamic": ["w"]})", false,
       SvgState::NotSvg, {}},
      {"label w in a scene", "label", R"({"__kav_dynamic": {"w": {}}})", false, SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-UNSUPPORTED", unsupported_message("label", "w", "scene",
                                                                     "unsupported"),
                 "$.objects[3].w", at, "w", {fields_advice("label", "rotation, x, y")})}},
      {"label x in a template: nothing to advise", "label", R"({"__kav_dynamic": {"x": {}}})",
       true, SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-UNSUPPORTED", unsupported_message("label", "x", "template",
                                                                     "unsupported"),
                 "$.objects[3].x", at, "x", {})}},
      {"rect radius without a fill", "rect", R"({"__kav_dynamic": {"radius": {}}})", false,
       SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-NO-VISUAL", unsupported_message("rect", "radius", "scene",
                                                                   "own_fill"),
                 "$.objects[3].radius", at, "radius",
                 {fields_advice("rect", "h, opacity, radius, rotation, w, x, y"),
                  std::string(kFillAdvice)})}},
      {"rect radius with fill", "rect", R"({"fill": "#000000", "__kav_dynamic": {"radius": {}}})",
       false, SvgState::NotSvg, {}},
      {"rect radius with color", "rect", R"({"color": 1, "__kav_dynamic": {"radius": {}}})",
       false, SvgState::NotSvg, {}},
      {"rect rotation without an image", "rect", R"({"__kav_dynamic": {"rotation": {}}})", false,
       SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-UNSUPPORTED", unsupported_message("rect", "rotation", "scene",
                                                                     "image"),
                 "$.objects[3].rotation", at, "rotation",
                 {fields_advice("rect", "h, opacity, radius, rotation, w, x, y")})}},
      {"rect rotation with an image", "rect",
       R"({"image": "a.png", "__kav_dynamic": {"rotation": {}}})", false, SvgState::NotSvg, {}},
      {"image w in the scene-wide pass", "image", R"({"__kav_dynamic": {"w": {}}})", false,
       SvgState::ScenePass, {}},
      {"image w drawn from SVG", "image", R"({"__kav_dynamic": {"w": {}}})", false, SvgState::Svg,
       {}},
      {"image w not drawn from SVG", "image", R"({"__kav_dynamic": {"w": {}}})", false,
       SvgState::NotSvg,
       {expected("KAVC-RS-IMAGE-DYNAMIC", unsupported_message("image", "w", "scene", "svg"),
                 "$.objects[3].w", at, "w",
                 {fields_advice("image", "h, image_opacity, rotation, w, x, y")})}},
      {"shape w", "shape", R"({"__kav_dynamic": {"w": {}}})", false, SvgState::NotSvg,
       {expected("KAVC-RS-SHAPE-DYNAMIC", unsupported_message("shape", "w", "scene",
                                                               "unsupported"),
                 "$.objects[3].w", at, "w",
                 {fields_advice("shape", "x, y"), std::string(kShapeAdvice)})}},
      {"shape x in a template", "shape", R"({"__kav_dynamic": {"x": {}}})", true,
       SvgState::NotSvg,
       {expected("KAVC-RS-SHAPE-DYNAMIC", unsupported_message("shape", "x", "template",
                                                               "unsupported"),
                 "$.objects[3].x", at, "x", {std::string(kShapeAdvice)})}},
      {"container x in a template without a fill", "container", R"({"__kav_dynamic": {"x": {}}})",
       true, SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-NO-VISUAL", unsupported_message("container", "x", "template",
                                                                   "own_fill"),
                 "$.objects[3].x", at, "x",
                 {fields_advice("container", "h, opacity, radius, w, x, y"),
                  std::string(kFillAdvice)})}},
      {"composite", "tabview", R"({"__kav_dynamic": {"x": {}}})", false, SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-UNSUPPORTED", unsupported_message("tabview", "x", "scene",
                                                                     "unsupported"),
                 "$.objects[3].x", at, "x", {})}},
      {"declarations in field-name order", "label",
       R"({"__kav_dynamic": {"y": {}, "w": {}, "x": {}, "h": {}}})", false, SvgState::NotSvg,
       {expected("KAVC-RS-DYNAMIC-UNSUPPORTED", unsupported_message("label", "h", "scene",
                                                                     "unsupported"),
                 "$.objects[3].h", at, "h", {fields_advice("label", "rotation, x, y")}),
        expected("KAVC-RS-DYNAMIC-UNSUPPORTED", unsupported_message("label", "w", "scene",
                                                                     "unsupported"),
                 "$.objects[3].w", at, "w", {fields_advice("label", "rotation, x, y")})}},
      {"template slot named after another field", "rect",
       R"({"bg_color": "#FF0000", "__kav_dynamic": {"x": {"property": "left"}}})", true,
       SvgState::NotSvg,
       {expected("KAVC-RS-TEMPLATE-PROPERTY",
                 "template slots use the field name x; omit property or use that name",
                 "$.objects[3].x.property", at, "x", {})}},
      {"template slot named after its field", "rect",
       R"({"bg_color": "#FF0000", "__kav_dynamic": {"x": {"property": "x"}}})", true,
       SvgState::NotSvg, {}},
      {"template slot that is not a text", "rect",
       R"({"bg_color": "#FF0000", "__kav_dynamic": {"x": {"property": 5}}})", true,
       SvgState::NotSvg, {}},
      {"property is not read in a scene", "rect",
       R"({"__kav_dynamic": {"x": {"property": "left"}}})", false, SvgState::NotSvg, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A malformed object text throws in parse, which ends the test instead of counting as an
    // object without declarations.
    const auto got = lower_dynamic_template(widget_named(c.type), nlohmann::json::parse(c.object),
                                            at, c.template_use, c.svg);
    // Must be the fatal form: the loop below indexes both lists with one counter, and a shorter
    // want would be read past its end. A mismatch leaves the test function, so the rows after it
    // do not run.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]);
  }
}

// Calls the advice builder directly, with the failed capability passed in. The same type can list
// different fields by use: image has six names in a scene, as the table above expects, and only
// rotation in a template.
TEST(CheckBoundedDynamicFields, ListsTheFieldsTheWidgetAllowsInThatUse) {
  // Made with object() because a default-constructed json would be null and not an object without
  // members.
  const nlohmann::json bare = nlohmann::json::object();
  // Reduces suggestions to their titles and checks on the way that none carries a replacement.
  // EXPECT_EQ can stand in a lambda that returns a value; the fatal ASSERT form could not.
  const auto titles = [](const std::vector<Suggestion>& suggestions) {
    std::vector<std::string> out;
    for (const Suggestion& suggestion : suggestions) {
      EXPECT_EQ(suggestion.replacement, std::nullopt);
      out.push_back(suggestion.title);
    }
    return out;
  };
  EXPECT_EQ(titles(check_bounded_dynamic_fields(widget_named("arc"), false, bare,
                                                DynamicCapability::Unsupported)),
            std::vector<std::string>{fields_advice("arc", "rotation, start_angle, x, y")});
  EXPECT_EQ(titles(check_bounded_dynamic_fields(widget_named("image"), true, bare,
                                                DynamicCapability::Unsupported)),
            std::vector<std::string>{fields_advice("image", "rotation")});
  // The fill advice only when the object really lacks a fill.
  const nlohmann::json filled = {{"bg_color", "#000000"}};
  // OwnFill is passed although the object has a bg_color, so the expected list holds the field
  // names alone and no kFillAdvice.
  EXPECT_EQ(titles(check_bounded_dynamic_fields(widget_named("layer"), true, filled,
                                                DynamicCapability::OwnFill)),
            std::vector<std::string>{fields_advice("layer", "h, opacity, radius, w, x, y")});
  // A widget without any bounded field gets no suggestion at all, not a sentence with an empty
  // list of names.
  EXPECT_EQ(titles(check_bounded_dynamic_fields(widget_named("glass"), false, bare,
                                                DynamicCapability::Unsupported)),
            std::vector<std::string>{});
}

// The text must be a JSON array in scene order, since an object's position is its index and
// "parent" refers to that index.
nlohmann::json scene_objects(std::string_view text) { return nlohmann::json::parse(text); }

// Puts both objects of a conflict into one diagnostic: shape is the reported object and other the
// one it collides with. The label is pasted in as it stands, so it has to bring its own leading
// space. With 1, "x", "0" and " (panel)" the message names "$.objects[0] (panel)" and the path is
// "$.objects[1].x".
Diagnostic nested(std::uint32_t shape, std::string_view axis, std::string other,
                  std::string label) {
  return expected("KAVC-RS-SHAPE-NESTED-POSITION",
                  "shape." + std::string(axis) +
                      ": bounded position cannot be nested with another bounded x/y object at "
                      "$.objects[" +
                      other + "]" + label +
                      "; nested damage bounds cannot preserve all moved pixels",
                  "$.objects[" + std::to_string(shape) + "]." + std::string(axis), shape,
                  std::string(axis), {std::string(kNestedAdvice)});
}

// The conflict is looked for both ways, among the ancestors of the shape and among its
// descendants, and at most one is returned.
TEST(CheckNestedShapePosition, RejectsOneMovingShapeInsideAnother) {
  struct Case {
    std::string_view name;
    std::string_view objects;
    std::uint32_t index;
    // One flag per object, at the same index as in the array, so its length has to match the
    // number of objects in the row.
    std::vector<bool> template_use;
    std::optional<Diagnostic> want;
  };
  // Where several objects conflict, the lowest index is expected, so the grandparent "a" at 0 wins
  // over the nearer "b" at 1. A shape that moves in x and y is reported for x, and a name that is
  // a number gives no label. Among the parents, 5 is past the end, -1 is the root and 1.0 is not
  // an integer, so none makes a link. In the last row objects 0 and 1 are each other's parent, and
  // the walk up from the shape must still end.
  const Case cases[] = {
      {"shape under a moving named container",
       R"([{"type": "container", "name": "panel", "__kav_dynamic": {"y": {}}},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"x": {}}}])",
       1, {false, false}, nested(1, "x", "0", " (panel)")},
      {"unnamed ancestor two levels up",
       R"([{"type": "container", "__kav_dynamic": {"x": {}}},
           {"type": "container", "parent": 0},
           {"type": "shape", "parent": 1, "__kav_dynamic": {"y": {}}}])",
       2, {false, false, false}, nested(2, "y", "0", "")},
      {"moving descendant",
       R"([{"type": "shape", "__kav_dynamic": {"x": {}, "y": {}}},
           {"type": "rect", "parent": 0, "name": 7, "__kav_dynamic": {"x": {}}}])",
       0, {false, false}, nested(0, "x", "1", "")},
      {"first conflict in index order",
       R"([{"type": "container", "name": "a", "__kav_dynamic": {"x": {}}},
           {"type": "container", "parent": 0, "name": "b", "__kav_dynamic": {"x": {}}},
           {"type": "shape", "parent": 1, "__kav_dynamic": {"x": {}}}])",
       2, {false, false, false}, nested(2, "x", "0", " (a)")},
      {"moving sibling is not nested",
       R"([{"type": "container"},
           {"type": "rect", "parent": 0, "__kav_dynamic": {"x": {}}},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"x": {}}}])",
       2, {false, false, false}, std::nullopt},
      {"ancestor moves only its size",
       R"([{"type": "container", "__kav_dynamic": {"w": {}}},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"x": {}}}])",
       1, {false, false}, std::nullopt},
      {"ancestor in a template",
       R"([{"type": "container", "__kav_dynamic": {"y": {}}},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"x": {}}}])",
       1, {true, false}, std::nullopt},
      {"shape in a template",
       R"([{"type": "container", "__kav_dynamic": {"y": {}}},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"x": {}}}])",
       1, {false, true}, std::nullopt},
      {"shape without a bounded position",
       R"([{"type": "container", "__kav_dynamic": {"y": {}}},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"w": {}}}])",
       1, {false, false}, std::nullopt},
      {"parent indexes that lead nowhere",
       R"([{"type": "container", "parent": 5, "__kav_dynamic": {"y": {}}},
           {"type": "shape", "parent": -1, "__kav_dynamic": {"x": {}}},
           {"type": "rect", "parent": 1.0, "__kav_dynamic": {"x": {}}}])",
       1, {false, false, false}, std::nullopt},
      {"a parent cycle ends the walk",
       R"([{"type": "container", "parent": 1},
           {"type": "container", "parent": 0},
           {"type": "shape", "parent": 0, "__kav_dynamic": {"x": {}}},
           {"type": "rect", "__kav_dynamic": {"x": {}}}])",
       2, {false, false, false, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json objects = scene_objects(c.objects);
    // The array is const, and operator[] on a const json needs the key to exist, so the object
    // under test must have a "type" in each row.
    const std::string type = objects[c.index]["type"];
    EXPECT_EQ(check_nested_shape_position(widget_named(type), objects, c.index, c.template_use),
              c.want);
  }
}

// The same nesting as in the first row of the table above, but with a rect inside the moving
// container. The check answers nullopt for it, because the object it is called for is not a shape.
TEST(CheckNestedShapePosition, OnlyShapesTakePart) {
  const nlohmann::json objects = scene_objects(
      R"([{"type": "container", "__kav_dynamic": {"y": {}}},
          {"type": "rect", "parent": 0, "__kav_dynamic": {"x": {}}}])");
  EXPECT_EQ(check_nested_shape_position(widget_named("rect"), objects, 1, {false, false}),
            std::nullopt);
}

}  // namespace
}  // namespace kav
