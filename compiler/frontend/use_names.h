#pragma once
// The names of one component use's members and the links between them: what a member names
// (a parent, a page, a backdrop, a template, an event's target), how a use gives its members
// names of their own, and the names a definition gives where it is written, which its own
// lookups reach. Private to the front end.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kav::frontend {

/// Object names ("name") and template names ("template") are looked up apart.
enum class NameKind { Object, Template };

/// Every name of each kind, by its kind.
using NameSets = std::array<std::set<std::string, std::less<>>, 2>;

/// The reserved member on a member a named use named: the names a lookup still leads to the
/// member by, an array. The name it would bear had its use no name, numbered in the order of
/// the uses ("lbl_2" of "c2_lbl"), which leads to it alone; the name its definition gives it
/// ("lbl"), which leads to the members of every use that named it so; and for the use's root,
/// the name the use's name took the place of ("evening_box" of the root "box" of the use
/// "evening").
inline constexpr std::string_view kFormerNamesKey = "__kav_former_names";

/// Calls `visit(kind, value)` for every string with which `object` names another object: its
/// parent by name, a page flow's pages, a glass's backdrop, a grid's or list's template, and in
/// its events the object an action aims at (`target_name`, except for a call, where it names
/// the callback; a text `target` of a navigation action). Every reading and rewriting of a
/// member's links goes through here.
void for_each_link(nlohmann::json& object, const std::function<void(NameKind, nlohmann::json&)>& visit);

/// Adds the names `object` gives to `into`: its own, its template's, and those of the pages a
/// tab view makes ("<name>_tab<i>").
void add_declared_names(const nlohmann::json& object, NameSets& into);

class DefinitionFrames;

/// The names each definition of a scene gives where it is written, each read once, when it is
/// first asked for: its members' names (not one made from a parameter), the pages of its tab
/// views and page flows, and the names of the members its own uses make, as that definition
/// names them ("badge" and "badge_title" for a use named "badge" whose component has a member
/// "title"). Borrows `components` (the scene's definitions, null for none).
class DefinitionNames {
 public:
  explicit DefinitionNames(const nlohmann::json* components);
  DefinitionNames(const DefinitionNames&) = delete;
  DefinitionNames& operator=(const DefinitionNames&) = delete;
  ~DefinitionNames();

  /// The object names of `definition`, in byte order; none for one that is not there.
  [[nodiscard]] std::vector<std::string> object_names(std::string_view definition) const;
  /// The names the members of the named uses of `definition` bore before those uses named
  /// them, each with the name it bears now, as kFormerNamesKey records them on a scene's.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> formerly(std::string_view definition) const;
  /// The frames read so far, for naming the uses of the scene.
  [[nodiscard]] DefinitionFrames& frames() const { return *frames_; }

 private:
  std::unique_ptr<DefinitionFrames> frames_;
};

/// How one use names its members.
struct UseNaming {
  /// The name the definition gives its first object.
  std::optional<std::string> written_root_name;
  /// The name the use gives its root instead, if any.
  std::optional<std::string> use_name;
  /// What the members are named from: the use's name, or that of the named use whose member
  /// the use is; none for a use that stands in no named use.
  std::optional<std::string> prefix;
  /// The scene's definitions, which the uses among the members name (null for none).
  const DefinitionNames* definitions = nullptr;
};

/// A name a use made that the scene gives something else already.
struct NameClash {
  NameKind kind = NameKind::Object;
  std::string made;     ///< the name made
  std::string written;  ///< the name it was made from, as the definition writes it
};

/// Gives the members of one use names of their own and keeps the links between them inside it.
/// With a prefix, each name a member gives is made from it ("card" and "reading" give
/// "card_reading"; a name of the compiler's own kind keeps its leading "__": "__card_x"), and a
/// made name the scene already gives is a clash, returned, never renamed; each member named so
/// records its former names (kFormerNamesKey), numbered against and added to `formers`. Without
/// one a member keeps its name unless the scene already holds it, and then gets it with a
/// number ("reading_2"). A page a member finds by its owner's name ("<name>_tab<i>") follows
/// that name, and a link to a name a use among the members will make (the definitions are
/// `naming.definitions`) follows the name that use is given, or the prefix it takes. `taken`
/// holds every name the scene gives outside this use's members, and gains theirs.
[[nodiscard]] std::vector<NameClash> name_use_members(std::vector<nlohmann::json>& produced, const UseNaming& naming,
                                                      NameSets& taken, NameSets& formers);

}  // namespace kav::frontend
