#pragma once
// Private to compiler/font/: the process-wide cache of rendered packs, so that
// a long-running process (the editor daemon) does not render an unchanged
// pack again. It holds copies that share font data, atlas and glyph lists;
// its one mutex is never held while a file is read or a glyph is rendered.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "compiler/font/font.h"

namespace kav {

/// A pack is reused only when its font file, size, characters and joined lines are unchanged.
struct FontRasterCacheKey {
  std::filesystem::path font_path;
  std::uint16_t pixel_size = 0;
  std::set<char32_t> charset;  ///< including "?"
  std::set<std::string> shaping_texts;
  std::uint64_t file_length = 0;
  std::uint32_t file_crc32 = 0;
};

/// Whether some entry was rendered from `path` (compared by components).
[[nodiscard]] bool font_raster_cache_knows_path(const std::filesystem::path& path);

/// A fresh copy of the entry of `key`, or none.
[[nodiscard]] std::optional<RasterizedFontPack> font_raster_cache_find(const FontRasterCacheKey& key);

/// The font data of any entry rendered from this file with this length and CRC-32.
[[nodiscard]] std::shared_ptr<const SharedFileBuffer> font_raster_cache_font_data(
    const std::filesystem::path& path, std::uint64_t file_length, std::uint32_t file_crc32);

/// Stores a copy of `pack`; a cache of 32 or more entries is emptied first.
void font_raster_cache_insert(FontRasterCacheKey key, const RasterizedFontPack& pack);

}  // namespace kav
