// The editor's inspect parameter: parsed into a selector, then applied to the inspection of
// one screen. Both are pure: the inputs are read, never changed.

#include "compiler/authoring/inspection/inspection.h"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection_internal.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// parse_inspect_selector rejects a member outside this list, and its message spells out the same
// names by hand. A new member therefore needs an entry here, a change to that message and code
// that reads the value.
constexpr std::array kSelectorMembers{"name", "objectIndex", "nodeId", "offset", "limit"};

std::string integer_message(std::string_view member) {
  return "inspect." + std::string(member) + " must be a nonnegative integer";
}

// A present member that must be a non-negative JSON integer.
std::expected<std::optional<std::uint64_t>, std::string> read_count(const nlohmann::json& object,
                                                                     std::string_view member) {
  const nlohmann::json* value = json_member(object, member);
  // Absence is a success holding an empty optional, which lets the caller tell a missing member
  // from a zero. A present member of the wrong kind, such as 2.0, -1 or "3", is an error.
  if (value == nullptr) return std::nullopt;
  std::optional<std::uint64_t> count = json_uint64(*value);
  if (!count) return std::unexpected(integer_message(member));
  return count;
}

// The summary of a node that an untargeted selection lists.
nlohmann::json node_summary(const nlohmann::json& node) {
  nlohmann::json summary = nlohmann::json::object();
  // member_or_null fills the gaps, so a summary has these eight keys whatever the node lacks. Even
  // an element that is no object, such as 5, gets a summary, with nulls.
  for (const char* key : {"id", "name", "type", "source", "definition", "generated", "geometry", "parent"})
    summary[key] = inspection::member_or_null(node, key);
  const nlohmann::json* properties = json_member(node, "properties");
  // Unlike the keys above, text appears only when the node's properties hold one. A text that is
  // there but is not an object, such as "plain", still adds the key, with null for both parts.
  if (const nlohmann::json* text = properties != nullptr ? json_member(*properties, "text") : nullptr) {
    summary["text"] = nlohmann::json{{"value", inspection::member_or_null(*text, "value")},
                                     {"value_complete", inspection::member_or_null(*text, "value_complete")}};
  }
  return summary;
}

}  // namespace

// The result has two layers: the error is the message to show, an empty optional means that no
// inspection was asked for, and a selector means that one was. A JSON null is not the same as an
// absent parameter and gets the type message.
std::expected<std::optional<InspectSelector>, std::string> parse_inspect_selector(const nlohmann::json* inspect) {
  if (inspect == nullptr || (inspect->is_boolean() && !inspect->get<bool>())) return std::nullopt;
  // The struct's own defaults apply here. They have to agree with the 0 and 32 filled in below, or
  // true and {} would select different pages.
  if (inspect->is_boolean()) return InspectSelector{};
  if (!inspect->is_object()) return std::unexpected("inspect must be true, false or a selector object");
  // Names are checked before any value is read, so an unknown member is reported even when a known
  // one is wrong too.
  for (const auto& [key, value] : inspect->items()) {
    if (std::find(kSelectorMembers.begin(), kSelectorMembers.end(), key) == kSelectorMembers.end())
      return std::unexpected("inspect accepts name, objectIndex, nodeId, offset and limit only");
  }
  InspectSelector selector;
  if (const nlohmann::json* name = json_member(*inspect, "name")) {
    // Trimming serves the emptiness test alone. The stored name keeps its spaces, because nodes
    // are matched by exact text: " card " stays " card ".
    if (!name->is_string() || trim_white_space(name->get_ref<const std::string&>()).empty())
      return std::unexpected("inspect.name must be a nonempty string");
    selector.name = name->get<std::string>();
  }
  auto object_index = read_count(*inspect, "objectIndex");
  if (!object_index) return std::unexpected(std::move(object_index.error()));
  selector.object_index = *object_index;
  auto node_id = read_count(*inspect, "nodeId");
  if (!node_id) return std::unexpected(std::move(node_id.error()));
  selector.node_id = *node_id;
  // Each has_value() counts as 0 or 1, so two targets add up to 2 and fail. The check comes before
  // offset and limit are read, so a selector with two targets and a limit of 0 reports the
  // conflict.
  const int targets = int{selector.name.has_value()} + int{selector.object_index.has_value()} +
                      int{selector.node_id.has_value()};
  if (targets > 1) return std::unexpected("inspect.name, objectIndex and nodeId are mutually exclusive");
  auto offset = read_count(*inspect, "offset");
  if (!offset) return std::unexpected(std::move(offset.error()));
  selector.offset = offset->value_or(0);
  auto limit = read_count(*inspect, "limit");
  if (!limit) return std::unexpected(std::move(limit.error()));
  selector.limit = limit->value_or(32);
  // read_count lets 0 through as a nonnegative integer, so the lower bound is enforced here.
  if (selector.limit < 1 || selector.limit > 100) return std::unexpected("inspect.limit must be in 1..100");
  return selector;
}

// Set targets must all match and unset ones are skipped, so a selector without a target accepts
// any element, whatever its kind.
bool inspection_node_matches_selector(const InspectSelector& selector, const nlohmann::json& node) {
  if (selector.name) {
    const std::string* name = json_field_str_ptr(node, "name");
    if (name == nullptr || *name != *selector.name) return false;
  }
  // Both sides are optionals. A node whose id is not an unsigned integer gives an empty one, which
  // differs from the set target and so fails to match.
  if (selector.node_id && json_field_u64(node, "id") != selector.node_id) return false;
  if (selector.object_index) {
    const nlohmann::json* source = json_member(node, "source");
    if (source == nullptr || json_field_u64(*source, "object_index") != selector.object_index) return false;
  }
  return true;
}

nlohmann::json inspection_select_nodes(const InspectSelector& selector, const nlohmann::json& inspection) {
  // Whether a target is set decides the shape of the page: whole nodes for a target, summaries for
  // a plain listing.
  const bool detail = selector.name || selector.object_index || selector.node_id;
  // References into the inspection: only the page is copied.
  std::vector<const nlohmann::json*> matched;
  if (const nlohmann::json* nodes = json_member(inspection, "nodes"); nodes != nullptr && nodes->is_array()) {
    for (const nlohmann::json& node : *nodes)
      if (inspection_node_matches_selector(selector, node)) matched.push_back(&node);
  }
  const std::uint64_t total = matched.size();
  // The offset is tested first because the subtraction is unsigned and would wrap. With 40 matches
  // and a limit of 32, offset 32 gives min(32, 8) = 8 and offset 50 gives 0.
  const std::uint64_t returned = selector.offset >= total ? 0 : std::min(selector.limit, total - selector.offset);
  nlohmann::json page = nlohmann::json::array();
  page.get_ref<nlohmann::json::array_t&>().reserve(returned);
  for (std::uint64_t i = 0; i < returned; ++i) {
    const nlohmann::json& node = *matched[selector.offset + i];
    page.push_back(detail ? node : node_summary(node));
  }
  // This is the position just after the page, compared with total for has_more: 0 + 32 is below
  // 40, so more follow, while 32 + 8 is not.
  const std::uint64_t end = selector.offset > std::numeric_limits<std::uint64_t>::max() - returned
                                ? std::numeric_limits<std::uint64_t>::max()
                                : selector.offset + returned;
  nlohmann::json result = nlohmann::json::object();
  // An inspection that is not an object has no members to carry over, and the result then holds
  // just nodes and selection.
  if (inspection.is_object())
    for (const auto& [key, value] : inspection.items())
      if (key != "nodes") result[key] = value;
  result["nodes"] = std::move(page);
  // Written after the copy, so a "selection" member already in the inspection is replaced. The
  // status depends on the match count and not on the page: an offset past the end still says
  // "matched".
  result["selection"] = nlohmann::json{{"detail", detail},
                                       {"has_more", end < total},
                                       {"matched", total},
                                       {"offset", selector.offset},
                                       {"returned", returned},
                                       {"status", total >= 1 ? "matched" : "not_found"}};
  return result;
}

}  // namespace kav
