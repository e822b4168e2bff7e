/*
 * Finds where keys, values and array elements sit in a scene's text and turns those byte offsets
 * into line and column ranges for diagnostics. It scans the text itself, since a parsed document
 * no longer knows its offsets. The placing functions ask SceneText for an object, then a member or
 * element; SceneText runs the scanners on first use and answers later questions from its memo.
 * Spans are half-open byte offsets until text_range converts them. A lookup that can't settle on
 * one place gives none, and each placing function decides what then happens to the range.
 */
#include "compiler/project/scene_ranges.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/project/project_codes.h"
#include "compiler/support/json.h"
#include "compiler/support/text.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

// Also accepts form feed, which JSON does not count as white space, so these scanners are slightly
// wider than the grammar.
bool is_scanner_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Returns `limit` when nothing but space is left, so callers compare the result with their limit
// before reading a character.
std::size_t skip_space(std::string_view text, std::size_t pos, std::size_t limit) {
  while (pos < limit && is_scanner_space(text[pos])) ++pos;
  return pos;
}

// The elements of the array whose "[" is at `open`, in order: they are
// separated by "," with white space around; anything else ends the walk, and
// the elements before that point are all that can be reached.
std::vector<TextSpan> array_element_spans(std::string_view text, std::size_t open) {
  // For `[1, "a"]` with the bracket at 0 this collects {1, 2} and {4, 7}. The closing bracket
  // needs no test of its own: value_span_at finds no value there, or no comma follows the last
  // element.
  std::vector<TextSpan> elements;
  std::size_t pos = open + 1;
  for (;;) {
    pos = skip_space(text, pos, text.size());
    std::optional<TextSpan> element = value_span_at(text, pos, text.size());
    if (!element) return elements;
    elements.push_back(*element);
    pos = skip_space(text, element->end, text.size());
    if (pos >= text.size() || text[pos] != ',') return elements;
    ++pos;
  }
}

// One member as the walk of an object meets it.
struct WalkedMember {
  // Decoding lets a key written with escapes match its plain name.
  std::string key;  // decoded
  MemberLocation location;
};

// Walks the members of the object at `object`, handing each to `visit` until
// it returns false. The walk succeeds only when it reaches the closing "}".
template <typename Visit>
bool walk_members(std::string_view text, TextSpan object, Visit visit) {
  const std::size_t end = std::min(object.end, text.size());
  // The shortest object is "{}", so fewer than two characters, or another first character, is no
  // object to walk.
  if (object.start >= end || end - object.start < 2 || text[object.start] != '{') return false;
  std::size_t pos = object.start + 1;
  for (;;) {
    pos = skip_space(text, pos, end);
    if (pos >= end) return false;
    if (text[pos] == '}') return true;
    if (text[pos] != '"') return false;
    std::optional<TextSpan> key_span = value_span_at(text, pos, end);
    if (!key_span) return false;
    // The slice keeps its quotes, so it is a complete JSON string and the ordinary reader resolves
    // the escapes.
    auto decoded = parse_json(text.substr(key_span->start, key_span->end - key_span->start));
    if (!decoded || !decoded->is_string()) return false;
    pos = skip_space(text, key_span->end, end);
    if (pos >= end || text[pos] != ':') return false;
    pos = skip_space(text, pos + 1, end);
    std::optional<TextSpan> value_span = value_span_at(text, pos, end);
    if (!value_span) return false;
    // A visitor that stops the walk makes it return false, the same answer as broken text.
    // member_spans relies on this to turn a duplicate into no result.
    if (!visit(WalkedMember{std::move(decoded->get_ref<std::string&>()), {*key_span, *value_span}}))
      return false;
    pos = skip_space(text, value_span->end, end);
    if (pos >= end) return false;
    if (text[pos] == '}') return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

// Takes digits alone: an empty text, a sign or a space gives none, and so does a number parse_int
// can't read into 64 bits. Leading zeros pass, so "007" is 7.
std::optional<std::uint64_t> decimal_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto value = parse_int<std::uint64_t>(text);
  if (!value) return std::nullopt;
  return *value;
}

// None when the object isn't there, its text can't be walked to the end, or the field is missing
// or written twice.
std::optional<MemberLocation> object_member(const SceneText& text, std::uint32_t object_index,
                                            std::string_view field) {
  std::optional<TextSpan> object = text.object(object_index);
  if (!object) return std::nullopt;
  return text.member(field, *object);
}

// Drops the quotes: a key `"id"` at {10, 14} becomes {11, 13}. The span of a walked key includes
// both quotes, so the subtraction can't pass the start.
TextSpan key_text(const MemberLocation& member) {
  return TextSpan{member.key.start + 1, member.key.end - 1};
}

// The key of an event entry: for a path "...events[k].key", the quoted key
// inside entry k of the object's `events` array.
std::optional<SourceRange> event_entry_key_range(const SceneText& text, std::uint32_t object_index,
                                                 std::string_view path) {
  // For "$.objects[0].events[1].click" the entry is 1 and the key is "click". The first ".events["
  // in the path decides.
  constexpr std::string_view kMarker = ".events[";
  const std::size_t marker = path.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t index_start = marker + kMarker.size();
  const std::size_t close = path.find("].", index_start);
  if (close == std::string_view::npos) return std::nullopt;
  std::optional<std::uint64_t> entry = decimal_digits(path.substr(index_start, close - index_start));
  if (!entry) return std::nullopt;
  // Everything after "]." is taken as one key; a longer path is not split any further.
  const std::string_view key = path.substr(close + 2);

  std::optional<std::size_t> open = text.events_open(object_index);
  if (!open) return std::nullopt;
  std::optional<TextSpan> element = text.element(*open, *entry);
  if (!element) return std::nullopt;
  // This is a plain text search within the entry, so the first quoted occurrence counts, at
  // whatever depth it stands.
  std::optional<std::size_t> found = find_quoted_key(text.view(), key, *element);
  if (!found) return std::nullopt;
  return text_range(text, TextSpan{*found, *found + key.size()});
}

// The element a path names inside an object's member: for "$.objects[i].rows[3][1]", entry 1
// of entry 3 of the member's array, as deep as the text has arrays; none when the path
// names no element.
std::optional<SourceRange> member_element_range(const SceneText& text, std::uint32_t object_index,
                                                std::string_view property, const MemberLocation& member,
                                                std::string_view path) {
  // The prefix ends without a bracket, so a path to "rows2" also passes for "rows"; the leftover
  // "2" then stops the loop before it starts and the result is none.
  const std::string prefix = "$.objects[" + std::to_string(object_index) + "]." + std::string(property);
  if (!path.starts_with(prefix)) return std::nullopt;
  std::string_view rest = path.substr(prefix.size());
  std::optional<TextSpan> found;
  TextSpan value = member.value;
  // Each pass consumes one "[n]" and steps into that element. When the path goes deeper than the
  // text's arrays, the loop breaks and the last element reached is kept as the closest place.
  while (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) break;
    const std::optional<std::uint64_t> entry = decimal_digits(rest.substr(1, close - 1));
    // text.element expects the offset of a "[", so a value of another kind must end the descent
    // here.
    if (!entry || value.start >= text.view().size() || text.view()[value.start] != '[') break;
    const std::optional<TextSpan> element = text.element(value.start, *entry);
    if (!element) break;
    found = value = *element;
    rest.remove_prefix(close + 1);
  }
  if (!found) return std::nullopt;
  return text_range(text, *found);
}

}  // namespace

// Decode starts are sampled every kColumnStride bytes, so that a column is
// counted from the nearest sample instead of from the line start (a scene
// written on one line is one long line).
constexpr std::size_t kColumnStride = 256;

// What SceneText has worked out so far. The const lookups fill it without a lock, so calls on one
// SceneText must not run at the same time. Failures are stored like successes, so broken text is
// not scanned again for each diagnostic.
struct SceneText::Memo {
  struct ColumnSample {
    std::size_t offset = 0;   // a decode start
    std::uint32_t column = 0;  // code points from its line start
  };
  struct Members {
    // While this is false the entries in by_key may be incomplete, and member() ignores them.
    bool walked = false;  // the walk reached the closing "}"
    // Decoded key -> its place, or none when the key occurs more than once.
    std::unordered_map<std::string, std::optional<MemberLocation>> by_key;
  };

  bool lines_read = false;
  // Ascending, with 0 first, so every offset has a line start at or before it.
  std::vector<std::size_t> line_starts;
  // Ascending by offset across all lines; empty when the text is no longer than one stride.
  std::vector<ColumnSample> samples;
  // The end is part of the key because the same start can be asked for with different limits, and
  // the limit decides whether the walk succeeds.
  std::map<std::pair<std::size_t, std::size_t>, Members> objects;  // by (start, end)
  std::unordered_map<std::size_t, std::vector<TextSpan>> arrays;   // by "[" offset
  std::unordered_map<std::uint32_t, std::optional<std::size_t>> events;  // by object index
  // The outer optional tells whether the search was made, the inner one whether it found anything.
  // root_start below works the same way.
  std::optional<std::optional<std::size_t>> root_object;  // the first "{"
  std::optional<std::optional<std::size_t>> root_start;

  // Appends to the vectors, so it must run once; position() guards that with lines_read.
  void read_lines(std::string_view text) {
    lines_read = true;
    line_starts.push_back(0);
    std::uint32_t column = 0;
    std::size_t next_sample = kColumnStride;
    for (std::size_t pos = 0; pos < text.size();) {
      // Samples fall on the first decode start at or past the mark. If a two-byte character covers
      // bytes 255 and 256, the sample is at 257 and the next mark is 513.
      if (pos >= next_sample) {
        samples.push_back({pos, column});
        next_sample = pos + kColumnStride;
      }
      if (text[pos] == '\n') {
        // The newline belongs to the line it ends: "ab\nc" gives the starts 0 and 3.
        line_starts.push_back(pos + 1);
        column = 0;
        ++pos;
        continue;
      }
      pos += decode_utf8(text, pos).length;
      ++column;
    }
  }
};

SceneText::SceneText(std::string_view text) : text_(text), memo_(std::make_unique<Memo>()) {}

// Defined here because destroying the unique_ptr needs the complete Memo type.
SceneText::~SceneText() = default;

SourcePosition SceneText::position(std::size_t offset) const {
  // Offsets past the end are placed at the end of the text.
  offset = std::min(offset, text_.size());
  if (!memo_->lines_read) memo_->read_lines(text_);
  const auto& starts = memo_->line_starts;
  const auto line = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                             starts.begin() - 1);
  std::size_t from = starts[line];
  std::size_t column = 0;
  const auto& samples = memo_->samples;
  auto sample = std::upper_bound(samples.begin(), samples.end(), offset,
                                 [](std::size_t at, const Memo::ColumnSample& s) { return at < s.offset; });
  // A sample from an earlier line holds that line's column, so it helps only when it lies on this
  // one.
  if (sample != samples.begin() && std::prev(sample)->offset >= from) {
    from = std::prev(sample)->offset;
    column = std::prev(sample)->column;
  }
  // Counts code points from the sample on. In one long ASCII line, offset 600 starts from the
  // sample at 512 and adds 88.
  column += count_scalars(text_.substr(from, offset - from));
  return SourcePosition{static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)};
}

std::optional<MemberLocation> SceneText::member(std::string_view key, TextSpan object) const {
  // The entry is made before the walk, so a second question about the same span finds it whether
  // or not the walk succeeded.
  auto [it, added] = memo_->objects.try_emplace({object.start, object.end});
  Memo::Members& members = it->second;
  if (added) {
    // Visits every member, unlike member_spans, because one walk has to answer for all keys.
    members.walked = walk_members(text_, object, [&](WalkedMember member) {
      auto [place, first] = members.by_key.try_emplace(std::move(member.key), member.location);
      // The entry stays in the map with no place, so a third occurrence can't bring the key back.
      if (!first) place->second.reset();  // a duplicated key has no single place
      return true;
    });
  }
  // Keys seen before the text broke off are not reported either.
  if (!members.walked) return std::nullopt;
  auto found = members.by_key.find(std::string(key));
  if (found == members.by_key.end()) return std::nullopt;
  return found->second;
}

// `open` must be the offset of a "["; the array walk steps over that character without looking at
// it. In a broken array the elements before the break can still be reached.
std::optional<TextSpan> SceneText::element(std::size_t open, std::uint64_t index) const {
  auto [it, added] = memo_->arrays.try_emplace(open);
  if (added) it->second = array_element_spans(text_, open);
  if (index >= it->second.size()) return std::nullopt;
  return it->second[index];
}

std::optional<TextSpan> SceneText::object(std::size_t index) const {
  if (!memo_->root_object) {
    // The first brace in the text is taken as the root object, whatever stands before it.
    const std::size_t root = text_.find('{');
    memo_->root_object = root == std::string_view::npos ? std::nullopt : std::optional(root);
  }
  if (!*memo_->root_object) return std::nullopt;
  // The span runs to the end of the text because the root's closing brace isn't known yet. The
  // walk stops at that brace, so what follows it has no effect.
  std::optional<MemberLocation> objects = member("objects", TextSpan{**memo_->root_object, text_.size()});
  // A value span has at least one character, so reading its first is within the text.
  if (!objects || text_[objects->value.start] != '[') return std::nullopt;
  return element(objects->value.start, index);
}

std::optional<std::size_t> SceneText::events_open(std::uint32_t object_index) const {
  // The new slot is empty, so each early return below leaves "none" remembered for this object.
  // The iterator stays valid because object() adds nothing to this map.
  auto [it, added] = memo_->events.try_emplace(object_index);
  if (!added) return it->second;
  std::optional<TextSpan> object = this->object(object_index);
  if (!object) return std::nullopt;
  std::optional<std::size_t> events = find_quoted_key(text_, "events", *object);
  if (!events) return std::nullopt;
  // Takes the first "[" between the key and the end of the object. Cutting the text at the
  // object's end keeps a later object's array from being found.
  const std::size_t open = text_.substr(0, object->end).find('[', *events);
  if (open == std::string_view::npos) return std::nullopt;
  it->second = open;
  return open;
}

// Unlike the brace object() looks for, this is the first character that isn't white space, so a
// root that is an array or a scalar has a start too.
std::optional<std::size_t> SceneText::root_start() const {
  if (!memo_->root_start) {
    const std::string_view rest = trim_start_white_space(text_);
    // The rest is a suffix of the text, so the difference in length is its offset: for "  [1]"
    // that is 5 - 3 = 2.
    memo_->root_start = rest.empty() ? std::nullopt : std::optional(text_.size() - rest.size());
  }
  return *memo_->root_start;
}

// Gives a zero-based position without a SceneText. It counts from the start of the text on each
// call, which suits a single question; for many, SceneText::position reuses its line starts.
SourcePosition text_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  const auto lines = std::count(before.begin(), before.end(), '\n');
  return SourcePosition{static_cast<std::uint32_t>(lines),
                        static_cast<std::uint32_t>(count_scalars(before.substr(column_start)))};
}

SourceRange text_range(const SceneText& text, TextSpan span) {
  return SourceRange{text.position(span.start), text.position(span.end)};
}

// Finds where a value ends without checking that it is valid JSON. None when the value does not
// close before `limit` or when no value starts at `start`.
std::optional<TextSpan> value_span_at(std::string_view text, std::size_t start, std::size_t limit) {
  limit = std::min(limit, text.size());
  if (start >= limit) return std::nullopt;
  const char first = text[start];
  if (first == '"') {
    for (std::size_t pos = start + 1; pos < limit; ++pos) {
      if (text[pos] == '\\') {
        // Skips the escaped character, so the quote in `\"` does not end the string.
        ++pos;
      } else if (text[pos] == '"') {
        return TextSpan{start, pos + 1};
      }
    }
    return std::nullopt;
  }
  if (first == '{' || first == '[') {
    const char close = first == '{' ? '}' : ']';
    // Counts just the bracket kind that opened the value and steps over strings. In `[{"a":"]"}]`
    // the bracket at 7 is inside a string, so the array closes at 10 and the span is {0, 11}.
    std::size_t depth = 0;
    for (std::size_t pos = start; pos < limit; ++pos) {
      const char c = text[pos];
      if (c == '"') {
        for (++pos; pos < limit && text[pos] != '"'; ++pos)
          if (text[pos] == '\\') ++pos;
        if (pos >= limit) return std::nullopt;
      } else if (c == first) {
        ++depth;
      } else if (c == close) {
        // The opening character has already raised the depth to one, so this can't go below zero.
        if (--depth == 0) return TextSpan{start, pos + 1};
      }
    }
    return std::nullopt;
  }
  std::size_t pos = start;
  while (pos < limit && !is_scanner_space(text[pos]) && text[pos] != ',' && text[pos] != ']' &&
         text[pos] != '}')
    ++pos;
  // A comma or closing bracket at the start leaves nothing to take; array_element_spans uses this
  // to stop at the end of an array.
  if (pos == start) return std::nullopt;
  return TextSpan{start, pos};
}

// The same answer as SceneText::member for bare text, without the memo: each call walks the object
// again.
std::optional<MemberLocation> member_spans(std::string_view text, std::string_view key,
                                           TextSpan object) {
  std::optional<MemberLocation> found;
  bool duplicated = false;
  const bool walked = walk_members(text, object, [&](const WalkedMember& member) {
    if (member.key != key) return true;
    duplicated = found.has_value();
    found = member.location;
    return !duplicated;  // a duplicated key has no single place: stop there
  });
  // Covers both text that does not walk to its closing brace and a duplicate, where the visitor
  // stopped the walk with `found` still set.
  if (!walked) return std::nullopt;
  return found;
}

std::optional<TextSpan> object_source_span(const SceneText& text, std::size_t index) {
  return text.object(index);
}

// Returns the offset just after the opening quote: for "id" in `{"id":1}` that is 2. The search
// compares raw text, so a key written with escapes is missed and a string value with the same text
// matches.
std::optional<std::size_t> find_quoted_key(std::string_view text, std::string_view key,
                                           TextSpan span) {
  const std::size_t end = std::min(span.end, text.size());
  if (span.start >= end) return std::nullopt;
  const std::string needle = "\"" + std::string(key) + "\"";
  // Cutting at `end` rather than at `start` keeps offsets absolute and makes the whole match lie
  // inside the span.
  const std::size_t at = text.substr(0, end).find(needle, span.start);
  if (at == std::string_view::npos) return std::nullopt;
  return at + 1;
}

// Follows the segments down from the root. In `{"a":[10,20]}` the segments "a" and "1" give {9,
// 11}; "a" alone gives the key at {2, 3}, or the array at {5, 12} when the value is preferred.
// With no segments the range runs from the root to the end of the text.
std::optional<SourceRange> json_path_text_range(const SceneText& text,
                                                std::span<const std::string> segments,
                                                bool prefer_value) {
  const std::optional<std::size_t> root = text.root_start();
  if (!root) return std::nullopt;
  TextSpan current{*root, text.view().size()};
  TextSpan last_key{};
  bool ends_on_member = false;
  for (const std::string& segment : segments) {
    const char first = text.view()[current.start];
    if (first == '{') {
      std::optional<MemberLocation> member = text.member(segment, current);
      if (!member) return std::nullopt;
      current = member->value;
      last_key = key_text(*member);
      ends_on_member = true;
    } else if (first == '[') {
      // The empty check must come first, as front() needs a character. One leading "+" is dropped
      // below, so "+3" is entry 3, while "+" alone leaves no digits and is refused.
      if (segment.empty() || segment.front() == '-') return std::nullopt;
      const std::string_view digits =
          segment.front() == '+' ? std::string_view(segment).substr(1) : std::string_view(segment);
      std::optional<std::uint64_t> index = decimal_digits(digits);
      if (!index) return std::nullopt;
      std::optional<TextSpan> element = text.element(current.start, *index);
      if (!element) return std::nullopt;
      current = *element;
      ends_on_member = false;
    } else {
      return std::nullopt;
    }
  }
  // An array element has no key of its own, so a path that ends on one gets the element's range
  // whatever the caller prefers.
  if (ends_on_member && !prefer_value) return text_range(text, last_key);
  return text_range(text, current);
}

// Marks the first quoted occurrence of the key in the whole text, at whatever depth. When there is
// none, the diagnostic keeps the range it came with.
Diagnostic place_on_root_key(const SceneText& text, std::string_view key, Diagnostic diagnostic) {
  std::optional<std::size_t> at = find_quoted_key(text.view(), key, TextSpan{0, text.view().size()});
  if (at) diagnostic.range = text_range(text, TextSpan{*at, *at + key.size()});
  return diagnostic;
}

std::string object_field_path(std::uint32_t object_index, std::string_view field) {
  return component_field_path("$.objects[" + std::to_string(object_index) + "]", field);
}

// The path and property are set even when the text has no such field; the range is then left as it
// was, unlike in place_on_object_value.
Diagnostic place_on_object_field(const SceneText& text, std::uint32_t object_index,
                                 std::string_view field, Diagnostic diagnostic) {
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic), object_field_path(object_index, field));
  diagnostic = diagnostic_at_property(std::move(diagnostic), object_index, field);
  if (std::optional<MemberLocation> member = object_member(text, object_index, field))
    diagnostic.range = text_range(text, key_text(*member));
  return diagnostic;
}

void place_on_object_value(const SceneText& text, std::uint32_t object_index,
                           std::string_view field, Diagnostic& diagnostic) {
  if (std::optional<MemberLocation> member = object_member(text, object_index, field)) {
    diagnostic.range = text_range(text, member->value);
    return;
  }
  // Without a value to mark, an older range would point at the wrong text. It is cleared before
  // the call below, which thus gets a diagnostic with no range.
  diagnostic.range.reset();
  drop_replacements_without_range(diagnostic);
}

void push_object_field_error(const std::optional<std::filesystem::path>& file,
                             const SceneText& text, std::uint32_t object_index,
                             std::string_view field, const DiagnosticCode& code,
                             std::string_view message, std::vector<Diagnostic>& diagnostics) {
  // Puts the path in front of the message, as in "$.objects[2].width: " followed by the message.
  std::string full = "$.objects[" + std::to_string(object_index) + "]." + std::string(field) +
                     ": " + std::string(message);
  Diagnostic diagnostic = make_diagnostic(code, std::move(full));
  diagnostic = place_on_object_field(text, object_index, field, std::move(diagnostic));
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

// Recomputes the range of each diagnostic that names both an object and a property; the others are
// left alone. The steps run from coarse to fine, and a later match overwrites an earlier one:
// member, then array element, then event entry.
void attach_object_diagnostic_ranges(const SceneText& text, std::span<Diagnostic> diagnostics) {
  for (Diagnostic& diagnostic : diagnostics) {
    if (!diagnostic.object_index || !diagnostic.property) continue;
    const std::uint32_t index = *diagnostic.object_index;
    std::optional<MemberLocation> member = object_member(text, index, *diagnostic.property);
    if (!member) {
      // A field that isn't in the text, or is written twice, has no place, so an earlier range is
      // removed rather than kept.
      diagnostic.range.reset();
    } else if (diagnostic.code == kUnsupportedTypeCode.code ||
               diagnostic.code == kSchemaFieldCode.code) {
      // These two codes mark the value; the branch below marks the key for all other codes.
      diagnostic.range = text_range(text, member->value);
    } else {
      diagnostic.range = text_range(text, key_text(*member));
    }
    // An event entry is placed at its key, by the rule below.
    if (member && diagnostic.path && *diagnostic.property != "events") {
      if (std::optional<SourceRange> element =
              member_element_range(text, index, *diagnostic.property, *member, *diagnostic.path))
        diagnostic.range = element;
    }
    if (diagnostic.path) {
      // Runs even without a member place: events are found by text search, so an entry can be
      // placed although the object's "events" key is written twice.
      if (std::optional<SourceRange> entry = event_entry_key_range(text, index, *diagnostic.path))
        diagnostic.range = entry;
    }
  }
}

}  // namespace kav
