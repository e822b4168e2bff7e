/*
 * Checks the encoders byte by byte against hand-written runs, so a changed field order, width or
 * byte order fails. Inputs mix small distinct numbers with limits and negative values; empty
 * inputs must encode to empty runs, and an oversized count must come back as an error.
 */
#include "compiler/scene/ksb/context_tables.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(KsbContextTables, PropertyDescriptorsInEntryOrder) {
  // The second entry uses values whose bytes differ, such as 0x01020304, to expose a wrong byte
  // order, and a negative minimum given as its bit pattern.
  const BindIndexEntry entries[] = {
      {1, 2, 1, 1, 2, 0, kUnbounded},
      {0xFFFE, kNone16, 3, 0x01020304, 0, 0xFFFFFF9C, 100},  // minimum -100
  };
  auto bytes = ksb_encode_property_descriptors(entries);
  // ASSERT rather than EXPECT, because the lines below dereference the result, which holds no
  // bytes after a refusal.
  ASSERT_TRUE(bytes) << bytes.error().message();
  const Bytes want{
      1,    0,    2,    0,    1,    0,    0,    0,     // slot, bind, kind, flags, reserved
      1,    0,    0,    0,    2,    0,    0,    0,     // first reference, count
      0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,  // minimum, maximum
      0xFE, 0xFF, 0xFF, 0xFF, 3,    0,    0,    0,     //
      4,    3,    2,    1,    0,    0,    0,    0,     //
      0x9C, 0xFF, 0xFF, 0xFF, 100,  0,    0,    0,     //
  };
  EXPECT_EQ(*bytes, want);
  // No entries is a success with no bytes, not an error.
  EXPECT_EQ(*ksb_encode_property_descriptors({}), Bytes{});
}

TEST(KsbContextTables, EffectDescriptorsCarryTargetAndKind) {
  const TargetRef refs[] = {{0x00A0B0C0, 1}, {7, 2}};
  auto bytes = ksb_encode_effect_descriptors(refs);
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(*bytes, (Bytes{0xC0, 0xB0, 0xA0, 0, 1, 0, 0, 0,  //
                           7, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(KsbContextTables, PropertyTableSpansAndRenderEffects) {
  PropertyTable table;
  table.spans = {{0, 3}, {3, 0}};
  // A binding lists slot, from, to, effect, but the record puts the effect second: {1, 2, 3, 4} is
  // stored as 1, 4, 2, 3, with a zero flags byte after the 4.
  table.records = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 0x1234, 0xFFFF, 10}};
  auto encoded = ksb_encode_property_table(table);
  ASSERT_TRUE(encoded) << encoded.error().message();
  EXPECT_EQ(encoded->spans, (Bytes{0, 0, 0, 0, 3, 0, 0, 0,  // first, count, flags
                                   3, 0, 0, 0, 0, 0, 0, 0}));
  // Slot, kind, flags, then the two 16-bit values as the bindings keep them.
  EXPECT_EQ(encoded->render_effects,
            (Bytes{1, 0, 4, 0, 2, 0, 3, 0,  //
                   5, 0, 8, 0, 6, 0, 7, 0,  //
                   9, 0, 10, 0, 0x34, 0x12, 0xFF, 0xFF}));
  EXPECT_EQ(*ksb_encode_property_table(PropertyTable{}), KsbPropertyTable{});
}

TEST(KsbContextTables, CountsThatDoNotFitAreRefusedNotCut) {
  PropertyTable table;
  // In the first span 65535 is the largest count that fits; in the second, 65536 needs a 17th bit.
  // The empty record list does not matter, since the spans are encoded first.
  table.spans = {{0, 65535}, {65535, 65536}};
  auto encoded = ksb_encode_property_table(table);
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().kind, FieldErrorKind::ValueTooWide);
  EXPECT_EQ(encoded.error().message(), "effect_count must fit in 16 bits");
}

TEST(KsbContextTables, TransformGroupsCopyEveryField) {
  TransformGroup group;
  // The values differ within each box, so swapped corners would show. 300 is 0x012C and is stored
  // as 2C 01.
  group.viewport = {-1, 2, 300, 400};
  group.box = {5, -6, 7, 8};
  // The two origins are the ends of the signed 16-bit range, stored as 00 80 and FF 7F.
  group.origin_x = -32768;
  group.origin_y = 32767;
  group.parent = kNone16;
  group.state_x = 3;
  group.state_y = 4;
  group.flags = 1;
  const TransformGroup groups[] = {group};
  auto bytes = ksb_encode_transform_groups(groups);
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(*bytes, (Bytes{0xFF, 0xFF, 3,    0,    4,    0,    1,    0,     // parent, slots, flags
                           0xFF, 0xFF, 2,    0,    0x2C, 0x01, 0x90, 0x01,  // viewport
                           5,    0,    0xFA, 0xFF, 7,    0,    8,    0,     // box
                           0x00, 0x80, 0xFF, 0x7F}));                       // origin
}

TEST(KsbContextTables, CommandRefsAreLittleEndianWords) {
  const std::uint32_t pool[] = {1, 4, 0x01020304};
  EXPECT_EQ(ksb_encode_command_refs(pool),
            (Bytes{1, 0, 0, 0, 4, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(ksb_encode_command_refs({}), Bytes{});
}

TEST(KsbContextTables, ActionParamsOfEachKind) {
  struct Case {
    std::string_view what;
    ActionParams params;
    Bytes want;
  };
  // "none" and "empty text" must stay distinct: no bytes against a single NUL. The toggle case
  // gives each field its own value, so the 12 bytes reveal any reordering or padding.
  const Case cases[] = {
      {"none", std::monostate{}, {}},
      {"text", TextParams{"Hi"}, {'H', 'i', 0}},
      {"empty text", TextParams{""}, {0}},
      {"seek", SeekParams{0x0203}, {3, 2}},
      {"toggle", ToggleParams{2, 0x10, 0xAABBCCDD, 0x0102},
       {2, 0, 0x10, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 2, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ksb_encode_action_params(k.params), k.want);
  }
}

}  // namespace
}  // namespace kav
