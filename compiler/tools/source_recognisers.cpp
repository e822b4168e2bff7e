// The migration scan's reading of one C or C++ source file: comments removed, LVGL names
// counted over the whole text, then each line searched for the calls that declare images and
// fonts, register callbacks, size the display and create and configure objects.
//
// Objects are reached only through the variables of the same file: a creation binds its
// variable to the new object, and a later setter names the variable in its first argument.

#include <map>
#include <string>
#include <vector>

#include "compiler/support/text.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

bool is_source_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Whether the text holds ".oxa" in any letter case.
bool contains_oxa_extension(std::string_view text) {
  for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1))
    if (eq_ignore_ascii_case(text.substr(dot, 4), ".oxa")) return true;
  return false;
}

/// The file's objects and which object each variable names now.
struct FileObjects {
  std::vector<SkeletonObject> list;
  std::map<std::string, std::size_t, std::less<>> by_var;

  SkeletonObject* find(std::string_view var) {
    const auto it = by_var.find(var);
    return it == by_var.end() ? nullptr : &list[it->second];
  }
};

/// The text between a string literal's quotes with its simple escapes undone; none when the
/// argument is not one string literal.
std::optional<std::string> label_text_literal(std::string_view argument) {
  const std::string_view text = trim_white_space(argument);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      out += inner[i];
      continue;
    }
    if (i + 1 == inner.size()) break;  // a lone backslash at the end is dropped
    const char next = inner[++i];
    if (next == 'n') out += '\n';
    else if (next == 't') out += '\t';
    else if (next == '"' || next == '\\') out += next;
    else {
      out += '\\';
      out += next;
    }
  }
  return out;
}

/// The object a setter's first argument names, when the call has at least `needed` arguments.
SkeletonObject* setter_target(const std::optional<CallSite>& call, std::size_t needed, FileObjects& objects) {
  if (!call || call->args.size() < needed) return nullptr;
  return objects.find(strip_ref_prefix(call->args[0]));
}

void add_api_usage(MigrateScanState& state, const LvglApiMapping& row, std::uint64_t count,
                   std::string_view display_name) {
  auto [it, added] = state.api_usage.try_emplace(std::string(row.api));
  if (added) it->second.mapping = &row;
  it->second.calls += count;
  it->second.files.emplace(display_name);
}

/// Step h: a line that mentions an OXA file or decoder, as "<file>:<line>".
void note_oxa_line(MigrateScanState& state, std::string_view text, std::string_view display_name,
                   std::uint64_t number) {
  if (contains_oxa_extension(text) || text.find("lv_oxa_") != std::string_view::npos ||
      text.find("oxa_dec_") != std::string_view::npos)
    state.oxa_references.insert(std::string(display_name) + ":" + std::to_string(number));
}

/// Steps a to i: what a line declares and registers, before its object creations.
void scan_declarations(MigrateScanState& state, const CallLine& line, std::string_view display_name,
                       std::uint64_t number, FileObjects& objects, bool& lvgl) {
  if (!state.detected_width) {
    if (const auto call = line.find("lv_display_create"); call && call->args.size() >= 2) {
      const auto w = parse_c_int(call->args[0]);
      const auto h = parse_c_int(call->args[1]);
      if (w && h && *w > 0 && *h > 0) {
        state.detected_width = *w <= 65535 ? std::optional<std::uint16_t>(*w) : std::nullopt;
        state.detected_height = *h <= 65535 ? std::optional<std::uint16_t>(*h) : std::nullopt;
      }
    }
  }
  for (std::string_view name : {"LV_IMG_DECLARE", "LV_IMAGE_DECLARE"}) {
    if (const auto call = line.find(name); call && !call->args.empty()) {
      state.images.insert(strip_ref_prefix(call->args[0]));
      lvgl = true;
    }
  }
  for (std::string_view name : {"lv_img_set_src", "lv_image_set_src"}) {
    if (const auto call = line.find(name); call && call->args.size() >= 2) {
      const std::string src(trim_white_space(call->args[1]));
      state.images.insert(strip_ref_prefix(src));
      const std::string lower = to_ascii_lowercase(src);
      if (lower.find(".oxa") != std::string::npos || lower.find(".oxb") != std::string::npos)
        state.oxa_references.insert(src);
      lvgl = true;
    }
  }
  if (const auto call = line.find("LV_FONT_DECLARE"); call && !call->args.empty()) {
    state.fonts.insert(strip_ref_prefix(call->args[0]));
    lvgl = true;
  }
  for (std::string_view name : {"lv_obj_set_style_text_font", "lv_style_set_text_font"}) {
    if (const auto call = line.find(name); call && call->args.size() >= 2) {
      state.fonts.insert(strip_ref_prefix(call->args[1]));
      lvgl = true;
    }
  }
  note_oxa_line(state, line.text(), display_name, number);
  if (const auto call = line.find("lv_obj_add_event_cb"); call && call->args.size() >= 3) {
    MigrateCallback callback{strip_ref_prefix(call->args[1]), std::string(trim_white_space(call->args[2])),
                             std::string(display_name), number};
    if (SkeletonObject* object = objects.find(strip_ref_prefix(call->args[0]));
        object != nullptr &&
        (callback.event.find("CLICKED") != std::string::npos || callback.event.find("ALL") != std::string::npos))
      object->on_click = callback.callback;
    state.callbacks.push_back(std::move(callback));
    lvgl = true;
  }
}

/// Step j: every creation call on the line, in mapping-table order.
void scan_creations(const CallLine& line, FileObjects& objects) {
  const std::string_view text = line.text();
  for (const LvglApiMapping& row : lvgl_api_mappings()) {
    if (row.skeleton_type.empty()) continue;
    const auto call = line.find(row.api);
    if (!call) continue;
    const std::size_t equals = text.find('=');
    const std::string_view left = text.substr(0, equals < call->position ? equals : call->position);
    std::string var = trailing_identifier(trim_white_space(left));
    if (var.empty() || (var.front() >= '0' && var.front() <= '9')) continue;
    SkeletonObject object;
    object.var = var;
    object.api = row.api;
    object.widget_type = row.skeleton_type;
    if (!call->args.empty()) object.parent = strip_ref_prefix(call->args[0]);
    objects.list.push_back(std::move(object));
    objects.by_var.insert_or_assign(std::move(var), objects.list.size() - 1);
  }
}

/// Steps k to s: what later calls set on an object.
void scan_setters(const CallLine& line, FileObjects& objects) {
  if (const auto call = line.find("lv_obj_set_pos"); SkeletonObject* o = setter_target(call, 3, objects)) {
    if (const auto x = parse_c_int(call->args[1])) o->x = *x;
    if (const auto y = parse_c_int(call->args[2])) o->y = *y;
  }
  for (std::string_view name : {"lv_obj_set_x", "lv_obj_set_y"}) {
    const auto call = line.find(name);
    if (SkeletonObject* o = setter_target(call, 2, objects))
      if (const auto v = parse_c_int(call->args[1])) (name.back() == 'x' ? o->x : o->y) = *v;
  }
  if (const auto call = line.find("lv_obj_set_size"); SkeletonObject* o = setter_target(call, 3, objects)) {
    if (const auto w = parse_c_int(call->args[1])) o->width = *w;
    if (const auto h = parse_c_int(call->args[2])) o->height = *h;
  }
  for (std::string_view name : {"lv_obj_set_width", "lv_obj_set_height"}) {
    const auto call = line.find(name);
    if (SkeletonObject* o = setter_target(call, 2, objects))
      if (const auto v = parse_c_int(call->args[1])) (name.ends_with("width") ? o->width : o->height) = *v;
  }
  for (std::string_view name : {"lv_label_set_text", "lv_label_set_text_static", "lv_checkbox_set_text"}) {
    const auto call = line.find(name);
    SkeletonObject* o = setter_target(call, 2, objects);
    if (o == nullptr) continue;
    const std::optional<std::string> text = label_text_literal(call->args[1]);
    if (!text) continue;
    // A label inside a button labels the button, unless the button has a text already.
    if (o->parent)
      if (SkeletonObject* parent = objects.find(*o->parent);
          parent != nullptr && parent->widget_type == "button" && !parent->text)
        parent->text = *text;
    o->text = *text;
  }
  for (std::string_view name : {"lv_obj_set_style_bg_color", "lv_obj_set_style_text_color"}) {
    const auto call = line.find(name);
    if (SkeletonObject* o = setter_target(call, 2, objects))
      if (auto colour = parse_color_arg(call->args[1]))
        (name.find("_bg_") != std::string_view::npos ? o->bg_color : o->text_color) = std::move(*colour);
  }
  if (const auto call = line.find("lv_obj_set_style_radius"); SkeletonObject* o = setter_target(call, 2, objects))
    if (const auto r = parse_c_int(call->args[1])) o->radius = *r;
  for (std::string_view name : {"lv_slider_set_range", "lv_arc_set_range", "lv_bar_set_range"}) {
    const auto call = line.find(name);
    if (SkeletonObject* o = setter_target(call, 3, objects)) {
      o->range_min = parse_c_int(call->args[1]);
      o->range_max = parse_c_int(call->args[2]);
    }
  }
  for (std::string_view name : {"lv_slider_set_value", "lv_arc_set_value", "lv_bar_set_value"}) {
    const auto call = line.find(name);
    if (SkeletonObject* o = setter_target(call, 2, objects)) o->value = parse_c_int(call->args[1]);
  }
}

}  // namespace

std::string strip_c_comments(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    if (c == '"' || c == '\'') {
      // A string or character literal is copied whole, escapes included.
      out += c;
      for (++i; i < source.size(); ++i) {
        out += source[i];
        if (source[i] == '\\' && i + 1 < source.size()) {
          out += source[++i];
        } else if (source[i] == c) {
          ++i;
          break;
        }
      }
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      const std::size_t feed = source.find('\n', i + 2);
      if (feed == std::string_view::npos) break;
      i = feed;  // the line feed itself is copied as ordinary text
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      // The closing "*/" starts at least two bytes after the opening "/", so "/*/" stays open.
      const std::size_t close = source.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      for (std::size_t k = i + 2; k < close; ++k)
        if (source[k] == '\n') out += '\n';
      i = close + 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::uint64_t count_api_uses(std::string_view text, std::string_view name) {
  if (name.empty()) return 0;
  const bool prefix = name.back() == '_';
  std::uint64_t count = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(name, from);
    if (at == std::string_view::npos) return count;
    const std::size_t end = at + name.size();
    if ((at == 0 || !is_source_identifier_byte(text[at - 1])) &&
        (prefix || end == text.size() || !is_source_identifier_byte(text[end])))
      ++count;
    from = end;
  }
}

std::string strip_ref_prefix(std::string_view argument) {
  std::string_view text = trim_white_space(argument);
  while (!text.empty() && text.front() == '&') text.remove_prefix(1);
  while (!text.empty() && text.front() == '*') text.remove_prefix(1);
  return std::string(trim_white_space(text));
}

std::string trailing_identifier(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && is_source_identifier_byte(text[start - 1])) --start;
  return std::string(text.substr(start));
}

SourceScan scan_source_file(MigrateScanState& state, std::string_view text, std::string_view display_name) {
  SourceScan result;
  for (const LvglApiMapping& row : lvgl_api_mappings()) {
    if (const std::uint64_t count = count_api_uses(text, row.api); count > 0) {
      add_api_usage(state, row, count, display_name);
      result.lvgl = true;
    }
  }
  if (text.find("LV_BASE_DIR_RTL") != std::string_view::npos) {
    state.rtl_detected = true;
    result.lvgl = true;
  }
  FileObjects objects;
  CallLine call_line;
  std::uint64_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    std::string_view line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = feed == std::string_view::npos ? text.size() : feed + 1;
    ++number;
    // Every call the recognisers look for is named "lv_..." or "LV_..."; a line without
    // either can only mention an OXA file or decoder.
    if (line.find("lv_") == std::string_view::npos && line.find("LV_") == std::string_view::npos) {
      note_oxa_line(state, line, display_name, number);
      continue;
    }
    call_line.assign(line);
    scan_declarations(state, call_line, display_name, number, objects, result.lvgl);
    scan_creations(call_line, objects);
    scan_setters(call_line, objects);
  }
  result.objects = std::move(objects.list);
  return result;
}

}  // namespace kav
