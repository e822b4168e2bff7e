// Readers of member containers, section directories and bundles. They trust
// no length in the input: a record is read only once its bytes are known to
// be there, all offset arithmetic is 64-bit and checked, and the first failed
// check ends the read with one short message.

#include "compiler/binary/binary.h"

#include <iterator>
#include <set>
#include <utility>

#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/kavb.h"

namespace kav {
namespace {

namespace header = common::file_header;
namespace entry = common::section_directory_entry;
namespace bundle_entry = kavb::bundle_entry;

// Takes the text by value and moves it into the error, so callers holding a string_view constant
// build a std::string first.
BundleReadError invalid(std::string text) {
  return BundleReadError{BundleReadError::Invalid{std::move(text)}};
}
// Keeps a failed catalog lookup as its own alternative, so a caller can tell it from input bytes
// that were refused.
BundleReadError format_error(CatalogError error) {
  return BundleReadError{BundleReadError::Format{std::move(error)}};
}

// One text covers several checks: a short header, a wrong magic and a wrong total size all read
// the same. The tests compare these texts exactly.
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
    // The first held range starting at or after start. It collides if it begins before end, and
    // the range before it collides if it reaches past start. With 64..96 held, 96..160 is added
    // because touching ends are allowed, while 80..144 is refused. Callers must keep empty ranges
    // out, since these comparisons assume start < end.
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
  // Two 16-byte section entries after the 32-byte header give 32 + 2 * 16 = 64. When this returns
  // false, end holds no usable value.
  std::uint64_t entries = 0;
  return !__builtin_mul_overflow(count, entry_size, &entries) &&
         !__builtin_add_overflow(header_size, entries, &end);
}

}  // namespace

BundleReadError offset_overflow_error() { return invalid("offset overflow"); }

// Looks the field up by name at run time, takes its width from the catalog type, and reads it as a
// little-endian unsigned number. The offset counts from the start of bytes, so the caller passes a
// slice that begins at the structure.
ReadResult<std::uint32_t> read_catalog_field(std::span<const std::uint8_t> bytes,
                                             const CatalogStructure& structure,
                                             std::string_view field_name) {
  auto field = structure_field(structure, field_name);
  if (!field) return std::unexpected(format_error(std::move(field.error())));
  // A field without a type name matches none of the widths below and is refused, just as a signed
  // type such as i16 is.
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
  // The end is computed with an overflow check before it is compared, because a wrapped sum could
  // look small enough to fit. Once it is known to fit, the loop below can index without further
  // checks.
  std::uint64_t end = 0;
  if (__builtin_add_overflow(std::uint64_t{(*field)->offset}, std::uint64_t{width}, &end))
    return std::unexpected(offset_overflow_error());
  if (bytes.size() < end) return std::unexpected(invalid("truncated container field"));
  std::uint32_t value = 0;
  // The lowest byte comes first: 78 56 34 12 gives 0x12345678. Each byte is widened to 32 unsigned
  // bits before it is shifted.
  for (std::size_t i = 0; i < width; ++i)
    value |= std::uint32_t{bytes[(*field)->offset + i]} << (8 * i);
  return value;
}

// Checks run from identity to version to flags, with the CRC last. A container of an unsupported
// version is thus reported as such whether or not its CRC matches, and the whole input is hashed
// only when the header fields are acceptable.
ReadResult<void> parse_container_header(const CatalogFormat& format,
                                        std::span<const std::uint8_t> bytes) {
  const auto head = RecordView<header::Tag>::at(header::structure, bytes);
  if (!head) return std::unexpected(invalid(std::string(kIdentity)));
  // The length test comes first, so a catalog magic of fewer than four characters is never
  // converted.
  if (format.magic.size() < 4 || head->get(header::magic) != format_magic_u32(format.magic))
    return std::unexpected(invalid(std::string(kIdentity)));
  // The size must match exactly, so both a cut-off container and one with trailing bytes are
  // refused here.
  if (head->get(header::total_size) != bytes.size())
    return std::unexpected(invalid(std::string(kIdentity)));

  const std::uint64_t major = head->get(header::version_major);
  const std::uint64_t minor = head->get(header::version_minor);
  const std::uint32_t format_major = format.version.major;
  // The upper bound is the highest minor known for this major, not the format's base version.
  // Scene containers have base version 2.7 but are accepted up to 2.27.
  const std::uint32_t max_minor = format_max_minor(format, format_major);
  if (major != format_major || minor > max_minor) {
    return std::unexpected(invalid(
        "unsupported " + format.magic + " container version " + std::to_string(major) + "." +
        std::to_string(minor) + "; this KAVC supports " + std::to_string(format_major) +
        ".0 through " + std::to_string(format_major) + "." + std::to_string(max_minor) +
        "; select a KAVC that supports the input format"));
  }

  if (head->get(header::reserved) != 0) return std::unexpected(invalid(std::string(kFlags)));
  // Clears the debug bit and refuses whatever is left: flags 1 pass, flags 2 do not.
  if ((head->get(header::header_flags) & ~std::uint64_t{common::header_flag::debug}) != 0)
    return std::unexpected(invalid(std::string(kFlags)));

  if (container_crc32(bytes) != head->get(header::crc32)) return std::unexpected(invalid("container CRC mismatch"));
  return {};
}

// The input must reach at least to the end of the crc32 field, because first and subspan do not
// check their bounds. parse_container_header calls this only after it has seen a whole header.
std::uint32_t container_crc32(std::span<const std::uint8_t> bytes) {
  // The stored CRC was taken with its own field zero: hash the bytes before
  // it, four zero bytes in its place, then the rest.
  const std::size_t crc_at = header::crc32.offset;
  constexpr std::uint8_t kZeros[4] = {0, 0, 0, 0};
  static_assert(header::crc32.width == sizeof kZeros);
  std::uint32_t crc = crc32(bytes.first(crc_at));
  // Each call continues from the previous CRC, so the three parts hash like one run without
  // copying or changing the input.
  crc = crc32(std::span<const std::uint8_t>(kZeros), crc);
  return crc32(bytes.subspan(crc_at + sizeof kZeros), crc);
}

ReadResult<SectionMap> parse_section_directory(const CatalogFormat& format,
                                               std::span<const std::uint8_t> member) {
  if (auto header_ok = parse_container_header(format, member); !header_ok)
    return std::unexpected(std::move(header_ok.error()));
  // The header check above saw the whole header.
  const std::uint64_t count =
      RecordView<header::Tag>::at(header::structure, member)->get(header::section_count);
  const std::uint64_t length = member.size();
  const std::uint64_t entry_size = entry::structure.size;
  std::uint64_t dir_end = 0;
  if (!directory_end(header::structure.size, count, entry_size, dir_end))
    return std::unexpected(offset_overflow_error());
  // The count comes from the input, so the whole directory must fit before an entry is read. A
  // count of 100 in a 160-byte member needs 32 + 1600 bytes and stops here.
  if (length < dir_end) return std::unexpected(invalid("truncated section directory"));

  // The catalog lists sections by name while the input carries type codes, so the codes are
  // gathered once for the lookups below.
  std::set<std::uint16_t> known_types;
  for (const auto& [name, spec] : format.sections) known_types.insert(spec.type_code);

  SectionMap sections;
  RangeSet ranges;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Below dir_end, no overflow; the directory lies inside the member.
    const std::uint64_t base = header::structure.size + i * entry_size;
    const auto row = *RecordView<entry::Tag>::at(entry::structure, member,
                                                static_cast<std::size_t>(base));
    const std::uint64_t type = row.get(entry::type);
    const std::uint64_t start = row.get(entry::offset);
    const std::uint64_t bytes = row.get(entry::size);
    const std::uint64_t flags = row.get(entry::flags);

    // start > length is tested before the subtraction, which would otherwise wrap. In a 160-byte
    // member, a section at 96 has 64 bytes left, so a size of 65 is refused. Only a multiple of 4
    // is asked for, the smallest alignment the writer accepts, because the writer stores no
    // alignment in the entry.
    if (start < dir_end || start % 4 != 0 ||
        (flags & ~std::uint64_t{common::section_flag::required}) != 0 || start > length ||
        bytes > length - start)
      return std::unexpected(invalid(std::string(kSectionLayout)));
    // The range test guards the cast, which would otherwise turn 0x10001 into type 1.
    if (type > 0xffff || !known_types.contains(static_cast<std::uint16_t>(type)))
      return std::unexpected(
          invalid("unknown section; select a KAVC that supports the input format"));
    // Empty sections take no bytes, so they never overlap anything.
    if (bytes != 0 && !ranges.insert(start, start + bytes))
      return std::unexpected(invalid(std::string(kOverlap)));
    const SectionData data{member.subspan(static_cast<std::size_t>(start),
                                          static_cast<std::size_t>(bytes)),
                           static_cast<std::uint32_t>(row.get(entry::count))};
    // A type may appear once, even when both of its sections are empty and the range check was
    // skipped for them.
    if (!sections.emplace(static_cast<std::uint16_t>(type), data).second)
      return std::unexpected(invalid(std::string(kOverlap)));
  }

  // Sections may come in any order, so a missing one is known only after the loop. The catalog
  // decides what is required; the flag stored in an entry is not consulted.
  for (const auto& [name, spec] : format.sections) {
    if (spec.required && !sections.contains(spec.type_code))
      return std::unexpected(invalid("missing required section"));
  }
  return sections;
}

ReadResult<std::vector<BundleEntryView>> parse_bundle_directory(
    std::span<const std::uint8_t> bundle) {
  // The bundle format comes from the built-in catalog, while parse_section_directory takes its
  // format from the caller. Only the bundle's own header and directory are checked; the headers
  // and CRCs inside the members are not.
  if (auto header_ok = parse_container_header(format_catalog().kavb, bundle); !header_ok)
    return std::unexpected(std::move(header_ok.error()));
  const std::uint64_t count =
      RecordView<header::Tag>::at(header::structure, bundle)->get(header::section_count);
  constexpr std::uint64_t alignment = kavb::layout::member_alignment;
  static_assert(alignment != 0);
  const std::uint64_t length = bundle.size();
  const std::uint64_t entry_size = bundle_entry::structure.size;
  std::uint64_t dir_end = 0;
  // An empty bundle, an overflow and a cut-off directory share one message here, while
  // parse_section_directory words the last two separately.
  if (count == 0 || !directory_end(header::structure.size, count, entry_size, dir_end) ||
      length < dir_end)
    return std::unexpected(invalid(std::string(kBundleDirectory)));

  std::vector<BundleEntryView> views;
  // Reserved only now, when the directory is known to fit, so the input's size limits how much
  // memory a count can claim.
  views.reserve(count);
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  RangeSet ranges;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Below dir_end, no overflow; the directory lies inside the bundle.
    const std::uint64_t base = header::structure.size + i * entry_size;
    const auto row = *RecordView<bundle_entry::Tag>::at(bundle_entry::structure, bundle,
                                                       static_cast<std::size_t>(base));
    const auto kind = static_cast<std::uint32_t>(row.get(bundle_entry::kind));
    const auto id = static_cast<std::uint32_t>(row.get(bundle_entry::id));
    const std::uint64_t start = row.get(bundle_entry::offset);
    const std::uint64_t bytes = row.get(bundle_entry::size);
    // Empty members are refused, unlike empty sections, so the ranges passed to insert below are
    // never empty.
    if (start < dir_end || start % alignment != 0 || start > length || bytes == 0 ||
        bytes > length - start)
      return std::unexpected(invalid(std::string(kMemberLayout)));
    // Members are identified by kind and id together: the same id may appear under two kinds, but
    // a repeated pair is refused.
    if (row.get(bundle_entry::reserved) != 0 || !pairs.emplace(kind, id).second ||
        !ranges.insert(start, start + bytes))
      return std::unexpected(invalid(std::string(kMemberLayout)));

    views.push_back(BundleEntryView{
        bundle.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(bytes)),
        static_cast<std::uint16_t>(kind), static_cast<std::uint16_t>(id),
        static_cast<std::uint32_t>(row.get(bundle_entry::content_id)),
        static_cast<std::uint32_t>(row.get(bundle_entry::name_hash))});
  }
  return views;
}

// The readers see only bytes, so the input's name is put in front afterwards, as in "app.kavb:
// invalid container identity or size".
std::string with_input_context(std::string_view input_name, const BundleReadError& error) {
  return std::string(input_name) + ": " + error.message();
}

}  // namespace kav
