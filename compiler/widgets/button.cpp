// Buttons: a clickable box with an optional shadow, background, border and outline, an
// optional image and a centred caption, and press feedback the runtime applies while the
// pointer holds the button. The feedback is a bind "__obj<N>_pressed" (0 released, 1 pressed)
// whose value picks which of the button's commands show, so the runtime needs no colour
// arithmetic of its own.

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "compiler/checks/bind_targets.h"
#include "compiler/checks/color.h"
#include "compiler/scene/context/context_records.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/context/scene_events.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/widget_codes.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widgets.h"

namespace kav {

namespace {

using nlohmann::json;

// Out of 255: at 96 a channel keeps 159/255 of its value, so 255 becomes 159.
constexpr std::uint8_t kDefaultPressedDim = 96;

// Returns a pointer to the string inside the JSON value, or null when the key is missing or holds
// another type. The pointer is good only while that object lives unchanged.
const std::string* button_string(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

/// Whether the shadow stays while pressed, and how much the pressed look darkens.
struct PressStyle {
  bool keep_shadow = true;
  std::uint8_t dim = kDefaultPressedDim;
};

// Empty when none of the four press keys is present, which means no press feedback. Mere presence
// of a key counts, so pressed_shadow alone still yields a style with the default dim. With
// press_feedback=false a style is returned too, with dim 0, so that a press can still hide the
// shadow.
std::optional<PressStyle> press_style_of(const json& object) {
  if (!json_member(object, "press_feedback") && !json_member(object, "pressed_dim") &&
      !json_member(object, "pressed_color") && !json_member(object, "pressed_shadow"))
    return std::nullopt;
  PressStyle style;
  if (const json* keep = json_member(object, "pressed_shadow"); keep && keep->is_boolean()) style.keep_shadow = keep->get<bool>();
  const json* feedback = json_member(object, "press_feedback");
  if (feedback && feedback->is_boolean() && !feedback->get<bool>()) {
    style.dim = 0;
  } else if (const json* dim = json_member(object, "pressed_dim")) {
    // A pressed_dim that is not an integer from 0 to 255 is ignored and the default dim stays.
    if (const std::optional<std::uint64_t> amount = json_uint64(*dim); amount && *amount <= 255)
      style.dim = static_cast<std::uint8_t>(*amount);
  }
  return style;
}

/// The first background key the button has: "bg_color", else "color", else "fill".
const json* background_member(const json& object) {
  for (std::string_view key : {"bg_color", "color", "fill"})
    if (const json* value = json_member(object, key)) return value;
  return nullptr;
}

// Scales by (255 - d)/255 and rounds to nearest: 200 at 96 is (31800 + 127) / 255 = 125. A d of 0
// returns c unchanged and 255 returns 0.
std::uint32_t dim_channel(std::uint32_t c, std::uint8_t d) { return (c * (255u - d) + 127u) / 255u; }

}  // namespace

// Each channel is dimmed at its own bit depth, so the result needs no repacking and cannot spill
// into a neighbour. RGB565 white 0xFFFF at 96 has channels 31, 63, 31, which become 19, 39, 19,
// packed as 0x9CF3. In the other formats the top byte passes through untouched, so dimming never
// changes alpha.
std::uint32_t dim_color(std::uint32_t color, std::uint8_t amount, std::uint8_t pixel_format) {
  if (pixel_format == kPixelFormatRgb565) {
    const std::uint32_t r = dim_channel((color >> 11) & 0x1F, amount);
    const std::uint32_t g = dim_channel((color >> 5) & 0x3F, amount);
    const std::uint32_t b = dim_channel(color & 0x1F, amount);
    return r << 11 | g << 5 | b;
  }
  return (color & 0xFF000000u) | dim_channel((color >> 16) & 0xFF, amount) << 16 |
         dim_channel((color >> 8) & 0xFF, amount) << 8 | dim_channel(color & 0xFF, amount);
}

namespace {

// Lowers one button: run() settles the binds and refuses contradictory settings, then items()
// emits commands and records the press behaviour. It keeps references to the input, so it must not
// outlive it, and items() relies on the binds that run() stores in the members.
class ButtonLowering {
 public:
  explicit ButtonLowering(const WidgetLoweringInput& input) : in_(input), object_(input.object) {}

  // The refusals come before the first command is pushed, so a refused button leaves nothing half
  // drawn. Other findings, such as a button without interaction, are recorded and lowering goes
  // on.
  void run() {
    const std::optional<PressStyle> style = press_style_of(object_);
    const json* background = background_member(object_);
    const bool has_text = button_string(object_, "text") != nullptr;
    const std::string* bind = button_string(object_, "bind");
    const std::string* bind_target = button_string(object_, "bind_target");
    const bool target_absent = json_member(object_, "bind_target") == nullptr;
    text_bind_ = object_text_bind(object_);
    // An explicit dynamic colour bind wins. Otherwise a plain bind drives the colour when
    // bind_target says "color", or when there is no bind_target, no text and a background:
    // {"bind":"x","bg_color":"#FF0000"} recolours the fill, but adding a text stops that.
    if (const std::string* name = button_string(object_, "__kav_dyn_bind_color"))
      color_bind_ = *name;
    else if (bind && ((bind_target && *bind_target == "color") || (target_absent && !has_text && background)))
      color_bind_ = *bind;
    const bool visible_bind = dyn_bind_visible_target(object_).has_value();
    const bool dimming = style && style->dim != 0;
    const bool has_events = json_member(object_, "events") || json_member(object_, "callback");

    // The pressed look is a copy of the fill with another colour, so without a background there is
    // nothing to copy.
    if (json_member(object_, "pressed_color") && background == nullptr) {
      refuse("pressed_color requires bg_color", "pressed_color");
      return;
    }
    // press_style_of lets press_feedback=false override pressed_dim, so the pair is refused here
    // instead of one setting being dropped silently.
    if (const json* feedback = json_member(object_, "press_feedback");
        feedback && feedback->is_boolean() && !feedback->get<bool>() &&
        (json_member(object_, "pressed_color") || json_member(object_, "pressed_dim"))) {
      refuse("press_feedback=false cannot be combined with pressed_color or pressed_dim", "press_feedback");
      return;
    }
    // Dimming is computed here from a known colour, while a bound or themed one can change at run
    // time and leave the darkened copy behind. The default dim counts as well: pressed_shadow
    // alone on a themed background is refused unless pressed_color or press_feedback=false is
    // given.
    if (dimming && !json_member(object_, "pressed_color") &&
        (color_bind_ || theme_property_ref(object_, "bg_color"))) {
      refuse("automatic background dimming requires a static color; supply pressed_color for a bound or themed "
             "background",
             "pressed_color");
      return;
    }
    const json* checkable = json_member(object_, "checkable");
    const bool is_checkable = checkable && checkable->is_boolean() && checkable->get<bool>();
    if ((is_checkable || json_member(object_, "checked")) && !json_member(object_, "selected_image"))
      in_.diagnostics.push_back(object_diagnostic(widget_codes::kButtonStateImage,
                                                  object_json_path(in_.index) +
                                                      ": checked/checkable requires selected_image",
                                                  in_.index, object_json_path(in_.index, "selected_image"),
                                                  "selected_image", in_.file));
    if (!has_events && !is_checkable)
      in_.diagnostics.push_back(object_diagnostic(widget_codes::kButtonInteraction,
                                                  object_json_path(in_.index) + ": button has no interaction",
                                                  in_.index, object_json_path(in_.index), std::nullopt, in_.file));
    const std::string* name = button_string(object_, "name");
    const bool generated = name && name->starts_with("__");
    // True when nothing but a caption could show. A name starting with "__" exempts the button
    // from this and so from the findings below.
    const bool bare = !background && !json_member(object_, "image") && !json_member(object_, "border_color") &&
                      !json_member(object_, "outline_color") && !json_member(object_, "outline_width") &&
                      !has_shadow_key() && !generated;
    // A caption without a colour draws nothing either: then nothing of the button is drawn,
    // which its caption's finding says once. A button the application reaches that way is
    // refused; a bound caption is refused by the caption itself.
    const bool caption_drawn = !has_text || json_member(object_, "fg_color") != nullptr ||
                               widget_prop_str(object_, "button", "fg_color").has_value();
    if (bare && !caption_drawn && !text_bind_ && object_runtime_reach(object_)) {
      report_missing_visual_color(object_, "button", "fg_color", in_.index, in_.diagnostics, in_.file);
      return;
    }
    if (bare && caption_drawn)
      in_.diagnostics.push_back(object_diagnostic(
          widget_codes::kButtonVisual, object_json_path(in_.index) + ": button has no bg_color or image; only its text renders",
          in_.index, object_json_path(in_.index), std::nullopt, in_.file));
    // A bind has to drive something: the caption, the colour, the visibility or a dynamic image.
    // With events or a callback present an unused bind is let through; otherwise the button is
    // refused.
    if (bind && !text_bind_ && !color_bind_ && !visible_bind && !has_events) {
      const json* dynamic = json_member(object_, "dynamic");
      const bool image_bind = dynamic && dynamic->is_array() && !dynamic->empty() &&
                              button_string(object_, "image") && dyn_bind_resource_target(object_);
      if (!image_bind) {
        unsupported_dynamic_diagnostic(in_.index, in_.diagnostics, in_.file);
        return;
      }
    }
    // Parent and size are checked before items() runs, because the first command it pushes already
    // needs the absolute box.
    std::vector<std::uint64_t> walk;
    const std::optional<ObjectOrigin> origin =
        validate_object_parent(in_.objects, in_.index, in_.origins, in_.diagnostics, in_.file, walk);
    if (!origin) return;
    const std::int64_t w = widget_prop_int(object_, "button", "w");
    const std::int64_t h = widget_prop_int(object_, "button", "h");
    if (!check_positive_size("button", w, h, in_.index, in_.diagnostics, in_.file)) return;
    if (!items(*origin, w, h, style, background)) return;
  }

 private:
  // Looks at key names only, so a shadow key with a zero value still counts as a shadow.
  bool has_shadow_key() const {
    for (const auto& [key, value] : object_.items())
      if (key.starts_with("shadow")) return true;
    return false;
  }

  // Only records the finding; the caller has to return by itself.
  void refuse(std::string message, std::string_view property) {
    in_.diagnostics.push_back(object_diagnostic(widget_codes::kButtonPressStyle, std::move(message), in_.index,
                                                object_json_path(in_.index, property), property, in_.file));
  }

  void table_failure(const Error& error) { scene_table_diagnostic(error, in_.index, in_.diagnostics, in_.file); }

  /// The button's commands and state; false when it ended early.
  bool items(const ObjectOrigin& origin, std::int64_t w, std::int64_t h, const std::optional<PressStyle>& style,
             const json* background) {
    // Empty when a corner does not fit in 16 bits. A button with a background then fails, while
    // one without still lowers its image and caption but gets no shadow, border, outline or press
    // behaviour.
    const std::optional<DrawBox> box = box_in_i16(origin.x, origin.y, w, h);
    const std::uint8_t opacity = object_opacity(object_);
    const std::int64_t radius = std::max<std::int64_t>(0, widget_prop_int(object_, "button", "radius"));
    const auto radius16 = static_cast<std::uint16_t>(std::min<std::int64_t>(radius, 0xFFFF));
    BoxTarget target{in_.context, in_.items, in_.diagnostics, in_.file, in_.pixel_format};
    std::vector<EffectSpec> specs;
    if (box) {
      // lower_shadow may push several commands or none, so the range is measured by the growth of
      // the list. With pressed_shadow=false one effect covers the whole range and the union of its
      // boxes, and matches bind value 0, which shows the shadow only while released.
      const std::size_t first_shadow = in_.items.size();
      lower_shadow(BoxObject{object_, "button", in_.index, *box, radius16, opacity}, target);
      const std::size_t shadows = in_.items.size() - first_shadow;
      if (style && !style->keep_shadow && shadows > 0) {
        DrawBox bounds = in_.items[first_shadow].box;
        for (std::size_t i = first_shadow; i < in_.items.size(); ++i) {
          const DrawBox& b = in_.items[i].box;
          bounds = {std::min(bounds.x1, b.x1), std::min(bounds.y1, b.y1), std::max(bounds.x2, b.x2),
                    std::max(bounds.y2, b.y2)};
        }
        specs.push_back({rect16_of(bounds), static_cast<std::uint32_t>(first_shadow),
                         static_cast<std::uint16_t>(std::min<std::size_t>(shadows, 0xFFFF)), 0});
      }
    }
    std::optional<std::uint32_t> fill_index;
    std::optional<ParsedColor> fill_color;
    if (background) {
      auto color = parse_color(*background, in_.pixel_format);
      if (!color) {
        Diagnostic d = diagnostic_with_path(std::move(color.error()), object_json_path(in_.index, "bg_color"));
        d = diagnostic_at_property(std::move(d), static_cast<std::uint32_t>(in_.index), "bg_color");
        in_.diagnostics.push_back(diagnostic_with_file(std::move(d), in_.file));
        return false;
      }
      if (!box) {
        check_rect_coordinate_range(in_.index, in_.diagnostics, in_.file);
        return false;
      }
      fill_color = *color;
      // Taken before the push, when the list size equals the index the fill is about to get.
      fill_index = static_cast<std::uint32_t>(in_.items.size());
      in_.items.push_back(box_fill_item(object_, *box, radius, *color, opacity, in_.pixel_format));
      if (style) pressed_background(*box, *fill_index, *style, opacity, specs);
      // After the pressed twin was copied from the fill: the twin keeps its own colour.
      if (!bind_fill_theme(object_, color->value, *fill_index, in_.index, target)) return false;
    }
    // The empty fallback box never reaches the border or outline: a background without a box has
    // already returned, and without a background both calls require a box.
    const BoxObject box_object{object_, "button", in_.index, box.value_or(DrawBox{}), radius16, opacity};
    if (background || box) lower_border(box_object, target);
    // A colour bind needs a fill to recolour; without one nothing is bound here.
    if (color_bind_ && fill_index) bind_background_color(*fill_index, *fill_color);
    if (background || box) lower_outline(box_object, target);
    const bool dimming = style && style->dim != 0;
    // Separate pictures per state are needed when a state has its own image or when the normal one
    // must darken on press. Otherwise the image is lowered once.
    const bool with_states = json_member(object_, "pressed_image") || json_member(object_, "selected_image") ||
                             json_member(object_, "disabled_image") || (dimming && json_member(object_, "image"));
    StateImageBinds states;
    if (with_states)
      states = state_images(box.value_or(DrawBox{}), dimming ? style->dim : std::uint8_t{0});
    else
      lower_image_object(in_);
    // Comes after the images so that the text is drawn on top of them.
    caption();
    if (!box) return true;
    std::optional<ButtonBind> press = states.pressed;
    if (style && press) {
      // The state images made the pressed bind: the press effects join it.
      if (!specs.empty()) {
        // Interning the same name and slot yields the id under which the press effects are added,
        // so pictures, fill and shadow all switch on one bind.
        Result<std::uint16_t> id = context_intern_bind(in_.context, press->name, in_.context.codes.bind_type.i32,
                                                       press->slot);
        if (!id) {
          table_failure(id.error());
          return false;
        }
        if (Result<void> added = context_add_render_effects(in_.context, *id, press->slot, specs); !added) {
          table_failure(added.error());
          return false;
        }
      }
    } else if (style) {
      // Press feedback can be asked for with nothing to switch, as with press_feedback=true and no
      // background or image. A fully transparent rectangle that matches value 1 then gives the
      // bind an effect to carry.
      if (specs.empty()) {
        const auto placeholder = static_cast<std::uint32_t>(in_.items.size());
        specs.push_back({rect16_of(*box), placeholder, 1, 1});
        in_.context.command_set.insert(placeholder);
        in_.items.push_back(DrawItem{*box, FillRoundRect{0, 0, 0, 0, 0, 0, std::nullopt}});
      }
      // Object 3 gets "__obj3_pressed", the same name state_images() uses; this branch runs only
      // when that function made no pressed bind. It starts at 0, released.
      const std::string name = "__obj" + std::to_string(in_.index) + "_pressed";
      Result<std::uint16_t> slot = context_bind_effects(in_.context, name, 0, specs);
      if (!slot) {
        table_failure(slot.error());
        return false;
      }
      press = ButtonBind{name, *slot};
    }
    // One of the two calls records a behaviour for the button's box, with or without events,
    // before the pressed and checked binds are linked to it below. A failure here is reported but
    // does not end the lowering.
    if (json_member(object_, "events") || json_member(object_, "callback")) {
      if (Result<void> done = register_object_events(in_.context, in_.objects, object_, in_.index, rect16_of(*box),
                                                     in_.rules, in_.diagnostics, in_.file);
          !done)
        table_failure(done.error());
    } else if (Result<void> done = context_add_behavior_anon(in_.context, in_.index, rect16_of(*box)); !done) {
      table_failure(done.error());
    }
    if (press || states.checked)
      if (Result<void> linked = context_button_behavior(in_.context, in_.index, press, states.checked); !linked)
        table_failure(linked.error());
    return true;
  }

  /// What the state images hand back: the pressed bind when they made one, and the checked
  /// bind when they made one and the button toggles it.
  struct StateImageBinds {
    std::optional<ButtonBind> pressed;
    std::optional<ButtonBind> checked;
  };

  /// One picture per state (normal, selected, pressed, pressed while selected, disabled),
  /// each shown by visibility effects while its state holds; `dim` darkens the pressed
  /// variants of pictures that have no pressed image of their own.
  StateImageBinds state_images(const DrawBox& box, std::uint8_t dim) {
    StateImageBinds result;
    if (button_string(object_, "image") == nullptr) {
      in_.diagnostics.push_back(object_diagnostic(
          widget_codes::kButtonStateImage, object_json_path(in_.index) + ": state images require a normal image fallback",
          in_.index, object_json_path(in_.index, "image"), "image", in_.file));
      return result;
    }
    const std::string* bind_target = button_string(object_, "bind_target");
    // The copies below lose their binds, so a picture swapped at run time would reach none of
    // them.
    if (bind_target && *bind_target == "resource" && !json_member(object_, "__kav_dyn_bind_resource")) {
      in_.diagnostics.push_back(object_diagnostic(
          widget_codes::kButtonStateImage, object_json_path(in_.index) + ": state images cannot share a runtime resource bind",
          in_.index, object_json_path(in_.index, "bind_target"), "bind_target", in_.file));
      return result;
    }
    const bool pressed_image = json_member(object_, "pressed_image") != nullptr;
    // This also fires for the default dim, even when pressed_dim itself is not written.
    if (!pressed_image && dim != 0 && json_member(object_, "tint")) {
      refuse("pressed_dim cannot darken runtime SVG tint; supply pressed_image instead", "pressed_dim");
      return result;
    }
    struct StateSource {
      std::string_view state;
      const char* key;
      std::uint8_t darken;
    };
    // With image, selected_image and a dim of 96 this gives normal, selected, pressed (image
    // darkened) and pressed_selected (selected_image darkened). An own pressed_image replaces both
    // darkened variants, and that one picture then serves checked and unchecked alike. Sources
    // whose key is missing are skipped in the loop.
    std::vector<StateSource> sources{{"normal", "image", 0}, {"selected", "selected_image", 0}};
    if (pressed_image) sources.push_back({"pressed", "pressed_image", 0});
    else if (dim != 0) sources.push_back({"pressed", "image", dim});
    if (!pressed_image && dim != 0) sources.push_back({"pressed_selected", "selected_image", dim});
    sources.push_back({"disabled", "disabled_image", 0});

    // Holds only the states whose picture really emitted commands. The keys view string literals,
    // so they stay valid as long as the map does.
    std::map<std::string_view, EffectSpec> ranges;
    const Rect16 bounds = rect16_of(box);
    for (const StateSource& source : sources) {
      const json* picture = json_member(object_, source.key);
      if (picture == nullptr) continue;
      // Each state is lowered as an ordinary image object whose "image" is that state's picture.
      // Binds and events are stripped from the copy, or each picture would carry them again.
      json copy = object_;
      copy["image"] = *picture;
      copy["__pressed_dim"] = source.darken;
      for (const char* key : {"bind", "bind_target", "__kav_dyn_bind_resource", "events", "callback"}) copy.erase(key);
      const std::size_t first = in_.items.size();
      const WidgetLoweringInput state_input{in_.document, copy,          in_.type,        in_.objects,
                                            in_.index,    in_.items,     in_.context,     in_.origins,
                                            in_.diagnostics, in_.file,   in_.reads,       in_.pixel_format,
                                            in_.rules,    in_.text,      in_.resources,   in_.images};
      lower_image_object(state_input);
      if (in_.items.size() > first)
        ranges.emplace(source.state,
                       EffectSpec{bounds, static_cast<std::uint32_t>(first),
                                  static_cast<std::uint16_t>(std::min<std::size_t>(in_.items.size() - first, 0xFFFF)), 0});
    }
    // The binds below all use the normal range, and spec() reads it with at(), which throws for a
    // state that is not in the map. Callers check contains() for the other states.
    if (!ranges.contains("normal")) return result;
    const auto spec = [&](std::string_view state, std::uint8_t match) {
      EffectSpec s = ranges.at(state);
      s.match_value = match;
      return s;
    };
    const std::string prefix = "__obj" + std::to_string(in_.index);
    if (ranges.contains("selected")) {
      // Pictures are listed under both the checked and the pressed bind. With checked 1 and
      // pressed 1, normal and pressed fail on checked and selected fails on pressed, which leaves
      // pressed_selected. When a pressed_image is given, pressed is left out here, so its picture
      // does not depend on the checked value.
      std::vector<EffectSpec> checked_specs{spec("normal", 0), spec("selected", 1)};
      if (ranges.contains("pressed") && ranges.contains("pressed_selected")) {
        checked_specs.push_back(spec("pressed", 0));
        checked_specs.push_back(spec("pressed_selected", 1));
      }
      const json* checked = json_member(object_, "checked");
      const bool initially = checked && checked->is_boolean() && checked->get<bool>();
      Result<std::uint16_t> slot =
          context_bind_effects(in_.context, prefix + "_checked", initially ? 1 : 0, checked_specs);
      if (!slot) {
        table_failure(slot.error());
        return result;
      }
      // The effects exist whenever there is a selected picture, but the bind is handed back only
      // for a checkable button. One with just "checked" keeps its initial picture and is not
      // linked to toggle.
      const json* checkable = json_member(object_, "checkable");
      if (checkable && checkable->is_boolean() && checkable->get<bool>())
        result.checked = ButtonBind{prefix + "_checked", *slot};
    }
    if (ranges.contains("pressed")) {
      // The released pictures match 0 and the pressed ones 1; the bind starts at 0.
      std::vector<EffectSpec> pressed_specs{spec("normal", 0)};
      if (ranges.contains("selected")) pressed_specs.push_back(spec("selected", 0));
      pressed_specs.push_back(spec("pressed", 1));
      if (ranges.contains("pressed_selected")) pressed_specs.push_back(spec("pressed_selected", 1));
      Result<std::uint16_t> slot = context_bind_effects(in_.context, prefix + "_pressed", 0, pressed_specs);
      if (!slot) {
        table_failure(slot.error());
        return result;
      }
      result.pressed = ButtonBind{prefix + "_pressed", *slot};
    }
    if (ranges.contains("disabled")) {
      const json* enabled = json_member(object_, "enabled");
      // Anything but a literal false counts as enabled, including a missing key.
      const bool is_enabled = !(enabled && enabled->is_boolean() && !enabled->get<bool>());
      Result<std::uint16_t> slot = context_enabled_bind(in_.context, in_.index, is_enabled);
      if (!slot) {
        table_failure(slot.error());
        return result;
      }
      Result<std::uint16_t> id =
          context_intern_bind(in_.context, prefix + "_enabled", in_.context.codes.bind_type.i32, *slot);
      if (!id) {
        table_failure(id.error());
        return result;
      }
      // This bind does not use 0 and 1 as the others do: the pictures of an enabled button match
      // 100 and the disabled picture matches 0.
      std::vector<EffectSpec> enabled_specs;
      for (std::string_view state : {"normal", "selected", "pressed", "pressed_selected"})
        if (ranges.contains(state)) enabled_specs.push_back(spec(state, 100));
      enabled_specs.push_back(spec("disabled", 0));
      if (Result<void> added = context_add_render_effects(in_.context, *id, *slot, enabled_specs); !added)
        table_failure(added.error());
    }
    return result;
  }

  /// The fill's pressed twin, shown instead of it while the button is held.
  void pressed_background(const DrawBox& box, std::uint32_t fill_index, const PressStyle& style,
                          std::uint8_t opacity, std::vector<EffectSpec>& specs) {
    // A copy, not a reference, because the push further down may reallocate the list. The twin
    // inherits box, radius and alpha from the fill unless they are changed below.
    DrawItem pressed = in_.items[fill_index];
    std::optional<std::string> pressed_token;
    std::uint32_t pressed_value = 0;
    if (const json* pressed_color = json_member(object_, "pressed_color")) {
      // A pressed_color that does not parse is reported and no twin is made; the plain fill then
      // stays visible during a press and the rest of the button is still lowered.
      auto color = parse_color(*pressed_color, in_.pixel_format);
      if (!color) {
        Diagnostic d = diagnostic_with_path(std::move(color.error()), object_json_path(in_.index, "pressed_color"));
        d = diagnostic_at_property(std::move(d), static_cast<std::uint32_t>(in_.index), "pressed_color");
        in_.diagnostics.push_back(diagnostic_with_file(std::move(d), in_.file));
        return;
      }
      // Combined from the same three factors as the fill's alpha, but with the pressed colour's
      // own: 255 with two opacities of 128 gives about 64.
      const std::uint8_t alpha = mul255(color->alpha, mul255(opacity, object_bg_opacity(object_)));
      if (auto* rect = std::get_if<FillRect>(&pressed.params)) {
        rect->color = color->value;
        rect->opacity = alpha;
        // An explicit pressed colour is flat, so the fill's gradient is switched off in the twin.
        rect->grad_dir = 0;
        rect->opaque = false;
      } else if (auto* round = std::get_if<FillRoundRect>(&pressed.params)) {
        round->color = color->value;
        round->opacity = alpha;
      }
      pressed_token = theme_property_ref(object_, "pressed_color");
      pressed_value = color->value;
    } else if (style.dim != 0) {
      if (auto* rect = std::get_if<FillRect>(&pressed.params)) {
        // Both gradient ends are dimmed by the same amount, so the pressed look keeps its
        // gradient, direction and alpha.
        rect->color = dim_color(rect->color, style.dim, in_.pixel_format);
        rect->grad_color = dim_color(rect->grad_color, style.dim, in_.pixel_format);
        rect->opaque = false;
      } else if (auto* round = std::get_if<FillRoundRect>(&pressed.params)) {
        round->color = dim_color(round->color, style.dim, in_.pixel_format);
      }
    } else {
      return;
    }
    // The fill matches 0 and the twin 1, so exactly one of them shows. The twin directly follows
    // the fill, ahead of the border and outline, which are therefore drawn over either one. Its
    // index must be read before the push.
    const auto pressed_index = static_cast<std::uint32_t>(in_.items.size());
    specs.push_back({rect16_of(box), fill_index, 1, 0});
    specs.push_back({rect16_of(box), pressed_index, 1, 1});
    in_.context.command_set.insert(pressed_index);
    in_.items.push_back(std::move(pressed));
    if (pressed_token) {
      // A themed pressed colour follows its token at run time: the pressed fill reads the
      // token's slot.
      Result<std::uint16_t> slot = context_theme_bind(in_.context, *pressed_token, pressed_value);
      if (!slot) {
        table_failure(slot.error());
        return;
      }
      draw_item_set_state_slot(in_.items, pressed_index, *slot);
    }
  }

  // Requires color_bind_ to be set. A fill that already has an entry in command_properties is
  // bound through that entry and its state slot is left alone; otherwise the new slot is written
  // into the command itself. The parsed colour is passed along in both cases.
  void bind_background_color(std::uint32_t fill_index, const ParsedColor& color) {
    if (in_.context.command_properties.contains(fill_index)) {
      if (Result<std::uint16_t> slot = context_bind_color_prop(in_.context, *color_bind_, color.value, fill_index);
          !slot)
        table_failure(slot.error());
      return;
    }
    Result<std::uint16_t> slot = context_bind_color(in_.context, *color_bind_, color.value, fill_index);
    if (!slot) {
      table_failure(slot.error());
      return;
    }
    draw_item_set_state_slot(in_.items, fill_index, *slot);
  }

  /// The caption as a centred label over the button.
  void caption() {
    if (button_string(object_, "text") == nullptr) return;
    json copy = object_;
    copy["type"] = "label";
    // The copy is now a label, so the button's own default alignment has to be written in, or the
    // label would apply its own. An alignment set on the object is kept.
    if (!copy.contains("text_align")) copy["text_align"] = std::string(widget_text_align_default("button"));
    for (const char* key : {"__kav_dyn_bind_color", "__kav_dyn_bind_visible", "__kav_dyn_bind_resource", "events",
                            "callback"})
      copy.erase(key);
    // The text bind is written out with an explicit target, whatever form it had on the button.
    // Without one the bind keys are removed, so that a bind meant for the fill or the image is not
    // taken for caption text.
    if (text_bind_) {
      copy["bind"] = *text_bind_;
      copy["bind_target"] = "text";
    } else {
      copy.erase("bind");
      copy.erase("bind_target");
      copy.erase("__kav_dyn_bind_text");
    }
    lower_label_object(in_, copy, true);
  }

  const WidgetLoweringInput& in_;
  const json& object_;
  // Both are set in run() before items() starts and stay unchanged after that. Empty means that
  // the caption or the fill has no bind.
  std::optional<std::string> text_bind_;
  std::optional<std::string> color_bind_;
};

}  // namespace

void lower_button_widget(const WidgetLoweringInput& input) { ButtonLowering(input).run(); }

}  // namespace kav
