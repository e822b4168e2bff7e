#include "compiler/project/support_routines.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"

namespace kav {
namespace {

using nlohmann::json;

TEST(ContextIndexEntryFilter, YieldsOnlyLowerCaseTxtFiles) {
  const testing::TempDir scratch;
  const std::filesystem::path& dir = scratch.root();
  for (const char* name : {"app.txt", "app.TXT", "notes.md", "x.txt.bak", ".txt", "b.txt"})
    std::ofstream(dir / name) << "x";
  std::filesystem::directory_iterator listing(dir);
  std::vector<std::filesystem::path> got = context_index_entry_filter(listing);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::filesystem::path>{dir / "app.txt", dir / "b.txt"}));
}

TEST(ObjectNameEntries, NamedObjectsInIndexOrder) {
  const json objects = json::parse(R"([{"name": "a"}, {}, {"name": "a"}, {"name": 5}, "x", {"name": "b"}])");
  EXPECT_EQ(object_name_entries(objects),
            (std::vector<NameEntry>{{"a", 0}, {"a", 2}, {"b", 5}}));
  EXPECT_TRUE(object_name_entries(json::object()).empty());
}

TEST(ParentCycleLabels, NamesWhereThereAreNames) {
  const json objects = json::parse(R"([{}, {}, {"type": "x"}, {}, {}, {"name": "knob"}])");
  const std::vector<std::uint32_t> cycle{2, 5};
  const auto labels = parent_cycle_labels(objects, cycle);
  EXPECT_EQ(labels, (std::vector<std::string>{"object 2", "knob (object 5)"}));
}

Diagnostic clipped(std::optional<std::uint32_t> index) {
  Diagnostic d = diagnostic_error("KAVC-TEXT-CLIPPED", "text is clipped");
  d.severity = Severity::Warning;
  d.path = "$.objects[99].text";
  d.object_index = index;
  d.property = "text";
  return d;
}

TEST(RetainTextClipAdvice, KeepsThirtyTwoAndLeavesOthersAlone) {
  std::vector<Diagnostic> list;
  list.push_back(diagnostic_error("KAVC-OTHER", "first"));
  for (int i = 0; i < 40; ++i) list.push_back(clipped(std::nullopt));
  list.push_back(diagnostic_error("KAVC-OTHER", "last"));
  retain_text_clip_advice(list, json::array(), json::array(), false, "");
  ASSERT_EQ(list.size(), 34u);
  EXPECT_EQ(list.front().message, "first");
  EXPECT_EQ(list.back().message, "last");
  for (std::size_t i = 1; i <= 32; ++i) {
    EXPECT_FALSE(list[i].object_index.has_value());
    EXPECT_FALSE(list[i].property.has_value());
    EXPECT_EQ(list[i].path, "$.objects[99].text");  // no index: not re-pointed
  }
}

TEST(RetainTextClipAdvice, RepointsToTheAuthoredObject) {
  const json authored = json::parse(R"([{"name": "title"}, {"name": "dup"}, {"name": "dup"}, {"use": "card"}])");
  const json produced = json::parse(R"([{"name": "x"}, {"name": "dup"}, {"name": "gen"}, {"name": "title"}, {}])");
  struct Case {
    std::uint32_t index;
    bool correspond;
    std::optional<std::string> path;  // none: unchanged
  };
  const Case cases[] = {
      {3, false, "$.objects[0]"},  // unique authored name
      {1, false, std::nullopt},    // name found twice, objects do not correspond
      {1, true, "$.objects[1]"},   // ... but they do correspond
      {2, false, std::nullopt},    // name not authored
      {4, true, "$.objects[4]"},   // no name
      {9, true, "$.objects[9]"},   // outside the produced objects
      {9, false, std::nullopt},
  };
  // Element k of this source's objects lies at character 12 + 2k of its one line.
  const std::string source = R"({"objects":[0,1,2,3,4,5,6,7,8]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<Diagnostic> list{clipped(c.index)};
    retain_text_clip_advice(list, authored, produced, c.correspond, source);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].object_index.has_value());
    EXPECT_FALSE(list[0].property.has_value());
    if (c.path) {
      EXPECT_EQ(list[0].path, *c.path);
      const auto target = static_cast<std::uint32_t>(std::stoul(c.path->substr(std::string("$.objects[").size())));
      if (target < 9) {
        EXPECT_EQ(list[0].range, (SourceRange{{0, 12 + 2 * target}, {0, 13 + 2 * target}}));
      } else {
        EXPECT_FALSE(list[0].range.has_value());  // not in the source text
      }
    } else {
      EXPECT_EQ(list[0].path, "$.objects[99].text");
      EXPECT_FALSE(list[0].range.has_value());
    }
  }
}

}  // namespace
}  // namespace kav
