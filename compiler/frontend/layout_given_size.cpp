// Which sides of a composite's box the layout of its parent gives it, read from the parent as
// layout will read it: its own members, then its style's, then the layout its "scroll"
// shorthand makes. A row or a column sizes a child across when it stretches its children
// (align_cross "stretch") and along when the child grows; a grid sizes each child's width to
// its cell, and its height when it stretches; a wrapping row or column sizes as a row or a
// column does.

#include "compiler/frontend/layout_given_size.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/flow_layout/flow_layout.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/styling.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/widget.h"

namespace kav::frontend {
namespace {

/// The index of the object the composite names as its parent, when it names one in `objects`.
std::optional<std::size_t> parent_of(const nlohmann::json& objects, const nlohmann::json& composite) {
  if (const std::string* name = json_field_str_ptr(composite, "parent_name")) {
    const auto names = index_objects_by_name(objects);
    const auto found = names.find(*name);
    if (found == names.end()) return std::nullopt;
    return found->second;
  }
  const nlohmann::json* parent = json_member(composite, "parent");
  const std::optional<std::uint64_t> index = parent != nullptr ? json_uint64(*parent) : std::nullopt;
  if (!index || *index >= objects.size()) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

/// The parent as layout reads it: with its style's members and the layout of its "scroll".
nlohmann::json parent_as_laid_out(const nlohmann::json& parent, std::size_t index, const nlohmann::json* styles) {
  nlohmann::json read = parent;
  if (!read.is_object()) return read;
  if (styles_table_usable(styles)) {
    std::vector<Diagnostic> told_by_the_style_step;
    (void)apply_object_style(read, index, *styles, told_by_the_style_step);
  }
  if (!read.contains("layout")) {
    const std::string type = json_field_str_or(read, "type", "");
    if (const nlohmann::json* scroll = json_member(read, "scroll"))
      if (const std::optional<ScrollShorthand> shorthand = read_scroll_shorthand(type, *scroll);
          shorthand && shorthand->scrolling)
        read["layout"] = std::string(shorthand->axis);
  }
  return read;
}

}  // namespace

bool size_left_unwritten(const nlohmann::json& composite, std::string_view side) {
  const nlohmann::json* value = json_member(composite, side);
  if (value == nullptr) return true;
  const std::optional<std::int64_t> written = json_int64(*value);
  return written && *written < 1;
}

LayoutGivenSides layout_given_sides(const nlohmann::json& objects, const nlohmann::json& composite,
                                    const nlohmann::json* styles) {
  LayoutGivenSides sides;
  if (!objects.is_array() || !composite.is_object()) return sides;
  const std::optional<std::size_t> at = parent_of(objects, composite);
  if (!at) return sides;
  const nlohmann::json parent = parent_as_laid_out(objects[*at], *at, styles);
  const std::string* layout = json_field_str_ptr(parent, "layout");
  if (layout == nullptr || (*layout != "row" && *layout != "column" && *layout != "grid")) return sides;

  // Named as the author wrote it: a parent a component use made has no index the author wrote.
  const std::string* name = json_field_str_ptr(parent, "name");
  const std::string of = "the " + *layout + " layout of " + (name != nullptr ? "\"" + *name + "\"" : "its parent");
  const bool stretches = layout_align_keyword(parent, "align_cross") == LayoutAlign::Stretch;
  const std::string stretch_would = " (align_cross \"stretch\" would)";
  const bool across_is_w = *layout == "column";
  for (const std::string_view side : {"w", "h"}) {
    LayoutGivenSide& given = side == "w" ? sides.w : sides.h;
    given.most = std::max<std::int64_t>(json_field_i64(parent, side).value_or(0), 0);
    const std::string told = of + " does not size its " + std::string(side);
    if (*layout == "grid") {
      // A grid's lines run across: each cell gives its child the width, a stretching line the height.
      given.given = side == "w" || stretches;
      if (!given.given) given.why_not = told + stretch_would;
      continue;
    }
    if ((side == "w") == across_is_w) {
      given.given = stretches;
      if (!given.given) given.why_not = told + stretch_would;
      continue;
    }
    // Along the line only a growing child is sized; a composite that has no "grow" cannot be.
    const std::string type = json_field_str_or(composite, "type", "");
    const bool can_grow = widget_property_lookup(type, "grow") != nullptr;
    given.given = can_grow && json_field_i64(composite, "grow").value_or(0) > 0;
    if (!given.given) given.why_not = told + (can_grow ? " (grow would)" : " (a " + type + " does not grow)");
  }
  return sides;
}

}  // namespace kav::frontend
