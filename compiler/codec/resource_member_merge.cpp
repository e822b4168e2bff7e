// Merges the resource members of a bundle's scenes into one. Each member is
// checked strictly, since a wrong offset would make the device read another
// resource's bytes; one entry is kept per id, a second, different resource
// under a taken id is refused, and identical payloads are stored once.

#include "compiler/codec/codec.h"

#include <algorithm>
#include <map>
#include <set>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec_codes.h"
#include "compiler/codec/krb_layout.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {

namespace {

using codec_detail::DirectoryRow;
using codec_detail::ResourceEntryRow;


std::unexpected<ImageError> malformed() { return std::unexpected(ImageError{ImageError::MalformedKrb{}}); }
std::unexpected<ImageError> conflict(std::uint32_t id) {
  return std::unexpected(ImageError{ImageError::MergeConflict{id}});
}

// What one member holds, every range checked against the member's bytes.
struct MemberView {
  // The minor decides which optional sections the member may or must carry; read_member compares
  // the two once the directory is read.
  std::uint16_t minor = 0;
  ByteView table;
  std::uint32_t table_count = 0;
  ByteView data;
  // Presence is kept apart from the views because a section can be present and empty, which an
  // empty view could not tell from a missing one.
  bool has_table = false;
  bool has_data = false;
  bool has_media = false;
  bool has_dither = false;
  std::uint32_t media_flags = 0;
  std::vector<std::uint32_t> dither_ids;  ///< strictly ascending
};

// Accepts one media section per member, holding one record of exactly the structure's size, with
// the required bit as its sole flag.
ImageResult<void> read_media(ByteView member, const DirectoryRow& row, MemberView& view) {
  if (row.count != 1 || view.has_media || row.size != krb::media_extensions::structure.size ||
      row.flags != common::section_flag::required)
    return malformed();
  const auto flags = codec_detail::load_media_flags(member, row.offset);
  if (!flags) return malformed();
  constexpr std::uint32_t kKnown =
      krb::media_extension::png_color_types | krb::media_extension::oxa4;
  // Zero is refused as well as unknown bits. With the known bits 1 and 2, a value of 5 leaves 4
  // after the mask and is malformed.
  if (*flags == 0 || (*flags & ~kKnown) != 0) return malformed();
  view.has_media = true;
  view.media_flags = *flags;
  return {};
}

// Collects the ids in file order and refuses any order that is not strictly ascending, because
// merge_entry looks them up by binary search. A section without ids is malformed.
ImageResult<void> read_dither(ByteView member, const DirectoryRow& row, MemberView& view) {
  const std::size_t stride = krb::dither_entry::structure.size;
  // The product is taken in 64 bits so that a huge count cannot wrap round to the real size. With
  // 4-byte records, count 1 against 8 bytes is refused.
  if (row.size == 0 || view.has_dither || row.size % stride != 0 ||
      std::uint64_t{row.count} * stride != row.size || row.flags != common::section_flag::required)
    return malformed();
  view.has_dither = true;
  for (std::uint32_t i = 0; i < row.count; ++i) {
    const auto id = codec_detail::load_dither_id(member, row.offset + std::size_t{i} * stride);
    if (!id) return malformed();
    // Equal neighbours fail like falling ones: 7, 7 and 9, 7 are both malformed.
    if (!view.dither_ids.empty() && *id <= view.dither_ids.back()) return malformed();
    view.dither_ids.push_back(*id);
  }
  return {};
}

// Walks the directory once, sorts the rows by type and leaves the rules about missing sections to
// the end. The view it returns points into the member's bytes and must not outlive them.
ImageResult<MemberView> read_member(ByteView member) {
  const auto header = codec_detail::load_header(member);
  if (!header || header->magic != krb::magic_code || header->section_count == 0) return malformed();
  MemberView view;
  view.minor = header->version_minor;
  for (std::size_t i = 0; i < header->section_count; ++i) {
    const auto loaded = codec_detail::load_directory_row(member, i);
    if (!loaded) return malformed();
    const DirectoryRow row = *loaded;
    // The sum is 64-bit: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass
    // as in range.
    if (std::uint64_t{row.offset} + row.size > member.size()) return malformed();
    const ByteView bytes = member.subspan(row.offset, row.size);
    if (row.type == krb::section::res_table.type_code) {
      // A table with count 0 and size 0 passes. Count 2 against 40 bytes fails, since two records
      // need 80.
      if (view.has_table ||
          std::uint64_t{row.count} * krb::resource_entry::structure.size != row.size)
        return malformed();
      view.has_table = true;
      view.table = bytes;
      view.table_count = row.count;
    } else if (row.type == krb::section::res_data.type_code) {
      if (view.has_data) return malformed();
      view.has_data = true;
      view.data = bytes;
    } else if (row.type == krb::section::media_extensions.type_code) {
      if (auto read = read_media(member, row, view); !read) return std::unexpected(std::move(read.error()));
    } else if (row.type == krb::section::rgb565_dither.type_code) {
      if (auto read = read_dither(member, row, view); !read) return std::unexpected(std::move(read.error()));
    } else if (row.flags & common::section_flag::required) {
      // A section this compiler does not know but the device must understand.
      return malformed();
    }
  }
  // The media section must be there exactly when the minor reaches its feature level. Dithering is
  // looser: the section needs a high enough minor, but a high minor does not need the section.
  if (view.has_media != (view.minor >= krb::feature::media_extensions.minor) || !view.has_table ||
      !view.has_data || (view.has_dither && view.minor < krb::feature::jpeg_dither.minor))
    return malformed();
  return view;
}

// Lives across the members of one merge. The table is only appended to, so the positions in known
// stay valid.
struct MergeState {
  std::uint16_t minor = 0;
  codec_detail::KrbContents contents;
  std::map<std::uint32_t, std::size_t> known;  ///< id -> position in the merged table
  std::set<std::uint32_t> dither_ids;
  // Offsets into contents.data, grouped by entry key, so a new payload is compared just with those
  // stored for matching entries.
  std::map<ResourceEntryRow, std::vector<std::uint32_t>> payload_index;
  bool too_large = false;  ///< the merged data reached 4 GiB; the writer refuses it
};

// Growing contents.data can invalidate this view, so callers finish the comparison before they
// append.
ByteView merged_payload(const MergeState& state, std::uint32_t offset, std::uint32_t size) {
  return ByteView(state.contents.data).subspan(offset, size);
}

// The four-iterator form of std::equal returns false for different lengths instead of reading past
// the shorter range.
bool same_bytes(ByteView a, ByteView b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Takes the entry by value because its data_off is rewritten from an offset in the member to one
// in the merged data.
ImageResult<void> merge_entry(const MemberView& view, ResourceEntryRow entry, std::uint32_t data_alignment,
                              MergeState& state) {
  if (std::uint64_t{entry.data_off} + entry.data_size > view.data.size()) return malformed();
  const ByteView payload = view.data.subspan(entry.data_off, entry.data_size);
  const bool dithered = std::binary_search(view.dither_ids.begin(), view.dither_ids.end(), entry.resource_id);
  if (dithered && !is_decode_dither_eligible(entry.codec, entry.pixel_format, entry.alpha_mode,
                                             entry.cache_policy, entry.aux))
    return malformed();

  // This also catches an id that appears twice in one member's table: an equal repeat is dropped,
  // a different one is a conflict.
  if (auto known = state.known.find(entry.resource_id); known != state.known.end()) {
    const ResourceEntryRow& kept = state.contents.table[known->second];
    if (state.dither_ids.contains(entry.resource_id) != dithered ||
        codec_detail::entry_key(kept) != codec_detail::entry_key(entry) ||
        kept.data_size != entry.data_size)
      return conflict(entry.resource_id);
    // Payloads past 4 GiB were not kept; the merge fails as too large anyway.
    if (!state.too_large && !same_bytes(merged_payload(state, kept.data_off, kept.data_size), payload))
      return conflict(entry.resource_id);
    return {};
  }

  // The size before the append is the position the entry gets at the end of this function.
  state.known.emplace(entry.resource_id, state.contents.table.size());
  if (dithered) state.dither_ids.insert(entry.resource_id);
  std::vector<std::uint32_t>& stored = state.payload_index[codec_detail::entry_key(entry)];
  std::optional<std::uint32_t> offset;
  for (std::uint32_t candidate : stored)
    if (same_bytes(merged_payload(state, candidate, entry.data_size), payload)) {
      offset = candidate;
      break;
    }
  if (!offset) {
    const std::uint64_t start = codec_detail::align_up(state.contents.data.size(), data_alignment);
    // The limit keeps offsets within 32 bits. After it is hit nothing more is stored, yet the
    // remaining entries are still checked, so a malformed member or a conflict is reported ahead
    // of the size error.
    if (state.too_large || start + payload.size() >= codec_detail::kFourGiB) {
      state.too_large = true;
      // A placeholder that is not added to stored, so later entries do not compare against it.
      offset = 0;
    } else {
      // Zeros fill the gap before the payload and none follow it: after 3 bytes at alignment 4,
      // the next payload starts at 4.
      state.contents.data.resize(static_cast<std::size_t>(start), 0);
      state.contents.data.insert(state.contents.data.end(), payload.begin(), payload.end());
      offset = static_cast<std::uint32_t>(start);
      stored.push_back(*offset);
    }
  }
  entry.data_off = *offset;
  state.contents.table.push_back(entry);
  return {};
}

}  // namespace

// Checks the alignment, folds the members into the state in their given order, then writes the
// container. The first error ends the merge.
ImageResult<ByteBuffer> merge_resource_members(std::span<const ByteView> members,
                                               std::uint32_t target_profile_id,
                                               std::uint32_t data_alignment) {
  if (!codec_detail::is_power_of_two(data_alignment))
    return std::unexpected(ImageError{ImageError::Binary{BinaryError{BinaryError::InvalidAlignment{}}}});
  if (data_alignment > kMaxSectionAlignment)
    return std::unexpected(ImageError{ImageError::Binary{BinaryError{BinaryError::AlignmentTooLarge{data_alignment}}}});

  MergeState state;
  // The result has at least the base minor, even when the members need nothing newer.
  state.minor = krb::version.minor;
  for (ByteView member : members) {
    auto view = read_member(member);
    if (!view) return std::unexpected(std::move(view.error()));
    state.minor = std::max(state.minor, view->minor);
    // The whole table is loaded before anything is merged, so that the dither ids can be checked
    // against its complete set of ids.
    std::vector<ResourceEntryRow> entries;
    entries.reserve(view->table_count);
    std::set<std::uint32_t> table_ids;
    for (std::uint32_t i = 0; i < view->table_count; ++i) {
      const auto entry =
          codec_detail::load_entry(view->table, std::size_t{i} * krb::resource_entry::structure.size);
      if (!entry) return malformed();
      table_ids.insert(entry->resource_id);
      entries.push_back(*entry);
    }
    // merge_entry looks up dither ids from the table's side, so an id without an entry would
    // otherwise vanish unnoticed.
    for (std::uint32_t id : view->dither_ids)
      if (!table_ids.contains(id)) return malformed();
    for (const ResourceEntryRow& entry : entries)
      if (auto merged = merge_entry(*view, entry, data_alignment, state); !merged)
        return std::unexpected(std::move(merged.error()));
    state.contents.media_flags |= view->media_flags;
  }
  // Covers both a call without members and members whose tables are all empty.
  if (state.contents.table.empty()) return std::unexpected(ImageError{ImageError::EmptyResourceList{}});
  if (state.too_large)
    return std::unexpected(ImageError{ImageError::Binary{BinaryError{BinaryError::ContainerTooLarge{}}}});

  // Must come before the contents are moved into the writer. The id covers the merged payload
  // bytes and their padding, not the table.
  const std::uint32_t content_id = crc32(state.contents.data);
  // The set iterates in ascending order, the order read_dither demands when the result is merged
  // again.
  state.contents.dither_ids.assign(state.dither_ids.begin(), state.dither_ids.end());
  return codec_detail::write_krb_container(std::move(state.contents), state.minor,
                                           data_alignment, target_profile_id, content_id);
}

Diagnostic krb_merge_diagnostic(const ImageError& error) {
  return make_diagnostic(kKrbMergeCode, error.message());
}

}  // namespace kav
