// The member container writer: one file_header, one directory entry per
// section, the sections at their own alignment, and a CRC-32 over the whole.
// Every field goes through the catalog's layouts by name.

#include "compiler/binary/binary.h"

#include <limits>
#include <set>

#include "compiler/binary/container_layout.h"
#include "compiler/support/hash.h"
#include "format/field_access.h"

namespace kav {
namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

BinaryError format_error(CatalogError error) { return BinaryError{BinaryError::Format{std::move(error)}}; }

bool is_valid_alignment(std::size_t alignment) {
  return alignment >= 4 && (alignment & (alignment - 1)) == 0;
}

// The writer's error for a failed field store: a value too wide for its field
// is the caller's range error, anything else a layout bug of the caller.
BinaryError field_error(FieldError error) {
  switch (error.kind) {
    case FieldErrorKind::UnknownField:
      return format_error(std::move(error.catalog).value_or(
          CatalogError{CatalogError::UnknownField{"<dynamic>", std::move(error.field)}}));
    case FieldErrorKind::ValueTooWide:
      return BinaryError{
          BinaryError::IntegerRange{"field value", static_cast<std::uint8_t>(error.bits)}};
    case FieldErrorKind::OutsideBuffer:
    case FieldErrorKind::TooWide:
      break;
  }
  return BinaryError{BinaryError::FieldOutsideBuffer{std::move(error.field)}};
}

}  // namespace

BinaryResult<void> container_write_field(std::span<std::uint8_t> buffer,
                                         const CatalogStructure& structure, std::size_t base,
                                         std::string_view field_name, std::uint64_t value) {
  auto stored = store_field(buffer, base, structure, field_name, value);
  if (!stored) return std::unexpected(field_error(std::move(stored.error())));
  return {};
}

BinaryResult<std::uint64_t> container_read_field(std::span<const std::uint8_t> buffer,
                                                 const CatalogStructure& structure,
                                                 std::size_t base, std::string_view field_name) {
  auto loaded = load_field(buffer, base, structure, field_name);
  if (!loaded) return std::unexpected(field_error(std::move(loaded.error())));
  return *loaded;
}

BinaryResult<ContainerLayout> plan_container_layout(std::uint64_t directory_end,
                                                    std::span<const SectionExtent> sections) {
  const BinaryError too_large{BinaryError::ContainerTooLarge{}};
  ContainerLayout layout;
  layout.offsets.reserve(sections.size());
  std::uint64_t position = directory_end;
  for (const SectionExtent& section : sections) {
    std::uint64_t rounded = 0;
    if (__builtin_add_overflow(position, section.alignment - 1, &rounded))
      return std::unexpected(too_large);
    const std::uint64_t offset = rounded & ~(section.alignment - 1);
    if (__builtin_add_overflow(offset, section.size, &position) || position >= kFourGiB)
      return std::unexpected(too_large);
    layout.offsets.push_back(offset);
  }
  if (position >= kFourGiB) return std::unexpected(too_large);
  layout.total_size = position;
  return layout;
}

BinaryResult<ByteBuffer> write_member_container(const FormatCatalog& catalog, std::uint32_t magic,
                                                std::uint16_t version_major,
                                                std::uint16_t version_minor,
                                                std::uint32_t target_profile_id,
                                                std::uint32_t content_id,
                                                std::span<const ContainerSection> sections,
                                                bool debug) {
  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  auto entry = catalog_common_structure(catalog, "section_directory_entry");
  if (!entry) return std::unexpected(format_error(std::move(entry.error())));
  const CatalogStructure& header_layout = **header;
  const CatalogStructure& entry_layout = **entry;

  // Every section is checked before any byte is laid out; within one section
  // the alignment rule comes first.
  std::set<std::uint16_t> seen_types;
  for (const ContainerSection& section : sections) {
    if (!is_valid_alignment(section.alignment))
      return std::unexpected(BinaryError{BinaryError::InvalidAlignment{}});
    if (!seen_types.insert(section.section_type).second)
      return std::unexpected(BinaryError{BinaryError::DuplicateSection{section.section_type}});
  }

  std::uint64_t directory_size = 0;
  std::uint64_t directory_end = 0;
  if (__builtin_mul_overflow(std::uint64_t{sections.size()}, std::uint64_t{entry_layout.size},
                             &directory_size) ||
      __builtin_add_overflow(std::uint64_t{header_layout.size}, directory_size, &directory_end))
    return std::unexpected(BinaryError{BinaryError::ContainerTooLarge{}});
  std::vector<SectionExtent> extents;
  extents.reserve(sections.size());
  for (const ContainerSection& section : sections)
    extents.push_back({section.data.size(), section.alignment});
  auto layout = plan_container_layout(directory_end, extents);
  if (!layout) return std::unexpected(std::move(layout.error()));

  ByteBuffer out(static_cast<std::size_t>(layout->total_size), 0);
  auto put = [&](const CatalogStructure& structure, std::size_t base, std::string_view field,
                 std::uint64_t value) {
    return container_write_field(out, structure, base, field, value);
  };
  BinaryResult<void> written;
  if (!(written = put(header_layout, 0, "magic", magic)) ||
      !(written = put(header_layout, 0, "version_major", version_major)) ||
      !(written = put(header_layout, 0, "version_minor", version_minor)) ||
      !(written = put(header_layout, 0, "total_size", layout->total_size)) ||
      !(written = put(header_layout, 0, "section_count", sections.size())))
    return std::unexpected(std::move(written.error()));
  // The flag values are looked up whether or not they are used, so a catalog
  // without them fails every container, not only some.
  auto debug_flag = catalog_common_enum_value(catalog, "header_flag", "debug");
  if (!debug_flag) return std::unexpected(format_error(std::move(debug_flag.error())));
  if (!(written = put(header_layout, 0, "header_flags", debug ? *debug_flag : 0)) ||
      !(written = put(header_layout, 0, "target_profile_id", target_profile_id)) ||
      !(written = put(header_layout, 0, "content_id", content_id)))
    return std::unexpected(std::move(written.error()));
  auto required_flag = catalog_common_enum_value(catalog, "section_flag", "required");
  if (!required_flag) return std::unexpected(format_error(std::move(required_flag.error())));

  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ContainerSection& section = sections[i];
    const std::size_t base = header_layout.size + i * entry_layout.size;
    const std::uint64_t offset = layout->offsets[i];
    if (!(written = put(entry_layout, base, "type", section.section_type)) ||
        !(written = put(entry_layout, base, "flags", section.required ? *required_flag : 0)) ||
        !(written = put(entry_layout, base, "offset", offset)) ||
        !(written = put(entry_layout, base, "size", section.data.size())) ||
        !(written = put(entry_layout, base, "count", section.count)))
      return std::unexpected(std::move(written.error()));
    std::copy(section.data.begin(), section.data.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  // The CRC covers the finished container while its own field is still zero.
  if (!(written = put(header_layout, 0, "crc32", crc32(out))))
    return std::unexpected(std::move(written.error()));
  return out;
}

}  // namespace kav
