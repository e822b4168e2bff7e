// The bundle-info report: font references that one bundle leaves to a font
// catalog are resolved against the font members of the other bundles of the
// run, and the report is rendered as text for people (the JSON form is the
// report itself).

#include "compiler/bundle/bundle.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {
namespace {

using nlohmann::json;

/// A member as compact JSON; "null" when absent.
std::string compact_member(const json& object, std::string_view key) {
  // A stored null and a missing member both print as "null", so a line with "null ms/cycle" does
  // not tell the two apart.
  const json* value = json_member(object, key);
  return value ? write_json(*value, JsonStyle::Compact) : "null";
}

/// A string member's content, or `fallback`.
std::string text_or(const json& object, std::string_view key, std::string_view fallback) {
  const std::string* text = json_field_str_ptr(object, key);
  return text ? *text : std::string(fallback);
}

// Lets callers chain lookups without testing each step: a missing member reads as one shared JSON
// null that lives as long as the program. A member that is found comes back as a reference into
// `object`, so the object has to outlive the result.
const json& member_or_null(const json& object, std::string_view key) {
  static const json kNull;
  const json* value = json_member(object, key);
  return value ? *value : kNull;
}

// A member that is missing or is not an array counts as 0, so the summary line needs no shape
// check of its own.
std::size_t array_size(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value && value->is_array() ? value->size() : 0;
}

/// Whether a member is an unsigned integer other than 0.
bool nonzero(const json& object, std::string_view key) { return json_field_u64(object, key).value_or(0) != 0; }

// Appends one bundle's lines to `out`, from the whole bundle down to its fonts, capacities,
// resources, scenes and external assets. A block whose member is missing is left out and the
// blocks after it still print.
void render_entry(std::string& out, const json& entry) {
  out += text_or(entry, "path", "") + ": " + text_or(entry, "status", "") + "\n";
  // An entry without an identity, such as a bundle that failed, ends after its path and status:
  // "/b.kavb: fail".
  if (!json_has_member(entry, "identity")) return;
  out += "  " + compact_member(member_or_null(entry, "identity"), "bytes") + " bytes; " +
         std::to_string(array_size(entry, "scenes")) + " scenes; " + std::to_string(array_size(entry, "resources")) +
         " resources\n";
  if (const json& storage = member_or_null(entry, "storage"); storage.is_object()) {
    // Three small shares are printed as one figure and a missing share adds 0: 100 and 64 with no
    // third value give 164 B.
    const std::uint64_t metadata = json_field_u64(storage, "kmd_bytes").value_or(0) +
                                   json_field_u64(storage, "requirements_bytes").value_or(0) +
                                   json_field_u64(storage, "headers_and_alignment_bytes").value_or(0);
    out += "  storage: KFB " + compact_member(storage, "kfb_bytes") + " B, KRB " + compact_member(storage, "krb_bytes") + " B, KSB " +
           compact_member(storage, "ksb_bytes") + " B, metadata/alignment " + std::to_string(metadata) + " B\n";
  }
  if (const json* members = json_member(entry, "members"); members && members->is_array())
    for (const json& member : *members)
      if (json_field_str_is(member, "kind", "kfb"))
        out += "  font " + compact_member(member, "id") + ": " + text_or(member, "font_encoding", "unknown") + " (" +
               compact_member(member, "font_size_px") + "px, " + compact_member(member, "glyph_count") + " glyphs, " +
               compact_member(member, "bytes") + " bytes)\n";
  const json& motion = member_or_null(entry, "motion_capacity");
  // The player count alone decides whether this line appears; the other counts are printed even
  // when they are 0.
  if (nonzero(motion, "timeline_players"))
    out += "  timeline reserves " + compact_member(motion, "timeline_players") + " player slots, " +
           compact_member(motion, "timeline_updates") + " updates, " + compact_member(motion, "timeline_blend_values") +
           " blend values, " + compact_member(motion, "timeline_spring_states") + " spring states, " +
           compact_member(motion, "timeline_spring_map_entries") + " spring map entries, " +
           compact_member(motion, "timeline_additive_slots") + " additive slots\n";
  if (nonzero(motion, "rig_joint_states"))
    out += "  rig reserves " + compact_member(motion, "rig_joint_states") + " joint states, " + compact_member(motion, "rig_updates") +
           " updates, " + compact_member(motion, "rig_ik_slots") + " IK controllers, " + compact_member(motion, "rig_look_at_slots") +
           " look-at controller\n";
  if (const json* resources = json_member(entry, "resources"); resources && resources->is_array())
    for (const json& resource : *resources) {
      // The member id goes in front because a resource id is checked for uniqueness only within
      // its member: "0:4" is resource 4 of member 0.
      out += "  resource " + compact_member(resource, "member_id") + ":" + compact_member(resource, "id") + ": " +
             text_or(resource, "codec", "unknown") + " (" + compact_member(resource, "encoded_bytes") + " bytes)";
      // The inspection stores null here for a resource that is not an animation, so the object
      // test decides whether timing joins the line. The line break is added afterwards in both
      // cases.
      if (const json& animation = member_or_null(resource, "animation"); animation.is_object())
        out += "; member timeline: " + compact_member(animation, "frame_count") + " frames, " +
               compact_member(animation, "cycle_duration_ms") + " ms/cycle, loop_count=" + compact_member(animation, "loop_count");
      out += "\n";
    }
  if (const json* scenes = json_member(entry, "scenes"); scenes && scenes->is_array())
    for (const json& scene : *scenes) {
      const json& scene_motion = member_or_null(scene, "motion");
      if (nonzero(scene_motion, "timeline_clips") || nonzero(scene_motion, "rig_joints"))
        out += "  scene " + compact_member(scene, "id") + " stores " + compact_member(scene_motion, "timeline_keys") +
               " keyframes and " + compact_member(scene_motion, "rig_constraints") + " rig constraints\n";
      const json* refs = json_member(scene, "resource_refs");
      // Skipping has to wait until the motion line is written, or a scene without references would
      // lose its keyframe counts.
      if (!refs || !refs->is_array()) continue;
      for (const json& ref : *refs) {
        if (!json_field_str_is(ref, "kind", "font")) continue;
        const std::string head = "  scene " + compact_member(scene, "id") + " font " + compact_member(ref, "id") + ": ";
        const json& resolved = member_or_null(ref, "resolved");
        const json& verified = member_or_null(ref, "identity_verified");
        // The type is tested first because `get<bool>` throws on anything but a boolean. The
        // branch order matters too: a reference with both flags false gets the unresolved line
        // alone, and the legacy line is left for one that is resolved but unverified.
        if (resolved.is_boolean() && !resolved.get<bool>())
          out += head + "unresolved; supply its catalog to check availability\n";
        else if (verified.is_boolean() && !verified.get<bool>())
          out += head + "legacy ordinal resolution; asset identity is unverified\n";
      }
    }
  // The inspection leaves null here when the bundle does not have the external asset layout, and
  // then nothing is printed.
  if (const json* assets = json_member(entry, "external_assets"); assets && assets->is_array())
    for (const json& asset : *assets)
      out += "  external asset " + compact_member(asset, "name_hash") + ": " + compact_member(asset, "member_count") + " members, " +
             compact_member(asset, "frame_count") + " frames, " + compact_member(asset, "cycle_duration_ms") +
             " ms/cycle, timing=" + text_or(asset, "timing_status", "") + "\n";
}

}  // namespace

// Works in two passes over `entries` and edits them in place. The first pass indexes the font
// members of all bundles, the second looks up each font reference marked unresolved; one pass
// would miss a font carried by a later bundle. Returns true when some font reference stays
// unresolved or unverified.
bool resolve_font_references(json& entries) {
  // Content id of a font member -> the members of other bundles that carry it.
  std::map<std::uint64_t, std::vector<json>> candidates;
  for (const json& entry : entries) {
    const json* members = json_member(entry, "members");
    if (!members || !members->is_array()) continue;
    for (const json& member : *members) {
      if (!json_field_str_is(member, "kind", "kfb")) continue;
      // A font member without a usable content id cannot be matched and is left out. The index
      // holds copies of the id and path, so the edits of the second pass do not touch it.
      if (const std::optional<std::uint64_t> id = json_field_u64(member, "content_id"))
        candidates[*id].push_back(json{{"member_id", member_or_null(member, "id")}, {"path", member_or_null(entry, "path")}});
    }
  }

  bool partial = false;
  for (json& entry : entries) {
    json* scenes = entry.is_object() && entry.contains("scenes") ? &entry["scenes"] : nullptr;
    if (!scenes || !scenes->is_array()) continue;
    // Bundles are told apart by path alone, so two entries with the same path count as one bundle
    // and do not serve each other.
    const json& own_path = member_or_null(entry, "path");
    json unresolved = json::array();
    for (json& scene : *scenes) {
      if (!scene.is_object() || !scene.contains("resource_refs") || !scene["resource_refs"].is_array()) continue;
      for (json& ref : scene["resource_refs"]) {
        if (!json_field_str_is(ref, "kind", "font")) continue;
        const json& resolved = member_or_null(ref, "resolved");
        if (resolved.is_boolean() && !resolved.get<bool>()) {
          json found = json::array();
          // The lookup compares the reference's id with content ids, not with member ids or
          // positions: a reference to 77 matches a member whose `content_id` is 77, whatever its
          // `id`.
          if (const std::optional<std::uint64_t> id = json_field_u64(ref, "id"); id && candidates.contains(*id))
            for (const json& candidate : candidates.at(*id))
              if (candidate.at("path") != own_path) found.push_back(candidate);
          if (!found.empty()) {
            // One match in another bundle is enough. All matches are kept as candidates, in entry
            // order, rather than one being picked.
            ref["resolved"] = true;
            ref["identity_verified"] = true;
            ref["resolution"] = "provided_catalog_asset_id";
            ref["catalog_candidates"] = std::move(found);
          } else {
            unresolved.push_back(json{{"resource_id", member_or_null(ref, "id")}, {"scene_id", member_or_null(scene, "id")}});
            partial = true;
          }
        }
        // Read after the update above, so a reference resolved a moment ago already shows true and
        // does not make the result partial. A legacy ordinal reference skipped the lookup and is
        // caught here.
        const json& verified = member_or_null(ref, "identity_verified");
        if (verified.is_boolean() && !verified.get<bool>()) partial = true;
      }
    }
    // Replaces the list that the single-bundle inspection stored, since some of those fonts may
    // now be resolved. An empty list is written as well; only entries without a scene array go
    // without the key.
    entry["unresolved_external_fonts"] = std::move(unresolved);
  }
  return partial;
}

// Builds the text from the finished report and resolves nothing itself, so
// `resolve_font_references` has to run beforehand if its results are to appear.
std::string bundle_report_text(const json& report) {
  const json& validation = member_or_null(report, "validation");
  std::string out = "KAV final bundle inspection: " + text_or(report, "status", "") +
                    (json_field_str_is(validation, "references", "partial") ? " (reference coverage partial)" : "") + "\n";
  if (const json* bundles = json_member(report, "bundles"); bundles && bundles->is_array())
    for (const json& entry : *bundles) render_entry(out, entry);
  if (const json* diagnostics = json_member(report, "diagnostics"); diagnostics && diagnostics->is_array())
    for (const json& finding : *diagnostics) {
      // The source is preferred to the bundle path. With both null the place stays empty, which
      // gives "KAVC-BUNDLE-INPUT : duplicate input bundle path".
      const std::string* source = json_field_str_ptr(finding, "source");
      const std::string* bundle = json_field_str_ptr(finding, "bundle");
      out += text_or(finding, "code", "") + " " + (source ? *source : bundle ? *bundle : std::string()) +
             text_or(finding, "path", "") + ": " + text_or(finding, "message", "") + "\n";
    }
  // The last sentence is fixed text and does not depend on the report's own codec and device
  // fields.
  out += "References: " + text_or(validation, "references", "") + ". Release expectations: " +
         text_or(validation, "release_expectations", "") + ". Codec decoding and device timing were not checked.\n";
  return out;
}

}  // namespace kav
