// The comparison of one inspected bundle with its declared entry: identity
// values, the set of scene ids, the set of members and their identities, the
// binds scenes must offer and the animation resources that must be present.
// Every difference is one finding; nothing here fails.

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/bundle_codes.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using nlohmann::json;

/// The findings of one bundle: every one names the declared bundle's path.
class Findings {
 public:
  Findings(json& list, std::string bundle) : list_(list), bundle_(std::move(bundle)) {}

  void add(const DiagnosticCode& code, std::string path, std::string message) {
    list_.push_back(json{{"bundle", bundle_}, {"code", code.code}, {"message", std::move(message)}, {"path", std::move(path)}});
  }

  /// One finding per expected key whose observed value is absent or differs.
  void check(const DiagnosticCode& code, const std::string& prefix, const json* observed, const json& expected) {
    // Only expected keys are visited, so extra observed values raise nothing. With no observed
    // object at all, each expected key is reported as observed null. An expected crc32 of 5 seen
    // as 6 under "/identity" gives the path "/identity/crc32" and "expected 5, observed 6".
    for (const auto& [key, want] : expected.items()) {
      const json* seen = observed ? json_member(*observed, key) : nullptr;
      if (seen && json_equal(*seen, want)) continue;
      add(code, prefix + "/" + key,
          "expected " + write_json(want, JsonStyle::Compact) + ", observed " +
              (seen ? write_json(*seen, JsonStyle::Compact) : std::string("null")));
    }
  }

 private:
  // Borrowed from the caller, who must keep it alive. It is only appended to, so one list can
  // collect the findings of several bundles.
  json& list_;
  std::string bundle_;
};

// Leaves the key out when nothing was declared, so that check() does not compare it. Storing a
// null instead would turn an undeclared value into an expectation.
template <typename T>
void put_if(json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = *value;
}

// The set yields its ids in ascending order, so the text is stable: ids 7 and 2 print as {2, 7},
// and no ids as {}. A length above 1 means something already follows the brace.
std::string set_literal(const std::set<std::uint64_t>& ids) {
  std::string out = "{";
  for (const std::uint64_t id : ids) out += (out.size() > 1 ? ", " : "") + std::to_string(id);
  return out + "}";
}

// Same scheme for kind and id pairs, ordered by kind first and by id within a kind.
std::string set_literal(const std::set<std::pair<std::string, std::uint64_t>>& pairs) {
  std::string out = "{";
  for (const auto& [kind, id] : pairs) {
    out += out.size() > 1 ? ", (" : "(";
    append_json_string(out, kind);
    out += ", " + std::to_string(id) + ")";
  }
  return out + "}";
}

// An expected item that is absent fails in both modes. Expected {1, 2} against observed {1, 2, 3}
// passes only when extras are allowed.
template <typename Set>
bool sets_pass(const Set& expected, const Set& observed, bool allow_extra) {
  if (!allow_extra) return expected == observed;
  for (const auto& item : expected)
    if (!observed.contains(item)) return false;
  return true;
}

/// The elements of an entry's array member, or none.
const json* array_of(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  // A value of another type counts as absent, so callers can iterate over any non-null result.
  return value && value->is_array() ? value : nullptr;
}

/// The first element whose unsigned member `key` equals `id`.
const json* find_by_id(const json* items, std::string_view key, std::uint64_t id) {
  if (items == nullptr) return nullptr;
  for (const json& item : *items)
    if (json_field_u64(item, key) == id) return &item;
  return nullptr;
}

}  // namespace

// Runs the sections one after another, none depending on another's outcome, so a single call can
// report differences in all of them. Parts that were not declared are not compared.
void compare_with_declared_bundle(json& list, const json& entry, const ExpectedBundle& declared) {
  Findings findings(list, display_path(declared.path));

  if (declared.identity) {
    const ReleaseIdentity& id = *declared.identity;
    json expected = json::object();
    put_if(expected, "bytes", id.bytes);
    put_if(expected, "content_id", id.content_id);
    put_if(expected, "crc32", id.crc32);
    put_if(expected, "target_profile_id", id.target_profile_id);
    put_if(expected, "version_major", id.version_major);
    put_if(expected, "version_minor", id.version_minor);
    findings.check(kBundleIdentity, "/identity", json_member(entry, "identity"), expected);
  }

  const json* scenes = array_of(entry, "scenes");
  // A declared but empty list is still a demand: without allow_extra_scenes, any observed scene is
  // then a difference. An undeclared list skips the check.
  if (declared.scenes) {
    // As sets, the order of the ids and any repeats do not matter.
    const std::set<std::uint64_t> expected(declared.scenes->begin(), declared.scenes->end());
    std::set<std::uint64_t> observed;
    if (scenes)
      for (const json& scene : *scenes)
        if (const std::optional<std::uint64_t> id = json_field_u64(scene, "id")) observed.insert(*id);
    if (!sets_pass(expected, observed, declared.allow_extra_scenes))
      findings.add(kBundleScenes, "/scenes",
                   std::string("expected ") + (declared.allow_extra_scenes ? "at least " : "exact ") + "scene IDs " +
                       set_literal(expected) + ", observed " + set_literal(observed));
  }

  if (declared.members) {
    const json* members = array_of(entry, "members");
    // Ids count separately within each kind, so an id identifies a member only together with its
    // kind.
    std::set<std::pair<std::string, std::uint64_t>> expected;
    for (const ReleaseMember& member : *declared.members) expected.emplace(member.kind, member.id);
    std::set<std::pair<std::string, std::uint64_t>> observed;
    if (members)
      for (const json& member : *members) {
        const std::string* kind = json_field_str_ptr(member, "kind");
        const std::optional<std::uint64_t> id = json_field_u64(member, "id");
        // An element without both a kind and an id cannot be matched and is left out of the
        // observed set.
        if (kind && id) observed.emplace(*kind, *id);
      }
    if (!sets_pass(expected, observed, declared.allow_extra_members))
      findings.add(kBundleMembers, "/members",
                   std::string("expected ") + (declared.allow_extra_members ? "at least " : "exact ") + "members " +
                       set_literal(expected) + ", observed " + set_literal(observed));
    // Second pass, for the values of members that were found. One that is absent gets no finding
    // here, because the set comparison above has already reported it.
    for (const ReleaseMember& member : *declared.members) {
      if (!members) break;
      for (const json& found : *members) {
        if (!json_field_str_is(found, "kind", member.kind) || json_field_u64(found, "id") != member.id) continue;
        json want = json::object();
        put_if(want, "content_id", member.content_id);
        put_if(want, "name_hash", member.name_hash);
        findings.check(kBundleMembers, "/members/" + member.kind + ":" + std::to_string(member.id), &found, want);
        break;
      }
    }
  }

  for (const ReleaseBinding& binding : declared.bindings) {
    const std::string path =
        "/scenes/" + std::to_string(binding.scene_id) + "/bindings/" + std::to_string(binding.bind_id);
    // A null is carried through both lookups, so an absent scene list, scene or binding ends in
    // the same finding. Scene 3 with bind 12 is reported at /scenes/3/bindings/12.
    const json* scene = find_by_id(scenes, "id", binding.scene_id);
    const json* bind = scene ? find_by_id(array_of(*scene, "bindings"), "id", binding.bind_id) : nullptr;
    if (bind == nullptr) {
      findings.add(kBundleBinding, path, "required binding is missing");
    } else if (binding.bind_type) {
      // The type is compared only when one was declared; otherwise the presence of the binding is
      // enough.
      findings.check(kBundleBinding, path, bind, json{{"type", *binding.bind_type}});
    }
  }

  const json* resources = array_of(entry, "resources");
  for (const ReleaseAnimation& animation : declared.animations) {
    const std::string path =
        "/resources/" + std::to_string(animation.member_id) + ":" + std::to_string(animation.resource_id) + "/animation";
    // The resource id is matched together with its member id, so an equal id in another member
    // does not count.
    const json* resource = nullptr;
    if (resources)
      for (const json& item : *resources)
        if (json_field_u64(item, "member_id") == animation.member_id &&
            json_field_u64(item, "id") == animation.resource_id) {
          resource = &item;
          break;
        }
    if (resource == nullptr) {
      findings.add(kBundleAnimation, path, "required animation resource is missing");
      continue;
    }
    // This has to come before the report test below, which would otherwise call the resource no
    // animation at all. Here the check could not be made, so it gets a code of its own.
    if (json_field_str_is(*resource, "animation_metadata", "unavailable_for_oxa")) {
      findings.add(kBundleAnimationUnverified, path,
                   "resource exists as oxa_oxb; this inspector does not read its animation metadata, so the requested "
                   "animation check is unverified");
      continue;
    }
    const json* report = json_member(*resource, "animation");
    if (report == nullptr || !report->is_object()) {
      findings.add(kBundleAnimation, path, "resource exists but is not a compiled animation");
      continue;
    }
    // With none of these values declared the object stays empty and check() adds nothing: the
    // resource only had to exist and be a compiled animation.
    json want = json::object();
    put_if(want, "cycle_duration_ms", animation.cycle_duration_ms);
    put_if(want, "frame_count", animation.frame_count);
    put_if(want, "frame_intervals_ms", animation.frame_intervals_ms);
    put_if(want, "loop_count", animation.loop_count);
    findings.check(kBundleAnimation, path, report, want);
  }
}

}  // namespace kav
