/*
 * Turns error values into developer-form text and finds the causes behind wrapped errors.
 * Developer forms are built from the inside out: leaf values are escaped by debug_text or
 * debug_path, then debug_tuple or debug_record joins the finished strings as they are. KmdError
 * picks its text by the alternative it holds and hands wrapped errors to their own message() or
 * developer_form(). Causes go down the same nesting, from KmdError through the binary error to the
 * catalog error. No state is kept between calls.
 */
#include "compiler/diagnostics/error_kinds.h"

#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// The names of the I/O error kinds as the developer form prints them.
std::string_view io_kind_name(const Error& error) {
  // A nonzero os_error decides the name alone, and error.kind is then not consulted.
  if (error.os_error != 0) {
    switch (error.os_error) {
      case ENOENT: return "NotFound";
      case EACCES:
      case EPERM: return "PermissionDenied";
      case EEXIST: return "AlreadyExists";
      case EISDIR: return "IsADirectory";
      case ENOTDIR: return "NotADirectory";
      case ENOTEMPTY: return "DirectoryNotEmpty";
      case EINVAL: return "InvalidInput";
      case ENOSPC: return "StorageFull";
      case EROFS: return "ReadOnlyFilesystem";
      case EINTR: return "Interrupted";
      case EPIPE: return "BrokenPipe";
      case ENAMETOOLONG: return "InvalidFilename";
      default: return "Uncategorized";
    }
  }
  switch (error.kind) {
    case ErrorKind::NotFound: return "NotFound";
    case ErrorKind::InvalidInput:
    // Two kinds share this name, so the developer form does not tell them apart.
    case ErrorKind::OutOfRange: return "InvalidInput";
    case ErrorKind::InvalidData: return "InvalidData";
    case ErrorKind::Unsupported: return "Unsupported";
    case ErrorKind::Io:
    // The enumerators are listed without a default label, so compiler switch warnings can point
    // out a kind that has no case here.
    case ErrorKind::Internal: break;
  }
  return "Other";
}

std::string hex_byte(unsigned char byte) {
  // Five bytes hold a backslash, an x, two hex digits and the terminator; an unsigned char never
  // needs a third digit.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

std::string debug_text(std::string_view text) { return quote_name(text); }

std::string debug_path(const std::filesystem::path& path) {
  std::string out = "\"";
  std::string_view rest = path.native();
  while (!rest.empty()) {
    // Each round copies one valid run, then the bad bytes after it, and searches again behind
    // them.
    const auto bad = find_utf8_error(rest);
    const std::size_t valid = bad ? bad->valid_up_to : rest.size();
    if (valid > 0) {
      // quote_name adds its own quotes, which the loop strips so that all runs share the one outer
      // pair.
      const std::string quoted = quote_name(rest.substr(0, valid));
      // Paths also escape the single quote, as characters do.
      for (const char c : std::string_view(quoted).substr(1, quoted.size() - 2)) {
        if (c == '\'') out += '\\';
        out += c;
      }
    }
    if (!bad) break;
    // Without an error length, everything left after the valid run counts as bad.
    const std::size_t invalid = bad->error_length.value_or(rest.size() - valid);
    for (std::size_t i = 0; i < invalid; ++i) {
      out += hex_byte(static_cast<unsigned char>(rest[valid + i]));
    }
    rest.remove_prefix(valid + invalid);
  }
  out += '"';
  return out;
}

// Fields are joined without escaping, so a text must pass through debug_text before it gets here.
std::string debug_tuple(std::string_view name, std::initializer_list<std::string> fields) {
  std::string out(name);
  if (fields.size() == 0) return out;
  out += '(';
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += ", ";
    first = false;
    out += field;
  }
  out += ')';
  return out;
}

std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields) {
  std::string out(name);
  if (fields.size() == 0) return out;
  out += " { ";
  bool first = true;
  for (const DebugField& field : fields) {
    if (!first) out += ", ";
    first = false;
    out += field.name;
    out += ": ";
    out += field.value;
  }
  out += " }";
  return out;
}

std::string debug_io_error(const Error& error) {
  const std::string kind(io_kind_name(error));
  // io_kind_name makes the same test, so an Os record carries an errno name and a Custom record a
  // name taken from error.kind.
  if (error.os_error == 0) {
    return debug_record("Custom", {{"kind", kind}, {"error", debug_text(error.message)}});
  }
  // The system's own text, without the " (os error N)" that messages add.
  std::string text = os_error_text(error.os_error);
  // For code 2 the suffix is " (os error 2)", 13 characters, and it is cut only when the text
  // really ends with it.
  const std::string suffix = " (os error " + std::to_string(error.os_error) + ")";
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  return debug_record("Os", {{"code", std::to_string(error.os_error)},
                             {"kind", kind},
                             {"message", debug_text(text)}});
}

std::string debug_reader_error(std::string_view description,
                               std::optional<std::pair<std::uint64_t, std::uint64_t>> place) {
  std::string out = "Error(" + debug_text(description);
  if (place) {
    out += ", line: " + std::to_string(place->first);
    out += ", column: " + std::to_string(place->second);
  }
  return out + ")";
}

std::string debug_json_error(const JsonError& error) {
  return debug_reader_error(error.description, std::pair{error.line, error.column});
}

std::vector<std::string> catalog_error_causes(const CatalogError& error) {
  if (const auto* yaml = std::get_if<CatalogError::Yaml>(&error.detail)) return {yaml->message};
  return {};
}

std::vector<std::string> binary_error_causes(const BinaryError& error) {
  // Format is transparent: the catalog error's causes are its own.
  if (const auto* format = std::get_if<BinaryError::Format>(&error.detail)) {
    return catalog_error_causes(format->error);
  }
  return {};
}

std::string VideoError::message() const {
  return "video " + display_path(path) + ": " + reason;
}

std::string VideoError::developer_form() const {
  return debug_record("VideoError", {{"path", debug_path(path)}, {"reason", debug_text(reason)}});
}

std::string KmdError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // Invalid is the one alternative without an error member; any other type lands in the else
        // branch and must have one to compile.
        if constexpr (std::is_same_v<E, Invalid>) {
          return e.text;
        } else {
          return e.error.message();
        }
      },
      detail);
}

std::string KmdError::developer_form() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Format>) {
          return debug_tuple("Format", {e.error.developer_form()});
        } else if constexpr (std::is_same_v<E, Binary>) {
          return debug_tuple("Binary", {e.error.developer_form()});
        } else {
          return debug_tuple("Invalid", {debug_text(e.text)});
        }
      },
      detail);
}

// Skips the wrapped error's message, which message() already shows, and returns only what lies
// beneath it.
std::vector<std::string> KmdError::causes() const {
  if (const auto* format = std::get_if<Format>(&detail)) return catalog_error_causes(format->error);
  if (const auto* binary = std::get_if<Binary>(&detail)) return binary_error_causes(binary->error);
  return {};
}

}  // namespace kav
