// The cache of rendered glyph packs that whoever runs compiles keeps (font.h).

#include "compiler/font/font.h"

#include <map>
#include <mutex>
#include <tuple>

#include "compiler/filesystem/fingerprint.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

constexpr std::size_t kMaxEntries = 32;

}  // namespace

// The key order belongs to the entries rather than to the anonymous namespace: GCC warns about
// a class with a field of internal linkage when a unity build includes this file.
struct FontRasterCache::Entries {
  // Paths that compare_paths finds equal share an entry if the other fields match too. Every field
  // takes part, so a file whose length or CRC-32 has changed misses instead of returning the old
  // pack.
  struct KeyLess {
    bool operator()(const FontRasterCacheKey& a, const FontRasterCacheKey& b) const {
      if (const auto order = compare_paths(a.font_path, b.font_path); order != 0) return order < 0;
      return std::tie(a.pixel_size, a.charset, a.shaping_texts, a.file_length, a.file_crc32) <
             std::tie(b.pixel_size, b.charset, b.shaping_texts, b.file_length, b.file_crc32);
    }
  };
  mutable std::mutex mutex;
  std::map<FontRasterCacheKey, RasterizedFontPack, KeyLess> packs;
};

FontRasterCache::FontRasterCache() : entries_(std::make_unique<Entries>()) {}

// Defined here because destroying the unique_ptr needs the complete Entries type.
FontRasterCache::~FontRasterCache() = default;

bool FontRasterCache::knows_path(const std::filesystem::path& path) const {
  std::lock_guard lock(entries_->mutex);
  for (const auto& [key, pack] : entries_->packs)
    if (paths_equal(key.font_path, path)) return true;
  return false;
}

std::optional<RasterizedFontPack> FontRasterCache::find(const FontRasterCacheKey& key) const {
  std::lock_guard lock(entries_->mutex);
  const auto found = entries_->packs.find(key);
  if (found == entries_->packs.end()) return std::nullopt;
  // The copy is made under the lock, since another thread could otherwise clear the map while the
  // entry is read.
  return clone_loaded_font(found->second);
}

// Size and characters are left out of the match, so a render at a new size can share the bytes of
// an unchanged file. The shared_ptr keeps them alive after the entry is cleared.
std::shared_ptr<const SharedFileBuffer> FontRasterCache::font_data(const std::filesystem::path& path,
                                                                   std::uint64_t file_length,
                                                                   std::uint32_t file_crc32) const {
  std::lock_guard lock(entries_->mutex);
  for (const auto& [key, pack] : entries_->packs) {
    if (key.file_length == file_length && key.file_crc32 == file_crc32 && paths_equal(key.font_path, path))
      return pack.font.data;
  }
  return nullptr;
}

void FontRasterCache::insert(FontRasterCacheKey key, const RasterizedFontPack& pack) {
  // Copied before locking, which keeps the wait of other callers short.
  RasterizedFontPack copy = clone_loaded_font(pack);
  std::lock_guard lock(entries_->mutex);
  // The limit is checked before the key is looked up: with 32 entries held, an insert drops them
  // all and leaves one, even when the key is already present.
  if (entries_->packs.size() >= kMaxEntries) entries_->packs.clear();
  entries_->packs.insert_or_assign(std::move(key), std::move(copy));
}

std::size_t FontRasterCache::size() const {
  std::lock_guard lock(entries_->mutex);
  return entries_->packs.size();
}

void FontRasterCache::clear() {
  std::lock_guard lock(entries_->mutex);
  entries_->packs.clear();
}

}  // namespace kav
