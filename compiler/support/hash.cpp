// CRC-32 as zlib computes it, our own so that long inputs (whole font and
// picture files are taken on every build) go through the processor's
// carry-less multiply where it has one: sixteen bytes a step in four lanes,
// folded together at the end and reduced with Barrett's method. Elsewhere,
// and for the short head and tail, eight tables take eight bytes a step.

#include "compiler/support/hash.h"
#include "compiler/support/crc_combine.h"
#include "compiler/support/crc32_paths.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KAV_CRC32_FOLDING 1
#endif

#include <zlib.h>

namespace kav {
namespace crc32_paths {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[k][b]: the register's change for byte b followed by k zero bytes.
constexpr CrcTables make_tables() {
  CrcTables tables{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
    tables[0][b] = c;
  }
  for (std::uint32_t b = 0; b < 256; ++b)
    for (std::size_t k = 1; k < tables.size(); ++k)
      tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFFu];
  return tables;
}

constexpr CrcTables kTables = make_tables();

}  // namespace

std::uint32_t sliced(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; size >= 8; data += 8, size -= 8) {
      std::uint64_t word;
      std::memcpy(&word, data, sizeof word);
      word ^= crc;
      crc = kTables[7][word & 0xFFu] ^ kTables[6][(word >> 8) & 0xFFu] ^
            kTables[5][(word >> 16) & 0xFFu] ^ kTables[4][(word >> 24) & 0xFFu] ^
            kTables[3][(word >> 32) & 0xFFu] ^ kTables[2][(word >> 40) & 0xFFu] ^
            kTables[1][(word >> 48) & 0xFFu] ^ kTables[0][word >> 56];
    }
  }
  for (; size > 0; ++data, --size) crc = (crc >> 8) ^ kTables[0][(crc ^ *data) & 0xFFu];
  return crc;
}

#ifdef KAV_CRC32_FOLDING

bool folding_available() {
  static const bool available = [] {
    __builtin_cpu_init();  // a CRC taken by a static constructor may come first
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return available;
}

namespace {

__attribute__((target("pclmul,sse4.1"))) inline __m128i crc_load16(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane carried forward over the distance `constants` stand for, with the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i crc_fold_lane(__m128i lane, __m128i next,
                                                                      __m128i constants) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

}  // namespace

// The constants are x^n mod P for the reflected polynomial P at the distances each fold
// spans: 4 x 128 + 32 and 4 x 128 - 32 bits for the four lanes, 128 + 32 and 128 - 32
// for one lane, 64 for the last fold to 64 bits; then P itself and Barrett's quotient
// x^64 / P, for the reduction to 32 bits.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t folded(std::uint32_t crc,
                                                              const std::uint8_t* data,
                                                              std::size_t size) {
  const __m128i four_lanes = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);
  const __m128i one_lane = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);
  const __m128i to_64 = _mm_set_epi64x(0, 0x0163CD6124);
  const __m128i barrett = _mm_set_epi64x(0x01F7011641, 0x01DB710641);
  const __m128i low_32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(crc_load16(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = crc_load16(data + 16);
  __m128i x3 = crc_load16(data + 32);
  __m128i x4 = crc_load16(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x1 = crc_fold_lane(x1, crc_load16(data), four_lanes);
    x2 = crc_fold_lane(x2, crc_load16(data + 16), four_lanes);
    x3 = crc_fold_lane(x3, crc_load16(data + 32), four_lanes);
    x4 = crc_fold_lane(x4, crc_load16(data + 48), four_lanes);
  }
  x1 = crc_fold_lane(x1, x2, one_lane);
  x1 = crc_fold_lane(x1, x3, one_lane);
  x1 = crc_fold_lane(x1, x4, one_lane);
  for (; size >= 16; data += 16, size -= 16) x1 = crc_fold_lane(x1, crc_load16(data), one_lane);

  // 128 bits to 64, then to 32 bits plus the 64-bit remainder to reduce.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, one_lane, 0x10));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low_32), to_64, 0x00), _mm_srli_si128(x, 4));
  // Barrett reduction.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low_32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low_32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

#else

bool folding_available() { return false; }

std::uint32_t folded(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return sliced(crc, data, size);
}

#endif

}  // namespace crc32_paths

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
  // Below a few hundred bytes the tables win: folding has a fixed cost of its own.
  constexpr std::size_t kFoldFrom = 256;
  std::uint32_t crc = ~seed;
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  if (size >= kFoldFrom && crc32_paths::folding_available()) {
    const std::size_t whole = size & ~std::size_t{15};
    crc = crc32_paths::folded(crc, data, whole);
    data += whole;
    size -= whole;
  }
  return ~crc32_paths::sliced(crc, data, size);
}

std::uint32_t crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_length) {
  return static_cast<std::uint32_t>(::crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

std::uint32_t crc32(std::string_view text, std::uint32_t seed) {
  return crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), seed);
}

}  // namespace kav
