// Small decisions several resource compilers share: a resource's cache
// policy code, the native-plane QOI candidate, the flags of an animation
// payload's header, whether animation frames are JPEG, and the QOI of an
// animation frame's patch rectangles.

#include "compiler/codec/codec.h"

#include <array>

#include "compiler/codec/codec_internal.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

// The names an image codec code is shown under, in the order they are tried;
// other codes show as "unknown".
struct NamedCodec {
  std::string_view name;
  std::uint32_t code;
};
constexpr std::array<NamedCodec, 8> kNamedCodecs{{
    {"store", common::codec::store},
    {"qoi", common::codec::qoi},
    {"png", common::codec::png},
    {"rle16", common::codec::rle16},
    {"rle16_a8", common::codec::rle16_a8},
    {"rle32", common::codec::rle32},
    {"jpeg", common::codec::jpeg},
    {"jpeg_a8", common::codec::jpeg_a8},
}};

// Serves only the error text of apply_cache_policy. A code missing from the table is no failure
// here.
std::string codec_name(std::uint32_t code) {
  for (const NamedCodec& codec : kNamedCodecs)
    if (codec.code == code) return std::string(codec.name);
  return "unknown";
}

// Preload is the starting value, so a policy other than the two tested below also ends up as
// preload.
std::uint8_t cache_policy_code(CachePolicyChoice policy) {
  std::uint32_t code = krb::cache_policy::preload;
  if (policy == CachePolicyChoice::MmapDirect) code = krb::cache_policy::mmap_direct;
  if (policy == CachePolicyChoice::DecodeLru) code = krb::cache_policy::decode_lru;
  return static_cast<std::uint8_t>(code);
}

// Whether an 8-bit value is the bit-replicated widening of its top `bits` bits.
bool is_replicated(std::uint8_t value, unsigned bits) {
  // Only 5 and 6 are meaningful for `bits`; anything but 5 takes the 6-bit formula. For 5 bits,
  // 0x84 has top 16, which widens to 128 | 4 = 0x84 and matches, while 0x81 widens to 0x84 too and
  // does not.
  const unsigned top = value >> (8 - bits);
  const unsigned widened = bits == 5 ? (top << 3 | top >> 2) : (top << 2 | top >> 4);
  return value == widened;
}

}  // namespace

ImageResult<void> apply_cache_policy(CompiledResource& resource, CachePolicyChoice policy) {
  // Only stored pixels can be read in place; everything else must be decoded.
  if (policy == CachePolicyChoice::MmapDirect && resource.codec != common::codec::store)
    return std::unexpected(ImageError{ImageError::InvalidCachePolicy{
        std::string(cache_policy_code_name(policy)), codec_name(resource.codec)}});
  // Written only after the check, so a refused resource keeps its old policy. The check reads the
  // codec as it is now, so the codec has to be settled before this call.
  resource.cache_policy = cache_policy_code(policy);
  return {};
}

ByteBuffer qoi_native_plane_candidate(ByteView rgba, std::uint16_t width, std::uint16_t height,
                                      ByteView native_planes, std::uint32_t stride,
                                      bool has_alpha_plane, ByteBuffer current) {
  // Stops at the first colour off the RGB565 grid. Alpha is not looked at, and an empty picture
  // counts as on the grid.
  bool on_grid = true;
  for (std::size_t at = 0; at + 4 <= rgba.size() && on_grid; at += 4)
    on_grid = is_replicated(rgba[at], 5) && is_replicated(rgba[at + 1], 6) && is_replicated(rgba[at + 2], 5);
  // Colours on the grid come through RGB565 and back unchanged, so encoding the planes would bring
  // no simpler picture.
  if (on_grid) return current;
  // The A8 plane follows the colour plane directly.
  const std::size_t alpha_offset = has_alpha_plane ? std::size_t{stride} * height : 0;
  // One byte less than the current size makes the native stream win only when strictly smaller. An
  // empty candidate would wrap to SIZE_MAX, so it gets limit 0, which no stream can meet, and
  // stays empty.
  const std::size_t limit = current.empty() ? 0 : current.size() - 1;
  auto native = qoi_encode_native_planes(native_planes, width, height, stride, alpha_offset, limit);
  return native ? std::move(*native) : std::move(current);
}

std::optional<std::uint16_t> anim_header_flags(ByteView payload) {
  namespace head = krb::anim_header;
  // Keeps the narrowing cast below from dropping bits should the field ever grow.
  static_assert(head::flags.width == 2, "the flags are 16 bits wide");
  const auto header = RecordView<head::Tag>::at(head::structure, payload);
  if (!header) return std::nullopt;
  return static_cast<std::uint16_t>(header->get(head::flags));
}

std::pair<bool, std::uint8_t> jpeg_frames_choice(std::optional<std::string_view> codec_name,
                                                 std::pair<bool, std::uint8_t> fallback,
                                                 std::pair<bool, std::uint8_t> hardware) {
  if (!codec_name) return fallback;
  // These names switch JPEG off even if the fallback has it on, yet keep the fallback's byte.
  if (*codec_name == "oxa4" || *codec_name == "oxa4_bounded" || *codec_name == "lossless")
    return {false, fallback.second};
  // Forces JPEG on and borrows only the byte, whereas "hardware_jpeg" below takes the pair whole,
  // even when its flag is false. Unknown names act like no name.
  if (*codec_name == "jpeg") return {true, hardware.second};
  if (*codec_name == "hardware_jpeg") return hardware;
  return fallback;
}

ByteBuffer crop_rgba(ByteView frame, std::uint32_t frame_width, PackedRect rect) {
  // Four 16-bit fields from the low end up: x, y, width, height. Held in 32 bits, the sums below
  // cannot overflow.
  const std::uint32_t x = rect & 0xFFFF, y = rect >> 16 & 0xFFFF;
  const std::uint32_t w = rect >> 32 & 0xFFFF, h = rect >> 48 & 0xFFFF;
  const std::size_t row_bytes = std::size_t{frame_width} * 4;
  // Counts whole rows only, and a zero width must not reach the division.
  const std::size_t rows = row_bytes == 0 ? 0 : frame.size() / row_bytes;
  // A rectangle without area skips the bounds check, as it copies nothing.
  if ((w != 0 && h != 0) && (x + w > frame_width || y + h > rows))
    codec_detail::internal_error("patch rectangle lies outside its frame");
  ByteBuffer cut;
  cut.reserve(std::size_t{w} * h * 4);
  // The test of w matters when the width is 0 but the height is not: the position was not checked,
  // so the row pointer could fall outside the frame.
  for (std::uint32_t row = y; w != 0 && row < y + h; ++row) {
    const std::uint8_t* start = frame.data() + std::size_t{row} * row_bytes + std::size_t{x} * 4;
    cut.insert(cut.end(), start, start + std::size_t{w} * 4);
  }
  return cut;
}

std::vector<std::pair<ByteBuffer, PackedRect>> encode_patch_rects_qoi(
    ByteView frame, std::uint16_t frame_width, unsigned channels, std::span<const PackedRect> rects) {
  std::vector<std::pair<ByteBuffer, PackedRect>> patches;
  patches.reserve(rects.size());
  for (PackedRect rect : rects) {
    const std::uint32_t w = rect >> 32 & 0xFFFF, h = rect >> 48 & 0xFFFF;
    // The cut holds exactly w * h * 4 bytes, the length qoi_encode_rgba insists on; without area
    // both are 0 and the stream has no pixels.
    patches.emplace_back(qoi_encode_rgba(crop_rgba(frame, frame_width, rect), w, h, channels), rect);
  }
  return patches;
}

}  // namespace kav
