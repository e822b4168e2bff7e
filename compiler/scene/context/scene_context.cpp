/*
 * Starts a scene's lowering state and guards the growth of its numbered tables. A new context gets
 * its own copy of the format codes, so code holding a context can read them from there. The room
 * checks compare a table's present size with its limit and change nothing, so they must run before
 * the records are appended. Bind ids come from the size of the name map, which ties their
 * numbering to the order in which names are first seen. The remaining functions build slot values
 * and generated names or read the bind index, its references and the target pool.
 */
#include "compiler/scene/context/scene_context.h"

#include "compiler/scene/context/context_internal.h"
#include "format/ksb.h"

namespace kav {

// Returns a bare Error, so a function that returns a Result still has to wrap it in
// std::unexpected.
Error context_internal_error(std::string_view what) {
  return Error{ErrorKind::Internal, "internal error: " + std::string(what), 0};
}

namespace {

// The scene member's codes in the widths the context's records keep them in;
// a code that outgrew its width would stop the build here (narrowing).
constexpr ContextCodes kCodes{
    .bind_type = {.i32 = ksb::bind_type::i32,
                  .color = ksb::bind_type::color,
                  .text = ksb::bind_type::text,
                  .resource = ksb::bind_type::resource,
                  .visible = ksb::bind_type::visible},
    .state_kind = {.value = ksb::state_kind::value,
                   .color = ksb::state_kind::color,
                   .text = ksb::state_kind::text,
                   .resource = ksb::state_kind::resource,
                   .visible = ksb::state_kind::visible},
    .bind_flag = {.ellipsis = ksb::bind_flag::ellipsis,
                  .text_wrap = ksb::bind_flag::text_wrap,
                  .input = ksb::bind_flag::input},
    .bind_text_align_shift = ksb::bind_text_align::shift,
    .effect_kind = {.command = ksb::effect_kind::command,
                    .vis_group = ksb::effect_kind::vis_group,
                    .transform_group = ksb::effect_kind::transform_group},
    .event = {.none = ksb::event::none,
              .click = ksb::event::click,
              .press = ksb::event::press,
              .release = ksb::event::release,
              .cancel = ksb::event::cancel,
              .long_press = ksb::event::long_,
              .value = ksb::event::value},
    .action = {.none = ksb::action::none,
               .show = ksb::action::show,
               .hide = ksb::action::hide,
               .toggle = ksb::action::toggle,
               .set_text = ksb::action::set_text,
               .set_color = ksb::action::set_color,
               .call = ksb::action::call,
               .go_to = ksb::action::goto_,
               .back = ksb::action::back,
               .set_value = ksb::action::set_value,
               .toggle_value = ksb::action::toggle_value,
               .add_value = ksb::action::add_value,
               .animate_toggle = ksb::action::animate_toggle,
               .play_glow = ksb::action::play_glow,
               .set_page = ksb::action::set_page,
               .stack_push = ksb::action::stack_push,
               .stack_pop = ksb::action::stack_pop,
               .drawer_open = ksb::action::drawer_open,
               .drawer_close = ksb::action::drawer_close,
               .set_opacity = ksb::action::set_opacity,
               .require_enabled = ksb::action::require_enabled,
               .timeline_play = ksb::action::timeline_play,
               .timeline_pause = ksb::action::timeline_pause,
               .timeline_resume = ksb::action::timeline_resume,
               .timeline_stop = ksb::action::timeline_stop,
               .timeline_seek = ksb::action::timeline_seek},
    .action_arg_dropdown_text_index = ksb::action_arg_flag::dropdown_text_index,
    .timeline_flag = {.override_loop = ksb::timeline_action_flag::override_loop,
                      .loop = ksb::timeline_action_flag::loop,
                      .mask_conflicts = ksb::timeline_action_flag::mask_conflicts},
    .behavior_route = {.hit = ksb::behavior_route::hit, .range = ksb::behavior_route::range},
    .behavior_flag = {.instant = ksb::behavior_flag::instant,
                      .cancel_reset = ksb::behavior_flag::cancel_reset},
    .value_mode = {.width = ksb::value_mode::width,
                   .height = ksb::value_mode::height,
                   .offset_x = ksb::value_mode::offset_x,
                   .offset_y = ksb::value_mode::offset_y},
    .render_effect = {.needle_angle = ksb::render_effect_kind::needle_angle,
                      .image_rotation = ksb::render_effect_kind::image_rotation,
                      .translate_x = ksb::render_effect_kind::translate_x,
                      .translate_y = ksb::render_effect_kind::translate_y,
                      .position_y1 = ksb::render_effect_kind::position_y1,
                      .position_y2 = ksb::render_effect_kind::position_y2,
                      .color = ksb::render_effect_kind::color,
                      .width = ksb::render_effect_kind::width,
                      .height = ksb::render_effect_kind::height,
                      .radius = ksb::render_effect_kind::radius,
                      .opacity = ksb::render_effect_kind::opacity,
                      .arc_start = ksb::render_effect_kind::arc_start,
                      .arc_sweep = ksb::render_effect_kind::arc_sweep},
};

}  // namespace

SceneContext scene_context_new(std::uint8_t pixel_format) {
  SceneContext context;
  // The code fields of a default context are all zero, so without this copy different kinds,
  // events and actions would be indistinguishable.
  context.codes = kCodes;
  context.pixel_format = pixel_format;
  return context;
}

namespace context_detail {

namespace {

// Always returns a failure. The room checks can pass it straight on because they share its
// Result<void> type.
Result<void> table_full(std::string_view table, std::size_t limit) {
  return fail(ErrorKind::OutOfRange,
              "the scene needs more " + std::string(table) + " than the " +
                  std::to_string(limit) + " that fit a 16-bit index");
}

}  // namespace

// Covers exactly one more slot, so it has to be repeated before each append.
Result<void> check_slot_room(const SceneContext& context) {
  if (context.slots.size() >= kMaxSlots) return table_full("state slots", kMaxSlots);
  return {};
}

// Asks for the whole batch at once, so a caller can refuse it before any effect is stored.
Result<void> check_effect_room(const SceneContext& context, std::size_t more) {
  // The first test keeps the unsigned subtraction from wrapping. With a limit of 10 and 8 stored,
  // 2 more pass (8 > 8 is false) and 3 more fail (8 > 7).
  if (more > kMaxEffects || context.effects.size() > kMaxEffects - more)
    return table_full("visibility groups", kMaxEffects);
  return {};
}

// Counts only `behaviors`; targets and links are not measured here. The comparison is ordered as
// in check_effect_room.
Result<void> check_action_room(const SceneContext& context, std::size_t more) {
  if (more > kMaxActions || context.behaviors.size() > kMaxActions - more)
    return table_full("actions", kMaxActions);
  return {};
}

Result<std::uint16_t> take_bind_id(SceneContext& context, std::string_view name) {
  // Known names return before the limit is tested, so they still resolve when the table is full.
  if (auto it = context.bind_ids.find(name); it != context.bind_ids.end()) return it->second;
  if (context.bind_ids.size() >= kMaxBindNames) {
    auto full = table_full("binds", kMaxBindNames);
    // The value types differ, so the error is taken out and wrapped again for this return type.
    return std::unexpected(full.error());
  }
  // The first name gets 1 and the third gets 3. Ids stay unique only while no name is erased
  // between calls, since the map's size supplies the next number.
  const auto id = static_cast<std::uint16_t>(context.bind_ids.size() + 1);
  context.bind_ids.emplace(std::string(name), id);
  return id;
}

// Looks up without creating an id. An unknown name yields kNone16, which callers must test before
// using the result as an id.
std::uint16_t find_bind_id(const SceneContext& context, std::string_view name) {
  auto it = context.bind_ids.find(name);
  return it == context.bind_ids.end() ? kNone16 : it->second;
}

// Sets only the value and kind; other fields keep StateSlot's defaults. The slot belongs to no
// context until a caller adds it.
StateSlot bind_slot(std::uint8_t kind, std::int32_t value) {
  StateSlot slot;
  slot.value = value;
  slot.kind = kind;
  return slot;
}

// Object 12 with suffix "enabled" gives "__obj12_enabled". Code that looks such a bind up by name
// must use the same spelling.
std::string object_bind_name(std::uint64_t object, std::string_view suffix) {
  return "__obj" + std::to_string(object) + "_" + std::string(suffix);
}

}  // namespace context_detail

// Returns a view of the live table, not a copy, so later changes to the context show through it
// and it must not outlive the context.
const std::vector<BindIndexEntry>& context_bind_entries(const SceneContext& context) {
  return context.bind_index;
}

const std::vector<TargetRef>& context_target_ref_list(const SceneContext& context) {
  return context.target_refs;
}

std::uint32_t context_target_ref_count(const SceneContext& context) {
  return static_cast<std::uint32_t>(context.target_refs.size());
}

// Measures `target_pool`, not `target_refs`: three pooled commands give 12 bytes, and an empty
// pool gives 0.
std::uint32_t context_pool_bytes(const SceneContext& context) {
  return static_cast<std::uint32_t>(context.target_pool.size() * sizeof(std::uint32_t));
}

}  // namespace kav
