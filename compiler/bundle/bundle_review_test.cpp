/*
 * These tests build small bundles in memory, run bundle_info_inspect on them against the built-in
 * format catalogue, and check either the JSON report or the exact refusal text. Valid bundles go
 * through inspect_ok, which hands back the report. Refused ones, and tables that mix both
 * outcomes, go through inspect_error, which turns the outcome into one string. Damage is made
 * either by giving the builders inconsistent values or by patching bytes of a finished bundle and
 * then resealing it. The tests share no state, and each builds its own bundles.
 */
#include "compiler/bundle/bundle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary_test_support.h"
#include "compiler/bundle/bundle_test_support.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using nlohmann::json;
using testing::build_bundle;
using testing::build_components;
using testing::build_font;
using testing::build_resources;
using testing::member;
using testing::TestRef;
using testing::TestResource;
using testing::TestScene;

// A refusal is recorded as a non-fatal failure carrying the inspector's message, and the caller
// then gets a null json. Indexing a const null json by key throws, so a test that asserts
// is_object first stops with a clear failure instead.
json inspect_ok(const ByteBuffer& bundle) {
  auto inspected = bundle_info_inspect(format_catalog(), bundle);
  EXPECT_TRUE(inspected.has_value()) << (inspected ? "" : inspected.error().message());
  return inspected ? *inspected : json();
}

// Success becomes the marker "(inspected)", so a table can hold accepted and refused cases in one
// string column, and a bundle that is wrongly accepted shows up as a plain string mismatch.
std::string inspect_error(const ByteBuffer& bundle) {
  auto inspected = bundle_info_inspect(format_catalog(), bundle);
  return inspected ? "(inspected)" : inspected.error().message();
}

/// The bundle's entry `index` gets other values in its directory row, and the bundle is resealed.
ByteBuffer with_entry_field(ByteBuffer bundle, std::size_t index, std::size_t offset, std::uint64_t value,
                            std::size_t width) {
  // Directory rows start after 32 header bytes and take 24 bytes each, so field 12 of row 0 is at
  // byte 44 and field 4 of row 1 at byte 60. The caller passes the field's true width, since a
  // wider write would spill into the next field.
  testing::put_le(bundle, 32 + 24 * index + offset, value, width);
  // Sealing has to follow the write, so that the seal covers the altered row and the inspector
  // reaches the check the case is aimed at.
  testing::reseal(bundle);
  return bundle;
}

// Even with no members passed in, the builder yields one requirements member of 80 bytes. It
// counts as a member but not as a storage item, so largest_items stays empty. Tables without
// content are empty arrays or objects, while external_assets is null with a status beside it.
TEST(BundleInspection, RequirementsOnlyBundleHasEmptyTables) {
  const json report = inspect_ok(build_bundle({}));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["members"].size(), 1u);
  EXPECT_EQ(report["members"][0]["kind"], "requirements");
  EXPECT_EQ(report["members"][0]["bytes"], 80u);
  EXPECT_EQ(report["scenes"], json::array());
  EXPECT_EQ(report["resources"], json::array());
  EXPECT_EQ(report["unresolved_external_fonts"], json::array());
  EXPECT_EQ(report["storage"]["largest_items"], json::array());
  EXPECT_EQ(report["storage"]["krb_by_codec"], json::object());
  EXPECT_EQ(report["external_assets"], nullptr);
  EXPECT_EQ(report["external_assets_status"], "not_identified");
  EXPECT_EQ(report["identity"]["version_minor"], kavb::version.minor);
  for (const char* key : {"timeline_players", "rig_joint_states", "rig_embedded_spring_states"})
    EXPECT_EQ(report["motion_capacity"][key], 0u) << key;
}

TEST(BundleInspection, ReportsAScenesBindingsReferencesAndStorage) {
  TestScene scene;
  // Each entry is id, type, state slot. Id 7 is deliberately placed before id 3: the report keeps
  // the scene's order and does not sort by id.
  scene.binds = {{7, ksb::bind_type::text, 1}, {3, ksb::bind_type::color, 0}};
  // The image reference 1 resolves to the default TestResource. The font reference 0xABCD,
  // reported as 43981, equals the identity given to build_font, so it counts as verified and not
  // merely as found.
  scene.refs = {TestRef{1}, TestRef{0xABCD, ksb::resource_kind::font}};
  const ByteBuffer font = build_font(0xABCD);
  const ByteBuffer bundle = build_bundle({member(kavb::member_kind::ksb, 0, scene.build(), "home.ksb"),
                                          member(kavb::member_kind::kfb, 0, font, "font0.kfb"),
                                          member(kavb::member_kind::krb, 0, build_resources({TestResource{}}, ByteBuffer(16, 1)))});
  const json report = inspect_ok(bundle);
  ASSERT_TRUE(report.is_object());
  const json& s = report["scenes"][0];
  // Comparing against parsed JSON ignores the order of keys within an object, but the order of
  // array elements still counts.
  EXPECT_EQ(s["bindings"], json::parse(R"([{"id":7,"state_slot":1,"type":"text"},{"id":3,"state_slot":0,"type":"color"}])"));
  EXPECT_EQ(s["pixel_format"], "rgb565");
  EXPECT_EQ(s["resource_refs"][0], json::parse(R"({"flags":0,"id":1,"kind":"image","resolved":true})"));
  EXPECT_EQ(s["resource_refs"][1], json::parse(R"({"flags":0,"id":43981,"identity_verified":true,"kind":"font",
                                                   "resolution":"embedded_asset_id","resolved":true})"));
  EXPECT_EQ(report["members"][1]["font_encoding"], "a8");
  EXPECT_EQ(report["members"][0]["name_hash"], crc32(std::string_view("home.ksb")));
  const json& storage = report["storage"];
  EXPECT_EQ(storage["krb_by_codec"], json::parse(R"({"store":16})"));
  EXPECT_EQ(storage["largest_items"][0]["kind"], "kfb");
  EXPECT_EQ(storage["largest_items"][0]["bytes"], font.size());
  // Whatever the members do not account for must be reported as headers and alignment, so the two
  // figures always add up to the bundle size. The sum includes the requirements member too.
  std::uint64_t members = 0;
  for (const json& m : report["members"]) members += m["bytes"].get<std::uint64_t>();
  EXPECT_EQ(storage["headers_and_alignment_bytes"], bundle.size() - members);
  EXPECT_EQ(storage["total_bytes"], bundle.size());
}

TEST(BundleInspection, RefusesMembersThatDisagreeWithTheirDirectory) {
  const ByteBuffer bundle = build_bundle({member(kavb::member_kind::ksb, 0, TestScene{}.build())});
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string error;
  };
  // Every case alters row 0, the scene, and leaves the member's own bytes as they were. Offset 0
  // is the two-byte kind and offset 12 the four-byte content identity, which must agree with the
  // one stored inside the member.
  const Case cases[] = {
      {"unknown kind", with_entry_field(bundle, 0, 0, 6, 2), "unknown bundle member kind: 6"},
      {"content id", with_entry_field(bundle, 0, 12, 99, 4), "ksb:0 directory/content identity or target profile mismatch"},
      // The member is checked against the format its directory row names.
      {"kind says font", with_entry_field(bundle, 0, 0, kavb::member_kind::kfb, 2), "invalid container identity or size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inspect_error(c.bytes), c.error);
  }
}

// The minor version is taken from the catalogue, so the test keeps working when the format grows.
// If the highest supported minor were 4, the scene would claim 2.5 and the message would have to
// end its range at 2.4.
TEST(BundleInspection, NamesTheSupportedRangeOfANewerSceneFormat) {
  TestScene scene;
  scene.version_minor = static_cast<std::uint16_t>(format_max_minor(format_catalog().ksb, 2) + 1);
  const std::string error = inspect_error(build_bundle({member(kavb::member_kind::ksb, 0, scene.build())}));
  EXPECT_EQ(error, "unsupported KSB1 container version 2." + std::to_string(scene.version_minor) +
                       "; this KAVC supports 2.0 through 2." + std::to_string(scene.version_minor - 1) +
                       "; select a KAVC that supports the input format");
}

TEST(BundleInspection, ChecksTheRequirementsRecord) {
  // Reads the member offset from field 4 of row 0. This finds the requirements only in a bundle
  // built without other members, because given members take the earlier rows.
  const auto requirements_of = [](const ByteBuffer& bundle) -> std::size_t {
    return testing::get_le(bundle, 32 + 4, 4);
  };
  const ByteBuffer bundle = build_bundle({});
  const std::size_t at = requirements_of(bundle);
  struct Case {
    std::size_t offset;
    std::uint64_t value;
    std::string error;
  };
  // Offsets count from the start of the 80-byte member. The version at 32 and the record size at
  // 34 are two bytes wide, the schema at 36 is four, which is why the write below picks its width
  // by offset.
  const Case cases[] = {
      {32, 9, "unknown requirements version: 9"},
      {34, 47, "invalid requirements record size"},
      {36, 1, "requirements configuration schema is incompatible with this KAVC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ByteBuffer copy = bundle;
    // The member is cut out so that it can be sealed on its own before it goes back into the
    // bundle. Its length stays 80, so no directory offset or size has to change.
    ByteBuffer payload(copy.begin() + at, copy.begin() + at + 80);
    testing::put_le(payload, c.offset, c.value, c.offset == 36 ? 4 : 2);
    testing::reseal(payload);
    std::copy(payload.begin(), payload.end(), copy.begin() + at);
    // The directory row repeats the four bytes at offset 24 of the member, and sealing the member
    // can change them. The order is therefore fixed: seal the member, copy it back, refresh the
    // row, seal the bundle. Otherwise the case could be refused for a mismatch before the
    // requirements record is looked at.
    testing::put_le(copy, 32 + 12, testing::get_le(payload, 24, 4), 4);
    testing::reseal(copy);
    EXPECT_EQ(inspect_error(copy), c.error);
  }
}

TEST(BundleInspection, ChecksEachResourceEntry) {
  struct Case {
    std::string name;
    std::vector<TestResource> resources;
    std::string error;  // empty: accepted
  };
  // A TestResource lists id, codec, width, height, data offset and size, and the data here is 16
  // bytes long. A payload may end exactly at the end (0 + 16 = 16) but not pass it (8 + 9 = 17),
  // and an empty payload at offset 16 is refused as well. Errors name member and resource id, so
  // "0:2" is resource 2 of member 0. An unknown codec has its own message.
  const Case cases[] = {
      {"ends at the data end", {TestResource{1, common::codec::store, 4, 4, 0, 16}}, ""},
      {"starts at the data end", {TestResource{1, common::codec::store, 4, 4, 16, 1}}, "invalid resource entry 0:1"},
      {"empty payload", {TestResource{1, common::codec::store, 4, 4, 16, 0}}, "invalid resource entry 0:1"},
      {"past the data", {TestResource{2, common::codec::store, 4, 4, 8, 9}}, "invalid resource entry 0:2"},
      {"no width", {TestResource{3, common::codec::store, 0, 4, 0, 4}}, "invalid resource entry 0:3"},
      {"repeated id", {TestResource{1}, TestResource{1}}, "invalid resource entry 0:1"},
      {"unknown codec", {TestResource{1, 77}}, "unknown resource codec: 77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteBuffer bundle = build_bundle({member(kavb::member_kind::krb, 0, build_resources(c.resources, ByteBuffer(16, 9)))});
    EXPECT_EQ(inspect_error(bundle), c.error.empty() ? "(inspected)" : c.error);
  }
}

// Resources 5 and 6 point at the same 12 bytes, so rle16 totals 12 and not 24, although all three
// entries are still listed. The shared payload appears once among the largest items, under the
// lower id 5 and with shared_refs 2. Its raw size is 4 x 4 pixels at two bytes, which gives 32.
TEST(BundleInspection, TwoEntriesOfOnePayloadCountItOnce) {
  const std::vector<TestResource> resources{TestResource{5, common::codec::rle16, 4, 4, 0, 12},
                                            TestResource{6, common::codec::rle16, 4, 4, 0, 12},
                                            TestResource{7, common::codec::store, 2, 2, 12, 4}};
  const json report =
      inspect_ok(build_bundle({member(kavb::member_kind::krb, 0, build_resources(resources, ByteBuffer(16, 3)))}));
  EXPECT_EQ(report["resources"].size(), 3u);
  EXPECT_EQ(report["storage"]["krb_by_codec"], json::parse(R"({"rle16":12,"store":4})"));
  EXPECT_EQ(report["storage"]["largest_items"][0],
            json::parse(R"({"bytes":12,"codec":"rle16","height":4,"id":5,"kind":"krb_resource","member_id":0,
                            "raw_bytes":32,"shared_refs":2,"width":4})"));
}

TEST(BundleInspection, ResolvesFontReferencesByIdentityOrOrdinal) {
  const auto scene_with = [](std::vector<TestRef> refs) {
    TestScene scene;
    scene.refs = std::move(refs);
    return scene.build();
  };
  const auto font_ref = [](std::uint32_t id, std::uint32_t flags = 0) {
    return TestRef{id, ksb::resource_kind::font, flags};
  };
  const std::uint32_t external = ksb::resource_ref_flag::font_external;
  // Each bundle holds two fonts, with identities 100 and 200 at member ids 0 and 1, so a reference
  // can match by identity or, failing that for the whole scene, by position.
  const auto bundle_of = [&](std::vector<TestRef> refs) {
    return build_bundle({member(kavb::member_kind::ksb, 0, scene_with(std::move(refs))),
                         member(kavb::member_kind::kfb, 0, build_font(100)), member(kavb::member_kind::kfb, 1, build_font(200))});
  };
  // The first reference proves the scene uses identities, so the second is not taken by ordinal.
  EXPECT_EQ(inspect_error(bundle_of({font_ref(100), font_ref(999)})), "scene 0 embedded font 999 is missing");
  // With the external flag set, the missing font 999 no longer causes a refusal. It is listed as
  // unresolved, together with the scene that needs it.
  const json marked = inspect_ok(bundle_of({font_ref(100), font_ref(999, external)}));
  EXPECT_EQ(marked["unresolved_external_fonts"], json::parse(R"([{"resource_id":999,"scene_id":0}])"));
  EXPECT_EQ(marked["scenes"][0]["resource_refs"][1]["resolution"], "external_catalog_required");
  // Neither 1 nor 2 is the identity of a font in the bundle, so nothing shows that the scene uses
  // identities and both are taken as ordinals. They resolve, but are reported as not verified.
  const json legacy = inspect_ok(bundle_of({font_ref(1), font_ref(2)}));
  for (const json& ref : legacy["scenes"][0]["resource_refs"]) {
    EXPECT_EQ(ref["resolution"], "legacy_ordinal");
    EXPECT_EQ(ref["identity_verified"], false);
  }
  // Font 100 is present, so it is the unknown flag value 4 alone that gets this reference refused.
  EXPECT_EQ(inspect_error(bundle_of({font_ref(100, 4)})), "invalid font reference flags");
}

// The reference to image 9 fails in the same way whether the bundle has no resource member at all
// or has resource 9 only in member 1. Member 0 holds just resource 1, and the search does not go
// on to the next one.
TEST(BundleInspection, ImageReferencesResolveOnlyAgainstTheFirstResourceMember) {
  TestScene scene;
  scene.refs = {TestRef{9}};
  const std::string error = "scene 0 image resource 9 is missing or has invalid reference flags";
  EXPECT_EQ(inspect_error(build_bundle({member(kavb::member_kind::ksb, 0, scene.build())})), error);
  EXPECT_EQ(inspect_error(build_bundle(
                {member(kavb::member_kind::ksb, 0, scene.build()),
                 member(kavb::member_kind::krb, 0, build_resources({TestResource{1}}, ByteBuffer(16, 0), 1)),
                 member(kavb::member_kind::krb, 1, build_resources({TestResource{9}}, ByteBuffer(16, 0), 2))})),
            error);
}

TEST(BundleInspection, PairsComponentMembersWithTheirScenes) {
  const auto scene = [](std::uint16_t id, std::uint32_t content) {
    TestScene s;
    s.scene_id = id;
    s.content_id = content;
    return s.build();
  };
  struct Case {
    std::string name;
    std::vector<BundleMember> members;
    std::string error;
  };
  // The bundles are marked deployable, and each refused case breaks one rule of the pairing.
  // Counts must match, the component member must find a scene with its own member id, and scene id
  // and content identity must agree. In "no scene" the counts are equal, one each, but the scene
  // sits at member id 1 and the components at 0.
  const Case cases[] = {
      {"paired",
       {member(kavb::member_kind::ksb, 0, scene(0, 10)), member(kavb::member_kind::kmd, 0, build_components(0, 10))},
       "(inspected)"},
      {"counts differ",
       {member(kavb::member_kind::ksb, 0, scene(0, 10)), member(kavb::member_kind::ksb, 1, scene(1, 11)),
        member(kavb::member_kind::kmd, 0, build_components(0, 10))},
       "KSB/KMD member counts differ"},
      {"newer runtime", {member(kavb::member_kind::ksb, 0, scene(0, 10)), member(kavb::member_kind::kmd, 0, build_components(0, 10, 1))},
       "invalid KMD manifest for scene 0"},
      {"other content", {member(kavb::member_kind::ksb, 0, scene(0, 10)), member(kavb::member_kind::kmd, 0, build_components(0, 12))},
       "KSB/KMD content identity mismatch"},
      {"other scene id", {member(kavb::member_kind::ksb, 0, scene(3, 10)), member(kavb::member_kind::kmd, 0, build_components(0, 10))},
       "deployable KSB/KMD scene ID mismatch"},
      {"no scene", {member(kavb::member_kind::ksb, 1, scene(1, 10)), member(kavb::member_kind::kmd, 0, build_components(0, 10))},
       "KMD has no matching scene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inspect_error(build_bundle(c.members, kavb::feature::deployable)), c.error);
  }
}

TEST(BundleInspection, LargestItemsBreakTiesByKindThenMember) {
  // The two payloads lie back to back in 15 bytes of data, 0 to 10 and 10 to 15. They do not
  // overlap, so they count as two separate items below the tied pair.
  const std::vector<TestResource> resources{TestResource{1, common::codec::store, 4, 4, 0, 10},
                                            TestResource{2, common::codec::store, 4, 4, 10, 5}};
  const ByteBuffer font = build_font(1);
  // A resource payload as large as the font member: "kfb" sorts before "krb_resource".
  const std::vector<TestResource> same{TestResource{1, common::codec::store, 4, 4, 0, static_cast<std::uint32_t>(font.size())}};
  const json report = inspect_ok(build_bundle({member(kavb::member_kind::kfb, 0, font),
                                               member(kavb::member_kind::krb, 0, build_resources(same, ByteBuffer(font.size(), 0))),
                                               member(kavb::member_kind::krb, 1, build_resources(resources, ByteBuffer(15, 0), 3))}));
  const json& items = report["storage"]["largest_items"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["kind"], "kfb");
  EXPECT_EQ(items[1]["kind"], "krb_resource");
  EXPECT_EQ(items[2]["bytes"], 10u);
  EXPECT_EQ(items[3]["bytes"], 5u);
}

TEST(BundleInspection, GroupsExternalAnimationAssetsByNameHash) {
  // The same id serves as the resource id and as the last builder argument. Members 0 and 1 thus
  // both contain resource 0xAA, which is accepted because ids need to be unique only within one
  // member.
  const auto asset = [](std::uint32_t id) {
    return build_resources({TestResource{id, common::codec::store}}, ByteBuffer(16, 0), id);
  };
  std::vector<BundleMember> members{member(kavb::member_kind::krb, 0, asset(0xAA)), member(kavb::member_kind::krb, 1, asset(0xAA)),
                                    member(kavb::member_kind::krb, 2, asset(0xBB))};
  // One name hash per member, in member order. Equal neighbours form one asset, so members 0 and 1
  // become the first group and member 2 the second, whose hash 0xBB is reported as 187.
  const std::uint32_t hashes[] = {0xAA, 0xAA, 0xBB};
  auto bytes = write_bundle_with_name_hashes(members, kavb::version.major, kavb::feature::external_animation.minor, hashes);
  ASSERT_TRUE(bytes.has_value());
  const json report = inspect_ok(*bytes);
  ASSERT_TRUE(report["external_assets"].is_array());
  EXPECT_EQ(report["external_assets_status"], "identified");
  ASSERT_EQ(report["external_assets"].size(), 2u);
  // Two still images under one name are no animation: their resources carry no frames.
  EXPECT_EQ(report["external_assets"][0]["first_member"], 0u);
  EXPECT_EQ(report["external_assets"][0]["member_count"], 2u);
  EXPECT_EQ(report["external_assets"][0]["kind"], "unknown");
  EXPECT_EQ(report["external_assets"][0]["timing_status"], "unavailable");
  EXPECT_EQ(report["external_assets"][1], json::parse(R"({"cycle_duration_ms":null,"first_member":2,"frame_count":1,
      "frame_intervals_ms":null,"kind":"static","loop_count":null,"member_count":1,"name_hash":187,
      "scope":"Directory grouping and stored frame timing; codec playback and application attachment are not verified",
      "timeline_scope":"external_asset","timing_status":"not_applicable"})"));

  // The hash 0xAA returns after 0xBB, so its members are not adjacent. The bundle still passes
  // inspection, but no external assets are identified, not even the single member under 0xBB.
  const std::uint32_t repeated[] = {0xAA, 0xBB, 0xAA};
  std::vector<BundleMember> again{member(kavb::member_kind::krb, 0, asset(0xAA)), member(kavb::member_kind::krb, 1, asset(0xBB)),
                                  member(kavb::member_kind::krb, 2, asset(0xAA))};
  auto split = write_bundle_with_name_hashes(again, kavb::version.major, kavb::feature::external_animation.minor, repeated);
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(inspect_ok(*split)["external_assets"], nullptr);
  // The members and hashes are those that were grouped above, and only the minor version differs.
  // Grouping therefore depends on the bundle's version and not on the hashes alone.
  auto deployable = write_bundle_with_name_hashes(members, kavb::version.major, kavb::feature::deployable.minor, hashes);
  ASSERT_TRUE(deployable.has_value());
  EXPECT_EQ(inspect_ok(*deployable)["external_assets"], nullptr);
}

}  // namespace
}  // namespace kav
