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
#include <functional>
#include <optional>
#include <set>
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
/// Event action names of other toolkits ("goto_scene", "play_timeline").
[[nodiscard]] AliasTable action_name_aliases();

/// Snake case: "ProgressBar" and "progress-bar" give "progress_bar", "myURL" gives "my_url".
[[nodiscard]] std::string normalize_name(std::string_view name);

/// Every candidate nearest to `name` within the distance cap (1 below seven characters, else
/// 2), all of one rank, in the order of the candidates (a text given twice, once); none when
/// `name` is itself a candidate. A view borrows the candidate list.
[[nodiscard]] std::vector<std::string_view> nearest_names(std::string_view name,
                                                          std::span<const std::string_view> candidates);

/// The one nearest candidate (nearest_names when it finds exactly one), or none.
[[nodiscard]] std::optional<std::string_view> closest_name_match(
    std::string_view name, std::span<const std::string_view> candidates);

/// The names `name` equally means, in the order of the candidates: after normalisation an exact
/// candidate; else, when some rows of `aliases` hold the name, every name they stand for among
/// the candidates (the alias decides, and may name none of them); else nearest_names.
[[nodiscard]] std::vector<std::string_view> names_meant(std::string_view name,
                                                        std::span<const std::string_view> candidates,
                                                        AliasTable aliases);

/// The one name names_meant finds, or none when it finds none or several.
[[nodiscard]] std::optional<std::string_view> suggest_name(
    std::string_view name, std::span<const std::string_view> candidates, AliasTable aliases);

/// How a did-you-mean offers a name: titled "Use <what> `<name>`", its replacement the JSON
/// string of the name with `before` and `after` around it, the whole text that stands in place
/// of what was written ("$i18n:" before a catalog key).
struct OfferedAs {
  std::string_view what;
  std::string_view before = {};
  std::string_view after = {};
};

/// The most names such a finding lists; ", ..." stands for the rest.
inline constexpr std::size_t kListedNames = 12;

/// Completes a finding about a name written in place of one of `meant`, the names it equally
/// means (names_meant): one is offered with its replacement, to stand in place of the name as
/// written; each of several is offered without one (at most kListedNames of them), since
/// choosing among them is the author's, and the finding keeps why (`no_repair_reason`), which
/// `--fix` tells when it leaves the finding. None leaves the finding as it is.
[[nodiscard]] Diagnostic with_names_offered(Diagnostic diagnostic, std::span<const std::string_view> meant,
                                            const OfferedAs& offered);

/// How a finding about a name that names nothing lists the names it may have meant: under
/// `label` (" (<label>: [...])"), `none` in the parentheses when there is none (empty: the empty
/// list), and `what` in the did-you-mean's title.
struct NamesMeant {
  std::string_view label;
  std::string_view none;
  std::string_view what;
};

/// Completes a finding about the name `written`, which names nothing: its message gains the
/// list of `names` as `meant` says (at most kListedNames of them), and the finding the
/// did-you-mean of the names near it (with_names_offered).
[[nodiscard]] Diagnostic with_names_meant(Diagnostic diagnostic, std::string_view written,
                                          std::span<const std::string> names, const NamesMeant& meant);

/// The names a reference may mean, in byte order, with the names some of them bore before
/// (each former name beside the name it became; one former name may stand beside several).
struct NamesInReach {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> formerly;
  friend bool operator==(const NamesInReach&, const NamesInReach&) = default;
};

/// As above, over the names in reach; a name written as one of them was formerly called is
/// offered the name it became, or each of the names it became, when several bore it.
[[nodiscard]] Diagnostic with_names_meant(Diagnostic diagnostic, std::string_view written, const NamesInReach& reach,
                                          const NamesMeant& meant);

/// Those of the names in `reach` that `accepted` holds, with the former names that lead to one
/// of them: what a rule lets a reference name of all it reaches.
[[nodiscard]] NamesInReach names_among(NamesInReach reach, const std::set<std::string, std::less<>>& accepted);

/// As with_names_meant over `accepted`, the names of `reach` that a rule lets the reference
/// name: listed as `accepted_meant` says, or as `meant` says when the rule leaves out none of
/// the names in reach.
[[nodiscard]] Diagnostic with_accepted_names_meant(Diagnostic diagnostic, std::string_view written,
                                                   const NamesInReach& reach, const NamesInReach& accepted,
                                                   const NamesMeant& meant, const NamesMeant& accepted_meant);

/// suggest_name over the widget type aliases; never suggests for "spinbox".
[[nodiscard]] std::optional<std::string_view> suggest_widget_type(
    std::string_view name, std::span<const std::string_view> candidates);

/// The advice for a normalised "spinbox", else none.
[[nodiscard]] std::optional<std::string_view> spinbox_advice(std::string_view name);

/// The advice text for a commonly mistaken field name ("visible", "bold"), else none.
[[nodiscard]] std::optional<std::string_view> property_alias_suggestion(std::string_view name);

}  // namespace kav
