#include "compiler/checks/label_advice.h"

#include <nlohmann/json.hpp>

namespace kav {

std::string_view is_text_input_label(const nlohmann::json& object) {
  if (!object.is_object()) return {};
  auto type = object.find("type");
  if (type == object.end() || !type->is_string() || type->get_ref<const std::string&>() != "label")
    return {};
  auto input = object.find("input");
  if (input != object.end() && input->is_boolean() && input->get<bool>()) return {};
  return ". For per-line alignment or ellipsis, set text_wrap: true and allow at least one full "
         "font line";
}

}  // namespace kav
