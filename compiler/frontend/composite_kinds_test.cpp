/*
 * Checks the table of built-in composite kinds, then calls expand_composites directly on
 * hand-written JSON arrays, so no layout, style or theme step takes part. The pass rewrites the
 * array in place and appends what it generates, which is why the tests read their results back
 * from the array they passed in.
 */
#include "compiler/frontend/composite_expansion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

using nlohmann::json;

TEST(BuiltInComposites, EveryKindHasAnExpander) {
  for (const CompositeKind& kind : composite_kinds()) {
    SCOPED_TRACE(std::string(kind.type));
    EXPECT_NE(kind.expand, nullptr);
  }
}

TEST(BuiltInComposites, KeyboardExpandsInTheScene) {
  json objects = json::array({{{"type", "keyboard"}, {"name", "kb"}, {"x", 0}, {"y", 40}, {"w", 320}, {"h", 200}}});
  std::vector<Diagnostic> diagnostics;
  expand_composites(objects, 320, 240, diagnostics);
  EXPECT_TRUE(diagnostics.empty());
  // The keyboard becomes a container and its 99 generated objects follow it.
  ASSERT_EQ(objects.size(), 100u);
  EXPECT_EQ(objects[0]["type"], "container");
  EXPECT_EQ(objects[1]["name"], "kb_lower");
}

TEST(BuiltInComposites, NamelessMessageListsGetDistinctNames) {
  json objects = json::array({{{"type", "message_list"}, {"x", 0}, {"y", 0}, {"w", 300}, {"h", 400}},
                              {{"type", "message_list"}, {"x", 0}, {"y", 0}, {"w", 300}, {"h", 400}}});
  std::vector<Diagnostic> diagnostics;
  expand_composites(objects, 320, 480, diagnostics);
  // Two nameless lists give one warning in total, not one each. The assertion also stops the test
  // before diagnostics[0] would be read from an empty vector.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-MESSAGE-LIST");
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(objects[1]["name"], "message_list_1");
}

}  // namespace
}  // namespace kav
