// One run reports every fault a scene has: a finding that stops the compile at one stage does
// not hide what the same stage, or the checks before it, can still see. Through the built
// kavc: `diagnose` prints the whole list, and `build` refuses with the same errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using Finding = std::pair<std::string, std::string>;  // code, path

/// The errors of a printed findings list, as code and path, in the order printed.
std::vector<Finding> errors_of(const std::string& printed) {
  std::vector<Finding> errors;
  for (const nlohmann::json& finding : nlohmann::json::parse(printed))
    if (finding.at("severity") == "error") errors.emplace_back(finding.at("code"), finding.value("path", ""));
  return errors;
}

const std::string kButton =
    R"("type":"button","x":0,"y":40,"w":60,"h":24,"text":"Go","bg_color":"#203040","fg_color":"#FFFFFF")";

const std::string kSceneFont = R"("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")";

/// A rect, a button whose actions aim a set_page at the rect and a show out of range, a
/// label whose own action is out of range, and a list without its row height: beside a font
/// that cannot be had, each is a fault of its own.
const std::string kBesideTheFont =
    R"([{"type":"rect","name":"r","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
        {)" + kButton + R"(,"events":[{"action":"set_page","target_name":"r","arg":1},
                                       {"action":"show","target_idx":99}]},
        {"type":"label","x":0,"y":70,"w":60,"h":20,"text":"Hi","fg_color":"#FFFFFF",
         "events":[{"action":"hide","target_idx":42}]},
        {"type":"list","x":80,"y":0,"w":60,"h":100,"items":["a","b"],"fg_color":"#FFFFFF"}])";

TEST(ChecksCollect, OneRunReportsEveryFault) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<Finding> errors;
    std::string font = kSceneFont;  ///< the scene's "font" value; empty for none
  };
  const Case cases[] = {
      {"a parent out of range beside an unknown event and an unknown action",
       R"([{"type":"rect","name":"r","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000","parent":7},
           {)" + kButton + R"(,"events":[{"event":"tap","action":"show","target_name":"r"},
                                          {"event":"click","action":"teleport","target_name":"r"}]}])",
       {{"KAVC-RS-PARENT-RANGE", "$.objects[0].parent"},
        {"KAVC-RS-UNKNOWN-EVENT", "$.objects[1].events[0].event"},
        {"KAVC-RS-UNKNOWN-ACTION", "$.objects[1].events[1].action"}}},
      {"one entry naming an unknown event and an unknown action",
       R"([{)" + kButton + R"(,"events":[{"event":"clik","action":"shw"}]}])",
       {{"KAVC-RS-UNKNOWN-EVENT", "$.objects[0].events[0].event"},
        {"KAVC-RS-UNKNOWN-ACTION", "$.objects[0].events[0].action"}}},
      {"a set_page aimed at a rect beside a target out of range",
       R"([{"type":"rect","name":"r","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
           {)" + kButton + R"(,"events":[{"action":"set_page","target_name":"r","arg":1},
                                          {"action":"show","target_idx":99}]}])",
       {{"KAVC-RS-ACTION-TARGET", "$.objects[1].events[1].target_idx"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[0].target_name"}}},
      {"a label bound to its text whose own action is out of range",
       R"([{"type":"label","x":0,"y":0,"w":60,"h":20,"text":"Hi","fg_color":"#FFFFFF","bind":"greeting",
            "font_charset":"Hi","events":[{"action":"hide","target_idx":42}]}])",
       {{"KAVC-RS-ACTION-TARGET", "$.objects[0].events[0].target_idx"}}},
      {"a label bound to its text whose own action is out of range, and no font configured",
       R"([{"type":"label","x":0,"y":0,"w":60,"h":20,"text":"Hi","fg_color":"#FFFFFF","bind":"greeting",
            "font_charset":"Hi","events":[{"action":"hide","target_idx":42}]}])",
       {{"KAVC-RS-LABEL-FONT", "$.objects[0].font"}, {"KAVC-RS-ACTION-TARGET", "$.objects[0].events[0].target_idx"}},
       ""},
      // A font that cannot be had stops the scene only once the walk has judged the rest.
      {"no font configured beside actions out of range or aimed at a rect, and a list without its row height",
       kBesideTheFont,
       {{"KAVC-RS-LABEL-FONT", "$.objects[1].font"},
        {"KAVC-RS-LABEL-FONT", "$.objects[2].font"},
        {"KAVC-RS-LABEL-FONT", "$.objects[3].font"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[1].target_idx"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[2].events[0].target_idx"},
        {"KAVC-RS-LIST-ITEM-HEIGHT", "$.objects[3].item_height"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[0].target_name"}},
       ""},
      {"a scene font that cannot be read beside the same faults",
       kBesideTheFont,
       {{"KAVC-RS-FONT", "$.font"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[1].target_idx"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[2].events[0].target_idx"},
        {"KAVC-RS-LIST-ITEM-HEIGHT", "$.objects[3].item_height"},
        {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[0].target_name"}},
       R"("fonts/gone.ttf")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const std::string font = c.font.empty() ? "" : R"("font":)" + c.font + ",";
    write_file(temp / "main.json", R"({"screen":"main","w":160,"h":120,)" + font + R"("objects":)" + c.objects + "}");
    const RunResult diagnosed = run_kavc({"diagnose", (temp / "main.json").string()});
    EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
    EXPECT_EQ(errors_of(diagnosed.out), c.errors) << diagnosed.out;
    const RunResult built = run_kavc({"build", (temp / "main.json").string(), "-o", (temp / "out").string()});
    EXPECT_EQ(built.status, 2) << built.err;
    EXPECT_EQ(errors_of(built.err), c.errors) << built.err;
  }
}

TEST(ChecksCollect, AProjectWhoseFontCannotBeReadStillReportsEachScreensOtherFaults) {
  // The font is named by both screens: each reports it at its own "font", as it does alone,
  // and its own faults beside it.
  const kav::testing::TempDir temp;
  write_file(temp / "main.json",
             R"({"screen":"main","w":160,"h":120,"font":"gone.ttf","objects":)" + kBesideTheFont + "}");
  write_file(temp / "more.json", R"({"screen":"more","w":160,"h":120,"font":"gone.ttf","objects":[
      {"type":"label","x":0,"y":0,"w":60,"h":20,"text":"Yo","fg_color":"#FFFFFF",
       "events":[{"action":"show","target_idx":7}]}]})");
  RunOptions options;
  options.cwd = temp.root().string();
  const RunResult packed = run_kavc({"pack", "main.json", "more.json", "-o", "app.kavb"}, options);
  EXPECT_EQ(packed.status, 2) << packed.err;
  std::vector<std::pair<std::string, Finding>> errors;  // file, then code and path
  for (const nlohmann::json& finding : printed_findings(packed.err))
    if (finding.at("severity") == "error")
      errors.push_back({finding.value("file", ""), {finding.at("code"), finding.value("path", "")}});
  std::sort(errors.begin(), errors.end());
  const std::vector<std::pair<std::string, Finding>> expected{
      {"main.json", {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[0].target_name"}},
      {"main.json", {"KAVC-RS-ACTION-TARGET", "$.objects[1].events[1].target_idx"}},
      {"main.json", {"KAVC-RS-ACTION-TARGET", "$.objects[2].events[0].target_idx"}},
      {"main.json", {"KAVC-RS-FONT", "$.font"}},
      {"main.json", {"KAVC-RS-LIST-ITEM-HEIGHT", "$.objects[3].item_height"}},
      {"more.json", {"KAVC-RS-ACTION-TARGET", "$.objects[0].events[0].target_idx"}},
      {"more.json", {"KAVC-RS-FONT", "$.font"}},
  };
  EXPECT_EQ(errors, expected) << packed.err;
}

// A label whose text the application sets still answers its own events: the tap reaches it
// as it reaches a label of fixed text.
TEST(ChecksCollect, ALabelBoundToItsTextAnswersItsEvents) {
  const kav::testing::TempDir temp;
  for (const std::string& bind : {std::string(), std::string(R"("bind":"greeting","font_charset":"Hi",)")}) {
    SCOPED_TRACE(bind.empty() ? "fixed text" : "bound text");
    write_file(temp / "main.json", R"({"screen":"main","w":160,"h":120,"font":)" + kSceneFont + R"(,"objects":[
        {"type":"label","name":"t","x":0,"y":0,"w":60,"h":20,"text":"Hi","fg_color":"#FFFFFF",)" + bind +
                                       R"("events":[{"event":"click","action":"hide","target_name":"r"}]},
        {"type":"rect","name":"r","x":0,"y":40,"w":10,"h":10,"bg_color":"#FF0000"}]})");
    const RunResult built = run_kavc({"build", (temp / "main.json").string(), "-o", (temp / "out").string()});
    ASSERT_EQ(built.status, 0) << built.err;
    const nlohmann::json api = nlohmann::json::parse(read_file(temp / "out" / "main.api.json"));
    const nlohmann::json& objects = api.at("scenes").at(0).at("objects");
    const auto label = std::find_if(objects.begin(), objects.end(),
                                    [](const nlohmann::json& object) { return object.value("name", "") == "t"; });
    ASSERT_NE(label, objects.end()) << objects.dump();
    EXPECT_EQ(label->at("interaction").at("hit_indices").size(), 1u) << label->dump();
  }
}

// Widgets that kept their own events to themselves answer them now, bound or not: the tap
// reaches a hit region of their own beside the ones they make for themselves (a list's rows),
// and an action's target is checked.
TEST(ChecksCollect, WidgetsThatDroppedTheirEventsAnswerThem) {
  struct Case {
    std::string name;
    std::string object;  ///< the widget's members, before "events"
    std::string after;   ///< objects after the widget and the rect it hides
  };
  const std::string list = R"("x":0,"y":0,"w":100,"h":60,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF")";
  const std::string grid = R"("type":"grid","x":0,"y":0,"w":100,"h":60,"cell_template":"cell","column_count":2,"item_count":2)";
  const std::string cell = R"(,{"type":"rect","template":"cell","w":40,"h":20,"bg_color":"#2A3A4A"})";
  const std::string spinner = R"("type":"spinner","x":0,"y":0,"w":40,"h":40,"fg_color":"#38BDF8")";
  const Case cases[] = {
      {"a spinner", spinner, ""},
      {"a spinner bound to its visibility", spinner + R"(,"bind":"busy","bind_target":"visible")", ""},
      {"a spinner bound to its text", spinner + R"(,"text":"12","font_charset":"@ascii","bind":"busy","bind_target":"text")", ""},
      {"a list", R"("type":"list",)" + list, ""},
      {"a list bound to its value", R"("type":"list",)" + list + R"(,"bind":"pick","bind_target":"value")", ""},
      {"a wheel", R"("type":"wheel",)" + list, ""},
      {"a wheel bound to its visibility", R"("type":"wheel",)" + list + R"(,"bind":"pick","bind_target":"visible")", ""},
      {"a grid", grid, cell},
      {"a grid bound to its visibility", grid + R"(,"bind":"cells","bind_target":"visible")", cell},
  };
  const kav::testing::TempDir temp;
  const auto scene = [&](const Case& c, const std::string& events) {
    return R"({"screen":"main","w":160,"h":120,"font":)" + kSceneFont + R"(,"objects":[{"name":"t",)" + c.object + events +
           R"(},{"type":"rect","name":"r","x":0,"y":100,"w":10,"h":10,"bg_color":"#FF0000"})" + c.after + "]}";
  };
  // The hit regions of the widget named "t" in a build of `text`.
  const auto hits_of = [&](const std::string& text) -> std::size_t {
    write_file(temp / "main.json", text);
    const RunResult built = run_kavc({"build", (temp / "main.json").string(), "-o", (temp / "out").string()});
    EXPECT_EQ(built.status, 0) << built.err;
    if (built.status != 0) return 0;
    const nlohmann::json api = nlohmann::json::parse(read_file(temp / "out" / "main.api.json"));
    for (const nlohmann::json& object : api.at("scenes").at(0).at("objects"))
      if (object.value("name", "") == "t") return object.at("interaction").at("hit_indices").size();
    ADD_FAILURE() << "no object t in " << api.dump();
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hits_of(scene(c, R"(,"events":[{"event":"click","action":"hide","target_name":"r"}])")),
              hits_of(scene(c, "")) + 1);
    write_file(temp / "main.json", scene(c, R"(,"events":[{"event":"click","action":"hide","target_idx":42}])"));
    const RunResult diagnosed = run_kavc({"diagnose", (temp / "main.json").string()});
    EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
    EXPECT_EQ(errors_of(diagnosed.out), (std::vector<Finding>{{"KAVC-RS-ACTION-TARGET", "$.objects[0].events[0].target_idx"}}))
        << diagnosed.out;
  }
}

}  // namespace
}  // namespace kav::e2e
