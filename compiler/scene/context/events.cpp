#include "compiler/scene/context/scene_context.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// One entry of an object's events, lowered step by step: the event, the action and its
// options, the target keys, the target object, the exclusions between keys, the bind the
// action drives, the argument, then the records. A step that reports the finding which ends
// the entry returns false, and the entry adds no record; only a failure of our own (or a full
// action table) stops the scene.
class EntryLowering {
 public:
  EntryLowering(ObjectEvents& o, const json& entry, std::size_t j)
      : o_(o),
        context_(o.context),
        c_(o.context.codes),
        entry_(entry),
        j_(j),
        p_("$.objects[" + std::to_string(o.index) + "].events[" + std::to_string(j) + "]"),
        target_(json_member(entry, "target")),
        target_idx_(json_member(entry, "target_idx")),
        target_name_(json_member(entry, "target_name")),
        entry_callback_(json_field_str(entry, "callback")),
        target_text_(target_ && target_->is_string() ? target_->get<std::string>() : "") {
    arg_value_ = json_member(entry, "arg");
    arg_key_ = arg_value_ ? "arg" : "value";
    if (!arg_value_) arg_value_ = json_member(entry, "value");
  }

  bool read_event();
  bool read_action();
  bool read_navigation_options();
  [[nodiscard]] bool is_timeline() const { return action_->family == ActionFamily::Timeline; }
  Result<void> lower_timeline() {
    return register_timeline(o_, entry_, p_, *action_, event_code_, code_, target_ || target_idx_ || target_name_);
  }
  bool check_target_keys();
  [[nodiscard]] bool takes_target(std::uint64_t k) const;
  bool resolve_object_target();
  bool check_exclusions();
  bool check_play_glow();
  bool resolve_bind();
  Result<bool> read_argument();
  Result<void> push_records();

 private:
  Result<bool> read_colour_argument();
  bool read_plain_argument();
  Result<void> push_goto_records();
  Result<void> push_action_record();
  std::uint16_t action_link() const;

  ObjectEvents& o_;
  SceneContext& context_;
  const ContextCodes& c_;
  const json& entry_;
  std::size_t j_;
  const std::string p_;
  // The entry's keys as written.
  const json* target_;
  const json* target_idx_;
  const json* target_name_;
  const std::optional<std::string> entry_callback_;
  const std::string target_text_;  ///< "target" when it is a string: an object name or a bind
  const json* arg_value_ = nullptr;
  std::string arg_key_;
  const json* scene_ = nullptr;  ///< a goto's "scene"
  // What the steps found.
  std::uint8_t event_code_ = 0;
  std::string action_name_;
  const ActionName* action_ = nullptr;
  std::uint8_t code_ = 0;
  bool navigation_ = false;
  bool is_goto_ = false;
  bool is_call_ = false;
  bool instant_ = false;
  std::string target_key_;
  std::optional<std::uint64_t> index_;
  std::optional<std::uint64_t> object_target_;
  std::optional<std::string> target_name_text_;
  std::string bind_name_;
  std::optional<std::string> missing_bind_;
  std::uint16_t bind_id_ = kNone16;
  std::uint32_t arg_ = 0;
};

// a. The event, "click" unless given.
bool EntryLowering::read_event() {
  const std::string event_name = json_field_str(entry_, "event").value_or("click");
  const EventName* event = find_event_name(event_name);
  if (!event) {
    const std::string path = p_ + ".event";
    o_.report.place(with_event_suggestions(make_diagnostic(kUnknownEventCode, Severity::Error,
                                                           path + ": unknown event " + quote_name(event_name)),
                                           event_name,
                                           widget_registry_entry(json_field_str(o_.object, "type").value_or(""))),
                    path);
    return false;
  }
  event_code_ = c_.event.*(event->code);
  return true;
}

// b. The action: "call" on an object with a callback, else "toggle" unless given.
bool EntryLowering::read_action() {
  action_name_ = json_field_str(entry_, "action").value_or(o_.object_callback ? "call" : "toggle");
  action_ = find_action_name(action_name_);
  if (!action_) {
    const std::string path = p_ + ".action";
    o_.report.place(with_action_suggestions(make_diagnostic(kUnknownActionCode, Severity::Error,
                                                            path + ": unknown action " + quote_name(action_name_)),
                                            action_name_),
                    path);
    return false;
  }
  if (action_->family == ActionFamily::Back) {
    o_.report.error(kActionBackCode, p_ + ".action",
                    "action back is not dispatched by the public runtime; use action call with "
                    "callback back, or stack_pop for a StackView");
    return false;
  }
  code_ = c_.action.*(action_->code);
  navigation_ = action_->family == ActionFamily::Navigation;
  is_goto_ = action_->family == ActionFamily::Goto;
  is_call_ = action_->family == ActionFamily::Callback;
  if (is_goto_) scene_ = json_member(entry_, "scene");
  return true;
}

// c. "animated", for viewport navigation only; d. the "param" navigation ignores.
bool EntryLowering::read_navigation_options() {
  if (const json* animated = json_member(entry_, "animated")) {
    if (!navigation_) {
      o_.report.error(kAnimatedCode, p_ + ".animated",
                      p_ + ".animated: animated is only valid on set_page, stack_push, stack_pop, "
                           "drawer_open and drawer_close");
      return false;
    }
    if (!animated->is_boolean()) {
      o_.report.error(kAnimatedCode, p_ + ".animated", p_ + ".animated: expected bool");
      return false;
    }
    instant_ = !animated->get<bool>();
  }
  if (navigation_ && json_member(entry_, "param"))
    o_.report.warning(kNavParamCode, p_ + ".param",
                      p_ + ".param: viewport navigation actions ignore param; use \"animated\": "
                           "false for an instant landing");
  return true;
}

// g. The target keys: one of target and target_idx, an index in range, a non-empty name.
bool EntryLowering::check_target_keys() {
  target_key_ = target_name_ ? "target_name" : target_idx_ ? "target_idx" : "target";
  if (target_ && target_idx_) {
    o_.report.error(kActionTargetCode, p_ + ".target", p_ + ": use only one of target and target_idx");
    return false;
  }
  std::string index_key;
  if (target_idx_ || (target_ && !target_->is_string())) {
    index_ = json_uint64(target_idx_ ? *target_idx_ : *target_);
    index_key = target_idx_ ? "target_idx" : "target";
    if (!index_) {
      o_.report.error(kActionTargetCode, p_ + "." + target_key_,
                      p_ + ": target and target_idx must be a non-negative object index");
      return false;
    }
  }
  // An index the scene wrote names an object its author wrote, never one a use made.
  const bool names_object =
      !index_ || (context_.written_names != nullptr
                      ? context_.written_names->index_names_an_object(o_.index, j_, *index_, o_.objects.size())
                      : *index_ < o_.objects.size());
  if (!names_object && !is_call_) {
    o_.report.error(kActionTargetCode, p_ + "." + index_key,
                    p_ + "." + index_key + ": object index is out of range" +
                        (is_goto_ ? ". Use \"scene\" for a scene id" : ""));
    return false;
  }
  if (target_name_ && !(target_name_->is_string() && !target_name_->get_ref<const std::string&>().empty())) {
    o_.report.error(kActionTargetCode, p_ + ".target_name", p_ + ".target_name: expected a non-empty object name");
    return false;
  }
  if (target_name_ && (target_ || target_idx_) && !is_call_) {
    o_.report.error(kActionTargetCode, p_ + ".target_name",
                    p_ + ": use only one of target, target_idx and target_name");
    return false;
  }
  return true;
}

// Whether the action may act on object `k`, as the steps after the target judge it: a navigation
// moves a container of its kind, a play_glow an idle pulse, and an action that drives a bind an
// object that holds a bind of its kind.
bool EntryLowering::takes_target(std::uint64_t k) const {
  const json& object = o_.objects[k];
  if (navigation_ && !navigation_moves(context_, code_, json_field_str(object, "type").value_or(""))) return false;
  if (code_ == c_.action.play_glow && (!object.is_object() || play_glow_target_invalid(object))) return false;
  if (const auto kind = action_bind_kind(context_, code_))
    return action_target_bind_name(object, k, kind->state, o_.rules).has_value();
  return true;
}

// h. The object the action acts on, by index or by name; a call names a callback instead.
bool EntryLowering::resolve_object_target() {
  if (is_call_) return true;
  if (index_) {
    object_target_ = index_;
    return true;
  }
  std::optional<std::string> name;
  if (target_name_)
    name = target_name_->get<std::string>();
  else if (navigation_ && target_ && target_->is_string())
    name = target_text_;
  if (!name) return true;
  if (const auto found = context_.object_names.find(*name); found != context_.object_names.end())
    object_target_ = found->second;
  if (object_target_) return true;
  Diagnostic unknown =
      make_diagnostic(kActionTargetCode, Severity::Error, p_ + ": unknown object name " + quote_name(*name));
  if (const NameReach* reach = context_.written_names) {
    // Offered only an object the action may act on, so that the name put in place is one the
    // steps after this accept.
    std::vector<std::uint64_t> taken;
    for (const auto& [named, k] : context_.object_names)
      if (k < o_.objects.size() && takes_target(k)) taken.push_back(k);
    const std::string targets = std::string(action_->name) + " targets";
    const std::string none = "no object is a " + std::string(action_->name) + " target";
    unknown = with_accepted_names_meant(std::move(unknown), *name, reach->of_event(o_.index, j_),
                                        reach->of_event_among(o_.index, j_, taken, o_.objects),
                                        frontend::kObjectNamesMeant, NamesMeant{targets, none, "object"});
  }
  if (is_goto_) unknown.message += ". Use \"scene\" with the numeric scene id for cross-scene navigation";
  o_.report.place(std::move(unknown), p_ + "." + target_key_);
  return false;
}

// i. What each family needs and refuses: a goto goes to an object or a scene, a call needs a
// callback, navigation an object, any other action an object or a bind.
bool EntryLowering::check_exclusions() {
  const bool any_target_key = target_ || target_idx_ || target_name_;
  if (is_goto_ && any_target_key && scene_) {
    o_.report.error(kActionTargetCode, p_ + ".scene", p_ + ": scene and target are exclusive");
    return false;
  }
  if (is_goto_ && !object_target_ && !scene_) {
    o_.report.error(kActionTargetCode, target_ ? p_ + ".target" : p_,
                    p_ + ": goto requires a local object target or a numeric \"scene\" id");
    return false;
  }
  if (target_name_) target_name_text_ = target_name_->get<std::string>();
  if (is_call_ && !(entry_callback_ && !entry_callback_->empty()) && !target_name_text_ && !o_.object_callback) {
    o_.report.error(kActionTargetCode, p_ + ".target_name", p_ + ": call requires target_name or callback");
    return false;
  }
  if (navigation_ && !object_target_) {
    o_.report.error(kActionTargetCode, p_ + ".target", p_ + ": navigation action requires a target object");
    return false;
  }
  if (!navigation_ && !is_call_ && !is_goto_ && !object_target_ && target_text_.empty()) {
    o_.report.error(kActionTargetCode, p_ + ".target", p_ + ": action requires a target object or bind");
    return false;
  }
  return true;
}

// j. play_glow: a click on a named pulse, with an optional duration.
bool EntryLowering::check_play_glow() {
  if (code_ != c_.action.play_glow) return true;
  // The finding points at the first key that breaks the rule: the event, the target, the duration.
  std::optional<std::string> broken;
  if (event_code_ != c_.event.click) {
    broken = p_ + ".event";
  } else if (!object_target_ || !o_.objects[*object_target_].is_object() ||
             play_glow_target_invalid(o_.objects[*object_target_])) {
    broken = p_ + "." + target_key_;
  } else if (arg_value_) {
    const auto ms = json_uint64(*arg_value_);
    if (!ms || *ms < 100 || *ms > 60000) broken = p_ + "." + arg_key_;
  }
  if (!broken) return true;
  o_.report.error(kPlayGlowCode, *broken,
                  "play_glow requires a click, a named pulse with playing:false/value:0, "
                  "and optional arg duration 100..60000 ms");
  return false;
}

// k. The bind the action drives. When the object names a bind its lowering never makes (a state
// its type cannot bind), action target resolution reports the same finding as a missing name.
bool EntryLowering::resolve_bind() {
  if (object_target_) {
    if (auto kind = action_bind_kind(context_, code_)) {
      const json& target_object = o_.objects[*object_target_];
      missing_bind_ = p_ + ": target object has no " + std::string(kind->state) + " bind for " + action_name_ +
                      missing_bind_advice(target_object, kind->state, o_.rules);
      auto name = action_target_bind_name(target_object, *object_target_, kind->state, o_.rules);
      if (!name) {
        o_.report.error(kActionTargetCode, p_ + "." + target_key_, std::move(*missing_bind_));
        return false;
      }
      bind_name_ = *name;
    }
  } else {
    bind_name_ = target_text_;
  }
  bind_id_ = bind_name_.empty() ? kNone16 : cd::find_bind_id(context_, bind_name_);
  return true;
}

// l. The argument: a colour in the scene's pixel format, else the action's checked argument
// (a goto's scene id); then the defaults and marks the runtime reads from it.
Result<bool> EntryLowering::read_argument() {
  if (action_->family == ActionFamily::Color) {
    auto colour = read_colour_argument();
    if (!colour || !*colour) return colour;
  } else if (!read_plain_argument()) {
    return false;
  }
  if (code_ == c_.action.play_glow && arg_ == 0) arg_ = 850;
  if (code_ == c_.action.set_text) {
    if (const json* option = json_member(entry_, "__kav_dropdown_option")) {
      if (auto n = json_uint64(*option)) arg_ = c_.action_arg_dropdown_text_index | static_cast<std::uint32_t>(*n);
    }
  }
  return true;
}

Result<bool> EntryLowering::read_colour_argument() {
  auto checked = check_set_bg_color_arg(arg_value_);
  if (!checked) {
    o_.report.place(std::move(checked.error()), p_ + "." + arg_key_);
    return false;
  }
  if (checked->form == ActionColorArg::Form::Native) {
    const std::uint8_t format = context_.pixel_format;
    const std::uint32_t maximum = format == kPixelFormatRgb565   ? 0xFFFF
                                  : format == kPixelFormatRgb888 ? 0xFFFFFF
                                                                 : UINT32_MAX;
    if (checked->native > maximum) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", maximum);
      o_.report.error(kActionColorRangeCode, p_ + "." + arg_key_,
                      p_ + "." + arg_key_ + ": " + (format == kPixelFormatRgb565 ? "RGB565" : "RGB888") +
                          " native color must be in 0x00000000..=" + hex);
      return false;
    }
    arg_ = checked->native;
    return true;
  }
  auto parsed = parse_color(json(checked->text), context_.pixel_format);
  if (!parsed) {
    o_.report.place(std::move(parsed.error()), p_ + ".arg");
    return false;
  }
  if (parsed->alpha != 255)
    return std::unexpected(context_internal_error("a colour with alpha passed the action colour check"));
  arg_ = parsed->value;
  return true;
}

bool EntryLowering::read_plain_argument() {
  const json* value = scene_ ? scene_ : arg_value_;
  const std::string key = scene_ ? "scene" : arg_key_;
  if (!value) return true;
  auto checked = check_action_arg(action_name_, *value);
  if (!checked) {
    o_.report.place(std::move(checked.error()), p_ + "." + key);
    return false;
  }
  arg_ = *checked;
  return true;
}

// m. The records: a local goto shows its target and hides the layers beside it; every other
// entry is one action record.
Result<void> EntryLowering::push_records() {
  if (navigation_ && object_target_)
    context_.pending_nav_targets.push_back(NavTargetRef{context_.behaviors.size(), *object_target_});
  if (is_goto_ && object_target_ && !scene_) return push_goto_records();
  return push_action_record();
}

Result<void> EntryLowering::push_goto_records() {
  const json& shown = o_.objects[*object_target_];
  const std::string show_name = goto_bind_name(shown, *object_target_, o_.rules);
  if (auto pushed = push_record(context_,
                                Behavior{{}, show_name, 0, next_link(context_), cd::find_bind_id(context_, show_name),
                                         event_code_, c_.action.show},
                                BehaviorLink{kNone16, 0});
      !pushed)
    return pushed;
  const auto parent = object_parent_index(shown);
  for (std::size_t k = 0; k < o_.objects.size(); ++k) {
    const json& sibling = o_.objects[k];
    if (k == *object_target_ || !sibling.is_object()) continue;
    if (object_parent_index(sibling) != parent) continue;
    if (json_field_str(sibling, "type") != std::optional<std::string>("layer")) continue;
    const std::string hide_name = goto_bind_name(sibling, k, o_.rules);
    if (auto pushed = push_record(context_,
                                  Behavior{{}, hide_name, 0, next_link(context_),
                                           cd::find_bind_id(context_, hide_name), event_code_, c_.action.hide},
                                  BehaviorLink{kNone16, 0});
        !pushed)
      return pushed;
  }
  return {};
}

// The record a call links to: its callback's id, from the object, the entry or the target name.
std::uint16_t EntryLowering::action_link() const {
  std::uint16_t link = next_link(context_);
  if (!is_call_) return link;
  std::optional<std::string> callback = o_.object_callback;
  if (!callback) callback = entry_callback_;
  if (!callback) callback = target_name_text_;
  if (callback) {
    if (auto id = context_.callback_ids.find(*callback); id != context_.callback_ids.end()) link = id->second;
  }
  return link;
}

Result<void> EntryLowering::push_action_record() {
  ActionParams params;
  if (code_ == c_.action.set_text) {
    // Kept as written until every text slot is laid out: the runtime writes the text into its
    // target's slot, which holds it as it holds its first text (lay_out_set_texts).
    if (auto param = json_field_str(entry_, "param")) params = TextParams{*param};
  }
  const std::uint16_t link = action_link();
  const bool named = !bind_name_.empty() && !is_goto_ && !is_call_;
  std::uint16_t slot = kNone16;
  if (named) {
    if (auto it = context_.bind_slots.find(bind_name_); it != context_.bind_slots.end()) slot = it->second;
  }
  const std::uint16_t route = navigation_ && instant_ ? c_.behavior_flag.instant : 0;
  const std::uint64_t position = context_.behaviors.size();
  if (auto pushed = push_record(context_,
                                Behavior{std::move(params), named ? std::optional<std::string>(bind_name_) : std::nullopt,
                                         arg_, link, bind_id_, event_code_, code_},
                                BehaviorLink{slot, route});
      !pushed)
    return pushed;
  context_.action_origins.insert_or_assign(position,
                                          ActionOrigin{o_.index, p_ + "." + target_key_, std::move(missing_bind_)});
  return {};
}

Result<void> register_entry(ObjectEvents& o, const json& entry, std::size_t j) {
  EntryLowering e(o, entry, j);
  if (!e.read_event() || !e.read_action() || !e.read_navigation_options()) return {};
  // Timeline actions name a timeline, not a target.
  if (e.is_timeline()) return e.lower_timeline();
  if (!e.check_target_keys() || !e.resolve_object_target() || !e.check_exclusions() || !e.check_play_glow() ||
      !e.resolve_bind())
    return {};
  auto argument = e.read_argument();
  if (!argument) return std::unexpected(std::move(argument.error()));
  if (!*argument) return {};
  return e.push_records();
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
