/*
 * Checks four project helpers on small hand-made inputs: the filter for context files, the list of
 * object names, the labels for a parent cycle and the cap on clipped-text advice. The JSON cases
 * mix in malformed entries to show that they are passed over while the others keep their original
 * indices.
 */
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
  // The bare ".txt" is refused because std::filesystem takes a leading dot as part of the stem,
  // which leaves no extension.
  for (const char* name : {"app.txt", "app.TXT", "notes.md", "x.txt.bak", ".txt", "b.txt"})
    std::ofstream(dir / name) << "x";
  std::filesystem::directory_iterator listing(dir);
  std::vector<std::filesystem::path> got = context_index_entry_filter(listing);
  // Directory iteration has no specified order, so the result is sorted before it is compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::filesystem::path>{dir / "app.txt", dir / "b.txt"}));
}

TEST(ObjectNameEntries, NamedObjectsInIndexOrder) {
  // A repeated name is kept twice, and skipped entries still use up an index, which is why "b" is
  // 5.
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

// Builds advice that differs between calls in object_index alone, so a kept entry can be told from
// a dropped one.
Diagnostic clipped(std::optional<std::uint32_t> index) {
  Diagnostic d = diagnostic_error("KAVC-TEXT-CLIPPED", "text is clipped");
  d.severity = Severity::Warning;
  d.path = "$.objects[99].text";
  d.object_index = index;
  d.property = "text";
  return d;
}

TEST(RetainTextClipAdvice, KeepsThirtyTwoAsTheyAreAndLeavesOthersAlone) {
  std::vector<Diagnostic> list;
  list.push_back(diagnostic_error("KAVC-OTHER", "first"));
  for (int i = 0; i < 40; ++i) list.push_back(clipped(static_cast<std::uint32_t>(i)));
  list.push_back(diagnostic_error("KAVC-OTHER", "last"));
  retain_text_clip_advice(list);
  // The two other findings plus 32 of the 40 clipped ones; no notice is added here.
  ASSERT_EQ(list.size(), 34u);
  EXPECT_EQ(list.front().message, "first");
  EXPECT_EQ(list.back().message, "last");
  for (std::size_t i = 1; i <= 32; ++i) EXPECT_EQ(list[i], clipped(static_cast<std::uint32_t>(i - 1)));
}

}  // namespace
}  // namespace kav
