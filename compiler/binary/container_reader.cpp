// Readers of member containers, section directories and bundles. They trust
// no length in the input: every field goes through the bounds-checked
// read_catalog_field, all offset arithmetic is 64-bit and checked, and the
// first failed check ends the read with one short message.

#include "compiler/binary/binary.h"

#include <iterator>
#include <set>
#include <utility>

#include "compiler/support/hash.h"

namespace kav {
namespace {

BundleReadError invalid(std::string text) {
  return BundleReadError{BundleReadError::Invalid{std::move(text)}};
}
BundleReadError format_error(CatalogError error) {
  return BundleReadError{BundleReadError::Format{std::move(error)}};
}

constexpr std::string_view kIdentity = "invalid container identity or size";
constexpr std::string_view kFlags = "invalid container flags or reserved field";
constexpr std::string_view kSectionLayout = "invalid section layout";
constexpr std::string_view kOverlap = "overlapping or duplicate sections";
constexpr std::string_view kBundleDirectory = "invalid bundle directory";
constexpr std::string_view kMemberLayout = "invalid bundle member layout";

// Non-empty byte ranges seen so far, start -> end; they never intersect each
// other, so a new range only needs checking against its two neighbours.
class RangeSet {
 public:
  /// Adds [start, end) unless it intersects a range already held.
  bool insert(std::uint64_t start, std::uint64_t end) {
    auto next = ranges_.lower_bound(start);
    if (next != ranges_.end() && next->first < end) return false;
    if (next != ranges_.begin() && std::prev(next)->second > start) return false;
    ranges_.emplace_hint(next, start, end);
    return true;
  }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;
};

// The directory end: header size + count entries, in 64 bits.
bool directory_end(std::uint64_t header_size, std::uint64_t count, std::uint64_t entry_size,
                   std::uint64_t& end) {
  std::uint64_t entries = 0;
  return !__builtin_mul_overflow(count, entry_size, &entries) &&
         !__builtin_add_overflow(header_size, entries, &end);
}

}  // namespace

BundleReadError offset_overflow_error() { return invalid("offset overflow"); }

ReadResult<std::uint32_t> read_catalog_field(std::span<const std::uint8_t> bytes,
                                             const CatalogStructure& structure,
                                             std::string_view field_name) {
  auto field = structure_field(structure, field_name);
  if (!field) return std::unexpected(format_error(std::move(field.error())));
  const std::string_view type = (*field)->type_name ? std::string_view(*(*field)->type_name) : "";
  std::size_t width = 0;
  if (type == "u8") {
    width = 1;
  } else if (type == "u16") {
    width = 2;
  } else if (type == "u32") {
    width = 4;
  } else {
    return std::unexpected(invalid("unsupported field " + std::string(field_name)));
  }
  std::uint64_t end = 0;
  if (__builtin_add_overflow(std::uint64_t{(*field)->offset}, std::uint64_t{width}, &end))
    return std::unexpected(offset_overflow_error());
  if (bytes.size() < end) return std::unexpected(invalid("truncated container field"));
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value |= std::uint32_t{bytes[(*field)->offset + i]} << (8 * i);
  return value;
}

ReadResult<void> parse_container_header(const FormatCatalog& catalog, const CatalogFormat& format,
                                        std::span<const std::uint8_t> bytes) {
  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  const CatalogStructure& layout = **header;
  if (bytes.size() < layout.size) return std::unexpected(invalid(std::string(kIdentity)));

  auto magic = read_catalog_field(bytes, layout, "magic");
  if (!magic) return std::unexpected(std::move(magic.error()));
  if (format.magic.size() < 4 || *magic != format_magic_u32(format.magic))
    return std::unexpected(invalid(std::string(kIdentity)));
  auto total_size = read_catalog_field(bytes, layout, "total_size");
  if (!total_size) return std::unexpected(std::move(total_size.error()));
  if (*total_size != bytes.size()) return std::unexpected(invalid(std::string(kIdentity)));

  auto major = read_catalog_field(bytes, layout, "version_major");
  if (!major) return std::unexpected(std::move(major.error()));
  auto minor = read_catalog_field(bytes, layout, "version_minor");
  if (!minor) return std::unexpected(std::move(minor.error()));
  const std::uint32_t format_major = format.version.major;
  const std::uint32_t max_minor = format_max_minor(format, format_major);
  if (*major != format_major || *minor > max_minor) {
    return std::unexpected(invalid(
        "unsupported " + format.magic + " container version " + std::to_string(*major) + "." +
        std::to_string(*minor) + "; this KAVC supports " + std::to_string(format_major) +
        ".0 through " + std::to_string(format_major) + "." + std::to_string(max_minor) +
        "; select a KAVC that supports the input format"));
  }

  auto reserved = read_catalog_field(bytes, layout, "reserved");
  if (!reserved) return std::unexpected(std::move(reserved.error()));
  if (*reserved != 0) return std::unexpected(invalid(std::string(kFlags)));
  auto flags = read_catalog_field(bytes, layout, "header_flags");
  if (!flags) return std::unexpected(std::move(flags.error()));
  auto debug = catalog_common_enum_value(catalog, "header_flag", "debug");
  if (!debug) return std::unexpected(format_error(std::move(debug.error())));
  if ((*flags & ~*debug) != 0) return std::unexpected(invalid(std::string(kFlags)));

  // The stored CRC was taken with its own field zero: hash the bytes before
  // it, four zero bytes in its place, then the rest.
  auto stored_crc = read_catalog_field(bytes, layout, "crc32");
  if (!stored_crc) return std::unexpected(std::move(stored_crc.error()));
  auto crc_field = structure_field(layout, "crc32");
  if (!crc_field) return std::unexpected(format_error(std::move(crc_field.error())));
  const std::size_t crc_at = (*crc_field)->offset;  // inside `bytes`: the read above succeeded
  constexpr std::uint8_t kZeros[4] = {0, 0, 0, 0};
  std::uint32_t crc = crc32(bytes.first(crc_at));
  crc = crc32(std::span<const std::uint8_t>(kZeros), crc);
  crc = crc32(bytes.subspan(crc_at + 4), crc);
  if (crc != *stored_crc) return std::unexpected(invalid("container CRC mismatch"));
  return {};
}

ReadResult<SectionMap> parse_section_directory(const FormatCatalog& catalog,
                                               const CatalogFormat& format,
                                               std::span<const std::uint8_t> member) {
  if (auto header_ok = parse_container_header(catalog, format, member); !header_ok)
    return std::unexpected(std::move(header_ok.error()));
  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  auto entry = catalog_common_structure(catalog, "section_directory_entry");
  if (!entry) return std::unexpected(format_error(std::move(entry.error())));
  auto count = read_catalog_field(member, **header, "section_count");
  if (!count) return std::unexpected(std::move(count.error()));
  const std::uint64_t length = member.size();
  const std::uint64_t entry_size = (*entry)->size;
  std::uint64_t dir_end = 0;
  if (!directory_end((*header)->size, *count, entry_size, dir_end))
    return std::unexpected(offset_overflow_error());
  if (length < dir_end) return std::unexpected(invalid("truncated section directory"));

  auto required_flag = catalog_common_enum_value(catalog, "section_flag", "required");
  if (!required_flag) return std::unexpected(format_error(std::move(required_flag.error())));
  std::set<std::uint16_t> known_types;
  for (const auto& [name, spec] : format.sections) known_types.insert(spec.type_code);

  SectionMap sections;
  RangeSet ranges;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t base = (*header)->size + i * entry_size;  // below dir_end, no overflow
    const auto row = member.subspan(static_cast<std::size_t>(base));
    auto type = read_catalog_field(row, **entry, "type");
    if (!type) return std::unexpected(std::move(type.error()));
    auto offset = read_catalog_field(row, **entry, "offset");
    if (!offset) return std::unexpected(std::move(offset.error()));
    auto size = read_catalog_field(row, **entry, "size");
    if (!size) return std::unexpected(std::move(size.error()));
    auto flags = read_catalog_field(row, **entry, "flags");
    if (!flags) return std::unexpected(std::move(flags.error()));

    const std::uint64_t start = *offset;
    const std::uint64_t bytes = *size;
    if (start < dir_end || start % 4 != 0 || (*flags & ~*required_flag) != 0 || start > length ||
        bytes > length - start)
      return std::unexpected(invalid(std::string(kSectionLayout)));
    if (*type > 0xffff || !known_types.contains(static_cast<std::uint16_t>(*type)))
      return std::unexpected(
          invalid("unknown section; select a KAVC that supports the input format"));
    // Empty sections take no bytes, so they never overlap anything.
    if (bytes != 0 && !ranges.insert(start, start + bytes))
      return std::unexpected(invalid(std::string(kOverlap)));
    auto records = read_catalog_field(row, **entry, "count");
    if (!records) return std::unexpected(std::move(records.error()));
    const SectionData data{member.subspan(static_cast<std::size_t>(start),
                                          static_cast<std::size_t>(bytes)),
                           *records};
    if (!sections.emplace(static_cast<std::uint16_t>(*type), data).second)
      return std::unexpected(invalid(std::string(kOverlap)));
  }

  for (const auto& [name, spec] : format.sections) {
    if (spec.required && !sections.contains(spec.type_code))
      return std::unexpected(invalid("missing required section"));
  }
  return sections;
}

ReadResult<std::vector<BundleEntryView>> parse_bundle_directory(
    const FormatCatalog& catalog, std::span<const std::uint8_t> bundle) {
  if (auto header_ok = parse_container_header(catalog, catalog.kavb, bundle); !header_ok)
    return std::unexpected(std::move(header_ok.error()));
  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  auto entry = format_structure(catalog.kavb, "bundle_entry");
  if (!entry) return std::unexpected(format_error(std::move(entry.error())));
  auto alignment = format_enum_value(catalog.kavb, "layout", "member_alignment");
  if (!alignment) return std::unexpected(format_error(std::move(alignment.error())));
  auto count = read_catalog_field(bundle, **header, "section_count");
  if (!count) return std::unexpected(std::move(count.error()));
  const std::uint64_t length = bundle.size();
  const std::uint64_t entry_size = (*entry)->size;
  std::uint64_t dir_end = 0;
  if (*count == 0 || !directory_end((*header)->size, *count, entry_size, dir_end) ||
      length < dir_end)
    return std::unexpected(invalid(std::string(kBundleDirectory)));

  std::vector<BundleEntryView> views;
  views.reserve(*count);
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  RangeSet ranges;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t base = (*header)->size + i * entry_size;  // below dir_end, no overflow
    const auto row = bundle.subspan(static_cast<std::size_t>(base));
    auto kind = read_catalog_field(row, **entry, "kind");
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto id = read_catalog_field(row, **entry, "id");
    if (!id) return std::unexpected(std::move(id.error()));
    auto offset = read_catalog_field(row, **entry, "offset");
    if (!offset) return std::unexpected(std::move(offset.error()));
    auto size = read_catalog_field(row, **entry, "size");
    if (!size) return std::unexpected(std::move(size.error()));

    const std::uint64_t start = *offset;
    const std::uint64_t bytes = *size;
    if (start < dir_end || *alignment == 0 || start % *alignment != 0 || start > length ||
        bytes == 0 || bytes > length - start)
      return std::unexpected(invalid(std::string(kMemberLayout)));
    auto reserved = read_catalog_field(row, **entry, "reserved");
    if (!reserved) return std::unexpected(std::move(reserved.error()));
    if (*reserved != 0 || !pairs.emplace(*kind, *id).second ||
        !ranges.insert(start, start + bytes))
      return std::unexpected(invalid(std::string(kMemberLayout)));

    auto content_id = read_catalog_field(row, **entry, "content_id");
    if (!content_id) return std::unexpected(std::move(content_id.error()));
    auto name_hash = read_catalog_field(row, **entry, "name_hash");
    if (!name_hash) return std::unexpected(std::move(name_hash.error()));
    views.push_back(BundleEntryView{
        bundle.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(bytes)),
        static_cast<std::uint16_t>(*kind), static_cast<std::uint16_t>(*id), *content_id,
        *name_hash});
  }
  return views;
}

std::string with_input_context(std::string_view input_name, const BundleReadError& error) {
  return std::string(input_name) + ": " + error.message();
}

}  // namespace kav
