// The names an unknown name's finding may offer: those the author wrote where the reference can
// reach them, the scene's for a reference in the scene and a definition's too for a reference
// it writes, as the definition writes them.

#include "compiler/frontend/written_names.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/composites/composites.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav::frontend {
namespace {

/// The most pages of one tab view whose names are offered; a tab view has one page per title.
constexpr std::int64_t kMostPages = 256;

/// The definition a path into the scene as written lies in: "$.components.<name>...".
std::optional<std::string> definition_of(std::string_view written_at) {
  if (!written_at.starts_with("$.components")) return std::nullopt;
  const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(std::string(written_at));
  if (!segments || segments->size() < 2) return std::nullopt;
  const auto* name = std::get_if<std::string>(&(*segments)[1]);
  if (name == nullptr) return std::nullopt;
  return *name;
}

}  // namespace

std::vector<std::string> authored_object_names(const nlohmann::json& objects) {
  std::vector<std::string> names;
  if (!objects.is_array()) return names;
  for (const nlohmann::json& object : objects)
    if (const std::string* name = json_field_str_ptr(object, "name")) names.push_back(*name);
  return names;
}

WrittenNames::WrittenNames(std::span<const std::string> authored, const nlohmann::json& objects,
                           const nlohmann::json* components)
    : scene_(authored.begin(), authored.end()) {
  if (components != nullptr && components->is_object())
    for (const auto& [definition, written] : components->items()) {
      std::vector<std::string>& names = definitions_[definition];
      const nlohmann::json* members = json_member(written, "objects");
      if (members == nullptr || !members->is_array()) continue;
      for (const nlohmann::json& member : *members)
        // A name made from a parameter is the use's, not one the definition writes.
        if (const std::string* name = json_field_str_ptr(member, "name"); name != nullptr && name->find('$') == std::string::npos)
          names.push_back(*name);
    }
  if (!objects.is_array()) return;
  // A tab view the author named names its pages after itself.
  for (const nlohmann::json& object : objects) {
    if (!json_field_is_true(object, "__kav_tabview")) continue;
    const std::string* view = json_field_str_ptr(object, "name");
    const std::optional<std::int64_t> pages = json_field_i64(object, "page_count");
    if (view == nullptr || !pages || !scene_.contains(*view)) continue;
    const std::string name = *view;
    for (std::int64_t page = 0; page < std::min(*pages, kMostPages); ++page) scene_.insert(tab_page_name(name, page));
  }
}

std::vector<std::string> WrittenNames::reachable_from(std::string_view written_at) const {
  std::set<std::string, std::less<>> names = scene_;
  if (const std::optional<std::string> definition = definition_of(written_at))
    if (const auto found = definitions_.find(*definition); found != definitions_.end())
      names.insert(found->second.begin(), found->second.end());
  return {names.begin(), names.end()};
}

Diagnostic unknown_object_name(const DiagnosticCode& code, const std::string& path, std::string_view refusal,
                               std::string_view name, std::span<const std::string> names) {
  Diagnostic d = diagnostic_at_path(make_diagnostic(code, path + ": " + std::string(refusal) + " " + quote_name(name)), path);
  return with_names_meant(std::move(d), name, names, kObjectNamesMeant);
}

}  // namespace kav::frontend

namespace kav {

std::vector<std::string> NameReach::of_member(std::uint64_t object, std::string_view member) const {
  const std::vector<ObjectSource>& sources = front_end_.source_map;
  // A reference's value may come from elsewhere than its member: a use's argument.
  return of_path(object < sources.size() ? sources[object].origin.value(member) : std::string());
}

std::vector<std::string> NameReach::of_event(std::uint64_t object, std::uint64_t event) const {
  if (object <= UINT32_MAX && event <= UINT32_MAX) {
    const auto copied = front_end_.action_events.find({static_cast<std::uint32_t>(object), static_cast<std::uint32_t>(event)});
    if (copied != front_end_.action_events.end()) return of_path("$.actions[" + std::to_string(copied->second) + "]");
  }
  return of_member(object, "events");
}

std::vector<std::string> NameReach::of_path(std::string_view written_at) const {
  return front_end_.written_names.reachable_from(written_at);
}

std::string NameReach::written_object(std::uint64_t object) const {
  const std::vector<ObjectSource>& sources = front_end_.source_map;
  if (object < sources.size() && !sources[object].origin.at.empty()) return sources[object].origin.at;
  return frontend::object_path(object);
}

}  // namespace kav
