// The KFB font member of a glyph pack and the glyph-run payload. Every record
// is laid out by the format catalog: structures, section types, enum values
// and versions are looked up by name, never typed here. The one exception is
// the character map's ASCII index, a plain array of 16-bit glyph indexes.

#include "compiler/font/font.h"

#include <algorithm>
#include <cassert>

#include "compiler/support/hash.h"
#include "format/field_access.h"

namespace kav {
namespace {

constexpr std::string_view kPackedIdTag = "kav-kfb-packed-a8-v1";
constexpr std::uint32_t kNoCharacter = 0x110000;  // glyphs from here on exist only for shaping
constexpr std::size_t kMaxGlyphs = 65535;

FontError catalog_error(CatalogError error) { return FontError{FontError::Catalog{std::move(error)}}; }

FontError binary_error(BinaryError error) {
  if (auto* format = std::get_if<BinaryError::Format>(&error.detail))
    return catalog_error(std::move(format->error));
  return FontError{FontError::Container{std::move(error)}};
}

FontError field_error(FieldError error) {
  switch (error.kind) {
    case FieldErrorKind::UnknownField:
      return catalog_error(error.catalog.value_or(
          CatalogError{CatalogError::UnknownField{"<dynamic>", error.field}}));
    case FieldErrorKind::ValueTooWide:
      return FontError{FontError::Container{
          BinaryError{BinaryError::IntegerRange{"field value", static_cast<std::uint8_t>(error.bits)}}}};
    case FieldErrorKind::OutsideBuffer:
    case FieldErrorKind::TooWide:
      break;
  }
  return FontError{FontError::Container{BinaryError{BinaryError::FieldOutsideBuffer{error.field}}}};
}

// Stores the fields of one record; the first failure is kept and later
// stores are skipped, so a record reads as one block of assignments.
class RecordWriter {
 public:
  RecordWriter(std::span<std::uint8_t> buffer, const CatalogStructure& structure, std::size_t base)
      : buffer_(buffer), structure_(structure), base_(base) {}

  RecordWriter& set(std::string_view field, std::uint64_t value) {
    if (!error_) {
      if (auto stored = store_field(buffer_, base_, structure_, field, value); !stored)
        error_ = field_error(std::move(stored.error()));
    }
    return *this;
  }
  RecordWriter& set_signed(std::string_view field, std::int64_t value) {
    if (!error_) {
      if (auto stored = store_signed_field(buffer_, base_, structure_, field, value); !stored)
        error_ = field_error(std::move(stored.error()));
    }
    return *this;
  }
  [[nodiscard]] FontResult<void> done() const {
    if (error_) return std::unexpected(*error_);
    return {};
  }

 private:
  std::span<std::uint8_t> buffer_;
  const CatalogStructure& structure_;
  std::size_t base_;
  std::optional<FontError> error_;
};

FontResult<const CatalogStructure*> structure(const CatalogFormat& format, std::string_view name) {
  auto found = format_structure(format, name);
  if (!found) return std::unexpected(catalog_error(std::move(found.error())));
  return *found;
}

FontResult<std::uint32_t> enum_value(const CatalogFormat& format, std::string_view group,
                                     std::string_view value) {
  auto found = format_enum_value(format, group, value);
  if (!found) return std::unexpected(catalog_error(std::move(found.error())));
  return *found;
}

// A section the KFB record must list; its absence is a broken catalog.
FontResult<SectionSpec> section(const CatalogFormat& kfb, std::string_view name) {
  if (auto spec = format_section(kfb, name)) return *spec;
  return std::unexpected(catalog_error(CatalogError{CatalogError::UnknownStructure{std::string(name)}}));
}

std::size_t round_up(std::size_t value, std::uint32_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

FontError too_many_glyphs(const RasterizedFontPack& pack) {
  return FontError{FontError::TooManyGlyphs{pack.font_path, pack.pixel_size, pack.glyphs->size()}};
}

FontResult<ByteBuffer> font_meta_section(const CatalogFormat& kfb, const RasterizedFontPack& pack,
                                         bool packed) {
  auto layout = structure(kfb, "font_meta");
  if (!layout) return std::unexpected(layout.error());
  auto format = enum_value(kfb, "atlas_format", packed ? "packed_a8" : "a8");
  if (!format) return std::unexpected(format.error());
  ByteBuffer bytes((*layout)->size, 0);
  // "baseline" is the distance from the top of the line to the baseline.
  auto written = RecordWriter(bytes, **layout, 0)
                     .set("font_size_px", pack.pixel_size)
                     .set_signed("ascent", pack.ascent)
                     .set_signed("descent", pack.descent)
                     .set("line_height", pack.line_height)
                     .set("baseline", pack.ascent > 0 ? static_cast<std::uint16_t>(pack.ascent) : 0)
                     .set("atlas_format", *format)
                     .set("flags", 0)
                     .set("page_count", packed ? 0 : 1)
                     .set("glyph_count", pack.glyphs->size())
                     .set("default_glyph", pack.fallback_glyph)
                     .set("reserved", 0)
                     .done();
  if (!written) return std::unexpected(written.error());
  return bytes;
}

FontResult<ByteBuffer> glyph_table_section(const CatalogFormat& kfb, const RasterizedFontPack& pack,
                                           const PackedAtlasPages* pages) {
  auto entry = structure(kfb, "glyph_entry");
  if (!entry) return std::unexpected(entry.error());
  auto payload = structure(kfb, "packed_glyph_payload");
  if (!payload) return std::unexpected(payload.error());
  const std::vector<RasterGlyph>& glyphs = *pack.glyphs;
  const std::size_t size = (*entry)->size;
  ByteBuffer bytes(glyphs.size() * size, 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const RasterGlyph& g = glyphs[i];
    RecordWriter record(bytes, **entry, i * size);
    if (pages != nullptr) {
      // In a packed member the page and position give way to the payload's place.
      const PackedAtlasPages::Entry place = i < pages->glyphs.size() ? pages->glyphs[i] : PackedAtlasPages::Entry{};
      auto written = RecordWriter(bytes, **payload, i * size)
                         .set("off", place.offset)
                         .set("size", place.size)
                         .done();
      if (!written) return std::unexpected(written.error());
    } else {
      record.set("atlas_page", 0).set("atlas_x", g.atlas_x).set("atlas_y", g.atlas_y);
    }
    auto written = record.set("width", g.width)
                       .set("height", g.height)
                       .set_signed("bearing_x", g.bearing_x)
                       .set_signed("bearing_y", g.bearing_y)
                       .set("advance", g.advance)
                       .done();
    if (!written) return std::unexpected(written.error());
  }
  return bytes;
}

// The character map: one 16-bit glyph index for each printable ASCII
// character (the fallback where the pack has none), then a record for every
// other character the pack holds.
FontResult<ByteBuffer> cmap_section(const CatalogFormat& kfb, const RasterizedFontPack& pack) {
  auto entry = structure(kfb, "cmap_entry");
  if (!entry) return std::unexpected(entry.error());
  auto first = enum_value(kfb, "cmap", "ascii_first");
  if (!first) return std::unexpected(first.error());
  auto count = enum_value(kfb, "cmap", "ascii_count");
  if (!count) return std::unexpected(count.error());
  ByteBuffer bytes;
  bytes.reserve(*count * 2);
  for (std::uint32_t c = *first; c < *first + *count; ++c) {
    const auto found = pack.cmap->find(c);
    const std::uint16_t index = found != pack.cmap->end() ? found->second : pack.fallback_glyph;
    bytes.push_back(static_cast<std::uint8_t>(index));
    bytes.push_back(static_cast<std::uint8_t>(index >> 8));
  }
  const std::vector<RasterGlyph>& glyphs = *pack.glyphs;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const std::uint32_t c = glyphs[i].code_point;
    if (c >= kNoCharacter || (c >= *first && c < *first + *count)) continue;
    const std::size_t base = bytes.size();
    bytes.resize(base + (*entry)->size, 0);
    auto written = RecordWriter(bytes, **entry, base).set("codepoint", c).set("glyph_id", i).done();
    if (!written) return std::unexpected(written.error());
  }
  return bytes;
}

// The plain atlas: one page record, the pixels at the next multiple of the
// alignment, and one zero row after them so that the runtime may read one
// row past a glyph at the bottom edge.
FontResult<ByteBuffer> a8_atlas_section(const CatalogFormat& kfb, const RasterizedFontPack& pack,
                                        std::uint32_t alignment) {
  auto page = structure(kfb, "atlas_page");
  if (!page) return std::unexpected(page.error());
  const std::size_t pixels_at = round_up((*page)->size, alignment);
  const std::size_t pixels = std::size_t{pack.atlas_width} * pack.atlas_height;
  ByteBuffer bytes(pixels_at + pixels + pack.atlas_width, 0);
  auto written = RecordWriter(bytes, **page, 0)
                     .set("off", pixels_at)
                     .set("width", pack.atlas_width)
                     .set("height", pack.atlas_height)
                     .set("flags", 0)
                     .done();
  if (!written) return std::unexpected(written.error());
  const std::vector<std::uint8_t>& atlas = *pack.atlas;
  std::copy_n(atlas.begin(), std::min(pixels, atlas.size()), bytes.begin() + pixels_at);
  return bytes;
}

}  // namespace

FontResult<ByteBuffer> write_font_member(const FormatCatalog& catalog,
                                         const RasterizedFontPack& pack,
                                         std::uint32_t target_profile_id, std::uint32_t alignment,
                                         std::uint32_t content_id,
                                         const std::optional<PackedAtlasPages>& pages) {
  const CatalogFormat& kfb = catalog.kfb;
  if (pack.glyphs->size() > kMaxGlyphs) return std::unexpected(too_many_glyphs(pack));
  assert((!pages || pages->glyphs.size() == pack.glyphs->size()) && "one payload per glyph");
  const bool packed = pages.has_value();

  auto meta = font_meta_section(kfb, pack, packed);
  if (!meta) return std::unexpected(meta.error());
  auto table = glyph_table_section(kfb, pack, packed ? &*pages : nullptr);
  if (!table) return std::unexpected(table.error());
  auto cmap = cmap_section(kfb, pack);
  if (!cmap) return std::unexpected(cmap.error());
  FontResult<ByteBuffer> atlas = packed ? FontResult<ByteBuffer>(pages->payload)
                                        : a8_atlas_section(kfb, pack, alignment);
  if (!atlas) return std::unexpected(atlas.error());

  std::uint16_t minor = kfb.version.minor;
  if (packed) {
    const auto feature = format_feature(kfb, "packed_a8");
    if (!feature)
      return std::unexpected(catalog_error(CatalogError{CatalogError::UnknownEnumValue{"feature", "packed_a8"}}));
    minor = feature->minor;
  }

  struct Planned {
    std::string_view name;
    ByteBuffer* data;
    std::uint32_t alignment;
    std::uint32_t count;
  };
  const Planned planned[] = {
      {"font_meta", &*meta, 4, 0},
      {"glyph_table", &*table, 4, static_cast<std::uint32_t>(pack.glyphs->size())},
      {"cmap", &*cmap, 4, 0},
      {"atlas_pages", &*atlas, std::max<std::uint32_t>(alignment, 4), packed ? 0u : 1u},
  };
  std::vector<ContainerSection> sections;
  for (const Planned& p : planned) {
    auto spec = section(kfb, p.name);
    if (!spec) return std::unexpected(spec.error());
    sections.push_back(ContainerSection{std::move(*p.data), p.alignment, p.count, spec->type_code,
                                        spec->required});
  }
  auto member = write_member_container(catalog, format_magic_u32(kfb.magic), kfb.version.major,
                                       minor, target_profile_id, content_id, sections, false);
  if (!member) return std::unexpected(binary_error(std::move(member.error())));
  return std::move(*member);
}

FontResult<std::optional<PackedAtlasPages>> pack_font_atlas_pages(const FormatCatalog& catalog,
                                                                  const RasterizedFontPack& pack,
                                                                  std::uint32_t alignment,
                                                                  bool packing,
                                                                  ByteRunCoder coder) {
  if (!packing) return std::nullopt;
  if (pack.glyphs->size() > kMaxGlyphs) return std::unexpected(too_many_glyphs(pack));
  auto page = structure(catalog.kfb, "atlas_page");
  if (!page) return std::unexpected(page.error());
  auto scratch = enum_value(catalog.kfb, "packed_a8_limit", "max_scratch_bytes");
  if (!scratch) return std::unexpected(scratch.error());

  // The exact size of the plain "a8" section, which packing has to beat.
  const std::uint64_t plain = round_up((*page)->size, alignment) +
                              std::uint64_t{pack.atlas_width} * pack.atlas_height + pack.atlas_width;
  PackedAtlasPages pages;
  pages.glyphs.reserve(pack.glyphs->size());
  for (const RasterGlyph& glyph : *pack.glyphs) {
    std::span<const std::uint8_t> taken = glyph.bitmap;
    std::vector<std::uint8_t> coded;
    // The runtime decodes a glyph into a scratch buffer of this size; larger
    // bitmaps are stored as they are.
    if (coder != nullptr && !taken.empty() && taken.size() <= *scratch) {
      coded = coder(taken);
      if (!coded.empty() && coded.size() < taken.size()) taken = coded;
    }
    if (taken.size() > 0xFFFF || pages.payload.size() > 0xFFFFFFFFu) return std::nullopt;
    pages.glyphs.push_back({static_cast<std::uint32_t>(pages.payload.size()),
                            static_cast<std::uint16_t>(taken.size())});
    pages.payload.insert(pages.payload.end(), taken.begin(), taken.end());
  }
  const std::uint64_t total = pages.payload.size();
  if (total == 0) return std::nullopt;
  const std::uint64_t saving = total > plain ? 0 : plain - total;
  if (saving < std::max<std::uint64_t>(1024, plain / 8)) return std::nullopt;
  return pages;
}

FontResult<ByteBuffer> build_packed_a8_font(const FormatCatalog& catalog,
                                            const RasterizedFontPack& pack,
                                            std::uint32_t target_profile_id,
                                            std::uint32_t alignment, std::uint32_t content_id,
                                            bool packing, ByteRunCoder coder) {
  auto pages = pack_font_atlas_pages(catalog, pack, alignment, packing, coder);
  if (!pages) return std::unexpected(pages.error());
  return write_font_member(catalog, pack, target_profile_id, alignment, content_id, *pages);
}

std::uint32_t packed_a8_font_id(std::uint32_t identity, bool packed) {
  if (!packed) return identity;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(identity),
                                 static_cast<std::uint8_t>(identity >> 8),
                                 static_cast<std::uint8_t>(identity >> 16),
                                 static_cast<std::uint8_t>(identity >> 24)};
  return crc32(bytes, crc32(kPackedIdTag));
}

FontResult<ByteBuffer> encode_glyph_run(const FormatCatalog& catalog, std::uint16_t font_id,
                                        std::span<const PositionedGlyph> glyphs) {
  auto header = structure(catalog.ksb, "glyph_run_header");
  if (!header) return std::unexpected(header.error());
  auto record = structure(catalog.ksb, "glyph_run_glyph");
  if (!record) return std::unexpected(record.error());
  const std::size_t header_size = (*header)->size;
  const std::size_t record_size = (*record)->size;
  ByteBuffer bytes(header_size + glyphs.size() * record_size, 0);
  auto written = RecordWriter(bytes, **header, 0)
                     .set("font_ref", font_id)
                     .set("glyph_count", glyphs.size())
                     .set("flags", 0)
                     .set("reserved", 0)
                     .done();
  if (!written) return std::unexpected(written.error());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    written = RecordWriter(bytes, **record, header_size + i * record_size)
                  .set("glyph_id", glyphs[i].glyph_index)
                  .set_signed("x", glyphs[i].x)
                  .set_signed("y", glyphs[i].y)
                  .done();
    if (!written) return std::unexpected(written.error());
  }
  return bytes;
}

}  // namespace kav
