// The names of one use's members. A use is whole: every name its members give is its own, and
// every name they refer to follows it, so no use reaches into another. A named use names its
// members from its own name, so the application reaches them by that name whatever order the
// uses are written in; an unnamed use keeps a member's name and numbers one the scene already
// holds. Pages found by their owner's name ("<name>_tab<i>": a tab view's, a page flow's without
// a list of pages) keep that name when their owner is renamed.

#include "compiler/frontend/use_names.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/event_names.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav::frontend {
namespace {

struct LinkKey {
  std::string_view key;
  NameKind kind;
};

/// Members that name another object of the scene, as written on an object.
inline constexpr std::array kLinkKeys{LinkKey{"parent_name", NameKind::Object}, LinkKey{"backdrop", NameKind::Object},
                                      LinkKey{"cell_template", NameKind::Template},
                                      LinkKey{"row_template", NameKind::Template}};
/// Members that give an object its name.
inline constexpr std::array kNameKeys{LinkKey{"name", NameKind::Object}, LinkKey{"template", NameKind::Template}};

/// What a page's name adds to its owner's: "_tab<i>".
constexpr std::string_view kPageInfix = "_tab";

std::set<std::string, std::less<>>& names_of(NameSets& sets, NameKind kind) {
  return sets[static_cast<std::size_t>(kind)];
}

bool is_type(const nlohmann::json& object, std::string_view type) {
  const std::string* written = json_field_str_ptr(object, "type");
  return written != nullptr && *written == type;
}

/// How many pages a tab view makes: one per title.
std::size_t tab_count(const nlohmann::json& object) {
  const nlohmann::json* tabs = json_member(object, "tabs");
  if (tabs == nullptr || !tabs->is_array()) return 0;
  return static_cast<std::size_t>(std::count_if(tabs->begin(), tabs->end(), [](const nlohmann::json& t) { return t.is_string(); }));
}

/// What the names of the pages `object` (named `name`) finds by its name add to it: those a
/// tab view makes, one per title; for a page flow without a list of pages, those of the
/// `declared` names that are its name, "_tab" and a number.
std::vector<std::string> page_suffixes(const nlohmann::json& object, const std::string& name,
                                       const std::set<std::string, std::less<>>& declared) {
  std::vector<std::string> suffixes;
  if (is_type(object, "tabview")) {
    for (std::size_t i = 0; i < tab_count(object); ++i) suffixes.push_back(std::string(kPageInfix) + std::to_string(i));
    return suffixes;
  }
  const nlohmann::json* listed = json_member(object, "pages");
  if (!is_type(object, "page_flow") || (listed != nullptr && listed->is_array())) return suffixes;
  const std::string stem = name + std::string(kPageInfix);
  for (auto page = declared.lower_bound(stem); page != declared.end() && page->starts_with(stem); ++page) {
    const std::string_view number = std::string_view(*page).substr(stem.size());
    if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      suffixes.push_back(page->substr(name.size()));
  }
  return suffixes;
}

/// The name a member's `name` is given from `prefix`; one of the compiler's own kind keeps
/// its leading "__".
std::string named_from(const std::string& prefix, const std::string& name) {
  const bool own_kind = name.starts_with("__");
  const std::string_view rest = own_kind ? std::string_view(name).substr(2) : std::string_view(name);
  return (own_kind && !prefix.starts_with("__") ? "__" : "") + prefix + "_" + std::string(rest);
}

}  // namespace

void for_each_link(nlohmann::json& object, const std::function<void(NameKind, nlohmann::json&)>& visit) {
  for (const LinkKey& link : kLinkKeys)
    if (auto found = object.find(link.key); found != object.end() && found->is_string()) visit(link.kind, *found);
  if (auto pages = object.find("pages"); pages != object.end() && pages->is_array())
    for (nlohmann::json& page : *pages)
      if (page.is_string()) visit(NameKind::Object, page);
  auto events = object.find("events");
  if (events == object.end() || !events->is_array()) return;
  const std::string* callback = json_field_str_ptr(object, "callback");
  const std::string_view fallback = callback != nullptr && !callback->empty() ? "call" : "toggle";
  for (nlohmann::json& entry : *events) {
    if (!entry.is_object()) continue;
    const std::string* written = json_field_str_ptr(entry, "action");
    const std::string_view action = written != nullptr ? std::string_view(*written) : fallback;
    if (auto target = entry.find("target_name"); action != "call" && target != entry.end() && target->is_string())
      visit(NameKind::Object, *target);
    const auto row = find_named(kActionRows, action);
    if (auto target = entry.find("target");
        row != kActionRows.end() && row->family == ActionFamily::Navigation && target != entry.end() &&
        target->is_string() && !entry.contains("target_name"))
      visit(NameKind::Object, *target);
  }
}

void add_declared_names(const nlohmann::json& object, NameSets& into) {
  if (!object.is_object()) return;
  for (const LinkKey& name : kNameKeys)
    if (const std::string* value = json_field_str_ptr(object, name.key)) names_of(into, name.kind).insert(*value);
  const std::string* name = json_field_str_ptr(object, "name");
  if (name == nullptr || !is_type(object, "tabview")) return;
  for (std::size_t i = 0; i < tab_count(object); ++i)
    names_of(into, NameKind::Object).insert(*name + std::string(kPageInfix) + std::to_string(i));
}

void name_use_members(std::vector<nlohmann::json>& produced, const UseNaming& naming, NameSets& taken) {
  NameSets declared;
  for (const nlohmann::json& object : produced) add_declared_names(object, declared);
  // The pages each owner finds by its name, and every such page's name.
  std::map<std::string, std::vector<std::string>, std::less<>> pages;
  std::set<std::string, std::less<>> page_names;
  for (const nlohmann::json& object : produced) {
    const std::string* name = json_field_str_ptr(object, "name");
    if (name == nullptr || pages.contains(*name)) continue;
    std::vector<std::string> suffixes = page_suffixes(object, *name, names_of(declared, NameKind::Object));
    if (suffixes.empty()) continue;
    for (const std::string& suffix : suffixes) page_names.insert(*name + suffix);
    pages.emplace(*name, std::move(suffixes));
  }
  const auto pages_of = [&](NameKind kind, const std::string& name) -> std::span<const std::string> {
    const auto found = kind == NameKind::Object ? pages.find(name) : pages.end();
    return found == pages.end() ? std::span<const std::string>() : std::span<const std::string>(found->second);
  };

  std::array<std::map<std::string, std::string, std::less<>>, 2> renamed;
  NameSets given;
  // `from` is given the name `to`, and the pages it finds by its name follow.
  const auto give = [&](NameKind kind, const std::string& from, const std::string& to) {
    auto& map = renamed[static_cast<std::size_t>(kind)];
    if (from != to) map[from] = to;
    names_of(given, kind).insert(to);
    for (const std::string& suffix : pages_of(kind, from)) {
      if (from != to) map[from + suffix] = to + suffix;
      names_of(given, kind).insert(to + suffix);
    }
  };
  // The root carries the name the use gave it, and links to its written name follow.
  const std::string* root = naming.use_name && naming.written_root_name ? &*naming.written_root_name : nullptr;
  if (root != nullptr) give(NameKind::Object, *root, *naming.use_name);
  else if (naming.use_name) names_of(given, NameKind::Object).insert(*naming.use_name);

  for (const NameKind kind : {NameKind::Object, NameKind::Template}) {
    for (const std::string& name : names_of(declared, kind)) {
      if (kind == NameKind::Object && ((root != nullptr && name == *root) || page_names.contains(name))) continue;
      const std::span<const std::string> suffixes = pages_of(kind, name);
      // A name is free when the scene and this use give it to nothing else.
      const auto free = [&](const std::string& candidate) {
        if (names_of(taken, kind).contains(candidate) || names_of(given, kind).contains(candidate)) return false;
        if (!names_of(declared, kind).contains(candidate) || candidate == name) return true;
        return std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return candidate == name + s; });
      };
      const auto fits = [&](const std::string& candidate) {
        return free(candidate) &&
               std::all_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return free(candidate + s); });
      };
      const std::string base = naming.prefix ? named_from(*naming.prefix, name) : name;
      std::string chosen = base;
      for (std::size_t n = 2; !fits(chosen); ++n) chosen = base + "_" + std::to_string(n);
      give(kind, name, chosen);
    }
  }

  const auto rename = [&](NameKind kind, nlohmann::json& value) {
    const auto& map = renamed[static_cast<std::size_t>(kind)];
    if (auto to = map.find(value.get_ref<const std::string&>()); to != map.end()) value = to->second;
  };
  for (nlohmann::json& object : produced) {
    for (const LinkKey& name : kNameKeys)
      if (auto found = object.find(name.key); found != object.end() && found->is_string()) rename(name.kind, *found);
    for_each_link(object, rename);
  }
  for (const nlohmann::json& object : produced) add_declared_names(object, taken);
}

}  // namespace kav::frontend
