#include "compiler/frontend/frontend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::json_of;

// Stands in for the scene's object checks: reports every member named in "bad" of each
// object, as a schema finding at "$.objects[i].<member>", or as an unsupported field when
// the member name begins with "u_".
std::vector<Diagnostic> fake_scene_checks(std::span<const nlohmann::json> objects) {
  std::vector<Diagnostic> out;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].contains("bad")) continue;
    for (const nlohmann::json& name : objects[i]["bad"]) {
      const std::string field = name.get<std::string>();
      const std::string path = "$.objects[" + std::to_string(i) + "]." + field + (field == "points" ? "[2]" : "");
      const char* code = field.starts_with("u_") ? "KAVC-RS-UNSUPPORTED-FIELD" : "KAVC-RS-SCHEMA-FIELD";
      out.push_back(diagnostic_at_property(
          diagnostic_with_path(diagnostic_error_owned(code, path + ": invalid"), path), static_cast<std::uint32_t>(i),
          field));
    }
  }
  out.push_back(diagnostic_error("KAVC-RS-OTHER", "no object"));
  return out;
}

class ComponentFieldChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontEndHooks hooks;
    hooks.component_scene_diagnostics = fake_scene_checks;
    install_front_end_hooks(hooks);
  }
  void TearDown() override { install_front_end_hooks({}); }

  std::vector<std::string> paths(std::string_view produced, std::string_view use,
                                 std::string_view styles = "null") {
    const nlohmann::json style_table = json_of(styles);
    std::vector<Diagnostic> out;
    check_component_fields(json_of(produced), definition_, json_of(use), "card", 4,
                           style_table.is_null() ? nullptr : &style_table, out);
    std::vector<std::string> texts;
    for (const Diagnostic& d : out) {
      EXPECT_FALSE(d.object_index.has_value() && d.code != "KAVC-RS-OTHER");
      texts.push_back(d.path.value_or("-") + " | " + d.message);
    }
    return texts;
  }

  nlohmann::json definition_ = json_of(R"({"params":["title",{"name":"size","default":3},{"name":"size"}],
      "objects":[{"type":"container","x":"$size"},
                 {"type":"label","w":"$size","fill":"#000000","text":"$title","u_odd":"$size","points":[1,2,3]}]})");
};

TEST_F(ComponentFieldChecks, FindingsPointWhereTheValueWasWritten) {
  // Object 1's w came from the parameter size: the use passes it, so the argument is blamed.
  EXPECT_EQ(paths(R"([{"type":"container"},{"type":"label","bad":["w"]}])", R"({"use":"card","size":9})"),
            (std::vector<std::string>{"$.objects[4].size | $.objects[4].size: invalid", "- | no object"}));
  // Without the argument, the parameter's default is blamed.
  EXPECT_EQ(paths(R"([{"type":"container"},{"type":"label","bad":["w"]}])", R"({"use":"card"})"),
            (std::vector<std::string>{
                "$.components.card.params[1].default | $.components.card.params[1].default: invalid", "- | no object"}));
}

TEST_F(ComponentFieldChecks, UnsupportedFieldsFillsAndOverrides) {
  EXPECT_EQ(paths(R"([{"type":"container","bad":["x"]},{"type":"label","bad":["u_odd","bg_color","points"]}])",
                  R"({"use":"card","x":5,"size":1})"),
            (std::vector<std::string>{
                "$.objects[4].x | $.objects[4].x: invalid",
                "$.components.card.objects[1].u_odd | $.components.card.objects[1].u_odd: invalid",
                "$.components.card.objects[1].fill | $.components.card.objects[1].fill: invalid",
                "$.components.card.objects[1].points[2] | $.components.card.objects[1].points[2]: invalid",
                "- | no object"}));
}

TEST_F(ComponentFieldChecks, StyleMembersPointAtTheStyle) {
  EXPECT_EQ(paths(R"([{"type":"container"},{"type":"label","style":"big","bad":["font_size"]}])",
                  R"({"use":"card"})", R"({"big":{"font_size":99}})"),
            (std::vector<std::string>{"$.styles.big.font_size | $.styles.big.font_size: invalid", "- | no object"}));
  // A style problem of the copy is left to the scene's own style step.
  EXPECT_TRUE(paths(R"([{"type":"container","style":"nope","bad":["x"]}])", R"({"use":"card"})", R"({"big":{}})")
                  .empty());
}

}  // namespace
}  // namespace kav
