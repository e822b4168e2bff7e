// Span animations: an alternative encoding of an opaque RGB565 native
// animation. It keeps the native frame table's frames, durations and changed
// rectangles and stores the pixels inside them as operations on the frame
// shown before (after an optional scroll), with raw RGB565 colours or indexes
// into one palette of at most 256 colours. Not qualifying, or not coming out
// smaller than the native payload, is a normal outcome: no alternative.
// Entries are encoded on several threads; each lands in its own slot.

#include "compiler/animation/animation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <set>

#include "compiler/support/parallel_work.h"
#include "compiler/animation/span_plan.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace span_detail {
namespace {

namespace ah = krb::anim_header;
namespace af = krb::anim_frame;
namespace ap = krb::anim_patch;
namespace sf = krb::anim_span_frame;
namespace sr = krb::anim_span_rect;

// A native payload with one of these flags set gets no span alternative. The caller tests the
// header's flags against the whole mask at once.
constexpr std::uint32_t kRefusedFlags = krb::anim_flag::spans | krb::anim_flag::deflate_groups |
                                        krb::anim_flag::external_delta | krb::anim_flag::jpeg_frames |
                                        krb::anim_flag::has_alpha;
// Pins the combined bits, so a change to one of the flag values stops the build here instead of
// quietly changing which payloads are accepted.
static_assert(kRefusedFlags == 0x6d);
constexpr std::size_t kMaxPatches = 32;
// The largest value that fits the 16-bit duration of an entry. A longer run is split into several
// entries.
constexpr std::uint64_t kMaxEntryMs = 65535;
// Window sizes handed to the planner. Each one is tried for every reference and the smallest block
// wins, so adding a size costs another planning and serialising pass per reference.
constexpr std::uint64_t kWindows[] = {8, 16, 32, 64};

/// One frame of the span payload: a source frame for a stretch of time.
struct SpanEntry {
  // Index into the source frames. Two neighbouring entries with the same source are pieces of one
  // split run, and the second is encoded as a plain skip.
  std::size_t source = 0;
  std::uint16_t duration_ms = 0;
};

/// The encoded block of one entry and what the frame table says of it.
struct SpanFrame {
  std::vector<std::uint8_t> data;
  // Stays empty when the entry neither scrolls nor writes a pixel. Its table row then gets a zero
  // box and a count of 0.
  std::vector<SpanRect> rects;
  std::size_t op_count = 0;
  // Pixels written by operations plus pixels moved by the scroll, summed over all entries into the
  // resource's decoded_pixels.
  std::uint64_t decode_work = 0;
  std::int16_t dx = 0, dy = 0;
};

struct NativeFrame {
  std::uint16_t duration_ms = 0;
  std::vector<SpanRect> rects;
};

/// The native frame table's durations and changed rectangles; none when a rectangle lies
/// outside the frame or a frame has too many patches.
std::optional<std::vector<NativeFrame>> native_frames(const CompiledResource& native, std::uint32_t count) {
  const std::vector<std::uint8_t>& payload = native.payload;
  std::vector<NativeFrame> frames;
  frames.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto frame = RecordView<af::Tag>::at(af::structure, payload,
                                                ah::structure.size + std::size_t{af::structure.size} * i);
    assert(frame && "the native encoder writes its whole frame table");
    if (!frame) return std::nullopt;
    NativeFrame out;
    out.duration_ms = static_cast<std::uint16_t>(frame->get(af::duration_ms));
    // The reserved field holds the patch count. At zero the row's own box is the changed
    // rectangle; otherwise qoi_off points at that many consecutive patch records and the row's box
    // is not read.
    const std::uint64_t patches = frame->get(af::reserved);
    if (patches > kMaxPatches) return std::nullopt;
    std::vector<std::array<std::uint64_t, 4>> boxes;
    if (patches == 0) {
      boxes.push_back({frame->get(af::x), frame->get(af::y), frame->get(af::w), frame->get(af::h)});
    } else {
      for (std::uint64_t k = 0; k < patches; ++k) {
        const auto patch = RecordView<ap::Tag>::at(ap::structure, payload,
                                                    frame->get(af::qoi_off) + ap::structure.size * k);
        assert(patch && "the native encoder writes every patch record it counts");
        if (!patch) return std::nullopt;
        boxes.push_back({patch->get(ap::x), patch->get(ap::y), patch->get(ap::w), patch->get(ap::h)});
      }
    }
    for (const auto& [x, y, w, h] : boxes) {
      // An empty box refuses the whole table too. The sums are taken in 64 bits, so they cannot
      // wrap: in a frame 16 wide, x = 10 with w = 7 gives 17 and is refused.
      if (w == 0 || h == 0 || x + w > native.width || y + h > native.height) return std::nullopt;
      // SpanRect is half-open, so x1 and y1 lie one past the last column and row.
      out.rects.push_back(SpanRect{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                   static_cast<std::uint16_t>(x + w), static_cast<std::uint16_t>(y + h)});
    }
    frames.push_back(std::move(out));
  }
  return frames;
}

/// Writes colours as raw RGB565 or as palette indexes of 1, 2, 4 or 8 bits, least significant bit first.
class PixelStream {
 public:
  // A null index table selects raw mode, in which the bit width is ignored. The table is borrowed
  // and must outlive the stream.
  PixelStream(const std::vector<std::int16_t>* palette_index, unsigned bits) : index_(palette_index), bits_(bits) {}
  void put(std::uint16_t colour) {
    if (index_ == nullptr) {
      bytes_.push_back(static_cast<std::uint8_t>(colour));
      bytes_.push_back(static_cast<std::uint8_t>(colour >> 8));
      return;
    }
    if (used_ == 0) bytes_.push_back(0);
    // The colour must be in the palette: an absent one maps to -1, which would set every remaining
    // bit of the byte. With 4 bits, index 3 followed by index 10 gives the byte 0xA3.
    bytes_.back() |= static_cast<std::uint8_t>((*index_)[colour] << used_);
    // Widths of 1, 2, 4 and 8 all divide 8, so an index never straddles two bytes. At 8 bits this
    // stays 0 and each colour opens a new byte.
    used_ = (used_ + bits_) % 8;
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  const std::vector<std::int16_t>* index_;
  unsigned bits_;
  unsigned used_ = 0;
  std::vector<std::uint8_t> bytes_;
};

/// The bits of one palette index for a palette of `entries` colours.
unsigned index_bits(std::size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

// Appends an operation's first byte, with the kind in the low two bits and length - 1 above it for
// lengths 1 to 63. Code 63 is the escape for longer ones: length - 64 follows in groups of seven
// bits, lowest first. A length of 200 leaves 136, written as 0x88 0x01. The length must be at
// least 1.
void put_length(std::vector<std::uint8_t>& out, SpanOpKind kind, std::uint64_t length) {
  const auto code = static_cast<std::uint8_t>(kind);
  if (length < 64) {
    out.push_back(static_cast<std::uint8_t>((length - 1) << 2 | code));
    return;
  }
  out.push_back(static_cast<std::uint8_t>(63u << 2 | code));
  std::uint64_t rest = length - 64;
  // The body runs once even when the rest is 0, because a reader that sees code 63 expects at
  // least one more byte. Length 64 therefore takes two bytes.
  do {
    const auto group = static_cast<std::uint8_t>(rest & 0x7F);
    rest >>= 7;
    out.push_back(rest != 0 ? static_cast<std::uint8_t>(group | 0x80) : group);
  } while (rest != 0);
}

/// What encodes one entry: its frame, rectangles and the palette.
struct FrameContext {
  Rgb565Frame current;
  std::span<const SpanRect> rects;
  std::uint16_t width = 0, height = 0;
  const std::vector<std::int16_t>* palette_index = nullptr;
  unsigned index_bits = 8;
};

/// The frame block of one operation list: header, rectangles when two or more, operations, pixels.
SpanFrame serialise_frame(const FrameContext& ctx, const std::vector<SpanOp>& ops, std::int16_t dx, std::int16_t dy) {
  // Operations and colours are gathered separately and joined at the end, so a reader walks them
  // with two cursors. Colours must be put in the same order as the operations that use them.
  std::vector<std::uint8_t> stream;
  PixelStream pixels(ctx.palette_index, ctx.index_bits);
  std::uint64_t written = 0;
  for (const SpanOp& op : ops) {
    put_length(stream, op.kind, op.length);
    switch (op.kind) {
      case SpanOpKind::Skip: break;
      case SpanOpKind::Fill:
        // A fill stores one colour but counts as its full length of written pixels, since the
        // decoder still has to store each of them.
        pixels.put(ctx.current[op.start]);
        written += op.length;
        break;
      case SpanOpKind::Literal:
        for (std::uint64_t k = 0; k < op.length; ++k) pixels.put(ctx.current[op.start + k]);
        written += op.length;
        break;
      case SpanOpKind::Mask:
        // Mask bits travel with the operations, not with the colours, low byte first. A mask over
        // 10 pixels takes (10 + 7) / 8 = 2 bytes.
        for (std::uint64_t j = 0; j < (op.length + 7) / 8; ++j) stream.push_back(static_cast<std::uint8_t>(op.mask >> (8 * j)));
        for (std::uint64_t k = 0; k < op.length; ++k) {
          // A clear bit keeps the pixel already shown, so it takes no colour and adds no work.
          if ((op.mask >> k & 1u) == 0) continue;
          pixels.put(ctx.current[op.start + k]);
          ++written;
        }
        break;
    }
  }
  SpanFrame frame;
  frame.dx = dx;
  frame.dy = dy;
  frame.op_count = ops.size();
  const bool shifted = dx != 0 || dy != 0;
  frame.decode_work = written;
  // A scroll also copies the part of the old frame that stays visible. Moving 48 x 40 by (3, 0)
  // adds 45 * 40 = 1800 pixels.
  if (shifted)
    frame.decode_work += (std::uint64_t{ctx.width} - std::abs(dx)) * (std::uint64_t{ctx.height} - std::abs(dy));
  if (shifted || written != 0) frame.rects.assign(ctx.rects.begin(), ctx.rects.end());
  Record<sf::Tag> head(sf::structure);
  // The control size counts the operation bytes with their masks, and neither the rectangles nor
  // the colours. It is what tells a reader where the colours begin.
  head.set_signed(sf::dx, dx).set_signed(sf::dy, dy).set(sf::control_size, stream.size());
  if (!head.append_to(frame.data)) std::abort();  // a frame's operations never pass 4 GiB
  // A single rectangle is not listed, because the box in the frame's table row already equals it.
  if (frame.rects.size() >= 2)
    for (const SpanRect& r : frame.rects) {
      Record<sr::Tag> rect(sr::structure);
      rect.set(sr::x1, r.x0).set(sr::y1, r.y0).set(sr::x2, r.x1).set(sr::y2, r.y1);
      if (!rect.append_to(frame.data)) std::abort();
    }
  frame.data.insert(frame.data.end(), stream.begin(), stream.end());
  const std::vector<std::uint8_t> colours = pixels.take();
  frame.data.insert(frame.data.end(), colours.begin(), colours.end());
  return frame;
}

/// Whether `candidate` beats `best`: shorter; on equal length unshifted before shifted, then fewer operations.
bool better_frame(const SpanFrame& candidate, const std::optional<SpanFrame>& best) {
  if (!best) return true;
  if (candidate.data.size() != best->data.size()) return candidate.data.size() < best->data.size();
  const bool cs = candidate.dx != 0 || candidate.dy != 0, bs = best->dx != 0 || best->dy != 0;
  if (cs != bs) return !cs;
  // The comparison is strict, so on a full tie the earlier candidate stays. The result thus
  // depends on the order of the windows and scroll offsets, which is fixed.
  return candidate.op_count < best->op_count;
}

/// Encodes the frame against one reference at every window size, keeping the best so far.
void encode_span_frame(const FrameContext& ctx, std::optional<Rgb565Frame> reference, std::int16_t dx,
                       std::int16_t dy, std::uint64_t pixel_cost, std::optional<SpanFrame>& best) {
  // One planner serves all the windows of a reference; only the window changes between the plans.
  const SpanPlanner planner(ctx.current, reference, ctx.rects, ctx.width, ctx.height, pixel_cost);
  for (const std::uint64_t window : kWindows) {
    SpanFrame frame = serialise_frame(ctx, planner.plan(window), dx, dy);
    if (better_frame(frame, best)) best = std::move(frame);
  }
}

/// The block of an entry that repeats the one before: one skip over every pixel.
SpanFrame unchanged_span_frame(std::uint64_t pixel_count) {
  // Rectangles, scroll and decode work keep their empty defaults, so the table row says that
  // nothing changed.
  SpanFrame frame;
  std::vector<std::uint8_t> stream;
  put_length(stream, SpanOpKind::Skip, pixel_count);
  Record<sf::Tag> head(sf::structure);
  head.set(sf::control_size, stream.size());
  if (!head.append_to(frame.data)) std::abort();
  frame.data.insert(frame.data.end(), stream.begin(), stream.end());
  frame.op_count = 1;
  return frame;
}

// Smallest box around all rectangles, or none for an empty list. (2,2)-(8,8) and (14,8)-(20,14)
// give (2,2)-(20,14).
std::optional<SpanRect> span_rects_bounds(std::span<const SpanRect> rects) {
  if (rects.empty()) return std::nullopt;
  SpanRect box = rects.front();
  for (const SpanRect& r : rects) {
    box.x0 = std::min(box.x0, r.x0), box.y0 = std::min(box.y0, r.y0);
    box.x1 = std::max(box.x1, r.x1), box.y1 = std::max(box.y1, r.y1);
  }
  return box;
}

}  // namespace

// Scales each channel to 5, 6 or 5 bits, rounding to the nearest step: red 128 gives (3968 + 127)
// / 255 = 16, where truncation would give 15. Alpha is ignored, and so are trailing bytes that do
// not fill a pixel.
std::vector<std::uint16_t> rgba_to_rgb565(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint16_t> out(rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
    out[i] = static_cast<std::uint16_t>((31 * r + 127) / 255 << 11 | (63 * g + 127) / 255 << 5 | (31 * b + 127) / 255);
  }
  return out;
}

}  // namespace span_detail

ImageResult<std::optional<CompiledResource>> encode_span_animation(std::span<const FrameView> source_frames,
                                                                   const CompiledResource& native, unsigned threads) {
  using namespace span_detail;
  namespace ah = krb::anim_header;
  namespace af = krb::anim_frame;
  const std::optional<CompiledResource> none;
  if (native.pixel_format != common::pixel_format::rgb565 || native.alpha_mode != common::alpha_mode::opaque ||
      native.frame_count == 0)
    return none;
  const auto header = RecordView<ah::Tag>::at(ah::structure, native.payload);
  assert(header && "a native animation payload starts with its header");
  if (!header || (header->get(ah::flags) & kRefusedFlags) != 0) return none;
  const std::uint16_t width = native.width, height = native.height;
  const std::size_t pixel_count = std::size_t{width} * height;
  // Later steps index the converted frames by pixel position, so each source frame must have
  // exactly width * height pixels.
  for (const FrameView& frame : source_frames)
    if (frame.rgba.size() != pixel_count * 4) return none;

  // Runs of identical frames, with the colours seen while there are at most 256 of them.
  std::set<std::uint16_t> colours;
  std::vector<std::pair<std::size_t, std::uint64_t>> runs;  // source frame, total ms
  std::vector<std::uint16_t> previous;
  for (std::size_t i = 0; i < source_frames.size(); ++i) {
    std::vector<std::uint16_t> current = rgba_to_rgb565(source_frames[i].rgba);
    for (const std::uint16_t c : current) {
      // Collecting stops once the set is one past the limit. That extra colour is what later marks
      // the animation as having too many for a palette.
      if (colours.size() > krb::anim_span_limit::max_palette_entries) break;
      colours.insert(c);
    }
    // A duration of 0 counts as 1 ms. Otherwise a run could total 0 and the split below would
    // produce no entry for it.
    const std::uint64_t ms = std::max<std::uint64_t>(source_frames[i].duration_ms, 1);
    // Frames are compared after conversion, so two that differ only in detail lost in RGB565 join
    // the same run.
    if (i > 0 && current == previous) {
      if (__builtin_add_overflow(runs.back().second, ms, &runs.back().second))
        return std::unexpected(ImageError{ImageError::AnimationLimit{native.source_path, "duration overflow"}});
    } else {
      runs.push_back({i, ms});
    }
    previous = std::move(current);
  }
  std::vector<SpanEntry> entries;
  for (const auto& [source, total] : runs) {
    // Cuts a run into full pieces and a remainder: 90000 ms becomes 65535 and 24465.
    for (std::uint64_t left = total; left > 0; left -= std::min(left, kMaxEntryMs))
      entries.push_back(SpanEntry{source, static_cast<std::uint16_t>(std::min(left, kMaxEntryMs))});
  }
  const std::uint64_t frame_count = header->get(ah::frame_count);
  // Entry j is paired with row j of the native table from here on, so the counts and then every
  // duration must agree.
  if (entries.size() != native.frame_count || entries.size() != frame_count) return none;
  auto table = native_frames(native, static_cast<std::uint32_t>(frame_count));
  if (!table) return none;
  for (std::size_t j = 0; j < entries.size(); ++j)
    if (entries[j].duration_ms != (*table)[j].duration_ms) return none;

  const bool with_palette = colours.size() <= krb::anim_span_limit::max_palette_entries;
  std::vector<std::int16_t> palette_index;
  if (with_palette) {
    // Indexed directly by the 16-bit colour value, with -1 for colours not in use. The set
    // iterates in ascending order, so the lowest colour gets index 0.
    palette_index.assign(65536, -1);
    std::int16_t next = 0;
    for (const std::uint16_t c : colours) palette_index[c] = next++;
  }
  const std::uint64_t pixel_cost = with_palette ? 1 : 2;

  // Sized before the threads start. Each item writes just its own slot and everything else it
  // shares is read-only, so no lock is needed and the thread count does not affect the result.
  std::vector<SpanFrame> frames(entries.size());
  for_each_item(entries.size(), work_threads(threads, entries.size()),
                                  [&](std::size_t j) {
    if (j > 0 && entries[j].source == entries[j - 1].source) {
      frames[j] = unchanged_span_frame(pixel_count);
      return;
    }
    const std::vector<std::uint16_t> current = rgba_to_rgb565(source_frames[entries[j].source].rgba);
    FrameContext ctx{current, (*table)[j].rects, width, height, with_palette ? &palette_index : nullptr,
                     index_bits(colours.size())};
    std::optional<SpanFrame> best;
    if (j == 0) {
      encode_span_frame(ctx, std::nullopt, 0, 0, pixel_cost, best);
    } else {
      const std::vector<std::uint16_t> before = rgba_to_rgb565(source_frames[entries[j - 1].source].rgba);
      encode_span_frame(ctx, Rgb565Frame(before), 0, 0, pixel_cost, best);
      // A scroll moves the whole picture while the planner is given only the listed rectangles, so
      // scrolling is tried just when the one rectangle covers the frame.
      if (ctx.rects.size() == 1 && ctx.rects[0] == SpanRect{0, 0, width, height})
        for (const ScrollOffset& o : find_scroll_candidates(before, current, width, height)) {
          const std::vector<std::uint16_t> moved = shift_reference_frame(before, width, height, o.dx, o.dy);
          encode_span_frame(ctx, Rgb565Frame(moved), o.dx, o.dy, pixel_cost, best);
        }
    }
    // There is a value here: the first window's frame is accepted whatever its size.
    frames[j] = std::move(*best);
  });

  const std::size_t palette_entries = with_palette ? colours.size() : 0;
  std::uint64_t total = ah::structure.size + std::uint64_t{af::structure.size} * frames.size() + 2 * palette_entries;
  for (const SpanFrame& f : frames) total += f.data.size();
  // Table offsets are 32 bits wide, and a payload of merely equal size is no gain either.
  if (total > UINT32_MAX || total >= native.payload.size()) return none;

  std::vector<std::uint8_t> payload;
  payload.reserve(static_cast<std::size_t>(total));
  Record<ah::Tag> head(ah::structure);
  head.set(ah::frame_count, frame_count)
      .set(ah::loop_count, header->get(ah::loop_count))
      .set(ah::flags, krb::anim_flag::spans)
      .set(ah::reserved, palette_entries)
      .set(ah::max_patch_raw, native.raw_size);
  if (!head.append_to(payload)) std::abort();
  // Blocks start after the header, the table and the palette, and offsets count from the start of
  // the payload. This must match the order in which the parts are appended below.
  std::uint64_t offset = ah::structure.size + std::uint64_t{af::structure.size} * frames.size() + 2 * palette_entries;
  std::uint64_t decode_work = 0;
  for (std::size_t j = 0; j < frames.size(); ++j) {
    const SpanRect box = span_rects_bounds(frames[j].rects).value_or(SpanRect{});
    Record<af::Tag> row(af::structure);
    row.set(af::duration_ms, entries[j].duration_ms)
        .set(af::x, box.x0)
        .set(af::y, box.y0)
        .set(af::w, box.x1 - box.x0)
        .set(af::h, box.y1 - box.y0)
        .set(af::reserved, frames[j].rects.size())
        .set(af::qoi_off, offset)
        .set(af::qoi_size, frames[j].data.size());
    if (!row.append_to(payload)) std::abort();
    offset += frames[j].data.size();
    decode_work += frames[j].decode_work;
  }
  // Written in the set's order, the same one that numbered the palette indexes, with the low byte
  // first.
  if (with_palette)
    for (const std::uint16_t c : colours) {
      payload.push_back(static_cast<std::uint8_t>(c));
      payload.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  for (const SpanFrame& f : frames) payload.insert(payload.end(), f.data.begin(), f.data.end());

  CompiledResource out = native;
  // The copy would otherwise carry the native resource's own alternatives along.
  out.alternatives.clear();
  // The hash has to be taken before the payload is moved away on the next line.
  out.content_hash = crc32(payload);
  out.payload = std::move(payload);
  out.decoded_pixels = decode_work;
  out.decode_dither = false;
  return std::optional<CompiledResource>(std::move(out));
}

}  // namespace kav
