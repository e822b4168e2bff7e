/*
 * Finds sequence lengths from the lead byte and the range it allows for the second byte. The
 * validator walks a text with these lengths and stops at the first 0.
 */
#include "compiler/support/json_utf8.h"

namespace kav {

// pos must be below text.size(), as the lead byte is read unchecked.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& bad_length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  bad_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, C0, C1 or anything above F4.
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return 0;
    const unsigned char c = byte(pos + i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (c < min || c > max) return 0;
    // Grows with each accepted byte: E2 82 at the end of the text leaves 2, while ED A0 leaves 1.
    bad_length = i + 1;
  }
  return length;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t length = utf8_sequence_length(text, pos, bad);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace kav
