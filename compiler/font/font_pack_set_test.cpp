/*
 * Checks how texts registered with register_font_pack_text add up, in a FontPackSet, to the
 * characters, joined lines and link policy a font pack needs. A pack is identified by font path
 * and pixel size, and repeated calls for one key merge into the same entries. The registration
 * tests make one or more calls on a set of their own and then read its containers directly; two
 * smaller tests cover the key order and the policy names.
 */
#include "compiler/font/font.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

const std::filesystem::path kFont = "fonts/Inter.ttf";

std::set<char32_t> ascii_range() {
  std::set<char32_t> set;
  for (char32_t c = 0x20; c <= 0x7E; ++c) set.insert(c);
  return set;
}

std::set<char32_t> chars(std::u32string_view text) { return {text.begin(), text.end()}; }

TEST(RegisterFontPackText, WithoutAFontFailsAndRegistersNothing) {
  FontPackSet set;
  // With a font, the text and the policy would each leave an entry in the set, so the empty
  // containers show that the missing font is noticed before anything is written.
  const auto got = register_font_pack_text(set, std::nullopt, 16, "Hi", std::nullopt, "auto", true);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), FontError{FontError::NoFont{}});
  EXPECT_TRUE(set.pack_order.empty());
  EXPECT_TRUE(set.charsets.empty());
  EXPECT_TRUE(set.link_policies.empty());
}

TEST(RegisterFontPackText, CollectsTheCharactersEachPackNeeds) {
  struct Case {
    std::string name;
    std::string text;
    // Absent and empty differ: for run-time text, only an absent charset brings in printable
    // ASCII.
    std::optional<std::string> charset;
    bool runtime;
    std::set<char32_t> want;
  };
  std::set<char32_t> ascii_and_e = ascii_range();
  ascii_and_e.insert(0xE9);
  // Lam (U+0644) before alef (U+0627) shapes to the ligature U+FEFB, which static text needs
  // beside the plain letters. Run-time text may place the letters differently, so it gets the four
  // forms of lam, both of alef and the lam-alef ligatures. In the last case each beh stands alone
  // on its line and needs just the isolated U+FE8F; joined across the break, the two would need
  // U+FE91 and U+FE90.
  const Case cases[] = {
      {"static text", "Caf\u00E9 \tok", std::nullopt, false, chars(U"Caf\u00E9 \tok")},
      {"line breaks are no glyphs", "a\r\nb\n", std::nullopt, false, chars(U"ab")},
      {"only line breaks", "\n\r\n", std::nullopt, false, {}},
      {"run-time text without charset gets printable ASCII", "\u00E9", std::nullopt, true,
       ascii_and_e},
      {"run-time text with a charset gets it instead", "x", "0123\n", true, chars(U"x0123")},
      {"an empty charset adds nothing and no ASCII", "x", "", true, chars(U"x")},
      {"a static text with a charset", "x", "yz", false, chars(U"xyz")},
      {"invalid UTF-8 needs the replacement glyph", "a\xFF", std::nullopt, false,
       chars(U"a\uFFFD")},
      {"static Arabic adds its visual form", "\u0644\u0627", std::nullopt, false,
       chars(U"\u0644\u0627\uFEFB")},
      {"run-time Arabic adds every contextual form", "\u0644\u0627", "", true,
       chars(U"\u0644\u0627\uFEDD\uFEDE\uFEDF\uFEE0\uFE8D\uFE8E\uFEF5\uFEF6\uFEF7\uFEF8\uFEF9"
             U"\uFEFA\uFEFB\uFEFC")},
      {"an Arabic charset is expanded", "", "\u0628", false,
       chars(U"\u0628\uFE8F\uFE90\uFE91\uFE92")},
      {"line breaks of a multi-line Arabic text stay out", "\u0628\n\u0628", std::nullopt, false,
       chars(U"\u0628\uFE8F")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontPackSet set;
    const std::optional<std::string_view> charset =
        c.charset ? std::optional<std::string_view>(*c.charset) : std::nullopt;
    const auto key = register_font_pack_text(set, kFont, 16, c.text, charset, std::nullopt, c.runtime);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, (FontPackKey{kFont, 16}));
    EXPECT_EQ(set.pack_order, std::vector<FontPackKey>{*key});
    // at() throws for a missing key, so the case with only line breaks also shows that a pack
    // needing no characters is still registered, with an empty set.
    EXPECT_EQ(set.charsets.at(*key), c.want);
    EXPECT_TRUE(set.link_policies.empty());
  }
}

// Lines whose characters the shaper may join are kept whole for the rasteriser; the rest
// are not, and a declared charset is never shaped as a line.
TEST(RegisterFontPackText, KeepsTheLinesWhoseCharactersJoin) {
  struct Case {
    std::string name;
    std::string text;
    std::set<std::string> want;
  };
  // The precomposed U+00E9 is one character and joins nothing, while e followed by U+0301 does. A
  // kept line is stored without its line break characters.
  const Case cases[] = {
      {"plain text", "Caf\u00E9", {}},
      {"a combining mark", "Cafe\u0301", {"Cafe\u0301"}},
      {"only the joined line of two", "one\r\ntwo\u0308\nthree", {"two\u0308"}},
      {"Hangul jamo", "\u1100\u1161", {"\u1100\u1161"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontPackSet set;
    // The charset holds a combining mark: were it treated as a line, the plain text case would
    // find an entry too.
    const auto key = register_font_pack_text(set, kFont, 16, c.text, "x\u0301", std::nullopt, false);
    ASSERT_TRUE(key.has_value());
    if (c.want.empty()) {
      // Without joined lines the key is absent altogether, not mapped to an empty set.
      EXPECT_FALSE(set.shaping_texts.contains(*key));
    } else {
      EXPECT_EQ(set.shaping_texts.at(*key), c.want);
    }
  }
  FontPackSet both;
  ASSERT_TRUE(register_font_pack_text(both, kFont, 16, "a\u0301", std::nullopt, std::nullopt, false));
  ASSERT_TRUE(register_font_pack_text(both, kFont, 16, "o\u0308", std::nullopt, std::nullopt, true));
  EXPECT_EQ(both.shaping_texts.at(FontPackKey{kFont, 16}), (std::set<std::string>{"a\u0301", "o\u0308"}));
}

TEST(RegisterFontPackText, UnionsCharactersAndKeepsTheFirstPosition) {
  FontPackSet set;
  ASSERT_TRUE(register_font_pack_text(set, kFont, 16, "ab", std::nullopt, std::nullopt, false));
  ASSERT_TRUE(register_font_pack_text(set, kFont, 12, "z", std::nullopt, std::nullopt, false));
  // The extra "." component does not make a new pack: "bc" joins "ab" under the first key, giving
  // a, b and c, and that key stays ahead of size 12.
  ASSERT_TRUE(register_font_pack_text(set, "fonts/./Inter.ttf", 16, "bc", std::nullopt,
                                      std::nullopt, false));
  EXPECT_EQ(set.pack_order, (std::vector<FontPackKey>{{kFont, 16}, {kFont, 12}}));
  EXPECT_EQ(set.charsets.at({kFont, 16}), chars(U"abc"));
  // The map iterates in key order: the smaller size first.
  EXPECT_EQ(set.charsets.begin()->first, (FontPackKey{kFont, 12}));
}

TEST(FontPackKey, OrdersByPathComponentsThenSize) {
  // Compared as plain strings, "fonts-x/a.ttf" would come first because '-' sorts before '/'. By
  // components, "fonts" is a prefix of "fonts-x" and so comes before it. Sizes compare as numbers,
  // 9 before 12.
  const std::vector<FontPackKey> sorted{
      {"fonts/a.ttf", 9}, {"fonts/a.ttf", 12}, {"fonts/b.ttf", 8}, {"fonts-x/a.ttf", 8},
  };
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(sorted[i], sorted[i + 1]);
    EXPECT_FALSE(sorted[i + 1] < sorted[i]);
  }
  EXPECT_EQ((FontPackKey{"fonts//a.ttf", 9}), (FontPackKey{"fonts/a.ttf", 9}));
}

TEST(RegisterFontPackText, MergesLinkPoliciesByRank) {
  using P = FontLinkPolicy;
  struct Case {
    std::string name;
    std::vector<std::string> policies;
    FontLinkPolicy want;
    std::vector<std::string> conflicts;  ///< their texts, the font as given
  };
  const std::string pack = "fonts/Inter.ttf @16px: ";
  // Embedded outranks auto, and auto outranks external. A message names the policy held so far,
  // then the new one. In the last case auto replaces external; the third call sets external
  // against the held auto, a second conflict in the opposite order; the fourth agrees with auto
  // and adds nothing.
  const Case cases[] = {
      {"one policy", {"external"}, P::External, {}},
      {"the same twice", {"auto", "auto"}, P::Auto, {}},
      {"auto then embedded", {"auto", "embedded"}, P::Embedded,
       {pack + "conflicting font_link policies 'auto' and 'embedded'; using 'embedded'"}},
      {"embedded then external", {"embedded", "external"}, P::Embedded,
       {pack + "conflicting font_link policies 'embedded' and 'external'; using 'embedded'"}},
      {"one conflict twice is kept once", {"external", "auto", "external", "auto"}, P::Auto,
       {pack + "conflicting font_link policies 'external' and 'auto'; using 'auto'",
        pack + "conflicting font_link policies 'auto' and 'external'; using 'auto'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontPackSet set;
    for (const std::string& policy : c.policies)
      ASSERT_TRUE(register_font_pack_text(set, kFont, 16, "a", std::nullopt, policy, false));
    EXPECT_EQ(set.link_policies.at({kFont, 16}), c.want);
    std::vector<std::string> texts;
    for (const FontLinkConflict& conflict : set.link_conflicts)
      texts.push_back(font_link_conflict_text(conflict, kFont));
    EXPECT_EQ(texts, c.conflicts);
  }
  // A conflict already listed (from an earlier registration) is not listed again.
  FontPackSet again;
  const FontLinkConflict listed{{kFont, 16}, FontLinkPolicy::Auto, FontLinkPolicy::Embedded, FontLinkPolicy::Embedded};
  again.link_conflicts.push_back(listed);
  ASSERT_TRUE(register_font_pack_text(again, kFont, 16, "a", std::nullopt, "auto", false));
  ASSERT_TRUE(register_font_pack_text(again, kFont, 16, "a", std::nullopt, "embedded", false));
  EXPECT_EQ(again.link_conflicts, std::vector<FontLinkConflict>{listed});

  // The font is shown as the caller names it: a scene's findings name it as the user did.
  FontPackSet set;
  ASSERT_TRUE(register_font_pack_text(set, kFont, 16, "a", std::nullopt, "auto", false));
  ASSERT_TRUE(register_font_pack_text(set, kFont, 16, "a", std::nullopt, "external", false));
  ASSERT_EQ(set.link_conflicts.size(), 1u);
  EXPECT_EQ(font_link_conflict_text(set.link_conflicts[0], "ui/Inter.ttf"),
            "ui/Inter.ttf @16px: conflicting font_link policies 'auto' and 'external'; using 'auto'");
}

TEST(RegisterFontPackText, RefusesUnknownPoliciesAfterAddingTheCharacters) {
  // Names must match exactly: case and trailing spaces count, and an empty name is an error,
  // unlike an absent one.
  for (const char* policy : {"Auto", "", "linked", "embedded "}) {
    SCOPED_TRACE(policy);
    FontPackSet set;
    // External has the lowest rank, so a refused name that fell back to auto or embedded would
    // show as a changed policy.
    ASSERT_TRUE(register_font_pack_text(set, kFont, 16, "a", std::nullopt, "external", false));
    const auto got = register_font_pack_text(set, kFont, 16, "b", std::nullopt, policy, false);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "unsupported font link policy '" + std::string(policy) +
                                         "' (expected embedded/external/auto)");
    // The failed call is not rolled back: "b" stays in the pack although the caller got an error.
    EXPECT_EQ(set.charsets.at({kFont, 16}), chars(U"ab"));
    EXPECT_EQ(set.link_policies.at({kFont, 16}), FontLinkPolicy::External);
    EXPECT_TRUE(set.link_conflicts.empty());
  }
}

TEST(FontLinkPolicy, HasItsSceneText) {
  EXPECT_EQ(font_link_policy_text(FontLinkPolicy::External), "external");
  EXPECT_EQ(font_link_policy_text(FontLinkPolicy::Auto), "auto");
  EXPECT_EQ(font_link_policy_text(FontLinkPolicy::Embedded), "embedded");
}

}  // namespace
}  // namespace kav
