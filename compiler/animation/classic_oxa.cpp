// Classic OXA and OXB files: the container check, the frame check, and the
// decoding of visual frames into RGBA8. Every offset and size read from the
// file is computed in 64 bits and checked against the file before use; the
// decoded animation is held within kMaxDecodedAnimationBytes (the same cap as
// OXA4 files), checked before each frame is decoded. Frames are decoded one at
// a time into one working frame, and table entries that name the record just
// decoded show it again without decoding it again.

#include "compiler/animation/classic_oxa.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "format/oxa.h"

namespace kav::classic {
namespace {

namespace hdr = classic_oxa::header;
namespace entry = classic_oxa::frame_entry;
namespace fh = classic_oxa::frame_header;

// Reads a container in stages: the header parser slices the file into records, the frame parser
// turns each visual record into a checked layout, and the frame decoder expands its blocks band by
// band into RGBA8. Records, palettes and block data are slices of the input, so the file bytes
// must stay alive while they are used. Summarizing stops after the layout checks, while visiting
// goes on to decode and hands frames to the visitor in table order. The decoding code relies on
// the parsers' checks for its offsets and non-zero dimensions, so a layout must come from them.
constexpr std::uint8_t kRecordMarker = 0x5A;
constexpr std::uint64_t kDurationMs = classic_oxa::limit::frame_duration_ms;

std::unexpected<std::string> classic_failure(std::string message) { return std::unexpected(std::move(message)); }

std::string hex32(std::uint32_t value) {
  // Eight digits and the terminator fill the buffer exactly.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

bool has_classic_magic(Bytes file) {
  // The size test comes first: it protects the byte reads here and lets the header parser use its
  // record view without a further check.
  return file.size() >= hdr::structure.size && file[0] == 0x89 && file[1] == 'O' && file[2] == 'X' &&
         (file[3] == 'A' || file[3] == 'B');
}

std::string decode_cap_message() {
  return "Classic OXA import exceeds the " + std::to_string(kMaxDecodedAnimationBytes >> 20) +
         " MiB decoded RGBA limit; split the animation or reduce its dimensions";
}

/// The pixel format name of a bit depth.
std::string pixel_format_name(std::uint8_t bit_depth) {
  // Every depth other than rgb565 is named palette8, which holds because parse_classic_oxa_frame
  // refuses all depths but those two.
  return bit_depth == classic_oxa::bit_depth::rgb565 ? "rgb565" : "palette8";
}

// What must stay the same across visual frames. The block height is not part of it, so frames may
// be split into bands differently.
struct Geometry {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bit_depth = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry geometry_of(const ClassicOxaFrame& frame) { return {frame.width, frame.height, frame.bit_depth}; }

/// The checked layout of every frame: the visual frames in order, or the first failure.
std::expected<std::vector<ClassicOxaFrame>, std::string> checked_visual_frames(const ClassicOxaHeader& header) {
  std::vector<ClassicOxaFrame> visual;
  for (const Bytes frame : header.frames) {
    auto parsed = parse_classic_oxa_frame(frame);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (std::holds_alternative<SkippedFrame>(*parsed)) continue;
    ClassicOxaFrame& layout = std::get<ClassicOxaFrame>(*parsed);
    // Each frame is compared with the first visual one, so skipped records have no influence on
    // the geometry.
    if (!visual.empty() && geometry_of(layout) != geometry_of(visual.front()))
      return classic_failure("Classic OXA frame geometry changed mid-stream");
    visual.push_back(std::move(layout));
  }
  // Callers use front() on the result without a test, so an empty list must never be returned as
  // success.
  if (visual.empty()) return classic_failure("Classic OXA contains no visual frames");
  return visual;
}

// The frame count is the caller's: summarize_classic passes the full number, while visit_classic
// starts from 0 and adds each frame as it is shown.
OxaContainerInfo summary_of(const std::string& kind, const ClassicOxaFrame& first, std::uint64_t frames) {
  OxaContainerInfo info;
  info.kind = kind;
  info.pixel_format = pixel_format_name(first.bit_depth);
  info.frame_count = static_cast<std::uint32_t>(frames);
  info.total_duration_ms = kDurationMs * frames;
  info.default_interval_ms = static_cast<std::uint32_t>(kDurationMs);
  info.width = first.width;
  info.height = first.height;
  return info;
}

/// The 256 colours of a frame's palette as RGBA8.
std::array<std::array<std::uint8_t, 4>, 256> rgba_palette(Bytes palette) {
  std::array<std::array<std::uint8_t, 4>, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Entries are stored blue, green, red, and the fourth byte is not read. The bytes 1, 0, 0
    // therefore become the opaque colour 0, 0, 1, 255, while 0, 0, 0 becomes transparent.
    const std::uint8_t b = palette[i * 4], g = palette[i * 4 + 1], r = palette[i * 4 + 2];
    // Black with nothing in its first three bytes is the transparent entry.
    colours[i] = (r | g | b) == 0 ? std::array<std::uint8_t, 4>{0, 0, 0, 0}
                                  : std::array<std::uint8_t, 4>{r, g, b, 255};
  }
  return colours;
}

// Picks the decoder for a block's encoding byte. The capacity is the size of a full band even for
// a shorter last band, and `keep` is the part of it that lies inside the picture.
std::expected<std::vector<std::uint8_t>, std::string> decode_block(std::uint8_t encoding, Bytes payload,
                                                                   const ClassicOxaFrame& frame,
                                                                   std::uint64_t capacity, std::uint64_t keep) {
  namespace enc = classic_oxa::block_encoding;
  switch (encoding) {
    case enc::rle: return decode_classic_rle_block(payload, capacity, keep);
    case enc::huffman_rle: return decode_classic_huffman_rle_block(payload, capacity, keep);
    case enc::jpeg:
      // JPEG blocks decode to two-byte RGB565 pixels, which could not serve as palette indices.
      if (frame.bit_depth != classic_oxa::bit_depth::rgb565) return classic_failure("OXA JPEG block requires 24-bit frame");
      return decode_classic_jpeg_block(payload, frame.width, frame.block_height, keep);
    case enc::huffman: return decode_classic_huffman_block(payload, capacity, keep);
    case enc::heatshrink: return decode_classic_heatshrink_block(payload, capacity, keep);
    case enc::raw:
      // The size is held against the full band, not against `keep`, so a last band may carry rows
      // below the picture; they are cut off here.
      if (payload.size() > capacity) return classic_failure("OXA RAW block exceeds expected size");
      return std::vector<std::uint8_t>(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(
                                                                              std::min<std::uint64_t>(payload.size(), keep)));
    default: {
      char text[3];
      std::snprintf(text, sizeof text, "%02x", encoding);
      return classic_failure("unknown Classic OXA block encoding 0x" + std::string(text));
    }
  }
}

/// One visual frame as RGBA8, written over `rgba` (the caller checked its size against the cap).
std::expected<void, std::string> decode_visual_frame(const ClassicOxaFrame& frame, std::vector<std::uint8_t>& rgba) {
  const std::size_t width = frame.width;
  const std::size_t height = frame.height;
  const std::size_t band = frame.block_height;
  const bool palette = frame.bit_depth == classic_oxa::bit_depth::palette8;
  const std::size_t pixel_bytes = palette ? 1 : 2;
  // For a 3 x 10 RGB565 frame with bands of 4 rows the capacity is 3 * 4 * 2 = 24 bytes. The third
  // band shows only 2 rows, so its `keep` is 12.
  const std::uint64_t capacity = std::uint64_t{width} * band * pixel_bytes;
  std::array<std::array<std::uint8_t, 4>, 256> colours{};
  if (palette) colours = rgba_palette(frame.palette);
  // Old pixels need no clearing: the parser made the block count cover the full height, so a
  // successful decode writes every pixel. After a failure the buffer may hold a mix of old and new
  // rows.
  rgba.resize(width * height * 4);
  std::size_t at = frame.data_start;
  for (std::size_t k = 0; k < frame.block_lengths.size(); ++k) {
    // The parser has checked that the lengths, added up from data_start, stay inside the record,
    // so these slices are in range.
    const Bytes block = frame.bytes.subspan(at, frame.block_lengths[k]);
    at += frame.block_lengths[k];
    if (block.empty()) return classic_failure("empty Classic OXA block");
    const std::size_t first_row = k * band;
    // The block count is the height divided by the band height, rounded up, so first_row is always
    // below the height and the subtraction cannot wrap.
    const std::size_t rows = std::min(height - first_row, band);
    // The first byte of a block is its encoding and the rest is the payload, so a block of one
    // byte has an empty payload.
    auto content = decode_block(block[0], block.subspan(1), frame, capacity, std::uint64_t{rows} * width * pixel_bytes);
    if (!content) return std::unexpected(std::move(content.error()));
    // Bytes the block did not produce read as zero: black, or palette entry 0.
    const auto byte_at = [&](std::size_t i) -> std::uint8_t { return i < content->size() ? (*content)[i] : 0; };
    for (std::size_t r = 0; r < rows; ++r) {
      std::uint8_t* out = rgba.data() + (first_row + r) * width * 4;
      for (std::size_t x = 0; x < width; ++x, out += 4) {
        if (palette) {
          const auto& colour = colours[byte_at(r * width + x)];
          std::copy(colour.begin(), colour.end(), out);
          continue;
        }
        const std::size_t i = (r * width + x) * 2;
        // The low byte comes first, matching the order in which the JPEG decoder writes its
        // pixels.
        const unsigned v = byte_at(i) | unsigned{byte_at(i + 1)} << 8;
        const unsigned r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        // Repeating the top bits in the low ones stretches the value over the full range: 31 gives
        // 248 + 7 = 255, and 16 gives 128 + 4 = 132. A plain shift would leave white at 248.
        out[0] = static_cast<std::uint8_t>(r5 << 3 | r5 >> 2);
        out[1] = static_cast<std::uint8_t>(g6 << 2 | g6 >> 4);
        out[2] = static_cast<std::uint8_t>(b5 << 3 | b5 >> 2);
        out[3] = 255;
      }
    }
  }
  return {};
}

}  // namespace

// Each returned frame is a slice that begins at the record's tag, after the two marker bytes.
// Nothing inside the record is examined yet; that is left to parse_classic_oxa_frame.
std::expected<ClassicOxaHeader, std::string> parse_classic_oxa_header(Bytes file) {
  if (!has_classic_magic(file)) return classic_failure("invalid Classic OXA/OXB magic");
  const auto head = *RecordView<hdr::Tag>::at(hdr::structure, file);
  // The count is taken as signed, so 0xFFFFFFFF reads as -1 and is refused.
  const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(head.get(hdr::frame_count)));
  if (count <= 0) return classic_failure("Classic OXA has non-positive frame count");
  const std::uint64_t length = file.size();
  const std::uint64_t table_length = head.get(hdr::table_length);
  // The magic check guarantees a full header, so the subtraction cannot wrap.
  if (table_length > length - hdr::structure.size)
    return classic_failure("Classic OXA table length " + std::to_string(table_length) + " exceeds file size " +
                   std::to_string(length));
  const std::uint64_t table_end = hdr::structure.size + std::uint64_t{entry::structure.size} * std::uint64_t(count);
  // This must pass before the loop: it puts every table row inside the file, and it bounds the
  // reservation below by what the file can really hold.
  if (table_end > length) return classic_failure("Classic OXA frame table extends past EOF");
  // The checksum is a plain byte sum modulo 2^32 over the table_length bytes after the header. The
  // frame table's end is worked out from the frame count instead, so the two ranges need not be
  // equal.
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : file.subspan(hdr::structure.size, static_cast<std::size_t>(table_length))) sum += byte;
  const auto stored = static_cast<std::uint32_t>(head.get(hdr::checksum));
  if (sum != stored)
    return classic_failure("Classic OXA checksum mismatch: expected 0x" + hex32(stored) + ", got 0x" + hex32(sum));
  ClassicOxaHeader header;
  header.kind = file[3] == 'A' ? "oxa" : "oxb";
  header.frames.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const auto row = *RecordView<entry::Tag>::at(entry::structure, file,
                                                   hdr::structure.size + std::size_t{entry::structure.size} * i);
    const std::uint64_t size = row.get(entry::size);
    // Offsets count from the end of the frame table, not from the start of the file.
    const std::uint64_t start = table_end + row.get(entry::offset);
    const std::string index = std::to_string(i);
    if (size < classic_oxa::limit::min_record_bytes)
      return classic_failure("Classic OXA frame " + index + " size " + std::to_string(size) + " too small");
    // The start is tested first so that length - start cannot wrap. In a file of 100 bytes, a
    // record at 90 may have 10 bytes but not 11.
    if (start > length || size > length - start) return classic_failure("Classic OXA frame " + index + " extends past EOF");
    if (file[start] != kRecordMarker || file[start + 1] != kRecordMarker)
      return classic_failure("Classic OXA frame " + index + " has bad 0x5A5A magic");
    const std::size_t marker = classic_oxa::limit::record_marker_bytes;
    // Table entries with equal offset and size give slices with the same address and length, which
    // is how visit_classic recognizes a repeated record.
    header.frames.push_back(file.subspan(static_cast<std::size_t>(start) + marker, static_cast<std::size_t>(size) - marker));
  }
  return header;
}

// Offsets in the result count from the tag, the first byte of the slice. A "_C" record is accepted
// on its tag alone and the rest of it is not checked.
std::expected<std::variant<ClassicOxaFrame, SkippedFrame>, std::string> parse_classic_oxa_frame(Bytes frame) {
  if (frame.size() < 2) return classic_failure("Classic OXA frame payload truncated");
  if (frame[0] == '_' && frame[1] == 'C') return SkippedFrame{};
  if (frame[0] != '_' || frame[1] != 'S') return classic_failure("Classic OXA frame missing _S/_C tag");
  const auto head = RecordView<fh::Tag>::at(fh::structure, frame);
  if (!head) return classic_failure("Classic OXA _S subheader truncated");
  ClassicOxaFrame layout;
  layout.bytes = frame;
  layout.bit_depth = static_cast<std::uint8_t>(head->get(fh::bit_depth));
  if (layout.bit_depth != classic_oxa::bit_depth::palette8 && layout.bit_depth != classic_oxa::bit_depth::rgb565)
    return classic_failure("unsupported Classic OXA bit depth " + std::to_string(layout.bit_depth) + " (expected 8 or 24)");
  layout.width = static_cast<std::uint16_t>(head->get(fh::width));
  layout.height = static_cast<std::uint16_t>(head->get(fh::height));
  layout.block_height = static_cast<std::uint16_t>(head->get(fh::block_height));
  if (layout.width == 0 || layout.height == 0 || layout.block_height == 0)
    return classic_failure("Classic OXA frame has zero dimension or block height");
  const std::uint64_t blocks = head->get(fh::block_count);
  // Division rounded up: height 10 with bands of 4 gives 13 / 4 = 3 blocks, and height 8 gives 11
  // / 4 = 2.
  const std::uint64_t expected = (std::uint64_t{layout.height} + layout.block_height - 1) / layout.block_height;
  if (blocks != expected)
    return classic_failure("Classic OXA frame blocks mismatch: " + std::to_string(blocks) + " vs expected " +
                   std::to_string(expected));
  // The subheader is followed by one 4-byte length per block, then the palette if there is one,
  // then the block data.
  std::uint64_t data_start = fh::structure.size + 4 * blocks;
  const bool palette = layout.bit_depth == classic_oxa::bit_depth::palette8;
  if (palette) data_start += classic_oxa::limit::palette_bytes;
  // This check covers the length table and the palette, so the reads below need no test of their
  // own.
  if (frame.size() < data_start) return classic_failure("Classic OXA frame header exceeds payload");
  if (palette)
    layout.palette = frame.subspan(static_cast<std::size_t>(data_start) - classic_oxa::limit::palette_bytes,
                                   classic_oxa::limit::palette_bytes);
  layout.data_start = static_cast<std::size_t>(data_start);
  layout.block_lengths.reserve(static_cast<std::size_t>(blocks));
  std::uint64_t end = data_start;
  for (std::uint64_t i = 0; i < blocks; ++i) {
    const std::size_t at = fh::structure.size + static_cast<std::size_t>(4 * i);
    const std::uint32_t length = frame[at] | std::uint32_t{frame[at + 1]} << 8 | std::uint32_t{frame[at + 2]} << 16 |
                                 std::uint32_t{frame[at + 3]} << 24;
    // The running end is 64 bits wide and is tested after each addition, so large lengths cannot
    // wrap past the check. Bytes left over after the last block are accepted.
    end += length;
    if (length == 0 || end > frame.size())
      return classic_failure("Classic OXA block " + std::to_string(i) + " length " + std::to_string(length) + " out of bounds");
    layout.block_lengths.push_back(length);
  }
  return layout;
}

// No block is decoded here, so a file with damaged block contents can still be summarized and then
// fail in visit_classic.
std::expected<OxaContainerInfo, std::string> summarize_classic(Bytes file) {
  auto header = parse_classic_oxa_header(file);
  if (!header) return std::unexpected(std::move(header.error()));
  auto visual = checked_visual_frames(*header);
  if (!visual) return std::unexpected(std::move(visual.error()));
  return summary_of(header->kind, visual->front(), visual->size());
}

// Frames reach the visitor as they are decoded, so it may already have seen some when a later
// record fails. A failure in the early pass over all frames is not returned there; the loop meets
// the same record in its turn and reports it.
std::expected<OxaContainerInfo, std::string> visit_classic(Bytes file, const OxaFrameVisitor& visit) {
  auto header = parse_classic_oxa_header(file);
  if (!header) return std::unexpected(std::move(header.error()));
  // When every frame passes its checks the whole size is known at once and an
  // animation past the cap is refused before anything is decoded.
  if (auto visual = checked_visual_frames(*header); visual) {
    const ClassicOxaFrame& first = visual->front();
    const std::uint64_t frame_bytes = std::uint64_t{first.width} * first.height * 4;
    // Dividing the cap avoids overflow in a product of frame count and size. The divisor is not
    // zero, because the parser refuses zero dimensions.
    if (visual->size() > kMaxDecodedAnimationBytes / frame_bytes) return classic_failure(decode_cap_message());
  }
  std::optional<OxaContainerInfo> info;
  std::optional<Geometry> geometry;
  std::uint64_t decoded = 0;
  std::vector<std::uint8_t> rgba;  // the working frame
  Bytes decoded_record;            // the record the working frame holds
  for (const Bytes frame : header->frames) {
    auto parsed = parse_classic_oxa_frame(frame);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (std::holds_alternative<SkippedFrame>(*parsed)) continue;
    const ClassicOxaFrame& layout = std::get<ClassicOxaFrame>(*parsed);
    // This check is still needed after the early pass, whose own geometry failure is not returned.
    if (geometry && *geometry != geometry_of(layout)) return classic_failure("Classic OXA frame geometry changed mid-stream");
    geometry = geometry_of(layout);
    // Every shown frame counts against the cap, whether or not its record is decoded again.
    const std::uint64_t frame_bytes = std::uint64_t{layout.width} * layout.height * 4;
    // decoded never exceeds the cap, so the subtraction cannot wrap.
    if (frame_bytes > kMaxDecodedAnimationBytes - decoded) return classic_failure(decode_cap_message());
    decoded += frame_bytes;
    // Entries that name the record just decoded show the same pixels (a "_C" entry between
    // them changes nothing on screen).
    const bool repeat = frame.data() == decoded_record.data() && frame.size() == decoded_record.size();
    // Records are matched by address and length, not by content, so an identical copy elsewhere in
    // the file is decoded again. The first visual frame cannot match, as decoded_record is still
    // empty then.
    if (!repeat) {
      if (auto made = decode_visual_frame(layout, rgba); !made) return std::unexpected(std::move(made.error()));
      // Set only after a successful decode, so that it always names the record whose pixels are in
      // rgba.
      decoded_record = frame;
    }
    if (!info) info = summary_of(header->kind, layout, 0);
    ++info->frame_count;
    info->total_duration_ms += kDurationMs;
    // The counts are raised before the call, so a frame on which the visitor stops is included in
    // the returned summary. The working frame is overwritten by the next decode and is gone after
    // the return.
    if (!visit(VisitedFrame{rgba, kDurationMs, layout.width, layout.height, repeat})) break;
  }
  // Reached when every record was skipped, the case in which the early pass also finds no visual
  // frame.
  if (!info) return classic_failure("Classic OXA contains no visual frames");
  return *info;
}

}  // namespace kav::classic
