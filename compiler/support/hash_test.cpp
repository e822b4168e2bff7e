/*
 * Holds the checksums to fixed values and, for CRC-32, to zlib's own function over the same bytes.
 * The public crc32 picks its path by length and processor, so it is swept across lengths and
 * alignments, and the two paths behind it are also called directly. Further tests split an input
 * and require that continuing with a seed and combining two separate results both give the
 * checksum of the whole.
 */
#include "compiler/support/hash.h"
#include "compiler/support/crc_combine.h"
#include "compiler/support/crc32_paths.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace kav {
namespace {

TEST(Crc32, MatchesKnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t want;
  };
  // The four zero bytes carry an explicit length, as a view of the bare literal would end at the
  // first of them. Their checksum is not zero because the register starts from the inverted seed,
  // all ones.
  const Case cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},  // the standard check value
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string_view("\0\0\0\0", 4), 0x2144DF1Cu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crc32(c.text), c.want);
  }
}

TEST(Crc32, ContinuesFromSeedAcrossChunks) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  // Both ends are included: an empty head gives 0, the same as the default seed, and an empty tail
  // must return the seed unchanged.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    SCOPED_TRACE(split);
    const std::string_view view(text);
    EXPECT_EQ(crc32(view.substr(split), crc32(view.substr(0, split))), 0x414FA339u);
  }
}

TEST(Crc32, CombiningEqualsContinuing) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const std::string_view view(text);
  for (std::size_t split = 0; split <= text.size(); ++split) {
    SCOPED_TRACE(split);
    const std::string_view tail = view.substr(split);
    // The tail's checksum is taken from seed 0, as combining requires; its length tells how far
    // the head's checksum has to be carried.
    EXPECT_EQ(crc32_combine(crc32(view.substr(0, split)), crc32(tail), tail.size()), 0x414FA339u);
  }
  // A running CRC that does not start at zero joins the same way.
  const std::uint32_t running = crc32(std::string_view("tag"), crc32(std::string_view("pack")));
  EXPECT_EQ(crc32_combine(running, crc32(view), view.size()), crc32(view, running));
}

TEST(Crc32, ByteSpanAndTextAgree) {
  // A zero byte and bytes from 0x80 up would show a text cut at a terminator or a char widened
  // with its sign.
  const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x80, 0x7F, 0x31};
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(crc32(std::span<const std::uint8_t>(bytes)), crc32(text));
}

// zlib's own CRC-32 is the reference: every length around the folding's steps and
// thresholds, at every alignment, from a zero and a running seed.
std::uint32_t zlib_crc32(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
  // The leading :: selects zlib's function; inside this namespace the plain name finds kav::crc32.
  // The seed goes in uninverted, as with ours.
  return static_cast<std::uint32_t>(::crc32(seed, data, static_cast<uInt>(size)));
}

std::vector<std::uint8_t> random_bytes(std::size_t size) {
  // A fixed seed gives the same bytes on every run, so a failing offset and size can be
  // reproduced.
  std::mt19937 random(20261215);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(Crc32, MatchesZlibOnEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> bytes = random_bytes(5000);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    // The sum is bounded, not the size alone: offset 15 stops at size 1085.
    for (std::size_t size = 0; size + offset <= 1100; ++size) {
      for (const std::uint32_t seed : {0u, 0xCBF43926u}) {
        const std::span<const std::uint8_t> span(bytes.data() + offset, size);
        ASSERT_EQ(crc32(span, seed), zlib_crc32(span.data(), size, seed))
            << "offset " << offset << " size " << size << " seed " << seed;
      }
    }
  }
  // Lengths around a multiple of 16 vary what folding leaves to the tables: 4097 leaves one byte,
  // 4999 leaves seven, and 5000 leaves eight, one full table step.
  for (const std::size_t size : {4095u, 4096u, 4097u, 4999u, 5000u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(crc32(std::span(bytes.data(), size)), zlib_crc32(bytes.data(), size, 0));
  }
}

TEST(Crc32, BothPathsMatchZlib) {
  const std::vector<std::uint8_t> bytes = random_bytes(1 << 16);
  for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 1000u, 1u << 16}) {
    SCOPED_TRACE(size);
    const std::uint32_t want = zlib_crc32(bytes.data(), size, 0x12345678u);
    // The paths work on the inverted register, so the seed is inverted going in and the result
    // coming out.
    EXPECT_EQ(~crc32_paths::sliced(~0x12345678u, bytes.data(), size), want);
  }
  // The skip stands after the table checks, so those still run on a processor without the
  // multiply.
  if (!crc32_paths::folding_available()) GTEST_SKIP() << "no carry-less multiply on this processor";
  // Starting at 64 and stepping by 16 keeps to the sizes folded accepts; only the start address
  // may be unaligned.
  for (std::size_t size = 64; size <= 2048; size += 16) {
    for (const std::size_t offset : {0u, 1u, 8u, 15u}) {
      const std::uint32_t want = zlib_crc32(bytes.data() + offset, size, 0x12345678u);
      ASSERT_EQ(~crc32_paths::folded(~0x12345678u, bytes.data() + offset, size), want)
          << "offset " << offset << " size " << size;
    }
  }
  // 65536 - 16 = 65520 is still a multiple of 16 and leaves room for the offset of 3.
  const std::size_t whole = bytes.size() - 16;
  EXPECT_EQ(~crc32_paths::folded(~0u, bytes.data() + 3, whole), zlib_crc32(bytes.data() + 3, whole, 0));
  // All-zero and all-one input exercise the reduction's edges.
  for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    const std::vector<std::uint8_t> flat(4096, fill);
    EXPECT_EQ(~crc32_paths::folded(~0u, flat.data(), flat.size()), zlib_crc32(flat.data(), flat.size(), 0));
  }
}

TEST(Crc32, LongInputsJoinAsZlibsCombineSays) {
  const std::vector<std::uint8_t> bytes = random_bytes(300'000);
  const std::span<const std::uint8_t> all(bytes);
  // 255 and 256 lie on either side of the length at which crc32 turns to folding; 150'000 makes
  // both parts long.
  for (const std::size_t split : {0u, 1u, 255u, 256u, 4097u, 150'000u, 299'999u}) {
    SCOPED_TRACE(split);
    const auto head = all.first(split);
    const auto tail = all.subspan(split);
    // With split 0 this also ties crc32 of the whole input to zlib, which the next check then uses
    // as its reference.
    EXPECT_EQ(crc32(tail, crc32(head)), zlib_crc32(bytes.data(), bytes.size(), 0));
    EXPECT_EQ(crc32_combine(crc32(head), crc32(tail), tail.size()), crc32(all));
  }
}

TEST(Fnv1a32, MatchesKnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t want;
  };
  // The last case has bytes above 0x7F, which must enter the hash as unsigned values whatever the
  // sign of char.
  const Case cases[] = {
      {"", 0x811C9DC5u},  // the offset basis
      {"a", 0xE40C292Cu},
      {"foobar", 0xBF9CF968u},
      {"\xC3\xA9", 0x1E9DE8C1u},  // "é": hashed as its UTF-8 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fnv1a32(c.text), c.want);
  }
  // Evaluating it here keeps fnv1a32 usable in constant expressions: the build fails if it stops
  // being so.
  static_assert(fnv1a32("a") == 0xE40C292Cu);
}

}  // namespace
}  // namespace kav
