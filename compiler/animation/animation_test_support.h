#pragma once
// Test helpers of the animation area: builders of hand-made Classic and OXA4
// files, written from the format tables byte by byte (not by the code under
// test), so that tests can make well-formed files and damage them on purpose.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "compiler/support/hash.h"

namespace kav::testing {

using ByteVec = std::vector<std::uint8_t>;

inline void put16(ByteVec& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(ByteVec& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void set16(ByteVec& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void set32(ByteVec& out, std::size_t at, std::uint32_t v) {
  set16(out, at, v & 0xFFFF);
  set16(out, at + 2, v >> 16);
}
inline std::uint32_t get32(const ByteVec& in, std::size_t at) {
  return in[at] | std::uint32_t{in[at + 1]} << 8 | std::uint32_t{in[at + 2]} << 16 | std::uint32_t{in[at + 3]} << 24;
}

// ---- Classic files -----------------------------------------------------------

struct ClassicBlock {
  std::uint8_t encoding = 5;
  ByteVec payload;
};

/// One frame record: "_C", or "_S" with its geometry, palette (8-bit) and blocks.
struct ClassicFrameSpec {
  bool skipped = false;
  std::uint8_t bit_depth = 24;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::uint16_t block_height = 1;
  std::uint16_t block_count = 0;  ///< 0: ceil(height / block_height)
  ByteVec palette;                ///< 1024 bytes; empty gives all zero (8-bit only)
  std::vector<ClassicBlock> blocks;
};

inline ByteVec classic_frame_bytes(const ClassicFrameSpec& f) {
  ByteVec out{'_', static_cast<std::uint8_t>(f.skipped ? 'C' : 'S')};
  if (f.skipped) return out;
  out.insert(out.end(), 7, 0);
  out.push_back(f.bit_depth);
  put16(out, f.width);
  put16(out, f.height);
  put16(out, f.block_count != 0 ? f.block_count : (f.height + f.block_height - 1) / f.block_height);
  put16(out, f.block_height);
  for (const ClassicBlock& b : f.blocks) put32(out, static_cast<std::uint32_t>(b.payload.size() + 1));
  if (f.bit_depth == 8) {
    ByteVec palette = f.palette;
    palette.resize(1024, 0);
    out.insert(out.end(), palette.begin(), palette.end());
  }
  for (const ClassicBlock& b : f.blocks) {
    out.push_back(b.encoding);
    out.insert(out.end(), b.payload.begin(), b.payload.end());
  }
  return out;
}

/// A whole Classic file, checksum right, whose table entry i names record `entries[i]` of
/// `records` (frame bytes without their 0x5A 0x5A marker); each record is stored once,
/// however many entries name it.
inline ByteVec classic_file_sharing_records(const std::vector<ByteVec>& records, const std::vector<std::size_t>& entries,
                                            char letter = 'A') {
  ByteVec stored;
  std::vector<std::uint32_t> offsets;
  for (const ByteVec& record : records) {
    offsets.push_back(static_cast<std::uint32_t>(stored.size()));
    stored.push_back(0x5A);
    stored.push_back(0x5A);
    stored.insert(stored.end(), record.begin(), record.end());
  }
  ByteVec body;
  for (const std::size_t r : entries) {
    put32(body, static_cast<std::uint32_t>(records[r].size() + 2));
    put32(body, offsets[r]);
  }
  body.insert(body.end(), stored.begin(), stored.end());
  std::uint32_t sum = 0;
  for (const std::uint8_t b : body) sum += b;
  ByteVec out{0x89, 'O', 'X', static_cast<std::uint8_t>(letter)};
  put32(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, sum);
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

/// A whole Classic file from frame bytes (without their 0x5A 0x5A marker), checksum right.
inline ByteVec classic_file_from_frames(const std::vector<ByteVec>& frames, char letter = 'A') {
  std::vector<std::size_t> entries(frames.size());
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = i;
  return classic_file_sharing_records(frames, entries, letter);
}

/// 2,109 bytes whose 256 table entries all name one 512 x 512 record: a band of run-length
/// code of 2,550 bytes of 0x1F and zero bytes after them (decoded, 256 MiB of RGBA).
inline ByteVec classic_file_of_one_shared_record(std::size_t entries = 256) {
  ClassicFrameSpec frame;
  frame.width = 512;
  frame.height = 512;
  frame.block_height = 512;
  ByteVec pairs;
  for (int i = 0; i < 10; ++i) pairs.insert(pairs.end(), {255, 0x1F});
  frame.blocks = {ClassicBlock{0, pairs}};
  return classic_file_sharing_records({classic_frame_bytes(frame)}, std::vector<std::size_t>(entries, 0));
}

inline ByteVec classic_file(const std::vector<ClassicFrameSpec>& frames, char letter = 'A') {
  std::vector<ByteVec> bytes;
  for (const ClassicFrameSpec& f : frames) bytes.push_back(classic_frame_bytes(f));
  return classic_file_from_frames(bytes, letter);
}

/// Recomputes the checksum over everything after the 16-byte header (table length = the rest).
inline void reseal_classic(ByteVec& file) {
  std::uint32_t sum = 0;
  for (std::size_t i = 16; i < file.size(); ++i) sum += file[i];
  set32(file, 8, sum);
  set32(file, 12, static_cast<std::uint32_t>(file.size() - 16));
}

/// An RGB565 value as the two little-endian bytes a raw 24-bit block holds.
inline void put565(ByteVec& out, std::uint16_t v) { put16(out, v); }

// ---- OXA4 files --------------------------------------------------------------

inline ByteVec zlib_of(const ByteVec& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  ByteVec out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

/// One frame of a hand-made OXA4 file: its kind and raw (inflated) payload.
struct Oxa4FrameSpec {
  std::uint8_t kind = 0;
  ByteVec raw;
  std::uint16_t duration_ms = 0;
};

struct Oxa4FileSpec {
  std::uint16_t width = 4;
  std::uint16_t height = 4;
  std::uint8_t pixel_format = 0;
  std::uint32_t interval_ms = 40;
  std::uint32_t flags = 1;
  std::vector<Oxa4FrameSpec> frames;
};

inline unsigned spec_bytes_per_pixel(std::uint8_t format) { return format == 1 ? 2 : format == 2 ? 3 : 4; }

/// Recomputes the header CRC (over the 64 bytes with bytes 40..43 zero) and the index CRC.
inline void reseal_oxa4(ByteVec& file, std::uint32_t frame_count) {
  set32(file, 44, crc32(std::span<const std::uint8_t>(file).subspan(64, 24 * std::size_t{frame_count})));
  set32(file, 40, 0);
  set32(file, 40, crc32(std::span<const std::uint8_t>(file).first(64)));
}

inline ByteVec oxa4_file(const Oxa4FileSpec& spec) {
  const auto n = static_cast<std::uint32_t>(spec.frames.size());
  std::vector<ByteVec> stored;
  std::uint32_t total = 0;
  for (const Oxa4FrameSpec& f : spec.frames) {
    stored.push_back(zlib_of(f.raw));
    total += static_cast<std::uint32_t>(stored.back().size());
  }
  ByteVec out{'O', 'X', 'A', '4'};
  put16(out, 1);
  put16(out, 64);
  put16(out, spec.width);
  put16(out, spec.height);
  put32(out, n);
  put32(out, spec.interval_ms);
  put32(out, std::uint32_t{spec.width} * spec.height * spec_bytes_per_pixel(spec.pixel_format));
  put32(out, 64);
  put32(out, 64 + 24 * n);
  put32(out, 64 + 24 * n + total);
  put16(out, 4);
  put16(out, 4);
  put32(out, 0);
  put32(out, 0);
  put32(out, spec.flags);
  out.push_back(spec.pixel_format);
  out.push_back(4);
  out.insert(out.end(), 10, 0);
  std::uint32_t offset = 64 + 24 * n;
  for (std::size_t i = 0; i < spec.frames.size(); ++i) {
    put32(out, offset);
    put32(out, static_cast<std::uint32_t>(stored[i].size()));
    put32(out, static_cast<std::uint32_t>(spec.frames[i].raw.size()));
    put32(out, 0);
    out.push_back(spec.frames[i].kind);
    out.push_back(0);
    put16(out, spec.frames[i].duration_ms);
    put32(out, crc32(stored[i]));
    offset += static_cast<std::uint32_t>(stored[i].size());
  }
  for (const ByteVec& s : stored) out.insert(out.end(), s.begin(), s.end());
  reseal_oxa4(out, n);
  return out;
}

// ---- Native animation payloads ------------------------------------------------

/// `size` bytes that compress well but not to nothing.
inline ByteVec pattern_block(std::size_t size, std::uint8_t seed) {
  ByteVec out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i / 5 + seed) % 11);
  return out;
}

/// `size` bytes of noise, which does not compress.
inline ByteVec noise_block(std::size_t size, std::uint32_t seed) {
  ByteVec out(size);
  for (std::uint8_t& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

/// One frame of a native payload: its duration, changed rectangle (x, y, w, h), patch
/// rectangles (stored as patch records at the start of its block) and block bytes.
struct NativeFrameSpec {
  std::uint16_t duration_ms = 40;
  std::array<std::uint16_t, 4> rect{0, 0, 0, 0};
  std::vector<std::array<std::uint16_t, 4>> patches;
  ByteVec data;
};

/// A native payload as the native encoder lays it out: header, frame table, blocks.
inline ByteVec native_payload(const std::vector<NativeFrameSpec>& frames, std::uint16_t flags = 0,
                              std::uint16_t loop_count = 0, std::uint32_t max_patch_raw = 0) {
  ByteVec out;
  put16(out, static_cast<std::uint32_t>(frames.size()));
  put16(out, loop_count);
  put16(out, flags);
  put16(out, 0);
  put32(out, max_patch_raw);
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 20 * frames.size());
  ByteVec blocks;
  for (const NativeFrameSpec& f : frames) {
    ByteVec block;
    const std::uint32_t data_at = offset + static_cast<std::uint32_t>(16 * f.patches.size());
    for (const auto& p : f.patches) {
      put16(block, p[0]);
      put16(block, p[1]);
      put16(block, p[2]);
      put16(block, p[3]);
      put32(block, data_at);
      put32(block, static_cast<std::uint32_t>(f.data.size()));
    }
    block.insert(block.end(), f.data.begin(), f.data.end());
    put16(out, f.duration_ms);
    for (const std::uint16_t v : f.rect) put16(out, v);
    put16(out, static_cast<std::uint32_t>(f.patches.size()));
    put32(out, offset);
    put32(out, static_cast<std::uint32_t>(block.size()));
    offset += static_cast<std::uint32_t>(block.size());
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

}  // namespace kav::testing
