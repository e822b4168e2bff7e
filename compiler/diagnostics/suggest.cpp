#include "compiler/diagnostics/suggest.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <vector>

#include "compiler/diagnostics/suggest_tables.h"
#include "compiler/support/json.h"
#include "compiler/support/spoken_list.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Optimal string alignment: insert, delete, substitute and swap of two
// neighbours each cost one; no substring is edited twice. Measuring stops as soon as every
// alignment costs more than `cap` (the answer is then some number above it).
// Every cell is written before it is read. A table of two names of up to 31 scalars each (every
// name of the tables) lives on the stack: a misspelt member of every object of a large screen
// asks this of many candidates.
template <typename Char>
std::size_t osa_distance(std::basic_string_view<Char> a, std::basic_string_view<Char> b, std::size_t cap) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::array<std::size_t, 32 * 32> small;
  std::vector<std::size_t> large;
  std::size_t* table = small.data();
  if ((n + 1) * (m + 1) > small.size()) {
    large.resize((n + 1) * (m + 1));
    table = large.data();
  }
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * (m + 1) + j]; };
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= n; ++i) {
    std::size_t row_best = at(i, 0);
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, at(i - 2, j - 2) + 1);
      at(i, j) = best;
      row_best = std::min(row_best, best);
    }
    // A swap reaches back two rows, so the cost may only be trusted to have passed the cap
    // when this row and the one before it both have.
    if (row_best > cap && i > 1) {
      std::size_t previous_best = at(i - 1, 0);
      for (std::size_t j = 1; j <= m; ++j) previous_best = std::min(previous_best, at(i - 1, j));
      if (previous_best > cap) return cap + 1;
    }
  }
  return at(n, m);
}

bool is_ascii(std::string_view name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

/// The scalars of a name: its bytes for the ASCII names of the tables, decoded otherwise.
std::size_t name_length(std::string_view name) { return is_ascii(name) ? name.size() : count_scalars(name); }

template <typename Char>
bool same_multiset(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  std::basic_string<Char> x(a), y(b);
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

/// Rank of a near candidate: distance, then a differing first character, then a differing
/// character multiset; smaller is better.
using Rank = std::tuple<std::size_t, bool, bool>;

/// The rank of `candidate` against `wanted`, or none when it is farther than `cap`.
template <typename Char>
std::optional<Rank> near_rank(std::basic_string_view<Char> wanted, std::basic_string_view<Char> candidate,
                              std::size_t cap) {
  const std::size_t distance = osa_distance(wanted, candidate, cap);
  if (distance > cap) return std::nullopt;
  return Rank{distance, candidate.empty() || candidate.front() != wanted.front(), !same_multiset(wanted, candidate)};
}

/// The one name of a list, or none.
std::optional<std::string_view> only_one(const std::vector<std::string_view>& names) {
  if (names.size() != 1) return std::nullopt;
  return names.front();
}

}  // namespace

AliasTable widget_type_aliases() { return suggest_tables::kWidgetTypeAliases; }
AliasTable property_name_aliases() { return suggest_tables::kPropertyNameAliases; }
AliasTable enum_value_aliases() { return suggest_tables::kEnumValueAliases; }
AliasTable action_name_aliases() { return suggest_tables::kActionNameAliases; }

std::string normalize_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  bool after_lower_or_digit = false;
  for (std::size_t pos = 0; pos < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[pos]);
    if (c >= 0x80) {
      // Non-ASCII scalars are copied whole; invalid bytes go through as they are.
      const std::size_t length = decode_utf8(name, pos).length;
      out.append(name.substr(pos, length));
      pos += length;
      after_lower_or_digit = false;
      continue;
    }
    ++pos;
    if (c == ' ' || c == '-' || c == '.') {
      out.push_back('_');
      after_lower_or_digit = false;
    } else if (c >= 'A' && c <= 'Z') {
      if (after_lower_or_digit) out.push_back('_');
      out.push_back(to_ascii_lower(static_cast<char>(c)));
      after_lower_or_digit = false;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
      after_lower_or_digit = true;
    } else {
      out.push_back(static_cast<char>(c));
      after_lower_or_digit = false;
    }
  }
  return out;
}

std::vector<std::string_view> nearest_names(std::string_view name, std::span<const std::string_view> candidates) {
  if (name.empty()) return {};
  if (std::find(candidates.begin(), candidates.end(), name) != candidates.end()) return {};
  // The names of the tables are ASCII: such a pair is compared byte by byte, without decoding.
  const bool ascii_name = is_ascii(name);
  const std::u32string wanted = ascii_name ? std::u32string() : decode_scalars(name);
  const std::size_t n = ascii_name ? name.size() : wanted.size();
  const std::size_t max_distance = n < 7 ? 1 : 2;

  std::optional<Rank> best_rank;
  std::vector<std::string_view> best;
  for (std::string_view candidate : candidates) {
    // Most candidates differ too much in length to be near: they are measured, not decoded.
    const std::size_t m = name_length(candidate);
    if ((m > n ? m - n : n - m) > max_distance) continue;
    std::optional<Rank> rank;
    if (ascii_name && is_ascii(candidate)) {
      rank = near_rank(name, candidate, max_distance);
    } else {
      const std::u32string scalars = decode_scalars(candidate);
      rank = near_rank(std::u32string_view(ascii_name ? decode_scalars(name) : wanted), std::u32string_view(scalars),
                       max_distance);
    }
    if (!rank || (best_rank && *best_rank < *rank)) continue;
    if (!best_rank || *rank < *best_rank) {
      best_rank = rank;
      best.clear();
    }
    if (std::find(best.begin(), best.end(), candidate) == best.end()) best.push_back(candidate);
  }
  return best;
}

std::optional<std::string_view> closest_name_match(std::string_view name,
                                                   std::span<const std::string_view> candidates) {
  return only_one(nearest_names(name, candidates));
}

std::vector<std::string_view> names_meant(std::string_view name, std::span<const std::string_view> candidates,
                                          AliasTable aliases) {
  const std::string normalised = normalize_name(name);
  if (normalised != name) {
    for (std::string_view candidate : candidates)
      if (candidate == normalised) return {candidate};
  }
  // The alias decides: the names its rows stand for among the candidates, in their order, or none.
  std::vector<std::string_view> targets;
  bool aliased = false;
  for (const AliasEntry& entry : aliases)
    if (entry.alias == normalised) {
      aliased = true;
      targets.push_back(entry.first);
      if (!entry.second.empty()) targets.push_back(entry.second);
    }
  if (aliased) {
    std::vector<std::string_view> meant;
    for (std::string_view candidate : candidates)
      if (std::find(targets.begin(), targets.end(), candidate) != targets.end() &&
          std::find(meant.begin(), meant.end(), candidate) == meant.end())
        meant.push_back(candidate);
    return meant;
  }
  return nearest_names(normalised, candidates);
}

std::optional<std::string_view> suggest_name(std::string_view name,
                                             std::span<const std::string_view> candidates,
                                             AliasTable aliases) {
  return only_one(names_meant(name, candidates, aliases));
}

Diagnostic with_names_offered(Diagnostic diagnostic, std::span<const std::string_view> meant,
                              const OfferedAs& offered) {
  const auto title = [&](std::string_view name) {
    return "Use " + std::string(offered.what) + " `" + std::string(name) + "`";
  };
  if (meant.size() == 1) {
    std::string replacement;
    append_json_string(replacement, std::string(offered.before) + std::string(meant[0]) + std::string(offered.after));
    return diagnostic_with_suggestion(std::move(diagnostic), suggestion_replace(title(meant[0]), replacement));
  }
  if (meant.empty()) return diagnostic;
  std::vector<std::string> quoted;
  for (std::size_t i = 0; i < meant.size() && i < kListedNames; ++i) {
    diagnostic = diagnostic_with_suggestion(std::move(diagnostic), suggestion_hint(title(meant[i])));
    quoted.push_back("`" + std::string(meant[i]) + "`");
  }
  if (meant.size() > kListedNames) quoted.push_back(std::to_string(meant.size() - kListedNames) + " more");
  const std::vector<std::string_view> listed(quoted.begin(), quoted.end());
  diagnostic.no_repair_reason =
      "it may mean " + std::string(offered.what) + " " + spoken_list(listed, "or") + " alike; write the one meant";
  return diagnostic;
}

namespace {

Diagnostic listing_names_meant(Diagnostic diagnostic, std::span<const std::string> names, const NamesMeant& meant) {
  std::string listed;
  for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i)
    listed += (listed.empty() ? "" : ", ") + quote_name(names[i]);
  if (names.size() > kListedNames) listed += ", ...";
  diagnostic.message += names.empty() && !meant.none.empty()
                            ? " (" + std::string(meant.none) + ")"
                            : " (" + std::string(meant.label) + ": [" + listed + "])";
  return diagnostic;
}

/// The names in reach that `written` means. A case slip of a name, or a former name (which leads
/// to the names it became), decides as names_meant does; otherwise the names nearest to it among
/// the names and the former names alike, a former name standing for the names it became.
std::vector<std::string_view> names_reached(std::string_view written, const NamesInReach& reach, AliasTable formerly) {
  const std::vector<std::string_view> candidates(reach.names.begin(), reach.names.end());
  const std::string normalised = normalize_name(written);
  const auto in_reach = [&](std::string_view name) {
    return std::find(candidates.begin(), candidates.end(), name) != candidates.end();
  };
  const bool decided = in_reach(normalised) || std::any_of(formerly.begin(), formerly.end(), [&](const AliasEntry& e) {
                         return e.alias == normalised;
                       });
  if (decided || formerly.empty()) return names_meant(written, candidates, formerly);
  // A former name that a name in reach bears again is that name.
  std::vector<std::string_view> near_to = candidates;
  for (const AliasEntry& entry : formerly)
    if (!in_reach(entry.alias)) near_to.push_back(entry.alias);
  std::vector<std::string_view> meant;
  const auto offer = [&](std::string_view name) {
    if (in_reach(name) && std::find(meant.begin(), meant.end(), name) == meant.end()) meant.push_back(name);
  };
  for (std::string_view near : nearest_names(normalised, near_to)) {
    if (in_reach(near)) {
      offer(near);
      continue;
    }
    for (const AliasEntry& entry : formerly)
      if (entry.alias == near) offer(entry.first);
  }
  return meant;
}

}  // namespace

Diagnostic with_names_meant(Diagnostic diagnostic, std::string_view written, std::span<const std::string> names,
                            const NamesMeant& meant) {
  return with_names_meant(std::move(diagnostic), written, NamesInReach{{names.begin(), names.end()}, {}}, meant);
}

Diagnostic with_names_meant(Diagnostic diagnostic, std::string_view written, const NamesInReach& reach,
                            const NamesMeant& meant) {
  diagnostic = listing_names_meant(std::move(diagnostic), reach.names, meant);
  // A former name leads to the names it became, as an alias leads to the names it stands for.
  std::vector<std::string> former;
  for (const auto& [was, now] : reach.formerly) former.push_back(normalize_name(was));
  std::vector<AliasEntry> formerly;
  for (std::size_t i = 0; i < former.size(); ++i) formerly.push_back(AliasEntry{former[i], reach.formerly[i].second});
  return with_names_offered(std::move(diagnostic), names_reached(written, reach, formerly), OfferedAs{meant.what});
}

NamesInReach names_among(NamesInReach reach, const std::set<std::string, std::less<>>& accepted) {
  std::erase_if(reach.names, [&](const std::string& name) { return !accepted.contains(name); });
  std::erase_if(reach.formerly, [&](const auto& was_now) { return !accepted.contains(was_now.second); });
  return reach;
}

Diagnostic with_accepted_names_meant(Diagnostic diagnostic, std::string_view written, const NamesInReach& reach,
                                     const NamesInReach& accepted, const NamesMeant& meant,
                                     const NamesMeant& accepted_meant) {
  return with_names_meant(std::move(diagnostic), written, accepted, accepted == reach ? meant : accepted_meant);
}

std::optional<std::string_view> suggest_widget_type(std::string_view name,
                                                    std::span<const std::string_view> candidates) {
  if (normalize_name(name) == "spinbox") return std::nullopt;
  return suggest_name(name, candidates, widget_type_aliases());
}

std::optional<std::string_view> spinbox_advice(std::string_view name) {
  if (normalize_name(name) == "spinbox") return suggest_tables::kSpinboxAdvice;
  return std::nullopt;
}

std::optional<std::string_view> property_alias_suggestion(std::string_view name) {
  const std::string normalised = normalize_name(name);
  for (const suggest_tables::AdviceEntry& entry : suggest_tables::kPropertyNameAdvice)
    if (entry.name == normalised) return entry.advice;
  return std::nullopt;
}

}  // namespace kav
