#pragma once
// Did-you-mean suggestions for names the system does not recognise: snake-case
// normalisation, an edit-distance matcher with a strict tie rule, alias tables
// that map names of other toolkits and common slips to ours, and fixed advice
// for names where a plain rename would mislead.
//
// Results that are texts from the candidates or the tables are views of those
// texts: a candidate view borrows the caller's candidate list, a table view
// borrows static bytes.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// One alias (already normalised) and the names it stands for, in order.
/// `second` is empty when the alias has one target.
struct AliasEntry {
  std::string_view alias;
  std::string_view first;
  std::string_view second{};
};

using AliasTable = std::span<const AliasEntry>;

/// Widget type names of other toolkits ("btn", "progress_bar", "divider").
[[nodiscard]] AliasTable widget_type_aliases();
/// Object field names of other toolkits ("width", "background", "on_click").
[[nodiscard]] AliasTable property_name_aliases();
/// Enum value spellings ("centre", "start", "row").
[[nodiscard]] AliasTable enum_value_aliases();

/// Snake case: "ProgressBar" and "progress-bar" give "progress_bar", "myURL" gives "my_url".
[[nodiscard]] std::string normalize_name(std::string_view name);

/// The unique nearest candidate within the distance cap (1 below seven
/// characters, else 2), or none; none also when `name` is itself a candidate.
[[nodiscard]] std::optional<std::string_view> closest_name_match(
    std::string_view name, std::span<const std::string_view> candidates);

/// Normalisation, then an exact candidate, then the alias table, then the
/// distance match.
[[nodiscard]] std::optional<std::string_view> suggest_name(
    std::string_view name, std::span<const std::string_view> candidates, AliasTable aliases);

/// The did-you-mean of a name the author wrote to refer to something else they named (an
/// object, a style, a theme, a component): the one near candidate by suggest_name, titled
/// "Use <what> `<name>`", whose replacement is that name as a JSON string, to stand in place of
/// the name as written.
[[nodiscard]] std::optional<Suggestion> name_reference_suggestion(std::string_view written,
                                                                  std::span<const std::string_view> candidates,
                                                                  std::string_view what);

/// How a finding about a name that names nothing lists the names it may have meant: under
/// `label` (" (<label>: [...])"), `none` in the parentheses when there is none (empty: the empty
/// list), and `what` in the did-you-mean's title.
struct NamesMeant {
  std::string_view label;
  std::string_view none;
  std::string_view what;
};

/// The most names such a finding lists; ", ..." stands for the rest.
inline constexpr std::size_t kListedNames = 12;

/// Completes a finding about the name `written`, which names nothing: its message gains the
/// list of `names` as `meant` says (at most kListedNames of them), and the finding the
/// did-you-mean of the one near name (name_reference_suggestion).
[[nodiscard]] Diagnostic with_names_meant(Diagnostic diagnostic, std::string_view written,
                                          std::span<const std::string> names, const NamesMeant& meant);

/// The names a reference may mean, in byte order, with the names some of them bore before
/// (each former name beside the name it became).
struct NamesInReach {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> formerly;
  friend bool operator==(const NamesInReach&, const NamesInReach&) = default;
};

/// As above, over the names in reach; a name written as one of them was formerly called is
/// offered the name it became.
[[nodiscard]] Diagnostic with_names_meant(Diagnostic diagnostic, std::string_view written, const NamesInReach& reach,
                                          const NamesMeant& meant);

/// suggest_name over the widget type aliases; never suggests for "spinbox".
[[nodiscard]] std::optional<std::string_view> suggest_widget_type(
    std::string_view name, std::span<const std::string_view> candidates);

/// The advice for a normalised "spinbox", else none.
[[nodiscard]] std::optional<std::string_view> spinbox_advice(std::string_view name);

/// The advice text for a commonly mistaken field name ("visible", "bold"), else none.
[[nodiscard]] std::optional<std::string_view> property_alias_suggestion(std::string_view name);

}  // namespace kav
