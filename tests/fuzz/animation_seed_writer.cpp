// Writes a few well-formed animation files as the animation readers' first corpus:
// OXA4 files of each pixel format and kind family, and Classic files (one of them a
// record that every table entry names).

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"

namespace {

// Binary mode keeps 0x0A bytes in the payload from being rewritten on platforms that translate
// line ends.
void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Builds four RGBA frames whose durations step 40, 50, 60, 70. Red rises by one per frame, so
// pixel 1 holds 9, 10, 11, 12, and no two frames are equal.
std::vector<kav::OxaFrame> moving(std::uint16_t w, std::uint16_t h, bool alpha) {
  std::vector<kav::OxaFrame> frames;
  for (std::size_t f = 0; f < 4; ++f) {
    kav::OxaFrame frame{std::vector<std::uint8_t>(std::size_t{w} * h * 4), 40 + 10 * f};
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      frame.rgba[i * 4] = static_cast<std::uint8_t>(i * 9 + f);
      frame.rgba[i * 4 + 1] = static_cast<std::uint8_t>(i / 3);
      frame.rgba[i * 4 + 2] = static_cast<std::uint8_t>(f * 60);
      // The cast wraps at 256: pixel 15 is opaque at 255, while pixel 16 drops back to 16.
      frame.rgba[i * 4 + 3] = alpha ? static_cast<std::uint8_t>(i * 17) : 255;
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string oxa4_dir = argv[1], classic_dir = argv[2];
  struct Kind {
    const char* name;
    std::uint8_t target;
    bool alpha, bounded;
  };
  // The options receive only target and bounded; alpha reaches the encoder through the pixels
  // alone. That is the sole input difference between the first two kinds, while the last two
  // differ only in bounded.
  for (const Kind& k : {Kind{"rgb565", 0, false, false}, Kind{"rgb565a8", 0, true, false},
                        Kind{"bgra", 2, true, false}, Kind{"btc", 2, true, true}}) {
    const auto frames = moving(8, 8, k.alpha);
    kav::Oxa4EncodeOptions options{k.target, k.bounded, 6};
    auto file = kav::encode_oxa4(kav::frame_views(frames), 8, 8, options, "seed");
    // Both the outer result and the value inside it must be set before payload is read; otherwise
    // that kind gets no file.
    if (file && *file) save(oxa4_dir + "/seed_" + k.name, (*file)->payload);
  }
  kav::testing::ClassicFrameSpec rgb;
  rgb.width = 4, rgb.height = 4, rgb.block_height = 2;
  rgb.blocks = {{5, std::vector<std::uint8_t>(16, 0x11)}, {0, {8, 0x22, 8, 0x33}}};
  // Copied after rgb is filled in, so size and block height carry over.
  kav::testing::ClassicFrameSpec pal = rgb;
  pal.bit_depth = 8;
  pal.blocks = {{4, {0x88, 0x00, 0x08}}, {3, {4, 0, 0, 'a', 1, 0, 0xAA}}};
  kav::testing::ClassicFrameSpec skip;
  skip.skipped = true;
  // The skipped frame sits between two drawn ones, giving the reader a frame before and after it.
  save(classic_dir + "/seed_rgb", kav::testing::classic_file({rgb, skip, rgb}));
  save(classic_dir + "/seed_palette", kav::testing::classic_file({pal, pal}, 'B'));
  // 256 table entries that name one 512 x 512 record.
  save(classic_dir + "/seed_shared_record", kav::testing::classic_file_of_one_shared_record());
  return 0;
}
