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

// Every candidate of the best rank is meant alike: a true tie is each of its names, an alias
// each name its rows stand for, in the candidates' order.
TEST(NamesMeant, GivesEveryNameOfTheBestRank) {
  EXPECT_EQ(nearest_names("colr", Names{"color", "cols", "colour"}), (Names{"color", "cols"}));
  EXPECT_EQ(nearest_names("lable", Names{"table", "label"}), Names{"label"});
  EXPECT_EQ(nearest_names("label", Names{"label", "lable"}), Names{});
  EXPECT_EQ(nearest_names("x", Names{"xy", "xy"}), Names{"xy"});
  const AliasEntry rows[] = {{"lbl", "c2_lbl"}, {"lbl", "c1_lbl"}, {"lbl_2", "c2_lbl"}, {"gone", "elsewhere"}};
  const Names names{"c1", "c1_lbl", "c2", "c2_lbl"};
  EXPECT_EQ(names_meant("Lbl", names, rows), (Names{"c1_lbl", "c2_lbl"}));
  EXPECT_EQ(names_meant("lbl_2", names, rows), Names{"c2_lbl"});
  EXPECT_EQ(names_meant("gone", names, rows), Names{});  // the alias decides, though "c2" is near
  EXPECT_EQ(names_meant("C1", names, rows), Names{"c1"});
  EXPECT_EQ(suggest_name("lbl", names, rows), std::nullopt);
  EXPECT_EQ(names_meant("data", Names{"items", "points"}, property_name_aliases()), (Names{"items", "points"}));
  EXPECT_EQ(names_meant("goto_scene", Names{"goto", "call"}, action_name_aliases()), Names{"goto"});
}

// One name meant is offered with its replacement; several each without one, at most twelve,
// and the finding keeps why; none leaves the finding as it was.
TEST(WithNamesOffered, OffersOneNameToWriteAndSeveralToChooseFrom) {
  const Diagnostic bare = diagnostic_error("KAVC-X", "unknown");
  const Diagnostic one = with_names_offered(bare, Names{"home.title"}, OfferedAs{"key", "$i18n:", "|Home"});
  EXPECT_EQ(one.suggestions, std::vector<Suggestion>{suggestion_replace("Use key `home.title`", "\"$i18n:home.title|Home\"")});
  EXPECT_EQ(one.no_repair_reason, std::nullopt);

  const Diagnostic two = with_names_offered(bare, Names{"a_mark", "b_mark"}, OfferedAs{"object"});
  EXPECT_EQ(two.suggestions, (std::vector<Suggestion>{suggestion_hint("Use object `a_mark`"), suggestion_hint("Use object `b_mark`")}));
  EXPECT_EQ(two.no_repair_reason, "it may mean object `a_mark` or `b_mark` alike; write the one meant");

  std::vector<std::string> many;
  for (char c = 'a'; c <= 'n'; ++c) many.push_back(std::string(1, c) + "_mark");
  const std::vector<std::string_view> views(many.begin(), many.end());
  const Diagnostic fourteen = with_names_offered(bare, views, OfferedAs{"object"});
  EXPECT_EQ(fourteen.suggestions.size(), kListedNames);
  EXPECT_EQ(fourteen.no_repair_reason,
            "it may mean object `a_mark`, `b_mark`, `c_mark`, `d_mark`, `e_mark`, `f_mark`, `g_mark`, `h_mark`, "
            "`i_mark`, `j_mark`, `k_mark`, `l_mark` or 2 more alike; write the one meant");

  EXPECT_EQ(with_names_offered(bare, Names{}, OfferedAs{"object"}), bare);
}

// A former name leads to the names it became, and so does a name near it, ranked with the
// names near the one written: "pannel" and "u1_pannel" mean "u1", whose root was "panel".
TEST(WithNamesMeant, LeadsANameNearAFormerNameToTheNameItBecame) {
  const Diagnostic bare = diagnostic_error("KAVC-X", "unknown");
  const NamesInReach one{{"title", "u1"}, {{"panel", "u1"}, {"u1_panel", "u1"}}};
  const NamesMeant meant{"named", "", "object"};
  const auto offered = [&](std::string_view written, const NamesInReach& reach) {
    return with_names_meant(bare, written, reach, meant).suggestions;
  };
  const std::vector<Suggestion> u1{suggestion_replace("Use object `u1`", "\"u1\"")};
  EXPECT_EQ(offered("u1_panel", one), u1);
  EXPECT_EQ(offered("pannel", one), u1);
  EXPECT_EQ(offered("u1_pannel", one), u1);
  EXPECT_EQ(offered("titl", one), std::vector<Suggestion>{suggestion_replace("Use object `title`", "\"title\"")});
  EXPECT_EQ(offered("u1", one), std::vector<Suggestion>{});
  EXPECT_EQ(offered("elsewhere", one), std::vector<Suggestion>{});
  // A former name nearer than any name in reach wins over a name merely near ("u1_pane").
  const NamesInReach nearer{{"u1", "u1_pane"}, {{"panel", "u1"}, {"u1_panel", "u1"}}};
  EXPECT_EQ(offered("u1_pannel", nearer), u1);
  EXPECT_EQ(offered("u1_pan", nearer), std::vector<Suggestion>{suggestion_replace("Use object `u1_pane`", "\"u1_pane\"")});
  // A former name the scene gives again ("lamp", beside "sw1_lamp" that a use made of it) is
  // that name, near or not.
  const NamesInReach again{{"lamp", "sw1", "sw1_lamp"}, {{"lamp", "sw1_lamp"}}};
  EXPECT_EQ(offered("lmap", again), std::vector<Suggestion>{suggestion_replace("Use object `lamp`", "\"lamp\"")});
  // A near former name of two uses leads to both, offered alike.
  const NamesInReach two{{"panels", "u1", "u2"}, {{"panel", "u1"}, {"panel", "u2"}}};
  EXPECT_EQ(offered("pannel", two), (std::vector<Suggestion>{suggestion_hint("Use object `u1`"),
                                                             suggestion_hint("Use object `u2`")}));
}

// A rule's names keep the former names that lead to one of them, and a finding over them says
// what they are unless the rule turned none away.
TEST(WithNamesMeant, NamesARuleAcceptsAreListedAsTheRuleSays) {
  const NamesInReach reach{{"c1", "c1_lbl", "lamp"}, {{"lbl", "c1_lbl"}, {"frame", "c1"}}};
  EXPECT_EQ(names_among(reach, {"c1_lbl", "lamp"}), (NamesInReach{{"c1_lbl", "lamp"}, {{"lbl", "c1_lbl"}}}));
  EXPECT_EQ(names_among(reach, {}), NamesInReach{});
  EXPECT_EQ(names_among(reach, {"c1", "c1_lbl", "lamp", "other"}), reach);

  const Diagnostic bare = diagnostic_error("KAVC-X", "unknown \"lbll\"");
  const NamesMeant all{"named", "", "object"};
  const NamesMeant some{"lights", "no light", "object"};
  const Diagnostic narrowed = with_accepted_names_meant(bare, "c1_lbll", reach, names_among(reach, {"lamp"}), all, some);
  EXPECT_EQ(narrowed.message, R"(unknown "lbll" (lights: ["lamp"]))");
  EXPECT_EQ(narrowed.suggestions, std::vector<Suggestion>{});
  EXPECT_EQ(with_accepted_names_meant(bare, "c1_lbll", reach, names_among(reach, {}), all, some).message,
            R"(unknown "lbll" (no light))");
  const Diagnostic whole = with_accepted_names_meant(bare, "c1_lbll", reach, reach, all, some);
  EXPECT_EQ(whole.message, R"(unknown "lbll" (named: ["c1", "c1_lbl", "lamp"]))");
  EXPECT_EQ(whole.suggestions, std::vector<Suggestion>{suggestion_replace("Use object `c1_lbl`", "\"c1_lbl\"")});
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
  EXPECT_EQ(action_name_aliases().size(), 14u);
}

}  // namespace
}  // namespace kav
