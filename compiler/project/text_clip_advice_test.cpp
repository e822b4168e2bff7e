/*
 * Fixes how clipped-text findings are capped: up to 32 stay in place, further ones are dropped,
 * and a single notice at the end says so. Findings with other codes are neither counted nor moved.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/project/project_codes.h"
#include "compiler/project/support_routines.h"

namespace kav {
namespace {

// Distinct object indices keep the findings unequal to one another.
Diagnostic clip_finding_at(std::uint32_t index) {
  Diagnostic d = make_diagnostic(kTextClippedCode, "Initial static text is clipped");
  d.object_index = index;
  d.property = "text";
  return d;
}

Diagnostic clip_other_finding() { return diagnostic_warning("KAVC-OTHER", "other"); }

// The boundary case: the 32nd finding fills the budget without exceeding it, so the last entry is
// still a finding and not the notice.
TEST(TextClipAdvice, ExactlyTheBudgetStaysWithoutANotice) {
  std::vector<Diagnostic> list;
  for (std::uint32_t i = 0; i < 32; ++i) list.push_back(clip_finding_at(i));
  cap_text_clip_advice(list);
  EXPECT_EQ(list.size(), 32u);
  EXPECT_EQ(list.back().code, "KAVC-TEXT-CLIPPED");
}

TEST(TextClipAdvice, OneMoreThanTheBudgetEndsWithTheLimitNotice) {
  std::vector<Diagnostic> list;
  for (std::uint32_t i = 0; i < 34; ++i) {
    list.push_back(clip_finding_at(i));
    // Places the other finding after the 33rd clipped one, beyond the budget, to show that it
    // survives among dropped entries and closes up to position 32.
    if (i == 32) list.push_back(clip_other_finding());
  }
  cap_text_clip_advice(list);
  ASSERT_EQ(list.size(), 34u);  // 32 kept, the other finding, the notice
  EXPECT_EQ(list[31].code, "KAVC-TEXT-CLIPPED");
  EXPECT_EQ(list[32], clip_other_finding());
  Diagnostic notice =
      make_diagnostic(kTextAdviceLimitCode, "Static text advice reached its 32-object report budget; review remaining text in preview.");
  EXPECT_EQ(list[33], notice);
  EXPECT_EQ(list[33].code, "KAVC-TEXT-ADVICE-LIMIT");
  EXPECT_EQ(list[33].message, "Static text advice reached its 32-object report budget; review remaining text in preview.");
  EXPECT_EQ(list[33].severity, Severity::Information);
  // The notice speaks for the whole report, so it names no object.
  EXPECT_EQ(list[33].object_index, std::nullopt);
}

TEST(TextClipAdvice, WithoutClippedFindingsNothingChanges) {
  std::vector<Diagnostic> list{clip_other_finding()};
  const std::vector<Diagnostic> before = list;
  cap_text_clip_advice(list);
  EXPECT_EQ(list, before);
}

// Below the budget the mixed order is left as it was.
TEST(TextClipAdvice, KeptFindingsStayWhereTheyWereRaised) {
  std::vector<Diagnostic> list{clip_finding_at(1), clip_other_finding()};
  const std::vector<Diagnostic> before = list;
  cap_text_clip_advice(list);
  EXPECT_EQ(list, before);
}

}  // namespace
}  // namespace kav
