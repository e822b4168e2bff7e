#include "compiler/support/text.h"
#include "compiler/support/spoken_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unicode/uchar.h>

namespace kav {
namespace {

TEST(QuoteName, EscapesLikeDebugStrings) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"label", R"("label")"},
      {"two words", R"("two words")"},             // the space stays
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"it's", R"("it's")"},                       // single quotes are not escaped
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},  // other controls, DEL included
      {"\xC2\x85", R"("\u{85}")"},                 // C1 control
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},          // printable non-ASCII stays raw
      {"\xE2\x82\xAC 5", "\"\xE2\x82\xAC 5\""},    // euro sign
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji
      {"e\xCC\x81", R"("e\u{301}")"},              // combining acute: grapheme extend
      {"\xE2\x80\x8D", R"("\u{200d}")"},           // zero width joiner: format, extend
      {"\xE2\x80\x8B", R"("\u{200b}")"},           // zero width space: format
      {"\xC2\xAD", R"("\u{ad}")"},                 // soft hyphen: format
      {"\xEF\xBB\xBF", R"("\u{feff}")"},           // byte order mark: format
      {"\xC2\xA0", R"("\u{a0}")"},                 // no-break space: separator
      {"\xE3\x80\x80", R"("\u{3000}")"},           // ideographic space
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},  // line, paragraph separators
      {"\xEE\x80\x80", R"("\u{e000}")"},           // private use
      {"\xF3\xB0\x80\x80", R"("\u{f0000}")"},      // supplementary private use
      {"\xCD\xB8", R"("\u{378}")"},                // unassigned
      {"\xEF\xBF\xBE", R"("\u{fffe}")"},           // noncharacter
      {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},
      // Devanagari vowel sign I is a spacing mark, not grapheme extend: kept raw.
      {"\xE0\xA4\x95\xE0\xA4\xBF", "\"\xE0\xA4\x95\xE0\xA4\xBF\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},      // invalid bytes show as U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.want));
    EXPECT_EQ(quote_name(c.text), c.want);
  }
}

TEST(SpokenList, ListsNamesAsASentenceDoes) {
  struct Case {
    std::vector<std::string_view> names;
    std::string_view last;
    std::string want;
  };
  const Case cases[] = {
      {{}, "and", ""},
      {{"a"}, "and", "a"},
      {{"a", "b"}, "or", "a or b"},
      {{"a", "b", "c"}, "and", "a, b and c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(spoken_list(c.names, c.last), c.want);
  }
}

TEST(CountScalars, CountsScalarsNotBytes) {
  EXPECT_EQ(count_scalars(""), 0u);
  EXPECT_EQ(count_scalars("abc"), 3u);
  EXPECT_EQ(count_scalars("caf\xC3\xA9"), 4u);
  EXPECT_EQ(count_scalars("e\xCC\x81"), 2u);  // a combining mark is its own scalar
  EXPECT_EQ(count_scalars("\xF0\x9F\x98\x80\xE2\x82\xAC"), 2u);
  EXPECT_EQ(count_scalars("a\xE2\x82" "b"), 3u);  // a truncated sequence counts once
  EXPECT_EQ(count_scalars("\xFF\xFE"), 2u);
}

TEST(WhiteSpace, MatchesTheUnicodeProperty) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    ASSERT_EQ(is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(JoinsPreviousCharacter, MarksJoinersAndJamo) {
  struct Case {
    char32_t c;
    bool joins;
  };
  const Case cases[] = {
      {U'e', false},   {U' ', false},   {0x00E9, false},  // letters, also precomposed ones
      {0x0301, true},  {0x20DD, true},                    // non-spacing and enclosing marks
      {0x093E, true},  {0x094D, true},                    // a Devanagari vowel sign and virama
      {0x200C, true},  {0x200D, true},  {0xFE0F, true},   // joiners and a variation selector
      {0x1161, true},  {0x11A8, true},  {0xAC00, false},  // jamo join; a precomposed syllable does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(joins_previous_character(c.c), c.joins);
  }
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view text, both, start, end;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\n\v\f\r x \r\n", "x", "x \r\n", "\t\n\v\f\r x"},
      {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA9", "x", "x\xE2\x80\xA9", "\xC2\xA0\xE3\x80\x80x"},
      {"\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B",  // zero width space
       "\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B"},  // is not White_Space
      {" \xFF ", "\xFF", "\xFF ", " \xFF"},  // an invalid byte is kept, never split
      {" \t ", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(trim_white_space(c.text), c.both);
    EXPECT_EQ(trim_start_white_space(c.text), c.start);
    EXPECT_EQ(trim_end_white_space(c.text), c.end);
  }
}

TEST(AsciiCase, LeavesNonAsciiAlone) {
  EXPECT_EQ(to_ascii_uppercase("abc-XYZ_09 \xC3\xA9\xC3\x89"), "ABC-XYZ_09 \xC3\xA9\xC3\x89");
  EXPECT_EQ(to_ascii_lowercase("ABC-xyz \xC3\x89 I"), "abc-xyz \xC3\x89 i");  // no Turkish dotless i
  EXPECT_TRUE(eq_ignore_ascii_case("Label", "lABEL"));
  EXPECT_FALSE(eq_ignore_ascii_case("\xC3\xA9", "\xC3\x89"));
  EXPECT_FALSE(eq_ignore_ascii_case("abc", "abcd"));
  EXPECT_FALSE(eq_ignore_ascii_case("@", "`"));  // only letters fold
}

TEST(AsciiClasses, HexDigitsAndIdentifiers) {
  for (char c : std::string_view("0123456789abcdefABCDEF")) EXPECT_TRUE(is_hex_digit(c)) << c;
  for (char c : std::string_view("gG/:@`x ")) EXPECT_FALSE(is_hex_digit(c)) << c;

  struct Case {
    std::string_view text;
    bool identifier;
  };
  const Case cases[] = {
      {"a", true},    {"_", true},    {"Z9_x", true},  {"_1", true},
      {"", false},    {"1a", false},  {"a-b", false},  {"a b", false},
      {"a.b", false},
      {"caf\xC3\xA9", false},  // letters outside ASCII are not identifier letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_identifier(c.text), c.identifier);
  }
}

TEST(ColorText, HashOrHexPrefixAndSixOrEightDigits) {
  struct Case {
    std::string_view text;
    bool color;
  };
  const Case cases[] = {
      {"#38BDF8", true},     {"#38bdf880", true}, {"0x38BDF8", true}, {"0X38BDF880", true},
      {" \t#38BDF8\n", true},  // white space around is trimmed
      {"38BDF8", false},     {"#38BDF", false},   {"#38BDF8F", false}, {"#38BDG8", false},
      {"0x", false},         {"#", false},        {"", false},        {"# 38BDF8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_color_text(c.text), c.color);
  }
}

TEST(CNames, MapEachScalarToOneCharacter) {
  struct Case {
    std::string_view name, upper, ident;
  };
  const Case cases[] = {
      {"start_button", "START_BUTTON", "start_button"},
      {"Main Menu", "MAIN_MENU", "Main_Menu"},
      {"btn-2.ok", "BTN_2_OK", "btn_2_ok"},
      {"caf\xC3\xA9", "CAF_", "caf_"},          // one "_" for the two-byte scalar
      {"\xF0\x9F\x98\x80x", "_X", "_x"},
      {"9lives", "9LIVES", "9lives"},
      {"", "", ""},
      {"a\xFF" "b", "A_B", "a_b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(upper_c_name(c.name), c.upper);
    EXPECT_EQ(c_identifier(c.name), c.ident);
  }
  EXPECT_EQ(c_macro_name("OBJ", "ok-button"), "KAV_OBJ_OK_BUTTON");
  EXPECT_EQ(c_macro_name("THEME", "Dark Mode"), "KAV_THEME_DARK_MODE");
}

TEST(Hex32Text, KeepsLeadingZerosInLowerCase) {
  EXPECT_EQ(hex32_text(0xAB), "0x000000ab");
  EXPECT_EQ(hex32_text(0xCBF43926u), "0xcbf43926");
  EXPECT_EQ(hex32_text(0), "0x00000000");
}

TEST(Text, ReplaceAllIsLeftToRightAndNonOverlapping) {
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("$.objects[1] and $.objects[1]", "$.objects[1]", "x"), "x and x");
  EXPECT_EQ(replace_all("abc", "", "z"), "abc");
  EXPECT_EQ(replace_all("", "a", "z"), "");
}

}  // namespace
}  // namespace kav
