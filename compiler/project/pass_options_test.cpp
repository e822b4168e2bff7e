/*
 * Pins the JSON form of both option records and the refusals of their readers. The writer test
 * compares whole pretty-printed texts, so a renamed, moved or dropped key fails it. The reading
 * tests go through read_json_text_as and compare full messages with their columns, and the range
 * test shows that a capacity can be read and still fail slot_limits_in_range.
 */
#include "compiler/project/pass_options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"

namespace kav {
namespace {

TEST(PassOptions, PrettyFormKeepsDeclarationOrder) {
  JsonWriter w(JsonStyle::Pretty);
  write_slot_limits_json(SlotLimits{}, w);
  EXPECT_EQ(w.take(),
            "{\n  \"list_max_slots\": 32,\n  \"list_text_slots\": 4,\n  \"instance_states_per_slot\": 8,\n"
            "  \"max_dynamic_image_targets\": 32,\n  \"max_font_packs\": 32\n}");
  JsonWriter p(JsonStyle::Pretty);
  PassOptions options;
  options.rect_merge = false;
  write_pass_options_json(options, p);
  EXPECT_EQ(p.take(),
            "{\n  \"occlusion_cull\": true,\n  \"redundant_fill_cull\": true,\n  \"rect_merge\": false,\n"
            "  \"static_bake\": true\n}");
}

TEST(PassOptions, StrictReading) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: read
  };
  // Columns count from 1: the unknown `cull` is reported at 31, the closing quote of that key, and
  // the missing field at 73, the closing brace, since only there is the field known to be absent.
  const Case cases[] = {
      {R"({"occlusion_cull": true, "redundant_fill_cull": true, "rect_merge": true, "static_bake": false})", nullptr},
      {"[true, true, false, true]", nullptr},
      {R"({"occlusion_cull": true, "redundant_fill_cull": true, "rect_merge": true})",
       "missing field `static_bake` at line 1 column 73"},
      {R"({"occlusion_cull": true, "cull": true})",
       "unknown field `cull`, expected one of `occlusion_cull`, `redundant_fill_cull`, `rect_merge`, `static_bake` "
       "at line 1 column 31"},
      {R"({"occlusion_cull": true, "occlusion_cull": true})", "duplicate field `occlusion_cull` at line 1 column 41"},
      {R"({"occlusion_cull": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 20"},
      {"[true, true, true]", "invalid length 3, expected struct PassOptions with 4 elements at line 1 column 18"},
      {"7", "invalid type: integer `7`, expected struct PassOptions at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = read_json_text_as<PassOptions>(c.text);
    if (c.message == nullptr) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
    } else {
      // Stops the test here, because error() may not be called on a result that holds a value.
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.message);
    }
  }
}

TEST(SlotLimits, RangeAndStrictReading) {
  EXPECT_TRUE(slot_limits_in_range(SlotLimits{}));
  // Both ends of 1..65535 pass; the next two lines go one past each end, with 65536 in the last
  // row so that the loop has to reach it.
  EXPECT_TRUE(slot_limits_in_range(SlotLimits{1, 65535, 1, 65535, 1}));
  EXPECT_FALSE(slot_limits_in_range(SlotLimits{0, 4, 8, 32, 32}));
  EXPECT_FALSE(slot_limits_in_range(SlotLimits{32, 4, 8, 32, 65536}));

  auto zero = read_json_text_as<SlotLimits>(
      R"({"list_max_slots": 0, "list_text_slots": 4, "instance_states_per_slot": 8, "max_dynamic_image_targets": 32, "max_font_packs": 32})");
  ASSERT_TRUE(zero.has_value());  // read, then refused by the context check
  EXPECT_EQ(zero->list_max_slots, 0u);
  // 4294967296 is 2^32, one more than a u32 holds; it is refused at its last digit, before the
  // four members left out are noticed.
  auto big = read_json_text_as<SlotLimits>(R"({"list_max_slots": 4294967296})");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(), "invalid value: integer `4294967296`, expected u32 at line 1 column 29");
  auto array = read_json_text_as<SlotLimits>("[1, 2, 3, 4, 5]");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(*array, (SlotLimits{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace kav
