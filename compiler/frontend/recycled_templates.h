#pragma once
// Recycled templates: which widgets a template member may be, the refusal of any other, and
// the template that holds an object. The composite pass refuses a composite inside a template
// before it expands; lowering refuses the widgets a template cannot draw.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kav {

/// The widget types a template member may have: the template stage draws a box, its text, its
/// picture and a progress bar's fill as template-local commands, and a table, whose parts are
/// containers and labels; nothing of any other widget (a toggle's knob, a checkbox's mark, a
/// slider's track), which is refused, nor any other composite, refused before it expands.
inline constexpr std::array<std::string_view, 7> kTemplateMemberTypes{"container", "rect",     "label", "button",
                                                                      "image",     "progress", "table"};
/// "<path>: a <type> cannot be drawn in the recycled template "<holder>"; a template member is
/// a container, ...": the refusal of a widget a template cannot draw, at its `type` (`path`);
/// `holder` empty when the template is not known.
[[nodiscard]] std::string template_member_refusal(std::string_view path, std::string_view type,
                                                  std::string_view holder);
/// The name of the recycled template whose subtree holds object `index` of `objects` (the
/// object itself a template root included), following each "parent" index and "parent_name"
/// as written; none outside every template.
[[nodiscard]] std::optional<std::string> template_holding(std::span<const nlohmann::json> objects,
                                                          std::size_t index);

}  // namespace kav
