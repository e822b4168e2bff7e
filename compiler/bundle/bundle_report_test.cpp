/*
 * Checks the two public steps of the bundle report on JSON built by hand, so no real bundle has to
 * be compiled or parsed. The first test runs font resolution over small entries and looks at both
 * its result and the edits it leaves in them. The second compares the rendered text of a full
 * report as one string, so a change to wording, spacing or line order in the renderer has to be
 * repeated in the expectation.
 */
#include "compiler/bundle/bundle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

// Builds a bundle entry with one font member and one scene whose single font reference asks for
// asset 77. Passing 77 as `font_member_content` makes the bundle carry that asset, another number
// such as 5 makes it carry a different one, and the two flags set the state in which the reference
// enters resolution.
json entry_with_font(const std::string& path, bool resolved, bool verified, std::uint64_t font_member_content) {
  return json{{"path", path},
              {"members", json::array({json{{"kind", "kfb"}, {"id", 0}, {"content_id", font_member_content}}})},
              {"scenes", json::array({json{{"id", 2},
                                           {"resource_refs", json::array({json{{"kind", "font"},
                                                                               {"id", 77},
                                                                               {"resolved", resolved},
                                                                               {"identity_verified", verified}}})}}})}};
}

TEST(BundleReport, FontReferencesResolveAgainstOtherBundlesOnly) {
  // The first bundle carries font 5 and needs 77, the second carries 77. The second bundle's own
  // reference is already resolved and verified, so it cannot make the result partial.
  json entries = json::array({entry_with_font("/a.kavb", false, false, 5), entry_with_font("/b.kavb", true, true, 77)});
  // False means that nothing is left open: the match sets `identity_verified` as well, and that
  // flag is read again after the update.
  EXPECT_FALSE(resolve_font_references(entries));
  const json& ref = entries[0]["scenes"][0]["resource_refs"][0];
  EXPECT_EQ(ref["resolved"], true);
  EXPECT_EQ(ref["identity_verified"], true);
  EXPECT_EQ(ref["resolution"], "provided_catalog_asset_id");
  // The candidate names the font member by its id, 0, and not by the content id 77 that matched.
  EXPECT_EQ(ref["catalog_candidates"], json::parse(R"([{"member_id":0,"path":"/b.kavb"}])"));
  // The list is present though empty, which sets an entry that was examined apart from a failed
  // one.
  EXPECT_EQ(entries[0]["unresolved_external_fonts"], json::array());

  // The reference's own bundle is never a candidate.
  json alone = json::array({entry_with_font("/a.kavb", false, false, 77)});
  EXPECT_TRUE(resolve_font_references(alone));
  EXPECT_EQ(alone[0]["unresolved_external_fonts"], json::parse(R"([{"resource_id":77,"scene_id":2}])"));
  // A legacy ordinal resolution is complete but unverified.
  json legacy = json::array({entry_with_font("/a.kavb", true, false, 5)});
  EXPECT_TRUE(resolve_font_references(legacy));
  // A failed input has no scenes and is left as it is.
  json failed = json::array({json{{"path", "/x"}, {"status", "fail"}}});
  EXPECT_FALSE(resolve_font_references(failed));
  EXPECT_FALSE(failed[0].contains("unresolved_external_fonts"));
}

TEST(BundleReport, TextFormReadsKeysByName) {
  // The input leaves gaps on purpose of the checks below: `/b.kavb` has no identity, resource 5
  // has no codec, size or animation, and storage has no headers figure. The rig count is 0, and an
  // image reference stands beside the two font references.
  const json report = json::parse(R"({
    "status": "fail", "kavc_version": "0.13.0", "kind": "kav_bundle_report", "schema_version": 1,
    "validation": {"references": "partial", "release_expectations": "not_requested", "structure": "fail",
                   "codec_decode": "not_run", "device": "not_run"},
    "bundles": [
      {"path": "/a.kavb", "status": "pass", "identity": {"bytes": 4096},
       "storage": {"kfb_bytes": 1000, "krb_bytes": 2000, "ksb_bytes": 300, "kmd_bytes": 100, "requirements_bytes": 64},
       "members": [{"kind": "kfb", "id": 0, "font_encoding": "a8", "font_size_px": 16, "glyph_count": 40, "bytes": 1000},
                   {"kind": "ksb", "id": 0}],
       "motion_capacity": {"timeline_players": 2, "timeline_updates": 3, "timeline_blend_values": 3,
                           "timeline_spring_states": 0, "timeline_spring_map_entries": 0, "timeline_additive_slots": 1,
                           "rig_joint_states": 0},
       "resources": [{"member_id": 0, "id": 4, "codec": "anim_qoi", "encoded_bytes": 900,
                      "animation": {"frame_count": 3, "cycle_duration_ms": 240, "loop_count": 0}},
                     {"member_id": 0, "id": 5}],
       "scenes": [{"id": 0, "motion": {"timeline_clips": 1, "rig_joints": 0, "timeline_keys": 6, "rig_constraints": 0},
                   "resource_refs": [{"kind": "font", "id": 7, "resolved": false, "identity_verified": false},
                                     {"kind": "font", "id": 8, "resolved": true, "identity_verified": false},
                                     {"kind": "image", "id": 1, "resolved": true}]}],
       "external_assets": [{"name_hash": 9, "member_count": 2, "frame_count": 2, "cycle_duration_ms": null,
                            "timing_status": "partial"}]},
      {"path": "/b.kavb", "status": "fail"}],
    "diagnostics": [{"bundle": "/b.kavb", "code": "KAVC-BUNDLE-INVALID", "path": "", "message": "container CRC mismatch"},
                    {"bundle": null, "code": "KAVC-BUNDLE-INPUT", "path": "", "message": "duplicate input bundle path",
                     "source": null}]})");
  // Metadata shows 164 because 100 and 64 are added and the missing headers figure counts as 0. No
  // rig line appears for 0 joint states, and the image reference leaves no line. Font 7 has both
  // flags false yet gets one line, since the unresolved case is tested first. Resource 5 falls
  // back to "unknown" and "null".
  EXPECT_EQ(bundle_report_text(report),
            "KAV final bundle inspection: fail (reference coverage partial)\n"
            "/a.kavb: pass\n"
            "  4096 bytes; 1 scenes; 2 resources\n"
            "  storage: KFB 1000 B, KRB 2000 B, KSB 300 B, metadata/alignment 164 B\n"
            "  font 0: a8 (16px, 40 glyphs, 1000 bytes)\n"
            "  timeline reserves 2 player slots, 3 updates, 3 blend values, 0 spring states, 0 spring map entries, 1 "
            "additive slots\n"
            "  resource 0:4: anim_qoi (900 bytes); member timeline: 3 frames, 240 ms/cycle, loop_count=0\n"
            "  resource 0:5: unknown (null bytes)\n"
            "  scene 0 stores 6 keyframes and 0 rig constraints\n"
            "  scene 0 font 7: unresolved; supply its catalog to check availability\n"
            "  scene 0 font 8: legacy ordinal resolution; asset identity is unverified\n"
            "  external asset 9: 2 members, 2 frames, null ms/cycle, timing=partial\n"
            "/b.kavb: fail\n"
            "KAVC-BUNDLE-INVALID /b.kavb: container CRC mismatch\n"
            "KAVC-BUNDLE-INPUT : duplicate input bundle path\n"
            "References: partial. Release expectations: not_requested. Codec decoding and device timing were not "
            "checked.\n");
}

}  // namespace
}  // namespace kav
