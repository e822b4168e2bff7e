#pragma once
// Private to compiler/codec: the resource member as typed values. Every
// name-based catalog access of the KRB writer, merge and id list lives in
// krb_layout.cpp; the rest of the area works on these structs.

#include <cstdint>
#include <compare>
#include <optional>
#include <span>
#include <vector>

#include "compiler/codec/codec.h"

namespace kav {

struct CatalogFormat;
struct CatalogStructure;

namespace codec_detail {

/// One `resource_entry` record.
struct ResourceEntryRow {
  std::uint32_t resource_id = 0;
  std::uint8_t codec = 0;
  std::uint8_t pixel_format = 0;
  std::uint8_t alpha_mode = 0;
  std::uint8_t cache_policy = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t stride = 0;
  std::uint32_t data_off = 0;
  std::uint32_t data_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t content_hash = 0;
  std::uint32_t aux = 0;
  std::uint32_t reserved = 0;
  friend auto operator<=>(const ResourceEntryRow&, const ResourceEntryRow&) = default;
};

/// Every field but `resource_id` and `data_off`: two entries with equal keys
/// and equal payload bytes describe the same stored resource.
[[nodiscard]] ResourceEntryRow entry_key(ResourceEntryRow row);

/// One section directory entry as read from a member.
struct DirectoryRow {
  std::uint16_t type = 0;
  std::uint16_t flags = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t count = 0;
};

/// The catalog's view of the resource member, looked up once per operation.
struct KrbCatalog {
  const FormatCatalog* catalog = nullptr;
  const CatalogStructure* file_header = nullptr;
  const CatalogStructure* directory_entry = nullptr;
  const CatalogStructure* resource_entry = nullptr;
  const CatalogStructure* dither_entry = nullptr;
  const CatalogStructure* media_extensions = nullptr;
  std::uint32_t magic = 0;
  std::uint16_t major = 0;
  std::uint16_t base_minor = 0;
  std::uint16_t minor_vector = 0;
  std::uint16_t minor_native_animation = 0;
  std::uint16_t minor_deflate_animation = 0;
  std::uint16_t minor_span_animation = 0;
  std::uint16_t minor_jpeg_dither = 0;
  std::uint16_t minor_media_extensions = 0;
  std::uint16_t section_res_table = 0;
  std::uint16_t section_res_data = 0;
  std::uint16_t section_rgb565_dither = 0;
  std::uint16_t section_media_extensions = 0;
  std::uint32_t section_required = 0;
  std::uint32_t codec_png = 0;
  std::uint32_t codec_oxa_oxb = 0;
  std::uint32_t codec_vector = 0;
  std::uint32_t codec_anim_qoi = 0;
  std::uint32_t media_png_color_types = 0;
  std::uint32_t media_oxa4 = 0;
  std::uint32_t anim_native_patches = 0;
  std::uint32_t anim_deflate_groups = 0;
  std::uint32_t anim_spans = 0;
  std::size_t anim_flags_offset = 0;  ///< `anim_header`.`flags` inside an animation payload
};

/// Looks every name up; a missing structure or enum value is ImageError
/// Format, a missing section or feature a broken catalog (internal error).
[[nodiscard]] ImageResult<KrbCatalog> load_krb_catalog(const FormatCatalog& catalog);

/// The `resource_entry` record of a row.
[[nodiscard]] ImageResult<void> store_entry(const KrbCatalog& krb, std::span<std::uint8_t> table,
                                            std::size_t base, const ResourceEntryRow& row);
/// Reads a record that lies inside `table` (the caller has checked).
[[nodiscard]] ImageResult<ResourceEntryRow> load_entry(const KrbCatalog& krb, ByteView table,
                                                       std::size_t base);

/// Header fields a merge reads; the member is at least a `file_header` long.
struct HeaderRow {
  std::uint32_t magic = 0;
  std::uint16_t version_minor = 0;
  std::uint16_t section_count = 0;
};
[[nodiscard]] ImageResult<HeaderRow> load_header(const KrbCatalog& krb, ByteView member);
/// Reads directory entry `index`, or none when it does not lie inside the member.
[[nodiscard]] ImageResult<std::optional<DirectoryRow>> load_directory_row(const KrbCatalog& krb,
                                                                          ByteView member,
                                                                          std::size_t index);
/// A u32 field of `dither_entry` or `media_extensions` at `base`.
[[nodiscard]] ImageResult<std::uint32_t> load_dither_id(const KrbCatalog& krb, ByteView bytes,
                                                        std::size_t base);
[[nodiscard]] ImageResult<std::uint32_t> load_media_flags(const KrbCatalog& krb, ByteView bytes,
                                                          std::size_t base);

/// What both the writer and the merge hand to the container: the table, the
/// data, the dither ids (ascending) and the media flags.
struct KrbContents {
  std::vector<ResourceEntryRow> table;
  ByteBuffer data;
  std::vector<std::uint32_t> dither_ids;
  std::uint32_t media_flags = 0;
};

/// Writes the member: `res_table`, `res_data` at max(4, data alignment), then
/// `rgb565_dither` and `media_extensions` when used, raising `minor` for them.
[[nodiscard]] ImageResult<ByteBuffer> write_krb_container(const KrbCatalog& krb,
                                                          KrbContents contents,
                                                          std::uint16_t minor,
                                                          std::uint32_t data_alignment,
                                                          std::uint32_t target_profile_id,
                                                          std::uint32_t content_id);

/// A power of two, as every resource data alignment must be.
[[nodiscard]] bool is_power_of_two(std::uint32_t value);
/// `size` rounded up to a multiple of `alignment` (a power of two), in 64 bits.
[[nodiscard]] std::uint64_t align_up(std::uint64_t size, std::uint32_t alignment);

}  // namespace codec_detail
}  // namespace kav
