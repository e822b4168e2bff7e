/*
 * Checks the similarity score on known pairs, and the filtering and order of the suggestions built
 * on it.
 */
#include "cli/options/suggest.h"

#include <gtest/gtest.h>

namespace kav::cli {
namespace {

TEST(JaroSimilarity, MatchesTheReferenceValues) {
  EXPECT_DOUBLE_EQ(jaro_similarity("", ""), 1.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("", "a"), 0.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("a", "a"), 1.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("a", "b"), 0.0);
  EXPECT_NEAR(jaro_similarity("martha", "marhta"), 0.9444, 1e-4);
  // A window of 3 lets d, i, o and n match, but not x at index 2 against 7: (4/5 + 4/8 + 1) / 3 =
  // 0.7667.
  EXPECT_NEAR(jaro_similarity("dixon", "dicksonx"), 0.7667, 1e-4);
  EXPECT_NEAR(jaro_similarity("bar", "baz"), 0.7778, 1e-4);
  // Scalars, not bytes: "\xC3\xA9" is one character (bytes would give 0.6111).
  EXPECT_NEAR(jaro_similarity("a\xC3\xA9", "ae"), 0.6667, 1e-4);
}

TEST(DidYouMean, KeepsCandidatesAboveSevenTenthsLeastSimilarFirst) {
  const std::vector<std::string> names{"compatibility", "compile", "daemon", "docs"};
  // Against compatibility five of the six scalars match: (5/6 + 5/13 + 1) / 3 = 0.739, just above
  // the cut; compile scores 0.952 and so comes last.
  EXPECT_EQ(did_you_mean("cmpile", names), (std::vector<std::string>{"compatibility", "compile"}));
  EXPECT_EQ(did_you_mean("compil", names).back(), "compile");
  EXPECT_TRUE(did_you_mean("zzz", names).empty());
}

}  // namespace
}  // namespace kav::cli
