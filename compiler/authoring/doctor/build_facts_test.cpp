/*
 * Checks how single lines of configuration and CMake cache text are split and typed, and how the
 * build facts and the doctor report come out for small folder trees. The line parsers get plain
 * strings, while the other tests first write files into a TempDir and then pass its paths in.
 * Larger JSON values are compared as compact text, so an added, renamed or dropped member of such
 * a value fails its test.
 */
#include "compiler/authoring/authoring.h"
#include "compiler/authoring/doctor/doctor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::compact_json;

TEST(BuildFacts, ConfigurationLinesAndValues) {
  struct Case {
    const char* line;
    const char* want;  // "name=raw", or "-" for no setting
  };
  // The "not set" form needs a blank after the # once the outer blanks are gone: "# x is not set"
  // gives x=n, while "#x is not set" counts as an ordinary comment.
  const Case cases[] = {
      {"CONFIG_SPIRAM=y", "CONFIG_SPIRAM=y"},
      {"  # CONFIG_SPIRAM is not set  ", "CONFIG_SPIRAM=n"},
      {"# x is not set", "x=n"},  // 13 characters
      {"#x is not set", "-"},
      {"# comment", "-"},
      {"", "-"},
      {"NO_EQUALS", "-"},
      {"A==b", "A==b"},
      {"EMPTY=", "EMPTY="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = parse_tekopts_line(c.line);
    // An empty value is still a setting: "EMPTY=" yields a pair whose second half is empty and
    // prints as "EMPTY=", whereas no pair at all prints as "-".
    EXPECT_EQ(parsed ? parsed->first + "=" + parsed->second : std::string("-"), c.want);
  }
  EXPECT_EQ(tekopts_parse_value("n"), false);
  EXPECT_EQ(tekopts_parse_value("y"), true);
  EXPECT_EQ(tekopts_parse_value("\"keltra\""), "keltra");
  // A lone quote is both the first and the last character, so it must not be taken for a quoted
  // empty text.
  EXPECT_EQ(tekopts_parse_value("\""), "\"");
  EXPECT_EQ(tekopts_parse_value(""), "");
}

TEST(BuildFacts, CacheLinesKeepOnlyTheRuntimesKeys) {
  auto target = parse_cmake_cache_line("QIV_TARGET:STRING=keltor");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->first, "QIV_TARGET");
  EXPECT_EQ(target->second, "keltor");
  // The value comes back typed, not as text: y after the = compares equal to JSON true.
  auto debug = parse_cmake_cache_line("KAV_DEBUG:BOOL=y");
  ASSERT_TRUE(debug.has_value());
  EXPECT_EQ(debug->second, true);
  EXPECT_FALSE(parse_cmake_cache_line("// comment").has_value());
  EXPECT_FALSE(parse_cmake_cache_line("# comment").has_value());
  // An entry needs both the colon and the equals sign; these two lines lack one each.
  EXPECT_FALSE(parse_cmake_cache_line("NOCOLON=1").has_value());
  EXPECT_FALSE(parse_cmake_cache_line("KEY:NOEQUALS").has_value());
  // The underscore belongs to the prefix, so KAV_X is kept and KAVX is not, and case counts, which
  // drops qiv_target. Of the two CMAKE_ names only the project name stays.
  for (const char* kept : {"QIV_TARGET", "KAVC_EXECUTABLE", "KAV_X", "CMAKE_PROJECT_NAME"}) EXPECT_TRUE(cmake_cache_key_kept(kept));
  for (const char* dropped : {"CMAKE_BUILD_TYPE", "KAVX", "qiv_target"}) EXPECT_FALSE(cmake_cache_key_kept(dropped));
}

TEST(BuildFacts, WithoutADescriptionTheFactsAreUnavailable) {
  const kav::testing::TempDir temp;
  EXPECT_EQ(compact_json(agent_build_system_facts(std::nullopt, std::nullopt)),
            R"({"message":"MUB-QIV qivbuild.json was not found; target-specific facts remain unknown",)"
            R"("requested":null,"status":"unavailable"})");
  // A build folder without a description is unavailable even when the project holds one.
  temp.write("build/qivbuild.json", "{}");
  // Writing a file is what makes the folder exist while it still holds no description.
  temp.write("empty/keep", "");
  const nlohmann::json facts = agent_build_system_facts(temp.root(), temp / "empty");
  EXPECT_EQ(facts["status"], "unavailable");
  EXPECT_EQ(facts["requested"], (temp / "empty").string());
}

TEST(BuildFacts, BrokenDescriptionsAreInvalid) {
  const kav::testing::TempDir temp;
  temp.write("array/qivbuild.json", "[]");
  temp.write("bad/qivbuild.json", "{");
  EXPECT_EQ(agent_build_system_facts(std::nullopt, temp / "array")["error"], "qivbuild.json must contain an object");
  // The build option may name the description itself as well as its folder, which the array case
  // above uses.
  const nlohmann::json bad = agent_build_system_facts(std::nullopt, temp / "bad" / "qivbuild.json");
  EXPECT_EQ(bad["status"], "invalid");
  // Only the prefix is fixed, since the rest is the JSON parser's own wording; a failure prints
  // the whole message.
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("parse qivbuild.json: ")) << bad["error"];
}

TEST(BuildFacts, ComponentSelectionAndWhatIsMissing) {
  const kav::testing::TempDir temp;
  // Names and paths pair up by position: "main" goes with "/a" and "mub-kav" with the empty path.
  // The component therefore counts as selected by name, yet its path is reported as missing.
  const nlohmann::json description{{"build_components", {"main", "mub-kav"}},
                                   {"build_component_paths", {"/a", ""}},
                                   {"project_name", "app"}};
  temp.write("b/qivbuild.json", write_json(description, JsonStyle::Compact));
  const nlohmann::json facts = agent_build_system_facts(std::nullopt, temp / "b");
  EXPECT_EQ(compact_json(facts["component"]),
            R"({"name":"mub-kav","paths":[""],"selected":true,"selected_names":["mub-kav"]})");
  EXPECT_EQ(compact_json(facts["missing"]),
            R"(["project_path","build_dir","target","mub-kav component path","aligned component names and paths",)"
            R"("readable tekopts","tekopts CONFIG_QIV_TARGET"])");
  EXPECT_EQ(facts["status"], "incomplete");
  EXPECT_EQ(facts["build_dir"], nullptr);
  // The description's own folder stands in for the build folder of the CMake cache.
  EXPECT_EQ(facts["cmake_cache"], nullptr);
  EXPECT_EQ(compact_json(facts["target"]), R"({"max_revision":null,"min_revision":null,"qiv_target":null})");
  EXPECT_TRUE(is_runtime_component_dir("x/abc__mub-kav"));
  EXPECT_FALSE(is_runtime_component_dir("  "));
}

TEST(BuildFacts, OversizedFilesAreNotRead) {
  const kav::testing::TempDir temp;
  // One byte over the limit. Blanks alone would not parse either, so the "read" error, not a
  // "parse" one, shows that the size is checked first.
  temp.write("b/qivbuild.json", std::string(kBuildFileByteLimit + 1, ' '));
  const nlohmann::json facts = agent_build_system_facts(std::nullopt, temp / "b");
  EXPECT_EQ(facts["status"], "invalid");
  EXPECT_EQ(facts["error"], "read qivbuild.json: " + (temp / "b/qivbuild.json").string() + " is larger than " +
                                std::to_string(kBuildFileByteLimit) + " bytes");
}

TEST(DoctorReport, ScenesAreTheJsonFilesOfTheSceneFolder) {
  const kav::testing::TempDir temp;
  // Written out of order to show the sorting; c.JSON stays out because the extension is matched
  // with its case.
  for (const char* name : {"b.json", "a.json", "c.JSON", "notes.txt"}) temp.write(std::string("p/scenes/") + name, "{}");
  temp.write("p/root.json", "{}");
  temp.write("q/z.json", "{}");
  EXPECT_EQ(project_scene_files(temp / "p"),
            (std::vector<std::string>{(temp / "p/scenes/a.json").string(), (temp / "p/scenes/b.json").string()}));
  // Without a "scenes" folder the project root itself is listed, whereas p/root.json above is
  // ignored because p has one.
  EXPECT_EQ(project_scene_files(temp / "q"), (std::vector<std::string>{(temp / "q/z.json").string()}));
  EXPECT_TRUE(project_scene_files(std::nullopt).empty());
  EXPECT_TRUE(project_scene_files(temp / "missing").empty());

  const std::string_view methods[] = {"lifecycle/ping", "lifecycle/shutdown"};
  // With neither project nor build there is no folder to look contexts up in, so they are an empty
  // array and not null.
  const nlohmann::json report = agent_doctor_report(std::nullopt, std::nullopt, nlohmann::json::object(), methods);
  EXPECT_EQ(report["project"], nullptr);
  EXPECT_EQ(report["contexts"], nlohmann::json::array());
  EXPECT_EQ(compact_json(report["daemon_methods"]), R"(["lifecycle/ping","lifecycle/shutdown"])");
  EXPECT_EQ(compact_json(report["commands"]),
            R"(["cards","diagnose","compile","pack","schema","compatibility","doctor","authoring","asset-info"])");
}

}  // namespace
}  // namespace kav
