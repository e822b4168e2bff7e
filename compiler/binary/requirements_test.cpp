/*
 * Checks how a project's capacity needs are encoded, compared with a build's limits, merged and
 * exchanged as JSON. One set of sample needs feeds the golden bytes, the capacity report, the rows
 * and the merge, so changing it shifts expectations in all of them. The shaped-text need runs
 * through several cases: it is derived from lists and texts, and both the encoded member and the
 * report must use it in place of the raw counter. The JSON cases pin key order, strictness and
 * exact error positions.
 */
#include "compiler/binary/binary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/binary_test_support.h"
#include "compiler/support/json.h"
#include "compiler/support/json_record.h"

namespace kav {
namespace {

using testing::test_catalog;

// The largest u32, where the saturating sums and products stop.
constexpr std::uint32_t kMax = 4294967295u;

// The derived shaped-text need is 10 + 2 * 5 * 3 + 2 = 42, well above the raw 4, so a test can
// tell which of the two was used. asset_anims is over 65535 to show that its field is wider than
// 16 bits.
ProjectRequirements sample_needs() {
  ProjectRequirements needs;
  needs.scene_count = 3;
  needs.list_count = 2;
  needs.list_max_slots = 5;
  needs.list_text_slots = 3;
  needs.text_slots = 10;
  needs.dynamic_image_slots = 4;
  needs.component_instances = 6;
  needs.stack_view_max_depth = 7;
  needs.glyph_run_slots = 4;
  needs.instance_states_per_slot = 8;
  needs.asset_anims = 70000;
  return needs;
}

TEST(BuildRequirementsMember, MatchesGoldenBytes) {
  // The size is a 32-byte header plus a 48-byte record. content_id is the CRC of the record alone,
  // while the header's crc32 covers the whole member and is stored last, so any changed byte in
  // the record alters both. 70000 is 0x00011170, hence 70 11 01 00.
  auto member = build_requirements_member(0x12345678, sample_needs());
  ASSERT_TRUE(member) << member.error().message();
  const ByteBuffer expected{
      // header: "KSR1", version 1.0, total_size 80, crc32 0x9d3da0e2
      0x4b, 0x53, 0x52, 0x31, 0x01, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0xe2, 0xa0, 0x3d, 0x9d,
      // section_count 1 (no directory follows), flags 0, profile, content_id 0x82012cc5, reserved
      0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0xc5, 0x2c, 0x01, 0x82, 0x00, 0x00, 0x00, 0x00,
      // record: req_version 3, record_size 48, config_schema_version 2, 16-bit counters
      0x03, 0x00, 0x30, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x05, 0x00, 0x03, 0x00,
      // text_slots 10, images 4, instances 6, depth 7, glyph_run_slots 42 (derived), states 8
      0x0a, 0x00, 0x04, 0x00, 0x06, 0x00, 0x07, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
      // asset_anims 70000, reserved2..4
      0x70, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(*member, expected);
  // Byte for byte the same on every run.
  EXPECT_EQ(*build_requirements_member(0x12345678, sample_needs()), expected);
}

TEST(BuildRequirementsMember, SixteenBitCountersMustFit) {
  // An empty error means that the member must be built.
  struct Case { std::uint32_t RequirementCounters::*member; std::uint32_t value; std::string error; };
  // 65535 and 65536 sit on either side of the 16-bit limit. The last two rows go to wider fields,
  // one of them with the largest u32.
  const Case cases[] = {
      {&RequirementCounters::scene_count, 65535, ""},
      {&RequirementCounters::scene_count, 65536,
       "requirements field scene_count does not fit its ABI width"},
      {&RequirementCounters::stack_view_max_depth, 65536,
       "requirements field stack_view_max_depth does not fit its ABI width"},
      {&RequirementCounters::asset_anims, 70000, ""},
      {&RequirementCounters::instance_states_per_slot, kMax, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ProjectRequirements needs;
    // The other counters keep their defaults, so an error can only name the one under test.
    needs.*c.member = c.value;
    auto member = build_requirements_member(1, needs);
    EXPECT_EQ(member ? "" : member.error().message(), c.error);
  }
}

TEST(RequirementsError, CatalogFailuresCarryTheCatalogText) {
  // RequirementsError holds either a field name or a catalog error. The catalog text passes
  // through unchanged here, and only the conversion to BinaryError puts a prefix before it.
  const RequirementsError error{CatalogError{CatalogError::UnknownEnum{"requirements_version"}}};
  EXPECT_EQ(error.message(), "unknown enum: requirements_version");
  EXPECT_EQ(requirements_error_to_binary_error(error).message(),
            "invalid requirements member: unknown enum: requirements_version");
}

TEST(RequiredGlyphRuns, DerivesTheShapedTextNeedSaturating) {
  struct Case { std::uint32_t text, lists, rows, texts_per_row, glyph_runs, want; };
  // Rows two and three share a derived need of 42: a raw count of 4 loses to it, while 100 wins.
  // 70000 * 70000 is 4.9 billion, above the u32 maximum, so that product is held at kMax before
  // the texts per row are applied.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 2},
      {10, 2, 5, 3, 4, 42},
      {10, 2, 5, 3, 100, 100},
      {0, 70000, 70000, 0, 0, 2},        // a saturated product times 0 is 0
      {0, 70000, 70000, 1, 0, kMax},     // times 1 stays saturated
      {kMax, 0, 0, 0, 0, kMax},          // the +2 saturates too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ProjectRequirements needs;
    needs.text_slots = c.text;
    needs.list_count = c.lists;
    needs.list_max_slots = c.rows;
    needs.list_text_slots = c.texts_per_row;
    needs.glyph_run_slots = c.glyph_runs;
    EXPECT_EQ(required_glyph_runs(needs), c.want);
  }
}

TEST(RequirementConfigRows, PassesWhenEveryNeedFits) {
  // Default limits are all 0, so even 70000 animations pass.
  ProjectRequirementLimits no_limits;
  EXPECT_EQ(requirement_config_rows(sample_needs(), no_limits), std::nullopt);
  ProjectRequirements needs;
  needs.scene_count = 8;
  ProjectRequirementLimits limits;
  // Need and limit are both 8, which still fits.
  limits.scene_count = 8;
  limits.glyph_run_slots = 2;  // the derived need of nothing is 2
  EXPECT_EQ(requirement_config_rows(needs, limits), std::nullopt);
}

TEST(RequirementConfigRows, NamesTheMacroOfEachExceededCounter) {
  const std::string tail =
      "\nCheck explicit capacity overrides under MUB-KAV > Advanced settings. AUTO removes "
      "project overrides but cannot exceed the prebuilt runtime's published limits. "
      "Runtime-created data and objects remain supported and are checked at runtime.";
  ProjectRequirements needs;
  // One over the limit of 8 is enough to fail. The other limits stay 0 and add no lines to the
  // report.
  needs.scene_count = 9;
  ProjectRequirementLimits limits;
  limits.scene_count = 8;
  EXPECT_EQ(requirement_config_rows(needs, limits),
            "Scene capacity check failed:\n"
            "  Scenes: scene needs 9, build limit is 8 (CONFIG_MUB_KAV_MAX_SCENES)" + tail);

  needs = sample_needs();  // derived shaped-text need 42
  limits = ProjectRequirementLimits{};
  // The raw count of 4 would fit under 41; only the derived 42 exceeds it.
  limits.glyph_run_slots = 41;
  limits.asset_anims = 100;
  // The limits are set out of order on purpose of the check below: the report lists lists, shaped
  // text and animations in counter order, whatever the order of assignment.
  limits.list_count = 1;
  EXPECT_EQ(requirement_config_rows(needs, limits),
            "Scene capacity check failed:\n"
            "  Lists and wheels: scene needs 2, build limit is 1 (CONFIG_MUB_KAV_MAX_LISTS)\n"
            "  Shaped text capacity: scene needs 42, build limit is 41 "
            "(CONFIG_MUB_KAV_CONTEXT_DEFAULT_GLYPH_RUNS)\n"
            "  Compiled animations: scene needs 70000, build limit is 100 "
            "(CONFIG_MUB_KAV_MAX_ASSET_ANIMS)" + tail);
}

TEST(RequirementRows, ListsElevenCountersInRecordOrder) {
  ProjectRequirementLimits limits;
  limits.text_slots = 12;
  const auto rows = requirement_rows(sample_needs(), limits);
  const std::vector<std::string_view> keys{
      "scene_count", "list_count", "list_max_slots", "list_text_slots", "text_slots",
      "dynamic_image_slots", "component_instances", "stack_view_max_depth", "glyph_run_slots",
      "instance_states_per_slot", "asset_anims"};
  // Later checks pick rows by number, so the order has to hold: row 4 is text_slots and row 8
  // glyph_run_slots.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].key, keys[i]);
  EXPECT_EQ(rows[4].need, 10u);
  EXPECT_EQ(rows[4].limit, 12u);
  // The macro is stored without the CONFIG_ prefix, which only the report adds.
  EXPECT_EQ(rows[4].macro, "MUB_KAV_TEXT_SLOTS");
  EXPECT_EQ(rows[5].macro, "MUB_KAV_DEFAULT_DYNAMIC_IMAGE_SLOTS");
  EXPECT_EQ(rows[6].macro, "MUB_KAV_CONTEXT_DEFAULT_INSTANCES");
  EXPECT_EQ(rows[8].need, 42u);  // derived, not the raw 4
  EXPECT_EQ(rows[9].label, "State values per template instance");
}

TEST(MergeRequirementCounts, AddsCountsAndKeepsLargerCapacities) {
  ProjectRequirements total;
  total.scene_count = 4;
  // Adding just 1 to this would wrap to 0 in plain u32 arithmetic, so the merge has to saturate.
  total.list_count = kMax;
  total.text_slots = 3;
  total.asset_anims = 3;
  // Larger than the sample's 5, so the total's own value must survive; asset_anims tests the
  // opposite case, where the incoming value wins.
  total.list_max_slots = 9;
  ProjectRequirements more = sample_needs();
  more.list_count = 1;
  merge_requirement_counts(total, more);

  ProjectRequirements want;
  want.scene_count = 4;       // untouched: the caller sets it
  want.list_count = kMax;     // saturates
  want.list_max_slots = 9;
  want.list_text_slots = 3;
  want.text_slots = 13;       // added
  want.dynamic_image_slots = 4;
  want.component_instances = 6;
  want.stack_view_max_depth = 7;
  want.glyph_run_slots = 4;
  want.instance_states_per_slot = 8;
  want.asset_anims = 70000;   // larger, not the sum
  // Comparing whole structs also catches a counter that the merge forgot or changed by mistake.
  EXPECT_EQ(total, want);
}

TEST(RequirementLimitsJson, MapsKeysToPositions) {
  EXPECT_EQ(requirement_limits_field("scene_count"), 0u);
  // The last of eleven counters, counted from 0.
  EXPECT_EQ(requirement_limits_field("asset_anims"), 10u);
  EXPECT_EQ(requirement_limits_field("Scene_count"), std::nullopt);
  EXPECT_EQ(requirement_limits_field(""), std::nullopt);
}

TEST(RequirementLimitsJson, WriterKeepsCounterOrder) {
  ProjectRequirementLimits limits;
  // Two counters are set and nine left at 0, which shows that zeros are written out. The reader
  // needs that, since it refuses a missing key.
  limits.scene_count = 8;
  limits.glyph_run_slots = 64;
  JsonWriter writer(JsonStyle::Compact);
  write_requirement_limits_json(writer, limits);
  EXPECT_EQ(writer.take(),
            R"({"scene_count":8,"list_count":0,"list_max_slots":0,"list_text_slots":0,)"
            R"("text_slots":0,"dynamic_image_slots":0,"component_instances":0,)"
            R"("stack_view_max_depth":0,"glyph_run_slots":64,"instance_states_per_slot":0,)"
            R"("asset_anims":0})");
}

// Builds the limits object by hand, each value being the length of its key (scene_count gives 11).
// The extra text goes in just before the closing brace and must bring its own leading comma.
std::string all_keys_but(std::string_view skipped, std::string_view extra = "") {
  std::string text = "{";
  for (const RequirementCounter& counter : kRequirementCounters) {
    if (counter.key == skipped) continue;
    // Testing the text's length instead of the loop position avoids a leading comma when the first
    // key is the one skipped.
    if (text.size() > 1) text += ",";
    text += "\"" + std::string(counter.key) + "\":" + std::to_string(counter.key.size());
  }
  text += std::string(extra) + "}";
  return text;
}

TEST(RequirementLimitsJson, ReaderTakesEveryKeyAndNothingElse) {
  auto limits = read_json_text_as<ProjectRequirementLimits>(all_keys_but(""));
  ASSERT_TRUE(limits) << limits.error().message();
  EXPECT_EQ(limits->scene_count, 11u);
  EXPECT_EQ(limits->asset_anims, 11u);
  EXPECT_EQ(limits->instance_states_per_slot, 24u);
  // Written and read back, the limits are the same.
  JsonWriter writer(JsonStyle::Pretty);
  write_requirement_limits_json(writer, *limits);
  // Pretty output contains whitespace, so this also shows that the reader accepts it.
  EXPECT_EQ(read_json_text_as<ProjectRequirementLimits>(writer.take()), limits);

  struct Case { std::string text; std::string error; };
  // The columns follow from the key lengths, so renaming or adding a counter moves them. The full
  // text has 235 characters; without asset_anims it has 218, and the missing field is reported at
  // that closing brace. The duplicate is reported at the closing quote of the second scene_count,
  // 234 + 14 = 248. The bad integers are reported at their last digit, and 4294967296 is one more
  // than u32 holds.
  const Case cases[] = {
      {all_keys_but("asset_anims"), "missing field `asset_anims` at line 1 column 218"},
      {all_keys_but("", R"(,"scene_count":1)"),
       "duplicate field `scene_count` at line 1 column 248"},
      {all_keys_but("", R"(,"scenes":1)"),
       "unknown field `scenes`, expected one of `scene_count`, `list_count`, `list_max_slots`, "
       "`list_text_slots`, `text_slots`, `dynamic_image_slots`, `component_instances`, "
       "`stack_view_max_depth`, `glyph_run_slots`, `instance_states_per_slot`, `asset_anims` "
       "at line 1 column 243"},
      {all_keys_but("scene_count", R"(,"scene_count":-1)"),
       "invalid value: integer `-1`, expected u32 at line 1 column 234"},
      {all_keys_but("scene_count", R"(,"scene_count":4294967296)"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 242"},
      {"[]", "invalid length 0, expected struct ProjectRequirementLimits with 11 elements at line "
             "1 column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_json_text_as<ProjectRequirementLimits>(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.error);
  }
}

}  // namespace
}  // namespace kav
