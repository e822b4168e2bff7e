// OXA4 reading: the header and layout checks, every frame kind applied to the
// frame buffer, the per-frame checks with their messages, the decoded-size cap
// and the summary, all on hand-made files.

#include <gtest/gtest.h>

#include <string>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/animation/oxa4_format.h"

namespace kav {
namespace {

using testing::ByteVec;
using testing::Oxa4FileSpec;
using testing::Oxa4FrameSpec;

// Reduces a decode to one string, so success and each failure can be compared in the same way.
std::string outcome(const ByteVec& file) {
  auto got = decode_oxa_container(file);
  return got ? std::string("decoded") : got.error();
}

/// The first pixel's RGBA after every frame.
std::vector<ByteVec> first_pixels(const ByteVec& file) {
  // A failed decode is reported as a test failure and gives an empty list, so the comparison in
  // the calling test fails too instead of reading an absent result.
  auto got = decode_oxa_container(file);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error());
  std::vector<ByteVec> out;
  if (got)
    for (const OxaFrame& f : got->frames) out.push_back(ByteVec(f.rgba.begin(), f.rgba.begin() + 4));
  return out;
}

/// A BGRA frame buffer of 4 x 4 pixels, every pixel the same.
ByteVec bgra_fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  ByteVec out;
  for (int i = 0; i < 16; ++i) out.insert(out.end(), {b, g, r, a});
  return out;
}

// The smallest useful file: one FULL frame (kind 0) of 4 x 4 BGRA pixels. Its 64-byte header and
// one 24-byte index entry put the payload at byte 88, which the offsets in the tests below rely
// on.
Oxa4FileSpec one_full_frame() {
  Oxa4FileSpec spec;
  spec.frames = {Oxa4FrameSpec{0, bgra_fill(1, 2, 3, 4)}};
  return spec;
}

// Each case alters one header field of a good file. Bad values must give the "fields" message,
// while offsets and sizes that disagree with one another give the "layout" message.
TEST(Oxa4Read, HeaderChecksInOrder) {
  const ByteVec good = testing::oxa4_file(one_full_frame());
  ASSERT_EQ(outcome(good), "decoded");
  struct Case {
    std::string name;
    std::size_t at;
    unsigned width;  // 2 or 4 bytes, or 1
    std::uint32_t value;
    std::string message;
  };
  const std::string fields = "invalid OXA4 header fields";
  const std::string layout = "OXA4 layout offsets mismatch";
  // Many values sit just past a limit: interval 9 and 10001, 10001 frames, file size 63 for a
  // 64-byte header. File size 64 gets through the field check but leaves no room for the index, so
  // it fails as a layout error. The data offset of 89 is one more than the 88 the good file needs.
  const Case cases[] = {
      {"width 6", 8, 2, 6, fields},           {"width 0", 8, 2, 0, fields},
      {"width 1028", 8, 2, 1028, fields},     {"version 2", 4, 2, 2, fields},
      {"header size", 6, 2, 60, fields},      {"frames 0", 12, 4, 0, fields},
      {"frames 10001", 12, 4, 10001, fields}, {"interval 9", 16, 4, 9, fields},
      {"interval 10001", 16, 4, 10001, fields}, {"block 8", 36, 2, 8, fields},
      {"flags 2", 48, 4, 2, fields},          {"flags 0", 48, 4, 0, fields},
      {"pixel format 3", 52, 1, 3, fields},   {"file size 63", 32, 4, 63, fields},
      {"file size past end", 32, 4, static_cast<std::uint32_t>(good.size() + 1), fields},
      {"index offset", 24, 4, 88, layout},    {"frame buffer", 20, 4, 63, layout},
      {"data offset", 28, 4, 89, layout},     {"no room for index", 32, 4, 64, layout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVec file = good;
    if (c.width == 1) file[c.at] = static_cast<std::uint8_t>(c.value);
    else if (c.width == 2) testing::set16(file, c.at, c.value);
    else testing::set32(file, c.at, c.value);
    // The CRCs are made to match the altered bytes again, so that the message under test comes
    // from the field itself and not from a checksum.
    testing::reseal_oxa4(file, 1);
    EXPECT_EQ(outcome(file), c.message);
    // The summary must refuse the same files with the same words as the full decode.
    EXPECT_EQ(summarize_oxa_container(file).error(), c.message);
  }
  // A file with another magic never reaches the header check through the entry points.
  ByteVec magic = good;
  magic[3] = '5';
  // The parser is called directly here because the entry points turn the file away by its magic,
  // with a different message, before parsing.
  EXPECT_EQ(oxa4_detail::parse_oxa4_header(magic).error(), "invalid OXA4 magic");
  EXPECT_EQ(outcome(magic), "not an OXA/OXB/OXA4 container");
}

TEST(Oxa4Read, CrcsCoverTheWholeHeaderAndIndex) {
  const ByteVec good = testing::oxa4_file(one_full_frame());
  // Bytes 53..63 are not otherwise read, but the header CRC covers them.
  for (const std::size_t at : {std::size_t{53}, std::size_t{54}, std::size_t{63}}) {
    SCOPED_TRACE(at);
    ByteVec file = good;
    // Not resealed, unlike the cases above: the stale checksum is the point.
    file[at] ^= 4;
    EXPECT_EQ(outcome(file), "OXA4 header CRC mismatch");
  }
  ByteVec index = good;
  // The byte lies in the first index entry, just past the 64-byte header, so the header CRC still
  // holds and the index CRC is the one to fail.
  index[64 + 18] = 7;  // a duration
  EXPECT_EQ(outcome(index), "OXA4 index CRC mismatch");
  // Bytes after the file size are ignored; a shorter string is refused.
  ByteVec longer = good;
  longer.push_back(0xEE);
  EXPECT_EQ(outcome(longer), "decoded");
  // The header still declares the old file size, which is now one byte more than there is, hence a
  // field error and not a payload error.
  ByteVec shorter(good.begin(), good.end() - 1);
  EXPECT_EQ(outcome(shorter), "invalid OXA4 header fields");
}

// Every image here is 4 x 4, so it is a single block: the mask is one byte, and a leading 1 marks
// that block as changed. Kinds are written as their numbers, and expected values are RGBA although
// payloads are BGRA.
TEST(Oxa4Read, BgraKinds) {
  struct Case {
    std::string name;
    std::vector<Oxa4FrameSpec> frames;
    std::vector<ByteVec> want;  // RGBA of pixel 0 after each frame
  };
  ByteVec planar;
  // Sixteen blues of 1, sixteen greens of 2, sixteen reds of 3, sixteen alphas of 4: the planar
  // form of bgra_fill(1, 2, 3, 4), which is why the planar and plain cases expect the same pixel.
  for (std::uint8_t j = 1; j <= 4; ++j) planar.insert(planar.end(), 16, j);
  ByteVec tile_planar{1};
  tile_planar.insert(tile_planar.end(), planar.begin(), planar.end());
  ByteVec tile{1};
  const ByteVec fill = bgra_fill(1, 2, 3, 4);
  tile.insert(tile.end(), fill.begin(), fill.end());
  ByteVec add{1};
  // Blue steps by 255, which is -1 modulo 256. Added to the fill 1, 2, 3, 4 it gives blue 0, green
  // 3, red 4, alpha 5, or {4, 3, 0, 5} as RGBA; without wrapping, blue would not come out as 0.
  const ByteVec step = bgra_fill(255, 1, 1, 1);
  add.insert(add.end(), step.begin(), step.end());
  ByteVec joint{1};
  joint.insert(joint.end(), 16, 65);  // 40 + 27 - 3 + 1: blue +1, red -1, alpha +1
  // Pixel 0 is escaped and the other fifteen use symbol 40, which changes nothing. With one escape
  // each literal plane is a single byte, so 5, 6, 7, 8 are simply its B, G, R and A.
  ByteVec escape{1, 255};
  escape.insert(escape.end(), 15, 40);
  escape.insert(escape.end(), {5, 6, 7, 8});
  ByteVec hsub = bgra_fill(1, 1, 1, 1);
  // Only the first pixel is stored whole; the 1s after it are differences from the pixel to the
  // left.
  hsub[0] = 10, hsub[1] = 20, hsub[2] = 30, hsub[3] = 40;
  // The buffer begins as zeros, which is why XOR and HSUB frames can come first. Two equal tile
  // XORs cancel out and return it to zero, showing that frames build on one another.
  const Case cases[] = {
      {"full then empty tile mask", {{0, fill}, {4, {0}}}, {{3, 2, 1, 4}, {3, 2, 1, 4}}},
      {"xor on zero", {{1, bgra_fill(10, 20, 30, 40)}}, {{30, 20, 10, 40}}},
      {"xor planar", {{2, planar}}, {{3, 2, 1, 4}}},
      {"tile xor planar", {{3, tile_planar}}, {{3, 2, 1, 4}}},
      {"tile xor", {{4, tile}, {4, tile}}, {{3, 2, 1, 4}, {0, 0, 0, 0}}},
      {"tile add", {{0, fill}, {11, add}}, {{3, 2, 1, 4}, {4, 3, 0, 5}}},
      {"joint delta", {{0, bgra_fill(10, 10, 10, 10)}, {5, joint}}, {{10, 10, 10, 10}, {9, 10, 11, 11}}},
      {"joint escape", {{0, bgra_fill(10, 10, 10, 10)}, {5, escape}}, {{10, 10, 10, 10}, {7, 6, 5, 8}}},
      {"hsub", {{10, hsub}}, {{30, 20, 10, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Oxa4FileSpec spec;
    spec.frames = c.frames;
    EXPECT_EQ(first_pixels(testing::oxa4_file(spec)), c.want);
  }
  // A horizontally differenced row: pixel 3 is the first plus three steps.
  Oxa4FileSpec spec;
  spec.frames = {{10, hsub}};
  auto got = decode_oxa_container(testing::oxa4_file(spec));
  ASSERT_TRUE(got.has_value());
  // Bytes 12 to 15 are pixel 3. Blue is 10 + 1 + 1 + 1 = 13, and the other channels rise by three
  // in the same way.
  EXPECT_EQ(ByteVec(got->frames[0].rgba.begin() + 12, got->frames[0].rgba.begin() + 16), (ByteVec{33, 23, 13, 43}));
}

TEST(Oxa4Read, BlockModes) {
  // One 4 x 4 block: the mode byte, then its data.
  struct Case {
    std::string name;
    ByteVec raw;
    std::string want;  // RGBA of pixels 0 and 15, or the failure
  };
  ByteVec literal{4};
  // Pixel p gets blue p, so a literal block read in the wrong order would show at pixel 15, whose
  // expected RGBA is 0,0,15,255.
  for (int p = 0; p < 16; ++p) literal.insert(literal.end(), {static_cast<std::uint8_t>(p), 0, 0, 255});
  // In the two-colour case, index bytes 0x00, 0x80 set only bit 15, so pixel 0 takes the first
  // colour and pixel 15 the second. In the four-colour case they give pixel 0 index 1, (2 * 0 +
  // 90) / 3 = 30, and pixel 15 index 2, (0 + 2 * 90) / 3 = 60. The two-colour and solid cuts are
  // one byte short of the 10 and 4 needed.
  const Case cases[] = {
      {"skip", {0}, "0,0,0,0/0,0,0,0"},
      {"solid", {1, 1, 2, 3, 4}, "3,2,1,4/3,2,1,4"},
      {"two colours", {2, 0, 0, 0, 255, 9, 9, 9, 255, 0x00, 0x80}, "0,0,0,255/9,9,9,255"},
      {"four colours", {3, 0, 0, 0, 255, 90, 90, 90, 255, 0x01, 0, 0, 0x80}, "30,30,30,255/60,60,60,255"},
      {"literal", literal, "0,0,0,255/0,0,15,255"},
      {"mode 5", {5}, "invalid OXA4 BTC block mode 5"},
      {"solid cut", {1, 1, 2, 3}, "OXA4 BTC solid truncated"},
      {"pal2 cut", {2, 0, 0, 0, 255, 9, 9, 9, 255, 0}, "OXA4 BTC pal2 truncated"},
      {"pal4 cut", {3, 0}, "OXA4 BTC pal4 truncated"},
      {"literal cut", {4, 0}, "OXA4 BTC literal truncated"},
      {"trailing", {1, 1, 2, 3, 4, 0}, "OXA4 BTC trailing bytes"},
      {"no modes", {}, "OXA4 BTC modes truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Oxa4FileSpec spec;
    spec.frames = {{6, c.raw}};
    auto got = decode_oxa_container(testing::oxa4_file(spec));
    std::string text;
    if (!got) {
      text = got.error();
    } else {
      const ByteVec& px = got->frames[0].rgba;
      // Byte 60 is where pixel 15 starts, at four bytes per pixel. The first and last pixels use
      // the lowest and highest index bits, so together they pin down the bit order.
      for (const std::size_t at : {std::size_t{0}, std::size_t{60}})
        text += std::to_string(px[at]) + "," + std::to_string(px[at + 1]) + "," + std::to_string(px[at + 2]) + "," +
                std::to_string(px[at + 3]) + (at == 0 ? "/" : "");
    }
    EXPECT_EQ(text, c.want);
  }
}

ByteVec rgb565_fill(std::uint16_t value, std::size_t pixels = 16) {
  ByteVec out;
  for (std::size_t i = 0; i < pixels; ++i) testing::put16(out, value);
  return out;
}

// First a chain of valid frames on one buffer, then each failure on a file of its own, and last
// the format with an alpha plane.
TEST(Oxa4Read, Rgb565Kinds) {
  Oxa4FileSpec spec;
  spec.pixel_format = 1;
  ByteVec delta{1};
  delta.insert(delta.end(), 16, 0x1F);  // low bytes: blue 31
  delta.insert(delta.end(), 16, 0x00);
  ByteVec joint{1};
  joint.insert(joint.end(), 16, 0);  // every field - 1, wrapping
  ByteVec joint_escape{1, 255};
  joint_escape.insert(joint_escape.end(), 15, 40);
  joint_escape.insert(joint_escape.end(), {0xE0, 0x07});  // low, high: 0x07E0
  // Pixel by pixel: 0xF800 XOR 0x001F is 0xF81F; symbol 0 then lowers red and blue from 31 to 30
  // (247 in eight bits) and wraps green from 0 to 63 (255); the escape replaces pixel 0 with
  // 0x07E0; the last frame skips the block and so repeats the result.
  spec.frames = {{0, rgb565_fill(0xF800)}, {7, delta}, {8, joint}, {8, joint_escape}, {9, {0}}};
  EXPECT_EQ(first_pixels(testing::oxa4_file(spec)),
            (std::vector<ByteVec>{{255, 0, 0, 255}, {255, 0, 255, 255}, {247, 255, 247, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}));

  // Any frames before the faulty one must decode, since the message returned is that of the first
  // failure.
  const auto first_failure = [](std::uint8_t format, std::vector<Oxa4FrameSpec> frames) {
    Oxa4FileSpec s;
    s.pixel_format = format;
    s.frames = std::move(frames);
    return outcome(testing::oxa4_file(s));
  };
  const ByteVec full1 = rgb565_fill(0);
  // Format 2 needs 48 bytes for a FULL frame of 16 pixels: 32 of colour, then 16 of alpha.
  ByteVec full2 = rgb565_fill(0);
  full2.insert(full2.end(), 16, 255);
  // A single skip mode uses up the whole one-block payload, so the second zero is left over.
  EXPECT_EQ(first_failure(1, {{0, full1}, {9, {0, 0}}}), "OXA4 RGB565 BTC trailing bytes");
  EXPECT_EQ(first_failure(1, {{9, {5}}}), "invalid OXA4 RGB565 BTC mode 5");
  EXPECT_EQ(first_failure(1, {{9, {1, 0}}}), "OXA4 RGB565 BTC solid truncated");
  EXPECT_EQ(first_failure(2, {{0, full2}, {9, {0}}}), "unsupported OXA4 RGB565 mode 9");
  EXPECT_EQ(first_failure(1, {{3, {0}}}), "unsupported OXA4 RGB565 mode 3");
  EXPECT_EQ(first_failure(1, {{11, {0}}}), "unsupported OXA4 RGB565 mode 11");
  // This message names the frame because HSUB is refused by the checks before inflating; the
  // "unsupported" messages come from the later dispatch on kind.
  EXPECT_EQ(first_failure(1, {{10, full1}}), "OXA4 frame 0 HSUB format or size mismatch");
  EXPECT_EQ(first_failure(0, {{7, {0}}}), "unsupported OXA4 BGRA mode 7");
  EXPECT_EQ(first_failure(0, {{12, {0}}}), "unsupported OXA4 BGRA mode 12");
  EXPECT_EQ(first_failure(1, {{7, {1}}}), "OXA4 RGB565 delta size mismatch");
  EXPECT_EQ(first_failure(1, {{7, {}}}), "OXA4 RGB565 delta mask truncated");
  EXPECT_EQ(first_failure(1, {{8, {1, 0}}}), "OXA4 RGB565 joint delta symbols truncated");
  ByteVec bad_symbol{1};
  // 81 is the first value above the largest four-digit base-3 symbol, 80.
  bad_symbol.insert(bad_symbol.end(), 16, 81);
  EXPECT_EQ(first_failure(1, {{8, bad_symbol}}), "invalid OXA4 RGB565 joint delta symbol");
  EXPECT_EQ(first_failure(1, {{8, {}}}), "OXA4 RGB565 joint delta mask truncated");
  ByteVec escapes{1};
  // All sixteen pixels are escaped but no literals follow, so the symbols are valid and only the
  // final size test can fail. The same bytes serve the BGRA kind below.
  escapes.insert(escapes.end(), 16, 255);
  EXPECT_EQ(first_failure(2, {{0, full2}, {8, escapes}}), "OXA4 RGB565 joint delta size mismatch");
  ByteVec bgra_bad{1};
  // 254 is next to the escape value 255, showing that only 255 itself is taken as an escape.
  bgra_bad.insert(bgra_bad.end(), 16, 254);
  EXPECT_EQ(first_failure(0, {{5, bgra_bad}}), "invalid OXA4 joint delta symbol");
  EXPECT_EQ(first_failure(0, {{5, {1}}}), "OXA4 joint delta symbols truncated");
  EXPECT_EQ(first_failure(0, {{5, {}}}), "OXA4 joint delta mask truncated");
  EXPECT_EQ(first_failure(0, {{5, escapes}}), "OXA4 joint delta payload mismatch");
  EXPECT_EQ(first_failure(0, {{4, {}}}), "OXA4 BGRA tile mask truncated");
  EXPECT_EQ(first_failure(0, {{11, {1}}}), "OXA4 BGRA tile payload size mismatch");
  EXPECT_EQ(first_failure(0, {{1, {1}}}), "OXA4 XOR size mismatch");
  EXPECT_EQ(first_failure(0, {{2, {1}}}), "OXA4 XOR_PLANAR size mismatch");

  // The alpha plane of code 2 follows the colour plane.
  Oxa4FileSpec alpha;
  alpha.pixel_format = 2;
  ByteVec with_alpha = rgb565_fill(0x001F);
  with_alpha.insert(with_alpha.end(), 16, 0x80);
  ByteVec alpha_delta{1};
  // Thirty-two zero bytes cover both colour planes, and XOR with zero keeps the blue, so only
  // alpha may differ between the two frames.
  alpha_delta.insert(alpha_delta.end(), 32, 0);
  alpha_delta.insert(alpha_delta.end(), 16, 0x90);  // 0x80 + 0x90 wraps to 0x10
  alpha.frames = {{0, with_alpha}, {7, alpha_delta}};
  EXPECT_EQ(first_pixels(testing::oxa4_file(alpha)), (std::vector<ByteVec>{{0, 0, 255, 0x80}, {0, 0, 255, 0x10}}));
}

TEST(Oxa4Read, FrameChecksInOrder) {
  const ByteVec good = testing::oxa4_file(one_full_frame());
  // Overwrites four bytes of the first index entry and reseals the file, so the frame checks are
  // reached. Field 0 is the payload offset, 4 the stored size and 8 the raw size.
  const auto with_entry = [&](std::size_t field, std::uint32_t value) {
    ByteVec file = good;
    testing::set32(file, 64 + field, value);
    testing::reseal_oxa4(file, 1);
    return outcome(file);
  };
  // 87 is one byte before the data area, which begins at 88. The next two cases put the offset
  // past the end of the file, then keep a good offset with a size that runs over.
  EXPECT_EQ(with_entry(0, 87), "OXA4 frame 0 payload out of bounds");
  EXPECT_EQ(with_entry(0, static_cast<std::uint32_t>(good.size() + 1)), "OXA4 frame 0 payload out of bounds");
  EXPECT_EQ(with_entry(4, static_cast<std::uint32_t>(good.size())), "OXA4 frame 0 payload out of bounds");
  EXPECT_EQ(with_entry(8, 65), "OXA4 frame 0 FULL size mismatch");
  ByteVec crc = good;
  // The last byte of the file belongs to the payload, which the header and index CRCs do not
  // cover, so no resealing is needed to get as far as the payload CRC.
  crc.back() ^= 1;
  EXPECT_EQ(outcome(crc), "OXA4 frame 0 payload CRC mismatch");

  // A stream that is not zlib but carries its right CRC reaches the inflater.
  Oxa4FileSpec raw_spec;
  // XOR is used because a FULL frame with a wrong declared size is stopped before inflating, and
  // the size tests below have to reach the inflater.
  raw_spec.frames = {{1, bgra_fill(1, 1, 1, 1)}};
  ByteVec garbage = testing::oxa4_file(raw_spec);
  garbage[88] = 0x00;  // the stream's first byte: no deflate method
  // The payload CRC is stored in the index entry, so it has to be rewritten before the reseal; the
  // other way round the index CRC would be stale and fail first.
  testing::set32(garbage, 64 + 20, crc32(std::span<const std::uint8_t>(garbage).subspan(88)));
  testing::reseal_oxa4(garbage, 1);
  EXPECT_EQ(outcome(garbage), "OXA4 zlib inflate failed: incorrect header check");

  const auto xor_with_raw = [&](std::uint32_t declared) {
    ByteVec file = testing::oxa4_file(raw_spec);
    testing::set32(file, 64 + 8, declared);
    testing::reseal_oxa4(file, 1);
    return outcome(file);
  };
  // The stream really holds 64 bytes. Declared as 63 it is one byte too long, and declared as 65
  // one too short, which covers both size tests after inflating.
  EXPECT_EQ(xor_with_raw(63), "OXA4 inflated size exceeds 63 bytes");
  EXPECT_EQ(xor_with_raw(65), "OXA4 inflated size mismatch: got 64, expected 65");
  // Frame buffer 64 + 16 pixels + 1 mask byte is the most any kind may hold.
  EXPECT_EQ(xor_with_raw(82), "OXA4 frame 0 decoded size exceeds 81 bytes");

  // Two entries may share one payload: each is checked on its own and nothing breaks.
  Oxa4FileSpec twice = one_full_frame();
  twice.frames.push_back(twice.frames[0]);
  ByteVec shared = testing::oxa4_file(twice);
  // The second entry starts 24 bytes after the first and takes over its payload offset. Both
  // frames are the same, so the stored size and CRC already in that entry still match.
  testing::set32(shared, 64 + 24, testing::get32(shared, 64));
  testing::reseal_oxa4(shared, 2);
  EXPECT_EQ(first_pixels(shared), (std::vector<ByteVec>{{3, 2, 1, 4}, {3, 2, 1, 4}}));
}

TEST(Oxa4Read, DecodedSizeIsBoundedFromTheHeader) {
  // 1024 x 1024 frames are 4 MiB of RGBA each: 64 pass the cap (and then fail on their
  // payload, which this file leaves empty), 65 are refused before anything is decoded.
  const auto frames_of_1024 = [](std::size_t n) {
    Oxa4FileSpec spec;
    spec.width = 1024;
    spec.height = 1024;
    // Empty FULL payloads keep the file tiny. Getting the size mismatch for 64 frames proves that
    // the cap let them through, since the cap is tested before any frame is read.
    spec.frames.assign(n, Oxa4FrameSpec{0, {}});
    return outcome(testing::oxa4_file(spec));
  };
  EXPECT_EQ(frames_of_1024(64), "OXA4 frame 0 FULL size mismatch");
  EXPECT_EQ(frames_of_1024(65),
            "OXA4 import exceeds the 256 MiB decoded RGBA limit; split the animation or reduce its dimensions");
  // 4 x 4 frames reach the frame-count limit.
  Oxa4FileSpec many;
  // At 64 bytes of RGBA per frame, 10000 frames come to 640000 bytes, far below the cap, so only
  // the frame-count limit is in play.
  many.frames.assign(10000, Oxa4FrameSpec{0, bgra_fill(0, 0, 0, 0)});
  auto got = decode_oxa_container(testing::oxa4_file(many));
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->frames.size(), 10000u);
}

// Flags 3 adds the duration bit to the plain value 1. The first entry's duration is 0 and counts
// as the default 40 ms, the second's is 100, so the total is 140.
TEST(Oxa4Read, DurationsAndSummary) {
  Oxa4FileSpec spec = one_full_frame();
  spec.frames.push_back(Oxa4FrameSpec{4, {0}, 100});
  spec.flags = 3;
  auto got = decode_oxa_container(testing::oxa4_file(spec));
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->frames[0].duration_ms, 40u);  // 0: the default interval
  EXPECT_EQ(got->frames[1].duration_ms, 100u);
  EXPECT_EQ(got->info, (OxaContainerInfo{"oxa4", "bgra8888", 2, 140, 40, 4, 4}));
  EXPECT_EQ(summarize_oxa_container(testing::oxa4_file(spec)).value(), got->info);
  // Without the duration flag the entries' durations are not read.
  spec.flags = 1;
  auto flat = summarize_oxa_container(testing::oxa4_file(spec));
  ASSERT_TRUE(flat.has_value()) << flat.error();
  // Two frames at the default 40 ms; the 100 in the second entry has no effect.
  EXPECT_EQ(flat->total_duration_ms, 80u);
  spec.pixel_format = 1;
  spec.frames = {{0, rgb565_fill(0)}};
  EXPECT_EQ(summarize_oxa_container(testing::oxa4_file(spec))->pixel_format, "rgb565");
}

// A magic alone is not enough: each kind also needs a minimum length. OXB is tested on both sides
// of its limit, refused at 15 bytes and accepted at 16, and OXA4 is refused one byte short of its
// 64-byte header.
TEST(AnimationContainers, RecognitionNeedsTheWholeSignature) {
  ByteVec classic{0x89, 'O', 'X', 'A'};
  classic.resize(20, 0);
  EXPECT_TRUE(is_oxa_container(classic));
  ByteVec oxb{0x89, 'O', 'X', 'B'};
  oxb.resize(15, 0);
  EXPECT_FALSE(is_oxa_container(oxb));
  oxb.resize(16, 0);
  EXPECT_TRUE(is_oxa_container(oxb));
  // Once recognised, the zero-filled file goes on to the decoder and fails on its frame count of
  // zero, so recognition promises nothing about the contents.
  EXPECT_EQ(outcome(oxb), "Classic OXA has non-positive frame count");
  ByteVec oxa4{'O', 'X', 'A', '4'};
  oxa4.resize(63, 0);
  EXPECT_FALSE(is_oxa_container(oxa4));
  EXPECT_EQ(outcome(oxa4), "not an OXA/OXB/OXA4 container");
  EXPECT_EQ(summarize_oxa_container(oxa4).error(), "not an OXA/OXB/OXA4 container");
}

}  // namespace
}  // namespace kav
