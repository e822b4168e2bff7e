// Cases for the image payload encoders on two generated kinds of picture: a
// photo-like one (smooth gradients under per-pixel noise, so that nothing
// repeats exactly) and a flat UI-like one (panels, buttons and bars of text in
// a handful of colours). Sizes are in kilopixels, shown in megapixels, so the
// per-unit column reads as time per megapixel. Zopfli is slow by design and
// gets its own cases at small sizes.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compiler/codec/codec.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

enum class Picture { Photo, Ui };

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ByteBuffer rgb;    ///< 3 bytes per pixel
  ByteBuffer rgba;   ///< the same, opaque, 4 bytes per pixel
  ByteBuffer rgb565; ///< as the device stores it, little-endian
  ByteBuffer luma;   ///< one byte per pixel, as an A8 plane would be
};

// SplitMix64: the same noise on every run and machine.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint8_t clamp_byte(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// 5:3 or so, exact pixel counts for the usual sizes.
std::pair<std::uint32_t, std::uint32_t> dimensions(std::size_t kilopixels) {
  switch (kilopixels) {
    case 10: return {125, 80};
    case 40: return {250, 160};
    case 250: return {625, 400};
    case 500: return {1000, 500};
    case 1000: return {1250, 800};
    default: return {1000, static_cast<std::uint32_t>(kilopixels)};
  }
}

struct Rgb {
  std::uint8_t r, g, b;
};

Rgb photo_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                std::uint64_t& noise) {
  const std::uint64_t n = next_random(noise);
  const int jitter[3] = {static_cast<int>(n & 15) - 8, static_cast<int>((n >> 8) & 15) - 8,
                         static_cast<int>((n >> 16) & 15) - 8};
  const int r = static_cast<int>(255 * x / w);
  const int g = static_cast<int>(200 * y / h) + 30;
  const int b = static_cast<int>(255 - 200 * (x + y) / (w + h));
  return {clamp_byte(r + jitter[0]), clamp_byte(g + jitter[1]), clamp_byte(b + jitter[2])};
}

// A dashboard: header bar, a grid of bordered cards, each with a coloured
// button and a few lines of "text" (dark dashes of varying length).
Rgb ui_pixel(std::uint32_t x, std::uint32_t y) {
  constexpr Rgb background{240, 240, 240}, header{32, 80, 160}, card{255, 255, 255},
      border{200, 200, 200}, ink{40, 40, 48}, button{0, 150, 136}, label{255, 255, 255};
  if (y < 48) return (y > 16 && y < 32 && x > 16 && x < 200 && (x / 9) % 4 != 3) ? label : header;
  const std::uint32_t cx = x % 300, cy = (y - 48) % 220;
  if (cx < 12 || cx >= 288 || cy < 12 || cy >= 208) return background;
  if (cx == 12 || cx == 287 || cy == 12 || cy == 207) return border;
  if (cy >= 160 && cy < 192 && cx >= 28 && cx < 140) return button;
  const std::uint32_t line = (cy - 28) / 18, in_line = (cy - 28) % 18;
  if (cy >= 28 && line < 6 && in_line < 10) {
    const std::uint32_t length = 120 + (x / 300 * 37 + (y - 48) / 220 * 53 + line * 29) % 140;
    if (cx >= 28 && cx < 28 + length && (cx / 7) % 6 != 5) return ink;
  }
  return card;
}

std::shared_ptr<const Image> make_image(Picture picture, std::size_t kilopixels) {
  auto image = std::make_shared<Image>();
  std::tie(image->width, image->height) = dimensions(kilopixels);
  const std::size_t pixels = std::size_t{image->width} * image->height;
  image->rgb.reserve(pixels * 3);
  image->rgba.reserve(pixels * 4);
  image->rgb565.reserve(pixels * 2);
  image->luma.reserve(pixels);
  std::uint64_t noise = 0x6B61766362656E63ull;
  for (std::uint32_t y = 0; y < image->height; ++y) {
    for (std::uint32_t x = 0; x < image->width; ++x) {
      const Rgb p = picture == Picture::Photo ? photo_pixel(x, y, image->width, image->height, noise)
                                              : ui_pixel(x, y);
      image->rgb.insert(image->rgb.end(), {p.r, p.g, p.b});
      image->rgba.insert(image->rgba.end(), {p.r, p.g, p.b, 0xFF});
      const std::uint16_t native =
          static_cast<std::uint16_t>(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
      image->rgb565.insert(image->rgb565.end(),
                           {static_cast<std::uint8_t>(native), static_cast<std::uint8_t>(native >> 8)});
      image->luma.push_back(static_cast<std::uint8_t>((77 * p.r + 150 * p.g + 29 * p.b) >> 8));
    }
  }
  return image;
}

std::string size_note(std::size_t coded, std::size_t input) {
  char text[64];
  const double share = 100.0 * static_cast<double>(coded) / static_cast<double>(input);
  std::snprintf(text, sizeof text, "%zu B, %.1f%% of input", coded, share);
  return text;
}

enum class Encoder { Rle8, Rle16, Rle32, Qoi, Png, Png8, Zopfli };

// The bytes each encoder takes: A8, RGB565, RGB888 or RGBA8888.
const ByteBuffer& encoder_input(const Image& image, Encoder encoder) {
  switch (encoder) {
    case Encoder::Rle8: return image.luma;
    case Encoder::Rle16: return image.rgb565;
    case Encoder::Qoi: return image.rgba;
    default: return image.rgb;
  }
}

ByteBuffer encode(const Image& image, Encoder encoder) {
  const std::uint32_t w = image.width, h = image.height;
  switch (encoder) {
    case Encoder::Rle8: return rle8_encode_best(image.luma);
    case Encoder::Rle16: return rle16_encode_best(image.rgb565);
    case Encoder::Rle32: return rle32_encode(image.rgb, 3);
    case Encoder::Qoi: return qoi_encode_rgba(image.rgba, w, h, 3);
    case Encoder::Png: return encode_png_smallest(image.rgb, w, h, 3, false);
    case Encoder::Png8: return encode_png8(image.rgb, w, h, 3, false);
    case Encoder::Zopfli: return encode_png_smallest(image.rgb, w, h, 3, true);
  }
  return {};
}

BenchCase encoder_case(const char* encoder_name, Encoder encoder, Picture picture,
                       std::vector<std::size_t> kilopixels) {
  std::string name =
      std::string("codec-") + encoder_name + (picture == Picture::Photo ? "-photo" : "-ui");
  return {std::move(name), "MP", std::move(kilopixels),
          [encoder, picture](std::size_t size) {
            std::shared_ptr<const Image> image = make_image(picture, size);
            const std::size_t input = encoder_input(*image, encoder).size();
            return BenchRun{input, [image, encoder, input] {
                              return size_note(encode(*image, encoder).size(), input);
                            }};
          },
          "MP", 0.001};
}

}  // namespace

std::vector<BenchCase> codec_bench_cases() {
  const std::vector<std::size_t> sizes = {250, 500, 1000};
  struct Named {
    const char* name;
    Encoder encoder;
  };
  const Named encoders[] = {{"rle8", Encoder::Rle8}, {"rle16", Encoder::Rle16},
                            {"rle32", Encoder::Rle32}, {"qoi", Encoder::Qoi},
                            {"png", Encoder::Png},     {"png8", Encoder::Png8}};
  std::vector<BenchCase> cases;
  for (const Named& e : encoders)
    for (Picture picture : {Picture::Photo, Picture::Ui})
      cases.push_back(encoder_case(e.name, e.encoder, picture, sizes));
  for (Picture picture : {Picture::Photo, Picture::Ui})
    cases.push_back(encoder_case("zopfli", Encoder::Zopfli, picture, {10, 40}));
  return cases;
}

}  // namespace kav::bench
