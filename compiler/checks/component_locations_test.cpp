/*
 * Runs the pass that relocates diagnostics against an in-memory workspace holding one component
 * file. Each test builds a list, lets the pass edit it in place, and then checks path, message,
 * file and range. Together they cover a move into a component file, the return to the scene text,
 * the fallback range for actions, and findings that must stay untouched.
 */
#include "compiler/checks/checks.h"

#include <memory>

#include <gtest/gtest.h>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"

namespace kav {
namespace {

// Columns count from zero and the end is exclusive: in {"a":1} the name a, without its quotes, is
// 2 to 3.
SourceRange on_line_0(std::uint32_t start, std::uint32_t end) { return SourceRange{{0, start}, {0, end}}; }

class ComponentLocations : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string button = R"({"objects":[{},{},{"w":"x"}]})";
    workspace_->inputs["/project/comps/button.json"] = {button.begin(), button.end()};
  }
  std::shared_ptr<VirtualWorkspace> workspace_ = std::make_shared<VirtualWorkspace>();
  // Declared after workspace_ because members are initialised in declaration order and this one is
  // built from it.
  FileReads reads_{workspace_};
};

// Puts the path in the message as well as in its own field, so tests can see both being rewritten.
Diagnostic at(std::string code, std::string path) {
  return diagnostic_with_path(diagnostic_error_owned(code, path + ": bad"), path);
}

TEST_F(ComponentLocations, ComponentFindingsMoveIntoTheComponentFile) {
  std::vector<Diagnostic> list{at("KAVC-RS-SCHEMA-FIELD", "$.components.button.objects[2].w")};
  // The scene text is not JSON, so the range expected below can only come from the component file.
  check_component_schema_fields(reads_, "scene text", std::filesystem::path("ui/main.json"),
                                std::filesystem::path("comps"), list);
  EXPECT_EQ(list[0].file, "comps/button.json");
  EXPECT_EQ(list[0].path, "$.objects[2].w");
  EXPECT_EQ(list[0].message, "$.objects[2].w: bad");
  EXPECT_EQ(list[0].range, on_line_0(23, 26));  // a schema finding points at the value "x"
}

TEST_F(ComponentLocations, WithoutTheFileTheSceneHoldsTheDefinition) {
  const std::string scene = R"({"components":{"button":{"objects":[{},{},{"w":1}]}}})";
  for (auto dir : {std::optional<std::filesystem::path>{}, std::optional<std::filesystem::path>{"elsewhere"}}) {
    // The bracketed name and "+2" are parsed and formatted again, so the finding comes back in the
    // plain spelling, in the message too.
    std::vector<Diagnostic> list{at("KAVC-RS-UNSUPPORTED-FIELD", R"($["components"].button.objects[+2].w)")};
    check_component_schema_fields(reads_, scene, std::filesystem::path("main.json"), dir, list);
    EXPECT_EQ(list[0].path, "$.components.button.objects[2].w");
    EXPECT_EQ(list[0].message, "$.components.button.objects[2].w: bad");
    EXPECT_EQ(list[0].file, "main.json");
    EXPECT_EQ(list[0].range, on_line_0(44, 45));  // an unsupported field points at the member name
  }
}

TEST_F(ComponentLocations, ObjectFindingsUseTheirPropertyAndActionsFallBackToTheEntry) {
  const std::string scene = R"({"objects":[{},{},{},{},{"text":1}],"actions":[{},{},{},{},{"a":1}]})";
  Diagnostic object = diagnostic_at_property(diagnostic_error("KAVC-RS-X", "m"), 4, "text");
  // A finding without a path is placed only if it already has a range, a property and an object
  // index; without this line it would be skipped.
  object.range = SourceRange{};
  Diagnostic action = at("KAVC-RS-ACTIONS", "$.actions[4].missing");
  action.suggestions.push_back(suggestion_replace("fix", "1"));
  Diagnostic lost = at("KAVC-RS-X", "$.missing");
  lost.suggestions.push_back(suggestion_replace("fix", "1"));
  std::vector<Diagnostic> list{object, action, lost};
  check_component_schema_fields(reads_, scene, std::nullopt, std::filesystem::path("comps"), list);
  EXPECT_FALSE(list[0].path.has_value());
  EXPECT_FALSE(list[0].file.has_value());
  EXPECT_EQ(list[0].range, on_line_0(26, 30));
  EXPECT_EQ(list[1].range, on_line_0(59, 66));  // the whole action entry
  // The fallback range keeps the replacement usable, whereas the finding with no range at all has
  // its replacement turned into a hint.
  EXPECT_EQ(list[1].suggestions[0].replacement, "1");
  EXPECT_FALSE(list[2].range.has_value());
  EXPECT_EQ(list[2].suggestions, std::vector<Suggestion>{suggestion_hint("fix")});
}

TEST_F(ComponentLocations, OtherFilesAndBadPathsAreLeftAlone) {
  Diagnostic other = diagnostic_with_file(at("KAVC-RS-X", "$.a"), std::filesystem::path("other.json"));
  // The doubled slash still compares equal to the scene path, so this finding is placed and its
  // file takes the scene's spelling.
  Diagnostic same = diagnostic_with_file(at("KAVC-RS-X", "$.a"), std::filesystem::path("ui//main.json"));
  Diagnostic unparsable = at("KAVC-RS-X", "$[-1]");
  Diagnostic skipped = diagnostic_at_property(at("KAVC-RS-X", "$.objects[1].w"), 1, "w");
  std::vector<Diagnostic> list{other, same, unparsable, skipped};
  check_component_schema_fields(reads_, R"({"a":1})", std::filesystem::path("ui/main.json"), std::nullopt, list);
  EXPECT_EQ(list[0], other);
  EXPECT_EQ(list[1].file, "ui/main.json");
  EXPECT_EQ(list[1].range, on_line_0(2, 3));
  EXPECT_EQ(list[2], unparsable);
  EXPECT_EQ(list[3], skipped);  // has an object index and no components directory is given
}

}  // namespace
}  // namespace kav
