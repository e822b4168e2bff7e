// The KFB font member of a glyph pack and the glyph-run payload. Every record
// is filled through the catalog's typed handles: structures, section types,
// enum codes and versions are named in code, never typed here as numbers. The
// one exception is the character map's ASCII index, a plain array of 16-bit
// glyph indexes.

#include "compiler/font/font.h"

#include <algorithm>
#include <cassert>

#include "compiler/codec/codec.h"
#include "compiler/support/hash.h"
#include "format/kfb.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Feeds the checksum in packed_a8_font_id ahead of the identity, so changing a character here
// changes the id of every packed member.
constexpr std::string_view kPackedIdTag = "kav-kfb-packed-a8-v1";
// One past the last Unicode code point, 0x10FFFF, so a glyph without a character can never clash
// with a real one.
constexpr std::uint32_t kNoCharacter = 0x110000;  // glyphs from here on exist only for shaping
// At this limit the glyph count still fits 16 bits, and the highest index, 65534, fits the
// character map's 16-bit entries.
constexpr std::size_t kMaxGlyphs = 65535;

// A packed member keeps each glyph's payload place where the plain member
// keeps its page and position, in front of the glyph's own fields.
static_assert(kfb::packed_glyph_payload::structure.size <= kfb::glyph_entry::width.offset);

// A format refusal is unwrapped to the catalog error it carries; any other error is kept whole as
// a container error. The parameter is taken by value so that its contents can be moved out.
FontError binary_error(BinaryError error) {
  if (auto* format = std::get_if<BinaryError::Format>(&error.detail))
    return FontError{FontError::Catalog{std::move(format->error)}};
  return FontError{FontError::Container{std::move(error)}};
}

/// Appends the record, or the font error of its first refused store.
FontResult<void> append(const RecordBytes& record, ByteBuffer& out) {
  if (auto added = record.append_to(out); !added)
    return std::unexpected(binary_error(binary_field_error(std::move(added.error()))));
  return {};
}

// Divides rather than masks, so the alignment need not be a power of two: 10 becomes 12 at
// alignment 4 and 24 at alignment 24. Alignments 0 and 1 return the value unchanged, which also
// keeps the division away from zero.
std::size_t round_up(std::size_t value, std::uint32_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// Shared by write_font_member and pack_font_atlas_pages, so an oversized pack yields the same
// error from whichever runs first.
FontError too_many_glyphs(const RasterizedFontPack& pack) {
  return FontError{FontError::TooManyGlyphs{pack.font_path, pack.pixel_size, pack.glyphs->size()}};
}

// Besides the line metrics, this section tells a reader how to take the atlas section: "a8" with
// one page, or "packed_a8" with no page. A zero or negative ascent gives baseline 0. A value that
// does not fit its field surfaces when the record is appended.
FontResult<ByteBuffer> font_meta_section(const RasterizedFontPack& pack, bool packed) {
  namespace meta = kfb::font_meta;
  Record record(meta::structure);
  // "baseline" is the distance from the top of the line to the baseline.
  record.set(meta::font_size_px, pack.pixel_size)
      .set_signed(meta::ascent, pack.ascent)
      .set_signed(meta::descent, pack.descent)
      .set(meta::line_height, pack.line_height)
      .set(meta::baseline, pack.ascent > 0 ? static_cast<std::uint16_t>(pack.ascent) : 0)
      .set(meta::atlas_format, packed ? kfb::atlas_format::packed_a8 : kfb::atlas_format::a8)
      .set(meta::flags, 0)
      .set(meta::page_count, packed ? 0 : 1)
      .set(meta::glyph_count, pack.glyphs->size())
      .set(meta::default_glyph, pack.fallback_glyph)
      .set(meta::reserved, 0);
  ByteBuffer bytes;
  if (auto added = append(record, bytes); !added) return std::unexpected(added.error());
  return bytes;
}

// A null `pages` selects the plain layout. Record i describes glyph i, the same index that the
// character map stores, so the order of the glyphs must not change between the two sections.
FontResult<ByteBuffer> glyph_table_section(const RasterizedFontPack& pack,
                                           const PackedAtlasPages* pages) {
  namespace entry = kfb::glyph_entry;
  namespace payload = kfb::packed_glyph_payload;
  const std::vector<RasterGlyph>& glyphs = *pack.glyphs;
  ByteBuffer bytes;
  bytes.reserve(glyphs.size() * entry::structure.size);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const RasterGlyph& g = glyphs[i];
    // Taken before the append, so it marks where this glyph's record starts; the payload's place
    // is later written over the front of that record.
    const std::size_t base = bytes.size();
    Record record(entry::structure);
    // In a packed member the page and position give way to the payload's place.
    if (pages == nullptr)
      record.set(entry::atlas_page, 0).set(entry::atlas_x, g.atlas_x).set(entry::atlas_y, g.atlas_y);
    record.set(entry::width, g.width)
        .set(entry::height, g.height)
        .set_signed(entry::bearing_x, g.bearing_x)
        .set_signed(entry::bearing_y, g.bearing_y)
        .set(entry::advance, g.advance);
    if (auto added = append(record, bytes); !added) return std::unexpected(added.error());
    if (pages == nullptr) continue;
    // With asserts compiled out, a list shorter than the glyph table gives the remaining glyphs
    // offset 0 and size 0 instead of a read past its end.
    const PackedAtlasPages::Entry place =
        i < pages->glyphs.size() ? pages->glyphs[i] : PackedAtlasPages::Entry{};
    // Overwrites bytes already appended, and the static_assert above keeps it clear of the width
    // field. A place of offset 3 and size 1 becomes 3 0 0 0 1 0 in front of the width.
    Record place_record(payload::structure);
    place_record.set(payload::off, place.offset).set(payload::size, place.size);
    if (auto written = place_record.write_to(bytes, base); !written)
      return std::unexpected(binary_error(binary_field_error(std::move(written.error()))));
  }
  return bytes;
}

// The character map: one 16-bit glyph index for each printable ASCII
// character (the fallback where the pack has none), then a record for every
// other character the pack holds.
FontResult<ByteBuffer> cmap_section(const RasterizedFontPack& pack) {
  namespace entry = kfb::cmap_entry;
  constexpr std::uint32_t first = kfb::cmap::ascii_first;
  constexpr std::uint32_t count = kfb::cmap::ascii_count;
  ByteBuffer bytes;
  bytes.reserve(count * 2);
  // The position stands for the character, so there must be an entry for each one, found or not:
  // 'A' is entry 0x41 - 0x20 = 33, at byte 66.
  for (std::uint32_t c = first; c < first + count; ++c) {
    const auto found = pack.cmap->find(c);
    const std::uint16_t index = found != pack.cmap->end() ? found->second : pack.fallback_glyph;
    // Low byte first, written by hand because this part has no record to do it.
    bytes.push_back(static_cast<std::uint8_t>(index));
    bytes.push_back(static_cast<std::uint8_t>(index >> 8));
  }
  const std::vector<RasterGlyph>& glyphs = *pack.glyphs;
  // Records follow the order of the glyphs; nothing here sorts them by character. render_pack
  // plans its characters from an ordered set, which puts them in ascending order.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const std::uint32_t c = glyphs[i].code_point;
    // Skips glyphs that only shaping uses and characters the index above already covers.
    // Characters below the printable range, or just past it such as 0x7F, still get a record.
    if (c >= kNoCharacter || (c >= first && c < first + count)) continue;
    Record record(entry::structure);
    record.set(entry::codepoint, c).set(entry::glyph_id, i);
    if (auto added = append(record, bytes); !added) return std::unexpected(added.error());
  }
  return bytes;
}

// The plain atlas: one page record, the pixels at the next multiple of the
// alignment, and one zero row after them so that the runtime may read one
// row past a glyph at the bottom edge.
FontResult<ByteBuffer> a8_atlas_section(const RasterizedFontPack& pack, std::uint32_t alignment) {
  namespace page = kfb::atlas_page;
  // Counted from the start of the section, not of the member. The 10-byte page record puts the
  // pixels at 16 for alignment 16, and at 12 for alignment 4.
  const std::size_t pixels_at = round_up(page::structure.size, alignment);
  const std::size_t pixels = std::size_t{pack.atlas_width} * pack.atlas_height;
  Record record(page::structure);
  record.set(page::off, pixels_at)
      .set(page::width, pack.atlas_width)
      .set(page::height, pack.atlas_height)
      .set(page::flags, 0);
  ByteBuffer bytes;
  bytes.reserve(pixels_at + pixels + pack.atlas_width);
  if (auto added = append(record, bytes); !added) return std::unexpected(added.error());
  // The zero fill supplies both the gap between record and pixels and the extra row. A 9 x 4 atlas
  // at alignment 16 takes 16 + 36 + 9 = 61 bytes.
  bytes.resize(pixels_at + pixels + pack.atlas_width, 0);
  const std::vector<std::uint8_t>& atlas = *pack.atlas;
  // Bounded by both sizes: a short atlas leaves the missing pixels zero, and anything beyond width
  // x height is dropped.
  std::copy_n(atlas.begin(), std::min(pixels, atlas.size()), bytes.begin() + pixels_at);
  return bytes;
}

}  // namespace

// Whether `pages` holds a value decides the whole layout: the format and page count in the
// metadata, the front of each glyph record, the atlas bytes and the minor version. These must
// agree, so all are derived from that one choice. `content_id` is stored as given; a caller that
// wants the packed id applies packed_a8_font_id first.
FontResult<ByteBuffer> write_font_member(const RasterizedFontPack& pack,
                                         std::uint32_t target_profile_id, std::uint32_t alignment,
                                         std::uint32_t content_id,
                                         const std::optional<PackedAtlasPages>& pages) {
  // Checked first so that the error names the font and its size, rather than a 16-bit field that
  // refused the count.
  if (pack.glyphs->size() > kMaxGlyphs) return std::unexpected(too_many_glyphs(pack));
  // The plain atlas pads its pixels to the alignment before the container sees it.
  if (alignment > kMaxSectionAlignment)
    return std::unexpected(binary_error(BinaryError{BinaryError::AlignmentTooLarge{alignment}}));
  assert((!pages || pages->glyphs.size() == pack.glyphs->size()) && "one payload per glyph");
  const bool packed = pages.has_value();

  auto meta = font_meta_section(pack, packed);
  if (!meta) return std::unexpected(meta.error());
  auto table = glyph_table_section(pack, packed ? &*pages : nullptr);
  if (!table) return std::unexpected(table.error());
  auto cmap = cmap_section(pack);
  if (!cmap) return std::unexpected(cmap.error());
  FontResult<ByteBuffer> atlas = packed ? FontResult<ByteBuffer>(pages->payload)
                                        : a8_atlas_section(pack, alignment);
  if (!atlas) return std::unexpected(atlas.error());

  // Packed members carry the minor version that introduced the format, so a reader can tell from
  // the header that it needs that feature.
  const std::uint16_t minor = packed ? kfb::feature::packed_a8.minor : kfb::version.minor;
  // Points at the section buffers, since listing them by value in the array would copy each one.
  struct Planned {
    SectionSpec spec;
    ByteBuffer* data;
    std::uint32_t alignment;
    std::uint32_t count;
  };
  // Only the atlas takes the caller's alignment, raised to at least 4. Values such as 24 pass
  // through to here and are refused by the container writer.
  const Planned planned[] = {
      {kfb::section::font_meta, &*meta, 4, 0},
      {kfb::section::glyph_table, &*table, 4, static_cast<std::uint32_t>(pack.glyphs->size())},
      {kfb::section::cmap, &*cmap, 4, 0},
      {kfb::section::atlas_pages, &*atlas, std::max<std::uint32_t>(alignment, 4), packed ? 0u : 1u},
  };
  // The loop below moves the bytes out of the four section buffers, so they must not be read after
  // it.
  std::vector<ContainerSection> sections;
  for (const Planned& p : planned)
    sections.push_back(ContainerSection{std::move(*p.data), p.alignment, p.count,
                                        p.spec.type_code, p.spec.required});
  auto member = write_member_container(kfb::magic_code, kfb::version.major, minor,
                                       target_profile_id, content_id, sections, false);
  if (!member) return std::unexpected(binary_error(std::move(member.error())));
  return std::move(*member);
}

// Has three outcomes: an error, an empty optional that means "keep the plain atlas", and the
// packed pages. An empty optional is a normal result that write_font_member accepts as it is.
FontResult<std::optional<PackedAtlasPages>> pack_font_atlas_pages(const RasterizedFontPack& pack,
                                                                  std::uint32_t alignment,
                                                                  bool packing,
                                                                  ByteRunCoder coder) {
  if (!packing) return std::nullopt;
  if (pack.glyphs->size() > kMaxGlyphs) return std::unexpected(too_many_glyphs(pack));
  // The runtime decodes a glyph into a scratch buffer of this size; larger
  // bitmaps are stored as they are.
  constexpr std::uint32_t scratch = kfb::packed_a8_limit::max_scratch_bytes;

  // The exact size of the plain "a8" section, which packing has to beat.
  const std::uint64_t plain = round_up(kfb::atlas_page::structure.size, alignment) +
                              std::uint64_t{pack.atlas_width} * pack.atlas_height + pack.atlas_width;
  PackedAtlasPages pages;
  pages.glyphs.reserve(pack.glyphs->size());
  for (const RasterGlyph& glyph : *pack.glyphs) {
    // Views either the glyph's own bitmap or `coded`, which is declared outside the condition so
    // that it is still alive when the bytes are copied into the payload.
    std::span<const std::uint8_t> taken = glyph.bitmap;
    std::vector<std::uint8_t> coded;
    if (coder != nullptr && !taken.empty() && taken.size() <= scratch) {
      coded = coder(taken);
      // A code that is not strictly shorter is dropped. The entry holds just an offset and a size,
      // so a size below the bitmap's is what sets a coded payload apart from raw pixels.
      if (!coded.empty() && coded.size() < taken.size()) taken = coded;
    }
    // The entry has 16 bits for the size and 32 for the offset. Beyond either, the whole pack
    // falls back to the plain atlas instead of storing a cut-off number.
    if (taken.size() > 0xFFFF || pages.payload.size() > 0xFFFFFFFFu) return std::nullopt;
    // The offset is the payload's length before this glyph is added. An empty glyph gets size 0
    // and shares its offset with the next one.
    pages.glyphs.push_back({static_cast<std::uint32_t>(pages.payload.size()),
                            static_cast<std::uint16_t>(taken.size())});
    pages.payload.insert(pages.payload.end(), taken.begin(), taken.end());
  }
  const std::uint64_t total = pages.payload.size();
  if (total == 0) return std::nullopt;
  // Guards the unsigned subtraction, which would wrap to a huge saving when the payload is larger
  // than the plain section.
  const std::uint64_t saving = total > plain ? 0 : plain - total;
  // Packing must save an eighth of the plain size and at least 1024 bytes. For 20016 plain bytes
  // the bar is 2502, so a payload of 15000 passes with 5016; for 2936 the bar is 1024, and saving
  // 436 fails.
  if (saving < std::max<std::uint64_t>(1024, plain / 8)) return std::nullopt;
  return pages;
}

FontResult<std::optional<PackedAtlasPages>> pack_font_atlas_pages(const RasterizedFontPack& pack,
                                                                  std::uint32_t alignment,
                                                                  bool packing) {
  return pack_font_atlas_pages(pack, alignment, packing, &rle8_encode_best);
}

// Passes the same alignment to both steps, because the plain size that packing is measured against
// depends on it. When packing does not pay, the empty optional makes the writer produce a plain
// member.
FontResult<ByteBuffer> build_packed_a8_font(const RasterizedFontPack& pack,
                                            std::uint32_t target_profile_id,
                                            std::uint32_t alignment, std::uint32_t content_id,
                                            bool packing, ByteRunCoder coder) {
  auto pages = pack_font_atlas_pages(pack, alignment, packing, coder);
  if (!pages) return std::unexpected(pages.error());
  return write_font_member(pack, target_profile_id, alignment, content_id, *pages);
}

FontResult<ByteBuffer> build_packed_a8_font(const RasterizedFontPack& pack,
                                            std::uint32_t target_profile_id,
                                            std::uint32_t alignment, std::uint32_t content_id,
                                            bool packing) {
  return build_packed_a8_font(pack, target_profile_id, alignment, content_id, packing,
                              &rle8_encode_best);
}

// A plain member keeps the identity unchanged. For a packed one the checksum runs over the tag and
// then the identity, low byte first whatever the host's byte order, so both forms of one pack can
// be told apart.
std::uint32_t packed_a8_font_id(std::uint32_t identity, bool packed) {
  if (!packed) return identity;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(identity),
                                 static_cast<std::uint8_t>(identity >> 8),
                                 static_cast<std::uint8_t>(identity >> 16),
                                 static_cast<std::uint8_t>(identity >> 24)};
  return crc32(bytes, crc32(kPackedIdTag));
}

// Writes an 8-byte header and 6 bytes per glyph, so an empty run is just the header. The count is
// stored in 16 bits, and a longer run is refused at the header before any glyph is written.
FontResult<ByteBuffer> encode_glyph_run(std::uint16_t font_id,
                                        std::span<const PositionedGlyph> glyphs) {
  namespace run = ksb::glyph_run_header;
  namespace one = ksb::glyph_run_glyph;
  ByteBuffer bytes;
  bytes.reserve(run::structure.size + glyphs.size() * one::structure.size);
  Record header(run::structure);
  header.set(run::font_ref, font_id)
      .set(run::glyph_count, glyphs.size())
      .set(run::flags, 0)
      .set(run::reserved, 0);
  if (auto added = append(header, bytes); !added) return std::unexpected(added.error());
  for (const PositionedGlyph& glyph : glyphs) {
    // Glyph positions are signed 16-bit values, low byte first: an x of -3 is stored as FD FF.
    Record record(one::structure);
    record.set(one::glyph_id, glyph.glyph_index)
        .set_signed(one::x, glyph.x)
        .set_signed(one::y, glyph.y);
    if (auto added = append(record, bytes); !added) return std::unexpected(added.error());
  }
  return bytes;
}

}  // namespace kav
