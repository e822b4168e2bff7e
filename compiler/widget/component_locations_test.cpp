/*
 * Checks how check_component_schema_fields rewrites diagnostics in place: it gives them a file, a
 * path and a source range, and adjusts message and suggestions to match. The range lookup is
 * replaced by fake_range, which logs each question in g_asked and encodes its input in the answer.
 * The tests can therefore tell which text was searched, for which segments, and in what order.
 */
#include "compiler/widget/component_diagnostics.h"

#include <memory>

#include <gtest/gtest.h>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"

namespace kav {
namespace {

// Answers with the number of segments as the line and the text length as the character,
// and remembers what was asked; "missing" anywhere in the path finds nothing.
std::vector<std::string> g_asked;
// A "value:" or "name:" prefix in the log records the `value` flag. The question is logged before
// the "missing" test, so failed lookups show up in g_asked as well.
std::optional<SourceRange> fake_range(std::string_view text, std::span<const std::string> segments, bool value) {
  std::string asked = value ? "value:" : "name:";
  for (const std::string& s : segments) asked += "/" + s;
  g_asked.push_back(asked);
  for (const std::string& s : segments)
    if (s == "missing") return std::nullopt;
  const auto n = static_cast<std::uint32_t>(segments.size());
  return SourceRange{{n, static_cast<std::uint32_t>(text.size())}, {n, 0}};
}

class ComponentLocations : public ::testing::Test {
 protected:
  // g_asked is global and outlives a test, so it is emptied here. The two-byte component file lets
  // a range of character 2 prove that this file was searched and not the scene text.
  void SetUp() override {
    workspace_->inputs["/project/comps/button.json"] = {'{', '}'};
    scope_ = std::make_unique<WorkspaceScope>(workspace_);
    g_asked.clear();
  }
  std::shared_ptr<VirtualWorkspace> workspace_ = std::make_shared<VirtualWorkspace>();
  std::unique_ptr<WorkspaceScope> scope_;
};

// The message begins with the path, which lets the tests see that a rewritten path is replaced in
// the message too.
Diagnostic at(std::string code, std::string path) {
  return diagnostic_with_path(diagnostic_error_owned(code, path + ": bad"), path);
}

TEST_F(ComponentLocations, ComponentFindingsMoveIntoTheComponentFile) {
  std::vector<Diagnostic> list{at("KAVC-RS-SCHEMA-FIELD", "$.components.button.objects[2].w")};
  check_component_schema_fields("scene text", std::filesystem::path("ui/main.json"), std::filesystem::path("comps"),
                                list, fake_range);
  EXPECT_EQ(list[0].file, "comps/button.json");
  EXPECT_EQ(list[0].path, "$.objects[2].w");
  EXPECT_EQ(list[0].message, "$.objects[2].w: bad");
  EXPECT_EQ(list[0].range, (SourceRange{{3, 2}, {3, 0}}));  // the component file's two bytes
  EXPECT_EQ(g_asked, std::vector<std::string>{"value:/objects/2/w"});
}

TEST_F(ComponentLocations, WithoutTheFileTheSceneHoldsTheDefinition) {
  // Two ways to have no component file: no directory given, and a directory that does not hold
  // button.json.
  for (auto dir : {std::optional<std::filesystem::path>{}, std::optional<std::filesystem::path>{"elsewhere"}}) {
    // The quoted "components" and the "+2" index come back in plain form below, as the path is
    // parsed and written anew.
    std::vector<Diagnostic> list{at("KAVC-RS-UNSUPPORTED-FIELD", R"($["components"].button.objects[+2].w)")};
    // SetUp runs once per test, not per pass of this loop, so the log of the previous pass has to
    // go.
    g_asked.clear();
    check_component_schema_fields("scene", std::filesystem::path("main.json"), dir, list, fake_range);
    EXPECT_EQ(list[0].path, "$.components.button.objects[2].w");
    EXPECT_EQ(list[0].message, "$.components.button.objects[2].w: bad");
    EXPECT_EQ(list[0].file, "main.json");
    EXPECT_EQ(g_asked, std::vector<std::string>{"name:/components/button/objects/2/w"});
  }
}

TEST_F(ComponentLocations, ObjectFindingsUseTheirPropertyAndActionsFallBackToTheEntry) {
  Diagnostic object = diagnostic_at_property(diagnostic_error("KAVC-RS-X", "m"), 4, "text");
  // A range that is already set does not prevent the lookup: /objects/4/text is still asked for.
  object.range = SourceRange{};
  Diagnostic action = at("KAVC-RS-ACTIONS", "$.actions[4].missing");
  action.suggestions.push_back(suggestion_replace("fix", "1"));
  // No entry can be fallen back to here, so the range stays empty and the replacement, having no
  // place to apply, becomes a hint.
  Diagnostic lost = at("KAVC-RS-X", "$.missing");
  lost.suggestions.push_back(suggestion_replace("fix", "1"));
  std::vector<Diagnostic> list{object, action, lost};
  check_component_schema_fields("s", std::nullopt, std::filesystem::path("comps"), list, fake_range);
  EXPECT_EQ(g_asked, (std::vector<std::string>{"name:/objects/4/text", "name:/actions/4/missing", "name:/actions/4",
                                               "name:/missing"}));
  EXPECT_FALSE(list[0].path.has_value());
  EXPECT_FALSE(list[0].file.has_value());
  EXPECT_EQ(list[1].range, (SourceRange{{2, 1}, {2, 0}}));
  EXPECT_EQ(list[1].suggestions[0].replacement, "1");
  EXPECT_FALSE(list[2].range.has_value());
  EXPECT_EQ(list[2].suggestions, std::vector<Suggestion>{suggestion_hint("fix")});
}

TEST_F(ComponentLocations, OtherFilesAndBadPathsAreLeftAlone) {
  Diagnostic other = diagnostic_with_file(at("KAVC-RS-X", "$.a"), std::filesystem::path("other.json"));
  // The doubled slash makes no difference to a path comparison, so this diagnostic counts as
  // belonging to the scene file.
  Diagnostic same = diagnostic_with_file(at("KAVC-RS-X", "$.a"), std::filesystem::path("ui//main.json"));
  Diagnostic unparsable = at("KAVC-RS-X", "$[-1]");
  Diagnostic skipped = diagnostic_at_property(at("KAVC-RS-X", "$.objects[1].w"), 1, "w");
  std::vector<Diagnostic> list{other, same, unparsable, skipped};
  check_component_schema_fields("s", std::filesystem::path("ui/main.json"), std::nullopt, list, fake_range);
  EXPECT_EQ(list[0], other);
  EXPECT_EQ(list[1].file, "ui/main.json");
  EXPECT_EQ(list[2], unparsable);
  EXPECT_EQ(list[3], skipped);  // has an object index and no components directory is given
}

}  // namespace
}  // namespace kav
