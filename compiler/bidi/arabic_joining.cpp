// Arabic letter joining: each letter takes the form that its neighbours ask
// for (isolated, final, initial, medial), and lam followed by an alef becomes
// one ligature. The forms are the Arabic Presentation Forms-B (and -A for the
// six Persian/Urdu letters), which the glyph packs then render like any other
// character.

#include "compiler/bidi/arabic_joining.h"

#include <array>

namespace kav::bidi {
namespace {

// Presentation forms of U+0621..U+063A, one row per letter, in letter order.
constexpr std::array<ArabicForms, 26> kFormsFrom0621{{
    {0xFE80, 0, 0, 0},                    // hamza
    {0xFE81, 0xFE82, 0, 0},               // alef with madda above
    {0xFE83, 0xFE84, 0, 0},               // alef with hamza above
    {0xFE85, 0xFE86, 0, 0},               // waw with hamza above
    {0xFE87, 0xFE88, 0, 0},               // alef with hamza below
    {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C},     // yeh with hamza above
    {0xFE8D, 0xFE8E, 0, 0},               // alef
    {0xFE8F, 0xFE90, 0xFE91, 0xFE92},     // beh
    {0xFE93, 0xFE94, 0, 0},               // teh marbuta
    {0xFE95, 0xFE96, 0xFE97, 0xFE98},     // teh
    {0xFE99, 0xFE9A, 0xFE9B, 0xFE9C},     // theh
    {0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0},     // jeem
    {0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4},     // hah
    {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8},     // khah
    {0xFEA9, 0xFEAA, 0, 0},               // dal
    {0xFEAB, 0xFEAC, 0, 0},               // thal
    {0xFEAD, 0xFEAE, 0, 0},               // reh
    {0xFEAF, 0xFEB0, 0, 0},               // zain
    {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4},     // seen
    {0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8},     // sheen
    {0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},     // sad
    {0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0},     // dad
    {0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4},     // tah
    {0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8},     // zah
    {0xFEC9, 0xFECA, 0xFECB, 0xFECC},     // ain
    {0xFECD, 0xFECE, 0xFECF, 0xFED0},     // ghain
}};

// Presentation forms of U+0641..U+064A.
constexpr std::array<ArabicForms, 10> kFormsFrom0641{{
    {0xFED1, 0xFED2, 0xFED3, 0xFED4},     // feh
    {0xFED5, 0xFED6, 0xFED7, 0xFED8},     // qaf
    {0xFED9, 0xFEDA, 0xFEDB, 0xFEDC},     // kaf
    {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0},     // lam
    {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4},     // meem
    {0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8},     // noon
    {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},     // heh
    {0xFEED, 0xFEEE, 0, 0},               // waw
    {0xFEEF, 0xFEF0, 0, 0},               // alef maksura
    {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4},     // yeh
}};

struct ExtraLetter {
  char32_t letter;
  ArabicForms forms;
};

// Persian and Urdu letters outside the basic block, with Forms-A shapes.
constexpr std::array<ExtraLetter, 6> kExtraLetters{{
    {0x067E, {0xFB56, 0xFB57, 0xFB58, 0xFB59}},  // peh
    {0x0686, {0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D}},  // tcheh
    {0x0698, {0xFB8A, 0xFB8B, 0, 0}},            // jeh
    {0x06A9, {0xFB8E, 0xFB8F, 0xFB90, 0xFB91}},  // keheh
    {0x06AF, {0xFB92, 0xFB93, 0xFB94, 0xFB95}},  // gaf
    {0x06CC, {0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}},  // farsi yeh
}};

constexpr char32_t kLam = 0x0644;
constexpr char32_t kTatweel = 0x0640;

struct LamAlef {
  char32_t alef;
  char32_t isolated;
  char32_t final;
};

constexpr std::array<LamAlef, 4> kLamAlef{{
    {0x0622, 0xFEF5, 0xFEF6},
    {0x0623, 0xFEF7, 0xFEF8},
    {0x0625, 0xFEF9, 0xFEFA},
    {0x0627, 0xFEFB, 0xFEFC},
}};

struct MirrorPair {
  char32_t a;
  char32_t b;
};

constexpr std::array<MirrorPair, 5> kMirrors{{
    {'(', ')'}, {'<', '>'}, {'[', ']'}, {'{', '}'}, {0x00AB, 0x00BB}}};

constexpr bool in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// A neighbour connects towards `c` when it is a joining letter with the form
// that faces `c`: the previous letter needs an initial form, the next a final one.
bool previous_joins(const std::u32string& text, std::size_t at) {
  std::size_t i = at;
  while (i > 0) {
    --i;
    if (is_transparent(text[i])) continue;
    const auto forms = arabic_forms(text[i]);
    return forms && forms->initial != 0;
  }
  return false;
}

// Position of the first character after `at` that is not transparent, or text.size().
std::size_t next_solid(const std::u32string& text, std::size_t at) {
  std::size_t i = at + 1;
  while (i < text.size() && is_transparent(text[i])) ++i;
  return i;
}

}  // namespace

bool is_transparent(char32_t c) {
  return in(c, 0x0610, 0x061A) || in(c, 0x064B, 0x065F) || in(c, 0x06D6, 0x06DC) ||
         in(c, 0x06DF, 0x06E4) || in(c, 0x06E7, 0x06E8) || in(c, 0x0591, 0x05BD) ||
         c == 0x0670 || in(c, 0x06EA, 0x06ED) || in(c, 0x0300, 0x036F) || c == 0x05BF ||
         c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 || c == 0x05C7;
}

std::optional<ArabicForms> arabic_forms(char32_t c) {
  if (in(c, 0x0621, 0x063A)) return kFormsFrom0621[c - 0x0621];
  if (c == kTatweel) return ArabicForms{kTatweel, kTatweel, kTatweel, kTatweel};
  if (in(c, 0x0641, 0x064A)) return kFormsFrom0641[c - 0x0641];
  for (const ExtraLetter& extra : kExtraLetters)
    if (extra.letter == c) return extra.forms;
  return std::nullopt;
}

bool is_lam_alef_partner(char32_t c) {
  for (const LamAlef& row : kLamAlef)
    if (row.alef == c) return true;
  return false;
}

char32_t lam_alef_ligature(char32_t alef, bool final) {
  for (const LamAlef& row : kLamAlef)
    if (row.alef == alef) return final ? row.final : row.isolated;
  return alef;
}

std::optional<char32_t> mirror_of(char32_t c) {
  for (const MirrorPair& pair : kMirrors) {
    if (pair.a == c) return pair.b;
    if (pair.b == c) return pair.a;
  }
  return std::nullopt;
}

std::u32string join_arabic_letters(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const auto forms = is_transparent(c) || c == kTatweel ? std::nullopt : arabic_forms(c);
    if (!forms) {
      out.push_back(c);
      continue;
    }
    const bool previous = previous_joins(text, i);
    const std::size_t n = next_solid(text, i);
    if (c == kLam && n < text.size() && is_lam_alef_partner(text[n])) {
      // The alef is consumed; marks between lam and alef follow the ligature.
      out.push_back(lam_alef_ligature(text[n], previous));
      out.append(text, i + 1, n - i - 1);
      i = n;
      continue;
    }
    const bool v = previous && forms->final != 0;
    bool next = false;
    if (n < text.size()) {
      const auto next_forms = arabic_forms(text[n]);
      next = next_forms && next_forms->final != 0;
    }
    if (v && next && forms->initial != 0 && forms->medial != 0) {
      out.push_back(forms->medial);
    } else if (v) {
      out.push_back(forms->final);
    } else if (next && forms->initial != 0) {
      out.push_back(forms->initial);
    } else {
      out.push_back(forms->isolated);
    }
  }
  return out;
}

}  // namespace kav::bidi
