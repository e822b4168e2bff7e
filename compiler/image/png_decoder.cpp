// PNG decoding through libpng. libpng reports errors by longjmp, so all of its
// work happens in read_png, whose frame holds no object with a destructor;
// the buffers it fills belong to the caller.

#include "compiler/image/decoders.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace kav {
namespace {

struct PngInput {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  std::string error;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  static_cast<PngInput*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (in->bytes.size() - in->offset < length) png_error(png, "file is truncated");
  if (length > 0) std::memcpy(out, in->bytes.data() + in->offset, length);
  in->offset += length;
}

ChannelLayout layout_of(png_byte channels) {
  switch (channels) {
    case 1: return ChannelLayout::Grey;
    case 2: return ChannelLayout::GreyAlpha;
    case 3: return ChannelLayout::Rgb;
    default: return ChannelLayout::Rgba;
  }
}

// Checks the size and makes the pixel buffer and its row pointers. Kept out
// of read_png (and out of line) so that no string or vector work happens in
// the frame that libpng may longjmp into.
[[gnu::noinline]] bool make_rows(PngInput& in, png_uint_32 width, png_uint_32 height,
                                 png_byte channels, std::uint64_t limit, DecodedImage& out,
                                 std::vector<png_bytep>& rows) {
  if (auto refusal = decoded_size_refusal(width, height, limit)) {
    in.error = std::move(*refusal);
    return false;
  }
  out.width = width;
  out.height = height;
  out.layout = layout_of(channels);
  const std::size_t row_bytes = std::size_t{width} * channels;
  out.samples.resize(row_bytes * height);
  rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = out.samples.data() + y * row_bytes;
  return true;
}

[[gnu::noinline]] void refuse(PngInput& in, const char* why) { in.error = why; }

// False with in.error set when libpng or the size check refuses the picture.
bool read_png(PngInput& in, png_structp png, png_infop info, std::uint64_t limit,
              DecodedImage& out, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &in, on_read);
  png_read_info(png, info);
  // Palette to RGB, transparency chunks to an alpha channel, grey below 8 bits
  // to 8 bits, 16-bit samples rounded to 8: every layout leaves with 8-bit channels.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_byte channels = png_get_channels(png, info);
  if (channels < 1 || channels > 4 || png_get_bit_depth(png, info) != 8) {
    refuse(in, "unsupported PNG sample layout");
    return false;
  }
  if (!make_rows(in, png_get_image_width(png, info), png_get_image_height(png, info), channels,
                 limit, out, rows)) {
    return false;
  }
  png_read_image(png, rows.data());
  return true;
}

}  // namespace

DecodeResult decode_png(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  PngInput in;
  in.bytes = bytes;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, on_error, on_warning);
  if (png == nullptr) return std::unexpected(std::string("PNG decoder could not start"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(std::string("PNG decoder could not start"));
  }
  DecodedImage out;
  std::vector<png_bytep> rows;
  const bool ok = read_png(in, png, info, limit, out, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return std::unexpected("PNG: " + in.error);
  return out;
}

}  // namespace kav
