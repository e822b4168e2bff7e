#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/project/project_codes.h"
#include "compiler/project/support_routines.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::json_of;

Diagnostic clip_finding_at(std::uint32_t index) {
  Diagnostic d = make_diagnostic(kTextClippedCode, "Initial static text is clipped");
  d.object_index = index;
  d.property = "text";
  return d;
}

Diagnostic clip_other_finding() { return diagnostic_warning("KAVC-OTHER", "other"); }

TEST(TextClipAdvice, ExactlyTheBudgetStaysWithoutANotice) {
  std::vector<Diagnostic> list;
  for (std::uint32_t i = 0; i < 32; ++i) list.push_back(clip_finding_at(i));
  cap_text_clip_advice("not json", nlohmann::json::array(), list);
  EXPECT_EQ(list.size(), 32u);
  EXPECT_EQ(list.back().code, "KAVC-TEXT-CLIPPED");
}

TEST(TextClipAdvice, OneMoreThanTheBudgetEndsWithTheLimitNotice) {
  std::vector<Diagnostic> list;
  for (std::uint32_t i = 0; i < 34; ++i) {
    list.push_back(clip_finding_at(i));
    if (i == 32) list.push_back(clip_other_finding());
  }
  cap_text_clip_advice(R"({"objects": []})", nlohmann::json::array(), list);
  ASSERT_EQ(list.size(), 34u);  // 32 kept, the other finding, the notice
  EXPECT_EQ(list[31].code, "KAVC-TEXT-CLIPPED");
  EXPECT_EQ(list[32], clip_other_finding());
  Diagnostic notice =
      make_diagnostic(kTextAdviceLimitCode, "Static text advice reached its 32-object report budget; review remaining text in preview.");
  EXPECT_EQ(list[33], notice);
  EXPECT_EQ(list[33].code, "KAVC-TEXT-ADVICE-LIMIT");
  EXPECT_EQ(list[33].message, "Static text advice reached its 32-object report budget; review remaining text in preview.");
  EXPECT_EQ(list[33].severity, Severity::Information);
  EXPECT_EQ(list[33].object_index, std::nullopt);
}

TEST(TextClipAdvice, WithoutClippedFindingsNothingChanges) {
  std::vector<Diagnostic> list{clip_other_finding()};
  const std::vector<Diagnostic> before = list;
  cap_text_clip_advice("{", nlohmann::json(nullptr), list);
  EXPECT_EQ(list, before);
}

constexpr std::string_view kClipSource = R"({"objects": [
  {"type": "label", "name": "a"},
  {"type": "label", "name": "b"}
]})";

TEST(TextClipAdvice, AlignedListsLinkByIndex) {
  const nlohmann::json expanded = json_of(R"([{"type": "label", "name": "a"}, {"type": "label", "name": "b"}])");
  std::vector<Diagnostic> list{clip_finding_at(1), clip_other_finding()};
  cap_text_clip_advice(kClipSource, expanded, list);
  EXPECT_EQ(list[0].path, "$.objects[1]");
  EXPECT_EQ(list[0].object_index, std::nullopt);
  EXPECT_EQ(list[0].property, std::nullopt);
  ASSERT_TRUE(list[0].range.has_value());
  EXPECT_EQ(list[0].range->start.line, 2u);
  EXPECT_EQ(list[0].range->start.character, 2u);
  EXPECT_EQ(list[0].range->end.line, 2u);
  EXPECT_EQ(list[1], clip_other_finding());
}

TEST(TextClipAdvice, ComponentSourcesLinkOnlyThroughAUniqueName) {
  const std::string source =
      R"({"objects": [{"use": "card", "name": "card"}, {"type": "label", "name": "t"}, {"type": "label", "name": "t"}]})";
  const nlohmann::json expanded =
      json_of(R"([{"type": "label", "name": "card"}, {"type": "label", "name": "t"}, {"type": "label", "name": "t"}])");
  std::vector<Diagnostic> list{clip_finding_at(0), clip_finding_at(2)};
  list[1].path = "$.kept";
  cap_text_clip_advice(source, expanded, list);
  EXPECT_EQ(list[0].path, "$.objects[0]");
  EXPECT_TRUE(list[0].range.has_value());
  // Two sources named "t" and the lists are not aligned: the finding keeps its path.
  EXPECT_EQ(list[1].path, "$.kept");
  EXPECT_EQ(list[1].object_index, std::nullopt);
  EXPECT_EQ(list[1].property, std::nullopt);
}

TEST(TextClipAdvice, DuplicateNamesLinkToTheExpandedIndexWhenAligned) {
  const std::string source = R"({"objects": [{"type": "label", "name": "t"}, {"type": "label", "name": "t"}]})";
  const nlohmann::json expanded = json_of(R"([{"type": "label", "name": "t"}, {"type": "label", "name": "t"}])");
  std::vector<Diagnostic> list{clip_finding_at(1)};
  cap_text_clip_advice(source, expanded, list);
  EXPECT_EQ(list[0].path, "$.objects[1]");
}

TEST(TextClipAdvice, AnUnparsableSourceLinksNothing) {
  const nlohmann::json expanded = json_of(R"([{"type": "label", "name": "a"}])");
  std::vector<Diagnostic> list{clip_finding_at(0)};
  list[0].path = "$.objects[0].text";
  cap_text_clip_advice("{oops", expanded, list);
  EXPECT_EQ(list[0].path, "$.objects[0].text");
  EXPECT_EQ(list[0].object_index, std::nullopt);
  EXPECT_EQ(list[0].range, std::nullopt);
}

TEST(TextClipAdvice, LinkingReadsTheObjectIndexFromThePath) {
  struct Case {
    const char* path;
    bool ranged;
  };
  for (const Case& c : {Case{"$.objects[+1]", true}, Case{"$.objects[1]", true}, Case{"$.objects[1].text", false},
                        Case{"$.objects[]", false}, Case{"$.objects[-1]", false}, Case{"$.objects[9]", false},
                        Case{"$.objects[99999999999999999999]", false}}) {
    SCOPED_TRACE(c.path);
    std::vector<Diagnostic> list{clip_finding_at(0), clip_other_finding()};
    list[0].path = c.path;
    list[0].range = SourceRange{{9, 9}, {9, 9}};
    list[1].range = SourceRange{{8, 8}, {8, 8}};
    link_text_clip_advice_objects(kClipSource, list);
    EXPECT_EQ(list[0].range.has_value(), c.ranged);
    if (c.ranged) {
      EXPECT_EQ(list[0].range->start.line, 2u);
    }
    EXPECT_EQ(list[1].range, (SourceRange{{8, 8}, {8, 8}}));
  }
}

}  // namespace
}  // namespace kav
