// Makers of the test pictures declared in image_fixtures.h (no tests here).

#include "compiler/image/image_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include "compiler/filesystem/workspace.h"
#include "compiler/support/hash.h"

namespace kav::testing {
namespace {

// Most significant byte first, the order PNG uses for its lengths, sizes and CRCs: 13 goes out as
// 00 00 00 0D.
void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// Bits above the low 16 are dropped by the casts, so 0x12345 is written as 45 23.
void put_le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le32(Bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

// Samples per pixel, needed for the row length. Grey and palette pixels both have one, as does any
// type not listed.
unsigned png_channels(std::uint8_t colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Output callback for giflib: UserData is the Bytes that gif_file handed to EGifOpen. A result
// other than the requested length would count as a failed write.
int gif_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// The manager has to stay the first member: libjpeg hands back only a pointer to it, which
// jpeg_fail casts to the whole struct.
struct JpegFailure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// write_jpeg, which then reports false.
[[noreturn]] void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// The compressor, buffer and size belong to the caller, so they can still be released after a
// jump. Keep objects with destructors out of this function, because longjmp would skip their
// cleanup.
bool write_jpeg(jpeg_compress_struct& c, JpegFailure& failure, std::uint32_t width,
                std::uint32_t height, unsigned channels, const Bytes& samples, int quality,
                unsigned char*& buffer, unsigned long& size) {
  // Has to come before the first libjpeg call, since any of them may end in jpeg_fail.
  if (setjmp(failure.jump)) return false;
  jpeg_create_compress(&c);
  // With a null buffer and size 0, libjpeg allocates the output with malloc, which is why
  // jpeg_file releases it with free.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = static_cast<int>(channels);
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are chosen from in_color_space, so that must be set already; they also reset the
  // quantisation tables, so the quality has to follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The row type is not const, but the samples are only read. Writing a row advances
    // next_scanline, which ends the loop. With width 4 and 3 channels, row 2 starts at byte 24.
    JSAMPROW row = const_cast<std::uint8_t*>(samples.data()) +
                   std::size_t{c.next_scanline} * width * channels;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

}  // namespace

// The length counts the data alone, while the CRC covers type and data. Empty data is valid: IEND
// comes out as 12 bytes, a zero length, the type and the CRC.
Bytes png_chunk(std::string_view type, std::span<const std::uint8_t> data) {
  Bytes out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(std::span<const std::uint8_t>(out).subspan(4)));
  return out;
}

// Chunk order matters to readers: IHDR first, then acTL, PLTE and tRNS, all before IDAT. The
// samples must hold height times row_bytes bytes.
Bytes png_file(const PngSpec& spec) {
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, spec.width);
  put_be32(ihdr, spec.height);
  // The zeros select deflate, the standard filter set and no interlacing.
  ihdr.insert(ihdr.end(), {spec.bit_depth, spec.colour_type, 0, 0, 0});
  auto append = [&](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
  append(png_chunk("IHDR", ihdr));
  if (spec.animation_control) {
    Bytes actl;
    put_be32(actl, 1);  // frames
    put_be32(actl, 0);  // plays
    append(png_chunk("acTL", actl));
  }
  if (!spec.palette.empty()) append(png_chunk("PLTE", spec.palette));
  if (!spec.trns.empty()) append(png_chunk("tRNS", spec.trns));
  // Rows are rounded up to whole bytes: 10 grey pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
  const std::size_t row_bytes =
      (std::size_t{spec.width} * png_channels(spec.colour_type) * spec.bit_depth + 7) / 8;
  Bytes raw;
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    raw.push_back(0);  // filter: none
    const auto* row = spec.samples.data() + y * row_bytes;
    raw.insert(raw.end(), row, row + row_bytes);
  }
  // Goes in as the room available, large enough for the worst case, and comes back as the length
  // used; the resize below drops the unused tail from IDAT.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);
  append(png_chunk("IDAT", packed));
  append(png_chunk("IEND", {}));
  return out;
}

Bytes rgba_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  return png_file(PngSpec{width, height, 6, 8, rgba, {}, {}, false});
}

Bytes jpeg_file(std::uint32_t width, std::uint32_t height, unsigned channels, const Bytes& samples,
                int quality) {
  // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation fails
  // early.
  jpeg_compress_struct c{};
  JpegFailure failure{};
  // The handler must be in place before write_jpeg creates the compressor. jpeg_std_error fills
  // every callback, so error_exit is replaced only afterwards.
  c.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = jpeg_fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = write_jpeg(c, failure, width, height, channels, samples, quality, buffer, size);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + (ok ? size : 0));
  std::free(buffer);
  if (!ok) throw std::runtime_error("test JPEG could not be written");
  return out;
}

Bytes gif_file(int width, int height, const Bytes& palette, const std::vector<GifFrameSpec>& frames,
               const std::vector<int>& disposals) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &error);
  // giflib makes a map only for a power of two, so 4 colours need 12 palette bytes.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size() / 3), nullptr);
  for (std::size_t i = 0; i < palette.size() / 3; ++i) {
    map->Colors[i] = GifColorType{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
  }
  // Selects GIF89a, which the control extensions need; the signature is written with the screen
  // descriptor, so this comes first.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const GifFrameSpec& f = frames[i];
    GraphicsControlBlock gcb{};
    // In hundredths of a second: 10 is 100 ms.
    gcb.DelayTime = 10;
    gcb.TransparentColor = f.transparent;
    gcb.DisposalMode = i < disposals.size() ? disposals[i] : DISPOSAL_UNSPECIFIED;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&gcb, extension);
    // A control extension applies to the image that follows it, so it precedes the descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    Bytes rows = f.indices;
    if (f.interlaced) {
      // The file stores the passes in order; the spec gives rows top to bottom.
      rows.clear();
      // For height 5 the passes take row 0, row 4, row 2, then rows 1 and 3, so the stored order
      // is 0, 4, 2, 1, 3.
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < f.height; y += kStep[pass]) {
          rows.insert(rows.end(), f.indices.begin() + y * f.width,
                      f.indices.begin() + (y + 1) * f.width);
        }
      }
    }
    for (int y = 0; y < f.height; ++y) EGifPutLine(gif, rows.data() + y * f.width, f.width);
  }
  // Closing writes the trailer through gif_write, so the file is complete only after this. giflib
  // kept its own copy of the map, leaving ours to be freed.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

Bytes webp_lossless(int width, int height, const Bytes& rgba) {
  std::uint8_t* data = nullptr;
  // The library allocates the result; a failed encode gives size 0 and thus empty Bytes. Default
  // settings may change the colour of fully transparent pixels.
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data);
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

Bytes webp_animation(int width, int height, const std::vector<Bytes>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Bytes& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Set before the import so that the pixels stay ARGB, as lossless coding needs, instead of
    // being converted to YUV.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportRGBA(&picture, frame.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // Timestamps mark when a frame starts, so this empty entry gives the last frame its end: two
  // frames start at 0 and 100, and this one is at 200.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

Bytes bmp24(std::uint32_t width, std::uint32_t height, const Bytes& rgb) {
  // Rows are padded to a multiple of 4 bytes: width 3 has 9 bytes of pixels and a stride of 12.
  const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
  Bytes out{'B', 'M'};
  put_le32(out, 54 + stride * height);
  put_le32(out, 0);
  put_le32(out, 54);
  put_le32(out, 40);
  put_le32(out, width);
  put_le32(out, height);
  put_le16(out, 1);
  put_le16(out, 24);
  // Compression (0, none), image size, two resolutions and two colour counts.
  for (int i = 0; i < 6; ++i) put_le32(out, 0);
  for (std::uint32_t row = 0; row < height; ++row) {
    // A positive height means the bottom row is stored first: with height 3, the first row written
    // is y = 2.
    const std::uint32_t y = height - 1 - row;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb.data() + (std::size_t{y} * width + x) * 3;
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.resize(out.size() + (stride - width * 3), 0);
  }
  return out;
}

Bytes bmp32_alpha(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out{'B', 'M'};
  put_le32(out, 14 + 108 + width * height * 4);
  put_le32(out, 0);
  put_le32(out, 14 + 108);
  put_le32(out, 108);
  put_le32(out, width);
  put_le32(out, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));  // top-down
  put_le16(out, 1);
  put_le16(out, 32);
  put_le32(out, 3);  // bit fields
  for (int i = 0; i < 5; ++i) put_le32(out, 0);
  // Red, green, blue, alpha. Read as little-endian words, these masks put blue in the first byte,
  // hence the B, G, R, A order below.
  for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put_le32(out, mask);
  // 70 bytes are written so far, so this adds 52 zeros to reach the pixel offset of 122.
  out.resize(14 + 108, 0);  // colour space and gamma, unused
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    out.insert(out.end(), {p[2], p[1], p[0], p[3]});
  }
  return out;
}

Bytes bmp8(std::uint32_t width, std::uint32_t height, const Bytes& palette, const Bytes& indices) {
  const std::uint32_t colours = static_cast<std::uint32_t>(palette.size() / 3);
  const std::uint32_t stride = (width + 3) / 4 * 4;
  // Pixels follow the palette, whose entries take 4 bytes here: 2 colours give 54 + 8 = 62.
  const std::uint32_t offset = 54 + colours * 4;
  Bytes out{'B', 'M'};
  put_le32(out, offset + stride * height);
  put_le32(out, 0);
  put_le32(out, offset);
  put_le32(out, 40);
  put_le32(out, width);
  put_le32(out, height);
  put_le16(out, 1);
  put_le16(out, 8);
  put_le32(out, 0);
  put_le32(out, 0);
  put_le32(out, 0);
  put_le32(out, 0);
  // Stated explicitly because 0 would mean a full 256-entry palette and shift where readers expect
  // the pixels.
  put_le32(out, colours);
  put_le32(out, 0);
  for (std::uint32_t i = 0; i < colours; ++i) {
    out.insert(out.end(), {palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0});
  }
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint32_t y = height - 1 - row;
    out.insert(out.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
    out.resize(out.size() + (stride - width), 0);
  }
  return out;
}

std::shared_ptr<VirtualWorkspace> workspace_with(std::vector<std::pair<std::string, Bytes>> files) {
  auto workspace = std::make_shared<VirtualWorkspace>();
  for (auto& [path, bytes] : files) workspace->inputs.emplace(path, std::move(bytes));
  return workspace;
}

Bytes solid_rgba(std::size_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Bytes out;
  out.reserve(count * 4);
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

}  // namespace kav::testing
