// Findings about the rewritten array placed at what the author wrote, through the origins
// the front end read from the objects' records (origin_records.h).

#include "compiler/frontend/findings_at_origins.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/json_access.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

/// The object index and member a place names: "$.objects[i].p" in the scene, or the member
/// after a definition's object or a style.
void set_place_fields(Diagnostic& d) {
  d.object_index.reset();
  std::size_t end = 0;
  if (const std::optional<std::uint64_t> index = object_path_index(*d.path, end);
      index && *index <= UINT32_MAX && d.path->starts_with("$.objects[")) {
    std::string path = *d.path;
    d = diagnostic_at_path(std::move(d), std::move(path));
    return;
  }
  const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(*d.path);
  d.property.reset();
  if (!segments) return;
  // $.components.<name>.objects[j].<member> and $.styles.<name>.<member>
  const auto name_at = [&](std::size_t i) -> const std::string* {
    return i < segments->size() ? std::get_if<std::string>(&(*segments)[i]) : nullptr;
  };
  const std::string* area = name_at(0);
  if (area != nullptr && *area == "components" && segments->size() > 4 && name_at(2) != nullptr &&
      *name_at(2) == "objects")
    if (const std::string* member = name_at(4)) d.property = *member;
  if (area != nullptr && *area == "styles")
    if (const std::string* member = name_at(2)) d.property = *member;
}

/// Where a finding about a whole object goes: where the object was written. A use's first
/// object stands where the use is, but the definition wrote it, and is at fault in every use;
/// unless the finding names a member the use gave it (its size, its place), or is about where
/// the object lands, which the use decides.
const std::string& whole_object_place(const AuthoredOrigin& origin, const Diagnostic& d, bool about_place) {
  if (origin.defined.empty() || about_place) return origin.at;
  if (d.property && frontend::is_within_path(origin.member(*d.property), origin.at)) return origin.at;
  return origin.defined;
}

/// How a message names an object the author wrote: a definition's member as "component
/// <name> objects[<j>]", anything else by its path.
std::string written_object(const std::string& at) {
  const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(at);
  if (segments && segments->size() == 4) {
    const auto* area = std::get_if<std::string>(&(*segments)[0]);
    const auto* name = std::get_if<std::string>(&(*segments)[1]);
    const auto* list = std::get_if<std::string>(&(*segments)[2]);
    const auto* member = std::get_if<std::uint64_t>(&(*segments)[3]);
    if (area != nullptr && *area == "components" && name != nullptr && list != nullptr && *list == "objects" &&
        member != nullptr)
      return "component " + *name + " objects[" + std::to_string(*member) + "]";
  }
  return at;
}

/// Each mention of the finding's old path, and else of its object, replaced in one pass: a
/// replacement is never read again, so a new place that happens to name the old object stays.
void replace_mentions(std::string& text, std::string_view old_path, std::string_view new_path,
                      std::string_view old_object, std::string_view new_object) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!old_path.empty() && text.compare(at, old_path.size(), old_path) == 0) {
      out.append(new_path);
      at += old_path.size();
    } else if (!old_object.empty() && text.compare(at, old_object.size(), old_object) == 0) {
      out.append(new_object);
      at += old_object.size();
    } else {
      out.push_back(text[at++]);
    }
  }
  text = std::move(out);
}

/// Where one finding about object `index` goes.
struct WrittenPlace {
  std::uint64_t index = 0;
  std::string rest;       ///< the place below the object, as the finding names it
  std::string target;     ///< where it goes
  std::string object_at;  ///< how the message names the object
  /// About where the whole object lands, which the use that places it decides.
  bool where_it_lands = false;
  /// About the whole of an object a definition wrote, told at that object of the definition.
  bool at_definition_object = false;
};

/// The object of a definition that `origin`'s object was made from; empty for one the author
/// wrote in the scene.
const std::string& definition_object(const AuthoredOrigin& origin) {
  static const std::string none;
  const std::string& written = origin.defined.empty() ? origin.at : origin.defined;
  return written.starts_with("$.components") ? written : none;
}

/// Where the use that placed `origin`'s object stands: the outermost, for a use written in a
/// definition.
const std::string& use_of(const AuthoredOrigin& origin) { return origin.placed.empty() ? origin.at : origin.placed; }

/// Where the value of `element` ("items[1]") of a member that shows, whole, a member the
/// definition of `origin`'s object wrote (a dropdown's items, its "options") came from: that
/// element of what the definition wrote, or the argument that gave it. None for anything else.
std::optional<std::string> element_of_written_member(const AuthoredOrigin& origin, const std::string& written,
                                                     std::string_view element) {
  const std::optional<frontend::MemberStep> step = frontend::first_member_step("." + std::string(element));
  if (!step || !step->tail.starts_with('[')) return std::nullopt;
  const std::string shown = origin.value(step->member);
  if (shown.size() <= written.size() || !frontend::is_within_path(shown, written)) return std::nullopt;
  const std::string below = shown.substr(written.size()) + step->tail;
  if (std::optional<std::string> given = frontend::value_written_below(origin, below)) return given;
  return shown + step->tail;
}

/// Where a use gave the value of the first member the finding depends on that its object's
/// definition did not write: the use's argument or own member, or a parameter's default. An
/// element of a member ("items[1]") was given where that element's text was.
std::optional<std::string> given_by_use(const AuthoredOrigin& origin, const Diagnostic& d) {
  const std::string& written = definition_object(origin);
  if (written.empty()) return std::nullopt;
  for (const std::string& member : d.depends_on) {
    std::string from = origin.value(member);
    if (std::optional<std::string> element = frontend::value_written_below(origin, "." + member))
      from = std::move(*element);
    else if (std::optional<std::string> shown = element_of_written_member(origin, written, member))
      from = std::move(*shown);
    if (!frontend::is_within_path(from, written)) return from;
  }
  return std::nullopt;
}

/// The places a use's arguments gave the texts of, below `target`, a member the definition of
/// `origin`'s object wrote in part ("options": ["1", "$c"]).
std::vector<std::string> given_below(const AuthoredOrigin& origin, const std::string& target) {
  const std::string& written = definition_object(origin);
  if (written.empty() || target.size() <= written.size() || !frontend::is_within_path(target, written)) return {};
  const std::string member = target.substr(written.size());
  std::vector<std::string> given;
  for (const auto& [place, from] : origin.values)
    if (frontend::is_relative_origin_path(place) && place != member && frontend::is_within_path(place, member) &&
        !frontend::is_within_path(from, written))
      given.push_back(from);
  return given;
}

std::optional<WrittenPlace> written_place(const Diagnostic& d, std::span<const ObjectSource> sources,
                                          bool about_place) {
  WrittenPlace place;
  std::optional<std::uint64_t> index;
  if (d.path) {
    std::size_t end = 0;
    if (!d.path->starts_with("$.objects[")) return std::nullopt;
    index = object_path_index(*d.path, end);
    if (index) place.rest = d.path->substr(end + 1);
  } else if (d.object_index) {
    index = *d.object_index;
    if (d.property) place.rest = component_field_path("", *d.property);
  }
  if (!index || *index >= sources.size()) return std::nullopt;
  place.index = *index;
  const AuthoredOrigin& origin = sources[*index].origin;
  if (origin.at.empty()) return std::nullopt;
  // How the message names the object: where it was written, or, in a finding about all of
  // it, where that finding goes.
  place.object_at = origin.at;
  // The name of a member a widget does not have was written where the member was; any other
  // finding is about its value, which an argument may have given.
  const bool about_name = d.code == kUnsupportedFieldCode.code;
  if (place.rest.empty() && !origin.placed.empty() && about_place) {
    place.where_it_lands = true;
    place.target = origin.placed;
  } else if (const std::optional<frontend::MemberStep> step = frontend::first_member_step(place.rest)) {
    const auto value = origin.values.find(step->member);
    if (!about_name && value != origin.values.end()) {
      place.target = value->second + step->tail;
    } else if (std::optional<std::string> below =
                   about_name ? std::nullopt : frontend::value_written_below(origin, place.rest)) {
      place.target = std::move(*below);
    } else if (const std::optional<std::string> given = about_name ? std::nullopt : given_by_use(origin, d)) {
      // The definition wrote the member, but a use gave what makes it wrong here.
      place.object_at = *given;
      place.target = *given;
    } else {
      place.target = origin.member(step->member) + step->tail;
    }
  } else if (const auto value = d.property && !about_name ? origin.values.find(*d.property) : origin.values.end();
             value != origin.values.end()) {
    // A finding about the whole object that names the member to change, whose value a use's
    // argument (or a parameter's default) gave: that value is what to change, in the uses
    // that pass it.
    place.object_at = value->second;
    place.target = value->second;
  } else if (const std::optional<std::string> given = about_name ? std::nullopt : given_by_use(origin, d)) {
    place.object_at = *given;
    place.target = *given;
  } else {
    place.object_at = whole_object_place(origin, d, about_place);
    place.target = place.object_at + place.rest;
    place.at_definition_object = place.target.starts_with("$.components");
  }
  return place;
}

/// The definition objects of which some made by uses got a finding of a code and others did
/// not: (code, definition object). Such a fault is not the definition's, which every use
/// shares, but that of the uses whose object got it. An object that got an error of another
/// code is not counted against it: its checks may have stopped before this one. The parts a
/// composite made are counted as the composite is: a use makes it once.
std::set<std::pair<std::string, std::string>> faults_of_some_uses(std::span<const Diagnostic> findings,
                                                                  std::span<const std::optional<WrittenPlace>> places,
                                                                  std::span<const ObjectSource> sources) {
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> made;
  for (std::uint64_t i = 0; i < sources.size(); ++i)
    if (const std::string& written = definition_object(sources[i].origin); !written.empty() && !sources[i].composite_part)
      made[written].push_back(i);
  std::map<std::uint64_t, std::set<std::string>> errors;
  std::map<std::pair<std::string, std::string>, std::set<std::uint64_t>> found;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    if (!places[k]) continue;
    if (findings[k].severity == Severity::Error) errors[places[k]->index].insert(findings[k].code);
    if (places[k]->at_definition_object) found[{findings[k].code, places[k]->target}].insert(places[k]->index);
  }
  const auto stopped_by_another = [&](std::uint64_t object, const std::string& code) {
    const auto of = errors.find(object);
    return of != errors.end() && std::any_of(of->second.begin(), of->second.end(),
                                             [&](const std::string& other) { return other != code; });
  };
  std::set<std::pair<std::string, std::string>> some;
  for (const auto& [key, objects] : found) {
    const auto peers = made.find(key.second);
    if (peers == made.end()) continue;
    const auto judged = std::count_if(peers->second.begin(), peers->second.end(), [&](std::uint64_t peer) {
      return objects.contains(peer) || !stopped_by_another(peer, key.first);
    });
    if (objects.size() < static_cast<std::size_t>(judged)) some.insert(key);
  }
  return some;
}

/// Tells a finding at the use that made its object: at `use`, each mention of `old_path` and
/// else of `old_object` naming the use, and naming `written`, the definition's object, as this
/// use makes it or places it. A replacement was written for the member the finding named; at
/// the use it would replace the whole use, so only its title stays.
void tell_at_use(Diagnostic& d, std::string_view old_path, std::string_view old_object, const std::string& use,
                 const std::string& written, bool made) {
  const std::optional<std::string> property = d.property;
  replace_mentions(d.message, old_path, use, old_object, use);
  if (written != use)
    d.message += " (" + written_object(written) + (made ? ", as this use makes it)" : ", where this use places it)");
  d.path = use;
  set_place_fields(d);
  d.property = property;
  d.range.reset();
  for (Suggestion& suggestion : d.suggestions) suggestion.replacement.reset();
}

/// A part that shows every text of a member (a dropdown's items, the characters its label
/// keeps) finds what the part showing one of them finds too. Where that one was given by a
/// use's argument, the finding is that argument's: the definition's texts are the same in
/// every use. So a finding at a member a definition wrote in part, which the same finding at
/// one of the arguments below it repeats, is that one.
void take_places_of_given_texts(std::span<const Diagnostic> findings, std::span<std::optional<WrittenPlace>> places,
                                std::span<const ObjectSource> sources) {
  std::set<std::tuple<std::string, std::string, std::string>> told;
  for (std::size_t k = 0; k < findings.size(); ++k)
    if (places[k]) told.emplace(findings[k].code, findings[k].message, places[k]->target);
  for (std::size_t k = 0; k < findings.size(); ++k) {
    if (!places[k]) continue;
    WrittenPlace& place = *places[k];
    for (const std::string& given : given_below(sources[place.index].origin, place.target)) {
      if (!told.contains({findings[k].code, findings[k].message, given})) continue;
      place.target = given;
      place.object_at = given;
      place.at_definition_object = false;
      break;
    }
  }
}

}  // namespace

void point_findings_at_origins(std::span<Diagnostic> findings, std::span<const ObjectSource> sources,
                               DiagnosticCodeTable placement, FindingsInHand in_hand) {
  const auto about_place = [&](const Diagnostic& d) {
    return std::any_of(placement.begin(), placement.end(),
                       [&](const DiagnosticCode* code) { return code->code == d.code; });
  };
  std::vector<std::optional<WrittenPlace>> places;
  places.reserve(findings.size());
  for (const Diagnostic& d : findings) places.push_back(written_place(d, sources, about_place(d)));
  take_places_of_given_texts(findings, places, sources);
  const std::set<std::pair<std::string, std::string>> of_some_uses =
      in_hand == FindingsInHand::EveryOfTheScene ? faults_of_some_uses(findings, places, sources)
                                                 : std::set<std::pair<std::string, std::string>>{};
  for (std::size_t k = 0; k < findings.size(); ++k) {
    if (!places[k]) continue;
    Diagnostic& d = findings[k];
    WrittenPlace& place = *places[k];
    const AuthoredOrigin& origin = sources[place.index].origin;
    const std::string here = frontend::object_path(place.index);
    const bool of_this_use = place.at_definition_object && of_some_uses.contains({d.code, place.target});
    if (place.where_it_lands || of_this_use) {
      // Where a whole object lands is the use's doing: each use places the definition's
      // members elsewhere, and the definition is at fault in none of them. Every member that
      // lands outside is one finding at the use, naming the member. So is a fault the object
      // has in some uses only: what the definition wrote is the same in all of them.
      const std::string& use = use_of(origin);
      const std::string& written = place.where_it_lands ? origin.at : definition_object(origin);
      tell_at_use(d, d.path.value_or(here), here, use, written, of_this_use);
      if (of_this_use) d.made_by_use = MadeByUse{definition_object(origin), use};
      continue;
    }
    if (place.target == here + place.rest) continue;
    const std::string old_path = d.path.value_or(here + place.rest);
    // An object the author wrote that stands elsewhere in the array (after the members of a use
    // written before it): the finding is its own, only its index follows it, and its range is
    // left to be placed.
    std::size_t end = 0;
    if (const std::optional<std::uint64_t> written = origin.at.starts_with("$.objects[")
                                                         ? object_path_index(origin.at, end)
                                                         : std::nullopt;
        written && *written <= UINT32_MAX && end + 1 == origin.at.size() && place.target == origin.at + place.rest) {
      replace_mentions(d.message, old_path, place.target, here, place.object_at);
      if (d.path) d.path = place.target;
      d.object_index = static_cast<std::uint32_t>(*written);
      d.range.reset();
      continue;
    }
    replace_mentions(d.message, old_path, place.target, here, place.object_at);
    // A style's member reaches every object of the style: the finding names the one it was on.
    if (place.target.starts_with("$.styles") && !origin.at.empty()) d.message += " (style of " + origin.at + ")";
    // What the definition wrote, as every use of this screen made it: another screen's uses
    // may not.
    if (const std::string& written = definition_object(origin);
        !written.empty() && frontend::is_within_path(place.target, written))
      d.made_by_use = MadeByUse{written, use_of(origin)};
    d.path = std::move(place.target);
    set_place_fields(d);
    d.range.reset();
  }
}

namespace {

/// The name of the component whose definition `written` ("$.components.<name>...") is in.
std::optional<std::string> component_of(const std::string& written) {
  const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path(written);
  if (!segments || segments->size() < 2) return std::nullopt;
  const auto* area = std::get_if<std::string>(&(*segments)[0]);
  const auto* name = std::get_if<std::string>(&(*segments)[1]);
  if (area == nullptr || *area != "components" || name == nullptr) return std::nullopt;
  return *name;
}

/// Whether `written`, what a definition wrote, is in a definition of the components folder,
/// which every screen shares, rather than one `screen` writes itself.
bool shared_definition(const ScreenFindings& screen, const std::string& written) {
  const std::optional<std::string> name = component_of(written);
  return name && !screen.own_definitions.contains(*name);
}

}  // namespace

void point_faults_of_some_screens_at_uses(std::span<const ScreenFindings> screens) {
  const auto told_at_definition = [&](std::size_t s, const Diagnostic& d) {
    return d.made_by_use && d.path && frontend::is_within_path(*d.path, d.made_by_use->definition) &&
           shared_definition(screens[s], d.made_by_use->definition);
  };
  // Of each screen that compiled, the uses that made each definition's object, those whose
  // object got each finding ((code, the definition's object) -> uses) and the codes it met.
  struct Uses {
    std::map<std::string, std::set<std::string>, std::less<>> made;
    std::map<std::pair<std::string, std::string>, std::set<std::string>> got;
    std::set<std::string, std::less<>> codes;
  };
  std::vector<std::optional<Uses>> uses(screens.size());
  for (std::size_t s = 0; s < screens.size(); ++s) {
    if (!screens[s].compiled) continue;  // its checks may have stopped before this one
    Uses& of = uses[s].emplace();
    for (const ObjectSource& source : screens[s].sources)
      if (const std::string& written = definition_object(source.origin);
          !written.empty() && shared_definition(screens[s], written))
        of.made[written].insert(use_of(source.origin));
    for (const Diagnostic& d : screens[s].findings) {
      of.codes.insert(d.code);
      if (d.made_by_use) of.got[{d.code, d.made_by_use->definition}].insert(d.made_by_use->use);
    }
  }
  // Whether another screen that compiled made `d`'s object of the definition without its
  // fault. A finding about the whole object is judged use by use. One about a member may be
  // told once for several objects (a font's missing glyph, at the first text that asks for
  // it): the other screen is judged only when it met no finding of that code at all.
  const auto spared_elsewhere = [&](std::size_t s, const Diagnostic& d) {
    const std::string& written = d.made_by_use->definition;
    for (std::size_t t = 0; t < screens.size(); ++t) {
      if (t == s || !uses[t]) continue;
      const auto made = uses[t]->made.find(written);
      if (made == uses[t]->made.end()) continue;
      if (*d.path != written) {
        if (!uses[t]->codes.contains(d.code)) return true;
        continue;
      }
      const auto got = uses[t]->got.find({d.code, written});
      if (got == uses[t]->got.end() ||
          !std::includes(got->second.begin(), got->second.end(), made->second.begin(), made->second.end()))
        return true;
    }
    return false;
  };
  for (std::size_t s = 0; s < screens.size(); ++s)
    for (Diagnostic& d : screens[s].findings) {
      if (!told_at_definition(s, d) || !spared_elsewhere(s, d)) continue;
      const MadeByUse by = *d.made_by_use;
      tell_at_use(d, *d.path, by.definition, by.use, by.definition, true);
    }
}

}  // namespace kav
