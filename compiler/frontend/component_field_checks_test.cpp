#include "compiler/frontend/components.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::json_of;

// One use of the component "card", fourth in the scene, expanded; each finding of the field
// checks is shown as "path | objectIndex | message" after it was pointed at where the value
// was written.
class ComponentFieldChecks : public ::testing::Test {
 protected:
  std::vector<std::string> paths(std::string_view use, std::string_view styles = "null") {
    nlohmann::json objects = json_of(R"([{"type":"rect","w":1,"h":1},{"type":"rect","w":1,"h":1},
                                          {"type":"rect","w":1,"h":1},{"type":"rect","w":1,"h":1}])");
    objects.push_back(json_of(use));
    const nlohmann::json components = json_of(R"({"card":)" + definition_ + "}");
    const nlohmann::json style_table = json_of(styles);
    std::vector<Diagnostic> out;
    expand_components(objects, &components, style_table.is_null() ? nullptr : &style_table, out);
    std::vector<std::string> texts;
    for (const Diagnostic& d : out) {
      EXPECT_FALSE(d.range.has_value()) << d.message;
      texts.push_back(d.path.value_or("-") + " | " +
                      (d.object_index ? std::to_string(*d.object_index) : std::string("-")) + " | " + d.message);
    }
    return texts;
  }

  std::string definition_ = R"({"params":["title",{"name":"size","default":3},{"name":"w2"}],
      "objects":[{"type":"container","x":"$size","w":20,"h":20},
                 {"type":"label","w":"$size","h":10,"bg_color":"#00000G","text":"$title","u_odd":"$size"}]})";
};

TEST_F(ComponentFieldChecks, FindingsPointWhereTheValueWasWritten) {
  definition_ = R"({"params":["title",{"name":"size","default":"wide"}],
      "objects":[{"type":"container","w":20,"h":20},{"type":"label","w":"$size","h":10,"text":"$title"}]})";
  // Object 1's w came from the parameter size: the use passes it, so the argument is blamed.
  EXPECT_EQ(paths(R"({"use":"card","title":"t","size":"wide"})"),
            (std::vector<std::string>{"$.objects[4].size | 4 | $.objects[4].size: invalid int value; expected an "
                                      "integer in 0..=65535, got \"wide\""}));
  // Without the argument, the parameter's default is blamed.
  EXPECT_EQ(paths(R"({"use":"card","title":"t"})"),
            (std::vector<std::string>{
                "$.components.card.params[1].default | - | $.components.card.params[1].default: invalid int value; "
                "expected an integer in 0..=65535, got \"wide\""}));
  // A correct use finds nothing.
  EXPECT_TRUE(paths(R"({"use":"card","title":"t","size":3})").empty());
}

TEST_F(ComponentFieldChecks, UnsupportedFieldsDefinitionValuesAndOverrides) {
  const std::vector<std::string> got = paths(R"({"use":"card","x":"left","size":1,"title":"t","w2":1})");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "$.objects[4].x | 4 | $.objects[4].x: invalid int value; expected an integer in "
                     "-32768..=32767, got \"left\"",
                     "$.components.card.objects[1].u_odd | - | $.components.card.objects[1].u_odd: field is not "
                     "supported by label",
                     "$.components.card.objects[1].bg_color | - | $.components.card.objects[1].bg_color: invalid "
                     "color value; expected #RRGGBB or #RRGGBBAA, got \"#00000G\"",
                 }));
}

TEST_F(ComponentFieldChecks, StyleMembersPointAtTheStyle) {
  definition_ = R"({"objects":[{"type":"container","w":20,"h":20},
                               {"type":"label","w":10,"h":10,"text":"t","style":"big"}]})";
  EXPECT_EQ(paths(R"({"use":"card"})", R"({"big":{"font_size":"huge"}})"),
            (std::vector<std::string>{"$.styles.big.font_size | - | $.styles.big.font_size: invalid int value; "
                                      "expected an integer in 1..=255, got \"huge\" (style of "
                                      "$.components.card.objects[1])"}));
  // A style problem of the copy is left to the scene's own style step.
  definition_ = R"({"objects":[{"type":"container","style":"nope","x":"left"}]})";
  EXPECT_TRUE(paths(R"({"use":"card"})", R"({"big":{}})").empty());
}

}  // namespace
}  // namespace kav
