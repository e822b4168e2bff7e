// Object, event, action, field, parent and style checks, run through the
// scene root checks so that the closing range pass is part of what is pinned.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/project/scene_test_support.h"

namespace kav {
namespace {

using scene_test::Expect;
using scene_test::make_all;
using scene_test::on_line;

std::string scene(const std::string& objects) {
  return R"({"screen": "s", "w": 320, "h": 240, "objects": [)" + objects + "]}";
}

// Counts occurrences from zero: nth 0 is the first hit. A needle that is not found fails the
// running test but does not end it.
std::size_t nth_offset(const std::string& text, const std::string& needle, int nth) {
  std::size_t at = text.find(needle);
  // Each search resumes one character past the last hit. The npos test has to come first: npos + 1
  // wraps to 0, so the next find would start over at the beginning and return a wrong match.
  for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(needle, at + 1);
  // Most expected ranges are computed while a table of cases is built, before that case's
  // SCOPED_TRACE exists, so the needle is printed here to tell which lookup failed.
  EXPECT_NE(at, std::string::npos) << needle;
  return at;
}

/// The key text (without quotes) of the nth `"key"` in a one-line ASCII text.
SourceRange key_at(const std::string& text, const std::string& key, int nth = 0) {
  // The search includes both quotes, so looking for `parent` does not stop at `parent_name`; the +
  // 1 then steps over the opening quote. The wrapper in scene() puts 48 characters before the
  // first object, so for `{"type": 5}` the quote is at 49 and the range is columns 50 to 54. A
  // string value spelled like the key counts as an occurrence too, as does the scene's own "w" or
  // "h".
  const auto at = static_cast<std::uint32_t>(nth_offset(text, "\"" + key + "\"", nth) + 1);
  return on_line(0, at, at + static_cast<std::uint32_t>(key.size()));
}

/// The nth occurrence of `literal` as written.
SourceRange value_at(const std::string& text, const std::string& literal, int nth = 0) {
  // Unlike key_at, nothing is added or skipped: the range covers the literal exactly, with its
  // quotes if the caller wrote them. In scene("7") the literal `7` gives columns 48 to 49. This is
  // why expected replacements for string values carry quotes while those for keys do not.
  const auto at = static_cast<std::uint32_t>(nth_offset(text, literal, nth));
  return on_line(0, at, at + static_cast<std::uint32_t>(literal.size()));
}

// Compares the whole list of findings, so their order and number matter as well as their content.
// An empty `want` states that the scene gives no finding.
void expect_scene(const std::string& text, const std::vector<Expect>& want) {
  std::vector<Diagnostic> got = parse_scene_root(text, std::nullopt);
  // On failure, prints the scene and the actual findings as JSON, from which a changed expectation
  // can be compared field by field.
  EXPECT_EQ(got, make_all(want)) << text << "\n" << diagnostics_to_pretty_json(got);
}

// Where a finding points depends on what is wrong: at the entry itself if it is no object, nowhere
// if `type` is absent, at the key if its value has the wrong JSON type, and at the value if it is
// a string that names no widget.
TEST(CheckSceneObject, ShapeAndType) {
  const std::string number = scene("7");
  const std::string empty = scene("{}");
  const std::string numeric_type = scene(R"({"type": 5})");
  // An alias and a wrong letter case both lead to one known type, so the suggestion carries a
  // replacement, quotes included, that fits the range of the old value.
  const std::string alias = scene(R"({"type": "btn"})");
  const std::string wrong_case = scene(R"({"type": "Label"})");
  // This spelling and the next differ only in the case of the `b`, yet the outcomes differ:
  // `SpinBox` gets the general hint, `Spinbox` the advice about numeric input.
  const std::string spin_box = scene(R"({"type": "SpinBox"})");
  const std::string spinbox = scene(R"({"type": "Spinbox"})");
  // The JSON value is a"b with an escaped quote. The message has to escape it again, and the range
  // has to cover the text as written, backslash included.
  const std::string quoted = scene(R"({"type": "a\"b"})");
  const std::string spinbox_advice =
      "There is no spinbox widget; choose a numeric input interaction explicitly rather than "
      "replacing it with a dropdown";
  // `text` refers to a named string above, so that the expected ranges are computed from the same
  // text that is parsed.
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      {number,
       {{"KAVC-RS-OBJECT-TYPE", "$.objects[0] must be an object", "$.objects[0]", std::nullopt,
         std::nullopt, value_at(number, "7")}}},
      {empty,
       {{"KAVC-RS-MISSING-OBJECT-TYPE", "$.objects[0] is missing .type", "$.objects[0].type", 0u,
         "type"}}},
      {numeric_type,
       {{"KAVC-RS-OBJECT-TYPE-TYPE", "$.objects[0].type must be a string", "$.objects[0].type", 0u,
         "type", key_at(numeric_type, "type")}}},
      {alias,
       {{"KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type: unsupported type \"btn\"",
         "$.objects[0].type", 0u, "type", value_at(alias, "\"btn\""),
         {{"Use widget type `button`", "\"button\""}}}}},
      {wrong_case,
       {{"KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type: unsupported type \"Label\"",
         "$.objects[0].type", 0u, "type", value_at(wrong_case, "\"Label\""),
         {{"Use widget type `label`", "\"label\""}}}}},
      {spin_box,
       {{"KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type: unsupported type \"SpinBox\"",
         "$.objects[0].type", 0u, "type", value_at(spin_box, "\"SpinBox\""),
         {{"Run `kavc cards` for supported widget types", std::nullopt}}}}},
      {spinbox,
       {{"KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type: unsupported type \"Spinbox\"",
         "$.objects[0].type", 0u, "type", value_at(spinbox, "\"Spinbox\""),
         {{spinbox_advice, std::nullopt}}}}},
      {quoted,
       {{"KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type: unsupported type \"a\\\"b\"",
         "$.objects[0].type", 0u, "type", value_at(quoted, R"("a\"b")"),
         {{"Run `kavc cards` for supported widget types", std::nullopt}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

TEST(CheckSceneObject, UnsupportedTypeWithoutAPlaceKeepsTheTitleOnly) {
  // Two "objects" members: the scanner finds no single place for any object.
  const std::string text =
      R"({"screen": "s", "w": 1, "h": 1, "objects": [], "objects": [{"type": "btn"}]})";
  // The finding comes from the second "objects" array, since the first is empty. Compared with the
  // same alias in ShapeAndType, both the range and the replacement are gone: a replacement has
  // nothing to replace without a range, but its title still helps the reader.
  expect_scene(text, {{"KAVC-RS-UNSUPPORTED-TYPE", "$.objects[0].type: unsupported type \"btn\"",
                       "$.objects[0].type", 0u, "type", std::nullopt,
                       {{"Use widget type `button`", std::nullopt}}}});
}

TEST(CheckSceneObject, EventArguments) {
  // The second entry lacks its argument, so there is no key to point at: the path names the absent
  // `arg`, while the range falls back to the "events" key.
  const std::string missing =
      scene(R"({"type": "button", "events": ["x", {"action": "set_bg_color"}]})");
  // `scene` stands in for `arg` on a goto, and the finding's path and range follow the member the
  // author wrote.
  const std::string goto_scene =
      scene(R"({"type": "button", "events": [{"action": "goto", "scene": "two"}]})");
  // The empty entry gives no finding. In the last one `arg` is judged rather than `scene`: 65536
  // is one past the upper limit and is reported, although `scene` holds 65535, which would pass.
  const std::string goto_arg = scene(
      R"({"type": "button", "events": [{}, 3, {"action": "goto", "arg": 65536, "scene": 65535}]})");
  // The action is written set_color but reported as set_bg_color. Eight hex digits mean an alpha
  // channel, which is refused, and the finding sits on `value`, the member that held the colour.
  const std::string legacy =
      scene(R"({"type": "button", "events": [{"action": "set_color", "value": "#11223344"}]})");
  // The first entry passes: `call` accepts the lowest signed 32-bit number, and its `value` is not
  // judged beside `arg`. The second has an action that is no string, so the message starts with a
  // blank where the action's name would be. Its `arg` is the second in the text, hence the 1 given
  // to key_at.
  const std::string both = scene(
      R"({"type": "button", "events": [{"action": "call", "arg": -2147483648, "value": "x"}, {"action": 5, "arg": -7}]})");
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      // An entry that is no object is refused where it stands, never skipped.
      {missing,
       {{"KAVC-RS-OBJECT-EVENTS-TYPE",
         "$.objects[0].events[0]: an event entry must be an object such as {\"event\": \"click\", \"action\": "
         "\"call\", \"callback\": \"tapped\"}, got \"x\"",
         "$.objects[0].events[0]", 0u, "events", key_at(missing, "events")},
        {"KAVC-RS-ACTION-COLOR-MISSING", "set_bg_color requires arg (or the legacy value alias)",
         "$.objects[0].events[1].arg", 0u, "events", key_at(missing, "events")}}},
      {goto_scene,
       {{"KAVC-RS-ACTION-ARG", "goto argument must be an integer in 0..=65535",
         "$.objects[0].events[0].scene", 0u, "events", key_at(goto_scene, "scene")}}},
      {goto_arg,
       {{"KAVC-RS-OBJECT-EVENTS-TYPE",
         "$.objects[0].events[1]: an event entry must be an object such as {\"event\": \"click\", \"action\": "
         "\"call\", \"callback\": \"tapped\"}, got 3",
         "$.objects[0].events[1]", 0u, "events", key_at(goto_arg, "events")},
        {"KAVC-RS-ACTION-ARG", "goto argument must be an integer in 0..=65535",
         "$.objects[0].events[2].arg", 0u, "events", key_at(goto_arg, "arg")}}},
      {legacy,
       {{"KAVC-RS-ACTION-COLOR-ALPHA",
         "set_bg_color does not accept an alpha channel; set opacity separately",
         "$.objects[0].events[0].value", 0u, "events", key_at(legacy, "value")}}},
      {both,
       {{"KAVC-RS-ACTION-ARG", " argument must be an integer in 0..=4294967295",
         "$.objects[0].events[1].arg", 0u, "events", key_at(both, "arg", 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

// An object with `use` is checked as a component instance: its `type` is not looked up, and its
// placement members are held to their JSON types.
TEST(CheckSceneObject, ComponentInstances) {
  // `"type": "nope"` gives no finding because `use` is present. The parent, 18446744073709551615,
  // is the largest unsigned 64-bit number and does not fit a signed one, so it is refused as no
  // integer. The clash of `parent` and `parent_name` comes first, ahead of the type findings.
  const std::string bad = scene(
      R"({"use": 5, "type": "nope", "parent_name": 1, "parent": 18446744073709551615, "x": 10.5, "y": "3"})");
  // A negative `x` and a bounded expression for `y` are both accepted, and `min_width` is not
  // judged here although its value is a string.
  const std::string good = scene(
      R"({"use": "card", "x": -3, "y": {"default": 0, "min": 0, "max": 100}, "min_width": "x"})");
  expect_scene(bad, {{"KAVC-RS-PARENT-AMBIGUOUS", "use only one of parent and parent_name",
                      "$.objects[0].parent_name", 0u, "parent_name", key_at(bad, "parent_name"),
                      {{"keep parent_name and omit parent", std::nullopt}}},
                     {"KAVC-RS-OBJECT-USE-TYPE", "$.objects[0].use must be a string",
                      "$.objects[0].use", 0u, "use", key_at(bad, "use")},
                     {"KAVC-RS-OBJECT-PARENT_NAME-TYPE", "$.objects[0].parent_name must be a string",
                      "$.objects[0].parent_name", 0u, "parent_name", key_at(bad, "parent_name")},
                     {"KAVC-RS-OBJECT-PARENT-TYPE", "$.objects[0].parent must be an integer",
                      "$.objects[0].parent", 0u, "parent", key_at(bad, "parent")},
                     {"KAVC-RS-OBJECT-X-TYPE", "$.objects[0].x must be an integer", "$.objects[0].x",
                      0u, "x", key_at(bad, "x")},
                     {"KAVC-RS-OBJECT-Y-TYPE", "$.objects[0].y must be an integer", "$.objects[0].y",
                      0u, "y", key_at(bad, "y")}});
  expect_scene(good, {});
}

TEST(CheckObjectFields, UnsupportedFieldsAndSuggestions) {
  // The label has no `w` yet and no other member claims it, so a plain rename is offered. The
  // replacement has no quotes because the range covers the key text between them.
  const std::string rename = scene(R"({"type": "label", "width": 100})");
  // `text_color` would become `fg_color`, which the object already has; renaming would create a
  // duplicate key, so the suggestion is a hint without a replacement.
  const std::string claimed = scene(R"({"type": "label", "fg_color": "#FFFFFF", "text_color": "#000000"})");
  // Both `left` and `pos_x` lead to `x`, which is absent. The two claims on that one name turn
  // both suggestions into hints, since applying both renames would write `x` twice.
  const std::string twice = scene(R"({"type": "label", "left": 1, "pos_x": 2})");
  const std::string ambiguous = scene(R"({"type": "label", "color": "#FFFFFF"})");
  // `visible` has fixed advice instead of a rename, because its meaning is the inverse of `hidden`
  // and the value would have to change as well.
  const std::string advice = scene(R"({"type": "label", "visible": false})");
  // Members that start with `__kav_`, `style` and the listed dynamic members are let through.
  // `__kav` lacks the last underscore, so it does not match the prefix and is reported.
  const std::string free = scene(
      R"({"type": "label", "__kav_composite_owner": 1, "style": "x", "dynamic_text": 2, "__kav": 3})");
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      {rename,
       {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].width: field is not supported by label",
         "$.objects[0].width", 0u, "width", key_at(rename, "width"),
         {{"Rename field to `w`", "w"}}}}},
      {claimed,
       {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].text_color: field is not supported by label",
         "$.objects[0].text_color", 0u, "text_color", key_at(claimed, "text_color"),
         {{"`fg_color` already exists or is claimed by another field; reconcile or remove "
           "`text_color` rather than creating a duplicate field",
           std::nullopt}}}}},
      {twice,
       {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].left: field is not supported by label",
         "$.objects[0].left", 0u, "left", key_at(twice, "left"),
         {{"`x` already exists or is claimed by another field; reconcile or remove `left` rather "
           "than creating a duplicate field",
           std::nullopt}}},
        {"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].pos_x: field is not supported by label",
         "$.objects[0].pos_x", 0u, "pos_x", key_at(twice, "pos_x"),
         {{"`x` already exists or is claimed by another field; reconcile or remove `pos_x` rather "
           "than creating a duplicate field",
           std::nullopt}}}}},
      {ambiguous,
       {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].color: field is not supported by label",
         "$.objects[0].color", 0u, "color", key_at(ambiguous, "color"),
         {{"See `kavc cards label` for supported fields", std::nullopt}}}}},
      {advice,
       {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].visible: field is not supported by label",
         "$.objects[0].visible", 0u, "visible", key_at(advice, "visible"),
         {{"Use `hidden` (inverted: `visible: false` is `hidden: true`)", std::nullopt}}}}},
      {free,
       {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].__kav: field is not supported by label",
         "$.objects[0].__kav", 0u, "__kav", key_at(free, "__kav"),
         {{"See `kavc cards label` for supported fields", std::nullopt}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

TEST(CheckObjectFields, PropertyValuesWithRepairs) {
  // The range includes the quotes of "yes", so the bare `true` replaces the string with a real
  // bool.
  const std::string flag = scene(R"({"type": "label", "hidden": "yes"})");
  const std::string named = scene(R"({"type": "label", "bg_color": "Red"})");
  const std::string align = scene(R"({"type": "label", "text_align": "centre"})");
  // Findings follow the byte order of the property names, so `font_size` comes before `opacity`
  // although it is written later. "12" has an obvious repair, the number 12; for 300 no value is
  // guessed and the hint just states the range.
  const std::string opacity = scene(R"({"type": "label", "opacity": 300, "font_size": "12"})");
  // A theme given as a string is accepted for `bg_color`. `{"theme": 3}` is refused for
  // `fg_color`, but check_present_property returns early for `shadow_color`. Both carry the same
  // text, and value_at finds the first, which is the one on `fg_color`.
  const std::string themes = scene(
      R"({"type": "label", "bg_color": {"theme": "accent"}, "fg_color": {"theme": 3}, "shadow_color": {"theme": 3}})");
  // The suggestion has no replacement: other objects may refer to the name, and changing it in
  // this one place would break them.
  const std::string identifier = scene(R"({"type": "label", "name": "My Button"})");
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      {flag,
       {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].hidden: invalid bool value", "$.objects[0].hidden",
         0u, "hidden", value_at(flag, "\"yes\""), {{"Use true", "true"}}}}},
      {named,
       {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].bg_color: invalid color value; expected #RRGGBB or #RRGGBBAA, got \"Red\"",
         "$.objects[0].bg_color", 0u, "bg_color", value_at(named, "\"Red\""),
         {{"Use \"#FF0000\"", "\"#FF0000\""}}}}},
      {align,
       {{"KAVC-RS-SCHEMA-FIELD",
         "$.objects[0].text_align: invalid enum value; expected one of \"left\", \"center\", \"right\", got \"centre\"",
         "$.objects[0].text_align", 0u, "text_align", value_at(align, "\"centre\""),
         {{"Use \"center\"", "\"center\""}}}}},
      {opacity,
       {{"KAVC-RS-SCHEMA-FIELD",
         "$.objects[0].font_size: invalid int value; expected an integer in 1..=255, got \"12\"",
         "$.objects[0].font_size", 0u, "font_size", value_at(opacity, "\"12\""),
         {{"Use 12", "12"}}},
        {"KAVC-RS-SCHEMA-FIELD", "$.objects[0].opacity: invalid int value; expected an integer in 0..=255, got 300",
         "$.objects[0].opacity", 0u, "opacity", value_at(opacity, "300"),
         {{"Use an integer in 0..=255", std::nullopt}}}}},
      {themes,
       {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].fg_color: invalid color value; expected #RRGGBB or #RRGGBBAA",
         "$.objects[0].fg_color", 0u, "fg_color", value_at(themes, R"({"theme": 3})")}}},
      {identifier,
       {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].name: invalid identifier value", "$.objects[0].name",
         0u, "name", value_at(identifier, "\"My Button\""),
         {{"Use identifier `my_button` and update its references together", std::nullopt}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

// A charging orb's "style" has choices of its own; a value the scene's styles name is that
// style (the front end expands it), so only a value that is neither is refused, with the
// orb's choices.
TEST(CheckObjectFields, AStyleTheSceneDeclaresIsNoValueOfTheWidgetsOwnStyle) {
  // One orb for each situation: `look` can only be a scene style, `plasma` is a choice of the orb
  // and in one scene also a style, and `lok` is neither.
  const std::string orbs = R"({"type": "charging_orb", "w": 80, "h": 80, "style": "look"}, )"
                           R"({"type": "charging_orb", "w": 80, "h": 80, "style": "plasma"}, )"
                           R"({"type": "charging_orb", "w": 80, "h": 80, "style": "lok"})";
  const std::string styled = R"({"screen": "s", "w": 320, "h": 240, "styles": {"look": {"particles": 3}, )"
                             R"("plasma": {"particles": 5}}, "objects": [)" + orbs + "]}";
  const std::string unstyled = scene(orbs);
  // value_at takes the first occurrence in the text, so a value passed here must not appear in
  // quotes earlier, as `look` does among the styles of `styled`. The expectation has no
  // suggestions.
  const auto refused = [](const std::string& text, std::uint32_t index, const std::string& value) {
    return Expect{"KAVC-RS-SCHEMA-FIELD",
                  "$.objects[" + std::to_string(index) +
                      R"(].style: invalid enum value; expected one of "liquid", "halo", "plasma", got ")" + value + "\"",
                  "$.objects[" + std::to_string(index) + "].style", index, "style",
                  value_at(text, "\"" + value + "\"")};
  };
  SCOPED_TRACE("the scene declares look and plasma");
  // Objects 0 and 1 name declared styles, so the enum check is skipped for them and just the third
  // is refused.
  expect_scene(styled, {refused(styled, 2, "lok")});
  // The earlier trace is still in scope, so a failure from here on prints both messages; the later
  // one tells which scene it was.
  SCOPED_TRACE("the scene declares no style");
  // Without styles, `look` becomes a bad enum value too, while `plasma` passes as the orb's own
  // choice.
  expect_scene(unstyled, {refused(unstyled, 0, "look"), refused(unstyled, 2, "lok")});
}

TEST(CheckObjectFields, MissingBoundedAndBindTarget) {
  // The two labels move the grid to index 2, which the paths and object indexes have to show.
  // Required members that are absent have no range, and they come in name order. `x`, `y`, `w`,
  // `h` and `parent` are not reported as missing for any type.
  const std::string grid = scene(R"({"type": "label"}, {"type": "label"}, {"type": "grid"})");
  // key_at is asked for the second "w" here, because the first belongs to the scene itself.
  const std::string composite = scene(
      R"({"type": "tabview", "tabs": ["A"], "w": {"default": 100, "min": 10, "max": 200}})");
  // `w` has default, min and max and passes as a bounded expression. `h` lacks `max`, so it is
  // judged as an ordinary integer and refused, with the whole object as its range.
  const std::string plain = scene(
      R"({"type": "label", "w": {"default": 100, "min": 10, "max": 200}, "h": {"default": 1, "min": 0}})");
  // Without `bind` the check against the widget's own targets is not run, so this is the single
  // finding.
  const std::string bind = scene(R"({"type": "label", "bind_target": "text"})");
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      {grid,
       {{"KAVC-RS-MISSING-OBJECT-FIELD", "$.objects[2].cell_template: required",
         "$.objects[2].cell_template", 2u, "cell_template"},
        {"KAVC-RS-MISSING-OBJECT-FIELD", "$.objects[2].column_count: required",
         "$.objects[2].column_count", 2u, "column_count"}}},
      {composite,
       {{"KAVC-RS-DYNAMIC-UNSUPPORTED",
         "tabview.w: bounded expressions are not supported by this compile-time composite",
         "$.objects[0].w", 0u, "w", key_at(composite, "w", 1)}}},
      {plain,
       {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].h: invalid int value; expected an integer in 0..=65535",
         "$.objects[0].h", 0u, "h", value_at(plain, R"({"default": 1, "min": 0})")}}},
      {bind,
       {{"KAVC-RS-BIND-TARGET", "$.objects[0].bind_target: bind_target requires bind",
         "$.objects[0].bind_target", 0u, "bind_target", key_at(bind, "bind_target")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

TEST(CheckObjectFields, BindTargetsTheWidgetDoesNotBindAreRefused) {
  // "color" is a valid choice of the property but not a target of this widget. That difference is
  // what separates this finding from the enum error for "colour" below.
  const std::string needle = scene(R"({"type": "needle", "w": 60, "h": 60, "bind": "a", "bind_target": "color"})");
  const std::string slider = scene(R"({"type": "slider", "w": 120, "h": 20, "bind": "a", "bind_target": "data"})");
  // Three widgets in one scene, each with a target it does bind, so no finding is expected.
  const std::string shown = scene(
      R"({"type": "label", "bind": "a", "bind_target": "visible"}, {"type": "list", "bind": "b", "bind_target": "visible"}, {"type": "slider", "w": 120, "h": 20, "bind": "c", "bind_target": "value"})");
  const std::string shape = scene(R"({"type": "shape", "bg_color": "#FFFFFF", "bind": "a", "bind_target": "color"})");
  const std::string choice = scene(R"({"type": "label", "bind": "a", "bind_target": "colour"})");
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      {needle,
       {{"KAVC-RS-BIND-TARGET",
         R"($.objects[0].bind_target: needle has no "color" bind; its bind targets are "visible", "value", "text", )"
         R"("resource")",
         "$.objects[0].bind_target", 0u, "bind_target", key_at(needle, "bind_target"),
         {{"See `kavc cards --brief needle` for its bind targets", std::nullopt}}}}},
      {slider,
       {{"KAVC-RS-BIND-TARGET",
         R"($.objects[0].bind_target: slider has no "data" bind; its bind targets are "visible", "value", "text", )"
         R"("resource")",
         "$.objects[0].bind_target", 0u, "bind_target", key_at(slider, "bind_target"),
         {{"See `kavc cards --brief slider` for its bind targets", std::nullopt}}}}},
      {shown, {}},
      // A shape has no bind targets: its bind is its own rule's finding, which judges the
      // expanded scene (a build refuses it once), so the checks as written say nothing.
      {shape, {}},
      // A value that is no choice at all is the property check's finding alone.
      {choice,
       {{"KAVC-RS-SCHEMA-FIELD",
         R"($.objects[0].bind_target: invalid enum value; expected one of "visible", "value", "color", "text", "resource", "data", got "colour")",
         "$.objects[0].bind_target", 0u, "bind_target", value_at(choice, "\"colour\""),
         {{"Use \"color\"", "\"color\""}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

TEST(CheckSceneObject, RectAliasesAreCheckedAsRect) {
  // `bg_color` is already present, so it keeps its own value and place, and `color` neither
  // replaces it nor is reported as unsupported.
  const std::string own = scene(R"({"type": "round_rect", "color": "#FF0000", "bg_color": "nope"})");
  // With both `color` and `fill` present and no `bg_color`, the message quotes "red", so `color`
  // is the one that is moved. Without a range the repair keeps its title and loses its
  // replacement.
  const std::string moved = scene(R"({"type": "rectangle", "color": "red", "fill": "#000000"})");
  expect_scene(own, {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].bg_color: invalid color value; expected #RRGGBB or #RRGGBBAA, got \"nope\"",
                      "$.objects[0].bg_color", 0u, "bg_color", value_at(own, "\"nope\"")}});
  // The colour moved into bg_color has no place of its own in the text.
  expect_scene(moved, {{"KAVC-RS-SCHEMA-FIELD", "$.objects[0].bg_color: invalid color value; expected #RRGGBB or #RRGGBBAA, got \"red\"",
                        "$.objects[0].bg_color", 0u, "bg_color", std::nullopt,
                        {{"Use \"#FF0000\"", std::nullopt}}}});
}

TEST(ResolveObjectParents, RangesAmbiguityAndCycles) {
  // With three objects the valid indexes are 0 to 2, so 3 is just outside, and -1 means a root.
  // 1.0 is a whole number but not written as an integer, so the property check reports it and
  // offers 1.
  const std::string out_of_range = scene(
      R"({"type": "container", "parent": 3}, {"type": "container", "parent": -1}, {"type": "container", "parent": 1.0})");
  // The chain from object 0 runs 0, 1, 2, 1. Object 0 leads into the circle but is not part of it,
  // so the message leaves it out. There is one finding, on object 2, whose parent closes the
  // circle.
  const std::string cycle = scene(
      R"({"type": "container", "parent": 1}, {"type": "container", "parent": 2}, {"type": "container", "parent": 1})");
  // An object that names itself is the shortest cycle. The finding sits on `parent_name`, the
  // member that made the link, and the message gives the name along with the index.
  const std::string self = scene(
      R"({"type": "container"}, {"type": "container"}, {"type": "container"}, {"type": "container", "name": "header", "parent_name": "header"})");
  // Two objects are called `panel` and the later one, index 2, is taken: 0 leads to 2 and 2 back
  // to 0. With index 1 there would be no cycle. The unknown name `nobody` gives no finding in
  // these checks.
  const std::string last_name = scene(
      R"({"type": "container", "parent_name": "panel"}, {"type": "container", "name": "panel"}, {"type": "container", "name": "panel", "parent": 0}, {"type": "container", "parent_name": "nobody"})");
  const std::string cycle_text =
      "parent cycle: object 1 -> object 2 -> object 1; each object's parent chain must end at a root";
  struct Case {
    const std::string& text;
    std::vector<Expect> want;
  };
  const Case cases[] = {
      {out_of_range,
       {{"KAVC-RS-PARENT-RANGE",
         "parent 3 is outside the object array; use -1 for a root or parent_name for a named parent",
         "$.objects[0].parent", 0u, "parent", key_at(out_of_range, "parent"),
         {{"use parent: -1 for the screen root", std::nullopt}}},
        {"KAVC-RS-SCHEMA-FIELD",
         "$.objects[2].parent: invalid int value; expected an integer in -1..=65534, got 1.0",
         "$.objects[2].parent", 2u, "parent", value_at(out_of_range, "1.0"), {{"Use 1", "1"}}}}},
      {cycle,
       {{"KAVC-RS-PARENT-CYCLE", cycle_text, "$.objects[2].parent", 2u, "parent",
         key_at(cycle, "parent", 2)}}},
      {self,
       {{"KAVC-RS-PARENT-CYCLE",
         "parent cycle: header (object 3) -> header (object 3); each object's parent chain must "
         "end at a root",
         "$.objects[3].parent_name", 3u, "parent_name", key_at(self, "parent_name")}}},
      {last_name,
       {{"KAVC-RS-PARENT-CYCLE",
         "parent cycle: object 0 -> panel (object 2) -> object 0; each object's parent chain must "
         "end at a root",
         "$.objects[2].parent", 2u, "parent", key_at(last_name, "parent")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_scene(c.text, c.want);
  }
}

TEST(ResolveObjectParents, LongChainsAreWalkedWithoutRecursion) {
  // Each object names the next as parent; the last closes the circle.
  const std::size_t count = 200000;
  // The array is built in memory and passed straight to the resolver, without scene text. That
  // also keeps out the property check, which accepts parents only up to 65534.
  nlohmann::json objects = nlohmann::json::array();
  // Object 0 gets parent 1, object 1 gets parent 2, and so on; for the last, (199999 + 1) % 200000
  // is 0, which makes a single circle through the whole array.
  for (std::size_t i = 0; i < count; ++i)
    objects.push_back({{"parent", static_cast<std::int64_t>((i + 1) % count)}});
  const auto& elements = objects.get_ref<const nlohmann::json::array_t&>();
  // A walk that called itself once per link would need up to 200000 nested calls here and could
  // exhaust the stack.
  std::vector<Diagnostic> got = resolve_object_parents(elements);
  // ASSERT rather than EXPECT, because the lines below read got[0] and must not run on an empty
  // list.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, "KAVC-RS-PARENT-CYCLE");
  EXPECT_EQ(got[0].path, "$.objects[199999].parent");
}

TEST(CheckStyleFieldSupport, ReportsStyleMembersTheTypeLacks) {
  // `pressed_dim` and `shadow_` look like style members, but the label lacks both. They must not
  // be reported a second time by the style check.
  const std::string label = scene(R"({"type": "label", "pressed_dim": 4, "shadow_": 1})");
  // With no type to name, the expected message starts with a blank, and the style finding comes
  // before the one for the missing type.
  const std::string untyped = scene(R"({"min_width": 4})");
  // The bounded `image_opacity`, the theme colour on `shadow_color` and `margin` are accepted.
  // `outline` is reported before `bg_opacity` despite the byte order, because check_object_fields
  // goes through the unsupported members before it judges any property value.
  const std::string image = scene(
      R"({"type": "image", "image": "a.png", "image_opacity": {"default": 128, "min": 0, "max": 255}}, {"type": "label", "shadow_color": {"theme": 5}, "margin": 1, "outline": 2, "bg_opacity": "x"})");
  // The object check judges every member of a type it knows: each member is reported once.
  expect_scene(label,
               {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].pressed_dim: field is not supported by label",
                 "$.objects[0].pressed_dim", 0u, "pressed_dim", key_at(label, "pressed_dim"),
                 {{"See `kavc cards label` for supported fields", std::nullopt}}},
                {"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].shadow_: field is not supported by label",
                 "$.objects[0].shadow_", 0u, "shadow_", key_at(label, "shadow_"),
                 {{"See `kavc cards label` for supported fields", std::nullopt}}}});
  // An object of no known type has its style members judged here alone, on the member.
  expect_scene(untyped, {{"KAVC-RS-UNSUPPORTED-FIELD", " does not support min_width",
                          "$.objects[0].min_width", 0u, "min_width", key_at(untyped, "min_width")},
                         {"KAVC-RS-MISSING-OBJECT-TYPE", "$.objects[0] is missing .type",
                          "$.objects[0].type", 0u, "type"}});
  expect_scene(image, {{"KAVC-RS-UNSUPPORTED-FIELD", "$.objects[1].outline: field is not supported by label",
                        "$.objects[1].outline", 1u, "outline", key_at(image, "outline"),
                        {{"See `kavc cards label` for supported fields", std::nullopt}}},
                       {"KAVC-RS-SCHEMA-FIELD",
                        "$.objects[1].bg_opacity: invalid int value; expected an integer in 0..=255, got \"x\"",
                        "$.objects[1].bg_opacity", 1u, "bg_opacity", value_at(image, "\"x\"")}});
}

// The front end's check of expanded objects: every member of an object as the author or a
// style left it; a composite's own objects answer for their layout and style members only,
// and a component's objects were judged against their use. A rect's `color` and `fill`
// stand in for its `bg_color`.
TEST(CheckUnsupportedFields, JudgesEveryMemberOfExpandedObjects) {
  // Just the first two objects give a finding. In the second, which a composite owns, `item_count`
  // is passed over but the style member `pressed_dim` is not. `colr` is skipped because its object
  // came from a component, and `whatever` because its object is a `use`. The last three are rects
  // whose colour members are accepted.
  const nlohmann::json objects = nlohmann::json::parse(R"([
      {"type": "container", "w": 10, "h": 10, "bg_colr": "#FFFFFF", "style": "card", "__kav_overlay": true},
      {"type": "label", "item_count": 3, "pressed_dim": 4, "__kav_composite_owner": 0},
      {"type": "label", "colr": 1, "__kav_component_source": [0, "card", 0]},
      {"use": "card", "whatever": 1},
      {"type": "rect", "bg_color": "#000000", "dynamic_color": true},
      {"type": "round_rect", "color": "#000000", "radius": 4},
      {"type": "fill_rect", "fill": "#000000"}])");
  std::vector<Diagnostic> diagnostics;
  // Called directly on parsed objects, so there is no scene text and no parse_scene_root pass.
  // Findings are added to the caller's vector.
  check_unsupported_fields(std::span<const nlohmann::json>(objects.get_ref<const nlohmann::json::array_t&>()),
                           diagnostics);
  // Stops the test on a wrong count, since both entries are read by index below.
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-UNSUPPORTED-FIELD");
  // The wording differs from that of the scene checks, which say "field is not supported by" for
  // the same kind of mistake.
  EXPECT_EQ(diagnostics[0].message, "container does not support bg_colr");
  EXPECT_EQ(diagnostics[0].path, "$.objects[0].bg_colr");
  ASSERT_EQ(diagnostics[0].suggestions.size(), 1u);
  EXPECT_EQ(diagnostics[0].suggestions[0].title, "Rename field to `bg_color`");
  // The build places the finding where the member was written, and the rename there.
  EXPECT_EQ(diagnostics[0].suggestions[0].replacement, "bg_color");
  EXPECT_EQ(diagnostics[1].message, "label does not support pressed_dim");
  EXPECT_EQ(diagnostics[1].path, "$.objects[1].pressed_dim");
}

}  // namespace
}  // namespace kav
