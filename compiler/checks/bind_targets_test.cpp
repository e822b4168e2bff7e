/*
 * Pins the rules that decide which property of an object its runtime bind drives. Each test hands
 * small JSON objects, or bare type names, straight to one function and compares the answer, so the
 * cases share no state. An expected `std::nullopt` means the bind leaves that property alone.
 */
#include "compiler/checks/bind_targets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

TEST(BindTargets, ValueWidgetTypesAreExactlyTheFourteen) {
  for (std::string_view type : {"arc", "list", "radio", "wheel", "slider", "toggle", "effect", "progress",
                                "checkbox", "dropdown", "carousel", "flip_card", "message_list", "charging_orb"})
    EXPECT_TRUE(widget_type_has_value(type)) << type;
  // Type names match exactly and by case: "Slider" is refused although "slider" holds a value.
  for (std::string_view type : {"needle", "label", "Slider", "", "container"})
    EXPECT_FALSE(widget_type_has_value(type)) << type;
}

// The text a widget draws from a bind: a label's plain bind, a button's with a caption, and any
// widget's bind aimed at its text; a bind of another state leaves the text as written.
TEST(BindTargets, TheBindThatChangesAnObjectsText) {
  struct Case {
    json object;
    std::optional<std::string> want;
  };
  // The checkbox rows show how the target steers one bind: plain or aimed at "value" it leaves the
  // caption static, aimed at "text" it changes it. In the rect row "__kav_dyn_bind_text" wins over
  // "bind", so the answer is "g" and not "b".
  const Case cases[] = {
      {{{"type", "label"}, {"bind", "b"}}, "b"},
      {{{"type", "label"}, {"bind", "b"}, {"bind_target", "text"}}, "b"},
      {{{"type", "label"}, {"bind", "b"}, {"bind_target", "color"}}, std::nullopt},
      {{{"type", "label"}, {"bind", "b"}, {"bind_target", 4}}, std::nullopt},  // a target, if not a name
      {{{"type", "button"}, {"bind", "b"}, {"text", "Go"}}, "b"},
      {{{"type", "button"}, {"bind", "b"}}, std::nullopt},
      {{{"type", "checkbox"}, {"bind", "b"}, {"text", "Agree"}}, std::nullopt},
      {{{"type", "checkbox"}, {"bind", "b"}, {"bind_target", "value"}, {"text", "Agree"}}, std::nullopt},
      {{{"type", "radio"}, {"bind", "b"}, {"bind_target", "visible"}, {"text", "A"}}, std::nullopt},
      {{{"type", "checkbox"}, {"bind", "b"}, {"bind_target", "text"}, {"text", "Agree"}}, "b"},
      {{{"type", "clock"}, {"bind", "b"}, {"text", "t"}}, std::nullopt},
      {{{"type", "rect"}, {"__kav_dyn_bind_text", "g"}, {"bind", "b"}}, "g"},
      {{{"type", "label"}, {"bind", 3}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object.dump());
    EXPECT_EQ(object_text_bind(c.object), c.want);
  }
}

TEST(BindTargets, ContainerVisibilityBind) {
  const json plain{{"bind", "b"}};
  EXPECT_EQ(bind_property_target(plain, "drawer"), "b");
  EXPECT_EQ(bind_property_target(plain, "label"), std::nullopt);
  EXPECT_EQ(bind_property_target({{"bind", "b"}, {"bg_color", "#000000"}}, "container"), std::nullopt);
  // Empty strings show nothing, so the bind still drives visibility; the text "t" in the next
  // check takes it away.
  EXPECT_EQ(bind_property_target({{"bind", "b"}, {"text", ""}, {"image", ""}}, "container"), "b");
  EXPECT_EQ(bind_property_target({{"bind", "b"}, {"text", "t"}}, "container"), std::nullopt);
  EXPECT_EQ(bind_property_target({{"bind", "b"}, {"bind_target", "visible"}, {"fill", 1}}, "stackview"), "b");
  // A target that is no string counts as none for a container, while object_text_bind answers
  // nothing for a label with the same target 4.
  EXPECT_EQ(bind_property_target({{"bind", "b"}, {"bind_target", 4}}, "page_flow"), "b");
}

}  // namespace
}  // namespace kav
