// libFuzzer harness for the OXA4 reader. The input is taken as an OXA4 file
// whose magic and CRCs (header, index and every payload in bounds) the
// harness sets right, so that mutations reach the layout checks, the
// inflater and every frame kind. Bad bytes must give a message, never a
// crash, a hang or frames of the wrong size; a small file that decodes must
// survive being written again and read back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/animation/animation.h"
#include "compiler/support/hash.h"

namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

/// Sets the CRCs the reader checks, for whatever part of the layout is in the bytes.
void reseal(std::vector<std::uint8_t>& file) {
  const std::uint32_t frames = u32_at(file, 12);
  const std::uint64_t index_end = 64 + 24ull * frames;
  if (frames <= 10000 && index_end <= file.size()) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      const std::size_t entry = 64 + 24 * std::size_t{i};
      const std::uint64_t offset = u32_at(file, entry), stored = u32_at(file, entry + 4);
      if (offset <= file.size() && stored <= file.size() - offset)
        put_u32(file, entry + 20, kav::crc32(std::span(file).subspan(offset, stored)));
    }
    put_u32(file, 44, kav::crc32(std::span(file).subspan(64, static_cast<std::size_t>(index_end - 64))));
  }
  put_u32(file, 40, 0);
  put_u32(file, 40, kav::crc32(std::span(file).first(64)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  if (file.size() < 64) return 0;
  file[0] = 'O', file[1] = 'X', file[2] = 'A', file[3] = '4';
  reseal(file);
  const auto summary = kav::summarize_oxa_container(file);
  const auto animation = kav::decode_oxa_container(file);
  if (!animation) return 0;
  if (!summary || summary->frame_count != animation->frames.size()) __builtin_trap();
  const std::uint16_t w = animation->info.width, h = animation->info.height;
  const std::size_t frame_bytes = std::size_t{w} * h * 4;
  for (const kav::OxaFrame& frame : animation->frames)
    if (frame.rgba.size() != frame_bytes || frame.duration_ms == 0) __builtin_trap();
  if (frame_bytes * animation->frames.size() > 64 * 1024) return 0;
  // Written again for a 32-bit display and read back, the frames survive, transparent
  // pixels losing their colour.
  kav::Oxa4EncodeOptions options;
  options.target_format = 2;
  options.threads = 1;
  auto encoded = kav::encode_oxa4(kav::frame_views(animation->frames), w, h, options, "fuzz.oxa4");
  if (!encoded || !*encoded) __builtin_trap();
  auto again = kav::decode_oxa_container((*encoded)->payload);
  if (!again || again->frames.size() != animation->frames.size()) __builtin_trap();
  for (std::size_t f = 0; f < animation->frames.size(); ++f)
    for (std::size_t i = 0; i < frame_bytes; i += 4) {
      const std::uint8_t* before = animation->frames[f].rgba.data() + i;
      const std::uint8_t* after = again->frames[f].rgba.data() + i;
      const bool clear = before[3] == 0;
      for (int c = 0; c < 4; ++c)
        if (after[c] != (clear ? 0 : before[c])) __builtin_trap();
    }
  return 0;
}
