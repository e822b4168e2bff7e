#include "compiler/diagnostics/diagnostics.h"

#include <algorithm>
#include <utility>

namespace kav {
namespace {

Diagnostic make(std::string_view code, std::string message, Severity severity) {
  Diagnostic diagnostic;
  diagnostic.code = std::string(code);
  diagnostic.message = std::move(message);
  diagnostic.severity = severity;
  return diagnostic;
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is
// not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Shows a path's bytes as text, each invalid UTF-8 byte run replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const std::size_t length = utf8_sequence_length(rest);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      rest.remove_prefix(1);
      continue;
    }
    out.append(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string_view severity_text(Severity severity) {
  switch (severity) {
    case Severity::Warning: return "warning";
    case Severity::Information: return "information";
    case Severity::Hint: return "hint";
    case Severity::Error: break;
  }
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

Diagnostic diagnostic_with_suggestion(Diagnostic diagnostic, Suggestion suggestion) {
  diagnostic.suggestions.push_back(std::move(suggestion));
  return diagnostic;
}

Diagnostic diagnostic_with_file(Diagnostic diagnostic,
                                const std::optional<std::filesystem::path>& file) {
  if (file) diagnostic.file = display_path(*file);
  return diagnostic;
}

Suggestion suggestion_hint(std::string_view title) {
  return Suggestion{std::string(title), std::nullopt};
}

Suggestion suggestion_replace(std::string_view title, std::string_view replacement) {
  return Suggestion{std::string(title), std::string(replacement)};
}

bool diagnostic_list_contains(std::span<const Diagnostic> list, const Diagnostic& diagnostic) {
  return std::find(list.begin(), list.end(), diagnostic) != list.end();
}

}  // namespace kav
