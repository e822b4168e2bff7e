#include "compiler/diagnostics/diagnostics.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json position_value(const SourcePosition& position) {
  nlohmann::json value = nlohmann::json::object();
  value["line"] = position.line;
  value["character"] = position.character;
  return value;
}

nlohmann::json suggestion_value(const Suggestion& suggestion) {
  nlohmann::json value = nlohmann::json::object();
  value["title"] = suggestion.title;
  value["replacement"] = optional_text(suggestion.replacement);
  return value;
}

// The streamed form: members in declared order, written as the text goes.
class PrettyWriter {
 public:
  explicit PrettyWriter(std::string& out) : out_(out) {}

  void diagnostic(const Diagnostic& d, int depth) {
    out_ += '{';
    first_ = true;
    key("code", depth + 1);
    string(d.code);
    key("message", depth + 1);
    string(d.message);
    key("severity", depth + 1);
    string(severity_text(d.severity));
    key("file", depth + 1);
    optional_string(d.file);
    key("screen", depth + 1);
    optional_string(d.screen);
    key("path", depth + 1);
    optional_string(d.path);
    key("objectIndex", depth + 1);
    if (d.object_index) {
      number(*d.object_index);
    } else {
      out_ += "null";
    }
    key("property", depth + 1);
    optional_string(d.property);
    key("range", depth + 1);
    if (d.range) {
      range(*d.range, depth + 1);
    } else {
      out_ += "null";
    }
    key("suggestions", depth + 1);
    suggestions(d.suggestions, depth + 1);
    close('}', depth);
  }

 private:
  void indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

  // Starts a member: separator, new line, indentation, key and ": ".
  void key(std::string_view name, int depth) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    indent(depth);
    string(name);
    out_ += ": ";
  }

  void close(char bracket, int depth) {
    out_ += '\n';
    indent(depth);
    out_ += bracket;
    first_ = false;
  }

  void position(const SourcePosition& p, int depth) {
    out_ += '{';
    first_ = true;
    key("line", depth + 1);
    number(p.line);
    key("character", depth + 1);
    number(p.character);
    close('}', depth);
  }

  void range(const SourceRange& r, int depth) {
    out_ += '{';
    first_ = true;
    key("start", depth + 1);
    position(r.start, depth + 1);
    key("end", depth + 1);
    position(r.end, depth + 1);
    close('}', depth);
  }

  void suggestions(const std::vector<Suggestion>& list, int depth) {
    if (list.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      out_ += i == 0 ? "\n" : ",\n";
      indent(depth + 1);
      out_ += '{';
      first_ = true;
      key("title", depth + 2);
      string(list[i].title);
      key("replacement", depth + 2);
      optional_string(list[i].replacement);
      close('}', depth + 1);
    }
    close(']', depth);
  }

  void number(std::uint32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }

  void optional_string(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      out_ += "null";
    }
  }

  void string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '"': out_ += "\\\""; continue;
        case '\\': out_ += "\\\\"; continue;
        case '\b': out_ += "\\b"; continue;
        case '\f': out_ += "\\f"; continue;
        case '\n': out_ += "\\n"; continue;
        case '\r': out_ += "\\r"; continue;
        case '\t': out_ += "\\t"; continue;
        default: break;
      }
      if (byte < 0x20) {
        out_ += "\\u00";
        out_ += kHex[byte >> 4];
        out_ += kHex[byte & 0xF];
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }

  std::string& out_;
  bool first_ = true;
};

template <typename Get>
std::string pretty_list(std::size_t count, Get get) {
  if (count == 0) return "[]";
  std::string out = "[";
  PrettyWriter writer(out);
  for (std::size_t i = 0; i < count; ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    writer.diagnostic(get(i), 1);
  }
  out += "\n]";
  return out;
}

}  // namespace

nlohmann::json suggestions_to_json_value(std::span<const Suggestion> suggestions) {
  nlohmann::json list = nlohmann::json::array();
  for (const Suggestion& suggestion : suggestions) list.push_back(suggestion_value(suggestion));
  return list;
}

nlohmann::json diagnostic_to_json_value(const Diagnostic& d) {
  nlohmann::json value = nlohmann::json::object();
  value["code"] = d.code;
  value["message"] = d.message;
  value["severity"] = std::string(severity_text(d.severity));
  value["file"] = optional_text(d.file);
  value["screen"] = optional_text(d.screen);
  value["path"] = optional_text(d.path);
  value["objectIndex"] = d.object_index ? nlohmann::json(*d.object_index) : nlohmann::json(nullptr);
  value["property"] = optional_text(d.property);
  if (d.range) {
    nlohmann::json range = nlohmann::json::object();
    range["start"] = position_value(d.range->start);
    range["end"] = position_value(d.range->end);
    value["range"] = std::move(range);
  } else {
    value["range"] = nullptr;
  }
  value["suggestions"] = suggestions_to_json_value(d.suggestions);
  return value;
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

std::string diagnostics_to_pretty_json(std::span<const Diagnostic* const> diagnostics) {
  return pretty_list(diagnostics.size(),
                     [&](std::size_t i) -> const Diagnostic& { return *diagnostics[i]; });
}

}  // namespace kav
