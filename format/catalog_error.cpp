/*
 * Turns a CatalogError into text in two forms, both by visiting the alternative held in its detail
 * variant. message() builds a plain line such as "unknown field: a.b", while developer_form()
 * spells out the kind of error and passes the texts through debug_quoted(), so a newline or quote
 * inside a name stays visible as an escape. fmt_catalog_error() returns the plain form.
 */
#include <cstdio>
#include <type_traits>

#include "format/catalog.h"

namespace kav {
namespace {

/// A text in the developer form: double quotes, with quotes, backslashes and
/// control characters escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Plain char may be signed, and then a byte from 0x80 up would compare as less than 0x20. The
    // unsigned copy keeps UTF-8 bytes out of the escape branch, so they are appended unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", byte);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string CatalogError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Yaml>) {
          return "format yaml is invalid: " + e.message;
        } else if constexpr (std::is_same_v<E, UnknownStructure>) {
          return "unknown structure: " + e.name;
        } else if constexpr (std::is_same_v<E, UnknownField>) {
          return "unknown field: " + e.structure + "." + e.field;
        } else if constexpr (std::is_same_v<E, UnknownEnum>) {
          return "unknown enum: " + e.name;
        } else {
          // This branch takes whatever the tests above left over, so a further alternative without
          // enum_name and value fails to compile here until it gets a branch of its own.
          return "unknown enum value: " + e.enum_name + "." + e.value;
        }
      },
      detail);
}

std::string CatalogError::developer_form() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Yaml>) {
          return "Yaml(" + debug_quoted(e.message) + ")";
        } else if constexpr (std::is_same_v<E, UnknownStructure>) {
          return "UnknownStructure(" + debug_quoted(e.name) + ")";
        } else if constexpr (std::is_same_v<E, UnknownField>) {
          return "UnknownField { structure: " + debug_quoted(e.structure) +
                 ", field: " + debug_quoted(e.field) + " }";
        } else if constexpr (std::is_same_v<E, UnknownEnum>) {
          return "UnknownEnum(" + debug_quoted(e.name) + ")";
        } else {
          return "UnknownEnumValue { enum_name: " + debug_quoted(e.enum_name) +
                 ", value: " + debug_quoted(e.value) + " }";
        }
      },
      detail);
}

std::string fmt_catalog_error(const CatalogError& error) { return error.message(); }

}  // namespace kav
