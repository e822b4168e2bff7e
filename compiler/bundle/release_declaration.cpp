// Release declarations: a JSON file that lists the bundles a release ships and
// what each must hold. The reader is strict (an unlisted, missing or repeated
// key is refused) and every record may also be written as an array of its
// values in declared order. Validation then resolves every bundle path, so
// declared and supplied bundles can be matched by path.

#include "compiler/bundle/bundle.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "compiler/support/json_record.h"
#include "compiler/support/path.h"

namespace kav {

// The record is built on the first call and reused after that. Listing order matters: it fixes the
// positions of the array form and the order of names in an unknown-key error. As no field is
// required, an empty object reads without error and is refused only later, in validate_entry.
JsonResult<void> read_json_field(JsonIn& in, ReleaseIdentity& out) {
  static const JsonRecord<ReleaseIdentity> record = JsonRecord<ReleaseIdentity>("struct Identity")
                                                        .optional("bytes", &ReleaseIdentity::bytes)
                                                        .optional("crc32", &ReleaseIdentity::crc32)
                                                        .optional("content_id", &ReleaseIdentity::content_id)
                                                        .optional("target_profile_id", &ReleaseIdentity::target_profile_id)
                                                        .optional("version_major", &ReleaseIdentity::version_major)
                                                        .optional("version_minor", &ReleaseIdentity::version_minor);
  return read_json_record(in, out, record);
}

// The kind stays plain text here, so a misspelt one still reads; validate_entry compares it with
// kMemberKinds and can then quote the offending value.
JsonResult<void> read_json_field(JsonIn& in, ReleaseMember& out) {
  static const JsonRecord<ReleaseMember> record = JsonRecord<ReleaseMember>("struct Member")
                                                      .required("kind", &ReleaseMember::kind)
                                                      .required("id", &ReleaseMember::id)
                                                      .optional("content_id", &ReleaseMember::content_id)
                                                      .optional("name_hash", &ReleaseMember::name_hash);
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, ReleaseBinding& out) {
  static const JsonRecord<ReleaseBinding> record = JsonRecord<ReleaseBinding>("struct Binding")
                                                       .required("scene_id", &ReleaseBinding::scene_id)
                                                       .required("bind_id", &ReleaseBinding::bind_id)
                                                       .optional("bind_type", &ReleaseBinding::bind_type);
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, ReleaseAnimation& out) {
  static const JsonRecord<ReleaseAnimation> record =
      JsonRecord<ReleaseAnimation>("struct Animation")
          .required("member_id", &ReleaseAnimation::member_id)
          .required("resource_id", &ReleaseAnimation::resource_id)
          .optional("frame_count", &ReleaseAnimation::frame_count)
          .optional("loop_count", &ReleaseAnimation::loop_count)
          .optional("cycle_duration_ms", &ReleaseAnimation::cycle_duration_ms)
          .optional("frame_intervals_ms", &ReleaseAnimation::frame_intervals_ms);
  return read_json_record(in, out, record);
}

// Optional and defaulted fields differ in two ways. An optional one accepts null but keeps its
// place in the array form; a defaulted one refuses null but may be left off the end. So
// ["a.kavb",null,null,false,null] is complete, because the three values after members are all
// defaulted. A new field added in the middle would shift the positions of existing arrays.
JsonResult<void> read_json_field(JsonIn& in, ExpectedBundle& out) {
  static const JsonRecord<ExpectedBundle> record =
      JsonRecord<ExpectedBundle>("struct ExpectedBundle")
          .required("path", &ExpectedBundle::path)
          .optional("identity", &ExpectedBundle::identity)
          .optional("scenes", &ExpectedBundle::scenes)
          .defaulted("allow_extra_scenes", &ExpectedBundle::allow_extra_scenes)
          .optional("members", &ExpectedBundle::members)
          .defaulted("allow_extra_members", &ExpectedBundle::allow_extra_members)
          .defaulted("bindings", &ExpectedBundle::bindings)
          .defaulted("animations", &ExpectedBundle::animations);
  return read_json_record(in, out, record);
}

// Any schema number that fits the field is read here; validate_release_declaration is what insists
// on 1.
JsonResult<void> read_json_field(JsonIn& in, Release& out) {
  static const JsonRecord<Release> record = JsonRecord<Release>("struct Release")
                                                .required("schema_version", &Release::schema_version)
                                                .required("bundles", &Release::bundles);
  return read_json_record(in, out, record);
}

namespace {

// Names are matched exactly, case included, so "KRB" is not a member kind.
constexpr std::string_view kMemberKinds[] = {"ksb", "krb", "kfb", "kmd", "requirements"};
constexpr std::string_view kBindTypes[] = {"i32", "text", "color", "visible", "resource"};

// Taking the table by reference lets the compiler deduce N, so a name added to a table is searched
// without changing a length anywhere.
template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&names)[N]) {
  for (std::string_view name : names)
    if (name == value) return true;
  return false;
}

/// A value as a quoted string literal, backslash escapes included.
std::string json_quoted(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::unexpected<Error> declaration_error(std::string text) { return fail(ErrorKind::InvalidInput, std::move(text)); }

/// Every duplicate check runs over its whole list before the value checks of that list.
template <typename T, typename Key>
bool has_duplicate(const std::vector<T>& items, Key key) {
  // The call to front() sits inside decltype and is never executed, so an empty list is fine here;
  // it only names the type of the key.
  std::set<decltype(key(items.front()))> seen;
  for (const T& item : items)
    if (!seen.insert(key(item)).second) return true;
  return false;
}

// Returns the first problem found, in the order identity, scenes, members, bindings, animations.
// The tests compare exact messages, so moving a check changes which error an entry with several
// problems reports.
Result<void> validate_entry(const ExpectedBundle& bundle) {
  if (bundle.identity) {
    const ReleaseIdentity& id = *bundle.identity;
    // The test is for presence, not for value: a crc32 of 0 counts as specified, while a crc32 of
    // null leaves the field empty and does not.
    if (!id.bytes && !id.crc32 && !id.content_id && !id.target_profile_id && !id.version_major && !id.version_minor)
      return declaration_error("identity must specify at least one field");
  }
  // An absent scene list and an empty one are different declarations, so the list is looked into
  // only when it was given.
  if (bundle.scenes && has_duplicate(*bundle.scenes, [](std::uint16_t id) { return id; }))
    return declaration_error("duplicate scene ID");
  // The flag loosens a list, so it needs one to loosen. An empty list is enough: "scenes":[] with
  // the flag set passes.
  if (bundle.allow_extra_scenes && !bundle.scenes) return declaration_error("allow_extra_scenes requires scenes");
  if (bundle.allow_extra_members && !bundle.members) return declaration_error("allow_extra_members requires members");
  if (bundle.members) {
    // Kind and id together form the key, so ksb 1 and kmd 1 can stand side by side, while krb 0
    // listed twice is refused.
    if (has_duplicate(*bundle.members, [](const ReleaseMember& m) { return std::pair(m.kind, m.id); }))
      return declaration_error("duplicate member");
    for (const ReleaseMember& member : *bundle.members)
      if (!is_one_of(member.kind, kMemberKinds)) return declaration_error("unknown member kind " + json_quoted(member.kind));
  }
  // The type is not part of the key: the same scene and bind id given twice with two different
  // types is still a duplicate.
  if (has_duplicate(bundle.bindings, [](const ReleaseBinding& b) { return std::pair(b.scene_id, b.bind_id); }))
    return declaration_error("duplicate binding");
  for (const ReleaseBinding& binding : bundle.bindings)
    if (binding.bind_type && !is_one_of(*binding.bind_type, kBindTypes))
      return declaration_error("unknown bind_type " + json_quoted(*binding.bind_type));
  if (has_duplicate(bundle.animations, [](const ReleaseAnimation& a) { return std::pair(a.member_id, a.resource_id); }))
    return declaration_error("duplicate animation");
  for (const ReleaseAnimation& animation : bundle.animations) {
    // An absent interval list is accepted. A list that is present must hold at least one interval
    // and no zero, so both [] and [100,0] are bad.
    const bool intervals_bad =
        animation.frame_intervals_ms &&
        (animation.frame_intervals_ms->empty() ||
         std::find(animation.frame_intervals_ms->begin(), animation.frame_intervals_ms->end(), 0) !=
             animation.frame_intervals_ms->end());
    // An empty optional never equals 0, so a count or duration that was left out passes and only a
    // written 0 is refused. The loop count is deliberately absent from this test: 0 is an accepted
    // value for it.
    if (animation.frame_count == 0 || animation.cycle_duration_ms == 0 || intervals_bad)
      return declaration_error("animation frame count and durations must be positive");
  }
  return {};
}

}  // namespace

JsonResult<Release> parse_release_declaration(std::string_view text) { return read_json_text_as<Release>(text); }

// Relative paths are taken from the working directory, and failing to get that directory is the
// only error this function returns.
Result<std::filesystem::path> resolve_bundle_path(const std::filesystem::path& path) {
  std::filesystem::path absolute = path;
  if (!path.is_absolute()) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(error_from_errno(ec.value()));
    absolute = join_path(cwd, path);
  }
  // A bundle that does not exist (yet) keeps its absolute form; it is no error here.
  std::error_code ec;
  // Canonical form needs the file to exist; it follows symbolic links and removes dot components,
  // so different spellings of one existing file end up equal.
  std::filesystem::path canonical = std::filesystem::canonical(absolute, ec);
  if (ec) return absolute;
  return canonical;
}

// Works on its own copy of the release, rewrites each path in place and returns that copy. Entries
// are handled one by one, path first and contents second, so an error in the first entry hides
// those in later ones; duplicate paths are looked for last.
Result<Release> validate_release_declaration(Release release, const std::filesystem::path& declaration_path) {
  if (release.schema_version != 1 || release.bundles.empty())
    return declaration_error("release declaration requires schema_version 1 and a nonempty bundles array");
  // A declaration path without a parent gives an empty base, and the bundle paths are then
  // resolved from the working directory alone.
  const std::filesystem::path base = path_parent(declaration_path).value_or(std::filesystem::path());
  for (ExpectedBundle& bundle : release.bundles) {
    // This has to come before the join: with a folder in front, an empty path could no longer be
    // told from a real one.
    if (bundle.path.empty()) return declaration_error("release bundle path must not be empty");
    auto resolved = resolve_bundle_path(base.empty() ? bundle.path : join_path(base, bundle.path));
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    bundle.path = std::move(*resolved);
    if (auto valid = validate_entry(bundle); !valid) return std::unexpected(std::move(valid.error()));
  }
  // Two paths count as the same when compare_paths gives 0, so the set follows that function and
  // not the path type's own ordering.
  const auto before = [](const std::filesystem::path& a, const std::filesystem::path& b) { return compare_paths(a, b) < 0; };
  std::set<std::filesystem::path, decltype(before)> seen(before);
  // Runs after the loop above because only resolved paths can be compared: "b.kavb" and "./b.kavb"
  // differ as written but name one bundle.
  for (const ExpectedBundle& bundle : release.bundles)
    if (!seen.insert(bundle.path).second) return declaration_error("duplicate bundle path");
  return release;
}

}  // namespace kav
