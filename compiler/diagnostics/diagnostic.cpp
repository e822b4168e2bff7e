#include "compiler/diagnostics/diagnostics.h"

#include <algorithm>
#include <utility>

#include "compiler/support/path.h"

namespace kav {
namespace {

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

}  // namespace kav
