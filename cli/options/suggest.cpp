/*
 * Ranks known names by how closely they resemble a mistyped one. Each candidate is scored by
 * did_you_mean through jaro_similarity, scores of 0.7 or less are dropped, and the rest are sorted
 * by score. Nothing is kept between calls.
 */
#include "cli/options/suggest.h"

#include <algorithm>
#include <utility>

#include "compiler/support/text.h"

namespace kav::cli {
double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const auto a = decode_scalars(a_text);
  const auto b = decode_scalars(b_text);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  if (a.size() == 1 && b.size() == 1) return a[0] == b[0] ? 1.0 : 0.0;
  // At least one text has two or more scalars here, so the unsigned subtraction cannot wrap;
  // lengths 5 and 8 give 8 / 2 - 1 = 3.
  const std::size_t search_range = std::max(a.size(), b.size()) / 2 - 1;
  std::vector<bool> a_flags(a.size()), b_flags(b.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t lo = i > search_range ? i - search_range : 0;
    const std::size_t hi = std::min(b.size(), i + search_range + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      if (a[i] == b[j] && !b_flags[j]) {
        a_flags[i] = true;
        b_flags[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  std::size_t transpositions = 0;
  // Both flag lists hold the same number of matches, so k finds a flagged entry for every flagged
  // i and stays inside b. For martha and marhta, t meets h and h meets t: two mismatches, halved
  // to one transposition.
  std::size_t k = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_flags[i]) continue;
    while (!b_flags[k]) ++k;
    if (a[i] != b[k]) ++transpositions;
    ++k;
  }
  transpositions /= 2;
  const double m = static_cast<double>(matches);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
          (m - static_cast<double>(transpositions)) / m) /
         3.0;
}

std::vector<std::string> did_you_mean(std::string_view typed, const std::vector<std::string>& candidates) {
  std::vector<std::pair<double, std::string>> scored;
  for (const std::string& c : candidates) {
    const double confidence = jaro_similarity(typed, c);
    if (confidence > 0.7) scored.emplace_back(confidence, c);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (auto& s : scored) out.push_back(std::move(s.second));
  return out;
}

}  // namespace kav::cli
