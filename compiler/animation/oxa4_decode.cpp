// OXA4 decoding: every frame payload is bounds-checked, CRC-checked before it
// reaches the inflater, inflated to at most its raw size plus one byte, and
// applied to the one persistent frame buffer; after each frame the buffer is
// copied out as RGBA8. The whole animation is bounded from the header alone
// before any buffer is made. Any failure ends the decoding with its message.

#include "compiler/animation/oxa4_format.h"

#include <algorithm>

#include "compiler/codec/codec.h"
#include "compiler/support/hash.h"
#include "format/oxa.h"

namespace kav::oxa4_detail {
namespace {

namespace kind = oxa4::frame_kind;
namespace mode = oxa4::btc_mode;

// Four base-3 digits are packed into a joint-delta symbol, so the largest is 2*27 + 2*9 + 2*3 + 2
// = 80. A digit minus one is the change of one channel: -1, 0 or +1. Symbol 40 has every digit 1
// and so leaves the pixel as it was.
constexpr unsigned kLastDeltaSymbol = 80;

std::unexpected<std::string> decode_failure(std::string message) { return std::unexpected(std::move(message)); }

std::string frame_message(std::uint32_t frame, const char* what) {
  return "OXA4 frame " + std::to_string(frame) + " " + what;
}

/// What one frame's payload is applied to.
struct FrameBuffer {
  // The layout follows `pixel_format`: B, G, R, A bytes per pixel for bgra8888, two little-endian
  // bytes per pixel for RGB565, and for rgb565a8 the same colours followed by a plane of one alpha
  // byte per pixel. The buffer carries over between frames, so the delta kinds give the right
  // picture only when applied in file order.
  std::vector<std::uint8_t> bytes;
  BlockGrid grid;
  std::uint8_t pixel_format = 0;
  [[nodiscard]] std::size_t pixels() const { return std::size_t{grid.width} * grid.height; }
};

/// The changed blocks of a payload that opens with a change mask; a payload shorter than
/// the mask fails with `truncated`.
std::expected<std::vector<std::uint32_t>, std::string> masked_blocks(Bytes raw, const BlockGrid& grid,
                                                                     const char* truncated) {
  if (raw.size() < grid.mask_bytes) return decode_failure(truncated);
  return changed_blocks(raw, grid);
}

// ---- BGRA8888 kinds ------------------------------------------------------------

void apply_xor_planar(FrameBuffer& fb, Bytes raw) {
  // Byte j of pixel i lies at j * count + i, because the payload holds a whole plane per channel
  // while the buffer interleaves them. With 16 pixels, the green byte of pixel 3 is raw[19]. The
  // size is checked by apply_kind before the call.
  const std::size_t count = fb.pixels();
  for (std::size_t i = 0; i < count; ++i)
    for (unsigned j = 0; j < 4; ++j) fb.bytes[4 * i + j] ^= raw[j * count + i];
}

// Expects `raw` to be exactly as long as the buffer; visit_oxa4_frames refuses any other HSUB
// size, and any format but bgra8888, before inflating.
void apply_hsub(FrameBuffer& fb, Bytes raw) {
  std::copy(raw.begin(), raw.end(), fb.bytes.begin());
  const std::size_t row = std::size_t{fb.grid.width} * 4;
  for (std::size_t y = 0; y < fb.grid.height; ++y) {
    std::uint8_t* line = fb.bytes.data() + y * row;
    // Running left to right matters: line[o - 4] must already hold the restored value of the
    // previous pixel, not its difference. Each row starts afresh with its own first pixel stored
    // whole, and sums wrap modulo 256.
    for (std::size_t o = 4; o < row; ++o) line[o] = static_cast<std::uint8_t>(line[o] + line[o - 4]);
  }
}

// Handles the three tile kinds, which share a mask and 64 bytes per changed block but differ in
// byte order and in whether the value is XORed or added. The exact size test comes before the
// loops, so no index into `raw` below can pass its end.
std::expected<void, std::string> apply_tiles(FrameBuffer& fb, Bytes raw, std::uint8_t frame_kind) {
  const BlockGrid& g = fb.grid;
  auto masked = masked_blocks(raw, g, "OXA4 BGRA tile mask truncated");
  if (!masked) return std::unexpected(std::move(masked.error()));
  const std::vector<std::uint32_t>& blocks = *masked;
  const std::size_t k = blocks.size();
  if (raw.size() != g.mask_bytes + 64 * k) return decode_failure("OXA4 BGRA tile payload size mismatch");
  for (std::size_t c = 0; c < k; ++c) {
    for (unsigned p = 0; p < 16; ++p) {
      std::uint8_t* px = fb.bytes.data() + 4 * g.pixel(blocks[c], p);
      for (unsigned j = 0; j < 4; ++j) {
        if (frame_kind == kind::tile_xor_planar) {
          // The planes span all changed blocks together, not one block each. With k = 2, the green
          // byte (j = 1) of pixel 5 in the second block is 1 * 32 + 16 + 5 = 53 bytes after the
          // mask.
          px[j] ^= raw[g.mask_bytes + j * 16 * k + 16 * c + p];
          continue;
        }
        // Rows of 16 bytes per block: pixel p sits in row p / 4 at column p % 4.
        const std::uint8_t value = raw[g.mask_bytes + 64 * c + 16 * (p / 4) + 4 * (p % 4) + j];
        // Addition wraps modulo 256, so a stored 255 acts as a step of -1.
        px[j] = frame_kind == kind::tile_add ? static_cast<std::uint8_t>(px[j] + value) : px[j] ^ value;
      }
    }
  }
  return {};
}

/// The symbols of a joint-delta payload checked, and the escape count, before any pixel changes.
std::expected<std::size_t, std::string> count_escapes(Bytes symbols, const char* invalid) {
  std::size_t escapes = 0;
  for (const std::uint8_t s : symbols) {
    // The escape is tested first because its value lies above kLastDeltaSymbol and would otherwise
    // be refused as invalid.
    if (s == kJointDeltaEscape) ++escapes;
    else if (s > kLastDeltaSymbol) return decode_failure(invalid);
  }
  return escapes;
}

// Payload order is mask, 16 symbols per changed block, then four literal planes with one byte per
// escape. The literal size is known only once the escapes are counted, so the size is checked in
// two steps: first that the symbols fit, then that the total is exact.
std::expected<void, std::string> apply_joint_delta(FrameBuffer& fb, Bytes raw) {
  const BlockGrid& g = fb.grid;
  auto masked = masked_blocks(raw, g, "OXA4 joint delta mask truncated");
  if (!masked) return std::unexpected(std::move(masked.error()));
  const std::vector<std::uint32_t>& blocks = *masked;
  const std::size_t k = blocks.size();
  if (raw.size() < g.mask_bytes + 16 * k) return decode_failure("OXA4 joint delta symbols truncated");
  const Bytes symbols = raw.subspan(g.mask_bytes, 16 * k);
  auto escapes = count_escapes(symbols, "invalid OXA4 joint delta symbol");
  if (!escapes) return std::unexpected(std::move(escapes.error()));
  const std::size_t e = *escapes;
  if (raw.size() != g.mask_bytes + 16 * k + 4 * e) return decode_failure("OXA4 joint delta payload mismatch");
  const std::size_t literals = g.mask_bytes + 16 * k;
  std::size_t next = 0;
  for (std::size_t c = 0; c < k; ++c) {
    for (unsigned p = 0; p < 16; ++p) {
      std::uint8_t* px = fb.bytes.data() + 4 * g.pixel(blocks[c], p);
      const unsigned s = symbols[16 * c + p];
      if (s == kJointDeltaEscape) {
        // An escaped pixel is replaced, not adjusted. Its bytes are spread over four planes of `e`
        // bytes, and `next` is the escape's rank in symbol order. With e = 3, the red byte (j = 2)
        // of the second escape is literal 2 * 3 + 1 = 7.
        for (unsigned j = 0; j < 4; ++j) px[j] = raw[literals + j * e + next];
        ++next;
        continue;
      }
      // The most significant digit belongs to blue, the last to alpha. Symbol 65 splits into 2, 1,
      // 0, 2, which means blue +1, green unchanged, red -1, alpha +1; each channel wraps modulo
      // 256.
      const unsigned digits[4] = {s / 27, s / 9 % 3, s / 3 % 3, s % 3};
      for (unsigned j = 0; j < 4; ++j) px[j] = static_cast<std::uint8_t>(px[j] + digits[j] - 1);
    }
  }
  return {};
}

/// The block modes of a BTC payload for BGRA8888 (4-byte colours) or RGB565 (2-byte colours).
struct BtcLayout {
  unsigned colour_bytes;
  const char* modes_truncated;
  const char* invalid_mode;
  const char* truncated[4];  ///< solid, pal2, pal4, literal
  const char* trailing;
};

constexpr BtcLayout kBgraBtc{4,
                             "OXA4 BTC modes truncated",
                             "invalid OXA4 BTC block mode ",
                             {"OXA4 BTC solid truncated", "OXA4 BTC pal2 truncated", "OXA4 BTC pal4 truncated",
                              "OXA4 BTC literal truncated"},
                             "OXA4 BTC trailing bytes"};
constexpr BtcLayout kRgb565Btc{2,
                               "OXA4 RGB565 BTC modes truncated",
                               "invalid OXA4 RGB565 BTC mode ",
                               {"OXA4 RGB565 BTC solid truncated", "OXA4 RGB565 BTC pal2 truncated",
                                "OXA4 RGB565 BTC pal4 truncated", "OXA4 RGB565 BTC literal truncated"},
                               "OXA4 RGB565 BTC trailing bytes"};

using Colour = std::array<std::uint8_t, 4>;

// With two-byte colours the last two elements stay zero, so both formats can share one Colour
// type. The caller must have checked that `bytes` bytes exist at `at`.
Colour read_colour(Bytes raw, std::size_t at, unsigned bytes) {
  Colour c{};
  std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at), bytes, c.begin());
  return c;
}

/// The two inner colours of a four-colour block.
std::array<Colour, 4> four_colour_palette(const Colour& e0, const Colour& e1, bool rgb565) {
  // Bytes can be mixed on their own only when each is a whole channel. Division rounds down: ends
  // of 0 and 90 give inner colours 30 and 60. The order e0, near e0, near e1, e1 is the order of
  // the 2-bit indices.
  if (!rgb565) {
    Colour c1{}, c2{};
    for (unsigned j = 0; j < 4; ++j) {
      c1[j] = static_cast<std::uint8_t>((2 * e0[j] + e1[j]) / 3);
      c2[j] = static_cast<std::uint8_t>((e0[j] + 2 * e1[j]) / 3);
    }
    return {e0, c1, c2, e1};
  }
  const unsigned a = e0[0] | unsigned{e0[1]} << 8, b = e1[0] | unsigned{e1[1]} << 8;
  // Each RGB565 field is mixed separately, since averaging the packed value would carry bits from
  // one field into the next. The weights add up to 3, so a result cannot outgrow its field: (31 *
  // 2 + 31 * 1) / 3 = 31.
  const auto mix = [](unsigned x, unsigned y, unsigned wx, unsigned wy) {
    const unsigned r = ((x >> 11) * wx + (y >> 11) * wy) / 3;
    const unsigned g = (((x >> 5) & 63) * wx + ((y >> 5) & 63) * wy) / 3;
    const unsigned bl = ((x & 31) * wx + (y & 31) * wy) / 3;
    const unsigned v = r << 11 | g << 5 | bl;
    return Colour{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), 0, 0};
  };
  return {e0, mix(a, b, 2, 1), mix(a, b, 1, 2), e1};
}

// One mode byte per block comes first, then the data of the blocks that are not skipped, back to
// back in block order. Earlier blocks are already written when a later one fails, which is
// harmless to the output because the caller stops without showing that frame.
std::expected<void, std::string> apply_btc(FrameBuffer& fb, Bytes raw, const BtcLayout& layout) {
  const BlockGrid& g = fb.grid;
  const unsigned cb = layout.colour_bytes;
  if (raw.size() < g.blocks) return decode_failure(layout.modes_truncated);
  // Data bytes per block, indexed by mode - 1: one colour; two colours and 16 one-bit indices; two
  // colours and 16 two-bit indices; 16 colours. For BGRA that is 4, 10, 12 and 64 bytes, for
  // RGB565 2, 6, 8 and 32.
  const unsigned sizes[4] = {cb, 2 * cb + 2, 2 * cb + 4, 16 * cb};
  std::size_t at = g.blocks;
  for (std::uint32_t b = 0; b < g.blocks; ++b) {
    const unsigned m = raw[b];
    if (m == mode::skip) continue;
    if (m > mode::literal) return decode_failure(layout.invalid_mode + std::to_string(m));
    // The subtraction cannot wrap: `at` starts no further than the end of `raw` and moves on only
    // by sizes that passed this test.
    if (raw.size() - at < sizes[m - 1]) return decode_failure(layout.truncated[m - 1]);
    for (unsigned p = 0; p < 16; ++p) {
      Colour colour{};
      if (m == mode::solid) {
        colour = read_colour(raw, at, cb);
      } else if (m == mode::two_colour) {
        // Bit p, counted from the low end of a little-endian 16-bit word, picks the first or
        // second colour for pixel p. Index bytes 0x00, 0x80 select the second colour for pixel 15
        // alone.
        const unsigned bits = raw[at + 2 * cb] | unsigned{raw[at + 2 * cb + 1]} << 8;
        colour = read_colour(raw, at + ((bits >> p) & 1u) * cb, cb);
      } else if (m == mode::four_colour) {
        const std::uint32_t bits = raw[at + 2 * cb] | std::uint32_t{raw[at + 2 * cb + 1]} << 8 |
                                   std::uint32_t{raw[at + 2 * cb + 2]} << 16 | std::uint32_t{raw[at + 2 * cb + 3]} << 24;
        const auto palette = four_colour_palette(read_colour(raw, at, cb), read_colour(raw, at + cb, cb), cb == 2);
        // Pixel p uses bits 2p and 2p + 1. Index bytes 01 00 00 80 give pixel 0 index 1 and pixel
        // 15 index 2.
        colour = palette[(bits >> (2 * p)) & 3u];
      } else {
        colour = read_colour(raw, at + p * cb, cb);
      }
      std::copy_n(colour.begin(), cb, fb.bytes.begin() + static_cast<std::ptrdiff_t>(cb * g.pixel(b, p)));
    }
    at += sizes[m - 1];
  }
  // Leftover bytes are refused, so the modes must account for the whole payload.
  if (at != raw.size()) return decode_failure(layout.trailing);
  return {};
}

// ---- RGB565 kinds ----------------------------------------------------------------

std::expected<void, std::string> apply_rgb565_delta(FrameBuffer& fb, Bytes raw) {
  const BlockGrid& g = fb.grid;
  const bool alpha = fb.pixel_format == oxa4::pixel_format::rgb565a8;
  auto masked = masked_blocks(raw, g, "OXA4 RGB565 delta mask truncated");
  if (!masked) return std::unexpected(std::move(masked.error()));
  const std::vector<std::uint32_t>& blocks = *masked;
  const std::size_t k = blocks.size();
  if (raw.size() != g.mask_bytes + (alpha ? 48 : 32) * k) return decode_failure("OXA4 RGB565 delta size mismatch");
  // All low bytes come first, then all high bytes, then, for rgb565a8, all alpha bytes; each plane
  // holds 16 bytes per changed block. That makes 32 or 48 bytes per block in the size test above.
  const std::size_t low = g.mask_bytes, high = low + 16 * k, alphas = high + 16 * k;
  for (std::size_t c = 0; c < k; ++c) {
    for (unsigned p = 0; p < 16; ++p) {
      const std::size_t i = g.pixel(blocks[c], p);
      fb.bytes[2 * i] ^= raw[low + 16 * c + p];
      fb.bytes[2 * i + 1] ^= raw[high + 16 * c + p];
      // Colour is XORed, but alpha is added modulo 256: 0x80 plus 0x90 becomes 0x10. The alpha
      // plane starts after two colour bytes for every pixel.
      if (alpha) fb.bytes[2 * fb.pixels() + i] += raw[alphas + 16 * c + p];
    }
  }
  return {};
}

// Same layout as the BGRA joint delta, except that an escape takes two literal bytes (low, high),
// or three with alpha. The fourth digit of a symbol drives alpha and has no effect when the format
// has none.
std::expected<void, std::string> apply_rgb565_joint_delta(FrameBuffer& fb, Bytes raw) {
  const BlockGrid& g = fb.grid;
  const bool alpha = fb.pixel_format == oxa4::pixel_format::rgb565a8;
  auto masked = masked_blocks(raw, g, "OXA4 RGB565 joint delta mask truncated");
  if (!masked) return std::unexpected(std::move(masked.error()));
  const std::vector<std::uint32_t>& blocks = *masked;
  const std::size_t k = blocks.size();
  if (raw.size() < g.mask_bytes + 16 * k) return decode_failure("OXA4 RGB565 joint delta symbols truncated");
  const Bytes symbols = raw.subspan(g.mask_bytes, 16 * k);
  auto escapes = count_escapes(symbols, "invalid OXA4 RGB565 joint delta symbol");
  if (!escapes) return std::unexpected(std::move(escapes.error()));
  const std::size_t e = *escapes;
  if (raw.size() != g.mask_bytes + 16 * k + (alpha ? 3 : 2) * e) return decode_failure("OXA4 RGB565 joint delta size mismatch");
  const std::size_t literals = g.mask_bytes + 16 * k;
  std::size_t next = 0;
  for (std::size_t c = 0; c < k; ++c) {
    for (unsigned p = 0; p < 16; ++p) {
      const std::size_t i = g.pixel(blocks[c], p);
      std::uint8_t* a = alpha ? &fb.bytes[2 * fb.pixels() + i] : nullptr;
      const unsigned s = symbols[16 * c + p];
      if (s == kJointDeltaEscape) {
        fb.bytes[2 * i] = raw[literals + next];
        fb.bytes[2 * i + 1] = raw[literals + e + next];
        if (alpha) *a = raw[literals + 2 * e + next];
        ++next;
        continue;
      }
      // The fields must be unpacked before the steps are added, so that a wrap in one stays out of
      // its neighbours. From 0xF81F, symbol 0 lowers each field by one: red 31 to 30, green 0 to
      // 63, blue 31 to 30.
      const unsigned v = fb.bytes[2 * i] | unsigned{fb.bytes[2 * i + 1]} << 8;
      const unsigned r = ((v >> 11) + s / 27 + 31) % 32;           // + t0 - 1, wrapping
      const unsigned gr = (((v >> 5) & 63) + s / 9 % 3 + 63) % 64;  // + t1 - 1
      const unsigned b = ((v & 31) + s / 3 % 3 + 31) % 32;          // + t2 - 1
      const unsigned out = r << 11 | gr << 5 | b;
      fb.bytes[2 * i] = static_cast<std::uint8_t>(out);
      fb.bytes[2 * i + 1] = static_cast<std::uint8_t>(out >> 8);
      if (alpha) *a = static_cast<std::uint8_t>(*a + s % 3 - 1);
    }
  }
  return {};
}

// Dispatches on pixel format as well as kind, so a kind meant for the other format ends in the
// "unsupported" message. FULL and HSUB are not measured here, because visit_oxa4_frames has
// already matched their raw size to the buffer.
std::expected<void, std::string> apply_kind(FrameBuffer& fb, Bytes raw, std::uint8_t frame_kind) {
  if (frame_kind == kind::full) {
    std::copy(raw.begin(), raw.end(), fb.bytes.begin());
    return {};
  }
  if (fb.pixel_format == oxa4::pixel_format::bgra8888) {
    switch (frame_kind) {
      case kind::hsub: apply_hsub(fb, raw); return {};
      case kind::xor_:
        // The loop below indexes the buffer by the payload's length, so the two must be equal
        // first.
        if (raw.size() != fb.bytes.size()) return decode_failure("OXA4 XOR size mismatch");
        for (std::size_t o = 0; o < raw.size(); ++o) fb.bytes[o] ^= raw[o];
        return {};
      case kind::xor_planar:
        if (raw.size() != fb.bytes.size()) return decode_failure("OXA4 XOR_PLANAR size mismatch");
        apply_xor_planar(fb, raw);
        return {};
      case kind::tile_xor_planar:
      case kind::tile_xor:
      case kind::tile_add: return apply_tiles(fb, raw, frame_kind);
      case kind::joint_delta: return apply_joint_delta(fb, raw);
      case kind::btc: return apply_btc(fb, raw, kBgraBtc);
      default: return decode_failure("unsupported OXA4 BGRA mode " + std::to_string(frame_kind));
    }
  }
  switch (frame_kind) {
    case kind::rgb565_delta: return apply_rgb565_delta(fb, raw);
    case kind::rgb565_joint_delta: return apply_rgb565_joint_delta(fb, raw);
    case kind::rgb565_btc:
      // BTC blocks carry no alpha, so the kind is refused for rgb565a8.
      if (fb.pixel_format == oxa4::pixel_format::rgb565) return apply_btc(fb, raw, kRgb565Btc);
      break;
    default: break;
  }
  return decode_failure("unsupported OXA4 RGB565 mode " + std::to_string(frame_kind));
}

/// The frame buffer as RGBA8, written over `rgba` (width x height x 4 bytes).
void to_rgba(const FrameBuffer& fb, std::vector<std::uint8_t>& rgba) {
  const std::size_t count = fb.pixels();
  rgba.resize(count * 4);
  const std::uint8_t* in = fb.bytes.data();
  std::uint8_t* out = rgba.data();
  if (fb.pixel_format == oxa4::pixel_format::bgra8888) {
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
    return;
  }
  const bool alpha = fb.pixel_format == oxa4::pixel_format::rgb565a8;
  for (std::size_t i = 0; i < count; ++i, out += 4) {
    const unsigned v = in[2 * i] | unsigned{in[2 * i + 1]} << 8;
    const unsigned r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    // Repeating the top bits in the low ones stretches the field over the full byte range: 31
    // becomes 255 and 30 becomes 247, where a plain shift would stop at 248.
    out[0] = static_cast<std::uint8_t>(r5 << 3 | r5 >> 2);
    out[1] = static_cast<std::uint8_t>(g6 << 2 | g6 >> 4);
    out[2] = static_cast<std::uint8_t>(b5 << 3 | b5 >> 2);
    out[3] = alpha ? in[2 * count + i] : 255;
  }
}

}  // namespace

// Runs parse, cap, then a loop of check, inflate, apply, convert and visit for one frame at a
// time. The summary counts only the frames handed to `visit`, and a visitor that returns false
// ends the loop early with success.
std::expected<OxaContainerInfo, std::string> visit_oxa4_frames(Bytes file, const OxaFrameVisitor& visit) {
  auto parsed = parse_oxa4_header(file);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const Oxa4Header& h = *parsed;
  const std::uint64_t frame_rgba = std::uint64_t{h.width} * h.height * 4;
  // Dividing the cap, instead of multiplying by the frame count, keeps the comparison free of
  // overflow.
  if (h.frame_count > kMaxDecodedAnimationBytes / frame_rgba)
    return decode_failure("OXA4 import exceeds the " + std::to_string(kMaxDecodedAnimationBytes >> 20) +
                   " MiB decoded RGBA limit; split the animation or reduce its dimensions");
  FrameBuffer fb{std::vector<std::uint8_t>(h.frame_buffer_bytes), BlockGrid(h.width, h.height), h.pixel_format};
  // The largest legal payload is a joint delta in which every block changed and every pixel
  // escaped: the mask, one symbol per pixel and a full buffer of literals. For a 4 x 4 BGRA image
  // that is 1 + 16 + 64 = 81 bytes.
  const std::uint64_t largest_raw = std::uint64_t{h.frame_buffer_bytes} + fb.pixels() + fb.grid.mask_bytes;
  const bool durations = (h.flags & oxa4::flag::frame_durations) != 0;
  OxaContainerInfo info;
  info.kind = "oxa4";
  info.pixel_format = std::string(oxa4_pixel_format_name(h.pixel_format));
  info.default_interval_ms = h.default_interval_ms;
  info.width = h.width;
  info.height = h.height;
  std::vector<std::uint8_t> rgba;  // the working frame
  for (std::uint32_t i = 0; i < h.frame_count; ++i) {
    const Oxa4IndexEntry e = read_oxa4_index_entry(file, i);
    // The offset is compared with the file size first, so the subtraction after it cannot wrap;
    // adding offset and size instead could overflow.
    if (e.payload_offset < h.data_offset || e.payload_offset > h.file_size ||
        e.stored_size > h.file_size - e.payload_offset)
      return decode_failure(frame_message(i, "payload out of bounds"));
    // HSUB and FULL copy the payload straight into the buffer, so their size must be settled here,
    // before apply_kind.
    if (e.kind == kind::hsub && (h.pixel_format != oxa4::pixel_format::bgra8888 || e.raw_size != h.frame_buffer_bytes))
      return decode_failure(frame_message(i, "HSUB format or size mismatch"));
    if (e.kind == kind::full && e.raw_size != h.frame_buffer_bytes) return decode_failure(frame_message(i, "FULL size mismatch"));
    if (e.raw_size > largest_raw)
      return decode_failure(frame_message(i, "decoded size exceeds ") + std::to_string(largest_raw) + " bytes");
    const Bytes stored = file.subspan(e.payload_offset, e.stored_size);
    if (crc32(stored) != e.payload_crc) return decode_failure(frame_message(i, "payload CRC mismatch"));
    // The extra byte lets a stream that inflates past its declared size show up as too long in the
    // next test, instead of being cut to a length that looks right.
    auto raw = zlib_inflate_bounded(stored, std::size_t{e.raw_size} + 1);
    if (!raw) return decode_failure("OXA4 zlib inflate failed: " + raw.error());
    if (raw->size() > e.raw_size) return decode_failure("OXA4 inflated size exceeds " + std::to_string(e.raw_size) + " bytes");
    if (raw->size() < e.raw_size)
      return decode_failure("OXA4 inflated size mismatch: got " + std::to_string(raw->size()) + ", expected " +
                     std::to_string(e.raw_size));
    if (auto applied = apply_kind(fb, *raw, e.kind); !applied) return std::unexpected(std::move(applied.error()));
    // An entry's duration counts only when the header flag is set; zero in an entry stands for the
    // default interval.
    const std::uint64_t duration = durations && e.duration_ms != 0 ? e.duration_ms : h.default_interval_ms;
    to_rgba(fb, rgba);
    // The frame is counted before the visitor runs, so the one on which it stops is included in
    // the summary.
    ++info.frame_count;
    info.total_duration_ms += duration;
    // `rgba` is a single working buffer that the next frame overwrites.
    if (!visit(VisitedFrame{rgba, duration, h.width, h.height, false})) break;
  }
  return info;
}

}  // namespace kav::oxa4_detail
