// The questions asked of a picture file before or instead of encoding it:
// is it animated, how large is it, what are its pixels, where is it opaque.
// The maker's animation containers go to the container reader the caller
// passes; everything else goes to the decoder that the content names.

#include "compiler/image/image.h"

#include <algorithm>
#include <array>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/decoders.h"
#include "compiler/image/shared_sources.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

// Returned when bytes are recognised as such a container but the caller passed no reader. The
// animation test is the exception: with no reader it answers false instead of failing.
constexpr std::string_view kNoContainerReader =
    "OXA/OXB/OXA4 animation containers cannot be read here";

// Ties a decoder's plain message to the path it concerns. Some read failures below are wrapped
// this way too, while others become ImageError::Io, so the kind of error depends on the route that
// was taken.
ImageError decode_error(const std::filesystem::path& path, std::string message) {
  return ImageError{ImageError::Decode{path, std::move(message)}};
}

// Goes by the bytes alone and never sees the path, so a wrong file extension cannot mislead it.
DecodeResult decode_by_content(std::span<const std::uint8_t> bytes) {
  const auto format = guess_image_format(bytes);
  if (!format) return std::unexpected(std::string("the image format could not be determined"));
  return decode_in_format(*format, bytes);
}

// The first frame of a container as RGBA8. The other frames are decoded too, so that a
// damaged one fails the file, but each is dropped as soon as it is checked.
DecodeResult first_container_frame(std::span<const std::uint8_t> bytes,
                                   const OxaContainerReader* containers) {
  if (containers == nullptr) return std::unexpected(std::string(kNoContainerReader));
  DecodedImage image;
  bool seen = false;
  auto info = containers->visit(bytes, [&](const VisitedFrame& frame) {
    // The frame's pixels are copied inside the callback, before the picture's size is known. The
    // size comes from the info returned once the visit ends, which is why the buffer length is
    // checked only afterwards.
    if (!seen) image.samples.assign(frame.rgba.begin(), frame.rgba.end());
    seen = true;
    return true;
  });
  if (!info) return std::unexpected(std::move(info.error()));
  if (!seen) return std::unexpected(std::string("OXA contains no frames"));
  image.width = info->width;
  image.height = info->height;
  image.layout = ChannelLayout::Rgba;
  // Widening the first factor makes the whole product std::size_t. At 40000 by 40000 the picture
  // needs 6,400,000,000 bytes, which a 32-bit product would wrap to a smaller number, letting a
  // short buffer pass the check below.
  const std::size_t need = std::size_t{image.width} * image.height * 4;
  if (image.samples.size() < need) {
    return std::unexpected(std::string("OXA frame buffer size mismatch"));
  }
  image.samples.resize(need);  // bytes past the picture are never read
  return image;
}

// A null handle gives an empty span rather than a dereference. The span only borrows the bytes, so
// the handle must stay alive for as long as the span is used.
std::span<const std::uint8_t> view(const SharedBytes& bytes) {
  return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
}

// Cuts a rectangle without changing the channel layout. A rectangle that reaches past the picture
// is trimmed, not refused: cutting x 90, y 10, width 20, height 30 from a 100 by 80 picture gives
// 10 by 30 pixels.
DecodedImage crop(const DecodedImage& image, const CropRect& rect) {
  // The origin is clamped before it is subtracted from the size below. Without that, an origin
  // beyond the edge would wrap the unsigned difference to a huge width; with it, the result is
  // merely empty.
  const std::uint32_t x = std::min(rect.x, image.width);
  const std::uint32_t y = std::min(rect.y, image.height);
  DecodedImage out;
  out.width = std::min(image.width - x, rect.width);
  out.height = std::min(image.height - y, rect.height);
  out.layout = image.layout;
  const std::size_t channels = channel_count(image.layout);
  const std::size_t row = std::size_t{out.width} * channels;
  out.samples.resize(row * out.height);
  for (std::uint32_t r = 0; r < out.height; ++r) {
    const std::uint8_t* src =
        image.samples.data() + ((std::size_t{y} + r) * image.width + x) * channels;
    std::copy_n(src, row, out.samples.data() + r * row);
  }
  return out;
}

// The crop of a picture that is clear outside its patch, cut as `crop` cuts the whole screen.
DecodedImage crop_of_patch(const ScreenPatch& patch, const CropRect& rect) {
  const std::uint32_t x = std::min(rect.x, patch.width);
  const std::uint32_t y = std::min(rect.y, patch.height);
  DecodedImage out;
  out.width = std::min(patch.width - x, rect.width);
  out.height = std::min(patch.height - y, rect.height);
  out.layout = ChannelLayout::Rgba;
  out.samples.assign(std::size_t{out.width} * out.height * 4, 0);
  const CanvasRect& area = patch.area;
  // The four edges are in screen coordinates, with right and bottom exclusive. They are 64-bit so
  // that adding an offset to a width cannot wrap.
  const std::uint64_t left = std::max<std::uint64_t>(x, area.x);
  const std::uint64_t right = std::min<std::uint64_t>(std::uint64_t{x} + out.width, std::uint64_t{area.x} + area.width);
  const std::uint64_t top = std::max<std::uint64_t>(y, area.y);
  const std::uint64_t bottom = std::min<std::uint64_t>(std::uint64_t{y} + out.height, std::uint64_t{area.y} + area.height);
  // The test of left against right belongs in the condition: if the patch lies wholly to one side
  // of the crop, right - left would wrap and the copy would run far out of bounds.
  for (std::uint64_t row = top; left < right && row < bottom; ++row)
    std::copy_n(patch.rgba.data() + ((row - area.y) * area.width + (left - area.x)) * 4, (right - left) * 4,
                out.samples.data() + ((row - y) * out.width + (left - x)) * 4);
  return out;
}

// A GIF's first frame as a patch of its screen; none for any other picture.
std::optional<std::expected<ScreenPatch, std::string>> gif_patch(std::span<const std::uint8_t> bytes) {
  if (guess_image_format(bytes) != ImageFormat::Gif) return std::nullopt;
  return decode_gif_patch(bytes, kDecodeByteLimit);
}

// The file's size read from its header on disk, the format named by its
// extension. The head is read in growing steps so that a JPEG with a long
// metadata block before its frame header still finds it; past the bound of a
// picture the whole file is asked for, which a larger file fails.
ImageResult<ImageDimensions> disk_header_dimensions(const FileReads& reads, const std::filesystem::path& path) {
  const auto extension = path_extension(path);
  const auto format = extension ? image_format_from_extension(*extension) : std::nullopt;
  if (!format) {
    return std::unexpected(
        decode_error(path, "the file extension does not name a supported image format"));
  }
  // Each pass reads again from the start of the file with sixteen times the room: 4096 bytes, then
  // 65536, then 1048576, as long as the limit stays within the bound.
  for (std::size_t limit = 4096; limit <= file_bound(FileKind::Picture); limit *= 16) {
    auto head = fs_read_prefix(reads, path, limit);
    if (!head) return std::unexpected(decode_error(path, head.error().message));
    // Getting fewer bytes than asked for means the whole file is in hand, and the header reader is
    // told so. A file of exactly 4096 bytes is not yet known to be complete after the first pass.
    const bool complete = head->size() < limit;
    auto dimensions = read_header_dimensions(*format, *head, complete);
    if (!dimensions) return std::unexpected(decode_error(path, std::move(dimensions.error())));
    // There are three outcomes: an error ends the search, a size is returned, and an empty
    // optional means the header was not reached, so a longer prefix is tried.
    if (*dimensions) return **dimensions;
  }
  auto whole = fs_read(reads, path, FileKind::Picture);
  if (!whole) return std::unexpected(ImageError{ImageError::Io{path, std::move(whole.error())}});
  auto dimensions = read_header_dimensions(*format, *whole, true);
  if (!dimensions) return std::unexpected(decode_error(path, std::move(dimensions.error())));
  // With the whole file supplied there is nothing more to read, so an empty result is now an
  // error.
  if (!*dimensions)
    return std::unexpected(decode_error(path, std::string(image_format_name(*format)) + ": header is truncated"));
  return **dimensions;
}

}  // namespace

// Runs the decoder for a format the caller has already settled on, without checking it against the
// bytes. Each decoder gets the same byte limit.
DecodeResult decode_in_format(ImageFormat format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case ImageFormat::Png: return decode_png(bytes, kDecodeByteLimit);
    case ImageFormat::Jpeg: return decode_jpeg(bytes, kDecodeByteLimit);
    case ImageFormat::Gif: return decode_gif(bytes, kDecodeByteLimit);
    case ImageFormat::WebP: return decode_webp(bytes, kDecodeByteLimit);
    case ImageFormat::Bmp: return decode_bmp(bytes, kDecodeByteLimit);
  }
  // Reached only if the value is none of the enumerators listed above.
  return std::unexpected(std::string("the image format could not be determined"));
}

// Takes the picture by value, so one that is already RGBA passes through without a pixel
// conversion. Otherwise grey is repeated into the three colours and missing alpha becomes 255:
// grey 90 gives 90, 90, 90, 255, and grey 90 with alpha 128 gives 90, 90, 90, 128. The samples
// must hold width times height pixels in the stated layout.
DecodedImage to_rgba8(DecodedImage image) {
  if (image.layout == ChannelLayout::Rgba) return image;
  const std::size_t pixels = std::size_t{image.width} * image.height;
  const unsigned channels = channel_count(image.layout);
  std::vector<std::uint8_t> rgba(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = image.samples.data() + i * channels;
    std::uint8_t* d = rgba.data() + i * 4;
    switch (image.layout) {
      case ChannelLayout::Grey: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
      case ChannelLayout::GreyAlpha: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
      case ChannelLayout::Rgb: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
      case ChannelLayout::Rgba: break;
    }
  }
  // Samples and layout are replaced together and only after the loop, which still reads both in
  // their old form.
  image.samples = std::move(rgba);
  image.layout = ChannelLayout::Rgba;
  return image;
}

// Tries the formats in turn. A counter that yields a value settles the answer at once, even when
// it is false; an empty result passes the bytes on to the next format.
bool is_animated_image_data(std::span<const std::uint8_t> bytes,
                            const OxaContainerReader* containers) {
  if (is_oxa_container(bytes)) {
    if (containers == nullptr) return false;
    const auto summary = containers->summarize(bytes);
    return summary && summary->frame_count >= 2;
  }
  // The 2 is a cap, since finding a second frame is enough. Comparing for equality relies on the
  // count stopping there, so that a GIF of fifty frames also reports 2.
  if (auto frames = count_gif_frames(bytes, 2)) return *frames == 2;
  // A PNG that announces animation is animated even when it announces one frame.
  if (png_has_animation_control(bytes)) return true;
  if (auto frames = count_webp_frames(bytes, 2)) return *frames == 2;
  return false;
}

// Without a workspace only the head of the file is read at first, and the extension names the
// format. With one, the whole file is read as a tracked file and its content names the format, so
// a misnamed picture may be treated differently on the two routes.
ImageResult<ImageDimensions> read_image_dimensions(const FileReads& reads, 
    const std::filesystem::path& path, const OxaContainerReader* containers) {
  if (reads.workspace() == nullptr) {
    std::array<std::uint8_t, 64> head{};
    auto got = fs_read_head(reads, path, head);
    if (!got) {
      return std::unexpected(
          decode_error(path, "cannot read " + display_path(path) + ": " + got.error().message));
    }
    // Only the bytes actually read are tested; the zeros filling the rest of the array after a
    // short file are left out.
    if (is_oxa_container(std::span(head).first(*got))) {
      // The summary is made from the entire container, so the 64-byte head serves only to
      // recognise it.
      auto whole = fs_read(reads, path, FileKind::Picture);
      if (!whole) {
        return std::unexpected(decode_error(
            path, "cannot read " + display_path(path) + ": " + whole.error().message));
      }
      if (containers == nullptr) return std::unexpected(decode_error(path, std::string(kNoContainerReader)));
      auto summary = containers->summarize(*whole);
      if (!summary) return std::unexpected(decode_error(path, std::move(summary.error())));
      return ImageDimensions{summary->width, summary->height};
    }
    return disk_header_dimensions(reads, path);
  }
  auto file = read_tracked_file(reads, path, FileKind::Picture);
  if (!file) return std::unexpected(ImageError{ImageError::Io{path, file.error()}});
  const std::span<const std::uint8_t> bytes((*file)->bytes);
  if (is_oxa_container(bytes)) {
    if (containers == nullptr) return std::unexpected(decode_error(path, std::string(kNoContainerReader)));
    auto summary = containers->summarize(bytes);
    if (!summary) return std::unexpected(decode_error(path, std::move(summary.error())));
    return ImageDimensions{summary->width, summary->height};
  }
  const auto format = guess_image_format(bytes);
  if (!format) return std::unexpected(decode_error(path, "the image format could not be determined"));
  auto dimensions = read_header_dimensions(*format, bytes, true);
  if (!dimensions) return std::unexpected(decode_error(path, std::move(dimensions.error())));
  return **dimensions;
}

// The path is used only to label errors. The picture keeps whatever channel layout its decoder
// produced, so a caller that needs four channels must convert it with to_rgba8.
ImageResult<DecodedImage> decode_image_bytes(const std::filesystem::path& path,
                                                           std::span<const std::uint8_t> bytes,
                                                           const OxaContainerReader* containers) {
  auto decoded = is_oxa_container(bytes) ? first_container_frame(bytes, containers)
                                         : decode_by_content(bytes);
  if (!decoded) return std::unexpected(decode_error(path, std::move(decoded.error())));
  return std::move(*decoded);
}

// Content names the format first, and the extension is consulted only when the content is not
// recognised. An empty optional means that neither did. With `decode` set the pixels must decode
// too, so damage after the header is reported; otherwise the header alone gives the size.
std::optional<ImageResult<PictureProbe>> probe_picture_bytes(const std::filesystem::path& path,
                                                             std::span<const std::uint8_t> bytes, bool decode) {
  std::optional<ImageFormat> format = guess_image_format(bytes);
  if (!format) {
    const std::optional<std::string> extension = path_extension(path);
    format = extension ? image_format_from_extension(*extension) : std::nullopt;
  }
  if (!format) return std::nullopt;
  PictureProbe probe{image_format_name(*format), {}};
  if (decode) {
    auto decoded = decode_in_format(*format, bytes);
    if (!decoded) return std::unexpected(decode_error(path, std::move(decoded.error())));
    probe.size = ImageDimensions{decoded->width, decoded->height};
    return probe;
  }
  auto dimensions = read_header_dimensions(*format, bytes, true);
  if (!dimensions) return std::unexpected(decode_error(path, std::move(dimensions.error())));
  if (!*dimensions) return std::unexpected(decode_error(path, std::string(probe.format) + ": header is truncated"));
  probe.size = **dimensions;
  return probe;
}

// The source is taken by value so that pixels already decoded can be moved out instead of copied.
// File bytes are decoded here, and cropped file bytes are decoded and then cut.
ImageResult<DecodedImage> materialize_raster_source(
    RasterSource source, const std::filesystem::path& path, const OxaContainerReader* containers) {
  if (auto* decoded = std::get_if<RasterSource::Decoded>(&source.form)) {
    return std::move(decoded->rgba);
  }
  if (auto* file = std::get_if<RasterSource::FileBytes>(&source.form)) {
    return decode_image_bytes(path, view(file->bytes), containers);
  }
  const auto& cropped = std::get<RasterSource::CroppedFileBytes>(source.form);
  // A GIF is cut from its frame: its screen, clear outside the frame, is never made.
  if (auto patch = gif_patch(view(cropped.bytes))) {
    if (!*patch) return std::unexpected(decode_error(path, std::move(patch->error())));
    return crop_of_patch(**patch, cropped.crop);
  }
  auto image = decode_image_bytes(path, view(cropped.bytes), containers);
  if (!image) return image;
  return crop(*image, cropped.crop);
}

// An empty optional is not a failure: it tells the caller that this shortcut does not apply,
// because the source is not uncropped file bytes, is not a GIF, or already has the requested size.
// Errors come back inside the optional.
std::optional<ImageResult<DecodedImage>> resized_gif_screen(const RasterSource& source,
                                                            const std::filesystem::path& path, std::uint32_t width,
                                                            std::uint32_t height) {
  const auto* file = std::get_if<RasterSource::FileBytes>(&source.form);
  if (file == nullptr) return std::nullopt;
  std::optional<std::expected<ScreenPatch, std::string>> patch = gif_patch(view(file->bytes));
  if (!patch) return std::nullopt;
  if (!*patch) return std::unexpected(decode_error(path, std::move(patch->error())));
  // At its own size the picture is the whole screen.
  if ((*patch)->width == width && (*patch)->height == height) return std::nullopt;
  return resize_patch_lanczos3(**patch, width, height);
}

// Failures of reading or decoding, like a picture with no area, all give an empty optional, so the
// caller learns nothing of the cause.
std::optional<OpaqueBounds> image_opaque_bounds(const FileReads& reads, const std::filesystem::path& path,
                                                const OxaContainerReader* containers) {
  auto file = read_tracked_file(reads, path, FileKind::Picture);
  if (!file) return std::nullopt;
  const std::span<const std::uint8_t> bytes((*file)->bytes);
  // A GIF's pixels outside its first frame are clear: only the frame is scanned.
  std::optional<std::expected<ScreenPatch, std::string>> patch = gif_patch(bytes);
  if (patch && !*patch) return std::nullopt;
  // Declared outside the branch because the pixel span below may borrow its samples and must not
  // outlive them.
  DecodedImage image;
  std::uint32_t w = 0, h = 0;
  CanvasRect scanned;
  if (patch) {
    w = (*patch)->width;
    h = (*patch)->height;
    scanned = (*patch)->area;
  } else {
    auto decoded = is_oxa_container(bytes) ? first_container_frame(bytes, containers) : decode_by_content(bytes);
    if (!decoded) return std::nullopt;
    image = to_rgba8(std::move(*decoded));
    w = image.width;
    h = image.height;
    scanned = CanvasRect{0, 0, w, h};
  }
  if (w == 0 || h == 0) return std::nullopt;
  const std::span<const std::uint8_t> pixels = patch ? std::span<const std::uint8_t>((*patch)->rgba) : image.samples;
  // The minimums start past the far edge and the maximums at zero, so the first pixel that is not
  // clear sets all four.
  std::uint32_t min_x = w, min_y = h, max_x = 0, max_y = 0;
  bool any = false;
  for (std::uint32_t y = scanned.y; y < scanned.y + scanned.height; ++y) {
    for (std::uint32_t x = scanned.x; x < scanned.x + scanned.width; ++x) {
      // x and y are screen coordinates, while the buffer begins at the corner of the scanned area.
      // With an area at 20, 10 and 30 wide, pixel 22, 11 has its alpha at (1 * 30 + 2) * 4 + 3 =
      // 131. Only alpha 0 counts as clear; an alpha of 1 already widens the bounds.
      if (pixels[((std::size_t{y} - scanned.y) * scanned.width + (x - scanned.x)) * 4 + 3] == 0) continue;
      any = true;
      min_x = std::min(min_x, x);
      min_y = std::min(min_y, y);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
    }
  }
  // A wholly clear picture reports its full area. The formula below would not work for it, as the
  // minimums would still exceed the maximums.
  if (!any) return OpaqueBounds{w, h, 0, 0, w, h};
  // The maximums are inclusive, hence the added 1: columns 5 to 9 make a width of 5.
  return OpaqueBounds{w, h, min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

std::optional<OpaqueBounds> image_opaque_bounds(const FileReads& reads, const std::filesystem::path& path,
                                                const ImageServices& services) {
  // The callback passes the container reader rather than the services, which selects the other
  // overload, so this does not call itself.
  return shared_or_made<SharedOpaqueBounds>(reads, services.shared, path, {},
                                            [&] { return image_opaque_bounds(reads, path, services.containers); });
}

bool is_animated_image_file(const FileReads& reads, const std::filesystem::path& path, const ImageServices& services) {
  return shared_or_made<SharedAnimatedFlags>(reads, services.shared, path, {}, [&] {
    auto file = read_tracked_file(reads, path, FileKind::Picture);
    // A file that cannot be read counts as not animated.
    return file && is_animated_image_data((*file)->bytes, services.containers);
  });
}

// The length in front keeps neighbouring parts from running together, whatever characters they
// contain: "ab" then "c" gives 2:ab;1:c; while "a" then "bc" gives 1:a;2:bc;.
void add_key_part(std::string& key, std::string_view text) {
  key += std::to_string(text.size());
  key += ':';
  key += text;
  key += ';';
}

// Builds a key from the path as given, its canonical form, the length and the modification time,
// so a change in any of them gives a different key. Directories, special files and paths whose
// metadata cannot be read get none.
std::optional<std::string> shared_source_identity(const FileReads& reads, const std::filesystem::path& path) {
  const Result<FsMetadata> metadata = fs_metadata(reads, path);
  if (!metadata || metadata->directory || metadata->special) return std::nullopt;
  std::string key;
  add_key_part(key, path.native());
  add_key_part(key, canonicalize_or_keep(reads, path).native());
  add_key_part(key, std::to_string(metadata->length));
  // The dash marks a missing time and cannot be confused with a real one, since a printed number
  // always has a digit.
  add_key_part(key, metadata->modified_ns ? std::to_string(*metadata->modified_ns) : std::string("-"));
  return key;
}

}  // namespace kav
