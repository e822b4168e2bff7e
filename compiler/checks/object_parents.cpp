// Parent references of a scene's objects: `parent` (an index, -1 for the
// screen root) or `parent_name` (another element's `name`). Reports objects
// that use both, indexes outside the array, and chains that run in a circle.
// The chains are walked iteratively, so hostile depth cannot exhaust the stack.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/project/support_routines.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

// Resolves each object's parent reference to an index, then looks for cycles among the resolved
// links. The first pass fills a table with one optional parent per object and reports ambiguous or
// out-of-range references. The second pass walks that table from each unvisited object, using
// these three states to tell the current chain from finished ones. Findings of both passes go into
// one list, range and ambiguity findings before cycles.
enum class Visit : std::uint8_t { Unvisited, OnChain, Finished };

std::string parent_field(const nlohmann::json& object) {
  return json_has_member(object, "parent_name") ? "parent_name" : "parent";
}

Diagnostic parent_diagnostic(const DiagnosticCode& code, std::string message, std::size_t index,
                             const std::string& field) {
  const auto object_index = static_cast<std::uint32_t>(index);
  Diagnostic diagnostic = make_diagnostic(code, std::move(message));
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic), object_field_path(object_index, field));
  return diagnostic_at_property(std::move(diagnostic), object_index, field);
}

}  // namespace

std::vector<Diagnostic> resolve_object_parents(std::span<const nlohmann::json> objects) {
  std::vector<Diagnostic> diagnostics;
  const std::size_t count = objects.size();

  std::map<std::string, std::size_t, std::less<>> names;  // the last element of a name wins
  for (NameEntry& entry : object_name_entries(objects)) names[std::move(entry.first)] = entry.second;

  // An empty entry ends a chain. It stands for a root and also for a reference that was rejected
  // or did not resolve, so a bad reference adds no cycle finding of its own.
  std::vector<std::optional<std::size_t>> parents(count);
  for (std::size_t i = 0; i < count; ++i) {
    const nlohmann::json& object = objects[i];
    const nlohmann::json* parent = json_member(object, "parent");
    const nlohmann::json* parent_name = json_member(object, "parent_name");
    if (parent != nullptr && parent_name != nullptr) {
      Diagnostic diagnostic = parent_diagnostic(kParentAmbiguousCode,
                                                "use only one of parent and parent_name", i,
                                                "parent_name");
      diagnostics.push_back(diagnostic_with_suggestion(
          std::move(diagnostic), suggestion_hint("keep parent_name and omit parent")));
      continue;
    }
    if (parent_name != nullptr && parent_name->is_string()) {
      auto found = names.find(parent_name->get_ref<const std::string&>());
      // An unknown name gets no finding here; the entry just stays empty.
      if (found != names.end()) parents[i] = found->second;
      continue;
    }
    if (parent == nullptr) continue;
    const std::optional<std::int64_t> v = json_int64(*parent);
    if (!v || *v == -1) continue;
    // With 3 objects, 0 to 2 are accepted, while 3 and -2 are reported. An object's own index
    // passes here and is caught below as a cycle of one.
    if (*v >= 0 && static_cast<std::uint64_t>(*v) < count) {
      parents[i] = static_cast<std::size_t>(*v);
      continue;
    }
    Diagnostic diagnostic = parent_diagnostic(
        kParentRangeCode,
        "parent " + std::to_string(*v) +
            " is outside the object array; use -1 for a root or parent_name for a named parent",
        i, "parent");
    diagnostics.push_back(diagnostic_with_suggestion(
        std::move(diagnostic),
        suggestion_hint("use parent: -1 for the screen root")));
  }

  std::vector<Visit> state(count, Visit::Unvisited);
  std::vector<std::size_t> chain;
  for (std::size_t start = 0; start < count; ++start) {
    if (state[start] != Visit::Unvisited) continue;
    chain.clear();
    std::size_t c = start;
    for (;;) {
      if (state[c] == Visit::OnChain) {
        // The chain may lead into the cycle from outside, so the part before c is cut off. With
        // parents 0->1, 1->2 and 2->1, the chain is 0, 1, 2 and c is 1: the cycle becomes 1, 2, 1,
        // and the finding lands on object 2, whose link closes it.
        std::vector<std::uint32_t> cycle(std::find(chain.begin(), chain.end(), c), chain.end());
        cycle.push_back(static_cast<std::uint32_t>(c));
        std::string joined;
        for (const std::string& label : parent_cycle_labels(objects, cycle)) {
          if (!joined.empty()) joined += " -> ";
          joined += label;
        }
        const std::size_t closer = chain.back();
        diagnostics.push_back(parent_diagnostic(
            kParentCycleCode,
            "parent cycle: " + joined + "; each object's parent chain must end at a root", closer,
            parent_field(objects[closer])));
        break;
      }
      // Whatever lies beyond a finished object was already walked, so a cycle there is not
      // reported twice.
      if (state[c] == Visit::Finished) break;
      state[c] = Visit::OnChain;
      chain.push_back(c);
      if (!parents[c]) break;
      c = *parents[c];
    }
    // Needed after every walk, cycle or not: an object left OnChain would look like a cycle to a
    // later walk that reaches it.
    for (std::size_t k : chain) state[k] = Visit::Finished;
  }
  return diagnostics;
}

}  // namespace kav
