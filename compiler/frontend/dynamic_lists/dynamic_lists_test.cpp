/*
 * Checks both passes over "dynamic" lists on hand-made object arrays. The first three tests cover
 * the alias names, the bind names and errors of expand_dynamic_lists, and the default bind target
 * it fills in before reading the entries. The last calls bound_dynamic_geometry alone, with plain
 * numbers standing where layout would have left them. Both functions edit the array in place, so
 * the tests read their results from the same objects they passed in.
 */
#include "compiler/frontend/dynamic_lists/dynamic_lists.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

using nlohmann::json;

// Puts the code before each message, so one comparison covers the code, the text and the order of
// the findings.
std::vector<std::string> messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const auto& d : diagnostics) out.push_back(d.code + " " + d.message);
  return out;
}

// A name without an alias, such as "x", comes back unchanged.
TEST(DynamicLists, CanonicalNames) {
  EXPECT_EQ(dynamic_property_canonical_name("image"), "resource");
  EXPECT_EQ(dynamic_property_canonical_name("hidden"), "visible");
  EXPECT_EQ(dynamic_property_canonical_name("text_color"), "color");
  EXPECT_EQ(dynamic_property_canonical_name("x"), "x");
  EXPECT_TRUE(object_has_dynamic_list({{"dynamic", {"x"}}}));
  EXPECT_FALSE(object_has_dynamic_list({{"dynamic", json::array()}}));
}

TEST(DynamicLists, BindNamesAndErrors) {
  // The objects cover, in order, each kind of entry on a named object, a bind of its own, values
  // already set, a name that is not public, an empty list without a name, and two bad entries.
  // Objects 3 and 5 alone may give findings.
  json objects = json::array({
      {{"name", "title"}, {"dynamic", {"text", "bg_color", "image", "hidden", "enabled", "x"}}},
      {{"name", "own"}, {"bind", "temp"}, {"bind_target", "text"}, {"dynamic", {"text"}}, {"__kav_dyn_bind_color", "keep"},
       {"enabled", false}},
      {{"name", "own2"}, {"dynamic", {"bg_color", "enabled"}}, {"__kav_dyn_bind_color", "keep"}, {"enabled", false}},
      {{"name", "__hidden"}, {"dynamic", {"text"}}},
      {{"dynamic", json::array()}},
      {{"name", "bad"}, {"dynamic", {5, "size\n"}}},
  });
  std::vector<Diagnostic> diagnostics;
  expand_dynamic_lists(objects, diagnostics);
  EXPECT_EQ(objects[0]["__kav_dyn_bind_text"], "__dyn_title_text");
  EXPECT_EQ(objects[0]["__kav_dyn_bind_color"], "__dyn_title_color");
  EXPECT_EQ(objects[0]["__kav_dyn_bind_resource"], "__dyn_title_resource");
  EXPECT_EQ(objects[0]["__kav_dyn_bind_visible"], "__dyn_title_visible");
  EXPECT_EQ(objects[0]["enabled"], true);
  // Geometry is only accepted at this stage; no declaration may be made before
  // bound_dynamic_geometry runs.
  EXPECT_FALSE(objects[0]["x"].is_object());
  // The authored bind already drives "text", so its name is used in place of "__dyn_own_text".
  EXPECT_EQ(objects[1]["__kav_dyn_bind_text"], "temp");
  EXPECT_EQ(objects[2]["__kav_dyn_bind_color"], "keep");
  EXPECT_EQ(objects[2]["enabled"], false);
  // Object 5 gives two findings, which shows that the non-string entry does not end the loop. The
  // line break in "size\n" must appear escaped in the message.
  EXPECT_EQ(messages(diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-DYNAMIC $.objects[3].dynamic requires a public object \"name\"",
                "KAVC-RS-DYNAMIC $.objects[5].dynamic entries must be strings",
                "KAVC-RS-DYNAMIC $.objects[5].dynamic: unsupported property \"size\\n\"; expected one of text, color, "
                "visible, value, resource, enabled, x, y, w, h, opacity, radius, rotation"}));
  EXPECT_EQ(diagnostics[0].path, "$.objects[3].dynamic");
  EXPECT_EQ(diagnostics[0].object_index, 3u);
  EXPECT_EQ(diagnostics[0].property, "dynamic");
}

// The default target depends on the widget type: "text" for the label, "value" for the slider and
// "visible" for the container. No object here has an error, so the chart's lack of a target must
// not be reported either.
TEST(DynamicLists, AnUnnamedBindTargetIsDefaultedFirst) {
  json objects = json::parse(R"([
      {"type": "label", "name": "t", "bind": "temp", "dynamic": ["text"]},
      {"type": "slider", "name": "s", "bind": "level", "dynamic": ["x"]},
      {"type": "container", "name": "c", "bind": "shown", "dynamic": ["visible", "text"]},
      {"type": "label", "name": "own", "bind": "b", "bind_target": "color", "dynamic": ["text"]},
      {"type": "chart", "name": "k", "bind": "b", "dynamic": ["x"]}
    ])");
  std::vector<Diagnostic> diagnostics;
  expand_dynamic_lists(objects, diagnostics);
  EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
  // The defaulted target "text" makes the label's own bind drive its text.
  EXPECT_EQ(objects[0]["bind_target"], "text");
  EXPECT_EQ(objects[0]["__kav_dyn_bind_text"], "temp");
  EXPECT_EQ(objects[1]["bind_target"], "value");
  EXPECT_EQ(objects[2]["bind_target"], "visible");
  EXPECT_EQ(objects[2]["__kav_dyn_bind_visible"], "shown");
  // The container's bind went to "visible", so its "text" entry needs a generated name.
  EXPECT_EQ(objects[2]["__kav_dyn_bind_text"], "__dyn_c_text");
  EXPECT_EQ(objects[3]["bind_target"], "color");  // an authored target stays
  EXPECT_EQ(objects[3]["__kav_dyn_bind_text"], "__dyn_own_text");
  EXPECT_FALSE(objects[4].contains("bind_target"));  // charts name no bound property
}

// Object a takes the usual limits and the fallback sizes, b has values outside them, c is already
// declared in two ways, and the last has an unknown type.
TEST(DynamicLists, BoundedGeometry) {
  json objects = json::parse(R"([
      {"type": "container", "name": "a", "x": 10, "dynamic": ["x", "y", "w", "h", "text"]},
      {"type": "container", "name": "b", "x": 5000, "w": 0, "dynamic": ["x", "w"]},
      {
        "type": "container", "name": "c", "x": {"default": 1}, "__kav_dynamic": {"y": 1},
        "dynamic": ["x", "y"]
      },
      {"type": "nope", "dynamic": ["x"]}
    ])");
  std::vector<Diagnostic> diagnostics;
  EXPECT_TRUE(bound_dynamic_geometry(objects, 320, 240, diagnostics));
  EXPECT_TRUE(diagnostics.empty()) << ::testing::PrintToString(messages(diagnostics));
  // "text" in the same list adds no finding and no declaration; only the four geometry entries are
  // bounded.
  EXPECT_EQ(objects[0]["x"], json({{"default", 10}, {"min", -4096}, {"max", 4096}}));
  EXPECT_EQ(objects[0]["y"], json({{"default", 0}, {"min", -4096}, {"max", 4096}}));
  EXPECT_EQ(objects[0]["w"], json({{"default", 120}, {"min", 1}, {"max", 320}}));
  EXPECT_EQ(objects[0]["h"], json({{"default", 32}, {"min", 1}, {"max", 240}}));
  // The limits stretch to hold the current value: 5000 raises the maximum of x, and a width of 0
  // lowers the minimum from 1 to 0.
  EXPECT_EQ(objects[1]["x"], json({{"default", 5000}, {"min", -4096}, {"max", 5000}}));
  EXPECT_EQ(objects[1]["w"], json({{"default", 0}, {"min", 0}, {"max", 320}}));
  // The declaration written on x is left exactly as it was, without limits being filled in.
  EXPECT_EQ(objects[2]["x"], json({{"default", 1}}));
  // y is already recorded in "__kav_dynamic", so no member is created for it.
  EXPECT_FALSE(objects[2].contains("y"));
  EXPECT_FALSE(objects[3].contains("x"));
}

}  // namespace
}  // namespace kav
