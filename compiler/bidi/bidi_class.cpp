// Character classes of the reordering and the quick tests for right-to-left
// text. The classes are a compact table of the ranges that matter for Hebrew,
// Arabic and Persian next to Latin text; everything else is a neutral.

#include "compiler/bidi/bidi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compiler/bidi/arabic_joining.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr bool in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

bool is_rtl_code_point(char32_t c) {
  return in(c, 0x0590, 0x07BF) || in(c, 0x08A0, 0x08FF) || in(c, 0xFB1D, 0xFDFF) ||
         in(c, 0xFE70, 0xFEFF) || c == 0x200F;
}

// Whether any byte of `bytes` has its top bit set, eight bytes at a time.
bool has_non_ascii(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    if (word & kHighBits) return true;
  }
  for (; i < size; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return true;
  return false;
}

}  // namespace

BidiClass bidi_class(char32_t c) {
  if (bidi::is_transparent(c)) return BidiClass::NSM;
  switch (c) {
    case ',': case '.': case '/': case ':': return BidiClass::CS;
    case '#': case '$': case '%': return BidiClass::ET;
    case '+': case '-': return BidiClass::ES;
    case 0x0009: case 0x0020: case 0x00A0: return BidiClass::WS;
    default: break;
  }
  if (in(c, '0', '9')) return BidiClass::EN;
  if (c == 0x00A3 || c == 0x00A5 || c == 0x00B0 || c == 0x20AC || c == 0x2103 || c == 0x2109)
    return BidiClass::ET;
  if (in(c, 0x0660, 0x0669) || c == 0x066B || c == 0x066C || in(c, 0x06F0, 0x06F9))
    return BidiClass::AN;
  if (c == 0x200F || in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F)) return BidiClass::R;
  if (in(c, 0xFB50, 0xFDFF) || in(c, 0x08A0, 0x08FF) || in(c, 0x0600, 0x07BF) ||
      in(c, 0xFE70, 0xFEFF))
    return BidiClass::AL;
  if (in(c, 'A', 'Z') || in(c, 'a', 'z') || c == 0x200E || in(c, 0x00C0, 0x02AF) ||
      in(c, 0x0370, 0x052F) || in(c, 0x0900, 0x1FFF) || in(c, 0x2E80, 0xFAFF))
    return BidiClass::L;
  return BidiClass::ON;
}

bool contains_rtl_text(std::string_view text) {
  // Most texts are ASCII: scan them in blocks of 64 bytes without decoding.
  constexpr std::size_t kBlock = 64;
  bool ascii = true;
  for (std::size_t at = 0; at < text.size() && ascii; at += kBlock)
    ascii = !has_non_ascii(text.data() + at, std::min(kBlock, text.size() - at));
  if (ascii) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar decoded = decode_utf8(text, pos);
    if (is_rtl_code_point(decoded.scalar)) return true;
    pos += decoded.length;
  }
  return false;
}

BaseDirection resolve_base_direction(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar decoded = decode_utf8(text, pos);
    switch (bidi_class(decoded.scalar)) {
      case BidiClass::L: return BaseDirection::LeftToRight;
      case BidiClass::R:
      case BidiClass::AL: return BaseDirection::RightToLeft;
      default: break;
    }
    pos += decoded.length;
  }
  return BaseDirection::LeftToRight;
}

}  // namespace kav
