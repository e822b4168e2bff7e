// Did-you-mean for the names of events and actions: the offered names only (for an event, those
// the widget sends), by the one suggestion rule with its fixed distance cap.

#include "compiler/checks/event_names.h"

#include <string>
#include <vector>

#include "compiler/diagnostics/suggest.h"
#include "compiler/support/json.h"
#include "compiler/support/spoken_list.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

/// The name meant, as a replacement of the name written (a JSON string).
Suggestion use_name(std::string_view kind, std::string_view name) {
  std::string replacement;
  append_json_string(replacement, name);
  return suggestion_replace("Use " + std::string(kind) + " `" + std::string(name) + "`", replacement);
}

}  // namespace

std::vector<Suggestion> unknown_event_suggestions(std::string_view written, const WidgetSpec* widget) {
  std::vector<std::string_view> events;
  if (widget != nullptr) events = widget_event_names(*widget);
  if (events.empty())
    for (const EventRow& row : kEventRows)
      if (row.offered) events.push_back(row.name);
  std::vector<Suggestion> suggestions;
  if (const std::optional<std::string_view> found = suggest_name(written, events, AliasTable{}))
    suggestions.push_back(use_name("event", *found));
  const std::string listed = spoken_list(events, "and");
  suggestions.push_back(suggestion_hint(widget != nullptr && widget->accepts_events
                                            ? std::string(widget->name) + " sends the events " + listed
                                            : "The events are " + listed));
  return suggestions;
}

std::optional<Suggestion> action_name_suggestion(std::string_view written) {
  std::vector<std::string_view> candidates;
  for (const ActionRow& row : kActionRows)
    if (row.offered && row.family != ActionFamily::Back) candidates.push_back(row.name);
  const std::optional<std::string_view> found = suggest_name(written, candidates, AliasTable{});
  if (!found) return std::nullopt;
  return use_name("action", *found);
}

}  // namespace kav
