// Component expansion: every object with "use" is replaced by the named component's
// objects, with the use's arguments substituted into a copy of them. The first produced
// object takes the use's slot and its geometry and parent; the others are appended and keep
// their links to each other. Nested uses expand in later passes, at most eight deep, and
// the number of objects one scene may grow by is capped so that nesting cannot explode.
// A name a member gives is that use's own (use_names.h): a named use names its members from
// its own name ("card_lbl"), an unnamed one numbers a name the scene already holds ("lbl_2"),
// and the references of that use (a parent by name, a tab page, a page flow's pages, a
// glass's backdrop, a grid's cell template, an event's target) follow it, so no use reaches
// into another. The name a use gives its root is the author's own and is never changed. A grid
// or list whose component starts with the template it recycles stands beside that template,
// not inside it, where the use places it; the template keeps its place in its row or cell.

#include "compiler/frontend/components.h"
#include "compiler/frontend/object_sources.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/component_params.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/frontend/use_links.h"
#include "compiler/frontend/use_names.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

using frontend::add_declared_names;
using frontend::for_each_link;
using frontend::link_event_indexes;
using frontend::link_produced;
using frontend::members_base;
using frontend::PassState;
using frontend::record_use_origins;
using frontend::recycles_root;
using frontend::report_components;
using frontend::NameKind;
using frontend::NameSets;
using frontend::quoted_list;

inline constexpr std::array<std::string_view, 5> kDefinitionKeys{"category", "description", "label",
                                                                 "objects", "params"};

inline constexpr std::array<std::string_view, 16> kInstanceKeys{
    "use",    "x",       "y",    "w",          "h",          "parent",        "parent_name", "name",
    "hidden", "dynamic", "grow", "margin", "margin_top", "margin_bottom", "margin_left", "margin_right"};

inline constexpr std::string_view kNoComponentsHint =
    "no component is defined: define it under the scene's \"components\", or name the components folder "
    "(--components-dir on the command line; in the editor daemon, a compile context written with one)";

// Instance keys that always reach the root; the others only when no parameter has their name.
inline constexpr std::array<std::string_view, 5> kAlwaysCopied{"x", "y", "name", "parent", "parent_name"};


void report_at_use(std::vector<Diagnostic>& diagnostics, std::string message, std::size_t position) {
  const std::string path = frontend::object_path(position) + ".use";
  diagnostics.push_back(diagnostic_at_property(
      diagnostic_with_path(make_diagnostic(kComponentsCode, std::move(message)), path),
      static_cast<std::uint32_t>(position), "use"));
}

/// One finding per member of a use that is neither a parameter of its component nor a member
/// every use takes, at that member, with the parameters listed and the one meant when a
/// parameter's name is close: a rename, unless the use gives that one too.
void report_unknown_arguments(std::vector<Diagnostic>& diagnostics, const nlohmann::json& use, std::size_t position,
                              const std::string& component, const std::vector<std::string>& unknown,
                              const std::vector<ComponentParam>& params) {
  std::vector<std::string_view> candidates;
  std::vector<std::string> names;
  for (const ComponentParam& param : params) {
    candidates.push_back(param.name);
    names.push_back(param.name);
  }
  const std::string declared = names.empty() ? std::string("it takes no parameters")
                                             : "its parameters: " + quoted_list(names);
  for (const std::string& key : unknown) {
    const std::string path = component_field_path(frontend::object_path(position), key);
    Diagnostic d = diagnostic_at_path(
        make_diagnostic(kComponentsCode, path + ": component " + quote_name(component) + " has no parameter " +
                                             quote_name(key) + " (" + declared + ")"),
        path);
    if (const std::optional<std::string_view> meant = suggest_name(key, candidates, {}))
      d = diagnostic_with_suggestion(
          std::move(d), use.contains(*meant)
                            ? suggestion_hint("`" + std::string(*meant) + "` is given too; keep one of the two")
                            : suggestion_replace("Rename to `" + std::string(*meant) + "`", *meant));
    diagnostics.push_back(std::move(d));
  }
}

template <typename Array>
bool contains_key(const Array& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The definition check of every component; the first finding ends the whole call.
bool check_definitions(const nlohmann::json& components, std::vector<Diagnostic>& diagnostics) {
  for (const auto& [name, definition] : components.items()) {
    const std::string path = component_field_path("$.components", name);
    if (!definition.is_object()) {
      component_param_diagnostic(diagnostics, path, "expected object");
      return false;
    }
    std::vector<std::string> unknown;
    for (const auto& [key, unused] : definition.items())
      if (!contains_key(kDefinitionKeys, key)) unknown.push_back(key);
    if (!unknown.empty()) {
      component_param_diagnostic(diagnostics, path, "unknown keys: " + quoted_list(unknown));
      return false;
    }
    const nlohmann::json* objects = json_member(definition, "objects");
    if (objects == nullptr || !objects->is_array() || objects->empty()) {
      component_param_diagnostic(diagnostics, path + ".objects", "must be a non-empty array");
      return false;
    }
  }
  return true;
}


struct UseContext {
  nlohmann::json& objects;
  const nlohmann::json& components;
  const nlohmann::json* styles;
  std::vector<Diagnostic>& diagnostics;
  /// The names each definition gives where it is written, read as the uses need them.
  frontend::DefinitionNames definitions{&components};
};

/// Gives the root the use's own members (its place, name, parent, ...) and returns their names.
/// A root that is a template the use's list or grid recycles keeps its place in its row or
/// cell (`in_cell`): the use's place moves the list or grid beside it (place_beside_root).
std::vector<std::string_view> place_root(nlohmann::json& root, const nlohmann::json& use,
                                         const std::vector<ComponentParam>& params, bool in_cell) {
  if (use.contains("parent") || use.contains("parent_name")) {
    root.erase("parent");
    root.erase("parent_name");
  }
  std::vector<std::string_view> copied;
  for (std::string_view key : kInstanceKeys) {
    if (key == "use" || (in_cell && (key == "x" || key == "y"))) continue;
    const nlohmann::json* value = json_member(use, key);
    if (value == nullptr) continue;
    const bool param_named = std::any_of(params.begin(), params.end(),
                                         [&](const ComponentParam& p) { return p.name == key; });
    if (contains_key(kAlwaysCopied, key) || !param_named) {
      root[std::string(key)] = *value;
      copied.push_back(key);
    }
  }
  return copied;
}


/// The reserved members a use made by a named use carries when it has no name of its own: the
/// name its members are named from, and where that name was written.
inline constexpr std::string_view kUsePrefixKey = "__kav_use_prefix";
inline constexpr std::string_view kUsePrefixAtKey = "__kav_use_prefix_at";

/// How a finding names the object that gives a name already: by its type or as a use.
std::string holder_label(const nlohmann::json& holder, std::string_view key) {
  const std::string* type = json_field_str_ptr(holder, "type");
  const std::string* name = json_field_str_ptr(holder, key);
  const std::string named = name != nullptr ? " " + quote_name(*name) : std::string();
  if (type != nullptr) return *type + named;
  return (holder.contains("use") ? "use" : "object") + named;
}

/// A name `use` made that the scene gives already is refused where the name it was made from was
/// written (`prefix_at`), with the object that gives it beside: the two would meet in every C
/// name made of it. The name is never changed to make room.
void report_clash(UseContext& ctx, const PassState& state, const frontend::NameClash& clash, const nlohmann::json& use,
                  const std::string& prefix_at) {
  const bool object = clash.kind == NameKind::Object;
  const std::string_view key = object ? "name" : "template";
  // The object that gives the name: one of the array's, or one queued in this pass.
  std::optional<std::pair<const nlohmann::json*, std::size_t>> holder;
  const auto gives = [&](const nlohmann::json& candidate) {
    NameSets names;
    add_declared_names(candidate, names);
    return names[static_cast<std::size_t>(clash.kind)].contains(clash.made);
  };
  for (std::size_t i = 0; i < ctx.objects.size() && !holder; ++i)
    if (gives(ctx.objects[i])) holder.emplace(&ctx.objects[i], i);
  for (std::size_t k = 0; k < state.queue.size() && !holder; ++k)
    if (gives(state.queue[k])) holder.emplace(&state.queue[k], state.count + k);

  const std::string* use_name = json_field_str_ptr(use, "name");
  const std::string component = quote_name(use["use"].get_ref<const std::string&>());
  const std::string by = use_name != nullptr ? "use " + quote_name(*use_name) + " of component " + component
                                             : "the use of component " + component + " inside a named use";
  const std::string what = object ? "name " : "template name ";
  const std::string given = holder ? "the " + what + "of " + holder_label(*holder->first, key) + " too"
                                   : "a " + what + "the screen gives already";
  Diagnostic d = diagnostic_at_path(
      make_diagnostic(kCNameCollisionCode, prefix_at + ": " + by + " makes the " + what + quote_name(clash.made) +
                                               " of " + quote_name(clash.written) + ", " + given +
                                               "; the two would meet in the generated C names"),
      prefix_at);
  d.suggestions.push_back(suggestion_hint(
      "Rename the use, or the object that has the name already, so that the two names differ"));
  if (holder) {
    const std::string at = frontend::recorded_origin(*holder->first, frontend::object_path(holder->second)).member(key);
    d.related.push_back(RelatedPlace{"the same name, given here", std::nullopt, at, {}});
  }
  ctx.diagnostics.push_back(std::move(d));
}

/// Gives the members of a use names of their own (use_names.h), and a use among them that has
/// no name the name its own members are named from; a name a named use makes that the scene
/// gives already is refused.
void name_members(UseContext& ctx, std::vector<nlohmann::json>& produced, const nlohmann::json& use,
                  std::size_t position, PassState& state) {
  const std::string* use_name = json_field_str_ptr(use, "name");
  const std::string* inherited = json_field_str_ptr(use, kUsePrefixKey);
  frontend::UseNaming naming;
  naming.definitions = &ctx.definitions;
  if (const std::string* written = json_field_str_ptr(produced[0], "name")) naming.written_root_name = *written;
  if (use_name != nullptr) naming.use_name = *use_name;
  if (const std::string* prefix = use_name != nullptr ? use_name : inherited) naming.prefix = *prefix;
  const std::string* inherited_at = json_field_str_ptr(use, kUsePrefixAtKey);
  // Where the name the members are named from was written: the use's own, or that of the
  // named use whose member it is. Only a prefix makes names that can clash.
  std::string prefix_at;
  if (naming.prefix)
    prefix_at = inherited_at != nullptr && use_name == nullptr
                    ? *inherited_at
                    : frontend::recorded_origin(use, frontend::object_path(position)).member("name");
  if (naming.prefix)
    for (nlohmann::json& object : produced)
      if (object.contains("use") && !object.contains("name")) {
        object[std::string(kUsePrefixKey)] = *naming.prefix;
        object[std::string(kUsePrefixAtKey)] = prefix_at;
      }
  const bool named = std::any_of(produced.begin(), produced.end(), [](nlohmann::json& object) {
    bool any = json_field_str_ptr(object, "name") != nullptr || json_field_str_ptr(object, "template") != nullptr;
    for_each_link(object, [&](NameKind, const nlohmann::json&) { any = true; });
    return any;
  });
  if (!named) return;
  if (!state.taken) {
    state.taken.emplace();
    for (const nlohmann::json& object : ctx.objects) add_declared_names(object, *state.taken);
    for (const nlohmann::json& object : state.queue) add_declared_names(object, *state.taken);
    if (!state.formers) state.formers = *state.taken;
  }
  for (const frontend::NameClash& clash : frontend::name_use_members(produced, naming, *state.taken, *state.formers))
    report_clash(ctx, state, clash, use, prefix_at);
}

/// Replaces the use at `position` by the component's objects; false (reported) when it cannot.
bool expand_use(UseContext& ctx, std::size_t position, PassState& state) {
  const nlohmann::json& use = ctx.objects[position];
  const std::string o = frontend::object_path(position);
  const nlohmann::json& use_name = use["use"];
  if (!use_name.is_string()) {
    report_components(ctx.diagnostics, o + ".use", "expected string");
    return false;
  }
  const std::string name = use_name.get<std::string>();
  auto found = ctx.components.find(name);
  if (found == ctx.components.end()) {
    std::vector<std::string> defined;
    for (const auto& [key, unused] : ctx.components.items()) defined.push_back(key);
    report_components(ctx.diagnostics, o + ".use",
                      "unknown component " + quote_name(name) + " (defined: " + quoted_list(defined) + ")");
    // Nothing defined at all most often means no components folder reached this compile:
    // the command line takes it from --components-dir, the daemon's compiles only from a
    // compile context.
    if (defined.empty())
      ctx.diagnostics.back() = diagnostic_with_suggestion(std::move(ctx.diagnostics.back()),
                                                          suggestion_hint(kNoComponentsHint));
    const std::vector<std::string_view> candidates(defined.begin(), defined.end());
    ctx.diagnostics.back() =
        with_names_offered(std::move(ctx.diagnostics.back()), names_meant(name, candidates, {}), {"component"});
    return false;
  }
  const nlohmann::json& definition = *found;
  const std::string p = component_field_path("$.components", name);
  for (const char* key : {"label", "description", "category"}) {
    const nlohmann::json* value = json_member(definition, key);
    if (value != nullptr && !value->is_string()) {
      component_param_diagnostic(ctx.diagnostics, p + "." + key, "expected string");
      return false;
    }
  }
  auto params = read_component_params(definition, p, ctx.diagnostics);
  if (!params) return false;

  std::vector<std::string> unknown;
  for (const auto& [key, unused] : use.items()) {
    if (contains_key(kInstanceKeys, key) || key.starts_with("__kav_")) continue;
    if (std::none_of(params->begin(), params->end(), [&](const ComponentParam& q) { return q.name == key; }))
      unknown.push_back(key);
  }
  if (!unknown.empty()) {
    report_unknown_arguments(ctx.diagnostics, use, position, name, unknown, *params);
    return false;
  }
  std::vector<std::string> missing;
  for (const ComponentParam& param : *params)
    if (!param.fallback && !use.contains(param.name)) missing.push_back(param.name);
  if (!missing.empty()) {
    report_components(ctx.diagnostics, o, "missing arguments: " + quoted_list(missing));
    return false;
  }
  for (const ComponentParam& param : *params) {
    const nlohmann::json* value = json_member(use, param.name);
    if (value == nullptr) continue;
    if (auto problem = check_param_value(param, *value)) {
      const std::string a = component_field_path(o, param.name);
      component_param_diagnostic(ctx.diagnostics, a, *problem);
      ctx.diagnostics.back() = diagnostic_at_property(std::move(ctx.diagnostics.back()),
                                                      static_cast<std::uint32_t>(position), param.name);
      return false;
    }
  }

  nlohmann::json arguments = nlohmann::json::object();
  for (const ComponentParam& param : *params) {
    const nlohmann::json* value = json_member(use, param.name);
    arguments[param.name] = value != nullptr ? *value : *param.fallback;
  }
  const nlohmann::json& authored = definition["objects"];
  std::vector<nlohmann::json> produced;
  produced.reserve(authored.size());
  for (const nlohmann::json& object : authored) produced.push_back(component_param_substitute(object, arguments));
  for (std::size_t j = 0; j < produced.size(); ++j) {
    if (!produced[j].is_object()) {
      report_at_use(ctx.diagnostics, o + ": component " + quote_name(name) + " objects[" +
                                         std::to_string(j) + "] must be a widget object", position);
      return false;
    }
    if (state.single && produced[j].contains("use")) {
      report_at_use(ctx.diagnostics, o + ": component " + quote_name(name) + " objects[" +
                                         std::to_string(j) +
                                         "] must be a widget object, not a nested component use",
                    position);
      return false;
    }
  }
  // Nested uses could otherwise multiply the array at every level.
  if (state.added + produced.size() - 1 > kComponentObjectLimit) {
    report_at_use(ctx.diagnostics,
                  o + ".use: component expansion would add more than " +
                      std::to_string(kComponentObjectLimit) +
                      " objects to the scene; check for deeply nested or repeated component uses",
                  position);
    state.over_limit = true;
    return false;
  }

  // The members are named before the root takes the use's own members: a parent the use
  // names is one of the scene's, never a member's.
  name_members(ctx, produced, use, position, state);
  const bool root_in_cell = std::any_of(produced.begin() + 1, produced.end(),
                                        [&](nlohmann::json& member) { return recycles_root(member, produced[0]); });
  const std::vector<std::string_view> use_members = place_root(produced[0], use, *params, root_in_cell);
  record_use_origins(produced, authored, use, position, name, *params, use_members);
  const bool nested = std::any_of(produced.begin(), produced.end(),
                                  [](const nlohmann::json& x) { return x.contains("use"); });
  if (state.first_pass && !nested) {
    const nlohmann::json produced_array(produced);
    check_component_fields(produced_array, ctx.styles, ctx.diagnostics);
  }
  link_event_indexes(produced, authored, position, members_base(state), name, state, ctx.diagnostics);
  link_produced(produced, use, position, name, state, ctx.diagnostics);

  state.added += produced.size() - 1;
  ctx.objects[position] = std::move(produced[0]);
  for (std::size_t j = 1; j < produced.size(); ++j) state.queue.push_back(std::move(produced[j]));
  state.changed = true;
  return true;
}

/// Takes, for a use expanded alone at `index`, the names a whole pass holds when it reaches
/// that use: those the scene gives once the uses before it have expanded. So the use names its
/// members as it does among the others ("bg_2" after another use of its component).
void take_names_before(UseContext& ctx, std::size_t index, PassState& state) {
  nlohmann::json earlier = ctx.objects;
  std::vector<Diagnostic> discarded;
  UseContext scratch{earlier, ctx.components, ctx.styles, discarded};
  PassState before;
  before.count = earlier.size();
  for (std::size_t position = 0; position < index && position < before.count; ++position)
    if (earlier[position].is_object() && earlier[position].contains("use")) expand_use(scratch, position, before);
  state.taken.emplace();
  for (const nlohmann::json& object : earlier) add_declared_names(object, *state.taken);
  for (const nlohmann::json& object : before.queue) add_declared_names(object, *state.taken);
  state.formers = before.formers ? *before.formers : *state.taken;
}

}  // namespace

void component_param_diagnostic(std::vector<Diagnostic>& diagnostics, const std::string& path,
                                std::string_view message) {
  diagnostics.push_back(diagnostic_with_path(
      make_diagnostic(kComponentsCode, path + ": " + std::string(message)), path));
}

void expand_components(nlohmann::json& objects, const nlohmann::json* components,
                       const nlohmann::json* styles, std::vector<Diagnostic>& diagnostics, bool single,
                       std::size_t index) {
  if (components != nullptr && !components->is_object()) {
    report_components(diagnostics, "$.components", "expected object");
    return;
  }
  if (!objects.is_array() || !frontend::any_component_use(objects)) return;
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& table = components != nullptr ? *components : empty;
  if (!check_definitions(table, diagnostics)) return;

  UseContext ctx{objects, table, styles, diagnostics};
  PassState state;
  state.single = single;
  for (std::uint32_t depth = 0;; ++depth) {
    if (single ? !(index < objects.size() && objects[index].is_object() && objects[index].contains("use"))
               : !frontend::any_component_use(objects))
      return;
    state.count = objects.size();
    state.queue.clear();
    state.taken.reset();
    if (single) take_names_before(ctx, index, state);
    state.changed = false;
    state.first_pass = depth == 0;
    state.depth = depth;
    const std::size_t first = single ? index : 0;
    const std::size_t last = single ? index + 1 : state.count;
    for (std::size_t position = first; position < last && !state.over_limit; ++position) {
      const nlohmann::json& object = objects[position];
      if (!object.is_object() || !object.contains("use") || state.refused.contains(position)) continue;
      // A use that did not expand keeps its place and its finding: a later pass, run for the
      // uses that did expand, must not report it again.
      if (!expand_use(ctx, position, state)) state.refused.insert(position);
    }
    for (nlohmann::json& object : state.queue) objects.push_back(std::move(object));
    if (state.over_limit || !state.changed || single) return;
    if (depth + 1 < kComponentNestingLimit) continue;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!objects[i].is_object() || !objects[i].contains("use") || state.refused.contains(i)) continue;
      report_at_use(diagnostics,
                    frontend::object_path(i) + ".use: component nesting exceeded maximum depth (" +
                        std::to_string(kComponentNestingLimit) +
                        "); check for cyclic component references",
                    i);
      return;
    }
    return;
  }
}

void check_component_uses(const nlohmann::json& document, const OptionalPath& file,
                          std::vector<Diagnostic>& diagnostics) {
  const nlohmann::json* objects = json_member(document, "objects");
  if (objects == nullptr || !objects->is_array() || !frontend::any_component_use(*objects)) return;
  nlohmann::json copy = *objects;
  std::vector<Diagnostic> found;
  expand_components(copy, json_member(document, "components"), json_member(document, "styles"), found);
  // Expansion has found what the uses and definitions wrote; a later pass, about objects the
  // author never wrote, has no place to report before its scene compiles.
  for (Diagnostic& d : found)
    if (d.path && (d.path->starts_with("$.components") || d.path->starts_with("$.styles") ||
                   d.path->starts_with("$.objects[")))
      diagnostics.push_back(diagnostic_with_file(std::move(d), file));
}

std::vector<UseMember> component_use_members(const nlohmann::json& document) {
  const nlohmann::json* objects = json_member(document, "objects");
  if (objects == nullptr || !objects->is_array() || !frontend::any_component_use(*objects)) return {};
  nlohmann::json expanded = *objects;
  std::vector<Diagnostic> discarded;
  expand_components(expanded, json_member(document, "components"), json_member(document, "styles"), discarded);
  std::vector<AuthoredOrigin> origins = frontend::build_object_origins(expanded, objects->size());
  std::vector<UseMember> members;
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    const nlohmann::json* source = json_member(expanded[i], "__kav_component_source");
    if (source == nullptr || !source->is_array() || source->empty() || !(*source)[0].is_number_unsigned()) continue;
    const auto use = (*source)[0].get<std::uint64_t>();
    if (use >= objects->size()) continue;
    members.push_back(UseMember{std::move(expanded[i]), std::move(origins[i]), static_cast<std::uint32_t>(use)});
  }
  return members;
}

nlohmann::json component_param_substitute(const nlohmann::json& value, const nlohmann::json& arguments) {
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& element : value) out.push_back(component_param_substitute(element, arguments));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, element] : value.items()) out[key] = component_param_substitute(element, arguments);
    return out;
  }
  if (!value.is_string()) return value;
  const auto& text = value.get_ref<const std::string&>();
  if (text.find('$') == std::string::npos) return value;
  if (text[0] == '$') {
    if (auto whole = arguments.find(text.substr(1)); whole != arguments.end()) return *whole;
    if (text.size() >= 3 && text[1] == '{' && text.back() == '}') {
      if (auto braced = arguments.find(text.substr(2, text.size() - 3)); braced != arguments.end())
        return *braced;
    }
  }
  // Longest names first, so "$wide" is replaced before "$w".
  std::vector<std::string> names;
  for (const auto& [key, unused] : arguments.items()) names.push_back(key);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out = text;
  for (const std::string& name : names) {
    const nlohmann::json& argument = arguments[name];
    const std::string replacement =
        argument.is_string() ? argument.get<std::string>() : write_json(argument, JsonStyle::Compact);
    out = replace_all(out, "${" + name + "}", replacement);
    out = replace_all(out, "$" + name, replacement);
  }
  return out;
}

std::optional<std::string> check_component_argument(const nlohmann::json& param,
                                                    const nlohmann::json& value) {
  ComponentParam record;
  if (param.is_object()) {
    record.type = json_field_str(param, "type");
    if (const nlohmann::json* options = json_member(param, "options"); options && options->is_array())
      for (const nlohmann::json& option : *options)
        if (option.is_string()) record.options.push_back(option.get<std::string>());
  }
  return check_param_value(record, value);
}

}  // namespace kav
