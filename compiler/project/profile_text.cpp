#include "compiler/project/profile_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kav::profile_detail {

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString s =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale gives the language-neutral mapping (no Turkish dotless i).
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace kav::profile_detail
