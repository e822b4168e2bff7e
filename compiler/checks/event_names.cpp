// Did-you-mean for the names of events and actions: the offered names only (for an event, those
// the widget sends), by the one suggestion rule with its fixed distance cap.

#include "compiler/checks/event_names.h"

#include <string>
#include <vector>

#include "compiler/diagnostics/suggest.h"
#include "compiler/support/spoken_list.h"
#include "compiler/widget/widget.h"

namespace kav {

// The closing list and the near-name search work from the same names, so a suggested event is also
// one the list shows.
Diagnostic with_event_suggestions(Diagnostic diagnostic, std::string_view written, const WidgetSpec* widget) {
  std::vector<std::string_view> events;
  if (widget != nullptr) events = widget_event_names(*widget);
  // No widget, or a widget with an empty event list, falls back to the offered rows of the table.
  // That leaves out `none`, which is accepted but not offered.
  if (events.empty())
    for (const EventRow& row : kEventRows)
      if (row.offered) events.push_back(row.name);
  diagnostic = with_names_offered(std::move(diagnostic), names_meant(written, events, AliasTable{}), {"event"});
  const std::string listed = spoken_list(events, "and");
  return diagnostic_with_suggestion(std::move(diagnostic),
                                    suggestion_hint(widget != nullptr && widget->accepts_events
                                                        ? std::string(widget->name) + " sends the events " + listed
                                                        : "The events are " + listed));
}

Diagnostic with_action_suggestions(Diagnostic diagnostic, std::string_view written) {
  std::vector<std::string_view> actions;
  // `back` is marked as offered in the table, so the flag alone would let it through and its
  // family has to be tested too. Of the 25 rows, three are not offered and one is `back`, which
  // leaves 21 names.
  for (const ActionRow& row : kActionRows)
    if (row.offered && row.family != ActionFamily::Back) actions.push_back(row.name);
  // Unlike events, actions pass an alias table, so a familiar name from elsewhere can be matched
  // even when its spelling is far from the real one.
  diagnostic = with_names_offered(std::move(diagnostic), names_meant(written, actions, action_name_aliases()), {"action"});
  return diagnostic_with_suggestion(std::move(diagnostic),
                                    suggestion_hint("The actions are " + spoken_list(actions, "and")));
}

}  // namespace kav
