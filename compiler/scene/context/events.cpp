#include "compiler/scene/context/scene_context.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/bidi/bidi.h"
#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/scene/context/action_table.h"
#include "compiler/scene/context/context_codes.h"
#include "compiler/scene/context/context_internal.h"
#include "compiler/checks/color.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/frontend.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

// Event lowering: each entry of an object's `events` (or its `callback`)
// becomes one action record, or several for a local goto, in the scene's
// action table. Targets naming binds of objects lowered later are completed
// by resolve_action_targets.

namespace kav {

namespace cd = context_detail;
using nlohmann::json;

namespace {

/// How an unknown timeline's finding lists the scene's timelines.
constexpr NamesMeant kTimelineNamesMeant{"defined", "", "timeline"};

// Reports the findings of one object's events, each with its path, the
// object, the property "events" and the file.
class EventReporter {
 public:
  EventReporter(std::vector<Diagnostic>& out, std::uint64_t object,
                const std::optional<std::filesystem::path>& file)
      : out_(out), object_(object), file_(file) {}

  void error(const DiagnosticCode& code, const std::string& path, std::string message) {
    add(make_diagnostic(code, Severity::Error, std::move(message)), path);
  }
  void warning(const DiagnosticCode& code, const std::string& path, std::string message) {
    add(make_diagnostic(code, Severity::Warning, std::move(message)), path);
  }
  /// A diagnostic made elsewhere (argument and colour checks), placed at `path`.
  void place(Diagnostic diagnostic, const std::string& path) { add(std::move(diagnostic), path); }
  /// An error at `path` with the did-you-mean suggestion when there is one.
  void error_suggesting(const DiagnosticCode& code, const std::string& path, std::string message,
                        std::optional<Suggestion> suggestion) {
    Diagnostic diagnostic = make_diagnostic(code, Severity::Error, std::move(message));
    if (suggestion) diagnostic = diagnostic_with_suggestion(std::move(diagnostic), std::move(*suggestion));
    add(std::move(diagnostic), path);
  }

 private:
  void add(Diagnostic diagnostic, const std::string& path) {
    diagnostic = diagnostic_with_path(std::move(diagnostic), path);
    diagnostic = diagnostic_at_property(std::move(diagnostic),
                                        static_cast<std::uint32_t>(object_), "events");
    out_.push_back(diagnostic_with_file(std::move(diagnostic), file_));
  }

  std::vector<Diagnostic>& out_;
  std::uint64_t object_;
  const std::optional<std::filesystem::path>& file_;
};

// One step of registration: the per-object facts every entry shares.
struct ObjectEvents {
  SceneContext& context;
  std::span<const json> objects;
  const json& object;
  std::uint64_t index;
  const ObjectBindRules& rules;
  EventReporter& report;
  std::optional<std::string> object_callback;
};

/// How the target object could get the bind an action of `kind` drives, as the end of the
/// finding that it has none: its own "bind" where its type binds that state, else what the
/// type does bind. Visibility needs no advice: every lowered object gets its group.
std::string missing_bind_advice(const json& object, std::string_view kind, const ObjectBindRules& rules) {
  const std::string type = json_field_str(object, "type").value_or("");
  const WidgetSpec* widget = widget_registry_entry(type);
  if (widget == nullptr || kind == "visible") return "";
  if (kind == "opacity")
    return widget_dynamic_capability(*widget, "opacity", false) == DynamicCapability::Unsupported
               ? "; " + type + " opacity cannot change at run time"
               : "; declare its \"opacity\" as {\"default\", \"min\", \"max\"}";
  if (kind == "value" && !rules.widget_type_has_value(type)) return "; " + type + " takes no value actions";
  const std::string quoted = quote_name(kind);
  if (widget_has_bind_target(*widget, kind))
    return "; give it \"bind\" with \"bind_target\": " + quoted + ", or list " + quoted + " in its \"dynamic\"";
  if (widget->bind_targets.empty()) return "; " + type + " takes no bind";
  return "; " + type + " binds only " + widget_bind_targets_text(*widget);
}

Result<void> push_record(SceneContext& context, Behavior behavior, BehaviorLink link) {
  if (auto room = cd::check_action_room(context, 1); !room) return room;
  context.behaviors.push_back(std::move(behavior));
  context.behavior_links.push_back(link);
  return {};
}

std::uint16_t next_link(const SceneContext& context) {
  return static_cast<std::uint16_t>(context.behaviors.size() + 1);
}

Result<void> register_timeline(ObjectEvents& o, const json& entry, const std::string& p,
                               const ActionName& action, std::uint8_t event, std::uint8_t code,
                               bool has_target_keys) {
  SceneContext& context = o.context;
  const auto& c = context.codes;
  auto timeline = json_field_non_empty_str(entry, "timeline");
  if (!timeline) {
    o.report.error(kActionTimelineCode, p + ".timeline",
                   p + ".timeline: expected a non-empty timeline name");
    return {};
  }
  if (has_target_keys) {
    o.report.error(kActionTimelineCode, p,
                   p + ": use \"timeline\" instead of target/target_name for timeline actions");
    return {};
  }
  auto id = context.timeline_ids.find(*timeline);
  if (id == context.timeline_ids.end()) {
    std::vector<std::string> defined;
    for (const auto& [name, unused] : context.timeline_ids) defined.push_back(name);
    o.report.place(with_names_meant(make_diagnostic(kActionTimelineCode, Severity::Error,
                                                    p + ".timeline: unknown timeline " + quote_name(*timeline)),
                                    *timeline, defined, kTimelineNamesMeant),
                   p + ".timeline");
    return {};
  }
  std::uint32_t arg = id->second;
  ActionParams params;
  if (code == c.action.timeline_play) {
    std::uint32_t flags = 0;
    if (const json* loop = json_member(entry, "loop")) {
      if (!loop->is_boolean()) {
        o.report.error(kActionTimelineCode, p + ".loop", p + ".loop: expected a boolean");
        return {};
      }
      flags = c.timeline_flag.override_loop | (loop->get<bool>() ? c.timeline_flag.loop : 0);
    }
    if (const json* mask = json_member(entry, "mask_conflicts")) {
      if (!mask->is_boolean()) {
        o.report.error(kActionTimelineCode, p + ".mask_conflicts",
                       p + ".mask_conflicts: expected a boolean");
        return {};
      }
      if (mask->get<bool>()) flags |= c.timeline_flag.mask_conflicts;
    }
    arg = id->second | flags << 16;
  } else if (code == c.action.timeline_seek) {
    const json* position = json_member(entry, "position_ms");
    std::string key = "position_ms";
    if (!position && json_member(entry, "arg")) {
      position = json_member(entry, "arg");
      key = "arg";
    }
    auto value = position ? json_uint64(*position) : std::nullopt;
    if (!value || *value > UINT32_MAX) {
      o.report.error(kActionTimelineCode, p + "." + key,
                     p + "." + key + ": expected a non-negative integer millisecond position");
      return {};
    }
    arg = static_cast<std::uint32_t>(*value);
    params = SeekParams{id->second};
  } else if (json_member(entry, "loop") || json_member(entry, "mask_conflicts") ||
             json_member(entry, "position_ms")) {
    o.report.error(kActionTimelineCode, p,
                   p + ": " + std::string(action.name) +
                       " does not accept loop, mask_conflicts or position_ms");
    return {};
  }
  context.action_origins.insert_or_assign(context.behaviors.size(),
                                          ActionOrigin{o.index, p + ".timeline"});
  return push_record(context,
                     Behavior{std::move(params), std::nullopt, arg, next_link(context), kNone16,
                              event, code},
                     BehaviorLink{kNone16, 0});
}

// The visibility bind a local goto shows or hides for object `index`.
std::string goto_bind_name(const json& object, std::uint64_t index, const ObjectBindRules& rules) {
  if (auto name = object_visible_bind_name(object, rules)) return *name;
  return cd::object_bind_name(index, "visible");
}

Result<void> register_entry(ObjectEvents& o, const json& entry, std::size_t j) {
  SceneContext& context = o.context;
  const auto& c = context.codes;
  const std::string p = "$.objects[" + std::to_string(o.index) + "].events[" + std::to_string(j) + "]";

  // a. Event.
  const std::string event_name = json_field_str(entry, "event").value_or("click");
  const EventName* event = find_event_name(event_name);
  if (!event) {
    o.report.error_suggesting(kUnknownEventCode, p + ".event", p + ".event: unknown event " + quote_name(event_name),
                              event_name_suggestion(event_name));
    return {};
  }
  const std::uint8_t event_code = c.event.*(event->code);

  // b. Action.
  const std::string action_name =
      json_field_str(entry, "action").value_or(o.object_callback ? "call" : "toggle");
  const ActionName* action = find_action_name(action_name);
  if (!action) {
    o.report.error_suggesting(kUnknownActionCode, p + ".action",
                              p + ".action: unknown action " + quote_name(action_name),
                              action_name_suggestion(action_name));
    return {};
  }
  if (action->family == ActionFamily::Back) {
    o.report.error(kActionBackCode, p + ".action",
                   "action back is not dispatched by the public runtime; use action call with "
                   "callback back, or stack_pop for a StackView");
    return {};
  }
  const std::uint8_t code = c.action.*(action->code);
  const bool navigation = action->family == ActionFamily::Navigation;
  const bool is_goto = action->family == ActionFamily::Goto;
  const bool is_call = action->family == ActionFamily::Callback;

  // c. animated; d. param.
  bool instant = false;
  if (const json* animated = json_member(entry, "animated")) {
    if (!navigation) {
      o.report.error(kAnimatedCode, p + ".animated",
                     p + ".animated: animated is only valid on set_page, stack_push, stack_pop, "
                         "drawer_open and drawer_close");
      return {};
    }
    if (!animated->is_boolean()) {
      o.report.error(kAnimatedCode, p + ".animated", p + ".animated: expected bool");
      return {};
    }
    instant = !animated->get<bool>();
  }
  if (navigation && json_member(entry, "param"))
    o.report.warning(kNavParamCode, p + ".param",
                     p + ".param: viewport navigation actions ignore param; use \"animated\": "
                         "false for an instant landing");

  // e. Keys.
  const json* target = json_member(entry, "target");
  const json* target_idx = json_member(entry, "target_idx");
  const json* target_name = json_member(entry, "target_name");
  const auto entry_callback = json_field_str(entry, "callback");
  const json* scene = is_goto ? json_member(entry, "scene") : nullptr;
  const bool any_target_key = target || target_idx || target_name;

  // f. Timeline actions.
  if (action->family == ActionFamily::Timeline)
    return register_timeline(o, entry, p, *action, event_code, code, any_target_key);

  // g. Target keys.
  const std::string target_key = target_name ? "target_name" : target_idx ? "target_idx" : "target";
  if (target && target_idx) {
    o.report.error(kActionTargetCode, p + ".target",
                   p + ": use only one of target and target_idx");
    return {};
  }
  std::optional<std::uint64_t> index;
  std::string index_key;
  if (target_idx) {
    index = json_uint64(*target_idx);
    index_key = "target_idx";
    if (!index) {
      o.report.error(kActionTargetCode, p + "." + target_key,
                     p + ": target and target_idx must be a non-negative object index");
      return {};
    }
  } else if (target && !target->is_string()) {
    index = json_uint64(*target);
    index_key = "target";
    if (!index) {
      o.report.error(kActionTargetCode, p + "." + target_key,
                     p + ": target and target_idx must be a non-negative object index");
      return {};
    }
  }
  if (index && *index >= o.objects.size() && !is_call) {
    o.report.error(kActionTargetCode, p + "." + index_key,
                   p + "." + index_key + ": object index is out of range" +
                       (is_goto ? ". Use \"scene\" for a scene id" : ""));
    return {};
  }
  if (target_name && !(target_name->is_string() && !target_name->get_ref<const std::string&>().empty())) {
    o.report.error(kActionTargetCode, p + ".target_name",
                   p + ".target_name: expected a non-empty object name");
    return {};
  }
  if (target_name && (target || target_idx) && !is_call) {
    o.report.error(kActionTargetCode, p + ".target_name",
                   p + ": use only one of target, target_idx and target_name");
    return {};
  }

  // h. Object target.
  std::optional<std::uint64_t> object_target;
  const std::string target_text = target && target->is_string() ? target->get<std::string>() : "";
  if (!is_call) {
    if (index) {
      object_target = index;
    } else {
      std::optional<std::string> name;
      if (target_name)
        name = target_name->get<std::string>();
      else if (navigation && target && target->is_string())
        name = target_text;
      if (name) {
        if (const auto found = o.context.object_names.find(*name); found != o.context.object_names.end())
          object_target = found->second;
        if (!object_target) {
          Diagnostic unknown = make_diagnostic(kActionTargetCode, Severity::Error,
                                               p + ": unknown object name " + quote_name(*name));
          if (context.written_names != nullptr)
            unknown = with_names_meant(std::move(unknown), *name, context.written_names->of_event(o.index, j),
                                       frontend::kObjectNamesMeant);
          if (is_goto) unknown.message += ". Use \"scene\" with the numeric scene id for cross-scene navigation";
          o.report.place(std::move(unknown), p + "." + target_key);
          return {};
        }
      }
    }
  }

  // i. Exclusions.
  if (is_goto && any_target_key && scene) {
    o.report.error(kActionTargetCode, p + ".scene", p + ": scene and target are exclusive");
    return {};
  }
  if (is_goto && !object_target && !scene) {
    o.report.error(kActionTargetCode, target ? p + ".target" : p,
                   p + ": goto requires a local object target or a numeric \"scene\" id");
    return {};
  }
  const std::optional<std::string> target_name_text =
      target_name ? std::optional<std::string>(target_name->get<std::string>()) : std::nullopt;
  if (is_call && !(entry_callback && !entry_callback->empty()) && !target_name_text &&
      !o.object_callback) {
    o.report.error(kActionTargetCode, p + ".target_name",
                   p + ": call requires target_name or callback");
    return {};
  }
  if (navigation && !object_target) {
    o.report.error(kActionTargetCode, p + ".target",
                   p + ": navigation action requires a target object");
    return {};
  }
  if (!navigation && !is_call && !is_goto && !object_target && target_text.empty()) {
    o.report.error(kActionTargetCode, p + ".target",
                   p + ": action requires a target object or bind");
    return {};
  }

  // j. play_glow.
  const json* arg_value = json_member(entry, "arg");
  const std::string arg_key = arg_value ? "arg" : "value";
  if (!arg_value) arg_value = json_member(entry, "value");
  if (code == c.action.play_glow) {
    // The finding points at the first key that breaks the rule: the event, the target, the duration.
    std::optional<std::string> broken;
    if (event_code != c.event.click) {
      broken = p + ".event";
    } else if (!object_target || !o.objects[*object_target].is_object() ||
               play_glow_target_invalid(o.objects[*object_target])) {
      broken = p + "." + target_key;
    } else if (arg_value) {
      const auto ms = json_uint64(*arg_value);
      if (!ms || *ms < 100 || *ms > 60000) broken = p + "." + arg_key;
    }
    if (broken) {
      o.report.error(kPlayGlowCode, *broken,
                     "play_glow requires a click, a named pulse with playing:false/value:0, "
                     "and optional arg duration 100..60000 ms");
      return {};
    }
  }

  // k. Target bind name. When the object names a bind its lowering never makes (a state its
  // type cannot bind), action target resolution reports the same finding as a missing name.
  std::string bind_name;
  std::optional<std::string> missing_bind;
  if (object_target) {
    if (auto kind = action_bind_kind(context, code)) {
      const json& target_object = o.objects[*object_target];
      missing_bind = p + ": target object has no " + std::string(kind->state) + " bind for " + action_name +
                     missing_bind_advice(target_object, kind->state, o.rules);
      auto name = action_target_bind_name(target_object, *object_target, kind->state, o.rules);
      if (!name) {
        o.report.error(kActionTargetCode, p + "." + target_key, std::move(*missing_bind));
        return {};
      }
      bind_name = *name;
    }
  } else {
    bind_name = target_text;
  }
  const std::uint16_t bind_id = bind_name.empty() ? kNone16 : cd::find_bind_id(context, bind_name);

  // l. Argument.
  std::uint32_t arg = 0;
  if (action->family == ActionFamily::Color) {
    auto checked = check_set_bg_color_arg(arg_value);
    if (!checked) {
      o.report.place(std::move(checked.error()), p + "." + arg_key);
      return {};
    }
    if (checked->form == ActionColorArg::Form::Native) {
      const std::uint8_t format = context.pixel_format;
      const std::uint32_t maximum = format == kPixelFormatRgb565   ? 0xFFFF
                                    : format == kPixelFormatRgb888 ? 0xFFFFFF
                                                                   : UINT32_MAX;
      if (checked->native > maximum) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", maximum);
        o.report.error(kActionColorRangeCode, p + "." + arg_key,
                       p + "." + arg_key + ": " +
                           (format == kPixelFormatRgb565 ? "RGB565" : "RGB888") +
                           " native color must be in 0x00000000..=" + hex);
        return {};
      }
      arg = checked->native;
    } else {
      auto parsed = parse_color(json(checked->text), context.pixel_format);
      if (!parsed) {
        o.report.place(std::move(parsed.error()), p + ".arg");
        return {};
      }
      if (parsed->alpha != 255)
        return std::unexpected(context_internal_error("a colour with alpha passed the action colour check"));
      arg = parsed->value;
    }
  } else {
    const json* value = arg_value;
    std::string key = arg_key;
    if (scene) {
      value = scene;
      key = "scene";
    }
    if (value) {
      auto checked = check_action_arg(action_name, *value);
      if (!checked) {
        o.report.place(std::move(checked.error()), p + "." + key);
        return {};
      }
      arg = *checked;
    }
  }
  if (code == c.action.play_glow && arg == 0) arg = 850;
  if (code == c.action.set_text) {
    if (const json* option = json_member(entry, "__kav_dropdown_option")) {
      if (auto n = json_uint64(*option))
        arg = c.action_arg_dropdown_text_index | static_cast<std::uint32_t>(*n);
    }
  }

  // m. Records.
  if (navigation && object_target)
    context.pending_nav_targets.push_back(NavTargetRef{context.behaviors.size(), *object_target});
  if (is_goto && object_target && !scene) {
    const json& shown = o.objects[*object_target];
    const std::string show_name = goto_bind_name(shown, *object_target, o.rules);
    if (auto pushed = push_record(context,
                                  Behavior{{}, show_name, 0, next_link(context),
                                           cd::find_bind_id(context, show_name), event_code,
                                           c.action.show},
                                  BehaviorLink{kNone16, 0});
        !pushed)
      return pushed;
    const auto parent = object_parent_index(shown);
    for (std::size_t k = 0; k < o.objects.size(); ++k) {
      const json& sibling = o.objects[k];
      if (k == *object_target || !sibling.is_object()) continue;
      if (object_parent_index(sibling) != parent) continue;
      if (json_field_str(sibling, "type") != std::optional<std::string>("layer")) continue;
      const std::string hide_name = goto_bind_name(sibling, k, o.rules);
      if (auto pushed = push_record(context,
                                    Behavior{{}, hide_name, 0, next_link(context),
                                             cd::find_bind_id(context, hide_name), event_code,
                                             c.action.hide},
                                    BehaviorLink{kNone16, 0});
          !pushed)
        return pushed;
    }
    return {};
  }

  ActionParams params;
  if (code == c.action.set_text) {
    // The runtime writes the text into its target's slot and lays it out glyph after glyph:
    // it is kept as it is drawn, as the slot's first text is.
    if (auto param = json_field_str(entry, "param")) params = TextParams{visual_text(*param)};
  }
  std::uint16_t link = next_link(context);
  if (is_call) {
    std::optional<std::string> callback = o.object_callback;
    if (!callback) callback = entry_callback;
    if (!callback) callback = target_name_text;
    if (callback) {
      if (auto id = context.callback_ids.find(*callback); id != context.callback_ids.end())
        link = id->second;
    }
  }
  const bool named = !bind_name.empty() && !is_goto && !is_call;
  std::uint16_t slot = kNone16;
  if (named) {
    if (auto it = context.bind_slots.find(bind_name); it != context.bind_slots.end())
      slot = it->second;
  }
  const std::uint16_t route = navigation && instant ? c.behavior_flag.instant : 0;
  const std::uint64_t position = context.behaviors.size();
  if (auto pushed = push_record(context,
                                Behavior{std::move(params),
                                         named ? std::optional<std::string>(bind_name) : std::nullopt,
                                         arg, link, bind_id, event_code, code},
                                BehaviorLink{slot, route});
      !pushed)
    return pushed;
  context.action_origins.insert_or_assign(position,
                                          ActionOrigin{o.index, p + "." + target_key, std::move(missing_bind)});
  return {};
}

}  // namespace

Result<void> register_object_events(SceneContext& context, std::span<const json> objects,
                                    const json& object, std::uint64_t object_index, Rect16 hit_box,
                                    const ObjectBindRules& rules,
                                    std::vector<Diagnostic>& diagnostics,
                                    const std::optional<std::filesystem::path>& file) {
  const auto callback = json_field_non_empty_str(object, "callback");
  json entries = json::array();
  if (const json* events = json_member(object, "events"); events && events->is_array() && !events->empty()) {
    entries = *events;
  } else if (callback) {
    const auto type = json_field_str(object, "type");
    const bool on_release = type == std::optional<std::string>("arc") ||
                            type == std::optional<std::string>("slider");
    entries.push_back(json{{"event", on_release ? "release" : "click"}, {"action", "call"}});
  } else {
    return {};
  }
  EventReporter report(diagnostics, object_index, file);
  ObjectEvents o{context, objects, object, object_index, rules, report, callback};
  const std::size_t start = context.behaviors.size();
  for (std::size_t j = 0; j < entries.size(); ++j) {
    if (!entries[j].is_object()) continue;
    if (auto done = register_entry(o, entries[j], j); !done) return done;
  }
  const std::size_t end = context.behaviors.size();
  if (end == start) return {};
  auto& targets = context.behavior_targets;
  if (auto open = cd::open_behavior_target(context, object_index, start)) {
    targets[*open].behavior_count = static_cast<std::uint16_t>(end - targets[*open].first_behavior);
    return {};
  }
  BehaviorTarget target;
  target.object = object_index;
  target.hit_box = hit_box;
  target.first_behavior = static_cast<std::uint16_t>(start);
  target.behavior_count = static_cast<std::uint16_t>(end - start);
  cd::push_behavior_target(context, target);
  return {};
}

}  // namespace kav
