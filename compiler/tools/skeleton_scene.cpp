// Skeleton scenes: the objects one LVGL source file creates, turned into a preliminary scene
// document. Geometry, texts, colours, ranges and click callbacks come from the sources;
// everything else gets a plain default an author replaces later, and every widget gets the
// values its lowering requires, so that each skeleton compiles as written. The screen object itself
// (the first lv_obj_create on NULL) becomes the scene's background colour, not an object.

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

struct SkeletonDefaultSize {
  std::string_view type;
  std::uint32_t w;
  std::uint32_t h;
};

// Rows are matched on the widget type found by the source scan, not on the scene type. That is why
// "grid" and "list" have rows of their own although both are written as containers.
inline constexpr std::array kSkeletonDefaultSizes{
    SkeletonDefaultSize{"arc", 120, 120},     SkeletonDefaultSize{"wheel", 120, 120},
    SkeletonDefaultSize{"grid", 240, 160},    SkeletonDefaultSize{"list", 240, 160},
    SkeletonDefaultSize{"label", 140, 28},    SkeletonDefaultSize{"checkbox", 140, 28},
    SkeletonDefaultSize{"chart", 220, 120},   SkeletonDefaultSize{"button", 120, 44},
    SkeletonDefaultSize{"slider", 180, 24},   SkeletonDefaultSize{"progress", 180, 24},
    SkeletonDefaultSize{"toggle", 56, 30},    SkeletonDefaultSize{"spinner", 48, 48},
    SkeletonDefaultSize{"dropdown", 160, 36},
};

// Types without a row, such as "image" or "container", come out as 100 by 60.
std::pair<std::uint32_t, std::uint32_t> skeleton_default_size(std::string_view widget_type) {
  for (const SkeletonDefaultSize& row : kSkeletonDefaultSizes)
    if (row.type == widget_type) return {row.w, row.h};
  return {100, 60};
}

// Several widget types share one scene type, so code that must tell them apart has to look at
// `widget_type` again. The result may be a view of the argument itself, so it must not outlive the
// argument's text.
std::string_view skeleton_scene_type(std::string_view widget_type) {
  if (widget_type == "grid" || widget_type == "list") return "container";
  if (widget_type == "image" || widget_type == "shape") return "rect";
  return widget_type;
}

/// A size the sources set, at least 4 pixels.
std::uint32_t skeleton_size(std::int32_t value) { return static_cast<std::uint32_t>(std::max(value, 4)); }

/// A radius is never negative in a scene.
std::uint32_t skeleton_radius(std::int32_t value) { return static_cast<std::uint32_t>(std::max(value, 0)); }

/// The keys that follow the geometry, by scene type.
void add_skeleton_type_keys(nlohmann::json& out, std::string_view type, const SkeletonObject& o) {
  const auto colour_or = [](const std::optional<std::string>& colour, std::string_view fallback) {
    return colour ? *colour : std::string(fallback);
  };
  if (type == "rect") {
    out["color"] = colour_or(o.bg_color, "#334155");
    if (o.radius) out["radius"] = skeleton_radius(*o.radius);
  } else if (type == "label" || type == "checkbox") {
    // A label whose text was not found shows its variable name. This is the plain variable, so a
    // second "title" is named "title_2" but still reads "title".
    out["text"] = o.text ? *o.text : o.var;
    out["fg_color"] = colour_or(o.text_color, "#ffffff");
    // A text area arrives here with the type "label", so the creating call is what tells it from a
    // plain label.
    if (type == "label" && o.api == "lv_textarea_create") out["input"] = true;
  } else if (type == "button") {
    out["bg_color"] = colour_or(o.bg_color, "#2563eb");
    // The text colour is written together with the text; a button without a text gets neither key,
    // even if the sources set a colour.
    if (o.text) {
      out["text"] = *o.text;
      out["fg_color"] = colour_or(o.text_color, "#ffffff");
    }
    if (o.radius) out["radius"] = skeleton_radius(*o.radius);
    if (o.on_click) out["callback"] = *o.on_click;
  } else if (type == "arc" || type == "slider" || type == "progress") {
    out["fg_color"] = colour_or(o.text_color, "#38bdf8");
    // Each limit is copied independently, so one may appear without the other, and the value is
    // not clamped to them.
    if (o.range_min) out["min"] = *o.range_min;
    if (o.range_max) out["max"] = *o.range_max;
    if (o.value) out["value"] = *o.value;
    if (o.bg_color) out["bg_color"] = *o.bg_color;
  } else if (type == "chart") {
    out["points"] = nlohmann::json::array({0, 0});
    out["fg_color"] = colour_or(o.text_color, "#38bdf8");
  } else if (type == "wheel") {
    // A wheel lays its rows out by height: three rows share the box.
    out["items"] = nlohmann::json::array({"Item 1", "Item 2", "Item 3"});
    out["visible_rows"] = 3;
    out["fg_color"] = colour_or(o.text_color, "#ffffff");
  } else if (type == "spinner") {
    out["fg_color"] = colour_or(o.text_color, "#38bdf8");
  } else if (type == "dropdown") {
    out["options"] = nlohmann::json::array({"Option 1", "Option 2"});
  } else if (type == "container") {
    // By now a grid or list has the type "container" too, so the widget type decides the fallback:
    // those two get a grey background, while a plain container without a colour gets no key.
    if (o.bg_color) out["bg_color"] = *o.bg_color;
    else if (o.widget_type == "grid" || o.widget_type == "list") out["bg_color"] = "#334155";
    if (o.radius) out["radius"] = skeleton_radius(*o.radius);
  }
}

}  // namespace

nlohmann::json migrate_emit_skeleton_scenes(std::string_view name, std::span<const SkeletonObject> objects,
                                            std::uint16_t width, std::uint16_t height,
                                            const std::optional<std::string>& font) {
  std::optional<std::string> screen_var;
  // The parent must be spelled exactly NULL. The search stops at the first match, so a later
  // parentless object under another variable is emitted like any other.
  for (const SkeletonObject& o : objects)
    if (o.api == "lv_obj_create" && o.parent == "NULL") {
      screen_var = o.var;
      break;
    }
  // Collected before anything is emitted, so that a numbered name can also avoid variables that
  // appear later in the list. The views point into `objects`, which outlives the set.
  std::set<std::string_view> all_vars;
  for (const SkeletonObject& o : objects) all_vars.insert(o.var);

  std::optional<std::string> screen_colour;
  nlohmann::json emitted = nlohmann::json::array();
  std::map<std::string, std::size_t, std::less<>> emitted_index;  ///< variable -> last emitted index
  std::map<std::string, std::uint32_t, std::less<>> next_suffix;  ///< variable -> next counter to try
  for (const SkeletonObject& o : objects) {
    // Without a screen object `screen_var` is empty and equals no variable, so nothing is skipped.
    // Every object that reuses the screen's variable is skipped, and the last one decides the
    // colour, even if it has none.
    if (o.var == screen_var) {
      screen_colour = o.bg_color;
      continue;
    }
    std::string object_name = o.var;
    // The first use of a variable stores the counter 2 and keeps the bare name; each later use
    // counts on from there. With title, title, title_2, title the names are title, title_3,
    // title_2, title_4.
    if (auto [counter, first] = next_suffix.try_emplace(o.var, 2); !first) {
      // A repeated variable takes "<var>_<n>", skipping names that are some object's variable.
      do {
        object_name = o.var + "_" + std::to_string(counter->second++);
      } while (all_vars.contains(object_name));
    }
    nlohmann::json out = nlohmann::json::object();
    const std::string_view type = skeleton_scene_type(o.widget_type);
    out["type"] = type;
    out["name"] = object_name;
    // Children of the screen get no parent key, and neither do objects whose parent has not been
    // emitted yet. A written index therefore always refers to an earlier entry of the output.
    if (o.parent && o.parent != screen_var)
      if (const auto parent = emitted_index.find(*o.parent); parent != emitted_index.end())
        out["parent"] = parent->second;
    out["x"] = o.x;
    out["y"] = o.y;
    const auto [default_w, default_h] = skeleton_default_size(o.widget_type);
    // Each axis falls back separately: a width of 2 becomes 4, while a missing height still takes
    // the default for the widget type.
    out["w"] = o.width ? skeleton_size(*o.width) : default_w;
    out["h"] = o.height ? skeleton_size(*o.height) : default_h;
    add_skeleton_type_keys(out, type, o);
    // `emitted.size()` is the index this object is about to take, so this must come before the
    // push. Coming after the parent lookup, it lets an object that reuses its parent's variable
    // still attach to the earlier object. Later children attach to the newest one.
    emitted_index.insert_or_assign(o.var, emitted.size());
    emitted.push_back(std::move(out));
  }
  // A source with no objects besides its screen still yields one: a rectangle covering the whole
  // display.
  if (emitted.empty()) {
    emitted.push_back({{"type", "rect"},
                       {"name", "background"},
                       {"x", 0},
                       {"y", 0},
                       {"w", width},
                       {"h", height},
                       {"color", screen_colour ? *screen_colour : std::string("#111827")}});
  }
  nlohmann::json scene = nlohmann::json::object();
  scene["screen"] = name;
  scene["w"] = width;
  scene["h"] = height;
  if (screen_colour) scene["bg_color"] = *screen_colour;
  // The default font size accompanies a font; without one, both keys are left out.
  if (font) {
    scene["font"] = *font;
    scene["default_font_size"] = 16;
  }
  scene["objects"] = std::move(emitted);
  return scene;
}

std::string skeleton_screen_name(const std::filesystem::path& source) {
  std::optional<std::string> stem = path_file_stem(source);
  // Checked before decoding: a path without a stem, or with one that is not valid UTF-8, gives
  // "screen".
  if (!stem || !is_valid_utf8(*stem)) stem = "screen";
  std::string name;
  // Works on whole characters rather than bytes, so a two-byte letter becomes a single underscore.
  // Nothing is collapsed or trimmed, and a leading digit stays.
  for (char32_t c : decode_scalars(*stem)) {
    const bool keep = c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    name += keep ? static_cast<char>(c) : '_';
  }
  return name;
}

}  // namespace kav
