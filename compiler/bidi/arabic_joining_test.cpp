/*
 * Checks the joining tables and the joining pass from two sides. The table tests walk ICU's
 * character data and compare both single forms and totals, so a wrong, missing or surplus entry
 * shows up. Spot checks pin the edges of the tables, and whole strings go through
 * join_arabic_letters against written-out results. The tests share no state and can run in any
 * order.
 */
#include "compiler/bidi/arabic_joining.h"

#include <string>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kav::bidi {
namespace {

// What the tables must agree with: Unicode's own compatibility decompositions
// of the presentation-form blocks, tagged isolated, final, initial or medial.
char32_t form_of(const ArabicForms& forms, int type) {
  // A form the letter lacks is 0, which never equals a code point of the blocks, so a gap in the
  // table fails the comparison.
  switch (type) {
    case U_DT_ISOLATED: return forms.isolated;
    case U_DT_FINAL: return forms.final;
    case U_DT_INITIAL: return forms.initial;
    case U_DT_MEDIAL: return forms.medial;
    default: return 0;
  }
}

TEST(ArabicForms, MatchUnicodeDecompositions) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  int checked = 0;
  for (char32_t form = 0xFB50; form <= 0xFEFC; ++form) {
    const int type = u_getIntPropertyValue(static_cast<UChar32>(form), UCHAR_DECOMPOSITION_TYPE);
    if (type != U_DT_ISOLATED && type != U_DT_FINAL && type != U_DT_INITIAL && type != U_DT_MEDIAL)
      continue;
    icu::UnicodeString decomposed;
    // The raw mapping goes one step only: U+FE81 gives U+0622. The full decomposition would go on
    // to U+0627 U+0653, and the single-character test below would then drop every alef with madda
    // or hamza.
    if (!nfkd->getRawDecomposition(static_cast<UChar32>(form), decomposed)) continue;
    // Lam-alef ligatures, and marks carried by a space or tatweel, map to two characters or more
    // and belong to no single letter.
    if (decomposed.countChar32() != 1) continue;
    const char32_t letter = static_cast<char32_t>(decomposed.char32At(0));
    const auto forms = arabic_forms(letter);
    const bool basic = (letter >= 0x0621 && letter <= 0x063A) || (letter >= 0x0641 && letter <= 0x064A);
    // Forms-A also holds initial and medial alef maksura, which are not used.
    if (!forms || (basic && form < 0xFE70)) continue;
    SCOPED_TRACE(static_cast<unsigned>(form));
    EXPECT_EQ(form_of(*forms, type), form);
    ++checked;
  }
  // Every non-zero form of the tables (tatweel aside) was met exactly once.
  int in_tables = 0;
  for (char32_t letter = 0x0600; letter <= 0x06FF; ++letter) {
    // Tatweel's forms are U+0640 itself, which lies outside the blocks walked above, so counting
    // them would upset the totals.
    if (letter == 0x0640) continue;
    if (const auto forms = arabic_forms(letter))
      for (char32_t f : {forms->isolated, forms->final, forms->initial, forms->medial})
        in_tables += f != 0;
  }
  // A letter without forms is skipped above rather than failed, so the totals have to catch what
  // the loop cannot. A surplus form makes in_tables the larger, and a letter missing altogether
  // lowers the sum checked next.
  EXPECT_EQ(checked, in_tables);
  // Five of the six letters have four forms and jeh has two, so 5 * 4 + 2 = 22.
  EXPECT_EQ(in_tables, 117 + 22);  // U+FE80..U+FEF4 and the six letters' Forms-A
}

TEST(ArabicForms, CoverExactlyTheJoiningLetters) {
  // These are the neighbours just outside the ranges: before U+0621, both ends of the gap between
  // U+063A and U+0640, after U+064A, and next to peh at U+067E.
  EXPECT_FALSE(arabic_forms(0x0620).has_value());
  EXPECT_FALSE(arabic_forms(0x063B).has_value());
  EXPECT_FALSE(arabic_forms(0x063F).has_value());
  EXPECT_FALSE(arabic_forms(0x064B).has_value());
  EXPECT_FALSE(arabic_forms(0x067F).has_value());
  const auto tatweel = arabic_forms(0x0640);
  ASSERT_TRUE(tatweel.has_value());
  EXPECT_EQ(tatweel->isolated, 0x0640u);
  EXPECT_EQ(tatweel->medial, 0x0640u);
  const auto beh = arabic_forms(0x0628);
  ASSERT_TRUE(beh.has_value());
  EXPECT_EQ(beh->isolated, 0xFE8Fu);
  EXPECT_EQ(beh->final, 0xFE90u);
  EXPECT_EQ(beh->initial, 0xFE91u);
  EXPECT_EQ(beh->medial, 0xFE92u);
  const auto jeh = arabic_forms(0x0698);
  ASSERT_TRUE(jeh.has_value());
  // Without an initial form jeh cannot connect to the letter after it.
  EXPECT_EQ(jeh->initial, 0u);
}

TEST(LamAlef, LigaturesMatchUnicodeDecompositions) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (char32_t alef : {0x0622, 0x0623, 0x0625, 0x0627}) {
    for (bool final : {false, true}) {
      // Doubling leaves the low bit free for the flag, so each pair gets its own number: U+0622
      // gives 3140 isolated and 3141 final.
      SCOPED_TRACE(static_cast<unsigned>(alef) * 2 + final);
      const char32_t ligature = lam_alef_ligature(alef, final);
      icu::UnicodeString decomposed;
      ASSERT_TRUE(nfkd->getRawDecomposition(static_cast<UChar32>(ligature), decomposed));
      EXPECT_EQ(decomposed, icu::UnicodeString(static_cast<UChar32>(0x0644)) +
                                icu::UnicodeString(static_cast<UChar32>(alef)));
      EXPECT_EQ(u_getIntPropertyValue(static_cast<UChar32>(ligature), UCHAR_DECOMPOSITION_TYPE),
                final ? U_DT_FINAL : U_DT_ISOLATED);
    }
  }
  // U+0624 lies between two partners, so a plain range check from U+0622 to U+0625 would wrongly
  // accept it.
  EXPECT_FALSE(is_lam_alef_partner(0x0624));
}

TEST(MirrorOf, PairsBracketsBothWays) {
  // An empty optional is unequal to any character, so these lines also check that a mirror exists.
  EXPECT_EQ(mirror_of('('), U')');
  EXPECT_EQ(mirror_of(')'), U'(');
  EXPECT_EQ(mirror_of('>'), U'<');
  EXPECT_EQ(mirror_of(']'), U'[');
  EXPECT_EQ(mirror_of('{'), U'}');
  EXPECT_EQ(mirror_of(0x00AB), U'\u00BB');
  EXPECT_EQ(mirror_of(0x00BB), U'\u00AB');
  EXPECT_FALSE(mirror_of('/').has_value());
}

TEST(JoinArabicLetters, PicksEachLettersFormFromItsNeighbours) {
  struct Case {
    std::string name;
    std::u32string in;
    std::u32string want;
  };
  // In the seen case the lam joins backwards, so the ligature is final (U+FEFC), and since alef
  // never joins forward the meem stays isolated (U+FEE1). A mark inside a lam-alef pair comes out
  // after the ligature.
  const Case cases[] = {
      {"beh alone", U"\u0628", U"\uFE8F"},
      {"beh beh beh", U"\u0628\u0628\u0628", U"\uFE91\uFE92\uFE90"},
      {"seen lam alef meem", U"\u0633\u0644\u0627\u0645", U"\uFEB3\uFEFC\uFEE1"},
      {"lam alef at the start", U"\u0644\u0627", U"\uFEFB"},
      {"lam alef after a joining letter", U"\u0628\u0644\u0627", U"\uFE91\uFEFC"},
      {"lam alef with madda, hamza above, hamza below", U"\u0644\u0622 \u0644\u0623 \u0644\u0625",
       U"\uFEF5 \uFEF7 \uFEF9"},
      {"a mark between lam and alef", U"\u0644\u064E\u0627", U"\uFEFB\u064E"},
      {"alef never connects forward", U"\u0627\u0628", U"\uFE8D\uFE8F"},
      {"beh alef beh", U"\u0628\u0627\u0628", U"\uFE91\uFE8E\uFE8F"},
      {"marks are looked through", U"\u0628\u064E\u0628", U"\uFE91\u064E\uFE90"},
      {"tatweel connects and is copied", U"\u0628\u0640\u0628", U"\uFE91\u0640\uFE90"},
      {"Latin letters break the joining", U"\u0628a\u0628", U"\uFE8Fa\uFE8F"},
      // Hamza has no final or initial form: it joins neither side.
      {"hamza stands alone", U"\u0628\u0621\u0628", U"\uFE8F\uFE80\uFE8F"},
      {"Persian peh and farsi yeh", U"\u067E\u06CC", U"\uFB58\uFBFD"},
      {"jeh joins backwards only", U"\u0628\u0698\u0628", U"\uFE91\uFB8B\uFE8F"},
      {"a lone lam", U"\u0644", U"\uFEDD"},
      {"lam at the end of a word", U"\u0628\u0644", U"\uFE91\uFEDE"},
      {"nothing Arabic", U"abc", U"abc"},
      {"empty", U"", U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_arabic_letters(c.in), c.want);
  }
}

}  // namespace
}  // namespace kav::bidi
