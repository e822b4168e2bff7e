#include "compiler/diagnostics/suggest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

using Names = std::vector<std::string_view>;

TEST(NormalizeName, WritesSnakeCase) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  const Case cases[] = {
      {"ProgressBar", "progress_bar"}, {"progress-bar", "progress_bar"}, {"HTMLView", "htmlview"},
      {"myURL", "my_url"},             {"label2Text", "label2_text"},    {"a.b c", "a_b_c"},
      {"__x", "__x"},                  {"A__B", "a__b"},                 {"éA", "éa"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_name(c.input), c.want);
  }
}

TEST(ClosestNameMatch, RanksByDistanceFirstCharacterAndLetters) {
  struct Case {
    std::string_view name;
    Names candidates;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"lable", {"label", "table"}, "label"},    // both at 1; "label" keeps the first letter
      {"colr", {"color", "cols"}, std::nullopt},  // a true tie
      {"button", {"button", "buttons"}, std::nullopt},  // the name is valid
      {"", {"a"}, std::nullopt},
      {"abcdef", {"abcxyz"}, std::nullopt},     // six characters accept one edit only
      {"abcdefg", {"abcdexy"}, "abcdexy"},      // seven accept two
      {"abcdefg", {"abcdxyz"}, std::nullopt},
      {"ab", {"ba"}, "ba"},                     // one swap
      {"x", {"xy", "xy"}, "xy"},                // equal texts do not tie
      {"héllo", {"hello"}, "hello"},            // characters, not bytes
      {"hello", {"héllo"}, "héllo"},            // an ASCII name beside a candidate that is not
      {"naïve", {"naive", "naïf"}, "naive"},
      // Far apart early, near again later: the measure gives up only when no alignment can
      // come back under the cap.
      {"xxbackground", {"background_col"}, std::nullopt},
      {"bcakground_color", {"background_color"}, "background_color"},  // a swap after the start
      {"background_colour", {"background_color", "background_colors"}, "background_color"},
      // Names longer than the stack's table.
      {"a_very_long_member_name_that_is_over_thirty_two", {"a_very_long_member_name_that_is_over_thirty_twp"},
       "a_very_long_member_name_that_is_over_thirty_twp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closest_name_match(c.name, c.candidates), c.want);
  }
}

TEST(SuggestName, AliasDecidesBeforeDistance) {
  const Names both{"fg_color", "bg_color", "text_align"};
  const Names background_only{"bg_color", "w"};
  const Names no_fg{"text_align", "bg_color"};
  EXPECT_EQ(suggest_name("color", both, property_name_aliases()), std::nullopt);
  EXPECT_EQ(suggest_name("color", background_only, property_name_aliases()), "bg_color");
  EXPECT_EQ(suggest_name("textColor", both, property_name_aliases()), "fg_color");
  EXPECT_EQ(suggest_name("textColor", no_fg, property_name_aliases()), std::nullopt);
  EXPECT_EQ(suggest_name("Width", background_only, property_name_aliases()), "w");
  EXPECT_EQ(suggest_name("BG_Color", Names{"b_g__color", "bg_color"}, property_name_aliases()),
            "bg_color");
}

TEST(SuggestWidgetType, UsesAliasesAndRefusesSpinbox) {
  const Names types{"container", "label", "button", "progress", "rect", "spinner", "list"};
  struct Case {
    std::string_view name;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"btn", "button"},       {"ProgressBar", "progress"}, {"divider", "rect"},
      {"separator", "rect"},   {"SpinBox", std::nullopt},   {"Spinbox", std::nullopt},
      {"spinbox", std::nullopt}, {"lable", "label"},        {"Label", "label"},
      {"listview", "list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(suggest_widget_type(c.name, types), c.want);
  }
  EXPECT_EQ(spinbox_advice("Spinbox"),
            "There is no spinbox widget; choose a numeric input interaction explicitly rather "
            "than replacing it with a dropdown");
  EXPECT_EQ(spinbox_advice("SpinBox"), std::nullopt);
}

TEST(PropertyAliasSuggestion, GivesAdviceForNormalisedNames) {
  EXPECT_EQ(property_alias_suggestion("Visible"),
            "Use `hidden` (inverted: `visible: false` is `hidden: true`)");
  EXPECT_EQ(property_alias_suggestion("fontWeight"),
            "Weight comes from the font file; set `font` to a bold TTF/OTF");
  EXPECT_EQ(property_alias_suggestion("endAngle"),
            "Use `sweep`, the clockwise span from `start_angle`; angles run clockwise from the top");
  EXPECT_EQ(property_alias_suggestion("width"), std::nullopt);
}

TEST(AliasTables, HaveTheirFullSize) {
  EXPECT_EQ(widget_type_aliases().size(), 90u);
  EXPECT_EQ(property_name_aliases().size(), 99u);
  EXPECT_EQ(enum_value_aliases().size(), 13u);
}

}  // namespace
}  // namespace kav
