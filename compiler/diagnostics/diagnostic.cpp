/*
 * Builds, places, hashes and filters findings. The builders take a Diagnostic by value and hand it
 * back, so calls can be nested: make one from a code and a message, then add a place, a file or
 * suggestions. The list functions work on whole vectors and keep the order of what remains.
 * Repeats are found through sets of pointers into those vectors, hashed by diagnostic_hash and
 * compared by value, so a vector must not grow or shift its elements while such a set is still in
 * use.
 */
#include "compiler/diagnostics/diagnostics.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>

#include "compiler/support/number.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

/// The member a path names first after an object's "]": ".name" up to the next step, or a
/// name written as a JSON string in brackets; none for an index or the end of the path.
std::optional<std::string> object_path_member(std::string_view rest) {
  // For ".points[2].x" the name stops at the bracket and "points" is returned. A dot with no name
  // after it gives none.
  if (rest.starts_with('.')) {
    rest.remove_prefix(1);
    const std::string_view name = rest.substr(0, rest.find_first_of(".["));
    if (name.empty()) return std::nullopt;
    return std::string(name);
  }
  if (!rest.starts_with("[\"")) return std::nullopt;
  std::string name;
  // Starts at 2 to step over the opening bracket and quote.
  for (std::size_t i = 2; i < rest.size(); ++i) {
    // The first unescaped quote ends the name, and it counts only if "]" follows directly: ["a b"]
    // gives "a b", while ["a"x gives none.
    if (rest[i] == '"') return rest.substr(i + 1).starts_with(']') ? std::optional<std::string>(name) : std::nullopt;
    // A quote or a backslash is taken past its escape; the other escapes stand for control
    // characters, which no member of a checked scene object holds.
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    name += rest[i];
  }
  // The text ended before a closing quote was found.
  return std::nullopt;
}

Diagnostic make(std::string_view code, std::string message, Severity severity) {
  Diagnostic diagnostic;
  diagnostic.code = std::string(code);
  diagnostic.message = std::move(message);
  diagnostic.severity = severity;
  return diagnostic;
}

}  // namespace

std::string_view severity_text(Severity severity) {
  switch (severity) {
    case Severity::Warning: return "warning";
    case Severity::Information: return "information";
    case Severity::Hint: return "hint";
    case Severity::Error: break;
  }
  // Reached for Error and also for a value outside the enumerators, so a severity cast from a
  // stray number still has a text.
  return "error";
}

Diagnostic diagnostic_error(std::string_view code, std::string_view message) {
  return make(code, std::string(message), Severity::Error);
}

Diagnostic diagnostic_error_owned(std::string_view code, std::string message) {
  return make(code, std::move(message), Severity::Error);
}

Diagnostic diagnostic_warning(std::string_view code, std::string_view message) {
  return make(code, std::string(message), Severity::Warning);
}

Diagnostic diagnostic_warning_owned(std::string_view code, std::string message) {
  return make(code, std::move(message), Severity::Warning);
}

Diagnostic diagnostic_new(std::string_view code, std::string message) {
  return make(code, std::move(message), Severity::Error);
}

Diagnostic diagnostic_at_property(Diagnostic diagnostic, std::uint32_t object_index,
                                  std::string_view property) {
  diagnostic.object_index = object_index;
  diagnostic.property = std::string(property);
  return diagnostic;
}

Diagnostic diagnostic_at_property_owned(Diagnostic diagnostic, std::uint32_t object_index,
                                        const std::string& property) {
  return diagnostic_at_property(std::move(diagnostic), object_index, property);
}

Diagnostic diagnostic_with_path(Diagnostic diagnostic, std::string_view path) {
  diagnostic.path = std::string(path);
  return diagnostic;
}

Diagnostic diagnostic_with_path_owned(Diagnostic diagnostic, const std::string& path) {
  return diagnostic_with_path(std::move(diagnostic), path);
}

// Sets the path and, where it leads into the objects array, derives the index and property from
// it. "$.objects[7].h" gives index 7 and property "h"; "$.objects[7]" gives index 7 and clears the
// property. With any other path, or an index too large for 32 bits, an index and property set
// earlier stay as they were.
Diagnostic diagnostic_at_path(Diagnostic diagnostic, std::string path) {
  std::size_t end = 0;
  if (const std::optional<std::uint64_t> index = object_path_index(path, end);
      index && *index <= std::numeric_limits<std::uint32_t>::max()) {
    diagnostic.object_index = static_cast<std::uint32_t>(*index);
    // end is the position of "]", so the member is looked for just after it.
    diagnostic.property = object_path_member(std::string_view(path).substr(end + 1));
  }
  // Moved last, because the lines above still read from path.
  diagnostic.path = std::move(path);
  return diagnostic;
}

// Reads the number between "$.objects[" and the next "]". On success end is the position of that
// bracket. On failure end must not be used: it may be untouched, npos, or the bracket after text
// that is no number.
std::optional<std::uint64_t> object_path_index(std::string_view path, std::size_t& end) {
  constexpr std::string_view prefix = "$.objects[";
  if (!path.starts_with(prefix)) return std::nullopt;
  end = path.find(']', prefix.size());
  if (end == std::string_view::npos) return std::nullopt;
  const std::expected<std::uint64_t, ParseIntError> value =
      parse_int<std::uint64_t>(path.substr(prefix.size(), end - prefix.size()));
  if (!value) return std::nullopt;
  return *value;
}

Diagnostic diagnostic_with_suggestion(Diagnostic diagnostic, Suggestion suggestion) {
  diagnostic.suggestions.push_back(std::move(suggestion));
  return diagnostic;
}

Diagnostic diagnostic_with_file(Diagnostic diagnostic,
                                const std::optional<std::filesystem::path>& file) {
  // Without a file, a name set earlier is kept, not cleared.
  if (file) diagnostic.file = display_path(*file);
  return diagnostic;
}

// A replacement is text to put in place of a range, so without a range it has nowhere to go. The
// suggestion itself stays, reduced to its title.
void drop_replacements_without_range(Diagnostic& diagnostic) {
  if (diagnostic.range) return;
  for (Suggestion& suggestion : diagnostic.suggestions) suggestion.replacement.reset();
}

Suggestion suggestion_hint(std::string_view title) {
  return Suggestion{std::string(title), std::nullopt};
}

Suggestion suggestion_replace(std::string_view title, std::string_view replacement) {
  return Suggestion{std::string(title), std::string(replacement)};
}

bool has_error(std::span<const Diagnostic> diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::Error; });
}

bool diagnostic_list_contains(std::span<const Diagnostic> list, const Diagnostic& diagnostic) {
  return std::find(list.begin(), list.end(), diagnostic) != list.end();
}

namespace {

// The result depends on the order of the calls, so the same value in two different fields, such as
// file and screen, leads to different seeds as a rule.
void mix_hash(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void mix_text(std::size_t& seed, const std::optional<std::string>& text) {
  // An absent text mixes in a fixed value, which keeps it apart from a present but empty one.
  mix_hash(seed, text ? std::hash<std::string>{}(*text) : 0x51ed27u);
}

/// Borrowed diagnostics compared and hashed by value: the sets below hold pointers into lists
/// that outlive them.
struct DiagnosticPointerHash {
  std::size_t operator()(const Diagnostic* d) const { return diagnostic_hash(*d); }
};
struct DiagnosticPointerEqual {
  bool operator()(const Diagnostic* a, const Diagnostic* b) const { return *a == *b; }
};
using DiagnosticPointerSet = std::unordered_set<const Diagnostic*, DiagnosticPointerHash, DiagnosticPointerEqual>;

DiagnosticPointerSet pointer_set_of(std::span<const Diagnostic> list) {
  DiagnosticPointerSet set;
  set.reserve(list.size());
  // Takes the address of the list's own element; a loop variable held by value would leave
  // pointers to a dead copy.
  for (const Diagnostic& d : list) set.insert(&d);
  return set;
}

}  // namespace

// Equal diagnostics must give equal hashes, so this may read only fields that the comparison also
// looks at. Suggestions, related places, stage and told_by_object are left out: findings that
// differ only there share a hash, and the sets tell them apart by comparing.
std::size_t diagnostic_hash(const Diagnostic& d) {
  std::size_t seed = std::hash<std::string>{}(d.code);
  mix_hash(seed, std::hash<std::string>{}(d.message));
  mix_hash(seed, static_cast<std::size_t>(d.severity));
  mix_text(seed, d.file);
  mix_text(seed, d.screen);
  mix_text(seed, d.path);
  // Shifted by one so that object 0 mixes in 1 and differs from an absent index, which mixes in 0.
  mix_hash(seed, d.object_index ? *d.object_index + 1u : 0u);
  mix_text(seed, d.property);
  if (d.range) {
    mix_hash(seed, d.range->start.line);
    mix_hash(seed, d.range->start.character);
    mix_hash(seed, d.range->end.line);
    mix_hash(seed, d.range->end.character);
  }
  return seed;
}

// Keeps the first of equal findings in two passes: one marks what to keep while nothing moves, the
// next closes the gaps. For A, B, A, C the marks are 1, 1, 0, 1 and C moves from slot 3 to slot 2.
void drop_repeated_diagnostics(std::vector<Diagnostic>& diagnostics) {
  DiagnosticPointerSet seen;
  seen.reserve(diagnostics.size());
  std::vector<bool> keep(diagnostics.size());
  for (std::size_t i = 0; i < diagnostics.size(); ++i) keep[i] = seen.insert(&diagnostics[i]).second;
  // The set points into the list: it is cleared before the list moves.
  seen.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (!keep[i]) continue;
    // The test avoids moving an element onto itself, which happens as long as nothing has been
    // dropped.
    if (kept != i) diagnostics[kept] = std::move(diagnostics[i]);
    ++kept;
  }
  diagnostics.resize(kept);
}

void drop_findings_told_by_their_object(std::vector<Diagnostic>& diagnostics) {
  // The failed objects are gathered in a full pass first, so it does not matter whether an
  // object's error comes before or after the finding that waits on it. An error that itself waits
  // on another object does not count.
  std::set<std::uint32_t> failed;
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Severity::Error && d.object_index && !d.told_by_object) failed.insert(*d.object_index);
  std::erase_if(diagnostics,
                [&](const Diagnostic& d) { return d.told_by_object && failed.contains(*d.told_by_object); });
}

void append_findings(std::vector<Diagnostic>& to, std::vector<Diagnostic> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Adds what the list does not hold yet. Accepted entries of more join the set too, so a finding
// given twice in more is added once.
void append_unseen_diagnostics(std::vector<Diagnostic>& list, std::vector<Diagnostic> more) {
  std::vector<bool> add(more.size());
  {
    // The block ends the set's life before push_back, which may reallocate the list and leave the
    // pointers dangling.
    DiagnosticPointerSet seen = pointer_set_of(list);
    for (std::size_t i = 0; i < more.size(); ++i) add[i] = seen.insert(&more[i]).second;
  }
  for (std::size_t i = 0; i < more.size(); ++i)
    if (add[i]) list.push_back(std::move(more[i]));
}

std::vector<Diagnostic> take_localization_warnings(std::vector<Diagnostic>& findings) {
  const auto is_warning = [](const Diagnostic& d) {
    return d.stage == FindingStage::Localization && d.severity == Severity::Warning;
  };
  // The stable form keeps the order inside both groups; rest marks the first finding that is not a
  // localization warning. The front part is then moved out and its emptied slots are erased.
  const auto rest = std::stable_partition(findings.begin(), findings.end(), is_warning);
  std::vector<Diagnostic> warnings(std::make_move_iterator(findings.begin()), std::make_move_iterator(rest));
  findings.erase(findings.begin(), rest);
  return warnings;
}

}  // namespace kav
