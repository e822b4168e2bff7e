#pragma once
// Private to compiler/codec: the resource member as typed values. The records
// of the KRB writer, merge and id list are filled and read in krb_layout.cpp
// through the catalog's typed handles; the rest of the area works on these
// structs and on the handles' codes.

#include <cstdint>
#include <compare>
#include <optional>
#include <span>
#include <vector>

#include "compiler/codec/codec.h"

namespace kav {

namespace codec_detail {

/// Offsets and sizes in a resource member are u32: everything stays below 4 GiB.
inline constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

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

/// The `resource_entry` record of a row, appended to a `res_table` section.
/// Every field of a row fits its record field, so this cannot be refused.
void append_entry(ByteBuffer& table, const ResourceEntryRow& row);
/// The record at `base` of `table`; none when the table ends before it does.
[[nodiscard]] std::optional<ResourceEntryRow> load_entry(ByteView table, std::size_t base);

/// Header fields a merge reads.
struct HeaderRow {
  std::uint32_t magic = 0;
  std::uint16_t version_minor = 0;
  std::uint16_t section_count = 0;
};
/// None when the member is shorter than a `file_header`.
[[nodiscard]] std::optional<HeaderRow> load_header(ByteView member);
/// Reads directory entry `index`, or none when it does not lie inside the member.
[[nodiscard]] std::optional<DirectoryRow> load_directory_row(ByteView member, std::size_t index);
/// The `resource_id` of the `dither_entry` at `base`, or none past the end of `bytes`.
[[nodiscard]] std::optional<std::uint32_t> load_dither_id(ByteView bytes, std::size_t base);
/// The `flags` of the `media_extensions` record at `base`, or none past the end of `bytes`.
[[nodiscard]] std::optional<std::uint32_t> load_media_flags(ByteView bytes, std::size_t base);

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
[[nodiscard]] ImageResult<ByteBuffer> write_krb_container(KrbContents contents,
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
