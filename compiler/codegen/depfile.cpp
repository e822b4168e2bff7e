// The make-style dependency file: one rule, "<target>: <deps>\n", every path
// in forward-slash form with the characters Make and Ninja treat specially
// escaped. A path that no rule can hold (a line break, a Windows device
// name) refuses the whole file before anything is written.

#include <algorithm>
#include <cstdio>

#include "compiler/codegen/codegen.h"
#include "compiler/codegen/scene_headers.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// The path as a quoted string for the refusal message.
std::string depfile_quoted_path(std::string_view path) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < path.size();) {
    const DecodedScalar d = decode_utf8(path, pos);
    pos += d.length;
    switch (d.scalar) {
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (d.scalar < 0x20 || d.scalar == 0x7F || (d.scalar >= 0x80 && d.scalar < 0xA0)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(d.scalar));
          out += buffer;
        } else {
          append_utf8(out, d.scalar);
        }
    }
  }
  return out + "\"";
}

Error depfile_refusal(std::string_view path, std::string_view reason) {
  return Error{ErrorKind::InvalidInput,
               "cannot represent path " + depfile_quoted_path(path) + " in a depfile: " + std::string(reason), 0};
}

bool is_depfile_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Result<std::string> normalize_generated_path(std::string_view path, bool windows_forms) {
  if (path.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
    return std::unexpected(depfile_refusal(path, "NUL and line breaks are not supported"));
  }
  std::string p(path);
  if (windows_forms) {
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 4 && p.starts_with("//?/")) {
      if (p.size() >= 8 && p.compare(4, 4, "UNC/") == 0) {
        const std::string rest = p.substr(8);
        const std::size_t server_end = rest.find('/');
        const std::size_t share_end =
            server_end == std::string::npos ? std::string::npos : rest.find('/', server_end + 1);
        const bool server_ok = server_end != std::string::npos && server_end > 0;
        const std::size_t share_length =
            !server_ok ? 0 : (share_end == std::string::npos ? rest.size() : share_end) - server_end - 1;
        if (!server_ok || share_length == 0) {
          return std::unexpected(depfile_refusal(path, "UNC paths need a server and share"));
        }
        return normalize_generated_path("//" + rest, false);
      }
      if (p.size() >= 7 && is_depfile_ascii_letter(p[4]) && p[5] == ':' && p[6] == '/') {
        p.erase(0, 4);
      } else {
        return std::unexpected(depfile_refusal(path, "unsupported Windows device namespace"));
      }
    } else if (p.size() >= 4 && p.starts_with("//./")) {
      return std::unexpected(depfile_refusal(path, "unsupported Windows device namespace"));
    }
  }
  std::string out;
  out.reserve(p.size());
  for (char c : p) {
    if (c == ' ' || c == '\t' || c == '#') {
      out += '\\';
      out += c;
    } else if (c == '$') {
      out += "$$";
    } else {
      out += c;
    }
  }
  return out;
}

Result<std::vector<std::string>> normalize_dependency_paths(std::span<const std::string> paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    Result<std::string> normalized = normalize_generated_path(path, true);
    if (!normalized) return std::unexpected(normalized.error());
    out.push_back(std::move(*normalized));
  }
  return out;
}

Result<std::string> depfile_text(const std::filesystem::path& target, std::span<const std::string> dependencies) {
  // Named as given, never made absolute or canonical: make matches a dependency file's target
  // against its own rule's target by its text, and a rule says "out/app.kavb" as the command
  // line did. A compiler's own dependency files name their object files the same way.
  Result<std::string> rule = normalize_generated_path(utf8_lossy(target.string()), true);
  if (!rule) return std::unexpected(rule.error());
  Result<std::vector<std::string>> normalized = normalize_dependency_paths(dependencies);
  if (!normalized) return std::unexpected(normalized.error());
  std::vector<std::string> deps = std::move(*normalized);
  std::sort(deps.begin(), deps.end());
  deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
  std::string text = std::move(*rule) + ": ";
  for (std::size_t i = 0; i < deps.size(); ++i) {
    if (i > 0) text += ' ';
    text += deps[i];
  }
  text += '\n';
  return text;
}

}  // namespace kav
