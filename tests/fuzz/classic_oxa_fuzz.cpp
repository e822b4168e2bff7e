// libFuzzer harness for the Classic OXA and OXB reader. The input is taken as
// a Classic file whose magic and checksum the harness sets right, so that the
// fuzzer spends its time in the frame table, the frame layouts and the six
// block codings rather than at the first check. Bad bytes must give a
// message, never a crash, a hang, an allocation past the decoded-size cap or
// frames of the wrong size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/animation/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  if (file.size() >= 16) {
    file[0] = 0x89, file[1] = 'O', file[2] = 'X', file[3] = (data[3] & 1) ? 'B' : 'A';
    const std::uint32_t length = file[12] | file[13] << 8 | file[14] << 16 | std::uint32_t{file[15]} << 24;
    std::uint32_t sum = 0;
    for (std::size_t i = 16; i < file.size() && i - 16 < length; ++i) sum += file[i];
    for (int k = 0; k < 4; ++k) file[8 + k] = static_cast<std::uint8_t>(sum >> (8 * k));
  }
  const auto summary = kav::summarize_oxa_container(file);
  const auto animation = kav::decode_oxa_container(file);
  if (!animation) return 0;
  if (!summary || summary->frame_count != animation->frames.size()) __builtin_trap();
  const std::size_t frame_bytes = std::size_t{animation->info.width} * animation->info.height * 4;
  for (const kav::OxaFrame& frame : animation->frames)
    if (frame.rgba.size() != frame_bytes || frame.duration_ms != 40) __builtin_trap();
  if (frame_bytes * animation->frames.size() > kav::kMaxDecodedAnimationBytes) __builtin_trap();
  return 0;
}
