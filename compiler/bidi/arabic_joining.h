#pragma once
// Private to compiler/bidi/: the character data of Arabic joining (letters,
// their presentation forms, lam-alef ligatures), the transparent marks that
// joining looks through, the mirrored brackets, and the joining pass itself.

#include <optional>
#include <string>

namespace kav::bidi {

/// The four contextual forms of a joining letter; 0 where it has no such form.
struct ArabicForms {
  char32_t isolated = 0;
  char32_t final = 0;
  char32_t initial = 0;
  char32_t medial = 0;
};

/// Non-spacing marks that joining looks through (Arabic and Hebrew points,
/// combining diacritics); also what keeps a mark after its base on reordering.
[[nodiscard]] bool is_transparent(char32_t c);

/// The forms of a joining letter (U+0621..U+063A, U+0640..U+064A and six
/// Persian/Urdu letters), none for every other character.
[[nodiscard]] std::optional<ArabicForms> arabic_forms(char32_t c);

/// Whether `c` is one of the four alefs that join a preceding lam into a ligature.
[[nodiscard]] bool is_lam_alef_partner(char32_t c);

/// The lam-alef ligature for `alef`, final when the letter before the lam joins.
[[nodiscard]] char32_t lam_alef_ligature(char32_t alef, bool final);

/// The paired bracket or guillemet of `c`, none when it has no mirror.
[[nodiscard]] std::optional<char32_t> mirror_of(char32_t c);

/// Replaces every joining letter by its contextual form and lam plus alef by
/// their ligature; every other character is copied.
[[nodiscard]] std::u32string join_arabic_letters(const std::u32string& text);

}  // namespace kav::bidi
