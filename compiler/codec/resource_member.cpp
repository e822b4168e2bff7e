// The KRB resource member: one `resource_entry` per resource in input order,
// the payloads exactly as encoded at the data alignment, and two optional
// sections (ids the device dithers while decoding, media extension flags).
// The format minor is the lowest that describes what the member uses, so an
// older device runtime keeps reading members that need nothing new.

#include "compiler/codec/codec.h"

#include <algorithm>
#include <set>

#include "compiler/binary/binary.h"
#include "compiler/codec/krb_layout.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

using codec_detail::ResourceEntryRow;

constexpr std::string_view kDitherReason =
    "decode dithering requires an opaque RGB565 JPEG with decoded caching";
// The PNG colour type sits in IHDR, 25 bytes into the file; greyscale,
// palette and grey-with-alpha PNGs need the runtime's wider PNG decoder.
constexpr std::size_t kPngColourTypeAt = 25;

std::uint32_t media_flag_of(const CompiledResource& resource) {
  const ByteBuffer& payload = resource.payload;
  if (resource.codec == common::codec::png) {
    if (payload.size() > kPngColourTypeAt) {
      const std::uint8_t colour_type = payload[kPngColourTypeAt];
      if (colour_type == 0 || colour_type == 3 || colour_type == 4)
        return krb::media_extension::png_color_types;
    }
    return 0;
  }
  if (resource.codec == common::codec::oxa_oxb && payload.size() >= 4 && payload[0] == 'O' &&
      payload[1] == 'X' && payload[2] == 'A' && payload[3] == '4')
    return krb::media_extension::oxa4;
  return 0;
}

// The lowest minor that describes every resource's payload.
std::uint16_t payload_minor(std::span<const ResourceMemberItem> resources) {
  std::uint16_t minor = krb::version.minor;
  for (const ResourceMemberItem& item : resources)
    if (item.resource->codec == common::codec::vector)
      minor = std::max(minor, krb::feature::vector.minor);
  for (const ResourceMemberItem& item : resources) {
    if (item.resource->codec != common::codec::anim_qoi) continue;
    const std::uint32_t flags = anim_header_flags(item.resource->payload).value_or(0);
    if (flags & krb::anim_flag::native_patches)
      minor = std::max(minor, krb::feature::native_animation.minor);
    if (flags & krb::anim_flag::deflate_groups)
      minor = std::max(minor, krb::feature::deflate_animation.minor);
    if (flags & krb::anim_flag::spans) minor = std::max(minor, krb::feature::span_animation.minor);
  }
  return minor;
}

}  // namespace

bool is_decode_dither_eligible(std::uint32_t codec, std::uint32_t pixel_format,
                               std::uint32_t alpha_mode, std::uint32_t cache_policy,
                               std::uint32_t aux) {
  return codec == common::codec::jpeg && pixel_format == common::pixel_format::rgb565 &&
         alpha_mode == common::alpha_mode::opaque &&
         cache_policy != krb::cache_policy::mmap_direct && aux == 0;
}

ImageResult<ByteBuffer> write_resource_member(std::span<const ResourceMemberItem> resources,
                                              std::uint32_t content_id,
                                              std::uint32_t target_profile_id,
                                              std::uint32_t data_alignment) {
  if (resources.empty()) return std::unexpected(ImageError{ImageError::EmptyResourceList{}});
  // Padding needs a power of two; the container would refuse the section anyway. Each
  // resource is padded to the alignment, so a huge one is refused before any padding.
  if (!codec_detail::is_power_of_two(data_alignment))
    return std::unexpected(ImageError{ImageError::Binary{BinaryError{BinaryError::InvalidAlignment{}}}});
  if (data_alignment > kMaxSectionAlignment)
    return std::unexpected(ImageError{ImageError::Binary{BinaryError{BinaryError::AlignmentTooLarge{data_alignment}}}});

  // Check every resource and plan the data before any byte is copied: a member
  // of 4 GiB or more is refused without being built.
  std::set<std::uint32_t> ids;
  std::set<std::uint32_t> dither_ids;
  std::uint32_t media_flags = 0;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(resources.size());
  std::uint64_t data_size = 0;
  for (const ResourceMemberItem& item : resources) {
    const CompiledResource& resource = *item.resource;
    if (!ids.insert(item.resource_id).second)
      return std::unexpected(ImageError{ImageError::DuplicateResource{item.resource_id}});
    if (resource.decode_dither) {
      if (!is_decode_dither_eligible(resource.codec, resource.pixel_format, resource.alpha_mode,
                                     resource.cache_policy, resource.aux) ||
          resource.frame_count != 0)
        return std::unexpected(ImageError{ImageError::DitherUnsupported{std::string(kDitherReason)}});
      dither_ids.insert(item.resource_id);
    }
    media_flags |= media_flag_of(resource);
    const std::uint64_t offset = codec_detail::align_up(std::min(data_size, codec_detail::kFourGiB), data_alignment);
    offsets.push_back(offset);
    data_size = offset + resource.payload.size();
  }
  if (data_size >= codec_detail::kFourGiB)
    return std::unexpected(ImageError{ImageError::Binary{BinaryError{BinaryError::ContainerTooLarge{}}}});

  codec_detail::KrbContents contents;
  contents.data.assign(static_cast<std::size_t>(data_size), 0);
  contents.table.reserve(resources.size());
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const CompiledResource& resource = *resources[i].resource;
    std::copy(resource.payload.begin(), resource.payload.end(),
              contents.data.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
    ResourceEntryRow row;
    row.resource_id = resources[i].resource_id;
    row.codec = resource.codec;
    row.pixel_format = resource.pixel_format;
    row.alpha_mode = resource.alpha_mode;
    row.cache_policy = resource.cache_policy;
    row.width = resource.width;
    row.height = resource.height;
    row.stride = resource.stride;
    row.data_off = static_cast<std::uint32_t>(offsets[i]);
    row.data_size = static_cast<std::uint32_t>(resource.payload.size());
    row.raw_size = resource.raw_size;
    row.content_hash = resource.content_hash;
    row.aux = resource.aux;
    contents.table.push_back(row);
  }
  contents.dither_ids.assign(dither_ids.begin(), dither_ids.end());
  contents.media_flags = media_flags;
  return codec_detail::write_krb_container(std::move(contents), payload_minor(resources),
                                           data_alignment, target_profile_id, content_id);
}

ImageResult<ByteBuffer> write_resource_member(
    std::span<const std::pair<std::uint32_t, CompiledResource>> resources,
    std::uint32_t content_id, std::uint32_t target_profile_id, std::uint32_t data_alignment) {
  std::vector<ResourceMemberItem> items;
  items.reserve(resources.size());
  for (const auto& [id, resource] : resources) items.push_back({id, &resource});
  return write_resource_member(items, content_id, target_profile_id, data_alignment);
}

}  // namespace kav
