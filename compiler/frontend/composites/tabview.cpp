// The tab view composite: a background container, a page_flow over the same rectangle, a
// bar of tab buttons with their indicators, and one named page per tab. The page_flow takes
// the tab view's name and holds every part but the background, which follows its visibility:
// showing, hiding or toggling the tab view, by its name or by its index, acts on the
// page_flow and so on all of it.

#include "compiler/frontend/composites/composites.h"

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/composites/composite_read.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"

namespace kav {

using namespace composite_detail;

// Joins the view name, "_tab" and the page number, so page 2 of "main" is "main_tab2". Page names
// carry no leading "__", unlike the button and indicator names built below.
std::string tab_page_name(std::string_view view, std::int64_t page) {
  return std::string(view) + "_tab" + std::to_string(page);
}

// Returns nothing without a diagnostic when the object has no usable "tabs" array, and nothing
// with a diagnostic when a value is refused. On success the generated parts come in a fixed order:
// the page_flow, n buttons, n indicators, n pages. The later parts name the page_flow as parent by
// index, so the page_flow must stay first and land at next_index.
std::optional<CompositeExpansion> expand_tabview(const json& view, std::uint32_t index, std::uint32_t next_index,
                                                 std::vector<Diagnostic>& diagnostics) {
  const std::string at = object_path(index);
  ExactGeometry geometry;

  const json* tabs = json_member(view, "tabs");
  if (!view.is_object() || view.empty() || tabs == nullptr || !tabs->is_array()) return std::nullopt;
  if (tabs->empty()) {
    report(diagnostics, kTabviewCode, at + ".tabs: expected a non-empty string array");
    return std::nullopt;
  }
  std::vector<std::string> titles;
  std::vector<std::size_t> written_at;  // where in "tabs" each title was written
  // Entries that are not strings are skipped, and written_at keeps the original positions. For
  // ["A", 5, "B"] the titles are A and B and written_at is 0, 2, so the second button is tied to
  // .tabs[2].
  for (std::size_t k = 0; k < tabs->size(); ++k)
    if ((*tabs)[k].is_string()) {
      titles.push_back((*tabs)[k].get<std::string>());
      written_at.push_back(k);
    }
  const auto n = static_cast<std::int64_t>(titles.size());

  const std::int64_t w = json_field_i64_or(view, "w", 0);
  const std::int64_t h = json_field_i64_or(view, "h", 0);
  if (w < 1 || h < 1) {
    report_size(diagnostics, kTabviewCode, at + ": tabview requires w and h > 0", w < 1 ? "w" : "h");
    return std::nullopt;
  }
  const std::int64_t bar_height = json_field_i64_or(view, "bar_height", 56);
  const std::int64_t selected = json_field_i64_or(view, "selected", 0);
  // Valid values run from 0 to n - 1. An array without a single string gives n = 0, which refuses
  // every selected value, so the layout below runs with at least one tab.
  if (selected < 0 || selected >= n) {
    report(diagnostics, kTabviewSelectedCode,
           at + ".selected: " + selected_out_of_range_text(selected, titles.size(), "tab"));
    return std::nullopt;
  }
  const std::string name = json_field_str_or(view, "name", "__tv" + std::to_string(index));
  const std::string axis = json_field_str_or(view, "axis", "horizontal");
  const bool cyclic = json_field_bool_or(view, "cyclic", true);
  const bool stop_anywhere = json_field_bool_or(view, "stop_anywhere", false);
  // Since cyclic defaults to true, a view that sets stop_anywhere must also set cyclic to false to
  // get past this check.
  if (stop_anywhere && cyclic) {
    report(diagnostics, kTabviewMotionCode, at + ".stop_anywhere: cannot be combined with cyclic");
    return std::nullopt;
  }
  const std::int64_t page_extent = json_field_i64_or(view, "page_extent", 0);
  const bool horizontal = axis == "horizontal";
  // A vertical view pages through the height left under the bar: h 240 with a bar of 56 gives 184.
  // If the bar is taller than h, the viewport is negative and even the default page_extent of 0 is
  // refused.
  const std::int64_t viewport = axis == "vertical" ? geometry.sub(h, bar_height) : w;
  if (page_extent < 0 || page_extent > viewport) {
    report(diagnostics, kTabviewPageExtentCode,
           at + ".page_extent: must not exceed the TabView viewport extent");
    return std::nullopt;
  }
  // A page_extent of 0 stands for the whole viewport, so the step from page to page is one full
  // viewport unless the view asks for less.
  const std::int64_t stride = page_extent != 0 ? page_extent : viewport;
  // Integer division drops the remainder: 320 over 3 tabs gives 106, with buttons at 0, 106 and
  // 212 and 2 units unused at the right.
  const std::int64_t tab_width = n == 0 ? 0 : w / n;
  const std::int64_t page_height = geometry.sub(h, bar_height);
  const bool hidden = json_field_bool_or(view, "hidden", false);
  const PartColour fg = read_colour(view, "fg_color", "#FFFFFF");
  const PartColour active = read_colour(view, "active_color", "#40A0FF");
  const auto flow_index = static_cast<std::uint64_t>(next_index);

  CompositeExpansion out;
  out.replacement = json{{"type", "container"}, {"x", json_field_i64_or(view, "x", 0)}, {"y", json_field_i64_or(view, "y", 0)},
                         {"w", w}, {"h", h}, {"radius", json_field_i64_or(view, "radius", 0)}, {"hidden", hidden}};
  put_colour(out.replacement, "bg_color", read_colour(view, "bg_color", "#1A2434"));
  set_parent_reference(view, out.replacement);
  // The page_flow below carries this same name, which ties showing and hiding the view to that
  // part instead of the background.
  out.shown_as = name;

  // The fill is fully transparent so the background container, which has the same position and
  // size, shows through with its bg_color.
  json flow{{"type", "page_flow"}, {"x", out.replacement["x"]}, {"y", out.replacement["y"]}, {"w", w}, {"h", h},
            {"bg_color", "#00000000"}, {"radius", json_field_i64_or(view, "radius", 0)}, {"name", name},
            {"__kav_tabview", true}, {"page_count", n}, {"selected", selected}, {"bar_height", bar_height},
            {"axis", axis}, {"cyclic", cyclic}, {"stop_anywhere", stop_anywhere}, {"page_extent", page_extent},
            {"hidden", hidden}};
  set_parent_reference(view, flow);
  inherit_disabled_style(view, flow);
  out.generated.push_back(std::move(flow));

  for (std::int64_t i = 0; i < n; ++i) {
    json click_event = click("set_page", name);
    click_event["arg"] = i;
    json button{{"type", "button"}, {"parent", flow_index}, {"x", geometry.mul(i, tab_width)}, {"y", 0}, {"w", tab_width},
                {"h", bar_height}, {"text", titles[static_cast<std::size_t>(i)]},
                {"name", "__" + name + "_btn" + std::to_string(i)}, {"events", json::array({std::move(click_event)})}};
    put_colour(button, "fg_color", fg);
    copy_text_font(view, button);
    // Uses the position noted while reading the titles, not i, because skipped entries shift the
    // two apart.
    frontend::set_member_written_at(button, "text",
                                    ".tabs[" + std::to_string(written_at[static_cast<std::size_t>(i)]) + "]");
    out.generated.push_back(std::move(button));
  }
  for (std::int64_t i = 0; i < n; ++i) {
    // Centres a half-width strip under each title. With tab_width 106 and a bar of 56, indicator 1
    // sits at x 106 + 26 = 132, 53 wide, at y 51 and 4 high, one row above the bar's lower edge.
    json& indicator = out.generated.emplace_back(
        json{{"type", "container"}, {"parent", flow_index},
             {"x", geometry.add(geometry.mul(i, tab_width), tab_width / 4)}, {"y", geometry.sub(bar_height, 5)},
             {"w", tab_width / 2}, {"h", 4}, {"radius", 2}, {"hidden", false},
             {"name", "__" + name + "_ind" + std::to_string(i)},
             {"__kav_tabview_indicator", static_cast<std::uint64_t>(i)}});
    put_colour(indicator, "bg_color", active);
  }
  // Pages are laid out in a row or column from the bar's lower edge. With a stride of 320 and a
  // bar of 56, horizontal page 2 is at x 640, y 56; in a vertical view x stays 0 and y grows by
  // the stride.
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t x = horizontal ? geometry.mul(i, stride) : 0;
    const std::int64_t y = horizontal ? bar_height : geometry.add(bar_height, geometry.mul(i, stride));
    out.generated.push_back(json{{"type", "container"}, {"parent", flow_index}, {"x", x}, {"y", y}, {"w", w},
                                 {"h", page_height}, {"bg_color", "#00000000"},
                                 {"name", tab_page_name(name, i)}});
  }

  // Coordinates worked out through geometry are judged once here, after all parts exist; on
  // failure the whole expansion is dropped, so no partly valid view gets out.
  if (!check_expanded_geometry(geometry, index, kTabviewCode, diagnostics))
    return std::nullopt;
  return out;
}

}  // namespace kav
