/*
 * Drives the cache through its public functions and checks what the statistics and returned
 * handles show. The fixture builds keys that differ in their settings text and records whose
 * payload is one repeated byte, so a test chooses by size and fill whether two payloads are
 * shared. Lookup tests add a small workspace with a ten-byte source, the length the keys carry, so
 * that its real checksum decides between hit and miss.
 */
#include "compiler/image/payload_cache.h"

#include <tuple>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

using testing::Bytes;

// Every test starts from a cache of its own, empty and with the default budget; the tests
// compare the counters with where they started.
class PayloadCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = payload_cache_stats(cache_); }

  // Length 10 matches the source file in the lookup tests. Lookups pass a crc of 0, since the
  // cache fills in the fingerprint itself.
  static PayloadCacheKey key(std::string text, std::uint32_t crc = 7) {
    return PayloadCacheKey{"/project/a.png", std::move(text), 10, 4, 4, crc, 0};
  }
  static CompiledResource resource(std::size_t bytes, std::uint8_t fill = 1) {
    CompiledResource r;
    r.source_path = "/project/a.png";
    r.payload.assign(bytes, fill);
    r.content_hash = crc32(r.payload);
    r.width = 4;
    r.height = 4;
    return r;
  }
  void insert(PayloadCacheKey k, const CompiledResource& r) { (void)payload_cache_insert(cache_, std::move(k), r); }

  PayloadCache cache_;
  PayloadCacheStats before_;
};

TEST_F(PayloadCacheTest, StartsWithItsLimits) {
  const PayloadCacheStats s = payload_cache_stats(cache_);
  EXPECT_EQ(s.max_entries, 128u);
  EXPECT_EQ(s.max_payload_bytes, 33554432u);
  EXPECT_EQ(s.entries, 0u);
  EXPECT_EQ(s.schema_version, 1u);
  EXPECT_EQ(set_payload_cache_budget(cache_, 4096).max_payload_bytes, 4096u);
}

TEST_F(PayloadCacheTest, PayloadOfExactlyTheBudgetIsStoredOneMoreIsABypass) {
  set_payload_cache_budget(cache_, 100);
  insert(key("small"), resource(40, 1));
  // 100 - 100 leaves 0, less than the 40 bytes held, so the small entry is evicted.
  insert(key("exact"), resource(100, 2));
  PayloadCacheStats s = payload_cache_stats(cache_);
  EXPECT_EQ(s.entries, 1u);  // the small one was evicted to make room
  EXPECT_EQ(s.payload_bytes, 100u);
  EXPECT_EQ(s.evictions - before_.evictions, 1u);

  // 101 is over the budget. The removal that goes with a bypass is not counted as an eviction.
  insert(key("exact"), resource(101, 3));
  s = payload_cache_stats(cache_);
  EXPECT_EQ(s.entries, 0u);  // the bypass removed the older entry under that key
  EXPECT_EQ(s.payload_bytes, 0u);
  EXPECT_EQ(s.bypasses - before_.bypasses, 1u);
}

TEST_F(PayloadCacheTest, LeastRecentlyUsedEntryLeavesFirstAndAHitProtectsIt) {
  const FileReads reads(testing::workspace_with({{"/project/a.png", Bytes(10, 5)}}));
  const std::uint32_t crc = crc32(Bytes(10, 5));
  // Fills 0 to 127 keep the payloads distinct, and 128 times 8 bytes is 1024, far below the
  // budget, so only the entry limit is in play. The stamps run from 1 for k0 to 128 for k127.
  for (int i = 0; i < 128; ++i) insert(key("k" + std::to_string(i), crc), resource(8, static_cast<std::uint8_t>(i)));
  // A hit on the oldest entry stamps it anew.
  PayloadCacheKey oldest = key("k0", 0);
  EXPECT_TRUE(payload_cache_lookup(reads, cache_, oldest, "a.png").hit.has_value());
  // The hit gave k0 the stamp 129, which leaves k1 with the lowest, 2, to be evicted for the 129th
  // key.
  insert(key("k128", crc), resource(8, 200));
  const PayloadCacheStats s = payload_cache_stats(cache_);
  EXPECT_EQ(s.entries, 128u);
  EXPECT_EQ(s.evictions - before_.evictions, 1u);
  EXPECT_TRUE(payload_cache_lookup(reads, cache_, key("k0", 0), "a.png").hit.has_value());
  EXPECT_FALSE(payload_cache_lookup(reads, cache_, key("k1", 0), "a.png").hit.has_value());
}

TEST_F(PayloadCacheTest, IdenticalPayloadsAreStoredOnce) {
  insert(key("one"), resource(30, 9));
  insert(key("two"), resource(30, 9));
  PayloadCacheStats s = payload_cache_stats(cache_);
  EXPECT_EQ(s.entries, 2u);
  EXPECT_EQ(s.unique_payloads, 1u);
  EXPECT_EQ(s.payload_bytes, 30u);
  // Drops the references from two to one, so the 30 bytes stay charged.
  EXPECT_NE(payload_cache_remove(cache_, key("one")), nullptr);
  s = payload_cache_stats(cache_);
  EXPECT_EQ(s.entries, 1u);
  EXPECT_EQ(s.payload_bytes, 30u);
  EXPECT_EQ(payload_cache_remove(cache_, key("one")), nullptr);
  EXPECT_EQ(s.peak_payload_bytes, std::max<std::uint64_t>(30, before_.peak_payload_bytes));
}

TEST_F(PayloadCacheTest, HitsNeedTheSameSourceBytes) {
  auto workspace = testing::workspace_with({{"/project/a.png", Bytes(10, 5)}});
  const FileReads reads(workspace);
  // The first lookup finds nothing plausible and does not read the file.
  PayloadCacheLookup first = payload_cache_lookup(reads, cache_, key("auto:x", 0), "a.png");
  EXPECT_FALSE(first.fingerprint.has_value());
  EXPECT_FALSE(first.hit.has_value());
  insert(key("auto:x", crc32(Bytes(10, 5))), resource(12));

  PayloadCacheLookup hit = payload_cache_lookup(reads, cache_, key("auto:x", 0), "./a.png");
  ASSERT_TRUE(hit.hit.has_value());
  EXPECT_EQ(hit.fingerprint, (FileFingerprint{10, crc32(Bytes(10, 5))}));
  EXPECT_EQ(hit.hit->source_path, "./a.png");
  EXPECT_EQ(hit.hit->payload, Bytes(12, 1));

  workspace->inputs["/project/a.png"][3] = 6;  // one byte changes: a miss, not a stale hit
  // The length is still 10 and the request still matches an entry, so the file is fingerprinted;
  // the new checksum then fails to match the full key.
  PayloadCacheLookup changed = payload_cache_lookup(reads, cache_, key("auto:x", 0), "a.png");
  EXPECT_FALSE(changed.hit.has_value());
  ASSERT_TRUE(changed.fingerprint.has_value());
  EXPECT_NE(changed.fingerprint->crc32, crc32(Bytes(10, 5)));
  const PayloadCacheStats s = payload_cache_stats(cache_);
  EXPECT_EQ(s.hits - before_.hits, 1u);
  // The first lookup and the one after the change.
  EXPECT_EQ(s.misses - before_.misses, 2u);
}

TEST_F(PayloadCacheTest, PathsCompareByComponents) {
  // The numbers are length, width, height, checksum and pixel format; they agree in both keys, so
  // the spelling of the path is the one difference.
  insert(PayloadCacheKey{"/project/img//a.png", "k", 1, 2, 3, 4, 5}, resource(4));
  EXPECT_NE(payload_cache_remove(cache_, PayloadCacheKey{"/project/img/./a.png", "k", 1, 2, 3, 4, 5}), nullptr);
}

TEST_F(PayloadCacheTest, ZeroBudgetEmptiesAndTurnsTheCacheOff) {
  insert(key("a"), resource(10, 1));
  insert(key("b"), resource(10, 2));
  // Emptying by budget goes through eviction, so both entries are counted, unlike with
  // clear_payload_cache.
  PayloadCacheStats s = set_payload_cache_budget(cache_, 0);
  EXPECT_EQ(s.entries, 0u);
  EXPECT_EQ(s.payload_bytes, 0u);
  EXPECT_EQ(s.evictions - before_.evictions, 2u);
  insert(key("c"), resource(1));
  EXPECT_EQ(payload_cache_stats(cache_).entries, 0u);
  EXPECT_EQ(payload_cache_stats(cache_).bypasses - before_.bypasses, 1u);
}

TEST_F(PayloadCacheTest, ClearingKeepsCountersAndLimits) {
  insert(key("a"), resource(10, 1));
  insert(key("b"), resource(20, 2));
  const PayloadCacheStats full = payload_cache_stats(cache_);
  EXPECT_EQ(clear_payload_cache(cache_), (std::pair<std::uint64_t, std::uint64_t>{2, 30}));
  PayloadCacheStats after = payload_cache_stats(cache_);
  EXPECT_EQ(after.entries, 0u);
  EXPECT_EQ(after.unique_payloads, 0u);
  EXPECT_EQ(after.payload_bytes, 0u);
  // Clearing changes these three fields; copying them back lets one comparison cover the limits,
  // peak and counters.
  after.entries = full.entries;
  after.unique_payloads = full.unique_payloads;
  after.payload_bytes = full.payload_bytes;
  EXPECT_EQ(after, full);
}

// Nothing is shared between caches: one's budget, entries and counters are its own.
TEST_F(PayloadCacheTest, CachesShareNothing) {
  PayloadCache other;
  (void)set_payload_cache_budget(other, 0);
  insert(key("a"), resource(10, 1));
  EXPECT_EQ(payload_cache_stats(cache_).max_payload_bytes, kDefaultPayloadCacheBudget);
  EXPECT_EQ(payload_cache_stats(cache_).entries, 1u);
  // Removal counts neither a miss nor a bypass, so the other cache's counters stay at zero below.
  EXPECT_EQ(payload_cache_remove(other, key("a")), nullptr);
  const PayloadCacheStats off = payload_cache_stats(other);
  EXPECT_EQ(std::tuple(off.max_payload_bytes, off.entries, off.misses, off.bypasses), std::tuple(0u, 0u, 0u, 0u));
}

TEST(PayloadCacheStatsJson, KeysInDocumentedOrder) {
  // Each field has a value of its own, so two swapped keys would show. The schema version comes
  // last in the struct and first in the JSON.
  const PayloadCacheStats s{128, 4096, 3, 2, 100, 150, 7, 8, 9, 10, 1};
  EXPECT_EQ(serialize_payload_cache_stats(s),
            "{\"schemaVersion\":1,\"maxEntries\":128,\"maxPayloadBytes\":4096,\"entries\":3,"
            "\"uniquePayloads\":2,\"payloadBytes\":100,\"peakPayloadBytes\":150,\"hits\":7,"
            "\"misses\":8,\"evictions\":9,\"bypasses\":10}");
}

}  // namespace
}  // namespace kav
