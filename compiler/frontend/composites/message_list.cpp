// The message list composite: resolves a chat list's settings onto the list itself and,
// unless the author names a row template, generates one: a template host, a "bubble" whose
// position and size are runtime ranges, and a "message_text" label.

#include "compiler/frontend/composites/composites.h"

#include <set>

#include "compiler/frontend/composites/composite_read.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace composite_detail;

// `next_index` must be the index that the first generated object will receive, because the bubble
// and the label name the host by it. Nothing is returned when the size or the geometry is refused.
std::optional<CompositeExpansion> expand_message_list(const json& list, std::uint32_t index, std::uint32_t next_index,
                                                      std::vector<Diagnostic>& diagnostics) {
  const std::string at = object_path(index);
  const std::int64_t w = json_field_i64_or(list, "w", 0);
  const std::int64_t h = json_field_i64_or(list, "h", 0);
  if (w < 1 || h < 1) {
    report_size(diagnostics, kMessageListCode, at + ": message_list requires w and h > 0", w < 1 ? "w" : "h");
    return std::nullopt;
  }

  // An empty name counts as no name. name_unnamed_message_lists relies on this default: it leaves
  // one unnamed list without a name when "message_list" is still free.
  std::string name = "message_list";
  if (auto given = json_field_str(list, "name"); given && !given->empty()) name = *given;
  const std::int64_t side_margin = json_field_i64_or(list, "side_margin", 12);
  const std::int64_t padding_x = json_field_i64_or(list, "bubble_padding_x", 14);
  const std::int64_t padding_y = json_field_i64_or(list, "bubble_padding_y", 10);
  const std::int64_t message_gap = json_field_i64_or(list, "message_gap", 8);
  std::int64_t max_bubble_width = json_field_i64_or(list, "max_bubble_width", 0);
  // Zero or a negative value selects the default of 76 percent of the width, so w = 400 gives 304.
  if (max_bubble_width <= 0) max_bubble_width = sat_div(sat_mul(w, 76), 100);
  const std::int64_t max_message_height = json_field_i64_or(list, "max_message_height", 320);
  // Padding on both sides plus one pixel of content: the default padding of 14 gives 29. Zero or
  // negative padding ends at 1, so the minimum is always positive.
  std::int64_t min_bubble_width = sat_add(sat_mul(2, padding_x), 1);
  if (min_bubble_width < 2) min_bubble_width = 1;
  std::int64_t min_bubble_height = sat_add(sat_mul(2, padding_y), 1);
  if (min_bubble_height < 2) min_bubble_height = 1;
  std::int64_t item_height = json_field_i64_or(list, "item_height", 0);
  // Only zero, which also stands for a member not given, selects the default: 8 + 21 = 29 with the
  // default gap and padding. A negative height stays as it is and is refused below.
  if (item_height == 0) item_height = sat_add(message_gap, min_bubble_height);

  const std::int64_t twice_margin = sat_mul(2, side_margin);
  // These tests keep the runtime ranges of the bubble in order, with each minimum no greater than
  // its maximum, and make `item_height` safe to divide by. With w = 400 and the defaults, 304 fits
  // in 400 - 24 = 376, 29 is below 304, 29 + 24 fits in 400, and 29 is below 320.
  if (max_bubble_width > sat_sub(w, twice_margin) || min_bubble_width >= max_bubble_width ||
      sat_add(min_bubble_width, twice_margin) > w || sat_add(message_gap, min_bubble_height) >= max_message_height ||
      item_height <= 0) {
    report(diagnostics, kMessageListCode, at + ": message_list geometry leaves no valid bubble area");
    return std::nullopt;
  }

  const json* row_template = json_member(list, "row_template");
  // The list's "row_template" and the host's "template" must hold the same string, since that is
  // what ties the two together. The list's name is part of it, so two lists sharing a name would
  // also share the template name.
  std::string template_name = "__" + name + "_message_row";
  if (row_template != nullptr && row_template->is_string() && !row_template->get_ref<const std::string&>().empty())
    template_name = row_template->get<std::string>();
  const std::int64_t radius = json_field_i64_or(list, "bubble_radius", 14);

  CompositeExpansion out;
  json& replacement = out.replacement;
  replacement = json{{"type", "message_list"}, {"name", name}, {"w", w}, {"h", h},
                     {"row_template", template_name}, {"item_height", item_height}, {"item_count", 0},
                     {"scroll_snapshot", json_field_bool_or(list, "scroll_snapshot", true)}};
  set_parent_reference(list, replacement);
  // Position is copied as the author wrote it, not read as an integer, so another JSON form is
  // passed on unchanged.
  replacement["x"] = json_member(list, "x") != nullptr ? *json_member(list, "x") : json(0);
  replacement["y"] = json_member(list, "y") != nullptr ? *json_member(list, "y") : json(0);
  if (json_member(list, "background_color") != nullptr)
    put_colour(replacement, "bg_color", read_colour(list, "background_color", ""));
  for (const std::string_view key : {"incoming_color", "outgoing_color", "message_text_color", "outgoing_text_color",
                                     "font", "font_size", "font_charset", "font_charset_file", "hidden"})
    copy_member(list, replacement, key);
  // The dynamic themes of its colours stay beside them, so that lowering can name those it
  // cannot follow at run time.
  for (const std::string_view key : {"incoming_color", "message_text_color"})
    copy_member(list, replacement, "__kav_theme_" + std::string(key));
  // The resolved values are written back, defaults included, so the list carries the same numbers
  // the generated template is built from.
  replacement["bubble_radius"] = radius;
  replacement["bubble_padding_x"] = padding_x;
  replacement["bubble_padding_y"] = padding_y;
  replacement["message_gap"] = message_gap;
  replacement["side_margin"] = side_margin;
  replacement["max_bubble_width"] = max_bubble_width;
  replacement["max_message_height"] = max_message_height;
  inherit_disabled_style(list, replacement);
  copy_member(list, replacement, "callback");

  // The author's own template needs only the resolved list; host, bubble and label are generated
  // solely when no "row_template" is present.
  if (row_template != nullptr) return out;

  // ceiling(h / item_height) + 3, at most 65535; h and item_height are both positive here.
  const std::int64_t rows = h / item_height + (h % item_height != 0 ? 1 : 0);
  // Example: h = 600 and an item height of 29 give 20 full rows and a rest, so 21, and with the
  // three extra rows 24 instances.
  const std::int64_t max_instances = std::min<std::int64_t>(sat_add(rows, 3), 65535);
  // The host is not a child of the list: its parent is -1. Its height is the tallest message
  // allowed, not `item_height`.
  json host{{"type", "container"}, {"parent", -1}, {"x", 0}, {"y", 0}, {"w", w}, {"h", max_message_height},
            {"template", template_name}, {"max_instances", max_instances}, {"item_height", item_height},
            {"item_count", 0}};
  copy_member(list, host, "callback");
  out.generated.push_back(std::move(host));

  // The host was pushed first, so it takes `next_index`. Inserting another object before it would
  // attach the bubble and the label to the wrong parent.
  const auto host_index = static_cast<std::uint64_t>(next_index);
  // The bubble and its text are members of the row template, whose colours follow no theme at
  // run time: they take the colours' values alone, and the list's own colours name the themes
  // that stay fixed.
  const PartColour incoming{read_colour(list, "incoming_color", "#E9EDF3").value, std::nullopt};
  const PartColour text_color{read_colour(list, "message_text_color", "#111827").value, std::nullopt};
  // The largest x still leaves the narrowest bubble inside the right margin: for w = 400 it is 400
  // - 12 - 29 = 359. The largest height leaves out the gap between messages.
  json& bubble = out.generated.emplace_back(json{
      {"type", "container"}, {"parent", host_index}, {"name", "bubble"},
      {"x", {{"default", side_margin}, {"min", side_margin}, {"max", sat_sub(sat_sub(w, side_margin), min_bubble_width)}}},
      {"y", 0},
      {"w", {{"default", min_bubble_width}, {"min", min_bubble_width}, {"max", max_bubble_width}}},
      {"h", {{"default", min_bubble_height}, {"min", min_bubble_height}, {"max", sat_sub(max_message_height, message_gap)}}},
      {"radius", radius}, {"dynamic_color", true}});
  put_colour(bubble, "bg_color", incoming);
  // The label is a sibling of the bubble, not its child, so margin and padding are both added to
  // its x: 12 + 14 = 26, with width 400 - 52 = 348 and height 320 - 8 - 20 = 292 by default.
  json label{{"type", "label"}, {"parent", host_index}, {"name", "message_text"},
             {"x", sat_add(side_margin, padding_x)}, {"y", padding_y}, {"w", sat_sub(w, sat_mul(2, sat_add(side_margin, padding_x)))},
             {"h", sat_sub(sat_sub(max_message_height, message_gap), sat_mul(2, padding_y))}, {"text", " "},
             {"dynamic_color", true}};
  put_colour(label, "fg_color", text_color);
  for (const std::string_view key : {"font", "font_size", "font_charset", "font_charset_file"})
    copy_member(list, label, key);
  // The text the label starts with is the list's own, drawn in the list's font.
  frontend::set_member_written_at(label, "text", ".font");
  out.generated.push_back(std::move(label));
  return out;
}

// Works in two passes: first all names the authors gave are collected, then the unnamed lists get
// theirs. A given name therefore wins even when it stands later in the array. It has to run before
// the lists are expanded, because the expansion reads "name".
void name_unnamed_message_lists(json& objects, std::vector<Diagnostic>& diagnostics) {
  if (!objects.is_array()) return;
  auto is_candidate = [](const json& object) { return frontend::is_unexpanded_composite(object, "message_list"); };
  auto given_name = [](const json& object) {
    auto name = json_field_str(object, "name");
    return name && !name->empty() ? name : std::nullopt;
  };
  std::set<std::string> taken;
  for (const auto& object : objects)
    if (is_candidate(object))
      if (auto name = given_name(object)) taken.insert(*name);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    json& object = objects[i];
    if (!is_candidate(object) || given_name(object)) continue;
    // The first unnamed list finds the default free and stays unnamed, since the expansion will
    // call it "message_list" itself. It is still entered as taken, so the next unnamed list gets
    // another name.
    if (taken.insert("message_list").second) continue;
    // Built from the position in the array: the list at position 5 becomes "message_list_5", with
    // underscores added for as long as the name is taken.
    std::string name = "message_list_" + std::to_string(i);
    while (!taken.insert(name).second) name += "_";
    object["name"] = name;
    // A list a component brings is one per use: there is nothing the author could rename.
    if (json_member(object, "__kav_component_source") != nullptr) continue;
    const std::string path = object_path(static_cast<std::uint32_t>(i));
    diagnostics.push_back(diagnostic_at_path(
        make_diagnostic(kMessageListCode, Severity::Warning,
                        path + ": another message_list already uses the name message_list; this one is named " + name),
        path));
  }
}

}  // namespace kav
