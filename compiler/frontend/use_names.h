#pragma once
// The names of one component use's members and the links between them: what a member names
// (a parent, a page, a backdrop, a template, an event's target) and how a use gives its members
// names of their own. Private to component expansion.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav::frontend {

/// Object names ("name") and template names ("template") are looked up apart.
enum class NameKind { Object, Template };

/// Every name of each kind, by its kind.
using NameSets = std::array<std::set<std::string, std::less<>>, 2>;

/// Calls `visit(kind, value)` for every string with which `object` names another object: its
/// parent by name, a page flow's pages, a glass's backdrop, a grid's or list's template, and in
/// its events the object an action aims at (`target_name`, except for a call, where it names
/// the callback; a text `target` of a navigation action). Every reading and rewriting of a
/// member's links goes through here.
void for_each_link(nlohmann::json& object, const std::function<void(NameKind, nlohmann::json&)>& visit);

/// Adds the names `object` gives to `into`: its own, its template's, and those of the pages a
/// tab view makes ("<name>_tab<i>").
void add_declared_names(const nlohmann::json& object, NameSets& into);

/// How one use names its members.
struct UseNaming {
  /// The name the definition gives its first object.
  std::optional<std::string> written_root_name;
  /// The name the use gives its root instead, if any.
  std::optional<std::string> use_name;
  /// What the members are named from: the use's name, or that of the named use whose member
  /// the use is; none for a use that stands in no named use.
  std::optional<std::string> prefix;
};

/// Gives the members of one use names of their own and keeps the links between them inside it.
/// With a prefix, each name a member gives is made from it ("card" and "reading" give
/// "card_reading"; a name of the compiler's own kind keeps its leading "__": "__card_x");
/// without one a member keeps its name unless the scene already holds it, and then gets it with
/// a number ("reading_2"). A page a member finds by its owner's name ("<name>_tab<i>") follows
/// that name. `taken` holds every name the scene gives outside this use's members, and gains
/// theirs.
void name_use_members(std::vector<nlohmann::json>& produced, const UseNaming& naming, NameSets& taken);

}  // namespace kav::frontend
