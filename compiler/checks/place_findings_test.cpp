#include "compiler/checks/checks.h"

#include <memory>

#include <gtest/gtest.h>

#include "compiler/project/scene_load.h"

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"

namespace kav {
namespace {

SourceRange on_line_0(std::uint32_t start, std::uint32_t end) { return SourceRange{{0, start}, {0, end}}; }

class PlaceFindings : public ::testing::Test {
 protected:
  void SetUp() override {
    put("/project/comps/button.json", R"({"objects":[{},{},{"w":"x"}]})");
    put("/project/ui/main.json", R"({"screen":"main","objects":[{"w":1}]})");
  }
  void put(const std::string& path, const std::string& text) {
    workspace_->inputs[path] = {text.begin(), text.end()};
  }
  /// Places one report of the scene `path` (its text `text` when given, else its file).
  void place(std::vector<Diagnostic>& report, const std::filesystem::path& path,
             const std::optional<std::string>& text = std::nullopt,
             const OptionalPath& components = std::filesystem::path("comps")) {
    const WrittenScene scenes[] = {{path, text}};
    std::vector<Diagnostic>* const reports[] = {&report};
    const std::optional<ComponentFolder> folder = folder_of(components);
    place_findings(reads_, scenes, folder ? &*folder : nullptr, reports);
  }
  /// The components folder as a build loads it, when there is one.
  std::optional<ComponentFolder> folder_of(const OptionalPath& components) const {
    if (!components) return std::nullopt;
    return load_component_folder(reads_, *components);
  }
  std::shared_ptr<VirtualWorkspace> workspace_ = std::make_shared<VirtualWorkspace>();
  FileReads reads_{workspace_};
};

Diagnostic at(std::string code, std::string path) {
  return diagnostic_with_path(diagnostic_error_owned(code, path + ": bad"), path);
}

TEST_F(PlaceFindings, AFindingOnADefinitionMovesIntoTheComponentsFile) {
  std::vector<Diagnostic> report{at("KAVC-RS-SCHEMA-FIELD", "$.components.button.objects[2].w")};
  place(report, "ui/main.json");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].file, "comps/button.json");
  EXPECT_EQ(report[0].path, "$.objects[2].w");
  EXPECT_EQ(report[0].message, "$.objects[2].w: bad");
  EXPECT_EQ(report[0].property, "w");
  EXPECT_FALSE(report[0].object_index.has_value());  // an index counts the scene's own objects only
  EXPECT_EQ(report[0].range, on_line_0(23, 26));     // a schema finding points at the value "x"
  EXPECT_EQ(report[0].screen, "main");
}

// A message opens with the place its finding was made at: placed in the definition's own file,
// that place is named from the file's root and the text follows as it was made.
TEST_F(PlaceFindings, AMessageIsWrittenFromThePlaceInTheDefinitionsFile) {
  struct Case {
    std::string path;
    std::string message;
    std::string want;
  };
  const Case cases[] = {
      {"$.components.button.objects[2].w", "$.components.button.objects[2].w: bad", "$.objects[2].w: bad"},
      {"$.components.button", "$.components.button: defines no objects", "$: defines no objects"},
      // A text that does not open with the place keeps it as made.
      {"$.components.button.objects[2]", "field w of $.components.button.objects[2]",
       "field w of $.components.button.objects[2]"},
      // Another definition whose name begins with this one's is not this one's place.
      {"$.components.button.objects[2]", "$.components.button2.objects: x", "$.components.button2.objects: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<Diagnostic> report{diagnostic_with_path(diagnostic_error("KAVC-RS-X", c.message), c.path)};
    place(report, "ui/main.json");
    EXPECT_EQ(report[0].message, c.want);
  }
}

TEST_F(PlaceFindings, WithoutTheComponentsFileTheSceneHoldsTheDefinition) {
  const std::string scene = R"({"components":{"button":{"objects":[{},{},{"w":1}]}}})";
  for (const OptionalPath& components : {OptionalPath{}, OptionalPath{"elsewhere"}}) {
    std::vector<Diagnostic> report{at("KAVC-RS-UNSUPPORTED-FIELD", "$.components.button.objects[2].w")};
    place(report, "main.json", scene, components);
    EXPECT_EQ(report[0].path, "$.components.button.objects[2].w");
    EXPECT_EQ(report[0].file, "main.json");
    EXPECT_EQ(report[0].property, "w");
    EXPECT_EQ(report[0].range, on_line_0(44, 45));  // an unsupported field points at the member name
  }
}

TEST_F(PlaceFindings, PlacesAreFoundByPathOrByObjectAndMember) {
  const std::string scene =
      R"({"objects":[{},{},{},{},{"text":1}],"actions":[{},{},{},{},{"a":1}],"styles":{"card":{"bg_colour":1}}})";
  Diagnostic object = diagnostic_at_property(diagnostic_error("KAVC-RS-X", "m"), 4, "text");
  Diagnostic action = at("KAVC-RS-ACTIONS", "$.actions[4].missing");
  action.suggestions.push_back(suggestion_replace("fix", "1"));
  Diagnostic lost = at("KAVC-RS-X", "$.missing");
  lost.suggestions.push_back(suggestion_replace("fix", "1"));
  Diagnostic style = at("KAVC-RS-UNSUPPORTED-FIELD", "$.styles.card.bg_colour");
  std::vector<Diagnostic> report{object, action, lost, style};
  place(report, "ui/main.json", scene);
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0].path, "$.objects[4].text");
  EXPECT_EQ(report[0].object_index, 4u);
  EXPECT_EQ(report[0].range, on_line_0(26, 30));
  EXPECT_EQ(report[1].range, on_line_0(59, 66));  // the action entry stands in for its missing member
  EXPECT_EQ(report[1].suggestions, std::vector<Suggestion>{suggestion_hint("fix")});
  EXPECT_FALSE(report[2].range.has_value());  // nothing of the path is written
  EXPECT_EQ(report[2].suggestions, std::vector<Suggestion>{suggestion_hint("fix")});
  EXPECT_EQ(report[3].property, "bg_colour");
  EXPECT_FALSE(report[3].object_index.has_value());
  EXPECT_EQ(report[3].range, on_line_0(87, 96));
}

// A name written to refer to something else the author named is what a finding about it is
// about, whatever its code: it is placed on the name as written, which its did-you-mean
// replaces, in the scene, in a definition of the components folder and below a member. A member
// a widget lacks, or a parent given twice, is about the member.
TEST_F(PlaceFindings, AFindingAboutANameWrittenAsAReferenceIsPlacedOnTheName) {
  put("/project/comps/chip.json", R"({"objects":[{},{"parent_name":"btm"}]})");
  const std::string scene = R"({"objects":[{"parent_name":"p_paY","style":"crad","bg_color":{"theme":"acent"}},)"
                            R"({"use":"chp"}],"actions":[{"src_name":"rr"}]})";
  struct Case {
    Diagnostic finding;
    SourceRange range;
  };
  const Case cases[] = {
      {at("KAVC-RS-PARENT-NAME", "$.objects[0].parent_name"), on_line_0(27, 34)},
      {at("KAVC-RS-STYLES", "$.objects[0].style"), on_line_0(43, 49)},
      {at("KAVC-RS-THEMES", "$.objects[0].bg_color.theme"), on_line_0(70, 77)},
      {at("KAVC-RS-COMPONENTS", "$.objects[1].use"), on_line_0(87, 92)},
      {at("KAVC-RS-ACTIONS", "$.actions[0].src_name"), on_line_0(118, 122)},
      {at("KAVC-RS-PARENT-NAME", "$.components.chip.objects[1].parent_name"), on_line_0(30, 35)},
      {at("KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].style"), on_line_0(36, 41)},
      {at("KAVC-RS-PARENT-AMBIGUOUS", "$.objects[0].parent_name"), on_line_0(14, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.finding.path);
    std::vector<Diagnostic> report{c.finding};
    place(report, "ui/main.json", scene);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].range, c.range);
  }
}

TEST_F(PlaceFindings, OtherFilesAndTheirOwnPlacesAreLeftAlone) {
  Diagnostic other = diagnostic_with_file(at("KAVC-RS-X", "$.a"), std::filesystem::path("other.json"));
  Diagnostic same = diagnostic_with_file(at("KAVC-RS-X", "$.objects[0].w"), std::filesystem::path("ui//main.json"));
  Diagnostic unparsable = at("KAVC-RS-X", "$[-1]");
  Diagnostic syntax = diagnostic_error("KAVC-RS-JSON-SYNTAX", "JSON syntax error");
  syntax.range = on_line_0(3, 4);
  std::vector<Diagnostic> report{other, same, unparsable, syntax};
  place(report, "ui/main.json");
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0], other);
  EXPECT_EQ(report[1].file, "ui/main.json");
  EXPECT_EQ(report[1].object_index, 0u);
  EXPECT_EQ(report[1].range, on_line_0(30, 31));
  EXPECT_EQ(report[2].path, unparsable.path);
  EXPECT_EQ(report[3].range, syntax.range);  // found in the file's own bytes
}

TEST_F(PlaceFindings, ARepeatIsDroppedWithinAReportNotAcrossReports) {
  // Two uses reach one fault of the definition: one finding, where it was written.
  const Diagnostic fault = at("KAVC-RS-SCHEMA-FIELD", "$.components.button.objects[2].w");
  std::vector<Diagnostic> warnings{fault};
  std::vector<Diagnostic> findings{fault, fault, at("KAVC-RS-OTHER", "$.components.button.objects[2].w")};
  const WrittenScene scenes[] = {{std::filesystem::path("ui/main.json"), std::nullopt}};
  std::vector<Diagnostic>* const reports[] = {&warnings, &findings};
  const std::optional<ComponentFolder> folder = folder_of(std::filesystem::path("comps"));
  place_findings(reads_, scenes, &*folder, reports);
  EXPECT_EQ(warnings.size(), 1u);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].code, "KAVC-RS-SCHEMA-FIELD");
  EXPECT_EQ(findings[1].code, "KAVC-RS-OTHER");
}

TEST_F(PlaceFindings, EachFindingBelongsToTheSceneItsFileNames) {
  put("/project/ui/other.json", R"({"screen":"other","objects":[{},{"h":2}]})");
  const WrittenScene scenes[] = {{std::filesystem::path("ui/main.json"), std::nullopt},
                                 {std::filesystem::path("ui/other.json"), std::nullopt}};
  std::vector<Diagnostic> report{
      diagnostic_with_file(diagnostic_at_property(diagnostic_error("KAVC-RS-X", "m"), 1, "h"),
                           std::filesystem::path("ui/other.json")),
      diagnostic_at_property(diagnostic_error("KAVC-RS-X", "m"), 0, "w")};
  std::vector<Diagnostic>* const reports[] = {&report};
  place_findings(reads_, scenes, nullptr, reports);
  EXPECT_EQ(report[0].screen, "other");
  EXPECT_EQ(report[0].range, on_line_0(34, 35));
  // Of two scenes, a finding that names no file belongs to none: its place stands.
  EXPECT_FALSE(report[1].file.has_value());
  EXPECT_FALSE(report[1].screen.has_value());
}

// A member no one wrote (a width the widget reads as zero) shows the object that lacks it, in a
// definition the scene holds as on the screen, with no replacement for the member itself.
TEST_F(PlaceFindings, AMemberNotWrittenShowsItsObjectInADefinitionToo) {
  const std::string scene = R"({"components":{"card":{"objects":[{},{"w":1}]}},"objects":[{"w":1}]})";
  Diagnostic in_definition = at("KAVC-RS-BORDER-WIDTH", "$.components.card.objects[1].border_width");
  in_definition.suggestions.push_back(suggestion_replace("fix", "1"));
  std::vector<Diagnostic> report{in_definition, at("KAVC-RS-BORDER-WIDTH", "$.objects[0].border_width"),
                                 at("KAVC-RS-BORDER-WIDTH", "$.components.card.params[0].default")};
  place(report, "main.json", scene, std::nullopt);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0].path, "$.components.card.objects[1].border_width");
  EXPECT_EQ(report[0].property, "border_width");
  EXPECT_EQ(report[0].range, on_line_0(37, 44));
  EXPECT_EQ(report[0].suggestions, std::vector<Suggestion>{suggestion_hint("fix")});
  EXPECT_EQ(report[1].range, on_line_0(59, 66));
  EXPECT_FALSE(report[2].range.has_value());  // a definition's member that is no object
}

// A definition of the components folder used by several screens is one place whichever screen's
// compile met its fault: the finding names the first screen that uses it, itself or through
// another definition, and a scene's own definition of that name is not the folder's.
TEST_F(PlaceFindings, ADefinitionsFindingNamesTheFirstScreenThatUsesIt) {
  put("/project/comps/frame.json", R"({"objects":[{"use":"button"}]})");
  put("/project/ui/none.json", R"({"screen":"none","objects":[{}]})");
  put("/project/ui/own.json", R"({"screen":"own","components":{"frame":{"objects":[{}]}},"objects":[{"use":"frame"}]})");
  put("/project/ui/nested.json", R"({"screen":"nested","objects":[{"use":"frame"}]})");
  put("/project/ui/direct.json", R"({"screen":"direct","objects":[{"use":"button"}]})");
  const struct {
    std::string label;
    std::vector<std::string> scenes;
    std::string screen;
  } cases[] = {
      {"through another definition", {"none", "own", "nested", "direct"}, "nested"},
      {"itself", {"none", "own", "direct", "nested"}, "direct"},
      {"by no scene: the scene's own", {"none", "own"}, "own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<WrittenScene> scenes;
    for (const std::string& name : c.scenes) scenes.push_back({std::filesystem::path("ui/" + name + ".json"), std::nullopt});
    std::vector<Diagnostic> report{diagnostic_with_file(at("KAVC-RS-SCHEMA-FIELD", "$.components.button.objects[2].w"),
                                                        scenes.back().path)};
    std::vector<Diagnostic>* const reports[] = {&report};
    const std::optional<ComponentFolder> folder = folder_of(std::filesystem::path("comps"));
    place_findings(reads_, scenes, &*folder, reports);
    EXPECT_EQ(report[0].file, "comps/button.json");
    EXPECT_EQ(report[0].screen, c.screen);
  }
}

TEST_F(PlaceFindings, ARelatedPlaceIsPlacedInTheFileItLeadsTo) {
  const std::string scene = R"({"objects":[{"name":"t"},{"name":"t"}]})";
  Diagnostic twice = at("KAVC-RS-C-NAME-COLLISION", "$.objects[1].name");
  twice.related.push_back(RelatedPlace{"first here", std::nullopt, "$.objects[0].name", std::nullopt});
  // A place in a definition the components folder holds is in that file.
  twice.related.push_back(RelatedPlace{"and here", std::nullopt, "$.components.button.objects[2].w", std::nullopt});
  std::vector<Diagnostic> report{twice};
  place(report, "ui/main.json", scene);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].range, on_line_0(27, 31));
  ASSERT_EQ(report[0].related.size(), 2u);
  EXPECT_EQ(report[0].related[0],
            (RelatedPlace{"first here", "ui/main.json", "$.objects[0].name", on_line_0(14, 18)}));
  EXPECT_EQ(report[0].related[1],
            (RelatedPlace{"and here", "comps/button.json", "$.objects[2].w", on_line_0(20, 21)}));
}

}  // namespace
}  // namespace kav
