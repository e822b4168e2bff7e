// One element of a scene's `objects`: that it is an object, the arguments of
// its event actions, the string members of a component instance, and its
// widget type, which selects the field checks that then run on it.

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/checks/checks.h"
#include "compiler/checks/event_names.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/spoken_list.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {


// `set_color` is accepted though not offered to authors, and its argument is held to the same
// colour check as `set_bg_color`.
bool is_color_action(std::string_view action) {
  return action == "set_color" || action == "set_bg_color";
}

/// `field` is the member of the entry the finding names; empty names the entry itself.
void push_event_diagnostic(const OptionalPath& file, const SceneText& text, std::uint32_t index,
                           std::size_t entry, std::string_view field, Diagnostic diagnostic,
                           std::vector<Diagnostic>& diagnostics) {
  // The placing knows only the `events` member as a whole. The path is set after it, so that the
  // finding ends up naming the exact entry and member, for example
  // `$.objects[3].events[0].action`.
  diagnostic = place_on_object_field(text, index, "events", std::move(diagnostic));
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic),
                                          "$.objects[" + std::to_string(index) + "].events[" +
                                              std::to_string(entry) + "]" +
                                              (field.empty() ? "" : "." + std::string(field)));
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

/// An event named in text must be one of the table's and one the widget sends (the events
/// its card lists); an action must be one of the table's. One left out, or given as another
/// kind of value, takes its default, which the lowering decides.
void check_event_names(const OptionalPath& file, const SceneText& text, const nlohmann::json& entry,
                       std::uint32_t index, std::size_t k, const WidgetSpec* widget,
                       std::vector<Diagnostic>& diagnostics) {
  const std::string at = "$.objects[" + std::to_string(index) + "].events[" + std::to_string(k) + "]";
  if (const std::optional<std::string> event = json_field_str(entry, "event")) {
    const auto row = find_named(kEventRows, *event);
    // A name missing from the table is reported once, here; the widget's own list is consulted
    // only for names the table knows.
    if (row == kEventRows.end()) {
      Diagnostic found = make_diagnostic(kUnknownEventCode, at + ".event: unknown event " + quote_name(*event));
      found = with_event_suggestions(std::move(found), *event, widget);
      push_event_diagnostic(file, text, index, k, "event", std::move(found), diagnostics);
    } else if (row->offered && widget != nullptr && widget->accepts_events) {
      // An event the widget never sends would be accepted and never fire.
      const std::vector<std::string_view> sent = widget_event_names(*widget);
      // `none` never reaches this test, since it is not offered, and so it is accepted on each
      // widget. With no widget, or one that takes no events, being in the table is enough.
      if (std::find(sent.begin(), sent.end(), *event) == sent.end()) {
        Diagnostic found = make_diagnostic(kUnknownEventCode, at + ".event: " + std::string(widget->name) +
                                                                  " sends no " + quote_name(*event) +
                                                                  " event; its events are " + spoken_list(sent, "and"));
        found = diagnostic_with_suggestion(
            std::move(found), suggestion_hint("See `kavc cards " + std::string(widget->name) + "` for its events"));
        push_event_diagnostic(file, text, index, k, "event", std::move(found), diagnostics);
      }
    }
  }
  // The search covers the whole table, so actions that are accepted but not offered, such as
  // `set_opacity`, pass without a finding, and so does `back`.
  if (const std::optional<std::string> action = json_field_str(entry, "action");
      action && find_named(kActionRows, *action) == kActionRows.end()) {
    Diagnostic found = make_diagnostic(kUnknownActionCode, at + ".action: unknown action " + quote_name(*action));
    found = with_action_suggestions(std::move(found), *action);
    push_event_diagnostic(file, text, index, k, "action", std::move(found), diagnostics);
  }
}

/// An entry that is no object, a member no event takes, and a callback that names no C
/// function would each be dropped without a word.
void check_event_entry_shape(const OptionalPath& file, const SceneText& text, const nlohmann::json& entry,
                             std::uint32_t index, std::size_t k, std::vector<Diagnostic>& diagnostics) {
  const std::string at = "$.objects[" + std::to_string(index) + "].events[" + std::to_string(k) + "]";
  // The member checks below need an object, so an entry of another kind gets this one finding, on
  // the entry itself, and nothing further.
  if (!entry.is_object()) {
    Diagnostic found = make_member_diagnostic(
        kObjectMemberTypeCode, "events",
        at + ": an event entry must be an object such as {\"event\": \"click\", \"action\": \"call\", "
             "\"callback\": \"tapped\"}, got " + write_json(entry, JsonStyle::Compact));
    push_event_diagnostic(file, text, index, k, "", std::move(found), diagnostics);
    return;
  }
  // Each unknown member gets its own finding, so an entry with two of them is reported twice.
  // Members with the `__kav_` prefix are skipped because the front end writes them itself.
  for (const auto& [name, value] : entry.items()) {
    if (name.starts_with("__kav_") ||
        std::find(kEventEntryMembers.begin(), kEventEntryMembers.end(), name) != kEventEntryMembers.end())
      continue;
    Diagnostic found = make_diagnostic(kUnsupportedFieldCode, at + "." + name +
                                                                  ": field is not supported by an event entry; it "
                                                                  "takes " + spoken_list(kEventEntryMembers, "and"));
    // `page` is handled before the spelling search because the member it stands for, `arg`, is not
    // close to it in spelling.
    if (name == "page")
      found = diagnostic_with_suggestion(
          std::move(found), suggestion_hint("The page a navigation action goes to is its `arg`: rename `page` to `arg`"));
    else if (const std::optional<std::string_view> near = suggest_name(name, kEventEntryMembers, AliasTable{}))
      found = diagnostic_with_suggestion(std::move(found),
                                         suggestion_hint("Rename field to `" + std::string(*near) + "`"));
    push_event_diagnostic(file, text, index, k, name, std::move(found), diagnostics);
  }
  // The string test must stand before `get_ref`, which throws on another kind of value. A callback
  // that is a number, or a string such as `my-func`, is reported; an entry without one passes
  // here.
  if (const nlohmann::json* callback = json_member(entry, "callback");
      callback != nullptr && !(callback->is_string() && is_identifier(callback->get_ref<const std::string&>()))) {
    Diagnostic found = make_diagnostic(
        kSchemaFieldCode, at + ".callback: invalid identifier value; a callback names a C function (a letter or "
                               "_, then letters, digits or _), got " + write_json(*callback, JsonStyle::Compact));
    push_event_diagnostic(file, text, index, k, "callback", std::move(found), diagnostics);
  }
}

// Runs the checks of each entry in turn: its shape, then its names, then its arguments. They do
// not stop one another, so one entry can yield several findings. An `events` member that is
// missing or is not an array is passed over here without a finding.
void check_events(const OptionalPath& file, const SceneText& text, const nlohmann::json& object,
                  std::uint32_t index, const WidgetSpec* widget, std::vector<Diagnostic>& diagnostics) {
  const nlohmann::json* events = json_member(object, "events");
  if (events == nullptr || !events->is_array()) return;
  for (std::size_t k = 0; k < events->size(); ++k) {
    const nlohmann::json& entry = (*events)[k];
    check_event_entry_shape(file, text, entry, index, k, diagnostics);
    // An entry that is no object was already reported by the shape check, and an empty one has no
    // names or arguments to judge.
    if (!entry.is_object() || entry.empty()) continue;
    check_event_names(file, text, entry, index, k, widget, diagnostics);
    const std::string action = json_field_str_or(entry, "action", "");
    std::string_view field = "arg";
    const nlohmann::json* arg = json_member(entry, "arg");
    // `arg` wins when both members are present, and `value` is then not checked. `field` remembers
    // which one was read so that the finding points at it; with neither present it stays `arg`,
    // the member an author would add.
    if (arg == nullptr) {
      arg = json_member(entry, "value");
      if (arg != nullptr) field = "value";
    }
    // Colour actions hand over the pointer even when it is null, which leaves the case of a
    // missing argument to that check. Other actions are checked only when an argument is there.
    if (is_color_action(action)) {
      if (auto checked = check_set_bg_color_arg(arg); !checked)
        push_event_diagnostic(file, text, index, k, field, std::move(checked.error()), diagnostics);
    } else if (arg != nullptr) {
      if (auto checked = check_action_arg(action, *arg); !checked)
        push_event_diagnostic(file, text, index, k, field, std::move(checked.error()), diagnostics);
    }
    // A `goto` may name its scene in `scene` as well as in `arg`. This member is checked in
    // addition to the argument above, so both can be reported for one entry.
    const nlohmann::json* scene = json_member(entry, "scene");
    if (action == "goto" && scene != nullptr) {
      if (auto checked = check_action_arg("goto", *scene); !checked)
        push_event_diagnostic(file, text, index, k, "scene", std::move(checked.error()), diagnostics);
    }
  }
}

/// The widget whose card an object's events answer to: its registry type, "rect" for a
/// rect alias, none for a component use or an unknown type.
const WidgetSpec* events_widget(const nlohmann::json& object) {
  // A component use has no widget of its own to ask, so its events are held only to the table of
  // known names.
  if (json_has_member(object, "use")) return nullptr;
  const std::string* type = json_field_str_ptr(object, "type");
  if (type == nullptr) return nullptr;
  // Aliases are mapped before the lookup, just as the field checks do it, so an alias answers to
  // the events of `rect`.
  return widget_registry_entry(is_rect_alias(*type) ? std::string_view("rect") : std::string_view(*type));
}

// A rect alias is checked as "rect"; `color` and then `fill` stand in for a
// missing `bg_color`. The copy is thrown away after the checks.
nlohmann::json rect_validation_copy(const nlohmann::json& object) {
  // The input is const and must stay as written, so the renaming is done on a full copy. Findings
  // made from it still carry the index of the original object.
  nlohmann::json copy = object;
  copy["type"] = "rect";
  // The order sets the precedence. With `color` and `fill` but no `bg_color`, `color` becomes
  // `bg_color` and `fill` is then dropped; with a written `bg_color`, both are dropped and it
  // stays as it was.
  for (const char* key : {"color", "fill"}) {
    auto it = copy.find(key);
    if (it == copy.end()) continue;
    // The value is moved out before the erase, which destroys the element and invalidates the
    // iterator.
    nlohmann::json value = std::move(*it);
    copy.erase(it);
    if (!copy.contains("bg_color")) copy["bg_color"] = std::move(value);
  }
  return copy;
}

// Gives exactly one piece of advice, the most specific available: a near widget type as a ready
// replacement, then the spinbox advice, then a pointer to the list of types.
void report_unsupported_type(const OptionalPath& file, const SceneText& text, std::uint32_t index,
                             const std::string& type, std::vector<Diagnostic>& diagnostics) {
  Diagnostic diagnostic = make_diagnostic(
      kUnsupportedTypeCode,
      "$.objects[" + std::to_string(index) + "].type: unsupported type " + quote_name(type));
  std::vector<std::string_view> names;
  // The names are views into the registry's own entries, gathered anew for each report, so a type
  // added to the registry can be suggested without a change here.
  for (const WidgetSpec& widget : widget_registry().widgets) names.push_back(widget.name);
  if (auto suggested = suggest_widget_type(type, names)) {
    // The replacement carries its own quotation marks, since it takes the place of a JSON string
    // value in the scene text.
    diagnostic = diagnostic_with_suggestion(
        std::move(diagnostic),
        suggestion_replace("Use widget type `" + std::string(*suggested) + "`",
                           "\"" + std::string(*suggested) + "\""));
  } else if (auto advice = spinbox_advice(type)) {
    diagnostic = diagnostic_with_suggestion(std::move(diagnostic), suggestion_hint(*advice));
  } else {
    diagnostic = diagnostic_with_suggestion(
        std::move(diagnostic), suggestion_hint("Run `kavc cards` for supported widget types"));
  }
  diagnostic = place_on_object_field(text, index, "type", std::move(diagnostic));
  // This second placing changes the diagnostic through its reference instead of returning it, so
  // it must run after the first has handed its result back and before the diagnostic is moved into
  // the list.
  place_on_object_value(text, index, "type", diagnostic);
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

}  // namespace

// Reports at most one finding, and none when the member is a string. A missing member is a finding
// as well, so callers with an optional member must test for its presence before they call.
void require_object_string_field(const OptionalPath& file, const SceneText& text,
                                 const nlohmann::json& object, std::uint32_t index,
                                 std::string_view field, std::vector<Diagnostic>& diagnostics) {
  const nlohmann::json* value = json_member(object, field);
  if (value != nullptr && value->is_string()) return;
  const std::string prefix = "$.objects[" + std::to_string(index) + "]";
  Diagnostic diagnostic;
  // The member exists but has the wrong kind, so the finding can be placed on it in the text.
  if (value != nullptr) {
    diagnostic = make_member_diagnostic(kObjectMemberTypeCode, field,
                                        prefix + "." + std::string(field) + " must be a string");
    diagnostic = place_on_object_field(text, index, field, std::move(diagnostic));
  } else {
    // A missing member has no place in the text, so the finding gets the path the member would
    // have, with the object index and the member name as its property.
    diagnostic = make_member_diagnostic(kMissingObjectMemberCode, field,
                                        prefix + " is missing ." + std::string(field));
    diagnostic = diagnostic_with_path_owned(std::move(diagnostic), prefix + "." + std::string(field));
    diagnostic = diagnostic_at_property(std::move(diagnostic), index, field);
  }
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

// Takes one element through the checks in a fixed order: its kind, its events, then one of four
// ends, namely a component use, a missing or non-string type, a type with field checks, or an
// unsupported type. Each end returns, so an object never gets the findings of two of them.
void check_scene_object(const OptionalPath& file, const SceneText& text, const nlohmann::json& value,
                        std::uint32_t index, const nlohmann::json* styles, MemberSuggestions& suggestions,
                        std::vector<Diagnostic>& diagnostics) {
  if (!value.is_object()) {
    const std::string path = "$.objects[" + std::to_string(index) + "]";
    Diagnostic diagnostic = make_diagnostic(kObjectTypeCode, path + " must be an object");
    diagnostic = diagnostic_with_path(std::move(diagnostic), path);
    // Only the first character of the element is marked, not its whole extent: a span of 40 to 95
    // becomes 40 to 41. When no span is found, the range is left alone and the path still names
    // the element.
    if (std::optional<TextSpan> span = object_source_span(text, index))
      diagnostic.range = text_range(text, TextSpan{span->start, span->start + 1});
    diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
    return;
  }
  // Events come before the branches below, which return early. In this place they are also judged
  // for component uses and for objects whose type is missing or unknown.
  check_events(file, text, value, index, events_widget(value), diagnostics);

  // A component use needs no `type`, so it must leave before the type check, which would report
  // one as missing. Only the members listed here are checked on it.
  if (json_has_member(value, "use")) {
    require_object_string_field(file, text, value, index, "use", diagnostics);
    // The guard keeps `parent_name` optional, since the call would otherwise report its absence.
    if (json_has_member(value, "parent_name"))
      require_object_string_field(file, text, value, index, "parent_name", diagnostics);
    for (std::string_view field : {"parent", "x", "y"})
      check_optional_int_field(file, text, value, index, field, diagnostics);
    return;
  }

  const nlohmann::json* type = json_member(value, "type");
  // The call repeats this same test, so it is certain to report here, and it chooses between the
  // wording for a missing type and for one of the wrong kind.
  if (type == nullptr || !type->is_string()) {
    require_object_string_field(file, text, value, index, "type", diagnostics);
    return;
  }
  const std::string& type_name = type->get_ref<const std::string&>();
  if (is_rect_alias(type_name)) {
    const WidgetSpec* rect = widget_registry_entry("rect");
    // Both calls below dereference this pointer, so `rect` must stay in the registry under that
    // name.
    assert(rect != nullptr && "the widget registry always holds rect");
    // A plain "rect" without the stand-in members is its own validation copy.
    if (type_name == "rect" && !json_has_member(value, "color") && !json_has_member(value, "fill"))
      check_object_fields(file, text, value, index, *rect, styles, suggestions, diagnostics);
    else
      check_object_fields(file, text, rect_validation_copy(value), index, *rect, styles, suggestions, diagnostics);
    return;
  }
  // Field checks run on the object as written, with the widget's own specification choosing the
  // rules.
  if (const WidgetSpec* widget = widget_registry_entry(type_name)) {
    check_object_fields(file, text, value, index, *widget, styles, suggestions, diagnostics);
    return;
  }
  // Reached only by a string type that is neither a rect alias nor in the registry. Its fields go
  // unchecked, because no specification says which ones it may have.
  report_unsupported_type(file, text, index, type_name, diagnostics);
}

}  // namespace kav
