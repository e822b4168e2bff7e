// JPEG blocks of Classic frames, through libjpeg-turbo. libjpeg reports errors
// by calling error_exit, which here leaves by longjmp; all libjpeg work happens
// in functions whose frames hold no object with a destructor.
//
// The picture is read one scanline at a time into one row buffer and only the
// rows and columns the band shows are kept, so a block that names a huge
// picture costs one row of memory. Beyond libjpeg's own checks, a picture of
// more pixels than an animation may decode is refused from its header, a file
// that ends early is an error (libjpeg would only warn and pad with grey), and
// libjpeg's working memory is capped.

#include "compiler/animation/classic_oxa.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace kav::classic {
namespace {

constexpr long kMaxScans = 1000;
constexpr long kMaxWorkingMemory = 256L * 1024 * 1024;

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

struct BandTarget {
  std::uint8_t* out = nullptr;  ///< rows of 2 x frame_width bytes
  std::size_t rows = 0;         ///< rows of the band that are kept
  std::size_t frame_width = 0;
};

[[gnu::noinline]] void store_row(const std::uint8_t* rgb, std::size_t image_width, std::size_t row,
                                 const BandTarget& band) {
  const std::size_t columns = std::min(image_width, band.frame_width);
  std::uint8_t* out = band.out + row * 2 * band.frame_width;
  for (std::size_t x = 0; x < columns; ++x) {
    const std::uint8_t r = rgb[x * 3], g = rgb[x * 3 + 1], b = rgb[x * 3 + 2];
    out[x * 2] = static_cast<std::uint8_t>(((g << 3) & 0xE0) | (b >> 3));
    out[x * 2 + 1] = static_cast<std::uint8_t>((r & 0xF8) | (g >> 5));
  }
}

[[gnu::noinline]] bool too_many_pixels(JDIMENSION width, JDIMENSION height) {
  return std::uint64_t{width} * height > kMaxDecodedAnimationBytes / 4;
}

// False with errors.message set when the picture is refused.
bool read_band(jpeg_decompress_struct& d, JpegErrors& errors, jpeg_progress_mgr& progress, Bytes bytes,
               std::uint8_t* row_buffer, std::size_t row_capacity, const BandTarget& band) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&d);
  d.progress = &progress;
  d.mem->max_memory_to_use = kMaxWorkingMemory;
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  if (too_many_pixels(d.image_width, d.image_height)) {
    std::snprintf(errors.message, sizeof errors.message, "the picture has more pixels than an animation may hold");
    return false;
  }
  if (std::size_t{d.image_width} * 3 > row_capacity) {
    std::snprintf(errors.message, sizeof errors.message, "the picture is wider than JPEG allows");
    return false;
  }
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    const std::size_t row = d.output_scanline;
    JSAMPROW target = row_buffer;
    jpeg_read_scanlines(&d, &target, 1);
    if (row < band.rows) store_row(row_buffer, d.output_width, row, band);
  }
  jpeg_finish_decompress(&d);
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_classic_jpeg_block(Bytes payload,
                                                                                std::uint16_t frame_width,
                                                                                std::uint16_t block_height,
                                                                                std::uint64_t keep) {
  const std::size_t row_bytes = std::size_t{frame_width} * 2;
  const std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(block_height, keep / row_bytes));
  std::vector<std::uint8_t> out(rows * row_bytes);
  std::vector<std::uint8_t> row_buffer(std::size_t{JPEG_MAX_DIMENSION} * 3);
  jpeg_decompress_struct d{};
  JpegErrors errors;
  d.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_error_exit;
  errors.mgr.emit_message = on_emit_message;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  const bool ok = read_band(d, errors, progress, payload, row_buffer.data(), row_buffer.size(),
                            BandTarget{out.data(), rows, frame_width});
  jpeg_destroy_decompress(&d);
  if (!ok) return std::unexpected("OXA JPEG block decode error: " + std::string(errors.message));
  return out;
}

}  // namespace kav::classic
