// The member container writer: one file_header, one directory entry per
// section, the sections at their own alignment, and a CRC-32 over the whole.
// Every field goes through the catalog's typed handles.

#include "compiler/binary/binary.h"

#include <limits>
#include <set>

#include "compiler/binary/container_layout.h"
#include "compiler/support/hash.h"
#include "format/common.h"

namespace kav {
namespace {

namespace header = common::file_header;
namespace entry = common::section_directory_entry;

// The total size is stored in a four-byte header field, so a container must stay below this limit;
// reaching it exactly is already too large.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// A power of two shares no bit with the number below it: 16 & 15 is 0, but 12 & 11 is 8. Zero is
// ruled out by the first test.
bool is_valid_alignment(std::size_t alignment) {
  return alignment >= 4 && (alignment & (alignment - 1)) == 0;
}

}  // namespace

// Translates the field layer's errors into the writer's own, so callers of this file handle one
// error type.
BinaryError binary_field_error(FieldError error) {
  switch (error.kind) {
    case FieldErrorKind::ValueTooWide:
      return BinaryError{
          BinaryError::IntegerRange{"field value", static_cast<std::uint8_t>(error.bits)}};
    case FieldErrorKind::UnknownField:
      // Uses the catalog's own error when there is one, and otherwise builds an unknown-field
      // error from the field name.
      return BinaryError{BinaryError::Format{std::move(error.catalog).value_or(
          CatalogError{CatalogError::UnknownField{"<dynamic>", std::move(error.field)}})}};
    // Both kinds leave the switch for the shared return below, which reports the field as outside
    // the buffer.
    case FieldErrorKind::OutsideBuffer:
    case FieldErrorKind::TooWide:
      break;
  }
  return BinaryError{BinaryError::FieldOutsideBuffer{std::move(error.field)}};
}

BinaryResult<void> container_write_field(std::span<std::uint8_t> buffer, std::size_t base,
                                         const FieldSpec& field, std::uint64_t value) {
  auto stored = store_field(buffer, base, field, value);
  if (!stored) return std::unexpected(binary_field_error(std::move(stored.error())));
  return {};
}

BinaryResult<std::uint64_t> container_read_field(std::span<const std::uint8_t> buffer,
                                                 std::size_t base, const FieldSpec& field) {
  auto loaded = load_field(buffer, base, field);
  if (!loaded) return std::unexpected(binary_field_error(std::move(loaded.error())));
  return *loaded;
}

// Alignments must be powers of two, as the mask below is wrong for others. They are not checked
// here; write_member_container does that first.
BinaryResult<ContainerLayout> plan_container_layout(std::uint64_t directory_end,
                                                    std::span<const SectionExtent> sections) {
  const BinaryError too_large{BinaryError::ContainerTooLarge{}};
  ContainerLayout layout;
  layout.offsets.reserve(sections.size());
  std::uint64_t position = directory_end;
  for (const SectionExtent& section : sections) {
    // Adding alignment - 1 and clearing the low bits rounds up: 80 at alignment 64 gives 143, then
    // 128. A position that is already aligned stays put: 96 at 16 gives 111, then 96.
    std::uint64_t rounded = 0;
    if (__builtin_add_overflow(position, section.alignment - 1, &rounded))
      return std::unexpected(too_large);
    const std::uint64_t offset = rounded & ~(section.alignment - 1);
    // The addition stores the section's end in position, which the second test then reads and the
    // next round starts from.
    if (__builtin_add_overflow(offset, section.size, &position) || position >= kFourGiB)
      return std::unexpected(too_large);
    layout.offsets.push_back(offset);
  }
  // Needed when there are no sections: the loop never ran, so directory_end itself has not been
  // compared with the limit.
  if (position >= kFourGiB) return std::unexpected(too_large);
  layout.total_size = position;
  return layout;
}

BinaryResult<ByteBuffer> write_member_container(std::uint32_t magic, std::uint16_t version_major,
                                                std::uint16_t version_minor,
                                                std::uint32_t target_profile_id,
                                                std::uint32_t content_id,
                                                std::span<const ContainerSection> sections,
                                                bool debug) {
  // Every section is checked before any byte is laid out; within one section
  // the alignment rules come first.
  std::set<std::uint16_t> seen_types;
  // The first section that breaks a rule decides the error, even if a later one breaks a rule
  // listed earlier.
  for (const ContainerSection& section : sections) {
    if (!is_valid_alignment(section.alignment))
      return std::unexpected(BinaryError{BinaryError::InvalidAlignment{}});
    if (section.alignment > kMaxSectionAlignment)
      return std::unexpected(BinaryError{BinaryError::AlignmentTooLarge{section.alignment}});
    if (!seen_types.insert(section.section_type).second)
      return std::unexpected(BinaryError{BinaryError::DuplicateSection{section.section_type}});
  }

  std::uint64_t directory_size = 0;
  std::uint64_t directory_end = 0;
  if (__builtin_mul_overflow(std::uint64_t{sections.size()}, std::uint64_t{entry::structure.size},
                             &directory_size) ||
      __builtin_add_overflow(std::uint64_t{header::structure.size}, directory_size,
                             &directory_end))
    return std::unexpected(BinaryError{BinaryError::ContainerTooLarge{}});
  // The layout needs only sizes and alignments, so it is settled before the output buffer is
  // allocated.
  std::vector<SectionExtent> extents;
  extents.reserve(sections.size());
  for (const ContainerSection& section : sections)
    extents.push_back({section.data.size(), section.alignment});
  auto layout = plan_container_layout(directory_end, extents);
  if (!layout) return std::unexpected(std::move(layout.error()));

  // Filled with zeros, so the gaps that alignment leaves between sections have fixed contents and
  // equal input gives equal bytes.
  ByteBuffer out(static_cast<std::size_t>(layout->total_size), 0);
  // The crc32 field is not set here, because its value depends on the finished bytes.
  Record head(header::structure);
  head.set(header::magic, magic)
      .set(header::version_major, version_major)
      .set(header::version_minor, version_minor)
      .set(header::total_size, layout->total_size)
      .set(header::section_count, sections.size())
      .set(header::header_flags, debug ? common::header_flag::debug : 0)
      .set(header::target_profile_id, target_profile_id)
      .set(header::content_id, content_id);
  if (auto written = head.write_to(out, 0); !written)
    return std::unexpected(binary_field_error(std::move(written.error())));

  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ContainerSection& section = sections[i];
    // Entries keep the order of the sections passed in, and offsets[i] belongs to the same section
    // i.
    const std::size_t base = header::structure.size + i * entry::structure.size;
    const std::uint64_t offset = layout->offsets[i];
    Record row(entry::structure);
    row.set(entry::type, section.section_type)
        .set(entry::flags, section.required ? common::section_flag::required : 0)
        .set(entry::offset, offset)
        .set(entry::size, section.data.size())
        .set(entry::count, section.count);
    if (auto written = row.write_to(out, base); !written)
      return std::unexpected(binary_field_error(std::move(written.error())));
    // The layout put offset plus size within total_size, so the copy cannot run past the buffer.
    std::copy(section.data.begin(), section.data.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  // The CRC covers the finished container while its own field is still zero.
  if (auto written = container_write_field(out, 0, header::crc32, crc32(out)); !written)
    return std::unexpected(std::move(written.error()));
  // Nothing may change the bytes after the CRC is stored. The reader puts four zero bytes in place
  // of that field when it recomputes the value, which matches the state hashed above.
  return out;
}

}  // namespace kav
