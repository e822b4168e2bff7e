// libFuzzer target for the picture decoders. Every input goes to each of the five decoders
// (PNG, JPEG, GIF, WebP, BMP) with the compiler's decoding limit, and the frame counters of
// the animated formats walk it. A picture that decodes must hold exactly its pixels and have
// the size its header announces; it is then made into a working copy as the image compile
// makes one for a box: RGBA8, resampled to a box within the working-size bound, converted to
// the device layout. Bad bytes must give an error, never a crash, a hang or an allocation
// past the bounds. Built and run by tests/fuzz/run; not part of the ordinary build.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>

#include "compiler/image/decoders.h"
#include "compiler/image/image.h"

namespace kav {
namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Pictures of more pixels than this are within the decoding limit but take seconds each
// under the sanitizers; the fuzzer leaves them to the unit tests of the limits, so that a
// few small input bytes announcing a large picture do not stall the run.
constexpr std::uint64_t kFuzzPixelCap = 2ull * 1024 * 1024;

// The working copy for a box whose size the input's last bytes choose (1 to 64 pixels a side).
void make_working_copy(DecodedImage image, std::span<const std::uint8_t> bytes) {
  const std::uint32_t box_w = 1 + (bytes.empty() ? 0 : bytes.back() % 64);
  const std::uint32_t box_h = 1 + (bytes.size() < 2 ? 0 : bytes[bytes.size() - 2] % 64);
  check(!working_size_refusal("fuzz.img", box_w, box_h).has_value(), "a small box is within the working size");
  const DecodedImage rgba = to_rgba8(std::move(image));
  check(rgba.samples.size() == std::size_t{rgba.width} * rgba.height * 4, "RGBA8 holds four bytes a pixel");
  const DecodedImage fitted = resize_lanczos3(rgba, box_w, box_h);
  check(fitted.width == box_w && fitted.height == box_h && fitted.samples.size() == std::size_t{box_w} * box_h * 4,
        "the working copy has the box's size");
  const ConvertedPixels native = convert_rgb565(fitted.samples, static_cast<std::uint16_t>(box_w),
                                                static_cast<std::uint16_t>(box_h), has_alpha(fitted.samples), 4);
  check(native.bytes.size() >= std::size_t{box_w} * box_h * 2, "the device layout holds every pixel");
}

void fuzz_decoders(std::span<const std::uint8_t> bytes) {
  for (const ImageFormat format :
       {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Gif, ImageFormat::WebP, ImageFormat::Bmp}) {
    // What the header announces, read as far as the bytes go.
    const auto announced = read_header_dimensions(format, bytes, false);
    if (announced && *announced && std::uint64_t{(*announced)->width} * (*announced)->height > kFuzzPixelCap) continue;
    const auto header = read_header_dimensions(format, bytes, true);
    DecodeResult decoded = decode_in_format(format, bytes);
    if (!decoded) {
      check(!decoded.error().empty(), "a refused picture says why");
      continue;
    }
    const DecodedImage& image = *decoded;
    check(image.width > 0 && image.height > 0, "a decoded picture has pixels");
    check(image.samples.size() == std::size_t{image.width} * image.height * channel_count(image.layout),
          "a decoded picture holds exactly its pixels");
    if (header && *header)
      check(**header == ImageDimensions{image.width, image.height}, "the header announces the decoded size");
    if (std::uint64_t{image.width} * image.height > kFuzzPixelCap) continue;
    make_working_copy(std::move(*decoded), bytes);
  }
  // The frame counters compose frames on the announced canvas: the same cap applies.
  const auto canvas = [&](ImageFormat format) {
    const auto announced = read_header_dimensions(format, bytes, false);
    return announced && *announced ? std::uint64_t{(*announced)->width} * (*announced)->height : 0;
  };
  if (canvas(ImageFormat::Gif) <= kFuzzPixelCap) (void)count_gif_frames(bytes, 4);
  if (canvas(ImageFormat::WebP) <= kFuzzPixelCap) (void)count_webp_frames(bytes, 4);
  (void)png_has_animation_control(bytes);
}

}  // namespace
}  // namespace kav

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kav::fuzz_decoders(std::span<const std::uint8_t>(data, size));
  return 0;
}
