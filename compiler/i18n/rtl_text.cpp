#include "compiler/i18n/rtl_text.h"

#include "compiler/support/text.h"

namespace kav {

bool i18n_contains_rtl_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const DecodedScalar decoded = decode_utf8(text, pos);
    const char32_t c = decoded.scalar;
    if ((c >= 0x0590 && c <= 0x07BF) || (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F)
      return true;
    pos += decoded.length;
  }
  return false;
}

}  // namespace kav

namespace kav {

// Right-to-left shaping lives with the font side; until this build has it,
// the operations that need it are refused rather than answered wrongly.
Result<std::string> i18n_shape_rtl_text(std::string_view, I18nBaseDirection) {
  return fail(ErrorKind::Unsupported, "right-to-left shaping is not available in this build yet");
}

Result<std::vector<char32_t>> i18n_rtl_code_points(std::string_view, bool) {
  return fail(ErrorKind::Unsupported, "right-to-left shaping is not available in this build yet");
}

}  // namespace kav
