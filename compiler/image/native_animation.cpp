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

ImageError animation_limit(const std::filesystem::path& source, std::string_view reason) {
  return ImageError{ImageError::AnimationLimit{source, std::string(reason)}};
}

/// What every frame is encoded with.
struct FrameSettings {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::size_t frame_bytes = 0;  ///< RGBA bytes of one frame
  bool alpha = false;           ///< some frame has a pixel that is not opaque
  Layout layout;
  const NativeAnimationOptions& options;
  [[nodiscard]] unsigned channels() const { return alpha ? 4 : 3; }
};

/// What the walk over the frames gathers: one record per distinct frame, the native patches
/// kept aside with what they would save, and the largest patch the device decodes.
struct FrameRecords {
  std::vector<FrameRecord> records;
  std::vector<NativeAlternative> alternatives;
  std::uint64_t savings = 0;
  std::uint64_t max_patch_raw = 0;
};

bool frames_have_alpha(std::span<const FrameView> frames, std::size_t frame_bytes) {
  for (const FrameView& frame : frames)
    for (std::size_t i = 3; i < frame_bytes; i += 4)
      if (frame.rgba[i] != 255) return true;
  return false;
}

/// Each frame beside the one before it, as they are compared. On RGB565 the frames are
/// compared and encoded as the device will show them; only two frames are snapped at a time,
/// this one and the one before: the encoding reads no others.
class ComparedFrames {
 public:
  ComparedFrames(std::span<const FrameView> frames, const FrameSettings& settings)
      : frames_(frames),
        bytes_(settings.frame_bytes),
        snap_(settings.options.surface == SurfaceFormat::Rgb565 && !settings.options.jpeg_frames) {}

  /// Moves on to frame `i`, taken in order from 0.
  void advance(std::size_t i) {
    i_ = i;
    if (!snap_) return;
    std::swap(snapped_before_, snapped_now_);
    snapped_now_.assign(frames_[i].rgba.begin(), frames_[i].rgba.begin() + static_cast<std::ptrdiff_t>(bytes_));
    snap_rgba_to_rgb565(snapped_now_);
  }
  [[nodiscard]] std::span<const std::uint8_t> current() const {
    return snap_ ? std::span<const std::uint8_t>(snapped_now_) : frames_[i_].rgba.first(bytes_);
  }
  /// Empty for the first frame.
  [[nodiscard]] std::span<const std::uint8_t> before() const {
    if (i_ == 0) return {};
    return snap_ ? std::span<const std::uint8_t>(snapped_before_) : frames_[i_ - 1].rgba.first(bytes_);
  }

 private:
  std::span<const FrameView> frames_;
  std::size_t bytes_;
  bool snap_;
  std::size_t i_ = 0;
  std::vector<std::uint8_t> snapped_before_, snapped_now_;
};

/// The record of a frame that changed `rect`: one patch of the whole rectangle (QOI, or a
/// JPEG), or for a delta frame the patches the search finds cheaper.
FrameRecord encode_frame_record(const ComparedFrames& compared, const PatchRect& rect, bool delta,
                                std::uint64_t duration, std::span<const std::uint8_t> crop,
                                const FrameSettings& settings) {
  const NativeAnimationOptions& options = settings.options;
  AnimationPatch single{options.jpeg_frames
                            ? encode_jpeg_payload(crop, rect.w, rect.h, settings.alpha, options.jpeg_quality, false)
                            : qoi_encode_rgba(crop, rect.w, rect.h, settings.channels()),
                        rect};
  FrameRecord record{{}, duration, rect};
  if (delta) {
    record.patches = search_frame_patches(compared.before(), compared.current(), settings.width, settings.height,
                                          settings.channels(), std::move(single), options.lenient_patches);
  } else {
    record.patches.push_back(std::move(single));
  }
  return record;
}

/// The raw native form of each patch of `record` (record number `at`) that is smaller than
/// its encoding, kept aside with what it saves.
void keep_native_alternatives(const FrameRecord& record, std::size_t at, const ComparedFrames& compared,
                              std::span<const std::uint8_t> crop, const FrameSettings& settings, FrameRecords& out) {
  for (std::size_t k = 0; k < record.patches.size(); ++k) {
    const AnimationPatch& patch = record.patches[k];
    const std::uint64_t raw = patch.rect.area() * settings.layout.patch_bytes;
    if (raw + 4 >= patch.bytes.size()) continue;
    std::vector<std::uint8_t> native = native_patch_bytes(
        patch.rect == record.rect
            ? crop
            : std::span<const std::uint8_t>(crop_rgba(compared.current(), settings.width, patch.rect.packed())),
        patch.rect, settings.options.surface, settings.alpha);
    out.savings += patch.bytes.size() - native.size();
    out.alternatives.push_back(NativeAlternative{at, k, std::move(native)});
  }
}

/// Step 1: one record per frame that changes something; a frame that repeats the one before
/// lengthens its record instead.
ImageResult<FrameRecords> collect_frame_records(std::span<const FrameView> frames, const FrameSettings& settings,
                                                const std::filesystem::path& source) {
  const NativeAnimationOptions& options = settings.options;
  FrameRecords out;
  ComparedFrames compared(frames, settings);
  const PatchRect whole{0, 0, settings.width, settings.height};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    compared.advance(i);
    const bool delta = i > 0 && !options.jpeg_frames;
    const PatchRect rect =
        delta ? changed_pixel_bounds(compared.before(), compared.current(), settings.width, settings.height) : whole;
    const std::uint64_t duration = std::max<std::uint64_t>(frames[i].duration_ms, 1);
    if (rect.area() == 0) {
      // The frame repeats the one before it.
      if (out.records.empty()) continue;
      if (out.records.back().duration > UINT64_MAX - duration)
        return std::unexpected(animation_limit(source, "duration overflow"));
      out.records.back().duration += duration;
      continue;
    }
    const std::vector<std::uint8_t> crop = crop_rgba(compared.current(), settings.width, rect.packed());
    FrameRecord record = encode_frame_record(compared, rect, delta, duration, crop, settings);
    if (options.native_patches && !options.jpeg_frames)
      keep_native_alternatives(record, out.records.size(), compared, crop, settings, out);
    for (const AnimationPatch& patch : record.patches)
      out.max_patch_raw = std::max(out.max_patch_raw, patch.rect.area() * settings.layout.patch_bytes);
    out.records.push_back(std::move(record));
  }
  return out;
}

/// The frame entries the records take (a record longer than an entry's duration takes
/// several) and the pixels the device decodes playing them once.
struct EntryCount {
  std::uint64_t entries = 0;
  std::uint64_t decoded_pixels = 0;
};

EntryCount count_entries(std::span<const FrameRecord> records) {
  EntryCount count;
  for (const FrameRecord& record : records) {
    count.entries += record.entries();
    std::uint64_t area = 0;
    for (const AnimationPatch& patch : record.patches) area += patch.rect.area();
    count.decoded_pixels += record.entries() * area;
  }
  return count;
}

/// Step 2: the native patches replace their encodings when together they save at least 2 KiB
/// and the share of the payload the options ask for; whether they did.
bool take_native_patches(FrameRecords& collected, std::uint64_t data_start, const NativeAnimationOptions& options) {
  if (!options.native_patches || collected.alternatives.empty()) return false;
  std::uint64_t total = data_start;
  for (const FrameRecord& record : collected.records) total += record.data_bytes();
  const bool used = collected.savings >= 2048 &&
                    sat_mul(total, options.native_min_savings_percent) <= sat_mul(collected.savings, 100);
  if (used)
    for (NativeAlternative& alternative : collected.alternatives)
      collected.records[alternative.record].patches[alternative.patch].bytes = std::move(alternative.bytes);
  return used;
}

/// The frame table and the data it points at.
struct FrameTables {
  std::vector<std::uint8_t> table;
  std::vector<std::uint8_t> data;
  bool multi_patch = false;
};

/// Step 3: for each record its data (a row per patch before the patches when there are
/// several) and as many frame entries as its duration takes, all pointing at that data.
ImageResult<FrameTables> write_frame_tables(std::span<const FrameRecord> records, std::uint64_t data_start,
                                            const std::filesystem::path& source) {
  FrameTables out;
  std::uint64_t offset = data_start;
  for (const FrameRecord& record : records) {
    const std::uint64_t size = record.data_bytes();
    if (offset + size > 0xFFFFFFFFu) return std::unexpected(animation_limit(source, kFrameLimitReason));
    const std::size_t n = record.patches.size();
    out.multi_patch = out.multi_patch || n >= 2;
    if (n >= 2) {
      std::uint64_t at = offset + kPatchRowBytes * n;
      for (const AnimationPatch& patch : record.patches) {
        Record<ap::Tag> row(ap::structure);
        row.set(ap::x, patch.rect.x).set(ap::y, patch.rect.y).set(ap::w, patch.rect.w).set(ap::h, patch.rect.h);
        row.set(ap::qoi_off, at).set(ap::qoi_size, patch.bytes.size());
        append_record(row, out.data);
        at += patch.bytes.size();
      }
    }
    for (const AnimationPatch& patch : record.patches)
      out.data.insert(out.data.end(), patch.bytes.begin(), patch.bytes.end());
    for (std::uint64_t left = record.duration; left > 0;) {
      const std::uint64_t shown = std::min(left, kMaxEntryDuration);
      left -= shown;
      Record<af::Tag> entry(af::structure);
      entry.set(af::duration_ms, shown).set(af::x, record.rect.x).set(af::y, record.rect.y);
      entry.set(af::w, record.rect.w).set(af::h, record.rect.h).set(af::reserved, n >= 2 ? n : 0);
      entry.set(af::qoi_off, offset).set(af::qoi_size, size);
      append_record(entry, out.table);
    }
    offset += size;
  }
  return out;
}

/// Step 4: the header, the table and the data as one resource in the layout the device keeps.
CompiledResource animation_resource(const FrameSettings& settings, const FrameTables& tables, const EntryCount& count,
                                    std::uint64_t max_patch_raw, bool native_used, std::uint64_t raw_size,
                                    const std::filesystem::path& source) {
  const NativeAnimationOptions& options = settings.options;
  const std::uint16_t width = settings.width, height = settings.height;
  std::uint64_t flags = 0;
  if (settings.alpha) flags |= krb::anim_flag::has_alpha;
  if (tables.multi_patch) flags |= krb::anim_flag::multi_patch;
  if (options.jpeg_frames) flags |= krb::anim_flag::jpeg_frames;
  if (native_used) flags |= krb::anim_flag::native_patches;
  Record<ah::Tag> header(ah::structure);
  header.set(ah::frame_count, count.entries).set(ah::loop_count, options.loop_count).set(ah::flags, flags);
  header.set(ah::max_patch_raw, max_patch_raw);

  CompiledResource out;
  append_record(header, out.payload);
  out.payload.insert(out.payload.end(), tables.table.begin(), tables.table.end());
  out.payload.insert(out.payload.end(), tables.data.begin(), tables.data.end());
  out.source_path = source;
  out.decoded_pixels = count.decoded_pixels;
  out.total_pixels = std::uint64_t{width} * height * count.entries;
  out.stride = width * settings.layout.stride_bytes;
  out.aux = settings.layout.a8_plane ? static_cast<std::uint32_t>(2ull * width * height) : 0;
  out.raw_size = static_cast<std::uint32_t>(raw_size);
  out.pixel_format = static_cast<std::uint8_t>(settings.layout.pixel_format);
  out.alpha_mode = static_cast<std::uint8_t>(settings.layout.alpha_mode);
  out.content_hash = crc32(out.payload);
  out.frame_count = static_cast<std::uint32_t>(count.entries);
  out.width = width;
  out.height = height;
  out.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
  out.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::preload);
  return out;
}

}  // namespace

ImageResult<CompiledResource> encode_native_animation(std::span<const FrameView> frames, std::uint16_t width,
                                                      std::uint16_t height, const NativeAnimationOptions& options,
                                                      std::string_view name) {
  const std::filesystem::path source(name);
  const std::size_t frame_bytes = std::size_t{width} * height * 4;
  const bool alpha = frames_have_alpha(frames, frame_bytes);
  if (options.jpeg_frames && !jpeg_encodable(width, height, false))
    return std::unexpected(animation_limit(source, "JPEG frames need sides of at most 65500 pixels"));
  const FrameSettings settings{width, height, frame_bytes, alpha, animation_layout(options.surface, alpha), options};

  ImageResult<FrameRecords> collected = collect_frame_records(frames, settings, source);
  if (!collected) return std::unexpected(collected.error());
  if (collected->records.empty()) return std::unexpected(animation_limit(source, kFrameLimitReason));
  const EntryCount count = count_entries(collected->records);
  if (count.entries > 0xFFFF) return std::unexpected(animation_limit(source, kFrameLimitReason));
  const std::uint64_t data_start = ah::structure.size + std::uint64_t{af::structure.size} * count.entries;
  const bool native_used = take_native_patches(*collected, data_start, options);

  const std::uint64_t raw_size = std::uint64_t{width} * height * settings.layout.patch_bytes;
  if (raw_size > 0xFFFFFFFFu || collected->max_patch_raw > 0xFFFFFFFFu)
    return std::unexpected(animation_limit(source, kFrameLimitReason));
  ImageResult<FrameTables> tables = write_frame_tables(collected->records, data_start, source);
  if (!tables) return std::unexpected(tables.error());
  return animation_resource(settings, *tables, count, collected->max_patch_raw, native_used, raw_size, source);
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
