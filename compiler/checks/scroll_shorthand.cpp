// The `scroll` shorthand of layers and containers: which values the front end expands into
// `scrollable`, `clip_children` and `layout`, read once here so that the field check accepts
// exactly what the front end will expand. A value it does not recognise stays in the object
// as written, where the field check holds it to the registry's choices.

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"

namespace kav {

std::optional<ScrollShorthand> read_scroll_shorthand(std::string_view type, const nlohmann::json& value) {
  if (type != "layer" && type != "container") return std::nullopt;
  if (value.is_boolean()) return value.get<bool>() ? ScrollShorthand{true, "column"} : ScrollShorthand{};
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text == "x" || text == "horizontal") return ScrollShorthand{true, "row"};
  if (text == "y" || text == "vertical" || text == "auto" || text == "both") return ScrollShorthand{true, "column"};
  if (text == "none" || text == "false") return ScrollShorthand{};
  return std::nullopt;
}

}  // namespace kav
