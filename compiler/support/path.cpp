#include "compiler/support/path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "compiler/support/text.h"

namespace kav {

namespace {

// A component with the byte range it covers in the path.
struct Located {
  PathComponent component;
  std::size_t end = 0;
};

std::vector<Located> locate_components(std::string_view path) {
  std::vector<Located> out;
  std::size_t pos = 0;
  if (!path.empty() && path.front() == '/') {
    out.push_back({{PathComponentKind::RootDir, path.substr(0, 1)}, 1});
    pos = 1;
  } else if (path == "." || path.starts_with("./")) {
    // Only a leading "." is kept: "./a" names a path relative to the current directory.
    out.push_back({{PathComponentKind::CurDir, path.substr(0, 1)}, 1});
    pos = 1;
  }
  while (pos < path.size()) {
    const std::size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, slash - pos);
    if (part == "..") {
      out.push_back({{PathComponentKind::ParentDir, part}, slash});
    } else if (!part.empty() && part != ".") {
      out.push_back({{PathComponentKind::Normal, part}, slash});
    }
    pos = slash + 1;
  }
  return out;
}

std::optional<std::string_view> file_name_of(std::string_view path) {
  const std::vector<Located> parts = locate_components(path);
  if (parts.empty() || parts.back().component.kind != PathComponentKind::Normal) return std::nullopt;
  return parts.back().component.text;
}

// Splits a file name at its last dot; a name whose only dot is its first byte
// has no extension.
std::pair<std::string_view, std::optional<std::string_view>> split_extension(std::string_view name) {
  if (name == "..") return {name, std::nullopt};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::vector<PathComponent> path_components(std::string_view path) {
  std::vector<PathComponent> out;
  for (const Located& located : locate_components(path)) out.push_back(located.component);
  return out;
}

std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Keys of one font or picture compare their own path text again and again: equal text has
  // equal components, and needs no split.
  if (a.native() == b.native()) return std::strong_ordering::equal;
  const std::vector<PathComponent> left = path_components(a.native());
  const std::vector<PathComponent> right = path_components(b.native());
  return std::lexicographical_compare_three_way(
      left.begin(), left.end(), right.begin(), right.end(),
      [](const PathComponent& x, const PathComponent& y) {
        if (x.kind != y.kind) return x.kind <=> y.kind;
        return x.text.compare(y.text) <=> 0;
      });
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  return path_components(a.native()) == path_components(b.native());
}

bool paths_equal_any_separator(std::string_view a, std::string_view b) {
  const auto forward = [](std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
  };
  return paths_equal(forward(a), forward(b));
}

std::optional<std::filesystem::path> path_parent(const std::filesystem::path& path) {
  const std::string& text = path.native();
  const std::vector<Located> parts = locate_components(text);
  if (parts.empty() || parts.back().component.kind == PathComponentKind::RootDir) return std::nullopt;
  if (parts.size() == 1) return std::filesystem::path();
  // Up to the end of the component before the last: drops the separators and
  // "." components between them, keeps the text before as it was written.
  return std::filesystem::path(text.substr(0, parts[parts.size() - 2].end));
}

std::optional<std::string> path_file_name(const std::filesystem::path& path) {
  const auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  return std::string(*name);
}

std::optional<std::string> path_extension(const std::filesystem::path& path) {
  const auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  const auto extension = split_extension(*name).second;
  if (!extension) return std::nullopt;
  return std::string(*extension);
}

std::optional<std::string> path_file_stem(const std::filesystem::path& path) {
  const auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  return std::string(split_extension(*name).first);
}

std::filesystem::path join_path(const std::filesystem::path& base, const std::filesystem::path& tail) {
  const std::string& head = base.native();
  const std::string& rest = tail.native();
  if (rest.starts_with('/') || head.empty()) return tail;
  if (head.ends_with('/')) return std::filesystem::path(head + rest);
  return std::filesystem::path(head + "/" + rest);
}

std::filesystem::path join_onto_base_folder(const std::filesystem::path& path,
                                            const std::optional<std::filesystem::path>& base) {
  if (path.native().starts_with('/')) return path;
  std::filesystem::path folder = base ? path_parent(*base).value_or(std::filesystem::path()) : std::filesystem::path();
  if (folder.empty()) folder = ".";
  return join_path(folder, path);
}

std::filesystem::path with_file_name(const std::filesystem::path& path, std::string_view name) {
  std::filesystem::path base = path;
  if (file_name_of(path.native())) base = *path_parent(path);
  return join_path(base, std::filesystem::path(std::string(name)));
}

std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::filesystem::path tidy_path(const std::filesystem::path& path) {
  std::string text;
  for (const PathComponent& component : path_components(path.native())) {
    if (component.kind == PathComponentKind::CurDir) continue;
    if (component.kind == PathComponentKind::RootDir) {
      text = "/";
      continue;
    }
    if (!text.empty() && !text.ends_with('/')) text += '/';
    text += component.text;
  }
  return text.empty() ? std::string(".") : text;
}

std::string display_path_tidy(const std::filesystem::path& path) { return display_path(tidy_path(path)); }

std::filesystem::path path_as_named(const std::filesystem::path& path,
                                    const std::optional<std::filesystem::path>& base) {
  const std::optional<std::filesystem::path> folder = base ? path_parent(*base) : std::nullopt;
  return tidy_path(join_path(folder.value_or(std::filesystem::path()), path));
}

void rename_path_in_text(std::string& text, const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string read = display_path(from);
  const std::string named = display_path(to);
  if (read.empty() || read == named) return;
  for (std::size_t at = text.find(read); at != std::string::npos; at = text.find(read, at + named.size()))
    text.replace(at, read.size(), named);
}

std::string os_error_text(int errnum) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

Error error_from_errno(int errnum) {
  return Error{errnum == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, os_error_text(errnum), errnum};
}

namespace {

bool names_directory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Links followed one after another while folders are made, at most this many, as the system
/// follows them; more is a loop.
constexpr int kMadeLinkHops = 40;

int make_dirs(const std::filesystem::path& path, std::vector<std::filesystem::path>& made, int hops);

/// `link` stands where a folder is wanted: when it is a link whose target does not exist yet,
/// that target is made (read from the link's own folder), as a write through the link would
/// make a file there. 0, ELOOP for a loop of links, or EEXIST for anything else in the way.
int make_link_target(const std::filesystem::path& link, std::vector<std::filesystem::path>& made, int hops) {
  struct stat info {};
  if (::stat(link.c_str(), &info) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return EEXIST;
  if (++hops > kMadeLinkHops) return ELOOP;
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
  if (ec) return ec.value();
  const std::optional<std::filesystem::path> folder = path_parent(link);
  return make_dirs(target.is_absolute() || !folder ? target : *folder / target, made, hops);
}

/// Makes `path` and its missing ancestors, appending each folder it made to `made`; 0 or the
/// errno that stopped it. A link to a folder not made yet is followed and its folder made.
int make_dirs(const std::filesystem::path& path, std::vector<std::filesystem::path>& made, int hops) {
  if (path_components(path.native()).empty()) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) {
    made.push_back(path);
    return 0;
  }
  int error = errno;
  if (error == EEXIST) return names_directory(path) ? 0 : make_link_target(path, made, hops);
  if (error != ENOENT) return names_directory(path) ? 0 : error;
  const auto parent = path_parent(path);
  if (!parent) return error;
  if ((error = make_dirs(*parent, made, hops)) != 0) return error;
  if (::mkdir(path.c_str(), 0777) == 0) {
    made.push_back(path);
    return 0;
  }
  error = errno;
  // Made meanwhile by a racing process: fine.
  return error != ENOENT && names_directory(path) ? 0 : error;
}

}  // namespace

Result<std::vector<std::filesystem::path>> create_missing_dirs(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> made;
  if (const int error = make_dirs(path, made, 0); error != 0) {
    remove_made_dirs(made);
    return std::unexpected(error_from_errno(error));
  }
  return made;
}

Result<void> create_dir_all(const std::filesystem::path& path) {
  auto made = create_missing_dirs(path);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

void remove_made_dirs(std::span<const std::filesystem::path> made) {
  // rmdir takes only an empty folder: one that something else put a file in stays.
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
}

}  // namespace kav
