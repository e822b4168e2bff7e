#include "compiler/frontend/frontend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::json_of;

// The produced objects below are checked by the scene's own object checks; each finding is
// shown as "path | message" after it was pointed at where the value was written.
class ComponentFieldChecks : public ::testing::Test {
 protected:
  std::vector<std::string> paths(std::string_view produced, std::string_view use,
                                 std::string_view styles = "null") {
    const nlohmann::json style_table = json_of(styles);
    std::vector<Diagnostic> out;
    check_component_fields(json_of(produced), definition_, json_of(use), "card", 4,
                           style_table.is_null() ? nullptr : &style_table, out);
    std::vector<std::string> texts;
    for (const Diagnostic& d : out) {
      EXPECT_FALSE(d.object_index.has_value()) << d.message;
      EXPECT_FALSE(d.range.has_value()) << d.message;
      texts.push_back(d.path.value_or("-") + " | " + d.message);
    }
    return texts;
  }

  nlohmann::json definition_ = json_of(R"({"params":["title",{"name":"size","default":3},{"name":"size"}],
      "objects":[{"type":"container","x":"$size"},
                 {"type":"label","w":"$size","bg_color":"#00000G","text":"$title","u_odd":"$size"}]})");
};

TEST_F(ComponentFieldChecks, FindingsPointWhereTheValueWasWritten) {
  // Object 1's w came from the parameter size: the use passes it, so the argument is blamed.
  EXPECT_EQ(paths(R"([{"type":"container"},{"type":"label","text":"t","w":"wide"}])", R"({"use":"card","size":"wide"})"),
            (std::vector<std::string>{"$.objects[4].size | $.objects[4].size: invalid int value; expected an integer in 0..=65535, got \"wide\""}));
  // Without the argument, the parameter's default is blamed.
  EXPECT_EQ(paths(R"([{"type":"container"},{"type":"label","text":"t","w":"wide"}])", R"({"use":"card"})"),
            (std::vector<std::string>{
                "$.components.card.params[1].default | $.components.card.params[1].default: invalid int value; "
                "expected an integer in 0..=65535, got \"wide\""}));
  // A correct use finds nothing.
  EXPECT_TRUE(paths(R"([{"type":"container"},{"type":"label","text":"t","w":3}])", R"({"use":"card"})").empty());
}

TEST_F(ComponentFieldChecks, UnsupportedFieldsDefinitionValuesAndOverrides) {
  const std::vector<std::string> got =
      paths(R"([{"type":"container","x":"left"},{"type":"label","text":"t","u_odd":1,"bg_color":"#00000G"}])",
            R"({"use":"card","x":"left","size":1})");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "$.objects[4].x | $.objects[4].x: invalid int value; expected an integer in -32768..=32767, got \"left\"",
                     "$.components.card.objects[1].u_odd | $.components.card.objects[1].u_odd: field is not "
                     "supported by label",
                     "$.components.card.objects[1].bg_color | $.components.card.objects[1].bg_color: invalid color "
                     "value; expected #RRGGBB or #RRGGBBAA, got \"#00000G\"",
                 }));
}

TEST_F(ComponentFieldChecks, StyleMembersPointAtTheStyle) {
  EXPECT_EQ(paths(R"([{"type":"container"},{"type":"label","text":"t","style":"big"}])", R"({"use":"card"})",
                  R"({"big":{"font_size":"huge"}})"),
            (std::vector<std::string>{"$.styles.big.font_size | $.styles.big.font_size: invalid int value; expected an integer in 1..=255, "
                                      "got \"huge\""}));
  // A style problem of the copy is left to the scene's own style step.
  EXPECT_TRUE(paths(R"([{"type":"container","style":"nope","x":"left"}])", R"({"use":"card"})", R"({"big":{}})")
                  .empty());
}

}  // namespace
}  // namespace kav
