// The names of one use's members. A use is whole: every name its members give is its own, and
// every name they refer to follows it, so no use reaches into another. A named use names its
// members from its own name, so the application reaches them by that name whatever order the
// uses are written in, and a name so made that the scene already gives is a clash for the
// caller to refuse; an unnamed use keeps a member's name and numbers one the scene already
// holds. Names that follow another (a page found by its owner's name, "<name>_tab<i>", and
// the names a use makes from its own) keep following it when it is renamed. What a definition
// names where it is written is read by the same rules, for its own lookups.

#include "compiler/frontend/use_names.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/event_names.h"
#include "compiler/frontend/components.h"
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

/// What a page's name adds to its owner's, after the "_" every following name has: "tab<i>".
constexpr std::string_view kPageStem = "tab";

std::set<std::string, std::less<>>& names_of(NameSets& sets, NameKind kind) {
  return sets[static_cast<std::size_t>(kind)];
}
const std::set<std::string, std::less<>>& names_of(const NameSets& sets, NameKind kind) {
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

/// The name a member's `name` is given from `prefix`; one of the compiler's own kind keeps
/// its leading "__". A name that follows another is made from it the same way.
std::string named_from(const std::string& prefix, const std::string& name) {
  const bool own_kind = name.starts_with("__");
  const std::string_view rest = own_kind ? std::string_view(name).substr(2) : std::string_view(name);
  return (own_kind && !prefix.starts_with("__") ? "__" : "") + prefix + "_" + std::string(rest);
}

/// A name written as a parameter's value is the use's argument, not a name the definition gives.
bool made_from_parameter(const std::string& name) { return name.find('$') != std::string::npos; }

/// The name a definition gives its first object, if any.
const std::string* root_name(const nlohmann::json& definition) {
  const nlohmann::json* objects = json_member(definition, "objects");
  if (objects == nullptr || !objects->is_array() || objects->empty()) return nullptr;
  return json_field_str_ptr(objects->front(), "name");
}

/// The name a member bears had its use no name: its own, numbered past the names `formers`
/// holds, in the order of the uses.
std::string former_name(const std::string& name, NameSets& formers) {
  std::set<std::string, std::less<>>& held = names_of(formers, NameKind::Object);
  std::string former = name;
  for (std::size_t n = 2; held.contains(former); ++n) former = name + "_" + std::to_string(n);
  held.insert(former);
  return former;
}

}  // namespace

/// For each object name, what the names that follow it are made from (named_from).
using Followers = std::map<std::string, std::vector<std::string>, std::less<>>;

/// The names a list of objects gives where it is written, followers included, and which name
/// each follower follows.
struct NameFrame {
  NameSets names;
  Followers followers;
  /// The names the members of the named uses among the objects bore before their use named
  /// them, each with the name it bears now, as kFormerNamesKey records them on a scene's.
  std::vector<std::pair<std::string, std::string>> formerly;

  void formerly_named(const std::string& was, const std::string& now) {
    if (was == now) return;
    const std::pair<std::string, std::string> entry{was, now};
    if (std::find(formerly.begin(), formerly.end(), entry) == formerly.end()) formerly.push_back(entry);
  }

  void follow(const std::string& owner, const std::string& rest) {
    names_of(names, NameKind::Object).insert(named_from(owner, rest));
    followers[owner].push_back(rest);
  }
  [[nodiscard]] std::span<const std::string> rests_of(NameKind kind, const std::string& name) const {
    const auto found = kind == NameKind::Object ? followers.find(name) : followers.end();
    return found == followers.end() ? std::span<const std::string>() : std::span<const std::string>(found->second);
  }
  /// The names that follow `owner`.
  [[nodiscard]] std::set<std::string, std::less<>> following(const std::string& owner) const {
    std::set<std::string, std::less<>> out;
    for (const std::string& rest : rests_of(NameKind::Object, owner)) out.insert(named_from(owner, rest));
    return out;
  }
  /// Every name that follows another.
  [[nodiscard]] std::set<std::string, std::less<>> following() const {
    std::set<std::string, std::less<>> out;
    for (const auto& [owner, rests] : followers)
      for (const std::string& rest : rests) out.insert(named_from(owner, rest));
    return out;
  }
};

namespace {

/// The names `objects` give themselves: each object's own names, a tab view's pages, a page
/// flow's pages found by its name among the names given ("<name>_tab<i>" for a page flow that
/// lists none), and a use among them by its name alone.
NameFrame own_names(std::span<const nlohmann::json> objects) {
  NameFrame frame;
  for (const nlohmann::json& object : objects) {
    if (!object.is_object()) continue;
    for (const LinkKey& key : kNameKeys)
      if (const std::string* value = json_field_str_ptr(object, key.key); value != nullptr && !made_from_parameter(*value))
        names_of(frame.names, key.kind).insert(*value);
    const std::string* name = json_field_str_ptr(object, "name");
    if (name == nullptr || made_from_parameter(*name) || !is_type(object, "tabview")) continue;
    for (std::size_t i = 0; i < tab_count(object); ++i) frame.follow(*name, std::string(kPageStem) + std::to_string(i));
  }
  // A page flow without a list of pages finds them by its name, among all the names given.
  const std::set<std::string, std::less<>> given = names_of(frame.names, NameKind::Object);
  for (const nlohmann::json& object : objects) {
    const std::string* name = json_field_str_ptr(object, "name");
    const nlohmann::json* listed = json_member(object, "pages");
    if (name == nullptr || !is_type(object, "page_flow") || (listed != nullptr && listed->is_array()) ||
        frame.followers.contains(*name))
      continue;
    const std::string stem = named_from(*name, std::string(kPageStem));
    for (auto page = given.lower_bound(stem); page != given.end() && page->starts_with(stem); ++page) {
      const std::string_view number = std::string_view(*page).substr(stem.size());
      if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        frame.followers[*name].push_back(std::string(kPageStem) + std::string(number));
    }
  }
  return frame;
}

}  // namespace

/// The frames of a scene's definitions, each read once, when first asked for: the names a
/// definition's objects give themselves and the names the uses among them make.
class DefinitionFrames {
 public:
  explicit DefinitionFrames(const nlohmann::json* components) : components_(components) {}

  /// The frame of `definition`; an empty one for a definition that is not there, or that is
  /// being read already (a use of itself) or deeper than expansion goes.
  const NameFrame& of(const std::string& definition);
  /// The name `value` becomes when the use of `definition` named `written` (none: unnamed) is
  /// given the name `now`, or its members are named from `now` when it has no name of its own:
  /// none when `value` is no name that use makes.
  std::optional<std::string> follow_use(const std::string& definition, const std::optional<std::string>& written,
                                        const std::string& now, const std::string& value);

 private:
  void read_use(const nlohmann::json& use, const std::string& definition, NameFrame& frame, NameSets& formers);
  /// Whether a use of `definition` given a name makes from it the name named_from(<its name>,
  /// `rest`): every name of the definition but its root's, which the use's name takes, and
  /// what follows its root.
  bool makes(const std::string& definition, const std::string& rest);
  const std::string* root_of(const std::string& definition) const;

  const nlohmann::json* components_;
  std::map<std::string, NameFrame, std::less<>> read_;
  std::vector<std::string> open_;
  const NameFrame none_;
};

const std::string* DefinitionFrames::root_of(const std::string& definition) const {
  const nlohmann::json* written = components_ != nullptr ? json_member(*components_, definition) : nullptr;
  return written != nullptr ? root_name(*written) : nullptr;
}

const NameFrame& DefinitionFrames::of(const std::string& definition) {
  if (const auto found = read_.find(definition); found != read_.end()) return found->second;
  const nlohmann::json* written = components_ != nullptr ? json_member(*components_, definition) : nullptr;
  const nlohmann::json* objects = written != nullptr ? json_member(*written, "objects") : nullptr;
  if (objects == nullptr || !objects->is_array() || open_.size() >= kComponentNestingLimit ||
      std::find(open_.begin(), open_.end(), definition) != open_.end())
    return none_;
  const auto& array = objects->get_ref<const nlohmann::json::array_t&>();
  const std::span<const nlohmann::json> members(array.data(), array.size());
  NameFrame frame = own_names(members);
  // The names a member bore had its use no name are numbered past those the definition gives.
  NameSets formers = frame.names;
  open_.push_back(definition);
  for (const nlohmann::json& member : members)
    if (const std::string* use = json_field_str_ptr(member, "use")) read_use(member, *use, frame, formers);
  open_.pop_back();
  return read_.emplace(definition, std::move(frame)).first->second;
}

/// A use named `name` gives its root that name and makes every other name of its definition
/// from it; an unnamed one gives its definition's names as they are. The names a named use's
/// members bore before lead to the names they bear now, as a scene's uses record them
/// (name_use_members): the name as the definition writes it, the one it would bear had its use
/// no name, and for the root the name the use would have made of it ("c_panel" of the root
/// "panel" of the use "c").
void DefinitionFrames::read_use(const nlohmann::json& use, const std::string& definition, NameFrame& frame,
                                NameSets& formers) {
  const std::string* name = json_field_str_ptr(use, "name");
  if (name != nullptr && made_from_parameter(*name)) return;
  // However deep uses nest, no scene holds more names than expansion may add objects.
  if (names_of(frame.names, NameKind::Object).size() > kComponentObjectLimit) return;
  const NameFrame& inner = of(definition);
  if (name == nullptr) {
    for (const NameKind kind : {NameKind::Object, NameKind::Template})
      names_of(frame.names, kind).insert(names_of(inner.names, kind).begin(), names_of(inner.names, kind).end());
    for (const auto& [owner, rests] : inner.followers)
      frame.followers[owner].insert(frame.followers[owner].end(), rests.begin(), rests.end());
    for (const auto& [was, now] : inner.formerly) frame.formerly_named(was, now);
    return;
  }
  const std::string* root = root_of(definition);
  const std::set<std::string, std::less<>> root_pages = root != nullptr ? inner.following(*root) : std::set<std::string, std::less<>>();
  for (const std::string& made : names_of(inner.names, NameKind::Object))
    if (root == nullptr || (made != *root && !root_pages.contains(made))) frame.follow(*name, made);
  if (root != nullptr)
    for (const std::string& rest : inner.rests_of(NameKind::Object, *root)) frame.follow(*name, rest);
  // What each name of the definition is called in this use.
  const auto now = [&](const std::string& made) { return root != nullptr && made == *root ? *name : named_from(*name, made); };
  const std::set<std::string, std::less<>> pages = inner.following();
  for (const std::string& made : names_of(inner.names, NameKind::Object)) {
    if (pages.contains(made) || root_pages.contains(made)) continue;
    frame.formerly_named(former_name(made, formers), now(made));
    frame.formerly_named(made, now(made));
  }
  if (root != nullptr) frame.formerly_named(named_from(*name, *root), *name);
  for (const auto& [was, is] : inner.formerly) frame.formerly_named(was, now(is));
}

bool DefinitionFrames::makes(const std::string& definition, const std::string& rest) {
  const NameFrame& frame = of(definition);
  const std::string* root = root_of(definition);
  if (root == nullptr) return names_of(frame.names, NameKind::Object).contains(rest);
  const std::span<const std::string> pages = frame.rests_of(NameKind::Object, *root);
  if (std::find(pages.begin(), pages.end(), rest) != pages.end()) return true;
  return rest != *root && names_of(frame.names, NameKind::Object).contains(rest) && !frame.following(*root).contains(rest);
}

std::optional<std::string> DefinitionFrames::follow_use(const std::string& definition,
                                                        const std::optional<std::string>& written,
                                                        const std::string& now, const std::string& value) {
  if (!written) {
    if (!names_of(of(definition).names, NameKind::Object).contains(value)) return std::nullopt;
    return named_from(now, value);
  }
  // The rests `value` may be made of: named_from is undone both ways a "__" may go.
  std::vector<std::string> rests;
  for (const std::string& lead : {std::string(), std::string("__")})
    if (value.starts_with(lead + *written + "_")) {
      const std::string rest = value.substr(lead.size() + written->size() + 1);
      rests.push_back(rest);
      rests.push_back("__" + rest);
    }
  for (const std::string& rest : rests)
    if (named_from(*written, rest) == value && makes(definition, rest)) return named_from(now, rest);
  return std::nullopt;
}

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
    names_of(into, NameKind::Object).insert(named_from(*name, std::string(kPageStem) + std::to_string(i)));
}

DefinitionNames::DefinitionNames(const nlohmann::json* components)
    : frames_(std::make_unique<DefinitionFrames>(components != nullptr && components->is_object() ? components : nullptr)) {}
DefinitionNames::~DefinitionNames() = default;

std::vector<std::string> DefinitionNames::object_names(std::string_view definition) const {
  const auto& names = names_of(frames_->of(std::string(definition)).names, NameKind::Object);
  return {names.begin(), names.end()};
}

std::vector<std::pair<std::string, std::string>> DefinitionNames::formerly(std::string_view definition) const {
  return frames_->of(std::string(definition)).formerly;
}

std::vector<NameClash> name_use_members(std::vector<nlohmann::json>& produced, const UseNaming& naming,
                                        NameSets& taken, NameSets& formers) {
  const NameFrame frame = own_names(produced);
  const std::set<std::string, std::less<>> following = frame.following();

  std::array<std::map<std::string, std::string, std::less<>>, 2> renamed;
  NameSets given;
  std::vector<NameClash> clashes;
  // `from` is given the name `to`; a made name the scene gives already is a clash.
  const auto give = [&](NameKind kind, const std::string& from, const std::string& to, bool made) {
    if (from != to) renamed[static_cast<std::size_t>(kind)][from] = to;
    names_of(given, kind).insert(to);
    if (made && names_of(taken, kind).contains(to)) clashes.push_back({kind, to, from});
  };
  // `from` and the names that follow it are given the name `to` and theirs.
  const auto give_with_followers = [&](NameKind kind, const std::string& from, const std::string& to, bool made) {
    give(kind, from, to, made);
    for (const std::string& rest : frame.rests_of(kind, from)) give(kind, named_from(from, rest), named_from(to, rest), true);
  };

  if (naming.prefix) {
    // The root carries the name the use gave it, the author's own, and what follows its
    // written name follows the use's; every other name is made from the prefix.
    const std::string* root = naming.use_name && naming.written_root_name ? &*naming.written_root_name : nullptr;
    if (root != nullptr) give_with_followers(NameKind::Object, *root, *naming.use_name, false);
    else if (naming.use_name) names_of(given, NameKind::Object).insert(*naming.use_name);
    const std::set<std::string, std::less<>> root_pages = root != nullptr ? frame.following(*root) : std::set<std::string, std::less<>>();
    for (const NameKind kind : {NameKind::Object, NameKind::Template})
      for (const std::string& name : names_of(frame.names, kind))
        if (kind == NameKind::Template || root == nullptr || (name != *root && !root_pages.contains(name)))
          give(kind, name, named_from(*naming.prefix, name), true);
  } else {
    for (const NameKind kind : {NameKind::Object, NameKind::Template}) {
      for (const std::string& name : names_of(frame.names, kind)) {
        if (kind == NameKind::Object && following.contains(name)) continue;
        const std::span<const std::string> rests = frame.rests_of(kind, name);
        // A name is free when the scene and this use give it to nothing else.
        const auto free = [&](const std::string& candidate) {
          if (names_of(taken, kind).contains(candidate) || names_of(given, kind).contains(candidate)) return false;
          if (!names_of(frame.names, kind).contains(candidate) || candidate == name) return true;
          return std::any_of(rests.begin(), rests.end(), [&](const std::string& r) { return candidate == named_from(name, r); });
        };
        const auto fits = [&](const std::string& candidate) {
          return free(candidate) &&
                 std::all_of(rests.begin(), rests.end(), [&](const std::string& r) { return free(named_from(candidate, r)); });
        };
        std::string chosen = name;
        for (std::size_t n = 2; !fits(chosen); ++n) chosen = name + "_" + std::to_string(n);
        give_with_followers(kind, name, chosen, false);
      }
    }
  }

  // The uses among the members, as the definition writes them: a link to a name one of them
  // makes follows that use's name, or the prefix an unnamed one takes.
  struct Inner {
    std::string definition;
    std::optional<std::string> written;
  };
  std::vector<Inner> inner;
  for (const nlohmann::json& object : produced)
    if (const std::string* use = json_field_str_ptr(object, "use")) {
      const std::string* name = json_field_str_ptr(object, "name");
      if (name != nullptr || naming.prefix) inner.push_back({*use, name != nullptr ? std::optional(*name) : std::nullopt});
    }
  const auto rename = [&](NameKind kind, nlohmann::json& value) {
    const std::string& written = value.get_ref<const std::string&>();
    const auto& map = renamed[static_cast<std::size_t>(kind)];
    if (auto to = map.find(written); to != map.end()) {
      value = to->second;
      return;
    }
    if (kind != NameKind::Object || naming.definitions == nullptr || names_of(frame.names, kind).contains(written)) return;
    for (const Inner& use : inner) {
      const auto now = use.written ? map.find(*use.written) : map.end();
      const std::string& name = use.written ? (now != map.end() ? now->second : *use.written) : *naming.prefix;
      if (use.written && name == *use.written) continue;
      if (std::optional<std::string> to = naming.definitions->frames().follow_use(use.definition, use.written, name, written)) {
        value = std::move(*to);
        return;
      }
    }
  };
  for (std::size_t j = 0; j < produced.size(); ++j) {
    nlohmann::json& object = produced[j];
    // What a member named from the prefix, or the root named by the use, was called before
    // uses named their members.
    const std::string* written = json_field_str_ptr(object, "name");
    std::vector<std::string> former;
    if (naming.prefix && written != nullptr && !object.contains("use")) {
      former = {former_name(*written, formers), *written};
      if (j == 0 && naming.use_name) former.push_back(named_from(*naming.use_name, *written));
    }
    for (const LinkKey& name : kNameKeys)
      if (auto found = object.find(name.key); found != object.end() && found->is_string()) {
        const auto& map = renamed[static_cast<std::size_t>(name.kind)];
        if (auto to = map.find(found->get_ref<const std::string&>()); to != map.end()) *found = to->second;
      }
    for_each_link(object, rename);
    nlohmann::json formerly = nlohmann::json::array();
    for (const std::string& name : former)
      if (object["name"] != name && std::find(formerly.begin(), formerly.end(), name) == formerly.end())
        formerly.push_back(name);
    if (!formerly.empty()) object[std::string(kFormerNamesKey)] = std::move(formerly);
  }
  for (const NameKind kind : {NameKind::Object, NameKind::Template}) {
    names_of(taken, kind).insert(names_of(given, kind).begin(), names_of(given, kind).end());
    if (!naming.prefix) names_of(formers, kind).insert(names_of(given, kind).begin(), names_of(given, kind).end());
  }
  for (const nlohmann::json& object : produced) add_declared_names(object, taken);
  return clashes;
}

}  // namespace kav::frontend
