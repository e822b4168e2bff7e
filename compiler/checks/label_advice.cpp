/*
 * Picks the text to append to a label finding: wrapping advice that starts with its own full stop,
 * or nothing for text inputs and other types.
 */
#include "compiler/checks/label_advice.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {

std::string_view is_text_input_label(const nlohmann::json& object) {
  if (!json_field_str_is(object, "type", "label") || json_field_is_true(object, "input")) return {};
  return ". For per-line alignment or ellipsis, set text_wrap: true and allow at least one full "
         "font line";
}

}  // namespace kav
