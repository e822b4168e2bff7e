/*
 * Returns the registry's own spec on an exact name match; otherwise the first source with
 * something to say writes the message.
 */
#include "compiler/widget/widget_advice.h"

#include <vector>

#include "compiler/diagnostics/suggest.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {

std::variant<const WidgetSpec*, std::string> widget_type_advice(std::string_view name) {
  const WidgetRegistry& registry = widget_registry();
  // Iterates by reference because the address is returned: property lists are found by a spec's
  // position in the registry, so a copy would get empty ones.
  for (const WidgetSpec& spec : registry.widgets)
    if (spec.name == name) return &spec;

  std::vector<std::string_view> candidates;
  candidates.reserve(registry.widgets.size());
  for (const WidgetSpec& spec : registry.widgets) candidates.push_back(spec.name);

  // A spelling suggestion wins over the spinbox advice when both exist.
  if (auto suggestion = suggest_widget_type(name, candidates))
    return "unknown widget " + quote_name(name) + "; did you mean " + quote_name(*suggestion) + "?";
  if (auto advice = spinbox_advice(name))
    return "unknown widget " + quote_name(name) + "; " + std::string(*advice);
  return "unknown widget " + quote_name(name) + "; run `kavc cards --list` for the supported list";
}

}  // namespace kav
