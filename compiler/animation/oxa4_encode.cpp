// The OXA4 writer: frames are converted to the working pixel format, coded
// (losslessly by the smallest of several candidates, or by the bounded block
// coder) and assembled into one file: header, index, payloads back to back.
// Frames are coded in batches on several threads; each frame's result lands
// in its own slot, so the bytes equal a serial run. Also the device's working
// memory estimate for a file this writer made.

#include "compiler/animation/animation.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "compiler/animation/oxa4_encode.h"
#include "compiler/support/parallel_work.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/krb.h"
#include "format/oxa.h"

namespace kav {
namespace oxa4_detail {
namespace {

namespace hd = oxa4::header;
namespace ix = oxa4::index_entry;

/// Working frames held at once by one batch, at most.
constexpr std::uint64_t kBatchBytes = 64ull * 1024 * 1024;

/// One coded frame, in frame order.
struct EncodedFrame {
  // The compressed payload exactly as it goes into the file; its length becomes the index entry's
  // stored_size and moves the next frame's offset.
  ByteBuffer stored;
  // Payload length before compression, which is not the frame buffer size when the frame is coded
  // as a delta.
  std::uint32_t raw_size = 0;
  // Checksum of the frame's uncompressed pixels in the working format. The checksum of the
  // compressed bytes is a separate one, computed when the index entry is written.
  std::uint32_t frame_crc = 0;
  std::uint8_t kind = 0;
};

// Index 0 is a keyframe whatever the interval, so the first frame needs no predecessor. Both
// coders rely on this.
bool is_keyframe(std::size_t index) { return index % oxa4::limit::keyframe_interval == 0; }

// Looks at bytes 3, 7, 11 and so on, the alpha of each RGBA pixel. One pixel below 255 in one
// frame makes the whole animation non-opaque, because a file has a single pixel format. Each frame
// must hold at least `bytes` bytes; encode_oxa4 checks that first.
bool all_opaque(std::span<const FrameView> frames, std::size_t bytes) {
  for (const FrameView& frame : frames)
    for (std::size_t i = 3; i < bytes; i += 4)
      if (frame.rgba[i] != 255) return false;
  return true;
}

// The index entry has 16 bits for a duration, and zero is raised to one: 0 gives 1, 40 stays 40,
// 70000 gives 65535.
std::uint16_t clamped_duration(std::uint64_t ms) {
  return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(ms, 1, 65535));
}

/// How many frames one batch converts and codes together.
std::size_t batch_frames(std::size_t frame_bytes, unsigned threads) {
  // A 1024 x 1024 frame at 4 bytes per pixel takes 4 MiB, so memory allows 16 frames; with 8
  // threads the other term is 32 and the batch is 16. Small frames are limited by the thread term
  // instead. The divisor must not be zero, which holds because encode_oxa4 refuses empty sides.
  const std::size_t by_memory = static_cast<std::size_t>(std::max<std::uint64_t>(2, kBatchBytes / frame_bytes));
  return std::max<std::size_t>(2, std::min<std::size_t>(by_memory, std::size_t{threads} * 4));
}

// Each batch makes two parallel passes: the first converts every frame, the second codes each
// against its predecessor. They can't be merged, since frame k reads working[k - 1], which another
// thread may still be converting. Results go to out[i], which the caller has already sized to one
// slot per frame.
ImageResult<void> code_lossless(std::span<const FrameView> frames, std::uint16_t width, std::uint16_t height,
                                std::uint8_t pixel_format, const Oxa4EncodeOptions& options,
                                const std::filesystem::path& path, std::vector<EncodedFrame>& out) {
  const std::size_t n = frames.size();
  const unsigned threads = work_threads(options.threads, n);
  const std::size_t working_bytes =
      std::size_t{padded_side(width)} * padded_side(height) * oxa4_bytes_per_pixel(pixel_format);
  const std::size_t batch = batch_frames(working_bytes, threads);
  // One slot per frame, so that workers report failures without sharing an element or needing a
  // lock.
  std::vector<std::optional<ImageError>> errors(n);
  // The 4 x 4 grid is only a placeholder. Frame 0 is a keyframe and takes no predecessor, so this
  // value is not read before the first batch replaces it.
  WorkingFrame carried{BlockGrid(4, 4), pixel_format, {}};  // the frame before the batch
  for (std::size_t start = 0; start < n; start += batch) {
    const std::size_t end = std::min(n, start + batch);
    std::vector<WorkingFrame> working(end - start, WorkingFrame{BlockGrid(4, 4), pixel_format, {}});
    for_each_item(end - start, threads, [&](std::size_t k) {
      working[k] = convert_working_frame(frames[start + k].rgba, width, height, pixel_format);
    });
    for_each_item(end - start, threads, [&](std::size_t k) {
      const std::size_t i = start + k;
      // Keyframes get null, which restricts them to full-frame kinds. Otherwise the predecessor is
      // the neighbour in this batch, or for k = 0 the last frame of the batch before: with batches
      // of 8, frame 8 is coded against the carried frame 7.
      const WorkingFrame* prev = is_keyframe(i) ? nullptr : k > 0 ? &working[k - 1] : &carried;
      auto best = compress_best_candidate(frame_candidates(working[k], prev), options.allow_zopfli, path);
      if (!best) {
        errors[i] = std::move(best.error());
        return;
      }
      // The checksum covers the converted pixels, not the winning payload, so it is the same
      // whichever candidate wins.
      out[i] = EncodedFrame{std::move(best->stored), best->raw_size, crc32(working[k].bytes), best->kind};
    });
    // Scanning in frame order after the pass returns the failure of the earliest frame, not of the
    // thread that happened to fail first.
    for (std::size_t i = start; i < end; ++i)
      if (errors[i]) return std::unexpected(std::move(*errors[i]));
    // Only after the coding pass may the last frame be moved out, because that pass still reads
    // it. `working` is rebuilt for the next batch, so the emptied element is not used again.
    carried = std::move(working.back());
  }
  return {};
}

// Handles bgra8888 only. Unlike code_lossless it holds one converted source frame at a time; a
// batch here limits how many uncompressed payloads wait for compression.
ImageResult<void> code_bounded(std::span<const FrameView> frames, std::uint16_t width, std::uint16_t height,
                               const Oxa4EncodeOptions& options, const std::filesystem::path& path,
                               std::vector<EncodedFrame>& out) {
  const std::size_t n = frames.size();
  const unsigned threads = work_threads(options.threads, n);
  const BlockGrid grid(padded_side(width), padded_side(height));
  // Four bytes per pixel at the padded size: a 13 x 9 source gives 16 x 12 x 4 = 768 bytes. It
  // starts as zeros and lives across all batches.
  ByteBuffer reference(std::size_t{grid.width} * grid.height * 4, 0);
  const std::size_t batch = batch_frames(reference.size(), threads);
  // Reused by every batch and indexed from the batch's start; a shorter last batch leaves the tail
  // slots untouched.
  std::vector<ByteBuffer> payloads(batch);
  std::vector<std::optional<ImageError>> errors(n);
  for (std::size_t start = 0; start < n; start += batch) {
    const std::size_t end = std::min(n, start + batch);
    // The reference carries from frame to frame, so the block coding runs in order;
    // only the compression of the finished payloads is spread over threads.
    for (std::size_t i = start; i < end; ++i) {
      const WorkingFrame source = convert_working_frame(frames[i].rgba, width, height, oxa4::pixel_format::bgra8888);
      // The checksum below is taken from the reference after this call, not from the source, as
      // the coded picture may differ from the source by up to the bound. Swapping the two steps
      // would record the checksum of the frame before.
      payloads[i - start] = encode_btc_frame(source.bytes, reference, grid, is_keyframe(i), options.bound);
      out[i].frame_crc = crc32(reference);
      out[i].kind = static_cast<std::uint8_t>(oxa4::frame_kind::btc);
      out[i].raw_size = static_cast<std::uint32_t>(payloads[i - start].size());
    }
    // By now each payload is finished and independent of the others, so the compression order
    // doesn't matter.
    for_each_item(end - start, threads, [&](std::size_t k) {
      auto stored = zlib_compress_best(payloads[k], options.allow_zopfli);
      if (!stored) errors[start + k] = ImageError{ImageError::Io{path, stored.error()}};
      else out[start + k].stored = std::move(*stored);
    });
    for (std::size_t i = start; i < end; ++i)
      if (errors[i]) return std::unexpected(std::move(*errors[i]));
  }
  return {};
}

/// The resource's description of the frames the device presents, at the source size.
struct PresentedFormat {
  std::uint8_t pixel_format;
  std::uint8_t alpha_mode;
  // Bytes per row at the source width, without the padding that the file's own frames carry.
  std::uint32_t stride;
  // Size in bytes of the RGB565 plane when an alpha plane follows it, otherwise 0.
  std::uint32_t aux;
};

// Target 0 is an RGB565 display, target 1 an RGB888 one. The last line also takes target 1 with
// transparency, as rgb888 has no room for alpha, and the remaining targets even when the frames
// are opaque. For 5 x 3 with alpha on target 0 the stride is 10 and aux is 2 x 5 x 3 = 30.
PresentedFormat presented_format(std::uint8_t target_format, bool opaque, std::uint16_t w, std::uint16_t h) {
  namespace pf = common::pixel_format;
  namespace am = common::alpha_mode;
  if (target_format == 0 && opaque) return {pf::rgb565, am::opaque, 2u * w, 0};
  if (target_format == 0) return {pf::rgb565_a8, am::a8_plane, 2u * w, 2u * w * h};
  if (target_format == 1 && opaque) return {pf::rgb888, am::opaque, 3u * w, 0};
  return {pf::argb8888, am::straight, 4u * w, 0};
}

}  // namespace

std::uint32_t decoded_frame_bytes(std::uint8_t resource_pixel_format, std::uint16_t width, std::uint16_t height) {
  namespace pf = common::pixel_format;
  // The width is widened before multiplying, since two 16-bit sides would otherwise be multiplied
  // as signed int, which 65535 x 65535 overflows.
  const std::uint32_t pixels = std::uint32_t{width} * height;
  if (resource_pixel_format == pf::argb8888) return 4 * pixels;
  if (resource_pixel_format == pf::rgb888 || resource_pixel_format == pf::rgb565_a8) return 3 * pixels;
  return 2 * pixels;
}

}  // namespace oxa4_detail

// There are three outcomes: an error when coding a frame fails, an empty Oxa4Encoded when the
// input or the finished file is outside the format's limits, and otherwise the filled resource.
// Callers must test both levels before using it.
ImageResult<Oxa4Encoded> encode_oxa4(std::span<const FrameView> frames, std::uint16_t width, std::uint16_t height,
                                     const Oxa4EncodeOptions& options, const std::filesystem::path& source_path) {
  using namespace oxa4_detail;
  namespace hd = oxa4::header;
  namespace ix = oxa4::index_entry;
  const std::size_t n = frames.size();
  // This test comes before the frame data is looked at. It also guards later steps: durations[0]
  // needs a frame, and batch_frames divides by the frame size.
  if (n == 0 || n > oxa4::limit::max_frames || width == 0 || height == 0 || width > oxa4::limit::max_dimension ||
      height > oxa4::limit::max_dimension)
    return Oxa4Encoded{};
  const std::size_t frame_bytes = std::size_t{width} * height * 4;
  for (const FrameView& frame : frames) {
    assert(frame.rgba.size() >= frame_bytes && "every frame holds width x height RGBA pixels");
    // Repeats the assert for builds where asserts are compiled out. A short frame is a caller's
    // mistake, not a refusal, so the process stops rather than reading past the buffer.
    if (frame.rgba.size() < frame_bytes) std::abort();
  }
  const bool opaque = all_opaque(frames, frame_bytes);
  // The file's pixel format is not the same as the presented one: an opaque RGB888 target is still
  // stored as bgra8888 and described to the device as rgb888.
  const std::uint8_t code = static_cast<std::uint8_t>(
      options.target_format != 0 ? oxa4::pixel_format::bgra8888
      : opaque                   ? oxa4::pixel_format::rgb565
                                 : oxa4::pixel_format::rgb565a8);
  // The block coder works on bgra8888, so an RGB565 target ignores the bounded option and gets the
  // lossless file.
  const bool bounded = options.bounded && code == oxa4::pixel_format::bgra8888;

  std::vector<EncodedFrame> encoded(n);
  auto coded = bounded ? code_bounded(frames, width, height, options, source_path, encoded)
                       : code_lossless(frames, width, height, code, options, source_path, encoded);
  if (!coded) return std::unexpected(std::move(coded.error()));

  std::vector<std::uint16_t> durations(n);
  for (std::size_t i = 0; i < n; ++i) durations[i] = clamped_duration(frames[i].duration_ms);
  const std::uint16_t d0 = durations[0];
  // Equal durations alone are not enough; the shared value must also fit the header's interval
  // range. {40, 40} is uniform, while {5, 5} is not, because the minimum is 10, and keeps its
  // durations in the index.
  const bool uniform = std::all_of(durations.begin(), durations.end(), [&](std::uint16_t d) { return d == d0; }) &&
                       d0 >= oxa4::limit::min_interval_ms && d0 <= oxa4::limit::max_interval_ms;
  const std::uint32_t flags = uniform ? oxa4::flag::base : oxa4::flag::base | oxa4::flag::frame_durations;
  // Filled in even when the index carries durations. A first duration of 5 then gives 10, and
  // 65535 gives 10000.
  const std::uint32_t interval =
      std::clamp<std::uint32_t>(d0, oxa4::limit::min_interval_ms, oxa4::limit::max_interval_ms);

  const std::uint64_t data_offset = hd::structure.size + std::uint64_t{ix::structure.size} * n;
  std::uint64_t file_size = data_offset;
  for (const EncodedFrame& f : encoded) file_size += f.stored.size();
  // This can only be decided after coding, because the compressed sizes aren't known earlier.
  if (file_size > oxa4::limit::max_file_bytes) return Oxa4Encoded{};

  // Starts as a zeroed header. The real one is written over it later, since it contains the
  // checksum of the index that is appended next.
  ByteBuffer file(hd::structure.size);
  file.reserve(static_cast<std::size_t>(file_size));
  // Offsets count from the start of the file. They hold only if the payloads are later appended in
  // this same order with no gaps.
  std::uint64_t offset = data_offset;
  for (std::size_t i = 0; i < n; ++i) {
    Record<ix::Tag> entry(ix::structure);
    entry.set(ix::payload_offset, offset)
        .set(ix::stored_size, encoded[i].stored.size())
        .set(ix::raw_size, encoded[i].raw_size)
        .set(ix::frame_crc, encoded[i].frame_crc)
        .set(ix::kind, encoded[i].kind)
        .set(ix::duration_ms, uniform ? 0 : durations[i])
        .set(ix::payload_crc, crc32(encoded[i].stored));
    if (!entry.append_to(file)) std::abort();  // every value fits its field by construction
    offset += encoded[i].stored.size();
  }
  const std::uint32_t pw = padded_side(width), ph = padded_side(height);
  Record<hd::Tag> header(hd::structure);
  // index_crc runs from the end of the header to the end of `file`, so it must be computed while
  // the file holds only header and index. Appending payloads before this point would pull them
  // into the checksum.
  header.set(hd::magic, oxa4::magic_code)
      .set(hd::version, oxa4::limit::version)
      .set(hd::header_size, hd::structure.size)
      .set(hd::width, pw)
      .set(hd::height, ph)
      .set(hd::frame_count, n)
      .set(hd::default_interval_ms, interval)
      .set(hd::frame_buffer_bytes, std::uint64_t{pw} * ph * oxa4_bytes_per_pixel(code))
      .set(hd::index_offset, hd::structure.size)
      .set(hd::data_offset, data_offset)
      .set(hd::file_size, file_size)
      .set(hd::block_width, oxa4::limit::block_size)
      .set(hd::block_height, oxa4::limit::block_size)
      .set(hd::index_crc, crc32(std::span<const std::uint8_t>(file).subspan(hd::structure.size)))
      .set(hd::flags, flags)
      .set(hd::pixel_format, code)
      .set(hd::encoder_variant, bounded ? oxa4::encoder_variant::bounded : oxa4::encoder_variant::lossless);
  header.set(hd::header_crc, crc32(header.bytes()));  // computed while the CRC field is still zero
  if (!header.write_to(file, 0)) std::abort();
  for (const EncodedFrame& f : encoded) file.insert(file.end(), f.stored.begin(), f.stored.end());

  const PresentedFormat presented = presented_format(options.target_format, opaque, width, height);
  CompiledResource resource;
  resource.source_path = source_path;
  // The hash covers the complete file and has to be taken before the buffer is moved into the
  // payload.
  resource.content_hash = crc32(file);
  resource.payload = std::move(file);
  resource.frame_count = static_cast<std::uint32_t>(n);
  // The source size, whereas the header stores the padded one; a player needs this to cut the
  // padding off.
  resource.width = width;
  resource.height = height;
  resource.stride = presented.stride;
  resource.aux = presented.aux;
  // One decoded frame at the source size; the name is shared with the index field, which means the
  // uncompressed payload length.
  resource.raw_size = decoded_frame_bytes(presented.pixel_format, width, height);
  resource.total_pixels = std::uint64_t{n} * width * height;
  resource.pixel_format = presented.pixel_format;
  resource.alpha_mode = presented.alpha_mode;
  resource.codec = static_cast<std::uint8_t>(common::codec::oxa_oxb);
  resource.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::preload);
  return Oxa4Encoded(std::move(resource));
}

// Works from the header and index alone and decompresses nothing. The resource must come from
// encode_oxa4, as a payload too short for its frame_count aborts.
std::uint64_t oxa4_runtime_buffer_bytes(const CompiledResource& resource) {
  using oxa4_detail::decoded_frame_bytes;
  namespace hd = oxa4::header;
  namespace ix = oxa4::index_entry;
  const ByteBuffer& payload = resource.payload;
  const auto header = RecordView<hd::Tag>::at(hd::structure, payload);
  assert(header && payload.size() >= hd::structure.size + std::uint64_t{ix::structure.size} * resource.frame_count &&
         "an OXA4 resource's payload holds its header and index");
  if (!header || payload.size() < hd::structure.size + std::uint64_t{ix::structure.size} * resource.frame_count)
    std::abort();
  const std::uint64_t header_width = header->get(hd::width);
  const std::uint64_t frame_buffer = header->get(hd::frame_buffer_bytes);
  const std::uint64_t code = header->get(hd::pixel_format);
  // A separate output frame is needed when the stored pixels can't be presented as they are:
  // bgra8888 shown as rgb888, or rgb565a8 whose rows were padded. Width 5 is stored as 8 and
  // converts; width 8 does not.
  const bool convert = (code == oxa4::pixel_format::bgra8888 && resource.pixel_format == common::pixel_format::rgb888) ||
                       (code == oxa4::pixel_format::rgb565a8 && header_width != resource.width);
  bool full_frame = false;
  std::uint64_t largest_delta = 0;
  for (std::uint32_t i = 0; i < resource.frame_count; ++i) {
    // Dereferenced without a test because the size check above covers frame_count entries.
    const auto entry = *RecordView<ix::Tag>::at(ix::structure, payload, hd::structure.size + std::size_t{ix::structure.size} * i);
    const std::uint64_t frame_kind = entry.get(ix::kind);
    // Full-frame kinds only set the flag. The other kinds, block-coded keyframes included, count
    // by their uncompressed length.
    if (frame_kind == oxa4::frame_kind::full || frame_kind == oxa4::frame_kind::hsub) full_frame = true;
    else largest_delta = std::max(largest_delta, entry.get(ix::raw_size));
  }
  // A single 5 x 4 rgb565a8 frame has no delta, an 8 x 4 x 3 = 96 byte buffer and a 5 x 4 x 3 = 60
  // byte output, 156 in total.
  if (convert)
    return largest_delta + frame_buffer + decoded_frame_bytes(resource.pixel_format, resource.width, resource.height);
  // With full frames present, the second buffer is counted at the larger of the two sizes, not at
  // their sum. An 8 x 8 RGB565 file whose deltas stay under 128 bytes needs 128 + 128 = 256.
  return full_frame ? std::max(largest_delta, frame_buffer) + frame_buffer : largest_delta + frame_buffer;
}

}  // namespace kav
