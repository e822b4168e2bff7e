// The native animation payload: a header, one frame entry per shown frame and the encoded
// data of every distinct frame record. The device keeps one frame buffer of the whole
// animation; each entry names the rectangle that changed since the frame before and the
// patches (QOI, raw native pixels or a whole-frame JPEG) that repaint it. Identical
// consecutive frames share one record; a record longer than 65535 ms is shown by several
// entries that point at the same data.

#include "compiler/image/image.h"

#include <algorithm>
#include <cstdlib>

#include "compiler/image/animation_patches.h"
#include "compiler/support/hash.h"
#include "compiler/support/number.h"
#include "compiler/support/pixel.h"
#include "format/common.h"
#include "format/krb.h"
#include "format/record.h"

namespace kav {
namespace {

namespace ah = krb::anim_header;
namespace af = krb::anim_frame;
namespace ap = krb::anim_patch;

constexpr std::string_view kFrameLimitReason = "frame count or payload size";
constexpr std::uint64_t kMaxEntryDuration = 65535;

struct FrameRecord {
  std::vector<AnimationPatch> patches;
  std::uint64_t duration = 0;
  PatchRect rect;
  [[nodiscard]] std::uint64_t entries() const { return (duration + kMaxEntryDuration - 1) / kMaxEntryDuration; }
  [[nodiscard]] std::uint64_t data_bytes() const {
    std::uint64_t bytes = patches.size() >= 2 ? kPatchRowBytes * patches.size() : 0;
    for (const AnimationPatch& patch : patches) bytes += patch.bytes.size();
    return bytes;
  }
};

/// A native patch kept aside until the whole animation shows whether they pay off.
struct NativeAlternative {
  std::size_t record = 0;
  std::size_t patch = 0;
  std::vector<std::uint8_t> bytes;
};

/// How the device stores the decoded frames of one surface and transparency.
struct Layout {
  std::uint32_t pixel_format = 0;
  std::uint32_t alpha_mode = 0;
  unsigned stride_bytes = 0;  ///< bytes per pixel of a row
  unsigned patch_bytes = 0;   ///< bytes per pixel of a patch (a8 plane included)
  bool a8_plane = false;
};

Layout animation_layout(SurfaceFormat surface, bool alpha) {
  namespace pf = common::pixel_format;
  namespace am = common::alpha_mode;
  switch (surface) {
    case SurfaceFormat::Rgb565:
      return alpha ? Layout{pf::rgb565_a8, am::a8_plane, 2, 3, true} : Layout{pf::rgb565, am::opaque, 2, 2, false};
    case SurfaceFormat::Rgb888:
      return alpha ? Layout{pf::argb8888, am::straight, 4, 4, false} : Layout{pf::rgb888, am::opaque, 3, 3, false};
    case SurfaceFormat::Argb8888: break;
  }
  return Layout{pf::argb8888, am::straight, 4, 4, false};
}

// The patch's pixels in the device's layout, behind the native-patch magic.
std::vector<std::uint8_t> native_patch_bytes(std::span<const std::uint8_t> rgba, const PatchRect& rect,
                                             SurfaceFormat surface, bool alpha) {
  ConvertedPixels converted;
  switch (surface) {
    case SurfaceFormat::Rgb565: converted = convert_rgb565(rgba, rect.w, rect.h, alpha, 1); break;
    case SurfaceFormat::Rgb888: converted = convert_rgb888(rgba, rect.w, rect.h, alpha, 1); break;
    case SurfaceFormat::Argb8888: converted = convert_argb8888(rgba, rect.w, rect.h, alpha, 1); break;
  }
  std::vector<std::uint8_t> out(4);
  const std::uint32_t magic = krb::anim_patch_magic::native;
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic >> (8 * i));
  out.insert(out.end(), converted.bytes.begin(), converted.bytes.end());
  return out;
}

template <typename S>
void append_record(const Record<S>& record, std::vector<std::uint8_t>& out) {
  // Every field is filled from values checked against its width above.
  if (!record.append_to(out)) std::abort();
}

}  // namespace

ImageResult<CompiledResource> encode_native_animation(std::span<const FrameView> frames, std::uint16_t width,
                                                      std::uint16_t height, const NativeAnimationOptions& options,
                                                      std::string_view name) {
  const std::filesystem::path source(name);
  const auto limit = [&](std::string_view reason) {
    return std::unexpected(ImageError{ImageError::AnimationLimit{source, std::string(reason)}});
  };
  const std::size_t frame_bytes = std::size_t{width} * height * 4;
  bool alpha = false;
  for (const FrameView& frame : frames)
    for (std::size_t i = 3; !alpha && i < frame_bytes; i += 4) alpha = frame.rgba[i] != 255;
  const unsigned channels = alpha ? 4 : 3;
  if (options.jpeg_frames && !jpeg_encodable(width, height, false))
    return limit("JPEG frames need sides of at most 65500 pixels");

  // On RGB565 the frames are compared and encoded as the device will show them. Only two
  // frames are snapped at a time, this one and the one before: the encoding reads no others.
  const bool snap = options.surface == SurfaceFormat::Rgb565 && !options.jpeg_frames;
  std::vector<std::uint8_t> snapped_before, snapped_now;

  const Layout layout = animation_layout(options.surface, alpha);
  std::vector<FrameRecord> records;
  std::vector<NativeAlternative> alternatives;
  std::uint64_t savings = 0, max_patch_raw = 0;
  const PatchRect whole{0, 0, width, height};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (snap) {
      std::swap(snapped_before, snapped_now);
      snapped_now.assign(frames[i].rgba.begin(), frames[i].rgba.begin() + static_cast<std::ptrdiff_t>(frame_bytes));
      snap_rgba_to_rgb565(snapped_now);
    }
    const std::span<const std::uint8_t> current =
        snap ? std::span<const std::uint8_t>(snapped_now) : frames[i].rgba.first(frame_bytes);
    const std::span<const std::uint8_t> before =
        i == 0 ? std::span<const std::uint8_t>()
               : snap ? std::span<const std::uint8_t>(snapped_before) : frames[i - 1].rgba.first(frame_bytes);
    const bool delta = i > 0 && !options.jpeg_frames;
    const PatchRect rect = delta ? changed_pixel_bounds(before, current, width, height) : whole;
    const std::uint64_t duration = std::max<std::uint64_t>(frames[i].duration_ms, 1);
    if (rect.area() == 0) {
      // The frame repeats the one before it.
      if (records.empty()) continue;
      if (records.back().duration > UINT64_MAX - duration) return limit("duration overflow");
      records.back().duration += duration;
      continue;
    }
    const std::vector<std::uint8_t> crop = crop_rgba(current, width, rect.packed());
    AnimationPatch single{options.jpeg_frames ? encode_jpeg_payload(crop, rect.w, rect.h, alpha, options.jpeg_quality, false)
                                              : qoi_encode_rgba(crop, rect.w, rect.h, channels),
                          rect};
    FrameRecord record{{}, duration, rect};
    if (delta) {
      record.patches =
          search_frame_patches(before, current, width, height, channels, std::move(single), options.lenient_patches);
    } else {
      record.patches.push_back(std::move(single));
    }
    if (options.native_patches && !options.jpeg_frames) {
      for (std::size_t k = 0; k < record.patches.size(); ++k) {
        const AnimationPatch& patch = record.patches[k];
        const std::uint64_t raw = patch.rect.area() * layout.patch_bytes;
        if (raw + 4 >= patch.bytes.size()) continue;
        std::vector<std::uint8_t> native =
            native_patch_bytes(patch.rect == rect ? std::span<const std::uint8_t>(crop)
                                                  : std::span<const std::uint8_t>(crop_rgba(current, width, patch.rect.packed())),
                               patch.rect, options.surface, alpha);
        savings += patch.bytes.size() - native.size();
        alternatives.push_back(NativeAlternative{records.size(), k, std::move(native)});
      }
    }
    for (const AnimationPatch& patch : record.patches)
      max_patch_raw = std::max(max_patch_raw, patch.rect.area() * layout.patch_bytes);
    records.push_back(std::move(record));
  }
  if (records.empty()) return limit(kFrameLimitReason);

  std::uint64_t entries = 0, decoded_pixels = 0;
  for (const FrameRecord& record : records) {
    entries += record.entries();
    std::uint64_t area = 0;
    for (const AnimationPatch& patch : record.patches) area += patch.rect.area();
    decoded_pixels += record.entries() * area;
  }
  if (entries > 0xFFFF) return limit(kFrameLimitReason);
  const std::uint64_t data_start = ah::structure.size + std::uint64_t{af::structure.size} * entries;

  bool native_used = false;
  if (options.native_patches && !alternatives.empty()) {
    std::uint64_t total = data_start;
    for (const FrameRecord& record : records) total += record.data_bytes();
    native_used = savings >= 2048 &&
                  sat_mul(total, options.native_min_savings_percent) <= sat_mul(savings, 100);
    if (native_used)
      for (NativeAlternative& alternative : alternatives)
        records[alternative.record].patches[alternative.patch].bytes = std::move(alternative.bytes);
  }

  const std::uint64_t raw_size = std::uint64_t{width} * height * layout.patch_bytes;
  if (raw_size > 0xFFFFFFFFu || max_patch_raw > 0xFFFFFFFFu) return limit(kFrameLimitReason);
  std::vector<std::uint8_t> table, data;
  std::uint64_t offset = data_start;
  bool multi_patch = false;
  for (const FrameRecord& record : records) {
    const std::uint64_t size = record.data_bytes();
    if (offset + size > 0xFFFFFFFFu) return limit(kFrameLimitReason);
    const std::size_t n = record.patches.size();
    multi_patch = multi_patch || n >= 2;
    if (n >= 2) {
      std::uint64_t at = offset + kPatchRowBytes * n;
      for (const AnimationPatch& patch : record.patches) {
        Record<ap::Tag> row(ap::structure);
        row.set(ap::x, patch.rect.x).set(ap::y, patch.rect.y).set(ap::w, patch.rect.w).set(ap::h, patch.rect.h);
        row.set(ap::qoi_off, at).set(ap::qoi_size, patch.bytes.size());
        append_record(row, data);
        at += patch.bytes.size();
      }
    }
    for (const AnimationPatch& patch : record.patches) data.insert(data.end(), patch.bytes.begin(), patch.bytes.end());
    for (std::uint64_t left = record.duration; left > 0;) {
      const std::uint64_t shown = std::min(left, kMaxEntryDuration);
      left -= shown;
      Record<af::Tag> entry(af::structure);
      entry.set(af::duration_ms, shown).set(af::x, record.rect.x).set(af::y, record.rect.y);
      entry.set(af::w, record.rect.w).set(af::h, record.rect.h).set(af::reserved, n >= 2 ? n : 0);
      entry.set(af::qoi_off, offset).set(af::qoi_size, size);
      append_record(entry, table);
    }
    offset += size;
  }

  std::uint64_t flags = 0;
  if (alpha) flags |= krb::anim_flag::has_alpha;
  if (multi_patch) flags |= krb::anim_flag::multi_patch;
  if (options.jpeg_frames) flags |= krb::anim_flag::jpeg_frames;
  if (native_used) flags |= krb::anim_flag::native_patches;
  Record<ah::Tag> header(ah::structure);
  header.set(ah::frame_count, entries).set(ah::loop_count, options.loop_count).set(ah::flags, flags);
  header.set(ah::max_patch_raw, max_patch_raw);

  CompiledResource out;
  append_record(header, out.payload);
  out.payload.insert(out.payload.end(), table.begin(), table.end());
  out.payload.insert(out.payload.end(), data.begin(), data.end());
  out.source_path = source;
  out.decoded_pixels = decoded_pixels;
  out.total_pixels = std::uint64_t{width} * height * entries;
  out.stride = width * layout.stride_bytes;
  out.aux = layout.a8_plane ? static_cast<std::uint32_t>(2ull * width * height) : 0;
  out.raw_size = static_cast<std::uint32_t>(raw_size);
  out.pixel_format = static_cast<std::uint8_t>(layout.pixel_format);
  out.alpha_mode = static_cast<std::uint8_t>(layout.alpha_mode);
  out.content_hash = crc32(out.payload);
  out.frame_count = static_cast<std::uint32_t>(entries);
  out.width = width;
  out.height = height;
  out.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
  out.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::preload);
  return out;
}

std::uint64_t animation_runtime_bytes(const CompiledResource& resource) {
  const std::span<const std::uint8_t> payload = resource.payload;
  if (payload.size() >= 4 && payload[0] == 'O' && payload[1] == 'X' && payload[2] == 'A' && payload[3] == '4')
    return oxa4_runtime_buffer_bytes(resource);
  // JPEG frames decode beside the frame buffer before they are drawn into it.
  const bool jpeg = (anim_header_flags(payload).value_or(0) & krb::anim_flag::jpeg_frames) != 0;
  return std::uint64_t{resource.raw_size} * (jpeg ? 2 : 1) + deflate_workspace_bytes(resource);
}

}  // namespace kav
