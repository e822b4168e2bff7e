#include "compiler/widget/widget.h"

#include <set>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

// What a plain bind drives: the widget table says it by type, the object's members for the
// types bound by what they show. Neither "bind" nor "bind_target" is read.
TEST(ImplicitBind, ThePlainBindOfEachKindOfWidget) {
  struct Case {
    json object;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {{{"type", "slider"}, {"bind", "b"}}, "value"},
      {{{"type", "dropdown"}}, "value"},  // a composite's selection, though no bind_target steers it
      {{{"type", "needle"}, {"bind", "b"}, {"bg_color", "#000000"}}, "value"},  // its angle, whatever it shows
      {{{"type", "clock"}, {"bind", "b"}, {"text", "t"}}, std::nullopt},
      {{{"type", "chart"}, {"bind", "b"}, {"bg_color", "#000000"}}, std::nullopt},
      {{{"type", "image"}, {"bind", "b"}, {"text", "t"}, {"bg_color", "#000000"}}, "resource"},
      {{{"type", "label"}, {"bind", "b"}}, "text"},
      {{{"type", "button"}, {"text", "go"}}, "text"},
      {{{"type", "button"}, {"text", ""}, {"bg_color", "#000000"}}, "text"},  // a caption set at run time
      {{{"type", "button"}, {"text", 5}, {"fill", "#000000"}}, "color"},  // a non-string text does not stop it
      {{{"type", "rect"}, {"bg_color", nullptr}}, "color"},              // presence is enough
      {{{"type", "rectangle"}, {"color", "#000000"}}, "color"},          // a name the table lacks: by members
      {{{"type", "button"}, {"image", ""}}, "resource"},                   // even an empty image
      {{{"type", "button"}, {"bind", "b"}}, std::nullopt},
      {{{"type", "container"}, {"bind", "b"}}, "visible"},
      {{{"type", "container"}, {"bind", "b"}, {"bind_target", "text"}}, "visible"},
      {{{"type", "layer"}, {"text", ""}, {"image", ""}}, "visible"},  // an empty text or picture shows nothing
      {{{"type", "drawer"}, {"text", "Menu"}}, "text"},
      {{{"type", "page_flow"}, {"fill", "#000000"}}, "color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object.dump());
    EXPECT_EQ(implicit_bind_target(c.object, c.object.value("type", "")), c.want);
  }
}

TEST(ImplicitBind, TheContainersAreTheFiveStructuralTypes) {
  const std::set<std::string_view> containers{"container", "page_flow", "stackview", "drawer", "layer"};
  for (const WidgetSpec& widget : widget_registry().widgets) {
    SCOPED_TRACE(widget.name);
    EXPECT_EQ(is_container_type(widget.name), containers.contains(widget.name));
    EXPECT_EQ(widget_category(widget) == "structural", containers.contains(widget.name));
  }
  EXPECT_FALSE(is_container_type("Container"));
  EXPECT_FALSE(is_container_type(""));
}

}  // namespace
}  // namespace kav
