// The resource member's records, filled and read through the catalog's typed
// handles. This is the only file of the area that touches the records' bytes.

#include "compiler/codec/krb_layout.h"

#include <algorithm>
#include <cassert>

#include "compiler/binary/binary.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav::codec_detail {
namespace {

namespace entry = krb::resource_entry;
namespace header = common::file_header;
namespace directory = common::section_directory_entry;

// A row's members are exactly as wide as their record fields, so storing a
// row can never be refused.
static_assert(entry::resource_id.width == sizeof(ResourceEntryRow::resource_id));
// The same widths also make load_entry's narrowing casts lossless. Changing a field's width in the
// catalog stops the build here until the row's member follows.
static_assert(entry::codec.width == sizeof(ResourceEntryRow::codec));
static_assert(entry::pixel_format.width == sizeof(ResourceEntryRow::pixel_format));
static_assert(entry::alpha_mode.width == sizeof(ResourceEntryRow::alpha_mode));
static_assert(entry::cache_policy.width == sizeof(ResourceEntryRow::cache_policy));
static_assert(entry::width.width == sizeof(ResourceEntryRow::width));
static_assert(entry::height.width == sizeof(ResourceEntryRow::height));
static_assert(entry::stride.width == sizeof(ResourceEntryRow::stride));
static_assert(entry::data_off.width == sizeof(ResourceEntryRow::data_off));
static_assert(entry::data_size.width == sizeof(ResourceEntryRow::data_size));
static_assert(entry::raw_size.width == sizeof(ResourceEntryRow::raw_size));
static_assert(entry::content_hash.width == sizeof(ResourceEntryRow::content_hash));
static_assert(entry::aux.width == sizeof(ResourceEntryRow::aux));
static_assert(entry::reserved.width == sizeof(ResourceEntryRow::reserved));
// These two fields have no row member; their values travel as plain 32-bit numbers in
// write_krb_container, load_dither_id and load_media_flags.
static_assert(krb::dither_entry::resource_id.width == 4 && krb::media_extensions::flags.width == 4);

/// Appends a record that holds only values as wide as its fields.
template <typename S>
void append_fitting(ByteBuffer& out, const Record<S>& record) {
  // With NDEBUG the assert vanishes and nothing reads `added`, hence maybe_unused.
  [[maybe_unused]] const auto added = record.append_to(out);
  assert(added && "every value is as wide as its field");
}

}  // namespace

// Clears the two fields that depend on where a resource ends up, its number and its data offset.
// What remains describes the resource itself, so two entries with the same data and form yield the
// same key. The row is taken by value, leaving the caller's copy intact.
ResourceEntryRow entry_key(ResourceEntryRow row) {
  row.resource_id = 0;
  row.data_off = 0;
  return row;
}

// Appends one record to the end of `table`, so the order of calls is the order of entries. A new
// row member has to be added both here and in load_entry, or it is lost on the way out or back.
void append_entry(ByteBuffer& table, const ResourceEntryRow& row) {
  Record record(entry::structure);
  record.set(entry::resource_id, row.resource_id)
      .set(entry::codec, row.codec)
      .set(entry::pixel_format, row.pixel_format)
      .set(entry::alpha_mode, row.alpha_mode)
      .set(entry::cache_policy, row.cache_policy)
      .set(entry::width, row.width)
      .set(entry::height, row.height)
      .set(entry::stride, row.stride)
      .set(entry::data_off, row.data_off)
      .set(entry::data_size, row.data_size)
      .set(entry::raw_size, row.raw_size)
      .set(entry::content_hash, row.content_hash)
      .set(entry::aux, row.aux)
      .set(entry::reserved, row.reserved);
  append_fitting(table, record);
}

// The inverse of append_entry. `base` is a byte offset, not an index; when no record can be viewed
// there the result is empty. Field values are passed on unchecked, so codes unknown to the catalog
// come through as they are.
std::optional<ResourceEntryRow> load_entry(ByteView table, std::size_t base) {
  const auto record = RecordView<entry::Tag>::at(entry::structure, table, base);
  if (!record) return std::nullopt;
  ResourceEntryRow row;
  row.resource_id = static_cast<std::uint32_t>(record->get(entry::resource_id));
  row.codec = static_cast<std::uint8_t>(record->get(entry::codec));
  row.pixel_format = static_cast<std::uint8_t>(record->get(entry::pixel_format));
  row.alpha_mode = static_cast<std::uint8_t>(record->get(entry::alpha_mode));
  row.cache_policy = static_cast<std::uint8_t>(record->get(entry::cache_policy));
  row.width = static_cast<std::uint16_t>(record->get(entry::width));
  row.height = static_cast<std::uint16_t>(record->get(entry::height));
  row.stride = static_cast<std::uint32_t>(record->get(entry::stride));
  row.data_off = static_cast<std::uint32_t>(record->get(entry::data_off));
  row.data_size = static_cast<std::uint32_t>(record->get(entry::data_size));
  row.raw_size = static_cast<std::uint32_t>(record->get(entry::raw_size));
  row.content_hash = static_cast<std::uint32_t>(record->get(entry::content_hash));
  row.aux = static_cast<std::uint32_t>(record->get(entry::aux));
  row.reserved = static_cast<std::uint32_t>(record->get(entry::reserved));
  return row;
}

// Reads just the fields copied below. The magic is returned, not compared, so a header that loads
// may still belong to another kind of file.
std::optional<HeaderRow> load_header(ByteView member) {
  const auto record = RecordView<header::Tag>::at(header::structure, member);
  if (!record) return std::nullopt;
  HeaderRow row;
  row.magic = static_cast<std::uint32_t>(record->get(header::magic));
  row.version_minor = static_cast<std::uint16_t>(record->get(header::version_minor));
  row.section_count = static_cast<std::uint16_t>(record->get(header::section_count));
  return row;
}

// The directory follows the file header directly, so row `index` starts at the header's size plus
// `index` directory records. The index is not compared with the header's section count; that is
// left to the caller.
std::optional<DirectoryRow> load_directory_row(ByteView member, std::size_t index) {
  // Computed in 64 bits so that a large index cannot wrap where size_t has 32.
  const std::uint64_t base =
      header::structure.size + std::uint64_t{index} * directory::structure.size;
  // This check also makes the cast below lossless. A base exactly at the end passes here and is
  // left to the record view, which has no bytes to show.
  if (base > member.size()) return std::nullopt;
  const auto record =
      RecordView<directory::Tag>::at(directory::structure, member, static_cast<std::size_t>(base));
  if (!record) return std::nullopt;
  DirectoryRow row;
  row.type = static_cast<std::uint16_t>(record->get(directory::type));
  row.flags = static_cast<std::uint16_t>(record->get(directory::flags));
  row.offset = static_cast<std::uint32_t>(record->get(directory::offset));
  row.size = static_cast<std::uint32_t>(record->get(directory::size));
  row.count = static_cast<std::uint32_t>(record->get(directory::count));
  return row;
}

// Reads one element of the list that write_krb_container stores as the dither section; `base` is a
// byte offset into `bytes`.
std::optional<std::uint32_t> load_dither_id(ByteView bytes, std::size_t base) {
  namespace dither = krb::dither_entry;
  const auto record = RecordView<dither::Tag>::at(dither::structure, bytes, base);
  if (!record) return std::nullopt;
  return static_cast<std::uint32_t>(record->get(dither::resource_id));
}

// Reads the single record of the media extensions section.
std::optional<std::uint32_t> load_media_flags(ByteView bytes, std::size_t base) {
  namespace media = krb::media_extensions;
  const auto record = RecordView<media::Tag>::at(media::structure, bytes, base);
  if (!record) return std::nullopt;
  return static_cast<std::uint32_t>(record->get(media::flags));
}

// Builds the sections in a fixed order, resource table, data, then the optional dither list and
// media extensions, and hands them to the container writer. `contents` is taken by value so that
// the data, likely the largest part, is moved and not copied. Rows are written as given: their
// data offsets must already fit the layout of `contents.data`.
ImageResult<ByteBuffer> write_krb_container(KrbContents contents, std::uint16_t minor,
                                            std::uint32_t data_alignment,
                                            std::uint32_t target_profile_id,
                                            std::uint32_t content_id) {
  // Every section is flagged required: a device that cannot read the dither
  // list or the media extensions would draw their resources wrongly.
  std::vector<ContainerSection> sections;
  ContainerSection table;
  table.data.reserve(contents.table.size() * entry::structure.size);
  for (const ResourceEntryRow& row : contents.table) append_entry(table.data, row);
  table.alignment = 4;
  // Counts records, not bytes.
  table.count = static_cast<std::uint32_t>(contents.table.size());
  table.section_type = krb::section::res_table.type_code;
  table.required = true;
  sections.push_back(std::move(table));

  ContainerSection data;
  data.data = std::move(contents.data);
  // The requested alignment can raise the minimum of 4 but not lower it: 0 or 1 gives 4, 64 stays
  // 64. The explicit type is needed because the two arguments differ in type.
  data.alignment = std::max<std::size_t>(4, data_alignment);
  data.section_type = krb::section::res_data.type_code;
  data.required = true;
  sections.push_back(std::move(data));

  // Without dithered resources the section is left out altogether, and the minor version stays as
  // requested.
  if (!contents.dither_ids.empty()) {
    namespace dither = krb::dither_entry;
    // Raises the minor version to the one that introduced this feature; a caller that already asks
    // for a higher one keeps it.
    minor = std::max(minor, krb::feature::jpeg_dither.minor);
    ContainerSection section;
    section.data.reserve(contents.dither_ids.size() * dither::structure.size);
    for (std::uint32_t id : contents.dither_ids) {
      Record record(dither::structure);
      record.set(dither::resource_id, id);
      append_fitting(section.data, record);
    }
    section.count = static_cast<std::uint32_t>(contents.dither_ids.size());
    section.section_type = krb::section::rgb565_dither.type_code;
    section.required = true;
    sections.push_back(std::move(section));
  }
  // Zero flags and an absent section mean the same, so zero is not written.
  if (contents.media_flags != 0) {
    namespace media = krb::media_extensions;
    minor = std::max(minor, krb::feature::media_extensions.minor);
    ContainerSection section;
    Record record(media::structure);
    record.set(media::flags, contents.media_flags);
    append_fitting(section.data, record);
    // One record holds all flags.
    section.count = 1;
    section.section_type = krb::section::media_extensions.type_code;
    section.required = true;
    sections.push_back(std::move(section));
  }

  // Has to come last: `minor` is final only after both optional sections have had the chance to
  // raise it.
  auto member = write_member_container(krb::magic_code, krb::version.major, minor,
                                       target_profile_id, content_id, sections, false);
  // Wraps the container writer's error so that callers of the image code see a single error type.
  if (!member) return std::unexpected(ImageError{ImageError::Binary{std::move(member.error())}});
  return std::move(*member);
}

// A power of two has one bit set, and subtracting 1 flips it and all bits below: 8 & 7 is 0, while
// 12 & 11 is 8. Zero needs its own test, since 0 & anything is 0 as well.
bool is_power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Rounds up to the next multiple; `alignment` must be a power of two for the mask to work. With
// alignment 8, size 13 gives 20 with the low three bits cleared, 16, and size 16 stays 16. The
// mask is widened to 64 bits before it is inverted; inverted in 32 bits it would wipe the upper
// half of a large size.
std::uint64_t align_up(std::uint64_t size, std::uint32_t alignment) {
  return (size + alignment - 1) & ~std::uint64_t{alignment - 1};
}

}  // namespace kav::codec_detail
