// The process-wide cache of rendered glyph packs. Eviction is deliberately
// blunt: at 32 entries the whole cache is emptied, which bounds its memory
// without bookkeeping and costs one re-render per pack afterwards.

#include "compiler/font/font_raster_cache.h"

#include <map>
#include <mutex>
#include <tuple>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

constexpr std::size_t kMaxEntries = 32;

struct KeyLess {
  bool operator()(const FontRasterCacheKey& a, const FontRasterCacheKey& b) const {
    if (const auto order = compare_paths(a.font_path, b.font_path); order != 0) return order < 0;
    return std::tie(a.pixel_size, a.charset, a.shaping_texts, a.file_length, a.file_crc32) <
           std::tie(b.pixel_size, b.charset, b.shaping_texts, b.file_length, b.file_crc32);
  }
};

struct FontRasterCache {
  std::mutex mutex;
  std::map<FontRasterCacheKey, RasterizedFontPack, KeyLess> entries;
};

FontRasterCache& cache() {
  static FontRasterCache instance;
  return instance;
}

}  // namespace

bool font_raster_cache_knows_path(const std::filesystem::path& path) {
  FontRasterCache& c = cache();
  std::lock_guard lock(c.mutex);
  for (const auto& [key, pack] : c.entries)
    if (paths_equal(key.font_path, path)) return true;
  return false;
}

std::optional<RasterizedFontPack> font_raster_cache_find(const FontRasterCacheKey& key) {
  FontRasterCache& c = cache();
  std::lock_guard lock(c.mutex);
  const auto found = c.entries.find(key);
  if (found == c.entries.end()) return std::nullopt;
  return clone_loaded_font(found->second);
}

std::shared_ptr<const SharedFileBuffer> font_raster_cache_font_data(
    const std::filesystem::path& path, std::uint64_t file_length, std::uint32_t file_crc32) {
  FontRasterCache& c = cache();
  std::lock_guard lock(c.mutex);
  for (const auto& [key, pack] : c.entries) {
    if (key.file_length == file_length && key.file_crc32 == file_crc32 &&
        paths_equal(key.font_path, path))
      return pack.font.data;
  }
  return nullptr;
}

void font_raster_cache_insert(FontRasterCacheKey key, const RasterizedFontPack& pack) {
  RasterizedFontPack copy = clone_loaded_font(pack);
  FontRasterCache& c = cache();
  std::lock_guard lock(c.mutex);
  if (c.entries.size() >= kMaxEntries) c.entries.clear();
  c.entries.insert_or_assign(std::move(key), std::move(copy));
}

std::size_t font_raster_cache_size() {
  FontRasterCache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.entries.size();
}

void clear_font_raster_cache() {
  FontRasterCache& c = cache();
  std::lock_guard lock(c.mutex);
  c.entries.clear();
}

}  // namespace kav
