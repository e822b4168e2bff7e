// The comparison of a baseline bundle with a candidate, read from their
// inspections and scene actions: how the candidate may be delivered (from
// "identical" through "hot_swap_assets" and "restart_required" to
// "firmware_update_required"), the size deltas and every change the verdict
// rests on. Members, scenes, bindings and callbacks are keyed in ordered maps,
// so the comparison is one merge walk per table, linear in their sizes.

#include "compiler/bundle/bundle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {
namespace {

using nlohmann::json;

// One member row of an inspection. Kind and id together name the member and are repeated in the
// table key; the other four fields are what compare_members looks at to decide whether the member
// changed.
struct MemberSummary {
  std::string kind;
  std::uint64_t id = 0, bytes = 0, content_id = 0, version_major = 0, version_minor = 0;
};
using MemberTable = std::map<std::pair<std::string, std::uint64_t>, MemberSummary>;
using SceneBindingTable = std::map<std::uint32_t, std::map<std::uint64_t, std::string>>;

// Gives null both for a missing key and for a value that is not an array, so the collectors treat
// either as an empty list instead of iterating over a scalar or an object.
const json* array_member(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value && value->is_array() ? value : nullptr;
}

// Turns the member list into a table ordered by kind and then id, so the order of rows in the
// inspection has no effect on the comparison. When two rows share kind and id, the later one wins.
MemberTable collect_bundle_members(const json& inspection) {
  MemberTable table;
  if (const json* members = array_member(inspection, "members"))
    for (const json& member : *members) {
      // Absent fields fall back to a default instead of failing, so a row without kind and id
      // lands under ("unknown", 0).
      MemberSummary row{json_field_str_or(member, "kind", "unknown"), json_field_u64_or(member, "id", 0),
                        json_field_u64_or(member, "bytes", 0), json_field_u64_or(member, "content_id", 0),
                        json_field_u64_or(member, "version_major", 0), json_field_u64_or(member, "version_minor", 0)};
      // Reading row.kind for the key beside std::move(row) is sound: std::move only casts to a
      // reference, and the actual move happens inside insert_or_assign, after the key has copied
      // the string.
      table.insert_or_assign(std::pair(row.kind, row.id), std::move(row));
    }
  return table;
}

// Maps scene id to bind id to a text describing the bind. That text is all compare_bindings sees,
// so two binds count as equal when their texts match.
SceneBindingTable collect_scene_bindings(const json& inspection) {
  SceneBindingTable table;
  if (const json* scenes = array_member(inspection, "scenes"))
    for (const json& scene : *scenes) {
      // operator[] creates the entry even when the scene lists no bindings. Without that, a scene
      // lacking binds would look absent and be reported as added or removed.
      auto& binds = table[static_cast<std::uint32_t>(json_field_u64_or(scene, "id", 0))];
      binds.clear();  // a repeated scene id replaces the earlier scene
      if (const json* bindings = array_member(scene, "bindings"))
        for (const json& binding : *bindings) {
          // Either spelling of the id field is accepted; "id" wins when both are present, and a
          // bind with neither gets 0.
          const std::uint64_t id = json_field_u64(binding, "id").value_or(json_field_u64_or(binding, "bind_id", 0));
          const std::string* type = json_field_str_ptr(binding, "type");
          const std::string* target = json_field_str_ptr(binding, "target");
          // The type is preferred over the target. The report still names this text a target, so a
          // bind of type color shows up as "target":"color".
          binds.insert_or_assign(id, type ? *type : target ? *target : std::string("unknown"));
        }
    }
  return table;
}

// Subtracts as unsigned, which wraps modulo 2^64, then reads the result as signed. For 2 after 3
// the difference is 2^64 - 1, which becomes -1. The result is exact as long as the true difference
// fits in 64 signed bits.
std::int64_t wrapped_delta(std::uint64_t after, std::uint64_t before) { return static_cast<std::int64_t>(after - before); }

// A missing storage object or key counts as 0 bytes, so a section found on one side only shows its
// whole size as the delta.
std::int64_t storage_delta_bytes(const json& after, const json& before, std::string_view key) {
  const auto read = [&](const json& inspection) {
    const json* storage = json_member(inspection, "storage");
    return storage ? json_field_u64_or(*storage, key, 0) : 0;
  };
  return wrapped_delta(read(after), read(before));
}

/// Equal when both are absent, or both present with the same kind and content.
bool same_identity_value(const json& a, const json& b, std::string_view key) {
  const json* identity_a = json_member(a, "identity");
  const json* identity_b = json_member(b, "identity");
  const json* x = identity_a ? json_member(*identity_a, key) : nullptr;
  const json* y = identity_b ? json_member(*identity_b, key) : nullptr;
  // A field present on one side only counts as a difference. For a version field that sets
  // format_changed, and so demands a firmware update.
  if (!x || !y) return !x && !y;
  return json_equal(*x, *y);
}

std::string key_text(std::uint32_t key) {
  // Room for "0x", eight hex digits and the terminator. Any 32-bit key fits exactly, and short
  // ones are padded: 0xAAAA becomes 0x0000aaaa.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", key);
  return text;
}

/// The percentage of the size change, rounded to hundredths with halves away from zero.
double delta_percent(std::uint64_t old_bytes, std::int64_t delta) {
  // Avoids dividing by zero; growth from an empty baseline is therefore reported as 0 percent, and
  // only the byte delta shows it.
  if (old_bytes == 0) return 0.0;
  // The first factor of 100 makes a percentage and the second shifts two decimals in front of the
  // point for rounding. Going from 3 to 4 bytes gives 3333.33, rounded to 3333, then 33.33. A loss
  // of 1 byte in 1000000 gives -0.01, which rounds to -0.0 and keeps its minus sign.
  return std::round(static_cast<double>(delta) / static_cast<double>(old_bytes) * 100.0 * 100.0) / 100.0;
}

// ---- Members ------------------------------------------------------------------

struct MemberChanges {
  // Started as arrays because a default json value is null: an empty list has to appear in the
  // report as [] and not as null.
  json added = json::array(), removed = json::array(), changed = json::array();
  bool structural = false;  ///< a member other than an image or font payload came, went or changed
};

// Two passes over the keyed tables: the first takes each candidate member and looks it up in the
// baseline, which finds additions and changes; the second takes each baseline member and finds
// removals. Records come out in kind and id order.
MemberChanges compare_members(const json& old_doc, const json& new_doc) {
  // Images and fonts can be swapped under a running application; any other member cannot.
  const auto is_asset = [](const std::string& kind) { return kind == "kfb" || kind == "krb"; };
  MemberChanges out;
  const MemberTable old_members = collect_bundle_members(old_doc);
  const MemberTable new_members = collect_bundle_members(new_doc);
  for (const auto& [key, row] : new_members) {
    const auto before = old_members.find(key);
    if (before == old_members.end()) {
      // The flag only ever turns on: once one member has set it, later images or fonts cannot
      // clear it.
      out.structural = out.structural || !is_asset(row.kind);
      out.added.push_back(
          json{{"bytes", row.bytes}, {"content_id", row.content_id}, {"id", row.id}, {"kind", row.kind}});
      continue;
    }
    const MemberSummary& old_row = before->second;
    // Kind and id already match through the key. A version change alone also counts, although the
    // record below carries no versions, so it can show a delta of 0 and equal content ids.
    if (std::tie(row.bytes, row.content_id, row.version_major, row.version_minor) ==
        std::tie(old_row.bytes, old_row.content_id, old_row.version_major, old_row.version_minor))
      continue;
    out.structural = out.structural || !is_asset(row.kind);
    out.changed.push_back(json{{"delta_bytes", wrapped_delta(row.bytes, old_row.bytes)},
                               {"id", row.id},
                               {"kind", row.kind},
                               {"new_bytes", row.bytes},
                               {"new_content_id", row.content_id},
                               {"old_bytes", old_row.bytes},
                               {"old_content_id", old_row.content_id}});
  }
  for (const auto& [key, row] : old_members) {
    if (new_members.contains(key)) continue;
    // Set for any removal, images and fonts included, unlike the additions and changes above.
    // Dropping a krb member therefore asks for a restart, while adding one can still be swapped
    // in.
    out.structural = true;
    out.removed.push_back(
        json{{"bytes", row.bytes}, {"content_id", row.content_id}, {"id", row.id}, {"kind", row.kind}});
  }
  return out;
}

// ---- Scenes: bindings, actions and command counts ------------------------------

struct SceneChanges {
  // Breaks and additions are kept in separate lists because delivery_verdict weighs them
  // differently: a break calls for a firmware update, an addition only for a restart.
  json added = json::array(), removed = json::array();
  json binding_breaks = json::array(), binding_additions = json::array();
  json action_breaks = json::array(), action_additions = json::array();
  json command_deltas = json::array();
};

/// A binding the candidate dropped or pointed elsewhere breaks; one it adds does not.
void compare_bindings(std::uint32_t scene, const std::map<std::uint64_t, std::string>& old_binds,
                      const std::map<std::uint64_t, std::string>& new_binds, SceneChanges& out) {
  // First pass: each old bind must still exist with the same text. A bind that goes from i32 to
  // text is listed as target_changed, since the compared text is normally the type.
  for (const auto& [bind, target] : old_binds) {
    const auto now = new_binds.find(bind);
    if (now == new_binds.end())
      out.binding_breaks.push_back(
          json{{"bind_id", bind}, {"old_target", target}, {"reason", "removed"}, {"scene_id", scene}});
    else if (now->second != target)
      out.binding_breaks.push_back(json{{"bind_id", bind},
                                        {"new_target", now->second},
                                        {"old_target", target},
                                        {"reason", "target_changed"},
                                        {"scene_id", scene}});
  }
  // Second pass: binds known only to the candidate. Renumbering a bind from 3 to 5 therefore
  // yields both a break for 3 and an addition for 5.
  for (const auto& [bind, target] : new_binds)
    if (!old_binds.contains(bind))
      out.binding_additions.push_back(json{{"bind_id", bind}, {"scene_id", scene}, {"target", target}});
}

/// Callbacks keyed by the deployable metadata compare by key; without it, by action id.
void compare_actions(std::uint32_t scene, const SceneActionSummary& old_actions,
                     const SceneActionSummary& new_actions, SceneChanges& out) {
  // With metadata on one side only, there are no two key tables to set against each other. One
  // break records the switch, in whichever direction it goes, and the return skips the comparison
  // per action.
  if (old_actions.has_kmd != new_actions.has_kmd) {
    out.action_breaks.push_back(json{{"new_has_kmd", new_actions.has_kmd},
                                     {"old_has_kmd", old_actions.has_kmd},
                                     {"reason", "deployable_metadata_changed"},
                                     {"scene_id", scene}});
    return;
  }
  if (old_actions.has_kmd) {
    const auto& old_keys = old_actions.kmd_action_keys;
    const auto& new_keys = new_actions.kmd_action_keys;
    // An action must keep both its id and its key. With {1: 0xAAAA, 2: 0xBBBB} against {2: 0xCCCC,
    // 3: 0xDDDD}, action 1 is removed, action 2 has a changed key, and action 3 is left for the
    // additions loop.
    for (const auto& [action, key] : old_keys) {
      const auto now = new_keys.find(action);
      if (now == new_keys.end())
        out.action_breaks.push_back(json{{"action_id", action},
                                         {"old_key", key_text(key)},
                                         {"reason", "callback_removed"},
                                         {"scene_id", scene}});
      else if (now->second != key)
        out.action_breaks.push_back(json{{"action_id", action},
                                         {"new_key", key_text(now->second)},
                                         {"old_key", key_text(key)},
                                         {"reason", "callback_key_changed"},
                                         {"scene_id", scene}});
    }
    for (const auto& [action, key] : new_keys)
      if (!old_keys.contains(action))
        out.action_additions.push_back(json{{"action_id", action}, {"key", key_text(key)}, {"scene_id", scene}});
    return;
  }
  // Only the ids are known here, so a callback can be removed or added but never reported as
  // changed, and the records carry no key.
  const auto& old_ids = old_actions.callback_ids;
  const auto& new_ids = new_actions.callback_ids;
  for (const std::uint32_t action : old_ids)
    if (!new_ids.contains(action))
      out.action_breaks.push_back(json{{"action_id", action}, {"reason", "callback_removed"}, {"scene_id", scene}});
  for (const std::uint32_t action : new_ids)
    if (!old_ids.contains(action)) out.action_additions.push_back(json{{"action_id", action}, {"scene_id", scene}});
}

/// A scene without actions counts no commands.
void compare_command_counts(std::uint32_t scene, const SceneActionSummary* old_actions,
                            const SceneActionSummary* new_actions, SceneChanges& out) {
  const std::uint64_t old_commands = old_actions != nullptr ? old_actions->command_count : 0;
  const std::uint64_t new_commands = new_actions != nullptr ? new_actions->command_count : 0;
  // Only the totals are compared: a scene whose commands differ but number the same leaves no
  // record here.
  if (old_commands != new_commands)
    out.command_deltas.push_back(json{{"delta_commands", wrapped_delta(new_commands, old_commands)},
                                      {"new_commands", new_commands},
                                      {"old_commands", old_commands},
                                      {"scene_id", scene}});
}

// Null means the side has no actions recorded for the scene. The pointer refers into the side's
// own map, so it holds only while that map is alive and the entry stays in it.
const SceneActionSummary* scene_actions(const BundleDiffSide& side, std::uint32_t scene) {
  const auto found = side.actions.find(scene);
  return found != side.actions.end() ? &found->second : nullptr;
}

/// The scenes both bundles hold are compared binding by binding and action by action.
SceneChanges compare_scenes(const BundleDiffSide& baseline, const BundleDiffSide& candidate) {
  SceneChanges out;
  const SceneBindingTable old_scenes = collect_scene_bindings(baseline.inspection);
  const SceneBindingTable new_scenes = collect_scene_bindings(candidate.inspection);
  for (const auto& [scene, new_binds] : new_scenes) {
    const auto before = old_scenes.find(scene);
    if (before == old_scenes.end()) {
      // A new scene is listed by id alone. Its binds and callbacks are not repeated as additions,
      // because the added scene already asks for at least a restart.
      out.added.push_back(scene);
      continue;
    }
    compare_bindings(scene, before->second, new_binds, out);
    const SceneActionSummary* old_actions = scene_actions(baseline, scene);
    const SceneActionSummary* new_actions = scene_actions(candidate, scene);
    if (old_actions != nullptr && new_actions != nullptr) compare_actions(scene, *old_actions, *new_actions, out);
    // Called even when one side is null, since that side counts as zero commands and the whole
    // count of the other becomes the delta.
    compare_command_counts(scene, old_actions, new_actions, out);
  }
  // A removed scene is likewise only an id; its binds do not appear among the breaks, yet its
  // presence in this list is enough for the firmware verdict.
  for (const auto& [scene, binds] : old_scenes)
    if (!new_scenes.contains(scene)) out.removed.push_back(scene);
  return out;
}

// ---- Verdict ------------------------------------------------------------------

struct Verdict {
  // Both views point at string literals, which live for the whole program. A text built at run
  // time would dangle once the verdict is returned.
  std::string_view compatibility;
  std::string_view reason;
};

// diff_bundles fills this by position, so the order of the three flags must match the initializer
// there.
struct HeaderChanges {
  bool identical = false;
  bool format_changed = false;
  bool profile_changed = false;
};

/// The first row that holds decides; command counts never do.
Verdict delivery_verdict(const HeaderChanges& header, const MemberChanges& members, const SceneChanges& scenes) {
  // Rests on the bytes, not the inspections. Two bundles with equal inspections but one differing
  // byte go past this row and end at hot_swap_assets.
  if (header.identical) return {"identical", "bundles are byte-for-byte identical"};
  if (header.format_changed)
    return {"firmware_update_required",
            "binary format version changed; firmware must be updated together with the bundle"};
  if (header.profile_changed)
    return {"firmware_update_required", "target_profile_id changed; bundle targets a different display/SoC profile"};
  // Tested before the additions below, so a candidate that both drops one bind and adds another
  // gets the stricter verdict.
  if (!scenes.binding_breaks.empty() || !scenes.action_breaks.empty() || !scenes.removed.empty())
    return {"firmware_update_required",
            "existing scenes, public bindings, or callbacks were removed or changed contract"};
  // An added or changed image or font does not set members.structural, which is how such a
  // candidate gets past this row to the hot swap.
  if (members.structural || !scenes.added.empty() || !scenes.binding_additions.empty() ||
      !scenes.action_additions.empty())
    return {"restart_required",
            "scene layout/commands or additive bindings/callbacks changed compatibly; reload UI bundle at runtime "
            "or restart app"};
  return {"hot_swap_assets",
          "only image/font asset payloads changed; scene commands, bindings and callbacks are unchanged"};
}

}  // namespace

// Works out the header flags from the raw bytes and the identity fields, compares members and
// scenes from the inspections, picks the verdict and then assembles the report. Both sides are
// only read.
json diff_bundles(const BundleDiffSide& baseline, const BundleDiffSide& candidate) {
  const json& old_doc = baseline.inspection;
  const json& new_doc = candidate.inspection;
  const std::uint64_t old_bytes = baseline.bytes.size();
  const std::uint64_t new_bytes = candidate.bytes.size();
  const std::int64_t delta = wrapped_delta(new_bytes, old_bytes);
  const HeaderChanges header{std::ranges::equal(baseline.bytes, candidate.bytes),
                             !same_identity_value(old_doc, new_doc, "version_major") ||
                                 !same_identity_value(old_doc, new_doc, "version_minor"),
                             !same_identity_value(old_doc, new_doc, "target_profile_id")};
  MemberChanges members = compare_members(old_doc, new_doc);
  SceneChanges scenes = compare_scenes(baseline, candidate);
  // Has to come before the report is built: the verdict tests whether the scene lists are empty,
  // and the std::move calls below take their contents away.
  const Verdict verdict = delivery_verdict(header, members, scenes);

  json report = json::object();
  report["compatibility"] = verdict.compatibility;
  report["compatibility_reason"] = verdict.reason;
  report["members"] = json{{"added", std::move(members.added)},
                           {"changed", std::move(members.changed)},
                           {"removed", std::move(members.removed)}};
  report["new_path"] = candidate.path;
  report["old_path"] = baseline.path;
  report["scenes"] = json{{"action_additions", std::move(scenes.action_additions)},
                          {"action_breaks", std::move(scenes.action_breaks)},
                          {"added", std::move(scenes.added)},
                          {"binding_additions", std::move(scenes.binding_additions)},
                          {"binding_breaks", std::move(scenes.binding_breaks)},
                          {"command_deltas", std::move(scenes.command_deltas)},
                          {"removed", std::move(scenes.removed)}};
  report["schema_version"] = 1;
  // The total delta comes from the actual byte sizes, while the section deltas come from each
  // inspection's storage figures, so the sections need not add up to the total.
  report["summary"] = json{{"delta_bytes", delta},
                           {"delta_percent", delta_percent(old_bytes, delta)},
                           {"format_changed", header.format_changed},
                           {"kfb_delta_bytes", storage_delta_bytes(new_doc, old_doc, "kfb_bytes")},
                           {"kmd_delta_bytes", storage_delta_bytes(new_doc, old_doc, "kmd_bytes")},
                           {"krb_delta_bytes", storage_delta_bytes(new_doc, old_doc, "krb_bytes")},
                           {"ksb_delta_bytes", storage_delta_bytes(new_doc, old_doc, "ksb_bytes")},
                           {"new_bytes", new_bytes},
                           {"old_bytes", old_bytes},
                           {"profile_changed", header.profile_changed}};
  return report;
}

namespace {

std::string signed_text(std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, plus the terminator. The plus flag
  // puts a sign on zero too, giving "+0".
  char text[24];
  std::snprintf(text, sizeof text, "%+lld", static_cast<long long>(value));
  return text;
}

const json& diff_member(const json& object, std::string_view key) {
  // Static because a reference to it is returned. Handing back null instead of a pointer lets
  // callers chain lookups through parts of a report that are absent.
  static const json kNull;
  const json* value = json_member(object, key);
  return value ? *value : kNull;
}

/// A heading and one compact record per element, for a non-empty list.
void list_lines(std::string& out, const json& items, std::string_view heading) {
  // A list absent from the report arrives as null from diff_member and prints nothing, not even a
  // heading.
  if (!items.is_array() || items.empty()) return;
  out += std::string(heading) + " (" + std::to_string(items.size()) + "):\n";
  for (const json& item : items) out += "  - " + write_json(item, JsonStyle::Compact) + "\n";
}

}  // namespace

// Renders the report alone, without going back to the bundles, so missing fields print as
// defaults. It lists breaks and changed members in detail; additions, removals and command deltas
// appear only in the JSON.
std::string bundle_diff_text(const json& report) {
  const json& summary = diff_member(report, "summary");
  const auto signed_field = [&](std::string_view key) { return json_field_i64(summary, key).value_or(0); };
  const json& percent = diff_member(summary, "delta_percent");
  char percent_text[48];
  // The number check matters because get<double>() throws on a null. A negative zero prints as
  // "-0.00", so a tiny shrink still shows its direction.
  std::snprintf(percent_text, sizeof percent_text, "%+.2f", percent.is_number() ? percent.get<double>() : 0.0);

  std::string out = "Compatibility: " + json_field_str_or(report, "compatibility", "unknown") + " (" +
                    json_field_str_or(report, "compatibility_reason", "") + ")\n";
  out += "Bundle size:   " + std::to_string(signed_field("old_bytes")) + " B -> " +
         std::to_string(signed_field("new_bytes")) + " B (" + signed_text(signed_field("delta_bytes")) + " B, " +
         percent_text + "%)\n";
  out += "Section delta: KSB " + signed_text(signed_field("ksb_delta_bytes")) + " B | KFB " +
         signed_text(signed_field("kfb_delta_bytes")) + " B | KRB " + signed_text(signed_field("krb_delta_bytes")) +
         " B | KMD " + signed_text(signed_field("kmd_delta_bytes")) + " B\n";
  const json& scenes = diff_member(report, "scenes");
  list_lines(out, diff_member(scenes, "binding_breaks"), "Binding breaks");
  list_lines(out, diff_member(scenes, "action_breaks"), "Action/callback breaks");
  // The members object may itself be missing; the inner call then yields null and so does the
  // outer one.
  const json& changed = diff_member(diff_member(report, "members"), "changed");
  if (changed.is_array() && !changed.empty()) {
    out += "Changed members (" + std::to_string(changed.size()) + "):\n";
    for (const json& member : changed)
      out += "  - " + json_field_str_or(member, "kind", "?") + "#" +
             std::to_string(json_field_u64_or(member, "id", 0)) + ": " +
             std::to_string(json_field_u64_or(member, "old_bytes", 0)) + " B -> " +
             std::to_string(json_field_u64_or(member, "new_bytes", 0)) + " B (" +
             signed_text(json_field_i64(member, "delta_bytes").value_or(0)) + " B)\n";
  }
  return out;
}

}  // namespace kav
