// Telling picture formats apart and reading their sizes from the header
// alone: signatures, extensions, the decoded-size bound every decoder applies,
// and the header walks of PNG, JPEG, GIF and BMP (WebP's lives in its adapter).

#include "compiler/image/decoders.h"

#include <algorithm>
#include <array>

#include "compiler/image/png_chunks.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using Dimensions = std::expected<std::optional<ImageDimensions>, std::string>;

// The cast matters where char is signed: '\x89' would be negative there and never equal the byte
// 0x89. Input shorter than the prefix does not match.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// None of these readers checks the range; callers first make sure that the bytes up to the last
// one read are present.
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return be16(b, at) << 16 | be16(b, at + 2);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// More bytes may still come, or the file is cut short.
Dimensions need_more(bool complete, std::string_view format) {
  if (!complete) return std::nullopt;
  return std::unexpected(std::string(format) + ": header is truncated");
}

// Shared last step of the header walks below. A zero side is an error at once, even while more
// bytes may come, since they could not change it.
Dimensions checked(std::string_view format, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(std::string(format) + ": image has zero width or height");
  }
  return ImageDimensions{width, height};
}

Dimensions png_dimensions(std::span<const std::uint8_t> b, bool complete) {
  // 8 signature bytes, 4 of length, 4 of type, then width and height of 4 each. The rest of IHDR
  // is not needed for the size.
  if (b.size() < 24) return need_more(complete, "PNG");
  PngChunkCursor cursor(b);
  if (!cursor.has_signature() || be32(b, 8) != 13 || !starts_with(b.subspan(12), "IHDR")) {
    return std::unexpected(std::string("PNG: missing header chunk"));
  }
  return checked("PNG", be32(b, 16), be32(b, 20));
}

// Walks the markers up to the first frame header (SOF0..SOF15 but DHT, JPG and DAC).
Dimensions jpeg_dimensions(std::span<const std::uint8_t> b, bool complete) {
  if (b.size() < 2) return need_more(complete, "JPEG");
  if (b[0] != 0xFF || b[1] != 0xD8) return std::unexpected(std::string("JPEG: missing start of image"));
  std::size_t at = 2;
  for (;;) {
    while (at < b.size() && b[at] != 0xFF) ++at;  // bytes between segments
    while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
    // Also catches a segment that reached past the bytes at hand. Beyond this point at never
    // exceeds the size, so the subtractions below cannot wrap.
    if (at >= b.size()) return need_more(complete, "JPEG");
    const std::uint8_t marker = b[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // End of image or start of scan: the frame header has to come before either.
    if (marker == 0xD9 || marker == 0xDA) {
      return std::unexpected(std::string("JPEG: no frame header before the image data"));
    }
    if (b.size() - at < 2) return need_more(complete, "JPEG");
    const std::uint32_t length = be16(b, at);
    // The length includes its own two bytes, so 2 is an empty segment. A length of 0 would leave
    // the walk standing still.
    if (length < 2) return std::unexpected(std::string("JPEG: invalid segment length"));
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      // Length (2), precision (1), height (2) and width (2). Height comes first, so the width is
      // read from at + 5.
      if (b.size() - at < 7) return need_more(complete, "JPEG");
      return checked("JPEG", be16(b, at + 5), be16(b, at + 3));
    }
    // From the length field straight to the next marker: a field at 4 holding 16 leads to 20. This
    // may pass the end, where the next round asks for more bytes or reports truncation.
    at += length;
  }
}

Dimensions gif_dimensions(std::span<const std::uint8_t> b, bool complete) {
  if (b.size() < 10) return need_more(complete, "GIF");
  if (!starts_with(b, "GIF87a") && !starts_with(b, "GIF89a")) {
    return std::unexpected(std::string("GIF: missing signature"));
  }
  // This is the logical screen, the canvas for all frames; a single frame may be smaller.
  return checked("GIF", le16(b, 6), le16(b, 8));
}

Dimensions bmp_dimensions(std::span<const std::uint8_t> b, bool complete) {
  // Reaches the end of the 32-bit height at offset 22. The 12-byte header needs less, but its size
  // is read only after this check too.
  if (b.size() < 26) return need_more(complete, "BMP");
  if (!starts_with(b, "BM")) return std::unexpected(std::string("BMP: invalid file header"));
  const std::uint32_t header_size = le32(b, 14);
  // The oldest header stores both sides as unsigned 16-bit values; those of 40 bytes and more use
  // signed 32-bit ones.
  if (header_size == 12) return checked("BMP", le16(b, 18), le16(b, 20));
  if (header_size < 40) {
    return std::unexpected("BMP: unsupported header size " + std::to_string(header_size));
  }
  const auto width = static_cast<std::int32_t>(le32(b, 18));
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  if (width < 0) return std::unexpected(std::string("BMP: negative width"));
  // A negative height marks rows stored top-down. It is widened before negation because
  // -2147483648 has no positive 32-bit signed counterpart; 2147483648 still fits the unsigned
  // result.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  return checked("BMP", static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(rows));
}

}  // namespace

std::string_view image_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::Bmp: return "BMP";
  }
  return "image";
}

// Looks at the content only. Input too short for a signature matches nothing, so an early prefix
// of a file may give no answer where a longer one would.
std::optional<ImageFormat> guess_image_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return ImageFormat::Jpeg;
  }
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return ImageFormat::Gif;
  // RIFF is a container shared with other media such as WAV, so the form type at byte 8 decides;
  // bytes 4 to 7 hold a size and are skipped.
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && starts_with(bytes.subspan(8), "WEBP")) {
    return ImageFormat::WebP;
  }
  // Two letters are the whole test, so any data beginning with BM is taken for a bitmap here and
  // is left to the header walk to reject.
  if (starts_with(bytes, "BM")) return ImageFormat::Bmp;
  return std::nullopt;
}

// Expects the extension without its dot, in any ASCII case: "PNG" matches, ".png" does not.
std::optional<ImageFormat> image_format_from_extension(std::string_view extension) {
  const std::string lower = to_ascii_lowercase(extension);
  if (lower == "png" || lower == "apng") return ImageFormat::Png;
  if (lower == "jpg" || lower == "jpeg" || lower == "jfif" || lower == "jpe") return ImageFormat::Jpeg;
  if (lower == "gif") return ImageFormat::Gif;
  if (lower == "webp") return ImageFormat::WebP;
  if (lower == "bmp" || lower == "dib") return ImageFormat::Bmp;
  return std::nullopt;
}

// Returns the reason for refusing, or nothing when the picture fits. The size is counted as 4
// bytes per pixel whatever the source format, and may equal the limit: with a limit of 16, 2x2
// passes and 2x3 (24 bytes) is refused.
std::optional<std::string> decoded_size_refusal(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  if (width == 0 || height == 0) return std::string("image has zero width or height");
  // Sides beyond 2^32 cannot be multiplied safely; they are far past any limit anyway.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || static_cast<unsigned __int128>(width) * height * 4 > limit) {
    return "image of " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels exceeds the decoding limit of " + std::to_string(limit) + " bytes";
  }
  return std::nullopt;
}

// Three outcomes: a size, an error, or an empty value meaning that more bytes are needed. The
// walks above give the empty value only while complete is false; after that, missing bytes are an
// error.
std::expected<std::optional<ImageDimensions>, std::string> read_header_dimensions(
    ImageFormat format, std::span<const std::uint8_t> bytes, bool complete) {
  switch (format) {
    case ImageFormat::Png: return png_dimensions(bytes, complete);
    case ImageFormat::Jpeg: return jpeg_dimensions(bytes, complete);
    case ImageFormat::Gif: return gif_dimensions(bytes, complete);
    case ImageFormat::WebP: return read_webp_dimensions(bytes, complete);
    case ImageFormat::Bmp: return bmp_dimensions(bytes, complete);
  }
  return std::unexpected(std::string("unsupported image format"));
}

// Requires an intact IHDR first, then searches only up to the image data, so an acTL after the
// first IDAT does not count. The first acTL settles the answer: with a bad CRC the result is
// false, and no later one is tried.
bool png_has_animation_control(std::span<const std::uint8_t> bytes) {
  PngChunkCursor cursor(bytes);
  auto header = cursor.next();
  if (!header || header->type != "IHDR" || header->data.size() != 13 || !header->crc_ok) {
    return false;
  }
  while (auto chunk = cursor.next()) {
    if (chunk->type == "IDAT" || chunk->type == "IEND") return false;
    if (chunk->type == "acTL") return chunk->crc_ok;
  }
  return false;
}

}  // namespace kav
