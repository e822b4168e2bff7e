#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compiler/support/text.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

using Args = std::vector<std::string>;

TEST(FindCallArgs, FindsCallsAtIdentifierBoundariesWithClosedParentheses) {
  struct Case {
    std::string_view line;
    std::string_view name;
    std::optional<CallSite> want;
  };
  const Case cases[] = {
      {"lv_obj_set_pos(btn, 10, 20);", "lv_obj_set_pos", CallSite{0, {"btn", "10", "20"}}},
      {"my_lv_obj_set_pos(btn, 10, 20);", "lv_obj_set_pos", std::nullopt},
      {"lv_obj_set_pos2(btn, 10, 20);", "lv_obj_set_pos", std::nullopt},
      // A quoted argument keeps its commas and parentheses, quotes included.
      {R"x(lv_label_set_text(l, "a, (b)");)x", "lv_label_set_text", CallSite{0, {"l", R"x("a, (b)")x"}}},
      {R"x(lv_label_set_text(l, "say \"hi\", ok"))x", "lv_label_set_text", CallSite{0, {"l", R"x("say \"hi\", ok")x"}}},
      // Unclosed on this line: not found, but a later complete call of the same name is.
      {"lv_obj_set_size(btn, 10,", "lv_obj_set_size", std::nullopt},
      {"lv_obj_set_size(a, lv_obj_set_size(b, 1, 2)", "lv_obj_set_size", CallSite{19, {"b", "1", "2"}}},
      // White space between the name and "(" is skipped; empty parentheses have no arguments.
      {"x = lv_btn_create  (scr);", "lv_btn_create", CallSite{4, {"scr"}}},
      {"lv_scr_load();", "lv_scr_load", CallSite{0, {}}},
      {"lv_scr_load(", "lv_scr_load", std::nullopt},
      // Empty pieces before a comma stay; an empty last piece does not.
      {"f(a,,b)", "f", CallSite{0, {"a", "", "b"}}},
      {"f(a, )", "f", CallSite{0, {"a"}}},
      // Brackets of every kind keep commas inside one argument.
      {"f(g(1, 2), {3, 4}, a[5, 6])", "f", CallSite{0, {"g(1, 2)", "{3, 4}", "a[5, 6]"}}},
      {"lv_obj_set_pos", "lv_obj_set_pos", std::nullopt},
      {"lv_obj_set_pos = 3; lv_obj_set_pos(o, 1, 2)", "lv_obj_set_pos", CallSite{20, {"o", "1", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(find_call_args(c.line, c.name), c.want);
  }
}

/// The search as written out, one scan to the end of the text per occurrence: the reference
/// CallLine's paired parentheses must agree with.
std::optional<CallSite> reference_find(std::string_view text, std::string_view name) {
  const auto ident = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = at + name.size();
    from = end;
    if ((at > 0 && ident(text[at - 1])) || (end < text.size() && ident(text[end]))) continue;
    std::size_t open = end;
    while (open < text.size() && text[open] == ' ') ++open;
    if (open + 1 >= text.size() || text[open] != '(') continue;
    int depth = 1;
    bool in_string = false;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open + 1; i < text.size() && close == std::string_view::npos; ++i) {
      if (in_string) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') in_string = false;
      } else if (text[i] == '"') {
        in_string = true;
      } else if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        close = i;
      }
    }
    if (close == std::string_view::npos) continue;
    return find_call_args(text.substr(0, close + 1), name);
  }
}

TEST(FindCallArgs, PairedParenthesesAgreeWithAScanPerOccurrence) {
  // Lines built from calls, quotes, escapes and stray parentheses, the places where pairing
  // from the start of the line and scanning from an occurrence could differ.
  const std::vector<std::string_view> pieces{"f(", "f (", ")", "(", "\"", "\\", "\\\"", ",", "x", " ", "f", "\"f(\""};
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    const int length = 1 + static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) line += pieces[random() % pieces.size()];
    SCOPED_TRACE(line);
    ASSERT_EQ(find_call_args(line, "f"), reference_find(line, "f"));
  }
}

TEST(ParseCInt, ReadsDecimalAndHexLiteralsThatFitThirtyTwoBits) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"120", 120},       {" (120) ", 120},     {"((7))", 7},          {"0x1F", 31},         {"0X1f", 31},
      {"100UL", 100},     {"-5", -5},           {"+5", 5},             {"0x7FFFFFFF", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},       {"2147483648", std::nullopt},
      {"0x80000000", std::nullopt},             {"1.5", std::nullopt}, {"LV_PCT(50)", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt},  {"0x", std::nullopt},  {"12a", std::nullopt},
      {"0x-1F", -31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_c_int(c.text), c.want);
  }
}

TEST(ParseColorArg, ReadsHexAndMadeColoursOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"lv_color_hex(0x1E3A8A)", "#1e3a8a"},
      {"lv_color_hex(0x7F123456)", "#123456"},  // only the low 24 bits
      {"lv_color_hex(0xFF123456)", std::nullopt},  // beyond a signed 32-bit literal
      {"lv_color_hex(255)", "#0000ff"},
      {"lv_color_make(255, 0, 16)", "#ff0010"},
      {"lv_color_make(256, 0, 1)", "#000001"},
      {"lv_color_make(1, 2)", std::nullopt},
      {"lv_palette_main(LV_PALETTE_RED)", std::nullopt},
      {"0x1E3A8A", std::nullopt},
      {"lv_color_hex(COLOR)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_color_arg(c.text), c.want);
  }
}

TEST(LvglApiMappings, KeepTheTableOrderAndTexts) {
  const auto rows = lvgl_api_mappings();
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows[0].api, "lv_label_create");
  EXPECT_EQ(rows[18].kav_target, "grid + button");
  EXPECT_EQ(rows[20].note, "Use label with input:true + mub_kav_keyboard_attach");
  EXPECT_EQ(rows[21].skeleton_type, "");
  EXPECT_EQ(rows[38].tier, MigrationTier::Custom);
  EXPECT_EQ(rows[46].api, "LV_EVENT_DRAW_");
  EXPECT_EQ(rows[47].api, "lv_draw_rect");
}

}  // namespace
}  // namespace kav
