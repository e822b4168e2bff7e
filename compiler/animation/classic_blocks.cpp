// The Classic block codings that are the format's own: run-length pairs, a
// prefix code with its dictionary, and Heatshrink (a published LZSS variant
// with a 256-byte window and 4-bit counts). JPEG blocks are in classic_jpeg.cpp.
// Short results are not failures: the frame decoder reads missing bytes as zero.

#include "compiler/animation/classic_oxa.h"

#include <algorithm>
#include <array>

namespace kav::classic {
namespace {

// Decodes one band's payload into bytes for the run-length, prefix-code and window codings. Each
// public decoder takes `capacity`, the most bytes the band may produce, and `keep`, how many
// leading bytes are stored; running past the capacity is an error even where the bytes would have
// been dropped. Both Huffman decoders go through huffman_symbols, which builds a code tree and
// walks the bitstream over it, and the combined coding then passes those symbols to the same
// expand_pairs that serves plain run-length blocks.
constexpr std::size_t kInitialReserve = 65536;

/// Counts every produced byte against the capacity and stores the first `keep`.
class BlockOutput {
 public:
  BlockOutput(std::uint64_t capacity, std::uint64_t keep) : capacity_(capacity), keep_(keep) {
    // The reservation stops at kInitialReserve so that a large capacity costs no memory up front;
    // the vector grows if more bytes arrive.
    bytes_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({capacity, keep, kInitialReserve})));
  }
  [[nodiscard]] std::uint64_t produced() const { return produced_; }
  // This must not wrap, so callers keep produced_ at or below capacity_; put and put_run do not
  // check it themselves.
  [[nodiscard]] std::uint64_t room() const { return capacity_ - produced_; }
  void put(std::uint8_t value) {
    if (produced_ < keep_) bytes_.push_back(value);
    ++produced_;
  }
  void put_run(std::uint8_t value, std::uint64_t count) {
    // The comparison has to come first, because keep_ - produced_ would wrap once more bytes are
    // counted than kept. With keep 3 and two runs of 200, the first stores 3 bytes, the second
    // stores none, and produced_ reaches 400.
    if (produced_ < keep_) bytes_.insert(bytes_.end(), static_cast<std::size_t>(std::min(count, keep_ - produced_)), value);
    produced_ += count;
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t produced_ = 0;
  std::uint64_t capacity_;
  std::uint64_t keep_;
};

std::unexpected<std::string> block_failure(const char* message) { return std::unexpected(std::string(message)); }

/// Bits read from the most significant bit of each byte down.
class BitReader {
 public:
  BitReader(Bytes bytes, std::uint64_t bit_count) : bytes_(bytes), bit_count_(bit_count) {}
  [[nodiscard]] std::uint64_t left() const { return bit_count_ - position_; }
  // There is no bounds check here, so callers must test left() first.
  unsigned bit() {
    const unsigned value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
    ++position_;
    return value;
  }
  // The first bit read becomes the highest bit of the result: 1, 0, 1 gives 5.
  unsigned bits(unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }

 private:
  Bytes bytes_;
  std::uint64_t bit_count_;
  std::uint64_t position_ = 0;
};

/// The decoded form of a Huffman block: its symbols, or, for a one-entry
/// dictionary without a bitstream, one symbol repeated up to the capacity.
struct HuffmanSymbols {
  std::vector<std::uint8_t> symbols;
  std::optional<std::uint8_t> repeated;
};

constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

// Children are indices into the node vector, so the links stay valid when the vector reallocates.
struct CodeNode {
  std::array<std::uint32_t, 2> child{kNoNode, kNoNode};
  bool leaf = false;
  std::uint8_t symbol = 0;
};

// Each code becomes a path from the root at index 0 to a leaf. Byte 0 of the dictionary is the
// padding count, which huffman_symbols reads, so entries start at 1. With at most 256 entries of
// at most 64 bits, the tree never exceeds 16385 nodes.
std::expected<std::vector<CodeNode>, std::string> build_code_tree(Bytes dictionary) {
  std::vector<CodeNode> nodes(1);
  std::size_t at = 1;
  unsigned entries = 0;
  while (at < dictionary.size()) {
    if (dictionary.size() - at < 2 || entries == 256) return block_failure("invalid OXA Huffman dictionary entry");
    const std::uint8_t symbol = dictionary[at];
    const unsigned length = dictionary[at + 1];
    at += 2;
    if (length == 0 || length > 64) return block_failure("invalid OXA Huffman code length");
    // Codes fill whole bytes, high byte first, with the code in the low bits: a 9-bit code takes 2
    // bytes, and the 7 bits above it are ignored.
    const std::size_t code_bytes = (length + 7) / 8;
    if (dictionary.size() - at < code_bytes) return block_failure("truncated OXA Huffman dictionary code");
    std::uint64_t code = 0;
    for (std::size_t i = 0; i < code_bytes; ++i) code = code << 8 | dictionary[at + i];
    at += code_bytes;
    std::uint32_t node = 0;
    for (unsigned bit = length; bit-- > 0;) {
      if (nodes[node].leaf) return block_failure("OXA Huffman code extends leaf");
      const unsigned branch = static_cast<unsigned>(code >> bit) & 1u;
      if (nodes[node].child[branch] == kNoNode) {
        // The new node's index is the size before it is appended. No reference to a node may be
        // held across emplace_back, which can move them all.
        nodes[node].child[branch] = static_cast<std::uint32_t>(nodes.size());
        nodes.emplace_back();
      }
      node = nodes[node].child[branch];
    }
    // A node created for this entry passes, so this fails only when the whole path existed
    // already. Together with the leaf check above, it ensures that leaves have no children and
    // decoding is unambiguous.
    if (nodes[node].leaf || nodes[node].child[0] != kNoNode || nodes[node].child[1] != kNoNode)
      return block_failure("duplicate or prefix OXA Huffman code");
    nodes[node].leaf = true;
    nodes[node].symbol = symbol;
    ++entries;
  }
  return nodes;
}

// When the bitstream is empty the code tree is not built; unless the dictionary has the one-entry
// shape, the result is then empty rather than an error.
std::expected<HuffmanSymbols, std::string> huffman_symbols(Bytes payload, std::uint64_t capacity) {
  if (payload.size() < 3) return block_failure("OXA Huffman block too short");
  const std::size_t dictionary_length = payload[0] | std::size_t{payload[1]} << 8;
  if (payload.size() < dictionary_length + 2) return block_failure("OXA Huffman block shorter than dictionary");
  const Bytes dictionary = payload.subspan(2, dictionary_length);
  const Bytes stream = payload.subspan(2 + dictionary_length);
  if (stream.empty()) {
    // A dictionary of exactly one entry and no bitstream: that symbol throughout.
    HuffmanSymbols out;
    // For the dictionary 0, 0x41, 1, 0x00 the length is 4 = 3 + (1 + 7) / 8, so 0x41 is repeated.
    if (dictionary_length >= 3 && dictionary[2] <= 64 &&
        dictionary_length == 3 + (std::size_t{dictionary[2]} + 7) / 8)
      out.repeated = dictionary[1];
    return out;
  }
  if (dictionary_length == 0) return block_failure("OXA Huffman dictionary is empty");
  auto tree = build_code_tree(dictionary);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const unsigned padding = dictionary[0];
  std::uint64_t stream_bits = 0;
  if (__builtin_mul_overflow(std::uint64_t{stream.size()}, 8u, &stream_bits))
    return block_failure("OXA Huffman bitstream overflow");
  // Padding counts the unused bits at the end of the last byte. At least one real bit must remain,
  // so the loop below runs at least once.
  if (padding > 7 || padding >= stream_bits) return block_failure("invalid OXA Huffman padding bits");
  const std::uint64_t total = stream_bits - padding;
  BitReader bits(stream, total);
  HuffmanSymbols out;
  out.symbols.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({capacity, total, kInitialReserve})));
  std::uint32_t node = 0;
  while (bits.left() > 0) {
    const std::uint32_t next = (*tree)[node].child[bits.bit()];
    if (next == kNoNode) return block_failure("invalid OXA Huffman path");
    node = next;
    if (!(*tree)[node].leaf) continue;
    if (out.symbols.size() >= capacity) return block_failure("OXA Huffman output exceeds block capacity");
    out.symbols.push_back((*tree)[node].symbol);
    // After the last bit the node stays on its leaf, which lets the check after the loop tell a
    // finished symbol from a cut one.
    if (bits.left() > 0) node = 0;
  }
  if (!(*tree)[node].leaf) return block_failure("truncated OXA Huffman symbol at EOF");
  return out;
}

/// Run-length pairs over bytes, into `out`.
std::expected<void, std::string> expand_pairs(Bytes pairs, BlockOutput& out) {
  for (std::size_t at = 0; at + 1 < pairs.size(); at += 2) {
    const std::uint8_t count = pairs[at];
    // Comparing with the remaining room allows an exact fit. Callers discard the runs already
    // written when this fails.
    if (count > out.room()) return block_failure("OXA RLE output exceeds block capacity");
    out.put_run(pairs[at + 1], count);
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_classic_rle_block(Bytes payload, std::uint64_t capacity,
                                                                               std::uint64_t keep) {
  BlockOutput out(capacity, keep);
  if (auto expanded = expand_pairs(payload, out); !expanded) return std::unexpected(std::move(expanded.error()));
  return out.take();
}

std::expected<std::vector<std::uint8_t>, std::string> decode_classic_huffman_block(Bytes payload,
                                                                                   std::uint64_t capacity,
                                                                                   std::uint64_t keep) {
  auto symbols = huffman_symbols(payload, capacity);
  if (!symbols) return std::unexpected(std::move(symbols.error()));
  if (symbols->repeated) {
    BlockOutput out(capacity, keep);
    out.put_run(*symbols->repeated, capacity);
    return out.take();
  }
  // Cutting happens only after decoding, so a stream that passes the capacity is refused even when
  // `keep` is smaller.
  if (symbols->symbols.size() > keep) symbols->symbols.resize(static_cast<std::size_t>(keep));
  return std::move(symbols->symbols);
}

std::expected<std::vector<std::uint8_t>, std::string> decode_classic_huffman_rle_block(Bytes payload,
                                                                                       std::uint64_t capacity,
                                                                                       std::uint64_t keep) {
  std::uint64_t symbol_capacity = 0;
  // Two symbols make one pair, hence twice the capacity; on overflow the limit saturates.
  if (__builtin_mul_overflow(capacity, 2u, &symbol_capacity)) symbol_capacity = UINT64_MAX;
  auto symbols = huffman_symbols(payload, symbol_capacity);
  if (!symbols) return std::unexpected(std::move(symbols.error()));
  BlockOutput out(capacity, keep);
  if (symbols->repeated) {
    // symbol_capacity copies of one byte s are pairs (s, s): s copies of s per pair.
    const std::uint8_t s = *symbols->repeated;
    const std::uint64_t pairs = symbol_capacity / 2;
    // Zero means runs of length zero, so nothing is produced, and the test also guards the
    // division below.
    if (s != 0 && pairs > 0) {
      const std::uint64_t whole = capacity / s;  // pairs that fit before the capacity is passed
      // With capacity 4 and s = 2 there are 4 pairs but only 2 fit, so the block is refused. Past
      // this check pairs * s cannot exceed the capacity.
      if (pairs > whole) return block_failure("OXA RLE output exceeds block capacity");
      out.put_run(s, pairs * s);
    }
    return out.take();
  }
  if (auto expanded = expand_pairs(symbols->symbols, out); !expanded)
    return std::unexpected(std::move(expanded.error()));
  return out.take();
}

std::expected<std::vector<std::uint8_t>, std::string> decode_classic_heatshrink_block(Bytes payload,
                                                                                      std::uint64_t capacity,
                                                                                      std::uint64_t keep) {
  BlockOutput out(capacity, keep);
  std::array<std::uint8_t, 256> window{};
  std::uint8_t head = 0;  // wraps modulo 256
  BitReader bits(payload, std::uint64_t{payload.size()} * 8);
  // Reaching the capacity between items ends decoding, and any remaining bits are ignored.
  while (out.produced() < capacity && bits.left() >= 1) {
    if (bits.bit() == 1) {
      // An item cut off by the end of the payload ends the block without an error, since the last
      // byte may hold leftover bits.
      if (bits.left() < 8) break;
      const auto value = static_cast<std::uint8_t>(bits.bits(8));
      out.put(value);
      window[head++] = value;
      continue;
    }
    if (bits.left() < 12) break;
    const unsigned index = bits.bits(8);
    // The stored count is one less than the length, so copies run from 1 to 16 bytes.
    const unsigned count = bits.bits(4) + 1;
    for (unsigned i = 0; i < count; ++i) {
      if (out.produced() == capacity) return block_failure("OXA Heatshrink output exceeds block capacity");
      // Index 0 is the byte written last, and the cast wraps the position: head 0 with index 0
      // reads slot 255. Copying byte by byte matters, because a copy longer than its distance
      // reads bytes it has just written.
      const std::uint8_t value = window[static_cast<std::uint8_t>(head - index - 1)];
      out.put(value);
      window[head++] = value;
    }
  }
  return out.take();
}

}  // namespace kav::classic
