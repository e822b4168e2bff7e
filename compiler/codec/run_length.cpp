// The three run-length codes the device decodes itself. A control byte below
// 0x80 announces c + 1 literal elements, one from 0x80 up repeats the single
// element that follows (c & 0x7F) + 1 times; both kinds hold at most 128.

#include "compiler/codec/codec.h"

#include <algorithm>
#include <cstring>

#include "compiler/codec/codec_internal.h"

namespace kav {
namespace {

using codec_detail::internal_error;

constexpr std::size_t kMaxChunk = 128;

std::size_t chunks_for(std::size_t elements) { return (elements + kMaxChunk - 1) / kMaxChunk; }

// Elements of `width` bytes, each written as `out_width` bytes (zero-padded).
class ChunkWriter {
 public:
  ChunkWriter(ByteView data, std::size_t width, std::size_t out_width, ByteBuffer& out)
      : data_(data), width_(width), out_width_(out_width), out_(out) {}

  void element(std::size_t index) {
    const std::uint8_t* at = data_.data() + index * width_;
    out_.insert(out_.end(), at, at + width_);
    out_.resize(out_.size() + (out_width_ - width_), 0);
  }
  // Elements [begin, end) as literal chunks of at most 128, first chunk first.
  void literals(std::size_t begin, std::size_t end) {
    while (begin < end) {
      const std::size_t take = std::min(kMaxChunk, end - begin);
      out_.push_back(static_cast<std::uint8_t>(take - 1));
      if (out_width_ == width_) {
        const std::uint8_t* at = data_.data() + begin * width_;
        out_.insert(out_.end(), at, at + take * width_);
      } else {
        for (std::size_t i = begin; i < begin + take; ++i) element(i);
      }
      begin += take;
    }
  }
  // `count` copies of element `index` as run chunks of 128, then the rest;
  // a rest of one is still a run chunk.
  void run(std::size_t index, std::size_t count) {
    while (count > 0) {
      const std::size_t take = std::min(kMaxChunk, count);
      out_.push_back(static_cast<std::uint8_t>(0x80 | (take - 1)));
      element(index);
      count -= take;
    }
  }

 private:
  ByteView data_;
  std::size_t width_;
  std::size_t out_width_;
  ByteBuffer& out_;
};

bool same_element(ByteView data, std::size_t width, std::size_t a, std::size_t b) {
  const std::uint8_t* x = data.data() + a * width;
  const std::uint8_t* y = data.data() + b * width;
  switch (width) {
    case 1: return x[0] == y[0];
    case 2: return x[0] == y[0] && x[1] == y[1];
    case 3: return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
    default: return std::memcmp(x, y, width) == 0;
  }
}

std::size_t run_length_at(ByteView data, std::size_t width, std::size_t n, std::size_t i) {
  std::size_t h = 1;
  while (i + h < n && same_element(data, width, i, i + h)) ++h;
  return h;
}

// The byte and 16-bit codes. A pair becomes a run with minimum run 3 only when
// no literal is pending, so it never splits a literal stretch in two.
ByteBuffer encode_small_runs(ByteView data, std::size_t width, unsigned min_run) {
  if (min_run != 2 && min_run != 3) internal_error("run-length minimum run must be 2 or 3");
  ByteBuffer out;
  out.reserve(data.size());
  ChunkWriter writer(data, width, width, out);
  const std::size_t n = data.size() / width;
  std::size_t i = 0;
  std::size_t pending = 0;
  while (i + 1 < n) {
    const std::size_t h = run_length_at(data, width, n, i);
    if (h >= 2 && (h >= min_run || pending == i)) {
      writer.literals(pending, i);
      writer.run(i, h);
      i += h;
      pending = i;
    } else {
      ++i;
    }
  }
  writer.literals(pending, n);
  return out;
}

ByteBuffer shorter_of_both(ByteView data, std::size_t width) {
  ByteBuffer two = encode_small_runs(data, width, 2);
  ByteBuffer three = encode_small_runs(data, width, 3);
  return two.size() < three.size() ? std::move(two) : std::move(three);
}

// The 32-bit code, bounded when `limit` is given. Literals are flushed as soon
// as 128 are pending, which writes the same chunks as flushing them at the end.
std::optional<ByteBuffer> encode_wide_runs(ByteView pixels, unsigned bpp,
                                           std::optional<std::size_t> limit) {
  if (bpp != 3 && bpp != 4) internal_error("32-bit run-length needs 3 or 4 bytes per pixel");
  if (pixels.size() % bpp != 0) internal_error("32-bit run-length input is not whole pixels");
  const std::size_t n = pixels.size() / bpp;
  if (limit && *limit / 5 < chunks_for(n)) return std::nullopt;
  ByteBuffer out;
  const std::size_t want = n > SIZE_MAX / 2 ? SIZE_MAX : 2 * n;
  out.reserve(limit ? std::min(want, *limit) : want);
  ChunkWriter writer(pixels, bpp, 4, out);
  auto room = [&] { return *limit - out.size(); };
  std::size_t pending = 0;
  auto flush = [&](std::size_t end) {
    const std::size_t k = end - pending;
    if (k == 0) return true;
    if (limit && room() < 4 * k + chunks_for(k)) return false;
    writer.literals(pending, end);
    pending = end;
    return true;
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t h = run_length_at(pixels, bpp, n, i);
    if (h >= 2) {
      if (!flush(i)) return std::nullopt;
      if (limit && room() / 5 < chunks_for(h)) return std::nullopt;
      writer.run(i, h);
      i += h;
      pending = i;
    } else {
      ++i;
      if (limit && i - pending == kMaxChunk && !flush(i)) return std::nullopt;
    }
  }
  if (!flush(n)) return std::nullopt;
  return out;
}

}  // namespace

ByteBuffer rle8_encode(ByteView bytes, unsigned min_run) { return encode_small_runs(bytes, 1, min_run); }

ByteBuffer rle8_encode_best(ByteView bytes) { return shorter_of_both(bytes, 1); }

ByteBuffer rle16_encode(ByteView bytes, unsigned min_run) {
  if (bytes.size() % 2 != 0) internal_error("16-bit run-length input has an odd length");
  return encode_small_runs(bytes, 2, min_run);
}

ByteBuffer rle16_encode_best(ByteView bytes) {
  if (bytes.size() % 2 != 0) internal_error("16-bit run-length input has an odd length");
  return shorter_of_both(bytes, 2);
}

ByteBuffer rle32_encode(ByteView pixels, unsigned bytes_per_pixel) {
  return *encode_wide_runs(pixels, bytes_per_pixel, std::nullopt);
}

std::optional<ByteBuffer> rle32_encode_within(ByteView pixels, unsigned bytes_per_pixel,
                                              std::size_t limit) {
  return encode_wide_runs(pixels, bytes_per_pixel, limit);
}

}  // namespace kav
