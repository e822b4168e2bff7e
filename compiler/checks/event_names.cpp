// Did-you-mean for the names of events and actions: the offered names only, by the one
// suggestion rule with its fixed distance cap.

#include "compiler/checks/event_names.h"

#include <string>
#include <vector>

#include "compiler/diagnostics/suggest.h"

namespace kav {
namespace {

template <typename Table>
std::optional<Suggestion> name_suggestion(std::string_view written, const Table& table, std::string_view kind) {
  std::vector<std::string_view> candidates;
  for (const auto& row : table) {
    if constexpr (requires { row.family; })
      if (row.family == ActionFamily::Back) continue;
    if (row.offered) candidates.push_back(row.name);
  }
  const std::optional<std::string_view> found = suggest_name(written, candidates, AliasTable{});
  if (!found) return std::nullopt;
  return suggestion_hint("Use " + std::string(kind) + " `" + std::string(*found) + "`");
}

}  // namespace

std::optional<Suggestion> event_name_suggestion(std::string_view written) {
  return name_suggestion(written, kEventRows, "event");
}

std::optional<Suggestion> action_name_suggestion(std::string_view written) {
  return name_suggestion(written, kActionRows, "action");
}

}  // namespace kav
