#pragma once
// What localisation needs of right-to-left text: the test for right-to-left
// characters, the visual (shaped and reordered) form of a text, and the code
// points that showing a text needs.

#include <string>
#include <string_view>
#include <vector>

#include "compiler/support/result.h"

namespace kav {

/// Whether the text holds a Hebrew, Arabic, Syriac or Thaana character, an
/// Arabic presentation form or U+200F.
[[nodiscard]] bool i18n_contains_rtl_text(std::string_view text);

enum class I18nBaseDirection { Auto, RightToLeft };

/// The text with Arabic letters joined and each line in visual order.
[[nodiscard]] Result<std::string> i18n_shape_rtl_text(std::string_view text, I18nBaseDirection base);

/// The code points that showing `text` needs (its visual form and, with
/// `expand`, every contextual form and lam-alef ligature the runtime may use).
[[nodiscard]] Result<std::vector<char32_t>> i18n_rtl_code_points(std::string_view text, bool expand);

}  // namespace kav
