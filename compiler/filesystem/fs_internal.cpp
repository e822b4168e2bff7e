#include "compiler/filesystem/fs_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <zlib.h>

namespace kav::fs_detail {

Error os_error(int errnum) {
  ErrorKind kind = ErrorKind::Io;
  if (errnum == ENOENT) kind = ErrorKind::NotFound;
  if (errnum == EINVAL) kind = ErrorKind::InvalidInput;
  std::string message = std::generic_category().message(errnum);
  message += " (os error " + std::to_string(errnum) + ")";
  return Error{kind, std::move(message), errnum};
}

Error io_error(ErrorKind kind, std::string message) {
  return Error{kind, std::move(message), 0};
}

std::string path_key(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::vector<std::string_view> components;
  const bool rooted = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t stop = text.find('/', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string_view component(text.data() + start, stop - start);
    start = stop + 1;
    // Only a leading "." of a relative path is a component of its own.
    const bool keep_dot = first && !rooted && component == ".";
    first = false;
    if (component.empty() || (component == "." && !keep_dot)) continue;
    components.push_back(component);
  }
  std::string key = rooted ? "/" : "";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) key += '/';
    key += components[i];
  }
  return key;
}

bool is_at_or_below(std::string_view path, std::string_view root) {
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

std::optional<std::string> utf8_error(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto continuation = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char first = at(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
      width = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      width = 3;
      if (first == 0xE0) low = 0xA0;
      if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
      width = 4;
      if (first == 0xF0) low = 0x90;
      if (first == 0xF4) high = 0x8F;
    }
    const std::string index = std::to_string(i);
    if (width == 0) return "invalid utf-8 sequence of 1 bytes from index " + index;
    // Each byte is checked in turn; the error's length counts the bytes that
    // formed a valid prefix, and running out of input is "incomplete".
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= bytes.size()) return "incomplete utf-8 byte sequence from index " + index;
      const unsigned char b = at(i + k);
      const bool ok = k == 1 ? (b >= low && b <= high) : continuation(b);
      if (!ok) {
        return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + index;
      }
    }
    i += width;
  }
  return std::nullopt;
}

Result<std::filesystem::path> os_canonicalize(const std::filesystem::path& path) {
  // realpath refuses the empty path itself (ENOENT), as the operating system does.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(os_error(errno));
  std::filesystem::path result(resolved);
  std::free(resolved);
  return result;
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong value = crc;
  while (!bytes.empty()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), UINT_MAX);
    value = ::crc32(value, bytes.data(), static_cast<uInt>(chunk));
    bytes = bytes.subspan(chunk);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace kav::fs_detail
