// Origin records of the objects the front end writes. The records travel on the objects
// through every step (styles and layout copy whole objects), and are read once, at the end of
// the pass, into the origins that lowering's findings use too (findings_at_origins.h).

#include "compiler/frontend/origin_records.h"

#include <map>
#include <optional>
#include <utility>

#include "compiler/frontend/json_access.h"
#include "compiler/support/json_access.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {

std::string AuthoredOrigin::member(std::string_view name) const {
  if (const auto found = members.find(name); found != members.end()) return found->second;
  return component_field_path(defined.empty() ? at : defined, name);
}

std::string AuthoredOrigin::value(std::string_view name) const {
  if (const auto found = values.find(name); found != values.end()) return found->second;
  return member(name);
}

namespace frontend {

bool is_relative_origin_path(std::string_view path) { return path.starts_with('.') || path.starts_with('['); }

// The character after `base` must open a new step, so that ".width" does not count as within ".w",
// while ".w.min" and ".w[0]" do. The size test comes first and keeps the index inside `path`.
bool is_within_path(std::string_view path, std::string_view base) {
  return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '.' || path[base.size()] == '[');
}

std::optional<MemberStep> first_member_step(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  // The parser is given a whole path, so "$" is put in front here and taken off the formatted tail
  // below. For ".w.min" the segments are "w" and "min", and the tail goes from "$.min" to ".min".
  // Text that does not parse gives none, as an index does.
  const std::optional<std::vector<JsonPathSegment>> segments = parse_json_path("$" + std::string(rest));
  if (!segments || segments->empty()) return std::nullopt;
  const auto* member = std::get_if<std::string>(&segments->front());
  if (member == nullptr) return std::nullopt;
  const std::vector<JsonPathSegment> tail(segments->begin() + 1, segments->end());
  std::string tail_text = format_json_path(tail);
  tail_text.erase(0, 1);  // the "$"
  return MemberStep{*member, std::move(tail_text)};
}

std::optional<std::string> value_written_below(const AuthoredOrigin& origin, std::string_view rest) {
  // Keys that are plain member names are passed over; only those written as relative paths, such
  // as ".events[0].scene", can match. With entries for ".events[0]" and ".events[0].scene", the
  // rest ".events[0].scene" takes the second, and ".events[0].kind" takes the first with ".kind"
  // appended to its path.
  const std::pair<const std::string, std::string>* found = nullptr;
  for (const auto& entry : origin.values)
    if (is_relative_origin_path(entry.first) && is_within_path(rest, entry.first) &&
        (found == nullptr || entry.first.size() > found->first.size()))
      found = &entry;
  if (found == nullptr) return std::nullopt;
  return found->second + std::string(rest.substr(found->first.size()));
}

namespace {

// Callers check that `object` is a JSON object first, since the lookup by key below throws on an
// array or a string. A record that is not an object is replaced by an empty one.
nlohmann::json& origin_record(nlohmann::json& object) {
  auto found = object.find(frontend::kOriginKey);
  if (found == object.end() || !found->is_object())
    return object[std::string(frontend::kOriginKey)] = nlohmann::json::object();
  return *found;
}

/// `path` made absolute against `base` when it is relative; none when there is no base.
std::optional<std::string> resolved(std::string_view path, std::string_view base) {
  if (!is_relative_origin_path(path)) return std::string(path);
  if (base.empty()) return std::nullopt;
  return std::string(base) + std::string(path);
}

void read_paths(const nlohmann::json& record, std::string_view key,
                std::map<std::string, std::string, std::less<>>& into) {
  const nlohmann::json* paths = json_member(record, key);
  if (paths == nullptr || !paths->is_object()) return;
  for (const auto& [member, path] : paths->items())
    if (path.is_string()) into.insert_or_assign(member, path.get<std::string>());
}

/// The origins of the array, each computed once; a composite's part reads its composite's.
class OriginTable {
 public:
  // The states start as Open, the enumerator with value zero. `origins_` gets its full size here
  // and does not grow, so the references origin() returns stay valid while it recurses. The table
  // keeps a reference to `objects`, which has to outlive it.
  OriginTable(const nlohmann::json& objects, std::size_t authored_count)
      : objects_(objects), authored_count_(authored_count), origins_(objects.size()), state_(objects.size()) {}

  // Moves the results out, so it can be called only once per table.
  std::vector<AuthoredOrigin> take() {
    for (std::size_t k = 0; k < objects_.size(); ++k) (void)origin(k);
    return std::move(origins_);
  }

 private:
  enum class State { Open, Busy, Done };

  // Works depth first: an owned object asks for its owner's origin before its own, so owners may
  // stand before or after their parts in the array, and a part of a part takes what its owner
  // ended up with.
  const AuthoredOrigin& origin(std::size_t k) {
    if (state_[k] == State::Done) return origins_[k];
    if (state_[k] == State::Busy) return origins_[k];  // a cycle of owners: what is known so far
    // Set before the recursion, or owners that name each other would recurse without end.
    // `origins_[k]` is filled only at the end, so an object met while Busy yields a default origin
    // with an empty `at`.
    state_[k] = State::Busy;
    const nlohmann::json& object = objects_[k];
    const std::optional<std::uint64_t> written = frontend::written_index_of(object, k, authored_count_);
    const std::string own_place = written ? frontend::object_path(*written) : std::string();
    AuthoredOrigin result;
    const std::optional<std::uint64_t> owner = json_field_u64(object, "__kav_composite_owner");
    // An owner index past the end, or the object's own index, is ignored, and the object is then
    // read from its own record.
    if (owner && *owner < objects_.size() && *owner != k) {
      result = origin(static_cast<std::size_t>(*owner));
      const nlohmann::json* record = json_member(object, frontend::kOriginKey);
      if (record != nullptr) apply(*record, result);
    } else {
      result = frontend::recorded_origin(object, own_place);
      resolve_relative(result);
    }
    origins_[k] = std::move(result);
    state_[k] = State::Done;
    return origins_[k];
  }

  /// A part's own record over what it takes from its composite. A path relative to the
  /// composite names one of its members, read where that member's value was written.
  static void apply(const nlohmann::json& record, AuthoredOrigin& origin) {
    // A copy, because `origin` changes while the paths are read. With members "w" at ".h" and "h"
    // at ".w", the second lookup would otherwise see the entry the first one had just written.
    const AuthoredOrigin composite = origin;
    const auto absolute = [&](const std::string& path) -> std::optional<std::string> {
      if (!is_relative_origin_path(path)) return path;
      if (composite.at.empty()) return std::nullopt;
      // A part showing one element whose value a use's argument gave shows that argument.
      if (std::optional<std::string> below = value_written_below(composite, path)) return below;
      const std::optional<MemberStep> step = first_member_step(path);
      if (!step) return composite.at + path;
      return composite.value(step->member) + step->tail;
    };
    if (const std::string* at = json_field_str_ptr(record, "at")) {
      origin.at = *at;
      // `defined` is replaced together with `at`, by an empty string when the record has none.
      // member() prefers `defined` over `at`, so one left from the composite would hide the part's
      // new place.
      origin.defined = json_field_str_or(record, "defined", "");
    }
    if (const std::string* placed = json_field_str_ptr(record, "placed")) origin.placed = *placed;
    std::map<std::string, std::string, std::less<>> paths;
    read_paths(record, "members", paths);
    for (const auto& [member, path] : paths) {
      const std::optional<std::string> written = absolute(path);
      // A relative path with no composite place to stand on is skipped, which leaves the entry
      // inherited from the composite, if there is one.
      if (!written) continue;
      origin.members.insert_or_assign(member, *written);
      // value() looks in `values` first, so an inherited entry would hide the member path just
      // set. Values are read after members for this reason: a value the part itself records for
      // the same member is put in after the erase and stays.
      origin.values.erase(member);
    }
    paths.clear();
    read_paths(record, "values", paths);
    for (const auto& [member, path] : paths)
      if (const std::optional<std::string> written = absolute(path)) origin.values.insert_or_assign(member, *written);
  }

  /// The paths of an object's own record that are relative to it (a composite's replacement
  /// names the composite's members it shows) read, as a part's do, where that member's value
  /// was written.
  static void resolve_relative(AuthoredOrigin& origin) {
    const AuthoredOrigin written = origin;
    const auto absolute = [&](const std::string& path) -> std::optional<std::string> {
      if (!is_relative_origin_path(path)) return path;
      // The entries come straight from the record, so the one found may still be relative; it is
      // used only when it is absolute.
      if (std::optional<std::string> below = value_written_below(written, path);
          below && !is_relative_origin_path(*below))
        return below;
      const std::optional<MemberStep> step = first_member_step(path);
      // Guards against an entry that leads back to itself. With `at` "$.objects[4]" and member "w"
      // recorded at ".w", the value of "w" reads as ".w" again, so the path is put after `at`:
      // "$.objects[4].w". If "w" also has a value at "$.styles.big.w", that path is taken instead.
      if (!step || is_relative_origin_path(written.value(step->member))) return resolved(path, written.at);
      return written.value(step->member) + step->tail;
    };
    for (auto* paths : {&origin.members, &origin.values})
      for (auto it = paths->begin(); it != paths->end();) {
        std::optional<std::string> path = absolute(it->second);
        // No absolute path could be made, as when `at` is empty. The entry is dropped, so no
        // relative path remains in either map.
        if (!path) {
          it = paths->erase(it);
          continue;
        }
        it->second = std::move(*path);
        ++it;
      }
  }

  const nlohmann::json& objects_;
  std::size_t authored_count_;
  std::vector<AuthoredOrigin> origins_;
  std::vector<State> state_;
};

}  // namespace

void set_written_at(nlohmann::json& object, std::string at) {
  if (!object.is_object()) return;
  origin_record(object)["at"] = std::move(at);
}

void set_member_written_at(nlohmann::json& object, std::string_view member, std::string path) {
  if (!object.is_object()) return;
  nlohmann::json& record = origin_record(object);
  record["members"][std::string(member)] = std::move(path);
  // The new path covers key and value, so an earlier value path is dropped. To record both for one
  // member, call set_value_written_at after this.
  if (auto values = record.find("values"); values != record.end() && values->is_object())
    values->erase(std::string(member));
}

void set_value_written_at(nlohmann::json& object, std::string_view member, std::string path) {
  if (!object.is_object()) return;
  origin_record(object)["values"][std::string(member)] = std::move(path);
}

void set_placed_at(nlohmann::json& object, std::string path) {
  if (!object.is_object()) return;
  origin_record(object)["placed"] = std::move(path);
}

void set_defined_at(nlohmann::json& object, std::string path) {
  if (!object.is_object()) return;
  origin_record(object)["defined"] = std::move(path);
}

void copy_origin_record(const nlohmann::json& from, nlohmann::json& to) {
  if (!to.is_object()) return;
  // Copied out before the record of `to` is overwritten or erased below. Only "members" and
  // "values" are put back; its "at", "placed" and "defined" give way to those of `from`.
  nlohmann::json own = nlohmann::json::object();
  if (const nlohmann::json* record = json_member(to, kOriginKey); record != nullptr && record->is_object()) own = *record;
  if (const nlohmann::json* record = json_member(from, kOriginKey))
    to[std::string(kOriginKey)] = *record;
  else
    to.erase(std::string(kOriginKey));
  // What `to` says of its own members, relative to `from`, stands over what `from` says.
  for (const char* key : {"members", "values"}) {
    // "members" is replayed before "values", since setting a member erases its value path. A value
    // path from `from` thus goes when `to` recorded the member, while one `to` recorded itself is
    // set again in the second round.
    const nlohmann::json* paths = json_member(own, key);
    if (paths == nullptr || !paths->is_object()) continue;
    for (const auto& [member, path] : paths->items())
      if (path.is_string()) {
        if (std::string_view(key) == "members")
          set_member_written_at(to, member, path.get<std::string>());
        else
          set_value_written_at(to, member, path.get<std::string>());
      }
  }
}

AuthoredOrigin recorded_origin(const nlohmann::json& object, std::string_view fallback_at) {
  AuthoredOrigin origin;
  origin.at = std::string(fallback_at);
  const nlohmann::json* record = json_member(object, kOriginKey);
  if (record == nullptr || !record->is_object()) return origin;
  if (const std::string* at = json_field_str_ptr(*record, "at")) origin.at = *at;
  if (const std::string* placed = json_field_str_ptr(*record, "placed")) origin.placed = *placed;
  if (const std::string* defined = json_field_str_ptr(*record, "defined")) origin.defined = *defined;
  read_paths(*record, "members", origin.members);
  read_paths(*record, "values", origin.values);
  return origin;
}

std::optional<std::uint64_t> written_index_of(const nlohmann::json& object, std::size_t index,
                                              std::size_t authored_count) {
  // The recorded index wins over the position. With three authored objects, one at 5 that records
  // 0 gives 0, an unrecorded one at 2 gives 2, and an unrecorded one at 5 gives none.
  if (const std::optional<std::uint64_t> written = json_field_u64(object, kWrittenIndexKey)) return written;
  if (index < authored_count) return index;
  return std::nullopt;
}

std::vector<AuthoredOrigin> build_object_origins(const nlohmann::json& objects, std::size_t authored_count) {
  if (!objects.is_array()) return {};
  return OriginTable(objects, authored_count).take();
}

}  // namespace frontend
}  // namespace kav
