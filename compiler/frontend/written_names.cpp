// The names an unknown name's finding may offer: those the reference can reach, the scene's
// (written or made by a use) for a reference in the scene, and for one a definition writes
// the names that definition gives where it is written.

#include "compiler/frontend/written_names.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/composites/composites.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/object_sources.h"
#include "compiler/frontend/use_names.h"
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

/// A name an author may write: one that does not begin with "__", the compiler's own kind.
bool is_public_name(const std::string& name) { return !name.empty() && !name.starts_with("__"); }

}  // namespace

std::vector<std::string> authored_object_names(const nlohmann::json& objects) {
  std::vector<std::string> names;
  if (!objects.is_array()) return names;
  for (const nlohmann::json& object : objects)
    if (const std::string* name = json_field_str_ptr(object, "name")) names.push_back(*name);
  return names;
}

UseMadeNames use_made_names(const nlohmann::json& objects) {
  UseMadeNames made;
  if (!objects.is_array()) return made;
  for (const nlohmann::json& object : objects) {
    if (json_member(object, "__kav_component_source") == nullptr) continue;
    NameSets names;
    add_declared_names(object, names);
    for (const std::string& name : names[static_cast<std::size_t>(NameKind::Object)])
      if (is_public_name(name)) made.names.push_back(name);
    const nlohmann::json* former = json_member(object, kFormerNamesKey);
    const std::string* name = json_field_str_ptr(object, "name");
    if (former == nullptr || !former->is_array() || name == nullptr) continue;
    for (const nlohmann::json& was : *former)
      if (was.is_string()) made.formerly.emplace_back(was.get<std::string>(), *name);
  }
  return made;
}

WrittenNames::WrittenNames(std::span<const std::string> authored, UseMadeNames made, const nlohmann::json& objects,
                           const nlohmann::json* components) {
  std::set<std::string, std::less<>> scene(authored.begin(), authored.end());
  scene.insert(made.names.begin(), made.names.end());
  if (components != nullptr && components->is_object()) {
    const DefinitionNames definitions(components);
    for (const auto& [definition, written] : components->items()) {
      const nlohmann::json* members = json_member(written, "objects");
      if (members == nullptr || !members->is_array()) continue;
      definitions_[definition] = {definitions.object_names(definition), definitions.formerly(definition)};
      const std::string at = component_field_path("$.components", definition) + ".objects";
      for (std::size_t j = 0; j < members->size(); ++j)
        if (const std::string* name = json_field_str_ptr((*members)[j], "name"))
          member_names_[at + "[" + std::to_string(j) + "]"] = *name;
    }
  }
  // A tab view the author named names its pages after itself.
  if (objects.is_array())
    for (const nlohmann::json& object : objects) {
      if (!json_field_is_true(object, "__kav_tabview")) continue;
      const std::string* view = json_field_str_ptr(object, "name");
      const std::optional<std::int64_t> pages = json_field_i64(object, "page_count");
      if (view == nullptr || !pages || !scene.contains(*view)) continue;
      const std::string name = *view;
      for (std::int64_t page = 0; page < std::min(*pages, kMostPages); ++page) scene.insert(tab_page_name(name, page));
    }
  scene_.names.assign(scene.begin(), scene.end());
  scene_.formerly = std::move(made.formerly);
}

NamesInReach WrittenNames::reachable_from(std::string_view written_at) const {
  if (const std::optional<std::string> definition = definition_of(written_at))
    if (const auto found = definitions_.find(*definition); found != definitions_.end()) return found->second;
  return scene_;
}

const std::string* WrittenNames::definition_member_name(std::string_view written_at) const {
  const auto found = member_names_.find(written_at);
  return found != member_names_.end() ? &found->second : nullptr;
}

Diagnostic unknown_object_name(const DiagnosticCode& code, const std::string& path, std::string_view refusal,
                               std::string_view name, const NamesInReach& names) {
  Diagnostic d = diagnostic_at_path(make_diagnostic(code, path + ": " + std::string(refusal) + " " + quote_name(name)), path);
  return with_names_meant(std::move(d), name, names, kObjectNamesMeant);
}

}  // namespace kav::frontend

namespace kav {

NamesInReach NameReach::of_member(std::uint64_t object, std::string_view member) const {
  const std::vector<ObjectSource>& sources = front_end_.source_map;
  // A reference's value may come from elsewhere than its member: a use's argument.
  return of_path(object < sources.size() ? sources[object].origin.value(member) : std::string());
}

NamesInReach NameReach::of_member_among(std::uint64_t object, std::string_view member,
                                        std::span<const std::uint64_t> accepted,
                                        std::span<const nlohmann::json> objects) const {
  const std::vector<ObjectSource>& sources = front_end_.source_map;
  return of_path_among(object < sources.size() ? sources[object].origin.value(member) : std::string(), accepted,
                       objects);
}

NamesInReach NameReach::of_event_among(std::uint64_t object, std::uint64_t event,
                                       std::span<const std::uint64_t> accepted,
                                       std::span<const nlohmann::json> objects) const {
  return of_path_among(event_written_at(object, event), accepted, objects);
}

NamesInReach NameReach::of_path_among(std::string_view written_at, std::span<const std::uint64_t> accepted,
                                      std::span<const nlohmann::json> objects) const {
  // A rule that accepts every object of a name narrows nothing.
  std::set<std::string, std::less<>> every_name;
  std::set<std::string, std::less<>> accepted_names;
  for (const nlohmann::json& object : objects)
    if (const std::string* name = json_field_str_ptr(object, "name")) every_name.insert(*name);
  for (const std::uint64_t k : accepted)
    if (const std::string* name = k < objects.size() ? json_field_str_ptr(objects[k], "name") : nullptr)
      accepted_names.insert(*name);
  if (accepted_names == every_name) return of_path(written_at);

  const std::vector<ObjectSource>& sources = front_end_.source_map;
  const std::optional<std::string> definition = frontend::definition_of(written_at);
  // Each accepted object by the name the reference would write for it: in a definition, the
  // name that definition gives the member it was made from (a use's root was made from its
  // definition's first object, and from the use the definition writes, which names it);
  // anywhere else its own. A member of a use the definition holds has no name it writes here.
  std::set<std::string, std::less<>> named;
  for (const std::uint64_t k : accepted) {
    const std::string* name = nullptr;
    if (definition && k < sources.size()) {
      const AuthoredOrigin& origin = sources[k].origin;
      for (const std::string* made_from : {&origin.defined, &origin.at})
        if (name == nullptr && frontend::definition_of(*made_from) == definition)
          name = front_end_.written_names.definition_member_name(*made_from);
    } else if (k < objects.size()) {
      name = json_field_str_ptr(objects[k], "name");
    }
    if (name != nullptr) named.insert(*name);
  }
  return names_among(of_path(written_at), named);
}

NamesInReach NameReach::of_event(std::uint64_t object, std::uint64_t event) const {
  return of_path(event_written_at(object, event));
}

NamesInReach NameReach::of_path(std::string_view written_at) const {
  return front_end_.written_names.reachable_from(written_at);
}

bool NameReach::index_names_an_object(std::uint64_t object, std::uint64_t event, std::uint64_t index,
                                      std::uint64_t all) const {
  if (index >= all) return false;
  const std::string written_at = event_written_at(object, event);
  const bool in_scene = written_at.starts_with("$.") && !frontend::definition_of(written_at);
  const std::vector<std::uint32_t>& written = front_end_.written_places;
  return !in_scene || (index <= UINT32_MAX && std::binary_search(written.begin(), written.end(),
                                                                 static_cast<std::uint32_t>(index)));
}

// An entry copied from the scene's "actions" was written there; any other where the object's
// "events" were (a use's argument, when a parameter gave them).
std::string NameReach::event_written_at(std::uint64_t object, std::uint64_t event) const {
  if (object <= UINT32_MAX && event <= UINT32_MAX) {
    const auto copied = front_end_.action_events.find({static_cast<std::uint32_t>(object), static_cast<std::uint32_t>(event)});
    if (copied != front_end_.action_events.end()) return "$.actions[" + std::to_string(copied->second) + "]";
  }
  const std::vector<ObjectSource>& sources = front_end_.source_map;
  return object < sources.size() ? sources[object].origin.value("events") : std::string();
}

std::string NameReach::written_object(std::uint64_t object) const {
  const std::vector<ObjectSource>& sources = front_end_.source_map;
  if (object < sources.size() && !sources[object].origin.at.empty()) return sources[object].origin.at;
  return frontend::object_path(object);
}

}  // namespace kav
