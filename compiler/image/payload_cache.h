#pragma once
// The memo of finished image encodings. It is keyed by the source file's
// identity and content and by every setting that changes the encoding, bounded
// by an entry count and a byte budget, evicts the least recently used entry
// first, and stores identical payloads once. Whoever runs compiles owns one
// and hands it to them through their image services: the command line's run,
// whose start-up sets its budget from --encoding-cache-bytes or
// KAVC_IMAGE_CACHE_BYTES, and the daemon's state, where it carries results from
// one request to the next.
//
// One mutex guards it; no operation holds it while a file is read or an image
// encoded, and handles that leave the cache are freed after it is released.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/codec/compiled_resource.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"

namespace kav {

class JsonWriter;

/// The budget the cache starts with: 32 MiB.
inline constexpr std::uint64_t kDefaultPayloadCacheBudget = 33554432;
/// The most entries the cache holds.
inline constexpr std::uint64_t kPayloadCacheMaxEntries = 128;

/// What one cached encoding is known by. Paths compare component by component.
struct PayloadCacheKey {
  std::filesystem::path source_path;  ///< canonical where the workspace can tell
  std::string key;                    ///< the settings text of the compile entry
  std::uint64_t source_len = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t source_crc = 0;
  std::uint8_t pixel_format = 0;  ///< SurfaceFormat code
};
[[nodiscard]] bool operator==(const PayloadCacheKey& a, const PayloadCacheKey& b);

/// A snapshot of the cache's counters, all saturating.
struct PayloadCacheStats {
  std::uint64_t max_entries = 0;
  std::uint64_t max_payload_bytes = 0;
  std::uint64_t entries = 0;
  std::uint64_t unique_payloads = 0;
  std::uint64_t payload_bytes = 0;
  std::uint64_t peak_payload_bytes = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t evictions = 0;
  std::uint64_t bypasses = 0;
  std::uint64_t schema_version = 1;
  friend bool operator==(const PayloadCacheStats&, const PayloadCacheStats&) = default;
};

/// A handle that left the cache; drop it outside any lock.
using CachedResource = std::shared_ptr<const CompiledResource>;

/// What a lookup found: the source's fingerprint when it had to be taken, and
/// on a hit a copy of the cached record (its source_path is the caller's).
struct PayloadCacheLookup {
  std::optional<FileFingerprint> fingerprint;
  std::optional<CompiledResource> hit;
};

/// One cache: empty, with the starting budget, until the functions below change it. Safe to
/// use from several threads at once.
class PayloadCache {
 public:
  PayloadCache();
  ~PayloadCache();
  PayloadCache(const PayloadCache&) = delete;
  PayloadCache& operator=(const PayloadCache&) = delete;

 private:
  struct Store;
  std::unique_ptr<Store> store_;

  friend PayloadCacheLookup payload_cache_lookup(const FileReads&, PayloadCache&, const PayloadCacheKey&,
                                                 const std::filesystem::path&);
  friend std::vector<CachedResource> payload_cache_insert(PayloadCache&, PayloadCacheKey, const CompiledResource&);
  friend CachedResource payload_cache_remove(PayloadCache&, const PayloadCacheKey&);
  friend CachedResource payload_cache_evict_lru(PayloadCache&);
  friend PayloadCacheStats set_payload_cache_budget(PayloadCache&, std::uint64_t);
  friend std::pair<std::uint64_t, std::uint64_t> clear_payload_cache(PayloadCache&);
  friend PayloadCacheStats payload_cache_stats(const PayloadCache&);
};

/// Looks `key` up ignoring its fingerprint fields first, so a file never
/// cached is not read; only a plausible hit fingerprints the source (from the
/// dependency record when it has it, else by streaming the file, which is
/// then recorded), through `reads`. `caller_path` replaces the source path of a hit.
[[nodiscard]] PayloadCacheLookup payload_cache_lookup(const FileReads& reads, PayloadCache& cache,
                                                      const PayloadCacheKey& key,
                                                      const std::filesystem::path& caller_path);

/// Stores a copy of `resource` under `key`, sharing an identical cached
/// payload when there is one, and evicting least recently used entries to
/// fit. Returns the handles that left (replaced or evicted).
[[nodiscard]] std::vector<CachedResource> payload_cache_insert(PayloadCache& cache, PayloadCacheKey key,
                                                               const CompiledResource& resource);
/// Removes the entry stored under `key`; its handle, if there was one.
CachedResource payload_cache_remove(PayloadCache& cache, const PayloadCacheKey& key);
/// Removes the least recently used entry and counts an eviction; its handle, if any.
CachedResource payload_cache_evict_lru(PayloadCache& cache);

/// Sets the byte budget (0 empties the cache and turns it off) and evicts to fit.
PayloadCacheStats set_payload_cache_budget(PayloadCache& cache, std::uint64_t budget_bytes);
/// Empties the cache, keeping its limits, peak and counters: (entries, bytes) released.
std::pair<std::uint64_t, std::uint64_t> clear_payload_cache(PayloadCache& cache);
[[nodiscard]] PayloadCacheStats payload_cache_stats(const PayloadCache& cache);

/// The statistics as one JSON object, keys in the order the daemon documents:
/// schemaVersion, maxEntries, maxPayloadBytes, entries, uniquePayloads,
/// payloadBytes, peakPayloadBytes, hits, misses, evictions, bypasses.
void write_payload_cache_stats(JsonWriter& out, const PayloadCacheStats& stats);
[[nodiscard]] std::string serialize_payload_cache_stats(const PayloadCacheStats& stats);

}  // namespace kav
