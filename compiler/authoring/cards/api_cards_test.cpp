#include "compiler/authoring/authoring.h"
#include "compiler/authoring/cards/cards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

TEST(ApiCards, SignaturesAreFunctionHeadsOnOneLine) {
  struct Case {
    const char* piece;
    const char* want;  // nullptr: no signature
  };
  const Case cases[] = {
      {"bool kav_home_box_set_x(mub_kav_t *kav,\n    int32_t x) {\n  return 0;\n}\n",
       "static inline bool kav_home_box_set_x(mub_kav_t *kav, int32_t x);"},
      {"const char *\nkav_home_name(void) { return \"a{\"; }", "static inline const char * kav_home_name(void);"},
      {"int *kavc_internal_slot(void) { return 0; }", nullptr},
      {"void kavc_internal_tick(void) {}", nullptr},
      {"int no_body(void);", nullptr},
      {"int no_parameters {", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    const std::optional<std::string> got = static_inline_signature(c.piece);
    if (c.want == nullptr)
      EXPECT_FALSE(got.has_value()) << *got;
    else
      EXPECT_EQ(got, c.want);
  }
}

TEST(ApiCards, NamedDeclarationsAcceptTheColourAlternativeOnly) {
  const std::string piece = "bool kav_s_o_set_color_rgb888(mub_kav_t *kav, uint32_t c) { return 1; }";
  EXPECT_EQ(static_inline_declaration_named(piece, "kav_s_o_set_color", "color", "kav_s_o_set_color_rgb888"),
            "bool kav_s_o_set_color_rgb888(mub_kav_t *kav, uint32_t c);");
  EXPECT_FALSE(static_inline_declaration_named(piece, "kav_s_o_set_color", "i32", "kav_s_o_set_color_rgb888"));
  EXPECT_FALSE(static_inline_declaration_named(piece, std::nullopt, "text", "kav_s_o_set_color_rgb888"));
  EXPECT_EQ(static_inline_declaration_named("bool *f(void) {}", "*f", "i32", ""), "bool *f(void);");
}

TEST(ApiCards, AnEmptyProjectHasNoScenesAndUnknownNamesFail) {
  auto empty = agent_scene_api_cards({}, {}, false);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->dump(), R"({"include":"bundle_kav.h","scenes":[],"schema_version":1})");
  const std::vector<std::string> names{"b", "a"};
  auto unknown = agent_scene_api_cards({}, names, false);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown object or callback: a, b");
}

}  // namespace
}  // namespace kav
