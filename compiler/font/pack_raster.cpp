// Rendering of the registered glyph packs. Each pack reads its font file once
// (shared by every pack, cache entry and copy that uses the file), takes its
// line metrics, renders every character of its set and every extra glyph the
// shaper produces for them, packs them into an atlas, and gets an identity
// checksum that changes with the font file, the size or the characters.

#include "compiler/font/font.h"

#include <algorithm>
#include <cmath>

#include "compiler/bidi/bidi.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/font/font_scaler.h"
#include "compiler/font/glyph_atlas.h"
#include "compiler/font/glyph_raster.h"
#include "compiler/font/shaping_context.h"
#include "compiler/support/crc_combine.h"
#include "compiler/support/hash.h"
#include "compiler/support/number.h"
#include "compiler/support/shared_results.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr std::uint32_t kShapedOnlyBase = 0x110000;  // code points of glyphs without a character
constexpr std::size_t kMaxPackGlyphs = 65535;
constexpr std::string_view kIdentityTag = "kav-kfb-a8-v1";

struct FontFile {
  std::shared_ptr<const SharedFileBuffer> data;  // null until read
  FileFingerprint fingerprint;
};

FontResult<std::shared_ptr<const SharedFileBuffer>> read_font_file(const FileReads& reads,
                                                                   const std::filesystem::path& path) {
  auto data = read_tracked_file(reads, path, FileKind::Font);
  if (!data) return std::unexpected(FontError{FontError::ReadFont{path, data.error()}});
  return *data;
}

// When the cache knows the path, a fingerprint decides whether the file must
// be read at all; otherwise it is read now.
FontResult<FontFile> font_fingerprint(const FileReads& reads, const std::filesystem::path& path,
                                      const FontRasterCache* cache) {
  FontFile file;
  if (cache != nullptr && cache->knows_path(path)) {
    if (Result<FileFingerprint> recorded = recorded_fingerprint(reads, path)) {
      file.fingerprint = *recorded;
      return file;
    }
  }
  auto data = read_font_file(reads, path);
  if (!data) return std::unexpected(data.error());
  file.data = std::move(*data);
  file.fingerprint = FileFingerprint{file.data->bytes.size(), file.data->crc32};
  return file;
}

std::int16_t metric_pixels(float value) {
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(saturating_cast<std::int32_t>(value), -32768, 32767));
}

void set_line_metrics(RasterizedFontPack& pack, const FontScaler& scaler) {
  // Single precision, as the device's own layout computes them.
  const std::uint16_t upem = scaler.units_per_em();
  const float scale = upem == 0 ? 1.0f : static_cast<float>(pack.pixel_size) / upem;
  const float above = static_cast<float>(scaler.ascender()) * scale;
  const float below = static_cast<float>(scaler.descender()) * scale;
  pack.ascent = metric_pixels(std::ceil(above));
  pack.descent = metric_pixels(-std::ceil(below));
  const std::int64_t line = round_to<std::int64_t>(static_cast<double>(above + below));
  pack.line_height = static_cast<std::uint16_t>(std::clamp<std::int64_t>(line, 1, 65535));
}

// Font glyphs that shaping one character can produce (decompositions,
// contextual substitutions), and those that shaping whole lines produces
// where characters join (a base with its marks composed into one glyph);
// they need bitmaps even without a character of their own.
std::set<std::uint32_t> shaped_glyph_ids(ShapingContext& shaper, const std::set<char32_t>& charset,
                                         const std::set<std::string>& lines, std::uint16_t pixel_size) {
  std::set<std::uint32_t> ids;
  std::vector<ShapedGlyph> shaped;
  std::string text;
  for (char32_t c : charset) {
    text.clear();
    append_utf8(text, c);
    shaper.shape(text, pixel_size, shaped);
    for (const ShapedGlyph& glyph : shaped) ids.insert(glyph.glyph_id);
  }
  for (const std::string& line : lines) {
    shaper.shape(visual_line(line), pixel_size, shaped);
    for (const ShapedGlyph& glyph : shaped) ids.insert(glyph.glyph_id);
  }
  return ids;
}

std::uint32_t character_glyph(const FontScaler& scaler, char32_t c) {
  std::uint32_t glyph = scaler.glyph_for(c);
  if (glyph == 0 && c <= 0xFF && scaler.is_symbol_map()) glyph = scaler.glyph_for(0xF000 + c);
  return glyph;
}

std::uint32_t pack_identity(std::uint16_t pixel_size, const SharedFileBuffer& font,
                            const std::set<char32_t>& charset, const std::set<std::string>& lines) {
  std::uint32_t crc = crc32(kIdentityTag);
  const std::uint8_t size[2] = {static_cast<std::uint8_t>(pixel_size),
                                static_cast<std::uint8_t>(pixel_size >> 8)};
  crc = crc32(size, crc);
  // The file's own CRC was taken when it was read: joined on, not taken again.
  crc = crc32_combine(crc, font.crc32, font.bytes.size());
  for (char32_t c : charset) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                   static_cast<std::uint8_t>(c >> 16),
                                   static_cast<std::uint8_t>(c >> 24)};
    crc = crc32(bytes, crc);
  }
  // Lines shaped whole may add glyphs the characters alone do not; each ends with a line feed,
  // which no line holds. A pack without such lines keeps the identity of its characters.
  for (const std::string& line : lines) {
    crc = crc32(line, crc);
    crc = crc32(std::string_view("\n"), crc);
  }
  return crc;
}

FontResult<RasterizedFontPack> render_pack(const FontPackKey& key, const std::set<char32_t>& charset,
                                           const std::set<std::string>& lines,
                                           std::shared_ptr<const SharedFileBuffer> data) {
  const std::filesystem::path& path = key.font_path;
  const std::uint16_t size = key.pixel_size;
  auto scaler = FontScaler::open(data->bytes);
  if (!scaler) return std::unexpected(FontError{FontError::ParseFont{path}});

  RasterizedFontPack pack;
  pack.font_path = path;
  pack.pixel_size = size;
  set_line_metrics(pack, *scaler);
  pack.font.data = data;
  pack.font.shaper = make_shaping_context(data);
  const std::set<std::uint32_t> shaped = shaped_glyph_ids(*pack.font.shaper, charset, lines, size);
  scaler->set_pixel_size(size);

  // Plan first, render second: a pack that cannot fit the glyph table is
  // refused before any bitmap is made.
  struct Planned {
    std::uint32_t code_point;
    std::uint32_t glyph_id;  // 0: the fallback box
  };
  std::vector<Planned> plan;
  std::vector<std::uint32_t> missing;
  std::set<std::uint32_t> character_glyphs;
  for (char32_t c : charset) {
    const std::uint32_t glyph_id = character_glyph(*scaler, c);
    if (glyph_id == 0) {
      missing.push_back(c);
      if (c == U'?') plan.push_back({c, 0});
      continue;
    }
    plan.push_back({c, glyph_id});
    character_glyphs.insert(glyph_id);
  }
  for (std::uint32_t glyph_id : shaped) {
    if (glyph_id != 0 && !character_glyphs.contains(glyph_id))
      plan.push_back({kShapedOnlyBase + glyph_id, glyph_id});
  }
  if (plan.empty()) return std::unexpected(FontError{FontError::NoGlyphs{path, size}});
  if (plan.size() > kMaxPackGlyphs)
    return std::unexpected(FontError{FontError::TooManyGlyphs{path, size, plan.size()}});

  std::vector<RasterGlyph> glyphs;
  glyphs.reserve(plan.size());
  std::map<std::uint16_t, std::uint16_t> glyph_ids;
  for (const Planned& planned : plan) {
    if (planned.glyph_id == 0) {
      glyphs.push_back(fallback_box_glyph(size));
      continue;
    }
    auto glyph = rasterize_glyph_a8(*scaler, path, size, planned.code_point, planned.glyph_id);
    if (!glyph) return std::unexpected(glyph.error());
    glyphs.push_back(std::move(*glyph));
    // A later character sharing a font glyph takes over its entry.
    glyph_ids[static_cast<std::uint16_t>(planned.glyph_id)] =
        static_cast<std::uint16_t>(glyphs.size() - 1);
  }

  auto atlas = build_glyph_atlas(glyphs);
  if (!atlas) return std::unexpected(FontError{FontError::AtlasTooTall{path, size}});
  std::map<std::uint32_t, std::uint16_t> cmap;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    cmap.emplace(glyphs[i].code_point, static_cast<std::uint16_t>(i));
  if (const auto question = cmap.find(U'?'); question != cmap.end())
    pack.fallback_glyph = question->second;
  pack.atlas_width = atlas->width;
  pack.atlas_height = atlas->height;
  pack.atlas = std::make_shared<const std::vector<std::uint8_t>>(std::move(atlas->pixels));
  pack.glyphs = std::make_shared<const std::vector<RasterGlyph>>(std::move(glyphs));
  pack.cmap = std::make_shared<const std::map<std::uint32_t, std::uint16_t>>(std::move(cmap));
  pack.glyph_ids = std::make_shared<const std::map<std::uint16_t, std::uint16_t>>(std::move(glyph_ids));
  pack.missing_code_points = std::make_shared<const std::vector<std::uint32_t>>(std::move(missing));
  pack.identity = pack_identity(size, *data, charset, lines);
  return pack;
}

// One pack: from the cache when its file, size, characters and joined lines are unchanged,
// else rendered and cached.
FontResult<RasterizedFontPack> rasterize_pack(const FontPackKey& key, const std::set<char32_t>& registered,
                                              const std::set<std::string>& lines, const FileReads& reads,
                                              FontRasterCache* cache) {
  std::set<char32_t> charset = registered;
  charset.insert(U'?');
  auto file = font_fingerprint(reads, key.font_path, cache);
  if (!file) return std::unexpected(file.error());
  FontRasterCacheKey cache_key{key.font_path, key.pixel_size, std::move(charset), lines,
                               file->fingerprint.len, file->fingerprint.crc32};
  if (cache != nullptr) {
    if (auto cached = cache->find(cache_key)) return std::move(*cached);
    if (!file->data) file->data = cache->font_data(key.font_path, file->fingerprint.len, file->fingerprint.crc32);
  }
  if (!file->data) {
    auto data = read_font_file(reads, key.font_path);
    if (!data) return std::unexpected(data.error());
    file->data = std::move(*data);
  }
  auto pack = render_pack(key, cache_key.charset, lines, file->data);
  if (!pack) return std::unexpected(pack.error());
  if (cache != nullptr) cache->insert(std::move(cache_key), *pack);
  return pack;
}

/// The packs the scenes of one compile render alike, each made once.
struct SharedPacks {
  using Value = FontResult<RasterizedFontPack>;
};

/// What makes two packs of one compile the same: the font as named, the size, the characters
/// and the joined lines (the file itself is the one the compile's reads hold).
std::string shared_pack_key(const FontPackKey& key, const std::set<char32_t>& registered,
                            const std::set<std::string>& lines) {
  std::string text = key.font_path.native();
  text += '\0';
  text += std::to_string(key.pixel_size);
  text += '\0';
  for (char32_t c : registered) append_utf8(text, c);
  for (const std::string& line : lines) {
    text += '\0';
    text += std::to_string(line.size());
    text += ':';
    text += line;
  }
  return text;
}

/// One pack, made once for all the scenes of the compile that shares `shared`; each gets a
/// copy with a shaping context of its own.
FontResult<RasterizedFontPack> rasterize_shared_pack(const FontPackKey& key, const std::set<char32_t>& registered,
                                                     const std::set<std::string>& lines, const FileReads& reads,
                                                     FontRasterCache* cache, SharedResults* shared) {
  if (shared == nullptr) return rasterize_pack(key, registered, lines, reads, cache);
  const std::shared_ptr<const FontResult<RasterizedFontPack>> made = shared->values<SharedPacks>().get_or_make(
      shared_pack_key(key, registered, lines), [&] { return rasterize_pack(key, registered, lines, reads, cache); });
  if (!*made) return std::unexpected((*made).error());
  return clone_loaded_font(**made);
}

}  // namespace

FontResult<void> rasterize_font_packs(FontPackSet& set, std::uint64_t pack_limit, const FileReads& reads,
                                      FontRasterCache* cache, SharedResults* shared) {
  if (set.charsets.size() > pack_limit)
    return std::unexpected(FontError{FontError::TooManyPacks{set.charsets.size(), pack_limit}});
  std::uint64_t ordinal = 0;
  static const std::set<std::string> kNoLines;
  for (const auto& [key, charset] : set.charsets) {
    const auto lines = set.shaping_texts.find(key);
    auto pack = rasterize_shared_pack(key, charset, lines != set.shaping_texts.end() ? lines->second : kNoLines,
                                      reads, cache, shared);
    if (!pack) return std::unexpected(pack.error());
    set.pack_indexes[key] = ordinal++;
    set.pack_identities[key] = pack->identity;
    set.packs.insert_or_assign(key, std::move(*pack));
  }
  return {};
}

RasterizedFontPack clone_loaded_font(const RasterizedFontPack& pack) {
  RasterizedFontPack copy;
  copy.font_path = pack.font_path;
  copy.pixel_size = pack.pixel_size;
  copy.atlas = pack.atlas;
  copy.glyphs = pack.glyphs;
  copy.cmap = pack.cmap;
  copy.font.data = pack.font.data;
  copy.font.in_use = false;
  if (pack.font.data) copy.font.shaper = make_shaping_context(pack.font.data);
  copy.glyph_ids = pack.glyph_ids;
  copy.missing_code_points = pack.missing_code_points;
  copy.identity = pack.identity;
  copy.ascent = pack.ascent;
  copy.descent = pack.descent;
  copy.line_height = pack.line_height;
  copy.atlas_width = pack.atlas_width;
  copy.atlas_height = pack.atlas_height;
  copy.fallback_glyph = pack.fallback_glyph;
  return copy;
}

}  // namespace kav
