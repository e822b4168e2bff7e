// The message list composite: resolves a chat list's settings onto the list itself and,
// unless the author names a row template, generates one: a template host, a "bubble" whose
// position and size are runtime ranges, and a "message_text" label.

#include "compiler/frontend/composites/composites.h"

#include <set>

#include "compiler/frontend/composites/composite_read.h"

namespace kav {

using namespace composite_detail;

std::optional<CompositeObjects> expand_message_list(const json& object, std::uint32_t index, std::uint32_t next_index,
                                                    std::vector<Diagnostic>& diagnostics) {
  const ExpanderInput call{object, index, next_index};
  const json& list = call.object;
  const std::string at = object_path(call.index);
  const std::int64_t w = int_or(list, "w", 0);
  const std::int64_t h = int_or(list, "h", 0);
  if (w < 1 || h < 1) {
    report(diagnostics, "KAVC-RS-MESSAGE-LIST", at + ": message_list requires w and h > 0");
    return std::nullopt;
  }

  std::string name = "message_list";
  if (auto given = str_member(list, "name"); given && !given->empty()) name = *given;
  const std::int64_t side_margin = int_or(list, "side_margin", 12);
  const std::int64_t padding_x = int_or(list, "bubble_padding_x", 14);
  const std::int64_t padding_y = int_or(list, "bubble_padding_y", 10);
  const std::int64_t message_gap = int_or(list, "message_gap", 8);
  std::int64_t max_bubble_width = int_or(list, "max_bubble_width", 0);
  if (max_bubble_width <= 0) max_bubble_width = div(mul(w, 76), 100);
  const std::int64_t max_message_height = int_or(list, "max_message_height", 320);
  std::int64_t min_bubble_width = add(mul(2, padding_x), 1);
  if (min_bubble_width < 2) min_bubble_width = 1;
  std::int64_t min_bubble_height = add(mul(2, padding_y), 1);
  if (min_bubble_height < 2) min_bubble_height = 1;
  std::int64_t item_height = int_or(list, "item_height", 0);
  if (item_height == 0) item_height = add(message_gap, min_bubble_height);

  const std::int64_t twice_margin = mul(2, side_margin);
  if (max_bubble_width > sub(w, twice_margin) || min_bubble_width >= max_bubble_width ||
      add(min_bubble_width, twice_margin) > w || add(message_gap, min_bubble_height) >= max_message_height ||
      item_height <= 0) {
    report(diagnostics, "KAVC-RS-MESSAGE-LIST", at + ": message_list geometry leaves no valid bubble area");
    return std::nullopt;
  }

  const json* row_template = find(list, "row_template");
  std::string template_name = "__" + name + "_message_row";
  if (row_template != nullptr && row_template->is_string() && !row_template->get_ref<const std::string&>().empty())
    template_name = row_template->get<std::string>();
  const std::int64_t radius = int_or(list, "bubble_radius", 14);

  CompositeObjects out;
  json& replacement = out.replacement;
  replacement = json{{"type", "message_list"}, {"name", name}, {"w", w}, {"h", h},
                     {"row_template", template_name}, {"item_height", item_height}, {"item_count", 0},
                     {"scroll_snapshot", bool_or(list, "scroll_snapshot", true)}};
  set_parent_reference(list, replacement);
  replacement["x"] = find(list, "x") != nullptr ? *find(list, "x") : json(0);
  replacement["y"] = find(list, "y") != nullptr ? *find(list, "y") : json(0);
  if (const json* background = find(list, "background_color")) replacement["bg_color"] = *background;
  for (const std::string_view key : {"incoming_color", "outgoing_color", "message_text_color", "outgoing_text_color",
                                     "font", "font_size", "font_charset", "font_charset_file", "hidden"})
    copy_member(list, replacement, key);
  replacement["bubble_radius"] = radius;
  replacement["bubble_padding_x"] = padding_x;
  replacement["bubble_padding_y"] = padding_y;
  replacement["message_gap"] = message_gap;
  replacement["side_margin"] = side_margin;
  replacement["max_bubble_width"] = max_bubble_width;
  replacement["max_message_height"] = max_message_height;
  inherit_disabled_style(list, replacement);
  copy_member(list, replacement, "callback");

  if (row_template != nullptr) return out;

  // ceiling(h / item_height) + 3, at most 65535; h and item_height are both positive here.
  const std::int64_t rows = h / item_height + (h % item_height != 0 ? 1 : 0);
  const std::int64_t max_instances = std::min<std::int64_t>(add(rows, 3), 65535);
  json host{{"type", "container"}, {"parent", -1}, {"x", 0}, {"y", 0}, {"w", w}, {"h", max_message_height},
            {"template", template_name}, {"max_instances", max_instances}, {"item_height", item_height},
            {"item_count", 0}};
  copy_member(list, host, "callback");
  out.generated.push_back(std::move(host));

  const auto host_index = static_cast<std::uint64_t>(call.next_index);
  const json incoming = find(list, "incoming_color") != nullptr ? *find(list, "incoming_color") : json("#E9EDF3");
  const json text_color =
      find(list, "message_text_color") != nullptr ? *find(list, "message_text_color") : json("#111827");
  out.generated.push_back(json{
      {"type", "container"}, {"parent", host_index}, {"name", "bubble"},
      {"x", {{"default", side_margin}, {"min", side_margin}, {"max", sub(sub(w, side_margin), min_bubble_width)}}},
      {"y", 0},
      {"w", {{"default", min_bubble_width}, {"min", min_bubble_width}, {"max", max_bubble_width}}},
      {"h", {{"default", min_bubble_height}, {"min", min_bubble_height}, {"max", sub(max_message_height, message_gap)}}},
      {"radius", radius}, {"bg_color", incoming}, {"dynamic_color", true}});
  json label{{"type", "label"}, {"parent", host_index}, {"name", "message_text"},
             {"x", add(side_margin, padding_x)}, {"y", padding_y}, {"w", sub(w, mul(2, add(side_margin, padding_x)))},
             {"h", sub(sub(max_message_height, message_gap), mul(2, padding_y))}, {"text", " "},
             {"fg_color", text_color}, {"dynamic_color", true}};
  for (const std::string_view key : {"font", "font_size", "font_charset", "font_charset_file"})
    copy_member(list, label, key);
  out.generated.push_back(std::move(label));
  return out;
}

}  // namespace kav

namespace kav {

using namespace composite_detail;

void name_unnamed_message_lists(json& objects, std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array()) return;
  auto is_candidate = [](const json& object) {
    const json* type = find(object, "type");
    return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "message_list" &&
           find(object, "__kav_composite_geometry") == nullptr;
  };
  auto given_name = [](const json& object) {
    auto name = str_member(object, "name");
    return name && !name->empty() ? name : std::nullopt;
  };
  std::set<std::string> taken;
  for (const auto& object : objects)
    if (is_candidate(object))
      if (auto name = given_name(object)) taken.insert(*name);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    json& object = objects[i];
    if (!is_candidate(object) || given_name(object)) continue;
    if (taken.insert("message_list").second) continue;
    std::string name = "message_list_" + std::to_string(i);
    while (!taken.insert(name).second) name += "_";
    object["name"] = name;
    diagnostics.push_back(diagnostic_warning_owned(
        "KAVC-RS-MESSAGE-LIST", object_path(static_cast<std::uint32_t>(i)) +
                                    ": another message_list already uses the name message_list; this one is named " +
                                    name));
  }
}

}  // namespace kav
