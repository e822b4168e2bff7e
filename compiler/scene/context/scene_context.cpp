#include "compiler/scene/context/scene_context.h"


#include "compiler/scene/context/context_internal.h"
#include "format/catalog.h"

namespace kav {

namespace cd = context_detail;

Error context_internal_error(std::string_view what) {
  return Error{ErrorKind::Internal, "internal error: " + std::string(what), 0};
}

namespace {

// Looks codes up in a fixed order and keeps the first failure; later lookups
// are skipped once one failed.
class CodeReader {
 public:
  explicit CodeReader(const CatalogFormat& format) : format_(format) {}

  template <typename T>
  void read(T& field, std::string_view group, std::string_view value) {
    if (error_) return;
    auto code = format_enum_value(format_, group, value);
    if (!code) {
      error_ = Error{ErrorKind::Internal, code.error().message(), 0};
      return;
    }
    field = static_cast<T>(*code);
  }
  [[nodiscard]] const std::optional<Error>& error() const { return error_; }

 private:
  const CatalogFormat& format_;
  std::optional<Error> error_;
};

}  // namespace

Result<SceneContext> scene_context_new(const CatalogFormat& format, std::uint8_t pixel_format) {
  SceneContext context;
  ContextCodes& c = context.codes;
  CodeReader r(format);
  r.read(c.bind_type.i32, "bind_type", "i32");
  r.read(c.bind_type.color, "bind_type", "color");
  r.read(c.bind_type.text, "bind_type", "text");
  r.read(c.bind_type.resource, "bind_type", "resource");
  r.read(c.bind_type.visible, "bind_type", "visible");
  r.read(c.state_kind.value, "state_kind", "value");
  r.read(c.state_kind.color, "state_kind", "color");
  r.read(c.state_kind.text, "state_kind", "text");
  r.read(c.state_kind.resource, "state_kind", "resource");
  r.read(c.state_kind.visible, "state_kind", "visible");
  r.read(c.bind_flag.ellipsis, "bind_flag", "ellipsis");
  r.read(c.bind_flag.text_wrap, "bind_flag", "text_wrap");
  r.read(c.bind_flag.input, "bind_flag", "input");
  r.read(c.bind_text_align_shift, "bind_text_align", "shift");
  r.read(c.effect_kind.command, "effect_kind", "command");
  r.read(c.event.none, "event", "none");
  r.read(c.event.click, "event", "click");
  r.read(c.event.press, "event", "press");
  r.read(c.event.release, "event", "release");
  r.read(c.event.cancel, "event", "cancel");
  r.read(c.event.long_press, "event", "long");
  r.read(c.event.value, "event", "value");
  r.read(c.action.none, "action", "none");
  r.read(c.action.show, "action", "show");
  r.read(c.action.hide, "action", "hide");
  r.read(c.action.toggle, "action", "toggle");
  r.read(c.action.set_text, "action", "set_text");
  r.read(c.action_arg_dropdown_text_index, "action_arg_flag", "dropdown_text_index");
  r.read(c.action.set_color, "action", "set_color");
  r.read(c.action.call, "action", "call");
  r.read(c.action.go_to, "action", "goto");
  r.read(c.action.back, "action", "back");
  r.read(c.action.set_value, "action", "set_value");
  r.read(c.action.toggle_value, "action", "toggle_value");
  r.read(c.action.add_value, "action", "add_value");
  r.read(c.action.animate_toggle, "action", "animate_toggle");
  r.read(c.action.play_glow, "action", "play_glow");
  r.read(c.action.set_page, "action", "set_page");
  r.read(c.action.stack_push, "action", "stack_push");
  r.read(c.action.stack_pop, "action", "stack_pop");
  r.read(c.action.drawer_open, "action", "drawer_open");
  r.read(c.action.drawer_close, "action", "drawer_close");
  r.read(c.action.set_opacity, "action", "set_opacity");
  r.read(c.action.require_enabled, "action", "require_enabled");
  r.read(c.action.timeline_play, "action", "timeline_play");
  r.read(c.action.timeline_pause, "action", "timeline_pause");
  r.read(c.action.timeline_resume, "action", "timeline_resume");
  r.read(c.action.timeline_stop, "action", "timeline_stop");
  r.read(c.action.timeline_seek, "action", "timeline_seek");
  r.read(c.timeline_flag.override_loop, "timeline_action_flag", "override_loop");
  r.read(c.timeline_flag.loop, "timeline_action_flag", "loop");
  r.read(c.timeline_flag.mask_conflicts, "timeline_action_flag", "mask_conflicts");
  r.read(c.behavior_route.hit, "behavior_route", "hit");
  r.read(c.behavior_route.range, "behavior_route", "range");
  r.read(c.behavior_flag.instant, "behavior_flag", "instant");
  r.read(c.behavior_flag.cancel_reset, "behavior_flag", "cancel_reset");
  r.read(c.effect_kind.vis_group, "effect_kind", "vis_group");
  r.read(c.effect_kind.transform_group, "effect_kind", "transform_group");
  r.read(c.value_mode.width, "value_mode", "width");
  r.read(c.value_mode.height, "value_mode", "height");
  r.read(c.value_mode.offset_x, "value_mode", "offset_x");
  r.read(c.value_mode.offset_y, "value_mode", "offset_y");
  r.read(c.render_effect.needle_angle, "render_effect_kind", "needle_angle");
  r.read(c.render_effect.image_rotation, "render_effect_kind", "image_rotation");
  r.read(c.render_effect.translate_x, "render_effect_kind", "translate_x");
  r.read(c.render_effect.translate_y, "render_effect_kind", "translate_y");
  r.read(c.render_effect.position_y1, "render_effect_kind", "position_y1");
  r.read(c.render_effect.position_y2, "render_effect_kind", "position_y2");
  r.read(c.render_effect.color, "render_effect_kind", "color");
  r.read(c.render_effect.width, "render_effect_kind", "width");
  r.read(c.render_effect.height, "render_effect_kind", "height");
  r.read(c.render_effect.radius, "render_effect_kind", "radius");
  r.read(c.render_effect.opacity, "render_effect_kind", "opacity");
  r.read(c.render_effect.arc_start, "render_effect_kind", "arc_start");
  r.read(c.render_effect.arc_sweep, "render_effect_kind", "arc_sweep");
  if (r.error()) return std::unexpected(*r.error());
  context.pixel_format = pixel_format;
  return context;
}

namespace context_detail {

namespace {

Result<void> table_full(std::string_view table, std::size_t limit) {
  return fail(ErrorKind::OutOfRange,
              "the scene needs more " + std::string(table) + " than the " +
                  std::to_string(limit) + " that fit a 16-bit index");
}

}  // namespace

Result<void> check_slot_room(const SceneContext& context) {
  if (context.slots.size() >= kMaxSlots) return table_full("state slots", kMaxSlots);
  return {};
}

Result<void> check_effect_room(const SceneContext& context, std::size_t more) {
  if (more > kMaxEffects || context.effects.size() > kMaxEffects - more)
    return table_full("visibility groups", kMaxEffects);
  return {};
}

Result<void> check_action_room(const SceneContext& context, std::size_t more) {
  if (more > kMaxActions || context.behaviors.size() > kMaxActions - more)
    return table_full("actions", kMaxActions);
  return {};
}

Result<std::uint16_t> take_bind_id(SceneContext& context, std::string_view name) {
  if (auto it = context.bind_ids.find(name); it != context.bind_ids.end()) return it->second;
  if (context.bind_ids.size() >= kMaxBindNames) {
    auto full = table_full("binds", kMaxBindNames);
    return std::unexpected(full.error());
  }
  const auto id = static_cast<std::uint16_t>(context.bind_ids.size() + 1);
  context.bind_ids.emplace(std::string(name), id);
  return id;
}

std::uint16_t find_bind_id(const SceneContext& context, std::string_view name) {
  auto it = context.bind_ids.find(name);
  return it == context.bind_ids.end() ? kNone16 : it->second;
}

StateSlot bind_slot(std::uint8_t kind, std::int32_t value) {
  StateSlot slot;
  slot.value = value;
  slot.kind = kind;
  return slot;
}

std::string object_bind_name(std::uint64_t object, std::string_view suffix) {
  return "__obj" + std::to_string(object) + "_" + std::string(suffix);
}

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t get_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t get_u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

BindIndexEntry decode_bind_entry(const std::uint8_t* at) {
  return BindIndexEntry{get_u16(at),      get_u16(at + 2),  at[4],          get_u32(at + 8),
                        get_u32(at + 12), get_u32(at + 16), get_u32(at + 20)};
}

void encode_bind_entry(std::uint8_t* at, const BindIndexEntry& entry) {
  put_u16(at, entry.slot);
  put_u16(at + 2, entry.bind_id);
  at[4] = entry.state_kind;
  at[5] = at[6] = at[7] = 0;
  put_u32(at + 8, entry.first_ref);
  put_u32(at + 12, entry.ref_count);
  put_u32(at + 16, entry.minimum);
  put_u32(at + 20, entry.maximum);
}

}  // namespace context_detail

std::vector<BindIndexEntry> context_bind_entries(const SceneContext& context) {
  std::vector<BindIndexEntry> entries;
  const std::size_t n = context.bind_index.size() / cd::kBindEntrySize;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    entries.push_back(cd::decode_bind_entry(context.bind_index.data() + i * cd::kBindEntrySize));
  return entries;
}

std::vector<TargetRef> context_target_ref_list(const SceneContext& context) {
  std::vector<TargetRef> refs;
  const std::size_t n = context.target_refs.size() / cd::kTargetRefSize;
  refs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* at = context.target_refs.data() + i * cd::kTargetRefSize;
    refs.push_back(TargetRef{cd::get_u32(at), at[4]});
  }
  return refs;
}

void append_bind_entry(std::vector<std::uint8_t>& buffer, const BindIndexEntry& entry) {
  const std::size_t at = buffer.size();
  buffer.resize(at + cd::kBindEntrySize);
  cd::encode_bind_entry(buffer.data() + at, entry);
}

void append_target_ref(std::vector<std::uint8_t>& buffer, const TargetRef& ref) {
  const std::size_t at = buffer.size();
  buffer.resize(at + cd::kTargetRefSize, 0);
  cd::put_u32(buffer.data() + at, ref.target);
  buffer[at + 4] = ref.kind;
}

std::uint32_t context_target_ref_count(const SceneContext& context) {
  return static_cast<std::uint32_t>(context.target_refs.size() / cd::kTargetRefSize);
}

}  // namespace kav
