/*
 * Writes diagnostics as JSON in two forms that hold the same members and values. One builds an
 * nlohmann value tree for embedding in a larger report, where keys come out sorted; the other
 * streams through a JsonWriter in the order of the calls. The pretty list functions use the
 * streamed form. A field added to one form must be added to the other as well, or the two stop
 * agreeing.
 */
#include "compiler/diagnostics/diagnostics.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

// An absent text becomes null while an empty one stays "", so readers can tell the two apart.
nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json position_value(const SourcePosition& position) {
  nlohmann::json value = nlohmann::json::object();
  value["line"] = position.line;
  value["character"] = position.character;
  return value;
}

nlohmann::json range_value(const SourceRange& range) {
  nlohmann::json value = nlohmann::json::object();
  value["start"] = position_value(range.start);
  value["end"] = position_value(range.end);
  return value;
}

// Absent parts are written as null, so a related place has the same four keys whatever it knows.
nlohmann::json related_value(const RelatedPlace& place) {
  nlohmann::json value = nlohmann::json::object();
  value["message"] = place.message;
  value["file"] = optional_text(place.file);
  value["path"] = optional_text(place.path);
  value["range"] = place.range ? range_value(*place.range) : nlohmann::json(nullptr);
  return value;
}

nlohmann::json suggestion_value(const Suggestion& suggestion) {
  nlohmann::json value = nlohmann::json::object();
  value["title"] = suggestion.title;
  value["replacement"] = optional_text(suggestion.replacement);
  return value;
}

// The streamed counterpart of optional_text: a key already written must get a value, so absence is
// written as null and not skipped.
void write_optional_text(JsonWriter& writer, const std::optional<std::string>& text) {
  if (text) {
    writer.value(*text);
  } else {
    writer.null();
  }
}

void write_position(JsonWriter& writer, const SourcePosition& position) {
  writer.begin_object();
  writer.key("line").value(position.line);
  writer.key("character").value(position.character);
  writer.end_object();
}

// Takes the optional itself, unlike range_value, so the null case is handled here for both of its
// callers.
void write_range(JsonWriter& writer, const std::optional<SourceRange>& range) {
  if (!range) {
    writer.null();
    return;
  }
  writer.begin_object();
  writer.key("start");
  write_position(writer, range->start);
  writer.key("end");
  write_position(writer, range->end);
  writer.end_object();
}

// Shared by the two public list functions, which differ just in how get reaches an element. It is
// called twice per index, once to measure and once to write, and must give the same diagnostic
// both times.
template <typename Get>
std::string pretty_list(std::size_t count, Get get) {
  // A long list (a scene with thousands of findings) is measured first and its text grown
  // once: a text that doubles as it is written holds half as much again while it moves.
  std::size_t length = std::string_view("[\n]\n").size();
  // Each element is written alone inside an array that is left open, so it has the line breaks and
  // indentation it will have in the final list. Its text is dropped after measuring.
  for (std::size_t i = 0; i < count; ++i) {
    JsonWriter one(JsonStyle::Pretty);
    one.begin_array();
    write_diagnostic_json(one, get(i));
    length += one.text().size() + (i > 0 ? 1 : 0) - 1;  // a comma before it, and no bracket
  }
  JsonWriter writer(JsonStyle::Pretty);
  // Reserves for the whole text. An empty list reserves 4 bytes and is written as "[]".
  writer.reserve(length);
  writer.begin_array();
  for (std::size_t i = 0; i < count; ++i) write_diagnostic_json(writer, get(i));
  writer.end_array();
  return writer.take();
}

}  // namespace

nlohmann::json suggestions_to_json_value(std::span<const Suggestion> suggestions) {
  nlohmann::json list = nlohmann::json::array();
  for (const Suggestion& suggestion : suggestions) list.push_back(suggestion_value(suggestion));
  return list;
}

// The order of these assignments does not show in the output, because nlohmann's default object
// sorts its keys.
nlohmann::json diagnostic_to_json_value(const Diagnostic& d) {
  nlohmann::json value = nlohmann::json::object();
  value["code"] = d.code;
  value["message"] = d.message;
  value["severity"] = std::string(severity_text(d.severity));
  value["file"] = optional_text(d.file);
  value["screen"] = optional_text(d.screen);
  value["path"] = optional_text(d.path);
  // Both branches are wrapped as JSON so that the conditional has one type; object 0 gives the
  // number 0, not null.
  value["objectIndex"] = d.object_index ? nlohmann::json(*d.object_index) : nlohmann::json(nullptr);
  value["property"] = optional_text(d.property);
  value["range"] = d.range ? range_value(*d.range) : nlohmann::json(nullptr);
  value["suggestions"] = suggestions_to_json_value(d.suggestions);
  // Unlike the optional fields above, this key is left out when there is nothing to list, so a
  // plain finding keeps its ten keys.
  if (!d.related.empty()) {
    nlohmann::json related = nlohmann::json::array();
    for (const RelatedPlace& place : d.related) related.push_back(related_value(place));
    value["related"] = std::move(related);
  }
  return value;
}

// Writes one complete object, so the writer must stand where a value may come: in an array, after
// a key or at the start. The order of the calls is the order of the keys in the output.
void write_diagnostic_json(JsonWriter& writer, const Diagnostic& d) {
  writer.begin_object();
  writer.key("code").value(d.code);
  writer.key("message").value(d.message);
  writer.key("severity").value(severity_text(d.severity));
  writer.key("file");
  write_optional_text(writer, d.file);
  writer.key("screen");
  write_optional_text(writer, d.screen);
  writer.key("path");
  write_optional_text(writer, d.path);
  writer.key("objectIndex");
  if (d.object_index) {
    writer.value(*d.object_index);
  } else {
    writer.null();
  }
  writer.key("property");
  write_optional_text(writer, d.property);
  writer.key("range");
  write_range(writer, d.range);
  writer.key("suggestions").begin_array();
  for (const Suggestion& suggestion : d.suggestions) {
    writer.begin_object();
    writer.key("title").value(suggestion.title);
    writer.key("replacement");
    write_optional_text(writer, suggestion.replacement);
    writer.end_object();
  }
  writer.end_array();
  // The same rule as in the value tree: no key at all for an empty list.
  if (!d.related.empty()) {
    writer.key("related").begin_array();
    for (const RelatedPlace& place : d.related) {
      writer.begin_object();
      writer.key("message").value(place.message);
      writer.key("file");
      write_optional_text(writer, place.file);
      writer.key("path");
      write_optional_text(writer, place.path);
      writer.key("range");
      write_range(writer, place.range);
      writer.end_object();
    }
    writer.end_array();
  }
  writer.end_object();
}

nlohmann::json diagnostics_to_json_value(std::span<const Diagnostic> diagnostics) {
  nlohmann::json list = nlohmann::json::array();
  for (const Diagnostic& d : diagnostics) list.push_back(diagnostic_to_json_value(d));
  return list;
}

std::string diagnostics_to_pretty_json(std::span<const Diagnostic> diagnostics) {
  return pretty_list(diagnostics.size(),
                     [&](std::size_t i) -> const Diagnostic& { return diagnostics[i]; });
}

// For callers that hold pointers to findings kept elsewhere. No pointer may be null, since each
// one is dereferenced.
std::string diagnostics_to_pretty_json(std::span<const Diagnostic* const> diagnostics) {
  return pretty_list(diagnostics.size(),
                     [&](std::size_t i) -> const Diagnostic& { return *diagnostics[i]; });
}

}  // namespace kav
