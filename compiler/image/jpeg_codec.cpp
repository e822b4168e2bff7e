// JPEG decoding and encoding through libjpeg-turbo. libjpeg reports errors by
// calling error_exit, which here leaves by longjmp; all libjpeg work therefore
// happens in functions whose frames hold no object with a destructor.
//
// Beyond libjpeg's own checks the decoder refuses, before it allocates pixels:
// sides above libjpeg's 65500-pixel limit, a decoded size over the caller's
// limit, and progressive files with an absurd number of scans (each scan costs
// a pass over the whole coefficient buffer). A file that ends early is an
// error here, where libjpeg would only warn and pad the picture with grey.

#include "compiler/image/decoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace kav {
namespace {

constexpr long kMaxScans = 1000;

struct JpegErrors {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void fail_with_message(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

[[noreturn]] void on_error_exit(j_common_ptr info) { fail_with_message(info); }

void on_emit_message(j_common_ptr info, int level) {
  // A truncated file is a broken file, not a warning.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) fail_with_message(info);
}

void on_progress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "more than %ld progressive scans",
                  kMaxScans);
    std::longjmp(errors->jump, 1);
  }
}

// Adobe's CMYK is stored inverted; multiplying by K gives RGB.
void cmyk_to_rgb(std::vector<std::uint8_t>& samples, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = samples.data() + i * 4;
    const unsigned k = s[3];
    const std::uint8_t r = static_cast<std::uint8_t>((s[0] * k + 127) / 255);
    const std::uint8_t g = static_cast<std::uint8_t>((s[1] * k + 127) / 255);
    const std::uint8_t b = static_cast<std::uint8_t>((s[2] * k + 127) / 255);
    samples[i * 3] = r;
    samples[i * 3 + 1] = g;
    samples[i * 3 + 2] = b;
  }
  samples.resize(pixels * 3);
}

// The refusal of a picture whose sides or decoded size are too large, copied
// into the caller's buffer. Out of line, so that no string work happens in the
// frame that libjpeg may longjmp into.
[[gnu::noinline]] bool refuse_size(JDIMENSION width, JDIMENSION height, unsigned channels,
                                   std::uint64_t limit, std::vector<std::uint8_t>& refusal) {
  std::string text;
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
    text = "JPEG sides are limited to 65500 pixels";
  } else if (auto too_big = decoded_size_refusal(width, height, channels, limit)) {
    text = std::move(*too_big);
  } else {
    return false;
  }
  refusal.assign(text.begin(), text.end());
  return true;
}

[[gnu::noinline]] void make_buffer(DecodedImage& out, JDIMENSION width, JDIMENSION height,
                                   unsigned channels) {
  out.layout = channels == 1 ? ChannelLayout::Grey : ChannelLayout::Rgb;
  out.width = width;
  out.height = height;
  out.samples.resize(std::size_t{width} * height * channels);
}

// False with errors.message (or `refusal`) set when the picture is refused.
bool read_jpeg(jpeg_decompress_struct& d, JpegErrors& errors, jpeg_progress_mgr& progress,
               std::span<const std::uint8_t> bytes, std::uint64_t limit, DecodedImage& out,
               std::vector<std::uint8_t>& refusal, bool& cmyk) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&d);
  d.progress = &progress;
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  unsigned channels = 3;
  switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE: d.out_color_space = JCS_GRAYSCALE; channels = 1; break;
    case JCS_CMYK:
    case JCS_YCCK: d.out_color_space = JCS_CMYK; channels = 4; cmyk = true; break;
    default: d.out_color_space = JCS_RGB; break;
  }
  if (refuse_size(d.image_width, d.image_height, channels, limit, refusal)) return false;
  d.mem->max_memory_to_use = static_cast<long>(limit);
  jpeg_start_decompress(&d);
  if (d.output_components != static_cast<int>(channels)) {
    std::snprintf(errors.message, sizeof errors.message, "unsupported colour layout");
    return false;
  }
  make_buffer(out, d.output_width, d.output_height, channels);
  const std::size_t row_bytes = std::size_t{out.width} * channels;
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.samples.data() + d.output_scanline * row_bytes;
    jpeg_read_scanlines(&d, &row, 1);
  }
  return true;
}

bool write_jpeg(jpeg_compress_struct& c, JpegErrors& errors, std::span<const std::uint8_t> rgba,
                std::uint16_t width, std::uint16_t height, std::uint8_t quality,
                std::vector<std::uint8_t>& row, unsigned char*& buffer, unsigned long& size) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);  // YCbCr with 2 x 2 chroma subsampling: 4:2:0
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  row.resize(std::size_t{width} * 3);
  while (c.next_scanline < c.image_height) {
    const std::uint8_t* src = rgba.data() + std::size_t{c.next_scanline} * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      row[x * 3] = src[x * 4];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

}  // namespace

DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  jpeg_decompress_struct d{};
  JpegErrors errors;
  d.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_error_exit;
  errors.mgr.emit_message = on_emit_message;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  DecodedImage out;
  std::vector<std::uint8_t> refusal;
  bool cmyk = false;
  const bool ok = read_jpeg(d, errors, progress, bytes, limit, out, refusal, cmyk);
  jpeg_destroy_decompress(&d);
  if (!ok) {
    if (!refusal.empty()) return std::unexpected(std::string(refusal.begin(), refusal.end()));
    return std::unexpected("JPEG: " + std::string(errors.message));
  }
  if (cmyk) cmyk_to_rgb(out.samples, std::size_t{out.width} * out.height);
  return out;
}

std::vector<std::uint8_t> encode_jpeg_rgb(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                          std::uint16_t height, std::uint8_t quality) {
  jpeg_compress_struct c{};
  JpegErrors errors;
  c.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_error_exit;
  std::vector<std::uint8_t> row;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = rgba.size() >= std::size_t{width} * height * 4 &&
                  write_jpeg(c, errors, rgba, width, height, quality, row, buffer, size);
  jpeg_destroy_compress(&c);
  if (!ok) {
    std::free(buffer);
    std::fprintf(stderr, "internal error: JPEG encoding should not fail for valid RGB data (%s)\n",
                 errors.message);
    std::abort();
  }
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace kav
