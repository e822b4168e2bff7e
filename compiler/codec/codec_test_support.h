/*
 * Turns encoded PNG and QOI streams back into pixels that a test can compare with its input, and
 * makes repeatable noise to encode. A PNG passes through two steps: decode_png gathers the chunks,
 * inflates the joined IDAT data and undoes the row filters, then png_as_rgba expands that result
 * to four bytes per pixel. QOI takes one step, straight to RGBA. Mismatches are recorded as
 * non-fatal gtest expectations, because the fatal assertions cannot be used in functions that
 * return a value; a decoder may therefore still return an image after a failure.
 */
#pragma once
// Test helpers of the codec area: independent decoders for the streams the
// encoders write (a PNG chunk reader with zlib's inflate and the row
// unfilter, and a QOI decoder after the published reference), so that tests
// check round trips without trusting the code under test.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "compiler/codec/codec.h"
#include "format/catalog.h"

namespace kav::testing {

inline const FormatCatalog& codec_catalog() { return format_catalog(); }

inline std::uint32_t be32(ByteView bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

inline ByteBuffer inflate_all(ByteView stream, std::size_t expected_size) {
  // The spare byte lets a stream that is one byte too long show up as a wrong size in the caller's
  // check; a longer one fails with Z_BUF_ERROR.
  ByteBuffer out(expected_size + 1);
  uLongf size = static_cast<uLongf>(out.size());
  const int status = ::uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
  EXPECT_EQ(status, Z_OK) << "zlib stream does not inflate";
  out.resize(size);
  return out;
}

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t colour_type = 0;
  std::vector<std::string> chunk_order;
  ByteBuffer plte;
  ByteBuffer trns;
  ByteBuffer idat;
  ByteBuffer pixels;  ///< unfiltered samples, rows packed
};

inline unsigned png_channels(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    default: return 4;
  }
}

/// Reads the chunks (checking every CRC), inflates IDAT and undoes the filters.
inline DecodedPng decode_png(ByteView file) {
  DecodedPng png;
  const ByteBuffer signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(file.size() >= 8 && std::equal(signature.begin(), signature.end(), file.begin()));
  std::size_t at = 8;
  // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
  while (at + 12 <= file.size()) {
    const std::uint32_t length = be32(file, at);
    const std::string type(file.begin() + at + 4, file.begin() + at + 8);
    const ByteView data = file.subspan(at + 8, length);
    // The CRC covers the type and the data but not the length field, hence the start at +4 and
    // length + 4 bytes.
    const uLong crc = ::crc32(0, file.data() + at + 4, static_cast<uInt>(length + 4));
    EXPECT_EQ(be32(file, at + 8 + length), crc) << type;
    png.chunk_order.push_back(type);
    if (type == "IHDR") {
      png.width = be32(data, 0);
      png.height = be32(data, 4);
      EXPECT_EQ(data[8], 8);
      png.colour_type = data[9];
    } else if (type == "PLTE") {
      png.plte.assign(data.begin(), data.end());
    } else if (type == "tRNS") {
      png.trns.assign(data.begin(), data.end());
    } else if (type == "IDAT") {
      // Appended, not assigned: a zlib stream may be split across several IDAT chunks at any byte.
      png.idat.insert(png.idat.end(), data.begin(), data.end());
    }
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size());
  const unsigned bpp = png_channels(png.colour_type);
  const std::size_t row = std::size_t{png.width} * bpp;
  const ByteBuffer filtered = inflate_all(png.idat, (row + 1) * png.height);
  EXPECT_EQ(filtered.size(), (row + 1) * png.height);
  // The row above the first one counts as zeros for the filters.
  ByteBuffer previous(row, 0);
  // The size test keeps a stream of the wrong length from being read out of range; it yields no
  // pixels.
  for (std::uint32_t y = 0; y < png.height && filtered.size() == (row + 1) * png.height; ++y) {
    const std::uint8_t type = filtered[y * (row + 1)];
    ByteBuffer current(row);
    for (std::size_t i = 0; i < row; ++i) {
      const int left = i >= bpp ? current[i - bpp] : 0;
      const int up = previous[i];
      const int upper_left = i >= bpp ? previous[i - bpp] : 0;
      int predicted = 0;
      if (type == 1) predicted = left;
      if (type == 2) predicted = up;
      // The sum is taken in int so that it keeps its ninth bit: 200 and 100 give 150.
      if (type == 3) predicted = (left + up) / 2;
      if (type == 4) {
        const int p = left + up - upper_left;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
        // The order of the tests settles ties: left, then up, then upper left. With left 10, up 20
        // and upper left 12, p is 18 and the distances are 8, 2 and 6, so up is predicted.
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upper_left;
      }
      // The sum wraps modulo 256, as filtering does: 250 + 10 gives 4.
      current[i] = static_cast<std::uint8_t>(filtered[y * (row + 1) + 1 + i] + predicted);
    }
    png.pixels.insert(png.pixels.end(), current.begin(), current.end());
    previous = current;
  }
  return png;
}

/// The decoded PNG as RGBA8888, whatever its colour type.
inline ByteBuffer png_as_rgba(const DecodedPng& png) {
  ByteBuffer rgba;
  const unsigned bpp = png_channels(png.colour_type);
  for (std::size_t at = 0; at < png.pixels.size(); at += bpp) {
    const std::uint8_t* p = png.pixels.data() + at;
    switch (png.colour_type) {
      case 0: rgba.insert(rgba.end(), {p[0], p[0], p[0], 255}); break;
      case 2: rgba.insert(rgba.end(), {p[0], p[1], p[2], 255}); break;
      case 4: rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]}); break;
      case 6: rgba.insert(rgba.end(), {p[0], p[1], p[2], p[3]}); break;
      case 3: {
        const std::size_t i = p[0];
        // tRNS may be shorter than the palette, and entries beyond its end are opaque. An index
        // beyond PLTE throws from at().
        rgba.insert(rgba.end(), {png.plte.at(3 * i), png.plte.at(3 * i + 1), png.plte.at(3 * i + 2),
                                 i < png.trns.size() ? png.trns[i] : std::uint8_t{255}});
        break;
      }
    }
  }
  return rgba;
}

struct DecodedQoi {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;
  ByteBuffer rgba;  ///< always four bytes per pixel
};

/// The reference decoder's reading of a QOI stream; fails the test on a stream it cannot end.
inline DecodedQoi decode_qoi(ByteView stream) {
  DecodedQoi image;
  EXPECT_GE(stream.size(), 22u);
  if (stream.size() < 22) return image;
  EXPECT_TRUE(stream[0] == 'q' && stream[1] == 'o' && stream[2] == 'i' && stream[3] == 'f');
  image.width = be32(stream, 4);
  image.height = be32(stream, 8);
  image.channels = stream[12];
  EXPECT_EQ(stream[13], 0);
  std::uint8_t index[64][4] = {};
  std::uint8_t px[4] = {0, 0, 0, 255};
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  std::size_t at = 14;
  // The last eight bytes are the end marker. A chunk cut short reads at most four bytes into it,
  // and the final position check reports that.
  const std::size_t end = stream.size() - 8;
  int run = 0;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    if (run > 0) {
      --run;
    } else if (at < end) {
      const std::uint8_t b1 = stream[at++];
      // The two full-byte tags are tested first, since their top bits would otherwise make them
      // runs.
      if (b1 == 0xFE) {
        px[0] = stream[at++]; px[1] = stream[at++]; px[2] = stream[at++];
      } else if (b1 == 0xFF) {
        px[0] = stream[at++]; px[1] = stream[at++]; px[2] = stream[at++]; px[3] = stream[at++];
      } else if ((b1 & 0xC0) == 0x00) {
        std::copy(index[b1], index[b1] + 4, px);
      } else if ((b1 & 0xC0) == 0x40) {
        px[0] = static_cast<std::uint8_t>(px[0] + ((b1 >> 4) & 3) - 2);
        px[1] = static_cast<std::uint8_t>(px[1] + ((b1 >> 2) & 3) - 2);
        px[2] = static_cast<std::uint8_t>(px[2] + (b1 & 3) - 2);
      } else if ((b1 & 0xC0) == 0x80) {
        const std::uint8_t b2 = stream[at++];
        // Red and blue are stored relative to the green change: 0xA1 0x97 gives green +1, red 1 -
        // 8 + 9 = +2 and blue 1 - 8 + 7 = 0.
        const int vg = (b1 & 0x3F) - 32;
        px[0] = static_cast<std::uint8_t>(px[0] + vg - 8 + ((b2 >> 4) & 0x0F));
        px[1] = static_cast<std::uint8_t>(px[1] + vg);
        px[2] = static_cast<std::uint8_t>(px[2] + vg - 8 + (b2 & 0x0F));
      } else {
        // Holds the repeats still to come, because this pass already emits one pixel.
        run = b1 & 0x3F;
      }
      // Run chunks store their pixel too: a stream that opens with a run puts opaque black in slot
      // 53 (255 * 11 % 64).
      const unsigned position = (px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64;
      std::copy(px, px + 4, index[position]);
    } else {
      ADD_FAILURE() << "QOI stream ends before its last pixel";
      break;
    }
    image.rgba.insert(image.rgba.end(), px, px + 4);
  }
  EXPECT_EQ(at, end) << "QOI chunks do not end at the end marker";
  const ByteBuffer marker{0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(std::equal(marker.begin(), marker.end(), stream.end() - 8));
  return image;
}

/// A deterministic pseudo-random byte sequence.
inline ByteBuffer noise(std::size_t size, std::uint32_t seed) {
  ByteBuffer out(size);
  for (std::uint8_t& b : out) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    // Seed 0 gives 0x3C first.
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

}  // namespace kav::testing
