// The KAVB bundle writer: a file_header, one bundle_entry per member, and the
// members themselves at multiples of the member alignment. The bundle carries
// a content_id over everything after its header and a CRC-32 of the whole.

#include "compiler/binary/binary.h"

#include <array>
#include <set>
#include <utility>

#include "compiler/support/hash.h"

namespace kav {
namespace {

BinaryError format_error(CatalogError error) {
  return BinaryError{BinaryError::Format{std::move(error)}};
}

// The member formats in the order their magics are tried, with the name of
// their `member_kind` value.
struct MemberFormat {
  const CatalogFormat FormatCatalog::*format;
  std::string_view kind_name;
};
constexpr std::array<MemberFormat, 5> kMemberFormats{{
    {&FormatCatalog::ksb, "ksb"},
    {&FormatCatalog::krb, "krb"},
    {&FormatCatalog::kfb, "kfb"},
    {&FormatCatalog::kmd, "kmd"},
    {&FormatCatalog::ksr, "requirements"},
}};

std::uint32_t magic_of(const CatalogFormat& format) {
  // A catalog magic always has four characters; a shorter one matches nothing.
  return format.magic.size() >= 4 ? format_magic_u32(format.magic) : 0;
}

}  // namespace

BinaryResult<std::uint16_t> member_kind_of(const FormatCatalog& catalog,
                                           std::string_view member_name,
                                           std::span<const std::uint8_t> payload) {
  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  if (payload.size() < (*header)->size)
    return std::unexpected(BinaryError{BinaryError::MemberTooSmall{std::string(member_name)}});
  auto magic = container_read_field(payload, **header, 0, "magic");
  if (!magic) return std::unexpected(std::move(magic.error()));
  for (const MemberFormat& candidate : kMemberFormats) {
    if (magic_of(catalog.*candidate.format) != *magic) continue;
    auto code = format_enum_value(catalog.kavb, "member_kind", candidate.kind_name);
    if (!code) return std::unexpected(format_error(std::move(code.error())));
    return static_cast<std::uint16_t>(*code);
  }
  return std::unexpected(BinaryError{BinaryError::UnknownMemberMagic{
      std::string(member_name), static_cast<std::uint32_t>(*magic)}});
}

BinaryResult<ByteBuffer> write_bundle(const FormatCatalog& catalog,
                                      std::span<const BundleMember> members,
                                      const BundleMember* extra, std::uint16_t version_major,
                                      std::uint16_t version_minor,
                                      std::optional<std::span<const std::uint32_t>> name_hashes) {
  const std::size_t count = members.size() + (extra != nullptr ? 1 : 0);
  if (name_hashes && name_hashes->size() != count)
    return std::unexpected(BinaryError{BinaryError::InvalidNameHashCount{}});
  if (count == 0) return std::unexpected(BinaryError{BinaryError::EmptyBundle{}});

  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  auto entry = format_structure(catalog.kavb, "bundle_entry");
  if (!entry) return std::unexpected(format_error(std::move(entry.error())));
  auto alignment = format_enum_value(catalog.kavb, "layout", "member_alignment");
  if (!alignment) return std::unexpected(format_error(std::move(alignment.error())));
  const CatalogStructure& header_layout = **header;
  const CatalogStructure& entry_layout = **entry;

  auto member_at = [&](std::size_t i) -> const BundleMember& {
    return i < members.size() ? members[i] : *extra;
  };

  // Everything is checked before the first output byte exists. Pairs are
  // checked member by member, the profile ids only after the walk.
  std::set<std::uint32_t> profile_ids;
  std::set<std::pair<std::uint16_t, std::uint16_t>> pairs;
  std::vector<std::uint64_t> member_content_ids;
  member_content_ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const BundleMember& member = member_at(i);
    // A payload must be a whole container of the kind it claims to be: the
    // profile and content ids below are read from its header.
    auto kind = member_kind_of(catalog, member.name, member.payload);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind != member.kind) {
      auto magic = container_read_field(member.payload, header_layout, 0, "magic");
      return std::unexpected(BinaryError{BinaryError::MemberKindMismatch{
          member.name, member.kind, magic ? static_cast<std::uint32_t>(*magic) : 0}});
    }
    auto profile = container_read_field(member.payload, header_layout, 0, "target_profile_id");
    if (!profile) return std::unexpected(std::move(profile.error()));
    auto content_id = container_read_field(member.payload, header_layout, 0, "content_id");
    if (!content_id) return std::unexpected(std::move(content_id.error()));
    profile_ids.insert(static_cast<std::uint32_t>(*profile));
    member_content_ids.push_back(*content_id);
    if (!pairs.emplace(member.kind, member.id).second)
      return std::unexpected(BinaryError{BinaryError::DuplicateBundleMember{member.kind, member.id}});
  }
  if (profile_ids.size() > 1)
    return std::unexpected(BinaryError{BinaryError::MixedProfiles{
        std::vector<std::uint32_t>(profile_ids.begin(), profile_ids.end())}});

  // A member alignment of 0 would be a catalog bug; treat it as no alignment.
  const std::size_t member_alignment = *alignment == 0 ? 1 : *alignment;
  ByteBuffer out(header_layout.size + count * entry_layout.size, 0);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const BundleMember& member = member_at(i);
    const std::size_t padding = (member_alignment - out.size() % member_alignment) % member_alignment;
    out.resize(out.size() + padding, 0);
    offsets.push_back(out.size());
    out.insert(out.end(), member.payload.begin(), member.payload.end());
  }

  // Taken while the header and the directory are still zero, so the id covers
  // the zeroed directory, the padding and the members, and no version or name hash.
  const std::uint32_t content_id =
      crc32(std::span<const std::uint8_t>(out).subspan(header_layout.size));

  auto put = [&](const CatalogStructure& structure, std::size_t base, std::string_view field,
                 std::uint64_t value) {
    return container_write_field(out, structure, base, field, value);
  };
  BinaryResult<void> written;
  if (!(written = put(header_layout, 0, "magic", magic_of(catalog.kavb))) ||
      !(written = put(header_layout, 0, "version_major", version_major)) ||
      !(written = put(header_layout, 0, "version_minor", version_minor)) ||
      !(written = put(header_layout, 0, "total_size", out.size())) ||
      !(written = put(header_layout, 0, "section_count", count)) ||
      !(written = put(header_layout, 0, "target_profile_id", *profile_ids.begin())) ||
      !(written = put(header_layout, 0, "content_id", content_id)))
    return std::unexpected(std::move(written.error()));

  for (std::size_t i = 0; i < count; ++i) {
    const BundleMember& member = member_at(i);
    const std::size_t base = header_layout.size + i * entry_layout.size;
    const std::uint32_t name_hash = name_hashes ? (*name_hashes)[i] : crc32(member.name);
    if (!(written = put(entry_layout, base, "kind", member.kind)) ||
        !(written = put(entry_layout, base, "id", member.id)) ||
        !(written = put(entry_layout, base, "offset", offsets[i])) ||
        !(written = put(entry_layout, base, "size", member.payload.size())) ||
        !(written = put(entry_layout, base, "content_id", member_content_ids[i])) ||
        !(written = put(entry_layout, base, "name_hash", name_hash)))
      return std::unexpected(std::move(written.error()));
  }

  if (!(written = put(header_layout, 0, "crc32", crc32(out))))
    return std::unexpected(std::move(written.error()));
  return out;
}

BinaryResult<ByteBuffer> write_bundle_members(const FormatCatalog& catalog,
                                              std::span<const BundleMember> members,
                                              std::uint16_t version_major,
                                              std::uint16_t version_minor) {
  return write_bundle(catalog, members, nullptr, version_major, version_minor, std::nullopt);
}

BinaryResult<ByteBuffer> write_bundle_with_name_hashes(const FormatCatalog& catalog,
                                                       std::span<const BundleMember> members,
                                                       std::uint16_t version_major,
                                                       std::uint16_t version_minor,
                                                       std::span<const std::uint32_t> name_hashes) {
  return write_bundle(catalog, members, nullptr, version_major, version_minor, name_hashes);
}

BinaryResult<ByteBuffer> write_bundle_with_requirements(const FormatCatalog& catalog,
                                                        std::span<const BundleMember> members,
                                                        std::uint16_t version_major,
                                                        std::uint16_t version_minor,
                                                        const ProjectRequirements& requirements) {
  auto requirements_kind = format_enum_value(catalog.kavb, "member_kind", "requirements");
  if (!requirements_kind) return std::unexpected(format_error(std::move(requirements_kind.error())));
  for (const BundleMember& member : members) {
    // The caller's own requirements member goes in unchanged, whatever its id.
    if (member.kind == *requirements_kind)
      return write_bundle(catalog, members, nullptr, version_major, version_minor, std::nullopt);
  }
  auto header = catalog_common_structure(catalog, "file_header");
  if (!header) return std::unexpected(format_error(std::move(header.error())));
  if (members.empty()) return std::unexpected(BinaryError{BinaryError::EmptyBundle{}});

  const BundleMember& first = members.front();
  if (first.payload.size() < (*header)->size)
    return std::unexpected(BinaryError{BinaryError::MemberTooSmall{first.name}});
  auto profile = container_read_field(first.payload, **header, 0, "target_profile_id");
  if (!profile) return std::unexpected(std::move(profile.error()));
  auto built =
      build_requirements_member(catalog, static_cast<std::uint32_t>(*profile), requirements);
  if (!built) return std::unexpected(requirements_error_to_binary_error(built.error()));

  const BundleMember extra{std::string(kRequirementsMemberName), std::move(*built),
                           static_cast<std::uint16_t>(*requirements_kind), 0};
  return write_bundle(catalog, members, &extra, version_major, version_minor, std::nullopt);
}

}  // namespace kav
