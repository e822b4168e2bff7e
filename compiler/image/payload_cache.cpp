/*
 * Keeps finished encodings in one ordered map and, beside it, a table counting how many entries
 * hold each record, so a payload shared by several entries is charged to the byte budget once. A
 * lookup first asks whether some entry matches the request apart from the source's length and
 * checksum, fingerprints the source only then, and searches again with the full key. An insert
 * reuses an identical record if one is held, evicts until the new one fits, and hands back what
 * left. Store's own methods take no lock: the free functions hold the mutex around them.
 */
#include "compiler/image/payload_cache.h"

#include <compare>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

#include "compiler/filesystem/fingerprint.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

void bump(std::uint64_t& counter) {
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

// The accounting invariants make these impossible; if they break, results
// can no longer be trusted, so the process stops.
[[noreturn]] void internal_error(const char* what) {
  std::fprintf(stderr, "internal error: %s\n", what);
  std::abort();
}

// Records that a byte-identical payload can share: everything the device
// reads except the source path and the animation's reserved size.
bool same_payload(const CompiledResource& a, const CompiledResource& b) {
  // The payload bytes are compared last, so a difference in a small field ends the test early.
  // They still have to match, because equal hashes alone don't prove equal content.
  return a.content_hash == b.content_hash && a.decode_dither == b.decode_dither &&
         a.dithered == b.dithered && a.pixel_format == b.pixel_format &&
         a.alpha_mode == b.alpha_mode && a.codec == b.codec && a.cache_policy == b.cache_policy &&
         a.stride == b.stride && a.aux == b.aux && a.raw_size == b.raw_size &&
         a.frame_count == b.frame_count && a.decoded_pixels == b.decoded_pixels &&
         a.total_pixels == b.total_pixels && a.width == b.width && a.height == b.height &&
         a.payload == b.payload;
}

// Leaves out source_len and source_crc, which are not known until the source is fingerprinted; a
// match means only that a hit is possible.
bool same_request(const PayloadCacheKey& a, const PayloadCacheKey& b) {
  return a.width == b.width && a.height == b.height && a.pixel_format == b.pixel_format &&
         a.key == b.key && paths_equal(a.source_path, b.source_path);
}

}  // namespace

struct PayloadCache::Store {
  // Orders keys consistently with operator==: the path by components.
  struct KeyLess {
    // The path is compared last, once all other fields tie. A field added to the key belongs here
    // and in operator== alike, or the map would treat two different keys as one.
    bool operator()(const PayloadCacheKey& a, const PayloadCacheKey& b) const {
      if (auto c = std::tie(a.key, a.width, a.height, a.pixel_format, a.source_len, a.source_crc) <=>
                   std::tie(b.key, b.width, b.height, b.pixel_format, b.source_len, b.source_crc);
          c != 0) {
        return c < 0;
      }
      return compare_paths(a.source_path, b.source_path) < 0;
    }
  };
  struct Entry {
    CachedResource resource;
    std::uint64_t stamp = 0;
  };
  struct Accounting {
    std::uint64_t references = 0;
    std::uint64_t bytes = 0;
  };
  using EntryMap = std::map<PayloadCacheKey, Entry, KeyLess>;

  std::mutex mutex;

  // Everything below is guarded by `mutex`.
  EntryMap entries;
  // Keyed by the record's address, which stays valid because at least one entry holds a handle to
  // it. The `bytes` of the rows add up to `payload_bytes`.
  std::map<const CompiledResource*, Accounting> unique;
  std::uint64_t tick = 0;
  std::uint64_t max_entries = kPayloadCacheMaxEntries;
  std::uint64_t max_payload_bytes = kDefaultPayloadCacheBudget;
  std::uint64_t payload_bytes = 0;
  std::uint64_t peak_payload_bytes = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t evictions = 0;
  std::uint64_t bypasses = 0;

  CachedResource remove(const PayloadCacheKey& key) {
    auto found = entries.find(key);
    if (found == entries.end()) return nullptr;
    CachedResource handle = std::move(found->second.resource);
    entries.erase(found);
    release(handle);
    return handle;
  }

  // Scans every entry, which the entry limit keeps short. Removing one may free no bytes, when
  // another entry still shares its record, so callers that need room call this in a loop.
  CachedResource evict_lru() {
    auto oldest = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (oldest == entries.end() || it->second.stamp < oldest->second.stamp) oldest = it;
    }
    if (oldest == entries.end()) return nullptr;
    CachedResource handle = std::move(oldest->second.resource);
    entries.erase(oldest);
    release(handle);
    bump(evictions);
    return handle;
  }

  [[nodiscard]] PayloadCacheStats stats() const {
    PayloadCacheStats s;
    s.max_entries = max_entries;
    s.max_payload_bytes = max_payload_bytes;
    s.entries = entries.size();
    s.unique_payloads = unique.size();
    s.payload_bytes = payload_bytes;
    s.peak_payload_bytes = peak_payload_bytes;
    s.hits = hits;
    s.misses = misses;
    s.evictions = evictions;
    s.bypasses = bypasses;
    return s;
  }

 private:
  void release(const CachedResource& handle) {
    auto row = unique.find(handle.get());
    if (row == unique.end()) internal_error("cached payload accounting");
    // Bytes are given back with the last reference: two entries sharing 30 bytes count 30, and
    // still 30 after one leaves.
    if (--row->second.references == 0) {
      payload_bytes -= row->second.bytes;
      unique.erase(row);
    }
  }
};

PayloadCache::PayloadCache() : store_(std::make_unique<Store>()) {}

PayloadCache::~PayloadCache() = default;

bool operator==(const PayloadCacheKey& a, const PayloadCacheKey& b) {
  return a.key == b.key && a.width == b.width && a.height == b.height &&
         a.pixel_format == b.pixel_format && a.source_len == b.source_len &&
         a.source_crc == b.source_crc && paths_equal(a.source_path, b.source_path);
}

PayloadCacheLookup payload_cache_lookup(const FileReads& reads, PayloadCache& cache, const PayloadCacheKey& request,
                                        const std::filesystem::path& caller_path) {
  PayloadCache::Store& c = *cache.store_;
  bool plausible = false;
  {
    std::lock_guard lock(c.mutex);
    for (const auto& [key, entry] : c.entries) {
      if (same_request(key, request)) {
        plausible = true;
        break;
      }
    }
  }
  PayloadCacheLookup out;
  if (plausible) {
    // Outside the lock: this may stream the whole source file.
    if (Result<FileFingerprint> taken = recorded_fingerprint(reads, request.source_path)) out.fingerprint = *taken;
  }
  // Entries may have come or gone while the lock was free, so `plausible` is not relied on again;
  // the full key decides.
  std::lock_guard lock(c.mutex);
  if (!out.fingerprint) {
    bump(c.misses);
    return out;
  }
  PayloadCacheKey full = request;
  full.source_len = out.fingerprint->len;
  full.source_crc = out.fingerprint->crc32;
  ++c.tick;
  auto found = c.entries.find(full);
  if (found == c.entries.end()) {
    bump(c.misses);
    return out;
  }
  bump(c.hits);
  found->second.stamp = c.tick;
  out.hit = *found->second.resource;
  if (out.hit->source_path != caller_path) out.hit->source_path = caller_path;
  return out;
}

std::vector<CachedResource> payload_cache_insert(PayloadCache& cache, PayloadCacheKey key,
                                                 const CompiledResource& resource) {
  PayloadCache::Store& c = *cache.store_;
  std::vector<CachedResource> left;
  std::lock_guard lock(c.mutex);
  const std::uint64_t length = resource.payload.size();
  // An oversized payload has to be turned away here, since the subtraction in the loop below would
  // wrap: with a budget of 100 and a length of 101 it would appear to fit. The entry already under
  // this key leaves too.
  if (c.max_entries == 0 || c.max_payload_bytes == 0 || length > c.max_payload_bytes) {
    if (CachedResource old = c.remove(key)) left.push_back(std::move(old));
    bump(c.bypasses);
    return left;
  }
  // This handle keeps the record alive even if the removal or evictions below drop its last entry.
  // The record can then be entered again without a copy, and its bytes are counted anew.
  CachedResource shared;
  for (const auto& [k, entry] : c.entries) {
    if (same_payload(*entry.resource, resource)) {
      shared = entry.resource;
      break;
    }
  }
  if (CachedResource old = c.remove(key)) left.push_back(std::move(old));
  for (;;) {
    // An eviction may release the shared handle's last entry: recount each round.
    const std::uint64_t added = shared && c.unique.contains(shared.get()) ? 0 : length;
    // With a budget of 100, 70 bytes held and 50 to add, 50 >= 70 fails and an entry is evicted.
    // An empty cache passes both tests, so the loop ends. Subtracting avoids the overflow a sum
    // could have.
    if (c.entries.size() < c.max_entries && c.max_payload_bytes - added >= c.payload_bytes) break;
    CachedResource evicted = c.evict_lru();
    if (!evicted) internal_error("nonempty over-budget cache");
    left.push_back(std::move(evicted));
  }
  if (!shared) shared = std::make_shared<const CompiledResource>(resource);
  // A new row starts at zero references, and the increment below counts this entry whether the row
  // is new or shared. This must come before `shared` is moved into the entry.
  auto [row, fresh] = c.unique.try_emplace(shared.get(), PayloadCache::Store::Accounting{0, length});
  if (fresh) c.payload_bytes += length;
  ++row->second.references;
  ++c.tick;
  c.entries.insert_or_assign(std::move(key), PayloadCache::Store::Entry{std::move(shared), c.tick});
  c.peak_payload_bytes = std::max(c.peak_payload_bytes, c.payload_bytes);
  return left;
}

CachedResource payload_cache_remove(PayloadCache& cache, const PayloadCacheKey& key) {
  PayloadCache::Store& c = *cache.store_;
  std::lock_guard lock(c.mutex);
  return c.remove(key);
}

CachedResource payload_cache_evict_lru(PayloadCache& cache) {
  PayloadCache::Store& c = *cache.store_;
  std::lock_guard lock(c.mutex);
  return c.evict_lru();
}

PayloadCacheStats set_payload_cache_budget(PayloadCache& cache, std::uint64_t budget_bytes) {
  PayloadCache::Store& c = *cache.store_;
  std::vector<CachedResource> evicted;
  PayloadCacheStats stats;
  {
    std::lock_guard lock(c.mutex);
    c.max_payload_bytes = budget_bytes;
    // At zero the entries are tested as well, because entries with empty payloads would remain
    // while the byte count is already 0.
    while (budget_bytes > 0 ? c.payload_bytes > budget_bytes
                            : !c.entries.empty() || c.payload_bytes > 0) {
      CachedResource handle = c.evict_lru();
      if (!handle) internal_error("nonempty over-budget cache");
      evicted.push_back(std::move(handle));
    }
    stats = c.stats();
  }
  return stats;  // `evicted` is freed here, after the lock
}

std::pair<std::uint64_t, std::uint64_t> clear_payload_cache(PayloadCache& cache) {
  PayloadCache::Store& c = *cache.store_;
  PayloadCache::Store::EntryMap old;
  std::uint64_t released = 0;
  {
    std::lock_guard lock(c.mutex);
    // Restarting the clock is sound only because every stamped entry leaves in the same locked
    // step.
    c.tick = 0;
    released = c.payload_bytes;
    c.payload_bytes = 0;
    c.unique.clear();
    // The swap takes constant time under the lock; the handles are dropped when `old` goes out of
    // scope, after it.
    old.swap(c.entries);
  }
  return {old.size(), released};
}

PayloadCacheStats payload_cache_stats(const PayloadCache& cache) {
  PayloadCache::Store& c = *cache.store_;
  std::lock_guard lock(c.mutex);
  return c.stats();
}

// The calls set the order of the keys, which the tests compare as exact text.
void write_payload_cache_stats(JsonWriter& out, const PayloadCacheStats& s) {
  out.begin_object();
  out.key("schemaVersion").value(s.schema_version);
  out.key("maxEntries").value(s.max_entries);
  out.key("maxPayloadBytes").value(s.max_payload_bytes);
  out.key("entries").value(s.entries);
  out.key("uniquePayloads").value(s.unique_payloads);
  out.key("payloadBytes").value(s.payload_bytes);
  out.key("peakPayloadBytes").value(s.peak_payload_bytes);
  out.key("hits").value(s.hits);
  out.key("misses").value(s.misses);
  out.key("evictions").value(s.evictions);
  out.key("bypasses").value(s.bypasses);
  out.end_object();
}

std::string serialize_payload_cache_stats(const PayloadCacheStats& stats) {
  JsonWriter out;
  write_payload_cache_stats(out, stats);
  return out.take();
}

}  // namespace kav
