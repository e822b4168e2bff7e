// The typed component API: per component, static inline veneers over the
// key-addressed runtime calls (information, list and grid binding, fixed
// accessors, position, asset and canvas wrappers), then the per-property
// getters, setters and animations and the dropdown and clock wrappers. Each
// function name is registered, so a property whose wrapper would repeat
// another wrapper's name refuses the header.

#include <initializer_list>

#include "compiler/codegen/objects_header_writer.h"

namespace kav::codegen_detail {
namespace {

// The three spellings in one row have to agree, because the generated code uses them together: a
// setter tags the value with `constant` and fills the union member `field` from a parameter of
// type `c_type`, and a getter copies the same member back out.
struct ApiValueMapping {
  const char* c_type;
  const char* constant;
  const char* field;
};

// Matching is by exact string. `color` shares `uint32_t` with `u32` but keeps its own tag and
// union member, so the two cannot be merged into one case.
ApiValueMapping api_value_mapping(std::string_view value_type) {
  if (value_type == "u32") return {"uint32_t", "KAV_VALUE_U32", "u32"};
  if (value_type == "bool") return {"bool", "KAV_VALUE_BOOL", "boolean"};
  if (value_type == "color") return {"uint32_t", "KAV_VALUE_COLOR", "color"};
  // An unsigned value goes through the unsigned member: C++ refuses the
  // narrowing of a uint32_t into the signed one inside braces.
  if (value_type == "resource" || value_type == "text") return {"uint32_t", "KAV_VALUE_U32", "u32"};
  // Every string not matched above ends here as a signed value. A new unsigned value type
  // therefore needs its own case, or its wrappers would take `int32_t`.
  return {"int32_t", "KAV_VALUE_I32", "i32"};
}

// Writes the wrappers of one component. An instance lives for one pass of the loop in
// `write_typed_api` and holds references to the writer, the component and the shared output, so
// the order in which its methods are called is the order of the generated text. `key` is C source
// text that is pasted into the runtime calls as the component argument.
struct ApiBlock {
  HeaderWriter& w;
  const RetainedComponent& c;
  std::vector<std::string>& lines;
  std::string prefix;
  std::string key;
  CNameOwner owner;  ///< the component as messages name it

  // Claims the full name as well as building it, so call it once per generated function. Where the
  // name is needed again in the head, as in `binding` and `clock`, it is kept in a local; a second
  // call would claim the same name twice.
  std::string name(std::string_view suffix, const CNameOwner& who) {
    return w.claim(prefix + std::string(suffix), who);
  }
  // Names the component as the owner. Wrappers made for one property pass that property's owner
  // instead, so that a name clash can be reported against the property.
  std::string name(std::string_view suffix) { return name(suffix, owner); }

  // The function `fn` with its head (without "static inline ") and body lines.
  void define(const std::string& fn, std::initializer_list<std::string> head, std::initializer_list<std::string> body) {
    w.define(lines, CFunction{fn, head, body});
  }
  // A function of `mub_err_t` named `fn`: its head is "mub_err_t <fn>" followed by `tail`.
  void define_err(const std::string& fn, std::initializer_list<std::string> tail,
                  std::initializer_list<std::string> body) {
    // The list's elements are const, so they are copied before the first one is extended. `tail`
    // must not be empty, since `front()` needs an element. With `fn` "a_refresh" and the tail
    // "(mub_kav_handle_t kav)" the head becomes "mub_err_t a_refresh(mub_kav_handle_t kav)"; a
    // tail that starts with a lone "(" moves the parameters to the next line.
    std::vector<std::string> head(tail);
    head.front().insert(0, "mub_err_t " + fn);
    w.define(lines, CFunction{fn, std::move(head), body});
  }

  // Needs no particular property, so every component that reaches `ApiBlock` gets this wrapper,
  // ahead of all its others.
  void info() {
    define_err(name("_get_info"), {"(mub_kav_handle_t kav, mub_kav_component_info_t *out_info)"},
               {"    return mub_kav_component_get_info(kav, " + key + ", out_info);"});
    lines.emplace_back();
  }

  // Serves both grids and lists. `runtime` is a stem that gets "_bind_component", "_set_total" and
  // "_refresh" appended, so "mub_kav_grid" leads to `mub_kav_grid_set_total`. Only the bind
  // wrapper passes the component key; the other two work on the handle that bind returned, which
  // the caller has to keep.
  void binding(const char* handle, const char* callback, const char* runtime, const char* param) {
    const std::string h(handle);
    const std::string p(param);
    const std::string bind = name("_bind");
    // Bind returns a handle and not `mub_err_t`, so its head is spelled out here and does not go
    // through `define_err`.
    define(bind,
           {h + " " + bind + "(",
            std::string("        mub_kav_handle_t kav, ") + callback + " bind_item, void *user_ctx)"},
           {std::string("    return ") + runtime + "_bind_component(kav, " + key + ", bind_item, user_ctx);"});
    define_err(name("_set_total"), {"(mub_kav_handle_t kav, " + h + " " + p + ", uint32_t total)"},
               {std::string("    return ") + runtime + "_set_total(kav, " + p + ", total);"});
    define_err(name("_refresh"), {"(mub_kav_handle_t kav, " + h + " " + p + ")"},
               {std::string("    return ") + runtime + "_refresh(kav, " + p + ");"});
    lines.emplace_back();
  }

  // Message lists bind a source struct in place of an item callback, and report changes with a
  // count of prepended items. The wrapper claims the same "_bind" name as `binding`, which is why
  // `write_typed_api` does not call `binding` for a message list that is a plain list too.
  void message_binding() {
    const std::string bind = name("_bind");
    define(bind,
           {"mub_kav_list_t " + bind + "(", "        mub_kav_handle_t kav, const mub_kav_message_source_t *source)"},
           {"    return mub_kav_message_list_bind_component(kav, " + key + ", source);"});
    define_err(name("_changed"), {"(mub_kav_handle_t kav, mub_kav_list_t list, uint32_t prepended_count)"},
               {"    return mub_kav_message_list_changed(kav, list, prepended_count);"});
    lines.emplace_back();
  }

  // Covers the properties for which the runtime has a dedicated get and set function, so no
  // property key or tagged value is needed. `property` skips the same five names for components
  // that are not themes. The two lists must stay in step: a name found only here would have its
  // getter claimed twice, and a name found only there would get no plain getter at all.
  void fixed_accessors() {
    struct Row {
      const char* name;
      const char* c_type;
      const char* param;
    };
    // The `name` column does three jobs: it finds the property, ends the wrapper's name and ends
    // the runtime function's name. The "color" row gives `_set_color` with a `native_color`
    // parameter, which keeps it apart from the `_set_color_rgb888` wrapper that `property` writes.
    static constexpr Row kRows[] = {{"value", "int32_t", "value"},
                                    {"color", "uint32_t", "native_color"},
                                    {"visible", "bool", "visible"},
                                    {"checked", "bool", "checked"},
                                    {"enabled", "bool", "enabled"}};
    bool any = false;
    for (const Row& row : kRows) {
      const ComponentProperty* p = first_property_named(c, row.name);
      if (p == nullptr) continue;
      any = true;
      const std::string n(row.name);
      const std::string param(row.param);
      const std::string c_type(row.c_type);
      define_err(name("_get_" + n, w.owner(c, *p)), {"(mub_kav_handle_t kav, " + c_type + " *out_" + param + ")"},
                 {"    return mub_kav_component_get_" + n + "(kav, " + key + ", out_" + param + ");"});
      // A read-only property keeps its getter and gets no setter. The flag comes from the one
      // property that the lookup returned.
      if (!p->writable) continue;
      define_err(name("_set_" + n, w.owner(c, *p)), {"(mub_kav_handle_t kav, " + c_type + " " + param + ")"},
                 {"    return mub_kav_component_set_" + n + "(kav, " + key + ", " + param + ");"});
    }
    if (any) lines.emplace_back();
  }

  // Position is handled as a pair, so a component with only one of `x` and `y` gets none of these
  // wrappers. The getter needs both to exist; everything that moves the component also needs both
  // to be writable.
  void position() {
    const ComponentProperty* x = first_property_named(c, "x");
    const ComponentProperty* y = first_property_named(c, "y");
    if (x == nullptr || y == nullptr) return;
    define_err(name("_get_position"), {"(mub_kav_handle_t kav, int32_t *out_x, int32_t *out_y)"},
               {"    return mub_kav_component_get_position(kav, " + key + ", out_x, out_y);"});
    // The lookups above return one property per name, while this scan goes over all of them: an
    // axis counts as writable as soon as any property with its name is.
    bool writable_x = false;
    bool writable_y = false;
    for (const ComponentProperty& p : c.properties) {
      writable_x = writable_x || (p.name == "x" && p.writable);
      writable_y = writable_y || (p.name == "y" && p.writable);
    }
    if (!writable_x || !writable_y) return;
    define_err(name("_set_position"), {"(mub_kav_handle_t kav, int32_t x, int32_t y)"},
               {"    return mub_kav_component_set_position(kav, " + key + ", x, y);"});
    define_err(name("_translate"), {"(mub_kav_handle_t kav, int32_t dx, int32_t dy)"},
               {"    return mub_kav_component_translate(kav, " + key + ", dx, dy);"});
    define_err(name("_animate_position_to"),
               {"(mub_kav_handle_t kav, int32_t x, int32_t y, uint32_t duration_ms, mub_kav_ease_t ease)"},
               {"    return mub_kav_component_animate_position_to(kav, " + key + ", x, y, duration_ms, ease);"});
    define_err(name("_stop_position_animation"), {"(mub_kav_handle_t kav)"},
               {"    return mub_kav_component_stop_position_animation(kav, " + key + ");"});
    lines.emplace_back();
  }

  // An `image` property takes precedence, and the map of dynamic image binds is consulted only
  // when there is none. If neither yields a bind, no wrapper is written.
  void asset() {
    std::optional<std::uint16_t> ref;
    if (const ComponentProperty* image = first_property_named(c, "image")) {
      ref = image->bind;
    } else if (const auto at = w.input.dynamic_image_binds.find(c.name); at != w.input.dynamic_image_binds.end()) {
      ref = at->second;
    }
    if (!ref) return;
    // This call addresses the image by its bind number, printed as a literal, and not by the
    // component key that the other wrappers pass.
    define_err(name("_set_asset"),
               {"(mub_kav_handle_t kav, mub_kav_assets_t *assets, mub_kav_asset_ref_t asset, bool once)"},
               {"    return mub_kav_assets_show(assets, kav, " + std::to_string(*ref) + ", asset, once);"});
    lines.emplace_back();
  }

  // A component counts as a canvas target when the bind of one of its `resource` properties also
  // appears among the dynamic image binds. The names in that map are ignored here; only the bind
  // numbers are compared.
  void canvas() {
    std::optional<std::uint16_t> canvas;
    for (const ComponentProperty& p : c.properties) {
      // Once a bind has been found the remaining properties are skipped, so the first matching
      // `resource` decides.
      if (p.name != "resource" || canvas) continue;
      for (const auto& [image, bind] : w.input.dynamic_image_binds) {
        if (bind == p.bind) canvas = bind;
      }
    }
    if (!canvas) return;
    const std::string id = std::to_string(*canvas);
    lines.emplace_back(
        "/* Canvas wrappers: direct draw requires a native opaque, unscaled target; runtime admission is "
        "asynchronous. */");
    // Each wrapper: "mub_kav_err_t <name>(" on the first line, its parameters on the next.
    const auto fn = [&](std::string_view suffix, std::initializer_list<std::string> parameters, std::string body) {
      // These wrappers return `mub_kav_err_t`, so they cannot use `define_err`, which would put
      // `mub_err_t` in front. The name is claimed once and then used for both the head and the
      // function record.
      const std::string function = name(suffix);
      std::vector<std::string> head{"mub_kav_err_t " + function + "("};
      head.insert(head.end(), parameters);
      w.define(lines, CFunction{function, std::move(head), {std::move(body)}});
      lines.emplace_back();
    };
    fn("_canvas_set_draw_cb",
       {"        mub_kav_handle_t kav, mub_kav_canvas_draw_cb_t draw_cb,", "        void *user_ctx)"},
       "    return mub_kav_canvas_set_draw_cb(kav, " + id + ", draw_cb, user_ctx);");
    fn("_canvas_set_draw_cb_ex",
       {"        mub_kav_handle_t kav, mub_kav_canvas_draw_cb_t draw_cb,",
        "        void *user_ctx, uint32_t request_id)"},
       "    return mub_kav_canvas_set_draw_cb_ex(kav, " + id + ", draw_cb, user_ctx, request_id);");
    fn("_canvas_check", {"        mub_kav_handle_t kav, uint32_t request_id)"},
       "    return mub_kav_canvas_check(kav, " + id + ", request_id);");
    // `op` ends both the wrapper's name and the runtime function's name, so each entry must be
    // spelled exactly as the runtime function is: "try_submit_frame" calls
    // `mub_kav_canvas_try_submit_frame`.
    for (const char* op : {"submit_frame", "try_submit_frame"}) {
      const std::string o(op);
      fn("_canvas_" + o, {"        mub_kav_handle_t kav, const mub_kav_canvas_frame_t *frame)"},
         "    return mub_kav_canvas_" + o + "(kav, " + id + ", frame);");
    }
    fn("_canvas_invalidate", {"        mub_kav_handle_t kav)"},
       "    return mub_kav_canvas_invalidate(kav, " + id + ");");
    fn("_canvas_invalidate_dirty", {"        mub_kav_handle_t kav, kav_rect_t dirty)"},
       "    return mub_kav_canvas_invalidate_dirty(kav, " + id + ", dirty);");
    for (const char* op : {"push", "try_push"}) {
      const std::string o(op);
      fn("_canvas_" + o,
         {"        mub_kav_handle_t kav, const void *pixels,",
          "        size_t stride_bytes, mub_kav_canvas_release_cb_t on_release,", "        void *release_ctx)"},
         "    return mub_kav_canvas_" + o + "(kav, " + id + ", pixels, stride_bytes, on_release, release_ctx);");
    }
    // These differ from the two push wrappers above by a `dirty` rectangle, which comes before the
    // release callback in both the parameters and the call.
    for (const char* op : {"push_dirty", "try_push_dirty"}) {
      const std::string o(op);
      fn("_canvas_" + o,
         {"        mub_kav_handle_t kav, const void *pixels,", "        size_t stride_bytes, kav_rect_t dirty,",
          "        mub_kav_canvas_release_cb_t on_release, void *release_ctx)"},
         "    return mub_kav_canvas_" + o + "(kav, " + id + ", pixels, stride_bytes, dirty, on_release, release_ctx);");
    }
    fn("_canvas_stop", {"        mub_kav_handle_t kav)"}, "    return mub_kav_canvas_stop(kav, " + id + ");");
  }

  // Sends one property through a series of filters and writes the generic wrappers only if none of
  // them stops it. For a theme the name filters are skipped, because `fixed_accessors` and
  // `position` did not run for it and the generic wrappers are its only way to reach those
  // properties.
  void property(const ComponentProperty& p) {
    if (starts_with_kav_internal(p.name)) return;
    const CNameOwner who = w.owner(c, p);
    const std::string pn = to_c_identifier(p.name);
    const std::string propkey = w.property_key(p.name);
    // This stands before the filters on purpose of coverage: a property named `color` returns
    // further down, and would otherwise miss its RGB888 setter.
    if (p.value_type == "color") {
      define_err(
          name("_set_" + pn + "_rgb888", who), {"(mub_kav_handle_t kav, uint32_t rgb888)"},
          {"    return mub_kav_component_set_property_color_rgb888(kav, " + key + ", " + propkey + ", rgb888);"});
      lines.emplace_back();
    }
    // `named_wrapper` writes output as a side effect, so the theme test must come first. The other
    // way round, a theme would get the special wrappers and then lose its generic ones.
    if (!c.theme && named_wrapper(p, who)) return;
    if (!c.theme) {
      // Must hold the same names as the table in `fixed_accessors`, which has already written the
      // accessors for these.
      static constexpr std::string_view kFixed[] = {"value", "color", "visible", "checked", "enabled"};
      for (std::string_view fixed : kFixed) {
        if (p.name == fixed) return;
      }
      // Text and resource values reach the generic code only on themes, where they are handled as
      // `uint32_t`. On other components only the properties actually named `text` and `resource`
      // have wrappers, and `named_wrapper` has dealt with those.
      if (p.value_type == "text" || p.value_type == "resource") return;
    }
    const ApiValueMapping m = api_value_mapping(p.value_type);
    const std::string type(m.c_type);
    const std::string constant(m.constant);
    const std::string field(m.field);
    // The generated getter checks the pointer itself because it writes through it. It reads into a
    // local tagged value and copies the member out only on `MUB_OK`, so the caller's variable is
    // left unchanged on failure. For a `bool` property the copied member is `value.data.boolean`.
    define_err(name("_get_" + pn, who), {"(mub_kav_handle_t kav, " + type + " *out_value)"},
               {"    if (out_value == NULL) return MUB_ERR_INVALID_ARG;", "    kav_value_t value;",
                "    mub_err_t ret = mub_kav_component_get_property(kav, " + key + ", " + propkey + ", &value);",
                "    if (ret == MUB_OK) *out_value = value.data." + field + ";", "    return ret;"});
    // A read-only property ends with its getter: the setter, the animations and the stop call all
    // depend on writing.
    if (!p.writable) {
      lines.emplace_back();
      return;
    }
    define_err(name("_set_" + pn, who), {"(mub_kav_handle_t kav, " + type + " new_value)"},
               {"    const kav_value_t value = { .type = " + constant + ", .data = { ." + field + " = new_value } };",
                "    return mub_kav_component_set_property(kav, " + key + ", " + propkey + ", &value);"});
    // Switches and references have no values in between to move through, so they are excluded by
    // value type. `image_set` and a dropdown's `selected` are excluded by name, whatever their
    // value type; a `selected` property on another component type can still be animated.
    const bool animated = p.name != "image_set" && p.value_type != "bool" && p.value_type != "text" &&
                          p.value_type != "resource" && !(c.type == "dropdown" && p.name == "selected");
    if (animated) {
      const std::string from_line =
          "    const kav_value_t from_value = { .type = " + constant + ", .data = { ." + field + " = from } };";
      const std::string to_line =
          "    const kav_value_t to_value = { .type = " + constant + ", .data = { ." + field + " = to } };";
      define_err(
          name("_animate_" + pn, who),
          {"(mub_kav_handle_t kav, " + type + " from, " + type + " to, uint32_t duration_ms, mub_kav_ease_t ease)"},
          {from_line, to_line,
           "    return mub_kav_component_animate_property(kav, " + key + ", " + propkey +
               ", &from_value, &to_value, duration_ms, ease);"});
      // Takes no start value and calls the runtime's "_to" variant, so it reuses only `to_line`.
      define_err(name("_animate_" + pn + "_to", who),
                 {"(mub_kav_handle_t kav, " + type + " to, uint32_t duration_ms, mub_kav_ease_t ease)"},
                 {to_line, "    return mub_kav_component_animate_property_to(kav, " + key + ", " + propkey +
                               ", &to_value, duration_ms, ease);"});
      // Duration and easing come from the caller's config struct here, in place of the two
      // separate parameters of the wrappers above.
      define_err(
          name("_play_" + pn, who),
          {"(mub_kav_handle_t kav, " + type + " from, " + type + " to, const mub_kav_animation_config_t *config)"},
          {"    const kav_value_t a = { .type = " + constant + ", .data = { ." + field + " = from } };",
           "    const kav_value_t b = { .type = " + constant + ", .data = { ." + field + " = to } };",
           "    return mub_kav_component_play_animation(kav, " + key + ", " + propkey + ", &a, &b, config);"});
      define_err(name("_stop_" + pn, who), {"(mub_kav_handle_t kav)"},
                 {"    return mub_kav_component_stop_animation(kav, " + key + ", " + propkey + ");"});
    }
    lines.emplace_back();
  }

  // The wrappers of `text`, `scale` and `resource`; true when one was written.
  bool named_wrapper(const ComponentProperty& p, const CNameOwner& who) {
    if (p.name == "text") {
      define_err(name("_set_text", who), {"(", "        mub_kav_handle_t kav, const char *text)"},
                 {"    return mub_kav_component_set_text(kav, " + key + ", text);"});
    } else if (p.name == "scale") {
      // Reading and setting go through the image calls, which take the plain number. The
      // animations use the general property calls, so they need this property key and tagged
      // `KAV_VALUE_U32` values. The type is fixed here and does not come from `api_value_mapping`.
      const std::string scale_key = w.property_key("scale");
      define_err(name("_get_scale_q16", who), {"(mub_kav_handle_t kav, uint32_t *out_scale_q16)"},
                 {"    return mub_kav_image_get_scale(kav, " + key + ", out_scale_q16);"});
      define_err(name("_set_scale_q16", who), {"(mub_kav_handle_t kav, uint32_t scale_q16)"},
                 {"    return mub_kav_image_set_scale(kav, " + key + ", scale_q16);"});
      const std::string to_line =
          "    const kav_value_t to_value = { .type = KAV_VALUE_U32, .data = { .u32 = to_scale_q16 } };";
      define_err(
          name("_animate_scale_q16", who),
          {"(mub_kav_handle_t kav, uint32_t from_scale_q16, uint32_t to_scale_q16, uint32_t duration_ms, "
           "mub_kav_ease_t ease)"},
          {"    const kav_value_t from_value = { .type = KAV_VALUE_U32, .data = { .u32 = from_scale_q16 } };", to_line,
           "    return mub_kav_component_animate_property(kav, " + key + ", " + scale_key +
               ", &from_value, &to_value, duration_ms, ease);"});
      define_err(name("_animate_scale_q16_to", who),
                 {"(mub_kav_handle_t kav, uint32_t to_scale_q16, uint32_t duration_ms, mub_kav_ease_t ease)"},
                 {to_line, "    return mub_kav_component_animate_property_to(kav, " + key + ", " + scale_key +
                               ", &to_value, duration_ms, ease);"});
    } else if (p.name == "resource") {
      define_err(name("_set_image", who), {"(", "        mub_kav_handle_t kav, const void *data, size_t size)"},
                 {"    return mub_kav_component_set_image(", "        kav, " + key + ", data, size);"});
    } else {
      // Nothing has been written at this point, so `property` goes on to its other filters. A true
      // result makes it return, which is why `scale` has no plain `_get_scale` beside
      // `_get_scale_q16`.
      return false;
    }
    lines.emplace_back();
    return true;
  }

  void dropdown() {
    // A dropdown whose options have no text binds gets no option wrappers, and neither does a
    // theme.
    if (!c.dropdown || c.dropdown->option_text_binds.empty() || c.theme) return;
    define_err(name("_set_options_text"), {"(mub_kav_handle_t kav, const char *const *options, size_t count)"},
               {"    return mub_kav_dropdown_set_options_text(kav, " + key + ", options, count);"});
    define_err(name("_get_option_count"), {"(mub_kav_handle_t kav, size_t *out_count)"},
               {"    return mub_kav_dropdown_get_option_count(kav, " + key + ", out_count);"});
    define_err(name("_get_option_text"),
               {"(mub_kav_handle_t kav, uint16_t index, char *out_text, size_t capacity, size_t *out_size)"},
               {"    return mub_kav_dropdown_get_option_text(kav, " + key + ", index, out_text, capacity, out_size);"});
    lines.emplace_back();
  }

  // Unlike the other wrappers, the generated function does arithmetic of its own: it turns a time
  // of day into three hand angles in whole degrees and sets them with one runtime call.
  void clock() {
    if (c.type != "clock" || c.theme) return;
    const std::string fn = name("_set_time");
    // The range check keeps every angle below 360. At 15:30:20 the hour hand is at 3 * 30 + 15 =
    // 105, the minute hand at 180 + 2 = 182 and the second hand at 120. At 23:59:59 they are at
    // 359, 359 and 354. The divisions drop fractions of a degree.
    std::vector<std::string> body{"    if (hour > 23 || minute > 59 || second > 59) {",
                                  "        return MUB_ERR_INVALID_ARG;",
                                  "    }",
                                  "    const int32_t hour_angle =",
                                  "        (int32_t)(hour % 12) * 30 + minute / 2;",
                                  "    const int32_t minute_angle =",
                                  "        (int32_t)minute * 6 + second / 10;",
                                  "    const int32_t second_angle = (int32_t)second * 6;",
                                  "    const kav_component_property_update_t updates[] = {"};
    // Each pair holds a property name, which becomes a property key, and the C local declared in
    // the body above. The number of pairs must equal the literal 3 passed to
    // `mub_kav_component_set_properties` below.
    for (const auto& [hand, variable] :
         {std::pair{"hour_angle", "hour_angle"}, std::pair{"minute_angle", "minute_angle"},
          std::pair{"second_angle", "second_angle"}}) {
      body.insert(body.end(),
                  {"        { .component = " + key + ",", "          .property = " + w.property_key(hand) + ",",
                   "          .value = { .type = KAV_VALUE_I32,",
                   std::string("                     .data = { .i32 = ") + variable + " } } },"});
    }
    body.insert(body.end(), {"    };", "    return mub_kav_component_set_properties(kav, updates, 3);"});
    // The body was assembled in a vector, while `define_err` takes only an initializer list, so
    // the function record is built directly.
    w.define(lines, CFunction{fn,
                              {"mub_err_t " + fn + "(", "        mub_kav_handle_t kav, uint8_t hour,",
                               "        uint8_t minute, uint8_t second)"},
                              std::move(body)});
    lines.emplace_back();
  }
};

}  // namespace

// Walks the components in the order of `w.by_name` and writes one block for each that has
// wrappers. A component's blocks come in a fixed order, with the generic properties after the
// fixed accessors and position.
void write_typed_api(HeaderWriter& w, std::vector<std::string>& lines) {
  lines.emplace_back("/* Typed component API: generated inline veneers over the");
  lines.emplace_back(" * key-addressed runtime; no bind ids or tagged unions. */");
  for (const RetainedComponent* c : w.by_name) {
    if (!HeaderWriter::has_wrappers(*c)) continue;
    ApiBlock block{w, *c, lines, w.prefix(*c), w.key_expr(*c), w.owner(*c)};
    // The type text lands inside a C comment, where an unescaped end marker would close the
    // comment early.
    lines.push_back("/* " + comment_safe_c_text(c->type) + ": " + w.label(*c) + " */");
    block.info();
    // At most one of the two plain bindings is written, and a grid takes precedence over a list.
    if (c->grid) {
      block.binding("mub_kav_grid_t", "mub_kav_grid_bind_cb_t", "mub_kav_grid", "grid");
    } else if (c->list && !c->message_list) {
      block.binding("mub_kav_list_t", "mub_kav_list_bind_cb_t", "mub_kav_list", "list");
    }
    if (c->message_list) block.message_binding();
    // Themes skip both and get the same properties through the generic wrappers in `property`.
    if (!c->theme) {
      block.fixed_accessors();
      block.position();
    }
    if (c->type == "image") {
      block.asset();
      block.canvas();
    }
    for (const ComponentProperty& p : c->properties) block.property(p);
    block.dropdown();
    block.clock();
  }
  lines.emplace_back();
}

}  // namespace kav::codegen_detail
