/*
 * Checks the KFB member writer, the choice between plain and packed atlases, the packed font id
 * and the glyph-run payload. Small hand-made packs stand in for rendered fonts, so no font file is
 * read. Layouts are compared with byte lists written out by hand, while larger members are read
 * back through the section directory. Most packing tests supply their own coder, which fixes the
 * coded sizes and makes the saving easy to work out.
 */
#include "compiler/font/font.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/binary/binary_test_support.h"
#include "compiler/codec/codec.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using testing::crc_with_zero_field;
using testing::put_le;
using testing::test_catalog;

// Leaves atlas_y at its default; the expected glyph tables have 0 there.
RasterGlyph glyph(std::uint32_t code_point, std::uint8_t width, std::uint8_t height,
                  std::vector<std::uint8_t> bitmap, std::int8_t bearing_x, std::int8_t bearing_y,
                  std::uint8_t advance, std::uint16_t atlas_x) {
  RasterGlyph g;
  g.code_point = code_point;
  g.width = width;
  g.height = height;
  g.bitmap = std::move(bitmap);
  g.bearing_x = bearing_x;
  g.bearing_y = bearing_y;
  g.advance = advance;
  g.atlas_x = atlas_x;
  return g;
}

// Replaces the glyphs and the character map together, so the map's indexes match the glyph order.
// The map is built first because the glyphs are then moved away. If two glyphs share a code point,
// the first keeps the entry.
void set_glyphs(RasterizedFontPack& pack, std::vector<RasterGlyph> glyphs) {
  std::map<std::uint32_t, std::uint16_t> cmap;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    cmap.emplace(glyphs[i].code_point, static_cast<std::uint16_t>(i));
  pack.glyphs = std::make_shared<const std::vector<RasterGlyph>>(std::move(glyphs));
  pack.cmap = std::make_shared<const std::map<std::uint32_t, std::uint16_t>>(std::move(cmap));
}

// A 4 px pack of five glyphs: a space, "?", "A", "é" and one glyph that only
// shaping uses, on a hand-made 9 x 4 atlas.
RasterizedFontPack tiny_pack() {
  RasterizedFontPack pack;
  pack.font_path = "fonts/tiny.ttf";
  pack.pixel_size = 4;
  pack.ascent = 3;
  pack.descent = -1;
  pack.line_height = 5;
  // Index of "?" in the list below; the expected character maps repeat it for each absent ASCII
  // character.
  pack.fallback_glyph = 1;
  pack.identity = 0x0BADF00D;
  set_glyphs(pack, {glyph(' ', 0, 0, {}, 0, 0, 4, 0),
                    glyph('?', 2, 3, {1, 2, 3, 4, 5, 6}, 0, 3, 3, 0),
                    glyph('A', 1, 1, {9}, 1, 1, 2, 3),
                    glyph(0xE9, 1, 2, {7, 8}, -1, 2, 2, 5),
                    glyph(0x110005, 1, 1, {5}, 0, 1, 1, 7)});
  pack.atlas_width = 9;
  pack.atlas_height = 4;
  std::vector<std::uint8_t> atlas(36);
  // Pixels run from 0x80 to 0xA3 without a repeat, so a shifted or missing byte shows up in the
  // comparison.
  for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<std::uint8_t>(0x80 + i);
  pack.atlas = std::make_shared<const std::vector<std::uint8_t>>(std::move(atlas));
  return pack;
}

ByteBuffer concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  ByteBuffer out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The header with its CRC filled in as the container rule says: over the
// whole member while the field is zero.
ByteBuffer sealed(ByteBuffer bytes) {
  // Byte 12 follows the magic, the version and the member size, four bytes each. The lists pass
  // zeros there, and the checksum is computed before it is stored.
  put_le(bytes, 12, crc_with_zero_field(bytes), 4);
  return bytes;
}

// Spells out the range 0x20 to 0x7E instead of using the catalog's constants, so a change to those
// would fail the comparison. It makes 95 entries of two bytes, 190 in all.
std::vector<std::uint8_t> ascii_cmap(std::uint16_t fallback,
                                     std::initializer_list<std::pair<char, std::uint16_t>> present) {
  std::vector<std::uint8_t> out;
  for (char c = 0x20; c <= 0x7E; ++c) {
    std::uint16_t index = fallback;
    for (const auto& [have, at] : present)
      if (have == c) index = at;
    out.push_back(static_cast<std::uint8_t>(index));
    out.push_back(static_cast<std::uint8_t>(index >> 8));
  }
  return out;
}

// The offsets can be checked by hand: a 32-byte header and four 16-byte directory entries end at
// 96, then 24 bytes of metadata reach 120, 80 of glyph records 200 and 196 of character map 396.
// Four zeros bring the atlas to 400, and its 61 bytes end the member at 461.
TEST(WriteFontMember, TinyA8PackMatchesGoldenBytes) {
  // Profile and content id have four different bytes each, so a wrong byte order or a swap of the
  // two would show in the header.
  const auto member = write_font_member(tiny_pack(), 0x11223344, 16, 0xAABBCCDD,
                                        std::nullopt);
  ASSERT_TRUE(member.has_value()) << member.error().message();
  std::vector<std::uint8_t> atlas(36);
  for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<std::uint8_t>(0x80 + i);
  const ByteBuffer want = sealed(concat({
      // file header: "KFB1" 1.2, 461 bytes, CRC, 4 sections, no flags, profile, content id
      {'K', 'F', 'B', '1', 1, 0, 2, 0, 0xCD, 0x01, 0, 0, 0, 0, 0, 0,
       4, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0},
      // directory: type, flags (required), offset, size, count
      {0x01, 0x02, 1, 0, 96, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0},
      {0x02, 0x02, 1, 0, 120, 0, 0, 0, 80, 0, 0, 0, 5, 0, 0, 0},
      {0x03, 0x02, 0, 0, 200, 0, 0, 0, 196, 0, 0, 0, 0, 0, 0, 0},
      {0x04, 0x02, 1, 0, 0x90, 0x01, 0, 0, 61, 0, 0, 0, 1, 0, 0, 0},
      // font_meta: size 4, ascent 3, descent -1, line 5, baseline 3, a8, 1 page, 5 glyphs, "?"
      {4, 0, 3, 0, 0xFF, 0xFF, 5, 0, 3, 0, 0, 0, 1, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      // glyph_table: page, x, y, width, height, bearing x, bearing y, advance, reserved
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 2, 3, 0, 3, 3, 0, 0, 0, 0, 0},
      {0, 0, 3, 0, 0, 0, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0},
      {0, 0, 5, 0, 0, 0, 1, 2, 0xFF, 2, 2, 0, 0, 0, 0, 0},
      {0, 0, 7, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0},
      // cmap: the ASCII index ("?" where the pack has nothing), then "é" -> 3;
      // the shaping-only glyph has no entry
      ascii_cmap(1, {{' ', 0}, {'?', 1}, {'A', 2}}),
      {0xE9, 0, 0, 0, 3, 0},
      {0, 0, 0, 0},  // up to the atlas section's alignment of 16
      // atlas_pages: page record (pixels at 16, 9 x 4, no flags), zeros to 16
      {16, 0, 0, 0, 9, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      atlas,
      std::vector<std::uint8_t>(9, 0),  // one more zero row
  }));
  // Checks the hand-written list itself first, so a miscounted byte there is not taken for an
  // error of the writer.
  ASSERT_EQ(want.size(), 461u);
  EXPECT_EQ(*member, want);

  // It reads back as a KFB member with the four sections.
  const auto sections = parse_section_directory(test_catalog().kfb, *member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  EXPECT_EQ(sections->size(), 4u);
  // The glyph table counts its records here, and the atlas below measures 16 + 36 + 9 bytes.
  EXPECT_EQ(sections->at(0x0202).count, 5u);
  EXPECT_EQ(sections->at(0x0204).bytes.size(), 61u);
}

// Differs from the plain layout in the minor version, the metadata's format and page count, the
// front of each glyph record and the atlas. The member ends at 400 + 4 = 404 bytes, 0x194 in the
// header.
TEST(WriteFontMember, PackedPagesReplaceThePageAndPositions) {
  PackedAtlasPages pages;
  pages.payload = {0xAA, 0xBB, 0xCC, 0xDD};
  // Places are made up and do not match the bitmaps: "é" has two pixels but size 0. The writer
  // copies them as given and does not compare them with the glyphs. An empty glyph may point at
  // the very end of the payload.
  pages.glyphs = {{0, 0}, {0, 3}, {3, 1}, {4, 0}, {4, 0}};
  const auto member = write_font_member(tiny_pack(), 7, 16, 0x01020304, pages);
  ASSERT_TRUE(member.has_value()) << member.error().message();
  const ByteBuffer want = sealed(concat({
      {'K', 'F', 'B', '1', 1, 0, 3, 0, 0x94, 0x01, 0, 0, 0, 0, 0, 0,
       4, 0, 0, 0, 7, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0},
      {0x01, 0x02, 1, 0, 96, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0},
      {0x02, 0x02, 1, 0, 120, 0, 0, 0, 80, 0, 0, 0, 5, 0, 0, 0},
      {0x03, 0x02, 0, 0, 200, 0, 0, 0, 196, 0, 0, 0, 0, 0, 0, 0},
      {0x04, 0x02, 1, 0, 0x90, 0x01, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
      // "packed_a8" (2) and no atlas page
      {4, 0, 3, 0, 0xFF, 0xFF, 5, 0, 3, 0, 2, 0, 0, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      // glyph_table: payload offset and size, then the glyph's own fields
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 3, 0, 2, 3, 0, 3, 3, 0, 0, 0, 0, 0},
      {3, 0, 0, 0, 1, 0, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0},
      {4, 0, 0, 0, 0, 0, 1, 2, 0xFF, 2, 2, 0, 0, 0, 0, 0},
      {4, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0},
      ascii_cmap(1, {{' ', 0}, {'?', 1}, {'A', 2}}),
      {0xE9, 0, 0, 0, 3, 0},
      {0, 0, 0, 0},
      {0xAA, 0xBB, 0xCC, 0xDD},
  }));
  EXPECT_EQ(*member, want);
}

// With no character outside printable ASCII, the section is the bare index with no records after
// it.
TEST(WriteFontMember, AnAsciiOnlyPackHasA190ByteCmap) {
  RasterizedFontPack pack = tiny_pack();
  set_glyphs(pack, {glyph('?', 2, 3, {1, 2, 3, 4, 5, 6}, 0, 3, 3, 0), glyph('~', 1, 1, {9}, 0, 1, 2, 3)});
  pack.fallback_glyph = 0;
  const auto member = write_font_member(pack, 0, 4, 0, std::nullopt);
  ASSERT_TRUE(member.has_value()) << member.error().message();
  const auto sections = parse_section_directory(test_catalog().kfb, *member);
  ASSERT_TRUE(sections.has_value());
  // A view into `member`, which therefore has to stay alive while the checks run.
  const std::span<const std::uint8_t> cmap = sections->at(0x0203).bytes;
  ASSERT_EQ(cmap.size(), 190u);
  EXPECT_EQ(cmap[2 * ('A' - 0x20)], 0);  // no "A": the fallback glyph
  // '~' is the last printable character, so this reads entry 94, at byte 188 of 190.
  EXPECT_EQ(cmap[2 * ('~' - 0x20)], 1);
  // With alignment 4 the pixels follow the 10-byte page record at 12.
  EXPECT_EQ(sections->at(0x0204).bytes[0], 12);
}

TEST(WriteFontMember, RefusesPacksBeyondTheGlyphTable) {
  RasterizedFontPack pack = tiny_pack();
  // One glyph more than the limit. The path and size from tiny_pack remain, and the message below
  // quotes them.
  set_glyphs(pack, std::vector<RasterGlyph>(65536));
  const auto member = write_font_member(pack, 0, 4, 0, std::nullopt);
  ASSERT_FALSE(member.has_value());
  EXPECT_EQ(member.error().message(), "fonts/tiny.ttf @4px: 65536 glyphs exceed the KFB limit of 65535");
  // No coder is needed, since the count is refused before any glyph is coded. The error must equal
  // the writer's.
  const auto pages = pack_font_atlas_pages(pack, 4, true, nullptr);
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error(), member.error());
}

TEST(WriteFontMember, ReportsAnAlignmentTheContainerRefuses) {
  // 24 is below the largest alignment, so it gets past the writer's own check and is refused by
  // the container for not being a power of two.
  const auto member = write_font_member(tiny_pack(), 0, 24, 0, std::nullopt);
  ASSERT_FALSE(member.has_value());
  EXPECT_EQ(member.error().message(), "section alignment must be a power of two and at least 4");
  // The plain atlas would pad its pixels to the alignment: refused before that.
  const auto huge = write_font_member(tiny_pack(), 0, 1u << 30, 0, std::nullopt);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().message(), "section alignment 1073741824 exceeds the largest supported alignment 65536");
}

// Coders standing in for the byte run-length code: they pin the sizes the
// packing decision sees.
std::vector<std::uint8_t> halving_coder(std::span<const std::uint8_t> bytes) {
  // The output does not depend on the input's values, just its length, and 0x42 marks the bytes as
  // coded.
  return std::vector<std::uint8_t>(bytes.size() / 2, 0x42);
}
// One byte longer than its input, so the packing has to keep each bitmap as it is.
std::vector<std::uint8_t> growing_coder(std::span<const std::uint8_t> bytes) {
  return std::vector<std::uint8_t>(bytes.size() + 1, 0x42);
}

// A pack whose plain atlas section is 16 + width x height + width bytes at
// alignment 16, with `count` glyphs of `w` x `h` pixels.
RasterizedFontPack sized_pack(std::uint16_t atlas_width, std::uint16_t atlas_height,
                              std::size_t count, std::uint8_t w, std::uint8_t h) {
  RasterizedFontPack pack = tiny_pack();
  std::vector<RasterGlyph> glyphs;
  // Each bitmap is filled with its glyph's own index, so the bytes of a payload show which glyph
  // they came from.
  for (std::size_t i = 0; i < count; ++i)
    glyphs.push_back(glyph(0x100 + static_cast<std::uint32_t>(i), w, h,
                           std::vector<std::uint8_t>(std::size_t{w} * h, static_cast<std::uint8_t>(i)),
                           0, 0, w, 0));
  set_glyphs(pack, std::move(glyphs));
  pack.atlas_width = atlas_width;
  pack.atlas_height = atlas_height;
  pack.atlas = std::make_shared<const std::vector<std::uint8_t>>(std::size_t{atlas_width} * atlas_height, 0);
  return pack;
}

// The saving of 5016 bytes is well above the required eighth, 20016 / 8 = 2502.
TEST(PackFontAtlasPages, PacksWhenItSavesEnough) {
  // Plain: 16 + 100 x 199 + 100 = 20016 bytes; coded: 10 x 1500 = 15000.
  const RasterizedFontPack pack = sized_pack(100, 199, 10, 60, 50);
  const auto pages = pack_font_atlas_pages(pack, 16, true, halving_coder);
  ASSERT_TRUE(pages.has_value());
  ASSERT_TRUE(pages->has_value());
  EXPECT_EQ((*pages)->payload.size(), 15000u);
  ASSERT_EQ((*pages)->glyphs.size(), 10u);
  // Each 3000-byte bitmap codes to 1500 bytes, so glyph 3 starts after three of them, at 4500.
  EXPECT_EQ((*pages)->glyphs[3], (PackedAtlasPages::Entry{4500, 1500}));

  const std::uint32_t content_id = packed_a8_font_id(pack.identity, true);
  const auto member = build_packed_a8_font(pack, 1, 16, content_id, true, halving_coder);
  ASSERT_TRUE(member.has_value());
  // Byte 6 is the low byte of the minor version, after the four magic bytes and the two of the
  // major version.
  EXPECT_EQ((*member)[6], 3);  // version 1.3
  const auto sections = parse_section_directory(test_catalog().kfb, *member);
  ASSERT_TRUE(sections.has_value());
  EXPECT_EQ(sections->at(0x0204).bytes.size(), 15000u);
  EXPECT_EQ(sections->at(0x0204).count, 0u);
  EXPECT_EQ(sections->at(0x0201).bytes[12], 0);  // page count
}

// Each case must give a successful but empty result: keeping the plain atlas is a decision, not an
// error.
TEST(PackFontAtlasPages, KeepsA8WhenTheSavingIsSmall) {
  struct Case {
    std::string name;
    RasterizedFontPack pack;
    bool packing;
    ByteRunCoder coder;
  };
  // Without a shorter code the bitmaps total 10 x 3000 = 30000 bytes, more than the plain 20016,
  // so the saving counts as zero. The empty glyphs give no payload at all, which is turned down
  // before any saving is computed.
  const Case cases[] = {
      // Plain 16 + 40 x 72 + 40 = 2936; coded 2 x 1250 = 2500: 436 < 1024.
      {"tiny pack", sized_pack(40, 72, 2, 50, 50), true, halving_coder},
      {"packing off", sized_pack(100, 199, 10, 60, 50), false, halving_coder},
      {"coder never shorter", sized_pack(100, 199, 10, 60, 50), true, growing_coder},
      {"no coder", sized_pack(100, 199, 10, 60, 50), true, nullptr},
      {"only empty glyphs", sized_pack(100, 199, 3, 0, 0), true, halving_coder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pages = pack_font_atlas_pages(c.pack, 16, c.packing, c.coder);
    ASSERT_TRUE(pages.has_value());
    EXPECT_FALSE(pages->has_value());
  }
  const RasterizedFontPack tiny = sized_pack(40, 72, 2, 50, 50);
  // Packing is asked for but does not pay, so the same call has to fall back to a plain member.
  const auto member = build_packed_a8_font(tiny, 1, 16, tiny.identity, true, halving_coder);
  ASSERT_TRUE(member.has_value());
  EXPECT_EQ((*member)[6], 2);  // version 1.2: "a8"
  EXPECT_EQ(packed_a8_font_id(tiny.identity, false), tiny.identity);
}

// Covers both sides of the limit: 4160 bytes stay raw although the coder would halve them, while
// exactly 4096 are still coded, to 2048. The plain section would take 160416 bytes, so the pack is
// worth packing either way.
TEST(PackFontAtlasPages, StoresBitmapsAboveTheScratchSizeUncoded) {
  // 64 x 65 = 4160 bytes is more than the runtime's 4096-byte scratch buffer.
  RasterizedFontPack pack = sized_pack(400, 400, 1, 64, 65);
  std::vector<RasterGlyph> glyphs = *pack.glyphs;
  glyphs.push_back(glyph(0x200, 64, 64, std::vector<std::uint8_t>(4096, 1), 0, 0, 64, 0));
  set_glyphs(pack, std::move(glyphs));
  const auto pages = pack_font_atlas_pages(pack, 16, true, halving_coder);
  ASSERT_TRUE(pages.has_value() && pages->has_value());
  EXPECT_EQ((*pages)->glyphs[0], (PackedAtlasPages::Entry{0, 4160}));
  EXPECT_EQ((*pages)->glyphs[1], (PackedAtlasPages::Entry{4160, 2048}));
  // Glyph 0 is filled with its index, 0, and the second glyph's coded bytes begin right after its
  // 4160 pixels.
  EXPECT_EQ((*pages)->payload[0], 0);  // the first glyph's own pixels
  EXPECT_EQ((*pages)->payload[4160], 0x42);
}

TEST(PackFontAtlasPages, TheEntryPointsWithoutACoderUseTheByteRunLengthCode) {
  // Ten glyphs of 60 x 50 pixels, each of one value: 3000 equal bytes code as
  // 23 full runs of 128 and one run of 56, two bytes each.
  const RasterizedFontPack pack = sized_pack(100, 199, 10, 60, 50);
  const auto pages = pack_font_atlas_pages(pack, 16, true);
  ASSERT_TRUE(pages.has_value() && pages->has_value());
  ASSERT_EQ((*pages)->glyphs.size(), 10u);
  // 23 x 128 + 56 = 3000 pixels make 24 runs of two bytes, so each glyph takes 48 bytes and glyph
  // 3 starts at 144.
  EXPECT_EQ((*pages)->glyphs[3], (PackedAtlasPages::Entry{3 * 48, 48}));
  std::vector<std::uint8_t> want;
  // In the expected bytes a run is 0x80 plus its length less one, then the value: 0xFF stands for
  // 128 pixels and 0xB7 for 56. The value is 3 because glyph 3 is filled with its index.
  for (int run = 0; run < 23; ++run) want.insert(want.end(), {0xFF, 3});
  want.insert(want.end(), {0xB7, 3});
  const std::vector<std::uint8_t> third((*pages)->payload.begin() + 3 * 48,
                                        (*pages)->payload.begin() + 4 * 48);
  EXPECT_EQ(third, want);
  EXPECT_EQ(pages, pack_font_atlas_pages(pack, 16, true, &rle8_encode_best));

  const auto member = build_packed_a8_font(pack, 1, 16, 5, true);
  ASSERT_TRUE(member.has_value());
  // Building in one call must give the same bytes as packing and writing separately.
  EXPECT_EQ(*member, write_font_member(pack, 1, 16, 5, *pages).value());
  EXPECT_EQ((*member)[6], 3);  // version 1.3: "packed_a8"
}

// Writes the tag out byte by byte, followed by the identity with its low byte first, so a change
// to either fails here. One checksum over the joined bytes must equal the chained one in the code.
TEST(PackedA8FontId, IsAChecksumOfTheIdentity) {
  const std::uint8_t bytes[] = {'k', 'a', 'v', '-', 'k', 'f', 'b', '-', 'p', 'a', 'c', 'k',
                                'e', 'd', '-', 'a', '8', '-', 'v', '1', 0x0D, 0xF0, 0xAD, 0x0B};
  EXPECT_EQ(packed_a8_font_id(0x0BADF00D, true), testing::zlib_crc(bytes));
  EXPECT_EQ(packed_a8_font_id(0x0BADF00D, false), 0x0BADF00Du);
}

TEST(EncodeGlyphRun, WritesHeaderAndGlyphs) {
  // The last glyph takes both ends of the signed 16-bit range, and its index has two different
  // bytes to show their order.
  const std::vector<PositionedGlyph> glyphs{{5, -3, -12}, {6, 10, 2}, {0x1234, 32767, -32768}};
  const auto run = encode_glyph_run(0x0102, glyphs);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(*run, (ByteBuffer{0x02, 0x01, 3, 0, 0, 0, 0, 0,                 //
                              5, 0, 0xFD, 0xFF, 0xF4, 0xFF,                 //
                              6, 0, 10, 0, 2, 0,                            //
                              0x34, 0x12, 0xFF, 0x7F, 0x00, 0x80}));
  EXPECT_EQ(encode_glyph_run(9, {}), (ByteBuffer{9, 0, 0, 0, 0, 0, 0, 0}));
  // One more than a 16-bit count can hold, so the header refuses it and no partial run is
  // returned.
  const std::vector<PositionedGlyph> too_many(65536);
  const auto refused = encode_glyph_run(9, too_many);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "field value must fit in 16 bits");
}

}  // namespace
}  // namespace kav
