// The KAVB bundle writer: a file_header, one bundle_entry per member, and the
// members themselves at multiples of the member alignment. The bundle carries
// a content_id over everything after its header and a CRC-32 of the whole.

#include "compiler/binary/binary.h"

#include <array>
#include <set>
#include <utility>

#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/kmd.h"
#include "format/krb.h"
#include "format/ksb.h"
#include "format/ksr.h"

namespace kav {
namespace {

namespace header = common::file_header;
namespace bundle_entry = kavb::bundle_entry;

// The member formats in the order their magics are tried, with their
// `member_kind` code.
struct MemberFormat {
  std::uint32_t magic;
  // Held in 32 bits like the format constants; member_kind_of narrows it to the 16 bits that
  // BundleMember uses.
  std::uint32_t kind;
};
// The bundle's own magic is not in the table, so a bundle cannot be a member of another bundle.
constexpr std::array<MemberFormat, 5> kMemberFormats{{
    {ksb::magic_code, kavb::member_kind::ksb},
    {krb::magic_code, kavb::member_kind::krb},
    {kfb::magic_code, kavb::member_kind::kfb},
    {kmd::magic_code, kavb::member_kind::kmd},
    {ksr::magic_code, kavb::member_kind::requirements},
}};

/// A header field of a payload at least as long as a header.
std::uint64_t payload_header_field(std::span<const std::uint8_t> payload,
                                   const Field<header::Tag>& field) {
  // The view is dereferenced without a check, so the length must be established first:
  // member_kind_of and write_bundle_with_requirements test it themselves, and write_bundle calls
  // this only after member_kind_of has succeeded.
  return RecordView<header::Tag>::at(header::structure, payload)->get(field);
}

}  // namespace

// Identifies a payload by the magic in its header alone; the name serves only to label the error.
BinaryResult<std::uint16_t> member_kind_of(std::string_view member_name,
                                           std::span<const std::uint8_t> payload) {
  // Must come before the magic is read, because payload_header_field needs a whole header. 31
  // bytes are refused, 32 are enough.
  if (payload.size() < header::structure.size)
    return std::unexpected(BinaryError{BinaryError::MemberTooSmall{std::string(member_name)}});
  const std::uint64_t magic = payload_header_field(payload, header::magic);
  for (const MemberFormat& candidate : kMemberFormats) {
    if (candidate.magic == magic) return static_cast<std::uint16_t>(candidate.kind);
  }
  return std::unexpected(BinaryError{
      BinaryError::UnknownMemberMagic{std::string(member_name), static_cast<std::uint32_t>(magic)}});
}

// Common path behind the three public writers. It validates the members, lays out their payloads
// behind a zeroed header and directory, then fills in content_id, header, directory and CRC in
// that order, since each checksum depends on which bytes are still zero. A non-null extra is
// written as the last member, and given name hashes must include one for it. Without name hashes,
// each entry gets the CRC-32 of its member's name.
BinaryResult<ByteBuffer> write_bundle(std::span<const BundleMember> members,
                                      const BundleMember* extra, std::uint16_t version_major,
                                      std::uint16_t version_minor,
                                      std::optional<std::span<const std::uint32_t>> name_hashes) {
  const std::size_t count = members.size() + (extra != nullptr ? 1 : 0);
  // Tested before the empty case, so no members with one hash reports the hash count, while no
  // members with an empty hash list reports an empty bundle.
  if (name_hashes && name_hashes->size() != count)
    return std::unexpected(BinaryError{BinaryError::InvalidNameHashCount{}});
  // The code below relies on at least one member: the header takes its profile from the first
  // element of profile_ids.
  if (count == 0) return std::unexpected(BinaryError{BinaryError::EmptyBundle{}});

  // Presents members and extra as one sequence without copying payloads. The index past the last
  // member is valid only when extra is set, which count ensures.
  auto member_at = [&](std::size_t i) -> const BundleMember& {
    return i < members.size() ? members[i] : *extra;
  };

  // Everything is checked before the first output byte exists. Pairs are
  // checked member by member, the profile ids only after the walk.
  std::set<std::uint32_t> profile_ids;
  std::set<std::pair<std::uint16_t, std::uint16_t>> pairs;
  // Kept in member order, so the directory loop can use the same index as for offsets.
  std::vector<std::uint64_t> member_content_ids;
  member_content_ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const BundleMember& member = member_at(i);
    // A payload must be a whole container of the kind it claims to be: the
    // profile and content ids below are read from its header.
    auto kind = member_kind_of(member.name, member.payload);
    if (!kind) return std::unexpected(std::move(kind.error()));
    // The claimed kind goes into the directory, so it must agree with the payload's magic. The
    // error carries both, the claimed kind and the magic found.
    if (*kind != member.kind) {
      return std::unexpected(BinaryError{BinaryError::MemberKindMismatch{
          member.name, member.kind,
          static_cast<std::uint32_t>(payload_header_field(member.payload, header::magic))}});
    }
    // A set both removes repeats and sorts, so profiles 7 and 3 are reported as [3, 7] whatever
    // the member order.
    profile_ids.insert(
        static_cast<std::uint32_t>(payload_header_field(member.payload, header::target_profile_id)));
    member_content_ids.push_back(payload_header_field(member.payload, header::content_id));
    // An id needs to be unique only within its kind: kind 1 id 0 and kind 2 id 0 can stand side by
    // side.
    if (!pairs.emplace(member.kind, member.id).second)
      return std::unexpected(BinaryError{BinaryError::DuplicateBundleMember{member.kind, member.id}});
  }
  if (profile_ids.size() > 1)
    return std::unexpected(BinaryError{BinaryError::MixedProfiles{
        std::vector<std::uint32_t>(profile_ids.begin(), profile_ids.end())}});

  constexpr std::size_t member_alignment = kavb::layout::member_alignment;
  static_assert(member_alignment != 0);
  // Header and directory space is reserved first, as zeros, so that members are appended behind it
  // and their offsets are final at once.
  ByteBuffer out(header::structure.size + count * bundle_entry::structure.size, 0);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const BundleMember& member = member_at(i);
    // The outer remainder turns a full step into none. With an alignment of 64, a size of 56 gives
    // 8 bytes of padding, while 128 gives 64 % 64 = 0.
    const std::size_t padding = (member_alignment - out.size() % member_alignment) % member_alignment;
    out.resize(out.size() + padding, 0);
    // Recorded after the padding and before the payload, so it is the aligned start. No padding
    // follows the last member, so the bundle ends with its payload.
    offsets.push_back(out.size());
    out.insert(out.end(), member.payload.begin(), member.payload.end());
  }

  // Taken while the header and the directory are still zero, so the id covers
  // the zeroed directory, the padding and the members, and no version or name hash.
  const std::uint32_t content_id =
      crc32(std::span<const std::uint8_t>(out).subspan(header::structure.size));

  // The CRC field is not set here; it is filled at the very end. The set of profiles holds exactly
  // one id by now.
  Record head(header::structure);
  head.set(header::magic, kavb::magic_code)
      .set(header::version_major, version_major)
      .set(header::version_minor, version_minor)
      .set(header::total_size, out.size())
      .set(header::section_count, count)
      .set(header::target_profile_id, *profile_ids.begin())
      .set(header::content_id, content_id);
  if (auto written = head.write_to(out, 0); !written)
    return std::unexpected(binary_field_error(std::move(written.error())));

  // Runs after content_id is taken, because these rows would otherwise change it. Entry i starts
  // right after the header and the i entries before it, with 32 and 24 bytes at 32, 56, 80 and so
  // on.
  for (std::size_t i = 0; i < count; ++i) {
    const BundleMember& member = member_at(i);
    const std::size_t base = header::structure.size + i * bundle_entry::structure.size;
    const std::uint32_t name_hash = name_hashes ? (*name_hashes)[i] : crc32(member.name);
    Record row(bundle_entry::structure);
    row.set(bundle_entry::kind, member.kind)
        .set(bundle_entry::id, member.id)
        .set(bundle_entry::offset, offsets[i])
        .set(bundle_entry::size, member.payload.size())
        .set(bundle_entry::content_id, member_content_ids[i])
        .set(bundle_entry::name_hash, name_hash);
    if (auto written = row.write_to(out, base); !written)
      return std::unexpected(binary_field_error(std::move(written.error())));
  }

  // Must stay the last write: the checksum is computed over the complete bundle while its own
  // field is still zero, and only then stored. Any byte changed afterwards would make it stale.
  if (auto written = container_write_field(out, 0, header::crc32, crc32(out)); !written)
    return std::unexpected(std::move(written.error()));
  return out;
}

BinaryResult<ByteBuffer> write_bundle_members(std::span<const BundleMember> members,
                                              std::uint16_t version_major,
                                              std::uint16_t version_minor) {
  return write_bundle(members, nullptr, version_major, version_minor, std::nullopt);
}

// An empty span still counts as a given list, so it does not fall back to hashing the names but
// fails the count check when there are members.
BinaryResult<ByteBuffer> write_bundle_with_name_hashes(std::span<const BundleMember> members,
                                                       std::uint16_t version_major,
                                                       std::uint16_t version_minor,
                                                       std::span<const std::uint32_t> name_hashes) {
  return write_bundle(members, nullptr, version_major, version_minor, name_hashes);
}

// Adds a generated requirements member behind the caller's members, unless one of them already has
// that kind. In that case the requirements argument is not used at all, so values in it that would
// not fit cause no error.
BinaryResult<ByteBuffer> write_bundle_with_requirements(std::span<const BundleMember> members,
                                                        std::uint16_t version_major,
                                                        std::uint16_t version_minor,
                                                        const ProjectRequirements& requirements) {
  for (const BundleMember& member : members) {
    // The caller's own requirements member goes in unchanged, whatever its id.
    if (member.kind == kavb::member_kind::requirements)
      return write_bundle(members, nullptr, version_major, version_minor, std::nullopt);
  }
  // Checked here as well as in write_bundle, because front() below needs an element.
  if (members.empty()) return std::unexpected(BinaryError{BinaryError::EmptyBundle{}});

  const BundleMember& first = members.front();
  // The profile is read before write_bundle has validated anything, so the length is tested here,
  // with the same error member_kind_of would give.
  if (first.payload.size() < header::structure.size)
    return std::unexpected(BinaryError{BinaryError::MemberTooSmall{first.name}});
  // The generated member takes the first member's profile, so it never causes a profile mismatch
  // itself; differing profiles among the caller's members are still found by write_bundle.
  const auto profile =
      static_cast<std::uint32_t>(payload_header_field(first.payload, header::target_profile_id));
  auto built = build_requirements_member(profile, requirements);
  if (!built) return std::unexpected(requirements_error_to_binary_error(built.error()));

  // Id 0 cannot collide, since the loop above found no member of this kind. The object must
  // outlive the call below, which takes its address and copies the payload into the output.
  const BundleMember extra{std::string(kRequirementsMemberName), std::move(*built),
                           static_cast<std::uint16_t>(kavb::member_kind::requirements), 0};
  return write_bundle(members, &extra, version_major, version_minor, std::nullopt);
}

}  // namespace kav
