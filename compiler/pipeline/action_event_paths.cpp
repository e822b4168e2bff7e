/*
 * Moves findings reported at a copied action back to the entry it was copied from. The remap takes
 * the object index from the finding's own field and the event index from the text of its path,
 * looks the pair up in the map and, on a hit, rewrites path and message in place. A finding that
 * fails a step on the way stays untouched.
 */
#include "compiler/pipeline/action_event_paths.h"

#include <string>

#include "compiler/support/text.h"

namespace kav {

namespace {

/// An event index as written in a path: an optional "+", then ASCII digits (leading zeros
/// allowed), no overflow of 64 bits.
std::optional<std::uint64_t> event_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tested before the multiplication, which would otherwise wrap: with digit 5 the largest value
    // let through is 1844674407370955161, with digit 6 it is 1844674407370955160.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

void remap_action_event_paths(const ActionEventMap& action_events, std::vector<Diagnostic>& diagnostics) {
  if (action_events.empty()) return;
  for (Diagnostic& diagnostic : diagnostics) {
    if (!diagnostic.object_index || !diagnostic.path) continue;
    const std::string& path = *diagnostic.path;
    const std::size_t open = path.find(".events[");
    if (open == std::string::npos) continue;
    const std::size_t digits = open + std::string_view(".events[").size();
    const std::size_t close = path.find(']', digits);
    if (close == std::string::npos) continue;
    const std::optional<std::uint64_t> event = event_index(std::string_view(path).substr(digits, close - digits));
    // The map's keys are 32 bits wide; without this bound, 4294967297 would be cut to 1 and match
    // event 1.
    if (!event || *event > UINT32_MAX) continue;
    const auto found = action_events.find({*diagnostic.object_index, static_cast<std::uint32_t>(*event)});
    if (found == action_events.end()) continue;

    const std::string old_prefix = path.substr(0, close + 1);
    const std::string new_prefix = "$.actions[" + std::to_string(found->second) + "]";
    diagnostic.message = replace_all(diagnostic.message, old_prefix, new_prefix);
    diagnostic.path = new_prefix + path.substr(close + 1);
    diagnostic.object_index.reset();
    diagnostic.property.reset();
    diagnostic.range.reset();
  }
}

}  // namespace kav
