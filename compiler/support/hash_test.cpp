#include "compiler/support/hash.h"
#include "compiler/support/crc_combine.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(Crc32, MatchesKnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t want;
  };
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
    EXPECT_EQ(crc32_combine(crc32(view.substr(0, split)), crc32(tail), tail.size()), 0x414FA339u);
  }
  // A running CRC that does not start at zero joins the same way.
  const std::uint32_t running = crc32(std::string_view("tag"), crc32(std::string_view("pack")));
  EXPECT_EQ(crc32_combine(running, crc32(view), view.size()), crc32(view, running));
}

TEST(Crc32, ByteSpanAndTextAgree) {
  const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x80, 0x7F, 0x31};
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(crc32(std::span<const std::uint8_t>(bytes)), crc32(text));
}

TEST(Fnv1a32, MatchesKnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t want;
  };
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
  static_assert(fnv1a32("a") == 0xE40C292Cu);
}

}  // namespace
}  // namespace kav
