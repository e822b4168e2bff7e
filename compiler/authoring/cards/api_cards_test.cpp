/*
 * Compiles a small scene in memory and holds the API cards against the objects header generated
 * from that same scene, so a card that drifts from the real C declarations fails. The first test
 * gets its expected signatures from the header's function list, checks them again in the header's
 * printed text, and pins a few literally. The second needs no scene and covers the edges of the
 * call: an empty project and names that match nothing.
 */
#include "compiler/authoring/authoring.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"

namespace kav {
namespace {

// The words of `text` joined by single spaces.
std::string single_spaced(std::string_view text) {
  std::string out;
  bool gap = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n') {
      // A gap is only remembered once something has been written, so leading blanks vanish, and it
      // is only written before a later character, so trailing blanks vanish too. For example "f(\n
      // int a) " becomes "f( int a)". Tabs are copied as they are.
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

TEST(ApiCards, ObjectSignaturesAreTheDeclarationsOfTheObjectsHeader) {
  const std::string text =
      R"({"screen":"c","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
          {"type":"label","name":"temp","bind":"t","text":"0","y":60,"w":100,"h":20,"fg_color":"#FFFFFF",
           "dynamic":["text","fg_color"]},
          {"type":"chart","name":"temps","x":10,"y":100,"w":100,"h":40,"fg_color":"#FF0000","min":0,"max":50,
           "series":[{"name":"in","points":[1,2,3]}]},
          {"type":"container","name":"row","x":10,"y":150,"w":200,"h":40,"dynamic_reflow":true,"layout":"row"},
          {"type":"rect","name":"cell","parent":2,"w":20,"h":20,"bg_color":"#FF0000"}]})";
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene =
      pipeline_test::compile_scene_text(text, std::nullopt, pipeline_test::production_services(), diagnostics);
  ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics.front().message);
  const Result<ObjectsHeader> header = build_objects_header(scene_header_input(*scene).objects);
  ASSERT_TRUE(header.has_value()) << header.error().message;
  // The empty name list selects every object, and passing false for several scenes leaves the
  // goto_scene entry out.
  const auto cards = agent_scene_api_cards(std::span(&*scene, 1), {}, false);
  ASSERT_TRUE(cards.has_value()) << cards.error();
  const nlohmann::json& objects = (*cards)["scenes"][0]["objects"];

  // Each object's card lists the declarations of the functions the scene's header names after
  // it, in header order, and the header prints every one of them.
  const std::string printed = single_spaced(header->text);
  for (const char* name : {"cell", "row", "temp", "temps"}) {
    SCOPED_TRACE(name);
    // The closing underscore keeps "temp" from also claiming the functions of "temps":
    // kav_c_temps_in_set_series starts with kav_c_temp but not with kav_c_temp_.
    const std::string prefix = object_c_prefix("c", name) + "_";
    nlohmann::json want = nlohmann::json::array();
    for (const CFunction& function : header->functions)
      if (function.name.starts_with(prefix)) want.push_back(function.declaration());
    // Without this, an object with no functions would compare one empty list with another and
    // pass.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(objects.at(name), want);
    for (const nlohmann::json& declaration : want) {
      std::string head = declaration.get<std::string>();
      // A declaration ends in ";" where the header's definition goes on with a body, so the
      // semicolon is dropped and " {" is searched for in its place.
      head.pop_back();  // the ";"
      EXPECT_NE(printed.find(head + " {"), std::string::npos) << head;
    }
  }
  const auto listed = [&](const char* name, const char* declaration) {
    const nlohmann::json& list = objects.at(name);
    return std::find(list.begin(), list.end(), declaration) != list.end();
  };
  // These literals fix the exact spelling, including the blank that follows some opening
  // parentheses, so a change in how declarations are spaced shows up here.
  EXPECT_TRUE(listed("temp", "static inline mub_err_t kav_c_temp_set_text( mub_kav_handle_t kav, const char *text);"));
  EXPECT_TRUE(listed("temp", "static inline mub_err_t kav_c_temp_set_color_rgb888(mub_kav_handle_t kav, uint32_t rgb888);"));
  EXPECT_TRUE(listed("temps", "static inline mub_kav_err_t kav_c_temps_in_set_series( mub_kav_handle_t kav, const int32_t "
                              "*values, size_t count);"));
  EXPECT_TRUE(listed("row", "static inline mub_err_t kav_c_row_reflow(mub_kav_handle_t kav);"));
  // The reflow's internal function is in the header but offered to no one.
  const auto internal = std::find_if(header->functions.begin(), header->functions.end(),
                                     [](const CFunction& function) { return function.name.starts_with("kavc_internal_"); });
  // Proves that the header does hold an internal function; otherwise the search below would
  // succeed for want of anything to find.
  ASSERT_NE(internal, header->functions.end());
  EXPECT_EQ(objects.dump().find("kavc_internal_"), std::string::npos);
}

TEST(ApiCards, AnEmptyProjectHasNoScenesAndUnknownNamesFail) {
  auto empty = agent_scene_api_cards({}, {}, false);
  ASSERT_TRUE(empty.has_value());
  // The JSON library keeps object keys sorted, which makes the dumped text stable enough to
  // compare whole.
  EXPECT_EQ(empty->dump(), R"({"include":"bundle_kav.h","scenes":[],"schema_version":1})");
  // Given out of order on purpose: the names pass through a sorted set, so the error lists "a"
  // before "b".
  const std::vector<std::string> names{"b", "a"};
  auto unknown = agent_scene_api_cards({}, names, false);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown object or callback: a, b");
}

}  // namespace
}  // namespace kav
