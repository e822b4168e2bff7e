#include "compiler/project/scene_ranges.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/text.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

bool is_scanner_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::size_t skip_space(std::string_view text, std::size_t pos, std::size_t limit) {
  while (pos < limit && is_scanner_space(text[pos])) ++pos;
  return pos;
}

// Walks the array whose "[" is at `open` to element `index`: the elements are
// separated by "," with white space around; anything else ends the walk.
std::optional<TextSpan> array_element_span(std::string_view text, std::size_t open,
                                           std::uint64_t index) {
  std::size_t pos = open + 1;
  for (std::uint64_t k = 0;; ++k) {
    pos = skip_space(text, pos, text.size());
    std::optional<TextSpan> element = value_span_at(text, pos, text.size());
    if (!element) return std::nullopt;
    if (k == index) return element;
    pos = skip_space(text, element->end, text.size());
    if (pos >= text.size() || text[pos] != ',') return std::nullopt;
    ++pos;
  }
}

std::optional<std::uint64_t> decimal_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto value = parse_int<std::uint64_t>(text);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<MemberLocation> object_member(std::string_view text, std::uint32_t object_index,
                                            std::string_view field) {
  std::optional<TextSpan> object = object_source_span(text, object_index);
  if (!object) return std::nullopt;
  return member_spans(text, field, *object);
}

TextSpan key_text(const MemberLocation& member) {
  return TextSpan{member.key.start + 1, member.key.end - 1};
}

// The key of an event entry: for a path "...events[k].key", the quoted key
// inside entry k of the object's `events` array.
std::optional<SourceRange> event_entry_key_range(std::string_view text, std::uint32_t object_index,
                                                 std::string_view path) {
  constexpr std::string_view kMarker = ".events[";
  const std::size_t marker = path.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t index_start = marker + kMarker.size();
  const std::size_t close = path.find("].", index_start);
  if (close == std::string_view::npos) return std::nullopt;
  std::optional<std::uint64_t> entry = decimal_digits(path.substr(index_start, close - index_start));
  if (!entry) return std::nullopt;
  const std::string_view key = path.substr(close + 2);

  std::optional<TextSpan> object = object_source_span(text, object_index);
  if (!object) return std::nullopt;
  std::optional<std::size_t> events = find_quoted_key(text, "events", *object);
  if (!events) return std::nullopt;
  const std::size_t open = text.substr(0, object->end).find('[', *events);
  if (open == std::string_view::npos) return std::nullopt;
  std::optional<TextSpan> element = array_element_span(text, open, *entry);
  if (!element) return std::nullopt;
  std::optional<std::size_t> found = find_quoted_key(text, key, *element);
  if (!found) return std::nullopt;
  return text_range(text, TextSpan{*found, *found + key.size()});
}

}  // namespace

SourcePosition text_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  const auto lines = std::count(before.begin(), before.end(), '\n');
  return SourcePosition{static_cast<std::uint32_t>(lines),
                        static_cast<std::uint32_t>(count_scalars(before.substr(column_start)))};
}

SourceRange text_range(std::string_view text, TextSpan span) {
  return SourceRange{text_position(text, span.start), text_position(text, span.end)};
}

std::optional<TextSpan> value_span_at(std::string_view text, std::size_t start, std::size_t limit) {
  limit = std::min(limit, text.size());
  if (start >= limit) return std::nullopt;
  const char first = text[start];
  if (first == '"') {
    for (std::size_t pos = start + 1; pos < limit; ++pos) {
      if (text[pos] == '\\') {
        ++pos;
      } else if (text[pos] == '"') {
        return TextSpan{start, pos + 1};
      }
    }
    return std::nullopt;
  }
  if (first == '{' || first == '[') {
    const char close = first == '{' ? '}' : ']';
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
        if (--depth == 0) return TextSpan{start, pos + 1};
      }
    }
    return std::nullopt;
  }
  std::size_t pos = start;
  while (pos < limit && !is_scanner_space(text[pos]) && text[pos] != ',' && text[pos] != ']' &&
         text[pos] != '}')
    ++pos;
  if (pos == start) return std::nullopt;
  return TextSpan{start, pos};
}

std::optional<MemberLocation> member_spans(std::string_view text, std::string_view key,
                                           TextSpan object) {
  const std::size_t end = std::min(object.end, text.size());
  if (object.start >= end || end - object.start < 2 || text[object.start] != '{')
    return std::nullopt;
  std::optional<MemberLocation> found;
  std::size_t pos = object.start + 1;
  for (;;) {
    pos = skip_space(text, pos, end);
    if (pos >= end) return std::nullopt;
    if (text[pos] == '}') return found;
    if (text[pos] != '"') return std::nullopt;
    std::optional<TextSpan> key_span = value_span_at(text, pos, end);
    if (!key_span) return std::nullopt;
    auto decoded = parse_json(text.substr(key_span->start, key_span->end - key_span->start));
    if (!decoded || !decoded->is_string()) return std::nullopt;
    pos = skip_space(text, key_span->end, end);
    if (pos >= end || text[pos] != ':') return std::nullopt;
    pos = skip_space(text, pos + 1, end);
    std::optional<TextSpan> value_span = value_span_at(text, pos, end);
    if (!value_span) return std::nullopt;
    if (decoded->get_ref<const std::string&>() == key) {
      if (found) return std::nullopt;  // a duplicated key has no single place
      found = MemberLocation{*key_span, *value_span};
    }
    pos = skip_space(text, value_span->end, end);
    if (pos >= end) return std::nullopt;
    if (text[pos] == '}') return found;
    if (text[pos] != ',') return std::nullopt;
    ++pos;
  }
}

std::optional<TextSpan> object_source_span(std::string_view text, std::size_t index) {
  const std::size_t root = text.find('{');
  if (root == std::string_view::npos) return std::nullopt;
  std::optional<MemberLocation> objects = member_spans(text, "objects", TextSpan{root, text.size()});
  if (!objects || text[objects->value.start] != '[') return std::nullopt;
  return array_element_span(text, objects->value.start, index);
}

std::optional<std::size_t> find_quoted_key(std::string_view text, std::string_view key,
                                           TextSpan span) {
  const std::size_t end = std::min(span.end, text.size());
  if (span.start >= end) return std::nullopt;
  const std::string needle = "\"" + std::string(key) + "\"";
  const std::size_t at = text.substr(0, end).find(needle, span.start);
  if (at == std::string_view::npos) return std::nullopt;
  return at + 1;
}

std::optional<SourceRange> json_path_text_range(std::string_view text,
                                                std::span<const std::string> segments,
                                                bool prefer_value) {
  const std::string_view rest = trim_start_white_space(text);
  if (rest.empty()) return std::nullopt;
  TextSpan current{text.size() - rest.size(), text.size()};
  TextSpan last_key{};
  bool ends_on_member = false;
  for (const std::string& segment : segments) {
    const char first = text[current.start];
    if (first == '{') {
      std::optional<MemberLocation> member = member_spans(text, segment, current);
      if (!member) return std::nullopt;
      current = member->value;
      last_key = key_text(*member);
      ends_on_member = true;
    } else if (first == '[') {
      if (segment.empty() || segment.front() == '-') return std::nullopt;
      const std::string_view digits =
          segment.front() == '+' ? std::string_view(segment).substr(1) : std::string_view(segment);
      std::optional<std::uint64_t> index = decimal_digits(digits);
      if (!index) return std::nullopt;
      std::optional<TextSpan> element = array_element_span(text, current.start, *index);
      if (!element) return std::nullopt;
      current = *element;
      ends_on_member = false;
    } else {
      return std::nullopt;
    }
  }
  if (ends_on_member && !prefer_value) return text_range(text, last_key);
  return text_range(text, current);
}

Diagnostic place_on_root_key(std::string_view text, std::string_view key, Diagnostic diagnostic) {
  std::optional<std::size_t> at = find_quoted_key(text, key, TextSpan{0, text.size()});
  if (at) diagnostic.range = text_range(text, TextSpan{*at, *at + key.size()});
  return diagnostic;
}

std::string object_field_path(std::uint32_t object_index, std::string_view field) {
  return component_field_path("$.objects[" + std::to_string(object_index) + "]", field);
}

Diagnostic place_on_object_field(std::string_view text, std::uint32_t object_index,
                                 std::string_view field, Diagnostic diagnostic) {
  diagnostic = diagnostic_with_path_owned(std::move(diagnostic), object_field_path(object_index, field));
  diagnostic = diagnostic_at_property(std::move(diagnostic), object_index, field);
  if (std::optional<MemberLocation> member = object_member(text, object_index, field))
    diagnostic.range = text_range(text, key_text(*member));
  return diagnostic;
}

void place_on_object_value(std::string_view text, std::uint32_t object_index,
                           std::string_view field, Diagnostic& diagnostic) {
  if (std::optional<MemberLocation> member = object_member(text, object_index, field)) {
    diagnostic.range = text_range(text, member->value);
    return;
  }
  diagnostic.range.reset();
  drop_replacements_without_range(diagnostic);
}

void push_object_field_error(const std::optional<std::filesystem::path>& file,
                             std::string_view text, std::uint32_t object_index,
                             std::string_view field, std::string_view code,
                             std::string_view message, std::vector<Diagnostic>& diagnostics) {
  std::string full = "$.objects[" + std::to_string(object_index) + "]." + std::string(field) +
                     ": " + std::string(message);
  Diagnostic diagnostic = diagnostic_error_owned(code, std::move(full));
  diagnostic = place_on_object_field(text, object_index, field, std::move(diagnostic));
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

void attach_object_diagnostic_ranges(std::string_view text, std::span<Diagnostic> diagnostics) {
  for (Diagnostic& diagnostic : diagnostics) {
    if (!diagnostic.object_index || !diagnostic.property) continue;
    const std::uint32_t index = *diagnostic.object_index;
    std::optional<MemberLocation> member = object_member(text, index, *diagnostic.property);
    if (!member) {
      diagnostic.range.reset();
    } else if (diagnostic.code == "KAVC-RS-UNSUPPORTED-TYPE" ||
               diagnostic.code == "KAVC-RS-SCHEMA-FIELD") {
      diagnostic.range = text_range(text, member->value);
    } else {
      diagnostic.range = text_range(text, key_text(*member));
    }
    if (diagnostic.path) {
      if (std::optional<SourceRange> entry = event_entry_key_range(text, index, *diagnostic.path))
        diagnostic.range = entry;
    }
  }
}

}  // namespace kav
