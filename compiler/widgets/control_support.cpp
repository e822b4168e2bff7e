/*
 * Completes a widget object's colours from the registry and reports a bind target the object has
 * no part for, adding findings to the input's diagnostics and leaving the input object unchanged.
 */
#include "compiler/widgets/control_support.h"

#include "compiler/checks/checks_codes.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/widget/widget.h"

namespace kav::controls {

std::optional<nlohmann::json> with_registry_colors(const nlohmann::json& object, std::string_view type,
                                                   std::initializer_list<std::string_view> keys,
                                                   const WidgetLoweringInput& input) {
  nlohmann::json copy = object;
  for (const std::string_view key : keys) {
    if (json_member(copy, key)) continue;
    const std::optional<std::string> fallback = widget_prop_str(copy, type, key);
    if (!fallback) {
      scene_table_diagnostic(context_internal_error(std::string(type) + " " + std::string(key) +
                                                    " has a registry default"),
                             input.index, input.diagnostics, input.file);
      // The first colour without a default ends the call and drops the copy, so a caller gets
      // either every requested colour or nothing.
      return std::nullopt;
    }
    copy[std::string(key)] = *fallback;
  }
  return copy;
}

void report_bound_part_missing(const WidgetLoweringInput& input, std::string_view target, std::string_view member) {
  // The member itself is not looked up here: call this only once the text or image is known to be
  // absent.
  if (!json_field_str_is(input.object, "bind_target", target)) return;
  input.diagnostics.push_back(object_diagnostic(
      kBindTargetCode,
      object_json_path(input.index, "bind_target") + ": " + std::string(input.type) + " has no " +
          std::string(member) + " to bind; give it \"" + std::string(member) + "\"",
      input.index, object_json_path(input.index, "bind_target"), "bind_target", input.file));
}

}  // namespace kav::controls
