// The one door to libjpeg-turbo. libjpeg reports errors by calling error_exit,
// which here leaves by longjmp; all libjpeg work therefore happens in functions
// whose frames hold no object with a destructor, and the caller's sink is asked
// out of line, between libjpeg calls.
//
// Beyond libjpeg's own checks the reader stops before a row is decoded when the
// sink refuses the header, caps libjpeg's working memory, refuses progressive
// files with an absurd number of scans (each scan costs a pass over the whole
// coefficient buffer), and treats a file that ends early as broken, where
// libjpeg would only warn and pad the picture with grey.

#include "compiler/codec/codec_internal.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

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
    std::snprintf(errors->message, sizeof errors->message, "more than %ld progressive scans", kMaxScans);
    std::longjmp(errors->jump, 1);
  }
}

/// libjpeg's error manager with our exits; every libjpeg object here starts with it.
jpeg_error_mgr* install_errors(JpegErrors& errors) {
  jpeg_error_mgr* mgr = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_error_exit;
  errors.mgr.emit_message = on_emit_message;
  return mgr;
}

JpegColours stored_colours(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return JpegColours::Grey;
    case JCS_CMYK:
    case JCS_YCCK: return JpegColours::Cmyk;
    default: return JpegColours::Rgb;
  }
}

J_COLOR_SPACE output_space(JpegColours colours) {
  switch (colours) {
    case JpegColours::Grey: return JCS_GRAYSCALE;
    case JpegColours::Cmyk: return JCS_CMYK;
    case JpegColours::Rgb: break;
  }
  return JCS_RGB;
}

// The sink's answer to the header, its refusal moved into the caller's frame. Out of line, so
// that no string work happens in the frame that libjpeg may longjmp into.
[[gnu::noinline]] bool accept_header(JpegRowSink& sink, const jpeg_decompress_struct& d, JpegColours& wanted,
                                     std::optional<std::string>& refusal) {
  auto answer = sink.accept(JpegHeader{d.image_width, d.image_height, stored_colours(d.jpeg_color_space)});
  if (!answer) {
    refusal = std::move(answer.error());
    return false;
  }
  wanted = *answer;
  return true;
}

// False with errors.message (or `refusal`) set when the picture is refused.
bool read_rows(jpeg_decompress_struct& d, JpegErrors& errors, jpeg_progress_mgr& progress, ByteView bytes,
               long working_memory, JpegRowSink& sink, std::optional<std::string>& refusal) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&d);
  d.progress = &progress;
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  JpegColours wanted = JpegColours::Rgb;
  if (!accept_header(sink, d, wanted, refusal)) return false;
  d.out_color_space = output_space(wanted);
  d.mem->max_memory_to_use = working_memory;
  jpeg_start_decompress(&d);
  if (d.output_components != static_cast<int>(wanted)) {
    std::snprintf(errors.message, sizeof errors.message, "unsupported colour layout");
    return false;
  }
  // Reading ends with the last row: nothing after it is read (a file cut before its end
  // marker has already failed on the way, reading ahead for the last rows).
  while (d.output_scanline < d.output_height) {
    const JDIMENSION y = d.output_scanline;
    JSAMPROW row = sink.row_target(y);
    jpeg_read_scanlines(&d, &row, 1);
    sink.row_done(y);
  }
  return true;
}

bool write_jpeg(jpeg_compress_struct& c, JpegErrors& errors, ByteView rgba, std::uint16_t width,
                std::uint16_t height, std::uint8_t quality, ByteBuffer& row, unsigned char*& buffer,
                unsigned long& size) {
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

std::expected<void, JpegReadError> read_jpeg_rows(ByteView bytes, std::uint64_t working_memory, JpegRowSink& sink) {
  jpeg_decompress_struct d{};
  JpegErrors errors;
  d.err = install_errors(errors);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  std::optional<std::string> refusal;
  const long memory = static_cast<long>(std::min<std::uint64_t>(working_memory, LONG_MAX));
  const bool ok = read_rows(d, errors, progress, bytes, memory, sink, refusal);
  jpeg_destroy_decompress(&d);
  if (ok) return {};
  if (refusal) return std::unexpected(JpegReadError{true, std::move(*refusal)});
  return std::unexpected(JpegReadError{false, errors.message});
}

ByteBuffer encode_jpeg_rgb(ByteView rgba, std::uint16_t width, std::uint16_t height, std::uint8_t quality) {
  jpeg_compress_struct c{};
  JpegErrors errors;
  c.err = install_errors(errors);
  ByteBuffer row;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = rgba.size() >= std::size_t{width} * height * 4 &&
                  write_jpeg(c, errors, rgba, width, height, quality, row, buffer, size);
  jpeg_destroy_compress(&c);
  if (!ok) {
    std::free(buffer);
    codec_detail::internal_error("JPEG encoding should not fail for valid RGB data (" + std::string(errors.message) +
                                 ")");
  }
  ByteBuffer out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace kav
